// The default bodies of the field-base and field-cut hooks: the reporting
// rows with the old routines' labels, and the rows that forward to the
// vehicle module, the valves, the scene and the effects.

#include <cmath>
#include <cstring>

#include <strings.h>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qutil/game_rand.h"
#include "korv3/ai/ai_vehicle_controls.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/route.h"
#include "korv3/ai/states.h"
#include "korv3/ai/valve.h"
#include "korv3/fieldbase/field_base.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/veh_basic/veh_motion.h"
#include "korv3/weapon/weapon_keys.h"

namespace korv3 {
namespace {

namespace base_table {
// Both tables are expanded by the same include, so each gets a namespace of its own. That keeps
// the two kOperationCount constants apart, and the bodies below name their labels through
// base_table.
#define KV3_HOOK_TABLE "korv3/fieldbase/field_base_hooks.def"
#include "draxel/qgame/hook_table.inc"
// A row added to or taken from the table stops the build here until the count is changed with it.
static_assert(kOperationCount == 80, "the field-base hooks carry 80 operations after the two inherited");
}  // namespace base_table
namespace cut_table {
#define KV3_HOOK_TABLE "korv3/fieldbase/field_cut_hooks.def"
#include "draxel/qgame/hook_table.inc"
static_assert(kOperationCount == 4, "the field-cut hooks carry 4 operations after the two inherited");
}  // namespace cut_table

// constinit makes the default objects and the slots ready before any run-time initialiser, so a
// static object in another file can ask for the hooks without depending on start-up order.
constinit FieldBaseHooks g_default;
constinit qgame::HookSlot<FieldBaseHooks> g_hooks{&g_default};
constinit FieldCutHooks g_cut_default;
constinit qgame::HookSlot<FieldCutHooks> g_cut_hooks{&g_cut_default};

void clear3(float* out) {
    if (out != nullptr) out[0] = out[1] = out[2] = 0.0f;
}

// The hooks pass brains and nodes as void*, and the cast back is unchecked. The pointer must have
// been a Brain* when it became void*, as in brain_of; net_node asks the same of a Behaviour*.
ai::Brain* field_brain(void* brain) {
    return static_cast<ai::Brain*>(brain);
}

ai::Behaviour* net_node(void* node) {
    return static_cast<ai::Behaviour*>(node);
}

// The brain of the vehicle's AI vehicle controls; null for any other controls.
ai::Brain* ai_brain(BasicVehicle* vehicle) {
    // dynamic_cast turns null controls into null, so a vehicle without controls needs no test of
    // its own.
    auto* controls = vehicle != nullptr ? dynamic_cast<ai::AiVehicleControls*>(vehicle->controls) : nullptr;
    return controls != nullptr ? controls->brain.get() : nullptr;
}

}  // namespace

FieldBaseHooks* field_base_hooks() {
    return g_hooks.get();
}
void set_field_base_hooks(FieldBaseHooks* hooks) {
    g_hooks.install(hooks);
}
FieldCutHooks* field_cut_hooks() {
    return g_cut_hooks.get();
}
void set_field_cut_hooks(FieldCutHooks* hooks) {
    g_cut_hooks.install(hooks);
}

// Each table is read once for its class. KV3_HOOK rows get a generated body, while KV3_HOOK_OWN
// expands to nothing, so such a row must have its body written by hand below.
KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(FieldBaseHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/fieldbase/field_base_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(FieldCutHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/fieldbase/field_cut_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

void* FieldBaseHooks::self_of(void* object) {
    return object;
}
void FieldBaseHooks::note_object(std::int32_t, void*) {}
void FieldBaseHooks::vehicle_attach(BasicVehicle* vehicle, VehicleControls* controls, std::int32_t) {
    veh_basic_attach_controls(vehicle, controls, nullptr);
}
// The vehicle module's set-up: the controls start from the definition.
void FieldBaseHooks::vehicle_setup(BasicVehicle* vehicle, const qrdr::Node* definition, qcls::Node*,
                                   std::int32_t) {
    if (vehicle->controls != nullptr) veh_basic_hooks()->controls_start(vehicle->controls, definition);
}
// Despite its name, `attacker` must point to a WeaponDefinition: the cast is unchecked. The
// integer argument is dropped.
std::int32_t FieldBaseHooks::vehicle_damage(BasicVehicle* vehicle, void* attacker, std::int32_t,
                                            float amount) {
    return veh_basic_take_hit(vehicle, static_cast<WeaponDefinition*>(attacker), amount);
}
void FieldBaseHooks::vehicle_destroyed(BasicVehicle* vehicle, std::int32_t a, std::int32_t b) {
    veh_basic_die(vehicle, a, b);
}
void FieldBaseHooks::vehicle_teardown(BasicVehicle* vehicle) {
    veh_basic_release(vehicle);
}
float FieldBaseHooks::coast_distance(BasicVehicle* vehicle) {
    const VehicleControls* c = vehicle != nullptr ? vehicle->controls : nullptr;
    // Zero damping would divide by zero, so it gives a distance of 0, as do a missing vehicle and
    // missing controls.
    if (c == nullptr || c->rate_damping[1] == 0.0f) return 0.0f;
    // Speed over damping, with the sign of the throttle removed so that reversing counts alike.
    // Throttle -0.5, rate 30 and damping 30 give 15 / 30 = 0.5.
    return std::abs(c->throttle_input * c->rates[1]) / c->rate_damping[1];
}
void FieldBaseHooks::motion_effect(BasicVehicle* vehicle, float throttle) {
    motion_effect_update(vehicle, throttle);
}
// Without SI script motions the samples are the rest pose.
void FieldBaseHooks::script_sample_position(void*, float, float* out) {
    clear3(out);
}
void FieldBaseHooks::script_sample_rotation(void*, float, float* out) {
    // The identity rotation as a quaternion with its scalar part first, so `out` needs room for
    // four floats where the position needs three.
    if (out != nullptr) out[0] = 1.0f, out[1] = out[2] = out[3] = 0.0f;
}
void* FieldBaseHooks::script_animation(MobileHqScript*, const char*) {
    return nullptr;
}
ai::Valve* FieldBaseHooks::valve_get(const char* name) {
    return ai::valve_get(name);
}
// A null valve is ignored here and reads as 0 in valve_value, so callers can use the result of a
// failed valve_find directly.
void FieldBaseHooks::valve_set(ai::Valve* valve, std::int32_t value) {
    if (valve != nullptr) valve->set(value);
}
qcls::Node* FieldBaseHooks::find_node(qcls::Node* root, const char* name) {
    return root != nullptr ? qcls::node_find_in_tree(root, name) : nullptr;
}
// One hook stands for two labels, so the report is built by hand with the label picked by `first`
// instead of coming from a table row.
void FieldBaseHooks::animations_folder(const char* folder, bool first) {
    qgame::Report<void>{this, first ? "0x00576100" : "0x00576140"}(folder);
}
// The SI script motions are not loaded here: the record is made without one,
// which the old game reported as a missing script.
MobileHqScript* FieldBaseHooks::mobilehq_new() {
    // The caller owns the record and hands it back through mobilehq_free. It is never null, so a
    // missing script shows in the report and not in the result.
    auto* script = new MobileHqScript;
    script->loading = true;
    veh_basic_hooks()->report(1024, "si_script", 117, "Script (mobilehq) not loaded");
    script->loop_time = 1.0f;
    script->loading = false;
    return script;
}
void FieldBaseHooks::mobilehq_free(MobileHqScript* script) {
    delete script;
}
// The parameter record of the brain of the vehicle's AI vehicle controls.
ai::AiParamBlock* FieldBaseHooks::ai_params_of(BasicVehicle* vehicle) {
    ai::Brain* brain = ai_brain(vehicle);
    // This is the address of the block itself, not a copy, so a change made through it reaches the
    // brain's parameters.
    return brain != nullptr ? &brain->params.block() : nullptr;
}
const float* FieldBaseHooks::node_matrix(qcls::Node* node) {
    const qmath::Matrix43* m = node != nullptr ? qcls::object3d_matrix(node) : nullptr;
    // The result points into the node's matrix, so it must not be kept beyond the node. Null means
    // no node or no matrix.
    return m != nullptr ? &m->m[0][0] : nullptr;
}
void FieldBaseHooks::set_node_matrix(qcls::Node* node, const float* matrix) {
    if (node == nullptr || matrix == nullptr) return;
    qmath::Matrix43 m;
    // The caller must supply as many floats as a Matrix43 holds. Copying them into a local matrix
    // lets the source be a plain float array.
    std::memcpy(m.m, matrix, sizeof m.m);
    qcls::object3d_set_matrix(node, &m);
}
bool FieldBaseHooks::node_has_parent(qcls::Node* node) {
    return node != nullptr && node->parent_count != 0;
}
void FieldBaseHooks::node_unlink(qcls::Node* node) {
    // Only the first parent lets go of the node. A node with two parents stays under the other
    // one, and the call does nothing for a node without parents.
    if (node != nullptr && node->parent_count != 0 && node->parents != nullptr)
        qcls::node_remove_child(node->parents[0], node);
}
void FieldBaseHooks::node_drop_effects(qcls::Node* node) {
    qeff::anim_stop_for_node(node, 1, 1);
}
// An empty mask has no friend bits set, and the factor of 1 below leaves damage multiplied by it
// unchanged.
std::int32_t FieldBaseHooks::player_friend_mask() {
    return 0;
}
float FieldBaseHooks::friendly_damage_factor() {
    return 1.0f;
}
std::int32_t FieldBaseHooks::valve_value(ai::Valve* valve) {
    return valve != nullptr ? valve->value() : 0;
}
bool FieldBaseHooks::position_of(void*, float* out) {
    // The output is cleared before the report, so a caller that ignores the false result reads
    // zeros and not stale values. point_position and station_position keep the same rule.
    clear3(out);
    qgame::Report<void>{this, base_table::kLabel_position_of}();
    return false;
}
bool FieldBaseHooks::point_position(void*, float* out) {
    clear3(out);
    qgame::Report<void>{this, base_table::kLabel_point_position}();
    return false;
}
ai::Valve* FieldBaseHooks::valve_find(const char* name) {
    return name != nullptr ? ai::valve_find(name) : nullptr;
}
// The brain of the vehicle's AI vehicle controls; null for any other controls.
void* FieldBaseHooks::brain_of(BasicVehicle* vehicle) {
    return ai_brain(vehicle);
}
// The net the brain's top frame runs.
void* FieldBaseHooks::brain_net(void* brain) {
    // The cast to qnet::Object* has to come before the change to void*, because net_node_named and
    // brain_go cast back to exactly that type.
    return brain != nullptr ? static_cast<qnet::Object*>(field_brain(brain)->top_net()) : nullptr;
}
// The node the brain's top state stands at.
void* FieldBaseHooks::brain_node(void* brain) {
    ai::BehaviourState* state = brain != nullptr ? field_brain(brain)->top_state() : nullptr;
    return state != nullptr ? state->behaviour() : nullptr;
}
// The behaviour node of the net with that name (case-insensitive); null when none.
void* FieldBaseHooks::net_node_named(void* net, const char* name) {
    auto* object = static_cast<qnet::Object*>(net);
    if (object == nullptr || name == nullptr) return nullptr;
    for (qnet::Element* element : object->table) {
        ai::Behaviour* node = element != nullptr ? element->as_behaviour() : nullptr;
        const char* own = node != nullptr ? node->name() : nullptr;
        // Elements that are not behaviours and nodes without a name have been passed over by now.
        // With duplicate names the first in table order wins, and "Gate" finds "GATE".
        if (own != nullptr && strcasecmp(own, name) == 0) return node;
    }
    return nullptr;
}
void* FieldBaseHooks::node_self(void* node) {
    return node;
}
std::int32_t FieldBaseHooks::node_link_count(void* node) {
    // A null node has no links, so a loop over the count runs zero times and node_link is not
    // reached.
    return node != nullptr ? net_node(node)->link_count() : 0;
}
void* FieldBaseHooks::node_link(void* node, std::int32_t i) {
    // With three links the valid indexes are 0 to 2; -1 and 3 both give null.
    if (node == nullptr || i < 0 || i >= net_node(node)->link_count()) return nullptr;
    return net_node(node)->link(i);
}
// The brain's route plan goes.
void FieldBaseHooks::brain_clear(void* brain) {
    if (brain != nullptr) ai::route_free(field_brain(brain)->route);
}
// The brain routes over the net from where it stands to the node, when the
// net is the one it runs.
bool FieldBaseHooks::brain_go(void* brain, void* net, void* node) {
    if (brain == nullptr || net == nullptr || node == nullptr) return false;
    return field_brain(brain)->route_to(static_cast<qnet::Object*>(net), net_node(node));
}
bool FieldBaseHooks::station_position(void*, float* out) {
    clear3(out);
    qgame::Report<void>{this, base_table::kLabel_station_position}();
    return false;
}
// The vehicle must really be a FieldBaseVehicle, since the cast is unchecked. The drive comes from
// new and belongs to the caller, and delete_step can free it.
FieldBaseDrive* FieldBaseHooks::drive_new(BasicVehicle* vehicle, bool deploying) {
    auto* drive = new FieldBaseDrive;
    drive->vehicle = static_cast<FieldBaseVehicle*>(vehicle);
    drive->deploying = deploying;
    return drive;
}
void FieldBaseHooks::delete_step(DockStep* step) {
    delete step;
}
// The default only reports. It does not run the free function field_cut, which works on a
// FieldCutGame.
void FieldBaseHooks::field_cut(void*) {
    qgame::Report<void>{this, base_table::kLabel_field_cut}();
}

// field_cut divides the result by 32767, so a replacement must stay within 0 to 32767. With four
// entries 16384 picks index 2, while 32767 gives 4, one past the end: the mech draw repeats and
// the equipment draw falls back to the last item.
std::int32_t FieldCutHooks::random() {
    return game_rand();
}
const char* FieldCutHooks::item_name(std::int32_t type) {
    return mech_key(type);
}
std::int32_t FieldCutHooks::ammo_step(std::int32_t type, std::int32_t count) {
    // The leading :: is needed. Without it the name would find this member, and the call would
    // recurse without end.
    return ::korv3::ammo_step(type, count);
}
KV3_HOOK_DEFAULTS_END

}  // namespace korv3
