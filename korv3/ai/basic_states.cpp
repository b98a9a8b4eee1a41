// The running states of the simple steps of AI nets: hold, wait, jump, sound,
// gate and valve passes, speed, valve assignment, scans, the field-base wait,
// and the two states that choose where a net is entered.
#include <cfloat>
#include <cmath>

#include "korv3/ai/ai_nets.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/states.h"
#include "korv3/ai/turning.h"
#include "korv3/ai/valve.h"

namespace korv3::ai {

namespace {

// A frame without controls gives handle 0, which the net-entering states below treat as having no
// vehicle.
EntityHandle self_of(Frame* frame) {
    BrainControls* c = controls_of(frame);
    return c != nullptr ? c->vehicle() : 0;
}

// Only steps have a single successor. A node is not a Step and gives null here, because its way on
// has to be chosen among several links.
Behaviour* next_of(Behaviour* b) {
    auto* step = dynamic_cast<Step*>(b);
    return step != nullptr ? step->next : nullptr;
}

// The next behaviour, or the route plan's answer when there is one.
Behaviour* routed_next(Frame* frame, Behaviour* b) {
    if (Behaviour* routed = brain_hooks()->path_advance(brain_of(frame), b)) return routed;
    return next_of(b);
}

// The place of a behaviour: its own position, else that of the steps after
// it (a step's chain ends at a node).
bool place_of(Behaviour* b, float out[3]) {
    // The guard ends the walk after 256 behaviours, so a ring of steps without a node cannot hang
    // the update. When false is returned after such a walk, no behaviour in it offered a place.
    for (int guard = 0; b != nullptr && guard < 256; ++guard) {
        if (b->position(out)) return true;
        b = next_of(b);
    }
    return false;
}

}  // namespace

// Nothing is handed over here, so the vehicle stays in this state until something outside the
// state changes it.
void HoldState::update(float) {}

void SoundState::update(float) {
    auto* step = dynamic_cast<SoundStep*>(runs);
    if (step != nullptr && step->sound != nullptr) {
        float p[3] = {0.0f, 0.0f, 0.0f};
        brain_hooks()->position(self_of(frame), p);
        brain_hooks()->play_sound_at(static_cast<qsnd::Playable*>(step->sound), p, 1.0f);
    }
    hand_over(frame, next_of(runs), true);
}

// The gate's test is made when the links are weighed.
void GateState::update(float) {
    hand_over(frame, next_of(runs), true);
}

// Unlike the sound, gate, speed and scan states, this one asks the route plan first, so a planned
// route can overrule the step's own successor.
void PassState::update(float) {
    hand_over(frame, routed_next(frame, runs), true);
}

void AssignState::update(float) {
    auto* step = dynamic_cast<AssignStep*>(runs);
    // The valve is set before the successor is looked up, so a route choice or link condition that
    // reads it already sees the new value.
    if (step != nullptr && step->valve != nullptr) step->valve->set(step->value);
    hand_over(frame, routed_next(frame, runs), true);
}

void SpeedState::update(float) {
    auto* step = dynamic_cast<ValueStep*>(runs);
    Brain* brain = brain_of(frame);
    // The speed stays on the brain after this step has ended; a later jump reads it as the
    // throttle for its top speed.
    if (step != nullptr && brain != nullptr) brain->speed = step->value;
    hand_over(frame, next_of(runs), true);
}

void WaitState::update(float) {
    auto* step = dynamic_cast<ValueStep*>(runs);
    const float value = step != nullptr ? step->value : 0.0f;
    const float now = brain_hooks()->mission_time();
    // In mode 0 the value is a duration, otherwise a point on the mission clock. With started at
    // 12 and value 5, mode 0 leaves at the first update after 17, the other mode at the first
    // update after 5. A time exactly on the limit still waits.
    if (until_mode == 0 ? now <= started + value : now <= value) return;
    hand_over(frame, next_of(runs), false);
}

void ScanState::update(float) {
    auto* step = dynamic_cast<ScanStep*>(runs);
    Brain* brain = brain_of(frame);
    if (step != nullptr && brain != nullptr) {
        AiParams& p = brain->params;
        // Entries are applied in list order, so the later of two that touch the same setting wins.
        // The changes are made to the brain's parameters and outlast this state.
        for (const ScanStep::Entry& item : step->entries) {
            switch (item.setting) {
                case kScanAimOn:
                    p.scan_aim = 1;
                    break;
                case kScanAimOff:
                    p.scan_aim = 0;
                    break;
                case kScanHitOn:
                    p.scan_hit = 1;
                    break;
                case kScanHitOff:
                    p.scan_hit = 0;
                    break;
                case kScanTimeOn:
                    p.scan_time = 1;
                    break;
                case kScanTimeOff:
                    p.scan_time = 0;
                    break;
                case kCanLeaveOn:
                    p.attack_enabled = 1;
                    // Both can-leave settings overwrite the activation time with the largest
                    // float, so a time stored there earlier no longer counts.
                    brain->activation_time = FLT_MAX;
                    break;
                case kCanLeaveOff:
                    p.attack_enabled = 0;
                    brain->activation_time = FLT_MAX;
                    break;
                default:
                    break;
            }
        }
    }
    hand_over(frame, next_of(runs), true);
}

// The node's flag is the valve value awaited and its value the time until
// which it waits.
void McbWaitState::update(float) {
    auto* node = dynamic_cast<McbWaitNode*>(runs);
    if (node == nullptr) return;
    const float now = brain_hooks()->mission_time();
    const std::int32_t expected = node->flag;
    Behaviour* chosen = nullptr;
    // With flag 1 and value 60, a valve that reads 1 at time 40 leads to link 1. If it has not
    // done so by 60, the first update after that takes link 0, whatever the valve then reads.
    if (now <= node->value) {
        // A node without a valve behaves like one whose valve reads 0: it matches at once when 0
        // is awaited and otherwise waits for the time to run out.
        const bool matches = node->valve != nullptr ? node->valve->value() == expected : expected == 0;
        if (!matches) return;
        chosen = node->link(1);
    } else {
        chosen = node->link(0);
    }
    if (chosen != nullptr) hand_over(frame, chosen, false);
}

// ---- Jumps.

namespace {

// The thrust acceleration of the jets.
constexpr float kJumpThrust = 8.0f;

}  // namespace

// Plans the whole jump once, as five times on the mission clock: thrust up until t1, coast to the
// top until t2, drift until t3, fall until t4, brake with thrust until t5. update() only follows
// these times, so a target that moves later changes the steering but not the timing.
JumpState::JumpState(Frame* f, Behaviour* b) : StepState(f, b) {
    BrainHooks* hooks = brain_hooks();
    Brain* brain = brain_of(frame);
    const EntityHandle self = self_of(frame);
    const float g = hooks->world_value();
    const float vmax = hooks->speed_for_throttle(self, brain != nullptr ? brain->speed : 1.0f);
    float p[3] = {0.0f, 0.0f, 0.0f};
    place_of(next_of(runs), p);
    float s[3] = {0.0f, 0.0f, 0.0f};
    hooks->position(self, s);
    auto* step = dynamic_cast<ValueStep*>(runs);
    const float l = step != nullptr ? step->value : 0.0f;
    const float m = p[1] - s[1];
    // The step's value is the clearance above the higher end of the jump. With value 8, a target 3
    // higher gives rise 11 and fall 8, and a target 3 lower gives rise 8 and fall 11.
    const float rise = m >= 0.0f ? l + m : l;
    const float fall = m >= 0.0f ? l : l - m;
    // With a positive world value k is negative, so subtracting c * k adds time: it is how long
    // the speed gained in c seconds of thrust takes to die away in the coast. World value 8 gives
    // k = -1 and d = 0.125.
    const float k = kJumpThrust / -g;
    const float d = 2.0f / ((-g - kJumpThrust) * k);
    // c is the thrust time on the way up and fl the braking time on the way down; h adds the two
    // coasting times. Carrying on with rise and fall both 8, c and fl are 1 and h is 4 seconds.
    const float c = std::sqrt(rise * d);
    const float fl = std::sqrt(d * fall);
    const float h = c - c * k - fl * k + fl;
    FlatDirection flat;
    flat_direction(s, p, flat);
    const float dist = flat.distance;
    float wait = 0.0f;
    // The ground speed is chosen so that the flight lasts just as long as the way. For a distance
    // of 40 and h = 4 that is 10. If vmax is only 5, the speed is 5 and the missing 4 seconds
    // become drift at the top. The test on h also keeps a jump without height from dividing by
    // zero.
    if (h > 0.0f && dist / h < vmax) {
        air_speed = dist / h;
    } else {
        air_speed = vmax;
        wait = vmax > 0.0f ? dist / vmax - h : 0.0f;
    }
    apex_thrust = 0.0f;
    const float now = hooks->mission_time();
    t1 = now + c;
    t2 = t1 - c * k;
    t3 = t2 + wait;
    t4 = t3 - fl * k;
    t5 = t4 + fl;
    phase = 0;
    steer = 1;
    turn = 0.0f;
}

void JumpState::update(float) {
    BrainHooks* hooks = brain_hooks();
    BrainControls* c = controls_of(frame);
    if (c == nullptr) return;
    const EntityHandle self = c->vehicle();
    Behaviour* next = next_of(runs);
    float p[3];
    // p has no value until place_of succeeds, so that call must stay in this condition, ahead of
    // the uses of p.
    if (next != nullptr && steer != 0 && place_of(next, p)) {
        float s[3] = {0.0f, 0.0f, 0.0f};
        hooks->position(self, s);
        FlatDirection flat;
        flat_direction(s, p, flat);
        const float desired[3] = {flat.x, 0.0f, flat.z};
        float heading[3];
        heading_of(self, heading);
        const float dot = static_cast<float>(static_cast<double>(heading[0]) * desired[0] +
                                             static_cast<double>(heading[2]) * desired[2]);
        float cross = 0.0f;
        turn = turn_from_dot(heading, desired, dot, cross, turn, default_turn_limits());
    } else {
        turn = 0.0f;
    }
    c->set_turn(turn);
    const float e = hooks->push_z(self) - air_speed;
    const float thrust = std::min(std::abs(e) - 1.0f + 0.2f, 1.0f);
    c->set_air_thrust(e > 0.0f ? -thrust : thrust);
    const float now = hooks->mission_time();
    // A phase that is finished continues into the next one within the same update. If motion_state
    // turns false in the middle of a jump, the remaining timed phases are therefore skipped at
    // once and phase 6 can hand over.
    for (;;) {
        switch (phase) {
            case 0:
                // Phases 0 and 2 run once, to clear the push, and move on to the holding phases 10
                // and 11. Merging them would clear the push on each update.
                hooks->set_push(self, 0.0f, 0.0f, 0.0f);
                phase = 10;
                continue;
            case 10:
                // Only the clock is tested here, unlike in the later phases: a motion_state that
                // is still false at take-off would otherwise end the jump before it began.
                if (now < t1) return c->set_jump_thrust(1.0f);
                phase = 1;
                continue;
            case 1:
                if (now < t2 && hooks->motion_state(self)) return c->set_jump_thrust(0.0f);
                phase = 2;
                continue;
            case 2:
                hooks->set_push(self, 0.0f, 0.0f, 0.0f);
                phase = 11;
                continue;
            case 11:
                if (now < t3 && hooks->motion_state(self)) return c->set_jump_thrust(apex_thrust);
                phase = 3;
                continue;
            case 3:
                if (now < t4 && hooks->motion_state(self)) return c->set_jump_thrust(0.0f);
                phase = 4;
                continue;
            case 4:
                if (now < t5 && hooks->motion_state(self)) return c->set_jump_thrust(1.0f);
                phase = 5;
                // From here on the vehicle no longer turns towards the target, and the next update
                // sets the turn to 0.
                steer = 0;
                continue;
            case 5:
                hooks->set_push(self, 0.0f, -2.0f, 0.0f);
                phase = 6;
                continue;
            case 6:
                c->set_jump_thrust(0.0f);
                if (!hooks->motion_state(self)) hand_over(frame, next, false);
                return;
            default:
                return;
        }
    }
}

// ---- Entering the net.

void DefaultState::update(float) {
    BrainControls* c = controls_of(frame);
    if (c == nullptr) return;
    const EntityHandle self = c->vehicle();
    // Stopping comes before the checks, so the vehicle stands still with its trigger released
    // while no node can be found; the search is repeated on each update.
    c->stop();
    c->set_trigger(0);
    if (self == 0 || frame->part == nullptr) return;
    AiNet* net = frame->part->net();
    CompiledNet* compiled = net != nullptr ? net->as_compiled_net() : nullptr;
    if (compiled == nullptr) return;
    float p[3] = {0.0f, 0.0f, 0.0f};
    brain_hooks()->position(self, p);
    if (Behaviour* node = brain_hooks()->nearest_node(compiled, p)) hand_over(frame, node, true);
}

void SharedState::update(float) {
    BrainHooks* hooks = brain_hooks();
    BrainControls* c = controls_of(frame);
    Brain* brain = brain_of(frame);
    if (c == nullptr || brain == nullptr) return;
    const EntityHandle self = c->vehicle();
    c->stop();
    c->set_trigger(0);
    if (self == 0) return;
    // A squad member keeps formation or follows the player.
    if ((hooks->target_flag(self) & 0x10) != 0) {
        if (hooks->game_mode() == 4) {
            // Without a formation net nothing is pushed in this mode; the member does not fall
            // back to following the player.
            if (FormationNet* formation = hooks->formation_net()) brain->push_net(formation);
            return;
        }
        const EntityHandle player = hooks->player_vehicle_handle();
        if (player == 0) return;
        if (VehicleNet* net = hooks->vehicle_net_of(player))
            brain->push_behaviour(net, hooks->attack_part_of(net));
        return;
    }
    if (frame->part == nullptr) return;
    AiNet* net = frame->part->net();
    if (net == nullptr) return;
    float p[3] = {0.0f, 0.0f, 0.0f};
    hooks->position(self, p);
    // Remembers where the vehicle stood when it entered the net, before the push changes what the
    // brain runs.
    brain->lane_from[0] = p[0];
    brain->lane_from[1] = p[1];
    brain->lane_from[2] = p[2];
    CompiledNet* compiled = net->as_compiled_net();
    Behaviour* node = compiled != nullptr ? hooks->nearest_node(compiled, p) : nullptr;
    // A net that has no compiled form, or no nearest node, is still entered, at the default
    // behaviour.
    brain->push_behaviour(net, node != nullptr ? node : hooks->default_behaviour());
}

}  // namespace korv3::ai
