#pragma once
// Questions the hooks ask of a mech or of the entities the sensors list: the
// figures of a mech for the launch report, and the strength of an entity's
// shadow by its distance from the player's mech. Null-safe; main thread only.

#include <cstdint>

namespace korv3 {

struct VehicleRecord;
class MechConfig;

// A mech's figures, in the old record's order.
struct MechSnapshot {
    // The caller sets -1 before the call.
    std::int32_t chassis_index = -1;
    // Body parts present with a scene node: the seven main parts and their
    // hands, lower legs and feet.
    std::int32_t parts = 0;
    std::int32_t weapons = 0;
    std::int32_t heat_sinks = 0;
    float height = 0.0f;
    float top_speed = 0.0f;
    MechConfig* config = nullptr;
};

// Fills the record for a registered mech and answers true; anything else
// answers false and leaves the record as it was.
bool mech_snapshot(const VehicleRecord* entity, MechSnapshot* out);

// The shadow strength of an entity at squared distance d2 from the player's
// mech: 1.0 up to 2500, falling linearly to 0 at 10000 and beyond.
float shadow_strength(float d2);

}  // namespace korv3
