#include "korv3/engine/base/aim_preview.h"

#include <cmath>

#include "draxel/qclass/camera.h"
#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/engine/base/frame_steps.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"

namespace korv3 {

namespace {

// The torso's aim rotation for a twist (about y) and a pitch (about x), as
// its step builds it.
void yaw_pitch(float yaw, float pitch, float* out) {
    const float y[4] = {std::cos(yaw * 0.5f), 0.0f, std::sin(yaw * 0.5f), 0.0f};
    const float x[4] = {std::cos(pitch * 0.5f), std::sin(pitch * 0.5f), 0.0f, 0.0f};
    out[0] = y[0] * x[0] - y[1] * x[1] - y[2] * x[2] - y[3] * x[3];
    out[1] = y[0] * x[1] + y[1] * x[0] + y[2] * x[3] - y[3] * x[2];
    out[2] = y[0] * x[2] - y[1] * x[3] + y[2] * x[0] + y[3] * x[1];
    out[3] = y[0] * x[3] + y[1] * x[2] - y[2] * x[1] + y[3] * x[0];
}

// The player's vehicle the camera views, driven by the player's controls;
// null otherwise.
VehicleRecord* previewed_vehicle() {
    VehicleRecord* v = mech_entity(camera_own_vehicle());
    if (v == nullptr || v != mech_player_refs().vehicle || v->controls == nullptr) return nullptr;
    if (v->controls != player_controls_get()) return nullptr;
    return v;
}

// The cockpit view turns with the torso it follows: a camera that keeps its
// three angles (not its own matrix) is drawn turned by the preview's twist
// (about y) and pitch (about x) too.
void preview_cockpit_view(VehicleRecord* vehicle, float twist, float pitch) {
    const CameraControl* control = camera_control();
    if (control == nullptr || control->followed != vehicle || control->mode == nullptr) return;
    const CameraMode& mode = *control->mode;
    if (mode.kind != CameraKind::kCockpit || mode.torso_follow == 0 || mode.attached != 0) return;
    qcls::Node* camera = active_camera_node();
    if (camera == nullptr || (qcls::camera_data(camera)->flags & qcls::kCameraLocalMatrix) != 0) return;
    float* values = tween_values(camera);
    if (values == nullptr) return;
    values[3] += pitch;
    values[4] += twist;
    tween_touch(camera);
}

// The twist and pitch the notes give `vehicle` by `fraction` between its
// last two steps; false without notes of it, or when they did not change.
bool noted_angles(const TorsoNotes* notes, const VehicleRecord* vehicle, float fraction, float* yaw,
                  float* pitch) {
    if (notes == nullptr || notes->vehicle != vehicle) return false;
    if (notes->previous[0] == notes->current[0] && notes->previous[1] == notes->current[1]) return false;
    *yaw = tween_angle(notes->previous[0], notes->current[0], fraction);
    *pitch = tween_angle(notes->previous[1], notes->current[1], fraction);
    return true;
}

}  // namespace

void note_torso(TorsoNotes& notes, const VehicleRecord* vehicle, std::uint64_t step) {
    const Torso* torso = vehicle != nullptr ? vehicle->torso : nullptr;
    if (torso == nullptr) {
        notes.vehicle = nullptr;
        return;
    }
    const float now[2] = {torso->yaw, torso->pitch};
    if (notes.vehicle == vehicle && step == notes.step) return;
    if (notes.vehicle == vehicle && step == notes.step + 1) {
        notes.previous[0] = notes.current[0];
        notes.previous[1] = notes.current[1];
    } else {
        notes.previous[0] = now[0];
        notes.previous[1] = now[1];
    }
    notes.current[0] = now[0];
    notes.current[1] = now[1];
    notes.vehicle = vehicle;
    notes.step = step;
}

bool camera_cockpit_frame(VehicleRecord* vehicle, float fraction, float step, const TorsoNotes* notes) {
    if (vehicle == nullptr || fraction < 0.0f || tween_in_force() == 0) return false;
    Torso* torso = vehicle->torso;
    if (torso == nullptr || torso->node == nullptr || torso->matrix == nullptr) return false;
    float yaw = 0.0f, pitch = 0.0f;
    const float share = step * fraction;
    if (!torso->preview_twist(vehicle, torso->yaw_input * share, torso->pitch_input * share, &yaw, &pitch) &&
        !noted_angles(notes, vehicle, fraction, &yaw, &pitch))
        return false;
    if (yaw == torso->yaw && pitch == torso->pitch) return false;
    // The interpolation keeps the torso's true transform before it changes.
    if (tween_values(torso->node) == nullptr) return false;
    float kept[4];
    for (int k = 0; k < 4; ++k) kept[k] = torso->aim_rotation[k];
    yaw_pitch(yaw, pitch, torso->aim_rotation);
    torso->push_transform();
    for (int k = 0; k < 4; ++k) torso->aim_rotation[k] = kept[k];
    tween_touch(torso->node);
    preview_cockpit_view(vehicle, yaw - torso->yaw, pitch - torso->pitch);
    return true;
}

// Slot 429: each drawn frame between the steps and the drawing. The vehicle
// is kept for the HUD's pointer step (slot 431) of the same frame.
void GameEngine::player_aim_step() {
    VehicleRecord* v = previewed_vehicle();
    if (v == nullptr) return;
    aimed_vehicle_ = v;
    if (camera_cockpit_frame(v, step_fraction(), kStepSeconds, &torso_notes_)) ++frame_state().aim_previews;
}

// Slot 430: once a step, the torso notes of the player's vehicle the camera
// views; answers the step count they were noted at (0 without a vehicle).
std::int32_t GameEngine::camera_interpolation() {
    VehicleRecord* v = mech_entity(camera_own_vehicle());
    if (v != mech_player_refs().vehicle) v = nullptr;
    const std::uint64_t step = frame_state().steps_run;
    note_torso(torso_notes_, v, step);
    return torso_notes_.vehicle != nullptr ? static_cast<std::int32_t>(step) : 0;
}

// Slot 431: the HUD's pointer step, only for the vehicle slot 429 aimed this
// frame while the camera still views it as the player's; its HUD is made on
// first use.
void GameEngine::player_aim_hud(std::int32_t value1, std::int32_t value2, std::int32_t value3) {
    VehicleRecord* v = aimed_vehicle_;
    aimed_vehicle_ = nullptr;
    if (v == nullptr || v != previewed_vehicle() || !hud_entries.hud_of || !hud_entries.pointer_step) return;
    if (Hud* hud = hud_entries.hud_of(v); hud != nullptr)
        hud_entries.pointer_step(hud, value1, value2, value3);
}

}  // namespace korv3
