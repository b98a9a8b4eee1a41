// The repair order: a lancemate mech drives to a staging point off the field
// base's repair point, onto the point, waits for a field base to make contact
// and stands shut down while it is repaired.
#include <cfloat>
#include <cmath>
#include <numbers>

#include "draxel/switches/switches.h"
#include "korv3/ai/ai_nets.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/states.h"
#include "korv3/ai/turning.h"

namespace korv3::ai {

namespace {

// How far out from the repair point the approach stages.
constexpr float kStagingDistance = 40.0f;
// Counted in mission time from the shutdown; once it has passed, the order ends.
constexpr float kRepairSeconds = 30.0f;
// A mech pushed farther than this off the repair point is no longer repaired.
constexpr float kRepairReach = 12.0f;

// Zero stands for no vehicle; make_state and repair_order both test for it.
EntityHandle vehicle_of(Frame* frame) {
    BrainControls* c = controls_of(frame);
    return c != nullptr ? c->vehicle() : 0;
}

void hold_still(BrainControls* c) {
    c->set_turn(0.0f);
    c->set_throttle(0.0f);
}

}  // namespace

RepairBehaviour::RepairBehaviour(std::uint32_t flag_word, float number)
    : Behaviour(kRepairKind), flags(flag_word), value(number) {}

// A state is made even when there is no point to drive to. The null passed on then keeps the
// constructor from setting up a staging point and entering phase 1.
std::unique_ptr<BehaviourState> RepairBehaviour::make_state(Frame& frame) {
    BrainHooks* hooks = brain_hooks();
    const EntityHandle self = vehicle_of(&frame);
    float point[3] = {0.0f, 0.0f, 0.0f};
    const bool has_point = self != 0 && hooks->has_field_base_net() && hooks->mech_handle(self) != 0 &&
                           hooks->field_base_position(point);
    return std::make_unique<RepairState>(&frame, *this, has_point ? point : nullptr);
}

// Only bit 0 of the flags is carried over. `runs` points at the state's own copy, because the
// behaviour handed in may be a local, as it is in repair_order.
RepairState::RepairState(Frame* f, const RepairBehaviour& b, const float* point)
    : BehaviourState(f, nullptr), own_behaviour(b.flags & 1u, b.value) {
    runs = &own_behaviour;
    if (point == nullptr) return;
    for (int i = 0; i < 3; ++i) repair_point[i] = point[i];
    repair_point_ref = repair_point;
    float p[3] = {0.0f, 0.0f, 0.0f};
    brain_hooks()->position(vehicle_of(frame), p);
    // Staged on one of three sides of the point, 120 degrees apart: the one
    // nearest the mech's way in.
    constexpr double kThird = 2.0 * std::numbers::pi / 3.0;
    // The bearing from mech to point, zero along +z, rounded to the nearest multiple of 120
    // degrees. With the point at the origin and the mech at x = 100, it is -90, which rounds to
    // -120 and stages at about (34.6, 20) in x and z.
    const double a = std::atan2(static_cast<double>(point[0]) - p[0], static_cast<double>(point[2]) - p[2]);
    const double side = std::floor(a / kThird + 0.5) * kThird;
    staging_point[0] = point[0] - kStagingDistance * static_cast<float>(std::sin(side));
    staging_point[1] = point[1];
    staging_point[2] = point[2] - kStagingDistance * static_cast<float>(std::cos(side));
    phase = 1;
}

// Undoes just what the phase reached has changed: avoidance is off from phase 4 on, and the mech
// is shut down in phase 7. The brain is tested because it may be absent here.
RepairState::~RepairState() {
    if (phase < 4 || phase > 7) return;
    if (phase == 7) {
        BrainHooks* hooks = brain_hooks();
        hooks->set_shut_down(hooks->mech_handle(vehicle_of(frame)), 0);
        if (Brain* brain = brain_of(frame)) brain->repairing = 0;
    }
    if (Brain* brain = brain_of(frame)) brain->params.avoid_on = avoid_was != 0 ? 1 : 0;
}

void RepairState::start_lane(const float position[3], const float to[3]) {
    Brain* brain = brain_of(frame);
    BrainHooks* hooks = brain_hooks();
    const EntityHandle self = vehicle_of(frame);
    for (int i = 0; i < 3; ++i) brain->lane_from[i] = position[i];
    const float v = hooks->speed_for_throttle(self, brain->speed);
    brain->lane.start(brain->lane_from, to, v, self);
    // stop_scale is the reciprocal of stop_distance, and the two must change together, as they do
    // between phases 4 and 5.
    stop_distance = static_cast<float>(hooks->throttle_for_speed(self, v));
    stop_scale = 1.0f / stop_distance;
}

// True while the lane still needs driving. The along and lateral errors are added: 3 and 2 against
// a stop distance of 4 keep it steering. On false the controls keep their last values, so the
// caller has to start another lane or hold the mech still.
bool RepairState::steer(const float position[3], const float heading[3]) {
    Brain* brain = brain_of(frame);
    BrainControls* c = controls_of(frame);
    Lane& lane = brain->lane;
    const float errors[2] = {std::abs(lane.along_error), std::abs(lane.lateral_error)};
    const float e = errors[0] + errors[1];
    if (!(lane.carrot > lane.end || e > stop_distance)) return false;
    const LaneSteer s = lane.steer(c->vehicle(), position, heading, errors, e, stop_distance * 0.5f, stop_scale,
                                   0.04f, 0.04f, c->turn(), brain->speed);
    c->set_turn(s.turn);
    c->set_throttle(s.throttle);
    return true;
}

// The counterpart of the shutdown step in update, which returns straight after calling this.
void RepairState::end_repair() {
    BrainHooks* hooks = brain_hooks();
    Brain* brain = brain_of(frame);
    hooks->set_shut_down(hooks->mech_handle(vehicle_of(frame)), 0);
    brain->repairing = 0;
    brain->params.avoid_on = avoid_was != 0 ? 1 : 0;
    // Restored here: the destructor has nothing left to undo.
    phase = 0;
    frame->finish();
}

// Phases fall through, so one update can pass several of them; `phase` is stored only where the
// update stops. A mech that has reached the staging point gets its next lane and its first phase 4
// steering in the same call.
void RepairState::update(float dt) {
    Brain* brain = brain_of(frame);
    BrainControls* c = controls_of(frame);
    if (brain == nullptr || c == nullptr) return;
    BrainHooks* hooks = brain_hooks();
    const EntityHandle self = c->vehicle();
    float p[3];
    float h[3];
    hooks->position(self, p);
    heading_of(self, h);
    // `phase` is still the one the previous update ended in, so the check starts one update after
    // lane driving does.
    if (phase >= 3 && phase <= 5) {
        const char* name = brain->params.pilot ? brain->params.pilot->c_str() : nullptr;
        notice.check(self, name, p, repair_point_ref, dt);
    }
    bool late = false;
    switch (phase) {
        case 0:
            frame->finish();
            return;
        case 1:
        case 2:
            if (hooks->limit_path(self, staging_point, limit_point)) {
                FlatDirection to;
                flat_direction(p, limit_point, to);
                const float d[3] = {to.x, 0.0f, to.z};
                float dot = 0.0f;
                float cross = 0.0f;
                c->set_turn(turn_toward(h, d, dot, cross, c->turn(), default_turn_limits()));
                // 0.7071 is the cosine of 45 degrees: a mech facing farther than that from the
                // limit point gets no throttle and only turns.
                c->set_throttle(dot > 0.70710677f ? brain->speed : 0.0f);
                phase = 2;
                return;
            }
            // Tried anew on each update of phases 1 and 2; when no approach point comes back, the
            // plain lane below takes over.
            if (korv3::mfb_regroup_switch() && smart_paths(self)) {
                nav::Point next;
                if (nav::approach_point(follower, {p[0], p[1], p[2]},
                                        {staging_point[0], staging_point[1], staging_point[2]}, false, 0.0f, dt,
                                        next, 0)) {
                    const float at[3] = {next.x, next.y, next.z};
                    creep_toward(*brain, self, p, at, creep_turn);
                    phase = 2;
                    return;
                }
            }
            // Started once: later updates enter at phase 3, below this line, and keep following
            // the same lane.
            start_lane(p, staging_point);
            [[fallthrough]];
        case 3:
            if (steer(p, h)) {
                phase = 3;
                return;
            }
            // At the staging point: from here on the avoidance would push the
            // mech off the repair point.
            avoid_was = brain->params.avoid_on == 1 ? 1 : 0;
            brain->params.avoid_on = 0;
            start_lane(p, repair_point);
            [[fallthrough]];
        case 4:
            if (steer(p, h)) {
                phase = 4;
                return;
            }
            // Phase 5 drives the same lane to a tighter stop: a distance of 8 becomes 2 and its
            // scale goes from 0.125 to 0.5.
            stop_distance *= 0.25f;
            stop_scale *= 4.0f;
            [[fallthrough]];
        case 5:
            if (steer(p, h)) {
                phase = 5;
                return;
            }
            hold_still(c);
            [[fallthrough]];
        case 6:
            // Waits only while bases are called and none has docked. With none called it goes on,
            // and the repair test below ends the order in this same update.
            if (hooks->field_bases_called() && !hooks->field_base_docked()) {
                phase = 6;
                return;
            }
            hold_still(c);
            hooks->set_shut_down(hooks->mech_handle(self), 1);
            brain->repairing = 1;
            deadline = hooks->mission_time() + kRepairSeconds;
            break;
        default: {
            const float dx = p[0] - repair_point[0];
            const float dz = p[2] - repair_point[2];
            // The distance is flat; height doesn't count.
            late = hooks->mission_time() > deadline || std::sqrt(dx * dx + dz * dz) > kRepairReach;
            break;
        }
    }
    // The repair test.
    if (!hooks->field_bases_called() || !hooks->field_base_docked() || !hooks->is_shut_down(self) || late) {
        end_repair();
        return;
    }
    hold_still(c);
    phase = 7;
}

bool Brain::repair_order(void*) {
    BrainHooks* hooks = brain_hooks();
    const EntityHandle self = controls != nullptr ? controls->vehicle() : 0;
    const std::int32_t up = hooks->field_bases_up();
    RepairBehaviour repair;
    if (up <= 0) return false;
    // Looks at the top state only.
    if (korv3::fixes_switch() && dynamic_cast<RepairState*>(top_state()) != nullptr) {
        // Already on the way: a second order stacks no second repair.
        static_cast<void>(hooks->field_base_take_mech(self));
        return true;
    }
    if (!hooks->field_base_take_mech(self)) return false;
    if (top() == nullptr || !hooks->has_field_base_net()) return false;
    float point[3] = {0.0f, 0.0f, 0.0f};
    // These are the conditions make_state tests too, so a state is pushed only when it can be
    // given a repair point.
    if (self == 0 || !hooks->field_base_position(point) || hooks->mech_handle(self) == 0) return false;
    return push_behaviour_here(&repair);
}

}  // namespace korv3::ai
