// The pursuit states: fight, follow, circle, orbit and veer.
#include <algorithm>
#include <cmath>

#include "draxel/switches/switches.h"
#include "korv3/ai/ai_nets.h"
#include "korv3/ai/approach.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/states.h"
#include "korv3/ai/turning.h"

namespace korv3::ai {

namespace {

// Handed to the lane as its throttle alignment when a follow state starts.
constexpr float kTenDegreesCos = 0.9848077f;

// The owner of the vehicle net the frame runs; 0 when the frame runs none.
EntityHandle target_of_frame(Frame* frame, VehiclePart** part_out = nullptr) {
    // Each dynamic_cast gives null for a part or a linked net of another kind, so a frame without
    // a vehicle net falls through to 0. part_out is written in every case, possibly with null.
    auto* part = frame != nullptr ? dynamic_cast<VehiclePart*>(frame->part.get()) : nullptr;
    if (part_out != nullptr) *part_out = part;
    auto* net = part != nullptr ? dynamic_cast<VehicleNet*>(part->linked) : nullptr;
    return net != nullptr ? net->owner : 0;
}

// The common start of every update: the target, or 0 when the state must end
// (it has then finished and must return at once).
EntityHandle common_start(Frame* frame, bool disengage_test, VehiclePart** part_out = nullptr) {
    Brain* brain = brain_of(frame);
    BrainControls* c = controls_of(frame);
    const EntityHandle target = target_of_frame(frame, part_out);
    // Without a brain or controls the caller is told to return, but the frame is not finished: it
    // simply does nothing this update.
    if (brain == nullptr || c == nullptr) return 0;
    // The zero test comes first so that the hook is never asked about handle 0. The disengage test
    // runs only for states that pass true; following passes false and so ends only when its leader
    // is gone or dead.
    if (target == 0 || !brain_hooks()->is_alive(target) ||
        (disengage_test && brain->must_disengage(c->vehicle()))) {
        frame->finish();
        return 0;
    }
    return target;
}

float cruise_of(const Brain& brain) {
    // A cruise throttle of exactly 0 counts as not set; the brain's own speed then takes its
    // place.
    return brain.params.cruise_throttle != 0.0f ? brain.params.cruise_throttle : brain.speed;
}

void unit_flat(float v[3]) {
    v[1] = 0.0f;
    const float l = std::hypot(v[0], v[2]);
    // A zero vector stays zero instead of being divided by its length; callers then get no
    // direction at all. Example: (3, 5, 4) becomes (0.6, 0, 0.8).
    if (l != 0.0f) {
        v[0] /= l;
        v[2] /= l;
    }
}

// Three times the distance the vehicle needs to stop from its top speed at
// `throttle`.
float stopping_reach(EntityHandle self, float throttle) {
    BrainHooks* hooks = brain_hooks();
    // The circle state caps this result at 10 units, while the orbit state raises it to at least
    // 10.
    return 3.0f * static_cast<float>(hooks->throttle_for_speed(self, hooks->speed_for_throttle(self, throttle)));
}

// Where the vehicle stands against its target on the ground plane: its place
// `p`, its heading `h`, the flat unit vector `u` towards the target and the
// flat distance `l` to it.
void place_against_target(EntityHandle self, EntityHandle target, float p[3], float h[3], float u[3], float& l) {
    BrainHooks* hooks = brain_hooks();
    float t[3];
    hooks->position(self, p);
    hooks->position(target, t);
    heading_of(self, h);
    u[0] = t[0] - p[0];
    u[1] = 0.0f;
    u[2] = t[2] - p[2];
    // The distance must be taken before unit_flat scales the vector to length 1. With both
    // vehicles on one spot, l is 0 and u stays zero.
    l = std::hypot(u[0], u[2]);
    unit_flat(u);
}

}  // namespace

// ---- Fight.

void FightState::update(float dt) {
    // Movement is tried in a fixed order: with the improved switch on, first the navigation's
    // steering point, then the detour's point, and otherwise straight at the target. The first two
    // return early, so only the direct drive can hand over to the movement behaviour.
    VehiclePart* part = nullptr;
    const EntityHandle target = common_start(frame, true, &part);
    if (target == 0) return;
    Brain* brain = brain_of(frame);
    BrainHooks* hooks = brain_hooks();
    const EntityHandle self = brain->controls->vehicle();
    float p[3];
    float t[3];
    hooks->position(self, p);
    hooks->position(target, t);
    float throttle = 0.0f;
    if (korv3::improved_ai_switch()) {
        float h[3];
        heading_of(self, h);
        float out[3];
        nav::Point next;
        // The true asks for the search, so a hidden target within the arrive distance still yields
        // a point from which it can be seen. When no point comes back, the detour below gets its
        // chance.
        if (smart_paths(self) && nav::approach_point(follower, {p[0], p[1], p[2]}, {t[0], t[1], t[2]}, true,
                                                     brain->params.arrive_distance, dt, next, 0)) {
            const float at[3] = {next.x, next.y, next.z};
            drive_toward(*brain, self, p, at, turn, throttle, false);
            return;
        }
        if (detour.update(p, h, t, brain->params.arrive_distance, dt, out)) {
            // Differs from the old game while something stands in the way: the
            // detour's point, 20 units ahead, is inside the arrive distance, and
            // driven at as the target it held the vehicle still before the wall.
            if (way_ahead_clear(p, t)) {
                drive_toward(*brain, self, p, out, turn, throttle, false);
            } else {
                drive_through(*brain, self, p, out, turn, throttle);
            }
            return;
        }
    }
    // The hand-over needs both a true result from the drive and a movement behaviour on the part;
    // without one the fight goes on driving at the target.
    if (drive_toward(*brain, self, p, t, turn, throttle, true) && part->movement_behaviour != nullptr) {
        hand_over(frame, part->movement_behaviour, false);
    }
}

// ---- Follow.

FollowState::FollowState(Frame* f, Behaviour* b) : SteeringState(f, b) {
    // Lays the lane from the vehicle to the leader at the speed of the cruise throttle. If the
    // leader, brain or controls are missing, the lane is left as it was, and update makes its own
    // checks later.
    const EntityHandle leader = target_of_frame(frame);
    Brain* brain = brain_of(frame);
    if (leader == 0 || brain == nullptr || brain->controls == nullptr) return;
    BrainHooks* hooks = brain_hooks();
    const EntityHandle self = brain->controls->vehicle();
    float p[3];
    float l[3];
    hooks->position(self, p);
    hooks->position(leader, l);
    brain->lane.start(p, l, hooks->speed_for_throttle(self, cruise_of(*brain)), self);
    brain->lane.throttle_alignment = kTenDegreesCos;
}

// Picks one aim per update, in this order: a navigation point, the path limit, the leader's trail,
// a detour, the leader itself. The lane is re-aimed at it and gives turn and throttle; for a
// navigation or trail point the turn is then replaced by a direct turn at that point.
void FollowState::update(float dt) {
    const EntityHandle leader = common_start(frame, false);
    if (leader == 0) return;
    Brain* brain = brain_of(frame);
    BrainControls* c = brain->controls;
    BrainHooks* hooks = brain_hooks();
    const EntityHandle self = c->vehicle();
    const AiParams& params = brain->params;
    Lane& lane = brain->lane;
    float p[3];
    float l[3];
    float h[3];
    hooks->position(self, p);
    hooks->position(leader, l);
    heading_of(self, h);
    const bool improved = korv3::improved_ai_switch();
    // Recorded before a branch is chosen, so the trail has no gaps from updates that were steered
    // by other means.
    if (improved) trail.record(l);
    float limit[3] = {0.0f, 0.0f, 0.0f};
    const bool limited = hooks->limit_path(self, l, limit);
    float along_tolerance = 0.0f;
    float lateral_tolerance = 2.0f;
    bool at_point = false;
    float q[3] = {0.0f, 0.0f, 0.0f};
    nav::Point next;
    // The search for a point with a view is asked for only when the leader is no ally of this
    // vehicle. The last argument is 1 only while the path is limited and the follower already
    // holds waypoints.
    if (improved && smart_paths(self) &&
        nav::approach_point(follower, {p[0], p[1], p[2]}, {l[0], l[1], l[2]}, !counts_as_ally(leader, self),
                            params.arrive_distance, dt, next, limited && !follower.waypoints.empty() ? 1 : 0)) {
        q[0] = next.x;
        q[1] = next.y;
        q[2] = next.z;
        at_point = true;
    } else if (limited) {
        // The lane is re-aimed only when the limit point has moved or another branch ran in
        // between; those branches clear on_limit for that purpose. An unchanged limit keeps its
        // lane.
        if (on_limit == 0 || lane.origin[0] != limit[0] || lane.origin[2] != limit[2]) {
            lane_reaim(*brain, self, p, limit, 0.0f);
        }
        on_limit = 1;
        detour.active = 0;
        lateral_tolerance = 0.0f;
    } else if (improved && trail.follow(p, l, params.arrive_distance, dt, q)) {
        at_point = true;
    } else if (improved && detour.update(p, h, l, params.arrive_distance, dt, q)) {
        lane_reaim(*brain, self, p, q, 0.0f);
        on_limit = 0;
    } else {
        // The middle of the two distances is the stand-off and half their difference the
        // tolerance. With an arrive distance of 40 and a near distance of 20 that is 30 with 10
        // either way, so the band runs from 20 to 40.
        lane_reaim(*brain, self, p, l, (params.arrive_distance + params.near_distance) * 0.5f);
        on_limit = 0;
        along_tolerance = (params.arrive_distance - params.near_distance) * 0.5f;
    }
    // A navigation or trail point is aimed at exactly, without stand-off. The detour is reset so
    // that an old one does not carry on when these points run out.
    if (at_point) {
        lane_reaim(*brain, self, p, q, 0.0f);
        on_limit = 0;
        detour.active = 0;
        detour.stall = 0.0f;
    }
    lane.update(self);
    const float errors[2] = {std::abs(lane.along_error), std::abs(lane.lateral_error)};
    const LaneSteer s = lane.steer(self, p, h, errors, errors[0] + errors[1], 2.0f, 0.05f, along_tolerance,
                                   lateral_tolerance, c->turn(), brain->speed);
    float steer_turn = s.turn;
    float throttle = s.throttle;
    // Closer than 0.01 units the point gives no usable direction, and the lane's own turn and
    // throttle stand.
    if (at_point && std::hypot(q[0] - p[0], q[2] - p[2]) > 0.01f) {
        FlatDirection d;
        flat_direction(p, q, d);
        const float dir[3] = {d.x, 0.0f, d.z};
        float a = 0.0f;
        float cross = 0.0f;
        point_turn = turn_toward(h, dir, a, cross, point_turn, default_turn_limits());
        steer_turn = point_turn;
        // While a is below 0.5 the vehicle turns without throttle. Above that the larger value
        // wins: a of 0.7 against a lane throttle of 0.4 gives 0.7.
        throttle = a < 0.5f ? 0.0f : std::max(a, s.throttle);
    }
    c->set_turn(steer_turn);
    c->set_throttle(throttle);
}

// ---- Circle.

CircleState::CircleState(Frame* f, Behaviour* b) : SteeringState(f, b) {
    const EntityHandle target = target_of_frame(frame);
    Brain* brain = brain_of(frame);
    if (target == 0 || brain == nullptr) return;
    throttle = brain->params.circle_throttle;
    float p[3] = {0.0f, 0.0f, 0.0f};
    float t[3] = {0.0f, 0.0f, 0.0f};
    if (brain->controls != nullptr) brain_hooks()->position(brain->controls->vehicle(), p);
    brain_hooks()->position(target, t);
    // Both axes are set once, here, and update measures against them without changing them. The
    // side axis is the first one turned by a quarter: (0, 0, 1) gives (1, 0, 0).
    axis[0] = t[0] - p[0];
    axis[2] = t[2] - p[2];
    unit_flat(axis);
    side_axis[0] = axis[2];
    side_axis[2] = -axis[0];
}

// Drives to and fro along the side axis, at about the circle radius from the target, instead of
// going round it. The axis term corrects the distance, the band decides where to turn back.
void CircleState::update(float) {
    const EntityHandle target = common_start(frame, true);
    if (target == 0) return;
    Brain* brain = brain_of(frame);
    BrainControls* c = brain->controls;
    BrainHooks* hooks = brain_hooks();
    const EntityHandle self = c->vehicle();
    const float radius = brain->params.circle_radius;
    const float band = brain->params.circle_band;
    float p[3];
    float h[3];
    float u[3];
    float l = 0.0f;
    place_against_target(self, target, p, h, u, l);
    // Relative distance error along the axis: with a radius of 50, a target 75 units ahead gives
    // 0.5 and one at 25 gives -0.5.
    const float radial = ((axis[0] * u[0] + axis[2] * u[2]) * l - radius) / radius;
    const float lateral = (side_axis[0] * u[0] + side_axis[2] * u[2]) * l;
    // Driving forwards along the side axis lowers this offset and backing raises it. With a band
    // of 20 the vehicle goes forwards until below -20, then backs until above 20; in between it
    // keeps its direction.
    if (reverse == 0 && lateral < -band) reverse = 1;
    if (reverse == 1 && lateral > band) reverse = 0;
    float b = radial;
    const float current = c->throttle();
    // Backing moves the vehicle against d, so the distance term must change sign to keep
    // correcting the right way. The current throttle is tested too, because the vehicle may still
    // be moving the old way just after a switch.
    if ((reverse == 0 && current <= -0.1f) || (reverse == 1 && current < 0.1f)) b = -b;
    float d[3] = {side_axis[0] + axis[0] * b, 0.0f, side_axis[2] + axis[2] * b};
    unit_flat(d);
    float a = 0.0f;
    float cross = 0.0f;
    turn = turn_toward(h, d, a, cross, turn, default_turn_limits());
    c->set_turn(turn);
    float k = std::min(stopping_reach(self, throttle), 10.0f);
    // When backing, the look-ahead point lies behind the vehicle.
    if (reverse != 0) k = -k;
    const float ahead[3] = {p[0] + d[0] * k, p[1], p[2] + d[2] * k};
    float limit[3];
    // The flip already counts for the throttle set below, so the vehicle leaves an obstacle in the
    // same update.
    if (hooks->limit_path(self, ahead, limit)) reverse = reverse != 0 ? 0 : 1;
    c->set_throttle(a < 0.5f ? 0.0f : (reverse != 0 ? -throttle : throttle));
}

// ---- Orbit and veer.

OrbitState::OrbitState(Frame* f, Behaviour* b) : SteeringState(f, b) {
    if (Brain* brain = brain_of(frame)) throttle = std::min(brain->params.circle_throttle, brain->speed);
}

void OrbitState::steer(bool look_ahead) {
    const EntityHandle target = common_start(frame, true);
    if (target == 0) return;
    Brain* brain = brain_of(frame);
    BrainControls* c = brain->controls;
    BrainHooks* hooks = brain_hooks();
    const EntityHandle self = c->vehicle();
    const float radius = brain->params.circle_radius;
    float p[3];
    float h[3];
    float u[3];
    float l = 0.0f;
    place_against_target(self, target, p, h, u, l);
    // At the radius f is 0 and the course is a pure tangent, whose side sign chooses. With a
    // radius of 50, a distance of 75 gives 0.5 and bends the course inwards, while 25 gives -0.5
    // and bends it outwards.
    const float f = (l - radius) / radius;
    float d[3] = {f * u[0] + sign * u[2], 0.0f, f * u[2] - sign * u[0]};
    unit_flat(d);
    bool limited = false;
    if (look_ahead) {
        const float k = std::max(stopping_reach(self, throttle), 10.0f);
        const float ahead[3] = {p[0] + d[0] * k, p[1], p[2] + d[2] * k};
        float limit[3];
        limited = hooks->limit_path(self, ahead, limit);
        // The new side takes effect in the next update, since d is already built; until then the
        // vehicle turns on without throttle.
        if (limited) sign = -sign;
    }
    float a = 0.0f;
    float cross = 0.0f;
    turn = turn_toward(h, d, a, cross, turn, default_turn_limits());
    c->set_throttle(!limited && a >= 0.5f ? throttle : 0.0f);
    c->set_turn(turn);
}

void OrbitState::update(float) {
    steer(true);
}

// The same course as the orbit but without the look-ahead, so a limited path neither stops the
// vehicle nor changes its side.
void VeerState::update(float) {
    steer(false);
}

}  // namespace korv3::ai
