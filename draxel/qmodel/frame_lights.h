#pragma once
// The draw context: what the camera pass hands the node drawing about the
// frame (graphics flags, the node fog, the camera's eye offset) and where the
// drawing finds the polygon it is working on. The frame's light list that it
// belongs to comes with the frame lights.
//
// Main thread only.

#include <cstdint>

namespace qvid {
struct VertexAttrs;
}

namespace qmod {

struct DrawContext {
    std::int32_t graphics_flags = -1;  // -1 until set
    // The graphics flags in force: a named setting's value or graphics_flags
    // itself; bit 0 switches lighting on.
    std::int32_t* graphics_flags_word = nullptr;
    std::int32_t directed_only = 0;
    std::int32_t node_fog = 0;
    float node_fog_colour[3] = {};  // 0..1
    float node_fog_amount = 0.0f;
    // Non-zero while the camera pass draws a repeated area cell.
    float eye_offset[3] = {};
    const float* vertex_positions = nullptr;  // view space, three floats each
    std::int32_t vertex_normals_used = 0;
    const float* vertex_normals = nullptr;
    qvid::VertexAttrs* vertex_attrs = nullptr;
};

DrawContext& draw_context();

}  // namespace qmod
