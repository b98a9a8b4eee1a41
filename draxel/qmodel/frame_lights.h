#pragma once
// The draw context: what the camera pass hands the node drawing about the
// frame. Here is the camera's eye offset, which the shadows' cell window
// reads; the graphics flags, the node fog and the polygon being drawn join it
// with the node drawing, and the frame's light list with the frame lights.
//
// Main thread only.

namespace qmod {

struct DrawContext {
    // Non-zero while the camera pass draws a repeated area cell.
    float eye_offset[3] = {};
};

DrawContext& draw_context();

}  // namespace qmod
