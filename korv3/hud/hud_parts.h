#pragma once
// The cockpit panels the HUD layer owns beside the compass and gauges, in
// the least form the layer, its wiring and its commands need: the radar's
// sizes and colours, the reticle's lock and zoom window, the MFD and target
// display modes and places, and the weapons, equipment and objectives lists'
// visibility. Their drawing grows with their own panels.
//
// Main thread only.

#include <cstdint>

#include "draxel/qtwod/console.h"
#include "draxel/qtwod/image.h"
#include "korv3/hud/hud_hooks.h"
#include "korv3/hud/hud_panels.h"

namespace korv3 {

class Hud;

class HudRadar : public qtwod::Object2D {
public:
    // Radius and centre of the small (0) and large (1) sizes.
    struct Size {
        std::int32_t radius = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
    };
    explicit HudRadar(float fov_degrees);
    void layout(Hud& hud, VehicleRecord* vehicle);
    void set_alt_colours(bool on);
    void set_size(std::int32_t size);
    void toggle_map() { map_mode = map_mode != 0 ? 0 : 1; }
    void set_view_direction(const float* direction);
    void set_heading(const float* heading);

    Hud* hud = nullptr;
    float fov = 0.0f;
    Size sizes[2] = {{50, 580, 420}, {180, 320, 240}};
    std::int32_t size = 0;
    std::int32_t radius = 0;
    std::int32_t target_radius = 0;
    std::int32_t radius_squared = 0;
    std::int32_t anim[3] = {0, 0, 0};
    std::uint8_t dirty = 0;
    std::uint8_t alt_colours = 0;
    std::uint8_t map_mode = 0;
    std::uint32_t circle_colour = 0;
    float cone_cos = 0.0f;
    float cone_sin = 0.0f;
    float view_direction[3] = {0.0f, 0.0f, -1.0f};
    float heading[3] = {0.0f, 0.0f, -1.0f};
    std::int32_t jitter[2] = {0, 0};
    std::int32_t line_jitter[3][2] = {};
};

// A small 3D view on the HUD: a camera node (by its hook handle) that draws
// into a window of the HUD. The least form the hooks' zoom view draw needs.
class HudView : public qtwod::Object2D {
public:
    std::uint32_t camera = 0;   // the camera node's handle; 0 none
    std::int32_t hardware = 0;  // the 2D host draws with 3D hardware: the view's draw flag
    Hud* hud = nullptr;         // the owner; null until it is set
};

// The MFD's view: it shows the HUD's own vehicle from behind.
class HudMfdView : public HudView {};

class HudZoomWindow : public HudView {
public:
    HudZoomWindow() { flags |= qtwod::kHidden; }
    // Opens a hidden window, closes a shown one; closing unlocks it.
    void toggle();
    std::uint8_t locked = 0;
    std::uint8_t circular = 0;
};

class HudReticle : public qtwod::Image {
public:
    HudReticle(const char* on, const char* off);
    void drop_lock();

    Hud* owner = nullptr;
    std::int32_t lock_state = 0;
    float lock_countdown = 0.0f;
    float lock_time = 0.0f;
    std::int32_t pick_state = 5;
    std::uint8_t override_flag = 0;
    void* crosshair_entity = nullptr;
    HudZoomWindow zoom;
};

class HudMfd : public qtwod::Object2D {
public:
    HudMfd(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t kind);
    // Places the view panel, its frame and the nav list.
    void place(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    void next_mode() { mode = mode >= 3 ? 0 : mode + 1; }

    Hud* owner = nullptr;
    VehicleRecord* vehicle = nullptr;
    std::int32_t kind = 0;
    std::int32_t mode = 1;
    std::int32_t rect_mode = 0;
    qtwod::Rect view_rect;
    HudPanel view_panel;
    std::uint32_t nav = 0;
    std::int32_t line_height = 10;
};

class HudTarget : public HudMfd {
public:
    HudTarget(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    void reset() { since_acquired = 0.0f; }
    void target_changed(std::int32_t flag) {
        if (flag != 0) since_acquired = 0.0f;
    }

    TargetHolder* holder = nullptr;
    float since_acquired = 0.0f;
    qtwod::FontText lines[3];
};

}  // namespace korv3
