#pragma once
// The running mission's world parameters block: the world environment read
// from the mission's world file block with the environment table's entries
// filled from the system's own routines, stepped once per mission step and
// released with the mission.
//
// Main thread only.

namespace korv3 {

struct WorldParams;
class GameEngine;

// The environment table's entries that ask the game: the engine mode and the
// mission number noted now (the environment reads the multiplayer block by
// them), the rain and snow effects made, registered, unregistered and
// destroyed as the environment asks, the camera's pitch and heading and the
// frame step (both from the wired facade, zeros without one).
void fill_world_env_game(GameEngine* engine);

// The mission hooks' world parameters read (file, block): the environment
// table gets the mission's world and camera nodes ("world1" of the world list,
// "camera1" of the camera list), the terrain kinds are registered, the table's
// entries that the system carries out are filled (the jet ceiling starts the
// puffers, the wind, the sunlight's orientation and levels, its fluctuation),
// and the block is read into a new environment that `params` owns, whose
// step (the environment's frame) and release it sets. The release lets the
// environment go, stops the puffers and empties the table's world and camera.
// A block the file does not hold is named on the standard error stream,
// unless the caller asks for `block_found` and tells it itself.
void mission_world_params_read(WorldParams& params, const char* file, const char* block,
                               bool* block_found = nullptr);

}  // namespace korv3
