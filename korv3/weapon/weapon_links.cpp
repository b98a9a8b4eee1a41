// The weapon tables and the weapons table, each answering the other.

#include "korv3/weapon/weapon_links.h"

#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/weights.h"
#include "korv3/weapon/weapon_keys.h"

namespace korv3 {
namespace {

// The record handed out is rebuilt on each call (main thread only, used before
// the next lookup).
const WeaponLabRecord* lab_from_keys(const char* key) {
    const WeaponKeys* keys = weapon_keys_by_name(key);
    if (!keys) return nullptr;
    static WeaponLabRecord record;
    record.clan_tons = keys->mass[0].mass;
    record.clan_slots = keys->mass[0].second;
    record.sphere_tons = keys->mass[1].mass;
    record.sphere_slots = keys->mass[1].second;
    record.shot_tons = keys->ammo_reciprocal;
    return &record;
}

std::int32_t index_of(const char* name) {
    return name ? weapon_index(name) : -1;
}

const char* key_of(std::int32_t index) {
    return weapon_valid(index) ? weapon_key(index) : nullptr;
}

}  // namespace

void link_weapon_tables() {
    set_weapon_lab_lookup(&lab_from_keys);
    weapon_key_calls().weapon_index = &index_of;
    weapon_key_calls().weapon_name = &key_of;
}

void unlink_weapon_tables() {
    set_weapon_lab_lookup(nullptr);
    weapon_key_calls().weapon_index = nullptr;
    weapon_key_calls().weapon_name = nullptr;
}

}  // namespace korv3
