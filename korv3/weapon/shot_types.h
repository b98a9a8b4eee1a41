#pragma once
// The records that the shot pool, the flight, the hits and the weapons share:
// the shot, the intersection queries' hit list, the hit-callback block and the
// small records that cross the projectile and shot call tables.

#include <cstdint>

#include "draxel/qclass/cls_di.h"
#include "korv3/calls/call_tables.h"

namespace korv3 {

struct WeaponDefinition;

// One hit of an intersection query: the intersection database's own record,
// so that the call tables hand hits over unchanged. Its `material` is what
// the shot table's surface_kind reads (kind 1 is water).
using HitRecord = qcls::DiHit;
// What the impact hooks of the weapon keys are given.
using ShotHit = HitRecord;

inline constexpr int kMaxHits = qcls::kDiMaxHits;

// The result of every query the shots make. After the nearest-hit query
// `count` is the nearest's index and `hit_total` the number of hits; after
// the all-hits and sphere queries `count` is the number of hits.
using HitList = qcls::DiResults;

// The ground probe's answer: found (1) and the ground's hit record.
struct GroundRecord {
    std::uint8_t found = 0;
    HitRecord hit;
};

// Where an animation plays: a point, a rotation (pitch, yaw, roll) and a
// further vector the shot code leaves 0.
struct Placement {
    float point[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
    float extra[3] = {0, 0, 0};
};

// How a scene object takes weapon damage (entry 0) and collision damage
// (entry 1). Shared by the node it was set on and the descendants that took it
// over.
using WeaponsHitCallback = std::int32_t (*)(void* owner, WeaponDefinition* definition, HitRecord* hit,
                                            float damage);
using CollideCallback = void (*)(void* owner, float damage);
struct HitBlock {
    void* weapons_owner = nullptr;
    WeaponsHitCallback weapons_callback = nullptr;
    void* collide_owner = nullptr;
    CollideCallback collide_callback = nullptr;
};

using ShotStepCallback = void (*)(Shot* shot, void* context);

// One pool record.
struct Shot {
    Shot* next = nullptr;   // the free list or its definition's live list
    void* owner = nullptr;  // the firing object's node; none for ownerless explosions
    std::uint32_t zone = 0; // a low byte of 4: the zone value current when the update began
    void* node = nullptr;
    void* flyout_animation = nullptr;
    void* attached_animation = nullptr;
    void* model_animation = nullptr;
    void* model_copy = nullptr;
    std::int32_t state = 0;  // 1 moving, 2 at rest, 0 finished
    float spawn_point[3] = {0, 0, 0};
    float base_velocity[3] = {0, 0, 0};
    float direction[3] = {0, 0, 1};
    float position[3] = {0, 0, 0};
    float end_position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    void* target_object = nullptr;
    const float* target_point = nullptr;
    const float* target_velocity = nullptr;
    std::int32_t spawn_listed = 0;
    std::int32_t spawn_stamp = 0;
    HitList spawn_list;
    std::int32_t next_entry = 0;
    float homing_timer = 0;
    float speed = 0;
    float top_speed = 0;
    float wobble_velocity[3] = {0, 0, 0};
    float wobble_offset[3] = {0, 0, 0};
    float distance_flown = 0;
    float age = 0;
    float flyout_health = -1.0f;
    float damage_scale = 1.0f;
    float turn_multiplier = 1.0f;
    std::int32_t ground_following = 0;
    ShotStepCallback step_callback = nullptr;
    void* step_context = nullptr;
};

}  // namespace korv3
