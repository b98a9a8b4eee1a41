// The cockpit radar (korv3::HudRadar, declared in hud_parts.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "draxel/qmath/rotation.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/hud/hud.h"
#include "korv3/options/fix_switches.h"

namespace korv3 {

namespace {

constexpr float kRandScale = 3.051851e-05f;  // 1 / 32767

// How far from the circle's centre a contact's blip stands: its distance on
// the circle's scale, held to the rim. Differs from the old game: a contact
// nearer than a few pixels' worth of metres (30 m is a pixel and a half at a
// kilometre's range) sat under the cone's point, where the player's place is,
// and showed no bearing; it stands on the inner ring, its blip clear of the
// point, in its direction.
constexpr float kInnerRing = 6.0f;
// The rim cap comes first and the inner ring second, with the ring itself capped at the rim, so a
// circle still growing from nothing never gets a blip outside it. With a 50 pixel radius and a
// 1000 m range the scale is 0.05: 30 m gives 1.5 and is lifted to 6, 400 m gives 20, 1200 m gives
// 60 and is held to 50. A distance of exactly 0 stays at the centre, as it has no bearing to show.
float blip_distance(float metres, float scale, float rim) {
    const float b = std::min(rim, metres * scale);
    return metres > 0.0f ? std::max(b, std::min(kInnerRing, rim)) : b;
}

std::int32_t trunc_int(float v) {
    return qtwod::to_int(v);
}

// Limits a signed distance to one step either way. Subtracting the result from the current value
// moves it toward the target from both sides and lands exactly on it, because a remainder smaller
// than the step passes through unchanged.
std::int32_t clamp_step(std::int32_t d, std::int32_t step) {
    return std::clamp(d, -step, step);
}

// The range's text, printed again only when the range differs from the one
// last printed: the range seldom changes, and printing a float every frame
// was a tenth of the HUD's frame. The text depends on the range alone, so
// one copy serves every radar.
const char* range_text_of(float range) {
    // The flag is needed beside the stored bits: a first range of 0.0 has all bits zero, the same
    // as the initial printed_bits, and would otherwise return the empty buffer.
    static bool printed = false;
    static std::uint32_t printed_bits = 0;
    // The returned pointer is to this buffer, so the text holds until a call with another range
    // prints over it.
    static char text[32];
    std::uint32_t bits;
    // The ranges are compared as bits, not as floats, so even a NaN matches itself and is not
    // printed again each frame.
    std::memcpy(&bits, &range, sizeof bits);
    if (!printed || bits != printed_bits) {
        std::snprintf(text, sizeof text, "%.1fkm", static_cast<double>(range * 0.001f));
        printed = true;
        printed_bits = bits;
    }
    return text;
}

// The three relations of the radar: friendly 0, hostile 1, other 2. Only
// the target's triangle wears the relation's colour (relation_colour); the
// blips are the hook side's.
std::int32_t relation(HudHooks& hooks, ai::EntityRecord* e, VehicleRecord* vehicle) {
    const std::int32_t side = hooks.entity_side_bits(e);
    // Friendly is tested first, so an entity whose side bits match both masks counts as friendly.
    // HudTarget::relation numbers these the other way round (0 hostile, 1 friendly), so the two
    // results must not be mixed.
    if ((side & hooks.friendly_sides(vehicle)) != 0) return 0;
    if ((side & hooks.hostile_sides(vehicle)) != 0) return 1;
    return 2;
}

std::uint16_t relation_colour(std::int32_t kind) {
    if (kind == 0) return qvid::pack_rgb16(0, 0, 255);
    if (kind == 1) return qvid::pack_rgb16(255, 0, 0);
    return qvid::pack_rgb16(1, 162, 31);
}

// A point a hook wrote, read one coordinate at a time. The hooks write a
// point's three floats one by one, and a read of two of them at once cannot
// be served from those two writes: it waits until both reach the cache, which
// was the longest wait of a blip. The volatile reads keep the compiler from
// joining them.
struct RadarPoint {
    float x, y, z;
};

RadarPoint read_point(const float* p) {
    const volatile float* v = p;
    return RadarPoint{v[0], v[1], v[2]};
}

void add_noise(float* p, float noise) {
    // Without noise no random numbers are drawn, so a quiet radar leaves the game_rand sequence
    // untouched.
    if (noise == 0.0f) return;
    const float r1 = static_cast<float>(game_rand());
    const float r2 = static_cast<float>(game_rand());
    // Maps a draw of 0 to -noise and one of 32767 to +noise, in world units. The height, p[1], is
    // left alone because the radar is a view from above.
    p[0] += noise * (2.0f * r1 * kRandScale - 1.0f);
    p[2] += noise * (2.0f * r2 * kRandScale - 1.0f);
}

// The mission map by the size's name, else any map; 0 when there is none.
std::uint32_t find_map(HudHooks& hooks, std::int32_t size) {
    std::uint32_t map = hooks.mission_map_find(size != 0 ? "large" : "small");
    if (map == 0) map = hooks.mission_map_find(nullptr);
    return map;
}

}  // namespace

HudRadar::HudRadar(float fov_degrees)
    : qtwod::FilledBox(0, 0, 0, qvid::pack_rgb16(0, 255, 0), nullptr), fov(fov_degrees) {
    const std::uint16_t green = qvid::pack_rgb16(0, 255, 0);
    left_line.colour = green;
    right_line.colour = green;
    heading_line.colour = qvid::pack_rgb16(255, 0, 0);
    range_text.set_font("mech_string", 0, 0);
    range_text.set_colours(0x00FF00u, 0x00FF00u);
    nav_text.set_font("mech_string", 5, 120);
    nav_text.set_colours(kHudTextGreen, kHudTextGreen);
    nav_text.shadow = 1;
    nav_text.shadow_dx = 1;
    nav_text.shadow_dy = 1;
    nav_text.shadow_colour = 0x184E18u;
    qtwod::Host* host = qtwod::current_host();
    // The loading order is the index order tick() picks by: 0 green, 1 yellow, 2 red.
    for (const char* name : {"hud_light_green", "hud_light_yellow", "hud_light_red"})
        light.pictures.push_back(host->load_image(name));
    inside_outline.colour = qvid::pack_rgb16(195, 173, 3);
    outside_outline.colour = qvid::pack_rgb16(255, 0, 0);
    // Both outlines stay hidden until show() or a dirty tick() finds more than three points in
    // their region.
    inside_outline.flags |= qtwod::kHidden;
    outside_outline.flags |= qtwod::kHidden;
    // hud is still null here, so this call sets the targets and steps without playing the size
    // sound.
    set_size(0);
    move_to(55, 55);
    // The radius starts at 0 while set_size() has left the target at 50, so the circle opens by
    // growing unless layout() snaps it first.
    radius = 0;
    radius_squared = 0;
    // The constructor takes the full angle in degrees: 60 becomes a half angle of about 0.524
    // radians. layout() later replaces it from view_fov(), which is halved without a conversion
    // from degrees.
    half_angle = fov_degrees * 0.017453292f * 0.5f;
    cone_cos = std::cos(half_angle);
    cone_sin = std::sin(half_angle);
    place_cone();
    // Placed from the small size whatever size is current: x is 55 - 50 = 5 and y is 55 + 50 + 15
    // = 120, the same place set_font() was given.
    nav_text.move_to(sizes[0].x - sizes[0].radius, sizes[0].y + sizes[0].radius + 15);
    dirty = 1;
    light.current = 0;
    light.use_picture(light.pictures[0]);
    light.move_to(11, 11);
}

void HudRadar::set_alt_colours(bool on) {
    const std::uint16_t flag = on ? 1 : 0;
    // Colours are written only on a change of the flag, while the redraw below is requested on
    // each call. The heading line keeps its red in both schemes.
    if (flag != alt_colours) {
        const std::uint16_t c = on ? qvid::pack_rgb16(255, 226, 4) : qvid::pack_rgb16(0, 255, 0);
        colour = c;
        left_line.colour = c;
        right_line.colour = c;
        alt_colours = flag;
    }
    dirty = 1;
}

void HudRadar::layout(Hud& layer, VehicleRecord* vehicle) {
    HudHooks& hooks = hud_hooks();
    hud = &layer;
    set_alt_colours(vehicle != nullptr && hooks.hud_alt_colours(vehicle));
    sizes[1].x = hooks.screen_width() / 2;
    sizes[1].y = hooks.screen_height() / 2;
    // The large radius follows the screen height, multiplied before the integer division to keep
    // precision: 480 gives 180, 1080 gives 405. The small size stays fixed in pixels.
    sizes[1].radius = hooks.screen_height() * 180 / 480;
    // The targets are set here directly instead of through set_size(), which would play the size
    // sound.
    target_radius = sizes[size].radius;
    target_x = sizes[size].x;
    target_y = sizes[size].y;
    move_to(target_x, target_y);
    // Radius and place are put on their targets at once, so tick() finds nothing left to animate.
    // radius_squared has to be rewritten wherever radius changes.
    radius = target_radius;
    radius_squared = static_cast<std::int64_t>(radius) * radius;
    dirty = 1;
    // The cone's lines are not moved here; the dirty flag set above makes the next drawn tick()
    // call place_cone() with the new angle.
    half_angle = hooks.view_fov() * 0.5f;
    cone_cos = std::cos(half_angle);
    cone_sin = std::sin(half_angle);
}

void HudRadar::set_size(std::int32_t s) {
    HudHooks& hooks = hud_hooks();
    size = s != 0 ? 1 : 0;
    target_radius = sizes[size].radius;
    target_x = sizes[size].x;
    target_y = sizes[size].y;
    // Each step is a tenth of the distance left, in whole pixels per tick, with dt playing no
    // part. From small to large on a 640 by 480 screen the radius goes 50 to 180 in 10 steps of
    // 13, and x goes 55 to 320 in 10 steps of 26 and a last one of 5. The steps must be taken
    // before radius and place move.
    anim[1] = std::abs(target_x - x_) / 10;
    anim[2] = std::abs(target_y - y_) / 10;
    anim[0] = std::abs(target_radius - radius) / 10;
    if (hud != nullptr) hooks.play_vehicle_sound(hud, size != 0 ? 1 : 0);
    // The large and small radar may have different maps, so a size change in map mode must also
    // switch the map.
    if (map_mode != 0) hooks.set_mission_map(find_map(hooks, size));
    dirty = 1;
}

void HudRadar::toggle_map() {
    HudHooks& hooks = hud_hooks();
    map_mode = map_mode != 0 ? 0 : 1;
    if (map_mode != 0) {
        const std::uint32_t map = find_map(hooks, size);
        hooks.set_mission_map(map);
        // With no map to show, the mode falls back to the plain radar, and the branch below then
        // runs as if the map had been switched off.
        if (map == 0) map_mode = 0;
    }
    if (map_mode == 0) {
        // In map mode tick() takes radius and place from the map, so leaving it puts them straight
        // back on the radar's targets instead of sliding there.
        radius = target_radius;
        radius_squared = static_cast<std::int64_t>(radius) * radius;
        move_to(target_x, target_y);
    }
    dirty = 1;
}

void HudRadar::set_view_direction(const float* direction) {
    // A null direction keeps the stored one and just places the cone again.
    if (direction != nullptr) std::copy(direction, direction + 3, view_direction);
    place_cone();
}

void HudRadar::place_cone() {
    HudHooks& hooks = hud_hooks();
    float a = view_direction[2];
    float b = view_direction[0];
    // For such a map both axes are reversed, which turns the cone by half a circle. set_heading()
    // applies the same test, so the cone and the heading line agree.
    if (map_mode != 0 && hooks.has_mission_map() && hooks.mission_map_value(0) > 0.0f) {
        a = -a;
        b = -b;
    }
    const auto r = static_cast<float>(radius);
    const float c = cone_cos;
    const float s = cone_sin;
    // The two edges are the direction (b, a) turned by the half angle each way. For direction (0,
    // 0, -1), a half angle of 30 degrees and radius 50, the left edge ends near (-25, -43) from
    // the centre and the right near (25, -43). The direction's height part is not used, so a steep
    // view draws shorter lines.
    left_line.set_line(x_, y_, x_ + trunc_int(r * (c * b + s * a)), y_ + trunc_int(r * (c * a - s * b)));
    right_line.set_line(x_, y_, x_ + trunc_int(r * (c * b - s * a)), y_ + trunc_int(r * (c * a + s * b)));
}

void HudRadar::set_heading(const float* h) {
    // The heading is stored in both modes, but its line is placed only in map mode, where tick()
    // draws it. Unlike set_view_direction(), this reads h without a null test.
    std::copy(h, h + 3, heading);
    if (map_mode == 0) return;
    HudHooks& hooks = hud_hooks();
    float hx = heading[0];
    float hz = heading[2];
    if (hooks.has_mission_map() && hooks.mission_map_value(0) > 0.0f) {
        hx = -hx;
        hz = -hz;
    }
    const auto r = static_cast<float>(radius);
    heading_line.set_line(x_, y_, x_ + trunc_int(hx * r), y_ + trunc_int(hz * r));
}

void HudRadar::load_regions() {
    HudHooks& hooks = hud_hooks();
    inside_points = outside_points = 0;
    inside_region = hooks.region_list(false);
    outside_region = hooks.region_list(true);
    if (inside_region != 0) {
        // A negative count is held to 0 before the conversion to unsigned, where it would become a
        // huge number.
        inside_points = static_cast<std::uint32_t>(std::max(0, hooks.region_point_count(inside_region)));
        inside_outline.colour = qvid::pack_rgb16(195, 173, 3);
    }
    if (outside_region != 0) {
        outside_points = static_cast<std::uint32_t>(std::max(0, hooks.region_point_count(outside_region)));
        outside_outline.colour = qvid::pack_rgb16(255, 0, 0);
    }
}

void HudRadar::set_jitter(float level) {
    const float j = std::clamp(level, 0.0f, 1.0f);
    // The level also scatters the marks: tick() hands contacts_pass() this value times 100 as
    // world noise, so 0.5 shifts them by up to 50 on each ground axis.
    jitter = j;
    left_line.jitter = j;
    right_line.jitter = j;
    heading_line.jitter = j;
}

std::uint32_t HudRadar::show(float time) {
    // hide() leaves the target radius at 0; without this line the circle would be shown but never
    // grow back.
    target_radius = sizes[size].radius;
    const std::uint32_t shown = qtwod::FilledBox::show(time);
    left_line.show(time);
    right_line.show(time);
    if (inside_points > 3) inside_outline.show(-1.0f);
    if (outside_points > 3) outside_outline.show(-1.0f);
    dirty = 1;
    return shown;
}

void HudRadar::hide() {
    // This only starts the closing. Outside map mode tick() shrinks the circle by the last
    // set_size() step and hides the object at radius 0, so ticks must go on after this call. After
    // growing from 50 to 180 the step is 13, which closes it in 14 ticks.
    target_radius = 0;
    dirty = 1;
}

void HudRadar::load_orientation() {
    HudHooks& hooks = hud_hooks();
    VehicleRecord* vehicle = hud != nullptr ? hud->vehicle : nullptr;
    float q[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    hooks.vehicle_orientation(vehicle, q);
    math3d::Quat conj;
    // The conjugate of a unit quaternion is its inverse, so matrix_ holds the opposite rotation to
    // the one the hook gave. q is ordered w, x, y, z and begins as no rotation.
    math3d::quat_conjugate(math3d::Quat{q[0], q[1], q[2], q[3]}, &conj);
    const float cq[4] = {conj.w, conj.x, conj.y, conj.z};
    qmath::Matrix43 m{};
    qmath::matrix_from_quaternion(cq, &m);
    for (int i = 0; i < 9; ++i) matrix_[i] = m.m[i / 3][i % 3];
    // matrix_ and position_ are a pair taken once per drawn tick; the outlines and contacts_pass()
    // both rely on them being from the same frame.
    hooks.motion_position(vehicle, position_);
}

// Inline: every blip the radar places goes through it.
inline qtwod::Point HudRadar::transform(const float* d) const {
    // The offset must already be in pixels. The first and third results of the rotation become
    // screen x and y, and the second, the height, is dropped. With no rotation and the centre at
    // (55, 55), the offset (10, 0, -20) lands on (65, 35).
    const float* m = matrix_;
    const float X = m[0] * d[0] + m[3] * d[1] + m[6] * d[2];
    const float Y = m[2] * d[0] + m[5] * d[1] + m[8] * d[2];
    return qtwod::Point{trunc_int(static_cast<float>(x_) + X), trunc_int(static_cast<float>(y_) + Y)};
}

void HudRadar::tick(float dt) {
    HudHooks& hooks = hud_hooks();
    VehicleRecord* vehicle = hud != nullptr ? hud->vehicle : nullptr;
    MissionMap* map = map_mode != 0 ? hooks.mission_map() : nullptr;
    // 1. Clip and outlines.
    if (dirty != 0) {
        const qtwod::Rect* bounds = nullptr;
        qtwod::Rect map_rect;
        if (map_mode == 0) {
            if (inside_points > 3) inside_outline.show(-1.0f);
            if (outside_points > 3) outside_outline.show(-1.0f);
        } else {
            if (const std::int32_t* b = map != nullptr ? hooks.map_bounds(map) : nullptr; b != nullptr) {
                map_rect = qtwod::Rect{b[0], b[1], b[2], b[3]};
                bounds = &map_rect;
            }
            inside_outline.hide();
            outside_outline.hide();
        }
        has_clip = bounds != nullptr ? 1 : 0;
        set_clip(bounds);
        for (qtwod::ClipLine2D* line : {&left_line, &right_line, &heading_line}) {
            // The lines point at the radar's own clip, not at map_rect, which ends with this
            // block.
            line->clip_rect = bounds != nullptr ? &clip : nullptr;
            line->clipped = bounds != nullptr ? 1 : 0;
        }
    }
    // 2. Size and place.
    bool changed = dirty != 0;
    if (map_mode == 0) {
        if (radius != target_radius) {
            // The signs work both ways: at 50 with target 180 the difference is -130, limited to
            // -13, and subtracting it gives 63.
            radius -= clamp_step(radius - target_radius, anim[0]);
            radius_squared = static_cast<std::int64_t>(radius) * radius;
            changed = true;
        }
        if (x_ != target_x || y_ != target_y) {
            move_to(x_ - clamp_step(x_ - target_x, anim[1]), y_ - clamp_step(y_ - target_y, anim[2]));
            changed = true;
        }
    } else {
        // On the map the circle shows the radar range at the map's scale. The absolute value keeps
        // the radius positive for a map whose scale is negative.
        radius = std::abs(trunc_int(hooks.map_scale(map) * hooks.radar_range(vehicle)));
        radius_squared = static_cast<std::int64_t>(radius) * radius;
        float p[3] = {};
        hooks.motion_position(vehicle, p);
        std::int32_t mx = x_, my = y_;
        // The circle stays where it was when the map gives no point for the vehicle. The vehicle
        // moves over the map, so the cone and light are placed again on each map tick.
        if (hooks.map_point(map, p, &mx, &my)) move_to(mx, my);
        changed = true;
    }
    // Ends the closing begun by hide(). It comes after the size step, so a show() from radius 0
    // has already grown and is not hidden again.
    if (radius == 0) qtwod::Object2D::hide();
    // 3.
    if (hud == nullptr || hud->active == 0 || (flags & qtwod::kHidden) != 0) return;
    // 4. Text and light places, the cone.
    if (changed) {
        if (map_mode == 0) {
            // Puts the text at the rim on the diagonal: a radius of 100 gives k = 71, the text at
            // (71, 71) from the centre and the light at (85, 61).
            const std::int32_t k = trunc_int(static_cast<float>(radius) * 0.714178f);
            range_text.move_to(x_ + k, y_ + k);
            light.move_to(x_ + k + 14, y_ + k - 10);
        } else {
            light.move_to(x_, y_);
        }
        place_cone();
    }
    // 5. The range, or the map.
    const float range = hooks.radar_range(vehicle);
    if (map_mode == 0 || map == nullptr) {
        range_text.set_text(range_text_of(range));
        range_text.tick(dt);
    } else {
        hooks.map_tick(map, dt);
    }
    // 6. The light.
    const std::int32_t f = hooks.vehicle_state_flags(vehicle);
    // Bit 1 outranks bit 2: flags of 3 give 2, the red picture.
    const std::int32_t index = (f & 1) != 0 ? 2 : (f & 2) != 0 ? 1 : 0;
    if (index != light.current) {
        light.current = index;
        light.use_picture(light.pictures[static_cast<std::size_t>(index)]);
    }
    bool light_shown = map_mode == 0 || map == nullptr;
    if (!light_shown) {
        const std::int32_t* b = hooks.map_bounds(map);
        const qimg::Image* pic = light.picture;
        if (b != nullptr && pic != nullptr) {
            const std::int32_t lx = light.x(), ly = light.y();
            // On the map the light sits at the vehicle's place and may reach the map's edge, so it
            // is drawn only when its whole picture lies strictly inside the bounds.
            light_shown = b[0] < lx && lx + pic->width < b[2] && b[1] < ly && ly + pic->height < b[3];
        }
    }
    if (light_shown) light.tick(dt);
    // 7. The region outlines.
    load_orientation();
    if (map_mode == 0 && radius > 0 && (inside_points > 3 || outside_points > 3)) {
        const float scale = static_cast<float>(radius) / range;
        if (changed) {
            // The outlines hold a pointer to this member, so one write serves both, and it is
            // needed only when the radius or place has changed.
            outline_clip = qtwod::Rect{x_ - radius, y_ - radius, x_ + radius, y_ + radius};
            inside_outline.clip = &outline_clip;
            outside_outline.clip = &outline_clip;
        }
        const std::pair<std::uint32_t, std::uint32_t> regions[2] = {{inside_region, inside_points},
                                                                    {outside_region, outside_points}};
        qtwod::PolyLine* outlines[2] = {&inside_outline, &outside_outline};
        for (int r = 0; r < 2; ++r) {
            const auto [handle, count] = regions[r];
            if (count == 0) continue;
            // Differs from the old game: a region of more than 20 points wrote past the outline's 21; it is
            // closed at its 20th.
            const auto n = static_cast<std::int32_t>(std::min<std::uint32_t>(count, 20));
            qtwod::PolyLine& outline = *outlines[r];
            for (std::int32_t j = 0; j < n; ++j) {
                float p[3] = {};
                hooks.region_point(handle, j, p);
                const float d[3] = {(p[0] - position_[0]) * scale, (p[1] - position_[1]) * scale,
                                    (p[2] - position_[2]) * scale};
                const qtwod::Point q = transform(d);
                // The first point is stored again after the last one to close the outline: 4
                // points fill indices 0 to 4 and give a count of 5, and 20 points fill the full
                // 21.
                if (j == 0) outline.set_point(n, q.x, q.y);
                outline.set_point(j, q.x, q.y);
            }
            outline.count = n + 1;
            outline.clip_to_circle = 0;
            outline.tick(dt);
        }
    }
    // 8. The circle and the lines.
    qtwod::Object2D::tick(dt);
    left_line.tick(dt);
    right_line.tick(dt);
    if (map_mode != 0) {
        heading_line.show(-1.0f);
        heading_line.tick(dt);
    }
    // 9.
    if (radius > 0) contacts_pass(dt, jitter * 100.0f);
    dirty = 0;
}

void HudRadar::contacts_pass(float dt, float noise) {
    HudHooks& hooks = hud_hooks();
    // tick() has already returned for a null hud, and has refreshed matrix_ and position_; this
    // pass depends on both.
    VehicleRecord* vehicle = hud->vehicle;
    MissionMap* map = map_mode != 0 ? hooks.mission_map() : nullptr;
    const auto R = static_cast<float>(radius);
    const float range = hooks.radar_range(vehicle);
    // Pixels per metre: a radius of 50 over a range of 1000 m gives 0.05.
    const float scale = R / range;
    const bool reveal = hooks.radar_shows_all(vehicle);
    TargetHolder* holder = hud->target.holder;
    // No hook touches the switches; read once for the pass.
    const bool target_positions = fix_switches()[1] != 0;
    const qtwod::Rect screen = [] {
        qtwod::Rect r;
        qtwod::current_host()->screen_rect(&r);
        return r;
    }();
    // Places a blip or icon at the world point p: on the map, or at the
    // offset of unit direction v times b.
    auto place_on_radar = [&](const float* p, float b) {
        // On the map b plays no part, as the map itself places the point.
        if (map_mode != 0) {
            std::int32_t mx = x_, my = y_;
            hooks.map_point(map, p, &mx, &my);
            return qtwod::Point{mx, my};
        }
        const RadarPoint w = read_point(p);
        float v[3] = {w.x - position_[0], w.y - position_[1], w.z - position_[2]};
        hooks.normalise_vector(v);
        const RadarPoint u = read_point(v);
        const float d[3] = {u.x * b, u.y * b, u.z * b};
        return transform(d);
    };
    marks.clear();
    // 1. Sensor contacts.
    for (std::int32_t i = 0; i < hooks.contact_count(vehicle); ++i) {
        ai::Contact* c = hooks.contact_at(vehicle, i);
        ai::EntityRecord* e = hooks.target_entity_c(c);
        ai::Contact* t = holder != nullptr ? hooks.held_entity(holder) : nullptr;
        // The target is matched by record or by entity, so another contact record of the same
        // entity also counts as the target.
        const bool is_target = t == c || (t != nullptr && c != nullptr && hooks.same_entity(t, c));
        // The target passes whatever its flag says; other contacts need the flag or the reveal.
        if (!is_target && !reveal && !hooks.contact_flag(c)) continue;
        float p[3] = {};
        hooks.entity_world_position(reinterpret_cast<VehicleRecord*>(e), p);
        if (target_positions) hooks.target_position(e, p);
        add_noise(p, noise);
        // This distance comes from the sensor and not from the shifted p, so off the map noise
        // swings a contact's bearing but leaves its distance from the centre alone.
        const float b = blip_distance(hooks.target_range(c), scale, R);
        const qtwod::Point at = place_on_radar(p, b);
        const std::int32_t kind = relation(hooks, e, vehicle);
        void* blip = hooks.entity_icon(e, kind);
        // Recorded only for what is drawn, so marks matches the picture on the radar.
        if (is_target || blip != nullptr) marks.push_back({at, e});
        if (is_target) {
            // The triangle lives for this one draw and replaces the icon, which is neither placed
            // nor updated for the target in this loop.
            qtwod::Shape triangle;
            triangle.clip = &screen;
            triangle.move_to(at.x, at.y);
            triangle.colour = relation_colour(kind);
            triangle.set_size(5.773503f);
            triangle.tick(dt);
            continue;
        }
        if (blip != nullptr) {
            hooks.icon_place(blip, at.x, at.y);
            hooks.icon_update(blip);
        }
    }
    // 2. Revealed entities.
    if (reveal) {
        // Nothing here filters out vehicles already met as contacts; such a vehicle is placed
        // again and gets a second mark.
        for (ai::EntityRecord* e : hooks.other_vehicles(vehicle)) {
            float p[3] = {};
            hooks.entity_world_position(reinterpret_cast<VehicleRecord*>(e), p);
            add_noise(p, noise);
            const float d[3] = {p[0] - position_[0], p[1] - position_[1], p[2] - position_[2]};
            // There is no sensor range here, so the distance is measured to the shifted point and
            // the noise moves it as well as the bearing.
            const float b = blip_distance(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), scale, R);
            const qtwod::Point at = place_on_radar(p, b);
            void* blip = hooks.entity_icon(e, relation(hooks, e, vehicle));
            if (blip != nullptr) {
                marks.push_back({at, e});
                hooks.icon_place(blip, at.x, at.y);
                hooks.icon_update(blip);
            }
        }
    }
    // 3. The nav marker.
    if (void* n = hooks.nav_marker(); n != nullptr) {
        void* icon = hooks.nav_marker_icon(n);
        float p[3] = {};
        hooks.nav_marker_position(n, p);
        add_noise(p, noise);
        float v[3] = {p[0] - position_[0], p[1] - position_[1], p[2] - position_[2]};
        // Makes v a unit vector and gives back its former length, which serves both the icon's
        // place and the text.
        const float dist = hooks.normalise_vector(v);
        if (icon != nullptr) {
            std::int32_t sx = x_, sy = y_;
            if (map_mode == 0) {
                // A far nav point is held to the rim: 3000 m at a scale of 0.05 gives 150, held to
                // 50. There is no inner ring, so a reached point sits at the centre.
                const float b = std::clamp(dist * scale, 0.0f, R);
                const float d[3] = {v[0] * b, v[1] * b, v[2] * b};
                const qtwod::Point q = transform(d);
                sx = q.x;
                sy = q.y;
            } else {
                hooks.map_point(map, p, &sx, &sy);
            }
            hooks.icon_place(icon, sx, sy);
            hooks.icon_update(icon);
        }
        const char* name = hooks.nav_marker_name(n);
        char number[32];
        // Above 1000 m the number is in kilometres, 1500 giving "1.50"; up to that it is whole
        // metres rounded up, 999.2 giving "1000". The text is drawn even when the marker has no
        // icon.
        if (dist > 1000.0f) {
            std::snprintf(number, sizeof number, "%.2f", static_cast<double>(dist * 0.001f));
            const char* args[] = {name, number};
            nav_text.printf_id(552, args);
        } else {
            std::snprintf(number, sizeof number, "%d", static_cast<int>(std::ceil(dist)));
            const char* args[] = {name, number};
            nav_text.printf_id(553, args);
        }
        nav_text.show(-1.0f);
        nav_text.tick(dt);
    }
    // 4. Shots.
    float p[3] = {};
    std::uint8_t side = 0;
    // The first index the hook refuses ends the loop.
    for (std::int32_t k = 0; hooks.projectile_at(k, p, &side); ++k) {
        add_noise(p, noise);
        std::int32_t sx = 0, sy = 0;
        if (map_mode == 0) {
            const float d[3] = {(p[0] - position_[0]) * scale, (p[1] - position_[1]) * scale,
                                (p[2] - position_[2]) * scale};
            // Shots beyond the range are dropped, not held to the rim like contacts. Comparing
            // squares avoids a square root for each shot.
            if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > R * R) continue;
            const qtwod::Point q = transform(d);
            sx = q.x;
            sy = q.y;
        } else if (!hooks.map_point(map, p, &sx, &sy)) {
            continue;
        }
        qtwod::Pixel2D pixel(sx, sy, side == 1 ? qvid::pack_rgb16(255, 0, 0) : qvid::pack_rgb16(1, 162, 31));
        pixel.tick(dt);
    }
    // 5. Mines.
    const std::int32_t mines = hooks.mine_count();
    for (std::int32_t k = 0; k < mines; ++k) {
        // A refused index is skipped and the loop goes on, unlike the shots, because the count
        // sets the end here.
        if (!hooks.mine_at(k, p)) continue;
        add_noise(p, noise);
        const float d[3] = {p[0] - position_[0], p[1] - position_[1], p[2] - position_[2]};
        // Mines show only within 100 m, compared as a square. The test after it, against the
        // circle, matters when the radar range itself is shorter than that.
        if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > 10000.0f) continue;
        const float ds[3] = {d[0] * scale, d[1] * scale, d[2] * scale};
        if (ds[0] * ds[0] + ds[1] * ds[1] + ds[2] * ds[2] > R * R) continue;
        std::int32_t sx = 0, sy = 0;
        if (map_mode == 0) {
            const qtwod::Point q = transform(ds);
            sx = q.x;
            sy = q.y;
        } else if (!hooks.map_point(map, p, &sx, &sy)) {
            continue;
        }
        const std::uint16_t red = qvid::pack_rgb16(255, 0, 0);
        qtwod::Line2D a(sx - 1, sy - 1, sx + 1, sy + 1, red);
        qtwod::Line2D b(sx + 1, sy - 1, sx - 1, sy + 1, red);
        a.tick(dt);
        b.tick(dt);
    }
}

}  // namespace korv3
