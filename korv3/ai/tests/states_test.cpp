/*
 * Builds the brain's states, vehicle parts and radio against recording hooks and fake controls,
 * then reads back classes, fields and logged calls. A behaviour is turned into a state by
 * make_state on a Frame the test fills by hand, so no full run of the brain is needed. The hooks
 * are installed globally for the length of a test, and brains from make() all point at the one
 * shared controls object. Call logs grow through a test, which is why they are cleared just before
 * a step whose calls are compared. The last test builds an AiVehicleControls, which brings its own
 * brain.
 */
#include "korv3/ai/states.h"

#include <cmath>
#include <gtest/gtest.h>

#include <string>
#include <typeindex>
#include <vector>

#include "korv3/ai/ai_nets.h"
#include "korv3/ai/ai_vehicle_controls.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/tests/fake_brain_controls.h"
#include "korv3/ai/tests/recording_brain_hooks.h"

namespace {

using namespace korv3::ai;

constexpr EntityHandle kSelf = 0x100001;

// Adds to the recording hooks the answers the radio and detach tests need. The base class's lines
// log receives the calls that matter at destruction, so their order can be compared with that of
// the object_freed entries.
class Hooks : public kv3test::RecordingBrainHooks {
public:
    std::vector<std::string> sought;
    bool has_mask = false;
    std::uint32_t mask = 0;

    qsnd::Playable* find_sound(const char* name) override {
        // Finding nothing is enough here: the tests look at which names were asked for and in what
        // order, not at a sound.
        sought.emplace_back(name);
        return nullptr;
    }
    bool player_friend_mask(std::uint32_t* out) override {
        *out = mask;
        // The mask is written in either case; the return value tells the caller whether it counts.
        // With has_mask false the radio is not limited by side.
        return has_mask;
    }
    void* owner_object(void* object) override {
        lines.push_back("owner_object");
        // The object is its own owner, so the pointer that later reaches brain_detached is
        // non-null exactly when the vehicle's was.
        return object;
    }
    void brain_detached(void* object) override {
        lines.push_back(object != nullptr ? "brain_detached(vehicle)" : "brain_detached(null)");
    }
};

class StatesTest : public testing::Test {
protected:
    Hooks hooks;
    kv3test::FakeBrainControls controls;

    void SetUp() override {
        set_brain_hooks(&hooks);
        controls.handle = kSelf;
        // Gives the vehicle a recognisable x, which the vehicle part test expects to find again in
        // the part's home.
        hooks.entity(kSelf).position[0] = 7.0f;
    }
    // The hooks object is a fixture member and dies after TearDown, so the global pointer has to
    // be cleared here.
    void TearDown() override { set_brain_hooks(nullptr); }

    // Makes a brain with the given parameters, except that net_number is overwritten. The controls
    // are attached after construction, so the constructor runs without them. A brain held in a
    // test's local variable is destroyed before TearDown, while the hooks are still installed.
    std::unique_ptr<Brain> make(AiParams p = {}) {
        p.net_number = 4321;
        auto brain = std::make_unique<Brain>(nullptr, p);
        brain->controls = &controls;
        return brain;
    }
};

// Runs the whole kind-to-class mapping through make_state. Several kinds share one class, such as
// the three scan kinds, and kinds without a class of their own, such as 0x123456 and 0, fall back
// to the plain BehaviourState.
TEST_F(StatesTest, TheFactoryMakesEachKindsStateClass) {
    struct Case {
        std::uint32_t kind;
        std::type_index type;
        bool steers;  // refuses attacks and manoeuvres
    };
    const std::vector<Case> cases = {
        {0x5BC8D0, typeid(NullStepState), false},     {0x5BC988, typeid(StandState), false},
        {0x5BCA40, typeid(HoldState), false},         {0x5BCAF8, typeid(ManoeuvreState), true},
        {0x5BCBB0, typeid(ManoeuvreState), true},     {0x5CA758, typeid(VeerState), true},
        {0x5CA810, typeid(StationState), true},       {0x5CA8C8, typeid(OrbitState), true},
        {0x5CA980, typeid(CircleState), true},        {0x5CAA38, typeid(FollowState), true},
        {0x5CB278, typeid(DefaultState), true},       {0x5CB488, typeid(SpeedState), false},
        {0x5CB560, typeid(WaitState), false},         {0x5CB638, typeid(WaitState), false},
        {0x5CB710, typeid(PassState), false},         {0x5CC1B8, typeid(PassState), false},
        {0x5CC368, typeid(PassState), false},         {0x5CB7E8, typeid(AfterManoeuvreState), false},
        {0x5CB948, typeid(AttackRearmState), false},  {0x5CBA20, typeid(AttackReturnState), false},
        {0x5CBAF8, typeid(JumpState), false},         {0x5CBBD0, typeid(ScanState), false},
        {0x5CBCA8, typeid(ScanState), false},         {0x5CBD60, typeid(ScanState), false},
        {0x5CBF30, typeid(McbWaitState), false},      {0x5CC008, typeid(SoundState), false},
        {0x5CC0E0, typeid(GateState), false},         {0x5CC440, typeid(AssignState), false},
        {0x5CC6F0, typeid(NodeState), false},         {0x5CC7A8, typeid(BackupState), false},
        {0x5CC898, typeid(DeployState), false},       {0x5CCAA8, typeid(FightState), true},
        {0x5CD920, typeid(AttackEndState), false},    {0x5CBE18, typeid(BehaviourState), false},
        {0x123456, typeid(BehaviourState), false},    {0, typeid(BehaviourState), false},
    };
    auto brain = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.kind);
        // Declaration order matters: the state keeps a pointer to the frame, and as the later
        // local it is destroyed first.
        Behaviour behaviour(c.kind);
        Frame frame;
        frame.brain = brain.get();
        std::unique_ptr<BehaviourState> state = behaviour.make_state(frame);
        if (c.kind == 0x5CA810) {
            // A station state needs a vehicle net to keep clear of: none here.
            EXPECT_EQ(state, nullptr);
            // The remaining checks dereference the state, so the null case has to leave here.
            continue;
        }
        ASSERT_NE(state, nullptr);
        // typeid of the dereferenced state gives its exact dynamic type, so a subclass of the
        // expected class would fail where a dynamic_cast would pass.
        EXPECT_EQ(std::type_index(typeid(*state)), c.type);
        EXPECT_EQ(state->frame, &frame);
        EXPECT_EQ(state->allows_attack(), !c.steers);
        EXPECT_EQ(state->allows_manoeuvre(), !c.steers);
    }
}

// Checks what the class alone does not show: the mode, start time, net or shared behaviour that
// the factory puts into a new state.
TEST_F(StatesTest, FactoryDetails) {
    auto brain = make();
    Frame frame;
    frame.brain = brain.get();
    // The wait states copy this time into started, so it must be set before make_state runs.
    hooks.now = 12.5f;
    // The two wait kinds differ only in their mode; both stop the vehicle.
    for (const auto& [kind, mode] : {std::pair{0x5CB560u, 0}, std::pair{0x5CB638u, 1}}) {
        // Each make_state stops the vehicle once; without the clear the second kind would see two
        // entries.
        controls.calls.clear();
        ValueStep step(kind, 3.0f);
        auto state = step.make_state(frame);
        auto* wait = dynamic_cast<WaitState*>(state.get());
        ASSERT_NE(wait, nullptr);
        EXPECT_EQ(wait->until_mode, mode);
        EXPECT_FLOAT_EQ(wait->started, 12.5f);
        // A wait state runs the very step it was made from, unlike the shared-behaviour states
        // checked further down.
        EXPECT_EQ(wait->behaviour(), &step);
        EXPECT_EQ(controls.calls, std::vector<std::string>{"stop"});
    }
    // The factory's manoeuvre choice is the reverse of the hooks': the jump
    // kind makes choice 0, the scan kind choice 1.
    for (const auto& [hook_choice, state_choice] : {std::pair{0, 1}, std::pair{1, 0}}) {
        Behaviour* b = hooks.static_behaviour(hook_choice);
        auto state = b->make_state(frame);
        EXPECT_EQ(dynamic_cast<ManoeuvreState&>(*state).choice, state_choice);
        // The state lives for one turn of the loop, so the count is 1 in both turns and not 2 in
        // the second.
        EXPECT_EQ(brain->manoeuvre_count, 1);
    }
    // Destroying a manoeuvre state gives its count back.
    EXPECT_EQ(brain->manoeuvre_count, 0);
    // The null, stand, hold and default states run their shared behaviour.
    Behaviour stand(0x5BC988), null(0x5BC8D0), fresh_default(0x5CB278);
    EXPECT_EQ(stand.make_state(frame)->behaviour(), stand_behaviour());
    EXPECT_EQ(null.make_state(frame)->behaviour(), null_behaviour());
    EXPECT_EQ(fresh_default.make_state(frame)->behaviour(), default_behaviour());
    // The attack run's states take the net their behaviour names; the end
    // state owns its net and drops it with itself.
    CompiledNet back(56, 0);
    // This net is on the stack, so the return state may refer to it but must not delete it.
    NetBehaviour ret(0x5CBA20, &back);
    EXPECT_EQ(dynamic_cast<AttackReturnState&>(*ret.make_state(frame)).return_net, &back);
    // Allocated with new because the end state deletes it. The temporary state lives until the end
    // of the comparing statement; after that the pointer must not be followed.
    auto* owned = new CompiledNet(57, 0);
    NetBehaviour end(0x5CD920, owned);
    EXPECT_EQ(dynamic_cast<AttackEndState&>(*end.make_state(frame)).attack_net, owned);
    // The base state stands still and runs no behaviour.
    Behaviour odd(0x777);
    auto base = odd.make_state(frame);
    EXPECT_EQ(base->behaviour(), nullptr);
    controls.calls.clear();
    // A non-zero trigger makes the update's effect visible, since it must come back as 0 along
    // with the logged stop.
    controls.trigger = 5;
    base->update(0.1f);
    EXPECT_EQ(controls.calls, std::vector<std::string>{"stop"});
    EXPECT_EQ(controls.trigger, 0);
}

// Follows brain->home through the life of vehicle parts: set when a part attaches, put back when
// it goes, with parts nested, destroyed out of order, or made while there is no vehicle.
TEST_F(StatesTest, VehiclePartsHoldTheLeashCentreAndTheMovementBehaviour) {
    VehicleNet net(0x100002);
    struct Case {
        std::int32_t movement_kind;
        std::uint32_t kind;  // 0: none
    };
    // Movement kinds 1, 2 and 4 each select a behaviour; 0, 3 and 5 leave the part without one.
    for (const Case& c : {Case{0, 0}, Case{1, 0x5CA980}, Case{2, 0x5CA8C8}, Case{3, 0}, Case{4, 0x5CA758},
                          Case{5, 0}}) {
        SCOPED_TRACE(c.movement_kind);
        AiParams p;
        p.movement_kind = c.movement_kind;
        auto brain = make(p);
        const float* before = brain->home;
        {
            // The inner scope ends the part before the frame, so the checks after it see what the
            // part's destructor left in the brain.
            Frame frame;
            frame.brain = brain.get();
            auto part = net.make_part(frame);
            auto& vehicle = dynamic_cast<VehiclePart&>(*part);
            EXPECT_EQ(vehicle.net(), &net);
            EXPECT_EQ(vehicle.movement_behaviour == nullptr ? 0u : vehicle.movement_behaviour->kind, c.kind);
            EXPECT_EQ(vehicle.attached, 1);
            // The brain points into the part's own array rather than at a copy, so the pointer
            // would dangle if the destructor did not put the old one back.
            EXPECT_EQ(brain->home, vehicle.home);
            EXPECT_FLOAT_EQ(vehicle.home[0], 7.0f);
        }
        EXPECT_EQ(brain->home, before);
        EXPECT_TRUE(brain->home_stack.empty());
    }
    // Parts within parts restore the home each had before.
    auto brain = make();
    Frame a, b;
    a.brain = b.brain = brain.get();
    auto outer = net.make_part(a);
    auto inner = net.make_part(b);
    EXPECT_EQ(brain->home, dynamic_cast<VehiclePart&>(*inner).home);
    // The outer part had saved null and the inner one the outer's home. Removing the outer first
    // must leave the current home alone and hand its saved null to the inner part; otherwise the
    // inner would restore a pointer into a destroyed part.
    outer.reset();  // the inner part now restores what the outer one saved
    EXPECT_EQ(brain->home, dynamic_cast<VehiclePart&>(*inner).home);
    inner.reset();
    EXPECT_EQ(brain->home, nullptr);

    // Without a vehicle the part waits; destroyed unattached it clears home.
    const float elsewhere[3] = {1, 2, 3};
    brain->home = elsewhere;
    // Handle 0 means the controls have no vehicle yet, so a part made now is left pending.
    controls.handle = 0;
    Frame c;
    c.brain = brain.get();
    auto waiting = net.make_part(c);
    auto& part = dynamic_cast<VehiclePart&>(*waiting);
    EXPECT_EQ(part.pending, 1);
    waiting.reset();
    EXPECT_EQ(brain->home, nullptr);
    // It attaches once the controls name the vehicle.
    controls.handle = kSelf;
    auto late = net.make_part(c);
    controls.handle = 0;
    auto later = net.make_part(c);
    controls.handle = kSelf;
    // This part was made with handle 0; the update finds the handle present again and completes
    // the attachment.
    later->update(0.1f);
    EXPECT_EQ(dynamic_cast<VehiclePart&>(*later).pending, 0);
    EXPECT_EQ(dynamic_cast<VehiclePart&>(*later).attached, 1);
}

TEST_F(StatesTest, RadioNamesAreTheTagAndKeyCutAt31) {
    EXPECT_EQ(RadioSet::sound_name("mate", 0), "mate_call_help");
    EXPECT_EQ(RadioSet::sound_name("mate", 15), "mate_objective");
    // There are sixteen keys, 0 to 15, so 16 is the first index without one.
    EXPECT_EQ(RadioSet::sound_name("mate", 16), "");
    AiParams p;
    p.sound_tag = "voice";
    auto brain = make(p);
    ASSERT_NE(brain->radio, nullptr);
    // Building the brain with a tag already makes the radio, which asks for all sixteen sounds at
    // once.
    ASSERT_EQ(hooks.sought.size(), 16u);
    const char* keys[16] = {"call_help", "last_shot", "confirm_order", "confirm_refit", "disregard_order",
                            "disengages_order", "ejecting", "engaging", "friendly_fire", "low_ammo",
                            "out_of_ammo", "nuke", "follow", "stop", "repairs", "objective"};
    // The lookups come in key order, so the position in this table is also the index that
    // play_voice takes.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(hooks.sought[static_cast<std::size_t>(i)], std::string("voice_") + keys[i]);

    // Kept as the old game has it: a tag of 30 characters leaves room only
    // for the underscore, so all sixteen messages are one sound.
    hooks.sought.clear();
    // Changing the tag does nothing by itself; make_radio has to run again. The 30 characters and
    // the underscore make 31, the limit, so nothing of the key is left.
    brain->params.sound_tag = std::string(30, 'v');
    brain->make_radio();
    ASSERT_EQ(hooks.sought.size(), 16u);
    for (const std::string& name : hooks.sought) EXPECT_EQ(name, std::string(30, 'v') + "_");
}

// A team number gives one bit for each base-32 digit. 35 is 1 * 32 + 3, so its bits are 3 and 1,
// together 0xA: masks 0x2 and 0x8 meet it and 0x4 does not. One shared bit is enough for a radio.
TEST_F(StatesTest, OnlyBrainsOnThePlayersSideHaveARadio) {
    struct Case {
        std::int32_t team;
        bool has_mask;
        std::uint32_t mask;
        bool radio;
    };
    // Team 35: bit 3, and bit 1 for its second base-32 digit.
    for (const Case& c : {Case{1, false, 0, true}, Case{1, true, 0x2, true}, Case{1, true, 0x4, false},
                          Case{35, true, 0x2, true}, Case{35, true, 0x8, true}, Case{35, true, 0x4, false}}) {
        SCOPED_TRACE(testing::Message() << c.team << " " << c.mask);
        hooks.has_mask = c.has_mask;
        hooks.mask = c.mask;
        AiParams p;
        p.team = c.team;
        p.sound_tag = "t";
        EXPECT_EQ(make(p)->radio != nullptr, c.radio);
    }
    // Lifts the side restriction, so that the missing tag is the one reason left for having no
    // radio.
    hooks.has_mask = false;
    EXPECT_EQ(make()->radio, nullptr);  // no voice tag
}

// Storage outside the test, because the voice hook is a lambda without captures. It outlasts a
// test, so the user clears it first.
std::vector<std::int32_t>& voice_calls() {
    static std::vector<std::int32_t> calls;
    return calls;
}

TEST_F(StatesTest, PlayVoiceIgnoresIndicesAbove15AndBrainsWithoutRadio) {
    voice_calls().clear();
    voice_hook() = [](Brain*, std::int32_t index) { voice_calls().push_back(index); };
    AiParams p;
    p.sound_tag = "t";
    auto brain = make(p);
    // A plain BrainHooks runs the base class's play_voice, whatever the installed test hooks
    // override.
    BrainHooks plain;
    EXPECT_EQ(plain.play_voice(brain.get(), 15), brain->radio.get());
    // An index out of range plays nothing but still returns the radio; null is returned for a
    // brain that has none.
    EXPECT_EQ(plain.play_voice(brain.get(), 16), brain->radio.get());
    EXPECT_EQ(plain.play_voice(brain.get(), -1), brain->radio.get());
    auto silent = make();
    EXPECT_EQ(plain.play_voice(silent.get(), 3), nullptr);
    EXPECT_EQ(voice_calls(), std::vector<std::int32_t>{15});
    // The hook is global, so it must not stay set for the tests that follow.
    voice_hook() = nullptr;
}

TEST_F(StatesTest, AiVehicleControls) {
    int vehicle_item = 0;
    hooks.handles[&vehicle_item] = kSelf;
    AiParams p;
    p.net_number = 4321;
    p.sound_tag = "t";
    // The count is global, so the test compares against its value at the start and not against
    // zero.
    const std::int32_t live = AiVehicleControls::live_count();
    {
        AiVehicleControls ai(&vehicle_item, nullptr, p);
        EXPECT_EQ(AiVehicleControls::live_count(), live + 1);
        EXPECT_EQ(ai.kind, 2);
        EXPECT_EQ(ai.brain->controls, &ai);
        EXPECT_EQ(ai.vehicle(), kSelf);

        // Recently hit for one second after a hit, that second included.
        hooks.now = 2.0f;
        ai.on_vehicle_hit(nullptr);
        for (const auto& [at, recent] : {std::pair{2.0f, true}, std::pair{3.0f, true}, std::pair{3.0001f, false}}) {
            hooks.now = at;
            EXPECT_EQ(ai.recently_hit(), recent) << at;
        }
        // Reversing only below zero.
        for (const auto& [x, back] : {std::pair{-0.1f, true}, std::pair{0.0f, false}, std::pair{0.5f, false}}) {
            ai.set_throttle(x);
            EXPECT_EQ(ai.reversing(), back) << x;
            EXPECT_EQ(ai.throttle(), x);
        }
        ai.set_trigger(0x1FF);
        // Eight bits of the trigger are kept: 0x1FF reads back as 0xFF.
        EXPECT_EQ(ai.trigger, 0xFF);
        ai.stop();
        EXPECT_EQ(ai.throttle(), 0.0f);
        EXPECT_EQ(ai.trigger, 0);
        ai.max_turn_rate = 2.0f;
        ai.set_turn(0.25f);
        // The turn input is a fraction of the maximum rate: 0.25 * 2 = 0.5.
        EXPECT_FLOAT_EQ(ai.turn_rate(), 0.5f);
        // No turret: always ready.
        EXPECT_TRUE(ai.in_turret_cone(ai.aim, 0.99f));
        // A turret looking down -z, aim ahead and to the side.
        int turret = 0;
        ai.turret_node = &turret;
        // The limit passed to in_turret_cone is a cosine. The side aim is 45 degrees off, cosine
        // about 0.707, so it fails 0.9 and passes 0.7.
        const float ahead[3] = {0, 0, -5}, aside[3] = {5, 0, -5};
        ai.set_aim(ahead);
        EXPECT_EQ(ai.aim_valid, 1);
        EXPECT_TRUE(ai.in_turret_cone(ai.aim, 0.99f));
        ai.set_aim(aside);
        EXPECT_FALSE(ai.in_turret_cone(ai.aim, 0.9f));
        EXPECT_TRUE(ai.in_turret_cone(ai.aim, 0.7f));

        // The brain's drive slews the turret toward the aim, 45 degrees aside,
        // by 1 - r of the angle, r the bit-pattern estimate of e^(-5.545 / 30)
        // (0x3F800000 - 2237012, about 0.8667 where the exact value is 0.831).
        struct Turning : korv3::VehControlsHooks {
            float turned = 0;
            void rotate_node(qcls::Node*, float, float y, float) override { turned += y; }
        } turning;
        korv3::set_veh_controls_hooks(&turning);
        korv3::ai::brain_flag() = 0;
        EXPECT_TRUE(ai.tick(1.0f / 30.0f));
        // Just below 1.0 one float step is 2^-24, so 2237012 steps make about 0.1333. The turn is
        // then 0.7854 * 0.1333 = 0.1047 radians. The exact exponential would give about 0.133, far
        // outside the tolerance, so a more precise formula fails here.
        EXPECT_NEAR(turning.turned, -0.10472f, 1e-4f);
        // The turning hooks are local to this scope and must be uninstalled before it ends.
        korv3::set_veh_controls_hooks(nullptr);
        hooks.voices.clear();
        ai.notify_death(0, 0);
        // Voice 6 is the "ejecting" message in the key order checked above.
        EXPECT_EQ(hooks.voices, std::vector<std::int32_t>{6});
        // From here on the log holds just what the destructor does.
        hooks.lines.clear();
    }
    EXPECT_EQ(AiVehicleControls::live_count(), live);
    // The vehicle is released through its owner, after the brain is gone.
    EXPECT_EQ(hooks.lines, (std::vector<std::string>{"object_freed()", "object_freed()", "object_freed()",
                                                     "object_freed()", "owner_object", "brain_detached(vehicle)"}));
}

}  // namespace
