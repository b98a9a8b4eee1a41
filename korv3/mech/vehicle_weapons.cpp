// The vehicle record's weapon groups, kept apart from the definition code:
// the weapon module's header and the definition's share a record name.

#include "korv3/calls/call_tables.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_groups.h"

namespace korv3 {

WeaponGroups* vehicle_weapon_groups_new(VehicleRecord* vehicle) {
    auto* groups = new WeaponGroups(vehicle);
    groups->vehicle = vehicle;
    return groups;
}

void vehicle_weapon_groups_free(WeaponGroups* groups) {
    if (groups == nullptr) return;
    PartReleaseCalls& calls = part_release_calls();
    for (Weapon* w : groups->weapons) {
        if (calls.weapon_back) calls.weapon_back(w);
        delete w;
    }
    groups->weapons.clear();
    if (calls.weapon_back) calls.weapon_back(groups);
    delete groups;
}

bool vehicle_beam_busy(const WeaponGroups* groups) {
    if (groups == nullptr) return false;
    for (const Weapon* w : groups->weapons)
        if (w != nullptr && w->beam_on()) return true;
    return false;
}

void vehicle_aim_point_set(WeaponGroups* groups, const float* point) {
    if (groups == nullptr) return;
    AimPoint::set(groups, point);
}

}  // namespace korv3
