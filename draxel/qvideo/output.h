#pragma once
// What the video module hands to the 3D output: the transformed-and-lit vertex,
// the render state that goes with every draw, the one output object, and the
// scene bracket. While no output is set every call to it is skipped.
//
// Main thread only.

#include <cstdint>

#include "platform/render3d.h"

namespace qvid {

// 32 bytes: x, y (pixels), z (reciprocal view depth), rhw (always a copy of
// z), diffuse and specular (alpha in the top byte), u, v.
using TLVertex = platform::Render3DVertex;

// The 17 bytes the output reads, field for field: texture, address modes u and
// v, blend, multiply, depth write, depth test off (`depth_always`), alpha
// modulate, fog, flat shading (`mode`), wireframe, layer pass
// (`white_diffuse`), layer index (`uv_set`), sharp sampling (`screen_space`).
using RenderState = platform::Render3DState;

inline constexpr std::uint8_t kPrimitivePoints = 1;
inline constexpr std::uint8_t kPrimitiveStrip = 5;
inline constexpr std::uint8_t kPrimitiveFan = 6;

// Texture -1, both address modes wrap (1), depth write on, all else 0.
RenderState initial_render_state();

// The pipeline's one render state; draws change only the fields they name.
RenderState& render_state();

// The output, null until the world loader or the mission start sets it. Not owned.
void set_render3d(platform::Render3D* output);
platform::Render3D* render3d();

// The output's scene bracket, called unconditionally.
void output_begin_scene();
void output_end_scene();

// The nested scene bracket the engine's callers use: only the outermost pair
// begins and ends a scene of the output, so a begin inside an open scene does
// nothing and the first end closes it. Both answer 0.
std::int32_t scene_begin();
std::int32_t scene_end();
// 1 while a scene of the output is open.
std::int32_t& scene_depth();

// The fog byte of the render state (the screen setup turns it on).
void set_fog_enable(std::int32_t on);

// Every capability query is answered 1 on this system.
std::int32_t caps_supported(std::uint32_t query);

}  // namespace qvid
