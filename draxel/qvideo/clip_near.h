#pragma once
// Near-plane clipping: the gathered view-space vertices of a polygon (the
// view-point buffer) against the near depth before projection. Six routines
// serve the six vertex layouts of the node drawing.
//
// Until the full clipper comes these keep a polygon that lies wholly in front
// of the near depth and drop one that crosses it (said once in the log) or
// lies wholly behind it.
//
// Main thread only.

#include <cstdint>

#include "draxel/qvideo/clip.h"

namespace qvid {

// Three floats a vertex, room for a clipped polygon.
float* view_points();

// 1: the polygon (the count updated) is in the view-point buffer and clip
// buffer A; 0: nothing is left.
std::int32_t clip_near(ClipLayout layout, float near_depth, float far_depth, std::int32_t& count);
std::int32_t clip_near_flat(float near_depth, float far_depth, std::int32_t& count);
std::int32_t clip_near_shaded(float near_depth, float far_depth, std::int32_t& count);
std::int32_t clip_near_prelit(float near_depth, float far_depth, std::int32_t& count);
std::int32_t clip_near_full(float near_depth, float far_depth, std::int32_t& count);
std::int32_t clip_near_prelit_layers(float near_depth, float far_depth, std::int32_t& count);
std::int32_t clip_near_full_layers(float near_depth, float far_depth, std::int32_t& count);

}  // namespace qvid
