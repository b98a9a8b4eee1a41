#pragma once
// The Instant Action game's score counters, counted up from the mechs'
// pending scores (the mech animation table's entry 8).

#include <cstdint>

namespace korv3 {

// In Instant Action only (engine mode 2): adds the amount to the current
// pilot's Instant Action game's counter of the key. Answers 1 when it
// counted, 0 in any other mode or without that game.
std::int32_t ia_add_score(std::int32_t key, std::int32_t amount);

}  // namespace korv3
