#pragma once
// Craters and quicksand at a shot's hit: a mark record from the decal
// client's defaults, shaped by the weapon's crater values, built through the
// projectile call table's decal entries. Only nodes that may be modified
// (node flag 0x10000) take a mark.

#include <cstdint>

#include "korv3/weapon/shot.h"

namespace korv3 {

inline constexpr std::uint32_t kNodeCanModify = 0x10000;

// True when the crater was made.
bool make_crater(WeaponDefinition* definition, HitRecord* hit, std::int32_t kind, Shot* shot);
void make_quicksand(WeaponDefinition* definition, HitRecord* hit, std::int32_t kind, Shot* shot);

}  // namespace korv3
