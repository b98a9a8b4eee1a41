/*
 * Places the cockpit display's parts for a vehicle and screen mode, then feeds them each frame.
 * hud_layout_read does the placing and binds the vehicle; refresh copies vehicle values into the
 * instruments, update ticks the parts, interference_step ages and draws the static, and
 * draw_overlays clears and draws the views. Without a bound vehicle the per-frame methods apart
 * from interference_step return at once, and with the active flag at 0 the instrument work in
 * refresh is skipped. Outside services are reached through hud_hooks().
 */
#include "korv3/hud/hud.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qutil/freed_notice.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/engine/base/frame_steps.h"
#include "korv3/hud/message_panel.h"
#include "korv3/options/fix_switches.h"
#include "korv3/options/video_modes.h"

namespace korv3 {

namespace {

enum class Horizontal : std::uint8_t { left, centre, right };
enum class Vertical : std::uint8_t { top, bottom };

struct AnchorRow {
    const char* section;
    const char* key;
    Horizontal h;
    Vertical v;
};

// Positions are written for a 640x480 screen, and each row tells which edges an element keeps its
// distance from. At 1920x1080 a right-hand element moves by 1280, a centred one by 640 and a
// bottom one by 600; left and top add nothing. A section and key not listed here stay at their
// layout position.
constexpr AnchorRow kAnchors[] = {
    {"MFD", "position", Horizontal::right, Vertical::bottom},
    {"TARGET", "position", Horizontal::left, Vertical::bottom},
    {"WEAPONS", "position", Horizontal::right, Vertical::top},
    {"EQUIPMENT", "position", Horizontal::right, Vertical::top},
    {"COMPASS", "tape", Horizontal::centre, Vertical::top},
    {"COMPASS", "frame", Horizontal::centre, Vertical::top},
    {"TIMER", "position", Horizontal::right, Vertical::top},
    {"GAUGES", "speed_frame", Horizontal::right, Vertical::top},
    {"GAUGES", "fuel_frame", Horizontal::right, Vertical::top},
    {"GAUGES", "heat_bar", Horizontal::left, Vertical::top},
    {"GAUGES", "heat_meter", Horizontal::left, Vertical::top},
    {"GAUGES", "heat_text", Horizontal::left, Vertical::top},
    {"GAUGES", "heat_arrow", Horizontal::left, Vertical::top},
    {"GAUGES", "coolant_frame", Horizontal::left, Vertical::top},
};



bool hidden(const qtwod::Object2D& object) {
    return (object.flags & qtwod::kHidden) != 0;
}

// A section's (x, y) key, re-anchored through the HUD's anchor; false when missing.
bool section_place(const Hud& hud, const char* name, const char* key, std::int32_t* xy) {
    const qrdr::Node* section = qrdr::find_value(hud.layout_section, name);
    if (section == nullptr || !hud_layout_int2(section, key, xy)) return false;
    if (const HudAnchor anchor = hud.anchor_for(name); anchor) anchor(key, xy);
    return true;
}

// "MFD" and "TARGET": size and position place the display's view and nav list.
bool place_display(Hud& hud, const char* name, HudMfd& display) {
    const qrdr::Node* section = qrdr::find_value(hud.layout_section, name);
    std::int32_t size[2] = {0, 0};
    std::int32_t xy[2] = {0, 0};
    // Both keys must be there before anything is moved, so a section that lacks one leaves the
    // display and its nav list as they were.
    if (section == nullptr || !hud_layout_int2(section, "size", size) || !hud_layout_int2(section, "position", xy))
        return false;
    if (const HudAnchor anchor = hud.anchor_for(name); anchor) anchor("position", xy);
    display.place(xy[0], xy[1], size[0], size[1]);
    hud_hooks().nav_list_layout(display.nav, xy[0], xy[1] + 14, size[1] - 15, 6, 4);
    return true;
}

}  // namespace

// Null means no layout section, and hud_layout_read then places neither displays nor timer.
// Indices above 10 borrow the 640x480 section when stretch is on; the anchors then shift its
// positions to the real screen size.
const char* hud_section_name(std::int32_t index, bool stretch) {
    switch (index) {
    case 3:
    case 5:
        return "V640x480";
    case 6:
        return "V800x600";
    case 7:
        return "V1024x768";
    case 8:
        return "V1152x864";
    case 9:
        return "V1280x1024";
    case 10:
        return "V1600x1200";
    default:
        return index > 10 && stretch ? "V640x480" : nullptr;
    }
}

bool hud_anchor(const char* section, const char* key, std::int32_t width, std::int32_t height,
                std::int32_t* position) {
    if (section == nullptr || key == nullptr) return false;
    for (const AnchorRow& row : kAnchors) {
        if (std::strcmp(row.section, section) != 0 || std::strcmp(row.key, key) != 0) continue;
        if (row.h == Horizontal::centre) position[0] += (width - 640) / 2;
        if (row.h == Horizontal::right) position[0] += width - 640;
        if (row.v == Vertical::bottom) position[1] += height - 480;
        return true;
    }
    return false;
}

void hud_timer_text(float seconds, char* out, std::size_t size) {
    // The split works on the magnitude, since floor on a negative time would round away from zero.
    // For -75 s: 0 hours, floor(1.25) = 1 minute, 75 - 60 = 15 seconds, and the sign is put in
    // front: -00:01:15.
    const float m = std::fabs(seconds);
    const auto h = static_cast<std::int32_t>(std::floor(m / 60.0f / 60.0f));
    const auto n = static_cast<std::int32_t>(std::floor(m / 60.0f - 60.0f * static_cast<float>(h)));
    const auto k = static_cast<std::int32_t>(
        std::floor(m - 60.0f * static_cast<float>(n) - 3600.0f * static_cast<float>(h)));
    // Differs from the old game: it printed the hours signed, so a clock
    // between -1 h and 0 lost its minus sign (-75 s read 00:01:15).
    // The clock is made every frame: its usual form is written digit by digit
    // as printf would write it.
    const auto two = [](std::int32_t v) { return v >= 0 && v <= 99; };
    // Ten bytes hold the longest form written here: a sign, eight characters and the end mark. The
    // loop puts a colon after each pair, and the last colon's place becomes the end mark. From 100
    // hours on, or with a smaller buffer, snprintf takes over and cuts the text to size.
    if (size >= 10 && two(h) && two(n) && two(k)) {
        char* p = out;
        if (seconds < 0.0f) *p++ = '-';
        for (const std::int32_t v : {h, n, k}) {
            *p++ = static_cast<char>('0' + v / 10);
            *p++ = static_cast<char>('0' + v % 10);
            *p++ = ':';
        }
        p[-1] = '\0';
        return;
    }
    std::snprintf(out, size, "%s%02d:%02d:%02d", seconds < 0.0f ? "-" : "", h, n, k);
}

namespace {

// The speed readout, "%0.1f\n<unit>" as printf makes it: to_chars gives the
// same correctly rounded digits without the format's parsing, and the readout
// is made every frame.
void speed_readout(float speed, const char* unit, char (&text)[64]) {
    const double value = static_cast<double>(speed);
    const auto [end, error] = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 1);
    if (!std::isfinite(value) || error != std::errc()) {
        std::snprintf(text, sizeof text, "%0.1f\n%s", value, unit);
        return;
    }
    char* p = end;
    char* const last = text + sizeof text - 1;
    if (p < last) *p++ = '\n';
    for (const char* u = unit; *u != '\0' && p < last; ++u) *p++ = *u;
    *p = '\0';
}

}  // namespace

// The smoothed coolant level lives outside the Hud, so a newly built Hud goes on from the last
// shown level instead of filling up from 0. It is returned by reference, for refresh to update in
// place.
float& hud_coolant_shown() {
    static float shown = 0.0f;
    return shown;
}

Hud::Hud(VehicleRecord* bound) {
    timer.set_font("mech_string", 580, 15);
    hud_layout_read(*this, bound);
    add(&compass);
    add(&gauges);
    add(&target);
    add(&mfd);
    add(&weapons);
    add(&equipment);
    // The timer is not among the children added above, so it is shown here and ticked by hand in
    // update.
    timer.show(-1.0f);
}

Hud::~Hud() {
    qutil::tell_freed(this);
    // The members go in reverse order of construction; the layer's list is
    // emptied first so no child outlives its link.
    remove(&equipment);
    remove(&weapons);
    remove(&mfd);
    remove(&target);
    remove(&gauges);
    remove(&compass);
    if (layout_tree != nullptr) qrdr::free_node(layout_tree);
}

// An empty function means that positions are used as read, which section_place and place_display
// test before calling. The returned function keeps the section pointer, not a copy of the text, so
// the name must outlive it; the callers here pass string literals. The screen size is copied in.
HudAnchor Hud::anchor_for(const char* section) const {
    if (anchor_width == 0 && anchor_height == 0) return {};
    const std::int32_t w = anchor_width;
    const std::int32_t h = anchor_height;
    return [section, w, h](const char* key, std::int32_t* xy) { hud_anchor(section, key, w, h, xy); };
}

void hud_layout_read(Hud& hud, VehicleRecord* vehicle) {
    HudHooks& hooks = hud_hooks();
    if (vehicle != nullptr) hud.vehicle = vehicle;
    hud.layout_tree = hooks.hud_layout();
    hud.layout_section = nullptr;
    hud.anchor_width = 0;
    hud.anchor_height = 0;
    if (hud.layout_tree != nullptr) {
        const std::int32_t index = hooks.screen_mode();
        const bool stretch = stretch_switch() != 0;
        if (const char* name = hud_section_name(index, stretch); name != nullptr)
            hud.layout_section = qrdr::find_value(hud.layout_tree, name);
        if (index > 10 && stretch) {
            hud.anchor_width = hooks.screen_width();
            hud.anchor_height = hooks.screen_height();
        }
    }
    if (hud.layout_section != nullptr) {
        (void)place_display(hud, "MFD", hud.mfd);
        if (place_display(hud, "TARGET", hud.target)) {
            // Uses the view rectangle that place_display has just set. The three lines stack above
            // it in the order 2, 0, 1: with the view's top at 300 and a line height of 12 they
            // land at 263, 275 and 287.
            const std::int32_t h = hud.target.line_height;
            const std::int32_t x = hud.target.view_rect.left;
            const std::int32_t y = hud.target.view_rect.top;
            hud.target.lines[0].move_to(x, y - 2 * h - 1);
            hud.target.lines[1].move_to(x, y - h - 1);
            hud.target.lines[2].move_to(x, y - 3 * h - 1);
        }
        std::int32_t xy[2] = {0, 0};
        if (section_place(hud, "TIMER", "position", xy)) hud.timer.move_to(xy[0], xy[1]);
    }
    hud.clear_interference();
    hud.reticle.owner = &hud;
    hud.reticle.drop_lock();
    hooks.mech_sound_switch(0, 0);
    hooks.mech_sound_switch(12, 0);
    for (HudMfd* display : {static_cast<HudMfd*>(&hud.mfd), static_cast<HudMfd*>(&hud.target)}) {
        display->owner = &hud;
        display->vehicle = hud.vehicle;
        if (hud.vehicle != nullptr) {
            display->view_panel.show(-1.0f);
        } else {
            display->view_panel.hide();
        }
        hooks.nav_list_show(display->nav, hud.vehicle);
    }
    // The MFD's damage view shows the HUD's own vehicle (the target
    // display's takes its target's at each refresh).
    hud.mfd.damage.source = hud.vehicle;
    hud.target.reset();
    hud.target.holder = hooks.target_holder(hud.vehicle);
    hud.radar.layout(hud, hud.vehicle);
    hud.equipment.layout(&hud);
    hud.weapons.layout(&hud);
    hud.compass.layout(hud.layout_section, hud.anchor_for("COMPASS"));
    hud.gauges.layout(hud.layout_section, hud.anchor_for("GAUGES"));
    if (hud.vehicle != nullptr) {
        hud.set_active(hooks.is_shut_down(hud.vehicle) ? 0 : 1);
        hud.reticle.zoom.circular = hooks.mech_tech(hud.vehicle) == 2 ? 1 : 0;
    } else {
        hud.set_active(0);
    }
    // Freed last, because layout_section points into the tree and the layouts above still receive
    // it. Both pointers are cleared so that nothing later follows them.
    if (hud.layout_tree != nullptr) qrdr::free_node(hud.layout_tree);
    hud.layout_tree = nullptr;
    hud.layout_section = nullptr;
}

void Hud::clear_interference() {
    for (Interference& record : interference) record = Interference{};
    // The radar is handed its own jitter value, so clearing the records alone would leave it at
    // the old one.
    radar.set_jitter(0.0f);
}

namespace {

// The record of each channel number the callers give.
constexpr std::int32_t kInterferenceRecord[4] = {3, 1, 0, 2};

template <typename Apply>
std::int32_t interference_channels(Hud& hud, std::int32_t channel, Apply apply) {
    // 5 picks one of the four channels at random and 4 applies to all of them, returning 3. The
    // random pick comes first and yields 0 to 3, so it cannot turn into the all-channels case.
    if (channel == 5) channel = game_rand() & 3;
    if (channel == 4) {
        for (std::int32_t c = 0; c < 4; ++c) interference_channels(hud, c, apply);
        return 3;
    }
    // Differs from the old game: a channel outside 0..5 indexed past the four records; it changes nothing.
    if (channel < 0 || channel > 3) return channel;
    // Channel numbers differ from record indices: 0 goes to record 3 (radar jitter), 1 to record 1
    // (MFD), 2 to record 0 (target display) and 3 to record 2 (weapons and equipment), as
    // interference_step uses them.
    Hud::Interference& record = hud.interference[kInterferenceRecord[channel]];
    apply(record);
    if (channel == 0) hud.radar.set_jitter(record.level);
    return channel;
}

}  // namespace

std::int32_t Hud::interference_add(float a, std::int32_t channel, float h) {
    return interference_channels(*this, channel, [a, h](Interference& r) {
        r.level += a;
        r.hold = std::max(r.hold, h);
    });
}

std::int32_t Hud::interference_raise(float a, std::int32_t channel, float h) {
    return interference_channels(*this, channel, [a, h](Interference& r) {
        r.level = std::max(r.level, a);
        r.hold = std::max(r.hold, h);
    });
}

std::int32_t Hud::interference_add_to(float a, std::int32_t channel, float h, float cap) {
    return interference_channels(*this, channel, [a, h, cap](Interference& r) {
        // A level already at or over the cap is left alone, not pulled down. With cap 0.6 and a of
        // 0.3, a level of 0.5 ends at 0.6 and one of 0.8 stays 0.8; a shorter hold time is raised
        // to h in both cases.
        if (r.level < cap) {
            r.level += a;
            r.level = std::min(r.level, cap);
        }
        r.hold = std::max(r.hold, h);
    });
}

void Hud::interference_step(float dt) {
    HudHooks& hooks = hud_hooks();
    // 1. Sensor damage: the torso parts and the head.
    if (VehicleRecord* v = hooks.player(nullptr); v != nullptr) {
        const float health = damage_value >= 0.0f
                                 ? damage_value
                                 : std::min({hooks.part_health(v, 924, 0), hooks.part_health(v, 924, 1),
                                             hooks.part_health(v, 924, 2), hooks.part_health(v, 932, 0)});
        if (health < 0.4f && !hooks.option_flag_a()) {
            // The two slopes meet at health 0.2: the cap is 0 at 0.4, 0.125 at 0.3 and 0.25 at
            // 0.2, then climbs four times as steeply to 1.25 at 0.
            const float cap =
                health > 0.2f ? (0.2f - (health - 0.2f)) * 5.0f * 0.25f : (5.0f - 20.0f * health) * 0.25f;
            // With the frame-rate fix the growth is 3 per second, which is 0.1 a frame at 30
            // frames a second; without it each frame adds 0.1 whatever its length. Channel 5 then
            // sends it to a random channel each time.
            const float a = frame_rate_fix() ? 0.1f * 30.0f * dt : 0.1f;
            interference_add_to(a, 5, dt, cap);
        }
    }
    // 2. The static.
    const bool map_over = (radar.flags & qtwod::kHidden) == 0 && radar.size != 0 && radar.map_mode != 0;
    if (active != 0 && !map_over) {
        hooks.use_screen_surface();
        const std::uint16_t c1 = qvid::pack_rgb16(32, 64, 32);
        const std::uint16_t c2 = qvid::pack_rgb16(96, 192, 96);
        const std::uint16_t c3 = qvid::pack_rgb16(64, 128, 64);
        const auto noise = [&](const HudRect& r, float level) {
            // Levels can pass 1, for example 1.25 from damage at health 0, so the drawn strength
            // stops at 0.9.
            hooks.draw_noise(&r, std::min(level, 0.9f), c1, c2, c3);
        };
        // The rectangle a display's mode shows; false for none.
        const auto mode_rect = [&hooks](HudMfd& display, std::int32_t mode, HudRect* out) {
            if (mode == 3) {
                const HudRect* r = hooks.nav_list_rect(display.nav);
                *out = r != nullptr ? *r : HudRect{};
            } else if (mode == 2) {
                const qtwod::Rect& r = display.damage.rect;
                *out = HudRect{r.left, r.top, r.right, r.bottom};
            } else if (mode == 1) {
                const qtwod::Rect& r = display.view_rect;
                *out = HudRect{r.left, r.top, r.right, r.bottom};
            } else {
                return false;
            }
            return true;
        };
        if (interference[0].level > 0.0f) {
            HudRect r;
            if (target.get_mode() != 0 && mode_rect(target, target.get_mode(), &r)) {
                r.right += 1;
                r.bottom += 1;
                noise(r, interference[0].level);
            }
        }
        if ((mfd.flags & qtwod::kHidden) == 0 && interference[1].level > 0.0f) {
            // The rectangle starts as the whole screen, and mode_rect leaves it so in any mode but
            // 1, 2 and 3, so the static then covers everything.
            HudRect r{0, 0, hooks.screen_width(), hooks.screen_height()};
            mode_rect(mfd, mfd.get_mode(), &r);
            noise(r, interference[1].level);
        }
        if ((weapons.flags & qtwod::kHidden) == 0 && interference[2].level > 0.0f) {
            const auto rect_of = [](const HudPanel& panel) {
                const std::int32_t* r = panel.bounds_rect;
                return HudRect{r[0], r[1], r[2], r[3]};
            };
            noise(rect_of(weapons.background), interference[2].level);
            if ((equipment.flags & qtwod::kHidden) == 0)
                noise(rect_of(equipment.background), interference[2].level);
        }
    }
    // 3. Fall back.
    const float fall = 0.3f * dt;
    for (std::int32_t i = 0; i < 4; ++i) {
        Interference& r = interference[i];
        // A held level waits: its hold time runs down first, and only then does the level sink by
        // 0.3 a second, so 0.9 needs 3 s to reach a floor of 0. A level under its floor jumps up
        // at once.
        if (r.level > r.floor) {
            if (r.hold > 0.01f) {
                r.hold -= dt;
            } else {
                r.hold = 0.0f;
                r.level = std::max(r.floor, r.level - fall);
                if (i == 3) radar.set_jitter(r.level);
            }
        } else if (r.level < r.floor) {
            r.level = r.floor;
        }
    }
}

void Hud::refresh(float dt) {
    if (vehicle == nullptr) return;
    HudHooks& hooks = hud_hooks();
    // 1. The speed readout.
    const float a = hooks.controls_value_a(vehicle);
    const float b = hooks.mech_value(vehicle, 1320);
    const float c = hooks.mech_value(vehicle, 1304);
    const float speed = 3.6f * c * std::fabs(a * b);
    gauges.speed = speed;
    const char* unit = hooks.game_text(471);
    char text[64];
    speed_readout(speed, unit != nullptr ? unit : "(null)", text);
    text[15] = '\0';
    gauges.speed_text.set_text(text);
    const std::uint32_t colour = speed >= 0.0f ? kHudTextGreen : 0x0000FFu;
    if (gauges.speed_text.top_colour != colour || gauges.speed_text.bottom_colour != colour) {
        gauges.speed_text.set_colours(colour, colour);
        gauges.speed_text.invalidate();
    }
    // 2. The instruments, while active.
    if (active != 0) {
        if (radar.map_mode != 0) {
            float direction[3] = {0.0f, 0.0f, 0.0f};
            hooks.view_direction(direction);
            // The height part is dropped before normalising, so the result is a level direction of
            // full length; the other way round it would come out shorter for a tilted view.
            direction[1] = 0.0f;
            hooks.normalise_vector(direction);
            radar.set_view_direction(direction);
            float heading[3] = {0.0f, 0.0f, 0.0f};
            hooks.vehicle_heading(vehicle, heading);
            radar.set_heading(heading);
        } else {
            float direction[3] = {0.0f, 0.0f, 0.0f};
            hooks.cockpit_direction(vehicle, direction);
            radar.set_view_direction(direction);
        }
        float f[3] = {0.0f, 0.0f, 0.0f};
        hooks.vehicle_heading(vehicle, f);
        // A heading along -z gives 0 and one along +x gives pi/2. The subtraction below can bring
        // the angle down to -2 pi, so the loop lifts it to 0 or more: without that subtraction a
        // heading along -x, -pi/2, becomes 3 pi/2.
        float angle = std::atan2(f[0], -f[2]);
        if (MissionMap* map = hooks.mission_map(); map != nullptr && hooks.mission_map_value(0) > 0.0f)
            angle -= std::numbers::pi_v<float>;
        while (angle < 0.0f) angle += 2.0f * std::numbers::pi_v<float>;
        compass.set_heading(angle);

        float t = std::clamp(hooks.throttle(vehicle), -1.0f, 1.0f);
        if (t < 0.0f) t *= 0.525f;
        gauges.throttle_bar.colour = t < 0.0f ? qvid::pack_rgb16(255, 0, 0) : qvid::pack_rgb16(195, 173, 3);
        gauges.throttle_bar.set_value(t);

        const float level = hooks.mech_value(vehicle, 1364);
        const float fill = level > 1.5f ? 1.0f : level / 1.5f;
        // Differs from the old game: the trend is a rate over the frame's
        // time, and a frame of no time divided by 0 (the arrow went to the
        // bottom of the meter); such a frame keeps the last trend.
        if (dt > 0.0f) {
            const float trend = hooks.mech_value(vehicle, 1368) / dt - hooks.mech_value(vehicle, 1372);
            if (std::isfinite(trend)) heat_trend = trend;
        }
        gauges.set_heat(fill, heat_trend);

        const float coolant = hooks.mech_value(vehicle, 1388);
        float& s = hud_coolant_shown();
        // Both forms move the shown level towards the real one. At 30 frames a second the power is
        // 0.9, so from 0 towards 1 either gives 0.1 in the first frame; at 60, two frames of the
        // first form add up to the same step, where the plain form would go nearly twice as far.
        if (frame_rate_fix()) {
            s = std::pow(0.9f, 30.0f * dt) * (s - coolant) + coolant;
        } else {
            s = s + 0.1f * (coolant - s);
        }
        gauges.coolant_bar.set_value(s);

        gauges.set_fuel(hooks.equipment_count(vehicle, 11) > 0, hooks.jump_fuel(vehicle));
        if (!hidden(weapons)) equipment.refresh();
        mfd.refresh();
        target.refresh();
    }
    // 3. The timer, active or not, then the target's marks.
    char clock[32];
    hud_timer_text(hooks.game_clock(hooks.has_score_board() ? 1 : 0), clock, sizeof clock);
    timer.set_text(clock);
    target.update_marks(dt);
    // 4-6.
    objectives.follow_message_panel();
    hooks.waynet_switch(active, nullptr);
}

void Hud::update(float dt) {
    if (vehicle == nullptr) return;
    HudHooks& hooks = hud_hooks();
    hooks.debug_report(this);
    qtwod::Layer::update(dt);
    timer.tick(dt);
    if (!objectives.hidden()) objectives.tick(dt);
    radar.tick(dt);
    // The reticle picks once the frame's fixed steps have run and it waits
    // for a pick; otherwise it only ticks.
    const bool drawing = frame_state().stepped != 0;
    // A pick is made just when stepped is 0 and the state is already 5. With another state such a
    // frame ticks and sets 5, so the pick waits for a later frame; setting it after the tick makes
    // 5 the state whatever the tick left.
    if (drawing || reticle.pick_state != 5) {
        reticle.tick(dt);
        if (!drawing) reticle.pick_state = 5;
    } else {
        const std::uint8_t pick = hooks.reticle_pick(&target, reticle.x(), reticle.y());
        hooks.reticle_apply(&reticle, pick != 0, pick);
        reticle.tick(dt);
        reticle.pick_state = 5;
    }
    hooks.waynet_refresh(nullptr, nullptr);
}

void Hud::set_active(std::int32_t flag) {
    active = flag;
    if (flag == 1) {
        radar.show(-1.0f);
    } else {
        radar.hide();
    }
}

bool Hud::hide_hud() {
    // The answer tells whether the HUD was on, so the caller can pass it to show_hud later and get
    // the same active state back. show_hud shows the reticle whatever flag it gets.
    const bool was = active == 1;
    set_active(0);
    reticle.hide();
    return was;
}

void Hud::show_hud(std::int32_t flag) {
    set_active(flag);
    reticle.show(-1.0f);
}

void Hud::reticle_step(float dt) {
    if (vehicle == nullptr) return;
    HudHooks& hooks = hud_hooks();
    const std::uint8_t pick = hooks.reticle_pick(&target, reticle.x(), reticle.y());
    hooks.reticle_apply(&reticle, pick != 0, pick);
    // The reticle stands still just when the vehicle is shut down and the HUD is off; either alone
    // still lets it advance.
    if (!(hooks.is_shut_down(vehicle) && active == 0)) reticle.advance(dt);
}

void Hud::draw_overlays(float dt) {
    if (vehicle == nullptr) return;
    HudHooks& hooks = hud_hooks();
    // The screen rectangle of a view, mapped to the window and cleared.
    auto clear_view = [&hooks](const qtwod::Rect& r) {
        std::int32_t x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
        scale_rect_between_screens(x, y, w, h);
        const HudRect mapped{x, y, x + w, y + h};
        hooks.clear_rect(&mapped);
    };
    ai::EntityRecord* held = target.holder != nullptr ? hooks.target_entity(target.holder) : nullptr;
    if (hud_hardware_3d()) {
        bool target_view = false;
        // A vehicle's view is prepared in mode 1 alone, while other targets get it in any mode but
        // 0; a destroyed target gets none.
        if (active != 0 && held != nullptr && !hooks.target_destroyed(held))
            target_view = hooks.is_vehicle(held) ? target.mode == 1 : target.mode != 0;
        if (target_view) {
            if (target.rect_mode == 3) {
                const HudRect* r = hooks.nav_list_rect(target.nav);
                if (r != nullptr) clear_view(qtwod::Rect{r->left, r->top, r->right, r->bottom});
            } else {
                clear_view(target.view_rect);
            }
        }
        if (mfd.mode == 1 && active != 0) clear_view(mfd.view_rect);
        // The scene is opened even when the HUD is off, since the message panel's and the
        // objectives' backgrounds are drawn apart from the active flag. The views are cleared
        // before it, and polygons are flushed before it ends.
        hooks.scene_begin();
        if (active != 0) {
            if (target_view) target.view_panel.draw_quad();
            if (mfd.mode == 1) mfd.view_panel.draw_quad();
            if (!hidden(weapons)) {
                weapons.background.draw_quad();
                if (!hidden(equipment)) equipment.background.draw_quad();
            }
        }
        if (MessagePanel* panel = message_text_box(); panel != nullptr) panel->backdrop.draw_quad();
        if (!objectives.hidden()) objectives.background.draw_quad();
        hooks.flush_polygons();
        hooks.scene_end();
    }
    if (active == 0) return;
    if (target.mode == 1 && held != nullptr) {
        // The tint is switched on for this one draw and off again, so the entity's other draws do
        // not pick it up.
        hooks.entity_damage_tint(held, true);
        target.view.hud = this;
        target.view.place_window(target.view.window_rect);
        hooks.view_draw(&target.view, hooks.entity_node(held));
        hooks.entity_damage_tint(held, false);
    }
    mfd.host_notice(dt);
}

}  // namespace korv3
