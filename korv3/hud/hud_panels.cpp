/*
 * Builds and draws the plain parts of the cockpit display: a solid or translucent panel, a bar, a
 * light that cycles through pictures, the compass tape and the gauges. Layout numbers are read
 * through one clamped path, may be re-anchored, and then move the parts; whatever is derived from
 * a part's place is worked out again afterwards. Values such as heat, fuel or heading become
 * integer pixel places or a source rectangle, which the next tick uses. A panel goes one of two
 * ways, picture or polygon, and its draw, tick and overlay call test the same condition so that
 * they agree.
 */
#include "korv3/hud/hud_panels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "draxel/qmodel/strips.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/hud/hud_hooks.h"
#include "korv3/options/video_modes.h"

namespace korv3 {

namespace {

// One depth serves both the stored quad and the corners handed to the hooks, so a change here
// moves both.
constexpr float kPanelDepth = 0.9f;

// A missing picture counts as size 0, so callers can do sums with the result without testing for a
// picture first.
std::int32_t width_of(const qtwod::Image& image) {
    return image.picture != nullptr ? image.picture->width : 0;
}

std::int32_t height_of(const qtwod::Image& image) {
    return image.picture != nullptr ? image.picture->height : 0;
}

// Differs from the old game: a value past the int's range (or NaN) had no
// defined result; it is held to +-2^30 (NaN to 0), beyond any screen.
std::int32_t ceil_int(float v) {
    // This test comes first because std::clamp passes NaN through, and converting NaN to an
    // integer is undefined.
    if (std::isnan(v)) return 0;
    constexpr float kBound = 1073741824.0f;
    // Rounds toward plus infinity: 23.5 gives 24, and -23.5 gives -23.
    return static_cast<std::int32_t>(std::ceil(std::clamp(v, -kBound, kBound)));
}

// A layout key's two integers, re-anchored; false when the key is missing.
bool layout_place(const qrdr::Node* section, const char* key, const HudAnchor& anchor, std::int32_t* xy) {
    // On a missing key the anchor is not called and xy keeps what it held, so the caller can skip
    // the move.
    if (!hud_layout_int2(section, key, xy)) return false;
    if (anchor) anchor(key, xy);
    return true;
}

// The HUD texts' look: the "Arial" face, the HUD green and a drop shadow.
void hud_text_look(qtwod::FontText& text) {
    text.set_font_face("Arial", 8, 300, 6, 0, 0, 2);
    text.set_colours(kHudTextGreen, kHudTextGreen);
    text.shadow = 1;
    text.shadow_colour = kHudTextShadow;
    text.shadow_dx = 1;
    text.shadow_dy = 1;
}

}  // namespace

// The default goes no further than the local: on a missing key *out is left as it was, and the
// caller's own default stands.
bool hud_layout_int(const qrdr::Node* section, const char* key, std::int32_t* out) {
    std::int32_t v = 0;
    if (!qrdr::get_int(section, key, &v)) return false;
    *out = std::clamp(v, -kHudLayoutLimit, kHudLayoutLimit);
    return true;
}

bool hud_layout_int2(const qrdr::Node* section, const char* key, std::int32_t* xy) {
    // Both numbers are read into a local pair, so a failed read cannot leave the caller with half
    // of a new place.
    std::int32_t v[2] = {0, 0};
    if (!qrdr::get_int2(section, key, v)) return false;
    for (int i = 0; i < 2; ++i) xy[i] = std::clamp(v[i], -kHudLayoutLimit, kHudLayoutLimit);
    return true;
}

// The switch is read through its pointer on each call, so a change shows at the next draw. A
// panel's starting alpha is chosen just once, in its constructor.
bool hud_hardware_3d() {
    return *qmod::hardware_3d_switch() != 0;
}

// ---- HudPanel.

HudPanel::HudPanel()
    : qtwod::Image(false), fill(qvid::pack_rgb16(0, 64, 0)), alpha(hud_hardware_3d() ? 153 : 255) {}

HudPanel::~HudPanel() {
    // A loaded picture that was resized shows the panel's buffers: they are
    // taken off it too before the image part gives it back to the host.
    if (picture != nullptr && picture != own_picture) {
        // Each pointer is compared first: a loaded picture that was not resized still holds pixels
        // of its own, which must stay on it for the host.
        if (picture->pixels == reinterpret_cast<std::uint8_t*>(fill_buffer)) picture->pixels = nullptr;
        if (picture->alpha == alpha_buffer) picture->alpha = nullptr;
    }
    if (own_picture != nullptr) {
        // Differs from the old game: the buffers are taken off the record
        // before the host frees it, so that the host's free and the panel's
        // never both reach them.
        own_picture->pixels = nullptr;
        own_picture->alpha = nullptr;
        // The record is about to be released, so the base part must not find it in picture and
        // give it back a second time.
        if (picture == own_picture) picture = nullptr;
        qtwod::current_host()->release_image(own_picture);
        own_picture = nullptr;
    }
    // Freed last, when neither picture record points at the buffers any more. Freeing null does
    // nothing, so a panel that was not resized passes here too.
    std::free(fill_buffer);
    std::free(alpha_buffer);
}

// Keeps the integer rectangle and the float quad in step. The corners run left top, left bottom,
// right bottom, right top: (10, 20, 110, 70) gives (10,20), (10,70), (110,70), (110,20).
void HudPanel::set_bounds(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    bounds_rect[0] = left;
    bounds_rect[1] = top;
    bounds_rect[2] = right;
    bounds_rect[3] = bottom;
    const float l = static_cast<float>(left), t = static_cast<float>(top);
    const float r = static_cast<float>(right), b = static_cast<float>(bottom);
    const float corners[4][2] = {{l, t}, {l, b}, {r, b}, {r, t}};
    for (int i = 0; i < 4; ++i) {
        quad[i][0] = corners[i][0];
        quad[i][1] = corners[i][1];
        quad[i][2] = kPanelDepth;
    }
}

void HudPanel::move_to(std::int32_t x, std::int32_t y) {
    qtwod::Image::move_to(x, y);
    set_bounds(x, y, x + width_of(*this), y + height_of(*this));
}

void HudPanel::resize(std::int32_t w, std::int32_t h) {
    // Differs from the old game: each side is held to kHudPanelMaxSide; a
    // layout's size of 32767 by 32767 asked for three gigabytes.
    w = std::clamp(w, 0, kHudPanelMaxSide);
    h = std::clamp(h, 0, kHudPanelMaxSide);
    // Done before the buffers are touched, from the old left and top, so a resize keeps the corner
    // in place. The clamped sides are used, not the ones asked for.
    set_bounds(bounds_rect[0], bounds_rect[1], bounds_rect[0] + w, bounds_rect[1] + h);
    // Cannot overflow: 4096 x 4096 is 16777216, well inside 32 bits. This rests on the clamp
    // above.
    const std::int32_t count = w * h;
    // With an equal pixel count the buffers can stay, as a solid colour looks the same in any
    // shape: 100 x 50 turned into 50 x 100 is 5000 pixels both times, and just the sides and row
    // length change.
    if (picture != nullptr && picture->pixel_count == count) {
        picture->width = static_cast<std::int16_t>(w);
        picture->height = static_cast<std::int16_t>(h);
        picture->row_length = w;
        picture->pixel_count = count;
        return;
    }
    const std::size_t pixels = static_cast<std::size_t>(count);
    // buffer_pixels_ is the capacity, not the current size. A smaller panel keeps the larger
    // buffers, so shrinking and growing again within it allocates nothing.
    if (pixels > buffer_pixels_ || fill_buffer == nullptr) {
        // At least one element is asked for, because realloc with size 0 may free the block and
        // return null. The factor 2 is the bytes of a 16-bit pixel.
        auto* new_fill =
            static_cast<std::uint16_t*>(std::realloc(fill_buffer, std::max<std::size_t>(pixels, 1) * 2));
        if (new_fill == nullptr) return;
        fill_buffer = new_fill;
        auto* new_alpha =
            static_cast<std::uint8_t*>(std::realloc(alpha_buffer, std::max<std::size_t>(pixels, 1)));
        if (new_alpha == nullptr) return;
        alpha_buffer = new_alpha;
        buffer_pixels_ = pixels;
    }
    // A record is made just when there is no picture yet. A loaded picture keeps its record and
    // has the panel's buffers put into it below, which the destructor takes off again.
    if (picture == nullptr) {
        own_picture = new qimg::Image{};
        own_picture->flags = kPanelPlain;
        use_picture(own_picture);
    }
    // Set again on each pass through here, since realloc may have moved the buffers.
    picture->pixels = reinterpret_cast<std::uint8_t*>(fill_buffer);
    picture->alpha = alpha_buffer;
    picture->width = static_cast<std::int16_t>(w);
    picture->height = static_cast<std::int16_t>(h);
    picture->row_length = w;
    picture->pixel_count = count;
    std::fill(fill_buffer, fill_buffer + pixels, fill);
    apply_alpha();
}

// Writes the whole capacity, not just the visible part, and leaves the picture record alone
// because it already points at this buffer.
void HudPanel::set_fill(std::uint16_t colour) {
    fill = colour;
    if (fill_buffer != nullptr) std::fill(fill_buffer, fill_buffer + buffer_pixels_, colour);
}

void HudPanel::set_alpha(float a) {
    // Clamped before the cast, as a float outside 0..255 has no defined value as a byte. An
    // opacity of 0.5 gives 127.5 and so 127.
    alpha = static_cast<std::uint8_t>(std::clamp(std::floor(a * 255.0f), 0.0f, 255.0f));
    apply_alpha();
}

// Alpha 254 and 255 both count as opaque for the picture: the array is detached and the plain kind
// set. Below that, kind and array are set together, since the kind tells the host to expect the
// array.
void HudPanel::apply_alpha() {
    if (picture == nullptr) return;
    picture->alpha = nullptr;
    if (alpha < 254) {
        picture->flags = kPanelWithAlpha;
        picture->alpha = alpha_buffer;
        if (alpha_buffer != nullptr) std::fill(alpha_buffer, alpha_buffer + buffer_pixels_, alpha);
    } else {
        picture->flags = kPanelPlain;
    }
}

void HudPanel::draw_quad() {
    if (!hud_hardware_3d() || alpha == 255) {
        draw(0.0f);
        return;
    }
    float corners[12];
    // Corners are packed as x, y, depth triples in quad order. They are mapped from display to
    // render coordinates here, on a copy, so the stored quad stays in HUD units.
    for (int i = 0; i < 4; ++i) {
        float x = quad[i][0], y = quad[i][1];
        display_to_render_xy(x, y);
        corners[3 * i] = x;
        corners[3 * i + 1] = y;
        corners[3 * i + 2] = kPanelDepth;
    }
    hud_hooks().draw_quad(corners, fill, alpha);
}

// The opposite condition to the one in host_notice, so that a panel is drawn by the tick or by the
// overlay call but not by both.
void HudPanel::tick(float dt) {
    if (!hud_hardware_3d() || alpha == 255) qtwod::Image::tick(dt);
}

void HudPanel::host_notice(float) {
    if ((flags & qtwod::kHidden) != 0 || !hud_hardware_3d() || alpha == 255) return;
    std::int32_t x = bounds_rect[0], y = bounds_rect[1];
    std::int32_t w = bounds_rect[2] - bounds_rect[0], h = bounds_rect[3] - bounds_rect[1];
    // clear_rect gets the rectangle in scaled coordinates. The quad is not scaled here, because
    // draw_quad maps its own corners; scaling it as well would apply the mapping twice.
    scale_rect_between_screens(x, y, w, h);
    const HudRect cleared{x, y, x + w, y + h};
    HudHooks& hooks = hud_hooks();
    hooks.clear_rect(&cleared);
    hooks.scene_begin();
    draw_quad();
    hooks.flush_polygons();
    hooks.scene_end();
}

// ---- HudBar.

void HudBar::set_corners(float x0, float y0, float x1, float y1, std::int32_t full) {
    // Points 0 and 3 form the top edge and 1 and 2 the base. set_value relies on this numbering,
    // as it moves 0 and 3 and measures from point 1.
    set_point(0, x0, y0);
    set_point(1, x0, y1);
    set_point(2, x1, y1);
    set_point(3, x1, y0);
    full_length = full;
}

// With a full length of 47 and the base at 52, a value of 0.5 gives ceil(23.5) = 24 and a top at
// 28. The value is not clamped here; callers that need 0..1 clamp it themselves.
void HudBar::set_value(float value) {
    const float top = points[1].y - static_cast<float>(ceil_int(static_cast<float>(full_length) * value));
    set_point(0, points[0].x, top);
    set_point(3, points[3].x, top);
}

// ---- HudLight.

HudLight::~HudLight() {
    for (auto it = pictures.rbegin(); it != pictures.rend(); ++it) {
        if (*it == nullptr) continue;
        // The picture on show is one of the list, so it is taken off the image before release;
        // otherwise the base part would still hold a released record.
        if (picture == *it) picture = nullptr;
        qtwod::current_host()->release_image(*it);
    }
    pictures.clear();
}

void HudLight::tick(float dt) {
    // The period test guards the division and the empty test guards the modulo below.
    if (period != 0.0f && !pictures.empty()) {
        elapsed += dt;
        const auto count = static_cast<std::int64_t>(pictures.size());
        const auto step = static_cast<std::int64_t>(std::floor(elapsed / period));
        // The second modulo keeps the index in range for a negative step: with four pictures, step
        // -1 gives -1, then 3. In the usual case 1.2 seconds at a period of 0.5 is step 2.
        const auto index = static_cast<std::int32_t>(((step % count) + count) % count);
        if (index != current) {
            current = index;
            use_picture(pictures[static_cast<std::size_t>(index)]);
        }
    }
    qtwod::Image::tick(dt);
}

// ---- HudCompass.

HudCompass::HudCompass() : tape("hud_compass", 245, 19, false), frame("hud_compass_frame", 245, 11, false) {
    half_window = width_of(frame) / 2;
    window.top = 0;
    window.bottom = height_of(tape);
    // The tape keeps a pointer to window, a member of this object. A copied compass would have a
    // tape looking into the first one's window, so copying has to stay off.
    tape.source = &window;
    HudHooks& hooks = hud_hooks();
    const bool turned = hooks.mission_map() != nullptr && hooks.mission_map_value(0) > 0.0f;
    set_heading(turned ? std::numbers::pi_v<float> : 0.0f);
    show(-1.0f);
}

// The heading becomes the centre of a slice cut from the tape. An angle of 1.0 gives trunc(206.9)
// + 184 = 390, and with a half window of 50 the slice runs from 340 to 440.
void HudCompass::set_heading(float angle) {
    const std::int32_t c = static_cast<std::int32_t>(std::trunc(angle * scale)) + tape_origin;
    window.left = c - half_window;
    window.right = c + half_window;
    tape.invalidate();
}

void HudCompass::layout(const qrdr::Node* section, const HudAnchor& anchor) {
    if (section == nullptr) return;
    const qrdr::Node* compass = qrdr::find_value(section, "COMPASS");
    if (compass == nullptr) return;
    std::int32_t xy[2] = {0, 0};
    if (layout_place(compass, "tape", anchor, xy)) tape.move_to(xy[0], xy[1]);
    if (layout_place(compass, "frame", anchor, xy)) frame.move_to(xy[0], xy[1]);
}

void HudCompass::tick(float dt) {
    if ((flags & qtwod::kHidden) != 0) return;
    frame.tick(dt);
    tape.tick(dt);
}

// ---- HudGauges.

HudGauges::HudGauges()
    : speed_frame("hud_speed_frame", 575, 256, false),
      coolant_frame("hud_coolant_frame", 8, 290, false),
      fuel_frame("hud_fuel_frame", 527, 296, false),
      heat_bar("hud_heat_bar", 18, 163, false),
      heat_meter("hud_heat_meter", 16, 163, false),
      heat_arrow("lab_toggler_green", 10, 150, false) {
    HudHooks& hooks = hud_hooks();
    coolant_label.set_text(hooks.game_text(469));
    heat_label.set_text(hooks.game_text(470));
    heat_label.move_to(30, 277);
    speed_text.select_font(qtwod::current_host()->font_by_name("mech_string"), false);
    for (qtwod::FontText* text :
         {static_cast<qtwod::FontText*>(&coolant_label), static_cast<qtwod::FontText*>(&heat_label),
          static_cast<qtwod::FontText*>(&speed_text)}) {
        hud_text_look(*text);
    }
    fuel_bar.colour = qvid::pack_rgb16(1, 162, 31);
    coolant_bar.colour = qvid::pack_rgb16(0, 0, 255);
    heat_bar.source = &heat_rect;
    // Comes after the pictures are loaded and heat_label is placed, because the derived places are
    // computed from picture sizes and positions.
    place_derived();
    show(-1.0f);
}

// Everything here hangs off a frame's or meter's place, so it has to run again after one of them
// moves. Otherwise labels, bars and the arrow's zero point stay at the old spot.
void HudGauges::place_derived() {
    const std::int32_t sx = speed_frame.x(), sy = speed_frame.y();
    const std::int32_t fx = fuel_frame.x(), fy = fuel_frame.y();
    const std::int32_t cx = coolant_frame.x(), cy = coolant_frame.y();
    speed_text.move_to(sx + 27, sy + 48);
    coolant_label.move_to(cx + 22, cy + 33);
    const auto f = [](std::int32_t v) { return static_cast<float>(v); };
    // The length 47 equals the corner distance 52 - 5, so a value of 1 puts the top edge exactly
    // at sy + 5.
    throttle_bar.set_corners(f(sx + 15), f(sy + 5), f(sx + 20), f(sy + 52), 47);
    const std::int32_t fuel_length = height_of(fuel_frame) - 8;
    fuel_bar.set_corners(f(fx + 16), f(fy + 5), f(fx + 21), f(fy + 5 + fuel_length), fuel_length);
    const std::int32_t coolant_length = height_of(coolant_frame) - 8;
    coolant_bar.set_corners(f(cx + 9), f(cy + 7), f(cx + 14), f(cy + 7 + coolant_length), coolant_length);
    // The arrow's y for zero heat, with its middle near the meter's foot: a meter at 163 that is
    // 100 high and an arrow 10 high give 163 + 100 - 5 - 1 = 257.
    arrow_base = heat_meter.y() + height_of(heat_meter) - height_of(heat_arrow) / 2 - 1;
    heat_bottom = heat_bar.y() + height_of(heat_bar);
    heat_rect = qtwod::Rect{0, 0, width_of(heat_bar), height_of(heat_bar)};
}

void HudGauges::layout(const qrdr::Node* section, const HudAnchor& anchor) {
    if (section == nullptr) return;
    const qrdr::Node* gauges = qrdr::find_value(section, "GAUGES");
    if (gauges == nullptr) return;
    struct Key {
        const char* name;
        qtwod::Object2D* part;
    };
    const Key keys[] = {{"speed_frame", &speed_frame},    {"fuel_frame", &fuel_frame},
                        {"heat_bar", &heat_bar},          {"heat_meter", &heat_meter},
                        {"heat_text", &heat_label},       {"heat_arrow", &heat_arrow},
                        {"coolant_frame", &coolant_frame}};
    for (const Key& key : keys) {
        std::int32_t xy[2] = {0, 0};
        if (layout_place(gauges, key.name, anchor, xy)) key.part->move_to(xy[0], xy[1]);
    }
    // Runs once after the loop, when all the moves are done, since one derived place may depend on
    // a part that comes late in the table.
    place_derived();
}

void HudGauges::set_heat(float fill, float trend) {
    // Differs from the old game: a fill or trend that is not a number (NaN
    // passes std::clamp) or lies past the meter put the arrow and the bar
    // off the screen; each stays within its meter.
    fill = std::isnan(fill) ? 0.0f : std::clamp(fill, 0.0f, 1.0f);
    if (std::isnan(trend)) trend = 0.0f;
    // The arrow marks fill plus trend, the bar marks fill alone. Fill 0.5 with trend 0.25 on a
    // meter 100 high lifts the arrow 75 pixels above arrow_base.
    const float s = std::clamp(fill + trend, 0.0f, 1.0f);
    heat_arrow.move_to(heat_arrow.x(), arrow_base - ceil_int(s * static_cast<float>(height_of(heat_meter))));
    const std::int32_t bar_height = height_of(heat_bar);
    const std::int32_t f = ceil_int(fill * static_cast<float>(bar_height));
    // The bar is cut from the top and moved down by the same amount, so its foot stays at
    // heat_bottom. At height 100 and fill 0.25, f is 25: rows 75 to 99 are drawn, starting 25
    // above the foot.
    heat_rect.top = bar_height - f;
    heat_bar.move_to(heat_bar.x(), heat_bottom - f);
}

void HudGauges::set_fuel(bool shown, float level) {
    if (shown) {
        fuel_frame.show(-1.0f);
        fuel_bar.show(-1.0f);
    } else {
        fuel_frame.hide();
        fuel_bar.hide();
    }
    // The level is set even while the gauge is hidden, so the bar is right as soon as it is shown
    // again.
    fuel_bar.set_value(std::clamp(level, 0.0f, 1.0f));
}

void HudGauges::tick(float dt) {
    if ((flags & qtwod::kHidden) != 0) return;
    speed_text.tick(dt);
    coolant_label.tick(dt);
    heat_label.tick(dt);
    throttle_bar.tick(dt);
    speed_frame.tick(dt);
    fuel_bar.tick(dt);
    fuel_frame.tick(dt);
    coolant_bar.tick(dt);
    coolant_frame.tick(dt);
    heat_bar.tick(dt);
    heat_meter.tick(dt);
    heat_arrow.tick(dt);
}

}  // namespace korv3
