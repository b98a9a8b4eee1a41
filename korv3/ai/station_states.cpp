// The station states: an AI vehicle keeps clear of the nearest vehicle by
// backing off, driving away or turning side-on, and steers aside of one that
// would pass too close.
#include <cmath>

#include "korv3/ai/ai_nets.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/states.h"
#include "korv3/ai/turning.h"

namespace korv3::ai {

namespace {

constexpr std::uint8_t kSquadMember = 0x10;
// Updates for which the vehicle still drives straight on, at full throttle, after the last one
// that steered it aside.
constexpr std::uint16_t kPassByUpdates = 8;

// Answers 0 wherever the chain breaks: no part, a part of another class, no vehicle net behind it,
// or a net without an owner. The casts accept null, so callers need test only the one result.
EntityHandle owner_of(Frame& frame) {
    auto* part = dynamic_cast<VehiclePart*>(frame.part.get());
    auto* net = part != nullptr ? dynamic_cast<VehicleNet*>(part->linked) : nullptr;
    return net != nullptr ? net->owner : 0;
}

float turn_to(const float from[3], const float to[3], float previous) {
    float dot = 0.0f;
    float cross = 0.0f;
    return turn_toward(from, to, dot, cross, previous, default_turn_limits());
}

}  // namespace

std::unique_ptr<BehaviourState> StationState::make(Frame& frame, Behaviour* b) {
    Brain* brain = brain_of(&frame);
    BrainControls* c = controls_of(&frame);
    const EntityHandle self = c != nullptr ? c->vehicle() : 0;
    const EntityHandle owner = owner_of(frame);
    if (brain == nullptr || self == 0 || frame.part == nullptr || owner == 0) return nullptr;
    BrainHooks* hooks = brain_hooks();
    const EntityHandle other = hooks->same_handle(owner);
    // A field base gets the waiting variant, except against another field base, so two bases never
    // wait for each other.
    if (hooks->is_field_base(self)) {
        if (hooks->is_field_base(other)) return nullptr;
        return std::make_unique<StationHoldState>(&frame, b);
    }
    // Squad members never keep clear of the player or of each other.
    if ((hooks->target_flag(self) & kSquadMember) != 0 &&
        (other == 0 || (hooks->target_flag(other) & kSquadMember) != 0 ||
         other == hooks->player_vehicle_handle())) {
        // The rule is one-sided: it needs the flag on this vehicle, so one outside the squad still
        // keeps clear of a squad member.
        return nullptr;
    }
    return std::make_unique<StationState>(&frame, b);
}

StationState::StationState(Frame* f, Behaviour* b) : SteeringState(f, b) {
    reset_limits();
}

// Avoidance starts nearer than it ends: a station_near of 50 gives a near of 45, while update lets
// a running mode go on up to the full 50. The root of station_far is taken first, so 10000 gives a
// far of 110. mode and hold are left alone, so a resumed state carries on with its act.
void StationState::reset_limits() {
    BrainControls* c = controls_of(frame);
    throttle = c != nullptr && c->reversing() ? -1.0f : 1.0f;
    if (Brain* brain = brain_of(frame)) {
        near = brain->params.station_near * 0.9f;
        far = std::sqrt(brain->params.station_far) * 1.1f;
    }
}

void StationState::resume() {
    reset_limits();
}

void StationState::update(float) {
    Brain* brain = brain_of(frame);
    BrainControls* c = controls_of(frame);
    const EntityHandle owner = owner_of(*frame);
    BrainHooks* hooks = brain_hooks();
    if (brain == nullptr || c == nullptr || owner == 0 || !hooks->is_alive(owner)) {
        frame->finish();
        return;
    }
    const EntityHandle self = c->vehicle();
    float p[3];
    float t[3];
    float h[3];
    hooks->position(self, p);
    hooks->position(owner, t);
    heading_of(self, h);
    FlatDirection to;
    flat_direction(p, t, to);
    const float u[3] = {to.x, 0.0f, to.z};
    const float d = to.distance;
    // For unit vectors this is the cosine of the bearing: 1 is dead ahead, 0 abeam, -1 dead
    // astern.
    const float a = h[0] * u[0] + h[2] * u[2];
    const float n = brain->params.station_near;
    const bool far_out = d > far;
    const bool close = d < near;
    const bool within = d <= n;
    const bool toward = a > 0.8f;
    const bool away = a < -0.8f;
    float v[3];
    float w[3];
    hooks->velocity(self, v);
    hooks->velocity(hooks->same_handle(owner), w);
    float rel[3] = {v[0] - w[0], v[1] - w[1], v[2] - w[2]};
    const float s = std::sqrt(rel[0] * rel[0] + rel[1] * rel[1] + rel[2] * rel[2]);
    // Equal velocities leave no direction to normalise; rel then stays zero and the division by
    // zero is avoided.
    if (s != 0.0f) {
        for (float& x : rel) x /= s;
    }

    enum class Act { kFace, kTail, kSideOn, kPassBy, kFinish };
    // Row 0 has the other vehicle within 60 degrees of the nose, row 3 within 60 degrees of the
    // tail; abeam, row 1 is inside station_near and row 2 beyond it.
    const int row = a > 0.5f ? 0 : (a < -0.5f ? 3 : (within ? 1 : 2));
    // Chooses an act as if none were running. Only here is the far limit tested, which suffices
    // because every mode comes back here once the distance exceeds station_near. With limits of 45
    // and 50, a distance of 47 starts no mode but 44 does.
    auto entry = [&]() -> Act {
        mode = 0;
        if (far_out) return Act::kFinish;
        if (!close || row == 2) return Act::kPassBy;
        // Drops what is left of a steer-aside, so that it cannot go on once the new mode ends.
        hold = 0;
        switch (row) {
            case 0:
                throttle = -1.0f;
                mode = 1;
                return Act::kFace;
            case 1:
                mode = 3;  // the throttle keeps its sign
                return Act::kSideOn;
            default:
                throttle = 1.0f;
                mode = 2;
                return Act::kTail;
        }
    };
    Act act = Act::kPassBy;
    switch (mode) {
        // Backing off lasts until the distance exceeds station_near or the other falls behind
        // abeam. At a = 0.3 a fresh choice would be side-on, but the running mode is kept, so the
        // act does not flip at the edge of a row.
        case 1:
            if (row == 0) {
                act = within ? Act::kFace : entry();
            } else if (row == 1) {
                act = a >= 0.0f ? Act::kFace : entry();
            } else {
                act = entry();
            }
            break;
        case 2:
            if (row == 1) {
                act = a > 0.0f ? entry() : Act::kTail;
            } else if (row == 3) {
                act = within ? Act::kTail : entry();
            } else {
                act = entry();
            }
            break;
        // Side-on is given up past 0.8 either way, not at 0.5: inside station_near, a = 0.6 keeps
        // it and a = 0.85 chooses afresh.
        case 3:
            if (row == 0) {
                act = toward || !within ? entry() : Act::kSideOn;
            } else if (row == 1) {
                act = Act::kSideOn;
            } else if (row == 3) {
                act = away || !within ? entry() : Act::kSideOn;
            } else {
                act = entry();
            }
            break;
        default:
            act = entry();
            break;
    }
    switch (act) {
        case Act::kFinish:
            frame->finish();
            return;
        case Act::kFace:
            turn = turn_to(h, u, turn);
            break;
        // Aims the reversed heading at the other vehicle, so the tail points at it while the
        // forward throttle drives away.
        case Act::kTail: {
            const float back[3] = {-h[0], 0.0f, -h[2]};
            turn = turn_to(back, u, turn);
            break;
        }
        case Act::kSideOn: {
            const float k = std::fabs(a);
            if (k >= 0.9961947f || k <= 0.0871557f) {
                turn = 0.0f;
            } else {
                // The turn eases off as the vehicle comes abeam: k = 0.5 gives 1.2 * 0.413, about
                // 0.5, k = 0.1 is raised to 0.1 and k = 0.95 is cut to 1.
                turn = std::fmin(std::fmax(1.2f * (k - 0.0871557f), 0.1f), 1.0f);
            }
            break;
        }
        case Act::kPassBy: {
            // The product d * closing is how far the vehicle moves, relative to the other, before
            // the two are nearest. With d = 60 and closing = 0.8 that is 48, which counts when
            // station_near is 50.
            const float closing = rel[0] * u[0] + rel[2] * u[2];
            if (s > 0.2f && closing > 0.0f && d * closing <= n) {
                const float side = rel[2] * u[0] - rel[0] * u[2];
                turn = side < -0.17f ? 1.0f : (side > 0.17f ? -1.0f : 0.0f);
                throttle = c->reversing() ? -1.0f : 1.0f;
                hold = kPassByUpdates;
            } else if (hold != 0) {
                turn = 0.0f;
                throttle = c->reversing() ? -1.0f : 1.0f;
                --hold;
            } else {
                return;  // the stack's state drives
            }
            break;
        }
    }
    c->set_turn(turn);
    c->set_throttle(throttle);
}

// Measures the distance with height included, where the base class measures it flat, and writes no
// controls.
void StationHoldState::update(float) {
    const EntityHandle owner = owner_of(*frame);
    BrainControls* c = controls_of(frame);
    if (owner == 0 || c == nullptr) {
        frame->finish();
        return;
    }
    float p[3];
    float t[3];
    brain_hooks()->position(c->vehicle(), p);
    brain_hooks()->position(owner, t);
    const float dx = t[0] - p[0], dy = t[1] - p[1], dz = t[2] - p[2];
    if (std::sqrt(dx * dx + dy * dy + dz * dz) >= far) frame->finish();
}

}  // namespace korv3::ai
