// Link weights, the link choice at a node, and the node states that drive a
// vehicle along the brain's lane to a node and then choose where to go on:
// forward, backing up, or to a field-base deploy point.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/states.h"
#include "korv3/ai/turning.h"
#include "korv3/ai/valve.h"

namespace korv3::ai {

namespace {

// A node state waits this long before it weighs its links again.
constexpr float kRetrySeconds = 5.0f;

// A brain without controls gives handle 0, so the hooks called with the result see 0 as the
// vehicle.
EntityHandle self_of(Brain& brain) {
    return brain.controls != nullptr ? brain.controls->vehicle() : 0;
}

}  // namespace

// Fills a flat heading: the hook writes x and z and the height part is zeroed. The node states and
// link weights use the result as the way the vehicle faces.
void heading_of(EntityHandle self, float out[3]) {
    out[1] = 0.0f;
    brain_hooks()->ground_position(self, &out[0], &out[2]);
}

namespace {

// A step with nothing after it weighs 0, and choose_link takes that as a link that cannot be
// followed.
float next_weight(Behaviour* next, Brain& brain, Behaviour* node, AimRecord& aim) {
    return next != nullptr ? next->link_weight(brain, node, aim) : 0.0f;
}

// Asks the hook afresh on each call, so a weight reflects the vehicle's facts at the moment of the
// choice.
VehicleFacts facts_of(Brain& brain) {
    VehicleFacts facts;
    brain_hooks()->describe(self_of(brain), &facts);
    return facts;
}

}  // namespace

// ---- Aiming and link weights.

void AimRecord::aim(const float target[3], const float fallback_heading[2]) {
    // The aim is worked out on the ground plane, so height plays no part in the distance or the
    // direction.
    direction[0] = target[0] - origin[0];
    direction[1] = 0.0f;
    direction[2] = target[2] - origin[2];
    distance = std::sqrt(direction[0] * direction[0] + direction[2] * direction[2]);
    // Coincident points would divide by zero here; the short-distance case below gives them a
    // direction instead.
    if (distance != 0.0f) {
        direction[0] /= distance;
        direction[2] /= distance;
    }
    state = 0.0f;
    // A target less than about one unit away gives no dependable direction, so the heading passed
    // in replaces it, or +z when that heading is zero too.
    if (distance >= 0.99999997f) return;
    const float hx = fallback_heading[0];
    const float hz = fallback_heading[1];
    const float l = std::sqrt(hx * hx + hz * hz);
    if (l != 0.0f) {
        direction[0] = hx / l;
        direction[2] = hz / l;
    } else {
        direction[0] = 0.0f;
        direction[2] = 1.0f;
    }
    direction[1] = 0.0f;
    // The origin is moved to lie behind the target along the new direction, at least 0.1 away.
    // With target (10, 0, 5), distance 0.5 and heading (0, 1), the direction is +z and the origin
    // becomes (10, 0, 4.5).
    if (distance < 0.1f) distance = 0.1f;
    for (int k = 0; k < 3; ++k) origin[k] = target[k] - direction[k] * distance;
}

// The base case that a chain of steps ends in: a behaviour with a position gets the fixed node
// weight, one without gets 0. It also fills the aim, whose direction choose_link reads straight
// after the call, so an override that returns a positive weight must see that the aim is filled.
float Behaviour::link_weight(Brain& brain, Behaviour*, AimRecord& aim) {
    float place[3];
    if (!position(place)) return 0.0f;
    float heading[3];
    heading_of(self_of(brain), heading);
    const float flat[2] = {heading[0], heading[2]};
    aim.aim(place, flat);
    return kNodeLinkWeight;
}

// A plain step adds no test of its own; both the weight and the aim come from what follows it.
float Step::link_weight(Brain& brain, Behaviour* node, AimRecord& aim) {
    return next_weight(next, brain, node, aim);
}

// Open only while the valve holds the expected value; a missing valve counts as closed. The
// truncation drops fractions, so a following weight of 0.8 becomes 0 and closes the link.
float ValveStep::link_weight(Brain& brain, Behaviour* node, AimRecord& aim) {
    if (valve == nullptr || valve->value() != expected) return 0.0f;
    return std::trunc(next_weight(next, brain, node, aim));
}

// The jump kind needs a positive count in the vehicle's facts; the other kinds pass the weight
// through untested.
float ValueStep::link_weight(Brain& brain, Behaviour* node, AimRecord& aim) {
    if (kind == kJumpKind) {
        const VehicleFacts facts = facts_of(brain);
        if (!(facts.count > 0)) return 0.0f;
    }
    return next_weight(next, brain, node, aim);
}

// The vehicle's name must equal the gate's name exactly, including case. A gate with no name set,
// or a vehicle without one, closes the link.
float GateStep::link_weight(Brain& brain, Behaviour* node, AimRecord& aim) {
    const VehicleFacts facts = facts_of(brain);
    if (has_name == 0 || facts.name == nullptr || std::strcmp(facts.name, gate.c_str()) != 0) return 0.0f;
    return next_weight(next, brain, node, aim);
}

// The condition is evaluated with two null arguments, so it has to give its answer without them.
// The weight is truncated as in ValveStep.
float UnionStep::link_weight(Brain& brain, Behaviour* node, AimRecord& aim) {
    if (!condition(nullptr, nullptr)) return 0.0f;
    return std::trunc(next_weight(next, brain, node, aim));
}

// ---- The link choice.

Behaviour* choose_link(Brain& brain, Behaviour* node, const float heading[2], std::vector<float>* buffer) {
    // Picks the link to follow out of a node, or null when none can be followed. A route decides
    // first; otherwise the choice is random, weighted by each link's own weight and by how well it
    // continues the given heading.
    BrainHooks* hooks = brain_hooks();
    if (node == nullptr) return nullptr;
    // When the route has no answer for this node, the weighted choice below still runs.
    if (brain.route != nullptr) {
        if (Behaviour* routed = hooks->path_advance(&brain, node)) return routed;
    }
    const std::int32_t n = node->link_count();
    AimRecord aim;
    // Directions are measured from the node, not from the vehicle, which may have stopped a little
    // off it.
    node->position_or_default(aim.origin);
    std::vector<float> local;
    // A caller's buffer receives the running sums; assign clears what it held and sizes it to the
    // link count, with a negative count taken as 0.
    std::vector<float>& sums = buffer != nullptr ? *buffer : local;
    sums.assign(static_cast<std::size_t>(std::max(n, 0)), 0.0f);
    Behaviour* none = null_behaviour();
    // With a single link neither heading nor chance matters: a positive weight is enough, even if
    // the link leads straight back.
    if (n == 1) {
        Behaviour* only = node->link(0);
        if (only != nullptr && only != none && only->link_weight(brain, node, aim) > 0.0f) return only;
        return nullptr;
    }
    float sum = 0.0f;
    std::int32_t counted = 0;
    Behaviour* last = nullptr;
    std::vector<bool> gave(sums.size(), false);
    for (std::int32_t i = 0; i < n; ++i) {
        Behaviour* link = node->link(i);
        if (link != nullptr && link != none) {
            const float w = link->link_weight(brain, node, aim);
            if (w > 0.0f) {
                // The cosine between heading and link direction scales the weight from 1.0
                // straight ahead, through 0.505 sideways, down to 0.01 straight back. Turning
                // round thus stays possible but rare: of two equal links, one ahead and one
                // behind, the one behind is taken about once in a hundred.
                const float ahead = aim.direction[0] * heading[0] + aim.direction[2] * heading[1];
                const float g = w * ((ahead + 1.0f) * 0.495f + 0.01f);
                sum += g;
                if (g != 0.0f && !std::isnan(g)) {
                    ++counted;
                    last = link;
                    gave[static_cast<std::size_t>(i)] = true;
                }
            }
        }
        // Written for unusable links too, which repeat the sum before them, so that sums and links
        // share one index.
        sums[static_cast<std::size_t>(i)] = sum;
    }
    if (counted == 0) return nullptr;
    // A lone usable link is returned without drawing a random number.
    if (counted == 1) return last;
    // The factor is about 1/32767, so draws from 0 to 32767 would spread r over 0 to the full sum.
    const float r = sum * static_cast<float>(hooks->random()) * 0.000030518509f;
    // The first usable link whose running sum reaches r wins. With sums 1.0, 1.0 and 1.505, where
    // the second link is unusable, r = 1.2 picks the third. Without the gave test, r = 0 could
    // return an unusable first link.
    for (std::int32_t i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (gave[k] && sums[k] >= r) return node->link(i);
    }
    // Reached when rounding leaves r just above the final sum.
    return last;
}

// ---- Node states.

const TurnLimits& fine_turn_limits() {
    // Built on the first call and kept for the program's life, so DeployState::update may hold a
    // pointer to it.
    static const TurnLimits limits{0.9998477f, 0.0174524f, 1.2f, 0.1f};
    return limits;
}

// Starts the lane from the place the previous arrival left in lane_from to this state's node.
// Without a brain the lane and the stopping values are left unset.
NodeState::NodeState(Frame* f, Behaviour* b) : StepState(f, b) {
    BrainHooks* hooks = brain_hooks();
    Brain* brain = brain_of(frame);
    if (brain == nullptr) return;
    const EntityHandle self = self_of(*brain);
    const float v = hooks->speed_for_throttle(self, brain->speed);
    float to[3] = {0.0f, 0.0f, 0.0f};
    if (runs != nullptr) runs->position_or_default(to);
    brain->lane.start(brain->lane_from, to, v, self);
    // The speed is turned back into a throttle value, and that number serves as the error allowed
    // at the lane's end; stop_scale is its reciprocal.
    stop_distance = static_cast<float>(hooks->throttle_for_speed(self, v));
    stop_scale = 1.0f / stop_distance;
    phase = 0;
}

// Goes back to the first phase and halts the vehicle, but leaves the lane as it is, so travel goes
// on along the same lane.
void NodeState::resume() {
    phase = 0;
    if (BrainControls* c = controls_of(frame)) c->stop();
}

// Clears the state's own copies as well as the controls, because later phases send the stored
// values again.
void NodeState::stop_inputs() {
    turn = throttle = 0.0f;
    if (BrainControls* c = controls_of(frame)) {
        c->set_turn(0.0f);
        c->set_throttle(0.0f);
    }
}

// Steers one frame along the lane. Returns true while the vehicle is still under way and false
// once the lane is done. A missing brain or controls also gives true, so that the caller does not
// take it for an arrival.
bool NodeState::travel(const float position[3], const float heading[3], float stop, float scale) {
    Brain* brain = brain_of(frame);
    BrainControls* c = controls_of(frame);
    if (brain == nullptr || c == nullptr) return true;
    Lane& lane = brain->lane;
    const float errors[2] = {std::abs(lane.along_error), std::abs(lane.lateral_error)};
    const float e = errors[0] + errors[1];
    // The lane is done only when the carrot has reached the end and the summed error is within
    // stop_distance. With errors 3 and 2 against a stop_distance of 4, the vehicle drives on even
    // though the carrot is at the end.
    if (!(lane.carrot > lane.end || e > stop_distance)) return false;
    const LaneSteer s = lane.steer(c->vehicle(), position, heading, errors, e, stop, scale, 0.04f, 0.04f,
                                   c->turn(), brain->speed);
    turn = s.turn;
    throttle = s.throttle;
    c->set_turn(turn);
    c->set_throttle(throttle);
    phase = 1;
    return true;
}

// Chooses the next link and hands over to it, returning true on success. On failure the state
// parks in wait_phase, whose update must call this again with retrying set; that call waits for
// retry_time before weighing the links.
bool NodeState::arrive(std::int32_t wait_phase, bool retrying, bool deploy_variant) {
    Brain* brain = brain_of(frame);
    if (brain == nullptr) return false;
    const float now = brain_hooks()->mission_time();
    // The lane's direction points against the travel, so it is negated to give choose_link the
    // heading of arrival.
    const float heading[2] = {-brain->lane.direction[0], -brain->lane.direction[1]};
    Behaviour* chosen = nullptr;
    if (!retrying) {
        chosen = choose_link(*brain, runs, heading, nullptr);
        if (chosen == nullptr) {
            stop_inputs();
            retry_time = now + kRetrySeconds;
        }
    }
    if (chosen == nullptr) {
        // A deploy with a route does not sit out the wait: it chooses again in the same call and
        // on each later retry.
        const bool at_once = deploy_variant && brain->route != nullptr;
        if (retry_time > now && !at_once) {
            phase = wait_phase;
            return false;
        }
        chosen = choose_link(*brain, runs, heading, nullptr);
        if (chosen == nullptr) {
            stop_inputs();
            retry_time = now + kRetrySeconds;
            phase = wait_phase;
            return false;
        }
    }
    // Must come before the hand-over, since a NodeState's constructor starts its lane from
    // lane_from. No member is touched after the hand-over.
    if (runs != nullptr) runs->position_or_default(brain->lane_from);
    hand_over(frame, chosen, false);
    return true;
}

// Phases 0 and 1 drive the lane; phase 2 waits at the node for a link that can be followed.
void NodeState::update(float) {
    Brain* brain = brain_of(frame);
    if (brain == nullptr || brain->controls == nullptr) return;
    const EntityHandle self = self_of(*brain);
    float p[3] = {0.0f, 0.0f, 0.0f};
    brain_hooks()->position(self, p);
    float h[3];
    heading_of(self, h);
    if (phase == 0 || phase == 1) {
        if (!travel(p, h, stop_distance * 0.5f, stop_scale)) arrive(2, false);
    } else if (phase == 2) {
        arrive(2, true);
    }
}

// Drives the lane in reverse. Phase 0 turns the tail toward the node, phase 1 backs along the
// lane, phase 2 turns to face the travel direction again, and phase 3 waits for a link.
void BackupState::update(float) {
    Brain* brain = brain_of(frame);
    BrainControls* c = controls_of(frame);
    if (brain == nullptr || c == nullptr) return;
    const EntityHandle self = c->vehicle();
    float p[3] = {0.0f, 0.0f, 0.0f};
    brain_hooks()->position(self, p);
    float h[3];
    heading_of(self, h);
    const Lane& lane = brain->lane;
    const float l[3] = {lane.direction[0], 0.0f, lane.direction[1]};
    float dot = 0.0f;
    float cross = 0.0f;
    if (phase == 0) {
        turn = turn_toward(h, l, dot, cross, c->turn(), default_turn_limits());
        // A cosine of 0.9 is about 26 degrees; once within that, backing starts in this same frame
        // and the lane steering corrects the rest.
        if (dot < 0.9f) {
            c->set_turn(turn);
            return;
        }
        phase = 1;
    }
    if (phase == 1) {
        // The steering is given the reversed heading, as if the vehicle drove forward, and the
        // throttle it returns is negated below. The two go together: changing one alone would
        // drive the vehicle away from the node.
        const float back[3] = {-h[0], 0.0f, -h[2]};
        const float errors[2] = {std::abs(lane.along_error), std::abs(lane.lateral_error)};
        const float e = errors[0] + errors[1];
        if (lane.carrot > lane.end || e > stop_distance) {
            const LaneSteer s = lane.steer(self, p, back, errors, e, stop_distance * 0.5f, stop_scale, 0.04f,
                                           0.04f, c->turn(), brain->speed);
            turn = s.turn;
            throttle = s.throttle;
            c->set_turn(turn);
            c->set_throttle(-throttle);
            phase = 1;
            return;
        }
        // The throttle is cut but the last turn stays applied; turning round starts with the next
        // update.
        throttle = 0.0f;
        c->set_throttle(0.0f);
        c->set_turn(turn);
        phase = 2;
        return;
    }
    if (phase == 2) {
        const float forward[3] = {-l[0], 0.0f, -l[2]};
        turn = turn_toward(h, forward, dot, cross, c->turn(), default_turn_limits());
        if (dot >= 0.9f) {
            arrive(3, false);
            return;
        }
        c->set_turn(turn);
        return;
    }
    if (phase == 3) arrive(3, true);
}

// deploy_check goes on with a deploy only while this valve is 1, so setting it to 0 makes waiting
// deploy states move on.
void deploy_valve_reset() {
    if (Valve* v = valve_get(kDeployValveName)) v->set(0);
}

// ---- The deploy state. The deploy node's first valve and flag ask for the
// deploy; its second valve and value tell that it happened.

void DeployState::update(float dt) {
    // Phases run in order: 0 and 1 travel, 2 closes in, 3 waits for the vehicle to settle, 4 turns
    // to the deploy heading, 41 creeps onto the spot, 42 and 5 ask for the deploy and wait for it,
    // 6 waits for a link. Several can pass in one frame.
    Brain* brain = brain_of(frame);
    BrainControls* c = controls_of(frame);
    auto* node = dynamic_cast<DeployNode*>(runs);
    if (brain == nullptr || c == nullptr || node == nullptr) return;
    BrainHooks* hooks = brain_hooks();
    const EntityHandle self = c->vehicle();
    float p[3] = {0.0f, 0.0f, 0.0f};
    hooks->position(self, p);
    float h[3];
    heading_of(self, h);
    Lane& lane = brain->lane;
    const TurnLimits* limits = &default_turn_limits();
    if (phase == 0 || phase == 1) {
        if (travel(p, h, stop_distance * 0.5f, stop_scale)) return;
        // Avoidance stays off for the final approach and the deploy; deploy_check turns it on
        // again before leaving.
        brain->params.avoid_on = 0;
        stop_distance = 1.0f;  // the creep factor from here on
        phase = 2;
    }
    if (phase == 2) {
        const float errors[2] = {std::abs(lane.along_error), std::abs(lane.lateral_error)};
        const float e = errors[0] + errors[1];
        // stop_distance is 1.0 by now, so the summed error must come within one unit, tighter than
        // the travel phase asks unless its own value was smaller.
        if (e > stop_distance) {
            const LaneSteer s = lane.steer(self, p, h, errors, e, stop_distance * 0.5f, stop_scale, 0.04f,
                                           0.04f, c->turn(), brain->speed);
            turn = s.turn;
            throttle = s.throttle;
            c->set_turn(turn);
            c->set_throttle(throttle);
            phase = 2;
            return;
        }
        turn = throttle = 0.0f;
        phase = 3;
    }
    if (phase == 3) {
        // Turning waits until the vertical push, in either direction, has died down to 0.1.
        if (std::abs(hooks->push_y(self)) > 0.1f) {
            c->set_throttle(0.0f);
            c->set_turn(0.0f);
            phase = 3;
            return;
        }
        float at[3] = {0.0f, 0.0f, 0.0f};
        node->position_or_default(at);
        float target[3] = {at[0], at[1], at[2]};
        // A deploy node without a target faces where the vehicle stands.
        if (node->deploy_target != nullptr) node->deploy_target->position_or_default(target);
        // The lane is restarted from node to deploy target just to obtain its direction, which
        // becomes the wanted heading.
        lane.start(at, target, hooks->speed_for_throttle(self, brain->speed), self);
        wanted_heading[0] = lane.direction[0];
        wanted_heading[1] = 0.0f;
        wanted_heading[2] = lane.direction[1];
        limits = &fine_turn_limits();
        phase = 4;
    }
    if (phase == 4) {
        float dot = 0.0f;
        float cross = 0.0f;
        turn = turn_toward(h, wanted_heading, dot, cross, c->turn(), *limits);
        // A turn of exactly 0 from turn_toward is the sign that the heading is reached.
        if (turn != 0.0f) {
            c->set_throttle(throttle);
            c->set_turn(turn);
            phase = 4;
            return;
        }
        // From now on stop_distance is the creep rate, so phase 41 moves at the same half unit per
        // unit of dt as this first step.
        stop_distance = 0.5f;
        creep(dt * 0.5f);
        return;
    }
    switch (phase) {
        case 41:
            creep(dt * stop_distance);
            break;
        case 5:
            deploy_check(false);
            break;
        case 42:
            deploy_check(true);
            break;
        case 6:
            arrive(6, true, true);
            break;
        default:
            break;
    }
}

// Moves the vehicle straight toward the node by placing it, without the controls, since steering
// cannot settle it exactly on the spot. Needs a DeployNode and live controls, which update has
// checked.
void DeployState::creep(float step) {
    BrainHooks* hooks = brain_hooks();
    auto* node = dynamic_cast<DeployNode*>(runs);
    const EntityHandle self = controls_of(frame)->vehicle();
    float at[3] = {0.0f, 0.0f, 0.0f};
    node->position_or_default(at);
    float target[3] = {at[0], at[1], at[2]};
    if (node->deploy_target != nullptr) node->deploy_target->position_or_default(target);
    float s[3] = {0.0f, 0.0f, 0.0f};
    hooks->position(self, s);
    FlatDirection flat;
    flat_direction(s, at, flat);
    const float e = flat.distance;
    const float angle = std::atan2(-(at[0] - target[0]), -(at[2] - target[2]));
    // Also catches a distance of 0, which the division below could not take.
    if (step >= e) {
        hooks->place(self, at, angle);
        deploy_check(true);
        return;
    }
    float moved[3];
    // With 2 units left and a step of 0.01, the vehicle covers 0.005 of the way, in height as well
    // as on the ground.
    for (int k = 0; k < 3; ++k) moved[k] = s[k] + (at[k] - s[k]) * (step / e);
    hooks->place(self, moved, std::atan2(-(at[0] - target[0]), -(at[2] - target[2])));
    phase = 41;
}

// Ends the deploy or keeps it waiting. With asking set it also raises the request through the
// node's first valve; without, it just watches for the result.
void DeployState::deploy_check(bool asking) {
    Brain* brain = brain_of(frame);
    BrainControls* c = controls_of(frame);
    auto* node = dynamic_cast<DeployNode*>(runs);
    Valve* global = valve_find(kDeployValveName);
    const std::int32_t done = node->second_valve != nullptr ? node->second_valve->value() : 0;
    // A missing second valve reads as 0, so a node whose value is 0 then counts as deployed
    // already.
    if (global == nullptr || global->value() != 1 || done == node->value) {
        brain->params.avoid_on = 1;
        arrive(6, false, true);
        return;
    }
    std::int32_t next_phase = 5;
    if (asking) {
        const std::int32_t wanted = node->flag;
        const std::int32_t held = node->first_valve != nullptr ? node->first_valve->value() : 0;
        // The request has to be a change of the valve. With flag 1, a valve already at 1 keeps the
        // state in phase 42, looking again next frame; once it reads 0 it is set to 1 and phase 5
        // waits for the result.
        if (held != wanted) {
            if (node->first_valve != nullptr) node->first_valve->set(wanted);
        } else {
            next_phase = 42;
        }
    }
    float h[3];
    heading_of(c->vehicle(), h);
    float dot = 0.0f;
    float cross = 0.0f;
    // The heading is held with the fine limits for as long as the wait lasts.
    turn = turn_toward(h, wanted_heading, dot, cross, c->turn(), fine_turn_limits());
    c->set_turn(turn);
    phase = next_phase;
}

}  // namespace korv3::ai
