// The manoeuvre: brake, jump when the vehicle has jets, face a foe, end after
// a random time; and the after-manoeuvre state a push over it leaves.
#include <cfloat>
#include <cmath>

#include "korv3/ai/ai_nets.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/states.h"
#include "korv3/ai/turning.h"

namespace korv3::ai {

namespace {

// Bit of the parameters' flag byte: a manoeuvre that faced nothing hostile
// ends at once.
constexpr std::uint8_t kEndWithoutFoe = 0x40;

// The brake value from the speed above 1: in the air with the speed's sign,
// on the ground against it.
float brake_from_speed(float f, bool airborne) {
    if (std::fabs(f) <= 1.0f) return 0.0f;
    const float b = std::fmin(0.2f * (std::fabs(f) - 1.0f), 1.0f);
    return (f > 0.0f) == airborne ? b : -b;
}

}  // namespace

Behaviour* after_manoeuvre_behaviour() {
    static Behaviour* shared = new Behaviour(kAfterManoeuvreKind);
    return shared;
}

ManoeuvreState::ManoeuvreState(Frame* f, Behaviour* b, std::int32_t which) : SteeringState(f, b), choice(which) {
    BrainHooks* hooks = brain_hooks();
    BrainControls* c = controls_of(frame);
    const EntityHandle self = c != nullptr ? c->vehicle() : 0;
    if (which == 0 && self != 0) {
        VehicleFacts facts;
        hooks->describe(self, &facts);
        no_jets = facts.count < 1 ? 1 : 0;
        jump = facts.count >= 1 ? 1.0f : 0.0f;
    }
    Brain* brain = brain_of(frame);
    if (brain != nullptr) ++brain->manoeuvre_count;
    if (c != nullptr) c->stop();
    if (brain != nullptr) {
        const float r = static_cast<float>(hooks->random());
        until = hooks->mission_time() + brain->params.manoeuvre_time_min +
                r * (brain->params.manoeuvre_time_max - brain->params.manoeuvre_time_min) * 0.000030518509f;
    }
}

ManoeuvreState::~ManoeuvreState() {
    if (BrainControls* c = controls_of(frame)) c->stop();
    if (Brain* brain = brain_of(frame)) --brain->manoeuvre_count;
}

Behaviour* ManoeuvreState::behaviour() {
    return brain_hooks()->static_behaviour(1);
}

void ManoeuvreState::suspend() {
    hand_over(frame, after_manoeuvre_behaviour(), false);
}

void ManoeuvreState::update(float) {
    Brain* brain = brain_of(frame);
    BrainControls* c = controls_of(frame);
    if (brain == nullptr || c == nullptr) return;
    BrainHooks* hooks = brain_hooks();
    const EntityHandle self = c->vehicle();
    float p[3];
    hooks->position(self, p);
    if (no_jets == 0) {
        const float v = hooks->motion_value(self);
        if (v < 0.1f) jump = 0.0f;
        if (v > 0.6f) jump = 1.0f;
    }
    if (hooks->mission_time() >= until) {
        frame->finish();
        return;
    }
    const bool airborne = hooks->motion_state(self);
    // Differs from the old game: the air brake reads the same speed as the
    // ground brake; the hooks have no separate forward speed.
    const float b = brake_from_speed(hooks->current_speed(self), airborne);
    float give = 0.0f;
    if (phase == 0 && std::fabs(b) <= 0.0001f) phase = 1;
    if (phase == 1) {
        if (face == 0) {
            Contact* foe = hooks->matching_reference(self, kContactFoe);
            face = foe != nullptr ? foe->entity : 0;
        }
        if (face == 0 && c->recently_hit()) face = c->last_attacker();
        if (face == 0) {
            Contact* any = hooks->matching_reference(self, kContactAny);
            face = any != nullptr ? any->entity : 0;
        }
        if (face != 0) {
            brain->manoeuvre_flag = 1;
            phase = 2;
        }
    }
    if (phase == 2) {
        float at[3] = {0.0f, 0.0f, 0.0f};
        if (!hooks->predict_position(self, face, at)) hooks->centroid_position(face, at);
        float h[3];
        heading_of(self, h);
        FlatDirection d;
        flat_direction(p, at, d);
        const float dir[3] = {d.x, 0.0f, d.z};
        float dot = 0.0f;
        float cross = 0.0f;
        turn = turn_toward(h, dir, dot, cross, turn, default_turn_limits());
        give = turn;
        if ((brain->params.flags & kEndWithoutFoe) != 0 && brain->manoeuvre_flag == 0) until = 0.0f;
    }
    c->set_jump_thrust(p[1] < brain->params.jump_height ? jump : 0.0f);
    if (airborne) {
        c->set_air_thrust(b);
    } else {
        c->set_throttle(b);
    }
    c->set_turn(give);
}

void AfterManoeuvreState::resume() {
    frame->finish();
}

void AfterManoeuvreState::update(float) {
    if (Brain* brain = brain_of(frame)) brain->state_changed = 1;
    frame->finish();
}

Behaviour* AfterManoeuvreState::behaviour() {
    return after_manoeuvre_behaviour();
}

}  // namespace korv3::ai
