// The engine wiring: wiring, unwiring and wiring again gives the same tables
// and hook objects, destroying the facade puts the modules' defaults back, and
// the callbacks the wiring installs reach the wired engine.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "draxel/qdeclient/declient.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/anim_events.h"
#include "draxel/qeffect/effects.h"
#include "draxel/qgame/unported.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qin/command_map.h"
#include "draxel/qinterp/interp.h"
#include "draxel/qinterp/interp_console.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qmodel/puffer.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qtwod/line_log.h"
#include "draxel/qvideo/fog.h"
#include "korv3/ai/sensors.h"
#include "korv3/animevents/anim_event_handlers.h"
#include "korv3/calls/call_tables.h"
#include "korv3/cheat/cheat.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/old_globals.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/mission_hooks/wired_mission_hooks.h"
#include "korv3/landmines/landmines.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "korv3/mission/game_interp.h"
#include "korv3/mission/mission.h"
#include "korv3/mission/mission_hooks.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/weapon/weapon_file.h"
#include "platform/clock.h"
#include "testing/qrd_entry_source.h"
#include "testing/qrd_writer.h"
#include "upgrades/editor/editor.h"
#include "upgrades/editor/editor_hooks.h"

namespace {

using korv3::GameCommandCallbacks;
using korv3::GameEngine;

class FakeClock : public platform::Clock {
public:
    std::uint64_t ticks_ms() override { return 0; }
    void delay(std::uint32_t) override {}
    std::uint64_t ticks_ns() override { return 0; }
};

struct Call {
    std::string name;
    std::vector<std::uint32_t> args;
};

// A facade that records its reports and answers a set value, and carries out
// the two engine slots the link reaches.
class RecordingEngine : public GameEngine {
public:
    using GameEngine::GameEngine;

    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        Call call{name, {}};
        for (std::size_t i = 0; i < args.size(); ++i) call.args.push_back(args[i].value);
        calls.push_back(call);
        GameEngine::unported(name, args);
        return answer;
    }
    std::uint32_t old_virtual_call(std::uint32_t handle, std::uint32_t offset,
                                   qgame::UnportedArgs args) override {
        calls.push_back(
            {"old_call",
             {handle, offset, static_cast<std::uint32_t>(args.size()), args.empty() ? 0u : args[0].value}});
        return 0x1234;
    }
    void* object_of_any_handle(std::uint32_t handle) override { return handle == 7 ? &object : nullptr; }

    std::vector<Call> calls;
    std::int64_t answer = 0;
    int object = 0;
};

// Every call table and hook slot the wiring touches, slot by slot.
struct Slot {
    std::string table;
    std::size_t index;
    std::uintptr_t value;
    bool operator==(const Slot&) const = default;
};

template <class T>
void add_table(std::vector<Slot>& out, const char* name, const T& table) {
    static_assert(sizeof(T) % sizeof(std::uintptr_t) == 0);
    for (std::size_t i = 0; i < sizeof(T) / sizeof(std::uintptr_t); ++i) {
        std::uintptr_t v = 0;
        std::memcpy(&v, reinterpret_cast<const unsigned char*>(&table) + i * sizeof v, sizeof v);
        out.push_back({name, i, v});
    }
}

// A single entry's value, as the tables' slots are compared.
template <class F>
std::uintptr_t bits_of(F entry) {
    static_assert(sizeof(F) == sizeof(std::uintptr_t));
    std::uintptr_t v = 0;
    std::memcpy(&v, &entry, sizeof v);
    return v;
}

std::vector<Slot> snapshot() {
    std::vector<Slot> s;
    add_table(s, "net", korv3::net_callbacks());
    add_table(s, "weapon", korv3::weapon_callbacks());
    add_table(s, "part_node", korv3::part_node_calls());
    add_table(s, "mech_part", korv3::mech_part_callbacks());
    add_table(s, "part_tree", korv3::part_tree_callbacks());
    add_table(s, "mech_life", korv3::mech_life_callbacks());
    add_table(s, "mech_model", korv3::mech_model_callbacks());
    add_table(s, "mech_hud", korv3::mech_hud_callbacks());
    add_table(s, "mech_hud_calls", korv3::mech_hud_calls());
    add_table(s, "ai_nav", korv3::ai_nav_callbacks());
    add_table(s, "mech_callback", korv3::mech_callback_table());
    add_table(s, "vehicle", korv3::vehicle_callbacks());
    add_table(s, "mech_sim", korv3::mech_sim_callbacks());
    add_table(s, "vehicle_frame", korv3::vehicle_frame_callbacks());
    add_table(s, "pocket", korv3::pocket_callbacks());
    add_table(s, "mech_motion", korv3::mech_motion_callbacks());
    add_table(s, "mech_anim", korv3::mech_anim_callbacks());
    add_table(s, "node_matrix", korv3::node_matrix_callbacks());
    add_table(s, "projectile", korv3::projectile_callbacks());
    add_table(s, "shot", korv3::shot_callbacks());
    add_table(s, "mech_status", korv3::mech_status_callbacks());
    add_table(s, "pocket_order", korv3::pocket_order_callbacks());
    add_table(s, "frame", korv3::frame_calls());
    add_table(s, "pocket_hud", korv3::pocket_hud_callbacks());
    add_table(s, "game_command", korv3::game_command_callbacks());
    add_table(s, "inout", korv3::ai::inout_callbacks());
    add_table(s, "camera", qcls::camera_callbacks());
    add_table(s, "decal", qdec::hooks());
    add_table(s, "decal_geometry", qdec::geometry());
    s.push_back({"crater_animation", 0, reinterpret_cast<std::uintptr_t>(qdec::crater_animation_hook())});
    add_table(s, "anim_defs", qeff::anim_callbacks());
    add_table(s, "anim_events", qeff::anim_event_callbacks());
    add_table(s, "anim_event_ops", qeff::anim_event_ops());
    add_table(s, "anim_views", korv3::anim_view_queries());
    const qeff::AnimGameCalls& game = qeff::anim_game_calls();
    s.push_back({"anim_game", 0, bits_of(game.set_weapon_hit)});
    s.push_back({"anim_game", 1, bits_of(game.set_collide_hit)});
    s.push_back({"anim_game", 2, bits_of(game.clear_hit_callbacks)});
    s.push_back({"anim_game", 3, bits_of(game.weapon_freezes)});
    s.push_back({"effects_error", 0, reinterpret_cast<std::uintptr_t>(qeff::effect_callbacks().error)});
    add_table(s, "link", korv3::game_link());
    s.push_back({"mission_hooks", 0, reinterpret_cast<std::uintptr_t>(korv3::mission_hooks())});
    s.push_back({"wired_engine", 0, reinterpret_cast<std::uintptr_t>(korv3::wired_engine())});
    return s;
}

// Names the first differing slot, so a failure says which entry the wiring left behind.
void expect_same(const std::vector<Slot>& want, const std::vector<Slot>& got, const char* step) {
    ASSERT_EQ(want.size(), got.size()) << step;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(want[i].value, got[i].value) << step << ": " << want[i].table << " slot " << want[i].index;
    }
}

template <class T>
bool all_empty(const T& table) {
    std::vector<Slot> s;
    add_table(s, "", table);
    for (const Slot& slot : s) {
        if (slot.value != 0) return false;
    }
    return true;
}

// The multiplayer table's entries that outlive the unwiring.
constexpr std::size_t kKeptNetSlots[] = {28, 30, 37, 47, 48, 49, 50, 51, 52, 57};

void set_net_slot(std::size_t slot, std::uintptr_t value) {
    std::memcpy(reinterpret_cast<unsigned char*>(&korv3::net_callbacks()) + slot * sizeof value, &value,
                sizeof value);
}

class WiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(korv3::current_engine, nullptr);
        korv3::wire_engine(nullptr);
        korv3::net_callbacks() = korv3::NetCallbacks{};
        korv3::game_command_callbacks() = GameCommandCallbacks{};
        default_hooks = korv3::mission_hooks();
        record.clock = &clock;
    }
    void TearDown() override {
        korv3::wire_engine(nullptr);
        korv3::net_callbacks() = korv3::NetCallbacks{};
        korv3::game_command_callbacks() = GameCommandCallbacks{};
    }

    // What the modules hold with nothing wired: the tables the wiring owns are
    // empty, and the reporting defaults a mission set-up fills elsewhere stay.
    std::vector<Slot> unwired_state() {
        korv3::fill_default_calls();
        korv3::wire_engine(nullptr);
        return snapshot();
    }

    korv3::MissionHooks* default_hooks = nullptr;
    FakeClock clock;
    korv3::Platform record;
};

TEST_F(WiringTest, WiringUnwiringAndWiringAgainGivesTheSameTablesAndDestroyingPutsTheDefaultsBack) {
    // Values that the wiring neither sets nor clears.
    korv3::game_command_callbacks().editor_allowed = 1;
    for (std::size_t slot : kKeptNetSlots) set_net_slot(slot, 0x1000 + slot);
    const std::vector<Slot> unwired = unwired_state();
    EXPECT_EQ(korv3::mission_hooks(), default_hooks);
    {
        GameEngine engine(record, "");
        const std::vector<Slot> wired = snapshot();
        EXPECT_NE(korv3::mission_hooks(), default_hooks);
        EXPECT_EQ(korv3::wired_engine(), &engine);
        EXPECT_NE(wired, unwired);

        korv3::wire_engine(nullptr);
        expect_same(unwired, snapshot(), "first unwiring");
        EXPECT_EQ(korv3::mission_hooks(), default_hooks);
        EXPECT_TRUE(all_empty(korv3::ai::inout_callbacks()));
        EXPECT_TRUE(all_empty(korv3::game_link()));

        korv3::wire_engine(&engine);
        expect_same(wired, snapshot(), "second wiring");
        korv3::wire_engine(nullptr);
        expect_same(unwired, snapshot(), "second unwiring");
        korv3::wire_engine(&engine);
        expect_same(wired, snapshot(), "third wiring");
    }
    expect_same(unwired, snapshot(), "destroying the facade");
    EXPECT_EQ(korv3::game_command_callbacks().editor_allowed, 1);
    for (std::size_t slot : kKeptNetSlots) {
        std::uintptr_t v = 0;
        std::memcpy(&v, reinterpret_cast<const unsigned char*>(&korv3::net_callbacks()) + slot * sizeof v,
                    sizeof v);
        EXPECT_EQ(v, 0x1000 + slot) << "multiplayer entry " << slot;
    }
}

TEST_F(WiringTest, UnwiringClearsEveryCommandCallbackButTheEditorFlag) {
    korv3::game_command_callbacks().editor_allowed = 1;
    {
        RecordingEngine engine(record, "");
        // A stray value in an entry the wiring does not fill yet is cleared by the wiring.
        korv3::game_command_callbacks().camera_cycle = korv3::game_command_callbacks().command_138;
        korv3::wire_engine(&engine);
        EXPECT_EQ(korv3::game_command_callbacks().camera_cycle, nullptr);
    }
    GameCommandCallbacks expected{};
    expected.editor_allowed = 1;
    EXPECT_EQ(std::memcmp(&korv3::game_command_callbacks(), &expected, sizeof expected), 0);
}

struct CommandCase {
    const char* entry;
    std::int64_t (*GameCommandCallbacks::*callback)(std::int32_t, std::int64_t, std::int64_t, std::int64_t);
    std::int32_t command;
    std::int64_t value;
    const char* label;
    std::vector<std::uint32_t> args;
};

TEST_F(WiringTest, CommandCallbacksReportTheirOldRoutinesToTheWiredEngine) {
    const CommandCase cases[] = {
        {"command_132", &GameCommandCallbacks::command_132, 132, 5, "0x00432c60", {}},
        {"command_132_value", &GameCommandCallbacks::command_132_value, 132, 9, "0x004783c0", {9}},
        {"command_138", &GameCommandCallbacks::command_138, 138, 5, "0x004a3550", {}},
        {"command_143", &GameCommandCallbacks::command_143, 143, 5, "0x0040bb00", {}},
        {"show_cursor", &GameCommandCallbacks::show_cursor, 147, 1, "ShowCursor", {1}},
        {"command_149", &GameCommandCallbacks::command_149, 149, 5, "0x004a37a0", {}},
        {"mip_mapping_off", &GameCommandCallbacks::mip_mapping_off, 151, 5, "0x00557f70", {}},
        {"detail_value", &GameCommandCallbacks::detail_value, 158, 5, "0x00535ef0", {}},
        // 1.2 as a float's bit pattern.
        {"set_detail_value",
         &GameCommandCallbacks::set_detail_value,
         159,
         0x3f99999a,
         "0x00535ed0",
         {0x3f99999a}},
        {"command_164", &GameCommandCallbacks::command_164, 164, 5, "0x00448830", {}},
    };
    RecordingEngine engine(record, "");
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.entry);
        const auto callback = korv3::game_command_callbacks().*c.callback;
        ASSERT_NE(callback, nullptr);
        engine.calls.clear();
        callback(c.command, c.value, 0, 0);
        ASSERT_EQ(engine.calls.size(), 1u);
        EXPECT_EQ(engine.calls[0].name, c.label);
        EXPECT_EQ(engine.calls[0].args, c.args);
    }

    // The view mode runs the facade's next display mode, which no longer reports itself.
    engine.calls.clear();
    korv3::game_command_callbacks().view_mode(108, 5, 0, 0);
    for (const auto& call : engine.calls) EXPECT_NE(call.name, "engine.vt+0x440");

    // The routine of command 132 passes its answer on (the dispatcher tests it against -1), and the
    // detail value is the answer's float: 0 reads as 0.0.
    engine.answer = -1;
    EXPECT_EQ(korv3::game_command_callbacks().command_132(132, 0, 0, 0), -1);
    engine.answer = 0;
    EXPECT_EQ(korv3::game_command_callbacks().detail_value(158, 0, 0, 0), 0);

    // A callback kept past the unwiring does nothing.
    const auto kept = korv3::game_command_callbacks().command_138;
    korv3::wire_engine(nullptr);
    engine.calls.clear();
    EXPECT_EQ(kept(138, 0, 0, 0), 0);
    EXPECT_TRUE(engine.calls.empty());
}

// The console key opens the script interpreter's console the first time and
// closes it the next; without an interpreter there is nothing to open.
TEST_F(WiringTest, TheConsoleCommandOpensTheInterpretersConsoleAndClosesItTheNextTime) {
    RecordingEngine engine(record, "");
    const auto toggle = korv3::game_command_callbacks().console_toggle;
    ASSERT_NE(toggle, nullptr);
    qint::Interp*& current = korv3::current_interp();
    qint::Interp* kept = current;
    current = nullptr;
    toggle(163, 0, 0, 0);
    EXPECT_EQ(engine.console_handle(), 0u);
    qint::Interp interp;
    current = &interp;
    toggle(163, 0, 0, 0);
    EXPECT_NE(engine.console_handle(), 0u);
    EXPECT_NE(qint::current_interp_console(), nullptr);
    toggle(163, 0, 0, 0);
    EXPECT_EQ(engine.console_handle(), 0u);
    EXPECT_EQ(qint::current_interp_console(), nullptr);
    toggle(163, 0, 0, 0);
    EXPECT_NE(engine.console_handle(), 0u) << "open again";
    toggle(163, 0, 0, 0);
    current = kept;
}

TEST_F(WiringTest, TheWiredMissionHooksReportToTheEngineAndFillTheDefaults) {
    RecordingEngine engine(record, "");
    korv3::mission_hooks()->hardware_setup(1);
    ASSERT_EQ(engine.calls.size(), 1u);
    EXPECT_EQ(engine.calls[0].name, "0x005269e0");

    korv3::part_node_calls().footfall = nullptr;
    korv3::mission_hooks()->fill_default_calls();
    EXPECT_NE(korv3::part_node_calls().footfall, nullptr);

    korv3::wire_engine(nullptr);
    engine.calls.clear();
    EXPECT_EQ(korv3::mission_hooks(), default_hooks);
    korv3::mission_hooks()->hardware_setup(1);
    EXPECT_TRUE(engine.calls.empty());
}

// The load binds the mission's exit command to the mission's command
// handler: pressed after the mission is decided, it leaves for the Win
// state. A binding to any other old handler is reported and binds nothing.
TEST_F(WiringTest, TheMissionsOwnCommandsReachTheMissionsCommandHandler) {
    RecordingEngine engine(record, "");
    std::vector<std::uint32_t> faded;
    engine.fade_to_fixed_state = [&faded](std::uint32_t address, const korv3::GameEngine::FadeValues&) {
        faded.push_back(address);
        return true;
    };
    korv3::set_engine_mode(1);
    qin::command_map_create(167, nullptr);
    korv3::mission_hooks()->bind_command(korv3::kExitCommand, korv3::kMissionCommandHandler);
    EXPECT_TRUE(engine.calls.empty()) << "bound, not reported";

    korv3::MissionState& s = korv3::mission_state();
    s.ended = 0;
    s.failed = 0;
    EXPECT_TRUE(qin::command_fire(korv3::kExitCommand));
    EXPECT_TRUE(faded.empty()) << "the mission still runs";
    s.ended = 1;
    EXPECT_TRUE(qin::command_fire(korv3::kExitCommand));
    EXPECT_EQ(faded, (std::vector<std::uint32_t>{static_cast<std::uint32_t>(korv3::kWinState)}));
    s.ended = 0;

    engine.calls.clear();
    korv3::mission_hooks()->bind_command(120, 0x00401000);
    ASSERT_EQ(engine.calls.size(), 1u);
    EXPECT_EQ(engine.calls[0].name, "0x0051d2f0");
    EXPECT_EQ(engine.calls[0].args, (std::vector<std::uint32_t>{120, 0x00401000}));
    EXPECT_FALSE(qin::command_fire(120));
    qin::command_map_clear(true);
    korv3::set_engine_mode(0);
}

// The wired hooks read the world's environment into the running mission's
// parameters (a file without the block still sets them up); the default
// hooks only report the old routine.
TEST_F(WiringTest, TheWiredMissionHooksReadTheWorldsEnvironmentIntoTheMissionState) {
    korv3::WorldParams& params = korv3::mission_state().world_params;
    {
        RecordingEngine engine(record, "");
        testing::internal::CaptureStderr();
        korv3::mission_hooks()->read_world_params("no_such_world.qrd", "m1");
        EXPECT_NE(testing::internal::GetCapturedStderr().find("kv3: no block m1 in no_such_world.qrd\n"),
                  std::string::npos);
        for (const auto& call : engine.calls) EXPECT_NE(call.name, "0x00491de0");
        EXPECT_NE(params.data, nullptr);
        EXPECT_EQ(params.effect_on, 1);
        ASSERT_NE(params.release, nullptr);
        params.release(params);
        EXPECT_EQ(params.data, nullptr);
        korv3::wire_engine(nullptr);
        engine.calls.clear();
        korv3::mission_hooks()->read_world_params("no_such_world.qrd", "m1");
        EXPECT_EQ(params.data, nullptr);
    }
    qmod::world_env() = qmod::WorldEnv{};
    qmod::puffer_host() = qmod::PufferHost{};
    qmod::sprite_entry() = nullptr;
}

// The load's progress and step lines reach the briefing screen shown while
// the mission loads, and nothing without one.
TEST_F(WiringTest, TheLoadsProgressAndStepsGoToTheBriefingScreen) {
    struct Briefing : korv3::BriefingScreenCalls {
        void show_reallocation(bool) override {}
        void rerun_reallocation() override {}
        void briefing_line(const char* text) override { lines.push_back(text); }
        void set_progress(float fraction) override { progress = fraction; }
        void start_script() override {}
        std::vector<std::string> lines;
        float progress = -1.0f;
    } briefing;
    RecordingEngine engine(record, "");
    korv3::mission_hooks()->load_step("before any screen");
    korv3::mission_hooks()->load_progress(0.1f);
    engine.briefing_screen = &briefing;
    korv3::mission_hooks()->load_step("loading the world");
    korv3::mission_hooks()->load_progress(0.25f);
    EXPECT_EQ(briefing.lines, (std::vector<std::string>{"loading the world"}));
    EXPECT_FLOAT_EQ(briefing.progress, 0.25f);
    EXPECT_FLOAT_EQ(korv3::set_load_progress(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(briefing.progress, 0.5f);
    EXPECT_TRUE(engine.calls.empty()) << "nothing reported";
    engine.briefing_screen = nullptr;
}

// Mines of one mission are gone once the next mission loads, and once a
// mission unloads.
TEST_F(WiringTest, TheWiredMissionHooksClearTheMinesOfTheLastMission) {
    static std::map<std::string, std::string> worlds;
    worlds = {{"m1", "weapon (mine_gun) m1 ((1.0 2.0 3.0) (4.0 5.0 6.0))"},
              {"m2", "weapon (mine_gun) m2 ((70.0 80.0 90.0))"}};
    static korv3::WeaponDefinition weapon;
    korv3::LandmineCalls& calls = korv3::landmine_calls();
    calls = korv3::LandmineCalls{};
    calls.load = [](const char*, const char* key) -> qrdr::Node* {
        const std::string& text = worlds[key];
        std::FILE* f = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), f);
        std::rewind(f);
        qrdr::Node* tree = qrdr::read_text_file(f);
        std::fclose(f);
        return tree;
    };
    calls.find_weapon = [](const char*) { return &weapon; };
    calls.damage_test = [](korv3::WeaponDefinition*, korv3::MineHit*, std::int32_t) { return false; };
    RecordingEngine engine(record, "");
    korv3::mission_hooks()->load_landmines(0, "landmines.qrd", "m1");
    EXPECT_EQ(korv3::landmine_count(), 2u);
    korv3::mission_hooks()->load_landmines(0, "landmines.qrd", "m2");
    ASSERT_EQ(korv3::landmine_count(), 1u);
    EXPECT_EQ(korv3::landmine_at(0)->x, 70.0f);
    const float first_mission_mine[3] = {1.0f, 2.0f, 3.0f};
    EXPECT_FALSE(korv3::landmines_check(first_mission_mine));
    korv3::mission_hooks()->unload_mission(1);
    EXPECT_EQ(korv3::landmine_count(), 0u);
    korv3::wire_engine(nullptr);
    calls = korv3::LandmineCalls{};
}

// The mission's weapons step reads the weapons file: the definitions that a
// mech's mounts look up by key are there afterwards, each with its keys.
TEST_F(WiringTest, TheWiredMissionHooksReadTheWeaponsFileAtTheWeaponsStep) {
    using namespace kv3test::qrd;
    kv3test::QrdEntrySource entries;
    const auto gun = [](const char* name) {
        return list({text("NAME"), text(name), text("DAMAGE"), decimal(2.0f), text("RANGE"),
                     list({decimal(300.0f)}), text("VELOCITY"), list({decimal(200.0f)}), text("FIRE_RATE"),
                     list({decimal(1.0f)})});
    };
    entries.put("weapons.qrd",
                encode(list({list({text("VERSION"), list({whole(2)}), text("BALLISTICS"),
                                   list({text("gun_a"), gun("Gun A"), text("gun_b"), gun("Gun B")})})})));
    RecordingEngine engine(record, "");
    korv3::weapon_file_unload(nullptr);
    ASSERT_EQ(korv3::weapon_definition_by_name("gun_b"), nullptr);
    korv3::mission_hooks()->load_weapons(0, "weapons.qrd", 0, 0x004B0020);
    EXPECT_EQ(entries.served("weapons.qrd"), 1);
    const korv3::WeaponDefinition* b = korv3::weapon_definition_by_name("gun_b");
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->keys, nullptr) << "the keys reader ran";
    EXPECT_NE(korv3::weapon_definition_by_name("gun_a"), nullptr);
    for (const Call& c : engine.calls) EXPECT_NE(c.name, "0x00583880");
    korv3::weapon_file_unload(nullptr);
    korv3::wire_engine(nullptr);
}

int g_definitions_read = 0;

TEST_F(WiringTest, TheWorldsReleaseOfTheMechLibraryFreesTheLoadedMechDefinitions) {
    korv3::set_stock_tables(&kv3test::invented_stock_tables());
    g_definitions_read = 0;
    qrdr::set_entry_missing_hook([](const char* entry) -> qrdr::Node* {
        if (std::string(entry) != "dfn_badger.qrd") return nullptr;
        ++g_definitions_read;
        static const char kText[] = "version 2\n";
        std::FILE* f = fmemopen(const_cast<char*>(kText), sizeof kText - 1, "rb");
        qrdr::Node* root = qrdr::read_text_file(f);
        std::fclose(f);
        return root;
    });
    {
        RecordingEngine engine(record, "");
        ASSERT_NE(korv3::mech_definition(1), nullptr);
        ASSERT_NE(korv3::mech_definition(1), nullptr);
        EXPECT_EQ(g_definitions_read, 1);

        korv3::mission_hooks()->release_mech_library();
        // The library's own release is carried out, not reported.
        EXPECT_TRUE(engine.calls.empty());
        ASSERT_NE(korv3::mech_definition(1), nullptr);
        EXPECT_EQ(g_definitions_read, 2) << "the definition is read again after the release";
    }
    qrdr::set_entry_missing_hook(nullptr);
    korv3::free_mech_definitions();
    korv3::set_stock_tables(nullptr);
}

TEST_F(WiringTest, TheInsideOutsideNetsSeeWhetherAnEngineIsWired) {
    {
        GameEngine engine(record, "");
        ASSERT_NE(korv3::ai::inout_callbacks().engine_wired, nullptr);
        EXPECT_TRUE(korv3::ai::inout_callbacks().engine_wired());
    }
    EXPECT_TRUE(all_empty(korv3::ai::inout_callbacks()));
}

TEST_F(WiringTest, TheLinkReachesTheEnginesOldCallAndHandleSlots) {
    RecordingEngine engine(record, "");
    const korv3::EngineLink& link = korv3::game_link();
    ASSERT_EQ(link.engine, &engine);

    ASSERT_NE(link.object_for_handle, nullptr);
    EXPECT_EQ(link.object_for_handle(link.engine, 7), &engine.object);
    EXPECT_EQ(link.object_for_handle(link.engine, 8), nullptr);

    ASSERT_NE(link.old_call, nullptr);
    const qgame::UnportedArg args[] = {{42, nullptr}, {43, nullptr}};
    EXPECT_EQ(link.old_call(link.engine, 0x00700000, 0x14, qgame::UnportedArgs{args, args + 2}), 0x1234u);
    ASSERT_EQ(engine.calls.size(), 1u);
    EXPECT_EQ(engine.calls[0].args, (std::vector<std::uint32_t>{0x00700000, 0x14, 2, 42}));
}

TEST_F(WiringTest, TheLinksHandleEntriesNameTheFacadesObjectsUntyped) {
    GameEngine engine(record, "");
    const korv3::EngineLink& link = korv3::game_link();
    ASSERT_NE(link.handle_for, nullptr);
    ASSERT_NE(link.drop_handle, nullptr);
    // A handle the facade gave for a typed object reads back through the link, and the link's
    // handle of that object is the same one.
    int sound = 0;
    const korv3::ObjectHandle typed = engine.handle_for(&sound);
    EXPECT_EQ(link.object_for_handle(link.engine, typed), &sound);
    EXPECT_EQ(link.handle_for(link.engine, &sound), typed);
    // An object the link names first gets a handle the link resolves.
    double marker = 0;
    const std::uint32_t handle = link.handle_for(link.engine, &marker);
    EXPECT_GT(handle, korv3::kLastNonHandle);
    EXPECT_EQ(link.object_for_handle(link.engine, handle), &marker);
    EXPECT_EQ(link.handle_for(link.engine, nullptr), 0u);
    EXPECT_EQ(link.object_for_handle(link.engine, 0), nullptr);
    // Forgetting through the link leaves both handles stale.
    link.drop_handle(link.engine, &sound);
    link.drop_handle(link.engine, &marker);
    EXPECT_EQ(engine.object_for_handle<int>(typed), nullptr);
    EXPECT_EQ(link.object_for_handle(link.engine, typed), nullptr);
    EXPECT_EQ(link.object_for_handle(link.engine, handle), nullptr);
}

}  // namespace

namespace {

std::vector<std::string> g_entity_calls;

}  // namespace

// The wired mission hooks hand the mission's entities to the modules that fill the mission entity
// calls (the animation links and the turret registry); without them each slot still reports its
// old routine, and a handle no turret registry takes is released as before.
TEST_F(WiringTest, TheWiredMissionHooksReachTheMissionEntityCalls) {
    RecordingEngine engine(record, "");
    korv3::MissionHooks& h = *korv3::mission_hooks();
    h.scan_entities();
    h.build_turrets("aiTurrets.qrd", 484);
    h.release_entity_facts();
    ASSERT_EQ(engine.calls.size(), 3u);
    EXPECT_EQ(engine.calls[0].name, "0x004d4b30");
    EXPECT_EQ(engine.calls[1].name, "0x004a76b0");
    EXPECT_EQ(engine.calls[2].name, "0x004a7970");
    engine.calls.clear();

    korv3::MissionEntityCalls& calls = korv3::mission_entity_calls();
    calls.scan_entities = [] { g_entity_calls.push_back("scan"); };
    calls.clear_owner_links = [] { g_entity_calls.push_back("clear"); };
    calls.free_owner_links = [] { g_entity_calls.push_back("free"); };
    calls.build_turrets = [](const char* file, std::int32_t value) {
        g_entity_calls.push_back(std::string("build ") + file + " " + std::to_string(value));
    };
    calls.release_turret = [](std::uint32_t handle) {
        g_entity_calls.push_back("release " + std::to_string(handle));
        return handle == 9;
    };
    calls.turrets_mission_end = [] { g_entity_calls.push_back("end"); };
    g_entity_calls.clear();
    h.scan_entities();
    h.release_mission_lists();
    h.release_entity_lists();
    h.build_turrets("aiTurrets.qrd", 484);
    h.release_entity(9);
    h.release_entity_facts();
    EXPECT_EQ(g_entity_calls, (std::vector<std::string>{"scan", "clear", "free", "build aiTurrets.qrd 484",
                                                        "release 9", "end"}));
    EXPECT_TRUE(engine.calls.empty());
    h.release_entity(5);
    ASSERT_EQ(engine.calls.size(), 1u);
    EXPECT_EQ(engine.calls[0].name, "object.vt+0x0");
    engine.calls.clear();

    // The unload empties the sensed entities' list from its head: a turret
    // leaves the turret registry, a mech is freed, a vehicle goes to the
    // vehicle unit, one the AI's lookup knows is left to its owner, anything
    // else is reported; a handle listed twice is freed once; the player's
    // node goes last.
    std::vector<std::uint32_t> sensed;
    korv3::CommandTargetEnv& env = korv3::command_target_env();
    std::vector<std::uint32_t>* const saved_list = env.sensor_entities;
    env.sensor_entities = &sensed;
    auto* mech = new korv3::VehicleRecord;
    korv3::mech_set_add(mech);
    const std::uint32_t mech_handle = engine.handle_for(mech);
    calls.free_vehicle = [](std::uint32_t handle) {
        g_entity_calls.push_back("vehicle " + std::to_string(handle));
        return handle == 7;
    };
    calls.release_player_node = [] { g_entity_calls.push_back("player node"); };
    calls.entity_known = [](std::uint32_t handle) {
        g_entity_calls.push_back("known " + std::to_string(handle));
        return handle == 6;
    };
    sensed = {9, mech_handle, 7, 9, 6, 5};
    g_entity_calls.clear();
    h.release_sensor_entities();
    EXPECT_TRUE(sensed.empty());
    EXPECT_EQ(engine.object_for_handle<korv3::VehicleRecord>(mech_handle), nullptr) << "the mech was freed";
    EXPECT_EQ(g_entity_calls,
              (std::vector<std::string>{"release 9", "release " + std::to_string(mech_handle), "release 7",
                                        "vehicle 7", "release 6", "vehicle 6", "known 6", "release 5",
                                        "vehicle 5", "known 5", "player node"}));
    ASSERT_EQ(engine.calls.size(), 1u);
    EXPECT_EQ(engine.calls[0].name, "entity vt+0x0");
    ASSERT_FALSE(engine.calls[0].args.empty());
    EXPECT_EQ(engine.calls[0].args[0], 5u);
    env.sensor_entities = saved_list;
    calls = korv3::MissionEntityCalls{};
}

// The cheat console's engine callbacks: blocked in a network game, the player's vehicle from the
// mech player references, invulnerability on the player's mech only, and all empty once unwired;
// a mission load switches the cheats off.
TEST_F(WiringTest, TheCheatCallbacksFollowTheEngine) {
    {
        RecordingEngine engine(record, "");
        const korv3::CheatCallbacks& cheats = korv3::cheat_callbacks();
        ASSERT_NE(cheats.blocked, nullptr);
        korv3::set_engine_mode(korv3::kModeMultiplayer);
        EXPECT_TRUE(cheats.blocked());
        korv3::set_engine_mode(0);
        EXPECT_FALSE(cheats.blocked());

        korv3::VehicleRecord mech;
        korv3::VehicleRecord other;
        korv3::mech_player_refs().mech = &mech;
        korv3::mech_player_refs().vehicle = &mech;
        EXPECT_EQ(cheats.player_vehicle(), &mech);
        cheats.set_invulnerable(&mech, true);
        cheats.set_invulnerable(&other, true);
        EXPECT_EQ(mech.hit_guard, 1);
        EXPECT_EQ(other.hit_guard, 0);
        // Invulnerable, the player's parts never break: it takes no critical hits (its structure
        // stays above 0, the mech part's rule) and no falls.
        EXPECT_EQ(mech.no_criticals, 1);
        EXPECT_EQ(other.no_criticals, 0);
        cheats.set_invulnerable(&mech, false);
        EXPECT_EQ(mech.hit_guard, 0);
        EXPECT_EQ(mech.no_criticals, 0);
        EXPECT_TRUE(korv3::cheat_apply(&mech, "cedar thunderstorm"));
        EXPECT_EQ(mech.hit_guard, 1);
        EXPECT_EQ(mech.no_criticals, 1);
        EXPECT_EQ(korv3::cheat_toggles().invulnerable, 1);
        korv3::mission_hooks()->reset_mission_modules();
        EXPECT_EQ(korv3::cheat_toggles().invulnerable, 0);
        korv3::mech_player_refs() = korv3::MechPlayerRefs{};
    }
    const korv3::CheatCallbacks& cheats = korv3::cheat_callbacks();
    EXPECT_EQ(cheats.blocked, nullptr);
    EXPECT_EQ(cheats.player_vehicle, nullptr);
    EXPECT_EQ(cheats.set_invulnerable, nullptr);
    EXPECT_EQ(cheats.fail_mission, nullptr);
}

namespace {

int g_net_ends = 0;

// The editor's side of a game, counting its command maps.
struct MapCountingEditor : korv3::EditorHooks {
    void push_command_map() override { ++maps; }
    void pop_command_map() override { --maps; }
    std::int32_t font(const char*) override { return 0; }
    int maps = 0;
};

}  // namespace

// A mission unloaded with the editor open: the unload's first release closes
// the editor (its command map popped) and ends the net editor's nets before
// any of the mission goes.
TEST_F(WiringTest, TheUnloadClosesAnOpenEditorFirst) {
    RecordingEngine engine(record, "");
    MapCountingEditor editor;
    korv3::set_editor_hooks(&editor);
    korv3::editor_net_commands().end = [] { ++g_net_ends; };
    g_net_ends = 0;
    korv3::editor_enter();
    ASSERT_EQ(editor.maps, 1);
    korv3::mission_hooks()->release_mission_lists();
    EXPECT_EQ(korv3::editor_state().on, 0);
    EXPECT_EQ(editor.maps, 0);
    EXPECT_EQ(g_net_ends, 1);
    // Closed already: a second unload pops nothing.
    korv3::mission_hooks()->release_mission_lists();
    EXPECT_EQ(editor.maps, 0);
    korv3::editor_net_commands() = korv3::EditorNetCommands{};
    korv3::set_editor_hooks(nullptr);
}

// The load clock restarts only on a progress of exactly zero, either sign;
// a NaN or any other value leaves it running. The clock is started 60 ms
// before the progress under test: a restart reads well under that, a clock
// left running at least that (a busy machine may add a little to either, so
// the test compares with the spin, never with an exact 0).
TEST_F(WiringTest, OnlyAProgressOfZeroRestartsTheLoadClock) {
    RecordingEngine engine(record, "");
    korv3::MissionHooks& h = *korv3::mission_hooks();
    constexpr long long kSpinMs = 60;
    const auto ms_after = [&](float progress) {
        h.load_progress(0.0f);
        const auto before = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - before < std::chrono::milliseconds(kSpinMs)) {
        }
        h.load_progress(progress);
        testing::internal::CaptureStdout();
        h.load_step("step");
        const std::string line = testing::internal::GetCapturedStdout();
        long long ms = -1;
        EXPECT_EQ(std::sscanf(line.c_str(), "kv3: load: step (%lld ms)\n", &ms), 1) << line;
        return ms;
    };
    EXPECT_LT(ms_after(0.0f), kSpinMs / 2);
    EXPECT_LT(ms_after(-0.0f), kSpinMs / 2);
    EXPECT_GE(ms_after(std::nanf("")), kSpinMs);
    EXPECT_GE(ms_after(0.1f), kSpinMs);
    testing::internal::CaptureStdout();
    h.load_step("");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "an empty step writes no line";
}

// The byte store hands out space in whole 256-byte pages.
TEST_F(WiringTest, TheMissionsAllocationsTakeWhole256BytePages) {
    RecordingEngine engine(record, "");
    korv3::MissionHooks& h = *korv3::mission_hooks();
    for (const auto& [size, taken] : {std::pair{1, 256}, {256, 256}, {257, 512}}) {
        const std::int32_t first = h.allocate(size);
        const std::int32_t next = h.allocate(1);
        EXPECT_EQ(next - first, taken) << size;
    }
}

// A peek at a mech's old motion-state field answers its motion state (10 once
// dead); anything else at that offset reads the byte store. In an instant
// action game the record's flag byte takes only the low byte of a poke.
TEST_F(WiringTest, ThePeeksAtTheMechsMotionStateAndTheInstantActionFlagByte) {
    RecordingEngine engine(record, "");
    korv3::MissionHooks& h = *korv3::mission_hooks();
    korv3::VehicleRecord mech;
    mech.motion_state = 4;
    const auto handle = static_cast<std::int32_t>(engine.handle_for(&mech));
    EXPECT_EQ(h.peek(handle, 0x578), 4);
    mech.alive = 0;
    EXPECT_EQ(h.peek(handle, 0x578), 10);

    const std::int32_t plain = h.allocate(0x600);
    h.poke(plain, 0x578, 0x12345678);
    EXPECT_EQ(h.peek(plain, 0x578), 0x12345678) << "no mech: the byte store";
    h.poke8(plain, 0x10, 0x1ff & 0xff);
    EXPECT_EQ(h.peek(plain, 0x10), 0xff);

    korv3::PilotFile pilot("Waves");
    pilot.select_game(korv3::kModeInstantAction);
    korv3::ActionGame* game = pilot.action_game();
    ASSERT_NE(game, nullptr);
    korv3::PilotFile* const saved = korv3::current_pilot();
    korv3::current_pilot() = &pilot;
    korv3::set_engine_mode(korv3::kModeInstantAction);
    const std::int32_t ia = h.ia_game();
    ASSERT_NE(ia, 0);
    h.poke(ia, 0x48, 0x1234);
    EXPECT_EQ(game->flag_byte, 0x34);
    EXPECT_EQ(h.peek(ia, 0x48), 0x34);
    h.poke(ia, 0x6c, 7);
    EXPECT_EQ(game->wave, 7);
    EXPECT_EQ(h.peek(ia, 0x6c), 7);
    korv3::set_engine_mode(1);
    EXPECT_EQ(h.ia_game(), 0) << "no instant action game: no record";
    korv3::current_pilot() = saved;
    EXPECT_TRUE(engine.calls.empty()) << "nothing reported";
}

// A won mission and a lost one show the objectives list, without a time
// limit, on the HUD of the player's vehicle, which the mission step reaches
// through the vehicle's driver-part word: the vehicle itself. While the
// camera follows another vehicle there is no player's HUD and nothing is
// shown.
TEST_F(WiringTest, TheMissionsEndShowsTheObjectivesOnThePlayersHud) {
    RecordingEngine engine(record, "");
    korv3::MissionHooks& h = *korv3::mission_hooks();
    korv3::VehicleRecord player, other;
    static int hud_token = 0;
    korv3::Hud* const hud = reinterpret_cast<korv3::Hud*>(&hud_token);
    engine.hud_entries.hud_of = [&player, hud](korv3::VehicleRecord* v) {
        return v == &player ? hud : nullptr;
    };
    static std::vector<std::pair<std::uint32_t, float>> shown;
    shown.clear();
    korv3::mission_entity_calls().show_objectives = [](std::uint32_t handle, float seconds) {
        shown.emplace_back(handle, seconds);
        return true;
    };
    const auto player_handle = static_cast<std::int32_t>(engine.handle_for(&player));
    EXPECT_EQ(h.peek(player_handle, 1668), player_handle);
    const std::int32_t plain = h.allocate(0x700);
    h.poke(plain, 1668, 0x55);
    EXPECT_EQ(h.peek(plain, 1668), 0x55) << "no vehicle: the byte store";

    const std::int32_t game = h.allocate(64);
    h.poke(game, static_cast<std::int32_t>(korv3::kOldGamePlayerWord), player_handle);
    engine.old_write32(korv3::kOldMissionStartWord, static_cast<std::uint32_t>(game));
    const std::int32_t camera = h.allocate(256);
    h.set_camera_record(camera);
    const korv3::MissionState saved = korv3::mission_state();
    const std::uint32_t hud_handle = engine.handle_for(hud);
    struct Case {
        const char* end;
        void (*run)();
        bool followed;
    };
    for (const Case& c :
         {Case{"won", &korv3::mission_success, true}, Case{"lost", &korv3::mission_failure, true},
          Case{"won, another vehicle followed", &korv3::mission_success, false}}) {
        SCOPED_TRACE(c.end);
        h.poke(camera, 100, static_cast<std::int32_t>(engine.handle_for(c.followed ? &player : &other)));
        korv3::MissionState& s = korv3::mission_state();
        s.ended = 0;
        s.failed = 0;
        shown.clear();
        c.run();
        EXPECT_EQ(s.ended, 1);
        if (c.followed) {
            EXPECT_EQ(shown, (std::vector<std::pair<std::uint32_t, float>>{{hud_handle, -1.0f}}));
        } else {
            EXPECT_TRUE(shown.empty());
        }
    }
    korv3::mission_state() = saved;
    korv3::mission_entity_calls() = korv3::MissionEntityCalls{};
}

// The mission code's report line: its format filled with its one argument,
// no other conversion read from anywhere, cut to 511 characters.
TEST_F(WiringTest, TheMissionsReportLineIsFilledByACheckedFormatter) {
    struct Case {
        const char* format;
        const char* argument;
        std::string text;
    };
    const Case cases[] = {
        {"no file %s", "a.qrd", "no file a.qrd"},
        {"%d%% of %s %x", "it", "%d% of it %x"},
        {"%s", nullptr, ""},
        {nullptr, "x", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(korv3::fill_report_text(c.format, c.argument), c.text) << c.text;
    const std::string long_argument(600, 'a');
    EXPECT_EQ(korv3::fill_report_text("<%s>", long_argument.c_str()), "<" + long_argument.substr(0, 510));

    RecordingEngine engine(record, "");
    testing::internal::CaptureStderr();
    korv3::mission_hooks()->report(0x800, "ignored.cpp", 42, "no block %s", "m1");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kv3: report 0x800 mission.cpp:42 no block m1\n");
}

// A world reset mounts the world's folders after every folder there was, the
// world's own folders first; the same reset twice leaves each of them once.
TEST_F(WiringTest, TheWorldResetMountsEachWorldFolderOnceAfterTheFoldersThereWere) {
    const korv3::Mounts saved = korv3::mount_list();
    korv3::Mounts mounts = saved;
    mounts.folders = {"/game", "/mod"};
    korv3::set_mount_list(mounts);
    RecordingEngine engine(record, "");
    const std::string world = korv3::world_name(korv3::mission_hooks()->world_index());
    const std::vector<std::string> expected = {"/game", "/mod", "/game/qbd/" + world, "/mod/qbd/" + world,
                                               "/game/qbd", "/mod/qbd"};
    korv3::mission_hooks()->reset_world_textures(0);
    EXPECT_EQ(korv3::mount_list().folders, expected);
    korv3::mission_hooks()->reset_world_textures(0);
    EXPECT_EQ(korv3::mount_list().folders, expected);
    korv3::set_mount_list(saved);
}

// A mission's resets (the world's, then the models') make drawing go through
// the 3D output: the texture slots then upload their images instead of
// keeping them in memory, which left every world polygon untextured.
TEST_F(WiringTest, TheMissionResetsMakeTheTextureSlotsUploadThroughTheVideoModule) {
    RecordingEngine engine(record, "");
    qvid::fog_state().accelerated = 0;
    korv3::mission_hooks()->reset_world_textures(0);
    korv3::mission_hooks()->reset_models();
    EXPECT_EQ(qvid::fog_state().accelerated, 1);
    EXPECT_NE(qimg::texture_video().texture_get, nullptr);
    EXPECT_EQ(qimg::texture_video().drawing_mode(), 1);
    // The texture module reads the video module's flag, not a copy of it.
    qvid::fog_state().accelerated = 0;
    EXPECT_EQ(qimg::texture_video().drawing_mode(), 0);
    qvid::fog_state().accelerated = 1;
    qimg::texture_video() = qimg::TextureVideo{};
}

// The animations' message lines are fed while an engine is wired: a numbered
// entry's text through the text table, the line onto the line log; unwired,
// nothing feeds them.
TEST_F(WiringTest, TheAnimationsMessageLinesReachTheTextTableAndTheLineLog) {
    const qloc::TextCallbacks saved = qloc::callbacks();
    {
        RecordingEngine engine(record, "");
        const korv3::AnimMessageHooks& hooks = korv3::anim_message_hooks();
        ASSERT_NE(hooks.message, nullptr);
        EXPECT_EQ(hooks.show_line, &qtwod::log_line);
        qloc::callbacks().id_to_text = nullptr;
        EXPECT_EQ(hooks.message(612), nullptr) << "no text table: no text";
        qloc::callbacks().id_to_text = [](std::int32_t id) -> const char* {
            return id == 612 ? "objective met" : nullptr;
        };
        EXPECT_STREQ(hooks.message(612), "objective met");
        EXPECT_EQ(hooks.message(613), nullptr);
        korv3::wire_engine(nullptr);
        EXPECT_EQ(korv3::anim_message_hooks().message, nullptr);
        EXPECT_EQ(korv3::anim_message_hooks().show_line, nullptr);
    }
    qloc::callbacks() = saved;
}
