#pragma once
// Running states and net parts. A brain runs a behaviour by asking it for a
// running state (`Behaviour::make_state`, the state factory below, which picks
// the state's class by the behaviour's kind tag) and runs a net by asking it
// for a net part that lives as long as the frame.
//
// The states of the net's steps and nodes carry the vehicle along its net
// (basic_states.cpp, node_states.cpp). The movement, fight and manoeuvre
// states are still plain: they keep what the factory gives them and stand
// still (the base update) until their own steering is built; what the brain
// relies on already holds for them: which states refuse attacks and
// manoeuvres, which behaviour each runs, and that a manoeuvre state counts
// itself in the brain while it lives.

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "korv3/ai/ai_target.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/turning.h"

namespace korv3::ai {

class AiNet;
class Brain;
class BrainControls;
struct Frame;

// What a running state reaches through its frame; null when the frame has no
// brain or the brain no controls.
Brain* brain_of(Frame* frame);
BrainControls* controls_of(Frame* frame);
// The state's frame gets `next`'s state; with `flag` the new state runs in the
// same frame. The calling state is destroyed: it must return at once.
void hand_over(Frame* frame, Behaviour* next, bool flag);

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

#define KV3_STEP_STATE(NAME, BASE) \
    class NAME : public BASE {     \
    public:                        \
        using BASE::BASE;          \
    };
KV3_STEP_STATE(NullStepState, StepState)
KV3_STEP_STATE(StandState, StepState)
KV3_STEP_STATE(VeerState, SteeringState)
KV3_STEP_STATE(StationState, SteeringState)
KV3_STEP_STATE(OrbitState, SteeringState)
KV3_STEP_STATE(CircleState, SteeringState)
KV3_STEP_STATE(FollowState, SteeringState)
KV3_STEP_STATE(AfterManoeuvreState, StepState)
KV3_STEP_STATE(AttackRearmState, StepState)
KV3_STEP_STATE(FightState, SteeringState)
#undef KV3_STEP_STATE

// Keeps the vehicle's last inputs.
class HoldState : public StepState {
public:
    using StepState::StepState;
    void update(float dt) override;
};

// The one-frame steps: each does its thing and hands over to its next.
#define KV3_PASSING_STATE(NAME)         \
    class NAME : public StepState {     \
    public:                             \
        using StepState::StepState;     \
        void update(float dt) override; \
    };
KV3_PASSING_STATE(SpeedState)
KV3_PASSING_STATE(PassState)
KV3_PASSING_STATE(ScanState)
KV3_PASSING_STATE(SoundState)
KV3_PASSING_STATE(GateState)
KV3_PASSING_STATE(AssignState)
KV3_PASSING_STATE(McbWaitState)
#undef KV3_PASSING_STATE

// Chooses where the net is entered: the node nearest the vehicle.
class DefaultState : public SteeringState {
public:
    using SteeringState::SteeringState;
    void update(float dt) override;
};

// Under the bottom frame: (re)enters the net, or follows the player or the
// formation for a squad member.
class SharedState : public SteeringState {
public:
    using SteeringState::SteeringState;
    void update(float dt) override;
};

class WaitState : public StepState {
public:
    WaitState(Frame* f, Behaviour* b, std::uint8_t until, float start)
        : StepState(f, b), until_mode(until), started(start) {}
    void update(float dt) override;
    std::uint8_t until_mode;
    float started;
};

// A jump-jet hop to the next node: climb, hold at the apex, fall, land.
class JumpState : public StepState {
public:
    JumpState(Frame* f, Behaviour* b);
    void update(float dt) override;

    std::int32_t phase = 0;
    float t1 = 0.0f, t2 = 0.0f, t3 = 0.0f, t4 = 0.0f, t5 = 0.0f;
    float air_speed = 0.0f;
    float apex_thrust = 0.0f;
    float turn = 0.0f;
    std::uint8_t steer = 1;
};

// Drives along the brain's lane to its node, then chooses a link.
class NodeState : public StepState {
public:
    NodeState(Frame* f, Behaviour* b);
    void update(float dt) override;
    void resume() override;

    std::int32_t phase = 0;
    float turn = 0.0f;
    float throttle = 0.0f;
    float stop_distance = 0.0f;
    float stop_scale = 0.0f;
    float retry_time = FLT_MAX;

protected:
    // Steers along the lane; false once the node is reached.
    bool travel(const float position[3], const float heading[3], float stop, float scale);
    // Chooses a link and hands over to it (true), or waits in `wait_phase`
    // and tries again every 5 seconds.
    bool arrive(std::int32_t wait_phase, bool retrying, bool deploy_variant = false);
    void stop_inputs();
};

// Backs to its node, then turns about and chooses.
class BackupState : public NodeState {
public:
    using NodeState::NodeState;
    void update(float dt) override;
};

// Drives to a field-base deploy point, aligns, creeps onto it, asks for the
// deploy and waits for it.
class DeployState : public NodeState {
public:
    using NodeState::NodeState;
    void update(float dt) override;
    float wanted_heading[3] = {0.0f, 0.0f, 0.0f};

private:
    void creep(float step);
    void deploy_check(bool asking);
};

// The deploy state's fine turn limits (1 degree).
const TurnLimits& fine_turn_limits();

// The link of `node` to go on by: the route plan's answer first, else a random
// choice among the passable links, biased toward those that go on along
// `heading` (x, z). `buffer` (may be null) receives the running sums.
Behaviour* choose_link(Brain& brain, Behaviour* node, const float heading[2], std::vector<float>* buffer);

// The global deploy valve: the deploy states act only while it holds 1.
inline constexpr const char* kDeployValveName = "mcbdeploy";
// Looks the deploy valve up (made when missing) and sets it to 0; for the
// start of every mission.
void deploy_valve_reset();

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
