// Beam weapons: the charge model, trigger, hold and release, and the beam
// records with their segment nodes.

#include "korv3/weapon/beam.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "draxel/qutil/game_rand.h"
#include "draxel/switches/switches.h"

namespace korv3 {

namespace {

constexpr float kHalfPi = 1.57079632679f;

WeaponCalls& wc() {
    return weapon_callbacks();
}
ProjectileCallbacks& pc() {
    return projectile_callbacks();
}

// Reinterprets the word's bits as a float rather than converting its value; beam_start reads the
// glow light's colour and ranges from the definition's integer words this way. The memcpy keeps
// the access within the language's aliasing rules.
float word_float(std::int32_t word) {
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

void* sound_of(const WeaponEffect& e) {
    return e.sound_count > 0 ? e.sounds[0] : nullptr;
}

// A beam's link holds the address of whatever pointer points at it: the definition's live_beams
// for the first beam, the previous beam's next for the others. Removing the head therefore needs
// no case of its own. A null link means the beam is in no list, so stop and free can both call
// this.
void unlink(Beam* beam) {
    if (beam->link == nullptr) return;
    *beam->link = beam->next;
    if (beam->next != nullptr) beam->next->link = beam->link;
    beam->next = nullptr;
    beam->link = nullptr;
}

}  // namespace

BeamWeapon::BeamWeapon(MountRecord* mount_record, WeaponGroups* owner_set)
    : Weapon(mount_record, owner_set, true) {
    setup();
}

BeamWeapon::BeamWeapon(WeaponDefinition* def, void* node, WeaponGroups* owner_set)
    : Weapon(def, node, owner_set, true) {
    setup();
}

// Without a definition nothing is set up and no charge record is made here, which is why the
// methods below test ammo and definition before using them.
void BeamWeapon::setup() {
    if (definition == nullptr) return;
    rate = damage_rate();
    // Its own record: a beam's charge does not enter the set's sums.
    ammo = new Ammunition{};
    ammo->references = 1;
    // The weapon starts fully charged, so a beam that recharges can fire at once.
    ammo->rounds = ammo->capacity = capacity();
}

// The beam has to be stopped while its record still exists: stop_beam lets go of the sound, the
// running animation and the light through it. The qualified Weapon::release() calls the base
// class's method; this class's own release() is the trigger being let go.
BeamWeapon::~BeamWeapon() {
    stop_beam();
    Weapon::release();
    stop_recharge_sound();
    delete ammo;
    ammo = nullptr;
    if (beam != nullptr) {
        if (wc().free_beam != nullptr) {
            wc().free_beam(beam);
        } else {
            beam_free(beam);
        }
        beam = nullptr;
    }
}

// The charge is counted in units that fire_period drains per unit of time, so a full charge lasts
// fire_time. With fire_time 2.5 and fire_period 30 the capacity is 75; a fraction is cut off.
std::int32_t BeamWeapon::capacity() const {
    if (definition == nullptr || definition->keys == nullptr) return 0;
    return static_cast<std::int32_t>(definition->keys->fire_time * definition->fire_period);
}

// Zero, also given when the definition or its keys are absent, means the weapon does not regain
// charge; trigger() then skips its full-charge test.
float BeamWeapon::recharge_rate() const {
    return definition != nullptr && definition->keys != nullptr ? definition->keys->beam_recharge_rate : 0;
}

float BeamWeapon::damage_rate() const {
    if (definition == nullptr || definition->keys == nullptr) return 0;
    const float regain = recharge_rate();
    if (regain == 0) return 0;
    const float fire_time = definition->keys->fire_time;
    // The length of one full cycle: the time to regain a whole charge plus the time to fire it.
    // With fire_period 30, fire_time 2 and a regain of 20 this is 60 / 20 + 2 = 5, so per is 0.2
    // cycles per unit of time. The early return above keeps regain from being a zero divisor.
    const float sum = definition->fire_period * fire_time / regain + fire_time;
    const float per = sum != 0 ? 1.0f / sum : 0.0f;
    const float damage = definition->damage;
    return per * ((definition->flags & kWeaponTimedDamage) != 0 ? damage * (fire_time * damage) : damage);
}

// The filled share of the charge, such as 45 of 60 units giving 0.75. A missing record, an
// unlimited one and a capacity of 0 count as ready, and the last of these also keeps the division
// from a zero divisor.
float BeamWeapon::readiness() const {
    if (ammo == nullptr || ammo->unlimited != 0 || ammo->rounds == ammo->capacity || ammo->capacity == 0)
        return 1;
    return static_cast<float>(ammo->rounds) / static_cast<float>(ammo->capacity);
}

// Heard only for the player's own vehicle. The handle kept in recharge_sound stops a second sound
// from being started while one is held.
void BeamWeapon::start_recharge_sound() {
    void* vehicle = set != nullptr ? set->vehicle : nullptr;
    void* sound =
        definition != nullptr && definition->keys != nullptr ? definition->keys->recharge_sound : nullptr;
    if (vehicle == nullptr || vehicle != weapon_player_refs().player_vehicle || sound == nullptr) return;
    if (recharge_sound == nullptr && wc().play_sound != nullptr) recharge_sound = wc().play_sound(sound);
}

void BeamWeapon::stop_recharge_sound() {
    if (recharge_sound != nullptr && wc().stop_sound != nullptr) wc().stop_sound(recharge_sound);
    recharge_sound = nullptr;
}

// The on flag makes repeated calls do nothing, so the vehicle gets the command once per stop. The
// flag is cleared before the command goes out, so the weapon passed along already reads as off.
// The beam record stays for the next shot.
void BeamWeapon::stop_beam() {
    if (on == 0) return;
    if (wc().stop_beam != nullptr) {
        wc().stop_beam(beam);
    } else {
        beam_stop(beam);
    }
    on = 0;
    void* vehicle = set != nullptr ? set->vehicle : nullptr;
    if (vehicle != nullptr && wc().vehicle_command != nullptr) wc().vehicle_command(vehicle, 22, this);
}

// Aims the weapon and makes sure it has a beam record, without starting it. The aim pointer is
// kept, not its contents, because hold() and update() aim through it again; the point must stay
// valid while the beam is on.
bool BeamWeapon::try_fire(const float* aim, bool forced) {
    if (!forced && !can_fire()) return false;
    aim_reference = aim;
    if (!aim_solution(this, aim, muzzle, fire_direction)) return false;
    // The record and its segment nodes are made at the first shot and reused until the destructor
    // frees them.
    if (beam != nullptr) return true;
    void* owner_node =
        set != nullptr && wc().node_of_owner != nullptr ? wc().node_of_owner(set->owner) : nullptr;
    if (wc().create_beam != nullptr) {
        beam =
            static_cast<Beam*>(wc().create_beam(definition, owner_node, mount_node, muzzle, fire_direction));
    } else {
        // beam_create keeps the muzzle and direction pointers, so each later aim_solution into
        // these members moves the running beam without another call. The beam must not outlive the
        // weapon for the same reason.
        beam = beam_create(definition, owner_node, nullptr, muzzle, fire_direction, 1);
    }
    return true;
}

bool BeamWeapon::trigger() {
    auto& t = wc();
    if (recharge_rate() != 0) {
        // A beam fires only when fully charged.
        if (ammo != nullptr && ammo->unlimited == 0 && ammo->rounds < ammo->capacity) return false;
        stop_recharge_sound();
    }
    // The beam is tested after try_fire because the create_beam callback may hand back null while
    // the aim itself succeeded.
    if (on != 0 || !try_fire(set != nullptr ? set->aim.position : nullptr, false) || beam == nullptr)
        return false;
    // The designator's burn is timed from here; update() adds each step to it.
    designator_time = 0;
    if (mount_part != nullptr && t.part_blocked != nullptr && t.part_blocked(mount_part) != 0) {
        // Must be set before the beam starts: beam_start copies this scale into the beam and puts
        // the shared value back to 1, so the halving holds for this one shot.
        shot_spawn_params().beam_scale = 0.5f;
    }
    // Starting costs one unit, and none when the charge is already 0, so the count cannot go below
    // 0 here. A capacity of 60 leaves 59.
    if (ammo != nullptr) ammo->rounds -= std::min(ammo->rounds, 1);
    if (t.start_beam != nullptr) {
        t.start_beam(beam);
    } else {
        beam_start(beam);
    }
    on = 1;
    void* vehicle = set != nullptr ? set->vehicle : nullptr;
    const WeaponPlayerRefs& refs = weapon_player_refs();
    if (vehicle != nullptr) {
        target_projectile = nullptr;
        if (t.vehicle_command != nullptr) t.vehicle_command(vehicle, 22, this);
        if (vehicle == refs.controlled_vehicle && t.hud_fired != nullptr) t.hud_fired(vehicle);
    }
    if (mount_part != nullptr && definition->keys != nullptr && t.add_heat != nullptr) {
        void* heated = t.vehicle_of_part != nullptr ? t.vehicle_of_part(mount_part) : nullptr;
        const bool timed = (definition->flags & kWeaponTimedDamage) != 0;
        // A weapon with timed damage pays only one game step's share of heat here and the rest in
        // update() as its charge drains; the others pay the full heat at once.
        t.add_heat(heated, definition->keys->heat * (timed ? refs.game_step : 1.0f));
    }
    if (refs.force_notices != 0 && vehicle != nullptr && vehicle == refs.player_vehicle &&
        t.weapon_fired != nullptr) {
        t.weapon_fired(weapon_index);
    }
    return true;
}

// Letting go ends only beams with a fire time above 0.5. A beam of 0.4 runs on until update()
// finds its charge spent.
void BeamWeapon::release() {
    if (definition == nullptr || definition->keys == nullptr) return;
    if (definition->keys->fire_time > 0.5f && on != 0) stop_beam();
}

// Holding while the beam is off tries the trigger again, so a recharging beam fires anew once its
// charge is full. While it is on, this only refreshes the aim and repeats the notices to the
// vehicle and the HUD.
void BeamWeapon::hold() {
    if (on == 0) {
        trigger();
        return;
    }
    if (!aim_solution(this, aim_reference, muzzle, fire_direction)) return;
    void* vehicle = set != nullptr ? set->vehicle : nullptr;
    if (mount_part != nullptr) {
        if (vehicle == nullptr) return;
        if (wc().vehicle_command != nullptr) wc().vehicle_command(vehicle, 22, this);
    }
    if (vehicle != nullptr && vehicle == weapon_player_refs().controlled_vehicle &&
        wc().hud_fired != nullptr) {
        wc().hud_fired(vehicle);
    }
}

// Runs the charge one way per step: down while the beam is on, up while it is off. A weapon with
// damage_level 1 or more does neither.
void BeamWeapon::update(float step) {
    if (damage_level >= 1 || definition == nullptr || ammo == nullptr) return;
    auto& t = wc();
    void* vehicle = set != nullptr ? set->vehicle : nullptr;
    if (on != 0 && aim_reference != nullptr && small_fixes_switch()) {
        aim_solution(this, aim_reference, muzzle, fire_direction);
    }
    // At least one unit drains per step, however short the step; above that the fraction is cut,
    // so fire_period 30 with a step of 0.05 gives 1.5 and drains 1.
    const auto n = static_cast<std::int32_t>(std::max(definition->fire_period * step, 1.0f));
    Ammunition& a = *ammo;
    if (on != 0) {
        if ((definition->flags & kWeaponDesignator) != 0 && fixes_switch() && a.unlimited == 0 &&
            a.rounds >= 0) {
            designator_time += step;
            // A designator's charge follows elapsed time instead of a count of steps. k is the
            // units spent per thirtieth of a time unit, and m the thirtieths needed for capacity -
            // 1 units, rounded up. With fire_period 60 and capacity 60, k is 2 and m is (2 + 58) /
            // 2 = 30.
            const auto q = static_cast<std::int32_t>(definition->fire_period / 30);
            const std::int32_t k = q >= 2 ? q : 1;
            // Differs from the old game: a designator of capacity 1 gave m = 0
            // and divided by it; its beam now lasts at least one frame.
            const std::int32_t m = std::max(1, (k + a.capacity - 2) / k);
            // Both sides are rounded to thousandths, so small errors in the summed steps do not
            // shift the end. With m = 30 the beam ends once the rounded time reaches 1033. Only
            // the time ends it here; a count of 0 rounds does not.
            if (std::floor(designator_time * 1000.0f + 0.5f) <
                std::floor(static_cast<float>(m + 1) * 1000.0f / 30.0f + 0.5f)) {
                const float left = std::max(0.0f, 1.0f - 30.0f * designator_time / static_cast<float>(m));
                // Scaled by capacity - 1 because trigger() has already taken one unit. With
                // capacity 60 and m = 30, a time of 0.5 leaves half, and 0.5 * 59 is cut to 29.
                a.rounds = static_cast<std::int32_t>(left * static_cast<float>(a.capacity - 1));
                return;
            }
            a.rounds = 0;
            stop_beam();
            start_recharge_sound();
        } else if (a.unlimited != 0 || a.rounds == 0) {
            stop_beam();
            start_recharge_sound();
        } else {
            // Limited to what is left, so the count ends at exactly 0; the next update then finds
            // it empty and stops the beam.
            const std::int32_t d = std::min(n, a.rounds);
            a.rounds -= d;
            if ((definition->flags & kWeaponTimedDamage) != 0 && vehicle != nullptr &&
                t.add_heat != nullptr && definition->keys != nullptr && a.capacity > 0) {
                // Heat in proportion to the charge spent this step: 3 units of 60 add a twentieth
                // of the weapon's heat.
                t.add_heat(vehicle,
                           static_cast<float>(d) / static_cast<float>(a.capacity) * definition->keys->heat);
            }
        }
        return;
    }
    if (a.unlimited != 0 || a.rounds >= a.capacity) {
        stop_recharge_sound();
        return;
    }
    float s = step;
    const float level = vehicle != nullptr && t.heat_level != nullptr ? t.heat_level(vehicle) : 0.0f;
    // Heat above 0.5 slows the recharge, down to half speed at most: a level of 0.8 gives 0.625 of
    // the step, and 1.0 or more gives 0.5.
    if (level > 0.5f) s = step * std::clamp(0.5f / level, 0.5f, 1.0f);
    const float rate_ = recharge_rate();
    // Differs from the old game: the fraction of a unit a step regains is
    // kept for the next, as the frame-time scaling keeps it. Cut off, a charge
    // that fills by less than a unit a step never filled: a hot mech's beam
    // that regains one unit a step cool (half to one hot) stayed empty until
    // the mech had cooled below half its heat.
    std::int32_t add = 0;
    if (rate_fixes_switch() && step * 30.0f != 1.0f && step > 0) {
        const float whole = std::trunc(s / (step * 30.0f) * rate_) * step * 30.0f + recharge_remainder;
        const float floored = std::floor(whole);
        add = static_cast<std::int32_t>(floored);
        recharge_remainder = whole - floored;
    } else {
        // Whole units are added and the rest is carried over. With 1.5 units regained per step,
        // the first step adds 1 and keeps 0.5, and the second adds 2 and keeps 0.
        const float regained = s * rate_ + recharge_remainder;
        add = static_cast<std::int32_t>(std::floor(regained));
        recharge_remainder = regained - static_cast<float>(add);
    }
    std::int32_t next = a.rounds + add;
    if (next >= a.capacity) {
        next = a.capacity;
        // The carried fraction is dropped at a full charge, so it cannot give the next recharge a
        // head start.
        recharge_remainder = 0;
    }
    if (next != a.rounds) {
        a.rounds = next;
        if (next != 0) a.warned = 0;
    }
}

// Returns null when no node can be made; a missing model still gives a node, only without anything
// attached. The beam that stores the node owns it, and beam_free deletes it.
void* beam_segment_node(void* model) {
    auto& p = pc();
    void* node = p.create_object_node != nullptr ? p.create_object_node() : nullptr;
    if (node == nullptr) return nullptr;
    if (p.set_node_active != nullptr) p.set_node_active(node, 1);
    if (p.attach_model != nullptr && model != nullptr) p.attach_model(node, model);
    return node;
}

// Builds a beam that is not yet live: its nodes stay inactive and it joins no list until
// beam_start. The muzzle, direction and zone are kept as pointers, so their storage must outlast
// the beam.
Beam* beam_create(WeaponDefinition* def, void* owner_node, const std::uint32_t* zone, const float* muzzle,
                  const float* direction, std::int32_t segment_count) {
    auto& p = pc();
    auto* beam = new Beam{};
    beam->definition = def;
    beam->owner_node = owner_node;
    beam->zone = zone;
    beam->muzzle = muzzle;
    beam->direction = direction;
    std::int32_t count = std::clamp(segment_count, 0, kMaxBeamSegments);
    // Comes after the clamp, so a designator has exactly one segment whatever count was asked for.
    if (def != nullptr && (def->flags & kWeaponDesignator) != 0) count = 1;
    beam->segment_count = count;
    for (std::int32_t i = 0; i < count; ++i) {
        void* node = beam_segment_node(def != nullptr ? def->flyout.model : nullptr);
        beam->segments[i].node = node;
        // A segment whose node could not be made still counts in segment_count, so every later
        // loop over the segments tests for null.
        if (node == nullptr) continue;
        char name[32];
        std::snprintf(name, sizeof name, "BeamReflect_%d", i);
        if (p.set_node_name != nullptr) p.set_node_name(node, name);
        if (p.set_node_active != nullptr) p.set_node_active(node, 0);
        if ((def == nullptr || (def->flags & kWeaponMultiTarget) == 0) && p.object_set_flag2 != nullptr) {
            p.object_set_flag2(node, 1);
        }
        if (p.add_child != nullptr && weapons_state().world_root != nullptr) {
            p.add_child(weapons_state().world_root, node);
        }
    }
    return beam;
}

// Puts the beam into action and at the head of its definition's live list. A second start needs a
// beam_stop before it, since the sound and light handles are overwritten here. The result is 0
// even when nothing was started.
std::int32_t beam_start(Beam* beam) {
    if (beam == nullptr || beam->definition == nullptr) return 0;
    auto& p = pc();
    WeaponDefinition* def = beam->definition;
    const bool designator = (def->flags & kWeaponDesignator) != 0;
    void* fire_sound = sound_of(def->fire);
    if (fire_sound != nullptr && p.play_sound_at != nullptr) p.play_sound_at(fire_sound, beam->muzzle, 1.0f);
    void* flyout_sound = sound_of(def->flyout);
    if (flyout_sound != nullptr && p.play_sound_at != nullptr) {
        beam->sound = p.play_sound_at(flyout_sound, beam->muzzle, 1.0f);
        if (designator && beam->sound != nullptr && p.sound_set_volume != nullptr) {
            p.sound_set_volume(beam->sound, 0.0f, 0);
        }
    }
    if (def->fire.effect_index == 0 && def->fire.animation != nullptr) {
        Placement at;
        if (beam->muzzle != nullptr) std::memcpy(at.point, beam->muzzle, sizeof at.point);
        const float* d = beam->direction;
        if ((def->fire.flags & 0x1) != 0) {
            const float r = static_cast<float>(game_rand()) / 32767.0f;
            // With r from 0 to 1 the angle runs from minus to plus a quarter turn, and r = 0.5
            // gives 0; the beam's direction is not used in this case.
            at.rotation[0] = -kHalfPi + r * 2.0f * kHalfPi;
        } else if (d != nullptr) {
            // Pitch and yaw from the direction, which must be of unit length for asin to be
            // defined. The negated terms make -z the zero heading: (0, 0, -1) gives 0 for both
            // angles.
            at.rotation[0] = std::asin(d[1]);
            at.rotation[1] = std::atan2(-d[0], -d[2]);
        }
        if (p.play_animation_follow != nullptr) {
            def->fire.running = p.play_animation_follow(def->fire.animation, nullptr, &at);
        } else if (shot_callbacks().play_animation_at != nullptr) {
            shot_callbacks().play_animation_at(def->fire.animation, &at);
        }
    } else if (def->fire.effect_index != 0 && shot_callbacks().start_effect != nullptr) {
        shot_callbacks().start_effect(def->fire.effect_index, beam->muzzle);
    }
    std::memset(beam->progress, 0, sizeof beam->progress);
    beam->progress_flags &= ~0x2u;
    // The shared spawn parameters serve one shot: they are copied into the beam and reset to their
    // defaults, so the next shot does not inherit them. The lock below is taken over and cleared
    // likewise.
    ShotSpawnParams& params = shot_spawn_params();
    beam->damage_scale = params.damage_scale;
    beam->beam_scale = params.beam_scale;
    beam->effects = params.effects;
    params.damage_scale = 1.0f;
    params.beam_scale = 1.0f;
    params.effects = 1;
    if ((def->flags & kWeaponLockOn) != 0 && params.lock != nullptr) {
        beam->lock_target = params.lock->target;
        beam->lock_point = params.lock->point;
        set_spawn_lock(nullptr, nullptr);
    }
    if (designator) {
        const float colour[3] = {word_float(def->impact_values[3]), word_float(def->impact_values[4]),
                                 word_float(def->impact_sixth)};
        // The light is borrowed and may be null when none is given. It begins switched off, and
        // beam_stop or beam_free returns it.
        beam->glow_light = glow_light_take(colour);
        if (beam->glow_light != nullptr) {
            if (p.set_light_ranges != nullptr) {
                p.set_light_ranges(beam->glow_light, word_float(def->impact_values[0]),
                                   word_float(def->impact_values[1]));
            }
            if (p.light_off != nullptr) p.light_off(beam->glow_light);
        }
    }
    // A beam still in a list is taken out first; putting it in twice would break the chain. The
    // old head's link must then be moved to this beam's next field, or a later unlink of that beam
    // would overwrite live_beams.
    unlink(beam);
    beam->next = def->live_beams;
    if (beam->next != nullptr) beam->next->link = &beam->next;
    def->live_beams = beam;
    beam->link = &def->live_beams;
    return 0;
}

// Ends what beam_start began but keeps the record and its nodes, which are only made inactive, so
// the beam can be started again. The cleared handles keep a second call, or beam_free, from
// releasing them twice.
std::int32_t beam_stop(Beam* beam) {
    if (beam == nullptr) return 0;
    auto& p = pc();
    WeaponDefinition* def = beam->definition;
    if (beam->sound != nullptr && p.stop_sound != nullptr) p.stop_sound(beam->sound);
    beam->sound = nullptr;
    if (def != nullptr) {
        void* fire_sound = sound_of(def->fire);
        if (fire_sound != nullptr && p.play_sound_at != nullptr)
            p.play_sound_at(fire_sound, beam->muzzle, 1.0f);
        if (def->fire.running != nullptr && p.release_animation != nullptr)
            p.release_animation(def->fire.running);
        def->fire.running = nullptr;
    }
    unlink(beam);
    if (beam->glow_light != nullptr) glow_light_return(beam->glow_light);
    beam->glow_light = nullptr;
    for (std::int32_t i = 0; i < beam->segments_in_use && i < kMaxBeamSegments; ++i) {
        if (beam->segments[i].node != nullptr && p.set_node_active != nullptr) {
            p.set_node_active(beam->segments[i].node, 0);
        }
    }
    beam->segments_in_use = 0;
    return 0;
}

// Unlinks the beam and returns its light by itself, but the sound and the running fire animation
// are let go only by beam_stop, so a started beam has to be stopped first.
std::int32_t beam_free(Beam* beam) {
    if (beam == nullptr) return 0;
    auto& p = pc();
    unlink(beam);
    if (beam->glow_light != nullptr) glow_light_return(beam->glow_light);
    for (std::int32_t i = 0; i < beam->segment_count; ++i) {
        void* node = beam->segments[i].node;
        if (node == nullptr) continue;
        if (p.parent_count != nullptr && p.first_parent != nullptr && p.remove_child != nullptr) {
            // The node leaves every parent before it is deleted, so no parent keeps a pointer to
            // it. The break ends the loop if a count is reported without a parent to match.
            while (p.parent_count(node) > 0) {
                void* parent = p.first_parent(node);
                if (parent == nullptr) break;
                p.remove_child(parent, node);
            }
        }
        if (p.child_count != nullptr && p.first_child != nullptr && p.remove_child != nullptr) {
            // Children are detached, not deleted with the node: the attached model comes from the
            // definition, which other beams use as well.
            while (p.child_count(node) > 0) {
                void* child = p.first_child(node);
                if (child == nullptr) break;
                p.remove_child(node, child);
            }
        }
        if (p.delete_node != nullptr) p.delete_node(node);
    }
    delete beam;
    return 0;
}

// While this is true the definition must stay in place, because the first live beam's link points
// into it.
bool beams_live(WeaponDefinition* definition) {
    return definition != nullptr && definition->live_beams != nullptr;
}

}  // namespace korv3
