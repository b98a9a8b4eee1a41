#pragma once
// The mechs' hit handler, which the weapon table's mech hit reaches through
// mech_take_hit_handler: a hit gives the mech its attacker, NARC timer,
// knock-back, heat and hit notice, and passes the damage to the part that was
// hit; a hit on no part spreads it over the body, unless it came from the
// mech itself or from a node of no vehicle. Main thread only.

#include <cstdint>

#include "korv3/engine/entries/entry_services.h"

namespace korv3 {

// What the hit reads of the game's settings besides the mechs' damage rules
// (whose detail constant scales a body hit): the heat factor of beam weapons
// and the player's damage factor from the options. The defaults until those
// settings reach here.
struct MechHitRules {
    float beam_heat_factor = 1.0f;
    float player_damage_factor = 1.0f;
};
MechHitRules& mech_hit_rules();

// The game text that names the weapon whose hits the mech keeps a flag of.
inline constexpr std::int32_t kNamedWeaponText = 773;

// The handler; 0 for a mech that is down, destroyed (state 10) or not alive,
// else the hit part's answer (0 without one).
std::int32_t take_hit_on_mech(VehicleRecord* mech, WeaponDefinition* weapon, const MechHitLocation& hit,
                              float damage);

}  // namespace korv3
