// The engine's wiring/ folder: the composition root that connects one facade to
// every module, and the view's hook set. It includes every folder below facade/.
//
#include "korv3/engine/base/game_clock.h"
#include "korv3/engine/base/wiring.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/list.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/effects.h"
#include "draxel/qin/keyboard.h"
#include "draxel/qinterp/interp.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qtwod/host.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/old_globals.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entries/game_commands.h"
#include "korv3/engine/media/scene_calls.h"
#include "korv3/engine/media/screenshot.h"
#include "korv3/engine/mission/mission_effects.h"
#include "korv3/engine/mission/mission_objectives.h"
#include "korv3/engine/mission/mission_waynet.h"
#include "korv3/engine/mission/mission_world.h"
#include "korv3/engine/mission_hooks/wired_mission_hooks.h"
#include "korv3/engine/wiring/view_hooks.h"
#include "korv3/engine/world/weather_services.h"
#include "korv3/ground_pick/distance_pick.h"
#include "korv3/mech/mechlib.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/game_interp.h"
#include "korv3/mission/load_watchdog.h"
#include "korv3/mission/mission.h"
#include "korv3/mission/mission_hooks.h"
#include "korv3/pilot/game.h"
#include "platform/os/process.h"

namespace korv3 {
namespace {

EntityModuleWiring g_entity_module_wiring = nullptr;

// The engine's game text by id (its slot 126).
const char* engine_game_text(qgame::Unported* engine, std::int32_t id) {
    return engine != nullptr ? static_cast<Engine*>(engine)->text_of_id(id) : nullptr;
}

// The old global that the link reads for the game modules.
constexpr std::uint32_t kOldGlobal5f4c8c = 0x005F4C8C;



// The link's engine is always a facade: only wire_engine puts one there.
Engine* as_engine(qgame::Unported* engine) {
    return static_cast<Engine*>(engine);
}

GameEngine* as_game_engine(qgame::Unported* engine) {
    return static_cast<GameEngine*>(engine);
}

EngineLink make_link(GameEngine* engine) {
    EngineLink link;
    link.engine = engine;
    link.unported = [](qgame::Unported* e, const char* name, qgame::UnportedArgs args) {
        return e->unported(name, args);
    };
    link.old_read = [](qgame::Unported* e, std::uint32_t address) {
        return as_engine(e)->old_read32(address);
    };
    link.old_write = [](qgame::Unported* e, std::uint32_t address, std::uint32_t value) {
        as_engine(e)->old_write32(address, value);
    };
    link.old_write8 = [](qgame::Unported* e, std::uint32_t address, std::uint32_t value) {
        as_engine(e)->old_write8(address, value);
    };
    link.object_for_handle = [](qgame::Unported* e, std::uint32_t handle) {
        return as_engine(e)->object_of_any_handle(handle);
    };
    link.handle_for = [](qgame::Unported* e, void* object) {
        return static_cast<std::uint32_t>(as_game_engine(e)->handle_for_any(object));
    };
    link.drop_handle = [](qgame::Unported* e, void* object) { as_game_engine(e)->drop_all_handles(object); };
    link.old_call = [](qgame::Unported* e, std::uint32_t object, std::uint32_t offset,
                       qgame::UnportedArgs args) {
        return as_engine(e)->old_virtual_call(object, offset, args);
    };
    link.current_game = [](qgame::Unported* e) { return as_engine(e)->old_read32(kOldMissionStartWord); };
    link.old_global_5f4c8c = [](qgame::Unported* e) { return as_engine(e)->old_read32(kOldGlobal5f4c8c); };
    // The message box of kind 0: the body's text with the value put into it.
    link.message_box = [](qgame::Unported* e, std::uint32_t title, std::uint32_t body, const char* value) {
        return static_cast<std::uint32_t>(as_game_engine(e)->message_box_args(
            0, static_cast<std::int32_t>(title), static_cast<std::int32_t>(body), value, nullptr, nullptr));
    };
    return link;
}

// ---- The in-game commands' callbacks. The dispatcher reaches them only while
// an engine is wired; each still checks, so a stale call does nothing.

// A command whose old routine is not ported: its label is reported with the
// command's first value when `with_value` is set.
template <const char* Label, bool with_value = false>
std::int64_t report_command(std::int32_t, std::int64_t value, std::int64_t, std::int64_t) {
    if (wired_engine() == nullptr) return 0;
    if constexpr (with_value) {
        return qgame::Report<std::int64_t>{wired_engine(), Label}(static_cast<std::int32_t>(value));
    } else {
        return qgame::Report<std::int64_t>{wired_engine(), Label}();
    }
}

constexpr char kLabel132[] = "0x00432c60";
constexpr char kLabel132Value[] = "0x004783c0";
constexpr char kLabel138[] = "0x004a3550";
constexpr char kLabel143[] = "0x0040bb00";
constexpr char kLabelShowCursor[] = "ShowCursor";
constexpr char kLabel149[] = "0x004a37a0";
constexpr char kLabelMipMapping[] = "0x00557f70";
constexpr char kLabelDetail[] = "0x00535ef0";
constexpr char kLabelSetDetail[] = "0x00535ed0";
constexpr char kLabel164[] = "0x00448830";

// Command 126: the screen as a numbered BMP file while a multiplayer game is up.
std::int64_t screenshot(std::int32_t, std::int64_t, std::int64_t, std::int64_t) {
    GameEngine* engine = wired_engine();
    if (engine == nullptr) return 0;
    ScreenshotOps ops;
    ops.get_surface = [](std::int32_t) { return qtwod::current_host()->capture_screen(0); };
    ops.free_surface = [](qimg::Image* surface) { qtwod::current_host()->free_surface(surface); };
    ops.use_numbered_name = [engine] {
#ifdef KV3_TEST_DOORS
        if (screenshot_door) return true;
#endif
        return engine->net_session_up();
    };
    ops.prepare = [] { return true; };
    ops.step = [engine] { qgame::Report<void>{engine, "0x00577340"}(); };
    ops.show_cursor = [engine](std::int32_t on) { qgame::Report<void>{engine, "ShowCursor"}(on); };
    ops.file_name = []() -> const char* { return nullptr; };
    ops.name_exists = [](const char* name) { return mount_exists(name); };
    ops.seed = [] { return static_cast<std::uint32_t>(platform::os::own_process_id()); };
    ops.done = [] { qin::keyboard_flush(); };
    (void)take_screenshot(ops);
    return 0;
}

std::int64_t view_mode(std::int32_t, std::int64_t, std::int64_t, std::int64_t) {
    if (wired_engine() != nullptr) wired_engine()->next_display_mode();
    return 0;
}

// The value is a float: the report's answer is its bit pattern.
std::int64_t detail_value(std::int32_t, std::int64_t, std::int64_t, std::int64_t) {
    if (wired_engine() == nullptr) return 0;
    return static_cast<std::uint32_t>(qgame::Report<std::uint32_t>{wired_engine(), kLabelDetail}());
}

// Command 163: the script interpreter's console opened the first time, closed the next.
std::int64_t console_toggle(std::int32_t, std::int64_t, std::int64_t, std::int64_t) {
    if (wired_engine() != nullptr) wired_engine()->toggle_console();
    return 0;
}

// Command 109: the current game's player entity (the handle at 20 of the
// record the old global 0x0060861c names) toggles bit 1 of its own team mask,
// the entity's flags word.
constexpr std::uint32_t kFlagsBit1 = 0x2;
std::int64_t game_flag_toggle(std::int32_t, std::int64_t, std::int64_t, std::int64_t) {
    GameEngine* engine = wired_engine();
    if (engine == nullptr) return 0;
    const std::uint32_t game = engine->old_read32(kOldMissionStartWord);
    if (game == 0) return 0;
    const auto handle = static_cast<ObjectHandle>(engine->old_read32(game + kOldGamePlayerWord));
    if (EntityRecord* entity = engine->object_for_handle<EntityRecord>(handle)) entity->block.side ^= kFlagsBit1;
    return 0;
}

void clear_command_callbacks() {
    GameCommandCallbacks& table = game_command_callbacks();
    const auto editor_allowed = table.editor_allowed;
    table = GameCommandCallbacks{};
    table.editor_allowed = editor_allowed;
}

void fill_command_callbacks() {
    clear_command_callbacks();
    GameCommandCallbacks& table = game_command_callbacks();
    // Entries 0 (camera controller), 2 (message panel), 8 (follow the next mech), 10 (camera
    // modes), 13 (target marker) and 16 (vehicle AI editor) join with the modules they reach.
    table.view_mode = &view_mode;
    table.game_flag_toggle = &game_flag_toggle;
    table.console_toggle = &console_toggle;
    table.screenshot = &screenshot;
    table.command_132 = &report_command<kLabel132>;
    table.command_132_value = &report_command<kLabel132Value, true>;
    table.command_138 = &report_command<kLabel138>;
    table.command_143 = &report_command<kLabel143>;
    table.show_cursor = &report_command<kLabelShowCursor, true>;
    table.command_149 = &report_command<kLabel149>;
    table.mip_mapping_off = &report_command<kLabelMipMapping>;
    table.detail_value = &detail_value;
    // The value goes to the report as the float's bit pattern, as the old routine took it.
    table.set_detail_value = &report_command<kLabelSetDetail, true>;
    table.command_164 = &report_command<kLabel164>;
}

// ---- The current waynet: the mission state keeps its handle.

void fill_waynet_access() {
    WaynetAccess& access = waynet_access();
    access.current = []() -> Waynet* {
        return wired_engine() != nullptr ? wired_engine()->object_for_handle<Waynet>(mission_state().waynet)
                                         : nullptr;
    };
    access.set_current = [](Waynet* waynet) {
        if (wired_engine() == nullptr) return;
        mission_state().waynet =
            waynet != nullptr ? static_cast<std::int32_t>(wired_engine()->handle_for(waynet)) : 0;
    };
    access.multiplayer_flag = &multiplayer_game_flag;
}

// ---- The AI's inside/outside nets.

// The ground under a point for the nets: the surfaces below the point raised
// by 100, of which the distance pick takes the one a body at the point's
// height within 20 rests on; without a world or a surface the point stays.
void inout_ground_below(float* point) {
    qcls::Node* world = qmod::world_env().world;
    if (point == nullptr || world == nullptr) return;
    qcls::DiResults results;
    if (qcls::di_point(world, point[0], point[1] + 100.0f, point[2], &results) != 0) return;
    const std::int32_t count = std::min<std::int32_t>(results.count, qcls::kDiMaxHits);
    if (count < 1) return;
    PickHit hits[qcls::kDiMaxHits];
    for (std::int32_t i = 0; i < count; ++i) hits[i] = PickHit{results.hits[i].point[1], false};
    std::int32_t index = 0, in_band = 0;
    float water = 0.0f;
    point[1] = pick_by_distance(hits, count, point[1], 20.0f, index, 1, in_band, water);
}

void fill_inout_callbacks() {
    ai::InoutCallbacks& table = ai::inout_callbacks();
    table = ai::InoutCallbacks{};
    table.engine_wired = [] { return wired_engine() != nullptr; };
    // The world and mission the facade was asked to load, as the mission hooks answer them.
    table.world_number = [] { return wired_engine() != nullptr ? wired_engine()->armed_request().world : 0; };
    table.engine_mode = [] { return engine_mode(); };
    table.mission_number = [] {
        return wired_engine() != nullptr ? wired_engine()->armed_request().mission_number : 0;
    };
    table.ground_below = &inout_ground_below;
}

}  // namespace

void wire_engine(GameEngine* engine) {
    if (wired_engine() != nullptr && wired_engine() != engine) wired_engine()->launch_player = nullptr;
    // Step 1: the engine in the hook objects and as the wired engine. The player hook object's
    // handle maps and the vehicle registries: join with the player and vehicle hooks.
    set_wired_engine(engine);
    if (engine != nullptr) {
        set_mission_hooks(&wired_mission_hooks(engine));
        // The waynet hooks' accessors and the multiplayer-game flag.
        fill_waynet_access();
        fill_command_callbacks();
        // The player, brain, valve and target hook objects: join with their modules.
        fill_inout_callbacks();
        // Registered entities are found by the handles of their vehicle records.
        entity_sources().handle_of = [](VehicleRecord* entity) {
            return wired_engine() != nullptr ? wired_engine()->handle_for(entity) : kNoHandle;
        };
        const EngineLink link = make_link(engine);
        wire_game(&link);
        // The camera's calls and the mech and controls entries it answers, after the game's
        // tables were filled.
        install_view_hooks(engine);
        // Rain and snow read the camera and draw through the 3D output.
        install_weather_services(true);
        // Until the mission set-up is ported, the entries still empty get their reporting defaults
        // here, after the game's wiring (filled entries keep what they hold).
        fill_default_calls();
        // The entity module's program hooks, with the link and the engine's text lookup.
        if (g_entity_module_wiring != nullptr) g_entity_module_wiring(&link, &engine_game_text);
        // The multiplayer table's entry 28, the multiplayer game's calls and the launch values hook:
        // join with the multiplayer module.
    } else {
        set_mission_hooks(nullptr);
        (void)wired_mission_hooks(nullptr);
        install_weather_services(false);
        // The effect and decal tables the mission hooks filled.
        fill_anim_callbacks(false);
        qeff::effect_callbacks().error = nullptr;
        fill_decal_geometry(false);
        waynet_access() = WaynetAccess{};
        clear_command_callbacks();
        ai::inout_callbacks() = ai::InoutCallbacks{};
        entity_sources().handle_of = nullptr;
        if (g_entity_module_wiring != nullptr) g_entity_module_wiring(nullptr, nullptr);
        wire_game(nullptr);
        install_view_hooks(nullptr);
    }
}

void set_entity_module_wiring(EntityModuleWiring wiring) {
    g_entity_module_wiring = wiring;
}

}  // namespace korv3
