#pragma once
// Helpers the mech module lends to other parts' hooks: a world point on the
// screen, clamped to its edges for navigation markers, and a polygon added to
// a model in a random colour. Main thread only.

#include <cstdint>

namespace qmod {
struct Model;
}

namespace korv3 {

// Screen-edge bits of screen_point.
inline constexpr std::int32_t kScreenClampLeft = 1;
inline constexpr std::int32_t kScreenClampRight = 2;
inline constexpr std::int32_t kScreenClampTop = 4;
inline constexpr std::int32_t kScreenClampBottom = 8;

// The point through the current matrix, projected and clamped to the
// viewport's edges; a point behind the viewer ends on the bottom edge with x
// within ±5000. Answers the edge bits.
std::int32_t screen_point(const float* point, float* out);

// Three draws of random × 0.00778222 (0..255) until they sum to 150 or more,
// packed as (first << 11) | ((second × 32) & 0x7FF) | (third & 0x1F).
std::uint16_t random_polygon_colour(int (*random)());

// Adds the polygon (count × 3 floats, copied) to the model in a random colour
// (game_rand when random is empty); false with fewer than 3 points or when
// the model refuses it.
bool add_polygon_random_colour(qmod::Model* model, std::int32_t count, const float* points,
                               int (*random)() = nullptr);

}  // namespace korv3
