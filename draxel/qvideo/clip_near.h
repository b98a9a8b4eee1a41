#pragma once
// Near-plane clipping and far reject: the gathered view-space vertices of a
// polygon (the view-point buffer) against the near depth before projection.
// The vertex fields the layout carries (the attributes and texture
// coordinates of clip buffer A) are cut along with the points, except the
// light amount, which a crossing takes from the vertex before it. Six
// routines serve the six vertex layouts of the node drawing.
//
// Main thread only.

#include <cstdint>

#include "draxel/qvideo/clip.h"

namespace qvid {

// Clip flags read by the routines.
enum : std::uint32_t { kNearClip = 0x10, kFarReject = 0x20 };

// Three floats a vertex, room for a clipped polygon (kPolygonRoom vertices).
float* view_points();

// 1: the polygon (the count updated) is in the view-point buffer and clip
// buffer A's fields; 0: nothing is left.
std::int32_t clip_near(ClipLayout layout, std::uint32_t flags, float near_depth, float far_depth,
                       std::int32_t& count);
std::int32_t clip_near_flat(std::uint32_t flags, float near_depth, float far_depth, std::int32_t& count);
std::int32_t clip_near_shaded(std::uint32_t flags, float near_depth, float far_depth, std::int32_t& count);
std::int32_t clip_near_prelit(std::uint32_t flags, float near_depth, float far_depth, std::int32_t& count);
std::int32_t clip_near_full(std::uint32_t flags, float near_depth, float far_depth, std::int32_t& count);
std::int32_t clip_near_prelit_layers(std::uint32_t flags, float near_depth, float far_depth, std::int32_t& count);
std::int32_t clip_near_full_layers(std::uint32_t flags, float near_depth, float far_depth, std::int32_t& count);

}  // namespace qvid
