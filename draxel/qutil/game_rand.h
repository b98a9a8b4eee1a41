#pragma once
// The game's random numbers: two linear congruential sequences, one for the
// simulation and one for drawing, so that what the frame draws never changes
// what the next simulation step draws. A seed given on the command line
// replaces every reseeding, which makes runs repeatable.

#include <cstdint>

namespace korv3 {

struct RandomState {
    // The first sequence drives the simulation; the second serves the frame's
    // drawing part and is never seeded.
    std::uint32_t seeds[2] = {1, 1};
    // While set, game_rand steps the second seed.
    bool use_second = false;
    // Replaces every seeding while fixed_seed_set is set.
    std::uint32_t fixed_seed = 0;
    bool fixed_seed_set = false;
};

// The one process-wide state (tests reset it by assigning a fresh RandomState).
RandomState& random_state();

// One step of the selected sequence: 0 to 32767.
int game_rand();
// Seeds the first sequence (with the fixed seed instead, when one is set).
void game_srand(std::uint32_t seed);
// The selector of the second sequence, set and cleared by the caller.
bool& game_rand_second();
// The current value of the first seed.
std::uint32_t game_rand_seed();
// The start-up's "--seed N": for N of 0 or more fixes the seed to N's low 32
// bits and logs it; a negative N changes nothing.
void game_rand_fix_seed(long long n);

}  // namespace korv3
