#pragma once
// A place plus an offset, both of them from a layout file or one of them the
// dialog's origin: the 2D objects place their parts this way, and so does
// every screen that reads places and offsets of its own from a layout.

#include <algorithm>
#include <cstdint>

namespace qtwod {

// Differs from the old game: the plain int sum overflowed on numbers near the
// int limits; the sum is taken wide and kept within kLayoutReach pixels of
// the corner, far past any screen, so that the sizes and offsets added to a
// place later stay within an int as well.
inline constexpr std::int64_t kLayoutReach = std::int64_t{1} << 24;
inline std::int32_t placed(std::int32_t at, std::int32_t offset) {
    return static_cast<std::int32_t>(std::clamp(std::int64_t{at} + offset, -kLayoutReach, kLayoutReach));
}

}  // namespace qtwod
