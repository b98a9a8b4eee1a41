#include "korv3/camera/camera_control.h"

#include <algorithm>
#include <cmath>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/node.h"
#include "draxel/qmath/rotation.h"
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

namespace {

// Above the ground in every mode but the cockpit.
constexpr float kAboveGround = 0.5f;
// The tether never comes closer than this share of its distance.
constexpr float kNearestShare = 0.9f;
constexpr float kMechSpeedFall = 0.15f;
// The ground under the camera is looked for from this far above it.
constexpr float kGroundQueryRise = 50.0f;
// The ground check's reference height above the followed point.
constexpr float kGroundReference = 12.0f;
// The cover check looks this far above the camera.
constexpr float kCoverReach = 100.0f;
// The sky effect's flag while it is hidden (the camera is under cover).
constexpr std::int32_t kSkyHidden = 0x10;
// The cockpit view's own motion states: fallen and getting up.
constexpr std::uint32_t kFallenState = 12;
constexpr std::uint32_t kGettingUpState = 13;
// The area view's turns.
constexpr float kQuarterTurn = 1.5707964f;
constexpr float kAreaLookDown = -0.5235988f;

math3d::Vec3 vec(const float* v) {
    return math3d::Vec3{v[0], v[1], v[2]};
}

bool is_identity(const math3d::Quat& q) {
    return q.w == 1.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f;
}

math3d::Quat times(const math3d::Quat& a, const math3d::Quat& b) {
    math3d::Quat product, normal;
    math3d::quat_mul(a, b, &product);
    math3d::quat_normalize_fast(product, &normal);
    return normal;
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
        (void)view_hooks()->camera_set_translate(control.camera, control.position[0], control.position[1],
                                                 control.position[2]);
}

// The camera's rotation from the aim rotation and the mode's delta: turned
// into a matrix and that into the camera's Euler angles. The camera looks down
// its own -z, as the mech walks and fires down its -z, so the view looks
// where the mech goes.
void set_camera_aim(CameraControl& control, const math3d::Quat& delta) {
    math3d::Quat turned;
    math3d::quat_mul(control.aim_rotation, delta, &turned);
    const float q[4] = {turned.w, turned.x, turned.y, turned.z};
    qmath::Matrix43 m{};
    qmath::matrix_from_quaternion(q, &m);
    float angles[3];
    qmath::euler_from_matrix(m, angles);
    if (control.camera != nullptr)
        (void)view_hooks()->camera_set_rotate(control.camera, angles[0], angles[1], angles[2]);
}

float squared(const float* a, const float* b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The modes whose camera the walls push: the two chase cameras and the area view.
bool probes_walls(const CameraMode& mode) {
    return mode.id == kCameraTether || mode.id == kCameraMorvane || mode.id == kCameraArea;
}

bool is_mech_mode(const CameraMode& mode) {
    return mode.kind != CameraKind::kBase;
}

bool pose_of(const CameraControl& control, CameraTargetPose* pose) {
    CameraPoseOf call = camera_pose_of();
    return control.followed != nullptr && call != nullptr && call(control.followed, pose);
}

// The followed vehicle is the viewed player's mech: the camera's own vehicle
// and the player's.
bool viewed_player(const CameraControl& control, const CameraTargetPose& pose) {
    return pose.player && control.followed != nullptr && control.followed == control.own_vehicle;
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
        if (probes_walls(mode)) {
            const float toward[3] = {-u.x, -u.y, -u.z};
            (void)view_hooks()->camera_clearance(control.position, p, toward);
        }
    } else {
        for (int k = 0; k < 3; ++k) control.position[k] = p[k] + o[k];
    }
    set_camera_place(control);
}

void aim(CameraControl& control, const CameraMode& mode, const math3d::Quat& r) {
    turn_toward(control.aim_rotation, r, control.last_frame_time * mode.far_values[2]);
    set_camera_aim(control, mode.rotation);
}

float horizontal_speed(const CameraTargetPose& pose) {
    return std::sqrt(pose.velocity[0] * pose.velocity[0] + pose.velocity[2] * pose.velocity[2]);
}

// The mode's distance this frame; the smoothed speed moves toward the speed.
float mode_distance(CameraControl& control, CameraMode& mode, const CameraTargetPose& pose, float t) {
    const float old_total = control.total;
    const float dist = mode.distance, vary_factor = mode.values[3];
    const float speed_factor = mode.near_values[0], vary = mode.near_values[1], catch_up = mode.far_values[0];
    const float horizontal = horizontal_speed(pose);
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

// The torso's look as a rotation: its twist about y, then its pitch about x.
math3d::Quat torso_look(void* vehicle) {
    const auto* aim_pair = static_cast<const float*>(view_hooks()->torso_aim(vehicle));
    math3d::Quat yaw, pitch;
    if (aim_pair == nullptr) return math3d::Quat{1.0f, 0.0f, 0.0f, 0.0f};
    (void)math3d::quat_about_y(aim_pair[0], &yaw);
    (void)math3d::quat_about_x(aim_pair[1], &pitch);
    return times(yaw, pitch);
}

// The followed rotation of a mech mode: the target's, with the torso's look
// when the mode follows the torso, then the mode's own look.
math3d::Quat mech_rotation(const CameraControl& control, const CameraMode& mode,
                           const CameraTargetPose& pose) {
    math3d::Quat r = pose.rotation;
    if (mode.torso_follow != 0) r = times(r, torso_look(control.followed));
    if (!is_identity(mode.look_rotation)) r = times(r, mode.look_rotation);
    return r;
}

// The cockpit node's place in the world; the followed point without one.
void cockpit_point(const CameraTargetPose& pose, float* p) {
    for (int k = 0; k < 3; ++k) p[k] = pose.position[k];
    if (pose.cockpit != nullptr) view_hooks()->node_world_position(pose.cockpit, p);
}

void mode_update(CameraControl& control, CameraMode& mode, const CameraTargetPose& pose, float t) {
    const float d = mode_distance(control, mode, pose, t);
    switch (mode.kind) {
        case CameraKind::kBase: {
            place(control, mode, pose.position, d, pose.rotation, mode.values);
            aim(control, mode, pose.rotation);
            return;
        }
        case CameraKind::kCockpit: {
            if (mode.attached != 0) {
                // In the cockpit node's own frame.
                const float origin[3] = {0.0f, 0.0f, 0.0f};
                const math3d::Quat identity{1.0f, 0.0f, 0.0f, 0.0f};
                const float zero[3] = {0.0f, 0.0f, 0.0f};
                place(control, mode, origin, d, identity, d == 0.0f ? mode.values : zero);
                aim(control, mode, identity);
                return;
            }
            const math3d::Quat r = mech_rotation(control, mode, pose);
            float p[3];
            cockpit_point(pose, p);
            float offset[3] = {0.0f, 0.0f, 0.0f};
            if (d == 0.0f) {
                math3d::Vec3 turned;
                (void)math3d::quat_rotate(r, vec(mode.values), &turned);
                offset[0] = turned.x, offset[1] = turned.y, offset[2] = turned.z;
            }
            place(control, mode, p, d, r, offset);
            aim(control, mode, r);
            return;
        }
        case CameraKind::kArea: {
            math3d::Quat r = pose.rotation;
            if (!is_identity(mode.look_rotation)) r = times(r, mode.look_rotation);
            place(control, mode, pose.position, d, r, mode.values);
            aim(control, mode, r);
            return;
        }
        case CameraKind::kMech:
        default: {
            const math3d::Quat r = mech_rotation(control, mode, pose);
            place(control, mode, pose.position, d, r, mode.values);
            aim(control, mode, r);
            return;
        }
    }
}

// The view hooks' fog record: the range pair, the altitude pair, the colour.
void apply_fog(bool under_water) {
    ViewHooks* view = view_hooks();
    const float* fog = view->mission_fog(under_water ? 1 : 0);
    if (fog == nullptr) return;
    view->set_fog_range(fog[0], fog[1]);
    view->set_fog_altitude(fog[2], fog[3]);
    view->set_fog_color(fog[4], fog[5], fog[6]);
}

// Out of the ground: the surface under the camera, water switching the fog,
// a camera below the ground raised just above it but in the cockpit, and the
// camera's zones from the surface it is over.
void ground_check(CameraControl& control, const CameraMode& mode, const CameraTargetPose* pose) {
    ViewHooks* view = view_hooks();
    float* at = control.position;
    // A point off the world's grid: the query fails and nothing changes.
    if (view->ground_query(at[0], at[1] + kGroundQueryRise, at[2])) return;
    const float margin = pose != nullptr ? kGroundReference - (at[1] - pose->position[1]) : kGroundReference;
    std::int32_t index = 0, in_band = 0;
    float water = -200.0f;
    const float ground =
        view->pick_ground(at[1], margin, &index, view->ground_pick_flag() ? 1 : 0, &in_band, &water);
    const bool under = water > -200.0f && ground < water && at[1] < water;
    if ((under ? 1 : 0) != control.under_water) {
        control.under_water = under ? 1 : 0;
        apply_fog(under);
    }
    if (mode.kind != CameraKind::kCockpit && at[1] < ground) {
        at[1] = ground + kAboveGround;
        set_camera_place(control);
    }
    view->apply_ground_zones(control.camera, index, control.followed);
}

// The followed vehicle's own node is left out of the world's tests while
// they run: its intersect switch goes off, and back on at the end, when it
// was on.
class OwnNodeLeftOut {
public:
    explicit OwnNodeLeftOut(qcls::Node* own)
        : own_(own != nullptr && (own->flags & qcls::kIntersectSurface) != 0 ? own : nullptr) {
        if (own_ != nullptr) (void)view_hooks()->set_node_intersects(own_, 0);
    }
    ~OwnNodeLeftOut() {
        if (own_ != nullptr) (void)view_hooks()->set_node_intersects(own_, 1);
    }
    OwnNodeLeftOut(const OwnNodeLeftOut&) = delete;
    OwnNodeLeftOut& operator=(const OwnNodeLeftOut&) = delete;

private:
    qcls::Node* own_;
};

// Tells the sky whether anything lies within 100 units above the camera,
// unless it already knows.
void cover_check(CameraControl& control, const CameraTargetPose* pose) {
    ViewHooks* view = view_hooks();
    if (control.followed == nullptr || !view->has_weather()) return;
    const float* at = control.position;
    const float above[3] = {at[0], at[1] + kCoverReach, at[2]};
    std::uint8_t count = 0;
    {
        const OwnNodeLeftOut left_out(pose != nullptr ? pose->node : nullptr);
        (void)view->segment_test(at, above, &count);
    }
    const bool hidden = (view->weather_flags() & kSkyHidden) != 0;
    if (count > 0 && !hidden) {
        (void)view->hide_weather(0, 0, 0);
    } else if (count == 0 && hidden) {
        (void)view->show_weather(0, 0, 0);
    }
}

// ---- The modes' own steps.

void mode_attach(CameraControl& control, CameraMode& mode, bool on);

void mode_set_look(CameraControl& control, CameraMode& mode, std::int32_t direction) {
    ViewHooks* view = view_hooks();
    if (!is_mech_mode(mode)) {
        mode.look = direction;
        return;
    }
    CameraTargetPose pose;
    const bool posed = pose_of(control, &pose);
    void* vehicle = control.followed;
    if (mode.kind == CameraKind::kArea) {
        if (vehicle == nullptr || view->mech_dead(vehicle)) return;
        math3d::Quat look{1.0f, 0.0f, 0.0f, 0.0f};
        std::int32_t mark = 1;
        bool centre = false;
        switch (direction) {
            case 0:
                (void)math3d::quat_about_y(kQuarterTurn, &look);
                centre = true;
                break;
            case 1:
                (void)math3d::quat_about_y(-kQuarterTurn, &look);
                centre = true;
                break;
            case 3:
                (void)math3d::quat_about_y(2.0f * kQuarterTurn, &look);
                centre = true;
                break;
            case 2:
                mark = 0;
                break;
            case 5:
                (void)math3d::quat_about_x(kAreaLookDown, &look);
                break;
            default:
                break;
        }
        mode.look_rotation = look;
        view->set_view_word(vehicle, mark);
        if (centre) view->center_torso(vehicle, 1);
        return;
    }
    if (posed && viewed_player(control, pose) && !view->mech_dead(vehicle)) {
        math3d::Quat look = mode.look_rotation;
        switch (direction) {
            case 0:
                (void)math3d::quat_about_y(mode.look_limits[0], &look);
                break;
            case 1:
                (void)math3d::quat_about_y(mode.look_limits[1], &look);
                break;
            case 2:
                look = math3d::Quat{1.0f, 0.0f, 0.0f, 0.0f};
                view->center_torso(vehicle, 1);
                break;
            case 4:
                (void)math3d::quat_about_x(mode.look_limits[3], &look);
                break;
            case 5:
                (void)math3d::quat_about_x(mode.look_limits[2], &look);
                break;
            default:
                break;
        }
        mode.look_rotation = look;
    }
    // A new look of the followed vehicle shows in its HUD's weapon panel.
    if (vehicle != nullptr && view->has_hud(vehicle)) view->refresh_hud_weapons(1);
    mode.look = direction;
}

void mode_enter(CameraControl& control, CameraMode& mode) {
    ViewHooks* view = view_hooks();
    // The effects see a first-person view only from the cockpit.
    (void)view->set_animation_view(mode.kind == CameraKind::kCockpit ? 1 : 0);
    void* vehicle = control.followed;
    if (!is_mech_mode(mode) || vehicle == nullptr) return;
    switch (mode.id) {
        case kCameraTether:
        case kCameraMorvane:
            if ((view->controls_flags(vehicle) & 4) != 0) {
                view->set_torso_state(vehicle, 1);
                mode.torso_follow = 1;
            } else {
                view->set_controls_mode(vehicle, static_cast<std::int32_t>(view->option_word()));
            }
            break;
        case kCameraAttach: {
            mode.torso_follow = 1;
            (void)view->set_mech_flag(vehicle, 0);
            view->set_controls_mode(vehicle, static_cast<std::int32_t>(view->option_word()));
            CameraTargetPose pose;
            const bool posed = pose_of(control, &pose);
            const bool down =
                posed && (pose.motion_state == kFallenState || pose.motion_state == kGettingUpState);
            if (!(posed && viewed_player(control, pose) && !down)) mode_attach(control, mode, true);
            break;
        }
        case kCameraGodseye:
        case kCameraArea:
            mode_set_look(control, mode, 2);
            break;
        default:
            break;
    }
}

// Places the camera at once, without smoothing.
void mode_snap(CameraControl& control, CameraMode& mode, const CameraTargetPose& pose) {
    const bool mech = is_mech_mode(mode);
    const math3d::Quat r = mech ? mech_rotation(control, mode, pose) : pose.rotation;
    const float h = horizontal_speed(pose);
    control.total = mech ? std::fabs(pose.speed) : std::sqrt(h * h + pose.velocity[1] * pose.velocity[1]);
    if (mech) mode.smoothed_speed = control.total;
    control.last_distance = mode.distance;
    control.position_rotation = r;
    control.aim_rotation = r;
    math3d::Vec3 u;
    (void)math3d::quat_rotate(r, vec(mode.values), &u);
    control.position[0] = pose.position[0] + mode.distance * u.x;
    control.position[1] = pose.position[1] + mode.distance * u.y;
    control.position[2] = pose.position[2] + mode.distance * u.z;
    set_camera_place(control);
    set_camera_aim(control, mode.rotation);
}

// The cockpit camera hangs under the cockpit node (on) or under the world
// again (off); nothing when already so, or without a camera or cockpit node.
void mode_attach(CameraControl& control, CameraMode& mode, bool on) {
    if (mode.kind != CameraKind::kCockpit || (mode.attached != 0) == on || control.camera == nullptr) return;
    ViewHooks* view = view_hooks();
    CameraTargetPose pose;
    const bool posed = pose_of(control, &pose);
    qcls::Node* parent = on ? (posed ? pose.cockpit : nullptr) : view->camera_world();
    if (parent == nullptr) return;
    view->remove_child(view->first_parent(control.camera), control.camera);
    view->add_child(parent, control.camera);
    mode.attached = on ? 1 : 0;
    // The step that re-hung the camera leaves the ground alone.
    control.changed = 1;
    if (on) {
        control.last_distance = mode.distance;
        control.position_rotation = math3d::Quat{1.0f, 0.0f, 0.0f, 0.0f};
        control.aim_rotation = math3d::Quat{1.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 3; ++k) control.position[k] = mode.values[k];
        set_camera_place(control);
        (void)view->camera_set_rotate(control.camera, 0.0f, 0.0f, 0.0f);
        if (view->controls_mode(control.followed) == 1) view->set_controls_mode(control.followed, 0);
    } else if (posed) {
        mode_snap(control, mode, pose);
    }
}

// The camera's zoom: its own, magnified while the cockpit mode is current by
// the mode's zoom against the plain one; only a change touches the camera.
void apply_zoom(CameraControl& control) {
    qcls::Node* camera = control.camera;
    if (camera == nullptr || camera->class_type != qcls::kClassCamera || camera->class_data == nullptr)
        return;
    qcls::CameraData* data = qcls::camera_data(camera);
    if (data == nullptr) return;
    if (control.base_zoom[0] <= 0.0f || control.base_zoom[1] <= 0.0f) {
        control.base_zoom[0] = data->zoom[0];
        control.base_zoom[1] = data->zoom[1];
    }
    const CameraMode* mode = control.mode;
    const float factor = mode != nullptr && mode->kind == CameraKind::kCockpit && mode->zoom > 0.0f
                             ? mode->zoom / kPlainCockpitZoom
                             : 1.0f;
    const float want[2] = {control.base_zoom[0] * factor, control.base_zoom[1] * factor};
    if (data->zoom[0] != want[0] || data->zoom[1] != want[1])
        (void)qcls::camera_set_zoom(control.camera, want[0], want[1]);
}

// The step after a mode change or a frame: the mode, then the ground and
// cover checks.
void run_mode(CameraControl& control) {
    CameraTargetPose pose;
    const bool posed = control.mode != nullptr && pose_of(control, &pose);
    if (posed) mode_update(control, *control.mode, pose, control.last_frame_time);
    if (posed && control.changed == 0) ground_check(control, *control.mode, &pose);
    cover_check(control, posed ? &pose : nullptr);
    apply_zoom(control);
}

}  // namespace

bool CameraControl::set_target(void* vehicle, CameraMode* new_mode) {
    if (new_mode == nullptr) return false;
    if (mode != nullptr) {
        previous_mode_id = mode->id;
        mode_attach(*this, *mode, false);
    }
    followed = vehicle;
    mode = new_mode;
    if (followed == nullptr) return true;
    mode_enter(*this, *mode);
    changed = 0;
    run_mode(*this);
    return true;
}

float camera_avoid_scenery(void* vehicle, float* camera, const float* target, const float* reference) {
    if (camera == nullptr || target == nullptr || reference == nullptr) return 0.0f;
    ViewHooks* view = view_hooks();
    CameraTargetPose pose;
    CameraPoseOf call = camera_pose_of();
    qcls::Node* own = vehicle != nullptr && call != nullptr && call(vehicle, &pose) ? pose.node : nullptr;
    // u points from the followed point to the camera.
    const float u[3] = {-reference[0], -reference[1], -reference[2]};
    // The nearest hit to `from` of the pair's results; false without one.
    auto nearest = [](const qcls::DiResults& r, const float* from, float* out) {
        bool found = false;
        float best = 0.0f;
        for (std::int32_t i = 0; i < r.count && i < qcls::kDiMaxHits; ++i) {
            const float d = squared(r.hits[i].point, from);
            if (!found || d < best) {
                best = d, found = true;
                for (int k = 0; k < 3; ++k) out[k] = r.hits[i].point[k];
            }
        }
        return found;
    };
    const OwnNodeLeftOut left_out(own);
    float moved = 0.0f;
    {
        // The line in both directions: the followed point to one step past the camera, and back.
        float points[12] = {target[0],        target[1],        target[2],
                            camera[0] + u[0], camera[1] + u[1], camera[2] + u[2]};
        for (int k = 0; k < 3; ++k) points[6 + k] = points[3 + k], points[9 + k] = points[k];
        static qcls::DiResults results[2];
        results[0].count = results[1].count = 0;
        view->test_points(points, 4, results);
        float a[3] = {}, b[3] = {};
        const bool from_point = nearest(results[0], target, a);
        const bool from_camera = nearest(results[1], target, b);
        if (from_point || from_camera) {
            const float* h = from_point && from_camera ? (squared(a, target) <= squared(b, target) ? a : b)
                             : from_point              ? a
                                                       : b;
            for (int k = 0; k < 3; ++k) camera[k] = h[k] - u[k];
            moved = 1.0f;
        }
    }
    float nx = u[2], nz = -u[0];
    const float length = std::sqrt(nx * nx + nz * nz);
    if (length != 0.0f) {
        nx /= length;
        nz /= length;
        float points[12] = {
            camera[0], camera[1], camera[2], camera[0] + 2.0f * nx, camera[1], camera[2] + 2.0f * nz,
            camera[0], camera[1], camera[2], camera[0] - 2.0f * nx, camera[1], camera[2] - 2.0f * nz};
        static qcls::DiResults results[2];
        results[0].count = results[1].count = 0;
        view->test_points(points, 4, results);
        float h[3] = {};
        if (nearest(results[0], camera, h)) {
            camera[0] = h[0] - 2.0f * nx;
            camera[2] = h[2] - 2.0f * nz;
            moved = 1.0f;
        } else if (nearest(results[1], camera, h)) {
            camera[0] = h[0] + 2.0f * nx;
            camera[2] = h[2] + 2.0f * nz;
            moved = 1.0f;
        }
    }
    return moved;
}

CameraPoseOf& camera_pose_of() {
    static CameraPoseOf pose_of = nullptr;
    return pose_of;
}

void CameraControl::update(float frame_time) {
    last_frame_time = frame_time;
    changed = 0;
    run_mode(*this);
}

void CameraControl::snap() {
    CameraTargetPose pose;
    if (mode == nullptr || !pose_of(*this, &pose)) return;
    mode_snap(*this, *mode, pose);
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
    if (control.followed != nullptr && control.followed != next)
        view_hooks()->leave_view(control.followed, 0, 0);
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
    // A mode enters only with a target to follow.
    CameraMode* next =
        control->followed != nullptr ? view_hooks()->camera_mode(control->followed, id) : nullptr;
    if (next != nullptr) {
        if (control->mode != nullptr) {
            control->previous_mode_id = control->mode->id;
            mode_attach(*control, *control->mode, false);
        }
        control->mode = next;
        mode_enter(*control, *next);
        apply_zoom(*control);
    }
    run_camera_changed();
}

void camera_mode_notify(std::int32_t value) {
    CameraControl* control = g_camera_control;
    if (control == nullptr) return;
    if (control->mode != nullptr) {
        mode_set_look(*control, *control->mode, value);
    } else if (control->followed != nullptr && view_hooks()->has_hud(control->followed)) {
        view_hooks()->refresh_hud_weapons(1);
    }
    run_camera_changed();
}

void camera_on_centre(void* vehicle) {
    CameraControl* control = g_camera_control;
    if (control == nullptr || vehicle == nullptr || vehicle != control->followed) return;
    view_hooks()->center_torso(vehicle, 1);
    if (control->mode != nullptr) mode_attach(*control, *control->mode, true);
}

void camera_on_detach(void* vehicle) {
    CameraControl* control = g_camera_control;
    if (control == nullptr || vehicle == nullptr || vehicle != control->followed || control->mode == nullptr)
        return;
    mode_attach(*control, *control->mode, false);
}

}  // namespace korv3
