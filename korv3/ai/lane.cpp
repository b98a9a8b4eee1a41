/*
 * Keeps a moving aim point, the carrot, on a straight ground-plane line to a destination, and
 * turns the vehicle's place relative to it into turn and throttle. start must come first, because
 * along and across measure from the origin and direction it sets. update then refreshes both
 * errors, drags the carrot and makes room for obstacles, and steer reads the result without
 * changing the lane. Code that moves the carrot or the lateral offset must take the same amount
 * off the matching error, or steer works from stale distances.
 */
#include "korv3/ai/lane.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/turning.h"

namespace korv3::ai {

namespace {

// The carrot never lags the vehicle by more than this along the lane.
constexpr float kWindow = 30.0f;

void unit_flat(const float from[3], const float to[3], float out[3]) {
    FlatDirection d;
    flat_direction(from, to, d);
    out[0] = d.x;
    out[1] = 0.0f;
    out[2] = d.z;
}

}  // namespace

// Zero at the destination and growing toward the start. For a lane from (30, 40) to (0, 0) in x
// and z, direction is (0.6, 0.8), and the start gives 18 + 32 = 50.
float Lane::along(const float p[3]) const {
    return (p[0] - origin[0]) * direction[0] + (p[2] - origin[2]) * direction[1];
}

float Lane::across(const float p[3]) const {
    return (p[0] - origin[0]) * direction[1] - (p[2] - origin[2]) * direction[0];
}

void Lane::start(const float from[3], const float to[3], float carrot_speed, EntityHandle self) {
    const float dx = from[0] - to[0];
    const float dz = from[2] - to[2];
    const float l = std::sqrt(dx * dx + dz * dz);
    // When start and destination coincide the direction stays zero, which avoids a division by
    // zero; along and across then give 0 for any point.
    if (l != 0.0f) {
        direction[0] = dx / l;
        direction[1] = dz / l;
    } else {
        direction[0] = direction[1] = 0.0f;
    }
    length = carrot = l;
    end = 0.0f;
    lateral = lateral_wanted = 0.0f;
    speed = carrot_speed;
    origin[0] = to[0];
    origin[1] = to[1];
    origin[2] = to[2];
    float p[3] = {0.0f, 0.0f, 0.0f};
    brain_hooks()->position(self, p);
    along_error = along(p) - carrot;
    lateral_error = across(p) - lateral;
    avoid_obstacles(self);
}

void Lane::update(EntityHandle self) {
    float p[3] = {0.0f, 0.0f, 0.0f};
    brain_hooks()->position(self, p);
    along_error = along(p) - carrot;
    lateral_error = across(p) - lateral;
    // The slack along the lane shrinks as the vehicle strays sideways. With a lateral error of 10
    // it is 20, so an along error of 50 pulls the carrot 30 toward the vehicle and leaves an error
    // of 20.
    const float w = std::max(kWindow - std::abs(lateral_error), 0.0f);
    const float x = std::abs(along_error) - w;
    if (x > 0.0f) {
        const float slide = along_error < 0.0f ? -x : x;
        carrot += slide;
        along_error -= slide;
    }
    if (off_lane() < tolerance) avoid_obstacles(self);
}

float Lane::off_lane() const {
    float beyond = 0.0f;
    if (along_error > length) {
        beyond = along_error - length;
    } else if (along_error < 0.0f) {
        beyond = -along_error;
    }
    return std::abs(lateral_error) + beyond;
}

bool Lane::within_tolerance() const {
    return off_lane() < tolerance;
}

void Lane::carrot_point(float out[3]) const {
    out[0] = origin[0] + direction[0] * carrot;
    out[2] = origin[2] + direction[1] * carrot;
    out[1] = origin[1];
    // The shift runs at right angles to the lane, in the direction in which across grows, so
    // across of the resulting point equals lateral.
    if (lateral != 0.0f) {
        out[0] += direction[1] * lateral;
        out[2] -= direction[0] * lateral;
    }
}

void Lane::avoid_obstacles(EntityHandle self) {
    BrainHooks* hooks = brain_hooks();
    const std::vector<Contact*>* contacts = hooks->record_list(self);
    if (contacts == nullptr) return;
    const float look_ahead =
        along_error > 0.0f ? (along_error + kWindow) * (along_error + kWindow) + 100.0f : 1000.0f;
    for (Contact* c : *contacts) {
        if (c == nullptr) continue;
        // Leaving the loop here relies on the contacts being ordered nearest first. The limit is a
        // squared distance: an along error of 20 gives 50 * 50 + 100 = 2600.
        if (c->dist_sq > look_ahead) break;
        if (c->entity == 0) continue;
        float q[3] = {0.0f, 0.0f, 0.0f};
        hooks->position(c->entity, q);
        const float a = along(q) - carrot;
        // Keeps obstacles that lie nearer the destination than the vehicle does, but no more than
        // the window past the carrot. Written as a negation, the test also drops a not-a-number
        // position.
        if (!(a < along_error && a > -kWindow)) continue;
        // Both lateral terms together are the vehicle's own offset, so this is how far the
        // obstacle lies to the side of the vehicle, not of the lane.
        const float l = across(q) - lateral - lateral_error;
        const float m = (a + kWindow) - std::abs(l);
        if (!(std::abs(l) < 10.0f && m > 0.0f)) continue;
        float hx = 0.0f;
        float hz = 0.0f;
        hooks->ground_position(c->entity, &hx, &hz);
        const float t = (hx * direction[0] + hz * direction[1]) / 0.70710677f;
        float back = m;
        float side = 0.0f;
        if (t > 0.0f) {
            // Splits the push between back and side. With m = 16 and t = 0.5, 8 goes back along
            // the lane and 8 sideways; at t of 1 or more it is all sideways.
            const float k = std::min(t, 1.0f) * m;
            back = m - k;
            // Away from the obstacle; an obstacle dead on the line (+0) counts
            // as lying on the positive side.
            side = std::signbit(l) ? k : -k;
        }
        // Later contacts in this loop are measured against the carrot already moved here, so the
        // pushes build on one another.
        carrot += back;
        along_error -= back;
        lateral += side;
        lateral_error -= side;
    }
}

LaneSteer Lane::steer(EntityHandle /*self*/, const float position[3], const float heading[3],
                      const float errors[2], float e, float slow, float scale, float along_tolerance,
                      float lateral_tolerance, float fallback_turn, float top) const {
    float target[3];
    carrot_point(target);
    bool reverse = along_error < 0.0f;
    float desired[3] = {0.0f, 0.0f, 0.0f};
    // Off the lane with a clear way to the carrot: straight at it.
    if (!within_tolerance() && brain_hooks()->point_is_clear(position, target)) {
        unit_flat(position, target, desired);
        reverse = false;
    } else if (e >= slow) {
        unit_flat(position, target, desired);
    } else {
        // direction points back to the start, so -1 faces the destination. Close to the carrot the
        // vehicle lines up with the lane rather than chasing a point almost beneath it.
        const float sign = along_error >= 0.0f ? -1.0f : 1.0f;
        desired[0] = direction[0] * sign;
        desired[2] = direction[1] * sign;
    }
    LaneSteer out;
    float c = 0.0f;
    float cross = 0.0f;
    if (reverse) {
        bool backing = false;
        out.turn =
            turn_toward_or_back(heading, desired, c, cross, fallback_turn, backing, default_turn_limits());
        reverse = backing;
    } else {
        out.turn = turn_toward(heading, desired, c, cross, fallback_turn, default_turn_limits());
    }
    const float over_a = errors[0] - along_tolerance;
    const float over_l = errors[1] - lateral_tolerance;
    // No throttle until the heading is aligned well enough; the default limit is the cosine of 45
    // degrees.
    if (c > throttle_alignment && (over_a > 0.0f || over_l > 0.0f)) {
        // Only the excess over each tolerance counts, and lag along the lane weighs four times as
        // much: excesses of 2 and 1 give 9 times scale, then clamped to top either way.
        const float v = scale * (4.0f * std::max(over_a, 0.0f) + std::max(over_l, 0.0f));
        out.throttle = std::min(std::max(reverse ? -v : v, -top), top);
    }
    return out;
}

}  // namespace korv3::ai
