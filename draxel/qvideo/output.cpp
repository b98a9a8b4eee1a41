/*
 * Holds the current 3D output, the render state and the scene depth for the module. Scene calls
 * are passed on only while an output is set, but the depth is tracked without one too.
 */
#include "draxel/qvideo/output.h"

namespace qvid {

namespace {
platform::Render3D* g_output = nullptr;
RenderState g_state = initial_render_state();
std::int32_t g_scene_depth = 0;
}  // namespace

RenderState initial_render_state() {
    RenderState s;
    s.texture = -1;
    s.address_u = 1;
    s.address_v = 1;
    s.depth_write = 1;
    return s;
}

RenderState& render_state() {
    return g_state;
}

void set_render3d(platform::Render3D* output) {
    g_output = output;
}

platform::Render3D* render3d() {
    return g_output;
}

void output_begin_scene() {
    if (g_output != nullptr) g_output->begin_scene();
}

void output_end_scene() {
    if (g_output != nullptr) g_output->end_scene();
}

std::int32_t scene_begin() {
    // Nested begins are not counted: a second call leaves the depth at 1, so the first scene_end
    // closes the scene.
    if (g_scene_depth <= 0) {
        output_begin_scene();
        ++g_scene_depth;
    }
    return 0;
}

std::int32_t scene_end() {
    if (g_scene_depth <= 0) return 0;
    // The depth can exceed 1 only through the scene_depth reference; then the output's scene ends
    // on the step from 1 to 0.
    if (g_scene_depth == 1) output_end_scene();
    --g_scene_depth;
    return 0;
}

std::int32_t& scene_depth() {
    return g_scene_depth;
}

void set_fog_enable(std::int32_t on) {
    g_state.fog = on != 0 ? 1 : 0;
}

std::int32_t caps_supported(std::uint32_t) {
    return 1;
}

}  // namespace qvid
