// The decal client's settings file from any bytes of the reader's binary
// form: read by init, then a crater and a quicksand patch built with what was
// read over a one-cell world.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qdeclient/declient.h"
#include "testing/qrd_entry_source.h"

namespace {

int g_world = 0;
int g_cell = 0;
int g_node = 0;
int g_material = 0;

void install() {
    qdec::Geometry& g = qdec::geometry();
    g.cell_at = [](void*, float, float, qdec::Cell* out) {
        *out = {&g_cell, 0, 0, 400, 400, 0, 4};
        return true;
    };
    g.clip_patch = [](void*, const float*, float, std::vector<qdec::Point>*) { return true; };
    g.make_patch = [](void*, const qdec::Cell&, const qdec::Patch&) -> void* { return &g_node; };
    g.texture_material = [](const char*, bool* added) -> void* {
        *added = true;
        return &g_material;
    };
    g.cycle_material = [](const char* const*, std::int32_t, float) -> void* { return &g_material; };
    g.material_index = [](void*) { return 0; };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kv3test::QrdEntrySource* source = [] {
        install();
        return new kv3test::QrdEntrySource();
    }();
    source->put("declient.qrd", std::string(reinterpret_cast<const char*>(data), size));
    qdec::init(&g_world);
    qdec::MarkRecord r;
    qdec::crater_begin(&r);
    r.centre[0] = 200;
    r.centre[2] = -200;
    qdec::crater_build(&r);
    qdec::quicksand_begin(&r);
    r.centre[0] = 100;
    r.centre[2] = -100;
    qdec::quicksand_build(&r);
    qdec::reset();
    return 0;
}
