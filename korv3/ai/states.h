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

#include "korv3/ai_records/ai_target.h"
#include "korv3/ai/approach.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/field_base_wait.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/path_follower.h"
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
#undef KV3_STEP_STATE

// ---- Pursuit states: they move the vehicle relative to the owner of the
// vehicle net their frame runs. Each finishes once its frame runs no vehicle
// net or the owner is gone; all but the follow state also when the brain must
// disengage.

// Closes to between the near and arrive distances, backing off when too
// close, then hands over to the vehicle part's movement behaviour.
class FightState : public SteeringState {
public:
    using SteeringState::SteeringState;
    void update(float dt) override;
    Behaviour* behaviour() override { return nullptr; }
    float turn = 0.0f;
    Detour detour;
    nav::PathFollower follower;
};

// Follows the leader on the brain's lane, retracing its trail or taking a
// detour where the direct way is blocked.
class FollowState : public SteeringState {
public:
    FollowState(Frame* f, Behaviour* b);
    void update(float dt) override;
    Behaviour* behaviour() override { return nullptr; }
    float turn = 0.0f;
    std::uint8_t on_limit = 0;
    Detour detour;
    nav::PathFollower follower;
    Trail trail;
    float point_turn = 0.0f;
};

// Drives to and fro across the line to the target at the circle radius.
class CircleState : public SteeringState {
public:
    CircleState(Frame* f, Behaviour* b);
    void update(float dt) override;
    float turn = 0.0f;
    float axis[3] = {0.0f, 0.0f, 0.0f};
    float side_axis[3] = {0.0f, 0.0f, 0.0f};
    std::int32_t reverse = 0;
    float throttle = 1.0f;
};

// Circles the target at the circle radius; reverses at the allowed area's
// edge (orbit only) and each time it is resumed.
class OrbitState : public SteeringState {
public:
    OrbitState(Frame* f, Behaviour* b);
    void resume() override { sign = -sign; }
    void update(float dt) override;
    float turn = 0.0f;
    float throttle = 0.0f;
    float sign = 1.0f;

protected:
    void steer(bool look_ahead);
};

class VeerState : public OrbitState {
public:
    using OrbitState::OrbitState;
    void update(float dt) override;
};

// Keeps the vehicle clear of the owner of the vehicle net its (avoidance)
// frame runs, correcting the throttle and turn the stack's state gave.
class StationState : public SteeringState {
public:
    StationState(Frame* f, Behaviour* b);
    void resume() override;
    void update(float dt) override;
    // The factory's answer for the station behaviour: null when the vehicle
    // should keep clear of no one.
    static std::unique_ptr<BehaviourState> make(Frame& frame, Behaviour* b);

    float turn = 0.0f;
    float throttle = 1.0f;
    float near = 0.0f;
    float far = 0.0f;
    std::uint16_t hold = 0;
    std::uint16_t mode = 0;

private:
    void reset_limits();
};

// A mobile field base's variant: it only waits while the other is near.
class StationHoldState : public StationState {
public:
    using StationState::StationState;
    void update(float dt) override;
};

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
// comes of the jump manoeuvre's kind and may jump; choice 1 never jumps. It
// brakes, turns to face a foe (or its last attacker, or anyone) and ends
// after a random 10 to 20 seconds; a frame pushed over it ends it.
class ManoeuvreState : public SteeringState {
public:
    ManoeuvreState(Frame* f, Behaviour* b, std::int32_t which);
    ~ManoeuvreState() override;
    void suspend() override;
    void update(float dt) override;
    Behaviour* behaviour() override;
    std::int32_t choice;
    float jump = 0.0f;
    std::int32_t phase = 0;
    float turn = 0.0f;
    float until = FLT_MAX;
    EntityHandle face = 0;
    std::uint8_t no_jets = 1;
};

// Ends as soon as it runs or is resumed, telling the brain its state changed.
class AfterManoeuvreState : public StepState {
public:
    using StepState::StepState;
    void resume() override;
    void update(float dt) override;
    Behaviour* behaviour() override;
};

// The one after-manoeuvre behaviour (kind 0x5CB7E8).
Behaviour* after_manoeuvre_behaviour();

// The states of an attack run. They copy what they need of their short-lived
// behaviours and answer no behaviour. The return state drives back toward the
// net the run came from, the rearm state applies the rearm rule, the end state
// owns the attack net and drops it; each acts when it is resumed.
class AttackReturnState : public BehaviourState {
public:
    AttackReturnState(Frame* f, Behaviour* b, AiNet* n) : BehaviourState(f, b), return_net(n) {}
    void resume() override;
    void update(float dt) override;
    AiNet* return_net;
    float return_point[3] = {0.0f, 0.0f, 0.0f};
    float turn = 0.0f;
};
class AttackRearmState : public BehaviourState {
public:
    using BehaviourState::BehaviourState;
    void resume() override;
};
class AttackEndState : public BehaviourState {
public:
    AttackEndState(Frame* f, Behaviour* b, AiNet* n) : BehaviourState(f, b), attack_net(n) {}
    ~AttackEndState() override;
    void resume() override;
    AiNet* attack_net;
};

// The net of one attack run: numbered from 300..399, one node (the stand
// behaviour, not owned); a brain on it starts no second attack.
class AttackNet : public CompiledNet {
public:
    AttackNet();
    ~AttackNet() override;
    bool kind_flag() override { return false; }
    std::unique_ptr<NetPart> make_part(Frame& frame) override;
    // Set when the run's end state frees the net; any other freeing (the
    // mission's nets cleared) takes the run's frames with it.
    bool dropped_by_run = false;
};

// While it lives the brain's leash centre is where the vehicle stood when the
// part was made.
class AttackPart : public NetPart {
public:
    AttackPart(Frame* f, AiNet* n);
    ~AttackPart() override;
    AiNet* net() override { return attack_net; }

    Frame* frame;
    float home[3] = {0.0f, 0.0f, 0.0f};
    const float* previous_home = nullptr;
    AiNet* attack_net;
};

// The repair order's behaviour: its state takes a lancemate mech to the field
// base's repair point and keeps it shut down while it is repaired.
class RepairBehaviour : public Behaviour {
public:
    RepairBehaviour(std::uint32_t flag_word = 0, float number = 0.0f);
    std::unique_ptr<BehaviourState> make_state(Frame& frame) override;
    std::uint32_t flags;
    float value;
};

// Phases: 0 nothing to do, 1 starting, 2 off the lane toward the staging
// point (a limit point), 3 on the lane to the staging point, 4 on the lane to
// the repair point, 5 creeping onto it, 6 waiting for a field base, 7 being
// repaired.
class RepairState : public BehaviourState {
public:
    // `point`: the repair point, or null when there is none.
    RepairState(Frame* f, const RepairBehaviour& b, const float* point);
    ~RepairState() override;
    bool allows_attack() override { return false; }
    bool allows_manoeuvre() override { return false; }
    void update(float dt) override;
    Behaviour* behaviour() override { return &own_behaviour; }

    nav::PathFollower follower;
    float creep_turn = 0.0f;
    FieldBaseWait notice;
    RepairBehaviour own_behaviour;
    std::uint8_t avoid_was = 0;
    float stop_distance = 0.0f;
    float stop_scale = 0.0f;
    float deadline = FLT_MAX;
    std::int32_t phase = 0;
    float limit_point[3] = {0.0f, 0.0f, 0.0f};
    const float* repair_point_ref = nullptr;
    float repair_point[3] = {0.0f, 0.0f, 0.0f};
    float staging_point[3] = {0.0f, 0.0f, 0.0f};

private:
    void start_lane(const float position[3], const float to[3]);
    // Steers along the lane while the goal is not reached; false once it is.
    bool steer(const float position[3], const float heading[3]);
    void end_repair();
};

// The vehicle's heading as a horizontal (x, 0, z) vector, from the hooks.
void heading_of(EntityHandle self, float out[3]);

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
