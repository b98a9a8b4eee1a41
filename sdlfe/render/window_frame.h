#pragma once
// The old game's picture size as the window knows it, and the rectangle of a
// window (or swapchain image) that shows the scene in that shape.

#include <cstdint>

namespace sdlfe {

// The largest width or height of a picture the game draws into: the window
// and the scene's target both. The GPU device of this SDL reports no limit of
// its own, so the limit every device its drivers take holds for 2D textures
// (16384, Direct3D 12's) stands for it; larger sizes are refused before
// anything is made, since the texture's creation fails deep in the driver
// (or a window of 20000x20000 takes gigabytes first).
inline constexpr std::int32_t kLargestPictureSide = 16384;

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
