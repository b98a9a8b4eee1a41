#pragma once
// The model strip builder: in hardware mode the mech library's models are
// rewritten into longer triangle strips as they are loaded. Pairs of polygons
// that share an edge, face the same way across it and agree along it (normal,
// colour, texture coordinates up to whole repeats) are joined into one strip
// until no pair is left. The model draws the same triangles with the same
// winding afterwards, except that a quad is split along the diagonal its strip
// order gives.
//
// Main thread only.

#include <cstdint>

#include "draxel/qmodel/model.h"

namespace qmod {

// The hardware 3D switch byte: 0 at start; the facade's hardware-mode call
// sets it, and only the mech library reader reads it.
std::uint8_t* hardware_3d_switch();

// Joined strips hold at most min(strip_limit, 64) vertices; plain polygons of
// more than polygon_limit vertices are not entered. Only Default models.
void model_build_strips(Model* model, std::int32_t strip_limit, std::int32_t polygon_limit);

// What the mech library's reader has done to each model it loads: the strip
// builder, only while the hardware 3D switch is 1.
void model_build_strips_in_hardware(Model* model, std::int32_t strip_limit, std::int32_t polygon_limit);

// Reorders a plain polygon into strip order starting at its edge {a, b}.
void polygon_to_strip(Model* model, std::int32_t polygon, std::uint32_t a, std::uint32_t b);
void strip_swap_pairs(Model* model, std::int32_t polygon);
void strip_reverse(Model* model, std::int32_t polygon);
// Appends the strip first + second (second's first two vertices are first's
// last two) as a new polygon.
void strip_join(Model* model, std::int32_t first, std::int32_t second);

}  // namespace qmod
