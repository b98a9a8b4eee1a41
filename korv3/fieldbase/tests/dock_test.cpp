// The dock sequence with three fake bases on flat ground: the whole run from a
// call to the idle state again, aborts, calls while busy, the dock points and
// the transition table's edges, regroup, and the stations.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/switches/switches.h"
#include "korv3/ai/valve.h"
#include "korv3/fieldbase/field_base.h"
#include "korv3/fieldbase/tests/dock_fixture.h"

namespace korv3::testing {

TEST_F(DockRun, ThreeBasesCalledToANamedPointRunTheWholeSequence) {
    run_until("Idle");
    field_bases_call(&mech);
    EXPECT_TRUE(field_bases_called());
    ASSERT_EQ(hooks.routed.size(), 3u);
    // The places are handed out in the order of registration: base i is sent to place i.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(hooks.routed[i].second, &hooks.places[i]);
    run_until("Places");
    // Twenty steps of 1/30 second are about 0.67 seconds, with no arrival valve set yet.
    for (int i = 0; i < 20; ++i) step();
    EXPECT_EQ(states.back(), "Places") << "waits for the arrival valves";
    // Bases that are not called hold still; these are called, but the AI
    // does not drive them in this fake.
    arrive_all();
    // run_until also returns quietly when its limit of 3000 steps, 100 seconds, is used up, so the
    // checks on the state afterwards are what catch a sequence that got stuck.
    run_until("Contact");
    // The waiting cue holds back until five seconds after the contact cue.
    for (int i = 0; i < 30 * 6; ++i) step();
    // Six seconds have passed and the mech is still running. Its shutdown, not time, lets the
    // sequence go on to Deploy.
    EXPECT_EQ(states.back(), "Contact");
    mech.shut_down = true;
    run_until("Deploy");
    const float deploy_start = hooks.clock;
    float arms_open = -1.0f;
    for (int i = 0; i < 3000 && states.back() == "Deploy"; ++i) {
        step();
        // The first step with the arms at exactly 1 is kept, so the motion must end on 1 and not
        // just near it. If it never does, arms_open stays -1 and the time check below fails.
        if (arms_open < 0 && bases[0]->script->arms_position == 1.0f) arms_open = hooks.clock;
    }
    EXPECT_NEAR(arms_open - deploy_start, 5.0f, 0.1f);
    ASSERT_EQ(states.back(), "Repair");
    for (auto& b : bases) {
        const float dx = b->position[0] - point.position[0], dz = b->position[2] - point.position[2];
        // The bases start on the far triangle, 45.4 from the point, and must have backed about 30
        // to the near one at 15.4. Height is left out of the distance.
        EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 15.4f, 1.0f) << "backed in to its near point";
    }
    EXPECT_TRUE(field_bases().busy);
    const float repair_start = hooks.clock;
    run_until("Close");
    EXPECT_NEAR(hooks.clock - repair_start, 12.0f, 0.1f);
    ASSERT_EQ(hooks.repaired.size(), 1u);
    EXPECT_EQ(hooks.repaired[0], &mech);
    run_until("Idle");
    const std::vector<std::string> want = {"Idle",   "Places", "Contact", "Deploy",
                                           "Repair", "Close",  "Reset",   "Idle"};
    // The fixture logs a state only when it changes, so equal lists show that no state was skipped
    // or entered twice.
    EXPECT_EQ(states, want);
    for (auto& b : bases) EXPECT_EQ(b->script->arms_position, 0.0f);
    EXPECT_FALSE(field_bases_called());
    EXPECT_FALSE(field_bases().busy);
    // The cues in order: contact, waiting, deploy, complete.
    const std::vector<std::string> cues = {"mcb_contact", "mcb_waiting", "mcb_deploy", "mcb_complete"};
    EXPECT_EQ(hooks.radio, cues);
}

TEST_F(DockRun, StartingTheMechMidRepairClosesWithoutARepair) {
    run_until("Idle");
    field_bases_call(&mech);
    arrive_all();
    run_until("Contact");
    mech.shut_down = true;
    run_until("Repair");
    // Sixty steps are two seconds, well inside the twelve the repair takes, so the start-up
    // interrupts it.
    for (int i = 0; i < 60; ++i) step();
    mech.shut_down = false;
    run_until("Idle");
    const std::vector<std::string> want = {"Idle",   "Places", "Contact", "Deploy",
                                           "Repair", "Close",  "Reset",   "Idle"};
    // The abort goes through the same states as a full repair. The empty repair list and the last
    // cue tell the two apart.
    EXPECT_EQ(states, want);
    EXPECT_TRUE(hooks.repaired.empty());
    EXPECT_EQ(hooks.radio.back(), "mcb_abort");
}

TEST_F(DockRun, CallsWhileBusyPlayOccupiedAndKeepTheCaller) {
    run_until("Idle");
    field_bases_call(&mech);
    arrive_all();
    mech.shut_down = true;
    run_until("Deploy");
    FakeMech other;
    hooks.mechs.insert(&other);
    hooks.radio.clear();
    // A repeated call from the mech being served is silent; the occupied cue is for a different
    // caller.
    field_bases_call(&mech);
    EXPECT_TRUE(hooks.radio.empty());
    field_bases_call(&other);
    ASSERT_EQ(hooks.radio.size(), 1u);
    EXPECT_EQ(hooks.radio[0], "mcb_occupied");
    EXPECT_EQ(field_bases().caller, &mech);
}

TEST_F(DockRun, ASecondCallWhilePlacingCancelsToIdleWithTheNewCaller) {
    run_until("Idle");
    field_bases_call(&mech);
    run_until("Places");
    FakeMech other;
    field_bases_call(&other);
    // The new caller is recorded at once, before any step runs, though the call itself ends in a
    // cancel and not in a new approach.
    EXPECT_EQ(field_bases().caller, &other);
    run_until("Idle");
    EXPECT_EQ(hooks.radio.back(), "mcb_pos_cancel");
    EXPECT_EQ(states.back(), "Idle");
    EXPECT_FALSE(field_bases_called());
}

TEST_F(DockRun, ACancelInIdleKeepsTheBasesAnswering) {
    // Differs from the old game: the idle state stays queued.
    run_until("Idle");
    field_bases_cancel();
    EXPECT_EQ(hooks.guidance_ended, 1);
    for (int i = 0; i < 5; ++i) step();
    field_bases_call(&mech);
    run_until("Places");
    EXPECT_EQ(states.back(), "Places");
}

TEST_F(DockRun, NoGuidancePointOrNoNameKeepsTheCallerAndStaysIdle) {
    run_until("Idle");
    hooks.point = nullptr;
    field_bases_call(&mech);
    // The caller is stored even though the call is not taken up, so the caller alone does not show
    // that a call is active.
    EXPECT_EQ(field_bases().caller, &mech);
    EXPECT_FALSE(field_bases_called());
    FakePoint unnamed;
    hooks.point = &unnamed;
    field_bases_call(&mech);
    // A request accepted by mistake would need steps to leave Idle, so a few are run before the
    // state is checked.
    for (int i = 0; i < 5; ++i) step();
    EXPECT_EQ(states.back(), "Idle");
}

TEST_F(DockRun, RegroupParksAndRepairsAgainOnlyAfterAStartUp) {
    switches().mfb_regroup = 1;
    run_until("Idle");
    field_bases_call(&mech);
    arrive_all();
    mech.shut_down = true;
    hooks.station_player_entity = &mech;
    run_until("Parked");
    EXPECT_EQ(hooks.repaired.size(), 1u);
    EXPECT_TRUE(field_bases_called());
    for (int i = 0; i < 30; ++i) step();
    EXPECT_EQ(states.back(), "Parked") << "still shut down: not armed";
    mech.shut_down = false;
    // This step must run while the mech is up. Without it the two shutdowns would look like one,
    // and the second repair would not be armed.
    step();
    mech.shut_down = true;
    run_until("Contact");
    run_until("Parked");
    EXPECT_EQ(hooks.repaired.size(), 2u);
}

TEST_F(DockRun, ABaseStandingStillThirtySecondsCountsAsArrived) {
    switches().mfb_regroup = 1;
    run_until("Idle");
    field_bases_call(&mech);
    run_until("Places");
    // 870 steps are 29 seconds, just short of the limit, and the 60 steps below bring it to 31.
    // The arrival valves are never set, so standing still is what counts here.
    for (int i = 0; i < 30 * 29; ++i) step();
    EXPECT_EQ(states.back(), "Places");
    for (int i = 0; i < 30 * 2; ++i) step();
    EXPECT_EQ(states.back(), "Contact");
}

TEST(DockPoints, NearAndFarTriangles) {
    const float p[3] = {10.0f, 2.0f, -5.0f};
    float out[6][3];
    korv3::dock_points(p, out);
    // The triangles lie 15.4 and 45.4 from the point: -5 + 15.4 = 10.4 and -5 + 45.4 = 40.4. The
    // side corners use 0.866 for the sine, 10 + 15.4 * 0.866 = 23.3364, and a more exact sine
    // would miss the float comparison. Height is copied.
    const float want[6][3] = {{10, 2, 10.4f}, {23.3364f, 2, -12.7f},   {-3.3364f, 2, -12.7f},
                              {10, 2, 40.4f}, {49.316402f, 2, -27.7f}, {-29.316402f, 2, -27.7f}};
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(out[i][k], want[i][k]) << i << " " << k;
}

}  // namespace korv3::testing

namespace korv3::testing {

TEST_F(DockRun, TheCameraModeComesBackOnClosingOnlyWhileStillFour) {
    for (const bool changed_meanwhile : {false, true}) {
        // Both rounds share one fixture, so the second must drop the queue, register the bases
        // again and clear the log. A "Reset" left over from the first round would otherwise end
        // the last run_until too early.
        field_bases_reset();
        for (auto& b : bases) field_bases_register(b.get());
        states.clear();
        hooks.camera_entity = &mech;
        hooks.camera = 2;
        hooks.camera_modes.clear();
        mech.shut_down = false;
        run_until("Idle");
        field_bases_call(&mech);
        arrive_all();
        mech.shut_down = true;
        run_until("Repair");
        EXPECT_EQ(hooks.camera, 4);
        // This writes the fake's current mode directly and adds nothing to camera_modes, so the
        // list holds just what the dock sequence set: 4, then 2 when the old mode is restored.
        if (changed_meanwhile) hooks.camera = 1;
        run_until("Reset");
        const std::vector<std::int32_t> want =
            changed_meanwhile ? std::vector<std::int32_t>{4} : std::vector<std::int32_t>{4, 2};
        EXPECT_EQ(hooks.camera_modes, want);
    }
    hooks.camera_entity = nullptr;
}

TEST_F(DockRun, AParkedCallToAnotherPointStartsANewCall) {
    switches().mfb_regroup = 1;
    run_until("Idle");
    field_bases_call(&mech);
    arrive_all();
    mech.shut_down = true;
    hooks.station_player_entity = &mech;
    run_until("Parked");
    FakePoint other;
    other.name = "Ridge";
    hooks.point = &other;
    // Cleared so that the count of three below covers the second call alone.
    hooks.routed.clear();
    FakeMech caller;
    field_bases_call(&caller);
    EXPECT_EQ(field_bases().caller, &caller);
    EXPECT_EQ(field_bases().deploy_point, &other);
    // No step has run since the call, so the call itself must put the idle state back at the front
    // with its request set.
    EXPECT_EQ(field_bases().queue.front(), &field_bases().idle_state);
    EXPECT_TRUE(field_bases().idle_state.requested);
    EXPECT_EQ(hooks.routed.size(), 3u) << "the bases are sent to the new point";
    run_until("Places");
    EXPECT_EQ(states.back(), "Places");
}

}  // namespace korv3::testing
