#pragma once
// Running states and net parts. A brain runs a behaviour by asking it for a
// running state (`Behaviour::make_state`, the state factory below, which picks
// the state's class by the behaviour's kind tag) and runs a net by asking it
// for a net part that lives as long as the frame.
//
// Most state classes here are still plain: they keep what the factory gives
// them and stand still (the base update) until their own steering is built;
// what the brain relies on already holds: which states refuse attacks and
// manoeuvres, which behaviour each runs, and that a manoeuvre state counts
// itself in the brain while it lives.

#include <cstdint>
#include <memory>

#include "korv3/ai/ai_target.h"
#include "korv3/ai/behaviour.h"

namespace korv3::ai {

class AiNet;
class Brain;
struct Frame;

// ---- Net parts.

class NetPart {
public:
    virtual ~NetPart() = default;
    virtual void update(float /*dt*/) {}
    // The net the frame runs.
    virtual AiNet* net() = 0;
};

// The part of compiled nets, waynets and the built-in net: the net itself.
class NetLink : public NetPart {
public:
    NetLink(Frame* f, AiNet* n) : frame(f), linked(n) {}
    AiNet* net() override { return linked; }

    Frame* frame;
    AiNet* linked;
};

// The part of a vehicle net: while it lives the brain's leash centre (`home`)
// is where the vehicle stood when the part attached, and the behaviour the
// parameters' movement kind picks is ready.
class VehiclePart : public NetPart {
public:
    VehiclePart(Frame* f, AiNet* n);
    ~VehiclePart() override;
    void update(float dt) override;
    AiNet* net() override { return linked; }

    Frame* frame;
    float home[3] = {0.0f, 0.0f, 0.0f};
    const float* previous_home = nullptr;
    AiNet* linked;
    Behaviour* movement_behaviour = nullptr;
    std::uint8_t pending = 0;
    std::uint8_t attached = 0;

private:
    void attach();
};

// ---- Running states.

class BehaviourState {
public:
    BehaviourState(Frame* f, Behaviour* b) : frame(f), runs(b) {}
    virtual ~BehaviourState() = default;
    BehaviourState(const BehaviourState&) = delete;
    BehaviourState& operator=(const BehaviourState&) = delete;

    virtual bool allows_attack() { return true; }
    virtual bool allows_manoeuvre() { return true; }
    // Told when a frame is pushed over this one, and when it is on top again.
    virtual void suspend() {}
    virtual void resume() {}
    // Stands still: the controls stop and the trigger is released.
    virtual void update(float dt);
    // The behaviour this state runs; none for the base state.
    virtual Behaviour* behaviour() { return nullptr; }

    Frame* frame;
    Behaviour* runs;
};

// A state that runs its behaviour and otherwise stands still.
class StepState : public BehaviourState {
public:
    using BehaviourState::BehaviourState;
    Behaviour* behaviour() override { return runs; }
};

// A state that runs its behaviour but lets no attack or manoeuvre start: the
// movement states, which steer the vehicle themselves.
class SteeringState : public StepState {
public:
    using StepState::StepState;
    bool allows_attack() override { return false; }
    bool allows_manoeuvre() override { return false; }
};

#define KV3_STEP_STATE(NAME, BASE)      \
    class NAME : public BASE {          \
    public:                             \
        using BASE::BASE;               \
    };
KV3_STEP_STATE(NullStepState, StepState)
KV3_STEP_STATE(StandState, StepState)
KV3_STEP_STATE(HoldState, StepState)
KV3_STEP_STATE(VeerState, SteeringState)
KV3_STEP_STATE(StationState, SteeringState)
KV3_STEP_STATE(OrbitState, SteeringState)
KV3_STEP_STATE(CircleState, SteeringState)
KV3_STEP_STATE(FollowState, SteeringState)
KV3_STEP_STATE(DefaultState, SteeringState)
KV3_STEP_STATE(SpeedState, StepState)
KV3_STEP_STATE(PassState, StepState)
KV3_STEP_STATE(AfterManoeuvreState, StepState)
KV3_STEP_STATE(AttackRearmState, StepState)
KV3_STEP_STATE(JumpState, StepState)
KV3_STEP_STATE(ScanState, StepState)
KV3_STEP_STATE(McbWaitState, StepState)
KV3_STEP_STATE(SoundState, StepState)
KV3_STEP_STATE(GateState, StepState)
KV3_STEP_STATE(AssignState, StepState)
KV3_STEP_STATE(NodeState, StepState)
KV3_STEP_STATE(BackupState, StepState)
KV3_STEP_STATE(DeployState, StepState)
KV3_STEP_STATE(FightState, SteeringState)
KV3_STEP_STATE(SharedState, SteeringState)
#undef KV3_STEP_STATE

class WaitState : public StepState {
public:
    WaitState(Frame* f, Behaviour* b, std::uint8_t until, float start)
        : StepState(f, b), until_mode(until), started(start) {}
    std::uint8_t until_mode;
    float started;
};

// Counts itself in the brain's `manoeuvre_count` while it lives. Choice 0
// comes of the jump manoeuvre's kind and may jump; choice 1 never jumps.
class ManoeuvreState : public SteeringState {
public:
    ManoeuvreState(Frame* f, Behaviour* b, std::int32_t which);
    ~ManoeuvreState() override;
    std::int32_t choice;
};

// The states of an attack run, with the net the run returns to or ends.
class AttackReturnState : public StepState {
public:
    AttackReturnState(Frame* f, Behaviour* b, AiNet* n) : StepState(f, b), net(n) {}
    AiNet* net;
};
class AttackEndState : public StepState {
public:
    AttackEndState(Frame* f, Behaviour* b, AiNet* n) : StepState(f, b), net(n) {}
    AiNet* net;
};

// A behaviour that carries a net: the return and end behaviours of an attack
// run name the net they go back to.
class NetBehaviour : public Behaviour {
public:
    NetBehaviour(std::uint32_t tag, AiNet* n) : Behaviour(tag), net(n) {}
    AiNet* net;
};

// The behaviour under the bottom frame of every brain (kind 0x5CBE18): its
// state decides how the vehicle enters the net while nothing else runs. One
// instance for all brains, never deleted.
Behaviour* shared_behaviour();

}  // namespace korv3::ai
