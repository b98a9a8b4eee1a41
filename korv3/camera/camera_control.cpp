#include "korv3/camera/camera_control.h"

#include "draxel/qclass/camera.h"
#include "draxel/qclass/node.h"
#include "korv3/camera/camera_mode.h"

namespace korv3 {
namespace {

CameraControl* g_camera_control = nullptr;

void run_camera_changed() {
    if (CameraChanged call = camera_changed_call()) call();
}

}  // namespace

CameraMode* CameraModes::find(CameraModes* list, std::int32_t id) {
    if (list == nullptr) return nullptr;
    for (CameraMode& m : list->modes) {
        if (m.id == id) return &m;
    }
    return nullptr;
}

bool CameraControl::set_target(void* vehicle, CameraMode* new_mode) {
    if (new_mode == nullptr) return false;
    if (mode != nullptr) previous_mode_id = mode->id;
    followed = vehicle;
    mode = new_mode;
    return true;
}

CameraControl* camera_control() {
    return g_camera_control;
}

void set_camera_control(CameraControl* control) {
    g_camera_control = control;
}

void* camera_target() {
    return g_camera_control != nullptr ? g_camera_control->target : nullptr;
}

void* camera_own_vehicle() {
    return g_camera_control != nullptr ? g_camera_control->own_vehicle : nullptr;
}

std::int32_t camera_mode_id() {
    return g_camera_control != nullptr && g_camera_control->mode != nullptr ? g_camera_control->mode->id : -1;
}

qcls::Node* active_camera_node() {
    qcls::Node* camera = g_camera_control != nullptr ? g_camera_control->camera : nullptr;
    if (camera == nullptr || camera->class_type != qcls::kClassCamera || camera->class_data == nullptr)
        return nullptr;
    return camera;
}

qcls::CameraData* active_camera_view() {
    qcls::Node* camera = active_camera_node();
    return camera != nullptr ? qcls::camera_data(camera) : nullptr;
}

void camera_follow(void* vehicle) {
    if (g_camera_control == nullptr) return;
    g_camera_control->followed = vehicle;
    g_camera_control->target = vehicle;
    g_camera_control->own_vehicle = vehicle;
}

void camera_follow_with(void* vehicle, void* other, CameraMode* mode) {
    if (g_camera_control == nullptr) return;
    g_camera_control->target = other;
    g_camera_control->own_vehicle = nullptr;
    (void)g_camera_control->set_target(vehicle, mode);
    run_camera_changed();
}

CameraModeLookup& camera_mode_lookup() {
    static CameraModeLookup lookup = nullptr;
    return lookup;
}

CameraChanged& camera_changed_call() {
    static CameraChanged call = nullptr;
    return call;
}

void camera_set_mode(std::int32_t id) {
    CameraControl* control = g_camera_control;
    if (control == nullptr) return;
    if (control->followed != nullptr) {
        CameraModeLookup lookup = camera_mode_lookup();
        if (lookup != nullptr) (void)control->set_target(control->followed, lookup(control->followed, id));
    }
    run_camera_changed();
}

void camera_mode_notify(std::int32_t value) {
    CameraControl* control = g_camera_control;
    if (control == nullptr) return;
    if (control->mode != nullptr) control->mode->look = value;
    run_camera_changed();
}

}  // namespace korv3
