#pragma once
// The effect module's and the decal client's tables that the mission hooks
// fill while a mission's world loads: the effect animations' definition and
// event callbacks, the effects reader's failure line, the views the animation
// conditions ask about, and the decal client's geometry over the geometry
// module's patch clipping, its run-time polygons and the world's area cells.
// Each fill with false empties what it filled. Main thread only.

#include <cstdint>

namespace qcls {
struct DiHit;
}

namespace korv3 {

struct WeaponDefinition;

// The hit callbacks that the animations' set-up attaches to the anim-root
// node of a definition activated by hits, with the animation as their owner:
// the weapons' damage and the collisions' damage. The target code knows them
// by the old program's addresses.
std::int32_t anim_weapons_hit(void* owner, WeaponDefinition* definition, qcls::DiHit* hit, float damage);
void anim_collide_hit(void* owner, float damage);

// The effects reader's failure callback: "kv3: Failed to read %s" on standard
// error, nothing while no engine is wired or the wired one runs quietly.
void effects_read_failed(const char* path);

// The animation definitions' callbacks (node tree copy, new puffer, static
// sound, effect index), their hit callbacks (weapons' and collisions' damage,
// the freezing weapons) and the animation events' callbacks (sounds, ground
// query, the reporting old routines, weapon detonation, the text line).
void fill_anim_callbacks(bool fill);

// The fog-state and first-person answers of the animations' If conditions.
void fill_anim_view_queries(bool fill);

// The weapon file reader's operations over the sound, text, effect and scene
// modules: the projectile nodes with the shot pools, the per-step weapon tick
// node (its action hands the game time to the shot clock and flies the
// shots), the "qwep_init" report line and the flyout models' test;
// "DAMAGE_ANIM_ON_HEALTH" is read.
void fill_weapon_file_calls(bool fill);

// The flyout model test: 1 when the node or a node below it carries a plain
// polygon model (its first word 1, its second 0), the node first, then its
// children from the last to the first, each with all below it; 0 otherwise.
std::int32_t weapon_test_model(void* node);

// The decal client's geometry entries, and its crater-animation hook, which
// plays an effect animation with no object at the crater's centre.
void fill_decal_geometry(bool fill);

// The seed the decal client's load gives the game's generator (unless a seed
// was fixed with --seed): the wall clock's seconds, or, once `fixed` is set
// for a run whose frame time the command line fixes, always the same one.
void set_fixed_decal_seed(bool fixed);

}  // namespace korv3
