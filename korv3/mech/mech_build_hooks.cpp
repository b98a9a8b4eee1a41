#include "korv3/mech/mech_build_hooks.h"

#include <cstring>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qin/command_map.h"
#include "draxel/qin/input_state.h"
#include "draxel/qmodel/model.h"
#include "korv3/mech/mech_data.h"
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

constinit MechBuildHooks g_default_hooks;
constinit qgame::HookSlot<MechBuildHooks> g_hooks{&g_default_hooks};

}  // namespace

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
    if (node == nullptr || depth > 64) return;
    for (std::int32_t i = 0; i < node->child_count && node->children != nullptr; ++i)
        refresh_boxes(node->children[i], depth + 1);
    (void)qcls::node_model_bbox(node);
    (void)qcls::node_child_bbox(node);
    (void)qcls::node_bounds_update(node);
}

}  // namespace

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
std::int32_t MechBuildHooks::get_translate(qcls::Node* node, float* out) {
    return node != nullptr ? qcls::object3d_get_translate(node, &out[0], &out[1], &out[2]) : 5;
}
qcls::Node* MechBuildHooks::new_object3d() {
    return qcls::object3d_create();
}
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
std::int32_t MechBuildHooks::child_count(qcls::Node* node) {
    return node != nullptr && node->children != nullptr ? node->child_count : 0;
}
// The body nodes from the model root: the root, its 3D object matrix as the
// vehicle's transform, and the "centroid" and "target" nodes below it (the
// root where one is missing).
void MechBuildHooks::set_body_nodes(VehicleRecord* vehicle, qcls::Node* node) {
    if (vehicle == nullptr) return;
    vehicle->root = node;
    vehicle->transform = qcls::is_object3d(node) ? &qcls::object3d_matrix(node)->m[0][0] : nullptr;
    qcls::Node* centroid = node_find(node, "centroid");
    qcls::Node* target = node_find(node, "target");
    vehicle->centroid_node = centroid != nullptr ? centroid : node;
    vehicle->target_node = target != nullptr ? target : node;
}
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
void* MechBuildHooks::owner_of(qcls::Node* node) {
    return node != nullptr && node->owner_bits != 0 ? node->owner : nullptr;
}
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

void set_mech_build_hooks(MechBuildHooks* hooks) {
    g_hooks.install(hooks);
}
MechBuildHooks* mech_build_hooks() {
    return g_hooks.get();
}

}  // namespace korv3
