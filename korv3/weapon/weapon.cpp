// Mounted weapons: recharge, aim, lock-on and fire through the weapons call
// table; the radar list of shots and the anti-missile record.

#include "korv3/weapon/weapon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "draxel/qutil/game_rand.h"
#include "draxel/switches/switches.h"
#include "korv3/cheat/cheat.h"
#include "korv3/weapon/beam.h"
#include "korv3/weapon/shot_math.h"

namespace korv3 {

namespace sm = shotmath;

namespace {

WeaponSeams seams;
// Holds plain pointers to shots it does not own. Entries are added as shots step and have to be
// cleared before those shots are reused.
std::vector<RadarEntry> radar;
// Null until radar_setup gets a node, and again after radar_teardown.
void* radar_node = nullptr;

// Hooks in this table may be null, so the code here tests each one before calling it and falls
// back to a default.
WeaponCalls& wc() {
    return weapon_callbacks();
}

// Scales a draw to about -1 to 1: 0 gives -1, 32767 gives 1, and the middle lands near 0.
float spread_draw() {
    return (static_cast<float>(game_rand()) - 16383.5f) * 0.00006103702f;
}

// Stands in where a vector is missing, such as the owner's velocity or a part's facing.
const float kZero[3] = {0, 0, 0};

// The callback's context is unused, so the friendly flag is carried by having two functions.
void radar_step_friendly(Shot* shot, void*) {
    radar_track(shot, true);
}
void radar_step_hostile(Shot* shot, void*) {
    radar_track(shot, false);
}
void radar_clear_action(void*) {
    radar_clear();
}

// Enters a spawned shot in the radar list when its definition is shown there.
void track(WeaponDefinition* def, Shot* shot, bool friendly) {
    // A spawn refused by a full pool arrives here as null.
    if (shot == nullptr || def->keys == nullptr || def->keys->shown_on_radar == 0) return;
    if (wc().track_shot != nullptr) {
        wc().track_shot(shot, friendly);
    } else {
        // Without a track_shot hook, the shot enters itself in the list through its own step
        // callback, so it is listed again on each step after a clear.
        shot->step_callback = friendly ? radar_step_friendly : radar_step_hostile;
        shot->step_context = nullptr;
    }
}

}  // namespace

WeaponSeams& weapon_seams() {
    return seams;
}

// Builds a weapon from a mount record: the firepoint comes from the vehicle's list by index, the
// definition by the name of the weapon index. An index outside the list leaves firepoint null. The
// firepoint is a pointer into that list, so the list must outlive the weapon. With base_only the
// weapon takes no share of ammunition, which lets make_weapon build one just to look at its
// definition.
Weapon::Weapon(MountRecord* mount_record, WeaponGroups* owner_set, bool base_only) : mount(mount_record), set(owner_set) {
    void* vehicle = set != nullptr ? set->vehicle : nullptr;
    const FirepointList* list = wc().firepoints_of != nullptr && vehicle != nullptr ? wc().firepoints_of(vehicle) : nullptr;
    if (list != nullptr && mount != nullptr && mount->firepoint_index >= 0 && mount->firepoint_index < list->count) {
        firepoint = &list->entries[mount->firepoint_index];
    }
    const char* name = mount != nullptr && weapon_key_calls().weapon_name != nullptr
                           ? weapon_key_calls().weapon_name(mount->weapon_index)
                           : nullptr;
    definition = name != nullptr ? weapon_definition_by_name(name) : nullptr;
    // A weapon that shares its firepoint with one already in the set gets a fixed random offset,
    // so their muzzles do not coincide. The new weapon is not in the list yet and cannot match
    // itself. This runs before the base_only return, so make_weapon's trial object draws random
    // numbers too.
    if (definition != nullptr && definition->keys != nullptr && definition->keys->salvo_true_count < 1 && set != nullptr &&
        firepoint != nullptr) {
        for (const Weapon* other : set->weapons) {
            if (other->firepoint != firepoint) continue;
            spread_offset[0] = spread_draw() * firepoint->second_spread;
            spread_offset[1] = spread_draw() * firepoint->second_spread;
            break;
        }
    }
    if (mount != nullptr) weapon_index = mount->weapon_index;
    if (firepoint != nullptr && vehicle != nullptr && wc().part_of_vehicle != nullptr) {
        mount_part = wc().part_of_vehicle(vehicle, firepoint->node_index);
        mount_node = mount_part != nullptr && wc().node_of_part != nullptr ? wc().node_of_part(mount_part) : nullptr;
    }
    // Beams stop here and keep a null ammo, which rounds() reports as 0.
    if (base_only || definition == nullptr || (definition->flags & kWeaponBeam) != 0) return;
    rate = damage_rate();
    share_ammunition();
}

// Builds a weapon from a scene node, working back from node to part to vehicle. The firepoint is
// the first entry whose name equals the node's. There is no mount record, and weapon_index is left
// for make_weapon_at to fill in.
Weapon::Weapon(WeaponDefinition* def, void* node, WeaponGroups* owner_set, bool base_only) : definition(def), set(owner_set) {
    mount_node = node;
    mount_part = wc().part_of_node != nullptr && node != nullptr ? wc().part_of_node(node) : nullptr;
    void* vehicle = mount_part != nullptr && wc().vehicle_of_part != nullptr ? wc().vehicle_of_part(mount_part) : nullptr;
    const FirepointList* list = vehicle != nullptr && wc().firepoints_of != nullptr ? wc().firepoints_of(vehicle) : nullptr;
    if (list != nullptr && wc().node_name != nullptr) {
        const char* name = wc().node_name(node);
        for (std::int32_t i = 0; i < list->count && name != nullptr; ++i) {
            if (std::string_view(list->entries[i].name) == name) {
                firepoint = &list->entries[i];
                break;
            }
        }
    }
    if (base_only || definition == nullptr || (definition->flags & kWeaponBeam) != 0) return;
    rate = damage_rate();
    share_ammunition();
}

// Weapons of one definition in one set draw on a single counted record. The first creates it with
// one reference and later ones add theirs; a weapon without a set gets its own. The record keeps
// the damage per round because set_rounds needs it for the set's totals.
void Weapon::share_ammunition() {
    if (set != nullptr) {
        for (Weapon* other : set->weapons) {
            if (other == this || other->definition != definition || other->ammo == nullptr) continue;
            ammo = other->ammo;
            ++ammo->references;
            if (ammo->set == nullptr) {
                ammo->set = set;
                ammo->damage_per_round = definition->damage;
            }
            return;
        }
    }
    ammo = new Ammunition{};
    ammo->references = 1;
    ammo->set = set;
    ammo->damage_per_round = definition->damage;
}

// The last weapon to let go deletes the shared ammunition. The set's list and groups still hold
// this pointer afterwards, so whoever deletes a weapon must remove it there.
Weapon::~Weapon() {
    if (ammo != nullptr && --ammo->references <= 0) delete ammo;
    ammo = nullptr;
    release();
    if (recharge_sound != nullptr && wc().stop_sound != nullptr) wc().stop_sound(recharge_sound);
    recharge_sound = nullptr;
}

// Damage per unit of time: 20 damage with a period of 0.5 gives 40. A burst weapon counts its
// pieces instead, so 5 pieces of 3 damage give 15 / 0.5 = 30. A zero period returns 0 and avoids
// the division.
float Weapon::damage_rate() const {
    if (definition == nullptr || definition->fire_period == 0) return 0;
    const WeaponKeys* k = definition->keys.get();
    float damage = definition->damage;
    if (k != nullptr && k->burst_weapon != nullptr && k->burst_count > 0) {
        damage = static_cast<float>(k->burst_count) * k->burst_weapon->damage;
    }
    if (salvo_count > 0 && k != nullptr) damage *= static_cast<float>(k->salvo_true_count);
    return damage / definition->fire_period;
}

// -1 means unlimited, so callers must not test for rounds with a plain r > 0; can_fire accepts -1
// explicitly.
std::int32_t Weapon::rounds() const {
    if (ammo == nullptr) return 0;
    if (ammo->unlimited != 0) return -1;
    return ammo->rounds;
}

// Runs from 0 just after a shot to 1 when ready: a period of 0.5 with 0.25 left gives 0.5. A
// weapon without a period is always ready.
float Weapon::readiness() const {
    if (definition == nullptr || definition->fire_period == 0) return 1;
    return (definition->fire_period - recharge) / definition->fire_period;
}

// A weapon without a set counts as switched on, but one without an ammunition record has 0 rounds
// and fails here.
bool Weapon::can_fire() const {
    const std::int32_t r = rounds();
    return definition != nullptr && enabled != 0 && (set == nullptr || set->weapons_on) && recharge <= 0 &&
           (r >= 1 || r == -1) && damage_level < 1;
}

float Weapon::min_range_sq() const {
    return definition != nullptr ? definition->minimum_range[0] * definition->minimum_range[0] : 0;
}

// Only a beam on a part that the part_blocked hook reports as blocked drops to half range.
float Weapon::effective_range() const {
    if (definition == nullptr || definition->keys == nullptr) return 0;
    const bool halved = is_beam() && mount_part != nullptr && wc().part_blocked != nullptr &&
                        wc().part_blocked(mount_part) != 0;
    return halved ? definition->keys->half_range : definition->keys->effective_range;
}

// Reads the stored squares instead of multiplying. The halving test must stay the same as in
// effective_range, or the two would disagree.
float Weapon::effective_range_sq() const {
    if (definition == nullptr || definition->keys == nullptr) return 0;
    const bool halved = is_beam() && mount_part != nullptr && wc().part_blocked != nullptr &&
                        wc().part_blocked(mount_part) != 0;
    return halved ? definition->keys->half_range_squared : definition->keys->effective_range_squared;
}

// Fills in the world muzzle and the fire direction that fire() then uses. It returns false when
// the muzzle cannot be brought to world space, or when there is neither an aim point nor a forward
// to fall back on. The aim limit applies only to a weapon with a vehicle, a firepoint and a mount
// part.
bool aim_solution(Weapon* weapon, const float* aim, float muzzle[3], float direction[3]) {
    auto& t = wc();
    const WeaponFirepoint* fp = weapon->firepoint;
    void* node = weapon->mount_node;
    sm::copy(muzzle, kZero);
    if (weapon->mount_part != nullptr && fp != nullptr) {
        node = t.node_of_part != nullptr ? t.node_of_part(weapon->mount_part) : nullptr;
        sm::copy(muzzle, fp->offset);
    }
    // Later shots of a salvo scatter afresh each time, while other shots use the offset fixed at
    // construction. On a salvo's first shot nothing is pending yet, so it takes the fixed one.
    if (weapon->salvo_pending > 0 && fp != nullptr) {
        muzzle[0] += spread_draw() * fp->spread;
        muzzle[1] += spread_draw() * fp->spread;
    } else {
        for (int i = 0; i < 3; ++i) muzzle[i] += weapon->spread_offset[i];
    }
    // The offsets above are in the node's space, so they must be added before this call.
    if (t.local_to_world == nullptr || !t.local_to_world(node, muzzle)) return false;
    void* vehicle = weapon->set != nullptr ? weapon->set->vehicle : nullptr;
    if (vehicle == nullptr || fp == nullptr) {
        if (aim != nullptr) {
            for (int i = 0; i < 3; ++i) direction[i] = aim[i] - muzzle[i];
            sm::normalise(direction);
            return true;
        }
        const float* forward = weapon->mount_node != nullptr && t.node_forward != nullptr
                                   ? t.node_forward(weapon->mount_node)
                                   : nullptr;
        if (forward == nullptr) return false;
        for (int i = 0; i < 3; ++i) direction[i] = -forward[i];
        return true;
    }
    void* part = t.part_of_vehicle != nullptr ? t.part_of_vehicle(vehicle, fp->node_index) : nullptr;
    void* part_node = part != nullptr && t.node_of_part != nullptr ? t.node_of_part(part) : nullptr;
    const float* f = part_node != nullptr && t.node_forward != nullptr ? t.node_forward(part_node) : nullptr;
    if (f == nullptr) f = kZero;
    if (aim == nullptr) {
        for (int i = 0; i < 3; ++i) direction[i] = -f[i];
        return true;
    }
    // Measured from the muzzle, not the vehicle, so shots from different mounts converge on the
    // aim point.
    for (int i = 0; i < 3; ++i) direction[i] = aim[i] - muzzle[i];
    sm::normalise(direction);
    if (weapon->mount_part != nullptr) {
        void* mount = t.node_of_part != nullptr ? t.node_of_part(weapon->mount_part) : nullptr;
        const std::int32_t location = t.part_location != nullptr ? t.part_location(mount) : -1;
        // Location 1 is free of the limit. Without a part_location hook the location is -1 and the
        // limit holds.
        if (location != 1) {
            float limit = 0.89f;
            const float z = t.zoom_factor != nullptr ? t.zoom_factor() : 1.0f;
            if (fixes_switch() && vehicle == weapon_player_refs().controlled_vehicle && z > 1) {
                // Narrows the cosine, and so widens the cone, as zoom grows. At zoom 1 the formula
                // gives about 0.89, so it joins the fixed limit without a jump; at zoom 2, a is
                // about 1.025 and the limit 0.698, or roughly 46 degrees instead of 27.
                const double a = 0.5123151961877751 * static_cast<double>(z);
                limit = static_cast<float>(1.0 / std::sqrt(a * a + 1));
            }
            // The facing points backwards, hence the minus: for a facing of unit length this is
            // the cosine between the aim and the mount's forward.
            const float along = -(f[0] * direction[0] + f[1] * direction[1] + f[2] * direction[2]);
            if (along < limit) {
                // An aim outside the cone is not moved to its edge; the shot goes straight ahead.
                for (int i = 0; i < 3; ++i) direction[i] = -f[i];
            }
        }
    }
    return true;
}

// forced skips only the can_fire test; a failed aim solution still stops the shot.
bool Weapon::try_fire(const float* aim, bool forced) {
    if (!forced && !can_fire()) return false;
    const float* velocity = wc().owner_velocity != nullptr && set != nullptr ? wc().owner_velocity(set->owner) : nullptr;
    if (aim != nullptr) sm::copy(aim_point, aim);
    if (!aim_solution(this, aim, muzzle, fire_direction)) return false;
    return fire(velocity != nullptr ? velocity : kZero);
}

// Spawns one shot from the muzzle and fire_direction left by aim_solution, so that has to succeed
// first. The lock is set before the spawn, which picks it up, and costs follow only once a shot
// exists. trigger and hold come here through try_fire, update directly for pending salvo shots.
bool Weapon::fire(const float velocity[3]) {
    auto& t = wc();
    if (definition == nullptr) return false;
    void* vehicle = set != nullptr ? set->vehicle : nullptr;
    void* owner = set != nullptr ? set->owner : nullptr;
    const WeaponPlayerRefs& refs = weapon_player_refs();
    locked_last = 0;
    void* source = owner != nullptr && t.source_of_owner != nullptr ? t.source_of_owner(owner) : nullptr;
    // Guided means the vehicle carries equipment 3 at this firepoint's location; without a
    // firepoint or either hook there is no guidance.
    guidance = vehicle != nullptr && firepoint != nullptr && t.equipment_count != nullptr && t.has_equipment_at != nullptr &&
               t.equipment_count(vehicle) >= 1 && t.has_equipment_at(vehicle, 3, firepoint->location);

    target_projectile = nullptr;
    void* target = source != nullptr && t.source_target != nullptr ? t.source_target(source) : nullptr;
    if (vehicle != nullptr && (t.lock_blocked == nullptr || t.lock_blocked(vehicle) == 0)) {
        const bool locked = lock_target(target, guidance != 0);
        locked_last = locked ? 1 : 0;
        // locked implies a target, since lock_target refuses null.
        if (locked && refs.target_projectile != 0 && t.target_projectile != nullptr && t.target_record != nullptr) {
            target_projectile = t.target_projectile(t.target_record(target));
        }
    }
    if ((definition->fire.flags & 0x2) != 0 && firepoint != nullptr) {
        Placement at;
        sm::copy(at.point, firepoint->offset);
        set_fire_attach(definition, mount_node, &at);
    }
    // Teams are bit masks, and one shared bit makes the shot friendly. If a hook or the source is
    // missing, the shot counts as hostile.
    const bool friendly = source != nullptr && t.source_team != nullptr && t.player_team != nullptr &&
                          (t.source_team(source) & t.player_team()) != 0;
    void* source_node = source != nullptr && t.source_node != nullptr ? t.source_node(source) : nullptr;
    const std::uint32_t* zone = source != nullptr && t.source_zone != nullptr ? t.source_zone(source) : nullptr;
    Shot* shot = t.spawn_shot != nullptr
                     ? t.spawn_shot(definition, source_node, zone, muzzle, fire_direction, velocity, nullptr, friendly)
                     : shot_spawn(definition, source_node, zone, muzzle, fire_direction, velocity);
    // Cleared whether or not a shot came, so the next spawn by another weapon does not inherit
    // this lock.
    set_spawn_lock(nullptr, nullptr);
    if (shot == nullptr) {
        // Differs from the old game: a shot the full pool could not give costs
        // no rounds and no recharge, and the refusal is told (once a weapon).
        if (!pool_full_told) {
            std::fprintf(stderr, "kv3: weapons: the shot pool is full; %s fired nothing\n",
                         definition->key != nullptr ? definition->key : "a weapon");
            pool_full_told = true;
        }
        return false;
    }
    track(definition, shot, friendly);

    if (refs.force_notices != 0 && vehicle != nullptr && vehicle == refs.player_vehicle && t.weapon_fired != nullptr) {
        t.weapon_fired(weapon_index);
    }
    if (t.fired != nullptr) t.fired(this);
    if (vehicle != nullptr && vehicle == refs.controlled_vehicle && (definition->flags & kWeaponLockOn) != 0 &&
        salvo_pending == 0 && t.lock_shot_log != nullptr) {
        t.lock_shot_log(this);
    }
    if (vehicle != nullptr && t.vehicle_command != nullptr) t.vehicle_command(vehicle, 22, this);

    // Each shot of a salvo starts the period again, so the wait is counted from the last one.
    recharge = definition->fire_period;
    // Only the first shot pays, as nothing is pending then. It takes the whole true count, or what
    // is left: with 3 rounds and a true count of 4 it spends 3, so the count never falls below 0.
    // Going through set_rounds keeps the set's rounds_damage in step.
    if (ammo != nullptr && salvo_pending == 0 && ammo->unlimited == 0) {
        const std::int32_t want = salvo_count > 0 && definition->keys != nullptr ? definition->keys->salvo_true_count : 1;
        ammo->set_rounds(ammo->rounds - std::min(ammo->rounds, want));
    }
    if (vehicle != nullptr && vehicle == refs.controlled_vehicle && t.hud_fired != nullptr) t.hud_fired(vehicle);
    // Heat and recoil are charged for every shot, pending salvo shots included.
    if (mount_part != nullptr && definition->keys != nullptr) {
        void* heated = t.vehicle_of_part != nullptr ? t.vehicle_of_part(mount_part) : nullptr;
        if (t.add_heat != nullptr) t.add_heat(heated, definition->keys->heat);
        if (t.apply_recoil != nullptr) t.apply_recoil(mount_part, definition->keys->recoil);
    }
    return true;
}

// The warned flag sits on the shared record, so twin weapons give one message between them. Only
// the controlled vehicle's weapons speak.
void Weapon::empty_warning() {
    void* vehicle = set != nullptr ? set->vehicle : nullptr;
    if (ammo == nullptr || ammo->unlimited != 0 || ammo->warned != 0 || ammo->rounds != 0) return;
    if (vehicle == nullptr || vehicle != weapon_player_refs().controlled_vehicle) return;
    ammo->warned = 1;
    if (wc().pilot_message != nullptr) wc().pilot_message(14);
}

bool Weapon::trigger() {
    const bool fired = try_fire(set != nullptr ? set->aim.position : nullptr, false);
    if (fired) {
        // Set after the shot, because fire() takes rounds only while nothing is pending.
        if (salvo_count > 0) salvo_pending = salvo_count - 1;
        void* sound = definition->keys != nullptr ? definition->keys->looped_sound : nullptr;
        // Started only if none is playing; otherwise the earlier handle would be lost and release
        // could not stop that sound.
        if (sound != nullptr && looped_sound == nullptr && wc().play_sound_at != nullptr) {
            looped_sound = wc().play_sound_at(sound, muzzle);
        }
    } else {
        empty_warning();
    }
    return fired;
}

void Weapon::release() {
    if (looped_sound != nullptr && wc().stop_sound != nullptr) wc().stop_sound(looped_sound);
    looped_sound = nullptr;
}

// Keeps firing while the trigger is held. A ready salvo weapon goes through trigger, which queues
// the rest of the salvo; others, and salvo weapons still recharging, just try a shot.
void Weapon::hold() {
    // Worked out before firing, because a shot sets recharge and would change the answer used
    // below.
    const bool salvo_branch = salvo_count > 0 && recharge <= 0;
    if (salvo_branch) {
        trigger();
    } else {
        try_fire(set != nullptr ? set->aim.position : nullptr, false);
    }
    // Ends the looped sound once the last round has gone.
    if (rounds() == 0) release();
    // trigger has already given the warning in the salvo branch.
    if (!salvo_branch) empty_warning();
}

bool fast_weapons_on() {
    return cheat_toggles().fast_weapons != 0;
}

// Advances recharge by step, then fires at most one pending salvo shot. A destroyed weapon, with
// damage_level 1 or more, returns at once, so both stand still.
void Weapon::update(float step) {
    if (damage_level >= 1) return;
    auto& t = wc();
    void* vehicle = set != nullptr ? set->vehicle : nullptr;
    const WeaponPlayerRefs& refs = weapon_player_refs();
    if (vehicle != nullptr) {
        // Looked up again on each update, so a part that the hook no longer returns is dropped. On
        // a vehicle, a weapon without a firepoint loses both pointers here.
        mount_part = firepoint != nullptr && t.part_of_vehicle != nullptr ? t.part_of_vehicle(vehicle, firepoint->node_index)
                                                                          : nullptr;
        mount_node = mount_part != nullptr && t.node_of_part != nullptr ? t.node_of_part(mount_part) : nullptr;
        if (vehicle == refs.player_vehicle && fast_weapons_on()) step *= 10;
    }
    // A step equal to the remainder finishes the wait, so recharge ends at exactly 0 and never
    // goes negative.
    if (recharge > step) {
        recharge -= step;
        void* sound = definition != nullptr && definition->keys != nullptr ? definition->keys->recharge_sound : nullptr;
        if (vehicle != nullptr && vehicle == refs.player_vehicle && sound != nullptr && recharge_sound == nullptr &&
            t.play_sound != nullptr) {
            recharge_sound = t.play_sound(sound);
        }
    } else {
        recharge = 0;
        if (recharge_sound != nullptr && t.stop_sound != nullptr) t.stop_sound(recharge_sound);
        recharge_sound = nullptr;
    }
    // Pending shots ignore recharge and can_fire, and they follow the set's aim as it is now, not
    // as it was at the trigger.
    if (salvo_pending > 0 && definition != nullptr) {
        definition->fire_sound_choice = 0;
        definition->fire_animation_choice = 0;
        const float* velocity = t.owner_velocity != nullptr && set != nullptr ? t.owner_velocity(set->owner) : nullptr;
        if (set != nullptr) sm::copy(aim_point, set->aim.position);
        if (aim_solution(this, set != nullptr ? set->aim.position : nullptr, muzzle, fire_direction)) {
            fire(velocity != nullptr ? velocity : kZero);
        }
        // Counted down after fire(), which must still see the shot as pending to leave the rounds
        // alone. It also counts when the aim or the spawn failed, so a salvo always ends.
        --salvo_pending;
    }
}

// Turns the target into its record for lock_on. Without a target_record hook it passes null, which
// clears the spawn lock but still returns true for a lock-on weapon.
bool Weapon::lock_target(void* target, bool guided) {
    if (target == nullptr || set == nullptr || !set->locking_on) return false;
    return lock_on(wc().target_record != nullptr ? wc().target_record(target) : nullptr, guided);
}

// Prepares the spawn parameters for the next shot. A null target clears the lock and counts as
// success; only a weapon without the lock-on flag is refused.
bool Weapon::lock_on(void* target, bool guided) {
    auto& t = wc();
    if (definition == nullptr || (definition->flags & kWeaponLockOn) == 0) return false;
    if (target == nullptr) {
        set_spawn_lock(nullptr, nullptr);
        return true;
    }
    bool resisted = false;
    void* v = t.vehicle_of_target != nullptr ? t.vehicle_of_target(target) : nullptr;
    // The target's vehicle is warned even when it resists. Resistance does not stop the lock; it
    // only withholds the guided bonus below.
    if (v != nullptr) {
        if (t.lock_warning != nullptr) t.lock_warning(v, set != nullptr ? set->owner : nullptr, definition);
        resisted = t.lock_resistance != nullptr && t.lock_resistance(v) > 0;
    }
    lock_count = 1;
    lock.target = target;
    lock.point = t.target_point != nullptr ? t.target_point(target) : nullptr;
    lock.velocity = t.target_velocity != nullptr ? t.target_velocity(target) : nullptr;
    // Hands over the addresses of this weapon's own fields, so the weapon must not go away while
    // they are in use.
    set_spawn_lock(&lock_count, &lock);
    if (!resisted && guided) {
        shot_spawn_params().turn_multiplier = 2.0f;
        shot_spawn_params().ground_following = 1;
    }
    return true;
}

// Clears the locks that the set's weapons hold on one target. Objects are compared by target_key,
// so two objects with the same key match; without the hook the pointers themselves are compared.
void release_locks(WeaponGroups* set, void* target) {
    if (set == nullptr) return;
    auto key = [](void* object) { return weapon_callbacks().target_key != nullptr ? weapon_callbacks().target_key(object) : object; };
    void* wanted = key(target);
    for (Weapon* w : set->weapons) {
        if (w->lock_count == 0 || w->lock.target == nullptr || key(w->lock.target) != wanted) continue;
        w->lock_count = 0;
        w->lock = LockRecord{};
    }
}

namespace {

// Completes a new weapon and enters it in the set, or deletes it and returns null when it has no
// definition. weapon_index must already be right, since it decides whether the ammunition is
// unlimited.
Weapon* finish(Weapon* w, WeaponGroups* set) {
    if (w->definition == nullptr) {
        delete w;
        return nullptr;
    }
    // Taken before push_back, so the size is the position the weapon is about to get.
    w->set_index = set != nullptr ? static_cast<std::int32_t>(set->weapons.size()) : 0;
    if (!weapon_takes_ammo(w->weapon_index) && w->ammo != nullptr) w->ammo->unlimited = 1;
    w->salvo_count = w->definition->keys != nullptr ? w->definition->keys->salvo_count : 0;
    if (set != nullptr) set->weapons.push_back(w);
    return w;
}

bool is_beam_definition(const WeaponDefinition* def) {
    return def != nullptr && (def->flags & kWeaponBeam) != 0;
}

}  // namespace

// Without a hook every weapon uses ammunition.
bool weapon_takes_ammo(std::int32_t weapon_index) {
    return seams.uses_ammo == nullptr || seams.uses_ammo(weapon_index);
}

// Keeps the set's two totals in step with the count. ammo_reciprocal is one over the damage of the
// full load: going from capacity 10 to 15 at 2 damage a round adds 10, so 1/50 becomes 1/60. A
// reciprocal of 0 stands for a total of 0.
void Ammunition::set_rounds(std::int32_t n) {
    if (n == rounds) return;
    if (set != nullptr) {
        if (n > capacity) {
            const float r = set->ammo_reciprocal;
            const float sum = static_cast<float>(n - capacity) * damage_per_round + (r != 0 ? 1.0f / r : 0.0f);
            set->ammo_reciprocal = sum > 0 ? 1.0f / sum : 0.0f;
        }
        set->rounds_damage += static_cast<float>(n - rounds) * damage_per_round;
    }
    // Raised only after the totals, which need the old capacity to see the growth.
    if (n > capacity) capacity = n;
    rounds = n;
    // Any rounds at all make the empty warning available again.
    if (n != 0) warned = 0;
}

void Weapon::set_rounds(std::int32_t n) {
    if (ammo != nullptr) ammo->set_rounds(n);
}

WeaponGroup* Weapon::group() const {
    if (set == nullptr || group_index < 0 || group_index >= kGroupCount) return nullptr;
    return &set->groups[static_cast<std::size_t>(group_index)];
}

// Takes the weapon out of its old group and appends it to the new one. A number outside the
// groups, such as -1, only takes it out. Both groups then select their first weapon.
bool Weapon::move_to_group(std::int32_t g) {
    if (g == group_index) return true;
    if (set != nullptr) {
        if (WeaponGroup* old = group()) {
            for (std::int32_t i = 0; i < old->count; ++i) {
                if (old->weapons[static_cast<std::size_t>(i)] != this) continue;
                // Closes the gap and keeps the order: a, b, c without b becomes a, c and a null.
                for (std::int32_t j = i; j + 1 < old->count; ++j) {
                    old->weapons[static_cast<std::size_t>(j)] = old->weapons[static_cast<std::size_t>(j + 1)];
                }
                old->weapons[static_cast<std::size_t>(--old->count)] = nullptr;
                break;
            }
            if (old->count > 0) {
                old->current_index = 0;
                old->current = old->weapons[0];
            } else {
                old->current_index = -1;
                old->current = nullptr;
            }
        }
        if (g >= 0 && g < kGroupCount) {
            WeaponGroup& to = set->groups[static_cast<std::size_t>(g)];
            if (!to.contains(this) && to.count < kMaxWeapons) {
                to.weapons[static_cast<std::size_t>(to.count++)] = this;
                to.current_index = 0;
                to.current = to.weapons[0];
            }
        }
    }
    // Changed only now, because group() above uses the old number to find the group to leave.
    group_index = g;
    if (mount != nullptr) mount->group = g;
    if (set != nullptr && set->is_controlled() && wc().hud_weapons_changed != nullptr) {
        wc().hud_weapons_changed(set->vehicle);
    }
    return true;
}

// Builds a trial weapon to learn whether the definition is a beam, then builds the real one of the
// right class. The trial is base_only, so it takes no reference on shared ammunition.
Weapon* make_weapon(MountRecord* mount, WeaponGroups* set) {
    auto* w = new Weapon(mount, set, true);
    if (w->definition == nullptr) {
        delete w;
        return nullptr;
    }
    const bool beam = is_beam_definition(w->definition);
    delete w;
    return finish(beam ? static_cast<Weapon*>(new BeamWeapon(mount, set)) : new Weapon(mount, set), set);
}

Weapon* make_weapon_at(std::int32_t weapon_index, void* node, WeaponGroups* set) {
    const char* name = weapon_key_calls().weapon_name != nullptr ? weapon_key_calls().weapon_name(weapon_index) : nullptr;
    WeaponDefinition* def = name != nullptr ? weapon_definition_by_name(name) : nullptr;
    if (def == nullptr) return nullptr;
    Weapon* w = is_beam_definition(def) ? new BeamWeapon(def, node, set) : new Weapon(def, node, set);
    // Has to come before finish, which looks the index up to decide on unlimited ammunition.
    w->weapon_index = weapon_index;
    return finish(w, set);
}

// Spawns a shot without a mounted weapon: no rounds, recharge or heat are charged. Returns null
// when no shot was given.
Shot* spawn_shot_tracked(WeaponDefinition* def, void* owner, const std::uint32_t* zone, const float muzzle[3],
                         const float direction[3], const float inherited[3], bool friendly) {
    Shot* shot = wc().spawn_shot != nullptr
                     ? wc().spawn_shot(def, owner, zone, muzzle, direction, inherited, nullptr, friendly)
                     : shot_spawn(def, owner, zone, muzzle, direction, inherited);
    if (def != nullptr) track(def, shot, friendly);
    return shot;
}

const std::vector<RadarEntry>& radar_shots() {
    return radar;
}

// Does not look for an existing entry, so a shot that steps twice without a clear between is
// listed twice.
void radar_track(Shot* shot, bool friendly) {
    radar.push_back({shot, static_cast<std::uint8_t>(friendly ? 1 : 0)});
}

void radar_clear() {
    radar.clear();
}

void radar_setup(void* hooks, std::int32_t a, std::int32_t b, std::int32_t c) {
    auto& t = wc();
    // Room for the whole pool, so listing each shot once does not reallocate.
    radar.reserve(weapons_state().shots.size());
    radar_node = t.new_node != nullptr ? t.new_node(hooks, a, b, c) : nullptr;
    if (radar_node == nullptr) return;
    if (t.set_priority != nullptr) t.set_priority(radar_node, 2);
    // The node's action empties the list, ready for the shots to enter themselves again.
    if (t.set_action != nullptr) t.set_action(radar_node, radar_clear_action);
}

void radar_teardown() {
    auto& t = wc();
    radar.clear();
    if (radar_node != nullptr) {
        // The action is taken off before the node is deleted. Without a node, only the list is
        // cleared.
        if (t.set_action != nullptr) t.set_action(radar_node, nullptr);
        if (t.delete_node != nullptr) t.delete_node(radar_node);
    }
    radar_node = nullptr;
}

void AntiMissile::init(float range_, float interval_, std::int32_t ammunition_) {
    on = 1;
    range = range_;
    next_time = 0;
    interval = interval_;
    target = nullptr;
    ammunition = ammunition_;
}

// Picks the nearest listed shot within range. Mode 0 passes over friendly shots, mode 1 over
// hostile ones, and other values consider both.
bool AntiMissile::choose(std::int32_t mode, const float point[3]) {
    if (ammunition <= 0) return false;
    float best = range;
    for (const RadarEntry& e : radar) {
        if ((mode == 0 && e.friendly != 0) || (mode == 1 && e.friendly == 0)) continue;
        // Adds the x and z differences and ignores height: 3 across and 4 along count as 7, not 5.
        // The range is measured the same way.
        const float d = std::fabs(e.shot->position[0] - point[0]) + std::fabs(e.shot->position[2] - point[2]);
        // Strictly less, so a shot exactly at the range is left out and the first of two equal
        // ones wins.
        if (d < best) {
            best = d;
            target = e.shot;
        }
    }
    return target != nullptr;
}

// Takes down the chosen shot if there is ammunition and the wait is over. The wait is interval /
// rate_, so an interval of 2 at rate 4 gives 0.5; rate_ must not be 0. The target is dropped even
// when nothing was fired.
void AntiMissile::fire(float rate_) {
    if (target == nullptr) return;
    const float now = weapon_player_refs().weapons_clock;
    if (ammunition > 0 && now >= next_time) {
        target->flyout_health = 0;
        --ammunition;
        next_time = now + interval / rate_;
    }
    target = nullptr;
}

const float* AntiMissile::target_position() const {
    return target != nullptr ? target->position : nullptr;
}

}  // namespace korv3
