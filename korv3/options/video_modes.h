#pragma once
// Video modes and the three screen rectangles of the options block. The 3D
// view is drawn into the render rectangle, the 2D screens into the display
// rectangle; in the wide modes the display keeps a height of 480 and 2D
// positions are mapped between the two sizes.
//
// Main thread only; the rectangles live in the options block.

#include <cstdint>

namespace korv3 {

// One screen rectangle, registered as a 40-byte memory-only record.
struct ScreenRect {
    std::int32_t x0 = 0;  // origin
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;  // origin plus size: one past the last pixel
    std::int32_t y1 = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t last_x = 0;  // origin plus size minus 1
    std::int32_t last_y = 0;
    std::int32_t depth = 0;   // 16 for the display rectangle
    std::int32_t handle = 0;  // the game object shown in this rectangle, 0 when none
};
static_assert(sizeof(ScreenRect) == 40);

// The largest size any mode is given.
inline constexpr std::int32_t kMaxModeWidth = 7680;
inline constexpr std::int32_t kMaxModeHeight = 2160;

// Sets the mode: re-origins the rectangles, sizes them by the mode and tells
// the game the display size.
// The wide-modes switch: when on, display modes up to 20 are allowed instead of up to 10.
extern bool wide_modes;

void set_video_mode(std::int32_t mode);
std::int32_t video_mode();

// The render size of a mode (640 by 480 for mode 3); false for a mode
// without a size, leaving the outputs untouched.
bool video_mode_size(std::int32_t mode, std::int32_t& width, std::int32_t& height);
// The display size of a mode (640 by 480 for mode 3).
bool video_mode_display_size(std::int32_t mode, std::int32_t& width, std::int32_t& height);

const ScreenRect& render_rect();
const ScreenRect& display_rect();
const ScreenRect& window_rect();
std::int32_t display_width();
std::int32_t display_height();
std::int32_t display_depth();
std::int32_t window_height();
std::int32_t vstride();
std::int32_t half_size_render();

// Store the object's handle and, when not 0, give it the rectangle's size
// and then its origin.
void set_render_handle(std::int32_t handle);
void set_display_handle(std::int32_t handle);

// Stores the camera's handle and, when not 0, gives the camera a horizontal
// view value that suits the render's shape.
void set_camera_handle(std::int32_t handle);

// The display modes switch is on, the display has a size, and it differs
// from the render size.
bool screen_scaling_active();

// Display to render coordinates for a rectangle given by origin and size.
void scale_rect_between_screens(std::int32_t& x, std::int32_t& y, std::int32_t& w, std::int32_t& h);
// Sizes scaled, without origins or clamping.
void display_to_render_xy(float& x, float& y);
void render_to_display_xy(float& x, float& y);
// Points with origins, clamped to the target rectangle; `point` holds x, y.
void display_to_render_point(float* point);
void render_to_display_point(float* point);

}  // namespace korv3
