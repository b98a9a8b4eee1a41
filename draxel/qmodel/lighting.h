#pragma once
// The lighting stages of the polygon path: the per-vertex lighting of a
// polygon (shade from the directed light and the stored shade values, plain
// light, and the fog amount of saturated lights and node fog), and the lit
// subdivision of polygons under small point lights: such a polygon is drawn
// as a fan around its centroid, refined where the light's edge crosses it,
// each vertex lit with the light's colour and a squared falloff. And the light
// sums of mesh polygons, one value a vertex, from the frame's lights.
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
// Fixed room of the subdivision.
inline constexpr std::int32_t kSubVertices = 6144;
inline constexpr std::int32_t kSubTriangles = 2048;

struct SubVertex {
    float view[3];    // view-space position
    float pipe[3];    // screen x, y and depth value
    float uv[8][2];   // the texture pair, then up to seven layers'
    float fog;
    float base[3];    // colour before the subdividing lights
    float attr[3];    // the attribute colour
    float lit[3];     // base plus the subdividing lights
    std::int32_t boundary;  // on an outer edge of the given polygon
};

struct SubTriangle {
    std::int32_t v[3];
    std::int32_t nb[3];  // across the edge from corner k to k + 1; -1 none
    std::int32_t active;
};

struct SubdivisionState {
    SubVertex vertices[kSubVertices];
    SubTriangle triangles[kSubTriangles];
    std::int32_t vertex_count = 0;
    std::int32_t triangle_count = 0;
};
SubdivisionState& subdivision();

// 1 when a subdividing light (point source and subdivide flags) reaching the
// model reaches the bounding sphere of the pipeline's current polygon.
int subdivide_needed(std::int32_t count);
// Draws the pipeline's current polygon subdivided through draw operation 10
// (11 with texture layers); 0 when no subdividing light reaches it.
int subdivide_polygon(std::int32_t count, std::uint32_t per_vertex_shade, std::uint32_t draw_flags,
                      Material* material, std::int32_t bias_level);
// Recovers the view-space positions of vertices 0..n-1, puts their average at
// vertex n and gives the largest distance from it.
float subdivide_centroid(std::int32_t n);
void subdivide_light_vertex(std::int32_t index);
void subdivide_split_edge(std::int32_t triangle, std::int32_t edge);
// Fills the light sums of every polygon of the model that shows no back
// side: one value a vertex, the frame lights' contributions at the
// positions (three floats a point, where the lights are placed), or 1.0 at
// every vertex when no light was used.
void light_mesh_polygons(Model* model, const float* positions, const float* normals);

}  // namespace qmod
