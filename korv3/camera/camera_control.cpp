#include "korv3/camera/camera_control.h"

#include <algorithm>
#include <cmath>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/node.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/camera/view_hooks.h"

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
    // The effects see a first-person view only from the cockpit.
    (void)view_hooks()->set_animation_view(new_mode->kind == CameraKind::kCockpit ? 1 : 0);
    return true;
}

namespace {

// Above the ground in every mode but the cockpit.
constexpr float kAboveGround = 0.5f;
// The tether never comes closer than this share of its distance.
constexpr float kNearestShare = 0.9f;
constexpr float kMechSpeedFall = 0.15f;
constexpr float kHalfTurn = 3.14159265f;

math3d::Vec3 vec(const float* v) {
    return math3d::Vec3{v[0], v[1], v[2]};
}

// `c` moves toward `r` by the rate over the frame: (r c^-1)^(t rate) c.
void turn_toward(math3d::Quat& c, const math3d::Quat& r, float power) {
    math3d::Quat inverse, difference, step, moved;
    math3d::quat_conjugate(c, &inverse);
    math3d::quat_mul(r, inverse, &difference);
    math3d::quat_pow(difference, power, &step);
    math3d::quat_mul(step, c, &moved);
    math3d::quat_normalize_fast(moved, &c);
}

void set_camera_place(CameraControl& control) {
    if (control.camera != nullptr)
        (void)qcls::camera_set_translate(control.camera, control.position[0], control.position[1],
                                         control.position[2]);
}

// The camera's rotation from the aim rotation and the mode's delta: its
// heading and pitch from the turned forward direction.
void set_camera_aim(CameraControl& control, const math3d::Quat& delta) {
    math3d::Quat turned;
    math3d::quat_mul(control.aim_rotation, delta, &turned);
    math3d::Vec3 forward;
    (void)math3d::quat_rotate(turned, math3d::Vec3{0.0f, 0.0f, 1.0f}, &forward);
    const float heading = std::atan2(forward.x, forward.z);
    const float pitch = std::asin(std::clamp(forward.y, -1.0f, 1.0f));
    if (control.camera != nullptr)
        (void)qcls::camera_set_rotate(control.camera, -pitch, heading + kHalfTurn, 0.0f);
}

float squared(const float* a, const float* b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Keeps the camera out of walls: back along the line to the followed point
// to the wall nearest that point, then 2 units off a wall at either side.
void wall_probe(CameraControl& control, const float* p, const math3d::Vec3& u) {
    CameraSegmentHit hit_of = camera_segment_hit();
    if (hit_of == nullptr) return;
    float* at = control.position;
    const float beyond[3] = {at[0] + u.x, at[1] + u.y, at[2] + u.z};
    float a[3] = {}, b[3] = {};
    const bool from_point = hit_of(control.followed, p, beyond, a);
    const bool from_camera = hit_of(control.followed, beyond, p, b);
    if (from_point || from_camera) {
        const float* h = from_point && from_camera ? (squared(a, p) <= squared(b, p) ? a : b) : from_point ? a : b;
        at[0] = h[0] - u.x;
        at[1] = h[1] - u.y;
        at[2] = h[2] - u.z;
    }
    float nx = u.z, nz = -u.x;
    const float length = std::sqrt(nx * nx + nz * nz);
    if (length == 0.0f) return;
    nx /= length;
    nz /= length;
    const float right[3] = {at[0] + 2.0f * nx, at[1], at[2] + 2.0f * nz};
    const float left[3] = {at[0] - 2.0f * nx, at[1], at[2] - 2.0f * nz};
    float h[3] = {};
    if (hit_of(control.followed, at, right, h)) {
        at[0] = h[0] - 2.0f * nx;
        at[2] = h[2] - 2.0f * nz;
    } else if (hit_of(control.followed, at, left, h)) {
        at[0] = h[0] + 2.0f * nx;
        at[2] = h[2] + 2.0f * nz;
    }
}

// The modes whose camera the walls push: the two chase cameras and the area view.
bool probes_walls(const CameraMode& mode) {
    return mode.id == kCameraTether || mode.id == kCameraMorvane || mode.id == kCameraArea;
}

void place(CameraControl& control, const CameraMode& mode, const float* p, float d, const math3d::Quat& r,
           const float* o) {
    control.last_distance = d;
    if (d != 0.0f) {
        turn_toward(control.position_rotation, r, control.last_frame_time * mode.far_values[1]);
        math3d::Vec3 u;
        (void)math3d::quat_rotate(control.position_rotation, vec(o), &u);
        control.position[0] = p[0] + d * u.x;
        control.position[1] = p[1] + d * u.y;
        control.position[2] = p[2] + d * u.z;
        if (probes_walls(mode)) wall_probe(control, p, u);
    } else {
        for (int k = 0; k < 3; ++k) control.position[k] = p[k] + o[k];
    }
    set_camera_place(control);
}

void aim(CameraControl& control, const CameraMode& mode, const math3d::Quat& r) {
    turn_toward(control.aim_rotation, r, control.last_frame_time * mode.far_values[2]);
    set_camera_aim(control, mode.rotation);
}

// The mode's distance this frame; the smoothed speed moves toward the speed.
float mode_distance(CameraControl& control, CameraMode& mode, const CameraTargetPose& pose, float t) {
    const float old_total = control.total;
    const float dist = mode.distance, vary_factor = mode.values[3];
    const float speed_factor = mode.near_values[0], vary = mode.near_values[1], catch_up = mode.far_values[0];
    const float horizontal =
        std::sqrt(pose.velocity[0] * pose.velocity[0] + pose.velocity[2] * pose.velocity[2]);
    switch (mode.kind) {
        case CameraKind::kMech: {
            const float s = std::fabs(pose.speed);
            if (s > mode.smoothed_speed) {
                mode.smoothed_speed = s;
            } else {
                mode.smoothed_speed -= kMechSpeedFall * t * (mode.smoothed_speed - s);
            }
            control.total = old_total + catch_up * (mode.smoothed_speed - old_total) * t;
            const float d =
                dist + speed_factor * mode.smoothed_speed + vary * (mode.smoothed_speed - old_total);
            return std::max(d, kNearestShare * dist);
        }
        case CameraKind::kCockpit:
        case CameraKind::kArea:
            control.total = old_total + catch_up * (horizontal - old_total) * t;
            return vary * vary_factor * (horizontal - old_total) + speed_factor * horizontal + dist;
        case CameraKind::kBase:
        default: {
            const float s = std::sqrt(horizontal * horizontal + pose.velocity[1] * pose.velocity[1]);
            control.total = old_total + catch_up * (s - old_total) * t;
            return s * speed_factor + vary * vary_factor * (s - old_total) + dist;
        }
    }
}

// Out of the ground: a camera below it rises to just above, but in the cockpit.
void ground_check(CameraControl& control, const CameraMode& mode, const CameraTargetPose& pose) {
    CameraGroundAt ground_at = camera_ground_at();
    if (ground_at == nullptr || mode.kind == CameraKind::kCockpit) return;
    // The margin: the reference height minus the camera's height above the target.
    const float margin = 12.0f - (control.position[1] - pose.position[1]);
    float ground = 0.0f;
    if (!ground_at(control.position[0], control.position[1] + margin, control.position[2], &ground)) return;
    if (control.position[1] < ground) {
        control.position[1] = ground + kAboveGround;
        set_camera_place(control);
    }
}

// Tells the sky whether anything lies within 100 units above the camera,
// when that changed.
void cover_check(CameraControl& control) {
    CameraCovered told = camera_covered_call();
    CameraSegmentHit hit_of = camera_segment_hit();
    if (told == nullptr || hit_of == nullptr || control.followed == nullptr) return;
    const float* at = control.position;
    const float above[3] = {at[0], at[1] + 100.0f, at[2]};
    float h[3] = {};
    const bool covered = hit_of(control.followed, at, above, h);
    const std::int8_t state = covered ? 1 : 0;
    if (state == control.covered) return;
    control.covered = state;
    told(covered);
}

}  // namespace

CameraSegmentHit& camera_segment_hit() {
    static CameraSegmentHit hit = nullptr;
    return hit;
}

CameraCovered& camera_covered_call() {
    static CameraCovered call = nullptr;
    return call;
}

CameraPoseOf& camera_pose_of() {
    static CameraPoseOf pose_of = nullptr;
    return pose_of;
}

CameraGroundAt& camera_ground_at() {
    static CameraGroundAt ground_at = nullptr;
    return ground_at;
}

void CameraControl::update(float frame_time) {
    last_frame_time = frame_time;
    changed = 0;
    CameraPoseOf pose_of = camera_pose_of();
    CameraTargetPose pose;
    if (mode == nullptr || followed == nullptr || pose_of == nullptr || !pose_of(followed, &pose)) return;
    const float d = mode_distance(*this, *mode, pose, frame_time);
    math3d::Quat r = pose.rotation;
    if (mode->look_rotation.w != 1.0f) {
        math3d::Quat looked;
        math3d::quat_mul(r, mode->look_rotation, &looked);
        math3d::quat_normalize_fast(looked, &r);
    }
    place(*this, *mode, pose.position, d, r, mode->values);
    aim(*this, *mode, r);
    if (changed == 0) ground_check(*this, *mode, pose);
    cover_check(*this);
}

void CameraControl::snap() {
    CameraPoseOf pose_of = camera_pose_of();
    CameraTargetPose pose;
    if (mode == nullptr || followed == nullptr || pose_of == nullptr || !pose_of(followed, &pose)) return;
    total = std::fabs(pose.speed);
    mode->smoothed_speed = total;
    last_distance = mode->distance;
    position_rotation = pose.rotation;
    aim_rotation = pose.rotation;
    math3d::Vec3 u;
    (void)math3d::quat_rotate(pose.rotation, vec(mode->values), &u);
    position[0] = pose.position[0] + mode->distance * u.x;
    position[1] = pose.position[1] + mode->distance * u.y;
    position[2] = pose.position[2] + mode->distance * u.z;
    set_camera_place(*this);
    set_camera_aim(*this, mode->rotation);
}

void camera_update(float frame_time) {
    if (g_camera_control != nullptr) g_camera_control->update(frame_time);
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

namespace {

// The vehicle the camera stops following is told so while it still is the
// followed one; the one it starts following once the control holds it.
void leave_followed(CameraControl& control, void* next) {
    if (control.followed != nullptr && control.followed != next) view_hooks()->leave_view(control.followed, 0, 0);
}
void enter_followed(const CameraControl& control, void* before) {
    if (control.followed != nullptr && control.followed != before) view_hooks()->enter_view(control.followed);
}

}  // namespace

void camera_follow(void* vehicle) {
    if (g_camera_control == nullptr) return;
    CameraControl& control = *g_camera_control;
    void* before = control.followed;
    leave_followed(control, vehicle);
    control.followed = vehicle;
    control.target = vehicle;
    control.own_vehicle = vehicle;
    enter_followed(control, before);
}

void camera_follow_with(void* vehicle, void* other, CameraMode* mode) {
    if (g_camera_control == nullptr) return;
    CameraControl& control = *g_camera_control;
    void* before = control.followed;
    if (mode != nullptr) leave_followed(control, vehicle);
    control.target = other;
    control.own_vehicle = nullptr;
    if (control.set_target(vehicle, mode)) enter_followed(control, before);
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
    if (control->followed != nullptr)
        (void)control->set_target(control->followed, view_hooks()->camera_mode(control->followed, id));
    run_camera_changed();
}

void camera_mode_notify(std::int32_t value) {
    CameraControl* control = g_camera_control;
    if (control == nullptr) return;
    if (control->mode != nullptr) control->mode->look = value;
    // A new look of the followed vehicle shows in its HUD's weapon panel.
    if (control->followed != nullptr && view_hooks()->has_hud(control->followed))
        view_hooks()->refresh_hud_weapons(1);
    run_camera_changed();
}

}  // namespace korv3
