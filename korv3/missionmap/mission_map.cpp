/*
 * Builds a list of maps from a parsed entry tree and keeps it for the whole program, converting
 * between world positions and map pixels for each. The entries are read once; pictures are loaded
 * later, by name pattern, and can be released while the maps stay listed. The pick and find
 * functions consider only maps that hold a picture, so loading has to come before finding.
 */
#include "korv3/missionmap/mission_map.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"

namespace korv3 {

namespace {

// `loaded` is kept apart from the vector because a list that was read can still be empty.
struct MapList {
    std::vector<std::unique_ptr<MissionMap>> maps;
    bool loaded = false;
};

MapList& map_list() {
    static MapList list;
    return list;
}

void log_line(const char* file, const char* what) {
    std::printf("kv3: %s: %s\n", file != nullptr ? file : "", what);
    std::fflush(stdout);
}

bool name_contains(const std::string& name, const char* pattern) {
    return pattern != nullptr && name.find(pattern) != std::string::npos;
}

std::unique_ptr<MissionMap> map_from(const qrdr::Node* element) {
    auto map = std::make_unique<MissionMap>();
    if (const char* text = qrdr::get_text(element, "name"); text != nullptr) map->name = text;
    if (const char* text = qrdr::get_text(element, "bitmap"); text != nullptr) map->bitmap = text;
    qrdr::get_vec3(element, "offset", map->origin);
    qrdr::get_float(element, "mpp", &map->mpp);
    // A zero scale gives a zero inverse instead of a division by zero; every finite world point
    // then lands on pixel 0, 0.
    map->ppm = map->mpp != 0.0f ? 1.0f / map->mpp : 0.0f;
    return map;
}

}  // namespace

MissionMap::MissionMap() : qtwod::Image(false) {}

MissionMap::~MissionMap() = default;

bool MissionMap::world_to_pixel(const float* world, std::int32_t* px, std::int32_t* py) const {
    // Cut towards zero through a wide integer, so a point far off the map
    // gives an out-of-range pixel rather than an undefined conversion.
    const auto cut = [](float v) -> std::int32_t {
        // The negated comparison also catches NaN, which fails every ordering test and would
        // otherwise reach the cast.
        if (!(std::fabs(v) < 2147483520.0f)) return std::signbit(v) ? INT32_MIN : INT32_MAX;
        return static_cast<std::int32_t>(v);
    };
    // Pixels grow as world coordinates fall: with origin 1000 and mpp 4, world 600 gives -0.25 *
    // -400 = 100, and pick_ground turns 100 back into 600.
    const std::int32_t x = cut(-ppm * (world[0] - origin[0]));
    const std::int32_t y = cut(-ppm * (world[2] - origin[2]));
    if (px != nullptr) *px = x;
    if (py != nullptr) *py = y;
    // As unsigned, a negative pixel becomes huge, so one comparison checks both ends; 640 itself
    // still counts as inside. The pixels are written even when the result is false.
    return static_cast<std::uint32_t>(x) <= 640u && static_cast<std::uint32_t>(y) <= 640u;
}

bool MissionMap::pick_ground(std::int32_t px, std::int32_t py, float* world, GroundHit* hit,
                             const GroundQuery& ground) const {
    // Without a query `world` stays untouched, whereas a miss further down leaves x and z set and
    // the height at 0.
    if (!ground) return false;
    world[0] = origin[0] - static_cast<float>(px) * mpp;
    world[2] = origin[2] - static_cast<float>(py) * mpp;
    GroundHits hits;
    if (ground(world[0], 1000.0f, world[2], hits) == 0 && hits.count > 0) {
        world[1] = hits.first.y;
        if (hit != nullptr) *hit = hits.first;
        return true;
    }
    world[1] = 0.0f;
    return false;
}

bool MissionMap::load_map_picture() {
    if (picture == nullptr) load_picture(bitmap.c_str());
    if (picture == nullptr) return false;
    // The clip's far edges are inclusive: a picture 256 wide runs from 0 to 255.
    clip = qtwod::Rect{0, 0, picture->width - 1, picture->height - 1};
    has_clip = true;
    return true;
}

void MissionMap::release_map_picture() {
    if (picture == nullptr) return;
    drop_picture();
    picture = nullptr;
    has_clip = false;
}

bool load_mission_maps(const char* file) {
    // Once a list is loaded, a different file name changes nothing until reset_mission_maps. A
    // failed read leaves the flag unset, so a later call tries again.
    if (map_list().loaded) return true;
    qrdr::Node* tree = qrdr::load_entry(file);
    if (tree == nullptr) {
        log_line(file, "no mission maps: the file is missing");
        return false;
    }
    const bool read = load_mission_maps_from(tree);
    if (!read) log_line(file, "no mission maps: the file has no \"maps\" list");
    qrdr::free_node(tree);
    return read;
}

bool load_mission_maps_from(const qrdr::Node* tree) {
    MapList& list = map_list();
    if (list.loaded) return true;
    const qrdr::Node* maps = qrdr::find_value(tree, "maps");
    if (maps == nullptr || maps->type != qrdr::kList || maps->value.list == nullptr) return false;
    // Element 0 holds the count, itself included: a count of 4 means three maps, at 1 to 3.
    const std::int32_t count = maps->value.list[0].value.i;
    for (std::int32_t i = 1; i < count; ++i) {
        const qrdr::Node* element = &maps->value.list[i];
        // An element that is no list has no keys: its map stays empty.
        list.maps.push_back(element->type == qrdr::kList ? map_from(element)
                                                         : std::make_unique<MissionMap>());
    }
    list.loaded = true;
    return true;
}

// Keeps the loaded flag, so later loads report success without reading anything;
// reset_mission_maps allows a fresh read.
void clear_mission_maps() {
    if (map_list().loaded) map_list().maps.clear();
}

std::int32_t mission_map_count() {
    return static_cast<std::int32_t>(map_list().maps.size());
}

// The list owns the map, so the pointer dies with a clear or reset.
MissionMap* mission_map_at(std::int32_t index) {
    if (index < 0 || index >= mission_map_count()) return nullptr;
    return map_list().maps[static_cast<std::size_t>(index)].get();
}

bool mission_maps_loaded() {
    return map_list().loaded;
}

void reset_mission_maps() {
    map_list().maps.clear();
    map_list().loaded = false;
}

void load_map_pictures(const char* pattern) {
    if (pattern == nullptr) return;
    for (auto& map : map_list().maps) {
        if (name_contains(map->name, pattern)) map->load_map_picture();
    }
}

// The pattern decides only what gets loaded; a map whose picture was already there can be returned
// too. The first "large" one wins, else the first with a picture.
MissionMap* pick_mission_map(const char* pattern) {
    load_map_pictures(pattern);
    MissionMap* first = nullptr;
    for (auto& map : map_list().maps) {
        if (map->picture == nullptr) continue;
        if (name_contains(map->name, "large")) return map.get();
        if (first == nullptr) first = map.get();
    }
    return first;
}

// Loads nothing itself; a null pattern accepts the first map with a picture.
MissionMap* find_mission_map(const char* pattern) {
    for (auto& map : map_list().maps) {
        if (map->picture == nullptr) continue;
        if (pattern == nullptr || name_contains(map->name, pattern)) return map.get();
    }
    return nullptr;
}

void release_map_pictures() {
    for (auto& map : map_list().maps) map->release_map_picture();
}

}  // namespace korv3
