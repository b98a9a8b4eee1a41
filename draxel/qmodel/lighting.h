#pragma once
// The lighting stages of the polygon path that come with later work: the
// per-vertex lighting of a polygon, the lit subdivision of polygons under
// point lights and the light sums of mesh polygons. Until they come these
// stand-ins light nothing: a polygon keeps its stored colours, nothing is
// subdivided and no light sum is made.
//
// Main thread only.

#include <cstdint>

namespace qmod {

struct Material;
struct Model;

// Lights the current polygon's vertices (the draw context's positions,
// normals and attributes); non-zero when it lit them.
std::int32_t light_polygon_vertices(const float* light_sums, const float* normal, std::int32_t count,
                                    std::uint32_t* colour_flags, std::uint32_t* shading,
                                    std::int32_t subdivided, std::uint32_t classification);
// Whether a strip polygon of count vertices is subdivided for point lights.
int subdivide_needed(std::int32_t count);
// Draws the current polygon subdivided; non-zero when it drew it.
int subdivide_polygon(std::int32_t count, std::uint32_t shading, std::uint32_t colour_flags,
                      Material* material, std::int32_t priority);
// Recomputes the light sums of the model's polygons from the transformed
// vertices and normals.
void light_mesh_polygons(Model* model);

}  // namespace qmod
