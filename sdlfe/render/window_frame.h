#pragma once
// The old game's picture size as the window knows it, and the rectangle of a
// window (or swapchain image) that shows the scene in that shape.

#include <cstdint>

namespace sdlfe {

// Embedded in the window record; the renderer and the input read it through a
// non-owning pointer (the window outlives both).
struct WindowFrame {
    std::int32_t frame_width = 640;
    std::int32_t frame_height = 480;
    bool keep_aspect = false;  // set by the first set_frame
    std::int32_t logical_width = 0;
    std::int32_t logical_height = 0;
};

// The part of a surface of width x height pixels that shows the scene: the
// frame's shape scaled to fit and centred (the rest becomes black bars) while
// the frame asks to keep its aspect and both its sizes are at least 1; else
// the whole surface at (0, 0). Sizes round to the nearest (halves away from
// 0), offsets are floored.
struct SceneArea {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};
SceneArea scene_area(const WindowFrame* frame, float width, float height);

}  // namespace sdlfe
