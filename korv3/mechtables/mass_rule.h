#pragma once
// The mech lab's mass rule, the one place it is written: a loadout's parts,
// how armour fitted as equipment joins, the whole mass and whether a chassis
// carries it. The lab's configurations and the stock tables read from the
// player's archive both weigh their loadouts here.

#include <cstdint>

namespace korv3 {

// A loadout's tons by part, as the lab sums them: 0 engine, 1 heat sinks
// beyond the engine's ten, 2 jump jets, 3 structure (left 0: it follows the
// chassis's tonnage, see structure_mass), 4 armour, 5 weapons, 6 ammunition,
// 7 other equipment.
struct LoadoutMass {
    double part[8] = {};
    bool endo_steel = false;
    std::int32_t engine_rating = 200;
};

// A tenth of the chassis's tons; with Endo-Steel half that, rounded to half tons.
double structure_mass(float chassis_tons, bool endo_steel);

// The whole: the parts summed in single precision (the structure from the
// chassis's tons), the cockpit's 3 tons, the gyro (a hundredth of the rating,
// rounded up); chassis 9 half a ton less.
double loadout_mass(const LoadoutMass& loadout, float chassis_tons, std::int32_t chassis);

// The lab takes any loadout on chassis 7, whatever it weighs.
bool chassis_takes_any_loadout(std::int32_t chassis);

// A whole mass the chassis carries: at most 0.24 tons over its tonnage.
bool mass_within(double mass, float chassis_tons);

// Armour fitted as equipment (type 1 standard, 2 ferro-fibrous) joins an
// armour item already fitted when the types are equal and the variants agree
// (standard armour's variant is always 3, which agrees with any); the item
// then counts one half ton more.
std::int32_t armour_item_variant(std::int32_t type, std::int32_t tech);
bool armour_joins(std::int32_t item_type, std::int32_t item_variant, std::int32_t type, std::int32_t variant);

}  // namespace korv3
