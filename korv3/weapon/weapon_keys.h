#pragma once
// The weapon keys: what the mounted weapon, the HUD, the mech code and the
// salvage and restock code read from a weapon's key block besides its flight
// and impact values (heat, radar, salvo, burst, mass, ammunition, recoil, beam
// times, airstrike, sounds), the impact hooks of salvo, burst and airstrike
// weapons, the ammunition step, the readiness test and the weapons reset.

#include <cstdint>
#include <string>
#include <vector>

#include "korv3/weapon/weapon_file.h"

namespace qsave {
struct Section;
}

namespace korv3 {

struct SalvoImpact {
    float point[3] = {0, 0, 0};
    float expiry = 0;
};

// What an airstrike's shots are locked on.
struct AirstrikeLock {
    void* target = nullptr;
    const float* point = nullptr;
    const float* velocity = nullptr;
};

struct WeaponMass {
    float mass = 0;
    std::int32_t second = 0;
    std::uint8_t present = 0;
};

struct WeaponKeys {
    WeaponKeys(const qrdr::Node* key_block, WeaponDefinition* definition);

    std::int32_t stock_index = -1;
    WeaponDefinition* definition = nullptr;
    float heat = 0;
    float heat_second = 0;
    std::uint8_t shown_on_radar = 0;
    float hud_interference_a = 0;
    float hud_interference_b = 0;
    WeaponMass mass[2];  // the two tech bases, in the order of their keys
    float ammo_reciprocal = 0;
    std::int32_t ammo_per_unit = 0;
    std::int32_t salvo_count = 0;
    float salvo_delta = 0;
    std::int32_t salvo_true_count = 0;
    float impact_force = 0;
    // "ISNARC": a hit marks the mech for homing missiles and deals nothing.
    std::uint8_t is_narc = 0;
    std::uint8_t homing_beacon = 0;
    float burst_radius = 0;
    std::int32_t burst_count = 0;
    WeaponDefinition* burst_weapon = nullptr;
    void* looped_sound = nullptr;
    void* recharge_sound = nullptr;
    void* name_sound = nullptr;
    void* part_damage_sound = nullptr;
    void* part_destroy_sound = nullptr;
    float effective_range = 0;
    float effective_range_squared = 0;
    float half_range = 0;
    float half_range_squared = 0;
    const qrdr::Node* key_block = nullptr;
    std::vector<SalvoImpact> salvo_impacts;  // oldest first
    float salvo_radius_squared = 0;
    float salvo_delay = 0;
    float recoil = 0;
    float beam_recharge_rate = 0;
    float fire_time = 0.5f;
    WeaponDefinition* airstrike_weapon = nullptr;
    float airstrike_point[3] = {0, 0, 0};
    std::int32_t lock_flag = 1;
    AirstrikeLock lock;
    float flight_time_hint = 0;
    float ready_time = 0;
};

// Texts of the old game's weapon definitions that cannot be shipped: the key
// of the homing-beacon switch. Empty by default (the switch is then not read,
// and the log says so once).
struct WeaponKeyNames {
    std::string homing_beacon;
};
WeaponKeyNames& weapon_key_names();

// The two tech-base keys inside "MASS", in record order.
inline constexpr const char* kMassKeys[2] = {"clan", "sphere"};

// How the keys reach the mech tables and the shot pool until those are wired.
// Every entry may be empty: the step is skipped with a neutral answer.
struct WeaponKeyCalls {
    // The stock weapon index of a display name, -1 for none.
    std::int32_t (*weapon_index)(const char* name) = nullptr;
    // The key name of a stock weapon index, or null.
    const char* (*weapon_name)(std::int32_t index) = nullptr;
    // Spawns one shot of `weapon` from `from` along `direction` with an
    // inherited velocity (null for none), owned by `owner`.
    Shot* (*spawn_shot)(WeaponDefinition* weapon, const float from[3], const float direction[3],
                        const float inherited[3], void* owner) = nullptr;
    // The target record of a hit object, with its point and velocity references.
    bool (*find_designated)(void* hit_object, AirstrikeLock* out) = nullptr;
    // Points the shot pool's spawn lock at a lock flag and record (null, null clears).
    void (*set_spawn_lock)(const std::int32_t* lock_flag, const AirstrikeLock* lock) = nullptr;
    // Enters a shot in the radar list.
    void (*radar_add)(Shot* shot, bool friendly) = nullptr;
};
WeaponKeyCalls& weapon_key_calls();

// The clocks and vehicles the weapon code shares.
struct WeaponPlayerRefs {
    void* controlled_vehicle = nullptr;
    void* player_vehicle = nullptr;
    std::uint8_t force_notices = 0;
    std::uint8_t target_projectile = 0;
    float weapons_clock = 0;
    float mission_clock = 0;
    float game_step = 0;
    float cached_cosine = 0;
    std::uint8_t cosine_cached = 0;
};
WeaponPlayerRefs& weapon_player_refs();

WeaponKeys* read_weapon_keys(qrdr::Node* key_block, WeaponDefinition* definition);
void release_weapon_keys(WeaponDefinition* definition);
WeaponKeys* weapon_keys_by_name(const char* name);

std::int32_t ammo_step(std::int32_t weapon_index, std::int32_t count);
void reset_weapon_ready_times();
// False for no definition or no keys record; else whether the ready time has come.
bool weapon_ready(const WeaponDefinition* definition);

// The weapons save switch (set by the engine facade) and the engine's reset.
std::int32_t& weapons_save_switch();
std::int32_t weapons_reset();

// The "Weapons" save section's writer and reader.
void save_weapon_data(qsave::Section& section, void* user);
void load_weapon_data(qsave::Section& section, const char* item, const void* data, std::uint32_t length,
                      void* user);

std::uint32_t salvo_impact_hook(WeaponDefinition* definition, ShotHit* hit, Shot* shot);
std::uint32_t burst_impact_hook(WeaponDefinition* definition, ShotHit* hit, Shot* shot);
std::uint32_t airstrike_impact_hook(WeaponDefinition* definition, ShotHit* hit, Shot* shot);

}  // namespace korv3
