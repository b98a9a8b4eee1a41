/*
 * Ties each body part of a mech to its model nodes and keeps its armour, structure and pose. The
 * makers allocate and bind parts; attach then measures joints and reads the mech definition, so it
 * has to come before updates and leg solving. Damage enters through apply_damage, which works by
 * section through accessors that the torso replaces, while hand, calf and foot hand structure
 * changes to the limb they belong to. Poses are written straight into the current node's matrix
 * and then pushed. Posing the hip also tests both feet against the ground, and the feet's next
 * update acts on that result.
 */
#include "korv3/mech/mech_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/update.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmath/viewport.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/qutil/math3d.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/mech_build_hooks.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"

namespace korv3 {

namespace {

// Indexed by part type. Entry 0 is null, so lookups go through body_part_name, which keeps the
// index within 1 to 15.
constexpr const char* kPartNames[16] = {nullptr, "torso",  "larm",   "rarm",  "lthigh", "rthigh",
                                        "head",  "ltorso", "rtorso", "lhand", "rhand",  "lcalf",
                                        "rcalf", "lfoot",  "rfoot",  "hip"};

// The vehicle event that tells the other players of a part's new structure
// (its value the part type), and the torso's part types by section part
// (centre, left, right).
constexpr std::int32_t kVehicleEventPartStructure = 21;
constexpr std::int32_t kTorsoPartTypes[3] = {1, 7, 8};

// The mech sound and sound slot of a landing.
constexpr std::int32_t kLandingSound = 12;

using math3d::Quat;
using math3d::Vec3;

// Quaternions held as plain floats are ordered w, x, y, z, so identity is 1, 0, 0, 0; q_store
// writes the same order.
Quat q_of(const float* q) {
    return {q[0], q[1], q[2], q[3]};
}
void q_store(const Quat& q, float* out) {
    out[0] = q.w;
    out[1] = q.x;
    out[2] = q.y;
    out[3] = q.z;
}

void rotation_to_matrix(const float* q, float* matrix) {
    qmath::matrix_from_quaternion(q, reinterpret_cast<qmath::Matrix43*>(matrix));
}

MechDefinition* definition_of(const VehicleRecord* v) {
    if (v == nullptr || v->data == nullptr) return nullptr;
    return mech_build_hooks()->mech_definition(v->data->chassis);
}

// Points the part straight into the node's own matrix: four rows of three floats, the last row
// (from float 9) being the position. Writing through these pointers therefore changes the node
// itself. A node that is no 3D object, or has no data, leaves the pointers null and the type -1,
// which the methods here test through node.
void set_matrix_pointers(MechPart& p, qcls::Node* n) {
    MechBuildHooks* h = mech_build_hooks();
    if (h->node_class(n) == static_cast<std::int32_t>(qcls::kClassObject3d) && h->node_data(n) != nullptr) {
        p.node = n;
        float* m = &qcls::object3d_matrix(n)->m[0][0];
        p.matrix = m;
        p.position = m + 9;
        for (int r = 0; r < 4; ++r) p.rows[r] = m + 3 * r;
    } else {
        p.node = nullptr;
        p.matrix = nullptr;
        p.position = nullptr;
        for (float*& r : p.rows) r = nullptr;
        p.type = -1;
    }
}

float clamp(float v, float lo, float hi) {
    return std::min(std::max(v, lo), hi);
}

// Turns armour points into a factor per unit of damage: 50 points give 2, 200 points give 0.5.
// Zero points would divide by zero, so they give 100, which strips the armour with very little
// damage.
float armour_scale_of(std::int32_t value) {
    return value != 0 ? 1.0f / (static_cast<float>(value) * 0.01f) : 100.0f;
}

void mark_dirty(MechPart& p) {
    if (p.vehicle != nullptr) p.vehicle->damage_dirty = 1;
}

// A part's structure changed: the vehicle's event 21 with the part type goes
// to the other players (the network game marks the part, and its word rides
// in the mech's next state). A copy of another machine's mech sends nothing:
// the sender keeps to this machine's own vehicles.
void tell_structure_changed(const MechPart& p, std::int32_t type) {
    // The part type itself travels in the pointer argument, cast to pointer width; it is a number
    // and must not be dereferenced.
    const auto send = mech_part_callbacks().net_send;
    if (send != nullptr && p.vehicle != nullptr)
        (void)send(p.vehicle, kVehicleEventPartStructure,
                   reinterpret_cast<void*>(static_cast<std::uintptr_t>(type)));
}

// A destroyed part's variant: 0 when the variant test keeps it, else 1 with
// probability 0.4.
std::int32_t destruction_variant() {
    // The draw is scaled by 32767: a random value of 10000 gives about 0.31 and variant 1, one of
    // 20000 gives about 0.61 and variant 0.
    const float draw = static_cast<float>(game_rand()) / 32767.0f;
    return draw <= 0.4f ? 1 : 0;
}

// The world position of a node.
void world_position(qcls::Node* node, float* out) {
    out[0] = out[1] = out[2] = 0.0f;
    if (node != nullptr) qcls::node_world_position(node, out);
}

}  // namespace

// A network peer marks a mech that another machine owns. A null vehicle counts as this machine's
// own, so a part without one takes damage without the copy's limit.
bool is_copy_of_remote(const VehicleRecord* vehicle) {
    return vehicle != nullptr && vehicle->network_peer != nullptr;
}

// Types outside 1 to 15, including the -1 of a part without a usable node, give "none" instead of
// reading past the table.
const char* body_part_name(std::int32_t type) {
    return type >= 1 && type <= 15 ? kPartNames[type] : "none";
}

// ---- The common record.

MechPart::MechPart() = default;
MechPart::~MechPart() = default;

// Resets the state, then finds the part's node by name in both model trees; a name in the
// description overrides the one from the type. The detailed model becomes the current one. The
// matrix pointers must be set before tagging, because tag_nodes stores the type only when it meets
// the current node. Armour and structure stay at zero until load_armour fills them.
void MechPart::bind(VehicleRecord* v, PartDescription d) {
    vehicle = v;
    kick_gain = spare = kick = 0.0f;
    structure_value = 0.0f;
    structure_scale_value = 1.0f;
    armour_value = 0.0f;
    destroyed = submerged = pose_pending = 0;
    std::fill(std::begin(pending_position), std::end(pending_position), 0.0f);
    pending_rotation[0] = 1.0f;
    pending_rotation[1] = pending_rotation[2] = pending_rotation[3] = 0.0f;
    destruction_effects[0] = destruction_effects[1] = nullptr;
    MechBuildHooks* h = mech_build_hooks();
    const char* name = d.name != nullptr ? d.name : body_part_name(d.type);
    detailed_node = v != nullptr ? h->node_find(v->trees[0], name) : nullptr;
    simple_node = v != nullptr ? h->node_find(v->trees[1], name) : nullptr;
    if (shade != nullptr) h->apply_shade(shade, node);
    set_matrix_pointers(*this, detailed_node);
    tag_nodes(d.type, node);
    tag_nodes(d.type, simple_node);
    submerged = 0;
    void* record = h->new_record(12);
    shade = record != nullptr ? h->new_part_shade(record) : nullptr;
}

// Moves the part to another node: the shade is applied to it first, then the matrix pointers
// follow. Pointers taken from the part earlier still refer to the former node's matrix.
void MechPart::rebind(qcls::Node* n) {
    if (shade != nullptr) mech_build_hooks()->apply_shade(shade, n);
    set_matrix_pointers(*this, n);
}

// Tags the node and its whole subtree with this part. Null stands for the current node, so a part
// without a simple model just tags its detailed one again. Since the walk also covers parts nested
// below, an enclosing part has to be bound before the parts inside it, or it would take over their
// nodes.
void MechPart::tag_nodes(std::int32_t t, qcls::Node* n) {
    if (n == nullptr) n = node;
    if (n == nullptr) return;
    mech_build_hooks()->set_owner(n, static_cast<std::uint32_t>(t), this);
    // The type belongs to the part, not to the node walked, so children and the model not in use
    // leave it alone.
    if (n == node) type = t;
    n->action = nullptr;
    for (std::int32_t i = 0; n->children != nullptr && i < n->child_count; ++i) tag_nodes(t, n->children[i]);
}

// Lets go of everything outside the record, but does not free the record itself. Each pointer is
// cleared once handed back, so a second call does not stop an effect or return a shade twice. The
// shade goes back while the node is still at hand, as the call takes both.
void MechPart::release() {
    PartReleaseCalls& calls = part_release_calls();
    for (void*& e : destruction_effects) {
        if (e != nullptr && calls.stop_effect) calls.stop_effect(e);
        e = nullptr;
    }
    if (shade != nullptr) {
        if (calls.shade_back) calls.shade_back(shade, node);
        shade = nullptr;
    }
    if (node != nullptr) {
        if (calls.rename_node) calls.rename_node(node, "deletedpart");
        if (calls.set_node_flag) {
            calls.set_node_flag(node, 5, 0);
            calls.set_node_flag(node, 6, 0);
        }
        if (calls.clear_owner_tags) calls.clear_owner_tags(node);
    }
    // Differs from the old game: both models were tagged with the part, and the
    // one not in use kept naming it after the part was freed, where a later
    // walk of the scene's nodes read it.
    if (calls.clear_owner_tags) {
        for (qcls::Node* model : {detailed_node, simple_node})
            if (model != nullptr && model != node) calls.clear_owner_tags(model);
    }
}

// Switches between the detailed model (0) and the simple one (any other value). A destroyed part
// does not switch: the wanted model is made inactive instead, so that changing detail does not
// bring a lost part back into view.
void MechPart::select_model(std::int32_t which) {
    qcls::Node* want = which == 0 ? detailed_node : simple_node;
    if (want == node) return;
    DetailCallbacks& calls = detail_callbacks();
    if (destroyed) {
        if (want != nullptr && calls.set_active) calls.set_active(want, 0);
        return;
    }
    if (want != nullptr && node != nullptr) {
        // The matrix must be copied before the rebind, since the part's pointer still leads into
        // the old node's matrix and moves with the rebind.
        if (calls.copy_matrix) calls.copy_matrix(want, matrix);
        if (calls.rebind_part) calls.rebind_part(this, want);
    }
}

// Fails without a vehicle or a usable node, and the attach methods of the derived parts stop on
// that result. After success they can use the vehicle and the matrix pointers without testing them
// again.
bool MechPart::attach() {
    if (vehicle == nullptr || node == nullptr) return false;
    PartNodeCalls& calls = part_node_calls();
    if (calls.on_attach) calls.on_attach(vehicle, this);
    if (calls.attach_armour)
        calls.attach_armour(this);
    else
        load_armour(nullptr);
    return true;
}

// The values start at place 15, so place 22 reads values[7], and the array must reach place 25,
// eleven entries. Structure and armour are kept as fractions from 0 to 1, with the points held in
// the scales: 40 structure points give a scale of 2.5. Null values change nothing and return
// false.
bool MechPart::load_armour(const std::int32_t* values) {
    if (values == nullptr) return false;
    std::int32_t location = -1;
    std::int32_t points = 0;
    std::int32_t place = -1;
    switch (type) {
        case 1:
            location = 1, place = 15;
            break;
        case 7:
            location = 2, place = 16;
            break;
        case 8:
            location = 2, place = 17;
            break;
        // The head's structure points are fixed here, while the torso's, arms' and legs' come from
        // the chassis by location.
        case 6:
            points = 3, place = 21;
            break;
        case 2:
            location = 3, place = 22;
            break;
        case 3:
            location = 3, place = 23;
            break;
        case 4:
            location = 4, place = 24;
            break;
        case 5:
            location = 4, place = 25;
            break;
        // Other types keep no place and no points, which gives them an armour scale of 100 and a
        // structure scale of 1.
        default:
            break;
    }
    if (location >= 0 && vehicle != nullptr && vehicle->data != nullptr)
        points = internal_points(vehicle->data->chassis, location);
    structure_scale_value = points != 0 ? 1.0f / (static_cast<float>(points) * 0.01f) : 1.0f;
    structure_value = 1.0f;
    armour_value = 1.0f;
    armour_scale_value = place >= 0 ? armour_scale_of(values[place - 15]) : 100.0f;
    return true;
}

void MechPart::update(float) {}

// The matrix normally lies in the node already, yet a write through the pointers still has to go
// through a setter. The installed call takes precedence over the direct one.
void MechPart::push_transform() {
    if (node == nullptr) return;
    if (part_transform_calls().set_matrix)
        part_transform_calls().set_matrix(node, matrix);
    else
        qcls::object3d_set_matrix(node, reinterpret_cast<const qmath::Matrix43*>(matrix));
}

void MechPart::on_impulse(const float*, float) {}

// Structure loses more as armour thins. With both at 1, scales 2.5 (structure) and 2 (armour) and
// damage 0.1, structure falls by 0.2 * 2.5 * 0.1 to 0.95 and armour by 0.62 * 2 * 0.1 to 0.876.
// With the armour gone the same hit takes 0.3 of structure.
void MechPart::apply_damage(float d, std::int32_t s) {
    if (destroyed) return;
    const float S = structure(s);
    const float A = armour(s);
    const float ks = structure_scale(s);
    const float ka = armour_scale(s);
    float s2 = S - (1.2f - A) * ks * d;
    float a2 = A - 0.62f * ka * d;
    // Without criticals the structure stops at 0.01, so a hit alone cannot destroy the part.
    if (vehicle != nullptr && vehicle->no_criticals) {
        s2 = clamp(s2, 0.01f, 1.0f);
        a2 = clamp(a2, 0.0f, 1.0f);
    } else {
        a2 = clamp(a2, 0.0f, 1.0f);
        // Structure may not drop below the armour left, so a part with armour remaining survives
        // any single hit. A torso section has two faces, s and s + 3, and the lower of the two
        // sets the floor: with one face at 0.8 and the other at 0, its structure can still reach
        // zero.
        float floor = a2;
        if (dynamic_cast<Torso*>(this) != nullptr) floor = std::min(a2, armour(s < 3 ? s + 3 : s - 3));
        s2 = clamp(s2, floor, 1.0f);
    }
    // Differs from the old game: a copy of another machine's mech is not
    // destroyed here ahead of its owner. Its structure stops at the least
    // (the hit's maker tells the owner, whose own machine decides), and the
    // owner's part words bring it to no structure when the owner lost it.
    // Destroyed here first, the copy was a wreck while its owner lived and
    // fought on, and came back only at the owner's next state, elsewhere.
    if (is_copy_of_remote(vehicle)) s2 = std::max(s2, kCopyLeastStructure);
    set_armour(a2, s);
    set_structure(s2, s);
}

// A plain part has section 0 alone; others are ignored. A destroyed part forces the value to zero,
// which equals what it holds, so it neither sends the event nor runs destroy again. Reaching zero
// starts the destruction, while the vehicle is marked dirty even when nothing changed.
void MechPart::set_structure(float v, std::int32_t s) {
    if (s != 0) return;
    if (destroyed) v = 0.0f;
    if (v != structure_value) {
        structure_value = v;
        tell_structure_changed(*this, type);
        if (structure_value <= 0.0f) {
            structure_value = 0.0f;
            destroy(destruction_variant(), 1);
        }
    }
    mark_dirty(*this);
}

void MechPart::set_armour(float v, std::int32_t s) {
    if (s != 0) return;
    armour_value = destroyed ? 0.0f : v;
}
// The section is ignored here, as in the other three readers; it exists so that apply_damage can
// treat the torso's sections in the same way.
float MechPart::armour(std::int32_t) {
    return armour_value;
}
float MechPart::structure(std::int32_t) {
    return structure_value;
}
float MechPart::armour_scale(std::int32_t) {
    return armour_scale_value;
}
float MechPart::structure_scale(std::int32_t) {
    return structure_scale_value;
}

// Writes through the matrix pointers without a check, so the part must have a node. A null
// argument leaves that half of the pose as it was.
void MechPart::write_pose(const float* p, const float* q) {
    if (p != nullptr) std::memcpy(position, p, 3 * sizeof(float));
    if (q != nullptr) rotation_to_matrix(q, matrix);
}

void MechPart::set_pose(const float* p, const float* q) {
    if (node == nullptr) return;
    if (!pose_pending) {
        write_pose(p, q);
        push_transform();
        return;
    }
    // With a pose pending, the arguments only choose which halves to write; the numbers come from
    // the stored pose. That pose is used once and then reset to zero and identity.
    write_pose(p != nullptr ? pending_position : nullptr, q != nullptr ? pending_rotation : nullptr);
    push_transform();
    pose_pending = 0;
    std::fill(std::begin(pending_position), std::end(pending_position), 0.0f);
    pending_rotation[0] = 1.0f;
    pending_rotation[1] = pending_rotation[2] = pending_rotation[3] = 0.0f;
}

// Asks for both feet in water and the part's world height below foot 0's water level: with the
// level at 5, a part at height 3 is submerged. One dry foot is enough to clear the flag.
void MechPart::submerged_test() {
    if (vehicle == nullptr || node == nullptr) return;
    Foot* l = vehicle->foot(0);
    Foot* r = vehicle->foot(1);
    bool now = false;
    if (l != nullptr && r != nullptr && l->in_water && r->in_water) {
        float p[3];
        world_position(node, p);
        now = l->water_level > p[1];
    }
    submerged = now ? 1 : 0;
}

// ---- Torso.

void Torso::release() {
    PartReleaseCalls& calls = part_release_calls();
    for (void*& e : death_effects) {
        if (e != nullptr && calls.stop_effect) calls.stop_effect(e);
        e = nullptr;
    }
    MechPart::release();
}

// Section 0 mirrors the common armour value, and sections 1 to 5 read the places after it. The
// sides get full structure even without given values; 25 points for a side make a scale of 4, and
// no points make 1.
bool Torso::load_armour(const std::int32_t* values) {
    const bool given = MechPart::load_armour(values);
    faces[0] = armour_value;
    face_scales[0] = armour_scale_value;
    if (given) {
        for (int f = 1; f <= 5; ++f) {
            faces[f] = 1.0f;
            face_scales[f] = armour_scale_of(values[f]);  // places 16..20
        }
    }
    const std::int32_t side =
        vehicle != nullptr && vehicle->data != nullptr ? internal_points(vehicle->data->chassis, 2) : 0;
    for (int i = 0; i < 2; ++i) {
        side_structure[i] = 1.0f;
        side_scale[i] = side != 0 ? 1.0f / (static_cast<float>(side) * 0.01f) : 1.0f;
    }
    return given;
}

bool Torso::attach() {
    if (!MechPart::attach()) return false;
    // The definition's limits and wobble; a definition without them leaves
    // the torso fixed.
    load_limits();
    if (const MechDefinition* def = definition_of(vehicle)) {
        wobble_gains[0] = def->shake_pitch;
        wobble_gains[1] = def->shake_yaw;
        wobble_gains[2] = def->shake_roll;
        spring_rate = def->shake_freq;
        spring_damping = def->shake_damp_freq;
    }
    mount_model(false);
    return true;
}

// Keeps the definition's limits apart from the live ones, so restore_limits can bring them back
// after a change. Without a definition the flag is not set here, and restoring does nothing while
// it is clear.
void Torso::load_limits() {
    if (const MechDefinition* def = definition_of(vehicle)) {
        definition_limits[0] = def->torso_max_yaw;
        definition_limits[1] = def->torso_max_pitch;
        definition_limits[2] = def->torso_min_pitch;
        has_definition_limits = 1;
        restore_limits();
    }
}

void Torso::restore_limits() {
    if (has_definition_limits == 0) return;
    yaw_limit = definition_limits[0];
    pitch_up = definition_limits[1];
    pitch_down = definition_limits[2];
}

// The submerged test reads the node's world position, so it comes after the step and the push.
void Torso::update(float t) {
    twist_step(t);
    push_transform();
    submerged_test();
}


float Torso::armour(std::int32_t s) {
    if (s == 0) return armour_value;
    return s > 0 && s < 6 ? faces[s] : armour_value;
}
float Torso::armour_scale(std::int32_t s) {
    if (s == 0) return armour_scale_value;
    return s > 0 && s < 6 ? face_scales[s] : armour_scale_value;
}
// Six armour faces share three structures: sections 0 and 3 are the centre, 1 and 4 one side, 2
// and 5 the other. Section 4 thus reads side_structure[0]. Sections out of range read the centre.
float Torso::structure(std::int32_t s) {
    const std::int32_t part = s >= 0 && s < 6 ? s % 3 : 0;
    return part == 0 ? structure_value : side_structure[part - 1];
}
float Torso::structure_scale(std::int32_t s) {
    // Out of range gives a scale of zero, so such a hit takes nothing from the structure.
    if (s < 0 || s > 5) return 0.0f;
    const std::int32_t part = s % 3;
    return part == 0 ? structure_scale_value : side_scale[part - 1];
}

void Torso::set_armour(float v, std::int32_t s) {
    if (s < 0 || s > 5) return;
    // Armour cannot be put on a section whose structure is gone, so a caller restoring both has to
    // set the structure first.
    if (structure(s) <= 0.0f) v = 0.0f;
    if (s == 0) armour_value = v;
    faces[s] = v;
}

// Writes the structure shared by sections s and s + 3. Section 5, for example, is part 2: it
// changes side_structure[1], takes arms[1] with it at zero, and is reported as part type 8. Losing
// a side leaves the torso standing; losing the centre destroys it. An unchanged value sends
// nothing and destroys nothing.
void Torso::set_structure(float v, std::int32_t s) {
    if (s < 0 || s > 5) return;
    const std::int32_t part = s % 3;
    float& value = part == 0 ? structure_value : side_structure[part - 1];
    if (v != value) {
        value = v;
        if (value <= 0.0f) {
            value = 0.0f;
            if (part == 1 && vehicle != nullptr && vehicle->arms[0] != nullptr)
                vehicle->arms[0]->set_structure(0.0f, 0);
            if (part == 2 && vehicle != nullptr && vehicle->arms[1] != nullptr)
                vehicle->arms[1]->set_structure(0.0f, 0);
            if (part == 0) destroy(0, 1);
        }
        tell_structure_changed(*this, kTorsoPartTypes[part]);
    }
    mark_dirty(*this);
}

// ---- Head, hand, calf.

void Head::update(float) {
    submerged_test();
}

void Hand::update(float) {
    submerged_test();
}
// The hand passes its structure to the arm, so losing the hand means losing the arm. Without an
// owner the value is dropped.
void Hand::set_structure(float v, std::int32_t s) {
    if (owner != nullptr) owner->set_structure(v, s);
}

void Calf::update(float) {
    submerged_test();
}
// Goes to the leg, as the foot's does: the whole leg shares one structure.
void Calf::set_structure(float v, std::int32_t s) {
    if (leg != nullptr) leg->set_structure(v, s);
}

// ---- Arm.

void Arm::release() {
    // The arm owns its hand, which is released and deleted first; the pointer is cleared so a
    // second release finds nothing.
    part_release_delete(hand);
    hand = nullptr;
    MechPart::release();
}
bool Arm::attach() {
    if (!MechPart::attach()) return false;
    side = type == 3 ? 1 : 0;
    if (const MechDefinition* def = definition_of(vehicle)) {
        kick_angle_gain = def->recoil_bend;
        kick_push = def->recoil_slide;
        kick_twist = def->recoil_twist;
        aim_rate = def->aim_slerp_freq;
        a1_min = def->aim_min_pitch;
        a1_max = def->aim_max_pitch;
        a2_inner = def->aim_min_yaw;
        a2_outer = def->aim_max_yaw;
        hand_share = def->aim_arm_pitch_factor;
        hand_follows = def->ignore_arms;
    }
    kick = 0.0f;
    kick_gain = 1.0f;
    // The rest places are taken from where the nodes stand now, so attach belongs before any
    // aiming or kick has moved the arm; later it would record the moved place as rest.
    if (position != nullptr) std::copy(position, position + 3, rest_position);
    if (hand != nullptr && hand->position != nullptr)
        std::copy(hand->position, hand->position + 3, hand->rest_position);
    return true;
}
void Arm::update(float t) {
    // The arms move only at full detail.
    if (vehicle == nullptr || (vehicle->detail_bits & 16) == 0) return;
    if (!destroyed) {
        aim_step(t);
        pose_step();
    }
    // The kick fades even on a destroyed arm. It is posed once more after its last scaling and
    // then set to exactly zero below 0.001, which ends the work here.
    if (kick > 0.0f) {
        kick *= qmath::exp_falloff(6.0f * t);
        kick_pose();
        if (kick < 0.001f) kick = 0.0f;
    }
    if (hand != nullptr) hand->update(t);
    submerged_test();
}

// ---- Hip.

bool Hip::attach() {
    if (!MechPart::attach()) return false;
    VehicleRecord* v = vehicle;
    // Hip height and leg spacing are read from the standing model, so this must run before the hip
    // is posed, and the vehicle must have its legs by then or the spacing stays unset here.
    v->hip_height = position[1];
    const MechDefinition* def = definition_of(v);
    const float depth = def != nullptr ? def->crouch_height : 0.0f;
    // No crouch height in the definition means 0.7 of the hip height: a hip at 4 may sink by 2.8.
    v->crouch_depth = depth != 0.0f ? depth : 0.7f * v->hip_height;
    if (v->legs[0] != nullptr && v->legs[1] != nullptr && v->legs[0]->position != nullptr &&
        v->legs[1]->position != nullptr)
        leg_spacing = std::fabs(v->legs[0]->position[0] - v->legs[1]->position[0]);
    return true;
}

// Moves the vertical offset towards the target by a share of 2t of the gap: from 0 towards -1 with
// t = 0.05 it reaches -0.1. Within 0.05 it snaps to the target, as the shrinking steps would not
// quite arrive. The offset reaches the node through set_pose, not here.
void Hip::update(float t) {
    const float depth = vehicle != nullptr ? vehicle->crouch_depth : 0.0f;
    float c = offset[1] + (crouch.target - offset[1]) * t * 2.0f;
    if (std::fabs(crouch.target - c) < 0.05f) c = crouch.target;
    offset[1] = clamp(c, -depth, 0.0f);
    push_transform();
}

// Offsets run downwards from 0 to minus the crouch depth, so a target above standing height
// becomes 0 and one too deep stops at the depth.
void Hip::set_crouch(const CrouchRecord& record) {
    const float depth = vehicle != nullptr ? vehicle->crouch_depth : 0.0f;
    crouch = record;
    crouch.target = clamp(record.target, -depth, 0.0f);
}

// Sinks the hip at once by a share of the crouch depth: x = 0.5 with a depth of 2 lowers it by 1,
// and update then eases it back to the crouch target.
void Hip::dip(float x) {
    const float depth = vehicle != nullptr ? vehicle->crouch_depth : 0.0f;
    offset[1] = clamp(offset[1] - clamp(x, 0.0f, 1.0f) * depth, -depth, 0.0f);
    // A mech that starts its own sounds lands with the landing sound (mech sound 12).
    if (vehicle == nullptr || (vehicle->detail_bits & 1) == 0) return;
    auto* start = mech_callback_table().play_sound;
    vehicle->sounds[kLandingSound] = start != nullptr ? start(vehicle, kLandingSound, 1.0f, -1.0f) : nullptr;
}

// The hip has no destruction of its own; the torso is destroyed in its place.
void Hip::destroy(std::int32_t variant, std::int32_t) {
    if (vehicle != nullptr && vehicle->torso != nullptr) vehicle->torso->destroy(variant, 0);
}

// Adds the crouch offset to the given position; a pending pose goes through the common path
// without it. A null rotation ends the call before the feet are tested.
void Hip::set_pose(const float* p, const float* q) {
    if (node != nullptr && !pose_pending) {
        if (p != nullptr) {
            for (int i = 0; i < 3; ++i) position[i] = offset[i] + p[i];
        }
        if (q != nullptr) rotation_to_matrix(q, matrix);
        push_transform();
    } else if (node != nullptr) {
        MechPart::set_pose(p, q);
    }
    if (q == nullptr) return;
    std::memcpy(pose_rotation, q, sizeof pose_rotation);
    Quat conj, norm;
    // The normalised conjugate is the inverse of the hip's rotation. It must be stored before the
    // ground tests below, because ground_orientation multiplies it in to keep a planted foot from
    // turning with the hip. A zero quaternion gives identity rather than a division by zero.
    math3d::quat_conjugate(q_of(q), &conj);
    const float len = std::sqrt(conj.w * conj.w + conj.x * conj.x + conj.y * conj.y + conj.z * conj.z);
    norm = len > 0.0f ? Quat{conj.w / len, conj.x / len, conj.y / len, conj.z / len} : Quat{1, 0, 0, 0};
    q_store(norm, base_rotation);
    for (int side = 0; side < 2; ++side) {
        if (Foot* f = vehicle != nullptr ? vehicle->foot(side) : nullptr) f->ground_contact();
    }
}

// ---- Leg.

void Leg::release() {
    // Calf and foot belong to the leg and go before the thigh's own release.
    part_release_delete(calf);
    calf = nullptr;
    part_release_delete(foot);
    foot = nullptr;
    MechPart::release();
}

bool Leg::attach() {
    if (!MechPart::attach()) return false;
    reverse_knee = vehicle->knee_flag;
    // Without calf or foot the thigh alone is attached: the method still succeeds, but no bone
    // lengths are measured and the leg must not be solved.
    if (calf == nullptr || calf->position == nullptr || foot == nullptr || foot->position == nullptr)
        return true;
    std::memcpy(hip_joint, position, sizeof hip_joint);
    // The foot's rest point: its local position through the calf's and the
    // thigh's matrices.
    auto through = [](const float* m, const float* p, float* out) {
        for (int c = 0; c < 3; ++c) out[c] = p[0] * m[c] + p[1] * m[3 + c] + p[2] * m[6 + c] + m[9 + c];
    };
    float in_thigh[3];
    through(calf->matrix, foot->position, in_thigh);
    through(matrix, in_thigh, foot_rest);
    // Lengths use y and z alone, because the knee bends in that plane; any sideways offset is left
    // out.
    thigh = std::sqrt(calf->position[1] * calf->position[1] + calf->position[2] * calf->position[2]);
    shin = std::sqrt(foot->position[1] * foot->position[1] + foot->position[2] * foot->position[2]);
    // Constants of the cosine law: the cosine of the knee angle is (e + law_sum) * law_inverse,
    // with e the squared distance from hip joint to foot. Bones of 3 and 4 give -25 and 1/24, so e
    // = 25 yields 0, a right angle. A bone of no length gives 0 instead of a division by zero.
    law_sum = -(thigh * thigh + shin * shin);
    law_inverse = thigh * shin != 0.0f ? 1.0f / (2.0f * thigh * shin) : 0.0f;
    calf->attach();
    foot->attach();
    return true;
}

void Leg::update(float t) {
    if (foot != nullptr) foot->update(t);
}


// Finds the thigh and knee angles that bring the foot to the target, and leaves them as rotations
// in the fields without touching the nodes. It divides by both bone lengths, so attach must have
// measured them as nonzero.
bool Leg::solve(const float* target) {
    const float ty = position != nullptr ? position[1] : 0.0f;
    const float tz = position != nullptr ? position[2] : 0.0f;
    float dy = target[1] - ty;
    float dz = target[2] - tz;
    const float e = dy * dy + dz * dz;
    const float t2s2 = thigh * thigh + shin * shin;
    float x = (e - t2s2) / (2.0f * thigh * shin);
    if (x > 1.0f || x < -1.0f) {
        // For a target out of reach, the offset is scaled back to the full length of the leg. With
        // both bones 1 and a distance of 3, x is 3.5 and k is 2/3, which brings the distance to 2
        // with a straight knee.
        const float k = std::sqrt(((e - t2s2) / x + t2s2) / e);
        dy *= k;
        dz *= k;
        x = 1.0f;
    }
    // The leg hangs down, so the flipped offset makes straight down the zero direction of the
    // angles below.
    dy = -dy;
    dz = -dz;
    roll = std::atan2(target[0] - foot_rest[0], dy);
    // The sign of the sine chooses which way the knee bends. For bones of 1 and a target sqrt(2)
    // straight below, x is 0: a normal knee turns by -90 degrees and the thigh by +45, a reversed
    // one by +90 and -45.
    float s = std::sqrt(1.0f - x * x);
    if (!reverse_knee) s = -s;
    knee_angle = std::atan2(s, x);
    const float a = std::atan2(dz, dy);
    const float b = std::atan2(shin * s, shin * x + thigh);
    thigh_pitch = a + -b;
    Quat qz, qx, qk, out;
    math3d::quat_about_z(roll, &qz);
    math3d::quat_about_x(thigh_pitch, &qx);
    math3d::quat_mul(qz, qx, &out);
    q_store(out, thigh_rotation);
    math3d::quat_about_x(knee_angle, &qk);
    q_store(qk, knee_rotation);
    return true;
}

// ---- Foot.

namespace {

// The foot's wake goes through the part calls' wake entries (the record is
// theirs): whether it plays, its stop, its place and its step by a speed.
bool wake_playing(void* wake) {
    const auto running = part_node_calls().wake_running;
    return wake != nullptr && running != nullptr && running(wake) != 0;
}
void wake_stop(void* wake) {
    if (wake != nullptr && mech_part_callbacks().wake_stop != nullptr) mech_part_callbacks().wake_stop(wake);
}
void wake_place(void* wake, float x, float y, float z) {
    if (wake != nullptr && part_node_calls().wake_move != nullptr)
        (void)part_node_calls().wake_move(wake, x, y, z);
}
void wake_steer(void* wake, float speed) {
    if (wake != nullptr && part_node_calls().wake_update != nullptr)
        part_node_calls().wake_update(wake, speed, 0, 0);
}

}  // namespace

void Foot::release() {
    if (wake != nullptr) {
        // A wake is a record of the wake entries: stopped, then freed by them.
        wake_stop(wake);
        if (part_node_calls().wake_free != nullptr) part_node_calls().wake_free(wake);
        wake = nullptr;
    }
    // The toes are nodes of the model tree, so the list is emptied without freeing them.
    toes.clear();
    toe_rotations.clear();
    toe_count = toe_counts[0] = toe_counts[1] = 0;
    MechPart::release();
}

// The toe count follows the requested model even when the common method returns early; an index
// other than 0 or 1 has no toes.
void Foot::select_model(std::int32_t which) {
    MechPart::select_model(which);
    toe_count = which == 0 || which == 1 ? toe_counts[which] : 0;
}

bool Foot::attach() {
    // A foot attached again keeps the wake it has.
    if (wake == nullptr && part_node_calls().wake_new != nullptr) wake = part_node_calls().wake_new();
    return MechPart::attach();
}

void Foot::set_structure(float v, std::int32_t s) {
    if (leg != nullptr) leg->set_structure(v, s);
}

// Unlike other parts, the foot keeps the given rotation aside. It takes effect through
// ground_orientation while the foot is lifted; on the ground the slope decides instead, and update
// writes the result to the matrix.
void Foot::set_pose(const float* p, const float* q) {
    if (node == nullptr) return;
    if (p != nullptr) std::memcpy(position, p, 3 * sizeof(float));
    if (q != nullptr) std::memcpy(pending_rotation, q, sizeof pending_rotation);
}

void Foot::update(float t) {
    if (node == nullptr || vehicle == nullptr) return;
    if ((vehicle->detail_bits & 16) == 0) {
        wake_stop(wake);
        return;
    }
    // A turn adds one step of t * turn_rate for each time the flag is raised; otherwise the angle
    // decays: 0.3 becomes about 0.22 after t = 0.1. Under 0.01 it counts as none.
    if (turn_start) {
        turn_start = 0;
        turn_angle += t * turn_rate;
    } else if (std::fabs(turn_angle) >= 0.01f) {
        turn_angle *= std::exp(-3.0f * t);
    }
    if ((vehicle->detail_bits & 4) == 0) turn_angle = 0.0f;
    float rotation[4];
    if (std::fabs(turn_angle) < 0.01f) {
        std::memcpy(rotation, base_rotation, sizeof rotation);
    } else {
        Quat y, out;
        math3d::quat_about_y(turn_angle, &y);
        math3d::quat_mul(q_of(base_rotation), y, &out);
        q_store(out, rotation);
    }
    rotation_to_matrix(rotation, matrix);
    push_transform();
    // Contact runs 0 lifted, 1 touched down, 2 planted, 3 settled. ground_contact moves between
    // lifted and touched down; each update here advances one step, so the planted case runs once
    // per footfall.
    switch (contact_state) {
        case 1:
            contact_state = 2;
            break;
        case 2:
            // A planted foot in water leaves a wake at its ground contact on the
            // water's surface, by the throttle; on dry ground a playing one stops.
            if ((vehicle->detail_bits & 8) != 0) {
                if (in_water) {
                    step_effect = 1;
                    wake_place(wake, last_contact.point[0], water_level, last_contact.point[2]);
                    wake_steer(wake, vehicle->controls != nullptr ? vehicle->controls->throttle : 0.0f);
                } else if (vehicle->ground == nullptr || !vehicle->ground->sliding()) {
                    if (wake_playing(wake)) wake_stop(wake);
                }
            }
            contact_state = 3;
            break;
        default:
            // Lifted or airborne: a playing wake follows the last ground contact.
            if (wake_playing(wake))
                wake_place(wake, last_contact.point[0], water_level, last_contact.point[2]);
            break;
    }
}

// Returns the clearance of the sole above the ground and updates the water and contact state.
// Without a node, vehicle or ground it returns 0 and leaves the state alone.
float Foot::ground_contact() {
    if (node == nullptr || vehicle == nullptr || vehicle->ground == nullptr) return 0.0f;
    float p[3];
    world_position(node, p);
    const std::int32_t side = type == 14 ? 1 : 0;
    GroundContact contact;
    const float g = vehicle->ground->height_at(side, position[2], &contact);
    float h = p[1] - g;
    float level = 0.0f;
    in_water = vehicle->ground->water_at(side, position[2], &level) ? 1 : 0;
    water_level = in_water ? level : 0.0f;
    // Runs before the height is scaled, since it refreshes the normal, and before the contact
    // state changes, so the orientation follows the state from the last pass.
    ground_orientation(contact);
    last_contact = contact;
    // Turns the height straight down into the distance to the slope: 1 above ground whose normal
    // has y = 0.8 is 0.8 away.
    h *= ground_normal[1];
    const float c = h - sole_height;
    previous_clearance = clearance;
    clearance = c;
    pressed = 0;
    // Leaving takes more than 0.2 of clearance, landing less than 0.25 without rising. As the
    // ranges overlap, a foot lifting through 0.22 would touch down again at once if the previous
    // clearance were not compared.
    if (contact_state == 3 && c > 0.2f)
        contact_state = 0;
    else if (contact_state == 0 && c < 0.25f && previous_clearance >= c)
        contact_state = 1;
    if (in_water) {
        water_depth = water_level - p[1];
        // Water below the foot's origin does not count as standing in it, although its level is
        // kept.
        if (p[1] > water_level) in_water = 0;
    } else {
        if (wake_playing(wake)) wake_stop(wake);
        water_depth = 0.0f;
    }
    if (contact_state == 1) step_effect = contact.soil;
    return c;
}

void Foot::ground_orientation(const GroundContact& contact) {
    // Both bits 4 and 16 are needed, hence the comparison with 20. Otherwise the former normal and
    // rotation stay.
    if (vehicle == nullptr || (vehicle->detail_bits & 20) != 20) return;
    std::memcpy(ground_normal, contact.normal, sizeof ground_normal);
    // A lifted foot follows the animation's rotation, which set_pose left pending.
    if (contact_state == 0) {
        std::memcpy(base_rotation, pending_rotation, sizeof base_rotation);
        return;
    }
    Vec3 n{ground_normal[0], ground_normal[1], ground_normal[2]};
    if (vehicle->transform != nullptr) {
        const float* m = vehicle->transform;
        // Into the model's frame: the rotation rows' transpose.
        n = Vec3{n.x * m[0] + n.y * m[1] + n.z * m[2], n.x * m[3] + n.y * m[4] + n.z * m[5],
                 n.x * m[6] + n.y * m[7] + n.z * m[8]};
    }
    math3d::vec3_normalize(&n);
    Quat to, out;
    math3d::quat_from_to(Vec3{0.0f, 1.0f, 0.0f}, n, &to);
    // The hip's base rotation is the inverse of its pose, so the product cancels the hip's turn
    // and leaves the foot lying along the slope.
    const float* hip = vehicle->hip != nullptr ? vehicle->hip->base_rotation : nullptr;
    if (hip != nullptr) {
        math3d::quat_mul(q_of(hip), to, &out);
    } else {
        out = to;
    }
    q_store(out, base_rotation);
}

// ---- Makers.

namespace {

// Allocates, reports the object and binds it. The caller owns the result and gives it up through
// part_release_delete.
template <class T>
T* made(VehicleRecord* v, PartDescription d) {
    T* p = new T;
    mech_build_hooks()->note_object(sizeof(T), p);
    p->bind(v, d);
    return p;
}

}  // namespace

Hip* make_hip(VehicleRecord* v, PartDescription d) {
    return made<Hip>(v, d);
}
Torso* make_torso(VehicleRecord* v, PartDescription d) {
    return made<Torso>(v, d);
}
Head* make_head(VehicleRecord* v, PartDescription d) {
    return made<Head>(v, d);
}

// The arm owns the hand; the hand's owner pointer only leads back for passing on structure and
// must not be deleted.
Arm* make_arm(VehicleRecord* v, PartDescription arm, PartDescription hand) {
    Arm* a = made<Arm>(v, arm);
    Hand* h = made<Hand>(v, hand);
    h->owner = a;
    a->hand = h;
    return a;
}

// The thigh comes first: calf and foot are nested under it, and each bind tags a whole subtree, so
// the inner parts must tag theirs afterwards.
Leg* make_leg(VehicleRecord* v, PartDescription thigh, PartDescription calf, PartDescription foot) {
    Leg* l = made<Leg>(v, thigh);
    Calf* c = made<Calf>(v, calf);
    c->leg = l;
    l->calf = c;
    l->foot = make_foot(v, foot);
    l->foot->leg = l;
    return l;
}

Foot* make_foot(VehicleRecord* v, PartDescription d) {
    MechBuildHooks* h = mech_build_hooks();
    Foot* f = made<Foot>(v, d);
    // The tree is brought up to date before the box is read, as the sole height is measured from
    // it.
    if (f->node != nullptr) h->tree_update(f->node);
    if (f->node != nullptr) {
        float box[6] = {};
        h->node_box(f->node, box);
        const float b = box[1];
        // The sole is as far below the node's origin as the box's lower y: -0.3 gives 0.3. A box
        // starting above the origin gives 0.
        f->sole_height = b <= 0.0f ? -b : 0.0f;
        f->side_letter = f->node->name[0];
    }
    if (f->node == nullptr) return f;
    char shadow_name[] = "_shadow";
    // Replaces the underscore, so a node named "lfoot" looks for "lshadow".
    shadow_name[0] = f->side_letter;
    // The shadow's name must match whole, so only a direct child named
    // exactly so is taken.
    qcls::Node* shadow = nullptr;
    for (std::int32_t i = 0, n = h->node_children(f->node); i < n; ++i) {
        qcls::Node* c = h->child_at(f->node, i);
        if (c != nullptr && std::strncmp(c->name, shadow_name, qcls::kNameSize) == 0) shadow = c;
    }
    // The shadow is laid at sole level and starts inactive.
    if (shadow != nullptr) {
        h->set_translate(shadow, 0.0f, -f->sole_height, 0.0f);
        if (qmod::Model* model = h->node_model(shadow); model != nullptr) h->set_polygon_material(model, 10);
        h->set_active(shadow, 0);
    }
    // The toes are counted by prefix but looked up by number, so their names have to run from 01
    // without a gap: three toes on the left are ltoe01 to ltoe03.
    std::int32_t count = 0;
    for (std::int32_t i = 0; f->node->children != nullptr && i < f->node->child_count; ++i) {
        const char* n = f->node->children[i]->name;
        if (n[0] == f->side_letter && std::strncmp(n + 1, "toe", 3) == 0) ++count;
    }
    if (count > 0) {
        f->toe_counts[0] = count;
        f->toes.assign(static_cast<std::size_t>(count), nullptr);
        f->toe_rotations.assign(static_cast<std::size_t>(count),
                                std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.0f});
        for (std::int32_t i = 1; i <= count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%ctoe%02d", f->side_letter, static_cast<int>(i));
            f->toes[static_cast<std::size_t>(i - 1)] = h->node_find(f->node, name);
        }
    }
    // A new foot starts settled, so standing still causes no footfall; the first rise above 0.2
    // lifts it.
    f->contact_state = 3;
    f->turn_rate = f->turn_angle = 0.0f;
    return f;
}

// Release has to come before delete, because the destructor is defaulted and would leave effects,
// shade and node tags behind. Null is accepted, which lets limbs pass a missing hand, calf or
// foot.
void part_release_delete(MechPart* part) {
    if (part == nullptr) return;
    part->release();
    delete part;
}

}  // namespace korv3
