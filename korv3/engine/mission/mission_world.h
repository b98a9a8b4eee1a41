#pragma once
// The engine's mission/ folder: the running mission's world, effects, objectives and
// way net, and the program's pilot hooks. It includes entities/ and the folders below it.
//
// The running mission's world parameters block: the world environment read
// from the mission's world file block with the environment table's entries
// filled from the system's own routines, stepped once per mission step and
// released with the mission.
//
// Main thread only.

#include <cstdint>

namespace qmod {
struct Environment;
}

namespace korv3 {

struct WorldParams;
struct ShadowSun;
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

// The running mission's environment as its world parameters read made it;
// null before the read and after the release.
qmod::Environment* mission_environment();

// The running mission's sun as the entities' shadows read it, from the
// sunlight its environment read found: the direction its light falls along
// (the light's shine direction, brought up to date from its node first) and
// the light factors ambient, diffuse and the direction's height share, with
// which a shadowed point keeps the ambient share of the light that falls on
// level ground. Null without an environment, a sunlight of the light class,
// or a light that does not fall downwards. The next call overwrites the
// record.
const ShadowSun* mission_sun();

// The running mission's fog settings (with `underwater` its underwater fog
// settings) copied into one record: the range pair (near, far), the altitude
// pair and the colour, seven floats. The next call overwrites the record;
// without an environment the record is all zeros.
float* mission_fog_record(bool underwater);

// The flags word of the running mission's weather overlay (its 2D object
// bits: kHidden while hidden); null without a weather record.
std::uint32_t* weather_overlay_flags();
// With `show`, the weather overlay is shown with no time limit, else hidden;
// answers the overlay, null without a weather record.
void* weather_overlay_show(bool show);

}  // namespace korv3
