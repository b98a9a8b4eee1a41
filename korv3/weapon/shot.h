#pragma once
// The shots in flight: the pool's spawning and return of shots with their
// projectile nodes and glow lights, the flight of every live shot each game
// step, and what a shot hits with the damage it deals through the scene nodes'
// hit-callback blocks. Everything outside this module is reached through the
// projectile and shot call tables; an empty entry is skipped (no node moved,
// no sound played, no hit found). Main thread only; nothing allocates while
// shots are fired and flown.

#include <cstdint>

#include "korv3/weapon/shot_types.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_keys.h"

namespace korv3 {

// The lock record a weapon hands to the spawn: target object, point, velocity.
using LockRecord = AirstrikeLock;

// What the weapon code sets before a spawn; the spawn reads and resets it.
struct ShotSpawnParams {
    const std::int32_t* lock_count = nullptr;
    const LockRecord* lock = nullptr;
    float damage_scale = 1.0f;
    float turn_multiplier = 1.0f;
    std::int32_t ground_following = 0;
    // Read only by a beam's start, which puts them back to 1.0 and 1.
    float beam_scale = 1.0f;
    std::int32_t effects = 1;
};
ShotSpawnParams& shot_spawn_params();
void set_spawn_lock(const std::int32_t* lock_count, const LockRecord* lock);

// The flight's and the hits' program-wide values.
struct ProjectileState {
    float step = 1.0f / 30.0f;  // the game step, set by the engine each step
    float ceiling = 30.0f;      // of tether-guided shots
    float from_point[3] = {0, 0, 0};
    float hit_point[3] = {0, 0, 0};
    void* last_damage_source = nullptr;
    std::int32_t record = 1;
    std::int32_t splash = 1;
    std::int32_t beam_animation = 0;
    std::int64_t kill_flag = 0;
    bool has_kill_record = false;
    HitRecord kill_record;
    float health_fraction = 1.0f;  // a weapons callback lowers it to the target's health left
    void* watched_owner = nullptr; // its hits count into weapons_state().hit_count
};
ProjectileState& projectile_state();

struct ShotClock {
    std::int32_t spawn_stamp = 0;  // never advanced
    std::int32_t game_time = 0;
    std::uint32_t saved_zone = 0;
    std::int32_t owner_out = 0;
    std::int32_t nodes_built = 0;
    void* free_lights = nullptr;  // linked through their link field
};
ShotClock& shot_clock();

// The zone test state's value (the renderer's): the shots write theirs before
// their tests; the beam code writes its own through set_zone_value.
std::uint32_t& zone_test_value();
void set_zone_value(std::uint32_t value);

// The seams to modules that are not built here yet: the beam update, run for
// a beam definition only while it has live beams.
struct ShotSeams {
    bool (*beams_live)(WeaponDefinition* definition) = nullptr;  // empty: the definition's own list
    void (*beam_update)(WeaponDefinition* definition) = nullptr;
};
ShotSeams& shot_seams();

// Puts the flight's and the hits' values back as after the weapons reset.
void projectile_state_reset();

// Pool.
Shot* shot_spawn(WeaponDefinition* def, void* owner, const std::uint32_t* zone, const float start[3],
                 const float direction[3], const float owner_velocity[3], Shot* reuse = nullptr);
void shot_release(WeaponDefinition* def, Shot* shot);
void shot_stop(WeaponDefinition* def, Shot* shot);
void shots_stop_all();
std::int32_t shots_forget_target(void* vehicle);
void projectile_nodes(std::int32_t build);
std::int32_t glow_lights_add();
struct ShotPoolStats {
    std::int32_t size = 0;
    std::int32_t free = 0;
    std::int32_t live = 0;
    std::int32_t zero = 0;
};
ShotPoolStats shot_pool_stats();
bool select_fire_sound(WeaponDefinition* def, std::int32_t index);
void select_fire_animation(WeaponDefinition* def, std::int32_t choice);
void set_fire_attach(WeaponDefinition* def, void* node, const Placement* placement);
void set_fire_attach_node(WeaponDefinition* def, void* node);

// Thermal glow of heated or frozen vehicles.
struct ThermalGlow {
    WeaponDefinition* definition = nullptr;
    float level = 0;       // written by the vehicle code
    float heat = 0;        // -1..1
    void* light = nullptr;
    std::int32_t value = 0;
    std::uint8_t flags = 0;  // two bits
};
std::int32_t thermal_glow_apply(ThermalGlow* glow, void* node, WeaponDefinition* def, float amount);
void thermal_glow_release(ThermalGlow* glow, void* node);
void thermal_glow_reset(ThermalGlow* glow);
void* glow_light_take(const float colour[3]);
void glow_light_return(void* light);

// Flight.
void shots_update();
void shots_step(WeaponDefinition* def);
void shots_sweep(WeaponDefinition* def);
void shot_move(WeaponDefinition* def, Shot* shot, float displacement[3]);
void shot_home(WeaponDefinition* def, Shot* shot);
void mine_step(WeaponDefinition* def, Shot* shot);
void mine_land(WeaponDefinition* def, Shot* shot, const HitRecord* hit, float end[3]);
void shot_commit(WeaponDefinition* def, Shot* shot);
void shot_exclude_owner(WeaponDefinition* def, Shot* shot);
float weapon_lob_elevation(const WeaponDefinition* def, const float from[3], const float to[3],
                           float* out_distance);

// Hits.
HitRecord* shot_hit_test(WeaponDefinition* def, Shot* shot, const float end[3]);
HitRecord* shot_resolve_hit(WeaponDefinition* def, std::int32_t query_result, HitList* hits);
void shot_hit(WeaponDefinition* def, Shot* shot, HitRecord* hit);
std::int32_t shot_impact(WeaponDefinition* def, HitRecord* hit, Shot* shot, void* animation_override);
std::int32_t shot_damage_object(WeaponDefinition* def, void* owner, const float from[3], HitRecord* hit,
                                float damage, void* animation_override);
bool shot_detonate(WeaponDefinition* def, Shot* shot);
bool shot_blow_up(WeaponDefinition* def, Shot* shot);
bool shot_splash_query(WeaponDefinition* def, Shot* shot, bool plain, HitList* hits);
bool shot_splash_damage(WeaponDefinition* def, Shot* shot, HitList* hits, HitBlock* spared);
std::int32_t weapon_detonate(WeaponDefinition* def, const float* point, void* owner);
void weapon_explode_at(WeaponDefinition* def, const float point[3]);
void impact_sound(WeaponDefinition* def, HitRecord* hit, std::int32_t surface_kind, float volume);
// A hit's surface kind (its material's, through the shot callbacks; 0 without one).
std::int32_t shot_surface_kind(const HitRecord* hit);
// The definition's impact for a surface kind; null past its impacts.
const WeaponEffect* shot_impact_effect(const WeaponDefinition* def, std::int32_t kind);
// Plays an animation at a point, turned by `rotation` when given.
void shot_play_at(void* animation, const float point[3], const float* rotation = nullptr);

// One frame of a beam's damage: the distance to the hit, the beam's length as
// a fraction of "RANGE", its damage scale and whether its damage was dealt.
struct BeamDamageInput {
    float distance = 0;
    float length_fraction = 1;
    float damage_scale = 1;
    bool applied = false;
};
float beam_damage(const WeaponDefinition* def, BeamDamageInput* beam);

// Hit-callback blocks.
BlockWord hit_block_of(void* node);
bool hit_block_is_own(void* node, BlockWord block);
// True when none of the node's children holds the same block.
bool hit_block_unshared(void* node, BlockWord block);
void* hit_block_owner(void* node, WeaponsHitCallback* out_callback);
std::int32_t set_hit_callback(void* owner, void* node, WeaponsHitCallback callback);
std::int32_t set_hit_callback_notify(void* owner, void* node, WeaponsHitCallback callback, bool notify);
// Tells the projectile callbacks that the node now takes hits (its proximity
// flag), as set_hit_callback_notify does after an attach.
void hit_target_notify(void* node);
std::int32_t set_collide_callback(void* owner, void* node, CollideCallback callback);
std::int32_t clear_hit_callbacks(void* node);
void apply_collide_damage(const float from[3], HitRecord* hit, float damage);
void report_destroyed(std::int64_t flag, const HitRecord* hit);

}  // namespace korv3
