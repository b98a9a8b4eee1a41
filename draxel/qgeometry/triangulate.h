#pragma once
// Turning clipped pieces back into polygons the model builder accepts: a
// recursive diagonal-splitting triangulation, the split of a list of polygons
// into convex pieces, the triangulation of the ring between a polygon and a
// hole inside it, and the plane of a polygon. All of it works in the plane of
// the first two coordinates; arithmetic follows the exact-float switch (wide
// intermediates when it is on, each step a float when it is off).
//
// Main thread only.

#include <cstdint>
#include <vector>

namespace qgeo {

// The triangle count, then three entries (3 x stride ints) per triangle; empty
// means failure.
using TriangleIndexList = std::vector<std::int32_t>;

// One polygon of a set: its vertex count and the index of its first float.
struct PolygonEntry {
    std::int32_t count = 0;
    std::int32_t first = 0;
};

// Polygons sharing one array of x, y, z per vertex.
struct PolygonSet {
    std::vector<PolygonEntry> polygons;
    std::vector<float> vertices;
};

// Nine floats (three vertices of x, y, z) per triangle.
struct TriangleSet {
    std::int32_t count = 0;
    std::vector<float> vertices;
};

// Points p of the plane satisfy normal . p + offset = 0.
struct Plane {
    float normal[3] = {0, 0, 0};
    float offset = 0;
};

// One split at the leftmost vertex: the two pieces' counts, then both pieces'
// entries (stride ints each).
struct SplitResult {
    std::int32_t first_count = 0;
    std::int32_t second_count = 0;
    std::vector<std::int32_t> entries;
};

// Entries are `stride` ints, the first the index of the vertex's x in values
// (y follows it); with no entries, entry j is (stride j, stride j + 1 [, + 2]).
SplitResult split_polygon(const float* values, const std::int32_t* entries, std::int32_t count,
                          std::int32_t stride);
// Stride 2 when the selector is 1, else 3.
TriangleIndexList triangulate(const float* values, const std::int32_t* entries, std::int32_t count,
                              std::int32_t stride_selector);
// 1, or 0 (out emptied) without vertices. `polygons` are (count, first float)
// pairs into `vertices` (x, y, z each).
int convexify(const PolygonEntry* polygons, std::int32_t polygon_count, std::int32_t vertex_total,
              const float* vertices, PolygonSet* out);
// The inner vertices take the heights of the outer polygon's plane.
TriangleSet* triangulate_ring(TriangleSet* out, std::int32_t outer_count, const float* outer,
                              std::int32_t inner_count, float* inner);
void polygon_plane(const float* vertices, std::int32_t count, Plane* out);
// 1 when the first corner turns left or the polygon was reversed (with fix);
// 0 when it turns right or runs straight and fix is not set.
int polygon_make_ccw(float* vertices, std::int32_t count, bool fix);

// Where point (x, y) lies against the polygon of count (x, y, z) vertices: +1
// inside, -1 outside (or no vertices), 0 on an edge or a vertex. A crossing
// count along the ray towards +x with a half-open rule, so that a ray through
// a vertex counts it once.
int point_in_polygon(const float* point, std::int32_t count, const float* vertices);

}  // namespace qgeo
