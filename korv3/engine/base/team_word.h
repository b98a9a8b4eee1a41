#pragma once
// The packed team word: up to seven team numbers, each a side bit. The AI's
// team masks and a network game's mechs read it the same way.

#include <cstdint>

namespace korv3 {

struct TeamMasks {
    std::uint32_t own = 1;
    std::uint32_t friends = 0;
    std::uint32_t enemies = 0xFFFFFFFEu;
};

// Decodes a team word: six 5-bit team numbers and a 2-bit seventh; a field
// counts when a bit at or above it is set (the first always counts).
TeamMasks team_masks(std::uint32_t team_word);

}  // namespace korv3
