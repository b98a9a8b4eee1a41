#pragma once
// The command target marker of the squad command menu: the target record
// that stands where the player points a lance order. The squad command state
// holds the marker's handle and record; the mission hooks release the marker's
// scene object when they delete the listed entities.

#include <cstdint>

#include "korv3/mech/pocket_state.h"

namespace korv3::ai {

// The marker's record when `handle` is the marker's and the engine's handle
// look-up gives that very record; null otherwise.
EntityRecord* command_target_record(std::uint32_t handle);

// Releases the scene object attached to the marker's record when the engine's
// handle look-up of `handle` gives that record; false otherwise.
bool release_command_target(std::uint32_t handle);

}  // namespace korv3::ai
