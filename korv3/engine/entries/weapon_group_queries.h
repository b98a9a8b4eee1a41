#pragma once
// Questions about a vehicle's five weapon groups (numbered 0 to 4), asked by
// the session's network soak test to print the weapons' state and by the
// player hooks. Each answers its neutral value for a null vehicle, a vehicle
// without weapon groups or a group number outside 0 to 4.

#include <cstdint>
#include <string>

namespace qcls {
struct Node;
}

namespace korv3 {

struct VehicleRecord;

// The vehicle's scene node (null).
qcls::Node* vehicle_node(const VehicleRecord* vehicle);
// The definition names of the group's weapons, separated by single blanks,
// "?" for a weapon without a definition (empty).
std::string group_weapon_names(const VehicleRecord* vehicle, std::int32_t group);
// The sum of the group's weapons' remaining rounds (0).
std::int32_t group_ammo_total(const VehicleRecord* vehicle, std::int32_t group);
// The smallest charge of the group's weapons, at most 1.0 (1.0).
float group_min_charge(const VehicleRecord* vehicle, std::int32_t group);
// The state of a group's first weapon as the soak test prints it. Zero
// where the weapon gives nothing (no lock target, no aim).
struct GroupStatus {
    // The weapon's number in the weapon table (its kind), as a byte.
    std::uint8_t kind = 0;
    // 1 while the weapon holds a lock target.
    std::uint8_t has_target = 0;
    // The groups' trigger bytes: pressed this frame, held from the last.
    std::uint8_t trigger_pressed = 0;
    std::uint8_t trigger_held = 0;
    // The groups' fire mode (chain, single, group).
    std::int32_t fire_mode = 0;
    // The weapon's charge, 0 to 1.
    float charge = 0.0F;
    // The lock target's point, and the groups' aim point while it is valid.
    float target_point[3] = {0.0F, 0.0F, 0.0F};
    float aim_point[3] = {0.0F, 0.0F, 0.0F};
    std::uint8_t spare[4] = {};
};
static_assert(sizeof(GroupStatus) == 40, "the status record is 40 bytes");
// Fills the record for the group's first weapon when that weapon is usable
// (it has a definition and is not switched off) and answers true; false (the
// record untouched) otherwise.
bool group_status(const VehicleRecord* vehicle, std::int32_t group, GroupStatus* out);
// Selects the group (false).
bool group_select(VehicleRecord* vehicle, std::int32_t group);
// The selected group (-1).
std::int32_t group_current(const VehicleRecord* vehicle);
// Selects the first group, from 0 to 4, that holds a weapon with rounds left
// and answers its number; -1 when none does or its selection fails.
std::int32_t group_first_loaded(VehicleRecord* vehicle);

}  // namespace korv3
