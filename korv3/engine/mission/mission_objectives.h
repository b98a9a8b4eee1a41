#pragma once
// The running mission's objectives as the mission hooks reach them: one
// objectives record, judged through the program's objective hooks, whose four
// lists the mission state names by engine handles (primary, secondary, final,
// fail), written again after every change.
//
// Main thread only.

#include <cstdint>

namespace korv3 {

class GameEngine;
class ObjectiveHooks;
struct Objectives;
struct ObjectiveSets;

// The hooks the objectives are judged through: the program's objective hooks
// while the game modules are wired (they live above the engine, beside the AI
// and the HUD they reach), else the reporting defaults. Null puts the
// defaults back.
ObjectiveHooks& mission_objective_hooks();
void set_mission_objective_hooks(ObjectiveHooks* hooks);

// The running mission's record.
Objectives& mission_objectives();

// Loads the block of the objectives file with the loaded world's name.
void mission_load_objectives(GameEngine* engine, const char* file, const char* block);
// The group that a handle names evaluated with its cue request on; false when
// the handle names no group.
bool mission_update_group(GameEngine* engine, std::int32_t group);
// Whether the named group is met (0 for no group).
std::int32_t mission_group_met(GameEngine* engine, std::int32_t group);
// The named group tested without its cue request; false for no group.
bool mission_test_group(GameEngine* engine, std::int32_t group);
// Whether the met lists (primary, final, fail) are to be shown.
bool mission_met_groups_visible();
// Forgets the four lists' handles and empties the record.
void mission_clear_objectives(GameEngine* engine);
// Meets every primary objective not met yet (each through its becomes-met
// step), as a mission won by its player has them; returns how many it met.
std::int32_t mission_meet_primary_objectives();
// Adds the destroy-all group of Instant Action and network games.
void mission_add_destroy_all(GameEngine* engine);

// The objective sets of the current pilot's training game (one training game
// plays at a time, so the program keeps one list of sets for it).
ObjectiveSets& training_objective_sets();
// Whether the current pilot's current game is a training game.
bool training_game_current();
// In a training game: its objective sets from the block of the file; false
// (nothing read) in any other game.
bool mission_load_training_objectives(GameEngine* engine, const char* file, const char* block);
// A training game whose objective sets are loaded.
bool mission_training_active();
// With the flag set in a training game: the next objective set becomes the
// mission's; whether one was left.
bool mission_training_next_set(GameEngine* engine, bool flag);

}  // namespace korv3
