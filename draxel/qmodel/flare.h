#pragma once
// Lens flares: the bright points of the frame that flare when the camera sees
// them. Until the flare pass comes, a flare point handed here is let go.
//
// Main thread only.

#include <cstdint>

namespace qmod {

// A bright point at the world point, seen at the screen point, with its
// colour and the sprite's flare data.
void flare_add(const float* world, const float* screen, std::uint16_t colour, const void* flare_data);

}  // namespace qmod
