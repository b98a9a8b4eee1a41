#pragma once
// A vehicle's weapon set: up to sixteen weapons in five groups, the aim point,
// the trigger state machine that the vehicle's step drives, the fire mode, the
// ammunition sums, and the mounting of a mech's build or a vehicle's reader
// list. Main thread only.

#include <array>
#include <cstdint>
#include <vector>

namespace qrdr {
struct Node;
}

namespace korv3 {

struct Weapon;
struct WeaponGroups;
struct MountRecord;

// What the AI's weapon choice knows of its target: the distance value the
// weapon values scale by, and the chance (0..1) of firing everything.
struct AiFireTarget {
    float distance = 0;
    float all_fire_chance = 0;
};

inline constexpr std::int32_t kMaxWeapons = 16;
inline constexpr std::int32_t kGroupCount = 5;

struct AimPoint {
    float position[3] = {0, 0, 0};
    std::uint8_t valid = 0;

    // With a point: it becomes the aim and valid; without: not valid.
    static void set(WeaponGroups* set, const float* point);
};

// One group: references to weapons that the set owns.
struct WeaponGroup {
    WeaponGroups* set = nullptr;
    std::int32_t count = 0;
    std::int32_t current_index = -1;
    Weapon* current = nullptr;
    std::array<Weapon*, kMaxWeapons> weapons{};

    bool select_weapon(Weapon* weapon);
    // Chain mode's step to the next weapon with rounds (backwards: previous).
    void next_ready();
    void previous_ready();
    bool fire();
    bool contains(const Weapon* weapon) const;
};

enum FireMode : std::int32_t { kFireChain = 0, kFireSingle = 1, kFireGroup = 2 };

struct WeaponGroups {
    explicit WeaponGroups(void* owner = nullptr);
    ~WeaponGroups();
    WeaponGroups(const WeaponGroups&) = delete;
    WeaponGroups& operator=(const WeaponGroups&) = delete;

    std::uint8_t trigger_pressed = 0;
    std::uint8_t trigger_held = 0;
    std::int32_t trigger_state = 0;  // 0 idle, 1 pressed, 2 firing, 3 released
    float fire_all_end = 0;
    AimPoint aim;
    std::int32_t fire_mode = kFireChain;
    std::int32_t destroyed = 0;
    std::int32_t selected = 0;  // -1 none
    std::array<WeaponGroup, kGroupCount> groups{};
    // Owned; at most sixteen.
    std::vector<Weapon*> weapons;
    void* vehicle = nullptr;
    void* owner = nullptr;
    bool locking_on = false;
    bool weapons_on = true;
    // Sum of rounds × damage per round over the records that name this set,
    // and 1 / the sum of capacity × damage per round (0 when not positive).
    float rounds_damage = 0;
    float ammo_reciprocal = 0;

    // Destroys the weapons and starts five empty groups.
    void clear();
    Weapon* add_weapon(std::int32_t weapon_index, void* node, const char* firepoint, std::int32_t group);

    Weapon* current_weapon() const;
    WeaponGroup* selected_group();
    bool select(std::int32_t group);
    bool next_group();
    bool previous_group();
    void next_weapon();
    void previous_weapon();
    void announce_fire_mode();

    void set_weapons_on(bool on);
    void release_trigger();
    bool update(float step);
    void fire_all(float duration);
    bool eject_ammunition();

    bool critical_hit(std::int32_t location, bool ammunition_only);
    void destroy_weapons_at(std::int32_t location);
    void destroy_all();
    bool update_enabled();
    Weapon* next_working_weapon(const Weapon* weapon) const;
    void set_unlimited_ammo(bool on);
    bool remote_command(std::int32_t weapon_number, std::uint32_t target_id, std::int32_t action);
    void hud_sync();

    // The AI's choice of what to fire at a target (korv3/weapon/weapon_choice.cpp):
    // 0 nothing, 1 one weapon, 2 a group, 3 everything; sets the fire mode and
    // the selection. `random` answers 0..32767.
    std::int32_t ai_choose(const AiFireTarget* target, const float* distance, const float* heat,
                           int (*random)());
    // The HUD's readiness gauge of the selected group: in group fire mode the
    // largest gauge value of its weapons, else that of its current weapon; 0
    // without a selected group.
    float recycle_value();
    // The HUD's fire test of the selected group: in group fire mode true when
    // any of its weapons can fire (its readiness test answers -1 for
    // unlimited rounds or a positive count), else the current weapon's
    // answer; false without a selected group. The two values are the old
    // routine's arguments, which the test does not read.
    bool can_fire(std::int32_t first = 0, std::int32_t second = 0);

    bool is_controlled() const;
    // Whether a group holds a weapon not destroyed that is a beam or has rounds.
    bool usable(std::int32_t group) const;

private:
    void release_current(WeaponGroup& group);
    void tell_hud();
};

void destroy_weapon(Weapon* weapon);

// The refresh that stops a set's weapons at its vehicle's death: each weapon
// whose damage level is not yet whole (1) counts one more destroyed and is
// destroyed, then the trigger is released (`destroy_all`). Nothing for a null
// set.
void weapon_set_refresh(WeaponGroups* set);

// One line of a mech build's mount list (kind 1 weapon, 2 ammunition, 3
// equipment) is a MountRecord.
struct MountList {
    std::int32_t count = 0;
    MountRecord* entries = nullptr;
};

// Fills the set from a mech's mount list; the out list receives the mount
// list; equipment counts are raised; `build_value` takes 100 × the count of
// equipment 0.
void mount_mech_weapons(void* vehicle, WeaponGroups* set, const MountList* mounts, MountList* out,
                        std::int32_t* equipment_counts, std::int32_t* build_value, void* node);

// A vehicle's set from its reader node's "weapons" list; the old set, when
// given, is destroyed. None without a "weapons" value.
WeaponGroups* mount_vehicle_weapons(void* vehicle, WeaponGroups* old_set, const qrdr::Node* reader_node);

}  // namespace korv3
