/*
 * Answers questions about a vehicle's weapon groups and changes the selection, keeping no state of
 * its own. A function that takes a group number first resolves it through one checked lookup, and
 * a null from there becomes that function's neutral answer. The summaries then fold over the
 * group's weapons with a shared walk, while the status record reads the first slot alone.
 * Selection goes through the vehicle's own group set.
 */
#include "korv3/engine/entries/weapon_group_queries.h"

#include <algorithm>

#include "korv3/mech/vehicle_record.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_groups.h"

namespace korv3 {
namespace {

// The group of the vehicle's weapon groups; null for a vehicle without groups
// or a number outside 0 to 4.
const WeaponGroup* group_of(const VehicleRecord* vehicle, std::int32_t group) {
    if (vehicle == nullptr || vehicle->weapon_groups == nullptr || group < 0 || group >= kGroupCount)
        return nullptr;
    return &vehicle->weapon_groups->groups[static_cast<std::size_t>(group)];
}

// The weapon itself must not be null. One without an ammo record counts as 0 rounds, so it adds
// nothing to a total and never makes a group loaded.
std::int32_t rounds_left(const Weapon* weapon) {
    return weapon->ammo != nullptr ? weapon->ammo->rounds : 0;
}

template <class Visit>
void each_weapon(const WeaponGroup& g, Visit visit) {
    // The second bound holds even when count exceeds kMaxWeapons; a count of 0 or less visits
    // nothing.
    for (std::int32_t i = 0; i < g.count && i < kMaxWeapons; ++i) {
        // An empty slot is skipped without ending the walk, so weapons after it are still visited.
        if (const Weapon* w = g.weapons[static_cast<std::size_t>(i)]; w != nullptr) visit(*w);
    }
}

}  // namespace

qcls::Node* vehicle_node(const VehicleRecord* vehicle) {
    return vehicle != nullptr ? vehicle->root : nullptr;
}

std::string group_weapon_names(const VehicleRecord* vehicle, std::int32_t group) {
    const WeaponGroup* g = group_of(vehicle, group);
    std::string names;
    if (g == nullptr) return names;
    each_weapon(*g, [&names](const Weapon& w) {
        if (!names.empty()) names += ' ';
        const char* name = w.definition != nullptr ? w.definition->key : nullptr;
        names += name != nullptr ? name : "?";
    });
    return names;
}

std::int32_t group_ammo_total(const VehicleRecord* vehicle, std::int32_t group) {
    const WeaponGroup* g = group_of(vehicle, group);
    std::int32_t total = 0;
    if (g != nullptr) each_weapon(*g, [&total](const Weapon& w) { total += rounds_left(&w); });
    return total;
}

float group_min_charge(const VehicleRecord* vehicle, std::int32_t group) {
    const WeaponGroup* g = group_of(vehicle, group);
    // Starting at 1.0 caps the result: readiness 0.7 and 0.4 give 0.4, and an empty group gives
    // 1.0.
    float charge = 1.0F;
    if (g != nullptr)
        each_weapon(*g, [&charge](const Weapon& w) { charge = std::min(charge, w.readiness()); });
    return charge;
}

bool group_status(const VehicleRecord* vehicle, std::int32_t group, GroupStatus* out) {
    const WeaponGroup* g = group_of(vehicle, group);
    if (g == nullptr || out == nullptr || g->count < 1) return false;
    const Weapon* w = g->weapons[0];
    if (w == nullptr || w->definition == nullptr || w->enabled == 0) return false;
    // A non-null group proves that the vehicle and its weapon_groups are non-null.
    const WeaponGroups& set = *vehicle->weapon_groups;
    GroupStatus s;
    s.kind = static_cast<std::uint8_t>(w->weapon_index);
    s.has_target = w->lock.target != nullptr ? 1 : 0;
    s.trigger_pressed = set.trigger_pressed;
    s.trigger_held = set.trigger_held;
    s.fire_mode = set.fire_mode;
    s.charge = w->readiness();
    // The point is tested apart from the target, so has_target can be 1 while target_point stays
    // zero.
    if (w->lock.point != nullptr) std::copy_n(w->lock.point, 3, s.target_point);
    if (set.aim.valid != 0) std::copy_n(set.aim.position, 3, s.aim_point);
    *out = s;
    return true;
}

bool group_select(VehicleRecord* vehicle, std::int32_t group) {
    if (group_of(vehicle, group) == nullptr) return false;
    return vehicle->weapon_groups->select(group);
}

std::int32_t group_current(const VehicleRecord* vehicle) {
    return vehicle != nullptr && vehicle->weapon_groups != nullptr ? vehicle->weapon_groups->selected : -1;
}

std::int32_t group_first_loaded(VehicleRecord* vehicle) {
    for (std::int32_t group = 0; group < kGroupCount; ++group) {
        const WeaponGroup* g = group_of(vehicle, group);
        // The number is in range here, so null means no vehicle or no groups, and no later number
        // could succeed.
        if (g == nullptr) return -1;
        bool loaded = false;
        each_weapon(*g, [&loaded](const Weapon& w) { loaded = loaded || rounds_left(&w) > 0; });
        // The first loaded group decides: with 1 and 3 loaded, a refused selection of 1 answers -1
        // and 3 is not tried.
        if (loaded) return vehicle->weapon_groups->select(group) ? group : -1;
    }
    return -1;
}

}  // namespace korv3
