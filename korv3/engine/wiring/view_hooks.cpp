/*
 * Answers the camera's hook calls from the live scene, the followed vehicle and the wired engine.
 * One hook object does this; install_view_hooks hands it to the camera and fills the callbacks of
 * the mech and controls tables, while one shared engine pointer leads to the facade. A ground
 * query fills a shared record that the ground pick and the zone step read afterwards, so the query
 * has to come first. Entering and leaving a view form a pair through a remembered vehicle, which
 * decides whether leaving undoes what entering did.
 */
#include "korv3/engine/wiring/view_hooks.h"

#include <algorithm>
#include <cstring>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qclass/world.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/view.h"
#include "draxel/qreader/lookup.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/camera/view_hooks.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/entities/entity_queries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/engine/mission/mission_world.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_heat.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/options/detail_options.h"
#include "korv3/veh_basic/camera_mode.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/weapon/weapon_file.h"

namespace korv3 {

namespace {

// Borrowed, not owned, and set by install_view_hooks alone. Null means nothing is wired, so code
// that calls through it tests it first.
GameEngine* g_engine = nullptr;

// The horizontal field of view of a camera whose class data is missing: 60
// degrees in radians.
constexpr float kDefaultFov = 1.0471976f;
// A mech's motion state once it is dead.
constexpr std::uint32_t kDeadMotionState = 10;
// The zone id that ends a zone list.
constexpr std::uint8_t kNoZone = 255;
// The camera modes scale their view offset by this.
constexpr float kViewOffsetFactor = 0.15f;
// The player's mech's motion state while the view is away from it.
constexpr std::uint32_t kUnviewedMotionState = 14;

// Null stands for a missing engine, a missing vehicle or an unfilled hud_of entry alike, so
// callers need to test just the result.
Hud* hud_for(VehicleRecord* vehicle) {
    if (g_engine == nullptr || vehicle == nullptr || !g_engine->hud_entries.hud_of) return nullptr;
    return g_engine->hud_entries.hud_of(vehicle);
}

// A vehicle with its mech data shows (1) or puts away (0) its HUD, made on
// first use.
void show_vehicle_hud(VehicleRecord* vehicle, std::int32_t flag) {
    // These tests come before hud_for, so for a vehicle without mech data no HUD is even asked
    // for.
    if (vehicle == nullptr || vehicle->data == nullptr || g_engine == nullptr || !g_engine->hud_entries.show)
        return;
    if (Hud* hud = hud_for(vehicle)) g_engine->hud_entries.show(hud, flag);
}

// The hooks receive vehicles as untyped pointers, which mech_entity turns into a record. Null here
// means either no record or a record without a torso, and the torso hooks treat both the same way.
Torso* torso_of(void* mech) {
    VehicleRecord* vehicle = mech_entity(mech);
    return vehicle != nullptr ? vehicle->torso : nullptr;
}

MechControls* controls_of(void* entity) {
    VehicleRecord* vehicle = mech_entity(entity);
    return vehicle != nullptr ? vehicle->controls : nullptr;
}

// The view hooks the camera holds while a facade is alive: the scene, the
// ground under the camera and its zones, the world's fog, the camera modes of
// the followed vehicle and the followed mech's torso. The slots it does not
// carry out keep their reporting default.
class ProgramViewHooks final : public ViewHooks {
public:
    // With no engine wired the call is answered with 0 and nothing is reported.
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        return g_engine != nullptr ? g_engine->unported(name, args) : 0;
    }

    void* same_object(void* object) override { return object; }

    std::int32_t camera_set_translate(qcls::Node* camera, float x, float y, float z) override {
        return qcls::camera_set_translate(camera, x, y, z);
    }
    std::int32_t camera_set_rotate(qcls::Node* camera, float x, float y, float z) override {
        return qcls::camera_set_rotate(camera, x, y, z);
    }
    std::int32_t camera_translate(qcls::Node* camera, float x, float y, float z) override {
        return qcls::camera_translate(camera, x, y, z);
    }
    // A null node is ignored: it does not clear the follow node, so the one set earlier stays.
    void camera_set_horizon(qcls::Node* camera, qcls::Node* node) override {
        // The scene keeps a camera's follow node at the camera's place as it draws.
        if (node != nullptr) (void)qcls::camera_set_follow(camera, node);
    }
    qcls::Node* find_node(std::int32_t list, const char* name) override {
        return qcls::list_find(list, name);
    }
    // Reads the first byte of the class data whatever the node's class is, so what the bits mean
    // depends on the class the caller knows the node to have.
    std::uint8_t node_flags(qcls::Node* node) override {
        if (node == nullptr || node->class_data == nullptr) return 0;
        return *static_cast<const std::uint8_t*>(node->class_data);
    }
    // Only an object3d's class data caches a translation (the place row of
    // its node-to-world matrix); any other node answers the zero point.
    float* node_position_pointer(qcls::Node* node) override {
        // The answer is a writable pointer, so the shared point is cleared on each call. Otherwise
        // a value written through an earlier answer would come back as the place of a node that
        // has none.
        static float zero[3];
        zero[0] = zero[1] = zero[2] = 0.0f;
        if (!qcls::is_object3d(node)) return zero;
        // This points into the node's own cached matrix: it is not a copy, nothing is recomputed
        // here, and it is good only while the node's class data lives.
        return qcls::object3d_data(node)->cached.m[3];
    }
    void node_virirod_matrix(qcls::Node* node) override {
        if (node == nullptr) return;
        qmath::Matrix43 frame;
        // The build starts from identity in a frame of its own, so the caller's current matrix is
        // back after the pop. The frame is a local, so a return added between push and pop would
        // leave the stack a level too deep with its storage gone.
        qmath::matrix_push(&frame);
        qmath::matrix_identity();
        (void)gwNodeBuildNodeToAncestorMatrix(node, 1);
        qmath::matrix_pop();
    }
    void node_world_position(qcls::Node* node, float* point) override {
        if (node != nullptr && point != nullptr) (void)qcls::node_world_position(node, point);
    }
    // A node may have several parents; the first is answered and the others are ignored. The count
    // is tested as well as the array, so an empty array is not read.
    qcls::Node* first_parent(qcls::Node* node) override {
        return node != nullptr && node->parent_count > 0 && node->parents != nullptr ? node->parents[0]
                                                                                     : nullptr;
    }
    void remove_child(qcls::Node* parent, qcls::Node* child) override {
        if (parent != nullptr) (void)qcls::node_remove_child(parent, child);
    }
    void add_child(qcls::Node* parent, qcls::Node* child) override {
        if (parent != nullptr) (void)qcls::node_add_child(parent, child);
    }
    // Looked up afresh on each call, so a change of camera takes effect at once. The segment test,
    // the ground query, the fog setters and the point list test all start from this world and skip
    // their work when it is null.
    qcls::Node* camera_world() override {
        const qcls::CameraData* view = active_camera_view();
        return view != nullptr ? view->world : nullptr;
    }
    std::int32_t set_node_intersects(qcls::Node* node, std::int32_t on) override {
        return qcls::node_set_intersect(node, on);
    }

    // The switch lives in the shared shade request and not in this object, so it stays as set
    // after the call, until something writes it again.
    void set_shade_active(std::int32_t value) override { shade_request().first_hit = value; }
    std::int32_t segment_test(const float* from, const float* to, std::uint8_t* count) override {
        qcls::Node* world = camera_world();
        // With nothing to test the answer is 1 and the count 0. The count is written on this path
        // too, so a caller that reads it does not find an old value.
        if (world == nullptr || from == nullptr || to == nullptr) {
            if (count != nullptr) *count = 0;
            return 1;
        }
        qcls::DiResults found;
        const int answer = qcls::di_segment(world, from, to, &found);
        if (count != nullptr) *count = found.count;
        return answer;
    }
    float* mission_fog(std::int32_t underwater) override { return mission_fog_record(underwater != 0); }
    void set_camera_mode_option(std::int32_t mode) override { set_camera_mode(mode); }
    qrdr::Node* mech_definition_root(std::int32_t mech) override {
        return g_engine != nullptr ? g_engine->mech_definition_record(mech) : nullptr;
    }

    qrdr::Node* find_value(qrdr::Node* node, const char* key) override {
        return node != nullptr ? qrdr::find_value(node, key) : nullptr;
    }
    // A null node answers 0 and leaves the output untouched, so a default the caller put there
    // beforehand survives. The vector reader below does the same.
    std::int32_t get_float(qrdr::Node* node, const char* key, float* out) override {
        return node != nullptr && qrdr::get_float(node, key, out) ? 1 : 0;
    }
    std::int32_t get_vec3(qrdr::Node* node, const char* key, float* out) override {
        return node != nullptr && qrdr::get_vec3(node, key, out) ? 1 : 0;
    }

    // False means there is no camera at all. A camera node without camera class data still answers
    // true, with the 60 degree default, so a true answer does not prove the value came from a
    // view.
    bool camera_fov(float* out) override {
        const CameraControl* control = camera_control();
        if (control == nullptr || control->camera == nullptr) return false;
        const qcls::Node* camera = control->camera;
        const bool has_view = camera->class_type == qcls::kClassCamera && camera->class_data != nullptr;
        if (out != nullptr)
            *out = has_view ? static_cast<const qcls::CameraData*>(camera->class_data)->fov[0] : kDefaultFov;
        return true;
    }

    bool ground_query(float x, float y, float z) override {
        // The record is emptied before the world is looked up. Without a world it therefore holds
        // no surfaces, and apply_ground_zones refuses any index instead of using zones from an
        // earlier place.
        ground_ = LocateResults{};
        qcls::Node* world = camera_world();
        if (world == nullptr) return true;
        qcls::DiResults found;
        const int answer = qcls::di_point(world, x, y, z, &found);
        // Each surface's zone list is the zone of the node it lies in.
        const std::int32_t count = std::min<std::int32_t>(found.count, kLocateResults);
        // The count was cut to kLocateResults, so the writes stay inside the record's arrays;
        // surfaces found beyond that number are dropped.
        for (std::int32_t i = 0; i < count; ++i) {
            const qcls::DiHit& hit = found.hits[i];
            ground_.heights[i] = hit.point[1];
            const std::uint8_t zone = hit.node != nullptr ? hit.node->zone_id : kNoZone;
            // Byte 0 tells whether a zone follows and byte 1 is that zone. Zone 7 gives 1, 7, 255,
            // 255; a hit without a node, or one whose zone is 255, gives 0, 255, 255, 255.
            const std::uint8_t list[4] = {static_cast<std::uint8_t>(zone == kNoZone ? 0 : 1), zone, kNoZone,
                                          kNoZone};
            std::memcpy(ground_.zones[i], list, 4);
        }
        ground_.count = count;
        return answer != 0;
    }
    float pick_ground(float height, float reach, std::int32_t* index, std::int32_t flag, std::int32_t* second,
                      float* value) override {
        std::int32_t index_kept = 0, second_kept = 0;
        float value_kept = 0.0f;
        return pick_by_distance(ground_, height, reach, index != nullptr ? *index : index_kept,
                                static_cast<std::uint8_t>(flag), second != nullptr ? *second : second_kept,
                                value != nullptr ? *value : value_kept);
    }
    bool ground_pick_flag() override { return true; }

    void apply_ground_zones(qcls::Node* camera, std::int32_t index, void* object) override {
        // The index has to belong to the latest ground query, since the next query overwrites the
        // record. A negative index, or one at or past the count, changes nothing.
        if (index < 0 || index >= ground_.count) return;
        const std::uint8_t* zones = ground_.zones[index];
        if (camera == nullptr || camera->class_type != qcls::kClassCamera || camera->class_data == nullptr)
            return;
        (void)qcls::camera_set_zones(camera, zones);
        // From here on the zones are read back from the camera's view and not from the ground
        // record, so the zone test, the vehicle and the animations all get the list the camera
        // really holds.
        const auto* view = static_cast<const qcls::CameraData*>(camera->class_data);
        qmod::ZoneList& state = qmod::zone_test_state().current;
        std::memcpy(&state, view->zones, 4);
        // An object without a vehicle record is no reason to stop: the camera, the zone test and
        // the animations still get the list.
        if (VehicleRecord* vehicle = mech_entity(object)) {
            std::memcpy(&vehicle->zones, view->zones, 4);
            // The root node takes a single zone, not a list, so it gets byte 1: with 1, 7, 255,
            // 255 in the view it is put in zone 7.
            if (vehicle->root != nullptr) (void)qcls::node_set_zone(vehicle->root, view->zones[1]);
        }
        qeff::anim_set_zones(view->zones);
    }

    void set_fog_range(float near_range, float far_range) override {
        // Without a camera world the request is dropped, not kept for later, so fog has to be set
        // again once there is a world. The colour and altitude setters work the same way.
        if (qcls::Node* world = camera_world()) qcls::world_set_fog_range(world, near_range, far_range);
    }
    void set_fog_color(float red, float green, float blue) override {
        if (qcls::Node* world = camera_world()) qcls::world_set_fog_color(world, red, green, blue);
    }
    void set_fog_altitude(float bottom, float top) override {
        if (qcls::Node* world = camera_world()) qcls::world_set_fog_altitude(world, bottom, top);
    }

    bool has_weather() override { return weather_overlay_flags() != nullptr; }
    std::int32_t weather_flags() override {
        const std::uint32_t* flags = weather_overlay_flags();
        return flags != nullptr ? static_cast<std::int32_t>(*flags) : 0;
    }
    void* hide_weather(std::uint32_t, std::uint32_t, std::uint32_t) override {
        return weather_overlay_show(false);
    }
    void* show_weather(std::uint32_t, std::uint32_t, std::uint32_t) override {
        return weather_overlay_show(true);
    }

    // The followed vehicle's camera kept out of the scenery.
    float camera_clearance(float* camera, const float* target, const float* reference) override {
        return camera_avoid_scenery(followed_vehicle(), camera, target, reference);
    }
    void test_points(float* points, std::int32_t count, qcls::DiResults* results) override {
        // When the world or either array is missing nothing is written, so the results keep
        // whatever the caller had in them.
        if (qcls::Node* world = camera_world(); world != nullptr && points != nullptr && results != nullptr)
            qcls::di_test_point_list(world, points, count, results);
    }
    float* entity_world_position(void* entity) override {
        // One buffer serves all entities. The next call may overwrite it, so a caller that needs
        // two positions at once has to copy the first.
        static float point[3];
        if (qcls::Node* node = entity_object_node(entity)) (void)qcls::node_world_position(node, point);
        return point;
    }

    // The camera's own vehicle offers only its own list; any other vehicle
    // the camera points at only the shared vehicle modes.
    CameraMode* camera_mode(void* vehicle, std::int32_t id) override {
        // The two lists do not back each other up: the own vehicle without a lookup or a matching
        // mode gets null, not a shared mode. A null vehicle falls through to the shared list.
        if (vehicle != nullptr && vehicle == camera_own_vehicle()) {
            const CameraModeLookup own = camera_mode_lookup();
            return own != nullptr ? own(vehicle, id) : nullptr;
        }
        return CameraModes::find(&vehicle_camera_modes(), id);
    }

    // The camera takes up a vehicle: its own vehicle is remembered; the
    // player's mech comes back from its unviewed state, and a vehicle with
    // mech data shows its HUD.
    void enter_view(void* vehicle) override {
        // Entering any other vehicle, or null, also forgets the one remembered before, so a later
        // leave of that one takes the overlay path in leave_view.
        remembered_ = vehicle != nullptr && vehicle == camera_own_vehicle() ? vehicle : nullptr;
        if (remembered_ == nullptr) return;
        VehicleRecord* mech = mech_entity(vehicle);
        if (mech != nullptr && mech == mech_player_refs().mech) {
            // Undoes the exchange leave_view made: with state 14 and 3 kept aside, the mech goes
            // back to 3 and 14 is kept aside. In any other state there is nothing to bring back
            // and both values stay.
            if (mech->motion_state == kUnviewedMotionState) {
                mech->motion_state = mech->motion_state_before;
                mech->motion_state_before = kUnviewedMotionState;
            }
            mech->shown = 1;
        }
        show_vehicle_hud(mech, 1);
    }
    // The camera leaves a vehicle: any but the remembered one only switches
    // the stealth overlay; the remembered one is forgotten, the player's mech
    // takes its unviewed state and, while the camera still follows it, its
    // HUD is put away.
    void leave_view(void* vehicle, std::uint32_t first, std::uint32_t second) override {
        if (vehicle != remembered_) {
            // The entry is empty while no vehicle unit has filled it, and then leaving such a
            // vehicle does nothing.
            if (ViewCalls& calls = view_calls(); calls.stealth_overlay != nullptr)
                (void)calls.stealth_overlay(vehicle, static_cast<std::int32_t>(first),
                                            static_cast<std::int32_t>(second));
            return;
        }
        // Forgetting comes before the record is looked up, so it happens for a vehicle without a
        // record too. It also sends a second leave of the same vehicle down the overlay path,
        // which keeps 14 from being saved over the real motion state.
        remembered_ = nullptr;
        VehicleRecord* mech = mech_entity(vehicle);
        if (mech == nullptr) return;
        if (mech == mech_player_refs().mech) {
            // The order matters: the present state is kept aside before 14 replaces it, or
            // enter_view would have nothing to return to. State 3 becomes 14 with 3 kept aside.
            mech->motion_state_before = mech->motion_state;
            mech->motion_state = kUnviewedMotionState;
        }
        const CameraControl* control = camera_control();
        if (control != nullptr && control->followed == vehicle) show_vehicle_hud(mech, 0);
    }

    bool mech_dead(void* mech) override {
        const VehicleRecord* vehicle = mech_entity(mech);
        return vehicle != nullptr && vehicle->motion_state == kDeadMotionState;
    }

    // The torso's aim as its twist and pitch angles.
    void* torso_aim(void* mech) override {
        static float aim[2];
        if (const Torso* torso = torso_of(mech)) {
            aim[0] = torso->yaw;
            aim[1] = torso->pitch;
        }
        return aim;
    }
    void set_view_word(void* mech, std::int32_t value) override {
        // The korv3 qualifier is needed because this member hides the namespace function of the
        // same name. Without it the call would find this member again and recurse without end.
        korv3::set_view_word(mech_entity(mech), value);
    }
    // Bit 0 of the hook bits is the view's mark on the mech.
    std::int32_t set_mech_flag(void* mech, std::int32_t flag) override {
        VehicleRecord* vehicle = mech_entity(mech);
        if (vehicle == nullptr) return 0;
        // Any nonzero flag sets bit 0 and the other bits are kept. Bits of 6 become 7 with a flag
        // of 5, and 6 again with a flag of 0. The answer is the whole word, not just the bit.
        vehicle->hook_bits = flag != 0 ? vehicle->hook_bits | 1u : vehicle->hook_bits & ~1u;
        return static_cast<std::int32_t>(vehicle->hook_bits);
    }
    // The twist and pitch the controls give the torso, none while the torso
    // stands at a limit.
    float torso_twist_rate(void* mech) override {
        const Torso* torso = torso_of(mech);
        // The comparison is exact, so it holds only when the angle sits on the limit value itself;
        // an angle just short of it still answers the input. The twist limit is the same on both
        // sides, and at a limit the answer is 0 for input in either direction.
        if (torso == nullptr || torso->yaw == torso->yaw_limit || torso->yaw == -torso->yaw_limit)
            return 0.0f;
        return torso->yaw_input;
    }
    float torso_pitch_rate(void* mech) override {
        const Torso* torso = torso_of(mech);
        // Pitch has a separate limit for each direction, so neither is the negation of the other
        // as with twist.
        if (torso == nullptr || torso->pitch == torso->pitch_down || torso->pitch == torso->pitch_up)
            return 0.0f;
        return torso->pitch_input;
    }
    void torso_reset(void* mech, std::int32_t flag) override {
        if (Torso* torso = torso_of(mech)) torso->reset(flag != 0);
    }
    void set_torso_lock(void* mech, std::int32_t flag) override {
        if (Torso* torso = torso_of(mech)) torso->lock = flag != 0 ? 1 : 0;
    }
    void center_torso(void* mech, std::int32_t value) override {
        VehicleRecord* vehicle = mech_entity(mech);
        if (vehicle != nullptr && vehicle->torso != nullptr) vehicle->torso->centre(value);
    }

    // The torso's mode setter stops and forgets a motor sound the torso holds.
    void set_torso_state(void* mech, std::int32_t value) override {
        VehicleRecord* vehicle = mech_entity(mech);
        if (vehicle == nullptr || vehicle->torso == nullptr) return;
        // While the heat override bit is set, the held-forward mode replaces whatever was asked
        // for. The requested value is not kept, so it has to be set again after the bit clears.
        vehicle->torso->set_mode((vehicle->heat_state & kHeatOverride) != 0 ? kTorsoHeldForward : value);
    }
    std::int32_t controls_flags(void* entity) override {
        const MechControls* controls = controls_of(entity);
        return controls != nullptr ? static_cast<std::int32_t>(controls->device_flags) : 0;
    }
    std::int32_t controls_mode(void* entity) override {
        // A missing control set answers 0, which a caller cannot tell from controls whose mode is
        // 0.
        const MechControls* controls = controls_of(entity);
        return controls != nullptr ? static_cast<std::int32_t>(controls->mode) : 0;
    }
    void set_controls_mode(void* entity, std::int32_t mode) override {
        if (MechControls* controls = controls_of(entity))
            controls->set_mode(static_cast<std::uint32_t>(mode));
    }

    std::uint32_t option_word() override { return options_block().view_mode; }

    void* set_animation_view(std::int32_t value) override {
        qeff::AnimTable& table = qeff::anim_table();
        table.view_word = value;
        return &table;
    }
    bool view_offset_enabled(const float*, const float*) override { return true; }
    float view_offset_factor() override { return kViewOffsetFactor; }
    void* followed_vehicle() override {
        const CameraControl* control = camera_control();
        return control != nullptr ? control->followed : nullptr;
    }
    bool has_hud(void* vehicle) override {
        VehicleRecord* mech = mech_entity(vehicle);
        // This asks through the same hud_of entry that showing uses, and the data test before it
        // keeps vehicles without mech data from reaching that entry.
        return mech != nullptr && mech->data != nullptr && hud_for(mech) != nullptr;
    }
    void refresh_hud_weapons(std::int32_t flag) override {
        const CameraControl* control = camera_control();
        if (flag == 0 || control == nullptr || control->followed == nullptr || g_engine == nullptr ||
            !g_engine->hud_entries.refresh_weapons)
            return;
        // Something has to be followed, but the HUD refreshed is that of the camera's own vehicle,
        // which need not be the followed one.
        if (Hud* hud = hud_for(mech_entity(camera_own_vehicle()))) g_engine->hud_entries.refresh_weapons(hud);
    }
    std::int32_t camera_lock(void*, std::uint32_t, std::uint32_t) override { return 0; }
    bool camera_lock_test(std::int32_t) override { return false; }

private:
    // Bound to the function's static record, so outside readers see exactly what the ground query
    // wrote. A function static is built on first use, which makes it ready while the global hook
    // object below is being constructed.
    LocateResults& ground_ = view_ground_record();
    // The camera's own vehicle from its entering the view to its leaving it.
    void* remembered_ = nullptr;
};

// One object serves the whole run. Installing and removing only pass or withdraw its address, so
// its members carry over from one engine to the next.
ProgramViewHooks g_view_hooks;

void camera_changed() {
    if (g_engine != nullptr) g_engine->camera_mode_to_old();
}

VehicleRecord* own_vehicle() {
    // The cast checks nothing, so whatever is kept as the camera's own vehicle has to be a
    // VehicleRecord.
    return static_cast<VehicleRecord*>(camera_own_vehicle());
}

}  // namespace

ViewCalls& view_calls() {
    // install_view_hooks does not touch this table, so whoever fills the entry also has to empty
    // it.
    static ViewCalls calls;
    return calls;
}

LocateResults& view_ground_record() {
    static LocateResults record;
    return record;
}

void camera_leave_centred(VehicleRecord* vehicle) {
    camera_on_centre(vehicle);
}

void camera_leave(VehicleRecord* vehicle) {
    camera_on_detach(vehicle);
}

std::int32_t camera_look() {
    const CameraControl* control = camera_control();
    return control != nullptr && control->mode != nullptr ? control->mode->look : 0;
}

bool options_bit7() {
    return kv2_jump_jets() != 0;
}

// The controls know a camera by its type: 1 for the cockpit's, the one a
// first-person view comes from, 0 for every other.
std::int32_t current_camera_kind() {
    const CameraControl* control = camera_control();
    // -1 keeps the lack of a mode apart from 0, which means a mode other than the cockpit's.
    if (control == nullptr || control->mode == nullptr) return -1;
    return control->mode->kind == CameraKind::kCockpit ? 1 : 0;
}

CameraMode* vehicle_camera_mode(VehicleRecord* vehicle, std::int32_t id) {
    // Unlike the camera_mode hook, this does not ask whether the vehicle is the camera's own, and
    // it does not turn to the shared vehicle modes.
    const CameraModeLookup own = camera_mode_lookup();
    return vehicle != nullptr && own != nullptr ? own(vehicle, id) : nullptr;
}

namespace {

// The controls write the cockpit mode's zoom: the value of the vehicle's
// mode of that id.
float* vehicle_mode_zoom(VehicleRecord* vehicle, std::int32_t id) {
    CameraMode* mode = vehicle_camera_mode(vehicle, id);
    // The address of the mode's own field is handed out, so a write through it changes the mode
    // directly. It is good only as long as the mode exists.
    return mode != nullptr ? &mode->zoom : nullptr;
}

}  // namespace

void install_view_hooks(GameEngine* engine) {
    // The pointer is set before the hooks and callbacks are handed out, so the first call through
    // them already finds the engine.
    g_engine = engine;
    // One flag decides each entry below, so removal empties what installation filled. An entry
    // added here needs both branches, or it would stay callable after the engine is unwired.
    // wire_engine runs this after wire_game and, when wiring, before fill_default_calls, which
    // fills only entries still empty.
    const bool on = engine != nullptr;
    set_view_hooks(on ? &g_view_hooks : nullptr);
    camera_changed_call() = on ? &camera_changed : nullptr;
    mech_callback_table().fall_start = on ? &camera_leave_centred : nullptr;
    mech_callback_table().get_up_done = on ? &camera_leave : nullptr;
    ControlsCallbacks& controls = controls_callbacks();
    controls.view_index = on ? &camera_look : nullptr;
    controls.jump_jets_available = on ? &options_bit7 : nullptr;
    controls.player_vehicle = on ? &own_vehicle : nullptr;
    controls.camera_kind = on ? &current_camera_kind : nullptr;
    controls.cockpit_zoom = on ? &vehicle_mode_zoom : nullptr;
}

GameEngine* view_hooks_engine() {
    return g_engine;
}

}  // namespace korv3
