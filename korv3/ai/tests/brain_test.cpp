/*
 * Tests Brain, the stack of frames that drives one AI vehicle, by giving it orders, hits and clock
 * values and watching its frames, radio voices and control calls. A fixture installs recording
 * hooks, turns the AI flag on and registers net 55, so a brain made from the default parameters
 * starts with one frame on that net. An update passes its gates first (switch, shut-down,
 * dormancy), then reports, considers manoeuvres and attacks, and runs the net and the fire plan.
 * Tests push a plain node where an attack or manoeuvre must be allowed. Limits are mostly tested
 * with a value on each side.
 */
#include "korv3/ai/brain.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "korv3/ai/ai_nets.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/tests/fake_brain_controls.h"
#include "korv3/ai/tests/recording_brain_hooks.h"
#include "korv3/ai/valve.h"

namespace {

using korv3::ai::AiParams;
using korv3::ai::Brain;
using korv3::ai::Contact;
using korv3::ai::EntityHandle;

constexpr EntityHandle kSelf = 0x100001;
constexpr EntityHandle kAlly = 0x100002;
constexpr EntityHandle kFoe = 0x100003;
constexpr EntityHandle kPlayer = 0x100009;

// The recording hooks with the ammunition level and the sounds sought by name
// under the test's control.
class Hooks : public kv3test::RecordingBrainHooks {
public:
    // Result of ammo_level. The level is written even when this is false, so a row can show that
    // the brain ignores a level that came with a false result.
    bool has_ammo = false;
    float ammo = 1.0f;
    std::vector<std::string> sought;
    // Fixed answer of random(), which makes random delays predictable. 16384 is about half of the
    // range 0 to 32767.
    std::int32_t next_random = 0;
    float here[3] = {0.0f, 0.0f, 0.0f};

    // Zero refuses the repair orders, 7 and 12; a test sets 1 to let them through.
    std::int32_t repair_answer = 0;
    bool attack_accepts = true;

    // Adds its own line to the trace, without the handle, so the order test can place the
    // ammunition check among the other steps.
    bool ammo_level(EntityHandle, float* level) override {
        lines.emplace_back("ammo_level");
        *level = ammo;
        return has_ammo;
    }
    std::int32_t repair_check(Brain*, std::int32_t order, std::int32_t target) override {
        lines.push_back("repair_check(" + kv3test::brain_trace_value(order) + ", " +
                        kv3test::brain_trace_value(target) + ")");
        return repair_answer;
    }
    // Only logs and answers; no attack body runs. This lets a test choose refusal without having
    // to build a situation that causes it.
    std::int32_t attack_run(Brain*, qnet::Object*) override {
        lines.emplace_back("attack_run");
        return attack_accepts ? 1 : 0;
    }
    // Logs, then runs the real body. The qualified call goes straight to BrainHooks and past any
    // override in the recording class. The line is added first, so calls made inside the body
    // appear after it in the trace.
    void fire_plan_reset(Brain* brain) override {
        lines.emplace_back("fire_plan_reset");
        BrainHooks::fire_plan_reset(brain);
    }
    void fire_plan_step(Brain* brain, float dt) override {
        lines.emplace_back("fire_plan_step");
        BrainHooks::fire_plan_step(brain, dt);
    }
    // The real body has to run here: it steps the nets and also sets up the avoidance frame, which
    // one of the tests below calls for directly.
    void net_step(Brain* brain, float dt) override {
        lines.emplace_back("net_step");
        BrainHooks::net_step(brain, dt);
    }
    qsnd::Playable* find_sound(const char* name) override {
        sought.emplace_back(name);
        return nullptr;
    }
    std::int32_t random() override {
        lines.emplace_back("random");
        return next_random;
    }
    void describe(EntityHandle h, korv3::ai::EntityDescription* d) override {
        lines.push_back("describe(" + kv3test::brain_trace_value(h) + ")");
        d->name = "tank";
        d->count = 1;
        // Hands out the member array rather than a local one, so the position stays readable after
        // this call returns.
        d->position = here;
    }
};

// A world of the AI vehicle (self), an ally, a foe and the player's vehicle,
// which is on the vehicle's side; objects stand for the entities in orders.
class BrainTest : public testing::Test {
protected:
    Hooks hooks;
    kv3test::FakeBrainControls controls;
    // Used only for their addresses, which stand for objects in orders. unknown_object is left out
    // of the handle table on purpose, to give an order a non-null target that names no entity.
    int ally_object = 0, foe_object = 0, player_object = 0, unknown_object = 0;
    // Owned by the fixture and deleted in TearDown, together with the behaviours the tests leave
    // in its table, so brains and tests must not delete it.
    korv3::ai::CompiledNet* net = nullptr;
    Contact player_contact{};

    void SetUp() override {
        korv3::ai::set_brain_hooks(&hooks);
        // With this at 0 an update would only stop and drive, and none of the steps under test
        // would run.
        korv3::ai::brain_flag() = 1;
        controls.handle = kSelf;
        // Sides and friends are bit masks. Self, ally and player share bit 2 and the foe has bit
        // 4, so a friend test comes down to whether the two masks overlap.
        hooks.entity(kSelf).record.side = 2;
        hooks.entity(kSelf).record.friends = 2;
        hooks.entity(kAlly).record.side = 2;
        hooks.entity(kAlly).record.friends = 2;
        hooks.entity(kFoe).record.side = 4;
        hooks.entity(kFoe).record.friends = 4;
        hooks.entity(kPlayer).record.side = 2;
        hooks.entity(kPlayer).record.friends = 2;
        hooks.handles = {{&ally_object, kAlly}, {&foe_object, kFoe}, {&player_object, kPlayer}};
        hooks.answers["player_vehicle_handle"] = kPlayer;
        // Scales the length of an engagement: 1.0 leaves the 20 second window as it is, and the
        // attack test raises it to 2.0.
        hooks.answer_float("option_value_a", 1.0f);
        // A compiled net of one plain node, which lets attacks start.
        net = new korv3::ai::CompiledNet(55, 1);
        const float at[3] = {0, 0, 0};
        const std::int32_t none[1] = {-1};
        net->table.push_back(new korv3::ai::NodeStep(korv3::ai::kNodeKind, at, none, 0));
    }
    // The hooks are uninstalled before the net is deleted, so whatever the net announces as it
    // goes reaches the default hooks, not the recording ones.
    void TearDown() override {
        korv3::ai::brain_flag() = 0;
        korv3::ai::set_brain_hooks(nullptr);
        delete net;
    }

    // Passing null leaves sound_tag at its default, and a brain made that way gets no radio and
    // stays silent.
    AiParams params(const char* voice = "lance") {
        AiParams p;
        p.net_number = 55;
        p.team = 1;  // side bit 2, the player's side
        if (voice != nullptr) p.sound_tag = voice;
        return p;
    }
    // The null first argument means that no net is given, so the brain looks one up by
    // p.net_number. The controls are borrowed from the fixture, and the brain must be gone before
    // they are.
    std::unique_ptr<Brain> make(const AiParams& p) {
        auto brain = std::make_unique<Brain>(nullptr, p);
        brain->controls = &controls;
        return brain;
    }
    // The plain node of net 55. Pushing it gives the brain a top behaviour that lets attacks and
    // timed manoeuvres start, which is why many tests do so right after make().
    korv3::ai::Behaviour* node() { return net->table[0]->as_behaviour(); }
};

// Three lookups: 55 finds the fixture's net, 77 finds a net without a compiled form, and 4321
// finds nothing. The last two both end at the built-in net, so the brain has a frame in each case.
TEST_F(BrainTest, WithoutANetItRunsTheNumberedNetElseTheBuiltInNet) {
    AiParams p = params();
    auto own = make(p);
    EXPECT_EQ(own->top_net(), net);

    // A net of that number that has no compiled form does not count.
    korv3::ai::AiNet uncompiled(77);
    p.net_number = 77;
    EXPECT_EQ(make(p)->top_net(), hooks.builtin_net());

    p.net_number = 4321;  // names nothing
    auto brain = make(p);
    ASSERT_EQ(brain->frames.size(), 1u);
    EXPECT_EQ(brain->top_net(), hooks.builtin_net());
    korv3::ai::BehaviourState* state = brain->top_state();
    ASSERT_NE(state, nullptr);
    // typeid on the dereferenced state compares the exact dynamic type, so a class derived from
    // SharedState would fail here where a dynamic_cast would pass.
    EXPECT_EQ(typeid(*state), typeid(korv3::ai::SharedState));
    EXPECT_EQ(state->behaviour()->kind, 0x5CBE18u);
    EXPECT_EQ(state->behaviour(), korv3::ai::shared_behaviour());
    // Nothing running: the base state stands still, and the vehicle is driven.
    EXPECT_TRUE(brain->update(controls, 0.1f));
    EXPECT_EQ(controls.calls, (std::vector<std::string>{"stop", "drive"}));
}

// Each row gives an order code, its target and the voices expected. A refused order says 4, except
// for the codes 2, 13 and -1, which are refused without a word. Codes 7 and 12 are refused here
// because repair_answer is 0.
TEST_F(BrainTest, OrdersAcceptOrRefuseWithTheirRadioMessage) {
    struct Case {
        std::int32_t code;
        void* target;
        bool accepted;
        std::vector<std::int32_t> voices;
    };
    const std::vector<Case> cases = {
        {0, &ally_object, true, {12}}, {0, nullptr, false, {4}},      {0, &unknown_object, false, {4}},
        {1, nullptr, true, {13}},      {2, &ally_object, false, {}},  {3, &foe_object, true, {2}},
        {3, &ally_object, false, {4}}, {3, nullptr, false, {4}},      {4, &ally_object, true, {2}},
        {4, &foe_object, false, {4}},  {5, &foe_object, true, {2}},   {6, &ally_object, false, {4}},
        {7, nullptr, false, {4}},      {8, &ally_object, true, {12}}, {9, nullptr, true, {5}},
        {10, &foe_object, true, {2}},  {11, &ally_object, true, {2}}, {11, &foe_object, false, {4}},
        {12, nullptr, false, {4}},     {13, &ally_object, false, {}}, {-1, &ally_object, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A new brain per row, since an accepted order leaves a second frame that would upset the
        // count checked for the next row.
        auto brain = make(params());
        hooks.voices.clear();
        EXPECT_EQ(brain->take_order(c.code, c.target), c.accepted);
        EXPECT_EQ(hooks.voices, c.voices);
        // An accepted order (but the disengage) runs on top of the one frame.
        EXPECT_EQ(brain->frames.size(), c.accepted && c.code != 9 ? 2u : 1u);
    }
}

TEST_F(BrainTest, AnOrderReplacesTheTopFrameAndARadiolessBrainStaysSilent) {
    auto brain = make(params(nullptr));
    EXPECT_EQ(brain->radio, nullptr);
    EXPECT_FALSE(brain->take_order(6, &ally_object));
    EXPECT_EQ(brain->frames.size(), 1u);
    ASSERT_TRUE(brain->take_order(0, &ally_object));
    // Still two frames after this: the second order takes the place of the first instead of
    // stacking on it, so repeated orders cannot make the stack grow.
    ASSERT_TRUE(brain->take_order(3, &foe_object));
    EXPECT_EQ(brain->frames.size(), 2u);
    // An order on a target runs the net that belongs to the target's record, not the brain's own
    // net 55.
    EXPECT_EQ(brain->top_net(), hooks.vehicle_net_of(kFoe));
    // The follow behaviour of the foe's vehicle net.
    EXPECT_EQ(typeid(*brain->top_state()), typeid(korv3::ai::FollowState));
    EXPECT_TRUE(hooks.voices.empty());
    // pop_to with a single frame left does nothing.
    ASSERT_TRUE(brain->take_order(9, nullptr));
    brain->pop_to(nullptr);
    EXPECT_EQ(brain->frames.size(), 1u);
}

TEST_F(BrainTest, ThePlayersHitStreakOnAnAllyPlaysFriendlyFireAndTurnsTheSquad) {
    auto brain = make(params());
    // Holds the last attacker and the start of the streak between calls. It is the caller's
    // record, so the same one must be passed for each hit or no streak can build up.
    korv3::ai::HitRecord hit;
    struct Step {
        float at;
        bool turns;
    };
    // Gaps of up to 3.0 s keep the streak; once it has lasted over 3.0 s
    // each hit turns the squad; a longer pause starts a new streak.
    const std::vector<Step> steps = {{0.0f, false}, {1.0f, false}, {3.0f, false},  {3.5f, true},
                                     {6.5f, true},  {9.6f, false}, {12.0f, false}, {12.7f, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        hooks.now = s.at;
        hooks.lines.clear();
        hooks.voices.clear();
        brain->on_hit(hit, kSelf, kPlayer);
        EXPECT_EQ(hooks.voices, std::vector<std::int32_t>{8});
        // The trace was cleared at the top of the loop, so this counts the calls made by the
        // current hit alone.
        EXPECT_EQ(hooks.count("player_turns_hostile()"), s.turns ? 1u : 0u);
        // The player's friends hold the victim's side: a friendly hit.
        EXPECT_EQ(hooks.count("aim_attacker_at(0x100009, 0x100001)"), 1u);
    }
    EXPECT_EQ(hit.attacker, kPlayer);
    EXPECT_FLOAT_EQ(hit.streak_start, 9.6f);
}

// The limit is on the squared distance: 500.5 calls for help and 500.0 does not, which puts the
// edge at about 22.4 units. Without a contact for the player the distance is unknown and no call
// is made.
TEST_F(BrainTest, HostileHitsCallForHelpOnlyWithThePlayerFarAway) {
    auto brain = make(params());
    korv3::ai::HitRecord hit;
    struct Case {
        bool has_contact;
        float dist_sq;
        std::vector<std::int32_t> voices;
    };
    for (const Case& c : {Case{true, 500.5f, {0}}, Case{true, 500.0f, {}}, Case{false, 0.0f, {}}}) {
        SCOPED_TRACE(c.dist_sq);
        player_contact.dist_sq = c.dist_sq;
        hooks.entity(kSelf).record.player_contact = c.has_contact ? &player_contact : nullptr;
        hooks.voices.clear();
        brain->on_hit(hit, kSelf, kFoe);
        EXPECT_EQ(hooks.voices, c.voices);
    }
    EXPECT_EQ(hooks.count("player_turns_hostile()"), 0u);
    // Another AI's hit on an ally: friendly fire told to the hooks, no
    // message.
    hooks.voices.clear();
    // The same hit record now meets a new attacker. The squad turning on the player is reserved
    // for the player's own hits, so here only the aim hook is told.
    brain->on_hit(hit, kSelf, kAlly);
    EXPECT_TRUE(hooks.voices.empty());
    EXPECT_EQ(hooks.count("aim_attacker_at(0x100002, 0x100001)"), 1u);
}

// The limit is a squared 500: 250000 is dormant and 249999 awake. Beyond it the brain still acts
// when the player's squared range exceeds the distance, as 300001 does 300000. A truly dormant
// brain returns false and touches no control.
TEST_F(BrainTest, ADormantBrainDrivesNothingUnlessThePlayerDetectsIt) {
    struct Case {
        const char* name;
        float dist_sq;
        float player_range_sq;
        std::int32_t always_active;
        bool result;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"dormant", 250000.0f, 1000.0f, 0, false, {}},
        {"dormant, seen by the player", 300000.0f, 300001.0f, 0, true, {"stop", "drive"}},
        {"awake", 249999.0f, 1000.0f, 0, true, {"stop", "drive"}},
        {"always active", 900000.0f, 1000.0f, 1, true, {"stop", "drive"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiParams p = params();
        p.always_active = c.always_active;
        auto brain = make(p);
        player_contact.entity = kPlayer;
        player_contact.dist_sq = c.dist_sq;
        hooks.entity(kSelf).record.player_contact = &player_contact;
        hooks.entity(kPlayer).record.range_sq = c.player_range_sq;
        controls.calls.clear();
        hooks.lines.clear();
        EXPECT_EQ(brain->update(controls, 0.1f), c.result);
        EXPECT_EQ(controls.calls, c.calls);
        // Only an awake brain counts itself among the active AI.
        const bool awake = c.dist_sq < 250000.0f || c.always_active != 0;
        EXPECT_EQ(hooks.count("count_old_event()"), awake ? 1u : 0u);
        EXPECT_EQ(brain->is_awake(kSelf), awake);
    }
    // With no record the brain that waits for the player counts as awake.
    hooks.entities.erase(kSelf);
    auto brain = make(params());
    controls.calls.clear();
    EXPECT_TRUE(brain->update(controls, 0.1f));
    EXPECT_EQ(controls.calls, (std::vector<std::string>{"stop", "drive"}));
}

// Both cases return true, because the vehicle is still driven, but leave before the brain counts
// itself among the active ones. That is why the count stays 0 over both updates.
TEST_F(BrainTest, TheAiSwitchOffAndAVehicleUnderRepairOnlyStand) {
    auto brain = make(params());
    korv3::ai::brain_flag() = 0;
    EXPECT_TRUE(brain->update(controls, 0.1f));
    korv3::ai::brain_flag() = 1;
    hooks.answers["is_shut_down"] = 1;
    EXPECT_TRUE(brain->update(controls, 0.1f));
    EXPECT_EQ(controls.calls, (std::vector<std::string>{"stop", "drive", "stop", "drive"}));
    EXPECT_EQ(hooks.count("count_old_event()"), 0u);
}

// 0.05 gives voice 10, while 0.1 and 0.2 both give 9, so 0.1 itself belongs to the upper band. At
// 0.25 nothing is said. The last row has level 0 but a false result, and that silences it.
TEST_F(BrainTest, AmmunitionCallsByLevel) {
    struct Case {
        bool reported;
        float level;
        std::vector<std::int32_t> voices;
    };
    for (const Case& c : {Case{true, 0.05f, {10}}, Case{true, 0.1f, {9}}, Case{true, 0.2f, {9}},
                          Case{true, 0.25f, {}}, Case{false, 0.0f, {}}}) {
        SCOPED_TRACE(c.level);
        auto brain = make(params());
        hooks.has_ammo = c.reported;
        hooks.ammo = c.level;
        hooks.voices.clear();
        brain->update(controls, 0.1f);
        EXPECT_EQ(hooks.voices, c.voices);
    }
}

TEST_F(BrainTest, TheAttackSwitchPushesTheFightOfTheTargetsVehicleNet) {
    AiParams p = params();
    p.attack_enabled = 1;
    // Clears every test that may_fight could apply, so the distance and the top behaviour decide
    // alone.
    p.flags = 0;
    auto brain = make(p);
    ASSERT_TRUE(brain->push_behaviour(net, node()));
    Contact target{};
    target.entity = kFoe;
    // Just inside the reach, a squared 100. The second half of the test sets 10000, which is
    // already outside.
    target.dist_sq = 9999.0f;
    hooks.entity(kSelf).record.target = &target;
    hooks.now = 10.0f;
    hooks.answer_float("health", 0.8f);
    hooks.answer_float("option_value_a", 2.0f);
    hooks.answers["is_alive"] = 1;  // the fight goes on while its target lives
    brain->manoeuvre_time = 50.0f;

    ASSERT_TRUE(brain->update(controls, 0.1f));
    // The bottom frame, the pushed node and the fight. The fight runs on the foe's vehicle net, in
    // the same way as an order on a target does.
    ASSERT_EQ(brain->frames.size(), 3u);
    EXPECT_EQ(typeid(*brain->top_state()), typeid(korv3::ai::FightState));
    EXPECT_EQ(brain->top_net(), hooks.vehicle_net_of(kFoe));
    // The window ends at 10 + 20 * 2 = 50 seconds, the option being the factor 2. The floor below
    // is the present health less 0.5, here 0.3, so the brain breaks off after losing half of full
    // health.
    EXPECT_FLOAT_EQ(brain->engage_until, 10.0f + 20.0f * 2.0f);
    EXPECT_FLOAT_EQ(brain->health_floor, 0.8f - 0.5f);
    // FLT_MAX means not armed. The 50 set above is wiped so that a timed manoeuvre does not break
    // into the fight.
    EXPECT_EQ(brain->manoeuvre_time, FLT_MAX);
    // The fight refuses attacks: no second one.
    brain->update(controls, 0.1f);
    EXPECT_EQ(brain->frames.size(), 3u);

    // Out of range: nothing starts and the timed manoeuvre is armed instead.
    auto far = make(p);
    far->push_behaviour(net, node());
    target.dist_sq = 10000.0f;
    // The factor 0.0000305 is about 1 / 32767, so 16384 becomes roughly 0.5 and the delay is 5 +
    // 10 * 0.5 = 10 seconds. With the clock at 10 the manoeuvre is armed for about 20.
    hooks.next_random = 16384;
    far->update(controls, 0.1f);
    EXPECT_EQ(far->frames.size(), 2u);
    EXPECT_FLOAT_EQ(far->manoeuvre_time, 10.0f + 5.0f + 10.0f * 16384.0f * 0.000030518509f);
}

TEST_F(BrainTest, TheLowHealthFlagLatchesOffAfterOneHealthyCheck) {
    // Kept as the old game has it: the flag is the test's switch and its
    // latch, so a vehicle healthy at its first check never disengages for
    // low health later.
    AiParams p = params();
    p.attack_enabled = 1;
    p.flags = korv3::ai::kLowHealthTest;
    auto healthy = make(p);
    healthy->push_behaviour(net, node());
    hooks.answer_float("health", 0.9f);
    healthy->update(controls, 0.1f);
    EXPECT_EQ(healthy->params.flags & korv3::ai::kLowHealthTest, 0);
    hooks.answer_float("health", 0.01f);
    healthy->update(controls, 0.1f);
    // The same low_health value is given to both brains in this test. Only the flag differs, so it
    // is the flag that decides the two opposite answers.
    healthy->low_health = 2;
    EXPECT_TRUE(healthy->may_fight(kSelf));

    // Low at its first check: the flag stays and the brain may not fight.
    auto low = make(p);
    low->push_behaviour(net, node());
    // The hooks still answer 0.01 from the lines above, so this brain meets low health at its very
    // first check.
    low->update(controls, 0.1f);
    EXPECT_NE(low->params.flags & korv3::ai::kLowHealthTest, 0);
    low->low_health = 2;
    EXPECT_FALSE(low->may_fight(kSelf));
}

// Each flag turns on one test, and the first row shows that with no flags even zero health, a late
// clock and a great distance do not matter. The rows that follow set one flag each and keep the
// other values harmless.
TEST_F(BrainTest, MayFightTests) {
    struct Case {
        const char* name;
        std::uint8_t flags;
        float health;
        float now;
        bool far_from_home;
        bool answer;
    };
    const std::vector<Case> cases = {
        {"nothing tested", 0, 0.0f, 99.0f, true, true},
        {"leash, far", korv3::ai::kLeashTest, 1.0f, 0.0f, true, false},
        {"leash, near", korv3::ai::kLeashTest, 1.0f, 0.0f, false, true},
        {"window over", korv3::ai::kTimeLimitTest, 1.0f, 30.0f, false, false},
        {"window open", korv3::ai::kTimeLimitTest, 1.0f, 29.9f, false, true},
        {"health lost", korv3::ai::kHealthLossTest, 0.39f, 0.0f, false, false},
        {"health kept", korv3::ai::kHealthLossTest, 0.4f, 0.0f, false, true},
        {"low", korv3::ai::kLowHealthTest, 0.09f, 0.0f, false, false},
    };
    const float home[3] = {0.0f, 0.0f, 0.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiParams p = params();
        p.flags = c.flags;
        auto brain = make(p);
        brain->home = home;
        // The window is over when the clock reaches this value: 30.0 refuses and 29.9 allows. The
        // health floor works the other way round, as exactly 0.4 still passes and 0.39 does not.
        brain->engage_until = 30.0f;
        brain->health_floor = 0.4f;
        hooks.now = c.now;
        hooks.answer_float("health", c.health);
        // Only the first coordinate is moved, so it equals the distance from home. 200.0 is still
        // within the leash and 200.1 is beyond it.
        hooks.entity(kSelf).position[0] = c.far_from_home ? 200.1f : 200.0f;
        EXPECT_EQ(brain->may_fight(kSelf), c.answer);
    }
}

TEST_F(BrainTest, TimedManoeuvresPushTheConfiguredManoeuvreOnce) {
    AiParams p = params();
    p.manoeuvre_kind = 0;
    auto brain = make(p);
    brain->push_behaviour(net, node());
    // Already past at the clock value 1.5 set next, so the following update starts the manoeuvre.
    brain->manoeuvre_time = 1.0f;
    hooks.now = 1.5f;
    brain->update(controls, 0.1f);
    ASSERT_EQ(brain->frames.size(), 3u);
    auto* state = dynamic_cast<korv3::ai::ManoeuvreState*>(brain->top_state());
    ASSERT_NE(state, nullptr);
    // Kind 0 scans: the behaviour of kind 0x5BCBB0, which the factory makes
    // with choice 1. Every manoeuvre state answers the jump kind's instance.
    EXPECT_EQ(state->behaviour()->kind, 0x5BCAF8u);
    EXPECT_EQ(state->choice, 1);
    EXPECT_EQ(brain->manoeuvre_count, 1);
    // Disarmed as it starts, so the next update does not push a second one on the same deadline.
    EXPECT_EQ(brain->manoeuvre_time, FLT_MAX);
    EXPECT_TRUE(brain->manoeuvre_check());  // a manoeuvre is alive
    brain->pop_frame();
    // The count follows the life of the manoeuvre's state: it rises when the frame is pushed and
    // drops when it is popped, so other ways of removing the frame must lower it too.
    EXPECT_EQ(brain->manoeuvre_count, 0);
}

// Each allocation the brain announces must be matched by an announced free. The inner scope
// destroys the brain before the second comparison. Were the ally's net made inside it, its own
// eight announcements would stay in the count, since the net outlives the brain.
TEST_F(BrainTest, TeardownAnnouncesEveryFreeItAnnouncedMade) {
    hooks.vehicle_net_of(kAlly);  // made before: the record owns it
    const std::int32_t before = hooks.live_allocations;
    {
        auto brain = make(params());
        brain->take_order(0, &ally_object);
        EXPECT_EQ(hooks.live_allocations, before + 4);  // stack storage and its block, radio, aim error
    }
    EXPECT_EQ(hooks.live_allocations, before);
}

TEST_F(BrainTest, RouteToPlansFromTheTopBehaviour) {
    AiParams p = params();
    p.net_number = 4321;  // the built-in net
    auto brain = make(p);
    // The top frame runs another net: refused.
    EXPECT_FALSE(brain->route_to(net, node()));
    // A goal linked from the start node.
    const float at[3] = {10, 0, 0};
    const std::int32_t none[1] = {-1};
    // The goal is put into the net's table on the next line and is freed along with the net, so
    // the test does not delete it.
    auto* goal = new korv3::ai::NodeStep(korv3::ai::kNodeKind, at, none, 0);
    net->table.push_back(goal);
    auto* start = static_cast<korv3::ai::NodeStep*>(node());
    start->links.push_back(goal);
    // The index of the goal in the table, node() being entry 0. Links and targets must name the
    // same node at the same position, and resolved marks the pointers as already filled in.
    start->targets.push_back(1);
    start->resolved = 1;
    brain->push_behaviour(net, start);
    // Accepted now because the top frame runs the net that was asked for, which was not so for the
    // refused call above.
    ASSERT_TRUE(brain->route_to(net, goal));
    EXPECT_EQ(hooks.count("describe(0x100001)"), 1u);
    // The stored route is read back one step at a time: from the start node the next one is the
    // goal.
    EXPECT_EQ(hooks.path_advance(brain.get(), start), goal);
}

// The limit is a squared 30: at 900 the neighbour is not near, at 899 it is. The state and the
// part of the side frame come and go together, and the main stack is not touched, as the final
// count of one frame shows.
TEST_F(BrainTest, TheAvoidanceFrameKeepsStationByANearVehicle) {
    auto brain = make(params());
    hooks.answers["is_alive"] = 1;  // the station state ends once its owner is gone
    Contact near{};
    near.entity = kAlly;
    hooks.entity(kSelf).record.contacts = {&near};
    struct Case {
        float dist_sq;
        bool station;
    };
    for (const Case& c : {Case{900.0f, false}, Case{899.0f, true}}) {
        SCOPED_TRACE(c.dist_sq);
        near.dist_sq = c.dist_sq;
        // The same brain serves both rows, so the side frame is emptied first; a state left from
        // an earlier row would hide what this step does.
        brain->avoid_frame.state.reset();
        brain->avoid_frame.part.reset();
        hooks.net_step(brain.get(), 0.1f);
        EXPECT_EQ(brain->avoid_frame.state != nullptr, c.station);
        EXPECT_EQ(brain->avoid_frame.part != nullptr, c.station);
    }
    EXPECT_EQ(typeid(*brain->avoid_frame.state), typeid(korv3::ai::StationState));
    EXPECT_EQ(brain->avoid_frame.part->net(), hooks.vehicle_net_of(kAlly));
    // A finished state on the side frame drops only itself and its part.
    brain->avoid_frame.finish();
    EXPECT_EQ(brain->avoid_frame.state, nullptr);
    EXPECT_EQ(brain->avoid_frame.part, nullptr);
    EXPECT_EQ(brain->frames.size(), 1u);
}

TEST_F(BrainTest, ShotsHitManoeuvresAndDelayedActivation) {
    auto brain = make(params());
    // "last_shot" when the other is missing or no ally.
    for (const auto& [other, voices] :
         {std::pair{kAlly, std::vector<std::int32_t>{}}, std::pair{kFoe, std::vector<std::int32_t>{1}},
          std::pair{EntityHandle{0x100077}, std::vector<std::int32_t>{1}}}) {
        hooks.voices.clear();
        // An ally in the line of fire causes no message. A foe and a handle without any record
        // both give voice 1, so an unknown entity is treated as no ally.
        brain->on_shot(kSelf, other);
        EXPECT_EQ(hooks.voices, voices) << other;
    }
    // A recent hit pushes the manoeuvre once per interval.
    brain->push_behaviour(net, node());
    // Set to a non-zero value so that its return to 0 below shows the fire plan was reset.
    brain->manoeuvre_flag = 1;
    controls.hit = true;
    hooks.now = 5.0f;
    brain->update(controls, 0.1f);
    EXPECT_EQ(brain->manoeuvre_count, 1);
    // The next one is allowed 4 seconds after this hit: 5 + 4 = 9.
    EXPECT_FLOAT_EQ(brain->next_hit_manoeuvre, 9.0f);
    EXPECT_EQ(brain->manoeuvre_flag, 0);  // the fire plan restarted
    // Delayed activation arms the attack once the clock passes it.
    AiParams p = params();
    p.rearm_delay_on = 1;
    auto delayed = make(p);
    // At the clock value 5.0 this is still ahead and the attack stays off. At 6.5 it has passed:
    // the switch goes on, and the time becomes FLT_MAX so that it fires just once.
    delayed->activation_time = 6.0f;
    delayed->update(controls, 0.1f);
    EXPECT_EQ(delayed->params.attack_enabled, 0);
    hooks.now = 6.5f;
    delayed->update(controls, 0.1f);
    EXPECT_EQ(delayed->params.attack_enabled, 1);
    EXPECT_EQ(delayed->activation_time, FLT_MAX);
}

// start_net replaces the whole stack, so two frames become one, while a null net is refused and
// leaves the stack alone. leave_net answers false when no frame runs the net. It may empty the
// stack, and start_net must then work from nothing.
TEST_F(BrainTest, StartAndLeaveNets) {
    auto brain = make(params());
    brain->push_behaviour(net, node());
    EXPECT_FALSE(brain->start_net(nullptr));
    EXPECT_EQ(brain->frames.size(), 2u);
    EXPECT_FALSE(brain->leave_net(hooks.builtin_net()));  // no frame runs it
    EXPECT_TRUE(brain->start_net(hooks.builtin_net()));
    ASSERT_EQ(brain->frames.size(), 1u);
    EXPECT_EQ(brain->top_net(), hooks.builtin_net());
    EXPECT_TRUE(brain->leave_net(hooks.builtin_net()));
    EXPECT_TRUE(brain->frames.empty());
    EXPECT_TRUE(brain->start_net(net));
    EXPECT_EQ(brain->frames.size(), 1u);
}

// A behaviour whose state writes what happens to it into a log.
class TracedBehaviour : public korv3::ai::Behaviour {
public:
    TracedBehaviour(std::string n, std::vector<std::string>* l)
        : Behaviour(0x777), name_text(std::move(n)), log(l) {}
    // Defined below TracedState, because making one needs the complete class.
    std::unique_ptr<korv3::ai::BehaviourState> make_state(korv3::ai::Frame& frame) override;

    std::string name_text;
    // Borrowed. States write to it from their destructor, so the log must outlive the brain that
    // holds them; the test gets this by declaring the log first, then the behaviours, then the
    // brain.
    std::vector<std::string>* log;
};

class TracedState : public korv3::ai::StepState {
public:
    TracedState(korv3::ai::Frame* f, TracedBehaviour* b) : StepState(f, b), traced(b) {}
    // Logging from the destructor shows when the state is really destroyed, compared with the
    // resume of the frame below it.
    ~TracedState() override { traced->log->push_back(traced->name_text + " gone"); }
    void suspend() override { traced->log->push_back(traced->name_text + " suspend"); }
    void resume() override { traced->log->push_back(traced->name_text + " resume"); }

    TracedBehaviour* traced;
};

std::unique_ptr<korv3::ai::BehaviourState> TracedBehaviour::make_state(korv3::ai::Frame& frame) {
    return std::make_unique<TracedState>(&frame, this);
}

TEST_F(BrainTest, PopToPopsDownToAndIncludingTheFrameResumingEachNewTop) {
    std::vector<std::string> log;
    TracedBehaviour a("a", &log), b("b", &log), c("c", &log);
    auto brain = make(params());
    brain->push_behaviour(net, &a);
    brain->push_behaviour(net, &b);
    brain->push_behaviour(net, &c);
    // Pushing suspends the state that was on top. The push of a leaves no line because the state
    // below it is not a traced one, and c is on top and so not suspended.
    EXPECT_EQ(log, (std::vector<std::string>{"a suspend", "b suspend"}));

    log.clear();
    brain->pop_to(&brain->frames[1]);  // the frame that runs a
    // Frames go one at a time. The popped state is destroyed first, then the new top is resumed,
    // even when it is about to be popped itself, as b is. A state must therefore accept a resume
    // followed at once by its destruction.
    EXPECT_EQ(log, (std::vector<std::string>{"c gone", "b resume", "b gone", "a resume", "a gone"}));
    ASSERT_EQ(brain->frames.size(), 1u);

    // Null: down to one frame.
    brain->push_behaviour(net, &a);
    brain->push_behaviour(net, &b);
    log.clear();
    brain->pop_to(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"b gone", "a resume", "a gone"}));
    EXPECT_EQ(brain->frames.size(), 1u);

    // The bottom frame asked for with a frame above it: the stack empties,
    // its storage is announced free, and the brain still runs a frame.
    brain->push_behaviour(net, &a);
    const std::int32_t live = hooks.live_allocations;
    brain->pop_to(&brain->frames[0]);
    EXPECT_TRUE(brain->frames.empty());
    // Two fewer announced allocations: the stack storage and its block. The count was taken after
    // the push, so nothing else may change in between.
    EXPECT_EQ(hooks.live_allocations, live - 2);
    controls.calls.clear();
    EXPECT_TRUE(brain->update(controls, 0.1f));
    // With no state to ask for a stop, the controls are still driven once, and the update returns
    // true.
    EXPECT_EQ(controls.calls, std::vector<std::string>{"drive"});
    // An order then pushes onto the empty stack.
    EXPECT_TRUE(brain->take_order(0, &ally_object));
    EXPECT_EQ(brain->frames.size(), 1u);
}

// Codes 7 and 12 are decided entirely by repair_check: 1 accepts with voice 3, 0 refuses with
// voice 4. The hook receives the target as a handle, 0x100002, so the order's object has been
// translated before the question is asked.
TEST_F(BrainTest, RefitOrdersFollowTheRepairDecision) {
    struct Case {
        std::int32_t code;
        std::int32_t answer;
        bool accepted;
        std::vector<std::int32_t> voices;
    };
    for (const Case& c :
         {Case{7, 1, true, {3}}, Case{12, 1, true, {3}}, Case{7, 0, false, {4}}, Case{12, 0, false, {4}}}) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.answer);
        auto brain = make(params());
        hooks.repair_answer = c.answer;
        hooks.voices.clear();
        hooks.lines.clear();
        EXPECT_EQ(brain->take_order(c.code, &ally_object), c.accepted);
        EXPECT_EQ(hooks.voices, c.voices);
        EXPECT_EQ(hooks.count("repair_check(" + std::to_string(c.code) + ", 0x100002)"), 1u);
    }
}

// The expected lists are compared whole, so a step that is added, dropped or moved fails the test.
// This protects effects that depend on order, such as the hit manoeuvre being pushed before the
// attack is considered.
TEST_F(BrainTest, TheUpdateRunsItsStepsInOrder) {
    // An awake brain with a radio, low ammunition, a heat condition, the
    // low-health test, attacks allowed and a foe out of reach.
    struct Case {
        const char* name;
        bool hit;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"no hit: the attack switch asks the health, then the timed manoeuvre arms",
         false,
         {"is_shut_down(0x100001)", "count_old_event()", "ammo_level", "play_voice(9)", "heat(0x100001)",
          "health(0x100001)", "random", "net_step", "fire_plan_step", "weapon_set_handle(0x100001)"}},
        {"hit: the hit manoeuvre comes first and its state refuses the attack and the timed manoeuvre",
         true,
         {"is_shut_down(0x100001)", "count_old_event()", "ammo_level", "play_voice(9)", "heat(0x100001)",
          "fire_plan_reset", "weapon_set_handle(0x100001)", "clear_aim_point(0, 0)", "random",
          "motion_state(0x100001)", "current_speed(0x100001)", "net_step", "fire_plan_step",
          "weapon_set_handle(0x100001)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The condition keeps a pointer to this valve, so it is declared before the parameters and
        // the brain and outlives both.
        korv3::ai::Valve valve("on");
        valve.set(1);
        AiParams p = params();
        p.always_active = 1;
        p.attack_enabled = 1;
        p.flags = korv3::ai::kLowHealthTest;
        p.conditions = std::make_unique<korv3::ai::ConditionList>(1);
        p.conditions->front().valve = &valve;
        p.conditions->front().mode = korv3::ai::kConditionAlways | korv3::ai::kConditionHeat;
        p.conditions->front().heat_level = 2.0f;
        auto brain = make(p);
        brain->push_behaviour(net, node());
        Contact target{};
        target.entity = kFoe;
        // Beyond the attack reach of 10000, so the attack is considered, which asks for the
        // health, but not started. That leaves the way open for the timed manoeuvre, whose delay
        // makes the random call.
        target.dist_sq = 20000.0f;
        hooks.entity(kSelf).record.target = &target;
        hooks.has_ammo = true;
        hooks.ammo = 0.2f;
        hooks.answer_float("health", 0.9f);
        hooks.now = 1.0f;
        controls.hit = c.hit;
        // Making the brain and pushing the node leave lines of their own; only those of the update
        // are wanted.
        hooks.lines.clear();
        hooks.voices.clear();
        EXPECT_TRUE(brain->update(controls, 0.1f));
        EXPECT_EQ(hooks.lines, c.lines);
        // The contact is local to the loop body, so the record must let go of it before it is
        // destroyed.
        hooks.entity(kSelf).record.target = nullptr;
    }
}

// Once a valid target is in reach the attack counts as considered, and the pending manoeuvre is
// disarmed even if the attack then fails. A contact with entity 0 does not get that far, so its
// manoeuvre stays armed at 50.
TEST_F(BrainTest, AnAttackConsideredButNotStartedStillSkipsTheTimedManoeuvre) {
    struct Case {
        const char* name;
        EntityHandle entity;
        bool attack_accepts;
        bool considered;
    };
    const std::vector<Case> cases = {
        {"the target has no record, so no vehicle net", 0x100077, true, true},
        {"the attack run refuses", kFoe, false, true},
        {"a contact that names no entity", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiParams p = params();
        p.attack_enabled = 1;
        p.flags = 0;
        auto brain = make(p);
        brain->push_behaviour(net, node());
        Contact target{};
        target.entity = c.entity;
        target.dist_sq = 100.0f;
        hooks.entity(kSelf).record.target = &target;
        hooks.attack_accepts = c.attack_accepts;
        hooks.now = 10.0f;
        brain->manoeuvre_time = 50.0f;
        brain->update(controls, 0.1f);
        EXPECT_EQ(brain->frames.size(), 2u);
        // No engagement window was opened, which shows that these fields are set only once an
        // attack has really started.
        EXPECT_EQ(brain->engage_until, FLT_MAX);
        EXPECT_EQ(brain->manoeuvre_time, c.considered ? FLT_MAX : 50.0f);
        hooks.entity(kSelf).record.target = nullptr;
    }
}

TEST_F(BrainTest, WithoutWakeOnPlayerTheNearestFoeDecidesDormancy) {
    Contact foe{};
    foe.entity = kFoe;
    // Matches the foe's side bit 4. Without it the contact would not be taken for a foe and could
    // not put the brain to sleep.
    hooks.entity(kSelf).record.hostiles = 4;
    struct Case {
        bool has_foe;
        float dist_sq;
        bool awake;
    };
    for (const Case& c :
         {Case{true, 250000.0f, false}, Case{true, 249999.0f, true}, Case{false, 0.0f, true}}) {
        SCOPED_TRACE(testing::Message() << c.has_foe << " " << c.dist_sq);
        AiParams p = params();
        // Turns the measure from the player's distance to that of the nearest foe. The limit is
        // again 250000, and with no foe at all the brain stays awake.
        p.wake_on_player = 0;
        auto brain = make(p);
        foe.dist_sq = c.dist_sq;
        hooks.entity(kSelf).record.contacts.clear();
        if (c.has_foe) hooks.entity(kSelf).record.contacts.push_back(&foe);
        controls.calls.clear();
        EXPECT_EQ(brain->update(controls, 0.1f), c.awake);
        EXPECT_EQ(controls.calls.empty(), !c.awake);
    }
}

TEST_F(BrainTest, TheLaneEasesTowardItsWantedOffsetAndItsCarrotStopsAtTheEnd) {
    struct Case {
        // The first three are set up and eased is the lateral offset expected after one update. On
        // the next line moved is the carrot position expected in the same way.
        float reference, wanted, dt, eased;
        float carrot, speed, end, moved;
    };
    // The offset covers 2 * dt of the remaining gap per step: from 0 to 1 with dt 0.1 gives 0.2,
    // and from 2 to 0 gives 1.6. With dt 0.48 it reaches 0.96, which is close enough to snap to 1.
    // The carrot drops by speed * dt but not below end: 5.5 - 1 = 4.5 is held at 5.
    const std::vector<Case> cases = {
        // The carrot's along coordinate falls toward the destination.
        {0.0f, 1.0f, 0.1f, 0.2f, 10.0f, 10.0f, 5.0f, 9.0f},
        {2.0f, 0.0f, 0.1f, 1.6f, 5.5f, 10.0f, 5.0f, 5.0f},
        {0.9f, 1.0f, 0.1f, 0.92f, 5.0f, 10.0f, 5.0f, 5.0f},
        // Within 0.05 of the wanted offset it takes the wanted one.
        {0.0f, 1.0f, 0.48f, 1.0f, 8.0f, 0.0f, 5.0f, 8.0f},
        {-0.5f, -1.0f, 0.46f, -1.0f, 8.0f, 1.0f, 0.0f, 7.54f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reference << " -> " << c.wanted);
        auto brain = make(params());
        // No state runs: nothing restarts the lane after the brain's step.
        while (!brain->frames.empty()) brain->pop_frame();
        brain->lane.lateral = c.reference;
        brain->lane.lateral_wanted = c.wanted;
        brain->lane.carrot = c.carrot;
        brain->lane.speed = c.speed;
        brain->lane.end = c.end;
        brain->update(controls, c.dt);
        EXPECT_FLOAT_EQ(brain->lane.lateral, c.eased);
        EXPECT_FLOAT_EQ(brain->lane.carrot, c.moved);
    }
    // A new brain, because the ones in the loop had their lane fields overwritten and these are
    // the starting values.
    auto brain = make(params());
    EXPECT_EQ(brain->lane.tolerance, 20.0f);
    EXPECT_EQ(brain->lane.throttle_alignment, 0.70710677f);
}

}  // namespace
