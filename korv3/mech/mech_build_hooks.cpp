/*
 * Supplies the default answers to what the mech build and the running mech ask of the engine, and
 * holds the slot through which another implementation can take their place. Operations that have
 * no body written here get one generated from the shared list; the rest work on the scene graph,
 * the model pool and korv3's own makers. Calls go through mech_build_hooks(), so whatever is
 * installed at that moment answers them. Makers such as blend and motion_copy hand raw pointers to
 * the caller, which then owns the object. Many of the node operations accept null and answer with
 * null, 0, 5 or -1 instead of failing.
 */
#include "korv3/mech/mech_build_hooks.h"

#include <cstring>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qin/command_map.h"
#include "draxel/qin/input_state.h"
#include "draxel/qmodel/model.h"
#include "korv3/mech/body_physics.h"
#include "korv3/mech/ground_probe.h"
#include "korv3/mech/mech_build.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/mech_skin.h"
#include "korv3/mech/node_copy.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechanim/mech_anim.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/options/detail_options.h"
#include "korv3/weapon/weapon_groups.h"

namespace korv3 {

namespace {

#define KV3_HOOK_TABLE "korv3/mech/mech_build_hooks.def"
#include "draxel/qgame/hook_table.inc"
static_assert(kOperationCount == 74, "the mech build hooks have 76 slots");

// Both objects are constant-initialized, so the slot already points at the default instance before
// any run-time static initializer runs. This needs the constexpr constructor of MechBuildHooks to
// stay constexpr.
constinit MechBuildHooks g_default_hooks;
constinit qgame::HookSlot<MechBuildHooks> g_hooks{&g_default_hooks};

}  // namespace

// KV3_HOOK entries get a generated body here, while KV3_HOOK_OWN expands to nothing and expects a
// body written by hand below. Moving an entry from one form to the other means adding or removing
// that body too, or the build fails on a missing or doubled definition.
KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(MechBuildHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/mech/mech_build_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
KV3_HOOK_DEFAULTS_END

// The defaults below do what the old routine did where the scene graph can do
// it here; the engine wiring may still put its own in their place.

void* MechBuildHooks::identity(void* object) {
    return object;
}
void MechBuildHooks::nothing() {}
std::int32_t MechBuildHooks::bind_command(std::int32_t code, CommandHandler handler) {
    return qin::command_bind(code, handler);
}
MechData* MechBuildHooks::chassis_data(std::int32_t chassis, bool load) {
    return mech_data_find(chassis, load);
}
MechDefinition* MechBuildHooks::mech_definition(std::int32_t chassis) {
    // The namespace has to be spelled out: inside this member the bare name finds the member
    // itself, and the call would recurse without end.
    return korv3::mech_definition(chassis);
}
qcls::Node* MechBuildHooks::node_find(qcls::Node* node, const char* name) {
    return node != nullptr && name != nullptr ? qcls::node_find_in_tree(node, name) : nullptr;
}
qcls::Node* MechBuildHooks::copy_tree(qcls::Node* node) {
    return node_tree_copy(node, true, true);
}
void MechBuildHooks::clear_action(qcls::Node* node, void*) {
    if (node != nullptr) node->action = nullptr;
}
void MechBuildHooks::set_altitude_surface(qcls::Node* node, std::int32_t flag) {
    if (node != nullptr) qcls::node_set_altitude_surface(node, flag);
}
void MechBuildHooks::set_active(qcls::Node* node, std::int32_t active) {
    if (node != nullptr) gwNodeSetActive(node, static_cast<std::uint32_t>(active));
}
void MechBuildHooks::set_name(qcls::Node* node, const char* name) {
    if (node != nullptr) qcls::node_set_name(node, name);
}
void MechBuildHooks::add_child(qcls::Node* parent, qcls::Node* child) {
    if (parent != nullptr && child != nullptr) qcls::node_add_child(parent, child);
}
void MechBuildHooks::remove_child(qcls::Node* parent, qcls::Node* child) {
    if (parent != nullptr && child != nullptr) qcls::node_remove_child(parent, child);
}
void MechBuildHooks::delete_tree(qcls::Node* node) {
    if (node != nullptr) qcls::node_delete_tree(node);
}
void MechBuildHooks::tree_update(qcls::Node* node) {
    if (node != nullptr) gwNodeUpdate(node);
}
namespace {

// Widens each node's box from its model and its children, leaves first. A
// tree copied from the library has never been through the scene's update, so
// its boxes are still empty when the build reads them.
void refresh_boxes(qcls::Node* node, std::int32_t depth) {
    // The cap keeps a damaged or looping tree from exhausting the stack. The first node is depth
    // 0, so depth 64 is still refreshed and anything deeper keeps the boxes it had.
    if (node == nullptr || depth > 64) return;
    // Children come first because the parent's child box is built from theirs. A node with a count
    // but no child array is treated as a leaf.
    for (std::int32_t i = 0; i < node->child_count && node->children != nullptr; ++i)
        refresh_boxes(node->children[i], depth + 1);
    (void)qcls::node_model_bbox(node);
    (void)qcls::node_child_bbox(node);
    (void)qcls::node_bounds_update(node);
}

}  // namespace

// Writes six floats to out, or answers 5 and leaves out untouched for a null node. Each call
// refreshes the whole subtree first, so it changes the boxes stored in the nodes and costs more on
// a large tree.
std::int32_t MechBuildHooks::node_box(qcls::Node* node, float* out) {
    if (node == nullptr) return 5;
    refresh_boxes(node, 0);
    // The node's model box when it has a model, else its own box.
    const float* box = (node->model != nullptr) ? node->model_bbox : node->node_bbox;
    std::memcpy(out, box, 6 * sizeof(float));
    return 0;
}
void MechBuildHooks::set_translate(qcls::Node* node, float x, float y, float z) {
    if (node != nullptr) qcls::object3d_set_translate(node, x, y, z);
}
// Needs room for three floats in out; a null node gives 5, as in node_box, and writes nothing.
std::int32_t MechBuildHooks::get_translate(qcls::Node* node, float* out) {
    return node != nullptr ? qcls::object3d_get_translate(node, &out[0], &out[1], &out[2]) : 5;
}
qcls::Node* MechBuildHooks::new_object3d() {
    return qcls::object3d_create();
}
// The value lands in the priority of every polygon, converted to signed, so 0xFFFFFFFF is stored
// as -1. It changes the model itself, so all nodes that point at the same model are affected. The
// answer is 0 even when there was nothing to set.
std::int32_t MechBuildHooks::set_polygon_material(qmod::Model* model, std::uint32_t value) {
    if (model == nullptr || model->polygons == nullptr) return 0;
    for (std::int32_t i = 0; i < model->polygon_count; ++i)
        model->polygons[i].priority = static_cast<std::int32_t>(value);
    return 0;
}
qcls::Node* MechBuildHooks::child_at(qcls::Node* node, std::int32_t index) {
    if (node == nullptr || node->children == nullptr || index < 0 || index >= node->child_count)
        return nullptr;
    return node->children[index];
}
// Counts 0 when the child array is missing, so a loop up to this count stays within what child_at
// can answer. node_children gives the raw count without that check.
std::int32_t MechBuildHooks::child_count(qcls::Node* node) {
    return node != nullptr && node->children != nullptr ? node->child_count : 0;
}
// The body nodes from the model root: the root, its 3D object matrix as the
// vehicle's transform, and the "centroid" and "target" nodes below it (the
// root where one is missing).
void MechBuildHooks::set_body_nodes(VehicleRecord* vehicle, qcls::Node* node) {
    if (vehicle == nullptr) return;
    vehicle->root = node;
    // The transform is a pointer to the first element of the root's matrix, not a copy. It must be
    // set again whenever the root is replaced, and it is null when the root is not a 3D object.
    vehicle->transform = qcls::is_object3d(node) ? &qcls::object3d_matrix(node)->m[0][0] : nullptr;
    qcls::Node* centroid = node_find(node, "centroid");
    qcls::Node* target = node_find(node, "target");
    vehicle->centroid_node = centroid != nullptr ? centroid : node;
    vehicle->target_node = target != nullptr ? target : node;
}
// The new object is released from its smart pointer, so the caller must take ownership or it
// leaks.
BlendAnim* MechBuildHooks::blend(MechAnim* first, MechAnim* second) {
    return BlendAnim::create(first, second).release();
}
bool MechBuildHooks::config_valid(const MechConfig* config, bool check_checksum) {
    return config != nullptr && config->is_valid(check_checksum);
}
bool MechBuildHooks::select_group(WeaponGroups* groups, std::int32_t group) {
    return groups != nullptr && groups->select(group);
}
void MechBuildHooks::set_owner(qcls::Node* node, std::uint32_t kind, void* owner) {
    if (node == nullptr) return;
    node->owner_bits = kind;
    node->owner = owner;
}
// Bits of 0 mean that nobody owns the node: after set_owner with kind 0 this answers null even if
// an owner pointer was stored.
void* MechBuildHooks::owner_of(qcls::Node* node) {
    return node != nullptr && node->owner_bits != 0 ? node->owner : nullptr;
}
// Overwrites the first pointer-sized field of the record, whatever its type, so the record must
// begin with a pointer.
void MechBuildHooks::link_handle(void* record, void* value) {
    if (record != nullptr) *static_cast<void**>(record) = value;
}

bool MechBuildHooks::input_flag() {
    // The joystick opened and not suspended.
    return qin::input_state().controller_flags == 1;
}
bool MechBuildHooks::option_bit4() {
    return (options_block().game_options & kOptTorsoAutoReturn) != 0;
}
// Without the engine's view there is nothing to forward.
std::intptr_t MechBuildHooks::current_view() {
    return 0;
}
std::intptr_t MechBuildHooks::engine_call_100(std::intptr_t, std::intptr_t, std::intptr_t) {
    return 0;
}
std::intptr_t MechBuildHooks::engine_call_88(std::intptr_t, std::intptr_t, std::intptr_t) {
    return 0;
}
std::intptr_t MechBuildHooks::engine_call_4(std::intptr_t, std::intptr_t, std::intptr_t) {
    return 0;
}

// ---- The null-safe readers the mech code asks of a node or a value.

const char* MechBuildHooks::text_or_empty(const char* text) {
    return text != nullptr ? text : "";
}
std::int32_t MechBuildHooks::node_class(qcls::Node* node) {
    return node != nullptr ? static_cast<std::int32_t>(node->class_type) : 0;
}
void* MechBuildHooks::node_data(qcls::Node* node) {
    return node != nullptr ? node->class_data : nullptr;
}
qmod::Model* MechBuildHooks::node_model(qcls::Node* node) {
    return node != nullptr ? node->model : nullptr;
}
std::int32_t MechBuildHooks::node_children(qcls::Node* node) {
    return node != nullptr ? node->child_count : 0;
}
qcls::Node* MechBuildHooks::parent_at(qcls::Node* node, std::int32_t index) {
    if (node == nullptr || node->parents == nullptr || index < 0 || index >= node->parent_count) return nullptr;
    return node->parents[index];
}
// A 3D object's place in the model pool; -1 for a null node, a node of
// another class or one without a model.
std::int32_t MechBuildHooks::object_index(qcls::Node* node) {
    if (node == nullptr || !qcls::is_object3d(node)) return -1;
    return qmod::model_index_of(node->model);
}
float MechBuildHooks::read_float(const float* value) {
    return value != nullptr ? *value : 0.0f;
}

// ---- The build's steps over the mech code's own makers.

SkinInstance* MechBuildHooks::skin_for_tree(const SkinTable* table, qcls::Node* tree) {
    // The qualified name reaches the free function; the bare one would find this two-argument
    // member and not compile.
    return table != nullptr && tree != nullptr ? korv3::skin_for_tree(table, 0, tree) : nullptr;
}
bool MechBuildHooks::apply_skin(VehicleRecord* vehicle, const SkinEntry* entry) {
    // The skin is applied over both of the vehicle's trees in one call, so they take the same
    // entry.
    return vehicle != nullptr && skin_apply(vehicle->skin, vehicle->trees[0], vehicle->trees[1], entry);
}
MechAnim* MechBuildHooks::motion_copy(const MechData* data, std::int32_t number) {
    return data != nullptr ? motion_copy_of(*data, number).release() : nullptr;
}
// The action comes from the fall copies of the chassis data, and ownership passes to the caller as
// in blend.
MechAction* MechBuildHooks::action_copy(const MechData* data, std::int32_t number) {
    return data != nullptr ? fall_copy_of(*data, number).release() : nullptr;
}
bool MechBuildHooks::part_attach(MechPart* part) {
    return part != nullptr && part->attach();
}
bool MechBuildHooks::part_configure(MechPart* part, const std::int32_t* armour) {
    return part != nullptr && part->load_armour(armour);
}
void MechBuildHooks::settle_body(VehicleRecord* vehicle) {
    if (vehicle != nullptr) body_probe_setup(*vehicle);
}
void MechBuildHooks::probe_reset(GroundProbe* probe, std::int32_t side) {
    if (probe != nullptr) probe->set_ski(side, 0.0f, 0.0f);
}
// The configuration's weapons into the vehicle's weapon groups, its
// equipment counted.
void MechBuildHooks::mount_weapons(VehicleRecord* vehicle, const MechConfig* config) {
    // The weapon groups must exist before this step; without them nothing is mounted and no
    // equipment is counted.
    if (vehicle == nullptr || config == nullptr || vehicle->weapon_groups == nullptr) return;
    std::vector<MountRecord> mounts = config_mounts(*config);
    // The list only borrows the vector's storage, which ends with this function. With three filled
    // items it holds a count of 3 and a pointer to the first; with none it holds 0 and null.
    MountList list{static_cast<std::int32_t>(mounts.size()), mounts.empty() ? nullptr : mounts.data()};
    // Needed as an output argument; its result is dropped here.
    std::int32_t build_value = 0;
    mount_mech_weapons(vehicle, vehicle->weapon_groups, &list, nullptr, vehicle->equipment_counts.data(),
                       &build_value, vehicle->root);
}
void MechBuildHooks::controls_command(MechControls* controls, std::int32_t code) {
    if (controls != nullptr) controls->command(code);
}

// The slot works with the pointer it is given, so an installed object must stay alive until
// another one, or null, is put in.
void set_mech_build_hooks(MechBuildHooks* hooks) {
    g_hooks.install(hooks);
}
MechBuildHooks* mech_build_hooks() {
    return g_hooks.get();
}

}  // namespace korv3
