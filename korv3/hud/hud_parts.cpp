#include "korv3/hud/hud_parts.h"

#include <cmath>

#include "draxel/qvideo/surface16.h"
#include "korv3/hud/hud.h"

namespace korv3 {

HudRadar::HudRadar(float fov_degrees) : fov(fov_degrees) {
    circle_colour = qvid::pack_rgb16(1, 162, 31);
}

void HudRadar::set_alt_colours(bool on) {
    alt_colours = on ? 1 : 0;
    circle_colour = on ? qvid::pack_rgb16(255, 226, 4) : qvid::pack_rgb16(1, 162, 31);
    dirty = 1;
}

void HudRadar::layout(Hud& layer, VehicleRecord* vehicle) {
    HudHooks& hooks = hud_hooks();
    hud = &layer;
    if (vehicle != nullptr) {
        const bool on = hooks.hud_alt_colours(vehicle);
        if (on && alt_colours == 0) set_alt_colours(true);
        if (!on && alt_colours != 0) set_alt_colours(false);
    } else if (alt_colours != 0) {
        set_alt_colours(false);
    }
    sizes[1].x = hooks.screen_width() / 2;
    sizes[1].y = hooks.screen_height() / 2;
    sizes[1].radius = hooks.screen_height() * 180 / 480;
    target_radius = sizes[size].radius;
    move_to(sizes[size].x, sizes[size].y);
    radius = target_radius;
    radius_squared = radius * radius;
    anim[0] = anim[1] = anim[2] = 0;
    dirty = 1;
    const float half = hooks.view_fov() * 0.5f;
    cone_cos = std::cos(half);
    cone_sin = std::sin(half);
}

void HudRadar::set_size(std::int32_t s) {
    size = s != 0 ? 1 : 0;
    target_radius = sizes[size].radius;
    dirty = 1;
}

void HudRadar::set_view_direction(const float* direction) {
    for (int i = 0; i < 3; ++i) view_direction[i] = direction[i];
}

void HudRadar::set_heading(const float* h) {
    for (int i = 0; i < 3; ++i) heading[i] = h[i];
}

void HudZoomWindow::toggle() {
    if ((flags & qtwod::kHidden) != 0) {
        show(-1.0f);
    } else {
        hide();
        locked = 0;
    }
}

HudReticle::HudReticle(const char* on, const char* off) : qtwod::Image(true) {
    load_picture(off);
    (void)on;
}

void HudReticle::drop_lock() {
    lock_state = 0;
    lock_countdown = 0.6f;
}

HudMfd::HudMfd(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t k)
    : qtwod::Object2D(x, y), kind(k) {
    place(x, y, width, height);
}

void HudMfd::place(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    view_rect = qtwod::Rect{x, y, x + width, y + height};
    view_panel.move_to(x, y);
    view_panel.resize(width, height);
    move_to(x, y);
}

HudTarget::HudTarget(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
    : HudMfd(x, y, width, height, 1) {}

}  // namespace korv3
