// The stealth vehicle's node, overlay lines, mouse pick, drive step and
// overlay switch; the in-game
// editor's camera operations; the vehicle AI editor's list, masks, player
// masks, application call, loadouts and moves; the camera control seam.

#include <cstdint>
#include <cstring>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qgame/app.h"
#include "draxel/qmath/viewport.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/sensors.h"
#include "korv3/camera/camera_control.h"
#include "korv3/hud/dev_overlays.h"
#include "korv3/options/video_modes.h"
#include "korv3/stealth/stealth.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/vehicle_unit/vehicle_services.h"
#include "korv3/vehicle_unit/vehicle_unit.h"
#include "korv3/vehicle_unit/wired_unit.h"

namespace korv3 {
namespace {

// The stealth vehicle's overlay; null without the vehicle or its overlay.
StealthLayer* stealth_overlay() {
    BasicVehicle* stealth = current_stealth_vehicle();
    return stealth != nullptr ? static_cast<StealthLayer*>(stealth->layer) : nullptr;
}

// Recomputes the camera's view inside a push and pop of the matrix stack and
// makes it the camera being drawn.
void prepare_camera(qcls::Node* camera, qcls::CameraData* view) {
    (void)qcls::camera_update(camera);
    qcls::current_camera()->current = view;
}

}  // namespace

// ---- WiredStealth.

qcls::Node* WiredStealth::create_node() {
    return qcls::object3d_create();
}

void WiredStealth::overlay_texts() {
    dev_text_update(0);
}

void WiredStealth::reticle_ray(Reticle* image) {
    StealthLayer* overlay = stealth_overlay();
    if (overlay == nullptr || image == nullptr) return;
    // The reticle's place on the 640 x 480 screen, in the view's pixels.
    std::int32_t x = image->x(), y = image->y(), width = 0, height = 0;
    scale_rect_between_screens(x, y, width, height);
    qcls::Node* camera = active_camera_node();
    qcls::CameraData* view = active_camera_view();
    if (camera == nullptr || view == nullptr) return;
    // Differs from the old game: a camera without positive clip distances
    // gives no segment instead of one through infinity.
    if (!(view->clip_near > 0.0f) || !(view->clip_far > 0.0f)) return;
    prepare_camera(camera, view);
    const float screen[6] = {static_cast<float>(x), static_cast<float>(y), 1.0f / view->clip_near,
                             static_cast<float>(x), static_cast<float>(y), 1.0f / view->clip_far};
    float segment[6] = {};
    qmath::unproject_points_world(screen, segment, 2);
    const float* near_end = segment;
    const float* far_end = segment + 3;
    if (view->world != nullptr) {
        qcls::DiResults hits;
        if (qcls::di_segment(view->world, near_end, far_end, &hits) == 0 && hits.count > 0) {
            std::memcpy(overlay->aim_point, hits.hits[0].point, sizeof overlay->aim_point);
            return;
        }
    }
    std::memcpy(overlay->aim_point, far_end, sizeof overlay->aim_point);
}

// ---- The developer report of a vehicle.

void vehicle_report(BasicVehicle* vehicle) {
    if (vehicle == nullptr) return;
    if (vehicle == current_stealth_vehicle()) {
        if (StealthLayer* overlay = stealth_overlay()) overlay->update(0.0f);
        return;
    }
    if (is_live_entity(vehicle)) veh_basic_debug_report(vehicle);
}

// ---- The stealth vehicle.

void stealth_drive(float, float, const void* frame) {
    if (BasicVehicle* stealth = current_stealth_vehicle()) stealth_vehicle_frame(stealth, frame);
}

BasicVehicle* stealth_overlay_call(void* object, std::int32_t value, std::int32_t) {
    BasicVehicle* stealth = current_stealth_vehicle();
    if (object == nullptr || object != stealth) return stealth;
    if (StealthLayer* overlay = stealth_overlay()) overlay->set_active(value);
    return stealth;
}

// ---- WiredEditor.

// The stealth vehicle's own camera operation: the camera takes the vehicle
// with the vehicle camera mode of the current mode's id, through slot 17 of
// the current vehicle hooks.
void WiredEditor::free_camera() {
    if (BasicVehicle* stealth = current_stealth_vehicle()) veh_basic_set_camera_mode(stealth);
}

void WiredEditor::follow_player() {
    if (VehicleRecord* player = hud_player_vehicle()) camera_follow(player);
}

void WiredEditor::camera_prepare() {
    qcls::Node* camera = active_camera_node();
    if (camera != nullptr) prepare_camera(camera, qcls::camera_data(camera));
}

void WiredEditor::screen_size(std::int32_t* width, std::int32_t* height) {
    const qvid::Surface16& surface = qvid::surface16();
    if (width != nullptr) *width = surface.width;
    if (height != nullptr) *height = surface.height;
}

void WiredEditor::camera_clip(float* near_clip, float* far_clip) {
    const qcls::CameraData* view = active_camera_view();
    if (near_clip != nullptr) *near_clip = view != nullptr ? view->clip_near : 1.0f;
    if (far_clip != nullptr) *far_clip = view != nullptr ? view->clip_far : 0.0f;
}

void WiredEditor::set_camera_clip(float near_clip, float far_clip) {
    if (qcls::Node* camera = active_camera_node()) (void)qcls::camera_set_clip(camera, near_clip, far_clip);
}

float* WiredEditor::camera_position() {
    qcls::CameraData* view = active_camera_view();
    return view != nullptr ? view->translation : nullptr;
}

float WiredEditor::camera_pitch() {
    const qcls::CameraData* view = active_camera_view();
    return view != nullptr ? view->rotation[0] : 0.0f;
}

bool WiredEditor::view_pick(float* point) {
    const StealthLayer* overlay = stealth_overlay();
    if (overlay == nullptr || point == nullptr) return false;
    std::memcpy(point, overlay->aim_point, sizeof overlay->aim_point);
    return true;
}

bool WiredEditor::segment_blocked(const float* a, const float* b) {
    const qcls::CameraData* view = active_camera_view();
    if (view == nullptr || view->world == nullptr || a == nullptr || b == nullptr) return false;
    qcls::DiResults hits;
    return qcls::di_segment(view->world, a, b, &hits) == 0;
}

qcls::Node* WiredEditor::camera_world() {
    qcls::Node* camera = active_camera_node();
    return camera != nullptr ? qcls::camera_world(camera) : nullptr;
}

// ---- WiredVehicleEditor.

std::vector<EditableEntity> WiredVehicleEditor::editable_entities() {
    std::vector<EditableEntity> out;
    const EngineLink& host = vehicle_host();
    if (host.object_for_handle == nullptr) return out;
    for (const ai::EntityHandle handle : ai::sensor_entities()) {
        void* object = host.object_for_handle(host.engine, handle);
        if (object == nullptr) continue;
        if (is_mech_entity(object)) {
            if (const char* name = mech_editor_name(object)) out.push_back(EditableEntity{name, object});
            continue;
        }
        VehicleInfo info;
        if (!vehicle_info(object, info) || !info.ai_controls || info.node == nullptr) continue;
        out.push_back(EditableEntity{name_text(info.node), object});
    }
    return out;
}

void* WiredVehicleEditor::brain_member(void* entity) {
    ai::Brain* brain = brain_of_entity(entity);
    return brain != nullptr ? &brain->params : nullptr;
}

// Differs from the old game: an entity that is neither a mech nor a
// registered vehicle is left alone instead of written through unchecked.
void WiredVehicleEditor::set_teams(void* entity, std::uint32_t own, std::uint32_t friends,
                                   std::uint32_t foes) {
    EntityHeader* masks = entity_team_masks(entity);
    if (masks == nullptr) return;
    masks->side = own;
    masks->friends = friends;
    masks->hostiles = foes;
}

std::uint32_t WiredVehicleEditor::player_friends() {
    const EntityHeader* masks = entity_team_masks(hud_player_vehicle());
    return masks != nullptr ? masks->friends : 0u;
}

std::uint32_t WiredVehicleEditor::player_foes() {
    const EntityHeader* masks = entity_team_masks(hud_player_vehicle());
    return masks != nullptr ? masks->hostiles : 0u;
}

bool WiredVehicleEditor::has_player() {
    return hud_player_vehicle() != nullptr;
}

// The application's slot 3 + index: 3 activates it, 4 deactivates it; each
// answers the previous flag.
// Differs from the old game: the index reached any slot of the application's
// table unchecked; the slots past 4 (module start and stop, the idle wait,
// the window) are not the editor's to call, so any other index answers null.
void* WiredVehicleEditor::app_call(std::int32_t index, std::int32_t) {
    qgame::App* app = qgame::App::instance();
    if (app == nullptr) return nullptr;
    std::intptr_t previous = 0;
    if (static_cast<std::uint8_t>(index) == 0) {
        previous = app->activate();
    } else if (static_cast<std::uint8_t>(index) == 1) {
        previous = app->deactivate();
    } else {
        return nullptr;
    }
    return reinterpret_cast<void*>(previous);
}

void* WiredVehicleEditor::loadout_list(void* entity) {
    return mech_loadout_list(entity);
}

void WiredVehicleEditor::move_entity(void* entity, void* net, const float* point, float heading) {
    if (entity == nullptr || point == nullptr) return;
    ai::Brain* brain = brain_of_entity(entity);
    auto* net_object = static_cast<qnet::Object*>(net);
    if (brain != nullptr) (void)brain->leave_net(net_object);
    if (is_mech_entity(entity)) {
        place_entity(static_cast<VehicleRecord*>(entity), point, heading);
    } else if (is_live_entity(entity)) {
        vehicle_place(static_cast<BasicVehicle*>(entity), point, heading);
    }
    if (brain != nullptr) (void)brain->start_net(net_object);
}

}  // namespace korv3
