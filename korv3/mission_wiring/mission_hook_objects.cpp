#include "korv3/mission_wiring/mission_hook_objects.h"

#include "korv3/ai/ai_nets.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/inout.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/region.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/states.h"
#include "korv3/ai/targets.h"
#include "korv3/ai/valve.h"
#include "korv3/ai/valve_file.h"
#include "korv3/ai/valve_hooks.h"
#include "korv3/ai/waynet.h"
#include "korv3/ai_records/entity_record.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/mission/mission_objectives.h"
#include "korv3/hud/hud.h"
#include "korv3/hud/pocket_panel.h"
#include "korv3/hud_wiring/hud_wiring.h"
#include "korv3/mission_wiring/program_objective_hooks.h"
#include "korv3/mission_wiring/wired_valve_hooks.h"
#include "korv3/vehicle_unit/vehicle_unit.h"

namespace korv3 {

namespace {

// The objectives loaded before the valves may have made some of them by
// name already: the valve file's definitions join those.
void create_mission_valves() {
    ai::create_valve();
}

// Differs from the old game: its valves and their pending delayed updates
// outlived the mission, so the next mission's valves of the same names began
// with the old values and actions. They go with the mission, their handles
// first.
void release_mission_valves() {
    const EngineLink& link = game_link();
    if (link.engine != nullptr && link.drop_handle != nullptr) {
        for (const auto& valve : ai::valves()) link.drop_handle(link.engine, valve.get());
    }
    ai::valves_reset();
}

void step_mission_valves(float clock) {
    ai::tick_timed_reactions(clock);
}

// The HUD of a handle the mission holds; null for one that names no HUD.
Hud* mission_hud(std::uint32_t handle) {
    const EngineLink& link = game_link();
    return link.engine != nullptr ? static_cast<GameEngine*>(link.engine)->object_for_handle<Hud>(handle) : nullptr;
}

bool show_mission_objectives(std::uint32_t handle, float seconds) {
    Hud* hud = mission_hud(handle);
    if (hud == nullptr) return false;
    (void)hud->objectives.show(seconds);
    return true;
}

bool refresh_mission_objectives(std::uint32_t handle) {
    Hud* hud = mission_hud(handle);
    if (hud == nullptr) return false;
    hud_refresh_objectives(hud);
    return true;
}

// The AI and target modules' share of the mission's load and unload.
void fill_mission_ai_calls(bool on) {
    MissionEntityCalls& calls = mission_entity_calls();
    calls.load_target_icons = on ? &hud_target_icons_load : nullptr;
    calls.load_traps = on ? +[] { ai::targets_load(1); } : nullptr;
    calls.release_targets = on ? &ai::targets_destroy_all : nullptr;
    calls.release_target_icons = on ? &hud_target_icons_release : nullptr;
    calls.release_field_base_waynet = on ? &field_base_waynet_release : nullptr;
    calls.release_waynets = on ? &waynets_release : nullptr;
    calls.forget_vehicle_huds = on ? +[] { forget_vehicle_huds(); } : nullptr;
    calls.clear_brain_flag = on ? +[] { ai::brain_flag() = 0; } : nullptr;
    // The mission's nets go (those numbered below 10000, the entities' vehicle
    // nets among them; each vehicle net's record forgets it as it goes).
    calls.clear_nets = on ? &qnet::clear_nets : nullptr;
    calls.clear_regions = on ? &ai::regions_clear : nullptr;
    calls.squad_menu_start = on ? &pocket_mission_start : nullptr;
    calls.squad_menu_end = on ? &pocket_mission_end : nullptr;
    calls.deploy_state_reset = on ? &ai::deploy_valve_reset : nullptr;
    calls.show_objectives = on ? &show_mission_objectives : nullptr;
    calls.refresh_objectives = on ? &refresh_mission_objectives : nullptr;
    calls.inout_nets_load = on ? &ai::load_inout_sets : nullptr;
    calls.inout_net_select = on ? &ai::select_inout_set : nullptr;
    calls.inout_nets_free = on ? &ai::drop_inout_sets : nullptr;
}

// A registered vehicle is listed (and so released) by the handle the vehicle
// unit gave it through the engine link, untyped; a typed look-up would find
// none and leave the vehicle in play into the next mission.
bool free_mission_vehicle(std::uint32_t handle) {
    const EngineLink& link = game_link();
    if (link.engine == nullptr) return false;
    void* object = static_cast<GameEngine*>(link.engine)->object_of_any_handle(handle);
    // free_vehicle frees only the stealth vehicle or a registered one and
    // reads nothing of any other object.
    return object != nullptr && free_vehicle(static_cast<BasicVehicle*>(object));
}

}  // namespace

void wire_mission_hook_objects(const EngineLink* link) {
    // The link's engine is always the facade: only wire_engine builds a link.
    GameEngine* engine = link != nullptr ? static_cast<GameEngine*>(link->engine) : nullptr;
    if (engine != nullptr) {
        set_mission_objective_hooks(&program_objective_hooks(engine));
        ai::set_valve_hooks(&wired_valve_hooks(engine));
        mission_entity_calls().create_valves = &create_mission_valves;
        mission_entity_calls().step_valves = &step_mission_valves;
        mission_entity_calls().release_valves = &release_mission_valves;
        mission_entity_calls().free_vehicle = &free_mission_vehicle;
        fill_mission_ai_calls(true);
    } else {
        fill_mission_ai_calls(false);
        mission_entity_calls().free_vehicle = nullptr;
        mission_entity_calls().release_valves = nullptr;
        mission_entity_calls().create_valves = nullptr;
        mission_entity_calls().step_valves = nullptr;
        set_mission_objective_hooks(nullptr);
        ai::set_valve_hooks(nullptr);
        (void)program_objective_hooks(nullptr);
        (void)wired_valve_hooks(nullptr);
    }
}

}  // namespace korv3
