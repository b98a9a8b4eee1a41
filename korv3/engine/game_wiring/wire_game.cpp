// The engine's game_wiring/ folder: the game's tables wired to the entries of
// the engine's folders below it (the vehicles', the network game's, the beam
// world's, the weapons' and the cheat console's). It includes the folders up to
// mission/; the engine wiring of wiring/ calls it.
#include "korv3/engine/base/wiring.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "draxel/qeffect/anim_events.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qtwod/line_log.h"
#include "korv3/animevents/anim_event_handlers.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/cheat/chat_panel.h"
#include "korv3/cheat/cheat.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/ia_score.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entities/salvage.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/vehicle_tables.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/engine/entries/beam_world_entries.h"
#include "korv3/engine/entries/entry_services.h"
#include "korv3/engine/entries/mech_hit.h"
#include "korv3/engine/mission/mission_effects.h"
#include "korv3/engine/netplay/net_entries.h"
#include "korv3/engine/netplay/net_game_wiring.h"
#include "korv3/engine/vehicles/kill_credit.h"
#include "korv3/engine/vehicles/mech_part_entries.h"
#include "korv3/engine/vehicles/vehicle_entries.h"
#include "korv3/mech/mech_motion.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/mission.h"
#include "korv3/weapon/beam_update.h"
#include "korv3/weapon/shot.h"

namespace korv3 {
namespace {

std::vector<GameModuleWiring> g_game_module_wirings;

// The mech parts ask which kind of game runs.
std::int32_t in_mode_3() {
    return engine_mode() == kModeMultiplayer ? 1 : 0;
}

std::int32_t in_mode_2() {
    return engine_mode() == kModeInstantAction ? 1 : 0;
}

// The asset trace's report: the label through the link's report with an empty argument pair.
std::int64_t report_through_link(const char* label) {
    const EngineLink& link = game_link();
    if (link.engine == nullptr || link.unported == nullptr) return 0;
    return link.unported(link.engine, label, qgame::UnportedArgs{});
}

// The mech simulation's report entry (the HUD hooks' reports): the label with its one argument.
std::int64_t report_one_argument(const char* label, std::uint32_t argument) {
    const EngineLink& link = game_link();
    if (link.engine == nullptr || link.unported == nullptr) return 0;
    const qgame::UnportedArg arg{argument, nullptr};
    return link.unported(link.engine, label, qgame::UnportedArgs{&arg, &arg + 1});
}

// ---- The cheat console's callbacks. The message box and the destruction of
// the enemy are the HUD's and the AI's: their module wirings fill those.

void fill_cheat_callbacks(bool fill) {
    CheatCallbacks& table = cheat_callbacks();
    table = CheatCallbacks{};
    // The vehicles' consoles belong to the engine that goes (or the one that comes).
    close_console_panels();
    if (!fill) return;
    table.blocked = [] { return engine_mode() == kModeMultiplayer; };
    table.player_vehicle = []() -> void* { return mech_player_refs().vehicle; };
    // The player's mech is the only vehicle a console opens on. An invulnerable mech's hits knock
    // nothing back (the flag launch sets for an invincible player) and it takes no critical hits
    // and no falls, and its parts never break.
    table.set_invulnerable = [](void* vehicle, bool on) {
        VehicleRecord* mech = mech_player_refs().mech;
        if (vehicle == nullptr || vehicle != mech) return;
        mech->hit_guard = on ? 1 : 0;
        mech->no_criticals = on ? 1 : 0;
    };
    table.fail_mission = &mission_failure;
}

}  // namespace

void wire_game(const EngineLink* link) {
    if (link != nullptr) {
        game_link() = *link;
        wire_game_net(true);
        install_command_target(link);
        install_asset_trace(&report_through_link);
        // The kill credit's salvage goes into the campaign's item store.
        mech_part_callbacks().salvage_mech = &salvage_mech;
        mech_part_callbacks().salvage_vehicle = &salvage_vehicle;
        mech_part_callbacks().keep_part = &keep_part;
        mech_part_callbacks().in_mode_3 = &in_mode_3;
        // A mech's network events, the killer's credit and the active camera's mode.
        mech_part_callbacks().net_send = &net_send_vehicle;
        // An action the mech queued goes to the other players through that sender.
        set_mech_event_call(&net_send_mech_event);
        // The beam weapons' per-frame update in the shot update's seam, over the world's tests and nodes.
        shot_seams().beam_update = &beam_update;
        fill_beam_world(true);
        mech_part_callbacks().credit_kill = &credit_kill_entry;
        mech_take_hit_handler() = &take_hit_on_mech;
        mech_part_callbacks().camera_mode_id = &camera_mode_id;
        mech_part_callbacks().camera_set_mode = &camera_set_mode;
        part_tree_callbacks().in_mode_2 = &in_mode_2;
        mech_anim_callbacks().ia_add_score = &ia_add_score;
        mech_anim_callbacks().vehicle_gone = &free_mech;
        mech_sim_callbacks().unported = &report_one_argument;
        fill_vehicle_entries(true);
        // The mech body's effect, node, position and kill-filter entries and the part tree's node calls.
        fill_mech_part_entries(true);
        fill_vehicle_tables(true);
        // The all-entities pass steps the shown mechs.
        entity_update_steps().mech = &step_mech_entity;
        // The effect animations' event handlers and what their conditions ask of the view.
        install_anim_event_handlers();
        // The animations' message lines: by id through the text table, shown on the line log.
        anim_message_hooks().message = [](std::int32_t id) -> const char* {
            const qloc::IdToTextFn lookup = qloc::callbacks().id_to_text;
            return lookup != nullptr ? lookup(id) : nullptr;
        };
        anim_message_hooks().show_line = &qtwod::log_line;
        fill_anim_view_queries(true);
        fill_weapon_file_calls(true);
        fill_cheat_callbacks(true);
        for (GameModuleWiring wiring : g_game_module_wirings) wiring(link);
        // The order table, the command target installer, the vehicle and turret hooks, the shade,
        // build, data and launch hook objects, the game modules' tables, the HUD wiring, the mech
        // parts' objective callbacks, the asset trace and the weapon entries: join with the game
        // modules that own them.
    } else {
        // Clears the link copy and the tables the wiring owns whole, and resets the multiplayer table.
        unwire_call_tables();
        mech_part_callbacks().salvage_mech = nullptr;
        mech_part_callbacks().salvage_vehicle = nullptr;
        mech_part_callbacks().keep_part = nullptr;
        mech_part_callbacks().in_mode_3 = nullptr;
        mech_part_callbacks().net_send = nullptr;
        set_mech_event_call(nullptr);
        mech_part_callbacks().credit_kill = nullptr;
        mech_take_hit_handler() = nullptr;
        mech_part_callbacks().camera_mode_id = nullptr;
        mech_part_callbacks().camera_set_mode = nullptr;
        part_tree_callbacks().in_mode_2 = nullptr;
        mech_anim_callbacks().ia_add_score = nullptr;
        mech_anim_callbacks().vehicle_gone = nullptr;
        mech_sim_callbacks().unported = nullptr;
        fill_vehicle_entries(false);
        fill_mech_part_entries(false);
        fill_vehicle_tables(false);
        entity_update_steps().mech = nullptr;
        qeff::anim_event_ops_reset();
        qeff::anim_event_callbacks().show_text = nullptr;
        anim_message_hooks() = AnimMessageHooks{};
        fill_anim_view_queries(false);
        fill_weapon_file_calls(false);
        fill_cheat_callbacks(false);
        for (GameModuleWiring wiring : g_game_module_wirings) wiring(nullptr);
        fill_net_game_ops(false);
        shot_seams().beam_update = nullptr;
        fill_beam_world(false);
        install_command_target(nullptr);
        uninstall_asset_trace();
    }
}

void wire_game_net(bool fill) {
    clear_net_callbacks();
    // With `fill`, the entries carried out so far; the rest join with the modules they reach.
    if (fill) fill_net_entries();
    fill_net_game_ops(fill);
}

void add_game_module_wiring(GameModuleWiring wiring) {
    if (wiring == nullptr) return;
    if (std::find(g_game_module_wirings.begin(), g_game_module_wirings.end(), wiring) ==
        g_game_module_wirings.end())
        g_game_module_wirings.push_back(wiring);
}

void remove_game_module_wiring(GameModuleWiring wiring) {
    std::erase(g_game_module_wirings, wiring);
}

}  // namespace korv3
