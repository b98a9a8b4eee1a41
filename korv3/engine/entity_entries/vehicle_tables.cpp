#include "korv3/engine/entity_entries/vehicle_tables.h"

#include <algorithm>
#include <cmath>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qmodel/material.h"
#include "draxel/qsnd/sound_3d.h"
#include "draxel/qsnd/sound_play.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/world/node_owner_marks.h"
#include "korv3/engine/world/world_env.h"
#include "korv3/landmines/landmines.h"
#include "korv3/mech/body_physics.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/net/net_game.h"
#include "korv3/options/detail_options.h"
#include "korv3/sound/mech_sounds.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/shot_types.h"
#include "korv3/weapon/weapon_groups.h"
#include "korv3/weapon/weapon_keys.h"

namespace korv3 {
namespace {

TargetFactsLookup g_target_facts = nullptr;

qcls::Node* as_node(void* node) {
    return static_cast<qcls::Node*>(node);
}

// The vehicle that owns the node, through the mech part table's entry.
VehicleRecord* owning_vehicle(void* node) {
    const auto node_vehicle = mech_part_callbacks().node_vehicle;
    return node != nullptr && node_vehicle != nullptr ? node_vehicle(node) : nullptr;
}

// ---- What a body probe hit: its handle names the node that was hit.

bool overhead_box(std::uint32_t handle, float* box) {
    const float* bounds = qcls::node_bounds(as_node(game_link_object(handle)));
    if (bounds == nullptr || box == nullptr) return false;
    std::copy(bounds, bounds + 6, box);
    return true;
}

// Only a mech is a vehicle record here: another vehicle that owns the node is pushed as an object.
VehicleRecord* vehicle_of_hit(std::uint32_t handle) {
    return mech_entity(owning_vehicle(game_link_object(handle)));
}

void* object_of_hit(std::uint32_t handle) {
    return node_vehicle_or_owner(game_link_object(handle));
}

bool special_surface(std::uint32_t handle) {
    return has_hit_handler(game_link_object(handle));
}

// The node goes to the point and the vehicle follows its nodes again; its
// velocities stay (the body physics moves the mech through this).
void set_mech_position(VehicleRecord* vehicle, const float* point) {
    if (vehicle == nullptr || point == nullptr) return;
    if (vehicle->root != nullptr) qcls::object3d_set_translate(vehicle->root, point[0], point[1], point[2]);
    vehicle->sync_from_node();
}

// ---- The vehicle's sensor contacts, as the jump-off step walks them.

std::int32_t nearby_count(VehicleRecord* vehicle) {
    return vehicle != nullptr ? static_cast<std::int32_t>(vehicle->block.contacts.size()) : 0;
}

void* nearby_entity(VehicleRecord* vehicle, std::int32_t index) {
    if (vehicle == nullptr || index < 0) return nullptr;
    const auto& contacts = vehicle->block.contacts;
    return static_cast<std::size_t>(index) < contacts.size() ? contacts[static_cast<std::size_t>(index)]
                                                             : nullptr;
}

ai::Contact* as_contact(void* entity) {
    return static_cast<ai::Contact*>(entity);
}

// The mech that the contact's handle names; null for handle 0 or anything else.
VehicleRecord* vehicle_of_entity(void* entity) {
    return entity != nullptr ? mech_entity(game_link_object(as_contact(entity)->entity)) : nullptr;
}

bool usable_entity(void*) {
    return false;
}

float entity_distance_sq(VehicleRecord*, void* entity) {
    return entity != nullptr ? as_contact(entity)->dist_sq : 0.0f;
}

// The length of the contact's offset, worked out once with its unit direction.
float entity_distance(VehicleRecord*, void* entity) {
    ai::Contact* c = as_contact(entity);
    if (c == nullptr) return 0.0f;
    if (c->w < 0.0f) {
        const double x = c->dx, y = c->dy, z = c->dz;
        c->w = static_cast<float>(std::sqrt(x * x + y * y + z * z));
        const float d[3] = {c->dx, c->dy, c->dz};
        for (int i = 0; i < 3; ++i) c->direction[i] = c->w != 0.0f ? d[i] / c->w : d[i];
    }
    return c->w;
}

void entity_relative(VehicleRecord*, void* entity, float* out) {
    const ai::Contact* c = as_contact(entity);
    if (c == nullptr || out == nullptr) return;
    out[0] = c->dx;
    out[1] = c->dy;
    out[2] = c->dz;
}

// ---- The per-frame step's notices.

void resync(VehicleRecord* vehicle) {
    if (vehicle != nullptr) vehicle->sync_from_node();
}

// The mech's place after its move: the world's land mines within reach go off.
void mines_under(const float* position) {
    (void)landmines_check(position);
}

// The land mines' ground test: the loaded world's point query (0 when the
// point lies in its area grid); 1 without a world.
std::int32_t mine_ground(float x, float y, float z) {
    qcls::Node* world = loaded_world();
    if (world == nullptr) return 1;
    qcls::DiResults results;
    return qcls::di_point(world, x, y, z, &results);
}

void sound_volume(void* sound, float volume) {
    if (sound != nullptr)
        qsnd::set_instance_volume(static_cast<qsnd::InstanceHead*>(sound), std::clamp(volume, 0.0F, 1.0F));
}

void sound_place(void* sound, const float* place) {
    if (sound != nullptr && place != nullptr)
        qsnd::update_3d(static_cast<qsnd::InstanceHead*>(sound), place, nullptr, 0);
}

// The cockpit's cue sounds (the mech sounds' table): the dead player's stop of each, and a cue
// played at full volume, kept as that cue's playing sound.
void cue_stop(std::int32_t cue) {
    mech_sound_stop(cue, false);
}

void* play_cue(std::int32_t cue, std::int32_t, std::int32_t, std::int32_t) {
    return mech_sound_play(cue, 1.0F);
}

// A fallen mech's weapons go off (the trigger let go, the aim dropped) until it stands again.
void groups_ready(VehicleRecord* vehicle, std::int32_t on) {
    if (vehicle != nullptr && vehicle->weapon_groups != nullptr)
        vehicle->weapon_groups->set_weapons_on(on != 0);
}

// ---- The mech simulation's entries.

std::uint32_t handle_of(VehicleRecord* vehicle) {
    return game_link_handle(vehicle);
}

// ---- The body's box, its special surfaces, its collisions and its zone.

// The box notice: the body node and the nodes below it are brought up to date.
std::int32_t node_refresh(qcls::Node* node) {
    if (node == nullptr) return 5;
    qcls::node_update_tree(node);
    return 0;
}

// The body's box is its root node's box; the box stays as given without one.
void body_box(VehicleRecord* vehicle, float* box) {
    const float* bounds = vehicle != nullptr ? qcls::node_bounds(vehicle->root) : nullptr;
    if (bounds != nullptr && box != nullptr) std::copy(bounds, bounds + 6, box);
}

// A special surface's press: the hit goes from the hitter's point to the
// collide handler of its node's hit-callback block; false when the node has
// none.
bool press_handler(const float* hitter, HitRecord& hit, float strength) {
    const BlockWord word = hit_block_of(hit.node);
    if (hitter == nullptr || word.kind != BlockWord::Kind::block || word.block->collide_callback == nullptr)
        return false;
    apply_collide_damage(hitter, &hit, strength);
    return true;
}

// The probe's contact with a special surface: its normal and point, the node
// of the handle as the hit node.
// Differs from the old game: its routine answered nothing, so the probe's test
// read whatever value was left behind; here the contact holds (1.0) exactly
// when the surface's handler took the press, else 0.
float dispatch_hit(std::uint32_t handle, const float* position, const BodyContact* contact, float strength) {
    auto* node = as_node(game_link_object(handle));
    if (node == nullptr || contact == nullptr) return 0.0F;
    HitRecord hit{};
    std::copy(contact->hit.normal, contact->hit.normal + 3, hit.normal);
    std::copy(contact->hit.point, contact->hit.point + 3, hit.point);
    hit.node = node;
    return press_handler(position, hit, strength) ? 1.0F : 0.0F;
}

// An AI pilot backs off a wall; any other cuts its throttle.
bool reverse_on_collision(VehicleRecord* vehicle) {
    return vehicle != nullptr && vehicle->controls != nullptr && vehicle->controls->is_ai();
}

// A view command's look reaches the camera; the controls' mode after it is
// the options' default view mode.
void view_look(std::int32_t look, VehicleRecord*) {
    camera_mode_notify(look);
}

void keep_view_mode(std::uint32_t mode) {
    options_block().view_mode = mode;
}

std::int32_t zone_notice(VehicleRecord* vehicle, std::uint32_t zones, std::int32_t zone) {
    if (vehicle == nullptr) return 0;
    vehicle->zones = zones;
    return vehicle->root != nullptr ? qcls::node_set_zone(vehicle->root, zone) : 0;
}

// ---- The mech life table's node entries.

// The two trees are deleted once each, never the root a second time.
std::int32_t delete_tree_once(qcls::Node* tree, const qcls::Node* root, const qcls::Node* deleted) {
    if (tree == nullptr || tree == root || tree == deleted) return 0;
    return qcls::node_delete_tree(tree);
}

// ---- The mech life table's part entries.

// The torso's reset without the turn: held forward again, or the player's
// view centred.
void torso_reset(VehicleRecord* vehicle) {
    if (vehicle != nullptr && vehicle->torso != nullptr) vehicle->torso->reset(false);
}

MechPart* parts_owner(VehicleRecord* vehicle) {
    return vehicle != nullptr && !vehicle->hit_test.empty() ? vehicle->hit_test.front() : nullptr;
}

// The subtree of the node (the part's own node for null) takes the part and the state as its owner tag.
void set_part_state(MechPart* part, std::int32_t state, qcls::Node* node) {
    if (part != nullptr) part->tag_nodes(state, node);
}

}  // namespace

TargetFactsLookup& target_facts_lookup() {
    return g_target_facts;
}

void set_frame_step(float step, float game_time) {
    mech_player_refs().frame_step = step;
    WeaponPlayerRefs& weapons = weapon_player_refs();
    weapons.game_step = step;
    weapons.weapons_clock = game_time;
    projectile_state().step = step;
}

void* node_vehicle_or_owner(void* node) {
    if (node == nullptr) return nullptr;
    const qcls::Node* n = as_node(node);
    if ((n->owner_bits & kOwnerSecond) != 0) return n->owner;
    if (VehicleRecord* vehicle = owning_vehicle(node)) return vehicle;
    return (n->owner_bits & kOwnerVehicle) != 0 ? n->owner : nullptr;
}

bool has_hit_handler(void* node) {
    const auto hit_block = projectile_callbacks().hit_block;
    if (node == nullptr || hit_block == nullptr) return false;
    const BlockWord word = hit_block(node);
    return word.kind == BlockWord::Kind::block && word.block != nullptr &&
           (word.block->weapons_callback != nullptr || word.block->collide_callback != nullptr);
}

std::int32_t side_clear(std::uint32_t handle, std::int32_t side) {
    std::uint32_t flags = 0;
    std::uint32_t own = 0;
    if (handle == 0 || g_target_facts == nullptr || !g_target_facts(handle, &flags, &own)) return 0;
    return side_clear_bits(flags, side);
}

// Marking the tree with no owner and no kinds clears what any owner left.
void clear_owner_kinds(void* node) {
    qcls::node_tree_set_owner(as_node(node), nullptr, 0, 0);
}

void hit_notify(const float* hitter, const HitRecord* hit, float strength) {
    if (hit == nullptr || hit->node == nullptr) return;
    HitRecord press{};
    std::copy(hit->point, hit->point + 3, press.point);
    press.material = hit->material;
    press.node = hit->node;
    (void)press_handler(hitter, press, strength);
}

std::int32_t terrain_kind_of(const void* surface) {
    if (surface == nullptr) return 0;
    const std::int32_t soil = static_cast<const qmod::Material*>(surface)->soil;
    return soil >= 0 && soil < kTerrainKindSlots ? terrain_kinds()[soil] : 0;
}

std::int32_t cockpit_switch(VehicleRecord* vehicle) {
    if (vehicle == nullptr || vehicle->root == nullptr) return 0;
    qcls::Node* tree = vehicle->trees[vehicle->lod == 0 ? 1 : 0];
    if (tree == nullptr) return 0;
    qcls::node_add_child(vehicle->root, tree);
    clear_hit_callbacks(vehicle->root);
    return qcls::node_remove_child(vehicle->root, tree);
}

// 1. A root with exactly one parent leaves it; with more it stays where it is.
// 2. Both trees leave the root, however often they hang there.
// 3. The root is renamed "deletedmech".
// 4. The root's tree and both trees are deleted (a node that still has a
//    parent refuses), the two pointers cleared; the last deletion's answer.
std::int32_t delete_cockpit(VehicleRecord* vehicle) {
    if (vehicle == nullptr) return 0;
    qcls::Node* root = vehicle->root;
    qcls::Node* const trees[2] = {vehicle->trees[0], vehicle->trees[1]};
    std::int32_t result = 0;
    if (root != nullptr) {
        if (root->parent_count == 1 && root->parents != nullptr)
            qcls::node_remove_child(root->parents[0], root);
        for (std::int32_t i = 0; i < root->child_count && root->children != nullptr;) {
            qcls::Node* child = root->children[i];
            if (child != nullptr && (child == trees[0] || child == trees[1]))
                qcls::node_remove_child(root, child);
            else
                ++i;
        }
        qcls::node_set_name(root, "deletedmech");
        result = qcls::node_delete_tree(root);
    }
    // Differs from the old game: a tree that is the root or the other tree is
    // not deleted a second time, which would free the same nodes twice.
    if (trees[0] != nullptr) result = delete_tree_once(trees[0], root, nullptr);
    if (trees[1] != nullptr) result = delete_tree_once(trees[1], root, trees[0]);
    vehicle->trees[0] = vehicle->trees[1] = nullptr;
    return result;
}

namespace {

// A bump on another machine's mech: its copy here is left alone and the push
// goes to the machine that runs it.
bool bumps_elsewhere(VehicleRecord* other) {
    return remote_entity_find(other) != nullptr;
}

void send_bump(VehicleRecord*, VehicleRecord* other, float impact, float x, float z) {
    net_send_push(other, impact, x, z);
}

}  // namespace

void fill_vehicle_tables(bool fill) {
    VehicleCallbacks& v = vehicle_callbacks();
    v.overhead_box = fill ? &overhead_box : nullptr;
    v.vehicle_of_hit = fill ? &vehicle_of_hit : nullptr;
    v.object_of_hit = fill ? &object_of_hit : nullptr;
    v.special_surface = fill ? &special_surface : nullptr;
    v.set_mech_position = fill ? &set_mech_position : nullptr;
    v.nearby_count = fill ? &nearby_count : nullptr;
    v.nearby_entity = fill ? &nearby_entity : nullptr;
    v.vehicle_of_entity = fill ? &vehicle_of_entity : nullptr;
    v.usable_entity = fill ? &usable_entity : nullptr;
    v.entity_distance_sq = fill ? &entity_distance_sq : nullptr;
    v.entity_distance = fill ? &entity_distance : nullptr;
    v.entity_relative = fill ? &entity_relative : nullptr;
    v.node_refresh = fill ? &node_refresh : nullptr;
    v.body_box = fill ? &body_box : nullptr;
    v.special_hit = fill ? &dispatch_hit : nullptr;
    v.reverse_on_collision = fill ? &reverse_on_collision : nullptr;
    v.bump_handover_test = fill ? &bumps_elsewhere : nullptr;
    v.bump_handover = fill ? &send_bump : nullptr;
    part_node_calls().hit_notify = fill ? &hit_notify : nullptr;
    VehicleFrameCallbacks& f = vehicle_frame_callbacks();
    f.dead_player_sound = fill ? &cue_stop : nullptr;
    f.frame_changed = fill ? &resync : nullptr;
    f.position_notice = fill ? &mines_under : nullptr;
    landmine_calls().ground_test = fill ? &mine_ground : nullptr;
    f.loop_volume = fill ? static_cast<void (*)(void*, float)>(&sound_volume) : nullptr;
    f.loop_position = fill ? &sound_place : nullptr;
    mech_hud_callbacks().play_cue = fill ? &play_cue : nullptr;
    mech_callback_table().legs_notice = fill ? &groups_ready : nullptr;
    MechSimCallbacks& sim = mech_sim_callbacks();
    sim.radar_query = fill ? &handle_of : nullptr;
    sim.side_clear = fill ? &side_clear : nullptr;
    sim.view = fill ? &view_look : nullptr;
    sim.mode_notice = fill ? &keep_view_mode : nullptr;
    MechMotionCallbacks& motion = mech_motion_callbacks();
    motion.motion_kind = fill ? &terrain_kind_of : nullptr;
    motion.set_zone = fill ? &zone_notice : nullptr;
    MechLifeCallbacks& life = mech_life_callbacks();
    life.clear_owner_kinds = fill ? &clear_owner_kinds : nullptr;
    life.cockpit_switch = fill ? &cockpit_switch : nullptr;
    life.delete_cockpit = fill ? &delete_cockpit : nullptr;
    life.torso_reset = fill ? &torso_reset : nullptr;
    life.parts_owner = fill ? &parts_owner : nullptr;
    life.set_part_state = fill ? &set_part_state : nullptr;
}

}  // namespace korv3
