#pragma once
// Joins the weapon tables to the loaded weapons table: the lab's weapon
// values come from each weapon's keys record (its MASS pairs and tons per
// shot), and the weapon keys learn a weapon's index and key from the tables.
// The start-up calls it once; the weapons module keeps working with the slots
// empty (neutral answers) until then.

namespace korv3 {

void link_weapon_tables();
// Empties both slots again.
void unlink_weapon_tables();

}  // namespace korv3
