#include "sdlfe/session/wirings/module_wirings.h"

#include "korv3/ai/entity_module.h"
#include "korv3/ai/path_follower.h"
#include "korv3/ai_editor/ai_editor.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/hud_wiring/hud_wiring.h"
#include "korv3/mech/mechlib.h"
#include "korv3/mech_wiring/mech_wiring.h"
#include "korv3/mission_wiring/mission_hook_objects.h"
#include "korv3/player/player_create.h"
#include "korv3/turret/wired_turrets.h"
#include "korv3/vehicle_unit/vehicle_unit.h"

namespace sdlfe::session {

namespace {

// The vehicle unit's eight hook objects and the vehicle callbacks are installed with the facade;
// its registry starts empty when the engine is wired and ends empty when it is unwired. The brain
// hooks' field-base questions and the mission hooks' station and waynet calls go to it as well.
void wire_vehicle_unit(const korv3::EngineLink* link) {
    (void)korv3::install_vehicle_hooks(link);
    korv3::install_vehicle_unit_calls(link);
    korv3::reset_vehicles();
}

}  // namespace

void register_module_wirings() {
    // The AI's entity module: its sensor, animation-owner and entity-fact hooks.
    korv3::set_entity_module_wiring(&korv3::wire_entity_module);
    // The cockpit HUD: its hooks, its entries in the call tables and the facade's HUD slots.
    korv3::register_hud_wiring();
    // The vehicle unit: its eight hook objects and the vehicle callbacks.
    korv3::add_game_module_wiring(&wire_vehicle_unit);
    // The turret module: its WiredTurrets over the engine link.
    korv3::add_game_module_wiring(&korv3::wire_turret_module);
    // The navigation tiles the engine promises round the player at a mission's start.
    korv3::add_game_module_wiring(&korv3::ai::nav::wire_nav_prebuild);
    // The mech module's entries that reach the AI's target code and handles.
    korv3::register_mech_wiring();
    // The player module: the mission's player node and vehicles, the launch, the camera control.
    korv3::add_game_module_wiring(&korv3::wire_player_module);
    // The mission's objective and valve hooks.
    korv3::add_game_module_wiring(&korv3::wire_mission_hook_objects);
    // The in-game command that opens the Mech AI window (EDIT VEHICLES).
    korv3::add_game_module_wiring(&korv3::wire_ai_editor);
}

void unregister_module_wirings() {
    korv3::set_entity_module_wiring(nullptr);
    korv3::unregister_hud_wiring();
    korv3::remove_game_module_wiring(&wire_vehicle_unit);
    korv3::remove_game_module_wiring(&korv3::wire_turret_module);
    korv3::unregister_mech_wiring();
    korv3::remove_game_module_wiring(&korv3::wire_player_module);
    korv3::remove_game_module_wiring(&korv3::wire_ai_editor);
}

void release_module_state() {
    // The HUDs' 2D objects leave their layers while the 2D host still stands.
    korv3::forget_vehicle_huds();
    korv3::release_entity_icons();
    // A mission still loaded at the end keeps the mech library open; its
    // trees hold models of the process-wide model pool, so it closes here,
    // before the pool goes with the program's other statics.
    korv3::mechlib_close();
}

}  // namespace sdlfe::session
