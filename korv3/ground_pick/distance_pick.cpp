/*
 * Walks the hit list once, keeping three running results side by side: the highest candidate
 * within the margin, the lowest height as a fallback, and the last kind-1 height for the band
 * test.
 */
#include "korv3/ground_pick/distance_pick.h"

namespace korv3 {

float pick_by_distance(const PickHit* hits, std::int32_t count, float a, float b, std::int32_t& index,
                       std::int32_t skip_kind1, std::int32_t& in_band, float& kind1_value) {
    constexpr float kNone = -200.0f;
    index = 0;
    in_band = 0;
    kind1_value = kNone;
    bool found = false;
    if (hits == nullptr || count <= 0) return 0.0f;
    float best = kNone;
    float low = hits[0].value;
    for (std::int32_t i = 0; i < count; ++i) {
        const float v = hits[i].value;
        bool candidate = true;
        if (hits[i].kind1) {
            kind1_value = v;
            found = true;
            candidate = skip_kind1 == 0;
        }
        // Written as the comparisons themselves so that a NaN on either side
        // makes each one false.
        if (candidate && v > best && !(v - b > a)) {
            index = i;
            best = v;
        }
        if (i > 0) low = low <= v ? low : v;
    }
    // The flag is needed beside the -200 default: at height -196 with margin 4 the comparison
    // holds even without a kind-1 hit.
    if (b + kind1_value >= a) in_band = found ? 1 : 0;
    return low > best ? low : best;
}

}  // namespace korv3
