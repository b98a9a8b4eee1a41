/*
 * Gathers the packed team numbers into one bit mask and derives the other two masks from it.
 */
#include "korv3/engine/base/team_word.h"

namespace korv3 {

TeamMasks team_masks(std::uint32_t word) {
    TeamMasks m;
    m.own = 0;
    for (int field = 0; field < 7; ++field) {
        const int shift = field * 5;
        if (field > 0 && (word >> shift) == 0) break;
        const std::uint32_t bits = field < 6 ? 0x1Fu : 0x3u;
        const std::uint32_t team = (word >> shift) & bits;
        // A 2-bit seventh field of 0 adds nothing.
        if (field == 6 && team == 0) break;
        m.own |= 1u << team;
    }
    // Word 0x43 holds teams 3 and 2: own and friends 0xC, enemies 0xFFFFFFF2.
    m.friends = m.own & ~1u;
    m.enemies = m.friends ^ 0xFFFFFFFEu;
    return m;
}

}  // namespace korv3
