/*
 * Keeps one objectives record and mirrors its four list pointers into the mission state as engine
 * handles. A function here that may replace the lists works in three steps: drop the handles of
 * the current lists, change the record, store handles for what it then holds. Queries go the other
 * way, from a handle back to a group, and take a handle without a group as a plain no. Judging
 * goes through one current hooks object, which can be exchanged at run time.
 */
#include "korv3/engine/mission/mission_objectives.h"

#include "korv3/engine/base/game_engine.h"
#include "korv3/mission/mission.h"
#include "korv3/objectives/objective_hooks.h"
#include "korv3/objectives/objectives.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"

namespace korv3 {

namespace {

// The mission state's word for a list: its engine handle, 0 for none.
std::int32_t handle_word(GameEngine* engine, ObjectiveGroup* group) {
    if (engine == nullptr || group == nullptr) return 0;
    return static_cast<std::int32_t>(engine->handle_for(group));
}

// Without an engine all four words become 0, so the mission state is left with no handle from an
// earlier record.
void store_handles(GameEngine* engine) {
    const Objectives& record = mission_objectives();
    MissionState& s = mission_state();
    s.primary_group = handle_word(engine, record.primary);
    s.secondary_group = handle_word(engine, record.secondary);
    s.final_group = handle_word(engine, record.final);
    s.fail_group = handle_word(engine, record.fail);
}

// Has to run while the record still points at the old groups, since the handles are found through
// those pointers. After the record has changed there is no way left here to reach them.
void drop_handles(GameEngine* engine) {
    if (engine == nullptr) return;
    const Objectives& record = mission_objectives();
    for (ObjectiveGroup* g : {record.primary, record.secondary, record.final, record.fail}) {
        if (g != nullptr) engine->drop_handle(g);
    }
}

ObjectiveGroup* group_of(GameEngine* engine, std::int32_t handle) {
    return engine != nullptr ? engine->object_for_handle<ObjectiveGroup>(static_cast<std::uint32_t>(handle))
                             : nullptr;
}

// Without installed hooks the objectives are judged through the reporting defaults.
ObjectiveHooks g_default_objective_hooks;
// Never null: it starts at the defaults and the setter replaces null by them, so the getter can
// dereference it unchecked.
ObjectiveHooks* g_objective_hooks = &g_default_objective_hooks;

}  // namespace

ObjectiveHooks& mission_objective_hooks() {
    return *g_objective_hooks;
}

// The pointer is borrowed. An installed object must be replaced, or taken out with null, before it
// is destroyed.
void set_mission_objective_hooks(ObjectiveHooks* hooks) {
    g_objective_hooks = hooks != nullptr ? hooks : &g_default_objective_hooks;
}

Objectives& mission_objectives() {
    static Objectives record;
    return record;
}

// The world's name is taken from the mission state at the time of the call, so the state's world
// has to be set before the objectives are loaded.
void mission_load_objectives(GameEngine* engine, const char* file, const char* block) {
    drop_handles(engine);
    objectives_load(file, block, mission_objectives(), mission_objective_hooks(),
                    world_name(mission_state().world));
    store_handles(engine);
}

bool mission_update_group(GameEngine* engine, std::int32_t group) {
    ObjectiveGroup* g = group_of(engine, group);
    return g != nullptr && g->update(mission_objective_hooks(), true);
}

// Reads the stored flag and evaluates nothing, so the answer is as old as the last update that
// changed the group.
std::int32_t mission_group_met(GameEngine* engine, std::int32_t group) {
    const ObjectiveGroup* g = group_of(engine, group);
    return g != nullptr && g->met ? 1 : 0;
}

bool mission_test_group(GameEngine* engine, std::int32_t group) {
    ObjectiveGroup* g = group_of(engine, group);
    return g != nullptr && g->test(mission_objective_hooks());
}

bool mission_met_groups_visible() {
    const Objectives& record = mission_objectives();
    return met_lists_visible(record.primary, record.final, record.fail);
}

void mission_clear_objectives(GameEngine* engine) {
    drop_handles(engine);
    clear_mission_objectives(mission_objectives(), mission_objective_hooks());
    store_handles(engine);
}

// The count covers children changed by this call: with one null child, one already met and two
// open, it returns 2. A second call then finds nothing open and returns 0.
std::int32_t mission_meet_primary_objectives() {
    ObjectiveGroup* primary = mission_objectives().primary;
    if (primary == nullptr) return 0;
    std::int32_t met = 0;
    for (const auto& child : primary->children) {
        if (child == nullptr || child->met) continue;
        child->set_met(true, mission_objective_hooks());
        ++met;
    }
    // The list itself is met after its children and is not counted, so a list without open
    // children gives 0 and still ends up met.
    if (!primary->met) primary->set_met(true, mission_objective_hooks());
    return met;
}

void mission_add_destroy_all(GameEngine* engine) {
    drop_handles(engine);
    add_destroy_all(mission_objectives(), mission_objective_hooks());
    store_handles(engine);
}

ObjectiveSets& training_objective_sets() {
    static ObjectiveSets sets;
    return sets;
}

bool training_game_current() {
    const PilotFile* pilot = current_pilot();
    const Game* g = pilot != nullptr ? pilot->current : nullptr;
    return g != nullptr && g->kind() == 4;
}

bool mission_load_training_objectives(GameEngine* engine, const char* file, const char* block) {
    // Tested before the handles are dropped, so a call in another kind of game leaves the record
    // and its handles as they were.
    if (!training_game_current()) return false;
    drop_handles(engine);
    const bool loaded = load_objective_sets(file, block, mission_objectives(), mission_objective_hooks(),
                                            training_objective_sets());
    // Stored even when the load failed: the old handles are already gone, and the state must match
    // whatever the record now holds.
    store_handles(engine);
    return loaded;
}

bool mission_training_active() {
    // The list of sets is static and can outlast the game it was loaded for, so sets alone do not
    // prove that training is running.
    return training_game_current() && !training_objective_sets().sets.empty();
}

bool mission_training_next_set(GameEngine* engine, bool flag) {
    if (!flag || !training_game_current()) return false;
    drop_handles(engine);
    const std::int32_t next = next_objective_set(training_objective_sets(), mission_objectives());
    store_handles(engine);
    // A negative index means that no set was left; index 0 is a set like the others.
    return next >= 0;
}

}  // namespace korv3
