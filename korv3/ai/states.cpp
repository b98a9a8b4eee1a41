// The state factory, the base state and the net parts.
#include "korv3/ai/states.h"

#include "korv3/ai/ai_nets.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"

namespace korv3::ai {

Brain* brain_of(Frame* frame) {
    return frame != nullptr ? frame->brain : nullptr;
}

// A null at any link of the chain, frame, brain or controls, gives null, so callers need a single
// test.
BrainControls* controls_of(Frame* frame) {
    Brain* brain = brain_of(frame);
    return brain != nullptr ? brain->controls : nullptr;
}

// The brain may be missing but the frame may not. The brain is read before the handover so that
// the mark goes to the one the frame had when called.
void hand_over(Frame* frame, Behaviour* next, bool flag) {
    Brain* brain = brain_of(frame);
    frame->hand_over(next);
    if (flag && brain != nullptr) brain->state_changed = 1;
}

namespace {

void stop_controls(Frame* frame) {
    if (BrainControls* c = controls_of(frame)) c->stop();
}

// The cast gives null for a behaviour that is not a NetBehaviour, so the attack-return and
// attack-end states can be built with a null net.
AiNet* net_of(Behaviour* behaviour) {
    auto* carrier = dynamic_cast<NetBehaviour*>(behaviour);
    return carrier != nullptr ? carrier->net : nullptr;
}

// Kind 0x5CBE18: the one behaviour whose state sits under every brain's
// bottom frame.
class SharedBehaviour : public Behaviour {
public:
    SharedBehaviour() : Behaviour(kSharedKind) {}
    std::unique_ptr<BehaviourState> make_state(Frame& frame) override {
        return std::make_unique<SharedState>(&frame, this);
    }
};

}  // namespace

Behaviour* shared_behaviour() {
    // Created once and never deleted, so the pointer stays good until the process ends, even while
    // other statics are being destroyed.
    static Behaviour* shared = new SharedBehaviour();
    return shared;
}

// ---- The state factory.

std::unique_ptr<BehaviourState> Behaviour::make_state(Frame& frame) {
    Frame* f = &frame;
    switch (kind) {
        // This kind, like stand, hold and default, gives its state the behaviour from the accessor
        // rather than this, so the state need not refer to the object that was asked.
        case kNullKind:
            return std::make_unique<NullStepState>(f, null_behaviour());
        case kStandKind:
            return std::make_unique<StandState>(f, stand_behaviour());
        case kHoldKind:
            return std::make_unique<HoldState>(f, hold_behaviour());
        // The jump manoeuvre's kind makes choice 0 and the scan manoeuvre's
        // choice 1: the reverse of the choice the hooks' manoeuvre_behaviour
        // takes, as the old factory had it.
        case kManoeuvreJumpKind:
            return std::make_unique<ManoeuvreState>(f, this, 0);
        case kManoeuvreScanKind:
            return std::make_unique<ManoeuvreState>(f, this, 1);
        case kVeerKind:
            return std::make_unique<VeerState>(f, this);
        case kStationKind:
            return StationState::make(frame, this);
        case kOrbitKind:
            return std::make_unique<OrbitState>(f, this);
        case kCircleKind:
            return std::make_unique<CircleState>(f, this);
        case kFollowKind:
            return std::make_unique<FollowState>(f, this);
        case kDefaultKind:
            return std::make_unique<DefaultState>(f, default_behaviour());
        case kSpeedKind:
            return std::make_unique<SpeedState>(f, this);
        case kWaitIntervalKind:
        case kWaitTimeKind: {
            // Both wait kinds share one class, told apart by the 1 or 0 passed on, and are given
            // the mission time at which the state is made. The controls are stopped now rather
            // than at the state's first update.
            const float now = brain_hooks()->mission_time();
            stop_controls(f);
            return std::make_unique<WaitState>(f, this, kind == kWaitTimeKind ? 1 : 0, now);
        }
        case kValveKind:
        case kShuntKind:
        case kUnionKind:
            return std::make_unique<PassState>(f, this);
        case kAfterManoeuvreKind:
            return std::make_unique<AfterManoeuvreState>(f, this);
        case kAttackRearmKind:
            return std::make_unique<AttackRearmState>(f, this);
        case kAttackReturnKind:
            return std::make_unique<AttackReturnState>(f, this, net_of(this));
        case kJumpKind:
            return std::make_unique<JumpState>(f, this);
        case kScanKind:
        case kCanLeaveKind:
        case kCanLeaveZeroKind:
            return std::make_unique<ScanState>(f, this);
        case kMcbWaitNodeKind:
            stop_controls(f);
            return std::make_unique<McbWaitState>(f, this);
        case kSoundKind:
            return std::make_unique<SoundState>(f, this);
        case kGateKind:
            return std::make_unique<GateState>(f, this);
        case kAssignKind:
            return std::make_unique<AssignState>(f, this);
        case kNodeKind:
            return std::make_unique<NodeState>(f, this);
        case kBackupNodeKind:
            return std::make_unique<BackupState>(f, this);
        case kDeployNodeKind:
            return std::make_unique<DeployState>(f, this);
        case kFightKind:
            return std::make_unique<FightState>(f, this);
        case kAttackEndKind:
            return std::make_unique<AttackEndState>(f, this, net_of(this));
        // A kind with no case of its own still gets a state: the base one, whose update stops the
        // controls and sets the trigger to 0.
        default:
            return std::make_unique<BehaviourState>(f, this);
    }
}

// ---- States.

void BehaviourState::update(float) {
    if (BrainControls* c = controls_of(frame)) {
        c->stop();
        c->set_trigger(0);
    }
}

// ---- Net parts.

std::unique_ptr<NetPart> CompiledNet::make_part(Frame& frame) {
    return std::make_unique<NetLink>(&frame, this);
}

std::unique_ptr<NetPart> VehicleNet::make_part(Frame& frame) {
    return std::make_unique<VehiclePart>(&frame, this);
}

VehiclePart::VehiclePart(Frame* f, AiNet* n) : frame(f), linked(n) {
    attach();
    // The vehicle may not be there yet when the part is made; pending then makes update try again.
    if (attached == 0) pending = 1;
    Brain* brain = brain_of(frame);
    CompiledNet* compiled = linked != nullptr ? linked->as_compiled_net() : nullptr;
    if (brain == nullptr || compiled == nullptr) return;
    // Movement kinds 1..4 take the circle, orbit, manoeuvre and veer nodes;
    // the manoeuvre node is no combat kind, so kind 3 takes none.
    static constexpr std::int32_t kNodeOfKind[5] = {-1, 2, 3, 4, 6};
    const std::int32_t kind_index = brain->params.movement_kind;
    // Keeps the -1 entry and indexes past the array out of reach, so the cast to size_t below only
    // meets 2, 3, 4 or 6.
    if (kind_index < 1 || kind_index > 4) return;
    const auto index = static_cast<std::size_t>(kNodeOfKind[kind_index]);
    // The net may be shorter than the index or have an empty slot. With 5 entries, kind 2 finds
    // index 3, but kind 4 wants index 6 and leaves movement_behaviour as it was.
    if (index >= compiled->table.size() || compiled->table[index] == nullptr) return;
    Behaviour* node = compiled->table[index]->as_behaviour();
    if (node != nullptr && is_combat_kind(node->kind)) movement_behaviour = node;
}

void VehiclePart::attach() {
    Brain* brain = brain_of(frame);
    BrainControls* controls = controls_of(frame);
    const EntityHandle vehicle = controls != nullptr ? controls->vehicle() : 0;
    // Leaves attached at 0 when the brain or the vehicle is missing, which the constructor and
    // update take as a failed try.
    if (brain == nullptr || vehicle == 0) return;
    brain_hooks()->position(vehicle, home);
    brain->push_home(home, &previous_home);
    attached = 1;
}

void VehiclePart::update(float) {
    // Tries again on each update until attach succeeds; pending then goes to 0, so a part pushes
    // its home once only.
    if (pending == 0) return;
    attach();
    if (attached != 0) pending = 0;
}

VehiclePart::~VehiclePart() {
    Brain* brain = brain_of(frame);
    if (brain == nullptr) return;
    // home has to hold the same position that attach pushed, as it is what remove_home is given to
    // go by.
    if (attached != 0) {
        brain->remove_home(home);
    } else {
        brain->home = previous_home;
    }
}

}  // namespace korv3::ai
