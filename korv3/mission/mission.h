#pragma once
// The mission module: the running mission's state record, the table of worlds
// (the game's nine and the ones mods add), the naming of a mission's blocks by
// game kind, and the long sequences that bring a world and a mission in and
// take them out again. Every engine service is reached through the current
// korv3::MissionHooks, in a fixed order; objects cross as 32-bit handles, 0
// for none. Everything here runs on the main thread.
//
// Where the rest of the mission stands. This module is below the engine and
// knows it only through its hooks, so the mission's other pieces stand where
// their links allow:
//  - engine/mission/: the running mission inside the engine (its world's
//    parameter block, effects, objectives and way net, the pilot hooks);
//  - engine/flow/mission.cpp: the facade's mission services that start it
//    (the direct start's record, the world's preparation, the load and the
//    launch of the player's mech);
//  - engine/world_hooks/ and engine/mission_hooks/: the game's bodies of
//    korv3::MissionHooks, the world's load and release first, the rest of
//    the load, the running mission and its end derived from them;
//  - korv3/mission_wiring/: the objective and valve hooks the running
//    mission reaches above the engine and the AI (its opening lines map every
//    wired hook set);
//  - korv3/player/: the launch of the player's mech into a loaded mission,
//    above the engine and the AI as well;
//  - korv3/objectives/ and korv3/missionmap/: the objectives' own module and
//    the mission's map, which these pieces use.

#include <cstdint>
#include <string>
#include <vector>

#include "korv3/mission/load_watchdog.h"
#include "korv3/mission/mission_hooks.h"

namespace korv3 {

// The world's environment values that MissionHooks::read_world_params fills
// from the world file (sun, wind, fog, underwater and the rest). The scene
// side owns what the block holds; the mission only steps and releases it
// through the two entries the scene side sets.
struct WorldParams {
    // The environment effect runs (and is stepped) while this is on.
    std::uint8_t effect_on = 0;
    // What the scene side allocated for the block; freed by `release`.
    void* data = nullptr;
    // One mission step: the sun and wind handed to the environment.
    void (*step)(WorldParams& params, float seconds) = nullptr;
    // Frees `data`, switches the effect off and clears the node callbacks.
    void (*release)(WorldParams& params) = nullptr;
};

// The process-wide record of the running mission, members in the old order.
struct MissionState {
    WorldParams world_params;
    // Seconds since the mission's first step.
    float clock = 0.0f;
    // Counts up each step, or down while `countdown` is on; the engine sets
    // value and direction.
    float timer = 0.0f;
    std::uint8_t countdown = 0;
    // The outcome is decided; the outcome is a failure.
    std::uint8_t ended = 0;
    std::uint8_t failed = 0;
    // Seconds left before the end transition after a failure.
    float end_countdown = 0.0f;
    std::uint8_t loaded = 0;
    // Index of the loaded world, -1 when none.
    std::int32_t world = -1;
    // The mission number the engine's mission preparation recorded; names the
    // mission's sound bank at unload.
    std::int32_t sound_set_mission = 0;
    // Objective groups: primary, secondary, final, fail.
    std::int32_t primary_group = 0;
    std::int32_t secondary_group = 0;
    std::int32_t final_group = 0;
    std::int32_t fail_group = 0;
    // Cue sounds "com_success", "com_failed", "obj_primary", "obj_secondary".
    std::int32_t success_sound = 0;
    std::int32_t failure_sound = 0;
    std::int32_t primary_sound = 0;
    std::int32_t secondary_sound = 0;
    // Cue bookkeeping (the running mission's step).
    std::int32_t pending_sound = 0;
    std::int32_t queued_cue = 0;
    float queued_priority = 0.0f;
    std::int32_t playing_cue = 0;
    float playing_priority = 0.0f;
    // The mission's waynet: the working copy and the copy the unload releases.
    std::int32_t waynet = 0;
    std::int32_t waynet_to_release = 0;
    // The default mission map and the current one.
    std::int32_t default_map = 0;
    std::int32_t current_map = 0;
    // Recomputed at each load and copied into the game options.
    std::uint8_t option_switch = 0;
    std::uint8_t load_complete = 0;
    std::uint8_t load_failed = 0;
    // Empty unless the last load failed.
    std::string failure_reason;
};

// The one mission state of the process.
MissionState& mission_state();

// ---- Worlds.

// The game's own worlds, index 0 to 8.
inline constexpr int kGameWorldCount = 9;

// 0..8 the game's worlds, 9 and more a mod's world while below world_count();
// any other index "none".
const char* world_name(int index);
// 9 plus the number of mods' worlds.
int world_count();
// The lowest index whose name equals `name` without regard to ASCII case; -1
// when none or for null.
int world_index(const char* name);
// The mods' world names in mount order (index 9 for the first).
std::vector<std::string>& mod_worlds();
// The mod mount's rule for a world a mod brings (`has_geometry`: the mod
// carries the world's geometry): appended when the name is not empty, holds
// none of "/", "\", "." and space, and no world of that name exists yet.
// True when appended.
bool add_mod_world(const std::string& name, bool has_geometry);

// ---- Names and settings of a load.

// The mission block name of a game kind and mission number: "ia%d" for
// instant action (2), "mp%d" for multiplayer (3), "m%d" for every other kind.
std::string mission_block_name(std::int32_t game_kind, std::int32_t mission);
// Writes the block name of the hooks' current game kind and mission number
// into a buffer of 32 characters.
void mission_block_name(char (&buffer)[32]);

// Megabytes of texture memory for the world, by texture detail level 1..6.
inline constexpr std::uint32_t kTextureBudget[6] = {8, 8, 8, 6, 4, 2};
std::uint32_t texture_budget();

// Opens the world's reader archives and sets its search paths.
void set_reader_paths(const char* world);

// Recomputes the option switch into the state.
void refresh_mission_option(MissionState& state);

// ---- Loading and unloading.

// Loads world `index`; a world already loaded under that index stays.
bool load_world(MissionState& state, int index);

struct MissionLoad {
    bool ok = false;
    // The handle of the mission's start animation, 0 when none.
    std::int32_t start_animation = 0;
};
// Loads the hooks' current mission into its world.
MissionLoad load_mission(MissionState& state);
// Runs load_mission and records the outcome in load complete, load failed and
// the failure reason.
void run_mission_load(MissionState& state);

// The engine facade's mission start around the load: a load watchdog of
// kLoadWatchdogInterval (none when `quiet`), run_mission_load, the watchdog's
// stop; on failure the log line "kv3: the mission load failed" and, in
// `message` (when given), the sentence the facade shows the player. True when
// the mission loaded.
inline constexpr std::int32_t kLoadWatchdogInterval = 20000;
// `timing` is the watchdog's (tests put their own in); a watchdog that cannot
// start leaves the load unwatched.
bool run_watched_mission_load(MissionState& state, bool quiet, std::string* message,
                              LoadWatchdogTiming timing = {});
// The sentence for the player after a failed load with this reason.
std::string failed_load_message(const std::string& reason);

// Releases the loaded world; always true.
bool unload_world(MissionState& state);
// Releases the loaded mission (and its world when `full`); whether a mission
// was loaded.
bool unload_mission(MissionState& state, bool full);
// How many missions have been unloaded in this run: holders of handles into a
// mission's scene compare it to learn that their handles went with it.
std::uint32_t mission_unloads();

// ---- The running mission and its end.

// The old objective-group globals the objectives operations receive.
inline constexpr std::int32_t kObjectiveGroupIds[5] = {0x00609948, 0x0060994C, 0x00609950, 0x00609954,
                                                       0x00609958};

// Game states the end transition enters: the win state and the training
// state, by their old identifiers.
inline constexpr std::int32_t kWinState = 0x006099A0;
inline constexpr std::int32_t kTrainingState = 0x006098C8;
// Seconds between a failure and the end transition.
inline constexpr float kFailureDelay = 8.0f;
// The exit and the second mission command the load binds.
inline constexpr std::int32_t kExitCommand = 113;
inline constexpr std::int32_t kMissionCommand2 = 114;
// The old address of the mission's command handler, by which the load asks
// the hooks to bind those two commands to it.
inline constexpr std::int32_t kMissionCommandHandler = 0x0048F440;

void mission_update(float seconds);
void mission_success();
void mission_failure();
void queue_cue(std::int32_t sound, float priority);
void reload_multiplayer_objectives();
// Whether the game is multiplayer (which ignores the request).
bool mission_replay();
void mission_on_command(std::int32_t code);

}  // namespace korv3
