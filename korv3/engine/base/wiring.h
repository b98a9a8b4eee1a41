#pragma once
// The engine wiring: the rebuilt engine modules and the ported game modules do
// not know the engine facade; they reach it through hook objects, call tables
// and single function pointers. Wiring connects one facade to them, unwiring
// (with null) takes it away again and puts every module's defaults back. Only
// one facade is wired at a time; the facade's constructor wires it and the
// current facade's destructor unwires. Main thread only.

#include <cstdint>
#include <vector>

namespace qcls {
struct Node;
}

namespace qgame {
class Unported;
}

namespace korv3 {

class GameEngine;
struct EngineLink;

// The AI sensors' entries that the facade runs: the contact update of each
// mission step (slot 382), the order pass (slot 376) and the contacts event
// flag that the old byte at 0x0060B56C answers; and the brains' flag byte
// that slot 435 sets. The entity module fills them when it is wired and
// clears them when it is unwired; empty entries do nothing (and the flag
// reads the store).
struct SensorCalls {
    void (*update)() = nullptr;
    void (*order)() = nullptr;
    std::uint8_t (*event_flag)() = nullptr;
    void (*set_brain_flag)() = nullptr;
};
SensorCalls& sensor_calls();

// The mission's entity services of the game modules above the engine's
// library, which the wired mission hooks reach: the links of effect
// animations to the entities that own them (the AI's entity module) and the
// registry of the mission's live turrets (the turret module). Each module
// fills its entries while it is wired; an empty entry leaves the mission
// hook's old-routine report in place.
struct MissionEntityCalls {
    // Links the animated entities to their owners by their animations' event codes.
    void (*scan_entities)() = nullptr;
    // A mission reset: every link loses its owner. The unload: every link goes.
    void (*clear_owner_links)() = nullptr;
    void (*free_owner_links)() = nullptr;
    // Empties the turret registry and builds the mission's turrets from the file.
    void (*build_turrets)(const char* file, std::int32_t value) = nullptr;
    // True when the handle named a registered turret, which is then removed.
    bool (*release_turret)(std::uint32_t handle) = nullptr;
    // The turret module's end of the mission.
    void (*turrets_mission_end)() = nullptr;
    // A live turret hears an animation's command (its owner's event); false
    // for a handle that names no live turret.
    bool (*turret_command)(std::uint32_t turret, std::int32_t code) = nullptr;
    // The player module: the mission's player node and vehicles, the later
    // Instant Action waves, the camera control over the mission's camera node.
    std::int32_t (*create_player)(bool create) = nullptr;
    void (*release_player_node)() = nullptr;
    // The vehicle unit: frees the registered vehicle of the handle; false for
    // a handle that names none.
    bool (*free_vehicle)(std::uint32_t handle) = nullptr;
    bool (*instant_action)(bool first_wave) = nullptr;
    void (*bind_camera)(qcls::Node* camera) = nullptr;
    void (*release_camera)() = nullptr;
    // The AI's valves: those of the mission's valve file made afresh, and the
    // timed reactions stepped with the mission clock.
    void (*create_valves)() = nullptr;
    void (*step_valves)(float clock) = nullptr;
    // The mission's unload: the valves and their delayed updates go.
    void (*release_valves)() = nullptr;
    // The HUDs of the mission's vehicles go with them (known by their addresses).
    void (*forget_vehicle_huds)() = nullptr;
    // The AI's inside/outside sets: read from the world's "inout" node, the
    // mission's set chosen, and all of them dropped when the mission goes.
    void (*inout_nets_load)() = nullptr;
    void (*inout_net_select)() = nullptr;
    void (*inout_nets_free)() = nullptr;
    // The AI's entity lookup: whether the handle names an entity it knows
    // (a mech, vehicle, turret or target record, or the squad menu's command
    // marker), which the unload of the sensed entities then leaves to its
    // owner rather than report it.
    bool (*entity_known)(std::uint32_t handle) = nullptr;
    // The waynet module's byte that keeps the mission's holes flag.
    std::uint8_t* (*waynet_old_flag)() = nullptr;
    // The HUD's squad command menu: set up for the mission (its command
    // marker made, the order keys read) and reset at the unload; the AI's
    // deploy state "mcbdeploy" made afresh for the mission.
    void (*squad_menu_start)() = nullptr;
    void (*squad_menu_end)() = nullptr;
    void (*deploy_state_reset)() = nullptr;
    // The targets and traps of the mission with the HUD's three target icons:
    // the icons and the targets read at the load, then the traps; the targets
    // and the icons go at the unload.
    void (*load_target_icons)() = nullptr;
    void (*load_traps)() = nullptr;
    void (*release_targets)() = nullptr;
    void (*release_target_icons)() = nullptr;
    // The unload's AI releases: the field base's waynet, the waynets' icons,
    // the brains' run switch, the mission's nets, the regions and the
    // player's AI parameters (made afresh when the player has them).
    void (*release_field_base_waynet)() = nullptr;
    void (*release_waynets)() = nullptr;
    void (*clear_brain_flag)() = nullptr;
    void (*clear_nets)() = nullptr;
    void (*clear_regions)() = nullptr;
    void (*reset_ai_params)() = nullptr;
    // The objectives panel of the HUD of the handle: shown for the seconds,
    // or rebuilt; false for a handle that names no HUD.
    bool (*show_objectives)(std::uint32_t hud, float seconds) = nullptr;
    bool (*refresh_objectives)(std::uint32_t hud) = nullptr;
};
MissionEntityCalls& mission_entity_calls();

// The wiring of the AI's entity module, which lives above the engine's
// library: the program that links both hands it over before it builds a
// facade. wire_engine runs it with the link and the engine's text lookup, and
// with null when it unwires; none set, nothing runs.
using EntityModuleWiring = void (*)(const EngineLink* link,
                                    const char* (*game_text)(qgame::Unported* engine, std::int32_t id));
void set_entity_module_wiring(EntityModuleWiring wiring);

// The wirings of the game modules that live above the engine's library (the
// cockpit HUD, the vehicle unit, ...): the program that links them registers
// each before it builds a facade. wire_game runs them in the order registered,
// with the link after its own entries, and with null when it unwires, after it
// has cleared its whole tables. A wiring added twice is kept once.
using GameModuleWiring = void (*)(const EngineLink* link);
void add_game_module_wiring(GameModuleWiring wiring);
void remove_game_module_wiring(GameModuleWiring wiring);

// Wires the game to `engine`, or unwires it with null: publishes the engine,
// installs the engine side's hook objects, fills the engine side's tables,
// builds the engine link and runs wire_game with it (with null on unwiring).
void wire_engine(GameEngine* engine);

// Whether the current multiplayer game (the current pilot's, or in
// multiplayer mode the engine's) has its waynet flag set; the waynet hooks and
// the mission hooks ask it.
bool multiplayer_game_flag();

// Installs the game modules' share of the wiring for `link`, or removes it
// with null. The link is copied; the caller's record need not outlive the call.
void wire_game(const EngineLink* link);

// The multiplayer table's reset (it keeps the entries that outlive the
// unwiring) and, with `fill`, the installation of its game entries.
void wire_game_net(bool fill);

// The wired facade; null when none is wired. The pointer and the modules'
// call records above are kept apart from the wiring itself, so that the
// entries and the entities that read them need not link what wires them.
GameEngine* wired_engine();
void set_wired_engine(GameEngine* engine);

}  // namespace korv3
