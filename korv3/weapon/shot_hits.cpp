// What a shot hits in a step and what follows: the damage through the hit
// object's hit-callback block, the impact's sound, animations and effect,
// ground marks, splash damage, shooting down flyouts, detonations, and the
// damage of a beam for one frame.

#include <algorithm>
#include <cmath>

#include "draxel/qutil/game_rand.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/shot_math.h"

namespace korv3 {

namespace sm = shotmath;

// Finds what a shot strikes and carries out the consequences. shot_hit_test picks the record,
// shot_hit applies the minimum range and passes it to shot_impact, which deals the damage first
// and then adds marks, sound, animations and effect; splash damage follows through the same
// shot_damage_object. Results of a damage callback, such as a kill, travel back through
// projectile_state, which is why the order of these calls matters. The last part manages the
// hit-callback blocks that decide whether a node can be damaged, each shared by a node and its
// descendants.
std::int32_t shot_surface_kind(const HitRecord* hit) {
    if (hit == nullptr || hit->material == nullptr || shot_callbacks().surface_kind == nullptr) return 0;
    return shot_callbacks().surface_kind(hit->material);
}

const WeaponEffect* shot_impact_effect(const WeaponDefinition* def, std::int32_t kind) {
    if (def == nullptr || kind < 0 || static_cast<std::size_t>(kind) >= def->impacts.size()) return nullptr;
    return &def->impacts[static_cast<std::size_t>(kind)];
}

void shot_play_at(void* animation, const float point[3], const float* rotation) {
    if (animation == nullptr || shot_callbacks().play_animation_at == nullptr) return;
    Placement at;
    sm::copy(at.point, point);
    if (rotation != nullptr) sm::copy(at.rotation, rotation);
    shot_callbacks().play_animation_at(animation, &at);
}

namespace {

ProjectileCallbacks& pc() {
    return projectile_callbacks();
}
ShotCallbacks& sc() {
    return shot_callbacks();
}
bool has_flag(const WeaponDefinition* def, std::uint32_t flag) {
    return (def->flags & flag) != 0;
}

// The two shared result lists of the per-step queries.
HitList first_list;
// Records returned by shot_hit_test can lie in these lists, so they hold only until the next query
// into the same list. shot_blow_up also uses the first one.
HitList second_list;

bool is_water(const HitRecord& hit) {
    return hit.material != nullptr && shot_surface_kind(&hit) == 1;
}

// Every descendant of `node` (and the node) that holds `from` takes `to`.
void replace_block(void* node, BlockWord from, BlockWord to, int depth = 0) {
    auto& p = pc();
    if (node == nullptr || p.hit_block == nullptr || p.set_hit_block == nullptr || depth > 256) return;
    // A descendant with a different block ends the walk there and keeps its own. As the node is
    // changed before its children, one reached again through a second parent no longer matches and
    // is not walked twice.
    if (!(p.hit_block(node) == from)) return;
    p.set_hit_block(node, to);
    if (p.child_count == nullptr || p.child_at == nullptr) return;
    const std::int32_t n = p.child_count(node);
    for (std::int32_t i = 0; i < n; ++i) replace_block(p.child_at(node, i), from, to, depth + 1);
}

std::int32_t set_entry(void* owner, void* node, int entry, WeaponsHitCallback weapons, CollideCallback collide) {
    const BlockWord b = hit_block_of(node);
    // Differs from the old game: a shot's own node carries the shot mark, not
    // a block; the mark is never written through as if it were one.
    if (b.kind == BlockWord::Kind::shot_mark) return 0;
    // Only the topmost holder of a block may fill in its free entry. A node that inherited its
    // block gets a new one instead, so that the callback does not apply to the parent's other
    // children.
    if (b.kind == BlockWord::Kind::block && hit_block_is_own(node, b)) {
        HitBlock& block = *b.block;
        if (entry == 0) {
            // An entry that is taken is never replaced; the caller sees 0 and has to clear the
            // callbacks first.
            if (block.weapons_callback != nullptr) return 0;
            block.weapons_owner = owner;
            block.weapons_callback = weapons;
        } else {
            if (block.collide_callback != nullptr) return 0;
            block.collide_owner = owner;
            block.collide_callback = collide;
        }
        return 1;
    }
    if (pc().set_hit_block == nullptr) return 0;
    // The new block has just this one entry filled. It lives until clear_hit_callbacks deletes it.
    auto* block = new HitBlock{};
    if (entry == 0) {
        block->weapons_owner = owner;
        block->weapons_callback = weapons;
    } else {
        block->collide_owner = owner;
        block->collide_callback = collide;
    }
    replace_block(node, b, BlockWord::of(block));
    return 1;
}

}  // namespace

// Turns a nearest-hit answer into the record to act on. A query result of 0 means success,
// `hit_total` is the number of records and `count` the index of the nearest, so a total of 3 with
// a count of 1 selects hits[1]. The pointer returned points into the list.
HitRecord* shot_resolve_hit(WeaponDefinition* def, std::int32_t query_result, HitList* hits) {
    if (query_result != 0 || hits == nullptr || hits->hit_total == 0) return nullptr;
    const int count = std::min<int>(hits->hit_total, kMaxHits);
    const int nearest = std::min<int>(hits->count, count - 1);
    HitRecord* rec = &hits->hits[nearest];
    if (has_flag(def, kWeaponDetonateOnWater) || !is_water(*rec)) return rec;
    // Water does not stop this weapon: its animation plays at the surface and the nearest record
    // that is not water is taken instead.
    if (const WeaponEffect* water = shot_impact_effect(def, 1)) shot_play_at(water->animation, rec->point);
    if (count == 1) return nullptr;
    int best = -1;
    for (int i = 0; i < count; ++i) {
        if (i == nearest || is_water(hits->hits[i])) continue;
        if (best < 0 || hits->hits[i].distance_sq < hits->hits[best].distance_sq) best = i;
    }
    if (best < 0) return nullptr;
    // Keeps the list in agreement with the record returned, as callers read `count` as the nearest
    // index.
    hits->count = static_cast<std::uint8_t>(best);
    return &hits->hits[best];
}

// Finds this step's hit. Without a spawn list this is one query along the step. With one, the next
// listed hit is weighed against a fresh query, and the closer of the two wins.
HitRecord* shot_hit_test(WeaponDefinition* def, Shot* shot, const float end[3]) {
    auto& p = pc();
    if (p.set_impact_type != nullptr) p.set_impact_type(def->impact_type);
    if (shot->spawn_listed == 0) {
        const std::int32_t r =
            p.segment_nearest_hit != nullptr ? p.segment_nearest_hit(shot->position, end, &first_list) : 1;
        return shot_resolve_hit(def, r, &first_list);
    }
    HitList& list = shot->spawn_list;
    const int count = std::min<int>(list.count, kMaxHits);
    HitRecord* candidate = nullptr;
    while (shot->next_entry < count && p.node_level != nullptr &&
           p.node_level(list.hits[shot->next_entry].node) > shot->spawn_stamp) {
        ++shot->next_entry;
    }
    if (shot->next_entry < count &&
        shot->distance_flown * shot->distance_flown >= list.hits[shot->next_entry].distance_sq) {
        // The spawn list holds all hits: it is read as a nearest-hit answer
        // whose nearest is the entry reached.
        const std::uint8_t saved_count = list.count, saved_total = list.hit_total;
        list.hit_total = saved_count;
        list.count = static_cast<std::uint8_t>(shot->next_entry);
        candidate = shot_resolve_hit(def, 0, &list);
        // The list must come back unchanged, since later steps go on reading it from next_entry.
        list.count = saved_count;
        list.hit_total = saved_total;
        ++shot->next_entry;
    }
    if (p.set_query_level != nullptr) p.set_query_level(1, shot->spawn_stamp);
    const std::int32_t r = p.segment_nearest_hit != nullptr ? p.segment_nearest_hit(shot->position, end, &second_list)
                                                            : 1;
    if (p.set_query_level != nullptr) p.set_query_level(0, -1);
    HitRecord* queried = shot_resolve_hit(def, r, &second_list);
    if (candidate == nullptr) return queried;
    if (queried == nullptr) return candidate;
    // The listed distance does not count from where the shot is now, so both are measured again
    // from the same point before they are compared.
    candidate->distance_sq = sm::distance_sq(candidate->point, shot->position);
    queried->distance_sq = sm::distance_sq(queried->point, shot->position);
    return queried->distance_sq < candidate->distance_sq ? queried : candidate;
}

// Ends the flight at the hit. The recorded points are taken first and then locked by clearing
// `record`, so the damage calls below do not overwrite them; it is set again at the end.
void shot_hit(WeaponDefinition* def, Shot* shot, HitRecord* hit) {
    ProjectileState& ps = projectile_state();
    if (ps.record != 0) {
        sm::copy(ps.from_point, shot->position);
        sm::copy(ps.hit_point, hit->point);
    }
    void* replacement = nullptr;
    // minimum_range holds the distance and the damage factor below it. A factor of 0.25 turns 40
    // damage into 10. A factor of 0 deals nothing: the shot keeps state 1 and ends in its next
    // step.
    if (shot->distance_flown < def->minimum_range[0]) {
        const float factor = def->minimum_range[1];
        if (factor == 0) {
            shot->flyout_health = 0;  // its next step treats it as shot down
            return;
        }
        shot->damage_scale *= factor;
        const WeaponEffect* e = shot_impact_effect(def, shot_surface_kind(hit));
        replacement = e != nullptr && e->min_range_animation != nullptr ? e->min_range_animation : def->destroy_animation;
    }
    shot->state = 0;
    ps.record = 0;
    // The splash query centres on the shot's position, so it has to stand at the hit first.
    sm::copy(shot->position, hit->point);
    // Read before the impact, whose callback might change the node's block. The object struck
    // directly is then spared by the splash and not hurt twice.
    const BlockWord direct = hit_block_of(hit->node);
    shot_impact(def, hit, shot, replacement);
    if (def->impact_proximity > 0) {
        static HitList splash;
        splash.count = splash.hit_total = 0;
        if (shot_splash_query(def, shot, true, &splash)) {
            shot_splash_damage(def, shot, &splash, direct.kind == BlockWord::Kind::block ? direct.block : nullptr);
        }
    }
    ps.record = 1;
}

// Carries out one impact and returns what the damage callback returned. The filter's bits hold
// parts back: 1 the sound, 2 the ground marks and the effect, 4 the impact animation.
std::int32_t shot_impact(WeaponDefinition* def, HitRecord* hit, Shot* shot, void* animation_override) {
    auto& s = sc();
    ProjectileState& ps = projectile_state();
    const std::int32_t k = shot_surface_kind(hit);
    const std::uint32_t f = def->impact_filter != nullptr ? def->impact_filter(def, hit, shot) : 0;
    // Damage comes before the marks because its callback may report a kill, and the kill record
    // decides where the marks below are placed.
    const std::int32_t result = shot_damage_object(def, shot->owner, shot->position, hit,
                                                   def->damage * shot->damage_scale, animation_override);
    bool suppressed = false;
    bool quicksand_at_kill = false;
    if ((f & 2) == 0) {
        if (has_flag(def, kWeaponCrater)) {
            const bool made = s.make_crater != nullptr && s.make_crater(def, hit, k, shot);
            // A crater that was made takes the place of the impact animations, unless the weapon
            // asks for them always.
            if (made && !has_flag(def, kWeaponAnimationAlways)) suppressed = true;
        } else if (has_flag(def, kWeaponQuicksand) && s.make_quicksand != nullptr) {
            quicksand_at_kill = ps.has_kill_record;
            s.make_quicksand(def, ps.has_kill_record ? &ps.kill_record : hit, k, shot);
        }
    }
    // A kill with a record gets a crater at the destroyed object, in addition to the one at the
    // hit.
    if (ps.kill_flag != 0 && (f & 2) == 0 && has_flag(def, kWeaponCrater) && ps.has_kill_record &&
        s.make_crater != nullptr) {
        s.make_crater(def, &ps.kill_record, k, shot);
    }
    if ((f & 2) == 0 && has_flag(def, kWeaponQuicksand) && ps.has_kill_record) {
        // The patch already made at the kill record is not asked for again
        // (a second request would only overlap it and be refused).
        if (!quicksand_at_kill && s.make_quicksand != nullptr) s.make_quicksand(def, &ps.kill_record, k, shot);
        // A quicksand kill ends here, without sound, animation or effect.
        return result;
    }
    if ((f & 1) == 0) impact_sound(def, hit, k, 1.0f);
    const WeaponEffect* e = shot_impact_effect(def, k);
    if (e != nullptr && !suppressed) {
        // Only for a hit that gave 0, where no damage callback has claimed it.
        if (result == 0 && (f & 4) == 0 && e->animation != nullptr) {
            shot_play_at(animation_override != nullptr ? animation_override : e->animation, hit->point);
        }
        if (e->surface_animation != nullptr) {
            // This changes the normal in the caller's record, not in a copy.
            sm::normalise(hit->normal);
            float rotation[3] = {0, 0, 0};
            if (s.orientation_from_normal != nullptr) s.orientation_from_normal(hit->normal, rotation);
            shot_play_at(e->surface_animation, hit->point, rotation);
        }
    }
    if (e != nullptr && e->effect_index != 0 && (f & 2) == 0 && s.start_effect != nullptr) {
        s.start_effect(e->effect_index, hit->point);
    }
    return result;
}

// Damages whatever the hit node stands for: another shot in flight through its mark, or an object
// through its block. A node with neither gives 0 and does not count as a hit for the watched
// owner.
std::int32_t shot_damage_object(WeaponDefinition* def, void* owner, const float from[3], HitRecord* hit, float damage,
                                void* animation_override) {
    auto& s = sc();
    ProjectileState& ps = projectile_state();
    // Cleared for every hit, so that shot_impact afterwards sees only a kill reported by this one.
    ps.kill_flag = 0;
    ps.has_kill_record = false;
    if (!has_flag(def, kWeaponImpactFreeze | kWeaponImpactHeat) && s.damage_notify != nullptr) {
        s.damage_notify(hit, owner, from, hit);
    }
    const BlockWord b = s.hit_block != nullptr ? s.hit_block(hit->node) : BlockWord{};
    if (b.kind == BlockWord::Kind::none) return 0;
    std::int32_t result = 0;
    if (b.kind == BlockWord::Kind::shot_mark) {
        Shot* shot = s.shot_of_node != nullptr ? s.shot_of_node(hit->node) : nullptr;
        // Stopping at exactly 0 matters, because shots_step tests for that value to find a shot
        // that was shot down.
        if (shot != nullptr) shot->flyout_health = std::max(0.0f, shot->flyout_health - damage);
    } else if (s.has_weapons_callback != nullptr && s.has_weapons_callback(b.block)) {
        const std::int32_t k = shot_surface_kind(hit);
        if (ps.record != 0) {
            sm::copy(ps.from_point, from);
            sm::copy(ps.hit_point, hit->point);
        }
        // Preset before the call; the callback may lower it, and the choice of damage animation
        // reads it afterwards.
        ps.health_fraction = 1.0f;
        ps.last_damage_source = owner;
        result = s.call_weapons_callback != nullptr ? s.call_weapons_callback(b.block, def, hit, damage) : 0;
        void* animation = nullptr;
        // The choice goes by rank: kill, override, damage level, then the beam's own impact
        // animation.
        if (ps.kill_flag != 0) {
            animation = def->kill_animation;
        } else if (animation_override != nullptr) {
            animation = animation_override;
        } else if (def->damage_animation_count > 0) {
            const int n = std::min(def->damage_animation_count, 4);
            for (int i = 0; i < n; ++i) {
                // The first entry whose threshold is not below the health left is taken, so the
                // order of the table matters. With 0.25, 0.5 and 1.0 and health 0.4, the second
                // one plays.
                if (def->damage_animations[i].threshold >= ps.health_fraction) {
                    animation = def->damage_animations[i].animation;
                    break;
                }
            }
        } else if (has_flag(def, kWeaponBeam) && ps.beam_animation != 0) {
            if (const WeaponEffect* e = shot_impact_effect(def, k)) animation = e->animation;
        }
        shot_play_at(animation, hit->point);
    }
    if (owner == ps.watched_owner) ++weapons_state().hit_count;
    return result;
}

// Collects what lies within the splash radius, with the shot's own node taken out for the query if
// it was in. Here `count` is the number of hits, not an index. When `plain` is false the owner
// alone counts as nothing, which keeps a mine from going off under the one who laid it.
bool shot_splash_query(WeaponDefinition* def, Shot* shot, bool plain, HitList* hits) {
    auto& s = sc();
    const bool took_out = shot->node != nullptr && s.is_intersectable != nullptr && s.is_intersectable(shot->node);
    if (took_out && s.set_intersectable != nullptr) s.set_intersectable(shot->node, 0);
    const std::int32_t r = s.sphere_query != nullptr
                               ? s.sphere_query(nullptr, shot->position, def->impact_proximity * shot->damage_scale, hits)
                               : 1;
    if (took_out && s.set_intersectable != nullptr) s.set_intersectable(shot->node, 1);
    if (r != 0 || hits->count == 0) return false;
    if (!plain && hits->count == 1 && hits->hits[0].node == shot->owner) return false;
    return true;
}

bool shot_splash_damage(WeaponDefinition* def, Shot* shot, HitList* hits, HitBlock* spared) {
    const int count = std::min<int>(hits->count, kMaxHits);
    const float radius_sq = def->impact_proximity * def->impact_proximity;
    const float full = def->damage * shot->damage_scale;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        HitRecord& rec = hits->hits[i];
        const BlockWord b = hit_block_of(rec.node);
        if (b.kind != BlockWord::Kind::block || b.block == spared) continue;
        // Damage falls with the square of the distance: with radius 10 and full damage 100, an
        // object 5 away takes 75. Mines deal full damage throughout.
        const float damage = has_flag(def, kWeaponMine) || radius_sq <= 0 ? full
                                                                          : (1 - rec.distance_sq / radius_sq) * full;
        shot_damage_object(def, shot->owner, shot->position, &rec, damage, nullptr);
        any = true;
    }
    return any;
}

// Sets off a shot where it is, through a made-up hit on its own node. True means that the splash
// damaged something. The caller has to end the shot itself.
bool shot_detonate(WeaponDefinition* def, Shot* shot) {
    HitRecord at;
    sm::copy(at.point, shot->position);
    at.node = static_cast<qcls::Node*>(shot->node);
    shot_impact(def, &at, shot, nullptr);
    if (projectile_state().splash == 0 || def->impact_proximity <= 0) return false;
    static HitList splash;
    splash.count = splash.hit_total = 0;
    if (!shot_splash_query(def, shot, true, &splash)) return false;
    return shot_splash_damage(def, shot, &splash, nullptr);
}

// Looks for ground from 1 above the shot to a tenth of the splash radius below it, so 2 below for
// a radius of 20, and lets the impact happen there. The result tells whether ground was found, not
// whether anything was damaged.
bool shot_blow_up(WeaponDefinition* def, Shot* shot) {
    auto& p = pc();
    const float raised[3] = {shot->position[0], shot->position[1] + 1.0f, shot->position[2]};
    const float lowered[3] = {shot->position[0], shot->position[1] - 0.1f * def->impact_proximity, shot->position[2]};
    const std::int32_t r = p.segment_nearest_hit != nullptr ? p.segment_nearest_hit(raised, lowered, &first_list) : 1;
    const bool ground = r == 0 && first_list.hit_total > 0;
    if (ground) shot_impact(def, &first_list.hits[std::min<int>(first_list.count, kMaxHits - 1)], shot, nullptr);
    if (projectile_state().splash != 0 && def->impact_proximity > 0) {
        static HitList splash;
        splash.count = splash.hit_total = 0;
        if (shot_splash_query(def, shot, true, &splash)) {
            // Raised only after the query, so the search is centred on the shot while the damage
            // is reported as coming from above the ground.
            sm::copy(shot->position, raised);
            shot_splash_damage(def, shot, &splash, nullptr);
        }
    }
    return ground;
}

// With a point, one blast is made there by a temporary shot that is in no list. Without one, the
// definition's resting shots go off: those of `owner`, or all of them when it is null. The result
// counts only blasts that found ground.
std::int32_t weapon_detonate(WeaponDefinition* def, const float* point, void* owner) {
    if (def == nullptr) return 0;
    std::int32_t count = 0;
    if (point != nullptr) {
        static Shot temporary;
        temporary = Shot{};
        sm::copy(temporary.position, point);
        temporary.owner = owner;
        temporary.damage_scale = 1.0f;
        temporary.flyout_health = 0;
        count = shot_blow_up(def, &temporary) ? 1 : 0;
    } else {
        Shot** link = &def->live_list;
        while (Shot* shot = *link) {
            // Shots with speed are still in flight and stay in the list.
            if (shot->speed != 0 || (owner != nullptr && shot->owner != owner)) {
                link = &shot->next;
                continue;
            }
            *link = shot->next;
            if (shot_blow_up(def, shot)) ++count;
            // The shot was unlinked before its blast, so the list no longer holds it when it is
            // stopped.
            shot_stop(def, shot);
        }
    }
    if (count != 0 && pc().after_detonation != nullptr) pc().after_detonation(def, point, owner);
    return count;
}

void weapon_explode_at(WeaponDefinition* def, const float point[3]) {
    weapon_detonate(def, point, nullptr);
}

void impact_sound(WeaponDefinition* def, HitRecord* hit, std::int32_t surface_kind, float volume) {
    const WeaponEffect* e = shot_impact_effect(def, surface_kind);
    if (e == nullptr || pc().play_sound_at == nullptr) return;
    const int count = std::min(e->sound_count, 4);
    if (count <= 0) return;
    // Scales the random number to 0..count - 1: with 4 sounds, 16384 gives 2 and 32767 gives 3.
    const int index = game_rand() * count / 32768;
    pc().play_sound_at(e->sounds[index], hit->point, volume);
}

// Timed damage is a rate and is scaled by the game step on every call; otherwise the damage is
// dealt once and `applied` makes later calls return 0.
float beam_damage(const WeaponDefinition* def, BeamDamageInput* beam) {
    const bool timed = has_flag(def, kWeaponTimedDamage);
    if (!timed && beam->applied) return 0;
    float base = def->damage;
    const float span = beam->length_fraction * def->range;
    // Differs from the old game: a beam of no length (or of no range) does its
    // full damage instead of the NaN that 0/0 gave.
    if (def->damage_at_max_range < 1 && span != 0) {
        const float pd = 3.14159265f * beam->distance;
        // Half a cosine wave from full damage at the start to the floor set by
        // damage_at_max_range. At half the beam's length a damage of 90 becomes 45, or 1.5 per
        // step of 1/30 when timed.
        base = std::max(def->damage_at_max_range, (std::cos(pd / span) + 1) / 2) * def->damage;
    }
    if (!timed) {
        beam->applied = true;
    } else {
        base *= projectile_state().step;
    }
    return base * beam->damage_scale;
}

BlockWord hit_block_of(void* node) {
    if (node == nullptr || pc().hit_block == nullptr) return {};
    return pc().hit_block(node);
}

// A block is handed down to descendants, so a node is its topmost holder when no parent has the
// same one. Without the parent entries it counts as its own.
bool hit_block_is_own(void* node, BlockWord block) {
    auto& p = pc();
    if (p.parent_count == nullptr || p.parent_at == nullptr) return true;
    const std::int32_t n = p.parent_count(node);
    for (std::int32_t i = 0; i < n; ++i) {
        if (hit_block_of(p.parent_at(node, i)) == block) return false;
    }
    return true;
}

bool hit_block_unshared(void* node, BlockWord block) {
    auto& p = pc();
    if (node == nullptr || p.child_count == nullptr || p.child_at == nullptr) return true;
    const std::int32_t n = p.child_count(node);
    for (std::int32_t i = 0; i < n; ++i) {
        if (hit_block_of(p.child_at(node, i)) == block) return false;
    }
    return true;
}

// `out_callback` is written only when the node has a block; otherwise it keeps its old value.
void* hit_block_owner(void* node, WeaponsHitCallback* out_callback) {
    const BlockWord b = hit_block_of(node);
    if (b.kind != BlockWord::Kind::block) return nullptr;
    if (out_callback != nullptr) *out_callback = b.block->weapons_callback;
    return b.block->weapons_owner;
}

std::int32_t set_hit_callback(void* owner, void* node, WeaponsHitCallback callback) {
    return set_entry(owner, node, 0, callback, nullptr);
}

std::int32_t set_hit_callback_notify(void* owner, void* node, WeaponsHitCallback callback, bool notify) {
    const std::int32_t r = set_hit_callback(owner, node, callback);
    if (r != 0 && notify) hit_target_notify(node);
    return r;
}

void hit_target_notify(void* node) {
    if (pc().set_proximity != nullptr) pc().set_proximity(node, 1);
}

std::int32_t set_collide_callback(void* owner, void* node, CollideCallback callback) {
    return set_entry(owner, node, 1, nullptr, callback);
}

// Works only on the node where the block starts, and removes the weapons and collide callbacks
// together.
std::int32_t clear_hit_callbacks(void* node) {
    const BlockWord b = hit_block_of(node);
    if (b.kind != BlockWord::Kind::block || !hit_block_is_own(node, b)) return 0;
    // All holders have to let go before the delete, or descendants would keep a pointer to freed
    // memory.
    replace_block(node, b, BlockWord{});
    delete b.block;
    return 1;
}

void apply_collide_damage(const float from[3], HitRecord* hit, float damage) {
    ProjectileState& ps = projectile_state();
    if (ps.record != 0) {
        sm::copy(ps.from_point, from);
        sm::copy(ps.hit_point, hit->point);
    }
    const BlockWord b = hit_block_of(hit->node);
    // Differs from the old game: a node without a block (or with a shot's
    // mark) is left alone instead of being called through as a block.
    if (b.kind != BlockWord::Kind::block || b.block->collide_callback == nullptr) return;
    b.block->collide_callback(b.block->collide_owner, damage);
}

// Meant to be called while a damage callback runs, since shot_damage_object clears these values
// before it and shot_impact reads them after. The hit is copied, so the caller's record need not
// last.
void report_destroyed(std::int64_t flag, const HitRecord* hit) {
    ProjectileState& ps = projectile_state();
    ps.kill_flag = flag;
    if (hit != nullptr && hit->node != nullptr) {
        ps.kill_record = *hit;
        ps.has_kill_record = true;
    }
}

}  // namespace korv3
