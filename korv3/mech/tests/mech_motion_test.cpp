/*
 * Checks how a mech moves: landings and falls, queued actions, gaits, slowing by heat and legs,
 * jets, turning and the wreck's motion. The fixture wires a fresh record to fake clips, flat
 * ground and scripted random draws, and the hooks it installs write what they are told into a
 * shared call list. A test sets fields on the record, runs one or more motion steps, then reads
 * back state, queue or calls. Hooks, callback tables and switches are process-wide, so they are
 * put back after a test. Several table-driven tests swap in a new record and run the setup again
 * before applying a case's own values.
 */
#include "korv3/mech/mech_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/vehicle_record.h"

namespace {

using korv3::MechMotion;
using korv3::VehicleRecord;

// A clip that moves its root by a fixed step each frame and ends after a
// number of frames.
class FakeClip : public korv3::MotionClip {
public:
    // Added to the root on each step whatever time has passed, so the speed it stands for depends
    // on the frame time: 0.5 a frame is 30 per second at 1/60 s but 15 at 1/30 s.
    float root_step[3] = {0.0f, 0.0f, 0.0f};
    float root[3] = {0.0f, 0.0f, 0.0f};
    float given_velocity[3] = {0.0f, 0.0f, 0.0f};
    int frames_left = 1000;
    void step(float) override {
        for (int i = 0; i < 3; ++i) root[i] += root_step[i];
        // The count may run below zero; ended() accepts zero or less, so a clip stepped past its
        // end stays ended.
        --frames_left;
    }
    bool ended() const override { return frames_left <= 0; }
    void root_position(float out[3]) const override {
        for (int i = 0; i < 3; ++i) out[i] = root[i];
    }
    void velocity(float out[3]) const override {
        for (int i = 0; i < 3; ++i) out[i] = given_velocity[i];
    }
};

std::deque<float> g_draws;
// Stands in for the random source. Draws come out in the order they were put in, and an empty list
// gives 0, which lies under the fall bars in the landing test, so a test that scripts no draw gets
// no random fall.
float scripted_draw() {
    if (g_draws.empty()) return 0.0f;
    const float d = g_draws.front();
    g_draws.pop_front();
    return d;
}

// Filled by the event hook and by the sound and effect callbacks alike, so one comparison checks
// the content and the order of the calls, and also that no others came.
std::vector<std::string> g_calls;
float flat_ground(float, float) {
    return 0.0f;
}

class MechMotionTest : public testing::Test {
protected:
    // Held by pointer so that a loop can replace it with a default record for each case; SetUp
    // must follow, since it wires the clips, and the ground into the new one.
    std::unique_ptr<VehicleRecord> mech = std::make_unique<VehicleRecord>();
    // Indexed by action number, 1 to 9; slot 0 is not wired to the record.
    FakeClip clips[10];
    // Taken when the fixture is built, not in SetUp, so the repeated SetUp calls inside loops
    // cannot overwrite it with switches a case has changed.
    korv3::Switches saved = korv3::switches();

    // Also called by hand from the loops. It empties the scripted draws and the callback table, so
    // a test has to set its draws and callbacks after this call, not before. It leaves the
    // switches and the clips' own state as they are.
    void SetUp() override {
        g_draws.clear();
        g_calls.clear();
        korv3::set_motion_draw(scripted_draw);
        korv3::set_mech_event_call([](VehicleRecord*, std::int32_t event, std::int32_t value) {
            g_calls.push_back("event " + std::to_string(event) + " " + std::to_string(value));
        });
        korv3::mech_callback_table() = korv3::MechCallbackTable{};
        // The record only gets pointers to the fixture's clips. A root position or frame count
        // changed in one case is therefore still there for the next record.
        for (int i = 1; i < 10; ++i) mech->mech_motion.actions[static_cast<std::size_t>(i)] = &clips[i];
        mech->mech_motion.ground_height = flat_ground;
    }
    // Clears the process-wide hooks so that a later test does not inherit this fixture's
    // functions, and drops the player's reference to a mech that is about to be destroyed.
    void TearDown() override {
        korv3::set_motion_draw(nullptr);
        korv3::set_mech_event_call(nullptr);
        korv3::mech_callback_table() = korv3::MechCallbackTable{};
        korv3::mech_player_refs().mech = nullptr;
        korv3::switches() = saved;
    }
    MechMotion& mo() { return mech->mech_motion; }
    // Copies the queue into a vector, front first, so it can be compared with a plain list of
    // action numbers.
    std::vector<std::int32_t> queue() const {
        return {mech->mech_motion.queue.begin(), mech->mech_motion.queue.end()};
    }
};

TEST_F(MechMotionTest, HardLandingsFallOnADrawAndSofterOnesDamageTheLegs) {
    struct Case {
        const char* name;
        float vy;
        float vx;
        float vz;
        float draw;
        std::int32_t kind;
        std::vector<std::int32_t> queued;
        // Expected on both legs alike. The share grows with the speed down and is capped: 60 m/s
        // is 60/80 = 0.75 of 0.005, while 100 m/s gives 0.005 and not 1.25 times that. At 40 m/s
        // nothing is added, and a landing that turns into a fall adds nothing here either.
        float leg_damage;
    };
    // 100 m/s down is 1.25 of the bar: a fall above 0.8. More than 20 m/s
    // sideways lowers the bar to 0.6. 60 m/s down never falls.
    const Case cases[] = {
        {"hard_high_draw", -100.0f, 0.0f, 0.0f, 0.9f, 0, {1, 3}, 0.0f},
        {"hard_high_draw_backward", -100.0f, 0.0f, 5.0f, 0.9f, 0, {2, 4}, 0.0f},
        {"hard_low_draw", -100.0f, 0.0f, 0.0f, 0.7f, 0, {}, 0.005f},
        {"hard_at_the_bar", -100.0f, 0.0f, 0.0f, 0.8f, 0, {}, 0.005f},
        {"sixty", -60.0f, 0.0f, 0.0f, 0.99f, 0, {}, 0.75f * 0.005f},
        {"sideways_over_bar", -40.0f, 25.0f, 0.0f, 0.7f, 0, {1, 3}, 0.0f},
        {"sideways_under_bar", -40.0f, 25.0f, 0.0f, 0.5f, 0, {}, 0.0f},
        {"soft", -20.0f, 0.0f, 0.0f, 0.99f, 0, {}, 0.0f},
        {"exempt_kind", -100.0f, 0.0f, 0.0f, 0.9f, korv3::kDefinitionKindHover, {}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mech = std::make_unique<VehicleRecord>();
        SetUp();
        mech->airborne = 1;
        mo().velocity()[0] = c.vx;
        mo().velocity()[1] = c.vy;
        mo().velocity()[2] = c.vz;
        mo().definition_kind = c.kind;
        // Must come after SetUp, which empties the list. The draw has to be greater than the bar
        // for a fall: 0.9 falls at a bar of 0.8, while a draw of exactly 0.8 stays up and costs
        // the legs instead.
        g_draws = {c.draw};
        korv3::mech_landing_check(mech.get(), 1.0f / 30.0f);
        EXPECT_EQ(mech->airborne, 0);
        // A fall queues two actions, the fall and its landing. Positive z is backward: with a z
        // speed of 5 the pair is 2 and 4, with none it is 1 and 3.
        EXPECT_EQ(queue(), c.queued);
        EXPECT_FLOAT_EQ(mo().leg_damage[0], c.leg_damage);
        EXPECT_FLOAT_EQ(mo().leg_damage[1], c.leg_damage);
    }
}

TEST_F(MechMotionTest, ALandingShakesThePlayersCockpitAndSetsTheThrottle) {
    // Static because the callback captures nothing and can only reach storage that outlives the
    // call.
    static float shaken = -1.0f;
    korv3::mech_callback_table().landing_shake = [](float e) { shaken = e; };
    korv3::mech_player_refs().mech = mech.get();
    // TearDown clears the player's mech but not this flag, so the test sets it back to 0 itself.
    korv3::mech_player_refs().feedback = 1;
    mech->airborne = 1;
    mo().top_speed = 20.0f;
    mo().velocity()[1] = -40.0f;
    mo().velocity()[2] = -10.0f;
    korv3::mech_landing_check(mech.get(), 0.1f);
    // The shake is the speed down as a part of 80 m/s: 40 / 80 = 0.5.
    EXPECT_FLOAT_EQ(shaken, 0.5f);
    // The throttle is taken from the forward speed at touchdown, where forward is negative z: 10
    // of a top speed of 20 gives 0.5, so the mech lands walking instead of starting from rest.
    EXPECT_FLOAT_EQ(mo().throttle(), 0.5f);
    EXPECT_EQ(mech->motion_state, korv3::kMotionWalk);
    korv3::mech_player_refs().feedback = 0;
    // Standing on the ground is no landing.
    shaken = -1.0f;
    korv3::mech_landing_check(mech.get(), 0.1f);
    EXPECT_FLOAT_EQ(shaken, -1.0f);
}

TEST_F(MechMotionTest, FallsQueueTheirActionsOnce) {
    EXPECT_TRUE(korv3::mech_fall(mech.get(), 1));
    EXPECT_EQ(queue(), (std::vector<std::int32_t>{1, 3}));
    // Each queued action reports itself once as event 23 with the action number as the value.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"event 23 1", "event 23 3"}));
    mo().queue.clear();
    EXPECT_TRUE(korv3::mech_fall(mech.get(), 2));
    EXPECT_EQ(queue(), (std::vector<std::int32_t>{2, 4}));
    mo().queue.clear();
    EXPECT_TRUE(korv3::mech_fall(mech.get(), 9));
    // Action 9 has no landing to go with it and is queued alone.
    EXPECT_EQ(queue(), (std::vector<std::int32_t>{9}));
    // The same action twice in a row keeps one entry.
    mo().queue.clear();
    EXPECT_TRUE(korv3::mech_queue_action(mech.get(), 1, false));
    EXPECT_FALSE(korv3::mech_queue_action(mech.get(), 1, false));
    EXPECT_EQ(queue(), (std::vector<std::int32_t>{1}));

    struct Refusal {
        const char* name;
        std::int32_t action;
        bool forced;
        void (*set)(VehicleRecord&);
    };
    // Action numbers outside 1 to 9 are refused, as is a number whose clip is missing, and a dead
    // or disabled mech takes none of these unforced actions. The rows change the record after
    // SetUp, which would otherwise wire the missing clip again.
    const Refusal refusals[] = {
        {"zero", 0, false, [](VehicleRecord&) {}},
        {"ten", 10, false, [](VehicleRecord&) {}},
        {"no_clip", 5, false, [](VehicleRecord& m) { m.mech_motion.actions[5] = nullptr; }},
        {"dead", 5, false, [](VehicleRecord& m) { m.mech_motion.dead = 1; }},
        {"disabled", 5, false, [](VehicleRecord& m) { m.mech_motion.disabled = 1; }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        mech = std::make_unique<VehicleRecord>();
        SetUp();
        r.set(*mech);
        EXPECT_FALSE(korv3::mech_queue_action(mech.get(), r.action, r.forced));
        EXPECT_TRUE(queue().empty());
        // A refused action must not raise its event either, or listeners would hear of an action
        // that never plays.
        EXPECT_TRUE(g_calls.empty());
    }
    mo().disabled = 1;
    // Forcing gets an action past the disabled flag, which refused the same action in the table
    // above.
    EXPECT_TRUE(korv3::mech_queue_action(mech.get(), 5, true));
    // Down on the ground a mech does not fall again.
    for (std::uint32_t state : {10u, 11u, 12u, 13u}) {
        mech = std::make_unique<VehicleRecord>();
        SetUp();
        mech->motion_state = state;
        EXPECT_FALSE(korv3::mech_fall(mech.get(), 1));
        // The longer fall routine has to refuse in the same states as the plain fall, and neither
        // may leave anything in the queue.
        EXPECT_FALSE(korv3::mech_fall_routine(mech.get(), 3));
        EXPECT_TRUE(queue().empty());
    }
}

TEST_F(MechMotionTest, HeatAndLegsSlowTheMech) {
    struct Case {
        const char* name;
        float heat;
        float worst_leg;
        bool fixes;
        // With the fixes on, leg wear scales the factor evenly from 1 at 0.1 down to 0.7 at 1.0.
        // For 0.55 that is (0.55 - 0.1) / 0.9 = 0.5 of the way, so 1 - 0.3 * 0.5 = 0.85. With them
        // off the same leg gives 0.315.
        float factor;
    };
    // Leg condition counts up with damage; above a tenth of the reference the mech limps.
    const Case cases[] = {
        {"cool", 0.5f, 0.0f, true, 1.0f},
        {"warm", 0.8f, 0.0f, true, 0.75f},
        {"hot_kept_at_0.6", 1.2f, 0.0f, true, 0.6f},
        {"leg_at_the_bar", 0.0f, 0.1f, true, 1.0f},
        {"leg_half", 0.0f, 0.55f, true, 0.85f},
        {"leg_gone", 0.0f, 1.0f, true, 0.7f},
        {"leg_half_without_fixes", 0.0f, 0.55f, false, 0.315f},
        {"leg_gone_without_fixes", 0.0f, 1.0f, false, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mech = std::make_unique<VehicleRecord>();
        SetUp();
        // Set after the new record is wired; TearDown puts the saved switches back once the whole
        // table has run.
        korv3::switches().fixes = c.fixes ? 1 : 0;
        mech->heat = c.heat;
        mo().leg_condition[0] = c.worst_leg;
        // This leg reads 2.0 in every case while the expected factor follows the other one, so the
        // larger of the two readings does not decide the result.
        mo().leg_condition[1] = 2.0f;
        // Positive, so that the extra slowing for reversing stays out of the table.
        mo().throttle() = 0.5f;
        korv3::mech_gait_step(mech.get(), 1.0f / 30.0f);
        EXPECT_NEAR(mo().speed_factor, c.factor, 1e-6f);
    }
    // One leg left and reversing each take 0.6 more.
    mech = std::make_unique<VehicleRecord>();
    SetUp();
    mo().working_legs = 1;
    mo().throttle() = -0.5f;
    korv3::mech_gait_step(mech.get(), 1.0f / 30.0f);
    // The two reductions multiply: 0.6 * 0.6 = 0.36.
    EXPECT_NEAR(mo().speed_factor, 0.36f, 1e-6f);
}

TEST_F(MechMotionTest, ThePlayerHearsTheLimpNoticeOnceEachWay) {
    static std::vector<std::string> notices;
    // The list is static and would keep its entries if the test ran again in the same process.
    notices.clear();
    korv3::mech_callback_table().limp_notice = [](std::int32_t on, std::int32_t v) {
        notices.push_back(std::to_string(on) + "," + std::to_string(v));
    };
    korv3::mech_player_refs().mech = mech.get();
    // Six steps give three notices. The first step reports "not limping" even for a sound leg, the
    // second is silent, 0.5 switches the notice on, 0.6 changes nothing, 0.05 switches it off and
    // the last 0 is silent again.
    for (float leg : {0.0f, 0.0f, 0.5f, 0.6f, 0.05f, 0.0f}) {
        mo().leg_condition[0] = mo().leg_condition[1] = leg;
        korv3::mech_gait_step(mech.get(), 1.0f / 30.0f);
    }
    EXPECT_EQ(notices, (std::vector<std::string>{"0,1", "1,1", "0,1"}));
    // Other mechs tell nothing.
    notices.clear();
    korv3::mech_player_refs().mech = nullptr;
    mo().leg_condition[0] = mo().leg_condition[1] = 0.5f;
    korv3::mech_gait_step(mech.get(), 1.0f / 30.0f);
    EXPECT_TRUE(notices.empty());
}

TEST_F(MechMotionTest, GaitsAndBlendsFollowTheSpeed) {
    struct Case {
        float throttle;
        std::uint32_t state;
        std::int32_t gait;
        // How far the speed lies between the two edges of a blended gait: 3 between 2 and 4 gives
        // 0.5, and 11.5 between 10 and 12 gives (11.5 - 10) / 2 = 0.75. The plain gaits have a
        // blend of 0.
        float blend;
    };
    // Speeds: stand 0.5, step 2, walk 4, walk-trot 6, trot 8, trot-run 10, run 12.
    const Case cases[] = {
        {0.0f, korv3::kMotionStand, korv3::kGaitStand, 0.0f},
        {1.0f, korv3::kMotionStand, korv3::kGaitStand, 0.0f},
        {3.0f, korv3::kMotionStepWalk, korv3::kGaitStepWalk, 0.5f},
        {5.0f, korv3::kMotionWalk, korv3::kGaitWalk, 0.0f},
        {7.0f, korv3::kMotionWalkTrot, korv3::kGaitWalkTrot, 0.5f},
        {9.0f, korv3::kMotionTrot, korv3::kGaitTrot, 0.0f},
        {11.5f, korv3::kMotionTrotRun, korv3::kGaitTrotRun, 0.75f},
        {13.0f, korv3::kMotionRun, korv3::kGaitRun, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.throttle);
        mo().throttle() = c.throttle;
        // Full factor, with a time step of 0 in the call below, so the throttle can be read
        // directly against the speed edges.
        mo().smoothed_factor = 1.0f;
        korv3::mech_gait_step(mech.get(), 0.0f);
        EXPECT_EQ(mech->motion_state, c.state);
        EXPECT_EQ(mo().gait, c.gait);
        EXPECT_FLOAT_EQ(mo().blend, c.blend);
    }
    // A turning mech below the step speed steps.
    mo().throttle() = 1.0f;
    // The same throttle of 1 without a turn was a plain stand in the table; the turn alone makes
    // the difference.
    mo().turn() = 0.5f;
    korv3::mech_gait_step(mech.get(), 0.0f);
    EXPECT_EQ(mech->motion_state, korv3::kMotionStep);
    // The table's last case left the mech running, and the step keeps that as the state before.
    // Reordering the cases would change this value.
    EXPECT_EQ(mech->motion_state_before, korv3::kMotionRun);
    // One leg at speed limps.
    mo().turn() = 0.0f;
    mo().working_legs = 1;
    mo().throttle() = 9.0f;
    korv3::mech_gait_step(mech.get(), 0.0f);
    // With both legs, 9 would be a trot, as in the table.
    EXPECT_EQ(mech->motion_state, korv3::kMotionLimp);
    EXPECT_FLOAT_EQ(mo().blend, 0.5f);
}

TEST_F(MechMotionTest, JetsNeedAQuarterTankToLiftOffAndRefillAtHalfRate) {
    mo().jets_installed = 2;
    mo().mass = 50.0f;
    // The result is 100 for each running jet and stops at the number installed, so the third call
    // still gives 200.
    EXPECT_EQ(korv3::mech_set_jets(mech.get(), true), 100);
    EXPECT_EQ(korv3::mech_set_jets(mech.get(), true), 200);
    EXPECT_EQ(korv3::mech_set_jets(mech.get(), true), 200);
    // At this mass one jet burns 0.5 a second and two burn 0.25, so a second jet halves the rate.
    EXPECT_FLOAT_EQ(mo().burn_rate, 0.25f);
    mo().definition_kind = korv3::kDefinitionKindHover;
    EXPECT_EQ(korv3::mech_set_jets(mech.get(), false), 100);
    EXPECT_FLOAT_EQ(mo().burn_rate, 0.45f);
    // Switching off the last jet returns 2, not 0, so the result cannot be read as a plain count
    // of jets times 100.
    EXPECT_EQ(korv3::mech_set_jets(mech.get(), false), 2);
    EXPECT_FLOAT_EQ(mo().burn_rate, 0.0f);
    mo().definition_kind = 0;
    korv3::mech_set_jets(mech.get(), true);  // burn 0.5

    mo().fuel = 0.2f;
    mo().jump = 1.0f;
    EXPECT_FALSE(korv3::mech_jets_step(mech.get(), 0.1f));
    // Below a quarter tank the jets refuse to start and the step refills instead, at half the burn
    // rate of 0.5: 0.1 s * 0.25 = 0.025.
    EXPECT_FLOAT_EQ(mo().fuel, 0.2f + 0.1f * 0.25f);
    mo().fuel = 0.3f;
    EXPECT_TRUE(korv3::mech_jets_step(mech.get(), 0.1f));
    // Lift-off is allowed at 0.3, and the same step already burns 0.1 * 0.5 = 0.05.
    EXPECT_FLOAT_EQ(mo().fuel, 0.25f);
    // Once jetting, the jets burn down to nothing.
    mo().fuel = 0.01f;
    // The quarter-tank rule applies to starting only. This step wants 0.05 from a tank of 0.01,
    // still counts as jetting, and leaves the fuel at 0 and not below; the next step is the one
    // that fails.
    EXPECT_TRUE(korv3::mech_jets_step(mech.get(), 0.1f));
    EXPECT_FLOAT_EQ(mo().fuel, 0.0f);
    EXPECT_FALSE(korv3::mech_jets_step(mech.get(), 0.1f));
    mo().infinite_fuel = 1;
    korv3::mech_jets_step(mech.get(), 0.1f);
    EXPECT_FLOAT_EQ(mo().fuel, 1.0f);
}

// The jets start their sound (mech sound 3) and their canned effect (index 1, no node of their own);
// when the last jet goes, the playing sound goes to the sound stop and the effect to the effect
// animations' stop, each handle to its own stop, and both are forgotten.
int g_jet_sound;
// Only the addresses of these two matter. They serve as handles that can be told apart when a stop
// callback receives a bare pointer.
int g_jet_effect;
const char* handle_name(void* handle) {
    return handle == &g_jet_sound ? "sound" : handle == &g_jet_effect ? "effect" : "other";
}

TEST_F(MechMotionTest, LosingTheJetsStopsTheirSoundAsASoundAndTheirEffectAsAnAnimation) {
    // The fixture does not reset the HUD callbacks, so the test keeps a copy and restores it at
    // the end. The checks in between are non-fatal, so a failed one does not skip the restore.
    const korv3::MechHudCallbacks kept_hud = korv3::mech_hud_callbacks();
    korv3::MechCallbackTable& t = korv3::mech_callback_table();
    t.play_sound = [](VehicleRecord*, std::int32_t sound, float volume, float second) -> void* {
        // The numbers are cut to three characters because to_string writes six decimals; "0.3"
        // therefore checks the first decimal only.
        g_calls.push_back("play " + std::to_string(sound) + " " + std::to_string(volume).substr(0, 3) + " " +
                          std::to_string(second).substr(0, 3));
        return &g_jet_sound;
    };
    t.start_jet_effect = [](VehicleRecord*, std::int32_t index, void* source) -> void* {
        g_calls.push_back("canned " + std::to_string(index) + (source != nullptr ? " given" : " copied"));
        return &g_jet_effect;
    };
    struct Case {
        const char* name;
        bool sound_stop;
        bool effect_stop;
        std::vector<std::string> stops;
    };
    const Case cases[] = {
        {"both stops", true, true, {"stop sound sound", "anim_stop effect"}},
        {"no sound stop", false, true, {"anim_stop effect"}},
        {"no effect stop", true, false, {"stop sound sound"}},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        // The plus turns the lambda into a plain function pointer, which gives both arms of the
        // conditional a common type.
        korv3::mech_hud_callbacks().stop_sound =
            c.sound_stop ? +[](void* h) { g_calls.push_back(std::string("stop sound ") + handle_name(h)); }
                         : nullptr;
        t.stop_effect = c.effect_stop
                            ? +[](void* h) { g_calls.push_back(std::string("anim_stop ") + handle_name(h)); }
                            : nullptr;
        mo().kind_flags = korv3::kMechHasSounds;
        mo().jets = 1;
        mo().burn_rate = 0.1f;
        mo().fuel = 1.0f;
        mo().jump = 1.0f;
        // The handles start out null, so the ones checked after the step must come from this
        // case's own start calls.
        mo().jet_sound = mo().jet_effect = nullptr;
        EXPECT_TRUE(korv3::mech_jets_step(mech.get(), 0.1f)) << c.name;
        EXPECT_EQ(g_calls, (std::vector<std::string>{"play 3 0.3 1.0", "canned 1 copied"})) << c.name;
        EXPECT_EQ(mo().jet_sound, &g_jet_sound) << c.name;
        EXPECT_EQ(mo().jet_effect, &g_jet_effect) << c.name;
        g_calls.clear();
        // Taking away the jets, with fuel and jump still at full, makes the loss of the last jet
        // the only reason for the stop.
        mo().jets = 0;
        EXPECT_FALSE(korv3::mech_jets_step(mech.get(), 0.1f)) << c.name;
        EXPECT_EQ(g_calls, c.stops) << c.name;
        // Both handles are forgotten even in the cases where a stop callback is absent, so no
        // stale handle remains for a later step.
        EXPECT_EQ(mo().jet_sound, nullptr) << c.name;
        EXPECT_EQ(mo().jet_effect, nullptr) << c.name;
        EXPECT_EQ(mo().jetting, 0) << c.name;
    }
    korv3::mech_hud_callbacks() = kept_hud;
}

TEST_F(MechMotionTest, RootMotionDampsPerFrameOrPerFrameTime) {
    struct Case {
        bool rate_fix;
        float dt;
        float damping;
    };
    // With the rate fix the damping is 0.6 per 1/30 s, so a 1/60 s frame takes its square root and
    // two such frames damp as much as one long one. Without it each frame damps by 0.6 whatever
    // its length.
    const Case cases[] = {
        {false, 1.0f / 60.0f, 0.6f}, {true, 1.0f / 60.0f, std::sqrt(0.6f)}, {true, 1.0f / 30.0f, 0.6f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate_fix);
        mech = std::make_unique<VehicleRecord>();
        SetUp();
        korv3::switches().rate_fixes = c.rate_fix ? 1 : 0;
        clips[9].root_step[2] = 0.5f;
        // The clips outlive the record, so the root moved by the previous case is put back to the
        // start.
        clips[9].root[2] = 0.0f;
        ASSERT_TRUE(korv3::mech_queue_action(mech.get(), 9, false));
        mo().root_motion[2] = 10.0f;
        korv3::mech_action_step(mech.get(), c.dt);
        EXPECT_EQ(mo().running, 9);
        EXPECT_NEAR(mo().root_motion[2], 10.0f * c.damping, 1e-4f);
        // The clip's own movement is added to the damped motion: at 1/60 s without the fix 0.5 *
        // 60 + 10 * 0.6 = 36, and at 1/30 s 15 + 6 = 21.
        EXPECT_NEAR(mo().velocity()[2], 0.5f / c.dt + 10.0f * c.damping, 1e-3f);
    }
}

// The death's own fall waits in the queue for the wreck's first step, ahead
// of what the same hit queued; a mech already down, or falling, landing or
// getting up, keeps what it has, and only a fall or a collapse is a death's.
TEST_F(MechMotionTest, TheDeathsFallWaitsForTheWreckAheadOfAKnockDown) {
    const struct {
        const char* name;
        std::uint32_t state;
        std::int32_t running;
        std::vector<std::int32_t> queued;
        std::int32_t action;
        bool taken;
        std::vector<std::int32_t> after;
    } cases[] = {
        {"standing", korv3::kMotionStand, 0, {}, 7, true, {7}},
        {"a knock-down of the same hit", korv3::kMotionWalk, 0, {1, 3}, 8, true, {8}},
        {"limping", korv3::kMotionLimp, korv3::kActionLimp, {}, 1, true, {1}},
        {"fallen on its back", korv3::kMotionFallenBack, 0, {}, 7, false, {}},
        {"falling", korv3::kMotionFalling, korv3::kActionFallFront, {3}, 7, false, {3}},
        {"getting up", korv3::kMotionStand, korv3::kActionGetUpBack, {}, 2, false, {}},
        {"a landing is no death's", korv3::kMotionStand, 0, {}, 3, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mech = std::make_unique<VehicleRecord>();
        SetUp();
        mech->motion_state = c.state;
        mo().running = c.running;
        // Written straight into the queue, past the checks and events of the normal queueing call,
        // so a row can describe any starting state.
        mo().queue.assign(c.queued.begin(), c.queued.end());
        EXPECT_EQ(korv3::mech_death_action(mech.get(), c.action), c.taken);
        // An accepted death replaces the queue outright: {1, 3} becomes {8}. Action 1 goes in
        // without its landing 3, unlike an ordinary fall, and a refusal leaves the queue as it
        // was.
        EXPECT_EQ(queue(), c.after);
    }
}

// On the dead mech the wreck's step starts the queued collapse, moves the
// body by its root motion and keeps the mech dead; a get-up waiting behind
// nothing does not start, and a landing does not bring the wreck's throttle
// or state back.
TEST_F(MechMotionTest, TheWreckPlaysTheDeathsCollapseAndStaysDead) {
    clips[7].root_step[0] = -0.1f;
    clips[7].frames_left = 3;
    // Queued before the state and the dead flag are set, the order in which a death arrives: the
    // action first, then the wreck that plays it.
    ASSERT_TRUE(korv3::mech_death_action(mech.get(), 7));
    mech->motion_state = korv3::kMotionDead;
    mo().dead = 1;
    korv3::mech_wreck_motion_step(mech.get(), 0.1f);
    EXPECT_EQ(mo().running, 7);
    EXPECT_EQ(mech->motion_state, korv3::kMotionDead);
    // A root step of -0.1 in 0.1 s is a speed of -1.
    EXPECT_NEAR(mo().velocity()[0], -1.0f, 1e-4f);
    // The first step used one of the clip's three frames, so four more are enough to play it out
    // and clear the running action.
    for (int i = 0; i < 4; ++i) korv3::mech_wreck_motion_step(mech.get(), 0.1f);
    EXPECT_EQ(mo().running, 0);
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(mech->motion_state, korv3::kMotionDead);

    // Pushed by hand because the normal queueing call refuses a dead mech.
    mo().queue.push_back(korv3::kActionGetUpFront);
    korv3::mech_wreck_motion_step(mech.get(), 0.1f);
    EXPECT_EQ(mo().running, 0);

    // Killed in the air, the wreck comes down.
    mech->airborne = 1;
    mo().velocity()[1] = -5.0f;
    mo().velocity()[2] = -4.0f;
    mo().held_throttle = 0.0f;
    mo().top_speed = 20.0f;
    korv3::mech_landing_check(mech.get(), 0.1f);
    EXPECT_EQ(mech->airborne, 0);
    EXPECT_EQ(mech->motion_state, korv3::kMotionDead);
    // On a living mech this landing would set a throttle of 4 / 20 = 0.2 from the forward speed;
    // the wreck keeps 0.
    EXPECT_FLOAT_EQ(mo().throttle(), 0.0f);
}

TEST_F(MechMotionTest, AFallPlaysThroughToTheGroundAndTheMechGetsUp) {
    // One frame each, so a clip ends in the step that starts it and the next step moves on: the
    // first starts the fall, the second the landing on the front, the third finds the queue empty.
    clips[1].frames_left = 1;
    clips[3].frames_left = 1;
    clips[5].frames_left = 1;
    mo().mass = 80.0f;
    ASSERT_TRUE(korv3::mech_fall(mech.get(), 1));
    korv3::mech_action_step(mech.get(), 0.1f);
    EXPECT_EQ(mech->motion_state, korv3::kMotionFalling);
    korv3::mech_action_step(mech.get(), 0.1f);
    EXPECT_EQ(mech->motion_state, korv3::kMotionFallenFront);
    korv3::mech_action_step(mech.get(), 0.1f);
    // The landing's end costs the legs (1 − 0.2) × 0.01 each.
    EXPECT_FLOAT_EQ(mo().leg_damage[0], 0.008f);
    EXPECT_EQ(mo().running, 0);
    korv3::mech_get_up(mech.get());
    korv3::mech_action_step(mech.get(), 0.1f);
    // Asking to get up is not enough by itself; the action is running after the action step that
    // follows, and the mech stands once that clip has ended.
    EXPECT_EQ(mo().running, korv3::kActionGetUpFront);
    korv3::mech_action_step(mech.get(), 0.1f);
    EXPECT_EQ(mech->motion_state, korv3::kMotionStand);
}

}  // namespace

namespace {

// The motion steps and the rest of the mech share one velocity, yaw rate,
// throttle and turn: the record's local velocity, angular velocity and
// controls.
TEST_F(MechMotionTest, TheMotionsVelocityYawAndThrottleAreTheRecordsOwn) {
    korv3::MechControls controls;
    mech->controls = &controls;
    controls.throttle = 0.5f;
    EXPECT_FLOAT_EQ(mo().throttle(), 0.5f) << "read from the controls";
    // The turn a control source steers by (the player's keys, an AI brain) is the turn step's.
    controls.turn = 1.0f;
    // Compares addresses, not values: the motion must refer to the very field a control source
    // writes, not to a copy that could lag behind.
    EXPECT_EQ(&mo().turn(), &controls.turn);
    mo().chassis.turn_factor = 2.0f;
    mo().chassis.step = 0.1f;  // 0.5 is above the least throttle
    korv3::mech_turn_step(mech.get());
    // Throttle reduces the turn: 1 * (1 - 0.8 * 0.5) * 2 = 1.2.
    EXPECT_FLOAT_EQ(mech->angular_velocity[1], 1.0f * (1.0f - 0.8f * 0.5f) * 2.0f) << "the record's yaw rate";
    EXPECT_EQ(&mo().yaw_rate(), &mech->angular_velocity[1]);
    EXPECT_EQ(mo().velocity(), mech->local_velocity);

    // The turn step's least throttle lands in the controls.
    controls.throttle = 0.0f;
    mo().chassis.step = 1.0f;
    korv3::mech_turn_step(mech.get());
    // With the step speed raised to 1 the least throttle is 0.99, and turning from rest lifts the
    // throttle to it. Earlier 0.5 was already above the minimum and stayed.
    EXPECT_FLOAT_EQ(controls.throttle, 0.99f);

    // Without a control source the motion keeps its own held throttle and turn.
    mech->controls = nullptr;
    mo().throttle() = 0.25f;
    EXPECT_FLOAT_EQ(mo().held_throttle, 0.25f);
    EXPECT_FLOAT_EQ(mo().turn(), 0.0f);
    // The controls still hold 0.99 after the write of 0.25, so a detached source is no longer
    // touched.
    EXPECT_FLOAT_EQ(controls.throttle, 0.99f);
}

// A gait clip that tells which clip it took its phase from.
class PhaseClip : public FakeClip {
public:
    const korv3::MotionClip* took_from = nullptr;
    // Remembers the speed as it was when the phase was taken, which makes the order of the two
    // calls visible; -1 means no phase was taken.
    float speed_when_taken = -1.0f;
    float speed = 0.0f;
    void set_speed(float x) override { speed = x; }
    void take_phase(const korv3::MotionClip& previous) override {
        took_from = &previous;
        speed_when_taken = speed;
    }
};

TEST_F(MechMotionTest, ANewGaitTakesThePhaseOfTheOldOneOnlyWhenTheGaitChanges) {
    PhaseClip gaits[9];
    for (std::size_t g = 0; g < 9; ++g) mo().gaits[g] = &gaits[g];
    mo().smoothed_factor = 1.0f;
    // Between the walk and the walk-trot edges: the walk.
    mo().throttle() = 0.5f * (mo().chassis.walk + mo().chassis.walk_trot);
    mo().gait = korv3::kGaitStand;
    korv3::mech_gait_step(mech.get(), 1.0f / 30.0f);
    ASSERT_EQ(mo().gait, korv3::kGaitWalk);
    EXPECT_EQ(gaits[korv3::kGaitWalk].took_from, &gaits[korv3::kGaitStand]);
    EXPECT_FLOAT_EQ(gaits[korv3::kGaitWalk].speed_when_taken, mo().throttle())
        << "the speed it is about to play at is set first";
    // Cleared so that a second phase transfer would show up; the step below runs with the gait
    // unchanged.
    gaits[korv3::kGaitWalk].took_from = nullptr;
    korv3::mech_gait_step(mech.get(), 1.0f / 30.0f);
    EXPECT_EQ(gaits[korv3::kGaitWalk].took_from, nullptr) << "the same gait keeps its own time";
}

}  // namespace
