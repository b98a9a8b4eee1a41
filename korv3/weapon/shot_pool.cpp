// The shot pool: spawning a shot with its muzzle effects and flyout model,
// returning finished shots, the projectile nodes of a mission and the small
// pool of "Thermal glow" lights.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "draxel/qutil/game_rand.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/shot_math.h"

namespace korv3 {

namespace sm = shotmath;

namespace {

// Near and far range given to each glow light, both when it enters the pool and when it is taken
// out.
constexpr float kGlowNear = 0.1f;
constexpr float kGlowFar = 0.2f;

// Values for the next shot only: shot_spawn reads them, then puts the damage scale, turn
// multiplier and ground following back to their defaults.
ShotSpawnParams spawn_params;
ProjectileState projectile;
// Besides the spawn stamp, this holds the head of the free light list and the nodes_built mark
// that makes projectile_nodes build or tear down once.
ShotClock clock_state;
std::uint32_t zone_value = 0;
ShotSeams seams;

// The table of engine calls. Entries may be null, so the code tests each one before use and skips
// that step when it is not set.
ProjectileCallbacks& pc() {
    return projectile_callbacks();
}
ShotCallbacks& sc() {
    return shot_callbacks();
}

// Asks for the first parent again after each removal, since a node can hang under several. The
// limit of 64 rounds ends the loop even if remove_child leaves the parent in place.
void unlink_from_parents(void* node) {
    auto& p = pc();
    if (node == nullptr || p.first_parent == nullptr || p.remove_child == nullptr) return;
    for (int guard = 0; guard < 64; ++guard) {
        void* parent = p.first_parent(node);
        if (parent == nullptr) break;
        p.remove_child(parent, node);
    }
}

// Takes the field by reference and clears it, so a second call on the same handle does nothing.
// The field is cleared even when no release callback is set.
void release_handle(void*& handle) {
    if (handle != nullptr && pc().release_animation != nullptr) pc().release_animation(handle);
    handle = nullptr;
}

// The model copy goes back to its definition's spares, its animation released
// first and the copy detached from the node.
void return_model_copy(WeaponDefinition* def, Shot* shot) {
    if (shot->model_copy == nullptr) return;
    auto& p = pc();
    release_handle(shot->model_animation);
    if (p.detach_model != nullptr) p.detach_model(shot->node, shot->model_copy);
    // The spares form a list threaded through the nodes' own next link, so the old head must be
    // stored in the copy before the copy becomes the head.
    if (p.set_next_link != nullptr) p.set_next_link(shot->model_copy, def->spare_flyouts);
    def->spare_flyouts = shot->model_copy;
    // Clearing the pointer makes a repeated call harmless: shot_stop calls this and then
    // shot_release calls it again. Without it the copy would enter the spare list twice and link
    // to itself.
    shot->model_copy = nullptr;
}

void push_light(void* light) {
    if (pc().set_next_link != nullptr) pc().set_next_link(light, clock_state.free_lights);
    clock_state.free_lights = light;
}

// Last in, first out: takes the light that push_light added most recently, or gives null when the
// list is empty. The next link is read before the light is handed out.
void* pop_light() {
    void* light = clock_state.free_lights;
    if (light == nullptr) return nullptr;
    clock_state.free_lights = pc().next_link != nullptr ? pc().next_link(light) : nullptr;
    return light;
}

// Applied on the way out of the pool as well as on the way in, so ranges changed by one user do
// not carry over to the next.
void light_ranges(void* light) {
    if (pc().set_light_ranges != nullptr) pc().set_light_ranges(light, kGlowNear, kGlowFar);
}

bool has_flag(const WeaponDefinition* def, std::uint32_t flag) {
    return (def->flags & flag) != 0;
}

// Tests the whole straight path once at spawn: the hits sorted by squared
// distance from the start, equal distances kept in their order.
void list_spawn_path(WeaponDefinition* def, Shot* shot, const float start[3], const float direction[3]) {
    auto& p = pc();
    shot->spawn_listed = 1;
    shot->spawn_stamp = clock_state.spawn_stamp;
    shot->next_entry = 0;
    shot_exclude_owner(def, shot);
    if (p.set_query_detail_filter != nullptr) p.set_query_detail_filter(1);
    // The direction must have unit length for the segment to be as long as the range. From (0, 0,
    // 0) along (0, 0, -1) with range 500, the end is (0, 0, -500).
    const float end[3] = {start[0] + direction[0] * def->range, start[1] + direction[1] * def->range,
                          start[2] + direction[2] * def->range};
    HitList& list = shot->spawn_list;
    // Without a query callback the result counts as 1, the same as a failed query. The detail
    // filter is switched on just around this call, so other queries do not see it.
    const std::int32_t r = p.segment_all_hits != nullptr ? p.segment_all_hits(start, end, &list) : 1;
    if (p.set_query_detail_filter != nullptr) p.set_query_detail_filter(0);
    // The intersection flags go back as after a step.
    if (has_flag(def, kWeaponFlyoutHealth) && sc().set_intersectable != nullptr) {
        sc().set_intersectable(shot->node, 1);
    }
    if (clock_state.owner_out != 0 && sc().set_intersectable != nullptr && shot->owner != nullptr) {
        sc().set_intersectable(shot->owner, 1);
    }
    // A nonzero result discards whatever the query wrote. The shot stays marked as listed, with an
    // empty list.
    if (r != 0) {
        list.count = 0;
        list.hit_total = 0;
        return;
    }
    // The count is cut to the capacity of the hits array before the loop and the sort index into
    // it.
    const int n = std::min<int>(list.count, kMaxHits);
    list.count = static_cast<std::uint8_t>(n);
    // Squared distances give the same order as real ones without a square root: hits 3 and 4 units
    // away get 9 and 16.
    for (int i = 0; i < n; ++i) list.hits[i].distance_sq = sm::distance_sq(list.hits[i].point, start);
    std::stable_sort(list.hits, list.hits + n,
                     [](const HitRecord& a, const HitRecord& b) { return a.distance_sq < b.distance_sq; });
}

}  // namespace

ShotSpawnParams& shot_spawn_params() {
    return spawn_params;
}

// Keeps the two pointers, not what they point to, so both must stay valid until the lock-on shot
// that reads them has been spawned.
void set_spawn_lock(const std::int32_t* lock_count, const LockRecord* lock) {
    spawn_params.lock_count = lock_count;
    spawn_params.lock = lock;
}

ProjectileState& projectile_state() {
    return projectile;
}

ShotClock& shot_clock() {
    return clock_state;
}

std::uint32_t& zone_test_value() {
    return zone_value;
}

void set_zone_value(std::uint32_t value) {
    zone_value = value;
}

ShotSeams& shot_seams() {
    return seams;
}

// The step length outlives the reset; the other projectile fields and the pending spawn parameters
// return to their defaults.
void projectile_state_reset() {
    const float step = projectile.step;
    projectile = ProjectileState{};
    projectile.step = step;
    spawn_params = ShotSpawnParams{};
}

// Returns null for a missing definition, start or direction, and when no reuse shot is given and
// the pool is empty. In those cases nothing has been consumed, so the pending spawn parameters and
// fire choices still wait for the next shot. The direction must be a unit vector, because the
// speeds, angles and path length are derived from it.
Shot* shot_spawn(WeaponDefinition* def, void* owner, const std::uint32_t* zone, const float start[3],
                 const float direction[3], const float owner_velocity[3], Shot* reuse) {
    if (def == nullptr || start == nullptr || direction == nullptr) return nullptr;
    auto& p = pc();
    auto& s = sc();
    WeaponsState& st = weapons_state();
    static const float kZero[3] = {0, 0, 0};
    const float* ov = owner_velocity != nullptr ? owner_velocity : kZero;

    // 1, 2: the reuse shot, else a record popped and prepared.
    Shot* shot = reuse;
    if (shot == nullptr) {
        shot = st.free_shots;
        if (shot == nullptr) return nullptr;
        st.free_shots = shot->next;
        void* model = def->flyout.model;
        if (model != nullptr) {
            // An animated model needs a copy of its own, since the animation plays on the node
            // itself. A spare copy is used first and the tree is copied only when none is left. A
            // model without animation is shared by attaching it directly.
            if (def->flyout.model_animation != nullptr) {
                void* copy = def->spare_flyouts;
                if (copy != nullptr) {
                    def->spare_flyouts = p.next_link != nullptr ? p.next_link(copy) : nullptr;
                } else if (p.copy_node_tree != nullptr) {
                    copy = p.copy_node_tree(model);
                }
                shot->model_copy = copy;
                if (copy != nullptr && p.attach_model != nullptr) p.attach_model(shot->node, copy);
            } else if (p.attach_model != nullptr) {
                p.attach_model(shot->node, model);
            }
        }
        shot->state = 1;
        shot->speed = 0;
        shot->step_callback = nullptr;
        shot->step_context = nullptr;
        shot->spawn_listed = 0;
    }

    // 3: the live list and the world node.
    shot->next = def->live_list;
    def->live_list = shot;
    if (p.add_child != nullptr && st.world_root != nullptr) p.add_child(st.world_root, shot->node);

    // 4 to 8.
    sm::copy(shot->spawn_point, start);
    sm::copy(shot->position, start);
    sm::copy(shot->end_position, start);
    sm::copy(shot->direction, direction);
    shot->owner = owner;
    if (has_flag(def, kWeaponRandomDeviation)) {
        for (int i = 0; i < 3; ++i) shot->wobble_velocity[i] = shot->wobble_offset[i] = 0;
    }
    shot->distance_flown = 0;
    shot->age = 0;
    // Without a zone the shot gets 4.
    shot->zone = zone != nullptr ? *zone : 4u;
    shot->damage_scale = spawn_params.damage_scale;
    shot->turn_multiplier = spawn_params.turn_multiplier;
    shot->ground_following = spawn_params.ground_following;
    // Back to neutral values, so a scale set for this shot does not affect the next one.
    spawn_params.damage_scale = 1.0f;
    spawn_params.turn_multiplier = 1.0f;
    spawn_params.ground_following = 0;
    shot->top_speed = def->velocity;

    // 9: speeds and velocity.
    if (has_flag(def, kWeaponInstant) || def->acceleration != 0) {
        const float s0 = sm::length(ov);
        shot->top_speed = def->velocity + s0;
        // The small addition keeps the speed above zero for an owner at rest; shot_release refuses
        // a shot only while its speed is above zero.
        shot->speed = 0.0001f + s0;
        for (int i = 0; i < 3; ++i) shot->velocity[i] = ov[i] - s0 * direction[i];
    } else {
        shot->speed = def->velocity;
        for (int i = 0; i < 3; ++i) shot->velocity[i] = ov[i] + direction[i] * def->velocity;
        // Only a path that neither homes nor falls is straight enough to be tested in one go at
        // spawn.
        if (!has_flag(def, kWeaponLockOn) && def->gravity == 0) list_spawn_path(def, shot, start, direction);
    }

    // 10: fire sound.
    if (def->fire_sound_choice != -1 && def->fire_sound_choice >= 0 &&
        def->fire_sound_choice < std::min(def->fire.sound_count, 4) && p.play_sound_at != nullptr) {
        p.play_sound_at(def->fire.sounds[def->fire_sound_choice], start, 1.0f);
    }

    // 11: the muzzle.
    if (def->fire.effect_index != 0) {
        if (s.start_effect != nullptr) s.start_effect(def->fire.effect_index, start);
    } else if (def->fire_animation_choice != -1) {
        void* animation = def->fire_animation_choice == 0 ? def->fire.animation : def->fire.attached_animation;
        if (animation != nullptr) {
            if (def->fire_attach_node != nullptr) {
                if (p.play_animation_follow != nullptr) {
                    p.play_animation_follow(animation, def->fire_attach_node,
                                            def->fire_attach_placed ? &def->fire_attach : nullptr);
                }
                // The attachment serves one muzzle animation. Later shots play theirs at the start
                // point unless set_fire_attach is called again.
                def->fire_attach_node = nullptr;
                def->fire_attach_placed = false;
            } else {
                Placement at;
                sm::copy(at.point, start);
                at.rotation[0] = sm::pitch_of(direction);
                at.rotation[1] = sm::yaw_of(direction);
                if ((def->fire.flags & 0x1) != 0) {
                    // Random roll about the shot axis: a game_rand of 0 gives about -1.57 and
                    // 32767 gives about 1.57, so a quarter turn either way.
                    at.rotation[2] = (static_cast<float>(game_rand()) / 32767.0f - 0.5f) * 3.14159265f;
                }
                if (s.play_animation_at != nullptr) s.play_animation_at(animation, &at);
            }
        }
    }

    // 12: the flyout's rotation and place.
    if (!has_flag(def, kWeaponMine) &&
        (def->flyout_turns || (def->flyout.animation != nullptr && def->flyout.model == nullptr)) &&
        p.set_rotation != nullptr) {
        p.set_rotation(shot->node, sm::pitch_of(direction), sm::yaw_of(direction), 0);
    }
    if (p.set_position != nullptr) p.set_position(shot->node, start[0], start[1], start[2]);

    // 13: flyout animations.
    if (def->flyout_skip != -1) {
        if (def->flyout.animation != nullptr && p.play_animation_on != nullptr) {
            shot->flyout_animation = p.play_animation_on(def->flyout.animation, shot->node);
        }
        if (def->flyout.attached_animation != nullptr && p.play_animation_follow != nullptr) {
            shot->attached_animation = p.play_animation_follow(def->flyout.attached_animation, shot->node, nullptr);
        }
        // Plays on the shot's own copy, so this is skipped when no copy could be made. The shot is
        // handed over as context for the end of the animation.
        if (shot->model_copy != nullptr && def->flyout.model_animation != nullptr && p.play_animation_dir != nullptr) {
            shot->model_animation = p.play_animation_dir(def->flyout.model_animation, shot->model_copy);
            if (shot->model_animation != nullptr && p.on_animation_end != nullptr) {
                p.on_animation_end(shot->model_animation, shot);
            }
        }
    }

    // 14: the lock.
    for (int i = 0; i < 3; ++i) shot->base_velocity[i] = 0;
    shot->homing_timer = 0;
    shot->target_object = nullptr;
    shot->target_point = nullptr;
    shot->target_velocity = nullptr;
    if (has_flag(def, kWeaponLockOn) && spawn_params.lock != nullptr) {
        sm::copy(shot->base_velocity, ov);
        // A target is taken only with a lock count above zero. A lock-on shot without one still
        // keeps the owner's velocity as its base velocity.
        if (spawn_params.lock_count != nullptr && *spawn_params.lock_count > 0) {
            shot->target_object = spawn_params.lock->target;
            shot->target_point = spawn_params.lock->point;
            shot->target_velocity = spawn_params.lock->velocity;
        }
        // Uses up the lock: a later shot gets a target only after the count has been set again.
        spawn_params.lock_count = nullptr;
    }

    // 15: shot-down-able flyouts.
    if (has_flag(def, kWeaponFlyoutHealth)) {
        if (s.set_intersectable != nullptr) s.set_intersectable(shot->node, 1);
        if (p.mark_shot_node != nullptr) p.mark_shot_node(shot->node, shot);
        shot->flyout_health = def->flyout_health;
    } else {
        if (s.set_intersectable != nullptr) s.set_intersectable(shot->node, 0);
        if (p.mark_shot_node != nullptr) p.mark_shot_node(shot->node, nullptr);
        // A negative health marks a flyout that cannot be shot down, and its node is also left out
        // of intersection tests.
        shot->flyout_health = -1.0f;
    }

    // 16.
    def->fire_sound_choice = 0;
    def->fire_animation_choice = 0;
    def->flyout_skip = 0;
    return shot;
}

// Does nothing while the speed is above zero, so a flying shot cannot be returned by mistake. It
// does not touch the live list: the caller must have unlinked the shot first, because its next
// link is reused for the free list here.
void shot_release(WeaponDefinition* def, Shot* shot) {
    if (def == nullptr || shot == nullptr || shot->speed > 0) return;
    auto& p = pc();
    unlink_from_parents(shot->node);
    return_model_copy(def, shot);
    if (p.child_count != nullptr && p.child_at != nullptr && p.remove_child != nullptr) {
        // Counts down so that a removal does not shift the children still to come: three children
        // are removed at 2, 1 and 0.
        for (std::int32_t i = p.child_count(shot->node); i > 0; --i) {
            void* child = p.child_at(shot->node, i - 1);
            if (child != nullptr) p.remove_child(shot->node, child);
        }
    }
    WeaponsState& st = weapons_state();
    shot->next = st.free_shots;
    st.free_shots = shot;
    // The node is reused as it is, so the transform must be neutral again. Spawning does not set a
    // rotation for every weapon, and a mine would otherwise show up turned like the shot before
    // it.
    if (p.set_scale != nullptr) p.set_scale(shot->node, 1, 1, 1);
    if (p.set_rotation != nullptr) p.set_rotation(shot->node, 0, 0, 0);
    if (p.set_position != nullptr) p.set_position(shot->node, 0, 0, 0);
    if (p.clear_shot_mark != nullptr) p.clear_shot_mark(shot->node);
}

// The speed must be zero before shot_release is called, or that call would return at once. As
// there, the caller takes the shot off the live list.
void shot_stop(WeaponDefinition* def, Shot* shot) {
    if (def == nullptr || shot == nullptr) return;
    auto& p = pc();
    shot->speed = 0;
    release_handle(shot->flyout_animation);
    release_handle(shot->attached_animation);
    return_model_copy(def, shot);
    void* world = weapons_state().world_root;
    if (p.parent_count != nullptr && p.parent_count(shot->node) > 0 && p.remove_child != nullptr &&
        world != nullptr) {
        p.remove_child(world, shot->node);
    }
    shot_release(def, shot);
}

void shots_stop_all() {
    for (WeaponDefinition& def : weapons_state().definitions) {
        if ((def.flags & kWeaponBeam) != 0) continue;
        Shot* shot = def.live_list;
        // The list is emptied first and next is read before each stop, because releasing a shot
        // points its next link into the free list.
        def.live_list = nullptr;
        while (shot != nullptr) {
            Shot* next = shot->next;
            shot_stop(&def, shot);
            shot = next;
        }
    }
}

// Clears the object together with the point and velocity pointers, so no shot keeps pointers that
// belong to a vehicle about to go away. The shots stay live; the result is how many were changed.
std::int32_t shots_forget_target(void* vehicle) {
    std::int32_t count = 0;
    for (WeaponDefinition& def : weapons_state().definitions) {
        if ((def.flags & kWeaponBeam) != 0) continue;
        for (Shot* shot = def.live_list; shot != nullptr; shot = shot->next) {
            if (shot->target_object != vehicle) continue;
            shot->target_object = nullptr;
            shot->target_point = nullptr;
            shot->target_velocity = nullptr;
            ++count;
        }
    }
    return count;
}

// Adds up to eight lights to those already in the pool. A light that cannot be created is passed
// over, so the pool may end up smaller, and the result is 1 either way.
std::int32_t glow_lights_add() {
    auto& p = pc();
    for (int i = 0; i < 8; ++i) {
        void* light = p.create_light != nullptr ? p.create_light() : nullptr;
        if (light == nullptr) continue;
        if (p.set_node_name != nullptr) p.set_node_name(light, "Thermal glow");
        if (p.set_light_position != nullptr) p.set_light_position(light, 0, 0, 0);
        light_ranges(light);
        push_light(light);
    }
    return 1;
}

// Nonzero builds, zero tears down. The nodes_built mark makes a repeated call in either direction
// do nothing, so nodes are neither created twice nor deleted twice.
void projectile_nodes(std::int32_t build) {
    auto& p = pc();
    WeaponsState& st = weapons_state();
    if (build != 0) {
        if (clock_state.nodes_built != 0) return;
        char name[32];
        for (std::size_t i = 0; i < st.shots.size(); ++i) {
            Shot& shot = st.shots[i];
            shot.node = p.create_object_node != nullptr ? p.create_object_node() : nullptr;
            std::snprintf(name, sizeof name, "Projectile_%d", static_cast<int>(i));
            if (p.set_node_name != nullptr) p.set_node_name(shot.node, name);
            shot.flyout_animation = shot.attached_animation = shot.model_animation = nullptr;
            if (sc().set_intersectable != nullptr) sc().set_intersectable(shot.node, 0);
            if (p.set_altitude_surface != nullptr) p.set_altitude_surface(shot.node, 0);
            if (p.set_intersect_bbox != nullptr) p.set_intersect_bbox(shot.node, 1);
        }
        glow_lights_add();
        clock_state.nodes_built = 1;
        return;
    }
    if (clock_state.nodes_built == 0) return;
    // Must come first: stopping the shots moves their model copies to the spare lists, which the
    // next loop deletes, and takes the shot nodes out of the world.
    shots_stop_all();
    for (WeaponDefinition& def : st.definitions) {
        while (def.spare_flyouts != nullptr) {
            void* copy = def.spare_flyouts;
            // The link lives in the node, so it has to be read before the node is deleted.
            def.spare_flyouts = p.next_link != nullptr ? p.next_link(copy) : nullptr;
            if (p.delete_node_tree != nullptr) p.delete_node_tree(copy);
        }
    }
    for (Shot& shot : st.shots) {
        if (shot.node == nullptr) continue;
        void* parent = p.first_parent != nullptr ? p.first_parent(shot.node) : nullptr;
        if (parent != nullptr && p.remove_child != nullptr) p.remove_child(parent, shot.node);
        if (p.delete_node_tree != nullptr) p.delete_node_tree(shot.node);
        shot.node = nullptr;
    }
    // The lights are deleted only while the scene still has nodes. Otherwise the list is just
    // dropped below, without touching the light pointers.
    if (p.scene_has_nodes != nullptr && p.scene_has_nodes()) {
        while (void* light = pop_light()) {
            unlink_from_parents(light);
            if (p.delete_node != nullptr) p.delete_node(light);
        }
    }
    clock_state.free_lights = nullptr;
    clock_state.nodes_built = 0;
}

// Counts by walking the lists. Live shots of beam definitions are included here, although
// shots_stop_all passes them over.
ShotPoolStats shot_pool_stats() {
    ShotPoolStats out;
    const WeaponsState& st = weapons_state();
    out.size = static_cast<std::int32_t>(st.shots.size());
    for (const Shot* s = st.free_shots; s != nullptr; s = s->next) ++out.free;
    for (const WeaponDefinition& def : st.definitions) {
        for (const Shot* s = def.live_list; s != nullptr; s = s->next) ++out.live;
    }
    return out;
}

// With six sounds the index 4 is refused, as only the first four can be played. A negative index
// is accepted and makes the next shot silent.
bool select_fire_sound(WeaponDefinition* def, std::int32_t index) {
    if (def == nullptr || index >= std::min(def->fire.sound_count, 4)) return false;
    def->fire_sound_choice = index;
    return true;
}

// For the next shot, 0 picks the fire animation, 1 the attached one and -1 neither. A choice of 2
// or more leaves the current one unchanged.
void select_fire_animation(WeaponDefinition* def, std::int32_t choice) {
    if (def != nullptr && choice < 2) def->fire_animation_choice = choice;
}

// The placement is copied, so the caller's may go out of scope, while the node is kept as a
// pointer and must live until the next muzzle animation. Without a placement the animation follows
// the node with none given.
void set_fire_attach(WeaponDefinition* def, void* node, const Placement* placement) {
    if (def == nullptr) return;
    def->fire_attach_node = node;
    def->fire_attach_placed = placement != nullptr;
    if (placement != nullptr) def->fire_attach = *placement;
}

void set_fire_attach_node(WeaponDefinition* def, void* node) {
    set_fire_attach(def, node, nullptr);
}

// Each call adds heat, or removes it for freezing weapons, and tries to get a light if the glow
// has none. With an empty pool the heat still changes and the next call tries again.
std::int32_t thermal_glow_apply(ThermalGlow* glow, void* node, WeaponDefinition* def, float amount) {
    if (glow == nullptr || def == nullptr) return 1;
    auto& p = pc();
    glow->definition = def;
    glow->flags |= 0x3;
    glow->heat += (def->flags & kWeaponImpactFreeze) != 0 ? -amount : amount;
    // Heat stays within -1 and 1: 0.8 plus 0.5 ends at 1.
    glow->heat = std::clamp(glow->heat, -1.0f, 1.0f);
    if (glow->light == nullptr && clock_state.free_lights != nullptr) {
        void* light = pop_light();
        light_ranges(light);
        // The thermal colour: the last three of the six impact values, as floats.
        float colour[3];
        const std::int32_t raw[3] = {def->impact_values[3], def->impact_values[4], def->impact_sixth};
        // The integers hold the bit patterns of floats, so the bytes are copied instead of
        // converted: 0x3F800000 becomes 1.0, where a cast would give 1065353216.
        for (int i = 0; i < 3; ++i) std::memcpy(&colour[i], &raw[i], sizeof(float));
        if (p.set_light_color != nullptr) p.set_light_color(light, colour[0], colour[1], colour[2]);
        if (p.light_on != nullptr) p.light_on(light);
        glow->light = light;
        if (p.add_child != nullptr && node != nullptr) p.add_child(node, light);
    }
    // The result follows level, not the heat changed above: below -0.5 gives 2, above 0 gives 0,
    // and the range between, both ends included, gives 1.
    if (glow->level < -0.5f) return 2;
    if (glow->level > 0) return 0;
    return 1;
}

// The node must be the one the light was attached to. The light is detached and switched off
// before it goes back to the pool, so the next user gets it without a parent.
void thermal_glow_release(ThermalGlow* glow, void* node) {
    if (glow == nullptr) return;
    auto& p = pc();
    if (glow->light != nullptr) {
        if (p.remove_child != nullptr && node != nullptr) p.remove_child(node, glow->light);
        light_ranges(glow->light);
        if (p.light_off != nullptr) p.light_off(glow->light);
        push_light(glow->light);
    }
    // Drops the light pointer, so a second release does not push the same light into the pool
    // again.
    thermal_glow_reset(glow);
}

void thermal_glow_reset(ThermalGlow* glow) {
    if (glow == nullptr) return;
    glow->level = 0;
    glow->light = nullptr;
    glow->flags = 0;
    glow->value = 0;
}

// Shares the pool with the thermal glows and gives null when it is empty. The light is handed out
// without a parent, and the caller keeps it until glow_light_return.
void* glow_light_take(const float colour[3]) {
    void* light = pop_light();
    if (light == nullptr) return nullptr;
    auto& p = pc();
    light_ranges(light);
    if (p.set_light_color != nullptr && colour != nullptr) p.set_light_color(light, colour[0], colour[1], colour[2]);
    if (p.light_on != nullptr) p.light_on(light);
    return light;
}

// Return a light once only, already detached from its node. Pushed twice in a row, it would link
// to itself and be handed out again and again.
void glow_light_return(void* light) {
    if (light == nullptr) return;
    light_ranges(light);
    if (pc().light_off != nullptr) pc().light_off(light);
    push_light(light);
}

}  // namespace korv3
