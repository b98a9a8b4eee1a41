#include "korv3/engine/entries/beam_world_entries.h"

#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/weapon/beam_update.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/shot_math.h"

namespace korv3 {
namespace {

// The shot query mask the beams test with, as the shots do.
constexpr std::uint32_t kBeamQueryMask = 0x40000;
// The beam's progress flag that says its one-off damage was dealt.
constexpr std::uint32_t kBeamDamageDealt = 0x2;

// The last test's answers: a hit the beam update hands back for its damage
// keeps the record it came from.
HitList g_hits;
HitRecord g_hit;

bool takes_hits(void* node) {
    const ShotCallbacks& s = shot_callbacks();
    if (node == nullptr || s.hit_block == nullptr || s.has_weapons_callback == nullptr) return false;
    const BlockWord b = s.hit_block(node);
    return b.kind == BlockWord::Kind::block && s.has_weapons_callback(b.block);
}

bool beam_test(WeaponDefinition* d, Beam* beam, const float* start, const float* end, bool exclude_owner,
               BeamHit& out) {
    ProjectileCallbacks& p = projectile_callbacks();
    const ShotCallbacks& s = shot_callbacks();
    if (d == nullptr || p.segment_nearest_hit == nullptr) return false;
    if (p.set_impact_type != nullptr) p.set_impact_type(d->impact_type);
    if (p.set_query_mask != nullptr) p.set_query_mask(kBeamQueryMask);
    void* owner = exclude_owner && beam != nullptr ? beam->owner_node : nullptr;
    // Only an owner that takes part in the tests is left out and put back.
    const bool left_out = owner != nullptr && s.set_intersectable != nullptr &&
                          (s.is_intersectable == nullptr || s.is_intersectable(owner));
    if (left_out) s.set_intersectable(owner, 0);
    g_hits = HitList{};
    const std::int32_t r = p.segment_nearest_hit(start, end, &g_hits);
    if (left_out) s.set_intersectable(owner, 1);
    const HitRecord* hit = shot_resolve_hit(d, r, &g_hits);
    if (hit == nullptr) return false;
    g_hit = *hit;
    const float to_hit[3] = {hit->point[0] - start[0], hit->point[1] - start[1], hit->point[2] - start[2]};
    for (int i = 0; i < 3; ++i) out.point[i] = hit->point[i];
    out.distance = shotmath::length(to_hit);
    out.surface = shot_surface_kind(hit);
    out.object = hit->node;
    out.is_target = takes_hits(hit->node);
    // A bouncing beam goes on along its direction mirrored at the surface.
    out.bounce = (d->flags & kWeaponBounces) != 0;
    if (out.bounce) {
        float v[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
        shotmath::normalise(v);
        const float dot = shotmath::dot(v, hit->normal);
        for (int i = 0; i < 3; ++i)
            out.reflected[i] = dot != 0.0f ? v[i] - 2.0f * dot * hit->normal[i] : -v[i];
        shotmath::normalise(out.reflected);
    }
    return true;
}

// Shown at the start, turned to the direction (pitch from its rise, yaw from
// its flat heading), the model stretched along the line.
void beam_place(void* node, const float* start, const float* direction, float length, float width) {
    ProjectileCallbacks& p = projectile_callbacks();
    if (node == nullptr) return;
    if (p.set_node_active != nullptr) p.set_node_active(node, 1);
    if (p.set_position != nullptr) p.set_position(node, start[0], start[1], start[2]);
    if (p.set_rotation != nullptr)
        p.set_rotation(node, shotmath::pitch_of(direction), shotmath::yaw_of(direction), 0.0f);
    if (p.set_scale != nullptr) p.set_scale(node, 1.0f, 1.0f, length);
    // The pulse's width is the segment's object value, which a beam's node
    // (its object flag 2 set) is drawn with.
    if (p.object_set_value != nullptr) p.object_set_value(node, width);
}

void beam_hide(void* node) {
    if (node != nullptr && projectile_callbacks().set_node_active != nullptr)
        projectile_callbacks().set_node_active(node, 0);
}

// The hit's impact at strength 1: its sound and its animation for the surface.
void beam_impact(WeaponDefinition* d, const BeamHit& hit) {
    if (d == nullptr) return;
    HitRecord record = g_hit;
    for (int i = 0; i < 3; ++i) record.point[i] = hit.point[i];
    impact_sound(d, &record, hit.surface, 1.0f);
    if (const WeaponEffect* e = shot_impact_effect(d, hit.surface)) shot_play_at(e->animation, hit.point);
}

// The definition's effect for the surface, spawned at the hit.
void beam_surface_effect(WeaponDefinition* d, const BeamHit& hit) {
    const WeaponEffect* e = shot_impact_effect(d, hit.surface);
    if (e == nullptr) return;
    if (e->effect_index != 0 && shot_callbacks().start_effect != nullptr) {
        shot_callbacks().start_effect(e->effect_index, hit.point);
    } else {
        shot_play_at(e->surface_animation, hit.point);
    }
}

// A frame's damage: where the beam ends (it stops at what it hits) against
// its reach, its damage scale, and whether its one-off damage was dealt.
float beam_frame_damage(WeaponDefinition* d, Beam* beam) {
    if (d == nullptr || beam == nullptr) return 0.0f;
    BeamDamageInput input;
    input.distance = beam->progress[kBeamLength];
    input.length_fraction = beam->beam_scale;
    input.damage_scale = beam->damage_scale;
    input.applied = (beam->progress_flags & kBeamDamageDealt) != 0;
    const float amount = beam_damage(d, &input);
    if (input.applied) beam->progress_flags |= kBeamDamageDealt;
    return amount;
}

// The damage goes to what was hit as a shot's does, from the muzzle, in the
// owner's name.
void beam_deliver(WeaponDefinition* d, Beam* beam, const BeamHit& hit, float amount) {
    if (d == nullptr || beam == nullptr || hit.object != g_hit.node) return;
    HitRecord record = g_hit;
    for (int i = 0; i < 3; ++i) record.point[i] = hit.point[i];
    const float* from = beam->muzzle != nullptr ? beam->muzzle : hit.point;
    (void)shot_damage_object(d, beam->owner_node, from, &record, amount, nullptr);
}

// The designator's loop sound carries its charge as its volume.
void beam_charge(Beam* beam, float value) {
    if (beam != nullptr && beam->sound != nullptr && projectile_callbacks().sound_set_volume != nullptr)
        projectile_callbacks().sound_set_volume(beam->sound, value, 0);
}

// A multi-target beam's target is the lock it took over at firing.
std::int32_t beam_targets(Beam* beam, float (*points)[3], void** objects, std::int32_t most) {
    if (beam == nullptr || beam->lock_point == nullptr || most < 1) return 0;
    for (int i = 0; i < 3; ++i) points[0][i] = beam->lock_point[i];
    objects[0] = beam->lock_target;
    return 1;
}

}  // namespace

void fill_beam_world(bool fill) {
    BeamWorld& w = beam_world();
    if (!fill) {
        w = BeamWorld{};
        return;
    }
    w.test = &beam_test;
    w.place = &beam_place;
    w.hide = &beam_hide;
    w.impact = &beam_impact;
    w.surface_effect = &beam_surface_effect;
    w.frame_damage = &beam_frame_damage;
    w.damage = &beam_deliver;
    w.charge = &beam_charge;
    w.targets = &beam_targets;
    w.frame_step = [] { return game_clock.step; };
}

}  // namespace korv3
