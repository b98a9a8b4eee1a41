// The mission maps from any bytes of the reader's text form: the definitions
// read from the tree, then every map asked for a few world points and ground
// picks, and the pictures looked up by pattern (no picture loads: the default
// 2D host has none).

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "korv3/missionmap/mission_map.h"

namespace {

std::int32_t flat_ground(float x, float, float z, korv3::GroundHits& out) {
    out.count = 1;
    out.first = korv3::GroundHit{x, 3.0f, z, 0};
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::rewind(f);
    qrdr::Node* tree = qrdr::read_text_file(f);
    std::fclose(f);
    korv3::reset_mission_maps();
    korv3::load_mission_maps_from(tree);
    qrdr::free_node(tree);
    const korv3::GroundQuery ground = &flat_ground;
    for (std::int32_t i = 0; i < korv3::mission_map_count() && i < 4096; ++i) {
        const korv3::MissionMap* map = korv3::mission_map_at(i);
        const float points[3][3] = {
            {0.0f, 0.0f, 0.0f}, {map->origin[0], 0.0f, map->origin[2]}, {-1e30f, 0.0f, 1e30f}};
        for (const auto& p : points) {
            std::int32_t px = 0, py = 0;
            map->world_to_pixel(p, &px, &py);
            float world[3] = {};
            map->pick_ground(px, py, world, nullptr, ground);
        }
    }
    korv3::pick_mission_map("large");
    korv3::find_mission_map(nullptr);
    korv3::release_map_pictures();
    korv3::reset_mission_maps();
    return 0;
}
