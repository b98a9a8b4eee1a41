#pragma once
// How much anisotropic filtering the 3D textures get: the level the detail
// settings ask for, and the level a device is given when filtering at that
// level costs it far more than plain filtering does (a software rasteriser
// spends seconds on a frame with a mech close to the camera at 8). Pure
// functions: nothing here touches the GPU.

#include <cstdint>
#include <vector>

namespace sdlfe {

// The levels the renderer measures and chooses among, lowest first; 1 is
// plain trilinear filtering.
inline constexpr float kFilteringLevels[] = {1.0f, 2.0f, 4.0f, 8.0f};

// A frame is allowed to take this many times the level-1 frame.
inline constexpr double kFilteringCostLimit = 4.0;

// The anisotropy a texture level of the detail settings asks for: the small
// textures (6) 2, the medium ones (5) 4, the large ones and the largest the
// memory takes (3 and 0, any other level) 8.
float filtering_for_texture_level(std::int32_t texture_level);

// The time one probe frame took at a level.
struct FilteringCost {
    float level = 1.0f;
    double ms = 0.0;
};

// The level taken for `wanted`: the highest level of the costs at most
// `wanted` whose frame takes at most kFilteringCostLimit times the level-1
// frame. A level the costs do not hold is not taken (a probe stops at the
// first level past the limit); without a level-1 cost, or with `wanted` at 1
// or below, `wanted` itself.
float filtering_level_taken(float wanted, const std::vector<FilteringCost>& costs);

}  // namespace sdlfe
