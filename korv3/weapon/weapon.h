#pragma once
// A weapon mounted on a vehicle: it recharges, aims, locks on and fires shots
// from the pool through the weapons call table. Also the list of shots shown
// on radar and the anti-missile record. Main thread only.

#include <cstdint>
#include <vector>

#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon_groups.h"

namespace korv3 {

struct Weapon;

// The weapon code's view of one entry of a mech's firepoint list: where a
// shot leaves from and how it spreads. Distinct from the mech definition's
// `Firepoint` record, which the file reader fills.
struct WeaponFirepoint {
    const char* name = "";
    float spread = 0;
    float second_spread = 0;
    std::int32_t location = 0;
    std::int32_t node_index = 0;
    float offset[3] = {0, 0, 0};
};
struct FirepointList {
    std::int32_t count = 0;
    const WeaponFirepoint* entries = nullptr;
};

// The mech build's record of one mounted weapon.
struct MountRecord {
    std::int32_t kind = 0;
    std::int32_t rounds = 0;
    std::int32_t group = 0;
    std::int32_t firepoint_index = 0;
    std::int32_t weapon_index = -1;
};

// Rounds shared by the weapons of one definition in one set.
struct Ammunition {
    std::int32_t references = 0;
    std::int32_t rounds = 0;
    std::int32_t capacity = 0;
    std::uint8_t unlimited = 0;
    std::uint8_t warned = 0;  // the empty warning was given
    WeaponGroups* set = nullptr;
    float damage_per_round = 0;

    // Every change of rounds goes through here so that the set's sum and
    // reciprocal follow: a count above the capacity raises the capacity.
    void set_rounds(std::int32_t n);
};

// What the weapons ask of modules that are not built here: whether a weapon
// number takes ammunition. (The player's weapons recharge ten times as fast
// while the cheat console's fast-weapons switch is on.)
struct WeaponSeams {
    bool (*uses_ammo)(std::int32_t weapon_index) = nullptr;  // empty: every weapon does
};
WeaponSeams& weapon_seams();

// Whether the cheat console's fast-weapons switch is on: the player's weapons
// recharge and the player's mech sheds its heat ten times as fast. The mech
// module asks it here, beside the weapons' own use, rather than link the
// console.
bool fast_weapons_on();

struct Weapon {
    Weapon(MountRecord* mount, WeaponGroups* set, bool base_only = false);
    Weapon(WeaponDefinition* definition, void* node, WeaponGroups* set, bool base_only = false);
    virtual ~Weapon();
    Weapon(const Weapon&) = delete;
    Weapon& operator=(const Weapon&) = delete;

    virtual bool fire(const float velocity[3]);
    virtual bool is_beam() const { return false; }
    virtual bool beam_on() const { return false; }
    virtual float damage_rate() const;
    virtual std::int32_t rounds() const;
    virtual void update(float step);
    virtual bool lock_on(void* target, bool guidance);
    virtual bool lock_target(void* target, bool guidance);
    virtual bool try_fire(const float* aim, bool forced);
    virtual bool trigger();
    virtual void release();
    virtual void hold();
    virtual float readiness() const;

    bool can_fire() const;
    // Moves the weapon into group g of its set (true).
    bool move_to_group(std::int32_t g);
    // The weapon's group; none when its group index is -1.
    WeaponGroup* group() const;
    void set_rounds(std::int32_t n);
    float min_range_sq() const;
    float effective_range() const;
    float effective_range_sq() const;

    std::int32_t lock_count = 0;
    LockRecord lock;
    void* target_projectile = nullptr;
    float rate = 0;  // damage per second
    std::int32_t set_index = 0;
    void* mount_node = nullptr;
    void* mount_part = nullptr;
    std::int32_t weapon_index = -1;
    WeaponDefinition* definition = nullptr;
    float recharge = 0;
    float aim_point[3] = {0, 0, 0};
    float muzzle[3] = {0, 0, 0};
    float fire_direction[3] = {0, 0, 0};
    Ammunition* ammo = nullptr;
    std::uint8_t locked_last = 0;
    std::uint8_t guidance = 0;
    std::int32_t group_index = -1;
    std::int32_t salvo_count = 0;
    std::int32_t salvo_pending = 0;
    float damage_level = 0;
    std::uint8_t enabled = 1;
    void* looped_sound = nullptr;
    void* recharge_sound = nullptr;
    const WeaponFirepoint* firepoint = nullptr;
    float spread_offset[3] = {0, 0, 0};
    MountRecord* mount = nullptr;
    WeaponGroups* set = nullptr;
    bool pool_full_told = false;

private:
    void share_ammunition();
    void empty_warning();
};

// A weapon from a mount record, or at a node (a beam weapon for a beam
// definition); none without a definition. The weapon joins the set's list.
Weapon* make_weapon(MountRecord* mount, WeaponGroups* set);
Weapon* make_weapon_at(std::int32_t weapon_index, void* node, WeaponGroups* set);

// Whether a weapon number takes ammunition (the seam; every weapon without it).
bool weapon_takes_ammo(std::int32_t weapon_index);

bool aim_solution(Weapon* weapon, const float* aim, float muzzle[3], float direction[3]);
void release_locks(WeaponGroups* set, void* target);

Shot* spawn_shot_tracked(WeaponDefinition* def, void* owner, const std::uint32_t* zone, const float muzzle[3],
                         const float direction[3], const float inherited[3], bool friendly);

// The shots shown on radar this step.
struct RadarEntry {
    Shot* shot = nullptr;
    std::uint8_t friendly = 0;
};
const std::vector<RadarEntry>& radar_shots();
void radar_track(Shot* shot, bool friendly);
void radar_setup(void* hooks, std::int32_t a, std::int32_t b, std::int32_t c);
void radar_teardown();
void radar_clear();

struct AntiMissile {
    std::int32_t on = 1;
    float range = 0;
    float next_time = 0;
    float interval = 0;
    Shot* target = nullptr;
    std::int32_t ammunition = 0;

    void init(float range_, float interval_, std::int32_t ammunition_);
    bool choose(std::int32_t mode, const float point[3]);
    void fire(float rate_);
    const float* target_position() const;
};

}  // namespace korv3
