#pragma once
// The distance pick over the hit list of a vertical query: the surface a
// body standing at a given height rests on, the last water (kind-1) surface
// and whether the body stands within the margin above it. Pure; any thread.

#include <cstdint>

namespace korv3 {

// One hit as the pick reads it: the surface's height and whether the node
// hit is of kind 1 (water).
struct PickHit {
    float value = 0.0f;
    bool kind1 = false;
};

// The highest hit not more than `b` above the height `a` (ties keep the
// earlier hit; with `skip_kind1` on, kind-1 hits are no candidates). When
// none qualifies, the lowest of all hits if that is above -200, else -200;
// 0 for an empty list. `index` is the picked hit (0 when none was),
// `kind1_value` the value of the last kind-1 hit (-200 for none), and
// `in_band` 1 when there was one and `a` lies at most `b` above it.
float pick_by_distance(const PickHit* hits, std::int32_t count, float a, float b, std::int32_t& index,
                       std::int32_t skip_kind1, std::int32_t& in_band, float& kind1_value);

}  // namespace korv3
