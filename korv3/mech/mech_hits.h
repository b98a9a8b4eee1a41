#pragma once
// What happens to a mech's body when it is hit: the game-wide damage rules,
// the hit body every part runs, critical hits, limping and knock-downs, the
// damage factor, the mech's death and the wreck list that lets dead mechs
// linger and fade. Main thread only.

#include <cstdint>
#include <vector>

namespace qcls {
struct Node;
}

namespace korv3 {

struct VehicleRecord;
class MechPart;
class Torso;

// The game-wide damage rules, chosen at each mission start from one option
// byte; the friendly factor is the options block's float.
struct DamageRules {
    float damage_scale = 0.0062f;
    float leg_factor = 1.0f;
    float limp_threshold = 0.3f;
    float friendly_factor = 1.0f;
};
DamageRules& damage_rules();
void set_damage_rules(std::uint8_t option);

// The draw every hit rule takes: 0..32767. Empty: the game's generator.
using HitDraw = int (*)();
void set_hit_draw(HitDraw draw);
// One draw divided by 32767 (single precision).
float hit_draw();

// What the shot code hands a part's `on_hit`: the shot's flags (bit 1: no
// criticals) and its weapon's impulse strength; and the hit record, the
// shot's two ends.
struct PartShot {
    std::uint32_t flags = 0;
    float impulse_strength = 0.0f;
    // The weapon's hit feedback for the player's HUD: its strength (none
    // unless above 0) and its peak.
    float feedback = 0.0f;
    float feedback_peak = 0.0f;
};
struct PartHitLine {
    float ends[2][3] = {};
};

// Plays a cockpit sound for the player (nothing without a player of sounds).
void cockpit_sound(std::int32_t sound);

// The critical kind a draw gives (compared in double precision): -1 none.
std::int32_t critical_kind(float draw);
// The chance that a hit on a leg of structure s starts a limp, b the
// vehicle's bias (0.35 for the player's vehicle, 1.0 else).
float limp_chance(float s, float b);

// The common hit body.
void part_hit(MechPart& part, const PartShot* shot, const PartHitLine* hit, float damage, const float* impulse);

// The torso face a line through a and b enters, for a footprint of half
// width w and half depth h placed by the 4x3 matrix (null: identity); the
// side parts' structure decides whether an outer face counts.
std::int32_t hit_section(float w, float h, const float* matrix, const float* a, const float* b,
                         bool left_alive, bool right_alive);

// The wreck class and the death action of a torso's death (class 1 and
// action 0 for variant 1 or chassis 7: no action); flips the toggle for the
// alternating actions 7 and 8.
struct DeathChoice {
    std::int32_t wreck_class = 0;
    std::int32_t action = 0;
};
DeathChoice death_choice(VehicleRecord& vehicle, std::int32_t variant);

// A blown-off limb's launch: side -1 for the left arm and thigh, +1 else;
// the rotation is the part node's world 3x3; out = 0.75 world velocity +
// 20 (d + (0, 0.1, 0)) with d the side turned by the rotation.
void blow_off_velocity(float side, const float* rotation, const float* world_velocity, float* out);

// The wreck list: dead vehicles whose wrecks still run, in the order added.
const std::vector<VehicleRecord*>& wreck_list();
void wreck_list_add(VehicleRecord* vehicle);
void wreck_list_update(float step);
// Drops a vehicle's link (nothing when it is not listed).
void wreck_list_remove(VehicleRecord* vehicle);
void wreck_list_clear();

// A node's world matrix (three axes, then the place): its cache, or its world
// place unturned when the cache is stale; the identity without an object node.
void world_matrix_of(qcls::Node* n, float* out);

}  // namespace korv3
