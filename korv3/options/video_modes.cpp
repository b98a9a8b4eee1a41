#include "korv3/options/video_modes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "draxel/switches/switches.h"
#include "korv3/options/detail_options.h"

namespace korv3 {

bool wide_modes = false;

namespace {

struct ModeSize {
    std::int32_t width;
    std::int32_t height;
};

// Modes 0 to 20; a zero width marks a mode without a size. Mode 3 renders at
// half of its 640 by 480 and mode 16 takes the desktop's size.
constexpr ModeSize kModeTable[] = {
    {0, 0},       {0, 0},       {0, 0},       {640, 480},   {0, 0},       {640, 480},   {800, 600},
    {1024, 768},  {1152, 864},  {1280, 1024}, {1600, 1200}, {1280, 720},  {1600, 900},  {1920, 1080},
    {2560, 1440}, {3840, 2160}, {0, 0},       {2560, 1080}, {3440, 1440}, {3840, 1080}, {5120, 1440},
};
constexpr std::int32_t kDesktopMode = 16;
constexpr std::int32_t kHalfSizeMode = 3;
constexpr std::int32_t kLastOldMode = 10;
constexpr std::int32_t kLastWideMode = 20;
constexpr std::int32_t kDisplayHeight = 480;

bool display_modes_on() {
    return switches().display_modes != 0;
}

// The desktop size brought within 640 by 480 and 7680 by 2160, keeping its
// shape when it is too large.
ModeSize fitted_desktop_size(std::int32_t screen_width, std::int32_t screen_height) {
    std::int64_t w = std::max<std::int64_t>(screen_width, 640);
    std::int64_t h = std::max<std::int64_t>(screen_height, 480);
    if (screen_width > kMaxModeWidth || screen_height > kMaxModeHeight) {
        if (w * kMaxModeHeight < h * kMaxModeWidth) {
            w = std::max<std::int64_t>((w * kMaxModeHeight + h / 2) / h, 640);
            h = kMaxModeHeight;
        } else {
            h = std::max<std::int64_t>((h * kMaxModeWidth + w / 2) / w, 480);
            w = kMaxModeWidth;
        }
    }
    w = std::min<std::int64_t>(w, kMaxModeWidth);
    h = std::min<std::int64_t>(h, kMaxModeHeight);
    return {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
}

bool mode_has_size(std::int32_t mode) {
    const std::int32_t last = display_modes_on() ? kLastWideMode : kLastOldMode;
    return mode >= 0 && mode <= last && (mode == kDesktopMode || kModeTable[mode].width != 0);
}

// The full size of a mode (640 by 480 for mode 3); only for modes with a size.
ModeSize mode_size(std::int32_t mode) {
    if (mode == kDesktopMode) {
        Options& o = options_block();
        // Differs from the old game: the desktop's size was taken once, when the
        // detail defaults were made, so a size kept from another display (or the
        // 1920 by 1080 the defaults give when the desktop is not known) opened a
        // window larger than the display it was on; the size the display gives
        // now is taken each time, and kept for the next start.
        std::int32_t width = 0;
        std::int32_t height = 0;
        if (options_hooks()->desktop_size(&width, &height) && width > 0 && height > 0) {
            o.screen_width = width;
            o.screen_height = height;
        }
        return fitted_desktop_size(o.screen_width, o.screen_height);
    }
    ModeSize s = kModeTable[mode];
    s.width = std::min(s.width, kMaxModeWidth);
    s.height = std::min(s.height, kMaxModeHeight);
    return s;
}

constexpr std::int32_t kDisplayWidth = 640;

// The 2D screens stay 480 high in the wide modes.
ModeSize display_size_of(std::int32_t mode, ModeSize size) {
    if (mode > kLastOldMode && size.height > kDisplayHeight) {
        const std::int64_t w = (std::int64_t{size.width} * kDisplayHeight + size.height / 2) / size.height;
        if (w < kDisplayWidth) {
            // Differs from the old game: a screen narrower than 4:3 (a desktop of 1280 by 1024) gave
            // a display below 640 wide, which cut off the HUD's right part and pushed the reticle
            // and the damage diagram off the centre; such a display is 640 wide, taller in shape.
            const std::int64_t h = (std::int64_t{size.height} * kDisplayWidth + size.width / 2) / size.width;
            return {kDisplayWidth, static_cast<std::int32_t>(h)};
        }
        return {static_cast<std::int32_t>(w), kDisplayHeight};
    }
    return size;
}

void place_rect(ScreenRect& r, std::int32_t x0, std::int32_t y0, std::int32_t width, std::int32_t height) {
    r.x0 = x0;
    r.y0 = y0;
    r.width = width;
    r.height = height;
    // Wrapping 32-bit sums: the sizes come from the block, which anyone may write.
    r.x1 = static_cast<std::int32_t>(static_cast<std::uint32_t>(x0) + static_cast<std::uint32_t>(width));
    r.y1 = static_cast<std::int32_t>(static_cast<std::uint32_t>(y0) + static_cast<std::uint32_t>(height));
    r.last_x = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.x1) - 1u);
    r.last_y = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.y1) - 1u);
}

void give_render_size(const ScreenRect& r) {
    if (r.handle != 0) options_hooks()->set_window_size(r.handle, r.width, r.height);
}
void give_render_origin(const ScreenRect& r) {
    if (r.handle != 0) options_hooks()->set_window_origin(r.handle, r.x0, r.y0);
}
void give_display_size(const ScreenRect& r) {
    if (r.handle != 0) options_hooks()->set_display_size(r.handle, r.width, r.height);
}
void give_display_origin(const ScreenRect& r) {
    if (r.handle != 0) options_hooks()->set_display_origin(r.handle, r.x0, r.y0);
}

// A 32-bit product as the old program formed it: wrapped, not overflowing.
std::int32_t mul32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(a) * b));
}

void clamp_to(float& x, float& y, const ScreenRect& r) {
    if (x < static_cast<float>(r.x0)) x = static_cast<float>(r.x0);
    if (x > static_cast<float>(r.last_x)) x = static_cast<float>(r.last_x);
    if (y < static_cast<float>(r.y0)) y = static_cast<float>(r.y0);
    if (y > static_cast<float>(r.last_y)) y = static_cast<float>(r.last_y);
}

bool render_has_size() {
    const Options& o = options_block();
    return o.render.width > 0 && o.render.height > 0;
}

}  // namespace

void set_video_mode(std::int32_t mode) {
    Options& o = options_block();
    o.video_mode = mode;

    for (ScreenRect* r : {&o.render, &o.display, &o.window}) place_rect(*r, 0, 0, r->width, r->height);
    give_render_size(o.render);
    give_render_origin(o.render);
    give_display_size(o.display);
    give_display_origin(o.display);

    o.display.depth = 16;

    if (mode == kHalfSizeMode) {
        place_rect(o.render, 0, 0, 320, 240);
        give_render_size(o.render);
        place_rect(o.window, 0, 0, 640, 480);
        place_rect(o.display, 0, 0, 640, 480);
        give_display_size(o.display);
        o.half_size = 1;
    } else if (mode_has_size(mode)) {
        const ModeSize size = mode_size(mode);
        const ModeSize display = display_size_of(mode, size);
        place_rect(o.render, 0, 0, size.width, size.height);
        place_rect(o.window, 0, 0, size.width, size.height);
        place_rect(o.display, 0, 0, display.width, display.height);
        give_render_size(o.render);
        give_display_size(o.display);
        o.half_size = 0;
    }

    options_hooks()->set_input_screen(o.display.width, o.display.height);
}

std::int32_t video_mode() {
    return options_block().video_mode;
}

bool video_mode_size(std::int32_t mode, std::int32_t& width, std::int32_t& height) {
    if (!mode_has_size(mode)) return false;
    const ModeSize s = mode_size(mode);
    width = s.width;
    height = s.height;
    return true;
}

bool video_mode_display_size(std::int32_t mode, std::int32_t& width, std::int32_t& height) {
    if (!mode_has_size(mode)) return false;
    const ModeSize s = display_size_of(mode, mode_size(mode));
    width = s.width;
    height = s.height;
    return true;
}

const ScreenRect& render_rect() {
    return options_block().render;
}
const ScreenRect& display_rect() {
    return options_block().display;
}
const ScreenRect& window_rect() {
    return options_block().window;
}
std::int32_t display_width() {
    return options_block().display.width;
}
std::int32_t display_height() {
    return options_block().display.height;
}
std::int32_t display_depth() {
    return options_block().display.depth;
}
std::int32_t window_height() {
    return options_block().window.height;
}
std::int32_t vstride() {
    return options_block().vstride;
}
std::int32_t half_size_render() {
    return options_block().half_size;
}

void set_render_handle(std::int32_t handle) {
    ScreenRect& r = options_block().render;
    r.handle = handle;
    give_render_size(r);
    give_render_origin(r);
}

void set_display_handle(std::int32_t handle) {
    ScreenRect& r = options_block().display;
    r.handle = handle;
    give_display_size(r);
    give_display_origin(r);
}

void set_camera_handle(std::int32_t handle) {
    Options& o = options_block();
    o.camera[2] = static_cast<std::uint32_t>(handle);
    if (handle == 0) return;
    OptionsHooks& hooks = *options_hooks();
    float first = 1.0f;
    float second = 1.0f;
    hooks.camera_fov(handle, &first, &second);
    const double v = second;
    const double width = o.render.width;
    const double height = o.render.height;
    double h;
    if (o.render.height == 0) {
        // Differs from the old game: no render height gave an endless view; the camera keeps its own.
        h = first;
    } else if (display_modes_on() && o.render.height > 0 &&
               std::int64_t{o.render.width} * 3 != std::int64_t{o.render.height} * 4) {
        // Keep the vertical view and widen the horizontal one to the render's
        // shape, as a 4:3 view of the same height would be extended sideways.
        const double half_tan = std::tan(v / 2.0);
        h = 2.0 * std::atan(std::tan(v * 2.0 / 3.0) / ((4.0 / 3.0) * half_tan) * (width * half_tan / height));
    } else {
        h = width * v / height;
    }
    hooks.set_camera_fov(handle, static_cast<float>(h), second);
}

bool screen_scaling_active() {
    const Options& o = options_block();
    return display_modes_on() && o.display.width > 0 && o.display.height > 0 &&
           (o.display.width != o.render.width || o.display.height != o.render.height);
}

void scale_rect_between_screens(std::int32_t& x, std::int32_t& y, std::int32_t& w, std::int32_t& h) {
    if (!screen_scaling_active()) return;
    const Options& o = options_block();
    const std::int32_t nx = (mul32(o.render.width, x) / o.display.width);
    const std::int32_t ny = (mul32(o.render.height, y) / o.display.height);
    // The sums wrap as the old 32-bit arithmetic did.
    const auto add = [](std::int32_t a, std::int32_t b) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
    };
    const auto sub = [](std::int32_t a, std::int32_t b) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
    };
    const std::int32_t nw = sub((mul32(o.render.width, add(x, w)) / o.display.width), nx);
    const std::int32_t nh = sub((mul32(o.render.height, add(y, h)) / o.display.height), ny);
    x = nx;
    y = ny;
    w = nw;
    h = nh;
}

void display_to_render_xy(float& x, float& y) {
    if (!screen_scaling_active()) return;
    const Options& o = options_block();
    x = static_cast<float>(o.render.width) * x / static_cast<float>(o.display.width);
    y = static_cast<float>(o.render.height) * y / static_cast<float>(o.display.height);
}

void render_to_display_xy(float& x, float& y) {
    if (!screen_scaling_active()) return;
    // Differs from the old game: a render without a size divided by zero; positions are left alone.
    if (!render_has_size()) return;
    const Options& o = options_block();
    x = static_cast<float>(o.display.width) * x / static_cast<float>(o.render.width);
    y = static_cast<float>(o.display.height) * y / static_cast<float>(o.render.height);
}

void display_to_render_point(float* point) {
    const Options& o = options_block();
    float x = point[0];
    float y = point[1];
    if (o.half_size != 0) {
        x = x * 0.5f;
        y = (y - static_cast<float>(o.display.y0)) * 0.5f + static_cast<float>(o.render.y0);
    } else if (screen_scaling_active()) {
        x = static_cast<float>(o.render.width) * (x - static_cast<float>(o.display.x0)) /
                static_cast<float>(o.display.width) +
            static_cast<float>(o.render.x0);
        y = static_cast<float>(o.render.height) * (y - static_cast<float>(o.display.y0)) /
                static_cast<float>(o.display.height) +
            static_cast<float>(o.render.y0);
    } else {
        return;
    }
    clamp_to(x, y, o.render);
    point[0] = x;
    point[1] = y;
}

void render_to_display_point(float* point) {
    const Options& o = options_block();
    float x = point[0];
    float y = point[1];
    if (o.half_size != 0) {
        x = x * 2.0f;
        y = (y - static_cast<float>(o.render.y0)) * 2.0f + static_cast<float>(o.window.y0);
        clamp_to(x, y, o.window);
    } else if (screen_scaling_active()) {
        // Differs from the old game: a render without a size divided by zero; the point is left alone.
        if (!render_has_size()) return;
        x = static_cast<float>(o.display.width) * (x - static_cast<float>(o.render.x0)) /
                static_cast<float>(o.render.width) +
            static_cast<float>(o.display.x0);
        y = static_cast<float>(o.display.height) * (y - static_cast<float>(o.render.y0)) /
                static_cast<float>(o.render.height) +
            static_cast<float>(o.display.y0);
        clamp_to(x, y, o.display);
    } else {
        return;
    }
    point[0] = x;
    point[1] = y;
}

}  // namespace korv3
