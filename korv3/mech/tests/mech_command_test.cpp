// The mech command handler through recording fakes of its callbacks.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "draxel/qclass/object3d.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/mech_build_hooks.h"
#include "korv3/mech/mech_command.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/weapon/weapon_groups.h"

namespace {

// Every recorder appends here, so one comparison checks which callbacks ran, with what number and
// in what order. The log outlives a test, so MechCommand::SetUp empties it.
std::vector<std::string> g_log;
int g_hud = 0;

// Takes the steps that have no callback installed. The step's name goes into the entry, so a test
// can tell which step was reached as well as the number it carried.
std::int64_t rec_unported(const char* name, std::uint32_t code) {
    g_log.push_back(std::string("report ") + name + " " + std::to_string(code));
    return 0;
}
void rec_view(std::int32_t look, korv3::VehicleRecord*) {
    g_log.push_back("view " + std::to_string(look));
}
void rec_mode(std::uint32_t mode) {
    g_log.push_back("mode " + std::to_string(mode));
}
std::int32_t rec_forward(korv3::VehicleRecord*, std::int32_t code, const char*, std::int32_t) {
    g_log.push_back("forward " + std::to_string(code));
    return 1;
}
void rec_hud_command(void*, std::int32_t code) {
    g_log.push_back("hud " + std::to_string(code));
}
// The handler gets a non-null HUD from this, and rec_hud_command ignores which one it is handed.
void* fake_player_hud(korv3::VehicleRecord*, std::int32_t) {
    return &g_hud;
}
// The range is written back as well as logged, because the next radar command works from the range
// it finds. Without the write every press would start from the same value.
void rec_set_range(korv3::EntityHeader* e, std::uint32_t, float range) {
    e->range_wanted = range;
    g_log.push_back("range " + std::to_string(static_cast<int>(range)));
}

// The callback tables and the player reference are global, so they are set before each test and
// cleared after it. The record here is a bare one with no built parts; the tests that need a head
// or torso use PartAim further down.
class MechCommand : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        korv3::mech_sim_callbacks() = korv3::MechSimCallbacks{};
        korv3::mech_sim_callbacks().unported = &rec_unported;
        korv3::mech_hud_callbacks().player_hud = &fake_player_hud;
        korv3::mech_target_steps() = korv3::MechTargetSteps{};
        korv3::mech_target_steps().set_range = &rec_set_range;
        // Makes this record the player's mech. HUD commands and key presses depend on it, and some
        // tests set it to null to see them dropped.
        korv3::mech_player_refs().mech = &v;
        v.controls = &controls;
        controls.vehicle = &v;
    }
    void TearDown() override {
        korv3::mech_sim_callbacks() = korv3::MechSimCallbacks{};
        korv3::mech_hud_callbacks().player_hud = nullptr;
        korv3::mech_target_steps() = korv3::MechTargetSteps{};
        // The record is a member of the fixture and goes away with it, so the global reference
        // must not keep its address.
        korv3::mech_player_refs().mech = nullptr;
        v.controls = nullptr;
        controls.vehicle = nullptr;
    }
    korv3::VehicleRecord v;
    korv3::MechControls controls;
};

// Over three presses the range goes from 1000 to 500 and back to 1000. The log is compared once at
// the end, so it covers all three: both entries at 500 are followed by a forward, the return to
// 1000 is not.
TEST_F(MechCommand, RadarRangeCyclesThroughHalfAndBack) {
    v.block.range_wanted = 1000.0f;
    korv3::mech_sim_callbacks().mech_command = &rec_forward;
    korv3::mech_command(&v, 105);
    EXPECT_EQ(v.status_bits & 4, 4);
    korv3::mech_command(&v, 105);
    EXPECT_EQ(v.status_bits & 4, 0);
    korv3::mech_command(&v, 105);
    EXPECT_EQ(g_log, (std::vector<std::string>{"range 500", "forward 105", "range 500", "forward 105",
                                               "range 1000"}));
}

TEST_F(MechCommand, RadarRangeDoublesBelowTheC3Limit) {
    // With this count set, 1000 doubles to 2000 on the first press instead of halving, and the
    // second press drops to 500. No mech_command callback is installed, so the forward that goes
    // with 500 shows up as a report.
    v.equipment_counts[6] = 1;
    v.block.range_wanted = 1000.0f;
    korv3::mech_command(&v, 105);
    korv3::mech_command(&v, 105);
    EXPECT_EQ(g_log, (std::vector<std::string>{"range 2000", "range 500", "report vtable +0xb8 105"}));
}

TEST_F(MechCommand, ControlModeSwitches) {
    struct Case {
        std::uint8_t alive;
        std::int32_t code;
        std::uint32_t from;
        std::uint32_t to;
        std::vector<std::string> log;
    };
    // Code 22 takes modes 0 and 1 to 2, and modes 2 and 3 to 0. Code 23 switches between 0 and 1
    // in the rows with alive 0, and leaving 1 sets view 2 before the mode notice. With alive 1,
    // code 23 in mode 2 keeps the mode but still sends the notice.
    const Case cases[] = {
        {1, 22, 0, 2, {"mode 2"}}, {1, 22, 1, 2, {"mode 2"}}, {1, 22, 3, 0, {"mode 0"}},
        {1, 22, 2, 0, {"mode 0"}}, {0, 23, 0, 1, {"mode 1"}}, {0, 23, 1, 0, {"view 2", "mode 0"}},
        {1, 23, 2, 2, {"mode 2"}},
    };
    korv3::mech_sim_callbacks().view = &rec_view;
    korv3::mech_sim_callbacks().mode_notice = &rec_mode;
    for (const Case& c : cases) {
        g_log.clear();
        v.alive = c.alive;
        // The start mode is set directly, so no row depends on where the previous one ended.
        controls.mode = c.from;
        korv3::mech_command(&v, c.code);
        EXPECT_EQ(controls.mode, c.to) << c.code << " from " << c.from;
        EXPECT_EQ(g_log, c.log) << c.code << " from " << c.from;
    }
}

TEST_F(MechCommand, LookCodesGiveTheirIndices) {
    korv3::mech_sim_callbacks().view = &rec_view;
    // The indices do not rise with the codes: 98 and 99 give 0 and 1, 100 and 101 give 4 and 5,
    // 102 and 103 give 2 and 3.
    for (std::int32_t code = 98; code <= 103; ++code) korv3::mech_command(&v, code);
    EXPECT_EQ(g_log, (std::vector<std::string>{"view 0", "view 1", "view 4", "view 5", "view 2", "view 3"}));
    g_log.clear();
    korv3::mech_sim_callbacks().view = nullptr;
    // With no view callback the report carries the look index 4, not the command code 100.
    korv3::mech_command(&v, 100);
    EXPECT_EQ(g_log, (std::vector<std::string>{"report view +0x58 vtable +0x10 4"}));
}

// Only the report callback is installed, so each code must end in exactly one report with its own
// number. Code 62 also shows that a fresh record counts as alive, since the same code does nothing
// once alive is 0.
TEST_F(MechCommand, EmptyEntriesReportTheOldRoutine) {
    const struct {
        std::int32_t code;
        const char* report;
    } cases[] = {
        {54, "[0x00609980] vtable +0x60..+0x68"},
        {62, "0x0041d070"},
        {115, "0x0047a910"},
        {118, "0x0041e4e0"},
        {119, "0x0041e4e0"},
        {166, "0x0040f070"},
        {104, "the HUD's command"},
        {67, "the HUD's command"},
    };
    for (const auto& c : cases) {
        g_log.clear();
        korv3::mech_command(&v, c.code);
        EXPECT_EQ(g_log, (std::vector<std::string>{std::string("report ") + c.report + " " +
                                                   std::to_string(c.code)}));
    }
}

TEST_F(MechCommand, HudCommandsNeedTheHud) {
    korv3::mech_sim_callbacks().hud_command = &rec_hud_command;
    // The same record and code are used before and after the player reference is cleared. The last
    // press leaves neither a HUD entry nor a report, so a missing HUD is passed over silently,
    // unlike a missing callback.
    korv3::mech_command(&v, 116);
    korv3::mech_command(&v, 73);
    korv3::mech_player_refs().mech = nullptr;  // not the player's: no HUD
    korv3::mech_command(&v, 116);
    EXPECT_EQ(g_log, (std::vector<std::string>{"hud 116", "hud 73"}));
}

// Logs the call and then hands it to the real handler, so a press that came through the hooks
// leaves a build entry followed by its normal effect.
class RecordingBuild : public korv3::MechBuildHooks {
public:
    void mech_command(korv3::VehicleRecord* entity, std::int32_t command) override {
        g_log.push_back("build " + std::to_string(command));
        korv3::mech_command(entity, command);
    }
};

TEST_F(MechCommand, APressGoesThroughTheBuildHooksForThePlayersMechOnly) {
    korv3::mech_sim_callbacks().view = &rec_view;
    // This press leaves no trace in the log: the default hooks do not reach the handler, or view 0
    // would appear twice.
    korv3::player_command_press(98);  // the default hooks only report
    RecordingBuild build;
    korv3::set_mech_build_hooks(&build);
    korv3::player_command_press(98);
    // With no player's mech the press of 99 is dropped before the hooks, so there is no second
    // build entry.
    korv3::mech_player_refs().mech = nullptr;
    korv3::player_command_press(99);
    // The hooks are held by pointer and build is a local, so they must be unset before the test
    // returns.
    korv3::set_mech_build_hooks(nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"build 98", "view 0"}));
}

TEST_F(MechCommand, MascWithoutTheUnitDoesNothing) {
    // This field alone is not enough for code 110: boost stays 0 and no step is reported.
    v.mech_motion.boost_equipment = 1;
    korv3::mech_command(&v, 110);
    EXPECT_EQ(v.mech_motion.boost, 0.0f);
    EXPECT_TRUE(g_log.empty());
}

// Alive, code 62 would report and 105 would set a range, so an empty log shows that both were
// skipped. Not every code is gated this way: 23 still switches modes with alive 0.
TEST_F(MechCommand, DeadMechsSkipTheAliveTable) {
    v.alive = 0;
    korv3::mech_command(&v, 62);
    korv3::mech_command(&v, 105);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(MechCommand, ChoosingAPartNeedsATargetingComputer) {
    // 0 means no part is chosen. In PartAim, where the shooter has equipment_counts[14] set and a
    // target, the same code gives 6.
    v.chosen_part = 0;
    korv3::mech_command(&v, 89);
    EXPECT_EQ(v.chosen_part, 0);
}

int g_picked = 0;
void* fake_pick(void*, std::int32_t) {
    return &g_picked;
}
// Only the address returned by fake_pick has a handle, so 78 in a later step proves that the
// picked object was passed through.
std::uint32_t fake_handle(void* r) {
    return r == &g_picked ? 78u : 0u;
}
// 0x6 shares bit 0x4 with the friends mask set in the test, which is what makes the pick a friend:
// 0x6 & 0x4 is not zero.
std::uint32_t friend_bits(std::uint32_t) {
    return 0x6;
}

// Callbacks are added one at a time, so each call gets one step further than the last. The order
// matters, because later calls rely on the entries and the friends mask set earlier.
TEST_F(MechCommand, TargetPickAtTheReticle) {
    korv3::mech_sim_callbacks().crosshair_entity = &fake_pick;
    EXPECT_EQ(korv3::mech_target_pick(&v, &g_hud, 1),
              reinterpret_cast<std::uintptr_t>(&g_picked));  // no handle entry: the pick itself
    korv3::mech_sim_callbacks().picked_handle = &fake_handle;
    korv3::mech_sim_callbacks().team_bits = &friend_bits;
    v.block.friends = 0x4;
    EXPECT_EQ(korv3::mech_target_pick(&v, &g_hud, 1), 0x6u);  // a friend is not taken while zooming
    // Installed only now. The two earlier picks must end before the HUD step, or a report would
    // stand in front of the single entry expected below.
    korv3::mech_sim_callbacks().hud_command = &rec_hud_command;
    EXPECT_EQ(korv3::mech_target_pick(&v, &g_hud, 0), 0u);  // no contact with handle 78
    EXPECT_EQ(g_log, (std::vector<std::string>{"hud 73"}));
    // A target record that may not be picked at the reticle (side 0) ends the pick: no target
    // change, no HUD command; one that may be picked goes on to the contacts.
    g_log.clear();
    // Answers 1 only for handle 78 on side 0, so it stops the pick with flag 0 and lets the one
    // with flag 1 go on.
    korv3::mech_sim_callbacks().side_clear = [](std::uint32_t handle, std::int32_t side) {
        return handle == 78u && side == 0 ? 1 : 0;
    };
    EXPECT_EQ(korv3::mech_target_pick(&v, &g_hud, 0), 1u);
    EXPECT_TRUE(g_log.empty());
    // With an empty mask 0x6 & 0 is 0, so the zoomed pick is no longer stopped as a friend. It
    // goes on to the HUD command and returns 0, as no contact has handle 78.
    v.block.friends = 0;
    EXPECT_EQ(korv3::mech_target_pick(&v, &g_hud, 1), 0u);
    EXPECT_EQ(g_log, (std::vector<std::string>{"hud 73"}));
    korv3::mech_sim_callbacks().side_clear = nullptr;
}

void* g_waynet = nullptr;
// Reads g_waynet at the time of the call, so a row can have the lookup installed and still find
// nothing.
void* fake_waynet_lookup(void*, const char*) {
    return g_waynet;
}

TEST_F(MechCommand, NavigationCodesForwardOnlyWhenAWaynetIsNamed) {
    struct Case {
        bool lookup;
        bool waynet;
        bool forward;
        const char* log;
    };
    // Only the row with all three conditions met forwards; lacking any one of them falls back to
    // the same report. The texts end in a space because the code is appended to them.
    const Case cases[] = {
        {false, false, true, "report [0x00609980] vtable +0x60..+0x68 "},
        {true, false, true, "report [0x00609980] vtable +0x60..+0x68 "},
        {true, true, true, "forward "},
        {true, true, false, "report [0x00609980] vtable +0x60..+0x68 "},
    };
    int waynet = 0;
    for (const Case& c : cases) {
        for (std::int32_t code = 54; code <= 56; ++code) {
            g_log.clear();
            g_waynet = c.waynet ? &waynet : nullptr;
            korv3::mech_sim_callbacks().waynet_lookup = c.lookup ? &fake_waynet_lookup : nullptr;
            korv3::mech_sim_callbacks().mech_command = c.forward ? &rec_forward : nullptr;
            korv3::mech_command(&v, code);
            EXPECT_EQ(g_log, (std::vector<std::string>{c.log + std::to_string(code)}))
                << code << " lookup " << c.lookup << " waynet " << c.waynet;
        }
    }
    g_waynet = nullptr;
}

// Flat pairs: the routine's address, then the second argument it was called with.
std::vector<std::uint32_t> g_old_calls;
std::int64_t rec_old_routine(std::uint32_t address, std::int64_t, std::int64_t second) {
    g_old_calls.push_back(address);
    g_old_calls.push_back(static_cast<std::uint32_t>(second));
    return 0;
}

// Codes 62, 115, 118 and 166 reach the entry with their own number. The pick has no crosshair
// callback here, so it goes through the entry too, with its flag 1 as the second argument, and
// gives back the 0 that the recorder returns.
TEST_F(MechCommand, TheOldRoutineEntryTakesTheStepsThatNameAnAddress) {
    korv3::mech_sim_callbacks().old_routine = &rec_old_routine;
    for (const std::int32_t code : {62, 115, 118, 166, 100, 104}) korv3::mech_command(&v, code);
    EXPECT_EQ(korv3::mech_target_pick(&v, &g_hud, 1), 0u);
    EXPECT_EQ(g_old_calls, (std::vector<std::uint32_t>{0x0041d070u, 62, 0x0047a910u, 115, 0x0041e4e0u, 118,
                                                       0x0040f070u, 166, 0x00444330u, 1}));
    // The steps that name no routine's address still report.
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"report view +0x58 vtable +0x10 4", "report the HUD's command 104"}));
    // SetUp does not empty this list, so the test does it itself.
    g_old_calls.clear();
}

}  // namespace

// ---- With built mechs: aiming at a body part of the target.

#include "korv3/mech/mech_hits.h"
#include "korv3/mech/tests/mech_fixture.h"

namespace {

int g_part_controls[2];
korv3::VehicleRecord* g_target = nullptr;
// Handle 42 is the only one with a record. Any other gives null, which is how a test makes the
// target something that is no vehicle.
korv3::EntityRecord* target_of(std::uint32_t handle) {
    return handle == 42 ? g_target : nullptr;
}

// Two built mechs, with the shooter's target set to a contact whose handle leads to the second
// one. The world must be up before the mechs are created and stay up until they are freed.
class PartAim : public mechtest::World {
protected:
    void SetUp() override {
        mechtest::World::SetUp();
        shooter = korv3::VehicleRecord::create(0, &g_part_controls[0], 0, "a");
        g_target = korv3::VehicleRecord::create(0, &g_part_controls[1], 0, "t");
        // A failed assertion leaves SetUp at once while TearDown still runs, which is why TearDown
        // checks shooter for null.
        ASSERT_NE(shooter, nullptr);
        ASSERT_NE(g_target, nullptr);
        contact.entity = 42;
        shooter->block.target = &contact;
        // Code 89 chooses nothing while this count is 0.
        shooter->equipment_counts[14] = 1;
        korv3::mech_target_steps() = korv3::MechTargetSteps{};
        korv3::mech_target_steps().entity_record = &target_of;
        korv3::mech_sim_callbacks() = korv3::MechSimCallbacks{};
    }
    void TearDown() override {
        korv3::mech_target_steps() = korv3::MechTargetSteps{};
        // The contact belongs to the fixture, not to the mech, so it is detached before the mech
        // is freed.
        if (shooter != nullptr) shooter->block.target = nullptr;
        korv3::VehicleRecord::free(shooter);
        korv3::VehicleRecord::free(g_target);
        g_target = nullptr;
        mechtest::World::TearDown();
    }
    korv3::VehicleRecord* shooter = nullptr;
    korv3::ai::Contact contact;
};

TEST_F(PartAim, TheHeadTwiceChoosesThenClears) {
    korv3::mech_command(shooter, 89);
    EXPECT_EQ(shooter->chosen_part, 6);
    // Giving the code of the part already chosen takes the choice back instead of choosing it
    // again.
    korv3::mech_command(shooter, 89);
    EXPECT_EQ(shooter->chosen_part, 0);
}

TEST_F(PartAim, WithoutATargetingComputerNothingIsChosen) {
    shooter->equipment_counts[14] = 0;
    korv3::mech_command(shooter, 89);
    EXPECT_EQ(shooter->chosen_part, 0);
}

TEST_F(PartAim, ADestroyedPartIsNotChosen) {
    // The target's head is marked, not the shooter's: the state of the part aimed at decides.
    g_target->head->destroyed = 1;
    korv3::mech_command(shooter, 89);
    EXPECT_EQ(shooter->chosen_part, 0);
}

TEST_F(PartAim, SideTorsosAimBesideTheTorso) {
    ASSERT_NE(g_target->torso, nullptr);
    // A known width makes the offset easy to follow: 0.75 * 4 is 3 units to one side. For an
    // unrotated torso at (10, 5, 2), code 91 aims at (7, 5, 2) and code 92 at (13, 5, 2).
    g_target->torso->footprint[0] = 4.0f;
    // Twelve floats: the first three are the node's first axis, along which the offset runs, and
    // the last three are its position.
    float m[12];
    korv3::world_matrix_of(g_target->torso->node, m);
    const struct {
        std::int32_t code;
        std::int32_t part;
        float side;
    } cases[] = {{91, 7, -0.75f}, {92, 8, 0.75f}};
    for (const auto& c : cases) {
        shooter->chosen_part = 0;
        korv3::mech_command(shooter, c.code);
        ASSERT_EQ(shooter->chosen_part, c.part);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(shooter->part_aim[i], c.side * 4.0f * m[i] + m[9 + i]) << c.code << " axis " << i;
    }
}

TEST_F(PartAim, ATargetThatIsNoVehicleClearsTheChoice) {
    korv3::mech_command(shooter, 89);
    ASSERT_EQ(shooter->chosen_part, 6);
    // The choice was made while the target had a record. When the next aim finds none it returns
    // false and also clears the part.
    contact.entity = 7;  // no record behind it
    EXPECT_FALSE(shooter->aim_at_part());
    EXPECT_EQ(shooter->chosen_part, 0);
}

// The point on the chosen part is taken when the part is chosen; the
// player's per-frame refresh moves it with the target.
TEST_F(PartAim, ThePlayersRefreshFollowsTheTargetsChosenPart) {
    korv3::mech_command(shooter, 89);
    ASSERT_EQ(shooter->chosen_part, 6);
    // Copied out, because the refresh overwrites part_aim in place.
    const float start[3] = {shooter->part_aim[0], shooter->part_aim[1], shooter->part_aim[2]};
    ASSERT_EQ(qcls::object3d_translate(g_target->head->node, 30.0f, 0.0f, -12.0f), 0);
    float m[12];
    korv3::world_matrix_of(g_target->head->node, m);
    // Guards the test itself: if the head had not moved, the old point would also pass the final
    // check. Only x and z are summed, since the move has no y part.
    ASSERT_GT(std::fabs(m[9] - start[0]) + std::fabs(m[11] - start[2]), 1.0f) << "the head moved";
    EXPECT_FLOAT_EQ(shooter->part_aim[0], start[0]) << "nothing follows before the refresh";
    shooter->killer = g_target;
    shooter->refresh_player();
    EXPECT_EQ(shooter->killer, g_target) << "the last attacker keeps its kill credit";
    EXPECT_EQ(shooter->chosen_part, 6);
    // The head is aimed at by its node's position alone, without the sideways offset used for the
    // side torsos.
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(shooter->part_aim[i], m[9 + i]) << "axis " << i;
}

// The fire mode cycles with a period of three. The first press is checked as well, since a command
// that did nothing would also end at its start.
TEST_F(PartAim, FireModeThreeTimesReturnsToItsStart) {
    ASSERT_NE(shooter->weapon_groups, nullptr);
    const std::int32_t start = shooter->weapon_groups->fire_mode;
    korv3::mech_command(shooter, 40);
    EXPECT_NE(shooter->weapon_groups->fire_mode, start);
    korv3::mech_command(shooter, 40);
    korv3::mech_command(shooter, 40);
    EXPECT_EQ(shooter->weapon_groups->fire_mode, start);
}

}  // namespace

#include "draxel/qin/default_commands.h"
#include "draxel/qloc/text_table.h"

namespace {

// Null for an unknown id is the case behind the empty title in the last row of the test.
const char* group_title(std::int32_t id) {
    switch (id) {
        case 1797:
            return "Weapons";
        case 1799:
            return "Orders";
        default:
            return nullptr;
    }
}

// The controls screen's groups: each added group takes its title from the
// text table and answers its index; an id without a text gives an empty title.
TEST(CommandGroups, ClearedThenAddedInOrderWithTheirTitles) {
    // The text callbacks are global, so they are saved and put back at the end. The checks in
    // between are EXPECTs, which do not leave the test early, so the restore is reached even when
    // one fails.
    const qloc::TextCallbacks saved = qloc::callbacks();
    qloc::callbacks().id_to_text = &group_title;
    korv3::command_groups_clear();
    EXPECT_EQ(qin::command_group_count(), 0);
    const struct {
        std::int32_t text;
        std::int32_t index;
        const char* title;
    } cases[] = {{1797, 0, "Weapons"}, {1799, 1, "Orders"}, {4242, 2, ""}};
    // The index is the number of groups before the add. Id 4242 has no text but still takes index
    // 2 and counts towards the total of 3.
    for (const auto& c : cases) {
        EXPECT_EQ(korv3::command_group_add(c.text), c.index) << c.text;
        EXPECT_EQ(qin::command_group_name(c.index), c.title) << c.text;
        EXPECT_EQ(qin::command_group_size(c.index), 0) << c.text;
    }
    EXPECT_EQ(qin::command_group_count(), 3);
    korv3::command_groups_clear();
    EXPECT_EQ(qin::command_group_count(), 0);
    qloc::callbacks() = saved;
}

TEST(CommandGroups, TheNamesAreTheCommandMapsOwn) {
    EXPECT_EQ(korv3::command_names(), qin::command_names());
}

}  // namespace
