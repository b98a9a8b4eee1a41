#pragma once
// Models made at run time, polygon by polygon: equal points and normals are
// welded, colinear vertices dropped, bent polygons triangulated, long ones cut
// into a fan of quadrilaterals, and texture coordinates prepared. The old
// engine's per-model limits hold (922 points, 921 normals), although its
// warnings name 1024. Also the conversion of triangle strips into triangles
// and the per-frame texture scroll.
//
// Main thread only.

#include <cstdint>

#include "draxel/qmodel/model.h"

namespace qmod {

// One polygon of n vertices as a caller hands it in.
struct PolygonDesc {
    float* points = nullptr;               // n x 3; colinear vertices are removed in place
    const float* normals = nullptr;        // n x 3, or none
    const float* texcoords = nullptr;      // n x 2, used with a textured material
    std::int32_t morph = 0;                // nonzero: the points carry morph targets
    const float* morph_targets = nullptr;  // n x 3
    const float* texcoords2 = nullptr;     // n x 2, kept in step, not used
    Material* material = nullptr;
    std::int32_t priority = 0;
    std::int32_t show_backface = 0;       // bit 0 becomes flag 0x100
    const std::uint32_t* zone = nullptr;  // the zone word the polygon takes
    const float* colours = nullptr;       // n x 3, or none (255 each)
};

inline constexpr std::uint32_t kPolyShowBackface = 0x100;
inline constexpr std::uint32_t kPolyStrip = 0x400;
// Adding a point to a model that holds this many is refused.
inline constexpr std::int32_t kBuildPointLimit = 922;
// The normal (or morph point) that makes this many fails its call.
inline constexpr std::int32_t kBuildNormalLimit = 922;

// 0 added as one polygon; 1 refused or failed; 2 added as several.
int model_add_polygon(Model* model, std::int32_t n, PolygonDesc* desc);
// The index of the equal or new point; -1 when refused.
std::int32_t model_add_point(Model* model, const float* point);
std::int32_t model_add_morph_point(Model* model, const float* point, const float* target);
std::int32_t model_add_normal(Model* model, const float* normal);
// 1 when vertices were removed (count, points and index list updated), else 0.
int check_colinearity(std::int32_t* count, float* points, std::int32_t* indices);
void model_expand_tri_strips(Model* model);
// 0, or -1 for no model. Works at most once a frame.
int model_scroll_textures(Model* model);

float weld_tolerance();
void set_weld_tolerance(float value);
float set_planarity_tolerance(float value);
float set_colinearity_tolerance(float value);
double planarity_tolerance();
double colinearity_tolerance();

// The scene's frame counter, through the source the engine installs (0 while
// none is installed); the scroll's once-a-frame stamp compares against it.
using FrameCounterSource = std::uint32_t (*)();
void set_frame_counter_source(FrameCounterSource source);

}  // namespace qmod
