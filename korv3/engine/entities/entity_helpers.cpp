/*
 * Answers small questions about what an entity carries and which chassis it is built on.
 * copy_weapon_list turns a weapon set into salvage entries, and entity_weapon_indices reads weapon
 * numbers back out of that description, filled by mech_state_record for a mech and directly for
 * another live vehicle. The two chassis lookups go through mech_definition. Nothing is kept
 * between calls.
 */
#include "korv3/engine/entities/entity_helpers.h"

#include <algorithm>

#include "korv3/engine/entities/entity_queries.h"
#include "korv3/engine/entities/salvage.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/weapon/weapon.h"

namespace korv3 {

namespace {

// What salvage reads of an ammunition source: its rounds, or -1 once it has
// been marked empty (its empty warning given).
std::int32_t ammo_value(const Ammunition& source) {
    return source.warned != 0 ? -1 : source.rounds;
}

}  // namespace

// Weapons and ammo are appended to while sources start afresh. A bin therefore indexes ammo as
// well as sources only when the caller hands in an empty ammo list, as mech_state_record does.
void copy_weapon_list(const WeaponGroups* set, SalvageMech* list) {
    if (set == nullptr || list == nullptr) return;
    list->has_weapons = 1;
    list->sources.clear();
    const std::size_t slots = std::min(set->weapons.size(), static_cast<std::size_t>(kMaxWeapons));
    for (std::size_t i = 0; i < slots; ++i) {
        const Weapon* weapon = set->weapons[i];
        SalvageWeapon entry;
        if (weapon != nullptr) {
            entry.present = 1;
            entry.weapon = weapon->definition != nullptr ? weapon->weapon_index : -1;
            // The weapon keeps no ammunition variant of its own.
            entry.no_ammo = weapon->is_beam() ? 1 : 0;
            if (weapon->ammo != nullptr) {
                auto& sources = list->sources;
                auto found = std::find(sources.begin(), sources.end(), static_cast<void*>(weapon->ammo));
                if (found == sources.end()) {
                    sources.push_back(weapon->ammo);
                    list->ammo.push_back(ammo_value(*weapon->ammo));
                    // push_back may move the vector's storage and invalidate the iterator, so it
                    // is taken again before the bin is computed. Slots drawing on sources X, Y, X
                    // get bins 0, 1, 0 and two ammo values.
                    found = sources.end() - 1;
                }
                entry.ammo_bin = static_cast<std::int32_t>(found - sources.begin());
            }
        }
        list->weapons.push_back(entry);
    }
}

std::vector<std::int32_t> entity_weapon_indices(void* entity) {
    SalvageMech list;
    if (is_mech(static_cast<const VehicleRecord*>(entity))) {
        mech_state_record(&list, static_cast<const VehicleRecord*>(entity));
    } else if (entity != nullptr && live_entity_test() != nullptr && live_entity_test()(entity)) {
        copy_weapon_list(static_cast<const WeaponGroups*>(static_cast<BasicVehicle*>(entity)->weapons),
                         &list);
    }
    std::vector<std::int32_t> numbers;
    // Empty slots are dropped, so a position in the result is not a slot number; a weapon without
    // a definition still counts, as -1.
    for (const SalvageWeapon& w : list.weapons)
        if (w.present == 1) numbers.push_back(w.weapon);
    return numbers;
}

MechDefinition* vehicle_definition(const VehicleRecord* vehicle) {
    if (vehicle == nullptr || vehicle->data == nullptr) return nullptr;
    return mech_definition(vehicle->data->chassis);
}

std::uint32_t chassis_first_config(std::int32_t chassis, qgame::Unported* engine, ConfigAnswer answer) {
    const MechDefinition* definition = mech_definition(chassis);
    if (definition == nullptr || definition->configs == nullptr || definition->configs->configs.empty() ||
        answer == nullptr)
        return 0;
    return answer(engine, definition->configs->configs.front().get());
}

}  // namespace korv3
