/*
 * Builds the control record of a vehicle from its node tree and its parsed block. `start` runs
 * `setup_body` first, which draws the serial and finds the named parts, then plays the start
 * animations, takes the health and reads the weapons, whose models are looked up under the gun
 * just found. `read_motion` is a separate entry that fills the support points, collision points
 * and drive constants of the same record. Engine calls go mostly through one replaceable hook
 * table, whose default bodies also stand here. The remaining functions are the vector and pitch
 * limit arithmetic on aim directions and angles.
 */
#include "korv3/veh_basic/vehicle_controls.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qutil/freed_notice.h"
#include "draxel/switches/switches.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/weapon/beam.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_groups.h"

namespace korv3 {

VehicleControls::~VehicleControls() {
    // The address is passed on from the destructor body, which runs before the members are
    // destroyed.
    qutil::tell_freed(this);
}

namespace {

// The list that this macro names is expanded again further down to generate the default bodies.
// Entries marked KV3_HOOK_OWN expand to nothing there, so each of those needs a body written by
// hand.
#define KV3_HOOK_TABLE "korv3/veh_basic/veh_controls_hooks.def"
#include "draxel/qgame/hook_table.inc"
static_assert(kOperationCount == 28, "the vehicle controls hooks have 30 operations: slots 2 to 29");

// Both objects are initialised at compile time, so code running in another file's static
// constructors already finds a usable table.
constinit VehControlsHooks g_default;
constinit qgame::HookSlot<VehControlsHooks> g_hooks{&g_default};

constexpr std::uint32_t kBeamBit = 2;

VehControlsHooks* hooks() {
    return g_hooks.get();
}

// A node of list type with a null pointer counts as no list, which lets the helpers below read
// element 0 without a further check.
bool is_list(const qrdr::Node* n) {
    return n != nullptr && n->type == qrdr::kList && n->value.list != nullptr;
}
// Element 0 of a list holds the element count with itself included: a stored 4 means items 1 to 3.
// Anything that is not a list gives 0, so loops over it do not run.
std::int32_t items(const qrdr::Node* n) {
    return is_list(n) ? n->value.list[0].value.i - 1 : 0;
}
// There is no bounds check, and index 0 is the count element. Callers compare the index with
// `items` first.
const qrdr::Node* item(const qrdr::Node* n, std::int32_t i) {
    return n->value.list + i;
}
// A key's list, or null when the key is absent or its value not a list.
const qrdr::Node* list_key(const qrdr::Node* block, const char* key) {
    // A null block reads as one without the key, so the keyed reads fall back to their defaults.
    const qrdr::Node* v = block != nullptr ? hooks()->find_value(block, key) : nullptr;
    return is_list(v) ? v : nullptr;
}
// Item i's 32-bit value as a float without conversion; 0 past the end.
float raw(const qrdr::Node* list, std::int32_t i) {
    // The bits are reinterpreted, so the node must already hold a float: an integer 2 would come
    // out as about 2.8e-45. Only the upper end is checked; i starts at 1.
    return i <= items(list) ? std::bit_cast<float>(item(list, i)->value.i) : 0.0f;
}
std::int32_t whole(const qrdr::Node* list, std::int32_t i) {
    return i <= items(list) ? item(list, i)->value.i : 0;
}
// The pointer refers to the block's own text and is not a copy. A missing item or one of another
// type gives null, which the name lookups accept.
const char* text_at(const qrdr::Node* list, std::int32_t i) {
    return i <= items(list) && item(list, i)->type == qrdr::kText ? item(list, i)->value.text : nullptr;
}
// A list shorter than n sets the rest to 0 rather than leaving the defaults: `friction` with the
// single value 8000 gives 8000, 0, 0.
void raw_into(const qrdr::Node* list, float* out, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) out[i] = raw(list, i + 1);
}
// An entry that is not a list becomes the origin, and missing coordinates become 0.
void read_point(const qrdr::Node* entry, float out[3]) {
    for (std::int32_t i = 0; i < 3; ++i) out[i] = is_list(entry) ? raw(entry, i + 1) : 0.0f;
}
// The format may use at most two %s, filled by a and then b. Null texts print as empty, and the
// message is cut at 511 characters.
void report(std::uint32_t kind, std::int32_t line, const char* format, const char* a,
            const char* b = nullptr) {
    char text[512];
    std::snprintf(text, sizeof text, format, a != nullptr ? a : "", b != nullptr ? b : "");
    hooks()->report(kind, kPlayerSource, line, text);
}

}  // namespace

VehControlsHooks* veh_controls_hooks() {
    return g_hooks.get();
}
void set_veh_controls_hooks(VehControlsHooks* h) {
    g_hooks.install(h);
}

// Returned by reference so that `setup_body` can advance it in place. Counting starts at 0, so the
// second vehicle set up gets serial 1.
std::int32_t& vehicle_counter() {
    static std::int32_t counter = 0;
    return counter;
}

// ---- The hooks' default bodies: the engine calls themselves.
KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(VehControlsHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/veh_basic/veh_controls_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

void* VehControlsHooks::identity(void* p) {
    return p;
}
void VehControlsHooks::node_rotation(qcls::Node* node, float* x, float* y, float* z) {
    qcls::object3d_get_rotate(node, x, y, z);
}
qcls::Node* VehControlsHooks::find_in_tree(qcls::Node* node, const char* name) {
    return qcls::node_find_in_tree(node, name);
}
// Does the same search as `find_in_tree`, but as its own table entry, so lookups below the gun can
// be replaced without touching those from the root.
qcls::Node* VehControlsHooks::find_sub_node(qcls::Node* node, const char* name) {
    return qcls::node_find_in_tree(node, name);
}
void VehControlsHooks::node_translation(qcls::Node* node, float* x, float* y, float* z) {
    qcls::object3d_get_translate(node, x, y, z);
}
void VehControlsHooks::remove_child(qcls::Node* parent, qcls::Node* child) {
    qcls::node_remove_child(parent, child);
}
void VehControlsHooks::delete_tree(qcls::Node* node) {
    qcls::node_delete_tree(node);
}
bool VehControlsHooks::get_float(const qrdr::Node* block, const char* key, float* out) {
    return qrdr::get_float(block, key, out);
}
void VehControlsHooks::report(std::uint32_t kind, const char* file, std::int32_t line, const char* text) {
    qerr::report(kind, file, line, text);
}
const qrdr::Node* VehControlsHooks::find_value(const qrdr::Node* block, const char* key) {
    return qrdr::find_value(block, key);
}
// Accepts null because list items that are missing or not text arrive here as null names.
qeff::AnimEntry* VehControlsHooks::anim_by_name(const char* name) {
    return name != nullptr ? qeff::anim_by_name(name) : nullptr;
}
// A null animation is ignored, so `start` can pass the result of a lookup straight on and an
// unknown name simply plays nothing.
void VehControlsHooks::anim_play_dir(qeff::AnimEntry* anim, qcls::Node* node) {
    if (anim != nullptr) qeff::anim_play_dir(anim, node, 0.0f, 0.0f, 0.0f);
}
// Leads back to the function in this file. `start` takes this detour so that an installed table
// can replace the whole weapon read.
void VehControlsHooks::read_weapons(VehicleControls* controls, BasicVehicle* vehicle,
                                    const qrdr::Node* block) {
    read_vehicle_weapons(controls, vehicle, block);
}
WeaponDefinition* VehControlsHooks::weapon_by_name(const char* name) {
    return name != nullptr ? weapon_definition_by_name(name) : nullptr;
}
const char* VehControlsHooks::weapon_name(WeaponDefinition* weapon) {
    return weapon != nullptr ? weapon->key : nullptr;
}
std::uint32_t VehControlsHooks::weapon_flags(WeaponDefinition* weapon) {
    return weapon != nullptr ? weapon->flags : 0;
}
void VehControlsHooks::set_node_active(qcls::Node* node, std::int32_t flag) {
    ::gwNodeSetActive(node, static_cast<std::uint32_t>(flag));
}
void VehControlsHooks::rotate_node(qcls::Node* node, float x, float y, float z) {
    qcls::object3d_rotate(node, x, y, z);
}
// Floats 9 to 11 of the node's matrix: its translation.
void VehControlsHooks::matrix_translation(qcls::Node* node, float* out) {
    // Without a node or a matrix the output is zeroed, so callers never read an unset position.
    const qmath::Matrix43* m = node != nullptr ? qcls::object3d_matrix(node) : nullptr;
    if (m == nullptr) {
        std::memset(out, 0, 3 * sizeof(float));
        return;
    }
    std::memcpy(out, m->m[3], 3 * sizeof(float));
}
void* VehControlsHooks::node_model(qcls::Node* node) {
    return node != nullptr ? static_cast<void*>(node->model) : nullptr;
}
void VehControlsHooks::set_node_model(qcls::Node* node, void* model) {
    qcls::node_set_model(node, static_cast<qmod::Model*>(model));
}
// The vehicle's weapon list, mounted from the block and kept in the record.
void VehControlsHooks::vehicle_weapons(BasicVehicle* vehicle, const qrdr::Node* block) {
    // The list already in the record goes into the mount call and the returned one takes its
    // place, so `weapons` must hold either null or a WeaponGroups.
    if (vehicle == nullptr) return;
    vehicle->weapons = mount_vehicle_weapons(vehicle, static_cast<WeaponGroups*>(vehicle->weapons), block);
}
// The beam takes no zone list and no part here.
void* VehControlsHooks::create_beam(WeaponDefinition* weapon, qcls::Node* node, qcls::Node*,
                                    const float* position, const float* direction, std::int32_t argument) {
    return weapon != nullptr ? beam_create(weapon, node, nullptr, position, direction, argument) : nullptr;
}
void VehControlsHooks::vehicle_position(BasicVehicle* vehicle, float* out) {
    if (vehicle == nullptr) {
        std::memset(out, 0, 3 * sizeof(float));
        return;
    }
    std::memcpy(out, vehicle->position, sizeof vehicle->position);
}
KV3_HOOK_DEFAULTS_END

// ---- The pitch limits.

bool TurretLimits::accepts(const float* d) const {
    // Expects a unit direction, because its y is then the sine of the pitch and no angle has to be
    // computed. Both ends are included. With a maximum of 0.5 radians, sin_max is about 0.479: y =
    // 0.4 passes and y = 0.5 does not.
    return d[1] >= sin_min && d[1] <= sin_max;
}

// Returns 1 with the direction copied unchanged when it lies within the limits, and 0 when it had
// to be moved onto the nearer one.
std::int32_t TurretLimits::clamp(const float* d, float* out) const {
    if (d[1] >= sin_min && d[1] <= sin_max) {
        std::memcpy(out, d, 3 * sizeof(float));
        return 1;
    }
    const bool below = d[1] < sin_min;
    const float s = below ? sin_min : sin_max;
    const float c = below ? cos_min : cos_max;
    // With small_fixes on, h is the horizontal length, and scaling x and z by c / h keeps the
    // heading while the result has length 1. For (0.6, 0.8, 0) and a maximum of 0.5 radians, h is
    // 0.6 and the result is about (0.878, 0.479, 0).
    const double h = switches().small_fixes != 0
                         ? std::hypot(static_cast<double>(d[0]), static_cast<double>(d[2]))
                         : std::hypot(static_cast<double>(d[0]), static_cast<double>(d[1]));
    if (h != 0.0) {
        out[0] = static_cast<float>(d[0] * (c / h));
        out[1] = s;
        out[2] = static_cast<float>(d[2] * (c / h));
    } else {
        // h is the divisor above, so zero needs its own answer: a fixed heading along negative z
        // at the limit's pitch.
        out[0] = 0;
        out[1] = s;
        out[2] = -c;
    }
    return 0;
}

float euler_matrix(const float a[3], float m[9]) {
    float sy = 0.0f, cy = 0.0f;
    return euler_matrix(a, m, sy, cy);
}

// Angles are radians about x, y and z. For row vectors the matrix turns about z first, then x,
// then y. The rows are the images of the three axes: a = (0, pi/2, 0) sends the z axis to (1, 0,
// 0). The return value is the y part of the second row: 1 when level, 0 on the side, negative when
// upside down. The sine and cosine of the heading are handed back so that callers need not compute
// them again.
float euler_matrix(const float a[3], float m[9], float& sy, float& cy) {
    const float sx = std::sin(a[0]), cx = std::cos(a[0]);
    sy = std::sin(a[1]);
    cy = std::cos(a[1]);
    const float sz = std::sin(a[2]), cz = std::cos(a[2]);
    m[0] = sx * sy * sz + cy * cz;
    m[1] = cx * sz;
    m[2] = sx * cy * sz - sy * cz;
    m[3] = sx * sy * cz - cy * sz;
    m[4] = cz * cx;
    m[5] = sz * sy + cy * cz * sx;
    m[6] = sy * cx;
    m[7] = -sx;
    m[8] = cx * cy;
    return m[4];
}

// Returns the length from before the scaling: (0, 3, 4) becomes (0, 0.6, 0.8) and gives 5. A zero
// vector stays as it is and gives 0, which callers must test before dividing by the result.
float normalize3(float v[3]) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len != 0.0f) {
        for (int i = 0; i < 3; ++i) v[i] /= len;
    }
    return len;
}

// ---- Set-up.

void VehicleControls::reset_drive(float nominal_gravity) {
    // Clears the motion but keeps the position and angles; only the gravity comes from the caller.
    speed = side_speed = vertical_speed = 0;
    airborne = 0;
    gravity = nominal_gravity;
}

// Does nothing without a vehicle and its root node. In that case no serial is drawn either.
void VehicleControls::setup_body() {
    if (vehicle == nullptr || vehicle->node == nullptr) return;
    VehControlsHooks* h = hooks();
    qcls::Node* root = vehicle->node;
    serial = vehicle_counter()++;
    h->node_rotation(root, &angles[0], &angles[1], &angles[2]);
    // Keeps the attitude the vehicle was set up with, apart from `angles`.
    std::memcpy(start_angles, angles, sizeof angles);
    float m[9];
    euler_matrix(angles, m);
    // The second row is the vehicle's own up axis in world terms. It is (0, 1, 0) for a vehicle
    // without pitch or roll, whatever its heading.
    std::memcpy(second_row, m + 3, sizeof second_row);
    drive_state = 0;
    h->sync_vehicle(vehicle);
    body = h->find_in_tree(root, "body");
    turret = h->find_in_tree(root, "turret");
    // The AI's aim test and slew turn the same part.
    turret_node = turret;
    shadow_node = h->find_in_tree(root, "shadow");
    gun = h->find_in_tree(root, "gun");
    if (gun != nullptr) h->matrix_translation(gun, gun_offset);
    speed = side_speed = vertical_speed = 0;
    fire_direction[0] = 0;
    fire_direction[1] = 0;
    fire_direction[2] = 1;
    slot_cycle = 1;
    if (gun != nullptr) {
        if (qcls::Node* c = h->find_sub_node(gun, "fpnt_c")) {
            h->node_translation(c, &firepoint_centre[0], &firepoint_centre[1], &firepoint_centre[2]);
            // The length is taken on a copy because `normalize3` overwrites its argument, and
            // `firepoint_centre` must keep the true offset. An offset of (0, 0, -4) gives a
            // reciprocal of 0.25, and a zero offset gives 1 to avoid the division.
            float copy[3] = {firepoint_centre[0], firepoint_centre[1], firepoint_centre[2]};
            const float len = normalize3(copy);
            centre_reciprocal = len != 0.0f ? 1.0f / len : 1.0f;
            // The model is taken off the node before it is freed, so the node is not left pointing
            // at released memory. The node itself stays in the tree, unlike the two side markers.
            void* model = h->node_model(c);
            h->set_node_model(c, nullptr);
            h->free_model(model);
        } else {
            beam_direction[0] = 0;
            beam_direction[1] = 0;
            beam_direction[2] = -1;
            centre_reciprocal = 1.0f;
        }
        struct Side {
            const char* name;
            float* offset;
        };
        // The side nodes only carry an offset. It has to be read before the deletion, and the node
        // is detached first so that the gun keeps no link to a deleted child.
        for (const Side side : {Side{"fpnt_l", firepoint_left}, Side{"fpnt_r", firepoint_right}}) {
            if (qcls::Node* n = h->find_sub_node(gun, side.name)) {
                h->node_translation(n, &side.offset[0], &side.offset[1], &side.offset[2]);
                h->remove_child(gun, n);
                h->delete_tree(n);
            }
        }
    }
    // A default that `start` replaces afterwards when the block has a `health` list.
    health_start = health = 100.0f;
}

void VehicleControls::start(const qrdr::Node* block) {
    if (vehicle == nullptr || vehicle->node == nullptr) return;
    VehControlsHooks* h = hooks();
    // Must come before the health and weapon reads: it resets the health to 100, finds the gun
    // under which weapon models are searched, and draws the serial that selects the beam argument.
    setup_body();
    if (const qrdr::Node* anims = list_key(block, "start_anims")) {
        for (std::int32_t i = 1; i <= items(anims); ++i) {
            if (const char* name = text_at(anims, i)) h->anim_play_dir(h->anim_by_name(name), vehicle->node);
        }
    }
    if (const qrdr::Node* v = list_key(block, "health")) health_start = health = raw(v, 1);
    h->read_weapons(this, vehicle, block);
    h->vehicle_weapons(vehicle, block);
    node = vehicle->node;
    thermal_glow_reset(&thermal);
}

// Fills the slots in list order. An entry holds, from item 1: weapon name, armed, paired (bit 0),
// a count stored as `value`, three raw values, and a flag (bit 0). Missing items read as 0, so an
// entry of a known name followed by 1, 0, 50 is armed, unpaired and has the value 50.
void read_vehicle_weapons(VehicleControls* c, BasicVehicle* vehicle, const qrdr::Node* block) {
    VehControlsHooks* h = hooks();
    // Runs over all slots before the list is read, so those beyond the listed weapons end up
    // unarmed, with no node and no beam.
    for (std::int32_t i = 0; i < kWeaponSlots; ++i) {
        WeaponSlot& s = c->weapon_slots[i];
        s.index = i;
        s.flags &= ~kSlotArmed;
        s.value = 0;
        s.node = nullptr;
        s.beam = nullptr;
    }
    // With the counter starting at 0, serial 1 belongs to the second vehicle set up; its beams get
    // 8 and those of other vehicles get 1.
    const std::int32_t argument = c->serial == 1 ? 8 : 1;
    const qrdr::Node* list = list_key(block, "weapons");
    std::int32_t used = 0;
    for (std::int32_t i = 1; i <= items(list); ++i) {
        const qrdr::Node* entry = item(list, i);
        // A malformed entry is passed over without using up a slot, so the next good one takes its
        // place.
        if (!is_list(entry)) continue;
        if (used == kWeaponSlots) {
            // Differs from the old game: an eleventh entry was written past
            // the ten slots; it is refused and said once.
            report(512, 0, "Too many weapons for %s: only 10 are kept, \"%s\" and later ones are left out",
                   c->type_name != nullptr ? c->type_name : "?", text_at(entry, 1));
            break;
        }
        WeaponSlot& s = c->weapon_slots[used++];
        s.weapon = h->weapon_by_name(text_at(entry, 1));
        s.flags = 0;
        // An unknown weapon name still occupies its slot, but the slot stays unarmed and its value
        // is therefore 0.
        if (whole(entry, 2) != 0 && s.weapon != nullptr) s.flags |= kSlotArmed;
        if ((whole(entry, 3) & 1) != 0) s.flags |= kSlotPaired;
        s.value = (s.flags & kSlotArmed) != 0 ? static_cast<float>(whole(entry, 4)) : 0.0f;
        for (std::int32_t k = 0; k < 3; ++k) s.values[k] = static_cast<std::uint32_t>(whole(entry, 5 + k));
        if ((whole(entry, 8) & 1) != 0) s.flags |= kSlotFlag;
        // The first accepted entry becomes the current slot, whether or not it is armed.
        if (used == 1) {
            c->current_slot = &s;
            c->slot_cycle = 0;
        }
        if (s.weapon != nullptr && c->gun != nullptr) {
            const char* name = h->weapon_name(s.weapon);
            char side_name[256];
            // A paired weapon has two models under the gun, named by its key plus a suffix: key
            // `abc` looks for `abc_L` and `abc_R`. An unpaired one uses the bare key.
            if ((s.flags & kSlotPaired) != 0) {
                std::snprintf(side_name, sizeof side_name, "%s_L", name != nullptr ? name : "");
                s.node = h->find_sub_node(c->gun, side_name);
                std::snprintf(side_name, sizeof side_name, "%s_R", name != nullptr ? name : "");
                s.right_node = h->find_sub_node(c->gun, side_name);
            } else {
                s.node = h->find_sub_node(c->gun, name);
            }
            // Each weapon model found is switched off here. After the loop the current slot's
            // models are switched on again, so the gun shows one weapon at a time.
            if (s.node != nullptr) h->set_node_active(s.node, 0);
            if (s.right_node != nullptr) h->set_node_active(s.right_node, 0);
            if ((h->weapon_flags(s.weapon) & kBeamBit) != 0) {
                s.beam = h->create_beam(s.weapon, vehicle != nullptr ? vehicle->node : nullptr, s.node,
                                        c->beam_position, c->beam_direction, argument);
            }
        }
    }
    if (c->current_slot != nullptr) {
        if (c->current_slot->node != nullptr) h->set_node_active(c->current_slot->node, 1);
        if (c->current_slot->right_node != nullptr) h->set_node_active(c->current_slot->right_node, 1);
    }
}

// Fills the motion part of the record from the model's marker nodes, or from the block's lists
// where markers are missing, then applies the motion keys. `count` receives the number of
// collision points. The result is the destroy animation, or null when none was wanted or found.
qeff::AnimEntry* read_motion(VehicleControls* c, qcls::Node* node, const qrdr::Node* block, const char* name,
                             const char* second, std::int32_t* count, DestroyAnimation destroy) {
    VehControlsHooks* h = hooks();
    c->right_morphs = h->find_in_tree(node, "right_morphs");
    c->left_morphs = h->find_in_tree(node, "left_morphs");
    c->chassis = h->find_in_tree(node, "chassis");
    c->rtracks = h->find_in_tree(node, "rtracks");
    c->ltracks = h->find_in_tree(node, "ltracks");
    // Assumes the four marker nodes; the first one missing replaces this count with that of the
    // list.
    c->support_count = 4;
    char node_name[32];
    for (std::int32_t i = 0; i < 4; ++i) {
        std::snprintf(node_name, sizeof node_name, "support%02d", i);
        qcls::Node* n = h->find_in_tree(node, node_name);
        // One missing node is enough to switch to the block's list, which is written from point 0
        // over any nodes already read. With support00 and support01 present and support02 absent,
        // both earlier points are replaced. Without a list no support points remain.
        if (n == nullptr) {
            const qrdr::Node* platform = list_key(block, "platform");
            // Differs from the old game: a model with none of the support
            // nodes whose block lists `platform` (the stealth vehicle's bare
            // node among them) takes the list without a report; a model with
            // only some of them, or no list, is still reported.
            if (i != 0 || platform == nullptr)
                report(2048, kLineNoSupport, "Cannot find support points for %s!", name);
            // Differs from the old game: more than 8 points ran past the
            // support arrays into the drive's state; the first 8 are kept.
            c->support_count = platform != nullptr ? std::min(items(platform), kSupportPoints) : 0;
            for (std::int32_t k = 0; k < c->support_count; ++k) {
                read_point(item(platform, k + 1), c->support_points[k]);
                c->support_speeds[k] = 0;
            }
            break;
        }
        h->node_translation(n, &c->support_points[i][0], &c->support_points[i][1], &c->support_points[i][2]);
        // The node is needed for its position alone, so it is switched off once that has been
        // read.
        h->set_node_active(n, 0);
    }
    // Maps storage places to node numbers: place 3 takes collide06 and place 6 takes collide03. It
    // applies to points from nodes only; a `collision` list is stored in its own order.
    static constexpr std::int32_t kOrder[kCollisionPoints] = {0, 1, 2, 6, 7, 8, 3, 4, 5, 9, 10, 11};
    float found[kCollisionPoints][3] = {};
    std::int32_t have = 0;
    // Counting stops at the first gap, so a missing collide07 gives 7 even if collide08 exists.
    for (; have < kCollisionPoints; ++have) {
        std::snprintf(node_name, sizeof node_name, "collide%02d", have);
        qcls::Node* n = h->find_in_tree(node, node_name);
        if (n == nullptr) break;
        h->node_translation(n, &found[have][0], &found[have][1], &found[have][2]);
        h->set_node_active(n, 0);
    }
    // Nodes are used only as a full set of twelve. With fewer, those found are dropped and the
    // block's list decides.
    if (have == kCollisionPoints) {
        for (std::int32_t k = 0; k < kCollisionPoints; ++k)
            std::memcpy(c->collision_points[k], found[kOrder[k]], sizeof found[0]);
        *count = kCollisionPoints;
    } else {
        const qrdr::Node* collision = list_key(block, "collision");
        // Differs from the old game: as for the support points, none of the
        // collide nodes and a `collision` list is no fault.
        if (have != 0 || collision == nullptr)
            report(2048, kLineNoCollision, "Cannot find collision points for %s!", name);
        // Differs from the old game: more than 12 points ran past the
        // collision arrays; the first 12 are kept.
        *count = collision != nullptr ? std::min(items(collision), kCollisionPoints) : 0;
        for (std::int32_t k = 0; k < *count; ++k) read_point(item(collision, k + 1), c->collision_points[k]);
    }

    // The motion keys, defaults first.
    c->rates[0] = 10, c->rates[1] = 30;
    // These values stand when their key is absent. A key that is present overwrites its whole
    // array, including items its list does not give.
    c->friction[0] = 10000, c->friction[1] = 10, c->friction[2] = 0;
    c->stopping = 8;
    c->quicksand_slowdown = 0.9f;
    c->lava_slowdown = 0.8f;
    c->turns[0] = 0.6f, c->turns[1] = 2;
    c->turn_damping = 30;
    c->rate_damping[0] = 30, c->rate_damping[1] = 30;
    c->a_damping = 8;
    c->mass = 1;
    c->gun_pitch_min = -0.2588f, c->gun_pitch_max = 0.5f;
    c->mode_alt = 2;
    c->collision_d[0] = 0.5f, c->collision_d[1] = 0.15f;
    if (const qrdr::Node* v = list_key(block, "rates")) raw_into(v, c->rates, 2);
    if (const qrdr::Node* v = list_key(block, "friction")) {
        raw_into(v, c->friction, 3);
        // Holds the second value below a positive first one: 100 and 120 become 100 and 90.
        if (c->friction[1] > c->friction[0]) c->friction[1] = static_cast<float>(0.9 * c->friction[0]);
    }
    if (const qrdr::Node* v = list_key(block, "stopping")) c->stopping = raw(v, 1);
    if (const qrdr::Node* v = list_key(block, "quicksand_slowdown")) c->quicksand_slowdown = raw(v, 1);
    if (const qrdr::Node* v = list_key(block, "lava_slowdown")) c->lava_slowdown = raw(v, 1);
    if (const qrdr::Node* v = list_key(block, "turns")) raw_into(v, c->turns, 2);
    if (const qrdr::Node* v = list_key(block, "turn_damping")) c->turn_damping = raw(v, 1);
    if (const qrdr::Node* v = list_key(block, "rate_damping")) raw_into(v, c->rate_damping, 2);
    if (const qrdr::Node* v = list_key(block, "a_damping")) c->a_damping = raw(v, 1);
    if (const qrdr::Node* v = list_key(block, "mass")) c->mass = raw(v, 1);
    // Derived after the key has been read, so it matches a mass from the block as well as the
    // default. Code that changes the mass later must refresh it.
    c->inverse_mass = 1.0f / c->mass;
    if (const qrdr::Node* v = list_key(block, "gun_pitch")) {
        c->gun_pitch_min = raw(v, 1);
        c->gun_pitch_max = raw(v, 2);
    }
    // The pitch limits are angles in radians, turned into sines and cosines once here so that
    // `TurretLimits` can test and clamp without trigonometry. This has to follow the `gun_pitch`
    // read.
    c->limits.sin_min = std::sin(c->gun_pitch_min);
    c->limits.cos_min = std::cos(c->gun_pitch_min);
    c->limits.sin_max = std::sin(c->gun_pitch_max);
    c->limits.cos_max = std::cos(c->gun_pitch_max);
    if (const qrdr::Node* v = list_key(block, "mode")) {
        // Only the first two letters count, in lower case: `tr` and `track` both select TRACK. A
        // text that is too short or matches no prefix leaves the mode as it was; TRACK is the
        // default only when the key is absent.
        if (const char* t = text_at(v, 1); t != nullptr && std::strlen(t) >= 2) {
            struct Mode {
                const char* prefix;
                std::int32_t mode;
            };
            static constexpr Mode kModes[] = {{"am", kModeAmphib}, {"ba", kModeBasic}, {"fl", kModeFly},
                                              {"ho", kModeHover},  {"su", kModeSub},   {"tr", kModeTrack}};
            for (const Mode& m : kModes) {
                if (std::strncmp(t, m.prefix, 2) == 0) c->mode = m.mode;
            }
        }
    } else {
        c->mode = kModeTrack;
    }
    // The three keys share one array, so if a block has several, the last in this order wins:
    // `sub_wave` over `hover_wave` over `amphib_wave`.
    for (const char* key : {"amphib_wave", "hover_wave", "sub_wave"}) {
        if (const qrdr::Node* v = list_key(block, key)) raw_into(v, c->wave, 7);
    }
    if (const qrdr::Node* v = list_key(block, "mode_alt")) {
        float f = 0;
        // Unlike the raw reads around it, this goes through `node_float`, and a failed read keeps
        // the default of 2.
        if (qrdr::node_float(item(v, 1), &f)) c->mode_alt = f;
    }
    // The sign is dropped, so -0.5 and 0.5 mean the same. The third values of `chas_pitch` and
    // `chas_roll` are treated alike.
    if (const qrdr::Node* v = list_key(block, "chas_smooth")) c->chas_smooth = std::fabs(raw(v, 1));
    if (const qrdr::Node* v = list_key(block, "chas_pitch")) {
        raw_into(v, c->chas_pitch, 3);
        c->chas_pitch[2] = std::fabs(c->chas_pitch[2]);
    }
    if (const qrdr::Node* v = list_key(block, "chas_roll")) {
        raw_into(v, c->chas_roll, 3);
        c->chas_roll[2] = std::fabs(c->chas_roll[2]);
    } else if (switches().small_fixes != 0) {
        c->chas_roll[0] = c->chas_roll[1] = c->chas_roll[2] = 0;
    } else {
        c->chas_pitch[0] = c->chas_pitch[1] = c->chas_pitch[2] = 0;
    }
    if (const qrdr::Node* v = list_key(block, "collision_d")) raw_into(v, c->collision_d, 2);

    // Leaves before the lookup, so a caller that wants no destroy animation causes no report about
    // a missing one.
    if (destroy == DestroyAnimation::none) return nullptr;
    qeff::AnimEntry* anim = h->anim_by_name(name);
    // The second name is a fallback, tried only when the first has no animation. If both fail, the
    // report is made and null is returned, which callers must expect.
    if (anim == nullptr) anim = h->anim_by_name(second);
    if (anim == nullptr)
        report(512, kLineNoDestroyAnim, "No destroy animation for (%s) or (%s)", name, second);
    return anim;
}

}  // namespace korv3
