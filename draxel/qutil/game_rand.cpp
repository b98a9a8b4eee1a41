/*
 * Steps one of two linear congruential seeds in a shared state, the selector flag deciding which
 * one advances.
 */
#include "draxel/qutil/game_rand.h"

#include <cstdio>

namespace korv3 {

RandomState& random_state() {
    static RandomState state;
    return state;
}

int game_rand() {
    RandomState& state = random_state();
    std::uint32_t& seed = state.seeds[state.use_second ? 1 : 0];
    seed = seed * 214013u + 2531011u;
    // Bits 16 to 30 are the result. From seed 1 the step gives 2745024, and shifted right by 16
    // that is 41.
    return static_cast<int>((seed >> 16) & 0x7fffu);
}

void game_srand(std::uint32_t seed) {
    RandomState& state = random_state();
    state.seeds[0] = state.fixed_seed_set ? state.fixed_seed : seed;
}

bool& game_rand_second() {
    return random_state().use_second;
}

std::uint32_t game_rand_seed() {
    return random_state().seeds[0];
}

void game_rand_fix_seed(long long n) {
    if (n < 0) return;
    RandomState& state = random_state();
    // The running sequence is untouched; the fixed value enters it at the next game_srand.
    state.fixed_seed = static_cast<std::uint32_t>(static_cast<unsigned long long>(n));
    state.fixed_seed_set = true;
    std::printf("kv3: rand seeded with %lld\n", n);
}

}  // namespace korv3
