/*
 * Connects the camera to the scene graph, the world and the followed vehicle through one ViewHooks
 * object, and answers the mech and controls modules' camera questions through call-table entries.
 * install_view_hooks stores the engine and sets or clears all these connections together. A ground
 * query leaves its hits in a shared record, from which apply_ground_zones later takes one by
 * index, so the query has to come first. Camera changes travel the other way, through
 * camera_changed to the engine.
 */
#include "korv3/engine/view_hooks.h"

#include <algorithm>
#include <cstring>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qclass/world.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qmodel/view.h"
#include "draxel/qreader/lookup.h"
#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/camera/view_hooks.h"
#include "korv3/engine/call_tables.h"
#include "korv3/engine/game_engine.h"
#include "korv3/engine/vehicle_life.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/options/detail_options.h"
#include "korv3/veh_basic/camera_mode.h"
#include "korv3/veh_basic/veh_basic.h"

namespace korv3 {

namespace {

// Borrowed, not owned: install_view_hooks sets it and nothing here deletes it. It is null while
// nothing is installed, so the code that calls through it tests it first.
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

// The view hooks the camera holds while a facade is alive: the scene, the
// ground under the camera and its zones, the world's fog, the camera modes of
// the followed vehicle and the followed mech's torso. The slots it does not
// carry out keep their reporting default.
class ProgramViewHooks final : public ViewHooks {
public:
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
    qcls::Node* find_node(std::int32_t list, const char* name) override {
        return qcls::list_find(list, name);
    }
    void node_world_position(qcls::Node* node, float* point) override {
        // With a null node the point is not written, so the caller's earlier values stay in it.
        if (node != nullptr && point != nullptr) (void)qcls::node_world_position(node, point);
    }
    qcls::Node* first_parent(qcls::Node* node) override {
        // Both the count and the array are checked before element 0 is read; a node without
        // parents gives null.
        return node != nullptr && node->parent_count > 0 && node->parents != nullptr ? node->parents[0]
                                                                                     : nullptr;
    }
    void remove_child(qcls::Node* parent, qcls::Node* child) override {
        if (parent != nullptr) (void)qcls::node_remove_child(parent, child);
    }
    void add_child(qcls::Node* parent, qcls::Node* child) override {
        if (parent != nullptr) (void)qcls::node_add_child(parent, child);
    }
    // The world of the active camera view. The ground query and the fog setters below all go
    // through it, so without an active view they have no world to act on.
    qcls::Node* camera_world() override {
        const qcls::CameraData* view = active_camera_view();
        return view != nullptr ? view->world : nullptr;
    }
    std::int32_t set_node_intersects(qcls::Node* node, std::int32_t on) override {
        return qcls::node_set_intersect(node, on);
    }

    qrdr::Node* find_value(qrdr::Node* node, const char* key) override {
        return node != nullptr ? qrdr::find_value(node, key) : nullptr;
    }
    std::int32_t get_float(qrdr::Node* node, const char* key, float* out) override {
        // A missing node is treated like a missing key: the answer is 0 and out is not written.
        return node != nullptr && qrdr::get_float(node, key, out) ? 1 : 0;
    }
    std::int32_t get_vec3(qrdr::Node* node, const char* key, float* out) override {
        return node != nullptr && qrdr::get_vec3(node, key, out) ? 1 : 0;
    }

    bool camera_fov(float* out) override {
        const CameraControl* control = camera_control();
        if (control == nullptr || control->camera == nullptr) return false;
        const qcls::Node* camera = control->camera;
        // The class type is checked before class_data is cast, since the data has the camera
        // layout only on a camera node.
        const bool has_view = camera->class_type == qcls::kClassCamera && camera->class_data != nullptr;
        // The return value tells only whether there is a camera. One without usable class data
        // still answers true, with the 60 degree default (60 * pi / 180 = 1.0472), and a null out
        // simply asks whether a camera exists.
        if (out != nullptr)
            *out = has_view ? static_cast<const qcls::CameraData*>(camera->class_data)->fov[0] : kDefaultFov;
        return true;
    }

    bool ground_query(float x, float y, float z) override {
        // Reset before anything else, so that hits of the previous query cannot be mistaken for
        // this one's, even on the early return below.
        ground_ = LocateResults{};
        qcls::Node* world = camera_world();
        // True does not promise a hit: without a world the answer is true although no surface was
        // looked up.
        if (world == nullptr) return true;
        qcls::DiResults found;
        const int answer = qcls::di_point(world, x, y, z, &found);
        // Each surface's zone list is the zone of the node it lies in.
        const std::int32_t count = std::min<std::int32_t>(found.count, kLocateResults);
        // The count is capped at kLocateResults, the number of entries the record is filled up to;
        // hits beyond that are dropped.
        for (std::int32_t i = 0; i < count; ++i) {
            const qcls::DiHit& hit = found.hits[i];
            ground_.heights[i] = hit.point[1];
            const std::uint8_t zone = hit.node != nullptr ? hit.node->zone_id : kNoZone;
            // The first byte is the number of zones, the rest are ids ending in 255. A hit in zone
            // 7 gives {1, 7, 255, 255}; a hit without a node, or in a node with id 255, gives {0,
            // 255, 255, 255}.
            const std::uint8_t list[4] = {static_cast<std::uint8_t>(zone == kNoZone ? 0 : 1), zone, kNoZone,
                                          kNoZone};
            std::memcpy(ground_.zones[i], list, 4);
        }
        // Stores the capped count, which apply_ground_zones uses as the limit for its index.
        ground_.count = count;
        return answer != 0;
    }
    bool ground_pick_flag() override { return true; }

    void apply_ground_zones(qcls::Node* camera, std::int32_t index, void* object) override {
        // The index refers to the latest ground_query, so one kept from an earlier query may name
        // another surface or fall outside the range.
        if (index < 0 || index >= ground_.count) return;
        const std::uint8_t* zones = ground_.zones[index];
        if (camera == nullptr || camera->class_type != qcls::kClassCamera || camera->class_data == nullptr)
            return;
        (void)qcls::camera_set_zones(camera, zones);
        // From here on the list is read back from the camera's data after camera_set_zones, so the
        // zone test, the vehicle and the animations all take the list the camera holds.
        const auto* view = static_cast<const qcls::CameraData*>(camera->class_data);
        qmod::ZoneList& state = qmod::zone_test_state().current;
        std::memcpy(&state, view->zones, 4);
        // An object that is not a mech skips this block, but the zone test state and the
        // animations are still updated.
        if (VehicleRecord* vehicle = mech_entity(object)) {
            std::memcpy(&vehicle->zones, view->zones, 4);
            // Byte 0 is the count, so zones[1] is the first zone id: {1, 7, 255, 255} puts the
            // root node in zone 7.
            if (vehicle->root != nullptr) (void)qcls::node_set_zone(vehicle->root, view->zones[1]);
        }
        qeff::anim_set_zones(view->zones);
    }

    void set_fog_range(float near_range, float far_range) override {
        if (qcls::Node* world = camera_world()) qcls::world_set_fog_range(world, near_range, far_range);
    }
    void set_fog_color(float red, float green, float blue) override {
        if (qcls::Node* world = camera_world()) qcls::world_set_fog_color(world, red, green, blue);
    }
    void set_fog_altitude(float bottom, float top) override {
        if (qcls::Node* world = camera_world()) qcls::world_set_fog_altitude(world, bottom, top);
    }

    // The camera's own vehicle offers only its own list; any other vehicle
    // the camera points at only the shared vehicle modes.
    CameraMode* camera_mode(void* vehicle, std::int32_t id) override {
        // Without the null test, a null vehicle would match a null own vehicle and be sent to the
        // own lookup; as written it gets the shared modes.
        if (vehicle != nullptr && vehicle == camera_own_vehicle()) {
            const CameraModeLookup own = camera_mode_lookup();
            return own != nullptr ? own(vehicle, id) : nullptr;
        }
        return CameraModes::find(&vehicle_camera_modes(), id);
    }

    bool mech_dead(void* mech) override {
        const VehicleRecord* vehicle = mech_entity(mech);
        // An object that mech_entity does not accept counts as not dead.
        return vehicle != nullptr && vehicle->motion_state == kDeadMotionState;
    }

    void center_torso(void* mech, std::int32_t value) override {
        VehicleRecord* vehicle = mech_entity(mech);
        // A vehicle without a torso is left as it is.
        if (vehicle != nullptr && vehicle->torso != nullptr) vehicle->torso->centre(value);
    }

    std::uint32_t option_word() override { return options_block().view_mode; }

    bool view_offset_enabled(const float*, const float*) override { return true; }
    float view_offset_factor() override { return kViewOffsetFactor; }
    void* followed_vehicle() override {
        const CameraControl* control = camera_control();
        return control != nullptr ? control->followed : nullptr;
    }
    std::int32_t camera_lock(void*, std::uint32_t, std::uint32_t) override { return 0; }
    bool camera_lock_test(std::int32_t) override { return false; }

private:
    // Bound when g_view_hooks is constructed during static initialisation. The record comes from a
    // function so that it is built by that first call, whatever order the files are initialised
    // in.
    LocateResults& ground_ = view_ground_record();
};

// The one instance lives as long as the program. Installing hands out its address and removing
// only withdraws it, so nothing is allocated or freed.
ProgramViewHooks g_view_hooks;

void camera_changed() {
    if (g_engine != nullptr) g_engine->camera_mode_to_old();
}

VehicleRecord* own_vehicle() {
    // The camera keeps its own vehicle untyped, and this cast does not check the type.
    return static_cast<VehicleRecord*>(camera_own_vehicle());
}

}  // namespace

LocateResults& view_ground_record() {
    // One record for the whole program: a reader of view_ground_record sees the hits of the last
    // ground query and loses them at the next.
    static LocateResults record;
    return record;
}

void camera_leave_centred(VehicleRecord* vehicle) {
    // Only the vehicle the camera follows is centred; a fall of any other mech does nothing here.
    if (vehicle == nullptr || camera_control() == nullptr || vehicle != camera_target()) return;
    view_hooks()->center_torso(vehicle, 1);
    // The stand-in modes have no leave step of their own yet.
}

std::int32_t camera_look() {
    const CameraControl* control = camera_control();
    return control != nullptr && control->mode != nullptr ? control->mode->look : 0;
}

bool options_bit7() {
    // Any nonzero option value counts as on.
    return kv2_jump_jets() != 0;
}

std::int32_t current_camera_kind() {
    const CameraControl* control = camera_control();
    if (control == nullptr || control->mode == nullptr) return -1;
    return static_cast<std::int32_t>(control->mode->kind);
}

void install_view_hooks(GameEngine* engine) {
    // Stored before the hooks and entries are handed out, so that a call arriving through them
    // already finds the engine.
    g_engine = engine;
    const bool on = engine != nullptr;
    set_view_hooks(on ? &g_view_hooks : nullptr);
    camera_changed_call() = on ? &camera_changed : nullptr;
    // fill_vehicle_entries writes other slots of this same table, so the two installers do not
    // overwrite each other's entries.
    mech_callback_table().fall_start = on ? &camera_leave_centred : nullptr;
    ControlsCallbacks& controls = controls_callbacks();
    controls.view_index = on ? &camera_look : nullptr;
    controls.jump_jets_available = on ? &options_bit7 : nullptr;
    controls.player_vehicle = on ? &own_vehicle : nullptr;
    controls.camera_kind = on ? &current_camera_kind : nullptr;
}

GameEngine* view_hooks_engine() {
    return g_engine;
}

}  // namespace korv3
