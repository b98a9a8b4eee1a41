#pragma once
// The weapon file "weapons.qrd": every weapon's definition, found by name by the
// weapon, shot, turret and HUD code; the shot pool sized from what was read;
// and the per-step weapon tick node. The weapon keys (weapon_keys.h) hang one
// more record on each definition.
//
// Definitions live in one contiguous array that a load, an unload or the
// weapons reset replaces; a holder of a definition pointer compares
// `weapons_generation()` with the value it saw when it took the pointer.
// Everything here runs on the main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korv3/weapon/shot_types.h"

namespace qrdr {
struct Node;
}

namespace korv3 {

struct WeaponKeys;
struct WeaponDefinition;
struct Beam;

// One block of crater defaults (the decal client's layout): the number of rim
// points, the depth and the radius, then the values this module only copies.
struct CraterBlock {
    std::int32_t points = 0;
    float depth = 0;
    float radius = 0;
    std::int32_t rest[9] = {};
};

// The least values of a crater and their spans (greatest minus least).
struct CraterShape {
    CraterBlock base;
    CraterBlock span;
};

// One effect block of a definition ("FIRE", "FLYOUT", an impact kind).
struct WeaponEffect {
    std::uint32_t flags = 0;  // 0x1 random rotation, 0x2 the animation's second value
    void* animation = nullptr;
    void* running = nullptr;  // run-time slot of the beam code
    void* attached_animation = nullptr;
    void* model_animation = nullptr;
    void* surface_animation = nullptr;
    void* min_range_animation = nullptr;
    std::int32_t effect_index = 0;
    void* model = nullptr;
    std::int32_t sound_count = 0;  // above four stands for four
    void* sounds[4] = {};
    std::int32_t bounce_sound_count = 0;
    void* bounce_sounds[4] = {};
    std::int32_t runtime_value = 0;
};

// An impact filter answers a 32-bit set of impact suppressions.
using ImpactFilter = std::uint32_t (*)(WeaponDefinition* definition, ShotHit* hit, Shot* shot);

// Definition flags.
inline constexpr std::uint32_t kWeaponBounces = 0x1;
inline constexpr std::uint32_t kWeaponBeam = 0x2;
inline constexpr std::uint32_t kWeaponTimedDamage = 0x4;
inline constexpr std::uint32_t kWeaponFlyoutHealth = 0x8;
inline constexpr std::uint32_t kWeaponCrater = 0x10;
inline constexpr std::uint32_t kWeaponImpactHeat = 0x40;
inline constexpr std::uint32_t kWeaponExpires = 0x80;
inline constexpr std::uint32_t kWeaponFixedRotate = 0x100;
inline constexpr std::uint32_t kWeaponModelFailed = 0x200;
inline constexpr std::uint32_t kWeaponImpactFreeze = 0x400;
inline constexpr std::uint32_t kWeaponInstant = 0x800;
inline constexpr std::uint32_t kWeaponDesignator = 0x1000;
inline constexpr std::uint32_t kWeaponCatchesFire = 0x2000;
inline constexpr std::uint32_t kWeaponMine = 0x4000;
inline constexpr std::uint32_t kWeaponLockOn = 0x8000;
inline constexpr std::uint32_t kWeaponLockOnLead = 0x10000;
inline constexpr std::uint32_t kWeaponMultiTarget = 0x20000;
inline constexpr std::uint32_t kWeaponQuicksand = 0x40000;
inline constexpr std::uint32_t kWeaponReload = 0x80000;
inline constexpr std::uint32_t kWeaponRemoteDetonate = 0x100000;
inline constexpr std::uint32_t kWeaponTetherGuided = 0x200000;
inline constexpr std::uint32_t kWeaponImpactValues = 0x400000;
inline constexpr std::uint32_t kWeaponAnimationAlways = 0x800000;
inline constexpr std::uint32_t kWeaponRelativeSpeed = 0x1000000;
inline constexpr std::uint32_t kWeaponDetonateAtRange = 0x2000000;
inline constexpr std::uint32_t kWeaponHitOwner = 0x4000000;
inline constexpr std::uint32_t kWeaponRandomDeviation = 0x8000000;
inline constexpr std::uint32_t kWeaponShowOnRadar = 0x10000000;
inline constexpr std::uint32_t kWeaponDetonateOnWater = 0x40000000;
inline constexpr std::uint32_t kWeaponRangeMinimum = 0x80000000;

struct WeaponDefinition {
    WeaponDefinition();
    ~WeaponDefinition();
    WeaponDefinition(WeaponDefinition&&) noexcept;
    WeaponDefinition& operator=(WeaponDefinition&&) noexcept;

    const char* key = nullptr;           // borrowed from the file's node tree
    const char* display_name = nullptr;  // borrowed: "NAME", else the key
    std::optional<std::string> description;
    std::optional<std::string> military_name;
    std::int16_t index = 0;
    float fire_period = 0;
    float ammo_limit = 50.0f;
    float range = 500.0f;
    float range_squared = 0;  // the default range's square is not filled in
    float minimum_range[2] = {0, 0};
    float velocity = 120.0f;
    float turn_rate = 0.16f;
    float pitch_rate = 0.16f;
    float acceleration = 0;
    float impact_proximity = 0;
    float impact_proximity_squared = 0;
    float detonation_distance_squared = 0;
    float damage = 0.1f;
    float gravity = 0;
    float lock_on_time = 0;
    float turn_suspend_time = 0;
    float beam_energy = 0;
    float pulse_b = 0;
    float pulse_c = 0;
    float pulse_rate = 0;
    float damage_at_max_range = 0;
    std::uint32_t flags = kWeaponDetonateOnWater;
    float lead_start = 0;
    float lead_full = 0;
    float lead_reciprocal = 0;
    // Run-time fields of the shot and beam code.
    Shot* live_list = nullptr;   // newest first
    Beam* live_beams = nullptr;  // the beams in use, newest first
    float height_above_ground = 0;
    void* spare_flyouts = nullptr;  // spare flyout model copies, linked through their link field
    // What the next spawn does at the muzzle: the "FIRE" sound index and the
    // muzzle animation choice (-1 none), the node to attach the muzzle
    // animation to with its placement, and the "FLYOUT" skip switch (-1 skips).
    std::int32_t fire_sound_choice = 0;
    std::int32_t fire_animation_choice = 0;
    void* fire_attach_node = nullptr;
    bool fire_attach_placed = false;
    Placement fire_attach;
    std::int32_t flyout_skip = 0;
    // The flyout model is turned to the shot's direction at the spawn: set by
    // the reader for a flyout model of a "FIXED_ROTATE" weapon.
    bool flyout_turns = false;
    float flyout_health = -1.0f;
    WeaponEffect fire;
    WeaponEffect flyout;
    std::vector<WeaponEffect> impacts;  // one per material kind
    std::int32_t damage_animation_count = 0;
    struct DamageAnimation {
        float threshold = 0;
        void* animation = nullptr;
    } damage_animations[4];
    void* destroy_animation = nullptr;
    void* kill_animation = nullptr;
    std::int32_t impact_type = 0;
    CraterShape crater;
    std::int32_t impact_values[5] = {};
    std::int32_t impact_sixth = 0;
    float ballistic_apex = 0;
    ImpactFilter impact_filter = nullptr;
    std::unique_ptr<WeaponKeys> keys;  // made by the keys reader
};

}  // namespace korv3

#define KV3_CALL_ENTRY(SLOT, NAME, R, PARAMS) R(*NAME) PARAMS = nullptr;
#define KV3_CALL_SLOT(SLOT) ::korv3::UntypedCall slot_##SLOT = nullptr;
#define KV3_CALL_VALUE(SLOT, NAME, T) T NAME = 0;

namespace korv3 {

struct WeaponFileCalls {
#include "korv3/weapon/weapon_file_calls.def"
};

// The one table; the mission hooks fill it, tests put fakes in it.
WeaponFileCalls& weapon_file_calls();

// The weapons module's state.
struct WeaponsState {
    void* engine_item = nullptr;
    std::int32_t value = 0;  // the load's third argument
    qrdr::Node* tree = nullptr;  // owned
    void* lock_on_warning = nullptr;
    void* no_ammo_warning = nullptr;
    void* trigger_inactive = nullptr;
    void* weapon_inactive = nullptr;
    float largest_crater_radius = 30.0f;
    std::vector<WeaponDefinition> definitions;
    std::vector<Shot> shots;
    Shot* free_shots = nullptr;
    void* tick_node = nullptr;
    void* world_root = nullptr;
    // The watched object's hit count of the projectile state: what the
    // "WeaponData" save entry holds.
    std::int32_t hit_count = 0;
    // Grows by one each time the definitions array is replaced or emptied.
    std::uint64_t generation = 0;
};

WeaponsState& weapons_state();
std::uint64_t weapons_generation();

// The material kinds, in the material table's order: one impact effect each.
// Until the model module provides the table, it is given here (empty at start).
void set_weapon_material_kinds(std::vector<std::string> kinds);
const std::vector<std::string>& weapon_material_kinds();

// Reads the weapon key block of one definition and stores the record in it.
using WeaponKeysReader = WeaponKeys* (*)(qrdr::Node* key_block, WeaponDefinition* definition);
// Called with each definition before an unload frees it.
using WeaponRelease = void (*)(WeaponDefinition* definition);

// 0 on success, -1 with one report on failure.
std::int32_t weapon_file_load(void* engine_item, const char* entry, std::int32_t value,
                              WeaponKeysReader keys_reader);
void weapon_file_unload(WeaponRelease release, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0);

void read_weapon_effect(const qrdr::Node* node, WeaponEffect* effect, const char* key);
void read_crater_shape(WeaponDefinition* definition, const qrdr::Node* node);

// The intersection database's options (first hit, excluded flags, still
// nodes only, model moving floor), which game modules set around a query.
using ShadeRequest = qcls::DiOptions;
ShadeRequest& shade_request();

// The definition whose key is `name` (linear search), or null.
WeaponDefinition* weapon_definition_by_name(const char* name);

// The most shot records one definition adds to the pool, and the most in all.
inline constexpr std::int64_t kMaxShotsPerWeapon = 4096;
inline constexpr std::int64_t kMaxShots = 65536;

// One definition's share of the pool: trunc(range / velocity / fire period) + 1.
std::int64_t weapon_shot_share(const WeaponDefinition& definition);

// Bit-halving square root used for gravity weapons and the burst hook.
float bit_halving_sqrt(float x);

}  // namespace korv3
