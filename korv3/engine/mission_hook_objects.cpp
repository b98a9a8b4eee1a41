#include "korv3/engine/mission_hook_objects.h"

#include "korv3/ai/inout.h"
#include "korv3/ai/valve.h"
#include "korv3/ai/valve_file.h"
#include "korv3/ai/valve_hooks.h"
#include "korv3/engine/call_tables.h"
#include "korv3/engine/game_engine.h"
#include "korv3/engine/mission_objectives.h"
#include "korv3/engine/program_objective_hooks.h"
#include "korv3/engine/wired_valve_hooks.h"
#include "korv3/engine/wiring.h"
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

bool free_mission_vehicle(std::uint32_t handle) {
    const EngineLink& link = game_link();
    if (link.engine == nullptr) return false;
    auto* vehicle = static_cast<GameEngine*>(link.engine)->object_for_handle<BasicVehicle>(handle);
    return vehicle != nullptr && free_vehicle(vehicle);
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
        mission_entity_calls().inout_nets_load = &ai::load_inout_sets;
        mission_entity_calls().inout_net_select = &ai::select_inout_set;
        mission_entity_calls().inout_nets_free = &ai::drop_inout_sets;
    } else {
        mission_entity_calls().inout_nets_load = nullptr;
        mission_entity_calls().inout_net_select = nullptr;
        mission_entity_calls().inout_nets_free = nullptr;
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
