#pragma once
// The mission's wiring (korv3/mission_wiring/): the mission's hook objects
// that reach the AI, the HUD and the vehicles, whose slots they call. It
// stands above the engine and above the AI, which links the engine's core.
//
// Where every wired hook set stands. A module's hooks are an interface of the
// module itself, whose defaults answer without a game; the game's working
// bodies stand in the lowest library that links everything they reach, so
// they cannot all stand here. This is the map of them:
//  - here: the objective hooks (program_objective_hooks) and the valve hooks
//    (wired_valve_hooks), made current for each wired engine by
//    wire_mission_hook_objects (mission_hook_objects.h);
//  - korv3/engine/mission_hooks/: the mission module's hooks
//    (wired_mission_hooks), whose share that loads and lets go of a world
//    stands below them in engine/world_hooks/ (WorldLoadHooks);
//    engine/wiring/wire_engine.cpp makes them current with the camera's view
//    hooks (engine/wiring/view_hooks.h);
//  - korv3/engine/mission/: the pilot hooks (program_pilot_hooks), and
//    engine/options/: the options hooks (wired_options), both made current by
//    the facade's constructor (engine/facade/construction.cpp);
//  - korv3/player/: the player hooks (player_hooks.h) and the launch hooks
//    (launch.h), made current by wire_player_module (player_create.h); it
//    stands above the AI as this folder does;
//  - above the engine, because they reach modules that link it: the HUD's,
//    the repair's and the shade's hooks (korv3/hud/hud_wiring.cpp,
//    wired_shade.cpp); the mech's build, data and library hooks and the AI
//    target hooks (korv3/mech_wiring/); the vehicles', stealth's, editor's,
//    controls', field bases', brains' and waynets' hooks
//    (korv3/vehicle_unit/wired_unit.h, install_vehicle_hooks); the turrets'
//    (korv3/turret/wire_turrets.cpp); the AI's sensor and animation-owner
//    hooks (korv3/ai/entity_module.cpp); the editor's teleport hooks
//    (korv3/editor_windows/teleport.cpp).
// Those above the engine reach it as game module wirings: each registers with
// add_game_module_wiring (engine/game_wiring) and is called with the engine's
// link whenever an engine is wired, and with null when it goes.
//
// The facade's objective hooks: the working bodies of korv3::ObjectiveHooks
// that the engine's services carry out (reader files, texts, sounds, entity
// lookups, the game kind, reports, the player's vehicle, cues, the salvage
// store, keys and commands). The operations whose services are not rebuilt
// keep their reporting defaults.

#include <cstdint>
#include <string>

namespace korv3 {

class GameEngine;
class ObjectiveHooks;

// The one objective hooks object of the program, holding `engine` (null:
// without a facade; the operations that need one answer as with nothing found).
ObjectiveHooks& program_objective_hooks(GameEngine* engine);

// The objective report's line: "kv3: report %#x mech_objective.cpp:%d %s" with
// the format filled by the text and the value (at most 512 characters).
std::string objective_report_line(std::uint32_t level, std::int32_t line, const char* format, const char* text,
                                  std::int32_t value);

}  // namespace korv3
