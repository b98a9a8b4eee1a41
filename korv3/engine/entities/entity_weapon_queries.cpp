// What the AI's fire plans ask of a mech, its weapon set and its weapons:
// the set and its selection, the aim point, the firing, the readiness and
// reload of a weapon, and the torso's aim. Null-safe; main thread only.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/update.h"
#include "draxel/qutil/game_rand.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/engine/entities/entity_queries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/mech/ai_controls.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_groups.h"
#include "korv3/weapon/weapon_keys.h"

namespace korv3 {

namespace {

void zero(float* point) {
    if (point != nullptr) point[0] = point[1] = point[2] = 0.0f;
}

// The world position of a positioned node into the point; false, the point
// untouched, for anything else.
bool node_point(const void* node, float* point) {
    auto* n = static_cast<qcls::Node*>(const_cast<void*>(node));
    float at[3];
    if (n == nullptr || !qcls::is_object3d(n) || qcls::node_world_position(n, at) != 0) return false;
    std::memcpy(point, at, sizeof at);
    return true;
}

int random_number() {
    return game_rand();
}

}  // namespace

WeaponGroups* entity_weapon_set(const VehicleRecord* mech) {
    return mech != nullptr ? mech->weapon_groups : nullptr;
}

Weapon* selected_weapon(const WeaponGroups* set) {
    return set != nullptr ? set->current_weapon() : nullptr;
}

void clear_aim_point(WeaponGroups* set) {
    if (set != nullptr) AimPoint::set(set, nullptr);
}

void set_aim_point(WeaponGroups* set, const float* point) {
    if (set != nullptr && point != nullptr) AimPoint::set(set, point);
}

void fire_for(WeaponGroups* set, float seconds) {
    if (set != nullptr) set->fire_all(seconds);
}

std::int32_t fire_solution(WeaponGroups* set, const ai::Contact* record) {
    if (set == nullptr) return 0;
    auto* owner = static_cast<VehicleRecord*>(set->vehicle != nullptr ? set->vehicle : set->owner);
    const VehicleRecord* mech = owner != nullptr && is_mech(owner) ? owner : nullptr;
    // The brain keeps no values of its own for the choice: every weapon's
    // damage counts as it is, and fire-everything is left to the plan.
    const AiFireTarget values{1.0f, 0.0f};
    const bool ai = mech != nullptr && mech->controls != nullptr && mech->controls->is_ai();
    // The contact keeps the squared distance where the choice wants the
    // distance it compares with the weapons' ranges.
    float distance = 0.0f;
    const float* r = nullptr;
    if (record != nullptr) {
        distance = std::sqrt(std::max(0.0f, record->dist_sq));
        r = &distance;
    }
    const float heat = mech != nullptr ? mech->heat : 0.0f;
    return set->ai_choose(&values, r, ai ? &heat : nullptr, random_number);
}

bool weapon_ready(const Weapon* weapon) {
    if (weapon == nullptr || !weapon->can_fire()) return false;
    const WeaponDefinition* d = weapon->definition;
    return d == nullptr || !d->keys || !(d->keys->ready_time > weapon_player_refs().weapons_clock);
}

float weapon_value(const Weapon* weapon) {
    // The weapon's recharge remaining, the field that stands there, not its
    // definition's fire period: a beam's fire period counts its charge's
    // units a second, and the fire control that keeps a volley going only
    // while now is short of its deadline by this much never pulled a beam's
    // trigger.
    return weapon != nullptr ? weapon->recharge : 0.0f;
}

std::int32_t weapon_call5(const Weapon* weapon, std::int32_t, std::int32_t) {
    return weapon != nullptr ? weapon->rounds() : 0;
}

void weapon_reload(Weapon* weapon) {
    if (weapon == nullptr || weapon->definition == nullptr || !weapon->definition->keys) return;
    WeaponKeys& keys = *weapon->definition->keys;
    keys.ready_time = weapon_player_refs().weapons_clock + keys.fire_time;
}

bool ammo_level(const WeaponGroups* set, float* level) {
    if (set == nullptr) return false;
    if (level != nullptr)
        *level = set->ammo_reciprocal != 0.0f ? set->ammo_reciprocal * set->rounds_damage : 1.0f;
    return true;
}

void mount_position(const Weapon* weapon, float* point) {
    if (point == nullptr) return;
    zero(point);
    if (weapon != nullptr) (void)node_point(weapon->mount_node, point);
}

Weapon* mount_element(const Weapon* weapon) {
    if (weapon == nullptr || weapon->set == nullptr) return nullptr;
    if (weapon->group_index < 0 || weapon->group_index >= kGroupCount) return nullptr;
    return weapon->set->groups[static_cast<std::size_t>(weapon->group_index)].current;
}

float definition_float(const Weapon* weapon) {
    return weapon != nullptr && weapon->definition != nullptr ? weapon->definition->velocity : 0.0f;
}

std::int32_t definition_word(const Weapon* weapon) {
    return weapon != nullptr && weapon->definition != nullptr
               ? static_cast<std::int32_t>(weapon->definition->flags)
               : 0;
}

bool can_aim_at(const VehicleRecord* mech, const float* direction) {
    if (mech == nullptr || mech->torso == nullptr || direction == nullptr) return false;
    return Torso::in_arc(const_cast<VehicleRecord*>(mech), direction, nullptr);
}

bool aimed_within(const VehicleRecord* mech, float limit) {
    return mech != nullptr && mech->torso != nullptr && mech->torso->aim_cosine > limit;
}

bool clamp_aim(VehicleRecord* mech, const float* direction, float* out) {
    if (direction == nullptr || out == nullptr) return false;
    if (mech == nullptr || mech->torso == nullptr) {
        std::copy(direction, direction + 3, out);
        return true;
    }
    const bool inside = mech->torso->clamp_to_arc(direction, out);
    (void)mech->torso->aim_at(out, true);
    return inside;
}

void aim_toward(VehicleRecord* mech, const float* point) {
    if (mech == nullptr || mech->torso == nullptr || point == nullptr) return;
    float from[3] = {0.0f, 0.0f, 0.0f};
    if (!node_point(mech->torso->node, from) && !node_point(mech->root, from)) return;
    float d[3] = {point[0] - from[0], point[1] - from[1], point[2] - from[2]};
    const float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(n > 0.0f)) return;
    for (float& c : d) c /= n;
    Torso::aim_world(mech, d);
}

void center_torso(VehicleRecord* mech, std::int32_t value) {
    if (mech != nullptr && mech->torso != nullptr) mech->torso->centre(value);
}

void reset_centroid(VehicleRecord* mech) {
    if (mech == nullptr) return;
    qcls::Node* torso = mech->torso != nullptr ? mech->torso->node : nullptr;
    mech->centroid_node = torso != nullptr ? torso : mech->root;
}

void centroid_position(const VehicleRecord* mech, float* point) {
    if (point == nullptr) return;
    zero(point);
    if (mech != nullptr) (void)node_point(mech->centroid_node, point);
}

void mech_velocity(const VehicleRecord* mech, float* point) {
    if (point == nullptr) return;
    zero(point);
    if (mech == nullptr || mech->controls == nullptr) return;
    if (mech->motion_state == 1) {
        std::copy(mech->world_velocity, mech->world_velocity + 3, point);
        return;
    }
    const float s = mech->controls->throttle * mech->max_speed;
    for (int i = 0; i < 3; ++i) point[i] = mech->forward[i] * s;
}

void orientation_matrix(const VehicleRecord* mech, float* matrix) {
    if (matrix == nullptr) return;
    static constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float* m = mech != nullptr && mech->transform != nullptr ? mech->transform : kIdentity;
    std::copy(m, m + 9, matrix);
}

float push_y(const VehicleRecord* mech) {
    return mech != nullptr ? mech->push_velocity[1] : 0.0f;
}

float push_z(const VehicleRecord* mech) {
    return mech != nullptr ? mech->push_velocity[2] : 0.0f;
}

void set_push(VehicleRecord* mech, float x, float y, float z) {
    if (mech == nullptr) return;
    mech->push_velocity[0] = x;
    mech->push_velocity[1] = y;
    mech->push_velocity[2] = z;
}

std::uint8_t motion_state(const VehicleRecord* mech) {
    return mech != nullptr ? mech->airborne : 0;
}

float motion_value(const VehicleRecord* mech) {
    return mech != nullptr ? mech->jump_fuel : 0.0f;
}

bool has_damage_marks(const VehicleRecord* mech) {
    return mech != nullptr && (mech->shake > 0.0f || mech->down_timer > 0.0f);
}

}  // namespace korv3
