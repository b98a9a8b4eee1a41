// The basic vehicle hooks' operations on the scene, effects, weapons and hits:
// the vehicle code's templates, copies and world membership of its nodes, the
// owner marks of its node tree, its effects, HUD icons and weapon set, the
// hit being delivered, and its kill credit.
//
// Main thread only.

#include <algorithm>
#include <cstring>
#include <memory>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/node_copy.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model_build.h"
#include "draxel/qtwod/image.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/engine/vehicles/kill_credit.h"
#include "korv3/engine/world/node_owner_marks.h"
#include "korv3/fieldbase/field_base.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/veh_basic/veh_motion.h"
#include "korv3/vehicle_unit/wired_unit.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon_groups.h"

namespace korv3 {

namespace {

// A basic vehicle's kind flag of a field base.
constexpr std::uint8_t kFieldBaseKind = 1;

}  // namespace

// ---- Nodes and the world.

qcls::Node* WiredVehicles::find_named(const char* name) {
    return name != nullptr ? qcls::list_find(qcls::kListAll, name) : nullptr;
}

// Models and materials are copied too, so that a vehicle's damage tint and
// scrolling never reach the template or another copy.
qcls::Node* WiredVehicles::copy_tree(qcls::Node* node) {
    return node != nullptr ? qcls::node_copy_with(node, 1, 1) : nullptr;
}

void WiredVehicles::name_node(qcls::Node* node, const char* name) {
    if (node != nullptr && name != nullptr) qcls::node_set_name(node, name);
}

// True once the node is a child of the mission's world node; false, with
// nothing done, without a world.
bool WiredVehicles::add_to_world(qcls::Node* node) {
    qcls::Node* world = qmod::world_env().world;
    if (world == nullptr || node == nullptr) return false;
    return qcls::node_add_child(world, node) == 0;
}

void WiredVehicles::remove_from_world(qcls::Node* node) {
    qcls::Node* world = qmod::world_env().world;
    if (world != nullptr && node != nullptr) qcls::node_remove_child(world, node);
}

void WiredVehicles::delete_tree(qcls::Node* node) {
    if (node != nullptr) qcls::node_delete_tree(node);
}

void WiredVehicles::remove_hit_callbacks(qcls::Node* node) {
    if (node != nullptr) ::korv3::clear_hit_callbacks(node);
}

// The old node's tree gives up the vehicle's marks before the vehicle takes
// the new one; the new tree is marked with the vehicle as its owner (kind
// 0x80000), so a hit on any of its nodes names the vehicle.
void WiredVehicles::attach_node(BasicVehicle* vehicle, qcls::Node* node) {
    if (vehicle == nullptr) return;
    if (vehicle->node != nullptr) clear_node_owner(vehicle->node, vehicle, &node_owner_calls());
    vehicle->node = node;
    if (node == nullptr) return;
    NodeOwnerRecord owners;
    owners.entries[1] = vehicle;
    owners.entries[3] = vehicle;
    set_node_owner(node, vehicle, owners);
}

// A field base takes its hits and its death through the field-base code (its
// radio, the friendly-fire factor, the end of a guidance with the last base,
// the campaign's field cut); every other vehicle through the basic vehicle's.
void WiredVehicles::destroy_vehicle(BasicVehicle* vehicle, std::int32_t a, std::int32_t b) {
    if (vehicle != nullptr && vehicle->kind == kFieldBaseKind) {
        field_base_destroyed(static_cast<FieldBaseVehicle*>(vehicle), a, b);
        return;
    }
    VehBasicHooks::destroy_vehicle(vehicle, a, b);
}

std::int32_t WiredVehicles::take_hit(BasicVehicle* vehicle, WeaponDefinition* weapon, std::int32_t zone,
                                     float damage) {
    if (vehicle != nullptr && vehicle->kind == kFieldBaseKind)
        return field_base_damage(static_cast<FieldBaseVehicle*>(vehicle), weapon, zone, damage);
    return VehBasicHooks::take_hit(vehicle, weapon, zone, damage);
}

// The node goes to the point; the vehicle's place follows from its nodes.
void WiredVehicles::set_position(BasicVehicle* vehicle, const float* point) {
    if (vehicle == nullptr || point == nullptr) return;
    if (vehicle->node != nullptr) qcls::object3d_set_translate(vehicle->node, point[0], point[1], point[2]);
    std::memcpy(vehicle->position, point, sizeof vehicle->position);
    resync_vehicle(vehicle);
}

const float* WiredVehicles::node_matrix(qcls::Node* node) {
    if (node == nullptr) return nullptr;
    const qmath::Matrix43* m = qcls::object3d_matrix(node);
    return m != nullptr ? &m->m[0][0] : nullptr;
}

// The damage tint is the node's fog override in red, as strong as the damage.
void WiredVehicles::set_tint(qcls::Node* node, float strength) {
    static constexpr float kRed[3] = {1.0f, 0.0f, 0.0f};
    if (node != nullptr) qcls::object3d_set_fog(node, kRed, strength);
}

void WiredVehicles::set_tint_on(qcls::Node* node, std::int32_t on) {
    if (node != nullptr) qcls::object3d_set_flag4(node, on);
}

// Scrolling on with the two speeds, then this frame's step of it.
float WiredVehicles::texture_scroll(void* model, float speed_a, float speed_b) {
    auto* m = static_cast<qmod::Model*>(model);
    if (m == nullptr) return 0.0f;
    qmod::model_set_texture_scroll(m, 1, speed_a, speed_b);
    qmod::model_scroll_textures(m);
    return 0.0f;
}

void* WiredVehicles::node_entity(qcls::Node* node) {
    return node_owner(node);
}

// ---- The camera.

void WiredVehicles::give_camera_mode(BasicVehicle* vehicle, CameraMode* mode) {
    camera_follow_with(vehicle, vehicle, mode);
}

std::int32_t WiredVehicles::camera_mode_id() {
    return ::korv3::camera_mode_id();
}

// The present time of every mech timer, which the vehicles' effect timers
// share.
float WiredVehicles::game_clock() {
    return mech_player_refs().clock;
}

// ---- Effects.

void WiredVehicles::stop_effect(qeff::AnimEntry* effect) {
    if (effect != nullptr) qeff::anim_stop(effect);
}

void WiredVehicles::anim_start(qeff::AnimEntry* anim, qcls::Node* node, std::int32_t) {
    anim_play(anim, node);
}

void WiredVehicles::anim_play(qeff::AnimEntry* anim, qcls::Node* node) {
    if (anim != nullptr) qeff::anim_play_dir(anim, node, 0.0f, 0.0f, 0.0f);
}

// ---- HUD icons: 2D images named by their handles.

// An icon is made only when its handle can later name it again for its
// release.
std::uint32_t WiredVehicles::load_icon(const char* name) {
    const EngineLink& host = vehicle_host();
    if (name == nullptr || host.handle_for == nullptr || host.object_for_handle == nullptr) return 0;
    auto* image = new qtwod::Image(name, 0, 0, true);
    const std::uint32_t handle = host.handle_for(host.engine, image);
    if (handle == 0) delete image;  // nothing could name it
    return handle;
}

void WiredVehicles::free_icon(std::uint32_t icon) {
    const EngineLink& host = vehicle_host();
    if (icon == 0 || host.object_for_handle == nullptr) return;
    auto* image = static_cast<qtwod::Object2D*>(host.object_for_handle(host.engine, icon));
    if (image == nullptr) return;
    vehicle_host_drop(image);
    delete image;
}

// ---- The weapon set.

// The handles of the set's weapons and of the set go before the set does, so
// no handle outlives what it names.
void WiredVehicles::free_weapon_list(void* list) {
    auto* set = static_cast<WeaponGroups*>(list);
    if (set == nullptr) return;
    for (Weapon* weapon : set->weapons) vehicle_host_drop(weapon);
    vehicle_host_drop(set);
    delete set;
}

void WiredVehicles::weapon_state(void* list, std::int32_t state, float time) {
    auto* set = static_cast<WeaponGroups*>(list);
    if (set == nullptr) return;
    set->trigger_held = set->trigger_pressed;
    set->trigger_pressed = static_cast<std::uint8_t>(state);
    (void)set->update(time);
}

// The ground under a vehicle's support points: the world's surfaces below
// each point and not above the height given (the caller's probe length),
// each hit with its normal, its height and its node.
void WiredVehicles::test_points(const float* points, std::int32_t count, float length, void* results) {
    auto* out = static_cast<ProbeResults*>(results);
    qcls::Node* world = qmod::world_env().world;
    if (out == nullptr || points == nullptr || world == nullptr) return;
    const std::int32_t n = std::clamp(count, 0, kSupportPoints);
    if (n == 0) return;
    float copy[3 * kSupportPoints];
    std::memcpy(copy, points, static_cast<std::size_t>(3 * n) * sizeof(float));
    auto found = std::make_unique<qcls::DiResults[]>(static_cast<std::size_t>(n));
    (void)qcls::di_test_points(world, copy, n, length, found.get());
    for (std::int32_t i = 0; i < n; ++i) {
        const qcls::DiResults& from = found[static_cast<std::size_t>(i)];
        ProbeResult& to = out->points[i];
        to.count = std::min<std::int32_t>(from.count, kProbeHits);
        for (std::int32_t k = 0; k < to.count; ++k) {
            const qcls::DiHit& hit = from.hits[k];
            ProbeHit& h = to.hits[k];
            std::memcpy(h.normal, hit.normal, sizeof h.normal);
            h.point[0] = points[3 * i];
            h.point[1] = hit.point[1];
            h.point[2] = points[3 * i + 2];
            h.height = hit.point[1];
            h.object = hit.node;
            h.water = 0;
        }
    }
}

// The surfaces under (x, y, z) in the order the intersection database finds
// them: each its height, its zone bytes (the polygon's zone word) and its
// kind (1 for a water level). Without a world nothing is found.
std::int32_t WiredVehicles::locate_point(float x, float y, float z, LocateResults* results) {
    if (results == nullptr) return 1;
    results->count = 0;
    qcls::Node* world = qmod::world_env().world;
    if (world == nullptr) return 1;
    auto found = std::make_unique<qcls::DiResults>();
    const int answer = qcls::di_point(world, x, y, z, found.get());
    const std::int32_t n = std::min<std::int32_t>(std::min<std::int32_t>(found->count, qcls::kDiMaxHits), kLocateResults);
    for (std::int32_t i = 0; i < n; ++i) {
        const qcls::DiHit& hit = found->hits[i];
        results->heights[i] = hit.point[1];
        std::memcpy(results->zones[i], &hit.surface, sizeof results->zones[i]);
        results->kinds[i] = hit.material != nullptr && hit.material->soil == 1 ? 1 : 0;
    }
    results->count = n;
    return answer;
}

// Each segment (start, end) goes to the world as one point pair; every hit
// keeps which segment it crossed, the node it met and that node's class kind
// (5 for an object in the world, such as a building), up to the sweep's room.
void WiredVehicles::test_point_list(const void* points, std::int32_t count, void* results) {
    auto* out = static_cast<SweepResults*>(results);
    if (out == nullptr) return;
    out->count = 0;
    qcls::Node* world = qmod::world_env().world;
    if (world == nullptr || points == nullptr) return;
    const std::int32_t pairs = std::clamp(count, 0, qcls::kDiMaxTestPoints / 2);
    if (pairs == 0) return;
    const auto* segments = static_cast<const SweepSegment*>(points);
    float copy[qcls::kDiMaxTestPoints * 3];
    for (std::int32_t k = 0; k < pairs; ++k) {
        std::memcpy(copy + 6 * k, segments[k].start, sizeof segments[k].start);
        std::memcpy(copy + 6 * k + 3, segments[k].end, sizeof segments[k].end);
    }
    auto found = std::make_unique<qcls::DiResults[]>(static_cast<std::size_t>(pairs));
    qcls::di_test_point_list(world, copy, 2 * pairs, found.get());
    for (std::int32_t k = 0; k < pairs && out->count < kSweepHits; ++k) {
        const qcls::DiResults& from = found[static_cast<std::size_t>(k)];
        for (std::int32_t i = 0; i < std::min<std::int32_t>(from.count, qcls::kDiMaxHits) && out->count < kSweepHits;
             ++i) {
            const qcls::DiHit& hit = from.hits[i];
            SweepHit& to = out->hits[out->count++];
            std::memcpy(to.normal, hit.normal, sizeof to.normal);
            std::memcpy(to.point, hit.point, sizeof to.point);
            to.height = hit.point[1];
            to.word = hit.surface;
            to.object = hit.node;
            to.object_kind = hit.node != nullptr ? static_cast<std::int32_t>(hit.node->class_type & 0xFF) : 0;
            to.segment = k;
        }
    }
}

const std::uint8_t* WiredVehicles::camera_zones() {
    CameraControl* control = camera_control();
    if (control == nullptr || control->camera == nullptr) return nullptr;
    qcls::CameraData* data = qcls::camera_data(control->camera);
    return data != nullptr ? data->zones : nullptr;
}

// A dying vehicle's weapons: each one not yet destroyed is counted and
// destroyed, and the trigger let go.
void WiredVehicles::weapon_list_teardown(void* list) {
    if (list != nullptr) static_cast<WeaponGroups*>(list)->destroy_all();
}

// ---- The hit being delivered.

void* WiredVehicles::shot_attacker() {
    return projectile_state().last_damage_source;
}

// What is left of the target's health picks the hit's damage animation.
void WiredVehicles::report_health(float fraction) {
    projectile_state().health_fraction = fraction;
}

void WiredVehicles::report_destroyed() {
    ::korv3::report_destroyed(1, nullptr);
}

// The attacker is the node that fired; its owner marks name the entity.
void* WiredVehicles::attacker_entity(void* attacker) {
    return node_owner(static_cast<const qcls::Node*>(attacker));
}

// A mech's tallies take the victim; a registered vehicle keeps none and says
// nothing; anything else is reported.
void WiredVehicles::credit_kill(void* owner, BasicVehicle* vehicle) {
    auto* mech = static_cast<VehicleRecord*>(owner);
    if (is_mech(mech)) {
        ::korv3::credit_kill(mech, vehicle);
        return;
    }
    if (is_live_entity(owner)) return;
    VehBasicHooks::credit_kill(owner, vehicle);
}

}  // namespace korv3
