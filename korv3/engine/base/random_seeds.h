#pragma once
// The seeds behind the game's random numbers (korv3::game_rand): the main seed
// word, the second stream the drawing part of a frame draws from, and the
// fixed seed that makes a run repeat. korv3::game_rand_seed, which answers the
// main seed word, comes with the generator's own header.

#include "draxel/qutil/game_rand.h"

#include <cstdint>

namespace korv3 {

// The main seed becomes `value`, or the fixed seed's value when a run fixed
// one: every start-up that seeds from the calendar then puts the same seed back.
void seed_game_rand(std::uint32_t value);

// The fixed seed, for the run to write: its low 32 bits are the seed, and its
// fifth byte (bits 32 to 39) is non-zero when a seed was fixed.
std::uint64_t* fixed_rand_seed();

// The second-stream switch: while it is set, korv3::game_rand steps the second
// seed and leaves the main seed alone. The game frame sets it for its drawing.
bool* rand_second_stream();

}  // namespace korv3
