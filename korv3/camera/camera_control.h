#pragma once
// The active camera control as the vehicles, the editors and the field bases
// reach it: the camera node it drives, the vehicle it follows, its current
// mode and the id of its previous one, and the modes' own steps (entering,
// looking, the cockpit's attachment, placing, the ground, wall and cover
// checks). It reaches the scene, the ground and the followed mech through
// the view hooks; its owner sets the control with set_camera_control, and
// until one does every operation below answers as it does without a camera.
//
// Main thread only.

#include <cstdint>

#include "draxel/qutil/math3d.h"

namespace qcls {
struct Node;
struct CameraData;
}  // namespace qcls

namespace korv3 {

struct CameraMode;

struct CameraControl {
    qcls::Node* camera = nullptr;
    // The vehicle the control follows, the camera's target word and the
    // camera's own vehicle (set only while it follows through camera_follow).
    void* followed = nullptr;
    void* target = nullptr;
    void* own_vehicle = nullptr;
    CameraMode* mode = nullptr;
    std::int32_t previous_mode_id = -1;

    // Follows the vehicle with the mode: the old mode is left (its cockpit
    // let go) and its id kept as the previous id; the new mode is entered and
    // run once with the last frame time, then the ground and cover checks.
    // False for a null mode, which changes nothing.
    bool set_target(void* vehicle, CameraMode* new_mode);

    // Once a game step: the mode places and aims the camera behind its
    // target, then the ground check keeps it above the ground (unless the
    // step re-hung the camera) and the cover check tells the sky.
    void update(float frame_time);
    // The mode's place at once, without smoothing.
    void snap();

    // The smoothing state: the position and aim rotations, the smoothed
    // speed ("total"), the last distance and the camera's place.
    math3d::Quat position_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    math3d::Quat aim_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float total = 0.0f;
    float last_distance = 0.0f;
    float position[3] = {0.0f, 0.0f, 0.0f};
    std::uint8_t changed = 0;
    float last_frame_time = 0.0f;
    // 1 while the camera is below a water layer's surface.
    std::uint8_t under_water = 0;
    // The camera's own zoom before the cockpit magnified it (0: not read yet).
    float base_zoom[2] = {0.0f, 0.0f};
};

// Where a followed vehicle is: its point, rotation, scalar speed and
// velocity, its scene node (left out of the camera's own world tests), the
// node the cockpit camera hangs under (none: the cockpit view sits at the
// point), and whether it is the player's mech with its motion state. The
// game's wiring answers for its vehicles; empty: the camera follows nothing.
struct CameraTargetPose {
    float position[3] = {0.0f, 0.0f, 0.0f};
    math3d::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float speed = 0.0f;
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    qcls::Node* node = nullptr;
    qcls::Node* cockpit = nullptr;
    bool player = false;
    std::uint32_t motion_state = 0;
};
using CameraPoseOf = bool (*)(void* vehicle, CameraTargetPose* out);
CameraPoseOf& camera_pose_of();

// Keeps a chase camera out of walls, for the vehicle: back along the line
// from the followed point `target` to the camera to the wall nearest that
// point, then 2 units off a wall at either side. `reference` is the unit
// direction from the camera toward the followed point. The vehicle's node
// is left out of the view hooks' point-list tests; 0 when neither test hit.
float camera_avoid_scenery(void* vehicle, float* camera, const float* target, const float* reference);

// The active control's update; nothing without one.
void camera_update(float frame_time);

// The active camera control, or null.
CameraControl* camera_control();
// Its owner makes a control active (null: none).
void set_camera_control(CameraControl* control);

// The vehicle the active camera follows; null without a control or target.
void* camera_target();
// The camera's own vehicle while the control follows one; null otherwise.
void* camera_own_vehicle();
// The id of the active camera's current mode; -1 when there is none.
std::int32_t camera_mode_id();

// The active control's camera node and that camera's view data; null without
// a control, a camera or view data.
qcls::Node* active_camera_node();
qcls::CameraData* active_camera_view();

// The control follows the vehicle: the target and the camera's own vehicle
// both become the vehicle. When the followed vehicle changes, the view hooks
// are told it left the old one (before) and entered the new one (after).
// Nothing without a control.
void camera_follow(void* vehicle);
// The target becomes `other` and the camera's own vehicle none; the control
// follows `vehicle` with the mode (a null mode changes nothing), the view
// hooks told of the change of vehicle as above. Then the camera-changed call
// runs. Nothing without a control.
void camera_follow_with(void* vehicle, void* other, CameraMode* mode);

// The modes of a vehicle's own list, asked by id; set by whoever owns the
// vehicles' camera modes. Null (the default): no vehicle has a list of its
// own. The view hooks ask it for the camera's own vehicle only.
using CameraModeLookup = CameraMode* (*)(void* vehicle, std::int32_t id);
CameraModeLookup& camera_mode_lookup();
// Run after every mode change request; null (the default): nothing.
using CameraChanged = void (*)();
CameraChanged& camera_changed_call();

// Nothing without a control. When the control follows a vehicle for which
// the view hooks' camera_mode offers a mode of that id, the old mode is left
// (its cockpit let go) and its id becomes the previous id, and the new mode
// is entered. Then, whether or not the mode changed, the camera-changed call
// runs.
void camera_set_mode(std::int32_t id);

// A view command's look (0 left, 1 right, 2 ahead, 3 back, 4 up, 5 down)
// goes to the current mode's look step: a mech mode turns the view of the
// viewed player's living mech by its look limits and keeps the direction, a
// followed vehicle with a HUD has its weapon panel refreshed, the area mode
// turns its view and marks the vehicle's look aside; then the camera-changed
// call runs. Nothing without a control.
void camera_mode_notify(std::int32_t value);

// The followed mech's fall and get-up: the torso re-centred and the cockpit
// camera hung under the cockpit node (true), or let go (false). Nothing for
// another vehicle or without a control or mode.
void camera_on_centre(void* vehicle);
void camera_on_detach(void* vehicle);

}  // namespace korv3
