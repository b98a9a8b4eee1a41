/*
 * Moves a vehicle by one frame step and settles it on the ground. vehicle_update runs the
 * controls, then the motion hook, which leads to vehicle_motion_step and from there to the BASIC
 * or TRACK step. A step turns, sets speeds, moves in the ground plane, and then fixes height and
 * attitude from a ground probe; TRACK also sweeps its collision points before the probe. Speeds,
 * angles and contact flags live in VehicleControls, while place and matrix live in BasicVehicle.
 * Both steps end by storing the matrix as the previous one, and the next TRACK sweep relies on
 * that.
 */
#include "korv3/veh_basic/veh_motion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "draxel/qclass/object3d.h"
#include "draxel/qmath/viewport.h"
#include "draxel/qutil/math3d.h"
#include "draxel/switches/switches.h"
#include "korv3/weapon/shot.h"

namespace korv3 {
namespace {

constexpr float kTwoPi = 6.2831855f;
// In radians, about 30 degrees: the most pitch or roll that an airborne TRACK vehicle may keep.
constexpr float kTiltLimit = 0.5236f;

VehBasicHooks* hooks() {
    return veh_basic_hooks();
}

// Zero has no sign here: if either value is 0 the answer is false, so a vehicle at rest never
// counts as moving with or against an input.
bool same_sign(float a, float b) {
    return (a > 0 && b > 0) || (a < 0 && b < 0);
}

// Keeps the heading between minus and plus one full turn, not between 0 and one turn. A heading of
// 6.5 becomes about 0.217, while -6.0 stays. Only one turn is taken off per call, which is enough
// as long as a step turns by less than that.
void wrap_heading(float& h) {
    if (h < -kTwoPi)
        h += kTwoPi;
    else if (h > kTwoPi)
        h -= kTwoPi;
}

void resync(BasicVehicle* v) {
    hooks()->resync_vehicle(v);
}

// The node takes the vehicle's rotation and the place the step moved it to:
// the record keeps a copy of the node's matrix, not the node's own, and the
// re-synchronisation after a step reads the place back from the node.
void set_node_rotation(BasicVehicle* v) {
    if (v->node != nullptr) {
        const float* a = v->controls->angles;
        hooks()->set_rotation(v->node, a[0], a[1], a[2]);
        if (qcls::is_object3d(v->node))
            qcls::object3d_set_translate(v->node, v->position[0], v->position[1], v->position[2]);
    }
}

// The velocity in the world from the speeds in the vehicle's frame.
void velocity_from_speeds(BasicVehicle* v) {
    // Positive speed runs against heading_dir, so driving forward means a negative speed. With
    // heading_dir (0, -1), speed -5 and side_speed 2 the velocity is x 2, z -5. heading_dir has to
    // be of unit length, or the inverse in vehicle_bounce no longer gives the same speeds back.
    VehicleControls* c = v->controls;
    const float hx = v->heading_dir[0], hz = v->heading_dir[1];
    c->velocity[1] = c->vertical_speed;
    c->velocity[0] = -hx * c->speed - hz * c->side_speed;
    c->velocity[2] = hx * c->side_speed - hz * c->speed;
}

// Uses the matrix as it stands, so the rotation and the place in it have to be up to date before
// the call.
void collision_points_to_world(BasicVehicle* v) {
    VehicleControls* c = v->controls;
    const std::int32_t n = std::clamp(c->collision_count, 0, kCollisionPoints);
    for (std::int32_t i = 0; i < n; ++i)
        matrix_point(v->matrix, c->collision_points[i], c->collision_points_world[i]);
}

// Changes the place in the record and in the matrix's last row together, so that points worked out
// from the matrix afterwards land at the new place. The height is left to the ground code.
void move_vehicle(BasicVehicle* v, float dx, float dz) {
    v->position[0] += dx;
    v->position[2] += dz;
    v->matrix[9] = v->position[0];
    v->matrix[11] = v->position[2];
}

}  // namespace

float falloff(float x) {
    return qmath::exp_falloff(x);
}

// The point is a row vector: each coordinate scales one row of the matrix, and the fourth row is
// added as the place. out must not be the same array as p, because out[0] is written before p[0]
// is read for the next axis.
void matrix_point(const float* m, const float* p, float* out) {
    for (int k = 0; k < 3; ++k) out[k] = p[0] * m[k] + p[1] * m[3 + k] + p[2] * m[6 + k] + m[9 + k];
}

// Rebuilds the matrix, forward and heading_dir from the angles and the current position. It has to
// run again after a change to either, as vehicle_ground_basic does once it has set the height.
// heading_dir comes from the heading alone, so pitch doesn't shorten it.
void vehicle_matrix_from_angles(BasicVehicle* v) {
    float r[9];
    float sin_heading = 0.0f, cos_heading = 0.0f;
    euler_matrix(v->controls->angles, r, sin_heading, cos_heading);
    std::memcpy(v->matrix, r, sizeof r);
    std::memcpy(v->matrix + 9, v->position, sizeof v->position);
    // Forward is the back row turned round; the heading direction is its
    // ground part.
    v->forward[0] = -r[6];
    v->forward[1] = -r[7];
    v->forward[2] = -r[8];
    v->heading_dir[0] = -sin_heading;
    v->heading_dir[1] = -cos_heading;
}

void turn_update(VehicleControls* c, float dt) {
    const float steer = c->turn_input;
    if (steer != 0.0f) {
        // Steering against the present turn drops the old rate at once instead of working it off.
        // With turn_rate -0.4, steer 1, turns[0] 2 and dt 0.1 the new rate is 0.2, not -0.2.
        if ((steer > 0 && c->turn_rate < 0) || (steer < 0 && c->turn_rate > 0)) c->turn_rate = 0.0f;
        c->turn_rate += dt * steer * c->turns[0];
        // turn_limit is filled in by the ground code of an earlier step and must not be negative,
        // since std::clamp needs its lower bound to be no greater than its upper one.
        c->turn_rate = std::clamp(c->turn_rate, -c->turn_limit, c->turn_limit);
    } else {
        // Without steering the rate dies away by damping and is not cut to 0.
        c->turn_rate *= falloff(dt * c->turn_damping);
    }
}

void speed_update(VehicleControls* c, float dt) {
    const float throttle = c->throttle_input;
    if (throttle != 0.0f) {
        // Throttle and speed have opposite signs when the throttle pushes the way the vehicle
        // already goes. Equal signs therefore mean braking, and the damping is added to the
        // throttle's own pull.
        if (same_sign(throttle, c->speed)) c->speed *= falloff(dt * c->rate_damping[1]);
        c->speed -= dt * c->rates[0] * throttle;
        // The throttle scales the top speed as well as the acceleration: at throttle 0.5 and
        // speed_limit 20, speed is held within -10 to 10. Easing the throttle while faster than
        // that cuts the speed in the same step.
        const float limit = std::abs(throttle) * c->speed_limit;
        c->speed = std::clamp(c->speed, -limit, limit);
    } else {
        c->speed *= falloff(dt * c->rate_damping[1]);
    }
    if (c->side_speed != 0.0f) {
        c->side_speed *= falloff(dt * c->rate_damping[0]);
        // Damping alone would only shrink the side speed, so a small rest is set to exactly 0,
        // which also ends this branch for later steps.
        if (std::abs(c->side_speed) < 0.01f) c->side_speed = 0.0f;
    }
}

// Runs the step of the current mode, then copies its results from the controls into the record.
// The copy also happens when the mode is neither of the two, while missing controls or motion_off
// leave the record as it was.
void vehicle_motion_step(BasicVehicle* v) {
    VehicleControls* c = v->controls;
    if (c == nullptr || c->motion_off != 0) return;
    if (c->mode == kModeTrack)
        vehicle_step_track(v);
    else if (c->mode == kModeBasic)
        hooks()->vehicle_move_basic(v);
    const math3d::Vec3 from{0.0f, 0.0f, -1.0f};
    const math3d::Vec3 to{v->forward[0], v->forward[1], v->forward[2]};
    math3d::Quat q{};
    // The rotation is built from two directions only, so it tells where the front points and
    // carries no separate roll.
    math3d::quat_from_to(from, to, &q);
    v->orientation[0] = q.w;
    v->orientation[1] = q.x;
    v->orientation[2] = q.y;
    v->orientation[3] = q.z;
    std::memcpy(v->velocity, c->velocity, sizeof v->velocity);
    v->speed3[0] = c->side_speed;
    v->speed3[1] = c->vertical_speed;
    v->speed3[2] = c->speed;
}

void vehicle_step_basic(BasicVehicle* v) {
    VehicleControls* c = v->controls;
    VehBasicHooks* h = hooks();
    const float dt = h->frame_step();
    // In camera mode 3 the vehicle doesn't turn: its heading is held at 0 and steering moves it
    // sideways.
    const bool slide = h->camera_mode_id() == 3;
    float side = 0.0f;
    if (slide) {
        c->angles[1] = 0.0f;
        const float steer = c->turn_input;
        // Letting go of the steering stops the slide dead, with no damping.
        if (steer == 0.0f) {
            c->side_speed = 0.0f;
        } else {
            // A slide runs with the opposite sign to its steering, so equal signs mean the vehicle
            // still slides the other way; that slide is dropped first. With steer 1, rates[0] 10
            // and dt 0.1, side_speed 3 becomes 0 and then -1.
            if (same_sign(steer, c->side_speed)) c->side_speed = 0.0f;
            c->side_speed -= steer * c->rates[0] * dt;
        }
        side = c->side_speed;
    } else {
        turn_update(c, dt);
        c->angles[1] += c->turn_rate * dt;
        wrap_heading(c->angles[1]);
    }
    vehicle_matrix_from_angles(v);
    resync(v);
    std::memcpy(c->up, v->matrix + 3, sizeof c->up);
    // Set before speed_update, which clamps to it.
    c->speed_limit = c->rates[1];
    speed_update(c, dt);
    // speed_update has just damped side_speed. In a slide the steering alone decides it, so the
    // saved value goes back before the velocity is worked out.
    if (slide) c->side_speed = side;
    velocity_from_speeds(v);
    move_vehicle(v, c->velocity[0] * dt, c->velocity[2] * dt);
    // Runs after the move, so the ground is probed under the new place; it sets the height and
    // rebuilds the matrix with it. The node and the previous matrix are written only after that,
    // so both get the settled height.
    h->vehicle_ground_basic(v);
    set_node_rotation(v);
    resync(v);
    std::memcpy(c->previous_matrix, v->matrix, sizeof v->matrix);
    std::memcpy(c->previous_heading_dir, v->heading_dir, sizeof v->heading_dir);
}

// Finds the ground under each support point. heights and ground_speeds are filled only for the
// support points in use, and a point with no surface gets -1.0e30, which callers have to test for.
// BASIC gets true even then; TRACK gets true only if there is at least one point and each of them
// found ground.
bool ground_probe(BasicVehicle* v, bool track, float dy, float margin, float* heights, float* ground_speeds) {
    VehicleControls* c = v->controls;
    VehBasicHooks* h = hooks();
    const std::int32_t n = std::clamp(c->support_count, 0, kSupportPoints);
    // The vehicle's own node is taken out of the intersection test while the query runs, so the
    // probe can't find the vehicle itself, and is put back right after.
    if (v->node != nullptr) h->set_intersect(v->node, 0);
    float points[kSupportPoints * 3];
    for (std::int32_t i = 0; i < n; ++i) {
        // Worked out in registers and stored to both places: reading the
        // world point back as it was being stored stalled each copy.
        float p[3];
        matrix_point(v->matrix, c->support_points[i], p);
        // BASIC looks from where the point will be after this step's vertical move; TRACK passes 0
        // and works out its own fall later.
        if (!track) p[1] += dy;
        for (int k = 0; k < 3; ++k) {
            c->support_points_world[i][k] = p[k];
            points[3 * i + k] = p[k];
        }
    }
    // The results are 12 KiB of hits, nearly all unused: one set is kept and
    // only the hits the last query wrote are made fresh again, so each query
    // still finds every hit as a new one. The set is made on a thread's first
    // probe: as a thread's own static it would be copied into every thread the
    // process starts (the graphics driver's among them), probing or not.
    thread_local std::unique_ptr<ProbeResults> kept_results;
    if (!kept_results) kept_results = std::make_unique<ProbeResults>();
    ProbeResults& results = *kept_results;
    for (ProbeResult& r : results.points) {
        std::fill(r.hits, r.hits + std::clamp(r.count, 0, kProbeHits), ProbeHit{});
        r.count = 0;
    }
    if (n > 0) h->test_points(points, n, kProbeLength, &results);
    if (v->node != nullptr) h->set_intersect(v->node, 1);
    // Counted afresh in each probe: entry 1 holds the points whose pick was in the water band,
    // entry 0 the others that found ground.
    std::fill(std::begin(c->class_counts), std::end(c->class_counts), 0);
    bool ok = true;
    // Kept from call to call: each point's pick reads only the hits it wrote.
    thread_local PickHit hits[kProbeHits];
    for (std::int32_t i = 0; i < n; ++i) {
        const ProbeResult& r = results.points[i];
        const float y = c->support_points_world[i][1];
        // Water is the kind-1 surface: BASIC floats on it, TRACK drives on the
        // bottom; either way a point within the margin above it is in water.
        const std::int32_t count = std::clamp(r.count, 0, kProbeHits);
        for (std::int32_t k = 0; k < count; ++k) hits[k] = {r.hits[k].height, r.hits[k].water != 0};
        std::int32_t pick = 0, in_band = 0;
        float water = 0.0f;
        const float ground = pick_by_distance(hits, count, y, margin, pick, track ? 1 : 0, in_band, water);
        if (count == 0) {
            ok = false;
            heights[i] = -1.0e30f;
            if (ground_speeds != nullptr) ground_speeds[i] = 0.0f;
            continue;
        }
        const ProbeHit& hit = r.hits[pick];
        heights[i] = ground;
        ++c->class_counts[in_band != 0 ? 1 : 0];
        // How fast the ground rises under the moving point, taken from the ground part of the
        // normal. Driving at x 10 onto a slope whose normal has x -0.1 gives +1; driving down the
        // same slope gives -1. vehicle_attitude_track uses it as the speed of a point that lands.
        if (ground_speeds != nullptr)
            ground_speeds[i] = -(c->velocity[0] * hit.normal[0] + c->velocity[2] * hit.normal[2]);
    }
    return !track || (ok && n > 0);
}

void vehicle_ground_basic(BasicVehicle* v) {
    VehicleControls* c = v->controls;
    if (c == nullptr) return;
    const float dt = hooks()->frame_step();
    const float dy = dt * c->velocity[1];
    float heights[kSupportPoints];
    // The margin is at least 4 and grows with a fast fall: for dy -5 it is 6, for dy -1 it stays
    // 4.
    ground_probe(v, false, dy, std::max(1.0f - dy, 4.0f), heights, nullptr);
    c->turn_limit = c->turns[1];
    // A BASIC vehicle is always level, whatever the slope; only its heading survives.
    c->angles[0] = 0.0f;
    c->angles[2] = 0.0f;
    const std::int32_t n = std::clamp(c->support_count, 0, kSupportPoints);
    bool any = false;
    float top = 0.0f;
    for (std::int32_t i = 0; i < n; ++i) {
        if (heights[i] < -1.0e29f) continue;
        top = any ? std::max(top, heights[i]) : heights[i];
        any = true;
    }
    // The highest ground under any support point carries the vehicle, so no point ends up below
    // the ground found for it: heights 10 and 12 with mode_alt 3 put it at 15. If no point found
    // ground, the height stays.
    if (any) v->position[1] = top + c->mode_alt;
    vehicle_matrix_from_angles(v);
}

// Lets the support points fall or follow the ground, turns their vertical speeds into pitch and
// roll rates, and lays the vehicle on the plane through three of them. g and ground_speeds are
// ground_probe's results for exactly four points. When it returns false after the count check,
// only speed_limit and turn_limit have changed.
bool vehicle_attitude_track(BasicVehicle* v, const float* g, const float* ground_speeds) {
    VehicleControls* c = v->controls;
    VehBasicHooks* h = hooks();
    if (c->support_count != 4) return false;
    const float dt = h->frame_step();
    c->speed_limit = c->rates[1];
    c->turn_limit = c->turns[1];
    // Work on copies: a zero divisor below keeps the whole attitude.
    float y[4], speeds[4];
    std::int32_t air[4];
    for (int i = 0; i < 4; ++i) {
        y[i] = c->support_points_world[i][1];
        speeds[i] = c->support_speeds[i];
        air[i] = c->support_in_air[i];
    }
    // Four points rarely lie in one plane, so the one over the lowest ground is left out and the
    // other three carry the vehicle.
    std::int32_t low = 0;
    float lowest = 5000.0f;
    for (int i = 0; i < 4; ++i) {
        if (g[i] < lowest) {
            lowest = g[i];
            low = i;
        }
    }
    int others[3];
    int k = 0;
    const float per_second = h->inverse_frame_step();
    for (int i = 0; i < 4; ++i) {
        if (i == low) continue;
        others[k++] = i;
        // Each carrying point is first moved as if in free fall. Above the ground it stays in the
        // air with that speed; otherwise it is set on the ground, and its speed depends on whether
        // it was in the air before.
        const float vel = speeds[i] - c->gravity * dt;
        const float next = y[i] + vel * dt;
        if (next > g[i]) {
            air[i] = 1;
            y[i] = next;
            speeds[i] = vel;
        } else if (air[i] != 0) {
            y[i] = g[i];
            speeds[i] = ground_speeds[i];
            air[i] = 0;
        } else {
            // The speed that closes the gap within one step: at 20 steps a second, rising from 10
            // to 10.2 gives 4. With the switch on, the factor stops at 30, so at 100 steps a
            // second the same gap gives 6 instead of 20.
            const float rate = rate_fixes_switch() ? std::min(per_second, 30.0f) : per_second;
            speeds[i] = (g[i] - y[i]) * rate;
            y[i] = g[i];
        }
    }
    const bool airborne = air[others[0]] != 0 && air[others[1]] != 0 && air[others[2]] != 0;
    // The reference: the point of A, B, C that moves least.
    int ref = others[0];
    for (int i : others) {
        if (std::min(std::abs(speeds[i]), 10000.0f) < std::min(std::abs(speeds[ref]), 10000.0f)) ref = i;
    }
    // The other two carrying points, taken in ring order with the left-out one skipped: for low 2
    // and ref 1, p is 3 and q is 0.
    int p = (ref + 1) % 4;
    if (p == low) p = (p + 1) % 4;
    int q = (p + 1) % 4;
    if (q == low) q = (q + 1) % 4;
    const float vr = speeds[ref];
    const float* sp = c->support_points[0];
    auto off = [&](int i, int axis) { return c->support_points[i][axis] - sp[ref * 3 + axis]; };
    const float px = off(p, 0), pz = off(p, 2), qx = off(q, 0), qz = off(q, 2);
    float pitch_target = 0, roll_target = 0;
    if (airborne) {
        // In the air the pitch is drawn towards -kTiltLimit, nose down, and the roll towards
        // level. A level vehicle gets a pitch target of about -0.37, a nose well up gets no more
        // than -0.7, and at -kTiltLimit the target is 0.
        pitch_target = std::max((c->angles[0] + kTiltLimit) * -0.7f, -0.7f);
        roll_target = -0.7f * c->angles[2];
    } else {
        const float divisor = qz * px - pz * qx;
        // Differs from the old game: collinear support points divided by zero
        // and spread infinities through the attitude; the last one is kept.
        if (divisor == 0.0f) return false;
        // Solves for the two rates at which a rigid body gives p and q their speeds relative to
        // ref: speed = x * roll - z * pitch. With p at (2, 0), q at (0, 3), dp 1 and dq -1.5, the
        // divisor is 6 and both rates come out as 0.5.
        const float kk = 1.0f / divisor;
        const float dp = speeds[p] - vr, dq = speeds[q] - vr;
        pitch_target = (dp * qx - dq * px) * kk;
        roll_target = (dp * qz - dq * pz) * kk;
    }
    // The ground plane through A, C, B.
    const auto world = [&](int i) {
        return math3d::Vec3{c->support_points_world[i][0], y[i], c->support_points_world[i][2]};
    };
    const math3d::Vec3 a = world(others[0]), b = world(others[1]), cc = world(others[2]);
    math3d::Vec3 n{};
    math3d::triangle_normal(a, cc, b, &n);
    // Differs from the old game: a vertical plane (ny 0) made the height and
    // the lifted forward divide by zero; the last attitude is kept.
    if (n.y == 0.0f || !std::isfinite(n.y)) return false;

    // Blends the old rate with the target: the nearer f is to 1, the more of the old rate stays,
    // so a bump doesn't tilt the vehicle at once.
    const float f = falloff(dt * c->a_damping);
    c->pitch_rate = pitch_target * (1.0f - f) + c->pitch_rate * f;
    c->roll_rate = roll_target * (1.0f - f) + c->roll_rate * f;
    // Gives the other points the speeds a rigid body has at the smoothed rates, with ref's speed
    // as the base. The left-out point is included, so it has a fitting speed if a later step picks
    // it to carry; its height and air flag stay as they were.
    for (int i : {p, q, low}) speeds[i] = off(i, 0) * c->roll_rate - off(i, 2) * c->pitch_rate + vr;
    c->velocity[1] = vr;
    c->vertical_speed = vr;
    // The plane's height at the vehicle's own x and z. If n.x / n.y is -0.1 and the vehicle is 2
    // further along x than A at the same z, it sits 0.2 above A.
    v->position[1] = -(n.x / n.y) * (v->position[0] - a.x) - (n.z / n.y) * (v->position[2] - a.z) + a.y;
    c->up[0] = n.x;
    c->up[1] = n.y;
    c->up[2] = n.z;
    // Keeps the heading and solves for the height part that makes forward perpendicular to the
    // normal, so the front lies in the ground plane.
    float fw[3] = {v->heading_dir[0], -(v->heading_dir[0] * n.x + v->heading_dir[1] * n.z) / n.y,
                   v->heading_dir[1]};
    normalize3(fw);
    std::memcpy(v->forward, fw, sizeof fw);
    // Forward crossed with the normal. On level ground, with forward (0, 0, -1), this is (1, 0,
    // 0), the side row of an unturned matrix.
    const float side[3] = {fw[1] * n.z - fw[2] * n.y, fw[2] * n.x - fw[0] * n.z, fw[0] * n.y - fw[1] * n.x};
    std::memcpy(v->matrix, side, sizeof side);
    std::memcpy(v->matrix + 3, c->up, sizeof c->up);
    for (int i = 0; i < 3; ++i) v->matrix[6 + i] = -fw[i];
    std::memcpy(v->matrix + 9, v->position, sizeof v->position);
    math3d::Vec3 turned{};
    // With the heading turned out of the normal, its z part gives the pitch and its x part the
    // roll. The clamps keep a value that rounding pushed just past 1 from making asin return NaN.
    math3d::rotate_about_y(&turned, n, -c->angles[1]);
    c->angles[0] = std::asin(std::clamp(turned.z, -1.0f, 1.0f));
    c->angles[2] = std::asin(std::clamp(-turned.x, -1.0f, 1.0f));
    if (airborne) {
        // At the limit the angle is held, its rate is stopped and upward point speeds are cut to
        // 0, so the next step doesn't push the tilt further. The roll below is treated alike.
        if (std::abs(c->angles[0]) > kTiltLimit) {
            c->angles[0] = std::copysign(kTiltLimit, c->angles[0]);
            c->pitch_rate = 0.0f;
            for (float& s : speeds) s = std::min(s, 0.0f);
        }
        if (std::abs(c->angles[2]) > kTiltLimit) {
            c->angles[2] = std::copysign(kTiltLimit, c->angles[2]);
            c->roll_rate = 0.0f;
            for (float& s : speeds) s = std::min(s, 0.0f);
        }
    }
    // The working copies are written back only here, past the last early return, so a step that
    // gives up never leaves half of its points changed.
    for (int i = 0; i < 4; ++i) {
        c->support_points_world[i][1] = y[i];
        c->support_speeds[i] = speeds[i];
        c->support_in_air[i] = air[i];
    }
    c->airborne = airborne ? 1 : 0;
    return true;
}

void vehicle_step_track(BasicVehicle* v) {
    VehicleControls* c = v->controls;
    VehBasicHooks* h = hooks();
    const float dt = h->frame_step();
    // In the air neither steering nor throttle acts: the turn and the speeds only die away until
    // the vehicle lands.
    if (c->airborne != 0)
        c->turn_rate *= falloff(dt);
    else
        turn_update(c, dt);
    c->angles[1] += c->turn_rate * dt;
    wrap_heading(c->angles[1]);
    std::memcpy(c->previous_angles, c->angles, sizeof c->angles);
    vehicle_matrix_from_angles(v);
    resync(v);
    std::memcpy(c->up, v->matrix + 3, sizeof c->up);
    if (c->airborne != 0) {
        c->side_speed *= falloff(0.5f * dt);
        c->speed *= falloff(0.5f * dt);
    } else {
        speed_update(c, dt);
    }
    velocity_from_speeds(v);
    move_vehicle(v, c->velocity[0] * dt, c->velocity[2] * dt);
    // Saved before the collision step, which may change the velocity in a bounce.
    std::memcpy(c->last_velocity, c->velocity, sizeof c->velocity);
    // The points at the moved place are the ends of this step's sweep segments; the starts were
    // stored at the end of the last step.
    collision_points_to_world(v);
    h->vehicle_collide(v);
    if (c->mode == kModeTrack) {
        float heights[kSupportPoints], speeds[kSupportPoints];
        // A failed probe leaves the attitude, the speeds and the height.
        if (ground_probe(v, true, 0.0f, 4.0f, heights, speeds)) vehicle_attitude_track(v, heights, speeds);
    } else if (c->mode == kModeBasic) {
        c->airborne = 0;
        h->vehicle_ground_basic(v);
    }
    if (c->shadow_node != nullptr) {
        // The shadow changes only when two steps in a row agree, so a hop of a single step doesn't
        // make it flicker. was_airborne must be updated after this test.
        if (c->airborne != 0 && c->was_airborne != 0)
            h->set_node_active(c->shadow_node, 0);
        else if (c->airborne == 0 && c->was_airborne == 0)
            h->set_node_active(c->shadow_node, 1);
    }
    c->was_airborne = c->airborne;
    set_node_rotation(v);
    resync(v);
    if (v->node != nullptr) h->update_node(v->node);
    // Worked out again because the collision and the ground step have moved and tilted the vehicle
    // since the sweep. Without this the next sweep would start from places the points never
    // settled at.
    collision_points_to_world(v);
    std::memcpy(c->collision_points_previous, c->collision_points_world, sizeof c->collision_points_world);
    std::memcpy(c->previous_matrix, v->matrix, sizeof v->matrix);
    std::memcpy(c->previous_heading_dir, v->heading_dir, sizeof v->heading_dir);
    if (c->rtracks != nullptr) {
        // Each track runs at the forward speed plus or minus the turn's share. With speed -4 and
        // turn_rate 1 the right one scrolls by 10.75 and the left by 3.01.
        h->texture_scroll(h->node_model(c->rtracks), 0.0f, (c->turn_rate * 2.25f - c->speed) * 1.72f);
        if (c->ltracks != nullptr)
            h->texture_scroll(h->node_model(c->ltracks), 0.0f, (-c->speed - 2.25f * c->turn_rate) * 1.72f);
    }
}

// Sweeps chosen collision points from their previous to their present place and sorts the hits
// into the vehicle, ceiling and wall lists. It only appends, so the lists have to be empty on
// entry; vehicle_collision_step clears them after use.
void collision_sweep(BasicVehicle* v) {
    VehicleControls* c = v->controls;
    VehBasicHooks* h = hooks();
    c->sweep_clear = 1;
    const std::int32_t n = std::clamp(c->collision_count, 0, kCollisionPoints);
    bool test[kCollisionPoints] = {};
    auto mark = [&](std::initializer_list<int> list) {
        for (int i : list) test[i] = true;
    };
    // When turning outweighs driving, the body's ends swing out, so points at both ends are
    // tested: at turn_rate 1 this holds for any speed below 3.3.
    if (std::abs(c->speed) < 3.3f * std::abs(c->turn_rate)) mark({0, 2, 3, 4, 5});
    const float moving =
        c->speed * c->speed + c->vertical_speed * c->vertical_speed + c->side_speed * c->side_speed;
    // The sum is of squares, so this means moving faster than 0.1. Positive speed is backward and
    // picks points 3 and 5; forward picks 0, 1 and 2. Marks beyond the vehicle's point count are
    // ignored when the segments are built.
    if (moving > 0.01f) {
        if (c->speed >= 0.0f)
            mark({3, 5});
        else
            mark({0, 1, 2});
        mark({4});
        auto side_points = [&](std::initializer_list<int> list) {
            for (int i : list) {
                test[i] = true;
                if (i < n) {
                    matrix_point(v->matrix, c->collision_points[i], c->collision_points_world[i]);
                    matrix_point(c->previous_matrix, c->collision_points[i], c->collision_points_previous[i]);
                }
            }
        };
        if (c->side_speed > 1.0f) side_points({6, 7, 8});
        if (c->side_speed < -1.0f) side_points({9, 10, 11});
    }
    // Kept from call to call: the query and the hits read only the segments
    // written for this sweep.
    thread_local SweepSegment segments[kCollisionPoints];
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (!test[i]) continue;
        std::memcpy(segments[count].start, c->collision_points_previous[i], sizeof segments[count].start);
        std::memcpy(segments[count].end, c->collision_points_world[i], sizeof segments[count].end);
        ++count;
    }
    if (count == 0) return;
    // As with the ground probe's results: one set is kept and only the hits
    // the last sweep wrote are made fresh again, so each sweep finds every
    // hit as a new one.
    thread_local SweepResults results;
    std::fill(results.hits, results.hits + std::clamp(results.count, 0, kSweepHits), SweepHit{});
    results.count = 0;
    // The vehicle's own node is left out of the query, since segments that start on its body could
    // otherwise hit it.
    if (v->node != nullptr) h->set_intersect(v->node, 0);
    h->test_point_list(segments, count, &results);
    if (v->node != nullptr) h->set_intersect(v->node, 1);
    for (std::int32_t i = 0; i < std::clamp(results.count, 0, kSweepHits); ++i) {
        HitEntry entry;
        entry.hit = results.hits[i];
        const std::int32_t s = std::clamp(entry.hit.segment, 0, count - 1);
        std::memcpy(entry.start, segments[s].start, sizeof entry.start);
        std::memcpy(entry.end, segments[s].end, sizeof entry.end);
        // The order decides: an object with an entity counts as a vehicle whatever its normal.
        // After that, a normal y below -0.9 is a ceiling, 0.71 or more (a slope of up to about 45
        // degrees) is ground to drive on and no collision, and the rest is wall. So 0.8 is ground
        // and 0.5 a wall.
        if (entry.hit.object != nullptr &&
            h->node_entity(static_cast<qcls::Node*>(entry.hit.object)) != nullptr) {
            c->vehicle_hits.push_back(entry);
        } else if (entry.hit.normal[1] < -0.9f) {
            c->ceiling_hits.push_back(entry);
        } else if (entry.hit.normal[1] >= 0.71f) {
            if (entry.hit.object_kind == kKind5) c->kind5_contact = 1;
        } else {
            c->wall_hits.push_back(entry);
        }
    }
    c->sweep_clear = c->vehicle_hits.empty() && c->ceiling_hits.empty() && c->wall_hits.empty() ? 1 : 0;
}

// Answers the sweep's hits. Only the last entry of a list causes a bounce, because each bounce
// already moves the vehicle and replaces its velocity.
void vehicle_collision_step(BasicVehicle* v) {
    VehicleControls* c = v->controls;
    if (c == nullptr) return;
    VehBasicHooks* h = hooks();
    c->wall_bumped = c->vehicle_collided = c->ceiling_hit = 0;
    collision_sweep(v);
    if (c->sweep_clear == 0) {
        if (!c->vehicle_hits.empty()) {
            h->vehicle_bounce(v, &c->vehicle_hits.back());
            c->vehicle_collided = 1;
        }
        if (!c->ceiling_hits.empty()) {
            // A ceiling turns upward motion downward, for the body and for the support points, and
            // puts the height back to that of the previous step, the last one known to have
            // fitted. The collision points get their old heights too, so they stay with the body.
            if (c->velocity[1] > 0) c->velocity[1] = -c->velocity[1];
            const std::int32_t n = std::min(c->support_count, 8);
            for (std::int32_t i = 0; i < n; ++i) c->support_speeds[i] = -std::abs(c->support_speeds[i]);
            v->position[1] = c->previous_matrix[10];
            v->matrix[10] = v->position[1];
            for (std::int32_t i = 0; i < std::clamp(c->collision_count, 0, kCollisionPoints); ++i)
                c->collision_points_world[i][1] = c->collision_points_previous[i][1];
            c->ceiling_hit = 1;
        }
        if (!c->wall_hits.empty()) {
            h->vehicle_bounce(v, &c->wall_hits.back());
            c->wall_bumped = 1;
        }
    }
    c->vehicle_hits.clear();
    c->ceiling_hits.clear();
    c->wall_hits.clear();
    if (c->vehicle_collided != 0) return;
    auto* bump = static_cast<BumpReport*>(v->contact);
    // A bump noted by another module counts only when this step had neither a vehicle nor a wall
    // bounce, so one contact isn't answered twice.
    if (c->wall_bumped == 0 && bump != nullptr && bump->flags[0] != 0 && bump->flags[1] != 0) {
        const std::uint32_t counter = h->frame_counter();
        // The first stamp must be this frame and the second one to four frames old: at frame 100
        // that is 96 to 99. Below frame 5 the unsigned subtraction wraps to a huge number, so no
        // bump is taken then.
        if (bump->stamps[0] == counter && bump->stamps[1] < counter && counter - 5 < bump->stamps[1]) {
            HitEntry entry;
            std::memcpy(entry.hit.normal, bump->normal, sizeof bump->normal);
            std::memcpy(entry.hit.point, bump->point, sizeof bump->point);
            entry.hit.height = bump->distance;
            std::memcpy(entry.end, v->position, sizeof v->position);
            h->vehicle_bounce(v, &entry);
            c->wall_bumped = 1;
        }
    }
}

void vehicle_bounce(BasicVehicle* v, HitEntry* e) {
    VehicleControls* c = v->controls;
    VehBasicHooks* h = hooks();
    if (c == nullptr || e == nullptr) return;
    if (e->hit.object != nullptr && h->object_takes_hits(e->hit.object)) {
        float segment[6];
        std::memcpy(segment, e->start, sizeof e->start);
        std::memcpy(segment + 3, e->end, sizeof e->end);
        h->object_hit(e->hit.object, segment, &e->hit, 1.0f);
    }
    // A normal that points straight up or down has no ground direction to bounce along, and its
    // zero length would be a divisor below.
    if (e->hit.normal[0] == 0.0f && e->hit.normal[2] == 0.0f) return;
    const float o = std::sqrt(c->side_speed * c->side_speed + c->vertical_speed * c->vertical_speed +
                              c->speed * c->speed);
    float nx = e->hit.normal[0], nz = e->hit.normal[2];
    const float nl = std::sqrt(nx * nx + nz * nz);
    nx /= nl;
    nz /= nl;
    // How far the point got past the hit. Mirroring that in the wall gives where it would be after
    // bouncing: with normal (1, 0) and offset (-0.5, 2), the mirrored offset is (0.5, 2) and the
    // vehicle moves by 1 along x.
    const float dx = e->end[0] - e->hit.point[0], dz = e->end[2] - e->hit.point[2];
    const float nd = nx * dx + nz * dz;
    float rx = -dx, rz = -dz;
    if (nd != 0.0f) {
        rx = dx - 2.0f * nd * nx;
        rz = dz - 2.0f * nd * nz;
    }
    move_vehicle(v, rx - dx, rz - dz);
    // The sweep's end points move along with the vehicle, so a second bounce in the same step
    // starts from consistent places.
    for (std::int32_t i = 0; i < std::clamp(c->collision_count, 0, kCollisionPoints); ++i) {
        c->collision_points_world[i][0] += rx - dx;
        c->collision_points_world[i][2] += rz - dz;
    }
    float ax = rx, az = rz;
    const float al = std::sqrt(ax * ax + az * az);
    // If the segment ends exactly on the hit point there is no direction to take. ax and az then
    // stay 0, and the ground velocity below comes out as 0.
    if (al != 0.0f) {
        ax /= al;
        az /= al;
    }
    const float an = ax * nx + az * nz;
    // collision_d[0] is the share of the speed kept along the normal. Head on, the direction
    // equals the normal and the second part vanishes: at speed 10 and a share of 0.3 the vehicle
    // leaves at 3.
    const float w = o * an * c->collision_d[0];
    const float ex = ax - nx, ez = az - nz;
    const float e_speed = o * (ax * ex + az * ez);
    c->velocity[0] = nx * w + ex * e_speed;
    c->velocity[2] = nz * w + ez * e_speed;
    // Back into the vehicle's frame: the inverse of velocity_from_speeds.
    const float hx = v->heading_dir[0], hz = v->heading_dir[1];
    c->speed = -(hx * c->velocity[0] + hz * c->velocity[2]);
    c->side_speed = hx * c->velocity[2] - hz * c->velocity[0];
    c->vertical_speed = c->velocity[1];
    // The knock also turns the vehicle, in proportion to its speed before the bounce; the side on
    // which the contact lies decides the direction.
    const float spin = o * c->collision_d[1];
    c->turn_rate += (o * (ax * dz - az * dx) < 0.0f) ? -spin : spin;
}

void motion_effect_update(BasicVehicle* v, float throttle) {
    VehBasicHooks* h = hooks();
    const float now = h->game_clock();
    if (std::abs(throttle) > 0.9f) {
        // Set to the present clock at each call with high throttle, so the effect ends at the
        // first later call with less throttle once the clock has moved on. While it plays,
        // motion_effect is set, which keeps it from being started again.
        v->motion_effect_until = now;
        if (v->motion_effect == nullptr && v->motion_anim != nullptr) {
            h->anim_play(v->motion_anim, v->node);
            v->motion_effect = v->motion_anim;
        }
    } else if (v->motion_effect != nullptr && now > v->motion_effect_until) {
        h->stop_effect(v->motion_effect);
        v->motion_effect = nullptr;
    }
}

void vehicle_update(BasicVehicle* v, float dt) {
    VehicleControls* c = v->controls;
    if (c == nullptr) return;
    VehBasicHooks* h = hooks();
    // The controls run first because they may change what the rest reads. A dead vehicle is then
    // marked, silenced and left where it is, and motion_off skips the weapons as well as the move.
    c->drive(dt);
    if (h->controls_dead(c)) {
        v->alive = 0;
        v->second_flag = 0;
        engine_sound_release(&v->engine_sound);
        return;
    }
    if (c->motion_off != 0) return;
    h->vehicle_move(v);
    motion_effect_update(v, c->throttle_input);
    // Comes after the move, so the weapons work from the vehicle's new place.
    h->weapon_state(v->weapons, c->trigger, dt);
    resync(v);
}

// Sets previous to the new world place too, so a test between the two right after this call sees
// no travel, for instance after the vehicle was put somewhere else.
void contact_points_to_world(ContactPoints* points, const float* matrix) {
    if (points == nullptr) return;
    for (std::int32_t i = 0; i < std::clamp(points->count, 0, 16); ++i) {
        matrix_point(matrix, points->local[i], points->world[i]);
        std::memcpy(points->previous[i], points->world[i], sizeof points->world[i]);
    }
}

}  // namespace korv3

namespace korv3 {

// The motion bodies of the basic vehicle hooks.
void VehBasicHooks::vehicle_collide(BasicVehicle* vehicle) {
    // The default hook bodies hand over to the free functions. Where a hook has the same name as
    // its function, the call needs the ::korv3:: in front: without it the name would find the
    // member itself and call it without end.
    vehicle_collision_step(vehicle);
}
void VehBasicHooks::vehicle_move_basic(BasicVehicle* vehicle) {
    vehicle_step_basic(vehicle);
}
void VehBasicHooks::vehicle_move(BasicVehicle* vehicle) {
    vehicle_motion_step(vehicle);
}
void VehBasicHooks::vehicle_ground_basic(BasicVehicle* vehicle) {
    ::korv3::vehicle_ground_basic(vehicle);
}
// A scene object takes hits when its hit-callback block has a weapons
// callback.
bool VehBasicHooks::object_takes_hits(void* object) {
    // Having a block owner isn't enough: the callback may still be null, and object_hit would then
    // do nothing.
    WeaponsHitCallback callback = nullptr;
    return object != nullptr && hit_block_owner(object, &callback) != nullptr && callback != nullptr;
}
// The hit goes to that callback with the sweep hit's normal, point and
// height and the object, and the strength as its damage.
void VehBasicHooks::object_hit(void* object, const float*, const void* hit, float strength) {
    WeaponsHitCallback callback = nullptr;
    void* owner = object != nullptr ? hit_block_owner(object, &callback) : nullptr;
    if (callback == nullptr || hit == nullptr) return;
    const auto* h = static_cast<const SweepHit*>(hit);
    HitRecord record;
    std::memcpy(record.normal, h->normal, sizeof record.normal);
    std::memcpy(record.point, h->point, sizeof record.point);
    // The record's distance_sq receives the sweep hit's height value as it is, with no squaring
    // here.
    record.distance_sq = h->height;
    record.node = static_cast<qcls::Node*>(object);
    callback(owner, nullptr, &record, strength);
}
void VehBasicHooks::vehicle_bounce(BasicVehicle* vehicle, void* hit) {
    ::korv3::vehicle_bounce(vehicle, static_cast<HitEntry*>(hit));
}

}  // namespace korv3
