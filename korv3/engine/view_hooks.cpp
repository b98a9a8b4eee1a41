#include "korv3/engine/view_hooks.h"

#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/engine/call_tables.h"
#include "korv3/engine/game_engine.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/options/detail_options.h"

namespace korv3 {

namespace {

GameEngine* g_engine = nullptr;

void camera_changed() {
    if (g_engine != nullptr) g_engine->camera_mode_to_old();
}

VehicleRecord* own_vehicle() {
    return static_cast<VehicleRecord*>(camera_own_vehicle());
}

}  // namespace

void camera_leave_centred(VehicleRecord* vehicle) {
    if (vehicle == nullptr || camera_control() == nullptr || vehicle != camera_target()) return;
    if (vehicle->torso != nullptr) vehicle->torso->centre(1);
    // The stand-in modes have no leave step of their own yet.
}

std::int32_t camera_look() {
    const CameraControl* control = camera_control();
    return control != nullptr && control->mode != nullptr ? control->mode->look : 0;
}

bool options_bit7() {
    return kv2_jump_jets() != 0;
}

std::int32_t current_camera_kind() {
    const CameraControl* control = camera_control();
    if (control == nullptr || control->mode == nullptr) return -1;
    return static_cast<std::int32_t>(control->mode->kind);
}

void install_view_hooks(GameEngine* engine) {
    g_engine = engine;
    const bool on = engine != nullptr;
    camera_changed_call() = on ? &camera_changed : nullptr;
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
