/*
 * Condenses a mech's record into a few figures and turns a squared distance into a shadow
 * strength, keeping no state between calls.
 */
#include "korv3/engine/entity_queries.h"

#include "korv3/engine/vehicle_life.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/weapon/weapon_groups.h"

namespace korv3 {

namespace {

// The hip and the part types of the torso, arms, legs, head, hands, lower
// legs and feet.
constexpr std::int32_t kCountedPartTypes[] = {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14};

// A part without a scene node counts as missing.
bool present(const MechPart* part) {
    return part != nullptr && part->node != nullptr;
}

}  // namespace

bool mech_snapshot(const VehicleRecord* entity, MechSnapshot* out) {
    if (out == nullptr || !is_mech(entity)) return false;
    MechSnapshot s = *out;
    s.chassis_index = entity->data != nullptr ? entity->data->chassis : -1;
    // The hip has its own pointer and the loop adds the twelve listed types, so the count runs
    // from 0 to 13.
    s.parts = present(entity->hip) ? 1 : 0;
    for (const std::int32_t type : kCountedPartTypes)
        if (present(entity->part(type))) ++s.parts;
    s.weapons = entity->weapon_groups != nullptr
                    ? static_cast<std::int32_t>(entity->weapon_groups->weapons.size())
                    : 0;
    s.heat_sinks = entity->heat_sinks;
    s.height = entity->block.height;
    s.top_speed = entity->max_speed;
    s.config = entity->config;
    *out = s;
    return true;
}

float shadow_strength(float d2) {
    if (d2 >= 10000.0f) return 0.0f;
    // Both ends meet the constant branches without a jump. At distance 75, d2 is 5625 and the
    // strength 4375 / 7500, about 0.58.
    if (d2 > 2500.0f) return (10000.0f - d2) / 7500.0f;
    return 1.0f;
}

}  // namespace korv3
