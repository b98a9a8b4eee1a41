#include "korv3/engine/vehicles/mech_part_entries.h"

#include <cstdio>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/node_copy.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qsnd/sound_play.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/engine/entities/entity_helpers.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/engine/entries/entry_services.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/mech_skin.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mech/wake.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/weapon/shot_types.h"
#include "korv3/weapon/weapon_groups.h"

namespace korv3 {
namespace {

MissionEntityTest g_mission_entity_test = nullptr;

// Kill kinds the filter knows.
constexpr std::int32_t kKindMissionTarget = 64;
constexpr std::int32_t kKindVehicle = 72;
constexpr std::int32_t kKindAny = 80;

constexpr const char* kPartsSource = "C:\\morvane\\Korv3\\mech_parts.cpp";
constexpr std::int32_t kCopyFailedLine = 1188;
constexpr std::uint32_t kCopyFailedKind = 1024;

qeff::AnimEntry* as_anim(void* animation) {
    return static_cast<qeff::AnimEntry*>(animation);
}
qcls::Node* as_node(void* node) {
    return static_cast<qcls::Node*>(node);
}
qcls::Node* part_node(void* holder) {
    return holder != nullptr ? static_cast<MechPart*>(holder)->node : nullptr;
}

// ---- The mech part table.

// A named effect on a node at the placement's point, with its rotation and its motion vector.
void* effect_print(const char* name, void* node, const void* placement) {
    if (name == nullptr) return nullptr;
    qeff::AnimEntry* effect = qeff::anim_by_name(name);
    if (effect == nullptr) return nullptr;
    const auto* at = static_cast<const Placement*>(placement);
    return qeff::anim_play_at(effect, as_node(node), at != nullptr ? at->point : nullptr,
                              at != nullptr ? at->rotation : nullptr, at != nullptr ? at->extra : nullptr);
}

void* effect_dir(const char* name, void* node, float x, float y, float z) {
    if (name == nullptr) return nullptr;
    qeff::AnimEntry* effect = qeff::anim_by_name(name);
    return effect != nullptr ? qeff::anim_play_dir(effect, as_node(node), x, y, z) : nullptr;
}

// The end of a watched animation: only an end with the flag 0 releases it from its owner.
void owner_release_callback(qeff::AnimEntry* animation, void* owner, std::int32_t flag) {
    if (flag == 0) (void)owner_release(static_cast<EffectOwner*>(owner), animation);
}

void effect_end_notify(void* animation, void* owner) {
    if (animation != nullptr) qeff::anim_set_owner(as_anim(animation), &owner_release_callback, owner);
}

// The world matrix that the part's node keeps in its class data; null for no node.
void* class_data_field(void* holder) {
    qcls::Node* node = part_node(holder);
    if (!qcls::is_object3d(node)) return nullptr;
    return const_cast<float*>(node_world_matrix(node));
}

void refresh_world_position(void* holder) {
    qcls::Node* node = part_node(holder);
    if (node == nullptr) return;
    float position[3];
    (void)qcls::node_world_position(node, position);
}

// ---- The part node table.

// The part joins the end of its vehicle's list of parts.
void part_joins_vehicle(VehicleRecord* vehicle, MechPart* part) {
    if (vehicle != nullptr && part != nullptr) vehicle->hit_test.push_back(part);
}

bool aim_point(VehicleRecord* vehicle, float* point) {
    if (vehicle == nullptr || point == nullptr || vehicle->weapon_groups == nullptr) return false;
    const AimPoint& aim = vehicle->weapon_groups->aim;
    if (aim.valid != 1) return false;
    for (int i = 0; i < 3; ++i) point[i] = aim.position[i];
    return true;
}

void footstep(void* sound, const float* point, float volume) {
    if (sound != nullptr) (void)qsnd::play_at(static_cast<qsnd::Playable*>(sound), point, volume, nullptr);
}

void* pilot_voice_unplaced(VehicleRecord* vehicle, std::int32_t row, float volume) {
    return vehicle != nullptr ? play_pilot_sound(vehicle, row, volume, nullptr) : nullptr;
}

void ground_test(float x, float y, float z, void* result) {
    qcls::Node* world = loaded_world();
    if (world != nullptr && result != nullptr)
        (void)qcls::di_point(world, x, y, z, static_cast<qcls::DiResults*>(result));
}

// The weapons of a vehicle stop (at its death): every weapon not yet destroyed is.
void groups_refresh(VehicleRecord* vehicle) {
    if (vehicle != nullptr) weapon_set_refresh(vehicle->weapon_groups);
}

void torso_destroyed(VehicleRecord* vehicle) {
    if (vehicle != nullptr) vehicle->torso_destroyed();
}

// The death action (slot 46): the fall or collapse the death chose, which
// the mech's wreck then plays.
std::int32_t death_action(VehicleRecord* vehicle, std::int32_t action) {
    return mech_death_action(vehicle, action) ? 1 : 0;
}

// The record of the vehicle's definition that a hit's damage link is asked
// about: the definition's part slots, one per part id, which is what a hit's
// location names. Null without a mech data record or a definition.
void* definition_extra(VehicleRecord* vehicle) {
    MechDefinition* definition = vehicle_definition(vehicle);
    return definition != nullptr ? static_cast<void*>(definition->parts) : nullptr;
}

// ---- A leg's wake under the loaded world.

Wake* as_wake(void* wake) {
    return static_cast<Wake*>(wake);
}

void* wake_new_in_world() {
    return wake_new(loaded_world(), "mech_leg_wake01", "mech_leg_wake02", "mech_leg_wake03");
}

std::int32_t wake_running(void* wake) {
    return wake != nullptr && as_wake(wake)->running != nullptr ? 1 : 0;
}

void wake_free_from_world(void* wake) {
    wake_free(as_wake(wake), loaded_world());
}

void wake_update(void* wake, float speed, std::int32_t, std::int32_t) {
    Wake::update(as_wake(wake), speed);
}

std::int32_t wake_move(void* wake, float x, float y, float z) {
    if (wake == nullptr || as_wake(wake)->node == nullptr) return 0;
    return qcls::object3d_set_translate(as_wake(wake)->node, x, y, z);
}

void wake_stop(void* wake) {
    Wake::stop(as_wake(wake));
}

// ---- The part tree table.

qcls::Node* copy_stub(qcls::Node* stub) {
    return stub != nullptr ? qcls::node_copy_with(stub, 0, 0) : nullptr;
}

void copy_failed(const char* name, std::int32_t part_id) {
    char text[160];
    std::snprintf(text, sizeof text, "Failed to copy stub for %s partId %d", name != nullptr ? name : "",
                  part_id);
    qerr::report(kCopyFailedKind, kPartsSource, kCopyFailedLine, text);
}

std::int32_t tree_set_name(qcls::Node* node, const char* name) {
    return node != nullptr ? qcls::node_set_name(node, name) : 0;
}

std::int32_t set_altitude_surface(qcls::Node* node, std::int32_t flag) {
    return node != nullptr ? qcls::node_set_altitude_surface(node, flag) : 0;
}

std::int32_t remove_child(qcls::Node* parent, qcls::Node* child) {
    return parent != nullptr && child != nullptr ? qcls::node_remove_child(parent, child) : 0;
}

std::int32_t add_child(qcls::Node* parent, qcls::Node* child) {
    return parent != nullptr && child != nullptr ? qcls::node_add_child(parent, child) : 0;
}

void add_to_world(qcls::Node* node) {
    qcls::Node* world = loaded_world();
    if (world != nullptr && node != nullptr) (void)qcls::node_add_child(world, node);
}

qcls::Node* set_flag_bit(qcls::Node* node, std::int32_t bit, std::int32_t value) {
    if (node == nullptr) return nullptr;
    const std::uint32_t mask = 1u << (static_cast<std::uint32_t>(bit) & 31u);
    node->flags = (value & 1) != 0 ? node->flags | mask : node->flags & ~mask;
    return node;
}

// Every node of the tree loses its owner, its owner kinds and its hit-callback block word.
void clear_owner_tree(qcls::Node* node) {
    if (node == nullptr) return;
    (void)qcls::node_visit_tree(node, [](qcls::Node* n) {
        n->owner_bits = 0;
        n->owner = nullptr;
        n->reserved_ptr = nullptr;  // the hit-callback block word
        return 0;
    });
}

std::int32_t object3d_flag2(qcls::Node* node) {
    int flag = 0;
    if (!qcls::is_object3d(node) || qcls::object3d_get_flag2(node, &flag) != 0) return 0;
    return flag != 0 ? 1 : 0;
}

std::int32_t object3d_set_flag2(qcls::Node* node, std::int32_t flag) {
    return node != nullptr ? qcls::object3d_set_flag2(node, flag) : 1;
}

float object3d_value(qcls::Node* node) {
    float value = 0.0f;
    if (!qcls::is_object3d(node) || qcls::object3d_get_alpha(node, &value) != 0) return 0.0f;
    return value;
}

std::int32_t object3d_set_value(qcls::Node* node, float value) {
    return node != nullptr ? qcls::object3d_set_alpha(node, value) : 1;
}

// The node stands at the placement's point (its fourth row), turned by the Euler angles of its rows.
void place_node(qcls::Node* node, const qmath::Matrix43* placement) {
    if (node == nullptr || placement == nullptr) return;
    const float* point = placement->m[3];
    (void)qcls::object3d_set_translate(node, point[0], point[1], point[2]);
    float angles[3];
    qmath::euler_from_matrix(*placement, angles);
    (void)qcls::object3d_set_rotate(node, angles[0], angles[1], angles[2]);
}

// The part follows the node (its shade goes with it); 1 when the node is a 3D object the part now
// moves. A null node leaves the part as it is.
std::int32_t bind_node(MechPart* part, qcls::Node* node) {
    if (part == nullptr || node == nullptr) return 0;
    part->rebind(node);
    return part->node == node ? 1 : 0;
}

void set_part_state(MechPart* part, std::int32_t state) {
    if (part != nullptr) part->tag_nodes(state, nullptr);
}

// ---- The mech model, node matrix and mech animation tables.

void flush_updates(qcls::Node* node) {
    if (node != nullptr) qcls::node_update_tree(node);
}

std::int32_t set_matrix(qcls::Node* node, const qmath::Matrix43* matrix) {
    return node != nullptr && matrix != nullptr ? qcls::object3d_set_matrix(node, matrix) : 1;
}

qmath::Matrix43* matrix_of(qcls::Node* node) {
    return qcls::is_object3d(node) ? qcls::object3d_matrix(node) : nullptr;
}

qcls::Node* find_in_tree(qcls::Node* node, const char* name) {
    return node != nullptr && name != nullptr ? qcls::node_find_in_tree(node, name) : nullptr;
}

std::int32_t set_active(qcls::Node* node, std::int32_t flag) {
    return node != nullptr ? gwNodeSetActive(node, static_cast<std::uint32_t>(flag)) : 0;
}

void stop_effect(void* animation) {
    if (animation != nullptr) (void)qeff::anim_stop(as_anim(animation));
}

// The chassis's jump-jet effect at the vehicle's position, on a copy of its canned node.
void* jump_jet_effect(VehicleRecord* vehicle) {
    if (vehicle == nullptr || vehicle->data == nullptr) return nullptr;
    float at[3];
    vehicle_position(vehicle, at);
    return canned_effect_play(*vehicle->data, kCannedJumpJets, nullptr, at, nullptr);
}

// The vehicle's current target, read through its handle, when that is a mech.
VehicleRecord* target_mech(VehicleRecord* vehicle) {
    if (vehicle == nullptr || vehicle->block.target == nullptr) return nullptr;
    return mech_entity(game_link_object(vehicle->block.target->entity));
}

// ---- The body parts' release and matrix calls.

// A node's flag bit (the bit's number taken mod 32) set to the value's bit 0.
void release_set_node_flag(qcls::Node* node, std::uint32_t bit, std::int32_t value) {
    (void)set_flag_bit(node, static_cast<std::int32_t>(bit), value);
}

void release_rename(qcls::Node* node, const char* name) {
    if (node != nullptr && name != nullptr) (void)qcls::node_set_name(node, name);
}

// The owner tags (owner id and owner) of every node of the subtree.
void release_owner_tags(qcls::Node* subtree) {
    if (subtree == nullptr) return;
    (void)qcls::node_visit_tree(subtree, [](qcls::Node* n) {
        n->owner_bits = 0;
        n->owner = nullptr;
        return 0;
    });
}

// A weapon or a vehicle's weapon groups about to be freed: their handles go first, lest a handle the
// HUD or the game logic keeps name whatever is made at the address next.
void release_weapon(void* object) {
    const EngineLink& link = game_link();
    if (object != nullptr && link.drop_handle != nullptr) link.drop_handle(link.engine, object);
}

void release_skin(SkinInstance* skin) {
    skin_instance_release(skin);
}

void part_set_matrix(qcls::Node* node, const float* matrix) {
    if (node != nullptr && matrix != nullptr)
        (void)qcls::object3d_set_matrix(node, reinterpret_cast<const qmath::Matrix43*>(matrix));
}

// A part node's world matrix (its rotation rows first), its chain rebuilt
// first when it is stale: the torso's hit wobble turns the impulse by it.
// Null for a node that is not a placed 3D object.
float* part_world_matrix(qcls::Node* node) {
    return const_cast<float*>(node_world_matrix(node));
}

// The torso's limits for its free look: the look limits of the vehicle's
// cockpit mode (camera mode 1): its left limit as the yaw limit, its up and
// down limits as the pitch's. Nothing without the chassis's camera list or
// that mode.
void torso_look_limits(VehicleRecord* vehicle, float* yaw_limit, float* pitch_up, float* pitch_down) {
    if (vehicle == nullptr || vehicle->data == nullptr) return;
    const CameraMode* mode =
        CameraModes::find(static_cast<CameraModes*>(vehicle->data->cameras), kCameraAttach);
    if (mode == nullptr) return;
    if (yaw_limit != nullptr) *yaw_limit = mode->look_limits[0];
    if (pitch_up != nullptr) *pitch_up = mode->look_limits[3];
    if (pitch_down != nullptr) *pitch_down = mode->look_limits[2];
}

// ---- The detail switch's calls.

VehicleRecord* detail_player_target(VehicleRecord* player) {
    return target_mech(player);
}

void detail_set_active(qcls::Node* node, std::int32_t active) {
    (void)set_active(node, active);
}

// A remote mech's step through the vehicles' network step, when it is set.
void anim_remote_step(VehicleRecord* vehicle, float time, std::int32_t, std::int32_t) {
    if (const auto step = vehicle_frame_callbacks().network_step; step != nullptr && vehicle != nullptr)
        step(vehicle, time);
}

std::int32_t anim_in_mode_3() {
    return engine_mode() == kModeMultiplayer ? 1 : 0;
}
std::int32_t anim_in_mode_2() {
    return engine_mode() == kModeInstantAction ? 1 : 0;
}

// Whether the multiplayer table has a name, not empty, for the four values.
std::int32_t remote_name_set(void* a, std::uint32_t b, const void* c, std::uint32_t d) {
    const auto name_record = net_callbacks().name_record;
    if (name_record == nullptr) return 0;
    const char* text = name_record(a, b, c, d);
    return text != nullptr && text[0] != '\0' ? 1 : 0;
}

}  // namespace

MissionEntityTest& mission_entity_test() {
    return g_mission_entity_test;
}

void* kill_counts(void* vehicle, std::int32_t kind) {
    if (vehicle == nullptr) return nullptr;
    const LiveEntityTest live = live_entity_test();
    if (live != nullptr && live(vehicle)) return kind == kKindVehicle || kind == kKindAny ? nullptr : vehicle;
    if (g_mission_entity_test != nullptr && g_mission_entity_test(vehicle))
        return kind == kKindMissionTarget || kind == kKindAny ? nullptr : vehicle;
    return kind == kKindVehicle ? nullptr : vehicle;
}

bool owner_release(EffectOwner* owner, const void* animation) {
    if (owner == nullptr || animation == nullptr) return true;
    for (int i = 0; i < 2; ++i) {
        if (owner->tracked[i] == animation) {
            owner->tracked[i] = nullptr;
            return true;
        }
    }
    if (owner->active == 0 || owner->state != 1) return true;
    for (int i = 2; i < 4; ++i) {
        if (owner->tracked[i] == animation) {
            owner->tracked[i] = nullptr;
            return false;
        }
    }
    return true;
}

void vehicle_position(VehicleRecord* vehicle, float* out) {
    out[0] = out[1] = out[2] = 0.0f;
    if (vehicle == nullptr) return;
    const float* from = nullptr;
    if (auto* where = mech_motion_callbacks().vehicle_position; where != nullptr) from = where(vehicle);
    if (from == nullptr) from = vehicle->mech_motion.position;
    for (int i = 0; i < 3; ++i) out[i] = from[i];
}

const float* body_position(VehicleRecord* vehicle) {
    static float point[3];
    vehicle_position(vehicle, point);
    return point;
}

namespace {

// A sound-owner record of the mech code back at full volume.
void set_full_volume(MechSoundOwner* record) {
    if (record != nullptr) record->level = kFullSoundLevel;
}

}  // namespace

void fill_mech_part_entries(bool fill) {
    MechPartCallbacks& part = mech_part_callbacks();
    part.kill_counts = fill ? &kill_counts : nullptr;
    part.effect_print = fill ? &effect_print : nullptr;
    part.effect_dir = fill ? &effect_dir : nullptr;
    part.effect_end_notify = fill ? &effect_end_notify : nullptr;
    part.class_data_field = fill ? &class_data_field : nullptr;
    part.refresh_world_position = fill ? &refresh_world_position : nullptr;
    part.body_position = fill ? &body_position : nullptr;
    part.wake_stop = fill ? &wake_stop : nullptr;
    part.groups_refresh = fill ? &groups_refresh : nullptr;
    part.torso_destroyed = fill ? &torso_destroyed : nullptr;
    part.can_move = fill ? &death_action : nullptr;
    part.definition_extra = fill ? &definition_extra : nullptr;
    part.set_full_volume = fill ? &set_full_volume : nullptr;
    PartNodeCalls& node = part_node_calls();
    node.on_attach = fill ? &part_joins_vehicle : nullptr;
    node.aim_point = fill ? &aim_point : nullptr;
    node.footstep = fill ? &footstep : nullptr;
    node.pilot_voice = fill ? &pilot_voice_unplaced : nullptr;
    node.ground_test = fill ? &ground_test : nullptr;
    node.wake_new = fill ? &wake_new_in_world : nullptr;
    node.wake_running = fill ? &wake_running : nullptr;
    node.wake_free = fill ? &wake_free_from_world : nullptr;
    node.wake_update = fill ? &wake_update : nullptr;
    node.wake_move = fill ? &wake_move : nullptr;
    node.torso_limits = fill ? &torso_look_limits : nullptr;
    PartTransformCalls& transform = part_transform_calls();
    transform.set_matrix = fill ? &part_set_matrix : nullptr;
    // The world matrix, not the node's own: the node's own matrix turned
    // every hit, a mech's own recoil too, by the torso's aim, which swung the
    // AI's beams off the player after its first hits.
    transform.object_matrix = fill ? &part_world_matrix : nullptr;
    // The shade and brain-link returns are the mech wiring's, kept through the
    // unwiring; these go with it.
    PartReleaseCalls& release = part_release_calls();
    release.stop_effect = fill ? &stop_effect : nullptr;
    release.rename_node = fill ? &release_rename : nullptr;
    release.set_node_flag = fill ? &release_set_node_flag : nullptr;
    release.clear_owner_tags = fill ? &release_owner_tags : nullptr;
    release.skin_back = fill ? &release_skin : nullptr;
    release.weapon_back = fill ? &release_weapon : nullptr;
    DetailCallbacks& detail = detail_callbacks();
    detail.player_target = fill ? &detail_player_target : nullptr;
    detail.find_node = fill ? &find_in_tree : nullptr;
    detail.set_active = fill ? &detail_set_active : nullptr;
    PartTreeCallbacks& tree = part_tree_callbacks();
    tree.copy_stub = fill ? &copy_stub : nullptr;
    tree.new_object3d = fill ? &qcls::object3d_create : nullptr;
    tree.copy_failed = fill ? &copy_failed : nullptr;
    tree.set_name = fill ? &tree_set_name : nullptr;
    tree.first_parent = fill ? &qcls::node_first_parent : nullptr;
    tree.set_altitude_surface = fill ? &set_altitude_surface : nullptr;
    tree.remove_child = fill ? &remove_child : nullptr;
    tree.add_to_world = fill ? &add_to_world : nullptr;
    tree.set_flag_bit = fill ? &set_flag_bit : nullptr;
    tree.add_child = fill ? &add_child : nullptr;
    tree.clear_owner_tree = fill ? &clear_owner_tree : nullptr;
    tree.object3d_flag2 = fill ? &object3d_flag2 : nullptr;
    tree.object3d_set_flag2 = fill ? &object3d_set_flag2 : nullptr;
    tree.object3d_value = fill ? &object3d_value : nullptr;
    tree.object3d_set_value = fill ? &object3d_set_value : nullptr;
    tree.place_node = fill ? &place_node : nullptr;
    tree.bind_node = fill ? &bind_node : nullptr;
    tree.set_part_state = fill ? &set_part_state : nullptr;
    node.flush_updates = fill ? &flush_updates : nullptr;
    NodeMatrixCallbacks& matrices = node_matrix_callbacks();
    matrices.set_matrix = fill ? &set_matrix : nullptr;
    matrices.matrix = fill ? &matrix_of : nullptr;
    MechModelCallbacks& model = mech_model_callbacks();
    model.target_mech = fill ? &target_mech : nullptr;
    model.remove_child = fill ? &remove_child : nullptr;
    model.add_child = fill ? &add_child : nullptr;
    model.find_in_tree = fill ? &find_in_tree : nullptr;
    model.set_active = fill ? &set_active : nullptr;
    model.set_matrix = fill ? &set_matrix : nullptr;
    model.stop_effect = fill ? &stop_effect : nullptr;
    model.bind_node = fill ? &bind_node : nullptr;
    model.jump_jet_effect = fill ? &jump_jet_effect : nullptr;
    MechAnimCallbacks& anim = mech_anim_callbacks();
    anim.in_mode_3 = fill ? &anim_in_mode_3 : nullptr;
    anim.in_mode_2 = fill ? &anim_in_mode_2 : nullptr;
    anim.remote_step = fill ? &anim_remote_step : nullptr;
    anim.remote_name_set = fill ? &remote_name_set : nullptr;
    anim.set_active = fill ? &set_active : nullptr;
    anim.object3d_set_flag2 = fill ? &object3d_set_flag2 : nullptr;
    anim.object3d_set_value = fill ? &object3d_set_value : nullptr;
}

}  // namespace korv3
