/*
 * Builds a mech's list of camera modes from a constant table, then lets the definition's camera
 * section override single settings. Each row passes through three steps in a fixed order: the
 * table's numbers, a desired position chosen by mode id, and last the section's node, so that a
 * value from the definition wins over both. The view hooks are used only when there is a node or
 * section to read, and must be set by then; the plain defaults need none.
 */
#include <cmath>

#include "draxel/qmath/rotation.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/camera/view_hooks.h"

namespace korv3 {
namespace {

constexpr float kDegree = 0.0174532924f;

// The literal 19 in mech_camera_height must change together with this size.
constexpr float kHeights[19] = {0.7f,  0.6f,  0.55f, 0.5f,  0.55f, 0.5f,  0.65f, 0.45f, 0.45f, 0.65f,
                                0.65f, 0.42f, 0.45f, 0.55f, 0.45f, 0.65f, 0.6f,  0.65f, 0.63f};

// The order of the rows becomes the order of the list and must match kKeys; it isn't the order of
// the ids, as area (5) stands before mcbtether (4).
struct ModeRow {
    std::int32_t id;
    CameraKind kind;
    float dist, vary_factor, speed_factor, vary, catch_up, position_rate, aim_rate;
    float pitch_degrees;
};

// The defaults, in the list's order; the desired positions follow below.
constexpr ModeRow kRows[6] = {
    {kCameraTether, CameraKind::kMech, 12, 1, 0, 0.5f, 0.4f, 2, 3, -5},
    {kCameraAttach, CameraKind::kCockpit, 0, 0, 0, 0, 1, 2, 4, 0},
    {kCameraMorvane, CameraKind::kMech, 14, 1, 0, 0.5f, 0.4f, 2, 3, 2},
    {kCameraGodseye, CameraKind::kMech, 150, 0, 0, 0, 1, 2, 3, -90},
    {kCameraArea, CameraKind::kArea, 40, 1, 0.1f, 0.1f, 1, 2, 3, 0},
    {kCameraMcbTether, CameraKind::kMech, 30, 1, 0, 0.2f, 0.2f, 2, 3, -9},
};

// The keys of the modes' nodes in the definition's camera section, in the
// list's order.
constexpr const char* kKeys[6] = {"tether", "attach", "morvanecam", "godseye", "area", "mcbtether"};

// A look limit in degrees, widened before it turns to radians.
float limit_radians(float degrees) {
    return static_cast<float>(static_cast<double>(degrees) * 0.01745329251994);
}

// The length must not be zero, as nothing guards the division. Only three floats are written, so a
// mode's values[3], the vary factor, survives.
void normalised(float x, float y, float z, float out[3]) {
    const float length = std::sqrt(x * x + y * y + z * z);
    out[0] = x / length;
    out[1] = y / length;
    out[2] = z / length;
}

}  // namespace

float mech_camera_height(std::int32_t stock_index) {
    return stock_index >= 0 && stock_index < 19 ? kHeights[stock_index] : 0.5f;
}

bool read_camera_settings(CameraMode& mode, qrdr::Node* node) {
    if (node == nullptr) return false;
    ViewHooks* view = view_hooks();
    // One scratch float serves every read; it is copied only after a non-zero answer, so a missing
    // key can't pass on the previous key's value.
    float f = 0.0f;
    if (view->get_float(node, "dist", &f) != 0) mode.distance = f;
    if (view->get_float(node, "dist_vary_factor", &f) != 0) mode.values[3] = f;
    if (view->get_float(node, "dist_vary", &f) != 0) mode.near_values[1] = f;
    if (view->get_float(node, "dist_factor", &f) != 0) mode.near_values[0] = f;
    if (view->get_float(node, "dist_catch_up", &f) != 0) mode.far_values[0] = f;
    float v[3] = {};
    // Stored at the length it is read with, unlike the tether and morvanecam defaults, which are
    // scaled to length 1.
    if (view->get_vec3(node, "desired_pos", v) != 0)
        mode.values[0] = v[0], mode.values[1] = v[1], mode.values[2] = v[2];
    // The first number turns about x, yet the helper takes the second one first. The result
    // replaces the whole rotation, including the table's pitch.
    if (view->get_vec3(node, "delta_rot", v) != 0) {
        float q[4];
        qmath::quaternion_from_euler(v[1] * kDegree, v[0] * kDegree, v[2] * kDegree, q);
        mode.rotation = math3d::Quat{q[0], q[1], q[2], q[3]};
    }
    if (qrdr::Node* limits = view->find_value(node, "look_limits"); limits != nullptr) {
        // Signs are kept as read: the defaults for right and down are negative, so a definition's
        // values for them need the minus too.
        const struct {
            const char* key;
            int slot;
        } kLimits[4] = {{"left", 0}, {"right", 1}, {"down", 2}, {"up", 3}};
        for (const auto& limit : kLimits)
            if (view->get_float(limits, limit.key, &f) != 0) mode.look_limits[limit.slot] = limit_radians(f);
    }
    return true;
}

CameraModes mech_camera_modes(std::int32_t stock_index, float fov_h, qrdr::Node* section) {
    CameraModes list;
    for (const ModeRow& row : kRows) {
        CameraMode m;
        m.id = row.id;
        m.kind = row.kind;
        m.distance = row.dist;
        m.values[3] = row.vary_factor;
        m.near_values[0] = row.speed_factor;
        m.near_values[1] = row.vary;
        m.far_values[0] = row.catch_up;
        m.far_values[1] = row.position_rate;
        m.far_values[2] = row.aim_rate;
        // A pitch of 0 leaves the identity rotation the mode starts with.
        if (row.pitch_degrees != 0.0f) (void)math3d::quat_about_x(row.pitch_degrees * kDegree, &m.rotation);
        switch (row.id) {
            case kCameraTether:
                // For stock index 0 the height 0.7 gives a length of about 1.164, so the position
                // becomes about (0, 0.601, 0.799).
                normalised(0.0f, mech_camera_height(stock_index), 0.93f, m.values);
                break;
            case kCameraAttach:
                m.values[0] = 0.0f, m.values[1] = 2.0f, m.values[2] = 0.0f;
                break;
            case kCameraMorvane:
                normalised(0.36f, -0.12f, 1.0f, m.values);
                break;
            case kCameraGodseye:
                m.values[0] = 0.0f, m.values[1] = 1.0f, m.values[2] = 0.0f;
                break;
            case kCameraArea:
                // A 60-degree view gives tan(30 degrees), about 0.577; the height grows without
                // bound as the angle nears 180 degrees.
                m.values[0] = 0.0f, m.values[1] = std::tan(fov_h / 2.0f), m.values[2] = 1.0f;
                break;
            case kCameraMcbTether:
                m.values[0] = 0.0f, m.values[1] = 0.2f, m.values[2] = 1.0f;
                break;
            default:
                break;
        }
        // The size is still this row's index because the mode is appended afterwards: at area it
        // is 4, which picks "area". A key without a node gives null, and the mode keeps its
        // defaults.
        if (section != nullptr)
            (void)read_camera_settings(m, view_hooks()->find_value(section, kKeys[list.modes.size()]));
        list.modes.push_back(m);
    }
    return list;
}

}  // namespace korv3
