/*
 * Adapts scene graph, sound, camera, input and handle functions to the signatures that the
 * vehicle, mech, navigation and order call tables expect. Most adapters take untyped pointers,
 * answer null, 0 or nothing when given none, and cast before they call on. fill_vehicle_entries
 * stores the adapters' addresses in the tables or puts null there, so the game modules reach this
 * code through those slots. The adapters hold no state of their own: the world, the camera and the
 * object behind a handle are looked up at the time of the call.
 */
#include "korv3/engine/vehicles/vehicle_entries.h"

#include <cstdlib>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/tree.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qin/command_map.h"
#include "draxel/qsnd/sound_3d.h"
#include "draxel/qsnd/sound_play.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/vehicle_tables.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/engine/entries/entry_services.h"
#include "korv3/engine/vehicles/mech_part_entries.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_motion.h"
#include "korv3/mech/vehicle_record.h"

namespace korv3 {
namespace {

// Two steps: the game link turns the handle into an object, then mech_entity narrows it to a
// vehicle record. Callers here take null to mean that the handle names no mech.
VehicleRecord* mech_of_handle(std::uint32_t handle) {
    return mech_entity(game_link_object(handle));
}

// The vehicle's position as its motion record holds it.
const float* vehicle_place(VehicleRecord* vehicle) {
    return vehicle->mech_motion.position;
}

// Hands out the entity's world matrix itself; a reader takes its first three floats as the
// position, as mech_position does below.
const float* vehicle_world_position(VehicleRecord* vehicle) {
    return vehicle != nullptr ? entity_world_matrix(vehicle) : nullptr;
}

// The pilot voice of the row at the volume, placed at the vehicle's position.
void* pilot_voice_placed(VehicleRecord* vehicle, std::int32_t row, float volume) {
    if (vehicle == nullptr) return nullptr;
    float at[3];
    vehicle_position(vehicle, at);
    return play_pilot_sound(vehicle, row, volume, at);
}

// Fits pilot_voice_placed to the play_sound slot, whose extra float has no use here.
void* pilot_voice_posed(VehicleRecord* vehicle, std::int32_t row, float volume, float /*d*/) {
    return pilot_voice_placed(vehicle, row, volume);
}

// The chassis's canned effect of the index for the vehicle, on the given node (none: a copy of the
// canned node), at the canned offset.
void* vehicle_canned_effect(VehicleRecord* vehicle, std::int32_t index, void* node) {
    // The chassis data is dereferenced in the call below, so a vehicle without it plays nothing.
    if (vehicle == nullptr || vehicle->data == nullptr) return nullptr;
    return canned_effect_play(*vehicle->data, index, static_cast<qcls::Node*>(node), nullptr, nullptr);
}

// Fades the playing sound out and lets it stop at the end; the fade answers none then.
void* sound_fade_out(void* playing, float /*value*/) {
    if (playing == nullptr) return nullptr;
    return qsnd::fade_to(static_cast<qsnd::InstanceHead*>(playing), 1, 0.0f);
}

// Without a loaded world the answer is 1 and the result record stays untouched, so a caller must
// not read hits from a record it has not set up itself.
std::int32_t ground_at(float x, float y, float z, void* result) {
    qcls::Node* world = loaded_world();
    if (world == nullptr) return 1;
    return qcls::di_point(world, x, y, z, static_cast<qcls::DiResults*>(result));
}

qcls::Node* as_node(void* node) {
    return static_cast<qcls::Node*>(node);
}

// Serves two slots: stop_effect in the mech table and anim_stop in the mech life table.
void life_anim_stop(void* animation) {
    if (animation != nullptr) qeff::anim_stop(static_cast<qeff::AnimEntry*>(animation));
}

// A motion record the mech code hands over goes with its destroy (the
// clip's own destructor).
void life_free_record(MotionClip* record) {
    delete record;
}

// Memory taken with malloc; free takes null itself.
void life_free_memory(void* pointer) {
    std::free(pointer);
}

// Shared by the mech life table and the mech part table, so a change here reaches both.
std::int32_t life_set_name(void* node, const char* name) {
    return node != nullptr ? qcls::node_set_name(as_node(node), name) : 0;
}

// The mech part table's node activity: the scene graph's own; 0 for no node.
std::int32_t part_set_active(void* node, std::int32_t flag) {
    return node != nullptr ? gwNodeSetActive(as_node(node), static_cast<std::uint32_t>(flag)) : 0;
}

void* life_first_parent(void* node) {
    return qcls::node_first_parent(as_node(node));
}

std::int32_t life_delete_node(void* node) {
    if (node == nullptr) return 0;
    // The node leaves its first parent's child list before the tree is deleted; otherwise that
    // list would go on pointing at a deleted node.
    if (qcls::Node* parent = qcls::node_first_parent(as_node(node))) qcls::node_remove_child(parent, as_node(node));
    return qcls::node_delete_tree(as_node(node));
}

// Compares pointers among the direct children only. With children A and B, asking for B matches at
// i = 1 and gives 1, while a child of A gives 0.
std::int32_t life_has_child(void* node, void* child) {
    const qcls::Node* n = as_node(node);
    if (n == nullptr || n->children == nullptr) return 0;
    for (std::int32_t i = 0; i < n->child_count; ++i)
        if (n->children[i] == child) return 1;
    return 0;
}

std::int32_t life_remove_child(void* parent, void* child) {
    return parent != nullptr ? qcls::node_remove_child(as_node(parent), as_node(child)) : 0;
}

std::int32_t life_add_child(void* parent, void* child) {
    return parent != nullptr ? qcls::node_add_child(as_node(parent), as_node(child)) : 0;
}

// The three unnamed words only fill out the slot's signature. The link's entry may be empty, in
// which case no handle is dropped.
void life_drop_handle(void* object, std::uint32_t, std::uint32_t, std::uint32_t) {
    const EngineLink& link = game_link();
    if (object != nullptr && link.drop_handle != nullptr) link.drop_handle(link.engine, object);
}

std::int32_t life_is_camera_target(VehicleRecord* vehicle) {
    // The null test comes first because a null vehicle would otherwise equal a camera target of
    // null and count as followed.
    return vehicle != nullptr && camera_target() == vehicle ? 1 : 0;
}

std::int32_t life_camera_release() {
    CameraControl* control = camera_control();
    if (control == nullptr) return 0;
    // Passes the current mode back in with the null target, so the request changes the target
    // without naming a new mode.
    return control->set_target(nullptr, control->mode) ? 1 : 0;
}

const float* camera_position() {
    const qcls::CameraData* view = active_camera_view();
    return view != nullptr ? view->world_position : nullptr;
}

std::int32_t command_key(std::int32_t command) {
    return qin::command_key(command);
}

char* key_name(std::int32_t key, char* out, std::int32_t length) {
    // The length is signed here but becomes a size_t below, where -1 would turn into a huge buffer
    // size; zero and negative lengths therefore stop at this test.
    if (out == nullptr || length <= 0) return nullptr;
    return qin::key_name(key, out, static_cast<std::size_t>(length)) ? out : nullptr;
}

}  // namespace

float controls_throttle(VehicleRecord* vehicle) {
    // A vehicle without controls reads as 0.0, which a caller cannot tell from a throttle at zero.
    if (vehicle == nullptr || vehicle->controls == nullptr) return 0.0f;
    return vehicle->controls->throttle;
}

// Plays at full volume with no position passed; pilot_voice_at is the variant that places the
// sound at the vehicle.
void* pilot_voice(VehicleRecord* vehicle, std::int32_t row) {
    if (vehicle == nullptr) return nullptr;
    return play_pilot_sound(vehicle, row, 1.0f, nullptr);
}

// The pose is ignored: the position comes from the vehicle itself through pilot_voice_placed.
void* pilot_voice_at(VehicleRecord* vehicle, std::int32_t row, void* /*pose*/, std::int32_t /*d*/) {
    return pilot_voice_placed(vehicle, row, 1.0f);
}

void stop_playing(void* playing) {
    if (playing != nullptr) qsnd::stop(static_cast<qsnd::InstanceHead*>(playing));
}

// Goes from the node to its owner and from there to the owner's handle, so a picked piece of a
// model leads back to the entity it belongs to.
std::uint32_t node_owner_handle(void* node) {
    if (node == nullptr) return 0;
    return game_link_handle(node_owner(static_cast<const qcls::Node*>(node)));
}

std::uint32_t own_mask_of(std::uint32_t handle) {
    // A mech answers from its own record, and the target facts are not consulted for it.
    if (VehicleRecord* mech = mech_of_handle(handle)) return mech->block.side;
    std::uint32_t flags = 0;
    std::uint32_t own = 0;
    const TargetFactsLookup facts = target_facts_lookup();
    // The tests run left to right: handle 0 and an empty lookup are ruled out before the call, and
    // own counts only if the lookup returned true. The flags are fetched because the signature
    // needs them, then dropped.
    return handle != 0 && facts != nullptr && facts(handle, &flags, &own) ? own : 0;
}

bool mech_position(std::uint32_t handle, float* out) {
    VehicleRecord* mech = mech_of_handle(handle);
    // On false, out keeps whatever it held before.
    if (mech == nullptr || out == nullptr) return false;
    const float* at = entity_world_matrix(mech);
    // An entity without a world matrix falls back to the position in its motion record; both
    // pointers give x, y and z in their first three floats.
    if (at == nullptr) at = vehicle_place(mech);
    for (int i = 0; i < 3; ++i) out[i] = at[i];
    return true;
}

// Filling and clearing run through the same assignments, so a clear empties exactly the slots that
// a fill sets. A new entry needs the same conditional form, or it would keep pointing here after
// the clear. Other slots of these tables are left alone.
void fill_vehicle_entries(bool fill) {
    MechHudCallbacks& hud = mech_hud_callbacks();
    hud.engine_mode = fill ? &engine_mode : nullptr;
    hud.controls_float = fill ? &controls_throttle : nullptr;
    hud.pilot_voice = fill ? &pilot_voice : nullptr;
    hud.stop_sound = fill ? &stop_playing : nullptr;
    hud.pilot_voice_at = fill ? &pilot_voice_at : nullptr;
    MechSimCallbacks& sim = mech_sim_callbacks();
    sim.picked_handle = fill ? &node_owner_handle : nullptr;
    sim.team_bits = fill ? &own_mask_of : nullptr;
    sim.entity_position = fill ? &mech_position : nullptr;
    mech_motion_callbacks().vehicle_position = fill ? &vehicle_world_position : nullptr;
    MechCallbackTable& mech = mech_callback_table();
    mech.play_sound = fill ? &pilot_voice_posed : nullptr;
    mech.sound_step = fill ? &sound_fade_out : nullptr;
    mech.stop_effect = fill ? &life_anim_stop : nullptr;
    mech.start_jet_effect = fill ? &vehicle_canned_effect : nullptr;
    MechLifeCallbacks& life = mech_life_callbacks();
    life.anim_stop = fill ? &life_anim_stop : nullptr;
    life.free_record = fill ? &life_free_record : nullptr;
    life.free_memory = fill ? &life_free_memory : nullptr;
    life.set_name = fill ? &life_set_name : nullptr;
    life.delete_node = fill ? &life_delete_node : nullptr;
    life.forget_mech = fill ? &forget_listed_mech : nullptr;
    life.drop_handle_of = fill ? &life_drop_handle : nullptr;
    life.has_child = fill ? &life_has_child : nullptr;
    life.first_parent = fill ? &life_first_parent : nullptr;
    life.remove_child = fill ? &life_remove_child : nullptr;
    life.add_child = fill ? &life_add_child : nullptr;
    life.is_camera_target = fill ? &life_is_camera_target : nullptr;
    life.camera_release = fill ? &life_camera_release : nullptr;
    mech_motion_callbacks().camera_position = fill ? &camera_position : nullptr;
    MechPartCallbacks& part = mech_part_callbacks();
    part.set_active = fill ? &part_set_active : nullptr;
    part.set_name = fill ? &life_set_name : nullptr;
    ai_nav_callbacks().ground_at = fill ? &ground_at : nullptr;
    PocketOrderCallbacks& order = pocket_order_callbacks();
    order.command_key = fill ? &command_key : nullptr;
    order.key_name = fill ? &key_name : nullptr;
    order.mech_of_handle = fill ? &mech_of_handle : nullptr;
}

}  // namespace korv3
