/*
 * Runs the cockpit's live parts: small 3D views with their own cameras, the zoom window, the
 * reticle with its missile lock, the damage picture, and the two displays that switch between
 * view, damage and list. The reticle casts a ray from its screen place and keeps the entity, point
 * and distance it found; its lock logic and the zoom window read those. The target display follows
 * the held target, projects it onto the HUD and places brackets, a lead mark or an edge arrow.
 * Engine work goes through the hooks, and since projection depends on the camera last updated,
 * code that switches to the zoom camera must switch back.
 */
#include "korv3/hud/hud_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "draxel/qclass/cls_di.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/qvideo/surface16.h"
#include "draxel/switches/switches.h"
#include "korv3/engine/base/frame_steps.h"
#include "korv3/hud/hud.h"
#include "korv3/hud/hud_hooks.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/options/fix_switches.h"
#include "korv3/options/video_modes.h"

namespace korv3 {

namespace {

bool is_hidden(const qtwod::Object2D& object) {
    return (object.flags & qtwod::kHidden) != 0;
}

}  // namespace

// ---- The small 3D views.

void HudView::make_nodes(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    // Has to run before the view is placed or shown with effect, since the other methods skip a
    // camera or window that is 0. It leaves the view hidden; a constructor that wants it visible
    // calls show afterwards.
    HudHooks& hooks = hud_hooks();
    camera = hooks.camera_node_new();
    hooks.node_set_name(camera, "camx");
    window = hooks.window_node_new();
    hooks.node_set_name(window, "winx");
    main_camera = hooks.main_camera();
    hardware = hud_hardware_3d() ? 1 : 0;
    hooks.camera_set_window(camera, window);
    // The camera is given the value the main camera holds, so the small view looks into the same
    // world as the main one.
    hooks.camera_set_world(camera, hooks.camera_window(main_camera));
    hooks.camera_set_zones(camera, static_cast<std::uint32_t>(-255));
    rect = qtwod::Rect{x, y, x + width, y + height};
    place_window(rect);
    hooks.camera_set_range(camera, 1.0f);
    // The angles are in radians: 0.87266463 is 50 degrees and 1.0471976 is 60.
    hooks.camera_set_fov(camera, 0.87266463f, 1.0471976f);
    hooks.camera_set_clip(camera, 1.0f, 500.0f);
    // The hidden flag and the camera's active state are changed together here, as in show and
    // hide, so that a hidden view has no camera running.
    flags |= qtwod::kHidden;
    hooks.node_set_active(camera, false);
}

// Differs from the old game: its camera and window nodes outlived the view, the camera active if shown.
HudView::~HudView() {
    HudHooks& hooks = hud_hooks();
    if (camera != 0) hooks.node_delete(camera);
    if (window != 0) hooks.node_delete(window);
}

void HudView::place_window(const qtwod::Rect& r) {
    // The rectangle is kept in HUD units and just the local copy is scaled. HudMfd::host_notice
    // passes window_rect in again after a screen mode change, which would not work with an already
    // scaled one.
    window_rect = r;
    std::int32_t x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
    scale_rect_between_screens(x, y, w, h);
    HudHooks& hooks = hud_hooks();
    hooks.window_set_size(window, w, h);
    hooks.window_set_origin(window, x, y);
}

std::uint32_t HudView::show(float time) {
    const std::uint32_t shown = qtwod::Object2D::show(time);
    if (camera != 0) hud_hooks().node_set_active(camera, true);
    return shown;
}

void HudView::hide() {
    qtwod::Object2D::hide();
    if (camera != 0) hud_hooks().node_set_active(camera, false);
}

HudMfdView::HudMfdView(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    make_nodes(x, y, width, height);
    hud_hooks().camera_set_flag(camera, true);
    frame.colour = qvid::pack_rgb16(1, 162, 31);
    // Called after make_nodes, so the window exists and is sized along with the frame.
    place(x, y, width, height);
    frame.show(-1.0f);
    show(-1.0f);
}

// The frame is a closed line of five points, the last repeating the first. For (10, 20) and 100 x
// 50 they are (10,20), (110,20), (110,70), (10,70), (10,20).
void HudMfdView::place(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    rect = qtwod::Rect{x, y, x + width, y + height};
    if (window != 0) place_window(rect);
    frame.set_point(0, x, y);
    frame.set_point(1, x + width, y);
    frame.set_point(2, x + width, y + height);
    frame.set_point(3, x, y + height);
    frame.set_point(4, x, y);
    frame.count = 5;
    move_to(x, y);
}

void HudMfdView::tick(float dt) {
    // Just the border is drawn in the 2D tick; the 3D picture inside it comes from
    // HudMfd::host_notice.
    if (!is_hidden(*this)) frame.tick(dt);
}

// ---- Zoom window.

HudZoomWindow::HudZoomWindow() {
    // Sets the general values first; the calls below then replace the name, the angles, the clip
    // distances and the range with the zoom's own. An angle of 0.08726646 is 5 degrees.
    make_nodes(0, 0, base_width, base_height);
    HudHooks& hooks = hud_hooks();
    hooks.node_set_name(camera, "zoomcam");
    hooks.camera_set_fov(camera, 0.08726646f, 0.08726646f);
    float near_clip = 1.0f, far_clip = 500.0f;
    hooks.view_clip(&near_clip, &far_clip);
    hooks.camera_set_clip(camera, near_clip, far_clip);
    hooks.camera_set_range(camera, 10.0f);
    flags |= qtwod::kHidden;
    range_text.set_font("mech_string", 0, 0);
    range_text.flags |= qtwod::kHidden;
    qtwod::Host* host = qtwod::current_host();
    // The position in this list is the state number that tick looks up, so the order matters. A
    // picture without a host to load it is stored as null, which keeps the later ones at their
    // index.
    for (const char* name : {"hud_zoomoff", "hud_zoomon", "hud_zoomover", "hud_zoomcant"})
        light.pictures.push_back(host != nullptr ? host->load_image(name) : nullptr);
    light.centred = true;
    const std::uint16_t green = qvid::pack_rgb16(1, 162, 31);
    circle_frame.colour = green;
    square_frame.colour = green;
}

std::uint32_t HudZoomWindow::show(float time) {
    const std::uint32_t shown = HudView::show(time);
    // The base show does not know about the text, so it is hidden here until draw has given it
    // words for what the reticle points at now.
    range_text.hide();
    return shown;
}

void HudZoomWindow::hide() {
    HudView::hide();
    range_text.hide();
    // Cleared on any hide, not just through toggle, so that the next toggle opens the window again
    // instead of closing a closed one.
    locked = 0;
}

void HudZoomWindow::toggle() {
    locked = locked != 0 ? 0 : 1;
    if (locked != 0) {
        show(-1.0f);
    } else {
        hide();
    }
}

void HudZoomWindow::place(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    HudHooks& hooks = hud_hooks();
    // open, from 0 to 1, scales the window about its middle: a width of 200 at 0.5 becomes 100 and
    // starts 50 further right. Two pixels is the least, so the window and the circle's radius do
    // not fall to 0.
    std::int32_t w = std::max(2, qtwod::to_int(static_cast<float>(width) * open));
    std::int32_t h = std::max(2, qtwod::to_int(static_cast<float>(height) * open));
    std::int32_t left = x + (width - w) / 2;
    std::int32_t top = y + (height - h) / 2;
    // First the window is pushed back into the view at full size: with the right edge at 640, a
    // left of 600 and a width of 100 become a left of 540. What still sticks out is cut
    // afterwards.
    const HudRect view = hooks.view_screen_rect();
    if (left < view.left) left = view.left;
    if (left + w > view.right) left = view.right - w;
    if (top < view.top) top = view.top;
    if (top + h > view.bottom) top = view.bottom - h;
    // Changes left, top, w and h in place. The marks below are computed from the cut values, so
    // they must stay after this call or they would stand around a rectangle that is not drawn.
    clip_to_screen(left, top, w, h);
    light_x = left + w / 2;
    light_y = top + h / 2;
    text_x = left - 1;
    text_y = top + h + 1;
    light.move_to(light_x, light_y);
    range_text.move_to(text_x, text_y);
    circle_frame.move_to(light_x, light_y);
    circle_frame.radius = w / 2;
    circle_frame.radius_squared = static_cast<std::int64_t>(w / 2) * (w / 2);
    // The square runs one pixel outside the picture on each side, so the 3D view does not paint
    // over it.
    square_frame.set_point(0, left - 1, top - 1);
    square_frame.set_point(1, left + w, top - 1);
    square_frame.set_point(2, left + w, top + h);
    square_frame.set_point(3, left - 1, top + h);
    square_frame.set_point(4, left - 1, top - 1);
    square_frame.count = 5;
}

void HudZoomWindow::clip_to_screen(std::int32_t& left, std::int32_t& top, std::int32_t& w, std::int32_t& h) {
    std::int32_t L = left, T = top, R = left + w, B = top + h;
    const HudRect s = hud_hooks().screen_rect();
    // At most one edge of each direction moves: the first rule that applies.
    const auto one_edge = [](std::int32_t& lo, std::int32_t& hi, std::int32_t min, std::int32_t max) {
        // The far edge is tested first. With limits 2 and 638, edges -10 and 90 become 2 and 90,
        // so the width drops from 100 to 88: the window is cut, not moved.
        if (lo > max) {
            lo = max;
        } else if (lo < min) {
            lo = min;
        } else if (hi > max) {
            hi = max;
        } else if (hi < min) {
            hi = min;
        } else {
            return false;
        }
        return true;
    };
    if (one_edge(L, R, s.left + 2, s.right - 2)) {
        left = L;
        w = R - L;
    }
    if (one_edge(T, B, s.top + 2, s.bottom - 2)) {
        top = T;
        h = B - T;
    }
    // Stored for the 3D window and also for HudTarget::draw_brackets, which clips the target's
    // brackets to it.
    rect = qtwod::Rect{left, top, left + w, top + h};
    if (window != 0) place_window(rect);
}

void HudZoomWindow::tick(float dt) {
    const bool hidden = is_hidden(*this);
    // Opening takes 1 / 4.8, about 0.21 seconds, and closing 1 / 7, about 0.14. The hidden flag
    // changes at once while open runs on, so a window counts as gone when it is hidden and open is
    // 0.
    open += hidden ? -7.0f * dt : 4.8f * dt;
    open = std::clamp(open, 0.0f, 1.0f);
    if (hidden && open == 0.0f) return;
    qtwod::Object2D& frame = circular != 0 ? static_cast<qtwod::Object2D&>(circle_frame) : square_frame;
    // While the window is still growing or shrinking just the frame is drawn; the light and the
    // range text wait until it is fully open.
    if (open < 1.0f) {
        frame.tick(dt);
        return;
    }
    const std::int32_t state = hud != nullptr ? hud->reticle.picture_state : 0;
    // The bounds test keeps the index inside the four pictures, and the comparison avoids setting
    // the same picture on each tick.
    if (state >= 0 && state < 4 && state != light.current) {
        light.current = state;
        light.use_picture(light.pictures[static_cast<std::size_t>(state)]);
    }
    light.tick(dt);
    range_text.tick(dt);
    frame.tick(dt);
}

void HudZoomWindow::draw(float) {
    // Goes on during the closing movement, when the hidden flag is already set but open is above
    // 0.
    if (is_hidden(*this) && open == 0.0f) return;
    if (hud == nullptr) return;
    HudHooks& hooks = hud_hooks();
    const HudReticle& reticle = hud->reticle;
    float from[3] = {};
    hooks.view_position(from);
    hooks.camera_set_position(camera, from);
    float angles[3] = {};
    // The camera stays at the main view's position and turns toward the reticle's aim point, so
    // the zoom shows what the crosshair is on even when that is away from the screen's middle.
    qmath::angles_to_point(from, reticle.aim_point, angles);
    hooks.camera_set_angles(camera, angles);
    hooks.camera_set_zones(camera, hooks.view_zone());
    range_text.show(-1.0f);
    // Starts with the distance along the aim ray. If the entity under the crosshair is also the
    // held target, the target's range replaces it, so this text and the target display give the
    // same number.
    float d = reticle.aim_distance;
    char number[32];
    if (void* o = reticle.crosshair_entity; o != nullptr) {
        auto* g = static_cast<ai::EntityRecord*>(hooks.vehicle_target(o));
        TargetHolder* holder = hooks.target_holder(hud->vehicle);
        if (holder != nullptr && hooks.held_entity(holder) != nullptr && g == hooks.target_entity(holder))
            d = hooks.target_range(hooks.held_entity(holder));
        const char* name = g != nullptr ? hooks.entity_display_name(g) : nullptr;
        // A null or empty name falls through to the text below, which takes the distance alone.
        if (name != nullptr && name[0] != '\0') {
            std::snprintf(number, sizeof number, "%.1f", static_cast<double>(d));
            const char* args[] = {name, number};
            range_text.printf_id(557, args);
            draw_view(hooks);
            return;
        }
    }
    std::snprintf(number, sizeof number, "%.1f", static_cast<double>(d));
    const char* args[] = {number};
    range_text.printf_id(558, args);
    draw_view(hooks);
}

void HudZoomWindow::draw_view(HudHooks& hooks) {
    const std::uint32_t node = hooks.entity_node(reinterpret_cast<ai::EntityRecord*>(hud->vehicle));
    // The player's own vehicle is switched off while the zoom view is drawn and back on at the
    // end. There must be no return in between, or it would stay out of the main view.
    hooks.node_set_active(node, false);
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    hooks.window_area(camera, &x, &y, &w, &h);
    // The last pixel is included: x = 100 with w = 50 gives 100 to 149.
    const HudRect area{x, y, x + w - 1, y + h - 1};
    if (hud_hardware_3d()) {
        const std::uint32_t world = hooks.camera_window(hooks.main_camera());
        const auto fogged_draw = [&] {
            float near_fog = 0.0f, far_fog = 0.0f;
            hooks.world_fog_range(world, &near_fog, &far_fog);
            // The fog's start moves halfway to its end for this draw: 100 to 500 becomes 300 to
            // 500. The world is the one the main camera uses, so the old range is set and applied
            // again right after.
            hooks.world_set_fog_range(world, (near_fog + far_fog) * 0.5f, far_fog);
            hooks.world_apply(world);
            hooks.zoom_view_draw(this, 0.0f);
            hooks.world_set_fog_range(world, near_fog, far_fog);
            hooks.world_apply(world);
        };
        hooks.clear_rect(&area);
        if (circular != 0) {
            hooks.scene_begin();
            // Cosines at steps of 18 degrees from 0 to 90. Read backwards the same table gives the
            // sines, which is how kCos[5 - i] is used.
            static constexpr float kCos[6] = {1.0f, 0.95105654f, 0.809017f, 0.58778524f, 0.30901697f, 0.0f};
            const float cx = static_cast<float>(x + w / 2), cy = static_cast<float>(y + h / 2);
            const float a = static_cast<float>(w / 2), b = static_cast<float>(h / 2);
            for (const auto& [sx, sy] :
                 {std::pair{1.0f, 1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}}) {
                // Each pass covers one corner outside the round view: six points along the arc,
                // then the corner itself. For signs 1, 1 the arc runs from (cx + a, cy) to (cx, cy
                // + b), and the seventh point is (cx + a, cy + b).
                float points[7 * 3] = {};
                for (int i = 0; i < 6; ++i) {
                    points[i * 3] = cx + sx * a * kCos[i];
                    points[i * 3 + 1] = cy + sy * b * kCos[5 - i];
                    points[i * 3 + 2] = 0.99f;
                }
                points[18] = cx + sx * a;
                points[19] = cy + sy * b;
                points[20] = 0.99f;
                hooks.draw_polyline(points, 7);
            }
            hooks.scene_end();
            fogged_draw();
            hooks.clear_rect(&area);
        } else {
            fogged_draw();
        }
    }
    hooks.node_set_active(node, true);
}

// ---- Reticle.

HudReticle::HudReticle(const char* on, const char* off) : qtwod::Image(true) {
    qtwod::Host* host = qtwod::current_host();
    pictures[kOff] = host->load_image(off);
    pictures[kOn] = host->load_image(on);
    pictures[kOver] = host->load_image("ret_over");
    pictures[kCant] = host->load_image("ret_cant");
    forced = host->load_image("ret_on");
    picture_state = kOff;
    use_picture(pictures[kOff]);
    show(-1.0f);
}

HudReticle::~HudReticle() {
    qtwod::Host* host = qtwod::current_host();
    if (host == nullptr) return;
    // The picture on show is one of those released below, so the image part must let go of it
    // first. They are given back in the reverse of the order in which they were loaded.
    picture = nullptr;
    for (qimg::Image* p : {forced, pictures[kCant], pictures[kOver], pictures[kOn], pictures[kOff]})
        if (p != nullptr) host->release_image(p);
}

// HudTarget::acquire calls this for a new target, so a lock gained on the last one does not carry
// over.
void HudReticle::drop_lock() {
    lock_state = kIdle;
    lock_countdown = 0.6f;
}

// a and b are shares of half the screen measured from its middle, so -1 and 1 are the edges. On a
// screen 640 wide, a = 0.5 gives 320 + 160 = 480.
void HudReticle::place(float a, float b) {
    HudHooks& hooks = hud_hooks();
    const std::int32_t hw = hooks.screen_width() / 2;
    const std::int32_t hh = hooks.screen_height() / 2;
    move_to(hw + qtwod::to_int(static_cast<float>(hw) * a), hh + qtwod::to_int(static_cast<float>(hh) * b));
}

void HudReticle::aim(float a, float b) {
    // The order matters: the ray starts from the reticle's new place, and the zoom window is then
    // centred on that same place.
    place(a, b);
    aim_ray();
    centre_zoom();
}

void HudReticle::move_temporarily(float a, float b) {
    // Just the first move saves the place. Further moves before restore_position would otherwise
    // save a temporary place and lose the real one.
    if (moved == 0) {
        saved_x = x();
        saved_y = y();
        moved = 1;
    }
    place(a, b);
}

void HudReticle::restore_position() {
    if (moved == 0) return;
    moved = 0;
    move_to(saved_x, saved_y);
    invalidate();
    centre_zoom();
}

void HudReticle::centre_zoom() {
    // A closed zoom window is not placed. While it opens or closes, a call here is what gives it a
    // new size, since place reads open.
    if (is_hidden(zoom) && zoom.open == 0.0f) return;
    const std::int32_t w = zoom.base_width;
    const std::int32_t h = zoom.base_height;
    zoom.place(x() - w / 2, y() - h / 2, w, h);
}

// Turns the reticle's screen place into a world segment from the near to the far plane, asks for
// the hits on it, and keeps the nearest. The results go to crosshair_entity, aim_point and
// aim_distance, which apply and the zoom window read later.
void HudReticle::aim_ray() {
    HudHooks& hooks = hud_hooks();
    VehicleRecord* vehicle = owner != nullptr ? owner->vehicle : nullptr;
    float p[2] = {static_cast<float>(x()), static_cast<float>(y())};
    display_to_render_point(p);
    // Static and shared by all reticles, so calls must not overlap. The alignment is needed
    // because the hit records are read in place from the byte buffer.
    alignas(qcls::DiHit) static std::uint8_t hits[kHudHitBufferBytes];
    // Clears just the part before the records. That includes the count byte, so the loop sees 0
    // hits if the test writes nothing.
    std::memset(hits, 0, kHitRecordsAt);
    float near_clip = 1.0f, far_clip = 1.0f;
    hooks.view_clip(&near_clip, &far_clip);
    hooks.view_update();
    // The third coordinate is the reciprocal of the depth: a far distance of 500 becomes 0.002. A
    // depth of 0 gives 0 instead of a division by zero.
    const float near_point[3] = {p[0], p[1], near_clip != 0.0f ? 1.0f / near_clip : 0.0f};
    const float far_point[3] = {p[0], p[1], far_clip != 0.0f ? 1.0f / far_clip : 0.0f};
    float start[3] = {}, end[3] = {};
    hooks.project_point(near_point, start);
    hooks.project_point(far_point, end);
    float reach = far_clip;
    if (small_fixes_switch()) {
        const float g = hooks.group_range(hooks.weapon_groups(vehicle));
        reach = std::max(g, far_clip);
        const float d[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Stretches the segment to the weapons' range when that is longer: with a length of 500
        // and a range of 800, each part of d is multiplied by 1.6, so the direction stays the
        // same. The length test guards the division.
        if (length > 0.0f && g > length) {
            for (int i = 0; i < 3; ++i) end[i] = start[i] + g / length * d[i];
        }
    }
    const std::int32_t v = hooks.view_value(vehicle);
    // The value is 0 for the time of the hit test and set to 1 once the hits are read. A return
    // between the two calls would leave it at 0.
    hooks.set_view_value(v, 0);
    const std::int32_t r = hooks.segment_hits(hooks.camera_window(hooks.main_camera()), start, end, hits);
    const qcls::DiHit* chosen = nullptr;
    if (r == 0) {
        // The count is held to the number of records the buffer has room for, so the loop cannot
        // read past its end.
        const std::int32_t count = std::min<std::int32_t>(hits[0], kHudHitRecords);
        float best = 0.0f;
        for (std::int32_t i = 0; i < count; ++i) {
            const auto* hit =
                reinterpret_cast<const qcls::DiHit*>(hits + kHitRecordsAt + kHitRecordBytes * i);
            if (hooks.surface_kind(hit) == 1) continue;
            const float d[3] = {hit->point[0] - start[0], hit->point[1] - start[1], hit->point[2] - start[2]};
            // Squared distances rank the hits in the same order, so the root is taken once, for
            // the winner.
            const float dist = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            if (chosen == nullptr || dist < best) {
                chosen = hit;
                best = dist;
            }
        }
    }
    hooks.set_view_value(v, 1);
    if (chosen != nullptr) {
        crosshair_entity = chosen->node;
        std::copy(chosen->point, chosen->point + 3, aim_point);
        const float d[3] = {aim_point[0] - start[0], aim_point[1] - start[1], aim_point[2] - start[2]};
        aim_distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    } else {
        // With nothing hit, the far end of the segment stands in as aim point and the full reach
        // as distance. Later code can then use both without a test, and a null entity tells the
        // cases apart.
        crosshair_entity = nullptr;
        std::copy(end, end + 3, aim_point);
        aim_distance = reach;
    }
}

// The state is recorded even while override_flag holds another picture on show, so the logic that
// reads picture_state is not affected. The state is used as an index without a check and must be
// one of the four.
void HudReticle::show_state(std::int32_t state) {
    picture_state = state;
    if (override_flag == 0) use_picture(pictures[state]);
}

void HudReticle::apply(bool on_target) {
    HudHooks& hooks = hud_hooks();
    VehicleRecord* vehicle = owner != nullptr ? owner->vehicle : nullptr;
    WeaponGroups* w = hooks.weapon_groups(vehicle);
    const float r = hooks.group_range(w);
    // A weapon group that needs no lock makes this false, so ok below is false too and no lock can
    // build up for it.
    const bool lockable = hooks.group_needs_lock(w) ? on_target && hooks.group_can_fire(w) : false;
    TargetHolder* holder = owner != nullptr ? owner->target.holder : nullptr;
    ai::Contact* t = holder != nullptr ? hooks.held_entity(holder) : nullptr;
    VehicleRecord* e = nullptr;
    bool kind_ok = true;
    bool in_range = false;
    if (t != nullptr) {
        e = hooks.vehicle_record_of(t);
        kind_ok = e == nullptr || hooks.mech_index(e) != 7;
        in_range = hooks.target_range(t) < r;
    }
    const bool aim_in_range = aim_distance < r;
    // Either distance will do: the point under the crosshair or the target itself being in range.
    // A held target is needed in both cases, and kind_ok is true for a target without a vehicle
    // record.
    const bool ok = kind_ok && lockable && t != nullptr && (aim_in_range || in_range);
    // Moves at most one state per call: idle, acquiring, waiting, locked. A failed condition leads
    // to lost, and the next call takes lost back to idle, or to acquiring if the condition holds
    // again.
    switch (lock_state) {
        case kAcquiring:
            lock_state = ok ? kWaiting : kLost;
            break;
        case kWaiting:
            if (!ok) {
                lock_state = kLost;
            } else if (lock_countdown <= 0.0f) {
                lock_state = kLocked;
                // From here the countdown has a second meaning: the time a lock survives after its
                // condition fails. It is renewed below whenever ok holds, so the lock drops 3.5
                // seconds after the last good moment.
                lock_countdown = 3.5f;
            }
            break;
        case kLocked:
            if (!ok && lock_countdown <= 0.0f) lock_state = kLost;
            break;
        default:
            lock_state = ok ? kAcquiring : kIdle;
            break;
    }
    bool locked = lock_state == kLocked;
    // Overrides the state chosen above: with neither distance in range, an unfinished lock is lost
    // at once. A finished lock is spared and runs out through its countdown.
    if (!aim_in_range && !in_range && !locked) {
        lock_state = kLost;
        hooks.mech_sound_switch(0, 0);
        hooks.mech_sound_switch(12, 0);
    } else if (lock_state == kLost) {
        hooks.mech_sound_switch(0, 0);
        hooks.mech_sound_switch(12, 0);
    } else if (locked) {
        if (ok) lock_countdown = 3.5f;
        hooks.mech_sound_switch(12, 0);
        // Started just when it is not already playing, since this runs on each call while the lock
        // lasts and would restart the sound each time.
        if (!hooks.mech_sound_playing(0)) hooks.mech_sound_start(0);
    } else if (lock_state == kAcquiring) {
        if (!hooks.mech_sound_playing(12)) hooks.mech_sound_start(12);
        // Sets the wait before the lock: normally 0.6 seconds, twice that when vehicle_value_b is
        // above 0 for the target. The next call moves to waiting, where advance counts it down.
        lock_countdown = e == nullptr ? 0.6f : hooks.vehicle_value_b(e) > 0 ? 1.2f : 0.6f;
    }
    locked = lock_state == kLocked;
    const std::int32_t state = locked ? kOn : kOff;
    if (picture_state != state) show_state(state);
    hooks.set_record_byte(w, locked ? 1 : 0);
    // The states below describe what the crosshair is on, and may replace the off picture. They
    // must not replace the locked one, nor show while a lock is being waited for.
    if (locked || lock_state == kWaiting) return;
    void* o = crosshair_entity;
    if (o == nullptr) {
        if (!aim_in_range) show_state(kCant);
        return;
    }
    // For an entity with a target record, an inactive one or one out of range leaves the picture
    // as it is. Other entities need a record_state of at least 2 to count as something to aim at.
    if (void* g = hooks.vehicle_target(o); g != nullptr) {
        if (!hooks.is_active_object(g) || !aim_in_range) return;
    } else if (hooks.record_state(o) < 2) {
        if (!aim_in_range) show_state(kCant);
        return;
    }
    if (picture_state != kOver) show_state(kOver);
}

// The countdown stops at 0, which is the value apply tests for. lock_time adds up while locked and
// falls back to 0 in any other state.
void HudReticle::advance(float dt) {
    lock_countdown = std::max(0.0f, lock_countdown - dt);
    lock_time = lock_state == kLocked ? lock_time + dt : 0.0f;
}

void HudReticle::tick(float dt) {
    // Comes before the return for a shut down vehicle, so the zoom window can finish opening or
    // closing in that case too.
    zoom.tick(dt);
    HudHooks& hooks = hud_hooks();
    if (owner != nullptr && owner->vehicle != nullptr && owner->active == 0 &&
        hooks.is_shut_down(owner->vehicle))
        return;
    if (override_flag != 0 && forced != nullptr && picture != forced) use_picture(forced);
    // While the zoom window is up, its light shows the reticle's state in the middle of the
    // window, so the reticle's own picture is not drawn as well.
    if (is_hidden(zoom)) qtwod::Image::tick(dt);
    if (frame_state().stepped == 0) advance(dt);
}

void HudReticle::hide() {
    qtwod::Image::hide();
    zoom.hide();
    zoom.locked = 0;
}

// ---- Damage view.

const HudDamageEntry* hud_damage_entries() {
    static const HudDamageEntry kEntries[8] = {
        {{"dmg_head_blue", "dmg_head_grn", "dmg_head_yel", "dmg_head_red", "dmg_head_blk"}, 30, 2},
        {{"dmg_ltorso_blue", "dmg_ltorso_grn", "dmg_ltorso_yel", "dmg_ltorso_red", "dmg_ltorso_blk"}, 46, 6},
        {{"dmg_rtorso_blue", "dmg_rtorso_grn", "dmg_rtorso_yel", "dmg_rtorso_red", "dmg_rtorso_blk"}, 19, 6},
        {{"dmg_ctorso_blue", "dmg_ctorso_grn", "dmg_ctorso_yel", "dmg_ctorso_red", "dmg_ctorso_blk"}, 31, 15},
        {{"dmg_larm_blue", "dmg_larm_grn", "dmg_larm_yel", "dmg_larm_red", "dmg_larm_blk"}, 58, 8},
        {{"dmg_rarm_blue", "dmg_rarm_grn", "dmg_rarm_yel", "dmg_rarm_red", "dmg_rarm_blk"}, 2, 8},
        {{"dmg_lleg_blue", "dmg_lleg_grn", "dmg_lleg_yel", "dmg_lleg_red", "dmg_lleg_blk"}, 39, 42},
        {{"dmg_rleg_blue", "dmg_rleg_grn", "dmg_rleg_yel", "dmg_rleg_red", "dmg_rleg_blk"}, 7, 42},
    };
    return kEntries;
}

std::int32_t hud_damage_picture(float h) {
    // Just exactly 1 counts as undamaged, so 0.99 already gives 1. The limits belong to the worse
    // picture: 0.7 gives 2, 0.4 gives 3, and 0 gives 4.
    if (h == 1.0f) return 0;
    if (h > 0.7f) return 1;
    if (h > 0.4f) return 2;
    if (h > 0.0f) return 3;
    return 4;
}

HudDamageView::HudDamageView(std::int32_t x, std::int32_t y, std::int32_t m)
    : qtwod::Object2D(x, y), mirror(m) {
    place(x, y);
}

const HudDamageEntry& HudDamageView::entry(std::int32_t slot) const {
    // Body order: 0 head, 1 left torso, 2 right torso, 3 centre torso, 4 left
    // arm, 5 right arm, 6 left leg, 7 right leg; the plain view swaps sides.
    static constexpr std::int32_t kPlain[8] = {0, 2, 1, 3, 5, 4, 7, 6};
    static constexpr std::int32_t kMirror[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // Plain view, slot 1: the table gives entry 2, so a left part is drawn with the right part's
    // picture and place. With mirror set, slot and entry are the same.
    return hud_damage_entries()[(mirror != 0 ? kMirror : kPlain)[slot]];
}

// Part places are stored here as sums, so they are right until the next move. The rectangle takes
// its size from the background and has none while no background is set.
void HudDamageView::place(std::int32_t x, std::int32_t y) {
    move_to(x, y);
    background.move_to(x, y);
    for (std::int32_t i = 0; i < 8; ++i) {
        part_x[i] = x + entry(i).dx;
        part_y[i] = y + entry(i).dy;
    }
    const qimg::Image* bg = background.picture;
    rect = qtwod::Rect{x, y, x + (bg != nullptr ? bg->width : 0), y + (bg != nullptr ? bg->height : 0)};
}

void HudDamageView::refresh_parts() {
    // Without a source the last pictures stay in shown, so a caller that drops the source also has
    // to hide the view, as HudTarget::clear does.
    if (source == nullptr) return;
    HudHooks& hooks = hud_hooks();
    // Row i belongs to slot i, in the body order that entry describes, so the rows cannot be
    // reordered on their own.
    static constexpr std::int32_t kCodes[8][2] = {{932, 0}, {924, 1}, {924, 2}, {924, 0},
                                                  {916, 0}, {920, 0}, {908, 0}, {912, 0}};
    for (std::int32_t i = 0; i < 8; ++i)
        shown[i] = hud_damage_picture(hooks.part_health(source, kCodes[i][0], kCodes[i][1]));
}

void HudDamageView::tick(float dt) {
    background.tick(dt);
    qtwod::Host* host = qtwod::current_host();
    for (std::int32_t i = 0; i < 8; ++i) {
        const char* name = entry(i).pictures[shown[i]];
        // The picture is asked for and given back within the same step, so the view holds no
        // reference between ticks. A part whose picture does not load is left out.
        if (qimg::Image* p = host->load_image(name); p != nullptr) {
            host->draw_picture(p, part_x[i], part_y[i], 0, nullptr);
            host->release_image(p);
        }
    }
}

// ---- MFD.

HudMfd::HudMfd(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t k)
    : qtwod::Object2D(x, y), kind(k), view(x, y, width, height), damage(x, y, k) {
    // The MFD's damage view stands on the damage background: the first of
    // the three that loads (the target display picks its own by side).
    if (k == 0 && qtwod::current_host() != nullptr) {
        for (const char* name : {"dmg_bg_blue", "dmg_bg_red", "dmg_bg_grn"})
            if (damage.background.load_picture(name) != nullptr) break;
    }
    // The list starts 14 below the top and is 15 shorter: for y = 100 and a height of 80 it runs
    // from 114 to 179, one pixel above the box's end.
    nav = hud_hooks().nav_list_new(x, y + 14, height - 15, 5, 5);
    HudHooks& hooks = hud_hooks();
    caption.set_font("mech_string", x, y);
    caption.set_colours(0x0000FF, 0x0000FF);
    const char* words = hooks.game_text(hooks.has_score_board() ? 4027 : 3518);
    // The text goes through "%s" so that a percent sign in it is printed and not read as a format.
    caption.printf("%s", words != nullptr ? words : "");
    caption.show(-1.0f);
    // Needed although the members were built with the same place: the damage view got its
    // background after it was built, and its rectangle is measured again here.
    place(x, y, width, height);
}

void HudMfd::tick(float dt) {
    draw_mode(dt);
    if (caption_shown()) caption.tick(dt);
}

bool HudMfd::caption_shown() const {
    HudHooks& hooks = hud_hooks();
    return hooks.has_score_board() ? !hooks.net_registry_value() : hooks.option_flag_b();
}

HudMfd::~HudMfd() {
    if (nav != 0) hud_hooks().nav_list_delete(nav);
}

void HudMfd::host_notice(float dt) {
    if (get_mode() != 1) return;
    view.hud = owner;
    // Differs from the old game: the window is mapped onto the screen again
    // at each draw, so that a screen mode set after the HUD was built (the
    // mission's own, larger than the menus') leaves the view inside its box.
    view.place_window(view.window_rect);
    hud_hooks().zoom_view_draw(&view, dt);
}

void HudMfd::place(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    view_rect = qtwod::Rect{x, y, x + width, y + height};
    view.place(x, y, width, height);
    view_panel.move_to(x, y);
    view_panel.resize(width, height);
    damage.place(x, y);
    caption.move_to(x, y - caption.height() - 1);
    move_to(x, y);
}

void HudMfd::set_mode(std::int32_t m) {
    mode = m;
    // Mode 0 is not passed on, so the hook keeps the last real choice. The kind test leaves the
    // target display out, which stores its mode through a hook of its own.
    if (m != 0 && kind == 0) hud_hooks().set_mfd_mode(m);
}

void HudMfd::next_mode() {
    if (half_size_render() != 0) {
        mode = 3;
        return;
    }
    // If get_mode reports something other than the stored mode, what is shown was not chosen by
    // the player, and stepping on from the stored value would change something that is not
    // visible.
    if (mode != get_mode()) return;
    set_mode(mode == 1 ? 2 : mode == 2 ? 3 : 1);
}

// Fetches the data for the current mode; draw_mode then draws it. The 3D view has nothing to
// fetch, as host_notice draws it afresh.
void HudMfd::refresh() {
    const std::int32_t m = get_mode();
    if (m == 3) {
        hud_hooks().nav_list_show_b(nav, owner != nullptr ? owner->vehicle : nullptr);
    } else if (m == 2) {
        damage.refresh_parts();
    }
}

void HudMfd::draw_mode(float dt) {
    const std::int32_t m = get_mode();
    if (m == 3) {
        hud_hooks().nav_list_tick(nav, dt);
    } else if (m == 2) {
        damage.tick(dt);
    } else if (m == 1) {
        view.tick(dt);
    }
}

// ---- Target display.

HudTarget::HudTarget(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
    : HudMfd(x, y, width, height, 1) {
    static constexpr const char* kArrows[12] = {
        "hud_enarrow_left",    "hud_enarrow_right",    "hud_enarrow_up",    "hud_enarrow_down",
        "hud_allyarrow_left",  "hud_allyarrow_right",  "hud_allyarrow_up",  "hud_allyarrow_down",
        "hud_othererrow_left", "hud_othererrow_right", "hud_othererrow_up", "hud_othererrow_down"};
    qtwod::Host* host = qtwod::current_host();
    // The order is fixed by the index 4 x relation + direction used in update_marks. Relation 1
    // and direction 2 give 6, "hud_allyarrow_up".
    for (int i = 0; i < 12; ++i) arrow_pictures[i] = host != nullptr ? host->load_image(kArrows[i]) : nullptr;
    static constexpr const char* kBackgrounds[3] = {"dmg_bg_blue", "dmg_bg_red", "dmg_bg_grn"};
    // Blue, red and green are 0, 1 and 2 here, which is not the order of the relation numbers.
    // refresh maps one to the other.
    for (int i = 0; i < 3; ++i)
        backgrounds[i] = host != nullptr ? host->load_image(kBackgrounds[i]) : nullptr;
    // Name, info and pilot lines (0x00BBGGRR words).
    static constexpr std::uint32_t kColours[3] = {0x00FF00, 0x00FF00, 0xFF0000};
    for (int i = 0; i < 3; ++i) {
        lines[i].set_font("mech_string", x, y);
        lines[i].set_colours(kColours[i], kColours[i]);
        lines[i].set_text("");
        lines[i].flags |= qtwod::kHidden;
    }
    // The lines stack above the panel one line height apart, the height
    // measured on a text of the font: the info line's foot stands a pixel
    // over the panel's top edge, the name line over it, the pilot line over
    // that. A font that measures no height keeps the default.
    lines[0].printf_id(554, {});
    if (const std::int32_t h = lines[0].height(); h > 0) line_height = h;
    lines[0].set_text("");
    // With a line height of 12 and y = 100 the info line stands at 87, the name at 75 and the
    // pilot at 63.
    lines[0].move_to(x, y - 2 * line_height - 1);
    lines[1].move_to(x, y - line_height - 1);
    lines[2].move_to(x, y - 3 * line_height - 1);
    pick_triangle.flags |= qtwod::kHidden;
    lead_circle.flags |= qtwod::kHidden;
    arrow.flags |= qtwod::kHidden;
    for (qtwod::Line2D& line : brackets) line.flags |= qtwod::kHidden;
}

std::uint32_t HudTarget::show(float time) {
    for (qtwod::FontText& line : lines) line.show(time);
    return HudMfd::show(time);
}

void HudTarget::hide() {
    for (qtwod::FontText& line : lines) line.hide();
    HudMfd::hide();
}

HudTarget::~HudTarget() {
    // The arrow and the damage background show pictures from the two arrays released below, so
    // both let go of theirs before the release.
    arrow.use_picture(nullptr);
    qtwod::Host* host = qtwod::current_host();
    if (host == nullptr) return;
    damage.background.use_picture(nullptr);
    for (qimg::Image* p : backgrounds)
        if (p != nullptr) host->release_image(p);
    for (qimg::Image* p : arrow_pictures)
        if (p != nullptr) host->release_image(p);
}

// Returns 0 for hostile, 1 for friendly and 2 for neither, which is also the answer without a
// vehicle or entity. Friendly is tested first, so it wins if the side bits match both sets.
std::int32_t HudTarget::relation(ai::EntityRecord* e) const {
    HudHooks& hooks = hud_hooks();
    VehicleRecord* v = owner != nullptr ? owner->vehicle : nullptr;
    if (v == nullptr || e == nullptr) return 2;
    const std::int32_t side = hooks.entity_side_bits(e);
    if ((side & hooks.friendly_sides(v)) != 0) return 1;
    if ((side & hooks.hostile_sides(v)) != 0) return 0;
    return 2;
}

void HudTarget::acquire() {
    since_acquired = 0.0f;
    HudHooks& hooks = hud_hooks();
    if (holder == nullptr || !hooks.holds_target(holder)) {
        flash = 0.0f;
        clear();
        return;
    }
    // Starts the bracket effect: draw_brackets counts this down and draws the triangle larger
    // until it reaches 0.
    flash = 0.3f;
    if (owner != nullptr) owner->reticle.drop_lock();
    hooks.mech_sound_switch(0, 0);
    hooks.mech_sound_switch(12, 0);
    bind(0);
}

namespace {

// A point of the 3D view on the HUD: the view's pixels mapped to the HUD.
void to_hud(float* p) {
    render_to_display_point(p);
}

}  // namespace

void HudTarget::update_marks(float dt) {
    // Runs before the early return, so the time since the target was acquired also grows while the
    // display is hidden.
    since_acquired += dt;
    HudHooks& hooks = hud_hooks();
    if (is_hidden(*this) || holder == nullptr || !hooks.holds_target(holder)) return;
    ai::Contact* t = hooks.held_entity(holder);
    hooks.target_range(t);
    float tp[3] = {};
    hooks.entity_position(hooks.handle_entity(t), tp);
    // The close view: the view's camera stands off the target along the
    // record's offset, scaled by its height, and looks at it from where the
    // HUD's vehicle is.
    {
        float o[3] = {};
        hooks.record_position(t, o);
        float vp[3] = {};
        VehicleRecord* own = owner != nullptr ? owner->vehicle : nullptr;
        // The vehicle record leads with its entity record, as the hooks take it.
        hooks.entity_position(reinterpret_cast<ai::EntityRecord*>(own), vp);
        // The camera stands 1.2 target heights along the record's offset, so a target 10 high is
        // seen from 12 times the offset. Large and small targets therefore fill the view about
        // equally.
        const float s = hooks.entity_height(t) * 1.2f;
        const float place[3] = {tp[0] - o[0] * s, tp[1] - o[1] * s, tp[2] - o[2] * s};
        hooks.camera_set_position(view.camera, place);
        float angles[3] = {};
        // The direction is taken from the player's vehicle to the target, not from the camera's
        // own place, so the close view shows the side that faces the player.
        qmath::angles_to_point(vp, tp, angles);
        hooks.camera_set_angles(view.camera, angles);
    }
    // The projection: on the zoom window's view when it shows the target.
    const HudZoomWindow* zoom = owner != nullptr ? &owner->reticle.zoom : nullptr;
    float sp[3] = {};
    std::int32_t mark = 0;  // the edge bits; -1 for nothing
    bool zoomed = false;
    bool arrows = false;
    if (zoom != nullptr && !is_hidden(*zoom)) {
        std::uint32_t camera = zoom->camera;
        // From here world_to_screen projects through the zoom camera, until view_update brings
        // back the main view.
        hooks.camera_update(&camera);
        float zs[3] = {};
        const std::uint32_t c = hooks.world_to_screen(tp, zs);
        to_hud(zs);
        if (c == 0) {
            std::copy(zs, zs + 3, sp);
            zoomed = true;
        } else {
            hooks.view_update();
            const std::uint32_t g = hooks.world_to_screen(tp, sp);
            to_hud(sp);
            if (g != 0) {
                mark = static_cast<std::int32_t>(g);
                arrows = true;
            } else if (!(((c & 1) != 0 && zs[0] > sp[0]) || ((c & 2) != 0 && sp[0] > zs[0]) ||
                         ((c & 4) != 0 && zs[1] > sp[1]) || ((c & 8) != 0 && sp[1] > zs[1]))) {
                // The target is in the main view but outside the zoom window. Nothing is drawn
                // unless, for an edge it lies beyond, the zoom projection falls on the opposite
                // side of the main one; then mark stays 0 and the main view's brackets are used.
                mark = -1;
            }
        }
    } else {
        hooks.view_update();
        mark = static_cast<std::int32_t>(hooks.world_to_screen(tp, sp));
        to_hud(sp);
        arrows = true;
    }
    // Every mark is hidden first, and the branches below show just the ones that apply now.
    // Nothing from the last frame is left when the target moves off the screen.
    for (qtwod::Line2D& line : brackets) line.hide();
    arrow.hide();
    arrow_shown = -1;
    lead_circle.hide();
    pick_triangle.hide();
    VehicleRecord* target_record = hooks.vehicle_record_of(t);
    const bool jitter = target_record != nullptr && hooks.vehicle_value_b(target_record) > 0;
    const std::int32_t k = relation(hooks.target_entity_b(t));
    if (mark == 0) {
        VehicleRecord* own = owner != nullptr ? owner->vehicle : nullptr;
        float lead[3] = {}, q[3] = {};
        if (own != nullptr && hooks.equipment_count(own, 14) > 0 && hud_lead_point(own, lead) &&
            hooks.world_to_screen(lead, q) == 0) {
            to_hud(q);
            if (jitter) {
                // Shakes the lead mark by up to 4 pixels: a random value of 32767 gives 16383.5 x
                // 0.00006103702 = 1, times 4, and a value of 0 gives -4.
                q[0] += (static_cast<float>(game_rand()) - 16383.5f) * 6.103702e-05f * 4.0f;
                q[1] += (static_cast<float>(game_rand()) - 16383.5f) * 6.103702e-05f * 4.0f;
                lead_circle.colour = qvid::pack_rgb16(255, 226, 4);
            } else {
                lead_circle.colour = qvid::pack_rgb16(0, 255, 0);
            }
            // The margin of 7 leaves room for the circle's radius of 6, so the whole mark stays on
            // the screen.
            q[0] = std::clamp(q[0], 7.0f, static_cast<float>(hooks.screen_width() - 7));
            q[1] = std::clamp(q[1], 7.0f, static_cast<float>(hooks.screen_height() - 7));
            lead_circle.move_to(static_cast<std::int32_t>(q[0]), static_cast<std::int32_t>(q[1]));
            lead_circle.radius = 6;
            lead_circle.radius_squared = 36;
            lead_circle.show(-1.0f);
        }
        draw_brackets(k, dt, zoomed);
        // draw_brackets switched to the zoom camera, so the main view's projection has to be put
        // back for the code that follows.
        if (zoomed) hooks.view_update();
    } else if (arrows && (mark == 1 || mark == 2 || mark == 4 || mark == 8)) {
        const std::int32_t w = arrow.picture != nullptr ? arrow.picture->width : 0;
        const std::int32_t h = arrow.picture != nullptr ? arrow.picture->height : 0;
        float x = 0.0f, y = 0.0f;
        std::int32_t d = 0;
        if (mark == 1 || mark == 2) {
            // The arrow sits on the edge the target lies beyond and follows it along that edge,
            // held so that the picture fits. On a screen 640 wide, an arrow 16 wide stands at 624
            // on the right.
            y = std::clamp(sp[1], 0.0f, static_cast<float>(hooks.screen_height() - h));
            d = mark == 1 ? 0 : 1;
            x = mark == 1 ? 0.0f : static_cast<float>(hooks.screen_width() - w);
        } else {
            x = std::clamp(sp[0], 0.0f, static_cast<float>(hooks.screen_width() - w));
            d = mark == 4 ? 2 : 3;
            y = mark == 4 ? 0.0f : static_cast<float>(hooks.screen_height() - h);
        }
        arrow_shown = 4 * k + d;
        arrow.use_picture(arrow_pictures[arrow_shown]);
        arrow.move_to(qtwod::to_int(x), qtwod::to_int(y));
        arrow.show(-1.0f);
    }
    if (get_mode() == 3) {
        hooks.nav_list_show_b(nav, hooks.vehicle_record_of(t));
    } else if (get_mode() == 2) {
        damage.refresh_parts();
    }
}

void HudTarget::tick(float dt) {
    if (is_hidden(*this)) return;
    // pick_triangle is not ticked: it is the area pick_test checks, and these lines are its
    // visible outline.
    for (qtwod::Line2D& line : brackets) line.tick(dt);
    draw_mode(dt);
    for (qtwod::FontText& line : lines) line.tick(dt);
    arrow.tick(dt);
    lead_circle.tick(dt);
}

void HudTarget::draw_brackets(std::int32_t relation_kind, float dt, bool zoomed) {
    HudHooks& hooks = hud_hooks();
    const std::uint16_t colour = relation_kind == 1   ? qvid::pack_rgb16(0, 0, 255)
                                 : relation_kind == 0 ? qvid::pack_rgb16(255, 0, 0)
                                                      : qvid::pack_rgb16(1, 162, 31);
    bool circular = false;
    if (!zoomed) {
        const HudRect r = hooks.view_screen_rect();
        bracket_clip = qtwod::Rect{r.left, r.top, r.right, r.bottom};
    } else {
        const HudZoomWindow& zoom = owner->reticle.zoom;
        std::uint32_t camera = zoom.camera;
        // update_marks may have projected through another camera before this call, so the zoom
        // camera is chosen again for the projections below.
        hooks.camera_update(&camera);
        bracket_clip = zoom.rect;
        circular = zoom.circular != 0;
    }
    ai::Contact* t = hooks.held_entity(holder);
    const float s = hooks.entity_height(t);
    float p[3] = {};
    hooks.vehicle_position(reinterpret_cast<VehicleRecord*>(hooks.target_entity_c(t)), p);
    const float top_world[3] = {p[0], p[1] + s, p[2]};
    float bottom[3] = {}, top[3] = {};
    hooks.world_to_screen(p, bottom);
    hooks.world_to_screen(top_world, top);
    to_hud(bottom);
    to_hud(top);
    // The size on screen is the distance between the projected foot and top: a foot at 300 and a
    // top at 240 give 60.
    float h = std::fabs(top[1] - bottom[1]);
    if (flash > 0.0f) {
        const float before = flash;
        flash -= dt;
        // The factor 3.3333333 is 1 / 0.3, so the effect starts one full screen height larger, at
        // 0.15 seconds left is half of that, and shrinks onto the target.
        h += static_cast<float>(hooks.screen_height()) * before * 3.3333333f;
    }
    float c[3] = {};
    float world_centre[3] = {};
    hooks.entity_position(hooks.handle_entity(t), world_centre);
    hooks.world_to_screen(world_centre, c);
    to_hud(c);
    pick_triangle.move_to(qtwod::to_int(c[0]), qtwod::to_int(c[1]));
    // 1.154701 is 2 / sqrt(3), the side of an equilateral triangle of height 1. For h = 60 the
    // corners below lie 40 above the centre, and 20 below it at about 35 to either side, so both
    // shapes match.
    pick_triangle.set_size(h * 1.154701f);
    pick_triangle.show(-1.0f);
    const float corners[3][2] = {{c[0], c[1] - h * 2.0f / 3.0f},
                                 {c[0] - h * 0.5773505f, c[1] + h * 0.333333f},
                                 {c[0] + h * 0.5773505f, c[1] + h * 0.333333f}};
    for (int i = 0; i < 3; ++i) {
        const float* a = corners[i];
        const float* b = corners[(i + 1) % 3];
        qtwod::Line2D& line = brackets[i];
        line.colour = colour;
        qtwod::Point from{qtwod::to_int(a[0]), qtwod::to_int(a[1])};
        qtwod::Point to{qtwod::to_int(b[0]), qtwod::to_int(b[1])};
        if (circular) {
            qtwod::Point first, second;
            // A round window cannot be given to the line as a rectangle, so the segment is cut
            // here and the line's own clipping is off. A side wholly outside the circle is hidden.
            if (!qtwod::clip_segment_to_circle(bracket_clip, from, to, &first, &second)) {
                line.hide();
                continue;
            }
            from = first;
            to = second;
            line.clipped = 0;
        } else {
            line.clipped = 1;
            // The line keeps a pointer and reads it at its tick, after this method has returned.
            // That is why the rectangle is a member and not a local.
            line.clip_rect = &bracket_clip;
        }
        line.set_line(from.x, from.y, to.x, to.y);
        line.show(-1.0f);
    }
}

std::int32_t HudTarget::get_mode() const {
    HudHooks& hooks = hud_hooks();
    if (holder == nullptr || !hooks.holds_target(holder)) return 0;
    ai::EntityRecord* e = hooks.target_entity(holder);
    if (e == nullptr || hooks.target_destroyed(e)) return 0;
    if (hooks.is_vehicle(e)) return mode;
    // Damage and list modes need a vehicle, so another target shows the 3D view whatever mode is
    // stored. The stored mode is not changed and counts again for the next vehicle.
    return mode != 0 ? 1 : 0;
}

void HudTarget::set_mode(std::int32_t m) {
    mode = m;
    HudHooks& hooks = hud_hooks();
    // A mode of 0 is not stored, so clear can empty the display and bind can still bring back the
    // player's last choice.
    if (m != 0 && m != hooks.target_mode()) hooks.set_target_mode(m);
}

std::uint8_t HudTarget::pick_test(std::int32_t x, std::int32_t y) {
    HudHooks& hooks = hud_hooks();
    if (holder != nullptr && hooks.holds_target(holder)) {
        VehicleRecord* v = hooks.vehicle_record_of(hooks.held_entity(holder));
        // With vehicle_value_a above 0 the test succeeds wherever the point lies; otherwise it has
        // to fall in the triangle or in the lead mark.
        if (v != nullptr && hooks.vehicle_value_a(v) > 0.0f) return 1;
    }
    if (!is_hidden(pick_triangle) && pick_triangle.hit_test(x, y) != 0) return 1;
    if (!is_hidden(lead_circle)) return lead_circle.hit_test(x, y) != 0 ? 1 : 0;
    return 0;
}

std::string hud_target_range_text(float d) {
    char text[64];
    // Metres are rounded up, so 250.2 gives " (251m)", and exactly 1000 is still metres. At 1500
    // the text is " (1.50km)" with the switch on and "1.50km", without space or brackets, with it
    // off.
    if (d <= 1000.0f) {
        std::snprintf(text, sizeof text, " (%dm)", static_cast<int>(std::ceil(d)));
    } else if (fix_switches()[1] != 0) {
        std::snprintf(text, sizeof text, " (%.2fkm)", static_cast<double>(d * 0.001f));
    } else {
        std::snprintf(text, sizeof text, "%.2fkm", static_cast<double>(d * 0.001f));
    }
    return text;
}

void HudTarget::clear() {
    set_mode(0);
    damage.source = nullptr;
    damage.hide();
    lines[0].set_text("");
}

void HudTarget::bind(std::int32_t flag) {
    HudHooks& hooks = hud_hooks();
    if (flag != 0 || holder == nullptr || !hooks.holds_target(holder)) {
        clear();
        return;
    }
    ai::EntityRecord* t = hooks.target_entity(holder);
    if (t == nullptr || hooks.target_destroyed(t)) {
        clear();
    } else {
        if (mode == 0) {
            const std::int32_t kept = hooks.target_mode();
            // Taken in order: the mode kept by the hook, else the 3D view with 3D hardware, else
            // the list.
            mode = kept != 0 ? kept : (hud_hardware_3d() ? 1 : 3);
        }
        // This is null for a target that is not a vehicle. The damage view is then hidden rather
        // than left with the parts of the last target.
        damage.source = hooks.vehicle_of_entity(t);
        if (damage.source != nullptr) {
            damage.show(-1.0f);
        } else {
            damage.hide();
        }
        set_mode(mode);
        if (nav != 0) hooks.nav_list_show(nav, damage.source);
    }
    // Runs after clear too, so a destroyed target still has its name shown while the panel below
    // it is empty.
    const char* name = t != nullptr ? hooks.entity_display_name(t) : nullptr;
    lines[0].set_text(name != nullptr ? name : "");
}

void HudTarget::refresh() {
    HudHooks& hooks = hud_hooks();
    if (holder == nullptr || !hooks.holds_target(holder)) {
        hide();
        clear();
        return;
    }
    show(-1.0f);
    // Comes before the texts and the base refresh below, since it sets the damage source and the
    // mode they work with.
    bind(0);
    lines[1].set_text(info_text().c_str());
    // The pilot of the vehicle's current target.
    VehicleRecord* own = owner != nullptr ? owner->vehicle : nullptr;
    ai::EntityRecord* link = own != nullptr ? hooks.vehicle_target_link(own) : nullptr;
    VehicleRecord* linked = link != nullptr ? hooks.vehicle_of_entity(link) : nullptr;
    const char* pilot = linked != nullptr ? hooks.pilot_name(linked) : nullptr;
    if (pilot != nullptr) {
        const char* args[] = {pilot};
        const char* text = hooks.format_text(3540, args);
        lines[2].set_text(text != nullptr ? text : "");
    } else {
        lines[2].set_text("");
    }
    // The colours of the target's relation; amber without an entity.
    ai::EntityRecord* related = hooks.target_entity_c(hooks.held_entity(holder));
    const auto colour_line = [](qtwod::FontText& line, std::uint32_t word) {
        // Skips a line that already has the colour, so that refresh does not invalidate the text
        // each time it runs.
        if (line.top_colour == word && line.bottom_colour == word) return;
        line.set_colours(word, word);
        line.invalidate();
    };
    std::int32_t background = 2;
    if (related == nullptr) {
        // Without an entity just the frame changes; the lines keep the colours they had.
        view.frame.colour = qvid::pack_rgb16(195, 173, 3);
    } else {
        const std::int32_t k = relation(related);
        if (k == 1) {
            view.frame.colour = qvid::pack_rgb16(0, 0, 255);
            // The text words hold blue in the high byte, so 0xFF0000 is blue here and matches the
            // frame's (0, 0, 255). Likewise 0x0000FF in the hostile case is red.
            colour_line(lines[0], 0xFF0000);
            colour_line(lines[1], 0xFF0000);
            background = 0;
        } else if (k == 0) {
            view.frame.colour = qvid::pack_rgb16(255, 0, 0);
            colour_line(lines[0], 0x0000FF);
            colour_line(lines[1], 0x0000FF);
            background = 1;
        } else {
            view.frame.colour = qvid::pack_rgb16(1, 162, 31);
            colour_line(lines[0], 0x00FF00);
            colour_line(lines[1], 0x0000FF);
        }
        colour_line(lines[2], 0xFF0000);
    }
    if (damage.background.picture != backgrounds[background])
        damage.background.use_picture(backgrounds[background]);
    // Fetches list or damage data last, when bind has already set the source for the current
    // target.
    HudMfd::refresh();
}

// Finds where to aim so that a shot from the selected weapon group meets the held target. It
// returns false, with out not written by its own code, when vehicle, weapon or target is missing.
bool hud_lead_point(VehicleRecord* vehicle, float* out) {
    HudHooks& hooks = hud_hooks();
    if (vehicle == nullptr || out == nullptr) return false;
    WeaponGroups* groups = hooks.weapon_groups(vehicle);
    WeaponGroup* group = groups != nullptr ? hooks.group_at(groups, hooks.selected_group(groups)) : nullptr;
    // The group's first weapon stands for all of it, so its projectile speed alone decides the
    // lead.
    Weapon* weapon = group != nullptr ? hooks.group_first_weapon(group) : nullptr;
    TargetHolder* holder = hooks.target_holder(vehicle);
    if (weapon == nullptr || holder == nullptr || !hooks.holds_target(holder)) return false;
    ai::Contact* t = hooks.held_entity(holder);
    VehicleRecord* target = hooks.vehicle_record_of(t);
    float aim[3] = {};
    // The aim is the targeted part if there is one, then the target vehicle's position, then the
    // plain entity's position.
    if (!hooks.targeted_part_point(vehicle, aim)) {
        if (target != nullptr) {
            hooks.vehicle_world_position(target, aim);
        } else if (ai::EntityRecord* e = hooks.target_entity_c(t); e != nullptr) {
            hooks.entity_position(e, aim);
        } else {
            return false;
        }
    }
    const float speed = hooks.projectile_speed(weapon);
    // A weapon with one of these flag bits, or without a positive speed, gets the target's own
    // place as the answer. This also keeps a speed of 0 out of the lead calculation.
    if ((hooks.weapon_flags(weapon) & 0x802) != 0 || speed <= 0.0f) {
        std::copy(aim, aim + 3, out);
        return true;
    }
    float from[3] = {};
    hooks.motion_position(vehicle, from);
    static constexpr float kStill[3] = {0.0f, 0.0f, 0.0f};
    // A target without a vehicle record has no velocity to read, so it is treated as standing
    // still.
    const float* target_velocity = target != nullptr ? target->world_velocity : kStill;
    return lead_point(aim, from, vehicle->world_velocity, target_velocity, speed, out);
}

std::string HudTarget::info_text() {
    HudHooks& hooks = hud_hooks();
    if (holder == nullptr || !hooks.holds_target(holder)) return {};
    ai::Contact* t = hooks.held_entity(holder);
    const float d = hooks.target_range(t);
    VehicleRecord* v = hooks.vehicle_record_of(t);
    // A std::string cannot be built from a null pointer, so a missing name is replaced by a
    // visible word.
    const auto or_null = [](const char* s) { return s != nullptr ? s : "(null)"; };
    std::string s;
    if (v == nullptr) {
        const char* name = hooks.entity_display_name(hooks.target_entity_c(t));
        // Differs from the old game: a vehicle that is no mech (a tank, a
        // turret) was named twice, by the name line and again here; the name
        // line names it and this line gives its range.
        const char* named = hooks.entity_display_name(hooks.target_entity(holder));
        const bool same = name != nullptr && named != nullptr && std::strcmp(name, named) == 0;
        // When both names are equal the text starts empty and the line holds just the range and,
        // if one is targeted, the part.
        s = name != nullptr && !same ? name : "";
    } else if (hooks.vehicle_flag_a(v) != 0) {
        const char* name = hooks.mech_name(hooks.mech_index(v));
        s = name != nullptr ? name : "";
    } else {
        s = std::string(or_null(hooks.mech_name(hooks.mech_index(v)))) + ": " +
            or_null(hooks.vehicle_label(v));
    }
    s += hud_target_range_text(d);
    VehicleRecord* p = owner != nullptr ? owner->vehicle : nullptr;
    if (p != nullptr) {
        const std::int32_t g = hooks.targeted_part(p);
        // The part goes after the range in square brackets, so a full line has the form "name:
        // label (251m)[part]".
        if (hooks.part_targeting(p, g)) s += std::string("[") + or_null(hooks.part_name(g)) + "]";
    }
    return s;
}

}  // namespace korv3
