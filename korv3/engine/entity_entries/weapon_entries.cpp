#include "korv3/engine/entity_entries/weapon_entries.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/node_copy.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qclass/world.h"
#include "draxel/qdeclient/declient.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/effects.h"
#include "draxel/qin/command_map.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmodel/material.h"
#include "draxel/qsnd/sound_play.h"
#include "draxel/qutil/math3d.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/vehicle_tables.h"
#include "korv3/engine/entries/entry_services.h"
#include "korv3/mech/mech_build.h"
#include "korv3/mech/mech_heat.h"
#include "korv3/mech/mech_hits.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/mechlib.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/net/message_layer.h"
#include "korv3/options/detail_options.h"
#include "korv3/sound/mech_sounds.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/weapon/craters.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/shot_types.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_groups.h"
#include "korv3/weapon/weapon_keys.h"

namespace korv3 {
namespace {

// The node flag that a shot's node carries while it is marked as the shot's.
constexpr std::uint32_t kShotNodeFlag = 0x8000000;
// The node flag of an intersectable surface.
constexpr std::uint32_t kIntersectableFlag = 0x10;

std::int32_t g_skin_write_type = 0;
bool g_skin_maps_set = false;
// Its address is the shot mark in a node's block word.
char g_shot_mark = 0;

// The statics that the entries answering a small record keep.
std::uint32_t g_zone_word = 0;
float g_torso_rotation[4] = {};
float g_torso_target[4] = {};
std::int32_t g_camera_mode_value = 0;
const float kZeroVelocity[3] = {0.0F, 0.0F, 0.0F};


qcls::Node* as_node(void* node) {
    return static_cast<qcls::Node*>(node);
}
qeff::AnimEntry* as_anim(void* animation) {
    return static_cast<qeff::AnimEntry*>(animation);
}
VehicleRecord* as_vehicle(void* vehicle) {
    return static_cast<VehicleRecord*>(vehicle);
}

// A target is told apart only by the sets that hold it: a mech by the set of
// mechs (or as the player's mech), a vehicle of the vehicle unit by its
// registry; anything else is read as neither, and its record is never read.
bool is_live(const void* object) {
    const LiveEntityTest test = live_entity_test();
    return object != nullptr && test != nullptr && test(object);
}
VehicleRecord* mech_of(void* object) {
    auto* vehicle = static_cast<VehicleRecord*>(object);
    if (object == nullptr) return nullptr;
    return is_mech(vehicle) || vehicle == mech_player_refs().mech ? vehicle : nullptr;
}
BasicVehicle* live_vehicle_of(void* object) {
    return is_live(object) ? static_cast<BasicVehicle*>(object) : nullptr;
}
EntityHeader* entity_header_of(void* object) {
    if (VehicleRecord* mech = mech_of(object)) return &mech->block;
    if (BasicVehicle* vehicle = live_vehicle_of(object)) return vehicle;
    return nullptr;
}
qcls::Node* entity_scene_node(void* object) {
    if (VehicleRecord* mech = mech_of(object)) return mech->root;
    if (BasicVehicle* vehicle = live_vehicle_of(object)) return vehicle->node;
    return nullptr;
}

// The weapons' owners are mechs and the vehicle unit's vehicles: an owner that
// the registry does not hold is a mech's record.
VehicleRecord* owner_mech(void* owner) {
    return owner != nullptr && !is_live(owner) ? as_vehicle(owner) : nullptr;
}
qcls::Node* owner_node(void* owner) {
    if (BasicVehicle* vehicle = live_vehicle_of(owner)) return vehicle->node;
    VehicleRecord* mech = owner_mech(owner);
    return mech != nullptr ? mech->root : nullptr;
}
EntityHeader* owner_header(void* owner) {
    if (BasicVehicle* vehicle = live_vehicle_of(owner)) return vehicle;
    VehicleRecord* mech = owner_mech(owner);
    return mech != nullptr ? &mech->block : nullptr;
}

// ---- Node links, marks and block words.

void* next_link(void* node) {
    return node != nullptr ? as_node(node)->owner : nullptr;
}
void set_next_link(void* node, void* next) {
    if (node != nullptr) as_node(node)->owner = next;
}
void mark_shot_node(void* node, Shot* shot) {
    if (node == nullptr) return;
    qcls::Node* n = as_node(node);
    if (shot != nullptr) {
        n->owner = shot;
        n->reserved_ptr = &g_shot_mark;
        n->flags |= kShotNodeFlag;
    } else {
        n->flags &= ~kShotNodeFlag;
    }
}
void clear_shot_mark(void* node) {
    if (node != nullptr) as_node(node)->reserved_ptr = nullptr;
}
BlockWord hit_block(void* node) {
    if (node == nullptr) return {};
    void* word = as_node(node)->reserved_ptr;
    if (word == nullptr) return {};
    if (word == &g_shot_mark) return BlockWord::mark();
    return BlockWord::of(static_cast<HitBlock*>(word));
}
void set_hit_block(void* node, BlockWord block) {
    if (node == nullptr) return;
    void* word = nullptr;
    if (block.kind == BlockWord::Kind::shot_mark) word = &g_shot_mark;
    if (block.kind == BlockWord::Kind::block) word = block.block;
    as_node(node)->reserved_ptr = word;
}
// The frame up to which the node counts as moving: the queries' level.
std::int32_t node_level(void* node) {
    return node != nullptr ? as_node(node)->moving_until : 0;
}
std::uint32_t node_flags(void* node) {
    return node != nullptr ? as_node(node)->flags : 0;
}

// ---- Scene forwarders.

void attach_model(void* object, void* child) {
    if (object != nullptr && child != nullptr) qcls::object3d_add_child(as_node(object), as_node(child));
}
void detach_model(void* object, void* child) {
    if (object != nullptr && child != nullptr) qcls::object3d_remove_child(as_node(object), as_node(child));
}
void* copy_node_tree(void* node) {
    return node != nullptr ? qcls::node_copy_with(as_node(node), 0, 1) : nullptr;
}
bool scene_has_nodes() {
    return qcls::node_pool().page_count > 0;
}
void object_set_flag2(void* node, std::int32_t flag) {
    if (node != nullptr) qcls::object3d_set_flag2(as_node(node), flag);
}
void* create_light() {
    return qcls::light_create();
}
void set_light_position(void* light, float x, float y, float z) {
    if (light != nullptr) qcls::light_set_translate(as_node(light), x, y, z);
}
void set_light_ranges(void* light, float near_range, float far_range) {
    if (light != nullptr) qcls::light_set_ranges(as_node(light), near_range, far_range);
}
void set_light_color(void* light, float r, float g, float b) {
    if (light != nullptr) qcls::light_set_color(as_node(light), r, g, b);
}
void light_on(void* light) {
    if (light != nullptr && loaded_world() != nullptr) qcls::world_add_light(loaded_world(), as_node(light));
}
void light_off(void* light) {
    if (light != nullptr && loaded_world() != nullptr)
        qcls::world_remove_light(loaded_world(), as_node(light));
}

// ---- Craters and quicksand through the decal module.

void crater_begin(void* record) {
    if (record != nullptr) qdec::crater_begin(static_cast<qdec::MarkRecord*>(record));
}
std::int32_t crater_build(void* record) {
    return record != nullptr ? qdec::crater_build(static_cast<qdec::MarkRecord*>(record)) : -1;
}
void quicksand_begin(void* record) {
    if (record != nullptr) qdec::quicksand_begin(static_cast<qdec::MarkRecord*>(record));
}
std::int32_t quicksand_build(void* record, void*) {
    return record != nullptr ? qdec::quicksand_build(static_cast<qdec::MarkRecord*>(record)) : -1;
}

// ---- Animations.

void* play_animation_follow(void* animation, void* node, const Placement* placement) {
    if (animation == nullptr) return nullptr;
    return qeff::anim_play_follow(as_anim(animation), nullptr, as_node(node),
                                  placement != nullptr ? placement->point : nullptr, nullptr);
}
void* play_animation_on(void* animation, void* node) {
    if (animation == nullptr) return nullptr;
    return qeff::anim_activate(as_anim(animation), as_node(node));
}
void* play_animation_dir(void* animation, void* node) {
    if (animation == nullptr) return nullptr;
    return qeff::anim_play_dir(as_anim(animation), as_node(node), 0.0F, 0.0F, 0.0F);
}
// The ended animation forgets itself in the shot that ran it.
void clear_model_animation(qeff::AnimEntry*, void* shot, std::int32_t) {
    if (shot != nullptr) static_cast<Shot*>(shot)->model_animation = nullptr;
}
void on_animation_end(void* animation, Shot* shot) {
    if (animation != nullptr) qeff::anim_set_owner(as_anim(animation), &clear_model_animation, shot);
}
void release_animation(void* animation) {
    if (animation != nullptr) qeff::anim_revalidate(as_anim(animation), nullptr);
}
void* play_animation_at_object(void* animation, void* object) {
    if (animation == nullptr) return nullptr;
    float point[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
    if (object != nullptr) {
        qcls::object3d_get_translate(as_node(object), &point[0], &point[1], &point[2]);
        qcls::object3d_get_rotate(as_node(object), &rotation[0], &rotation[1], &rotation[2]);
    }
    return qeff::anim_play_at(as_anim(animation), nullptr, point, rotation, nullptr);
}
void play_animation_at(void* animation, const Placement* placement) {
    if (animation == nullptr || placement == nullptr) return;
    qeff::anim_play_at(as_anim(animation), nullptr, placement->point, placement->rotation, nullptr);
}

// ---- Sounds.

void* play_sound_at_volume(void* sound, const float* position, float volume) {
    if (sound == nullptr) return nullptr;
    return qsnd::play_at(static_cast<qsnd::Playable*>(sound), position, volume, nullptr);
}
void stop_sound(void* playing) {
    if (playing != nullptr) qsnd::stop(static_cast<qsnd::InstanceHead*>(playing));
}
void sound_set_volume(void* playing, float volume, std::int32_t) {
    if (playing == nullptr) return;
    qsnd::set_instance_volume(static_cast<qsnd::InstanceHead*>(playing), std::clamp(volume, 0.0F, 1.0F));
}
void* play_sound(void* sound) {
    return sound != nullptr ? qsnd::play(static_cast<qsnd::Playable*>(sound), 1.0F) : nullptr;
}
void* play_sound_at(void* sound, const float* point) {
    return play_sound_at_volume(sound, point, 1.0F);
}

// ---- The intersection options that the shots set around their queries.

void set_impact_type(std::int32_t type) {
    g_skin_write_type = type;
}
void set_query_detail_filter(std::int32_t flag) {
    shade_request().still_only = flag;
}
void set_query_level(std::int32_t on, std::int32_t level) {
    shade_request().model_moving_floor = on != 0 ? level : -1;
}
void set_query_mask(std::uint32_t mask) {
    shade_request().exclude_flags = mask;
}

// ---- Shot table.

void damage_notify(HitRecord*, void*, const float*, HitRecord*) {
    if (g_skin_maps_set) asset_trace_report("0x00542060");
}
Shot* shot_of_node(void* node) {
    return node != nullptr ? static_cast<Shot*>(as_node(node)->owner) : nullptr;
}
bool has_weapons_callback(HitBlock* block) {
    return block != nullptr && block->weapons_callback != nullptr;
}
std::int32_t call_weapons_callback(HitBlock* block, WeaponDefinition* definition, HitRecord* hit,
                                   float damage) {
    if (!has_weapons_callback(block)) return 0;
    return block->weapons_callback(block->weapons_owner, definition, hit, damage);
}
bool is_intersectable(void* node) {
    return node != nullptr && (as_node(node)->flags & kIntersectableFlag) != 0;
}
void set_intersectable(void* node, std::int32_t flag) {
    if (node != nullptr) qcls::node_set_intersect(as_node(node), flag);
}

// ---- Weapon table over the vehicle records and their parts.

void* same_object(void* object) {
    return object;
}
// A registered vehicle's owner entries read its own record, not a mech's.
void* vehicle_node(void* vehicle) {
    return owner_node(vehicle);
}
const float* owner_velocity(void* owner) {
    if (BasicVehicle* vehicle = live_vehicle_of(owner)) return vehicle->velocity;
    VehicleRecord* mech = owner_mech(owner);
    return mech != nullptr ? mech->world_velocity : nullptr;
}
// A copy of the vehicle's zone: its scene node's zone id.
const std::uint32_t* source_zone(void* vehicle) {
    if (vehicle == nullptr) return nullptr;
    const qcls::Node* node = owner_node(vehicle);
    g_zone_word = node != nullptr ? node->zone_id : 0;
    return &g_zone_word;
}
std::uint32_t foes_mask(void* vehicle) {
    const EntityHeader* header = owner_header(vehicle);
    return header != nullptr ? header->hostiles : 0;
}
std::uint32_t player_team() {
    const VehicleRecord* mech = mech_player_refs().mech;
    return mech != nullptr ? mech->block.side : 0;
}
std::int32_t never_blocked(void*) {
    return 0;
}
void* part_of_vehicle(void* vehicle, std::int32_t type) {
    return vehicle != nullptr ? as_vehicle(vehicle)->part(type) : nullptr;
}
void* node_of_part(void* part) {
    return part != nullptr ? static_cast<MechPart*>(part)->node : nullptr;
}
void* vehicle_of_part(void* part) {
    return part != nullptr ? static_cast<MechPart*>(part)->vehicle : nullptr;
}
// A node that carries any owner kind belongs to its owner record.
void* owner_of_node(void* node) {
    if (node == nullptr) return nullptr;
    const qcls::Node* n = as_node(node);
    return n->owner_bits != 0 ? n->owner : nullptr;
}
// A weapon's mount: a node marked with a part's owner kind belongs to that
// part; a vehicle's node (marked with the vehicle itself) belongs to no part.
void* part_of_node(void* node) {
    if (node == nullptr) return nullptr;
    const qcls::Node* n = as_node(node);
    return (n->owner_bits & kPartOwnerKinds) != 0 ? n->owner : nullptr;
}
// A hit's attacker: the record that owns the node of the shot whose damage
// is being delivered (the shot's owner, kept as the last damage source). The
// kill credit that the victim's death hands it to, and the salvage behind
// it, go to that record.
void* projectile_node_owner(void*, void*, void*, float) {
    return node_owner(static_cast<const qcls::Node*>(projectile_state().last_damage_source));
}
// A node's name is its record's first field.
const char* node_name(void* node) {
    return node != nullptr ? as_node(node)->name : "";
}
float heat_level(void* vehicle) {
    return vehicle != nullptr ? as_vehicle(vehicle)->heat : 0.0F;
}
void add_heat(void* vehicle, float amount) {
    if (vehicle != nullptr) as_vehicle(vehicle)->heat_added += amount;
}
// An arm kicks back; a hand passes the kick to the arm it hangs on.
void apply_recoil(void* part, float amount) {
    auto* p = static_cast<MechPart*>(part);
    if (auto* hand = dynamic_cast<Hand*>(p); hand != nullptr) p = hand->owner;
    if (auto* arm = dynamic_cast<Arm*>(p); arm != nullptr) arm->kick_arm(amount);
}
bool local_to_world(void* node, float* point) {
    if (node == nullptr || point == nullptr) return false;
    return qcls::node_point_to_world(as_node(node), point) == 0;
}
std::int32_t value_or_minus_one(const std::int32_t* value) {
    return value != nullptr ? *value : -1;
}
void* new_object_node(void*, std::int32_t, std::int32_t, std::int32_t) {
    return qcls::object3d_create();
}
// The local player's id names the player's mech; the other players' vehicles
// by id join with the multiplayer game's player list.
void* target_by_id(std::uint32_t network_id) {
    return network_id == net_local_player_id() ? mech_player_refs().mech : nullptr;
}
std::int32_t twist_mode(void* vehicle) {
    const Torso* torso = vehicle != nullptr ? as_vehicle(vehicle)->torso : nullptr;
    return torso != nullptr ? torso->twist_mode : 0;
}
const float* torso_orientation(void* vehicle) {
    const Torso* torso = vehicle != nullptr ? as_vehicle(vehicle)->torso : nullptr;
    if (torso == nullptr) return nullptr;
    std::copy_n(torso->aim_rotation, 4, g_torso_rotation);
    return g_torso_rotation;
}
// Each given sound once, without a point, at full volume and with no fade.
void announce_pair(void* sound_a, void* sound_b) {
    for (void* sound : {sound_a, sound_b}) {
        if (sound != nullptr)
            qsnd::play_at_faded(static_cast<qsnd::Playable*>(sound), nullptr, 1.0F, nullptr, -1.0F, 0);
    }
}

// ---- Entities behind the weapons' owners and targets.

// A live registered vehicle carries no mech's weapon groups: its groups have no vehicle.
void* unless_live(void* owner, void*) {
    return is_live(owner) ? nullptr : owner;
}
// The source's current target: the contact its entity block points to.
void* current_target(void* source) {
    EntityHeader* header = owner_header(source);
    return header != nullptr ? header->target : nullptr;
}
// The entity record of the contact's entity handle, through the engine link.
void* contact_entity(void* target) {
    if (target == nullptr) return nullptr;
    return game_link_object(static_cast<ai::Contact*>(target)->entity);
}
// The entity record is the vehicle's own record; a target that is no mech or
// registered vehicle has none.
// Differs from the old game: a mission target record is answered null instead
// of being read as a vehicle, so the lock warning and resistance skip it.
void* target_vehicle(void* target) {
    return entity_header_of(target) != nullptr ? target : nullptr;
}
// The velocity the shots lead on: a mech's and a registered vehicle's own,
// kept in their records; a still zero for anything else.
const float* target_velocity(void* target) {
    if (VehicleRecord* mech = mech_of(target)) return mech->world_velocity;
    if (BasicVehicle* vehicle = live_vehicle_of(target)) return vehicle->velocity;
    return kZeroVelocity;
}
// A hit node that belongs to a mech designates that mech, its position and velocity.
bool designated_mech(void* node, AirstrikeLock* out) {
    if (node == nullptr || out == nullptr) return false;
    const ProjectileCallbacks& p = projectile_callbacks();
    const BlockWord block = p.hit_block != nullptr ? p.hit_block(node) : hit_block(node);
    if (block.kind != BlockWord::Kind::block || block.block->weapons_callback != &mech_hit_callback)
        return false;
    const auto position = mech_motion_callbacks().vehicle_position;
    if (position == nullptr) return false;
    auto* mech = static_cast<VehicleRecord*>(block.block->weapons_owner);
    out->target = mech;
    out->point = mech != nullptr ? position(mech) : nullptr;
    out->velocity = mech != nullptr ? mech->world_velocity : nullptr;
    return out->point != nullptr;
}
// The node's world back axis; the weapons fire along its opposite.
const float* node_back_axis(void* node) {
    const float* m = node_world_matrix(as_node(node));
    return m != nullptr ? m + 6 : nullptr;
}
// The camera's widening against the plain 4:3 view: the tangent of its
// horizontal view angle over that of its vertical one times 4/3.
float camera_zoom_factor() {
    const qcls::CameraData* data = active_camera_view();
    if (data == nullptr) return 1.0F;
    const double below = std::tan(static_cast<double>(data->fov[1]) * 4.0 / 3.0);
    if (!(below > 0.0)) return 1.0F;
    return static_cast<float>(std::tan(static_cast<double>(data->fov[0])) / below);
}
// The current camera mode's look word (2, ahead, when made): the
// looks 0 and 1 limit the weapons to one side of the mech.
const std::int32_t* camera_mode_value() {
    const CameraControl* control = camera_control();
    if (control == nullptr || control->mode == nullptr) return nullptr;
    g_camera_mode_value = control->mode->look;
    return &g_camera_mode_value;
}
// Fired weapons and their commands go to the other players for a mech.
void mech_command(void* vehicle, std::int32_t command, Weapon* weapon) {
    if (VehicleRecord* mech = mech_of(vehicle)) (void)net_send_vehicle(mech, command, weapon);
}
// A lock on the mech the camera follows: its pilot's warning.
void lock_warning(void* vehicle, void*, WeaponDefinition* definition) {
    if (definition != nullptr) (void)play_target_pilot_sound(mech_of(vehicle));
}
// The pilot's voice messages are the cockpit's sounds by number.
void* pilot_message(std::int32_t message) {
    return mech_sound_play(message, 1.0F);
}
// The sounds the mech library found by name are the engine's handles of them.
qsnd::Playable* sound_of_handle(std::uint32_t handle) {
    return static_cast<qsnd::Playable*>(game_link_object(handle));
}
// Once, without a place, at full volume and without a fade.
void* play_limited_once(std::uint32_t handle) {
    qsnd::Playable* sound = sound_of_handle(handle);
    return sound != nullptr ? qsnd::play_limited(sound, nullptr, 1.0F, nullptr, -1.0F) : nullptr;
}
// A weapon's announcement: the sound of its weapon's sound class.
void* announce_weapon(std::int32_t weapon) {
    return play_limited_once(weapon_sound(weapon_sound_class(weapon)));
}
// An equipment item's sound, by its equipment index or by the sound's own number.
void* play_equipment_sound(std::int32_t equipment) {
    return play_limited_once(equipment_sound(equipment_sound_index(equipment)));
}
void* play_equipment_sound_raw(std::int32_t sound) {
    return play_limited_once(equipment_sound(sound));
}
// The rotation the locked torso turns to: the clamped aim's yaw and pitch,
// composed as the torso composes its own aim rotation.
const float* torso_lock_rotation(void* vehicle) {
    Torso* torso = vehicle != nullptr ? as_vehicle(vehicle)->torso : nullptr;
    if (torso == nullptr || torso->aim_flag != 1) return nullptr;
    float direction[3];
    float pitch = 0.0F;
    float yaw = 0.0F;
    (void)torso->aim_angles(direction, &pitch, &yaw);
    math3d::Quat turn{};
    math3d::Quat tilt{};
    math3d::Quat both{};
    math3d::quat_from_axis_angle(math3d::Vec3{0.0F, 1.0F, 0.0F}, -yaw, &turn);
    math3d::quat_from_axis_angle(math3d::Vec3{1.0F, 0.0F, 0.0F}, pitch, &tilt);
    math3d::quat_mul(turn, tilt, &both);
    g_torso_target[0] = both.w;
    g_torso_target[1] = both.x;
    g_torso_target[2] = both.y;
    g_torso_target[3] = both.z;
    return g_torso_target;
}

// ---- The mount parts and the vehicle's equipment.

// A part under water: its projectile weapons cannot fire and its beams reach half as far.
std::uint8_t part_submerged(void* part) {
    return part != nullptr ? static_cast<MechPart*>(part)->submerged : 0;
}
// The body part type of the part that owns the node: a weapon's location; -1 for none.
std::int32_t node_part_type(void* node) {
    if (node == nullptr) return -1;
    const qcls::Node* n = as_node(node);
    if ((n->owner_bits & kPartOwnerKinds) == 0 || n->owner == nullptr) return -1;
    return static_cast<const MechPart*>(n->owner)->type;
}
// The equipment that guides a missile (index 3): the mech's count of it, and
// whether its configuration places one at a location.
constexpr std::int32_t kGuidanceEquipment = 3;
// The radar-proofing equipment (index 8): a mech carrying it shakes off locks.
constexpr std::int32_t kRadarProofEquipment = 8;
// Jump jets (index 11): one more is counted for each of the configuration's items.
constexpr std::int32_t kJumpJetEquipment = 11;
std::int32_t guidance_count(void* vehicle) {
    return vehicle != nullptr ? as_vehicle(vehicle)->equipment_counts[kGuidanceEquipment] : 0;
}
bool has_equipment_at(void* vehicle, std::int32_t equipment, std::int32_t location) {
    return vehicle != nullptr && as_vehicle(vehicle)->has_equipment(equipment, location);
}
// The configuration's items as mount records, as the mech build mounts them:
// the weapon groups' critical hits look for ammunition among them.
std::vector<MountRecord> g_items;
MountList g_item_list;
void* vehicle_items(void* vehicle) {
    const MechConfig* config = vehicle != nullptr ? as_vehicle(vehicle)->config : nullptr;
    if (config == nullptr) return nullptr;
    g_items = config_mounts(*config);
    g_item_list =
        MountList{static_cast<std::int32_t>(g_items.size()), g_items.empty() ? nullptr : g_items.data()};
    return &g_item_list;
}
// Only a mech carries equipment; a registered vehicle or a target record resists nothing.
std::int32_t lock_resistance(void* vehicle) {
    const VehicleRecord* mech = mech_of(vehicle);
    return mech != nullptr ? mech->equipment_counts[kRadarProofEquipment] : 0;
}
// One more jump jet, kept at most the number of the configuration's items.
void add_jump_jet(void* vehicle) {
    if (vehicle == nullptr) return;
    VehicleRecord* v = as_vehicle(vehicle);
    const std::int32_t items = v->config != nullptr ? static_cast<std::int32_t>(v->config->items.size()) : 0;
    std::int32_t& count = v->equipment_counts[kJumpJetEquipment];
    count = std::min(count + 1, items);
}

// ---- Projectile and shot entries over the scene, the effects and the materials.

void object_set_value(void* node, float value) {
    if (node != nullptr) qcls::object3d_set_alpha(as_node(node), value);
}
void run_animation(void* animation) {
    if (animation != nullptr) qeff::anim_activate(as_anim(animation), nullptr);
}
// A hit surface's kind is the world's kind of its material's soil (1 water),
// the kind the HUD's aim ray and the mechs' feet read: the soil index alone
// names a world's own list, where water need not stand at 1.
std::int32_t surface_kind(void* surface) {
    return terrain_kind_of(surface);
}
// Differs from the old game: the effect starts at the point the shot code
// gives (the muzzle or the hit), not without one at the world's origin.
void start_effect(std::int32_t effect_index, const float* point) {
    qeff::effect_trigger(effect_index, point);
}

// ---- Mech status entries.

std::int32_t is_camera_mode_1(VehicleRecord* vehicle) {
    return vehicle != nullptr && vehicle == camera_target() && camera_mode_id() == 1 ? 1 : 0;
}
std::int32_t torso_lock(VehicleRecord* vehicle, const float* direction, void*, std::int32_t in_body_frame) {
    Torso* torso = vehicle != nullptr ? vehicle->torso : nullptr;
    if (torso == nullptr) return 0;
    return torso->aim_at(direction, in_body_frame != 0) ? 1 : 0;
}
// The heat step asks whether heat is on: the heat-management option.
bool heat_option() {
    return heat_management() != 0;
}

// ---- Single entries of the mech tables.

VehicleRecord* node_vehicle(void* node) {
    if (node == nullptr) return nullptr;
    const qcls::Node* n = as_node(node);
    if (n->owner == nullptr) return nullptr;
    if ((n->owner_bits & kVehicleOwnerKinds) != 0) return as_vehicle(n->owner);
    if ((n->owner_bits & kPartOwnerKinds) != 0) return static_cast<MechPart*>(n->owner)->vehicle;
    return nullptr;
}
std::uint32_t command_state(std::int32_t command) {
    return qin::command_state(command);
}
const std::uint8_t* swap_fire_flags(VehicleRecord* vehicle, std::uint8_t flag) {
    WeaponGroups* groups = vehicle != nullptr ? vehicle->weapon_groups : nullptr;
    if (groups == nullptr) return nullptr;
    groups->trigger_held = groups->trigger_pressed;
    groups->trigger_pressed = flag;
    return &groups->trigger_pressed;
}
bool groups_enabled_changed(VehicleRecord* vehicle) {
    WeaponGroups* groups = vehicle != nullptr ? vehicle->weapon_groups : nullptr;
    return groups != nullptr && groups->update_enabled();
}
bool groups_update(VehicleRecord* vehicle, float step) {
    WeaponGroups* groups = vehicle != nullptr ? vehicle->weapon_groups : nullptr;
    return groups != nullptr && groups->update(step);
}
bool select_all_groups(VehicleRecord* vehicle) {
    WeaponGroups* groups = vehicle != nullptr ? vehicle->weapon_groups : nullptr;
    return groups != nullptr && groups->select(-1);
}

}  // namespace

void* shot_mark_word() {
    return &g_shot_mark;
}

std::int32_t& skin_write_type() {
    return g_skin_write_type;
}

bool& skin_maps_set() {
    return g_skin_maps_set;
}

void orientation_from_normal(const float* normal, float* out) {
    if (out == nullptr) return;
    out[0] = out[1] = out[2] = 0.0F;
    if (normal == nullptr) return;
    math3d::Quat q{};
    math3d::quat_from_to(math3d::Vec3{0.0F, 1.0F, 0.0F}, math3d::Vec3{normal[0], normal[1], normal[2]}, &q);
    const float quaternion[4] = {q.w, q.x, q.y, q.z};
    qmath::euler_from_quaternion(quaternion, out);
}

const float* node_world_matrix(qcls::Node* node) {
    if (node == nullptr || node->class_type != qcls::kClassObject3d || node->class_data == nullptr)
        return nullptr;
    qcls::Object3dData* data = qcls::object3d_data(node);
    if ((node->flags & qcls::kTreeValid) == 0) return nullptr;
    if ((data->flags & qcls::kObjCacheStale) != 0) {
        // The chain build stores the node's world matrix in its cache on the way.
        float place[3];
        (void)qcls::node_world_position(node, place);
        if ((data->flags & qcls::kObjCacheStale) != 0) return nullptr;
    }
    return &data->cached.m[0][0];
}

qcls::Node* entity_object_node(void* entity) {
    return entity_scene_node(entity);
}

const float* entity_world_matrix(void* entity) {
    const float* matrix = node_world_matrix(entity_scene_node(entity));
    return matrix != nullptr ? matrix + 9 : nullptr;
}

std::int32_t mech_hit_callback(void* mech, WeaponDefinition* weapon, qcls::DiHit* hit, float damage) {
    if (mech == nullptr) return 0;
    MechHitLocation location;
    if (hit != nullptr) {
        location.location = hit->material;
        location.node = hit->node;
    }
    return mech_take_hit(static_cast<VehicleRecord*>(mech), weapon, location, damage);
}

void fill_projectile_entries() {
    ProjectileCallbacks& p = projectile_callbacks();
    p.attach_model = &attach_model;
    p.detach_model = &detach_model;
    p.copy_node_tree = &copy_node_tree;
    p.next_link = &next_link;
    p.set_next_link = &set_next_link;
    p.mark_shot_node = &mark_shot_node;
    p.clear_shot_mark = &clear_shot_mark;
    p.node_level = &node_level;
    p.node_flags = &node_flags;
    p.hit_block = &hit_block;
    p.set_hit_block = &set_hit_block;
    p.crater_begin = &crater_begin;
    p.crater_build = &crater_build;
    p.quicksand_begin = &quicksand_begin;
    p.quicksand_build = &quicksand_build;
    p.scene_has_nodes = &scene_has_nodes;
    p.object_set_flag2 = &object_set_flag2;
    p.create_light = &create_light;
    p.set_light_position = &set_light_position;
    p.set_light_ranges = &set_light_ranges;
    p.set_light_color = &set_light_color;
    p.light_on = &light_on;
    p.light_off = &light_off;
    p.play_animation_follow = &play_animation_follow;
    p.play_animation_on = &play_animation_on;
    p.play_animation_dir = &play_animation_dir;
    p.on_animation_end = &on_animation_end;
    p.release_animation = &release_animation;
    p.play_animation_at_object = &play_animation_at_object;
    p.play_sound_at = &play_sound_at_volume;
    p.stop_sound = &stop_sound;
    p.sound_set_volume = &sound_set_volume;
    p.set_impact_type = &set_impact_type;
    p.set_query_detail_filter = &set_query_detail_filter;
    p.set_query_level = &set_query_level;
    p.set_query_mask = &set_query_mask;
    p.object_set_value = &object_set_value;
    p.run_animation = &run_animation;
}

void fill_shot_entries() {
    ShotCallbacks& s = shot_callbacks();
    s.damage_notify = &damage_notify;
    s.hit_block = &hit_block;
    s.shot_of_node = &shot_of_node;
    s.has_weapons_callback = &has_weapons_callback;
    s.call_weapons_callback = &call_weapons_callback;
    s.play_animation_at = &play_animation_at;
    s.make_crater = &make_crater;
    s.make_quicksand = &make_quicksand;
    s.impact_sound = &impact_sound;
    s.orientation_from_normal = &orientation_from_normal;
    s.is_intersectable = &is_intersectable;
    s.set_intersectable = &set_intersectable;
    s.surface_kind = &surface_kind;
    s.start_effect = &start_effect;
}

void fill_weapon_entries() {
    WeaponCalls& w = weapon_callbacks();
    w.source_of_owner = &same_object;
    w.node_of_owner = &vehicle_node;
    w.owner_velocity = &owner_velocity;
    w.source_node = &vehicle_node;
    w.source_zone = &source_zone;
    w.source_team = &foes_mask;
    w.player_team = &player_team;
    w.part_of_vehicle = &part_of_vehicle;
    w.node_of_part = &node_of_part;
    w.heat_level = &heat_level;
    w.add_heat = &add_heat;
    w.apply_recoil = &apply_recoil;
    w.target_key = &same_object;
    w.local_to_world = &local_to_world;
    w.play_sound = &play_sound;
    w.play_sound_at = &play_sound_at;
    w.stop_sound = &stop_sound;
    w.announce_pair = &announce_pair;
    w.target_by_id = &target_by_id;
    w.new_node = &new_object_node;
    w.vehicle_of_owner = &unless_live;
    w.source_target = &current_target;
    w.target_record = &contact_entity;
    w.vehicle_command = &mech_command;
    w.vehicle_of_target = &target_vehicle;
    w.lock_warning = &lock_warning;
    w.target_point = &entity_world_matrix;
    w.target_velocity = &target_velocity;
    w.find_designated = &designated_mech;
    // The weapon keys' airstrike asks the same question of the node it hit.
    weapon_key_calls().find_designated = &designated_mech;
    w.node_forward = &node_back_axis;
    w.zoom_factor = &camera_zoom_factor;
    w.pilot_message = &pilot_message;
    w.announce_weapon = &announce_weapon;
    w.part_blocked = &part_submerged;
    w.part_location = &node_part_type;
    w.equipment_count = &guidance_count;
    w.has_equipment_at = &has_equipment_at;
    w.items_of = &vehicle_items;
    w.lock_resistance = &lock_resistance;
    w.add_equipment_11 = &add_jump_jet;
}

}  // namespace korv3

namespace korv3 {

// The fire points the mech build measured on the vehicle.
FirepointList* firepoints_of(void* vehicle) {
    return vehicle != nullptr ? &as_vehicle(vehicle)->firepoint_list : nullptr;
}
bool wreck_in_multiplayer() {
    return engine_mode() == 3;
}
bool wreck_in_instant_action() {
    return engine_mode() == 2;
}
void wreck_set_active(void* node, std::int32_t on) {
    if (node != nullptr) gwNodeSetActive(as_node(node), on != 0 ? 1u : 0u);
}
void wreck_set_flag2(void* node, std::int32_t on) {
    if (node != nullptr) qcls::object3d_set_flag2(as_node(node), on);
}

void fill_mech_entries() {
    mech_hud_callbacks().option_bit_3 = &heat_option;
    mech_hud_callbacks().select_all_groups = &select_all_groups;
    // The heat step asks its own table for the same option.
    heat_calls().heat_option = &heat_option;
    mech_status_callbacks().torso_lock = &torso_lock;
    // The weapon table's second group: the mode value, the torso entries, then the part and
    // node entries.
    WeaponCalls& w = weapon_callbacks();
    w.view_mode = &camera_mode_value;
    w.mode_value = &value_or_minus_one;
    w.twist_mode = &twist_mode;
    w.torso_orientation = &torso_orientation;
    w.torso_second_orientation = &torso_lock_rotation;
    w.lock_blocked = &never_blocked;
    w.part_of_node = &part_of_node;
    w.vehicle_of_part = &vehicle_of_part;
    w.node_name = &node_name;
    mech_status_callbacks().is_camera_mode_1 = &is_camera_mode_1;
    mech_part_callbacks().projectile_node_owner = &projectile_node_owner;
    mech_part_callbacks().owner_if_kind = &owner_of_node;
    mech_part_callbacks().node_vehicle = &node_vehicle;
    mech_part_callbacks().play_equipment_sound = &play_equipment_sound;
    mech_part_callbacks().play_equipment_sound_raw = &play_equipment_sound_raw;
    VehicleFrameCallbacks& f = vehicle_frame_callbacks();
    f.command_state = &command_state;
    f.swap_fire_flags = &swap_fire_flags;
    f.groups_update = &groups_update;
    f.hud_refresh_test = &groups_enabled_changed;
    f.death_notice = &wreck_list_add;
    w.firepoints_of = &firepoints_of;
    WreckCallbacks& wr = wreck_callbacks();
    wr.is_multiplayer = &wreck_in_multiplayer;
    wr.is_instant_action = &wreck_in_instant_action;
    wr.set_active = &wreck_set_active;
    wr.set_flag2 = &wreck_set_flag2;
}

void clear_mech_entries() {
    mech_hud_callbacks().option_bit_3 = nullptr;
    mech_hud_callbacks().select_all_groups = nullptr;
    heat_calls().heat_option = nullptr;
    weapon_key_calls().find_designated = nullptr;
    mech_status_callbacks().is_camera_mode_1 = nullptr;
    mech_status_callbacks().torso_lock = nullptr;
    mech_part_callbacks().projectile_node_owner = nullptr;
    mech_part_callbacks().owner_if_kind = nullptr;
    mech_part_callbacks().node_vehicle = nullptr;
    mech_part_callbacks().play_equipment_sound = nullptr;
    mech_part_callbacks().play_equipment_sound_raw = nullptr;
    VehicleFrameCallbacks& f = vehicle_frame_callbacks();
    f.command_state = nullptr;
    f.swap_fire_flags = nullptr;
    f.groups_update = nullptr;
    f.hud_refresh_test = nullptr;
    f.death_notice = nullptr;
    weapon_callbacks().firepoints_of = nullptr;
    WreckCallbacks& wr = wreck_callbacks();
    wr.is_multiplayer = nullptr;
    wr.is_instant_action = nullptr;
    wr.set_active = nullptr;
    wr.set_flag2 = nullptr;
}

// The weapon, projectile, shot and mech entries that the game carries out,
// with the scene's node and query entries between them.
void install_asset_trace(AssetTraceReport report) {
    set_asset_trace_report(report);
    fill_weapon_entries();
    fill_query_entries();
    fill_projectile_entries();
    fill_shot_entries();
    fill_mech_entries();
}

void uninstall_asset_trace() {
    set_asset_trace_report(nullptr);
    weapon_callbacks() = WeaponCalls{};
    projectile_callbacks() = ProjectileCallbacks{};
    shot_callbacks() = ShotCallbacks{};
    // Differs from the old game: every single entry filled above is cleared, so that
    // no table keeps pointing at game code once the engine is gone.
    clear_mech_entries();
}

}  // namespace korv3
