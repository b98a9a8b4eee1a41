#include "draxel/qmodel/lighting.h"

namespace qmod {

std::int32_t light_polygon_vertices(const float*, const float*, std::int32_t, std::uint32_t*, std::uint32_t*,
                                    std::int32_t, std::uint32_t) {
    return 0;
}

int subdivide_needed(std::int32_t) {
    return 0;
}

int subdivide_polygon(std::int32_t, std::uint32_t, std::uint32_t, Material*, std::int32_t) {
    return 0;
}

void light_mesh_polygons(Model*) {}

}  // namespace qmod
