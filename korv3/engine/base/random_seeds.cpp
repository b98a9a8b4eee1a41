#include "korv3/engine/base/random_seeds.h"

namespace korv3 {

namespace {

constinit std::uint64_t fixed_seed_word = 0;

constexpr std::uint64_t given_byte(std::uint64_t word) {
    return (word >> 32) & 0xffu;
}

}  // namespace

void seed_game_rand(std::uint32_t value) {
    // A seed written into the word is handed to the generator, whose seeding
    // rule then decides; a seed fixed through the generator itself
    // (game_rand_fix_seed) is honoured the same way.
    if (given_byte(fixed_seed_word) != 0) {
        RandomState& state = random_state();
        state.fixed_seed = static_cast<std::uint32_t>(fixed_seed_word);
        state.fixed_seed_set = true;
    }
    game_srand(value);
}

std::uint64_t* fixed_rand_seed() {
    // Show a seed fixed through the generator in the word, so that the word
    // always tells whether and which seed is fixed.
    const RandomState& state = random_state();
    if (given_byte(fixed_seed_word) == 0 && state.fixed_seed_set) {
        fixed_seed_word = (std::uint64_t{1} << 32) | state.fixed_seed;
    }
    return &fixed_seed_word;
}

bool* rand_second_stream() {
    return &game_rand_second();
}

}  // namespace korv3
