// The attack run: its net and part, the three frames that unwind it, and the
// brain's start of a run.
#include <algorithm>
#include <cfloat>

#include "korv3/ai/ai_nets.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/states.h"
#include "korv3/ai/turning.h"

namespace korv3::ai {

namespace {

// What the hooks are told an attack net takes.
constexpr std::int32_t kAttackNetSize = 28;

EntityHandle vehicle_of(Frame* frame) {
    BrainControls* c = controls_of(frame);
    return c != nullptr ? c->vehicle() : 0;
}

void drop_attack_net(AiNet* net) {
    if (net == nullptr) return;
    // Its run drops it: the frames on it are going already.
    if (auto* run = dynamic_cast<AttackNet*>(net)) run->dropped_by_run = true;
    brain_hooks()->object_freed(net);
    delete net;
}

}  // namespace

// ---- The attack net and its part.

AttackNet::AttackNet() : CompiledNet(vehicle_net_number(), 1) {
    table.push_back(stand_behaviour());
}

AttackNet::~AttackNet() {
    // Differs from the old game: a net freed by someone else (clearing the
    // mission's nets, which number the attack nets among theirs) stayed in
    // the end state that drops it, which freed it a second time when the
    // brain's frames went at the vehicles' unload. The end states forget it
    // first; then every brain lets go of the frames it runs, as of a
    // vehicle's net. A net its own run drops needs neither.
    if (dropped_by_run) {
        table.clear();
        return;
    }
    for (Brain* brain : brains_alive()) {
        for (Frame& f : brain->frames) {
            if (auto* end = dynamic_cast<AttackEndState*>(f.state.get()); end != nullptr && end->attack_net == this)
                end->attack_net = nullptr;
        }
    }
    brains_let_go_of(this);
    // The stand behaviour is shared: the net does not own it.
    table.clear();
}

std::unique_ptr<NetPart> AttackNet::make_part(Frame& frame) {
    return std::make_unique<AttackPart>(&frame, this);
}

AttackPart::AttackPart(Frame* f, AiNet* n) : frame(f), attack_net(n) {
    Brain* brain = brain_of(frame);
    if (brain == nullptr) return;
    brain_hooks()->position(vehicle_of(frame), home);
    brain->push_home(home, &previous_home);
}

AttackPart::~AttackPart() {
    Brain* brain = brain_of(frame);
    if (brain == nullptr) return;
    brain->remove_home(home);
    if (previous_home == nullptr) {
        brain->engage_until = FLT_MAX;
        brain->health_floor = 0.0f;
    }
}

bool Brain::start_attack(qnet::Object* net_running) {
    replace_top(net_running);
    auto* net = new AttackNet();
    brain_hooks()->object_created(kAttackNetSize, net);
    AiNet* back_to = dynamic_cast<AiNet*>(net_running);
    // The behaviours live only while the frames are pushed: their states copy
    // what they need.
    NetBehaviour end(kAttackEndKind, net);
    Behaviour rearm(kAttackRearmKind);
    NetBehaviour back(kAttackReturnKind, back_to);
    push_behaviour(net, &end);
    push_behaviour(net, &rearm);
    push_behaviour(net, &back);
    return true;
}

// ---- The return.

void AttackReturnState::resume() {
    float p[3];
    brain_hooks()->position(vehicle_of(frame), p);
    CompiledNet* compiled = return_net != nullptr ? return_net->as_compiled_net() : nullptr;
    Behaviour* node = compiled != nullptr ? brain_hooks()->nearest_node(compiled, p) : nullptr;
    if (node != nullptr && node->position(return_point)) return;
    if (BrainControls* c = controls_of(frame)) c->stop();
    frame->finish();
}

void AttackReturnState::update(float) {
    Brain* brain = brain_of(frame);
    BrainControls* c = controls_of(frame);
    if (brain == nullptr || c == nullptr) return;
    BrainHooks* hooks = brain_hooks();
    const float cruise = brain->params.cruise_throttle != 0.0f ? brain->params.cruise_throttle : brain->speed;
    const EntityHandle self = c->vehicle();
    float p[3];
    float h[3];
    hooks->position(self, p);
    heading_of(self, h);
    float limit[3] = {0.0f, 0.0f, 0.0f};
    float dot = 0.0f;
    float cross = 0.0f;
    if (hooks->limit_path(self, return_point, limit)) {
        FlatDirection to;
        flat_direction(p, limit, to);
        const float d[3] = {to.x, 0.0f, to.z};
        turn = turn_toward(h, d, dot, cross, turn, default_turn_limits());
        c->set_throttle(dot >= 0.9f ? cruise : 0.0f);
        c->set_turn(turn);
        frame->finish();
        return;
    }
    FlatDirection to;
    flat_direction(p, return_point, to);
    const float d[3] = {to.x, 0.0f, to.z};
    turn = turn_toward(h, d, dot, cross, turn, default_turn_limits());
    const AiParams& params = brain->params;
    if (to.distance >= params.arrive_distance) {
        // Plans to stop halfway between the near and the arrive distances.
        float t = hooks->speed_fraction(self, to.distance - (params.arrive_distance + params.near_distance) * 0.5f);
        if (t < c->throttle()) t = 0.0f;
        c->set_throttle(std::min(t, cruise));
        c->set_turn(turn);
        return;
    }
    c->set_throttle(0.0f);
    c->set_turn(turn);
    frame->finish();
}

// ---- Rearm and end.

void AttackRearmState::resume() {
    Brain* brain = brain_of(frame);
    frame->finish();
    if (brain == nullptr) return;
    if (brain->params.rearm_stop != 0) {
        brain->params.attack_enabled = 0;
        brain->activation_time = FLT_MAX;
    }
    if (brain->params.rearm_delay_on != 0) {
        brain->params.attack_enabled = 0;
        brain->activation_time = brain_hooks()->mission_time() + brain->params.rearm_delay;
    }
}

void AttackEndState::resume() {
    AiNet* net = attack_net;
    attack_net = nullptr;
    frame->finish();
    drop_attack_net(net);
}

// Differs from the old game: an end state destroyed without being resumed
// (the brain's teardown, a new net started, frames popped) kept its attack
// net for good, so every aborted run leaked a net and used up one of the
// numbers 300..399. It drops the net here.
AttackEndState::~AttackEndState() {
    drop_attack_net(attack_net);
}

}  // namespace korv3::ai
