#pragma once
// A camera mode as the vehicles hand one to the camera: an id, a rotation and
// the framing values the camera reads, and the lists they are kept in. Only
// the data and the lookup by id live here; the camera's own behaviour per mode
// is the camera controller's.

#include <cstdint>
#include <vector>

#include "draxel/qutil/math3d.h"

namespace qrdr {
struct Node;
}

namespace korv3 {

// How a mode places the camera: the shared vehicle modes' base way, or a
// mech's chase, cockpit or area camera.
enum class CameraKind : std::int32_t { kBase, kMech, kCockpit, kArea };

// The cockpit zoom value of the plain view.
inline constexpr float kPlainCockpitZoom = 6.0f;

struct CameraMode {
    std::int32_t id = 0;
    // The delta rotation: the camera's turn against the followed rotation.
    math3d::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    // The desired position (x, y, z), then the distance's vary factor.
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float distance = 15.0f;
    // The speed factor and the vary.
    float near_values[2] = {0.1f, 0.1f};
    // The catch-up rate, the position and the aim rotation rates (per second).
    float far_values[3] = {1.0f, 2.0f, 3.0f};
    // The look direction: 0 left, 1 right, 2 ahead, 3 back, 4 up, 5 down.
    std::int32_t look = 2;

    // ---- The mech modes'.
    CameraKind kind = CameraKind::kBase;
    math3d::Quat look_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float smoothed_speed = 0.0f;
    // The look limits in radians: left, right, down, up.
    float look_limits[4] = {1.5533430f, -1.5533430f, -0.2617994f, 0.7853982f};
    // Set by entering a mode whose camera turns with the torso's look.
    std::uint8_t torso_follow = 0;
    // The cockpit mode's: the camera hangs under the cockpit node.
    std::uint8_t attached = 0;
    // The cockpit mode's zoom: the controls' free look sets 8 and puts back
    // the plain 6 when it ends; the cockpit view magnifies by its share of 6.
    float zoom = kPlainCockpitZoom;
};

// The mode ids of a mech's list.
enum : std::int32_t {
    kCameraTether = 0,
    kCameraAttach = 1,
    kCameraMorvane = 2,
    kCameraGodseye = 3,
    kCameraMcbTether = 4,
    kCameraArea = 5
};

struct CameraModes {
    std::vector<CameraMode> modes;
    // The first mode of that id (a linear search), null when there is none or
    // no list.
    static CameraMode* find(CameraModes* list, std::int32_t id);
};

// The height of the tether's desired position by the mech's stock index
// (0-18); 0.5 for any other index.
float mech_camera_height(std::int32_t stock_index);
// A mech's six modes with their defaults, in their order (tether, attach,
// morvanecam, godseye, area, mcbtether); `fov_h` is the camera's horizontal
// field of view in radians, which the area mode's height follows. With the
// definition's `camera` section, each mode then reads the node of its key
// ("tether", "attach", "morvanecam", "godseye", "area", "mcbtether").
CameraModes mech_camera_modes(std::int32_t stock_index, float fov_h, qrdr::Node* section = nullptr);

// A mode's settings from its node through the view hooks: `dist`,
// `dist_vary_factor`, `dist_vary`, `dist_factor`, `dist_catch_up`,
// `desired_pos`, `delta_rot` (degrees) and `look_limits` (`left`, `right`,
// `up`, `down`, degrees); a missing key keeps what the mode has. False for
// no node.
bool read_camera_settings(CameraMode& mode, qrdr::Node* node);

}  // namespace korv3
