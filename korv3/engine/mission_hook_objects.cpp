#include "korv3/engine/mission_hook_objects.h"

#include "korv3/ai/valve_hooks.h"
#include "korv3/engine/call_tables.h"
#include "korv3/engine/game_engine.h"
#include "korv3/engine/mission_objectives.h"
#include "korv3/engine/program_objective_hooks.h"
#include "korv3/engine/wired_valve_hooks.h"

namespace korv3 {

void wire_mission_hook_objects(const EngineLink* link) {
    // The link's engine is always the facade: only wire_engine builds a link.
    GameEngine* engine = link != nullptr ? static_cast<GameEngine*>(link->engine) : nullptr;
    if (engine != nullptr) {
        set_mission_objective_hooks(&program_objective_hooks(engine));
        ai::set_valve_hooks(&wired_valve_hooks(engine));
    } else {
        set_mission_objective_hooks(nullptr);
        ai::set_valve_hooks(nullptr);
        (void)program_objective_hooks(nullptr);
        (void)wired_valve_hooks(nullptr);
    }
}

}  // namespace korv3
