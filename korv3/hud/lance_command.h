#pragma once
// The player's lance orders: one of thirteen codes from a mech command key or
// from the squad menu, given to the lancemates ticked in an open menu (which
// then closes) or else to the one lancemate the player has selected. Each
// brain takes or refuses its order; every result and every order that
// reaches nobody is logged through the lance order reports. Main thread only.

#include <cstdint>

namespace korv3 {

class MechControls;
class PocketControls;
struct EntityHeader;
struct VehicleRecord;

// The orders that need a target (3, 4, 5, 6, 10, 11) and those that go
// without one (0, 1, 7, 8, 9, 12); code 2 opens or closes the squad menu and
// is in neither set.
inline constexpr std::uint32_t kTargetLanceOrders = 0xC78u;
inline constexpr std::uint32_t kPlainLanceOrders = 0x1383u;

// The controls the mech drives on with after the order: the new squad menu
// controls after opening the menu, the previous controls after closing it,
// otherwise the same controls (none for none).
MechControls* give_lance_order(MechControls* controls, std::int32_t order);
// The mech command handler's squad order entry: the order over the mech's
// controls (none for no mech).
MechControls* mech_lance_order(VehicleRecord* mech, std::int32_t order);

// The order to every lancemate ticked in the menu that has a brain; a target
// order names `target` (a handle), the others the player as each lancemate
// sees it (a lancemate that does not see the player is skipped).
void order_chosen_mates(PocketControls* menu, std::int32_t order, std::uint32_t target, bool target_order);

// Orders 10 and 11 at the menu's marked target: the team of the lowest bit
// of the lancemate's enemy (10) or friend (11) mask, 0x80000008 for an empty
// mask; the target's friends are that team without bit 0, its enemies
// everything else but bit 0.
std::uint32_t lance_team_of(std::uint32_t mask);
void move_to_lance_team(EntityHeader& target, std::uint32_t lancemate_mask);

}  // namespace korv3
