#pragma once
// The small building blocks of the cockpit display and its two pure
// instruments: the translucent panel behind the lists, the message panel and
// the zoom views; the bar, the cycling light and the HUD text; the compass
// tape; and the gauges (speed, throttle, coolant, jump fuel, heat with its
// trend arrow). Coordinates are 640 x 480 screen units.
//
// Translucency takes one of two paths: with 3D hardware a panel is drawn in
// the HUD's overlay pass as a four-point polygon at depth 0.9; without it the
// panel's own picture carries a per-pixel alpha array the 2D host blends.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qtwod/image.h"
#include "draxel/qtwod/primitives.h"
#include "draxel/qtwod/text.h"

namespace qrdr {
struct Node;
}

namespace korv3 {

// Whether the 2D host draws with 3D hardware (the engine's hardware-rendering setting).
bool hud_hardware_3d();

// The HUD's colours: green lines and bars, friendly, hostile, amber; text words.
inline constexpr std::uint32_t kHudTextGreen = 0x1FA201;
inline constexpr std::uint32_t kHudTextShadow = 0x184E18;

// Picture kinds of a panel's own picture: plain, and with its alpha array.
inline constexpr std::uint8_t kPanelPlain = 0x61;
inline constexpr std::uint8_t kPanelWithAlpha = 0x63;

class HudPanel : public qtwod::Image {
public:
    HudPanel();
    HudPanel(const HudPanel&) = delete;
    HudPanel& operator=(const HudPanel&) = delete;
    ~HudPanel() override;

    // The image moves; bounds and quad follow the picture's size.
    void move_to(std::int32_t x, std::int32_t y) override;
    // A solid w x h rectangle at the current top-left corner.
    void resize(std::int32_t w, std::int32_t h);
    void set_fill(std::uint16_t colour);
    // Opacity 0..1: alpha = floor(a x 255), applied to the picture.
    void set_alpha(float a);
    // Draws the panel once: the plain picture without 3D hardware or when
    // opaque (255), else a translucent quad through the HUD hooks.
    void draw_quad();
    // The plain 2D tick only on the picture path; the overlay pass draws the rest.
    void tick(float dt) override;
    // The 2D host's overlay call: with 3D hardware and a translucent panel,
    // clears the mapped rectangle and draws the quad in a scene of its own.
    void host_notice(float dt);
    void draw_overlay(float dt) override { host_notice(dt); }

    std::int32_t bounds_rect[4] = {0, 0, 0, 0};  // left, top, right, bottom
    float quad[4][3] = {};
    std::uint16_t fill = 0;
    std::uint8_t alpha = 255;
    std::uint16_t* fill_buffer = nullptr;  // one colour per pixel of its own picture
    std::uint8_t* alpha_buffer = nullptr;  // one alpha per pixel
    qimg::Image* own_picture = nullptr;    // the record it made, shown as its picture

private:
    void set_bounds(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    void apply_alpha();
    std::size_t buffer_pixels_ = 0;
};

class HudBar : public qtwod::Polygon {
public:
    // The four corners, first and fourth the top edge, and the full length.
    HudBar() = default;
    void set_corners(float x0, float y0, float x1, float y1, std::int32_t full);
    // The top edge at the base less ceil(full length x value); a negative
    // value extends the bar below its base.
    void set_value(float value);

    std::int32_t full_length = 0;
};

class HudLight : public qtwod::Image {
public:
    HudLight() = default;
    HudLight(const HudLight&) = delete;
    HudLight& operator=(const HudLight&) = delete;
    // Releases the pictures through the host, last first.
    ~HudLight() override;
    // Shows the picture of floor(elapsed / period) modulo the count while the period is not 0.
    void tick(float dt) override;

    std::vector<qimg::Image*> pictures;
    std::int32_t current = -1;
    float period = 0.0f;
    float elapsed = 0.0f;
};

class HudText : public qtwod::FontText {
public:
    using qtwod::FontText::FontText;
};

// A layout section's place: re-anchors the key's (x, y) from the layout's
// reference to the window; identity when empty.
using HudAnchor = std::function<void(const char* key, std::int32_t* xy)>;

// Layout numbers are screen pixels; a number from the file is held to
// +-kHudLayoutLimit so sums of place and size cannot overflow.
inline constexpr std::int32_t kHudLayoutLimit = 32767;
// A panel's side in pixels is held to this (larger than any screen), so a
// size from a broken layout cannot ask for gigabytes of pixel buffers.
inline constexpr std::int32_t kHudPanelMaxSide = 4096;
// A layout key's integer / two integers, held to the limit; false when missing.
bool hud_layout_int(const qrdr::Node* section, const char* key, std::int32_t* out);
bool hud_layout_int2(const qrdr::Node* section, const char* key, std::int32_t* xy);

class HudCompass : public qtwod::Object2D {
public:
    static constexpr float kScale = 206.90143f;  // pixels of tape per radian
    static constexpr std::int32_t kTapeOrigin = 184;

    HudCompass();
    HudCompass(const HudCompass&) = delete;
    HudCompass& operator=(const HudCompass&) = delete;

    // 0 <= angle < 2 pi.
    void set_heading(float angle);
    // "COMPASS" "tape" and "frame" of the layout section move the two pictures.
    void layout(const qrdr::Node* section, const HudAnchor& anchor = {});
    void tick(float dt) override;

    float scale = kScale;
    std::int32_t half_window = 0;
    std::int32_t tape_origin = kTapeOrigin;
    qtwod::Rect window;
    qtwod::Image tape;
    qtwod::Image frame;
};

class HudGauges : public qtwod::Object2D {
public:
    HudGauges();
    HudGauges(const HudGauges&) = delete;
    HudGauges& operator=(const HudGauges&) = delete;

    // The keys of "GAUGES" move their parts; every derived place follows.
    void layout(const qrdr::Node* section, const HudAnchor& anchor = {});
    void set_heat(float fill, float trend);
    void set_fuel(bool shown, float level);
    void tick(float dt) override;

    float speed = 0.0f;
    qtwod::FontText coolant_label;
    qtwod::FontText heat_label;
    HudText speed_text;
    HudBar throttle_bar;
    HudBar fuel_bar;
    HudBar coolant_bar;
    qtwod::Image speed_frame;
    qtwod::Image coolant_frame;
    qtwod::Image fuel_frame;
    qtwod::Image heat_bar;
    qtwod::Rect heat_rect;
    std::int32_t heat_bottom = 0;
    qtwod::Image heat_meter;
    qtwod::Image heat_arrow;
    std::int32_t arrow_base = 0;

private:
    void place_derived();
};

}  // namespace korv3
