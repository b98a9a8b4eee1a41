// The heat model on a fake clock: cooling by the heat sinks, the warning and
// overheat machines of the player's mech, the coolant flush and the AI's
// death by heat.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "draxel/qutil/game_rand.h"
#include "draxel/switches/switches.h"
#include "korv3/cheat/cheat.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_heat.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"

namespace {

// The loops below write durations as 30 * n steps, so n counts seconds on the fake clock: 30 * 5
// ticks cover five seconds.
constexpr float kStep = 1.0f / 30.0f;

struct Event {
    float time;
    std::int32_t what;  // a sound number, or -1 death
};
std::vector<Event> g_events;
// Its address is the non-null sound handle that start() returns; the value itself is not read by
// the tests.
int g_handle = 0;

void* start(korv3::VehicleRecord*, std::int32_t sound) {
    g_events.push_back({korv3::mech_player_refs().clock, sound});
    return &g_handle;
}
void death(korv3::VehicleRecord*, std::int32_t) {
    g_events.push_back({korv3::mech_player_refs().clock, -1});
}

// Gives the time of the earliest event of this kind, or -1 if there was none. tick() moves the
// clock before it steps the heat, so recorded times are positive and cannot be mistaken for -1.
// The argument -1 asks for the death, so first(-1) == -1.0f reads as "nobody died".
float first(std::int32_t what) {
    for (const Event& e : g_events)
        if (e.what == what) return e.time;
    return -1.0f;
}

class Heat : public ::testing::Test {
protected:
    // The switches, call tables, player references and random state are global and outlive a test,
    // so each is put back to its defaults here. The fixed seed keeps random draws the same from
    // run to run. The vehicle and its controls point at each other, so both directions are linked.
    void SetUp() override {
        korv3::switches() = korv3::Switches{};
        korv3::heat_calls() = korv3::HeatCalls{};
        korv3::mech_player_refs() = korv3::MechPlayerRefs{};
        korv3::random_state() = korv3::RandomState{};
        korv3::game_srand(7);
        g_events.clear();
        v.controls = &controls;
        controls.vehicle = &v;
    }
    // The references may still hold the address of this fixture's v, which ends with the test, so
    // they are emptied before the next test can read them.
    void TearDown() override {
        korv3::mech_player_refs() = korv3::MechPlayerRefs{};
        korv3::heat_calls() = korv3::HeatCalls{};
    }
    // One step on the fake clock.
    void tick() {
        // The clock moves first, so a sound or death raised inside the heat step carries the time
        // at the end of that step. The death check after a single tick compares against exactly
        // this value.
        korv3::mech_player_refs().clock += kStep;
        v.heat_step(kStep);
        v.shut_down_progress();
    }
    korv3::VehicleRecord v;
    korv3::MechControls controls;
};

TEST_F(Heat, DissipationByHeatSinksThrottleAndShutDown) {
    struct Case {
        const char* what;
        std::int32_t sinks;
        std::uint8_t doubles;
        bool player;
        float throttle;
        std::uint8_t shutting_down;
        float per_second;
        std::uint8_t cheat = 0;  // the cheat console's fast weapons and cooling
    };
    // The rates follow from 0.125 a second per single sink: 10 sinks give 1.25, double sinks twice
    // that. Factors multiply, as the last player row shows: 1.25 x 10 for the cheat x 0.6 for full
    // throttle = 7.5. Throttle 0.6 costs nothing, so the loss starts somewhere above it.
    const Case cases[] = {
        {"10 single sinks", 10, 0, false, 0.0f, 0, 1.25f},
        {"10 double sinks", 10, 1, false, 0.0f, 0, 2.5f},
        {"player at full throttle: 0.6 of it", 10, 0, true, 1.0f, 0, 0.75f},
        {"player at 0.6 throttle: unchanged", 10, 0, true, 0.6f, 0, 1.25f},
        {"shutting down: three times", 10, 0, true, 0.0f, 1, 3.75f},
        {"player with the cooling cheat: ten times", 10, 0, true, 0.0f, 0, 12.5f, 1},
        {"player at full throttle with the cheat", 10, 0, true, 1.0f, 0, 7.5f, 1},
        {"another mech with the cheat: unchanged", 10, 0, false, 0.0f, 0, 1.25f, 1},
    };
    for (const Case& c : cases) {
        korv3::VehicleRecord r;
        korv3::MechControls k;
        k.throttle = c.throttle;
        r.controls = &k;
        r.heat_sinks = c.sinks;
        r.double_sinks = c.doubles;
        r.shutdown_flags[2] = c.shutting_down;
        // Being the player is decided by this pointer alone. The last row sets it to null, so it
        // does not keep the address of a record that ended with its loop pass.
        korv3::mech_player_refs().mech = c.player ? &r : nullptr;
        korv3::cheat_toggles().fast_weapons = c.cheat;
        r.heat = 1.9f;
        // A tenth of a second: the cheat's fastest case stays above 0.
        for (int i = 0; i < 3; ++i) r.heat_step(kStep);
        // Three steps of 1/30 s make 0.1 s, hence a tenth of the rate. In the fastest case 1.9
        // falls by 1.25 to 0.65, clear of the floor at 0 that would hide part of the cooling.
        EXPECT_NEAR(1.9f - r.heat, c.per_second / 10.0f, 1e-4f) << c.what;
    }
    // SetUp does not reset the cheat toggles, and the last row leaves this one on; without the
    // clear, later tests would run with it.
    korv3::cheat_toggles_clear();
}

// A left foot in water cools eight times faster; a foot on lava (soil 8)
// heats: by 1.5 a second with the rate fixes (unless the fixed clock and the
// fixes are both on), else by 0.05 a step whatever the step's length.
TEST_F(Heat, WaterCoolsAndLavaHeats) {
    struct Case {
        const char* what;
        bool water;
        std::int32_t left_soil;
        std::int32_t right_soil;
        std::int32_t sinks;
        std::uint8_t rate_fixes, fixed_clock, fixes;
        float change;  // over one step of 0.1 s
    };
    // The lava rows have no heat sinks, so the whole change comes from the soil. With the rate
    // fixes 1.5 a second x 0.1 s gives 0.15. The row with lava under both feet still gains a
    // single 0.05, so the two feet do not add up.
    const Case cases[] = {
        {"dry: 10 sinks cool 1.25 a second", false, 0, 0, 10, 0, 0, 0, -0.125f},
        {"left foot in water: eight times", true, 0, 0, 10, 0, 0, 0, -1.0f},
        {"lava under the right foot, old rate", false, 0, 8, 0, 0, 0, 0, 0.05f},
        {"lava with the rate fixes: by the second", false, 8, 0, 0, 1, 0, 0, 0.15f},
        {"lava with rate fixes, fixed clock and fixes", false, 8, 8, 0, 1, 1, 1, 0.05f},
        {"soil 7 is no lava", false, 7, 7, 0, 1, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        korv3::switches().rate_fixes = c.rate_fixes;
        korv3::switches().fixed_clock = c.fixed_clock;
        korv3::switches().fixes = c.fixes;
        korv3::VehicleRecord r;
        korv3::Leg legs[2];
        korv3::Foot feet[2];
        for (int i = 0; i < 2; ++i) {
            legs[i].foot = &feet[i];
            r.legs[i] = &legs[i];
        }
        feet[0].in_water = c.water ? 1 : 0;
        feet[0].last_contact.soil = c.left_soil;
        feet[1].last_contact.soil = c.right_soil;
        r.heat_sinks = c.sinks;
        // The middle value leaves room both ways: the water row takes off a full 1.0 without
        // reaching 0, and the lava rows stay below the deadly 2.0.
        r.heat = 1.5f;
        r.heat_step(0.1f);
        EXPECT_NEAR(r.heat - 1.5f, c.change, 1e-5f) << c.what;
        // The record is declared before the legs and feet and therefore ends after them; emptying
        // its pointers keeps it from holding addresses of objects that are already gone.
        r.legs[0] = r.legs[1] = nullptr;
    }
}

TEST_F(Heat, APlayerHeldHotWarnsShutsDownRestartsAndDiesOnTheTablesTimes) {
    korv3::heat_calls().sound_start = &start;
    korv3::heat_calls().heat_death = &death;
    korv3::mech_player_refs().mech = &v;
    v.heat_sinks = 0;  // the heat stays where the test puts it
    v.detail_bits = 1;
    controls.throttle_target = 0.5f;
    v.heat = 1.0f;
    // Five seconds hold the whole first act: heat 1.0 lies above both warning marks, and the
    // shut-down follows 4 s after the second warning. With no sinks the heat does not drift back
    // below a mark meanwhile.
    for (int i = 0; i < 30 * 5; ++i) tick();
    const float warn = first(20);
    ASSERT_GT(warn, 0.0f) << "the shut-down warning above 0.95";
    EXPECT_GT(first(5), 0.0f) << "the heat warning above 0.7";
    const float down = first(21);
    EXPECT_NEAR(down - warn, 4.0f, 2 * kStep) << "shut down 4 s after the warning";
    EXPECT_TRUE(v.is_shut_down());
    EXPECT_EQ(v.shutdown_flags[2], 1) << "standing: shutting down";
    EXPECT_FLOAT_EQ(controls.throttle_target, 0.0f) << "the controls were stopped";

    // Cooled below 0.4: the restart waits for t2, 3 s after the shut-down.
    v.heat = 0.3f;
    // The loop ends at the restart and gives up after 4 s, one more than the 3 s wait, so a mech
    // that does not start again fails the next check instead of hanging the test.
    for (int i = 0; i < 30 * 4 && v.is_shut_down(); ++i) tick();
    EXPECT_FALSE(v.is_shut_down());
    const float up = first(7);
    EXPECT_NEAR(up - down, 3.0f, 2 * kStep) << "engine up once the overheat timer ran out";

    // At 2.0 the player's mech dies in the same step.
    v.heat = 2.0f;
    tick();
    EXPECT_NEAR(first(-1), korv3::mech_player_refs().clock, 1e-6f);
}

TEST_F(Heat, WithNoCriticalsAtTwoTheMechIsSpared) {
    korv3::heat_calls().heat_death = &death;
    korv3::mech_player_refs().mech = &v;
    v.heat_sinks = 0;
    v.no_criticals = 1;
    v.heat = 2.0f;
    tick();
    EXPECT_EQ(first(-1), -1.0f);
    // Heat 2.0 is far above the 0.95 warning mark, yet the overheat machine stays at stage 0: the
    // flag holds back the whole sequence, not just the death.
    EXPECT_EQ(korv3::heat_overheat_stage(v.heat_state), 0u);
}

TEST_F(Heat, AnAiMechNeverWarnsAndDiesOnlyAtTwo) {
    korv3::heat_calls().sound_start = &start;
    korv3::heat_calls().heat_death = &death;
    v.heat_sinks = 0;
    v.heat = 1.99f;
    // Six seconds outlast the 4 s in which a player's mech at this heat would have shut down, so
    // an empty log shows that the warnings and the shut-down are the player's alone.
    for (int i = 0; i < 30 * 6; ++i) tick();
    EXPECT_TRUE(g_events.empty());
    v.heat = 2.0f;
    tick();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].what, -1);
}

// A copy of another machine's mech does not die of the heat it gathers
// here: its owner's state says when it dies.
TEST_F(Heat, ACopyOfAnotherMachinesMechIsSparedAtTwo) {
    korv3::heat_calls().heat_death = &death;
    int peer = 0;
    // Only the pointer being set matters, so any address serves. It is cleared at the end because
    // peer is a local and v lives on into TearDown.
    v.network_peer = &peer;
    v.heat_sinks = 0;
    v.heat = 2.0f;
    tick();
    EXPECT_EQ(first(-1), -1.0f);
    v.network_peer = nullptr;
}

TEST_F(Heat, TheWarningStartsStrictlyAboveSevenTenths) {
    korv3::heat_calls().sound_start = &start;
    korv3::mech_player_refs().mech = &v;
    v.heat_sinks = 0;
    v.heat = 0.7f;
    tick();
    EXPECT_EQ(first(5), -1.0f);
    v.heat = 0.71f;
    tick();
    EXPECT_GT(first(5), 0.0f);
}

TEST_F(Heat, TwoCoolantFlushes) {
    v.heat = 1.5f;
    v.coolant = 1.0f;
    // At heat 1.5 the flush spends 0.75 of the coolant and takes all the heat. The second one
    // finds no heat and spends nothing, so the remaining 0.25 is kept.
    v.coolant_flush();
    EXPECT_FLOAT_EQ(v.heat, 0.0f);
    EXPECT_FLOAT_EQ(v.coolant, 0.25f);
    v.coolant_flush();
    EXPECT_FLOAT_EQ(v.heat, 0.0f);
    EXPECT_FLOAT_EQ(v.coolant, 0.25f);
}

TEST_F(Heat, HeatSwitchedOffStaysCold) {
    korv3::heat_calls().heat_option = [] { return false; };
    v.heat = 1.0f;
    // An input is given as well, so the 0 at the end shows both that stored heat is dropped and
    // that new heat is not taken in.
    v.heat_inputs[0] = 1;
    tick();
    EXPECT_FLOAT_EQ(v.heat, 0.0f);
}

}  // namespace

#include "korv3/calls/call_tables.h"
#include "korv3/weapon/shot_types.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_keys.h"

namespace {

// ---- The player's screen shake and the anti-missile system.

int g_hud;
std::vector<std::pair<float, std::int32_t>> g_shakes;
bool g_no_shake = false;

TEST_F(Heat, ThePlayersScreenShakesAboveFourFifthsOfTheHeat) {
    korv3::mech_player_refs().mech = &v;
    // Chosen different from kStep, so the callback's check can tell that the shake receives the
    // frame step and not the step passed to heat_step.
    korv3::mech_player_refs().frame_step = 0.5f;
    korv3::mech_hud_callbacks().player_hud = [](korv3::VehicleRecord*, std::int32_t) -> void* {
        return &g_hud;
    };
    korv3::mech_hud_callbacks().screen_shake = [](void* hud, float strength, std::int32_t kind, float step) {
        EXPECT_EQ(hud, &g_hud);
        EXPECT_FLOAT_EQ(step, 0.5f);
        g_shakes.push_back({strength, kind});
    };
    korv3::heat_calls().no_heat_shake = [] { return g_no_shake; };
    v.heat_sinks = 0;  // no cooling
    struct Case {
        float heat;
        bool no_shake;
        bool shakes;
    };
    // The strength is (heat - 0.8) x 5, so heat 1.0 shakes with 1.0 and 0.79 gives no call. The
    // third row repeats 1.0 with the option set, so the option alone accounts for the silence.
    for (const Case& c : {Case{0.79f, false, false}, Case{1.0f, false, true}, Case{1.0f, true, false}}) {
        g_shakes.clear();
        g_no_shake = c.no_shake;
        v.heat = c.heat;
        v.heat_step(kStep);
        ASSERT_EQ(g_shakes.size(), c.shakes ? 1u : 0u) << c.heat;
        if (c.shakes) {
            EXPECT_NEAR(g_shakes[0].first, (c.heat - 0.8f) * 5.0f, 1e-5f);
            EXPECT_EQ(g_shakes[0].second, 5);
        }
    }
    // The base TearDown does not touch the HUD callbacks, so the test clears them itself.
    korv3::mech_hud_callbacks() = korv3::MechHudCallbacks{};
}

class AntiMissileStep : public Heat {
protected:
    void SetUp() override {
        // The base must run first: it resets the player references and would wipe the vehicle set
        // below.
        Heat::SetUp();
        korv3::radar_clear();
        korv3::mech_player_refs().vehicle = &player;
        // Range 150, 0.6 s between shots and 100 rounds. Two systems share the interval, which
        // gives the 0.3 s checked below. The identity matrix puts the mech at the origin, so a
        // missile's position is also its offset from the mech.
        ams.init(150.0f, 0.6f, 100);
        v.anti_missile = &ams;
        v.transform = matrix;
        v.equipment_counts[0] = 2;
        v.block.side = 2;
        player.block.hostiles = 0;  // v is no enemy of the player: it watches kind 1
    }
    void TearDown() override {
        korv3::radar_clear();
        v.anti_missile = nullptr;
        v.transform = nullptr;
        korv3::weapon_player_refs() = korv3::WeaponPlayerRefs{};
        Heat::TearDown();
    }
    korv3::VehicleRecord player;
    korv3::AntiMissile ams;
    float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
};

TEST_F(AntiMissileStep, TwoSystemsFireEveryThreeTenthsOfASecond) {
    korv3::Shot missile;
    missile.position[2] = 100.0f;
    missile.flyout_health = 1.0f;
    korv3::radar_track(&missile, true);
    std::vector<float> shots;
    for (int i = 0; i <= 30; ++i) {
        korv3::weapon_player_refs().weapons_clock = i * 0.05f;
        // A shot shows as the missile's health dropping to 0, so it is restored before each step
        // to make the next shot visible. ams_step() answers whether a missile was sighted, which
        // holds in the steps between shots too.
        missile.flyout_health = 1.0f;
        EXPECT_TRUE(v.ams_step());
        if (missile.flyout_health == 0.0f) shots.push_back(korv3::weapon_player_refs().weapons_clock);
        EXPECT_EQ(ams.target, nullptr) << "the sighted missile is always cleared";
    }
    ASSERT_GE(shots.size(), 4u);
    // The clock moves in steps of 0.05 s, so rounding can shift a shot by one step; the tolerance
    // is just over that.
    for (std::size_t i = 1; i < shots.size(); ++i) EXPECT_NEAR(shots[i] - shots[i - 1], 0.3f, 0.051f);
    EXPECT_EQ(ams.ammunition, 100 - static_cast<std::int32_t>(shots.size()));
}

TEST_F(AntiMissileStep, NothingIsSightedOutOfRangeWithoutRoundsOrOfTheOtherKind) {
    korv3::Shot missile;
    missile.flyout_health = 1.0f;
    struct Case {
        const char* what;
        float x, z;
        std::int32_t rounds;
        bool friendly;
        std::int32_t count;
        bool player;
        bool sighted;
    };
    // Range is the sum |dx| + |dz| and the limit is excluded: 70 + 79 = 149 is seen, 70 + 80 = 150
    // is not, although its straight distance is only about 106. Each other row changes one
    // condition at a point well within range.
    const Case cases[] = {
        {"in range", 70.0f, 79.0f, 100, true, 2, true, true},
        {"|dx| + |dz| of exactly 150", 70.0f, 80.0f, 100, true, 2, true, false},
        {"no rounds", 0.0f, 10.0f, 0, true, 2, true, false},
        {"the other kind", 0.0f, 10.0f, 100, false, 2, true, false},
        {"no system", 0.0f, 10.0f, 100, true, 0, true, false},
        {"no player's vehicle", 0.0f, 10.0f, 100, true, 2, false, false},
    };
    for (const Case& c : cases) {
        // Emptied for each row, so the missile is tracked once and only under the row's own kind.
        korv3::radar_clear();
        missile.position[0] = c.x;
        missile.position[2] = c.z;
        korv3::radar_track(&missile, c.friendly);
        ams.ammunition = c.rounds;
        v.equipment_counts[0] = c.count;
        korv3::mech_player_refs().vehicle = c.player ? &player : nullptr;
        EXPECT_EQ(v.ams_step(), c.sighted) << c.what;
    }
}

}  // namespace
