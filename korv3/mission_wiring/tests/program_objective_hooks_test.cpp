// The program's objective hooks over a facade on the fake platform: reader
// files, the player's vehicle through the old player record, cues, the
// salvage store, lookups that find nothing, and the report line whose format
// may carry names from the objectives file.

#include "korv3/hud/tests/hud_test_hosts.h"
#include "korv3/mission_wiring/program_objective_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qclass/tree.h"
#include "draxel/qloc/text_table.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/valve.h"
#include "korv3/ai/valve_hooks.h"
#include "korv3/ai/waynet.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/mission/mission_objectives.h"
#include "korv3/hud/hud.h"
#include "korv3/hud/hud_lists.h"
#include "korv3/hud/message_panel.h"
#include "korv3/mech/mech_heat.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechconfig/store.h"
#include "korv3/mission/mission.h"
#include "korv3/mission_wiring/mission_hook_objects.h"
#include "korv3/mission_wiring/wired_valve_hooks.h"
#include "korv3/objectives/objective_hooks.h"
#include "korv3/objectives/objectives.h"
#include "korv3/options/video_modes.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_groups.h"
#include "testing/qrd_entry_source.h"
#include "testing/qrd_writer.h"

namespace korv3 {
namespace {

// The program's registration of the mission's hook objects, for as long as
// the test's facade lives (declared before it, so it outlives the unwiring).
struct MissionHookObjects {
    MissionHookObjects() { add_game_module_wiring(&wire_mission_hook_objects); }
    ~MissionHookObjects() { remove_game_module_wiring(&wire_mission_hook_objects); }
};

void write32(GameEngine& engine, std::uint32_t address, std::uint32_t value) {
    for (std::uint32_t i = 0; i < 4; ++i) engine.old_write8(address + i, (value >> (8 * i)) & 0xffu);
}

TEST(ProgramObjectiveHooks, ReaderFilesPlayerVehicleCuesAndTheSalvageStore) {
    fakeplat::Record fake;
    GameEngine engine(fake.platform(), "");
    ObjectiveHooks& hooks = program_objective_hooks(&engine);
    EXPECT_EQ(&program_objective_hooks(&engine), &hooks) << "one object for the program";

    kv3test::QrdEntrySource entries;
    using namespace kv3test::qrd;
    entries.put("objectives.qrd", encode(list({text("m1"), list({whole(1)})})));
    qrdr::Node* tree = hooks.load_reader("objectives.qrd");
    ASSERT_NE(tree, nullptr);
    hooks.free_reader(tree);
    EXPECT_EQ(hooks.load_reader("missing.qrd"), nullptr);
    EXPECT_EQ(hooks.load_reader(nullptr), nullptr);

    EXPECT_EQ(hooks.player_vehicle(), 0u) << "no player record";
    write32(engine, 0x60861C, 0x2000);
    write32(engine, 0x2000 + 20, 0x100007);
    EXPECT_EQ(hooks.player_vehicle(), 0x100007u);

    MissionState& mission = mission_state();
    mission.queued_cue = 0;
    mission.pending_sound = 0;
    hooks.request_cue(0, 0.0f);
    EXPECT_EQ(mission.queued_cue, 0) << "no pending sound: nothing queued";
    hooks.request_cue(12, 0.5f);
    hooks.request_cue(13, 0.25f);
    EXPECT_EQ(mission.queued_cue, 12) << "a lower priority waits";
    hooks.request_cue(14, 0.5f);
    EXPECT_EQ(mission.queued_cue, 14);
    mission.queued_cue = 0;

    EXPECT_EQ(hooks.salvage_store(), &salvage_store());
    EXPECT_EQ(hooks.sound_by_name(nullptr), 0u);
    EXPECT_EQ(hooks.entity_by_name(nullptr), 0u);
    EXPECT_EQ(hooks.translate(nullptr), nullptr);
    EXPECT_EQ(hooks.game_kind(), -1) << "no pilot, no game";
    mech_player_refs().clock = 12.5f;
    EXPECT_FLOAT_EQ(hooks.game_time(), 12.5f) << "the mech module's game clock";
    mech_player_refs().clock = 0.0f;
    program_objective_hooks(nullptr);
}

TEST(ProgramObjectiveHooks, TheReportLineFillsOnlyItsOwnConversions) {
    const struct {
        const char* format;
        const char* text;
        std::int32_t value;
        const char* line;
    } cases[] = {
        {"Failed to find node (%s)", "gate", 0,
         "kv3: report 0x200 mech_objective.cpp:393 Failed to find node (gate)"},
        {"key %d of (%s)", "a", 1536, "kv3: report 0x200 mech_objective.cpp:393 key 1536 of (a)"},
        {"100%% (%s) %n %x %", nullptr, 0, "kv3: report 0x200 mech_objective.cpp:393 100% () %n %x %"},
        {nullptr, "x", 0, "kv3: report 0x200 mech_objective.cpp:393 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(objective_report_line(0x200, 393, c.format, c.text, c.value), c.line) << c.line;
    const std::string long_name(600, 'n');
    EXPECT_EQ(objective_report_line(0x200, 402, "(%s)", long_name.c_str(), 0).size(),
              std::string("kv3: report 0x200 mech_objective.cpp:402 ").size() + 512);
}

class ProgramObjectiveNodes : public scene_test::Scene {};

// Nodes by name among every named node and in a node's subtree, their
// active flags, parents and world positions, by the engine's handles.
TEST_F(ProgramObjectiveNodes, NodesByNameActiveParentAndPosition) {
    fakeplat::Record fake;
    GameEngine engine(fake.platform(), "");
    ObjectiveHooks& hooks = program_objective_hooks(&engine);
    qcls::Node* tower = qcls::object3d_create();
    qcls::Node* top = qcls::object3d_create();
    qcls::node_set_name(tower, "tower");
    qcls::node_set_name(top, "top");
    qcls::node_add_child(tower, top);
    qcls::object3d_set_translate(tower, 1.0f, 2.0f, 3.0f);
    qcls::object3d_set_translate(top, 0.0f, 5.0f, 0.0f);

    const std::uint32_t t = hooks.node_by_name("tower");
    ASSERT_NE(t, 0u);
    EXPECT_EQ(engine.object_for_handle<qcls::Node>(t), tower);
    EXPECT_EQ(hooks.node_by_name("nowhere"), 0u);
    EXPECT_EQ(hooks.node_by_name(nullptr), 0u);
    const std::uint32_t child = hooks.child_node_by_name(t, "top");
    EXPECT_EQ(engine.object_for_handle<qcls::Node>(child), top);
    EXPECT_EQ(hooks.child_node_by_name(t, "none"), 0u);
    EXPECT_EQ(hooks.child_node_by_name(0, "top"), 0u);
    EXPECT_EQ(hooks.node_parent(child), t);
    EXPECT_EQ(hooks.node_parent(t), 0u);

    gwNodeSetActive(top, 1);
    EXPECT_TRUE(hooks.node_active(child));
    gwNodeSetActive(top, 0);
    EXPECT_FALSE(hooks.node_active(child));
    EXPECT_FALSE(hooks.node_active(0));

    float p[3] = {9, 9, 9};
    hooks.node_position(child, p);
    EXPECT_FLOAT_EQ(p[0], 1.0f);
    EXPECT_FLOAT_EQ(p[1], 7.0f);
    EXPECT_FLOAT_EQ(p[2], 3.0f);
    hooks.node_position(0, p);
    EXPECT_FLOAT_EQ(p[1], 0.0f) << "no node: the origin";
    program_objective_hooks(nullptr);
}

// The view's angles are the camera's the options name (zeros without a
// camera); an entity the scene does not know faces nowhere. Neither reports.
TEST_F(ProgramObjectiveNodes, TheViewAnglesAreTheCamerasAndAnUnknownEntityFacesNowhere) {
    fakeplat::Record fake;
    GameEngine engine(fake.platform(), "");
    ObjectiveHooks& hooks = program_objective_hooks(&engine);
    float angles[3] = {9, 9, 9};
    set_camera_handle(0);
    hooks.view_angles(angles);
    EXPECT_EQ(angles[0], 0.0f);
    EXPECT_EQ(angles[1], 0.0f);
    EXPECT_EQ(angles[2], 0.0f);
    qcls::Node* camera = qcls::camera_create();
    ASSERT_NE(qcls::camera_data(camera), nullptr);
    const float seen[3] = {0.25f, 1.5f, -0.125f};
    std::copy(seen, seen + 3, qcls::camera_data(camera)->world_angles);
    set_camera_handle(static_cast<std::int32_t>(engine.handle_for(camera)));
    hooks.view_angles(angles);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(angles[i], seen[i]) << i;
    set_camera_handle(0);
    // The scene fixture's reset leaves class records to their tests.
    qcls::release_camera_data(camera);
    camera->class_data = nullptr;

    float facing[3] = {9, 9, 9};
    hooks.entity_facing(0x100fff, facing);
    EXPECT_EQ(facing[0], 0.0f);
    EXPECT_EQ(facing[2], 0.0f);
    program_objective_hooks(nullptr);
}

// Keys translate through the text table (the key itself without a text);
// messages with a text or a value are filled and cut to 63 and 255 characters.
TEST(ProgramObjectiveHooks, TranslationsAndMessagesComeFromTheTextTable) {
    fakeplat::Record fake;
    GameEngine engine(fake.platform(), "");
    ObjectiveHooks& hooks = program_objective_hooks(&engine);
    qloc::TextTable table;
    table.texts[611] = "Objective complete: %1";
    table.texts[612] = std::string(300, 'x') + "%1";
    table.texts[20] = "Gate";
    table.ids["MSG_GATE"] = 20;
    qloc::install_table(&table);
    EXPECT_STREQ(hooks.translate("MSG_GATE"), "Gate");
    EXPECT_STREQ(hooks.translate("NO_SUCH_KEY"), "NO_SUCH_KEY");
    EXPECT_EQ(hooks.message_with(611, "Gate"), "Objective complete: Gate");
    EXPECT_EQ(hooks.message_with(612, "y").size(), 63u);
    EXPECT_EQ(hooks.message_number(611, true, 3), "Objective complete: 3");
    EXPECT_EQ(hooks.message_number(612, true, 3).size(), 255u);
    qloc::install_table(nullptr);
    program_objective_hooks(nullptr);
}

// Outside Instant Action the mode and wave are reported by the old record's
// offsets; in it they are the game's own.
TEST(ProgramObjectiveHooks, InstantActionModeAndWave) {
    struct Recording : GameEngine {
        using GameEngine::GameEngine;
        std::int64_t unported(const char* name, qgame::UnportedArgs) override {
            reported.push_back(name);
            return 0;
        }
        std::vector<std::string> reported;
    };
    fakeplat::Record fake;
    Recording engine(fake.platform(), "");
    ObjectiveHooks& hooks = program_objective_hooks(&engine);
    EXPECT_EQ(hooks.action_mode(), 0);
    EXPECT_EQ(hooks.action_wave(), 0);
    EXPECT_EQ(engine.reported, (std::vector<std::string>{"ia+0x44", "ia+0x6c"}));
    PilotFile pilot("Waves");
    pilot.changed = false;
    ActionGame* action = pilot.action.get();
    ASSERT_NE(action, nullptr);
    pilot.current = action;
    action->mode = 2;
    action->wave = 5;
    PilotFile* before = current_pilot();
    current_pilot() = &pilot;
    EXPECT_EQ(hooks.action_mode(), 2);
    EXPECT_EQ(hooks.action_wave(), 5);
    EXPECT_EQ(hooks.game_kind(), 2);
    current_pilot() = before;
    program_objective_hooks(nullptr);
}

// The mission's objectives: loading names the four lists in the mission state
// by engine handles, the mission's group operations find them by those
// handles, and clearing forgets them.
TEST(ProgramObjectiveHooks, TheMissionsListsAreNamedByHandles) {
    MissionHookObjects wiring;
    fakeplat::Record fake;
    GameEngine engine(fake.platform(), "");
    kv3test::QrdEntrySource entries;
    using namespace kv3test::qrd;
    entries.put("objectives.qrd",
                encode(list({text("m1"), list({text("primary"), list({text("time_limit"), list({whole(100)})}),
                                                text("fail"), list({text("time_limit"), list({whole(200)})})})})));
    MissionState& s = mission_state();
    s.world = 0;
    mission_load_objectives(&engine, "objectives.qrd", "m1");
    Objectives& record = mission_objectives();
    ASSERT_NE(record.primary, nullptr);
    ASSERT_NE(record.fail, nullptr);
    EXPECT_NE(s.primary_group, 0);
    EXPECT_EQ(s.secondary_group, 0);
    EXPECT_EQ(engine.object_for_handle<ObjectiveGroup>(static_cast<std::uint32_t>(s.primary_group)),
              record.primary);
    EXPECT_EQ(engine.object_for_handle<ObjectiveGroup>(static_cast<std::uint32_t>(s.fail_group)), record.fail);
    EXPECT_EQ(mission_group_met(&engine, s.primary_group), 0);
    record.primary->met = true;
    EXPECT_EQ(mission_group_met(&engine, s.primary_group), 1);
    EXPECT_TRUE(mission_update_group(&engine, s.primary_group)) << "a met group stays met";
    EXPECT_FALSE(mission_update_group(&engine, 12345)) << "a handle that names no group";
    EXPECT_EQ(mission_group_met(&engine, 0), 0);

    const std::int32_t old_primary = s.primary_group;
    mission_clear_objectives(&engine);
    EXPECT_EQ(s.primary_group, 0);
    EXPECT_EQ(s.fail_group, 0);
    EXPECT_EQ(engine.object_for_handle<ObjectiveGroup>(static_cast<std::uint32_t>(old_primary)), nullptr)
        << "the cleared list's handle names nothing any more";
    s.world = -1;
    program_objective_hooks(nullptr);
}

// A training game's objective sets: loaded only in a training game, shown
// one after another with their lists named by handles, and cleared with the
// mission's objectives.
TEST(ProgramObjectiveHooks, TrainingSetsFollowOneAnother) {
    MissionHookObjects wiring;
    fakeplat::Record fake;
    GameEngine engine(fake.platform(), "");
    kv3test::QrdEntrySource entries;
    using namespace kv3test::qrd;
    const auto set = [](std::int32_t limit) {
        return list({text("primary"), list({text("time_limit"), list({whole(limit)})})});
    };
    entries.put("objectives.qrd", encode(list({text("t1_set"), list({set(10), set(20)})})));
    MissionState& s = mission_state();
    PilotFile pilot("Trainee");
    pilot.changed = false;
    PilotFile* before = current_pilot();
    current_pilot() = &pilot;
    EXPECT_FALSE(mission_load_training_objectives(&engine, "objectives.qrd", "t1")) << "a campaign game";
    EXPECT_FALSE(mission_training_active());
    pilot.current = pilot.training.get();
    ASSERT_TRUE(mission_load_training_objectives(&engine, "objectives.qrd", "t1"));
    EXPECT_TRUE(mission_training_active());
    const std::int32_t first = s.primary_group;
    EXPECT_NE(first, 0);
    EXPECT_EQ(engine.object_for_handle<ObjectiveGroup>(static_cast<std::uint32_t>(first)),
              mission_objectives().primary);
    EXPECT_FALSE(mission_training_next_set(&engine, false)) << "without the flag nothing moves";
    EXPECT_EQ(s.primary_group, first);
    EXPECT_TRUE(mission_training_next_set(&engine, true));
    EXPECT_NE(s.primary_group, 0);
    EXPECT_NE(s.primary_group, first);
    EXPECT_FALSE(mission_training_next_set(&engine, true)) << "no set left";
    EXPECT_EQ(s.primary_group, 0);

    ASSERT_TRUE(mission_load_training_objectives(&engine, "objectives.qrd", "t1"));
    mission_clear_objectives(&engine);
    EXPECT_FALSE(mission_training_active()) << "clearing in training drops the sets";
    EXPECT_EQ(s.primary_group, 0);
    current_pilot() = before;
    program_objective_hooks(nullptr);
}

// The engine's wiring installs the program's objective and valve hooks for
// its facade and takes both back when the facade goes; without them the
// objectives are judged through the reporting defaults.
TEST(ProgramObjectiveHooks, TheFacadesWiringInstallsTheMissionsHookObjectsAndTakesThemBack) {
    {
        MissionHookObjects wiring;
        fakeplat::Record fake;
        GameEngine engine(fake.platform(), "");
        EXPECT_EQ(&mission_objective_hooks(), &program_objective_hooks(&engine));
        EXPECT_EQ(ai::valve_hooks(), &wired_valve_hooks(&engine));
    }
    fakeplat::Record fake;
    GameEngine engine(fake.platform(), "");
    EXPECT_NE(&mission_objective_hooks(), &program_objective_hooks(&engine)) << "not registered: not installed";
    EXPECT_NE(ai::valve_hooks(), &wired_valve_hooks(&engine));
    program_objective_hooks(nullptr);
    wired_valve_hooks(nullptr);
}

// The valve objectives find, set and read valves by handle; the destroy
// objectives see an entity that names nothing alive while the sensors still
// list it; the HUD messages need the message panel.
TEST(ProgramObjectiveHooks, ValvesEntitiesAndHudMessages) {
    fakeplat::Record fake;
    GameEngine engine(fake.platform(), "");
    ObjectiveHooks& hooks = program_objective_hooks(&engine);
    const std::uint32_t gate = hooks.valve_by_name("gate_open");
    ASSERT_NE(gate, 0u);
    EXPECT_EQ(hooks.valve_by_name("gate_open"), gate) << "one valve of a name";
    EXPECT_EQ(hooks.valve_value(gate), 0);
    hooks.set_valve(gate, 3);
    EXPECT_EQ(hooks.valve_value(gate), 3);
    EXPECT_EQ(ai::valve_find("gate_open")->value(), 3);
    EXPECT_EQ(hooks.valve_value(0), 0);
    hooks.set_valve(0, 1);
    EXPECT_EQ(hooks.valve_by_name(nullptr), 0u);
    ai::valves_clear();

    ai::sensor_entities().clear();
    EXPECT_FALSE(hooks.entity_alive(0x100123));
    ai::sensor_entities().push_back(0x100123);
    EXPECT_TRUE(hooks.entity_alive(0x100123)) << "still sensed";
    EXPECT_EQ(hooks.live_entities(), std::vector<std::uint32_t>{0x100123});
    ai::sensor_entities().clear();
    EXPECT_EQ(hooks.entity_display_name(0x100123), nullptr);

    message_panel_destroy();
    testing::internal::CaptureStdout();
    hooks.show_message(5.0f, 7, "x");
    hooks.show_line(5.0f, "Destroy the\ttarget vehicle");
    hooks.show_line(5.0f, "");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("kv3: message: Destroy the target vehicle\n"), std::string::npos)
        << "the log has the line, without the panel too: " << log;
    EXPECT_EQ(log.find("kv3: message: \n"), std::string::npos) << "an empty line is not logged";
    EXPECT_EQ(message_text_box(), nullptr) << "no panel: nothing made";
    EXPECT_EQ(hooks.vehicle_hud(0), 0u);
    hooks.refresh_objectives(0);
    program_objective_hooks(nullptr);
}

// The valve reader's report line names its old source file; a mission
// complete valve keeps its report, logged once, and ends nothing; an abort
// fails the mission.
TEST(WiredValveHooks, TheReportLineAndTheMissionsEnd) {
    fakeplat::Record fake;
    GameEngine engine(fake.platform(), "");
    ai::ValveHooks& hooks = wired_valve_hooks(&engine);
    testing::internal::CaptureStderr();
    hooks.report(0x200, 1185, "Couldn't create valve (x)");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kv3: report 0x200 QRdrValve.cpp:1185 Couldn't create valve (x)\n");

    MissionState& s = mission_state();
    s.ended = 0;
    s.failed = 0;
    testing::internal::CaptureStderr();
    hooks.mission_complete();
    hooks.mission_complete();
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.ended, 0);
    EXPECT_EQ(s.failed, 0);
    const std::size_t at = reported.find("0x0048f710");
    EXPECT_NE(at, std::string::npos) << reported;
    EXPECT_EQ(reported.find("0x0048f710", at + 1), std::string::npos) << "logged once: " << reported;
    hooks.mission_abort();
    EXPECT_EQ(s.ended, 1);
    EXPECT_EQ(s.failed, 1);
    s.ended = 0;
    s.failed = 0;
    s.end_countdown = 0.0f;

    EXPECT_EQ(hooks.find_entity("nobody"), 0u);
    EXPECT_EQ(hooks.as_destructible_vehicle(0), 0u);
    hooks.destroy_vehicle(0x100999);
    wired_valve_hooks(nullptr);
}

}  // namespace
}  // namespace korv3

namespace korv3 {
namespace {

// The training's aim, heat and weapon objectives read the player's mech: its
// chosen target part, its heat warning and its weapon set's selection;
// anything that is no mech or no set answers -1, false or 0.
TEST(ProgramObjectiveHooks, TheMechsAimedPartHeatWarningAndWeaponSelection) {
    fakeplat::Record fake;
    GameEngine engine(fake.platform(), "");
    ObjectiveHooks& hooks = program_objective_hooks(&engine);
    VehicleRecord mech;
    const std::uint32_t handle = engine.handle_for(&mech);
    mech.chosen_part = 3;
    EXPECT_EQ(hooks.targeted_part(handle), 3);
    EXPECT_EQ(hooks.targeted_part(0), -1);
    EXPECT_FALSE(hooks.heat_warning(handle));
    mech.heat_state = 2u | kHeatOverride;
    EXPECT_TRUE(hooks.heat_warning(handle));
    mech.heat_state = kHeatOverride | (3u << 3);
    EXPECT_FALSE(hooks.heat_warning(handle)) << "only the warning machine's stage counts";

    EXPECT_EQ(hooks.vehicle_weapons(handle), 0u) << "no weapon set";
    WeaponGroups set;
    mech.weapon_groups = &set;
    const std::uint32_t weapons = hooks.vehicle_weapons(handle);
    ASSERT_NE(weapons, 0u);
    set.selected = -1;
    EXPECT_EQ(hooks.selected_group(weapons), -1);
    EXPECT_EQ(hooks.selected_weapon(weapons), -1) << "no selected weapon";
    MountRecord mount;
    mount.weapon_index = 7;
    Weapon laser(&mount, &set, true);
    laser.weapon_index = 7;
    set.groups[2].current = &laser;
    set.selected = 2;
    EXPECT_EQ(hooks.selected_group(weapons), 2);
    EXPECT_EQ(hooks.selected_weapon(weapons), 7);
    EXPECT_EQ(hooks.selected_group(0), -1);
    EXPECT_EQ(hooks.selected_weapon(0), -1);
    set.groups[2].current = nullptr;
    mech.weapon_groups = nullptr;
    program_objective_hooks(nullptr);
}

}  // namespace
}  // namespace korv3

namespace korv3 {
namespace {

// The speed and aim objectives read the player's HUD: its speed reading and
// the node its reticle aims at; the weapon objective asks whether a shown
// line of its weapon list holds a weapon of the kind.
TEST(ProgramObjectiveHooks, TheHudsSpeedAimedNodeAndShownWeaponLines) {
    fakeplat::Record fake;
    GameEngine engine(fake.platform(), "");
    ObjectiveHooks& hooks = program_objective_hooks(&engine);
    // The panels' own pictures go back to a host that frees them.
    hud_test::Host host;
    Hud hud(nullptr);
    const std::uint32_t h = engine.handle_for(&hud);
    hud.gauges.speed = 12.5f;
    EXPECT_EQ(hooks.hud_speed(h), 12.5f);
    EXPECT_EQ(hooks.hud_speed(0), 0.0f);

    qcls::Node aimed{};
    hud.reticle.crosshair_entity = &aimed;
    EXPECT_EQ(hooks.hud_aim_node(h), engine.handle_for(&aimed));
    hud.reticle.crosshair_entity = nullptr;
    EXPECT_EQ(hooks.hud_aim_node(h), 0u);
    EXPECT_EQ(hooks.hud_aim_node(0), 0u);

    // Lines 0 to 3: hidden with kind 3, shown with kind 5, shown with kind 3,
    // shown without a weapon; the rest absent.
    WeaponGroups set;
    MountRecord mount;
    Weapon kind3(&mount, &set, true), kind5(&mount, &set, true);
    kind3.weapon_index = 3;
    kind5.weapon_index = 5;
    Weapon* held[4] = {&kind3, &kind5, &kind3, nullptr};
    for (auto& line : hud.weapons.lines) line.reset();
    for (int i = 0; i < 4; ++i) {
        hud.weapons.lines[i] = std::make_unique<HudWeaponLine>();
        hud.weapons.lines[i]->weapon = held[i];
        if (i > 0) hud.weapons.lines[i]->flags &= ~qtwod::kHidden;
    }
    hud.weapons.lines[0]->flags |= qtwod::kHidden;
    const struct {
        bool third_shown;
        std::int32_t kind;
        bool shows;
    } cases[] = {
        {true, 5, true},
        {true, 3, true},    // the hidden line does not count, the third does
        {false, 3, false},  // only the hidden line holds it
        {true, 9, false},
        {true, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        if (c.third_shown)
            hud.weapons.lines[2]->flags &= ~qtwod::kHidden;
        else
            hud.weapons.lines[2]->flags |= qtwod::kHidden;
        EXPECT_EQ(hooks.hud_weapon_fired(h, c.kind), c.shows);
    }
    EXPECT_FALSE(hooks.hud_weapon_fired(0, 5));
    for (auto& line : hud.weapons.lines) line.reset();
    program_objective_hooks(nullptr);
}

// The brain hooks' reading of a target reference: the entity its key names.
class ReferenceBrainHooks : public ai::BrainHooks {
public:
    ai::EntityHandle valid_target_handle(const ai::Contact* reference) override {
        return reference != nullptr ? reference->key : 0;
    }
};

// The target objective: the mech's current target reference, and the entity
// that the brain hooks read from that reference.
TEST(ProgramObjectiveHooks, TheMechsTargetReferenceAndTheEntityItNames) {
    fakeplat::Record fake;
    GameEngine engine(fake.platform(), "");
    ObjectiveHooks& hooks = program_objective_hooks(&engine);
    ReferenceBrainHooks brains;
    ai::set_brain_hooks(&brains);
    VehicleRecord mech;
    const std::uint32_t handle = engine.handle_for(&mech);
    EXPECT_EQ(hooks.vehicle_mech(handle), 0u) << "no current target";
    ai::Contact contact;
    contact.key = 0x100042;
    mech.block.target = &contact;
    const std::uint32_t reference = hooks.vehicle_mech(handle);
    EXPECT_EQ(reference, engine.handle_for(&contact));
    EXPECT_EQ(hooks.mech_target(reference), 0x100042u);
    EXPECT_EQ(hooks.mech_target(0), 0u);
    EXPECT_EQ(hooks.mech_target(handle), 0u) << "a mech's handle names no reference";
    EXPECT_EQ(hooks.vehicle_mech(0), 0u);
    mech.block.target = nullptr;
    ai::set_brain_hooks(nullptr);
    program_objective_hooks(nullptr);
}

// The area objectives' nav points: the named waypoints of the current
// waynet, put on its watch list once, and their place.
TEST(ProgramObjectiveHooks, NavPointsAreTheCurrentWaynetsNamedWaypoints) {
    fakeplat::Record fake;
    GameEngine engine(fake.platform(), "");
    ObjectiveHooks& hooks = program_objective_hooks(&engine);
    EXPECT_EQ(hooks.nav_by_name("Alpha"), 0u) << "no current waynet";

    static Waynet* current = nullptr;
    Waynet net(1, "route");
    const float at[3] = {5.0f, 6.0f, 7.0f};
    auto* alpha = new WaynetPoint("Alpha", nullptr, at, nullptr, 0, false, true, false, false, false);
    auto* unnamed = new WaynetPoint(nullptr, nullptr, at, nullptr, 0, false, true, false, false, false);
    net.table.push_back(unnamed);
    net.table.push_back(alpha);
    current = &net;
    const WaynetAccess saved_access = waynet_access();
    const VehicleUnitCalls saved_calls = vehicle_unit_calls();
    waynet_access().current = [] { return current; };
    vehicle_unit_calls().nav_position = [](Waynet* w, const void* nav, float out[3]) {
        for (qnet::Element* e : w->table)
            if (static_cast<const void*>(e) == nav) return static_cast<WaynetPoint*>(e)->position(out);
        return false;
    };

    const std::uint32_t nav = hooks.nav_by_name("Alpha");
    EXPECT_EQ(nav, engine.handle_for(alpha));
    EXPECT_EQ(hooks.nav_by_name("Bravo"), 0u);
    EXPECT_EQ(hooks.nav_by_name(nullptr), 0u);

    hooks.show_nav(nav, true);
    hooks.show_nav(nav, true);
    EXPECT_EQ(net.watch, (std::vector<qnet::Element*>{alpha})) << "on the watch list once";
    hooks.show_nav(nav, false);
    EXPECT_TRUE(net.watch.empty());
    hooks.show_nav(0, true);
    EXPECT_TRUE(net.watch.empty());

    float p[3] = {9, 9, 9};
    hooks.nav_position(nav, p);
    EXPECT_EQ(p[0], 5.0f);
    EXPECT_EQ(p[2], 7.0f);
    hooks.nav_position(0, p);
    EXPECT_EQ(p[0] + p[1] + p[2], 0.0f);

    waynet_access() = saved_access;
    vehicle_unit_calls() = saved_calls;
    current = nullptr;
    program_objective_hooks(nullptr);
}

// The scan and attack valve actions write a brain's fields by their old
// offsets: the parameter block's words and the rearm time; any other offset
// and a handle that names no brain change nothing.
TEST(WiredValveHooks, BrainFieldsByOldOffset) {
    fakeplat::Record fake;
    GameEngine engine(fake.platform(), "");
    ai::ValveHooks& hooks = wired_valve_hooks(&engine);
    ai::AiParams params;
    ai::Brain brain(nullptr, params);
    const std::uint32_t handle = engine.handle_for(&brain);
    const struct {
        std::int32_t offset;
        std::uint32_t value;
        std::function<bool(const ai::Brain&)> holds;
    } cases[] = {
        {60, 1, [](const ai::Brain& b) { return b.params.attack_enabled == 1; }},
        {64, 2, [](const ai::Brain& b) { return b.params.movement_kind == 2; }},
        {152, 0, [](const ai::Brain& b) { return b.params.scan_aim == 0; }},
        {156, 0, [](const ai::Brain& b) { return b.params.scan_hit == 0; }},
        {160, 0, [](const ai::Brain& b) { return b.params.scan_time == 0; }},
        {4, 7, [](const ai::Brain& b) { return b.params.net_number == 7; }},
        {220, 0x7f7fffffu, [](const ai::Brain& b) { return b.activation_time == FLT_MAX; }},
        {220, std::bit_cast<std::uint32_t>(2.5f), [](const ai::Brain& b) { return b.activation_time == 2.5f; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        hooks.set_brain_field(handle, c.offset, c.value);
        EXPECT_TRUE(c.holds(brain));
    }
    // Offsets outside the block and the rearm time, and a handle of nothing.
    const ai::AiParamBlock before = brain.params.block();
    const float rearm = brain.activation_time;
    for (const std::int32_t offset : {0, 2, 205, 208, 212, 216, 224, -4}) {
        SCOPED_TRACE(offset);
        hooks.set_brain_field(handle, offset, 0xffffffffu);
        EXPECT_EQ(std::memcmp(&before, &brain.params.block(), sizeof before), 0);
        EXPECT_EQ(brain.activation_time, rearm);
    }
    hooks.set_brain_field(0, 60, 0);
    hooks.set_brain_field(0x7fffff, 60, 0);
    EXPECT_EQ(brain.params.attack_enabled, 1);
    wired_valve_hooks(nullptr);
}

}  // namespace
}  // namespace korv3
