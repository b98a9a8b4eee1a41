/*
 * Keeps camera records: setters store lens, transform and link values, and the compute step turns
 * them into a world matrix, view planes, a far pyramid and clip centres. The zoom and
 * field-of-view setters derive the half angles at once but only mark planes and pyramid stale;
 * camera_compute_view rebuilds whatever is marked. It runs camera_place first, because the later
 * steps read the position, forward vector and world matrix stored there. This work overwrites the
 * current qmath matrix, so a caller that still needs it pushes a slot first, as camera_update
 * does. One draw state and one callback table are shared by all cameras.
 */
#include "draxel/qclass/camera.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "draxel/qclass/camera_callbacks.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmodel/view.h"

namespace qcls {

namespace {

constexpr char kSrcCamera[] = "qClass\\Camera";

CameraState g_state;
CameraCallbacks g_callbacks;

// Gate for most setters: on failure it returns null and leaves the class check's code in result,
// which the setter hands back without touching the record.
CameraData* checked(Node* node, std::int32_t line, int* result) {
    *result = node_check_class(node, kClassCamera, kSrcCamera, line);
    return *result == 0 ? static_cast<CameraData*>(node->class_data) : nullptr;
}

// Has to run after each change of effective_fov, since camera_plane_normals reads half_fov. An
// effective angle of 1.0 gives a half angle of 0.5 and a cotangent of about 1.83; an angle of 0
// gives an infinite cotangent.
void derive_half(CameraData* c) {
    for (int k = 0; k < 2; ++k) {
        c->half_fov[k] = static_cast<float>(static_cast<double>(c->effective_fov[k]) * 0.5);
    }
    c->cot_h = static_cast<float>(1.0 / std::tan(static_cast<double>(c->half_fov[0])));
    c->cot_v = static_cast<float>(1.0 / std::tan(static_cast<double>(c->half_fov[1])));
}

// After a transform setter: a camera in a tree goes on the update list and
// its children are marked moved.
int mark_for_update(Node* node, CameraData* c) {
    // Without a parent the new values stay in the record, but neither the changed bit nor the
    // children are touched.
    if (node->parent_count == 0) return 0;
    c->flags |= kCameraChanged;
    node_mark_update(node);
    for (std::int32_t i = 0; i < node->child_count; ++i) node_mark_moved(node->children[i]);
    return 0;
}

// Picks the translation that own_into will read. Elements 9 to 11 of the flat matrix are its
// fourth row, the same row camera_place reads as the position.
float* translation_of(CameraData* c) {
    return (c->flags & kCameraLocalMatrix) ? &c->local_matrix[9] : c->translation;
}

void own_into(CameraData* c, qmath::Matrix43* out) {
    if (c->flags & kCameraLocalMatrix) {
        std::memcpy(out->m, c->local_matrix, sizeof c->local_matrix);
    } else {
        // A camera has no scale of its own, so the Euler path passes ones.
        static const float kOnes[3] = {1.0f, 1.0f, 1.0f};
        qmath::euler_matrix(c->rotation, c->translation, kOnes, out);
    }
}

// The camera's six plane vectors in camera space, and turned into the world
// through the camera's world matrix.
void camera_plane_normals(CameraData* camera) {
    // The slot takes the scratch rotations, so the caller's matrix is back after the pop. It must
    // stay in scope until then.
    qmath::Matrix43 slot;
    qmath::matrix_push(&slot);
    qmath::matrix_identity();
    qmath::matrix_rotate_y(camera->half_fov[0]);
    const float x_axis[3] = {1.0f, 0.0f, 0.0f};
    qmath::rotate_points_to(x_axis, camera->planes, 1);
    qmath::matrix_identity();
    qmath::matrix_rotate_x(camera->half_fov[1]);
    const float down[3] = {0.0f, -1.0f, 0.0f};
    qmath::rotate_points_to(down, camera->planes + 6, 1);
    qmath::matrix_pop();
    float* p = camera->planes;
    // The view is symmetric, so the second side vector is the first with x negated, and below it
    // the fourth is the third with y negated. This saves two rotations.
    p[3] = -p[0];
    p[4] = p[1];
    p[5] = p[2];
    p[9] = p[6];
    p[10] = -p[7];
    p[11] = p[8];
    // The last two vectors are constants that do not depend on the angles.
    for (int k = 12; k < 18; ++k) p[k] = 0.0f;
    p[17] = 1.0f;
}

void camera_planes_to_world(CameraData* camera) {
    qmath::Matrix43 slot;
    // Filled before the push because the rotation works with the current matrix.
    std::memcpy(slot.m, camera->world_matrix, sizeof slot.m);
    qmath::matrix_push(&slot);
    qmath::rotate_points_to(camera->planes, camera->world_planes, 6);
    qmath::matrix_pop();
}

}  // namespace

CameraCallbacks& camera_callbacks() {
    return g_callbacks;
}

CameraData* camera_data(Node* node) {
    return node ? static_cast<CameraData*>(node->class_data) : nullptr;
}

// The braces zero the whole record, zoom included. A zero zoom would be a divisor in the
// field-of-view setters, so camera_create sets it to 1.
CameraData* camera_data_new() {
    return new CameraData{};
}

Node* camera_create() {
    Node* node = node_alloc();
    if (node == nullptr) {
        qerr::report(1024, kSrcCamera, 658, kNullNode);
        return nullptr;
    }
    node->class_type = kClassCamera;
    CameraData* c = camera_data_new();
    c->zoom[0] = c->zoom[1] = 1.0f;
    // Marked stale so that the first camera_compute_view builds both the planes and the pyramid.
    c->pyramid_stale = c->planes_stale = c->updating = 1;
    c->zones[0] = 0;
    c->zones[1] = c->zones[2] = c->zones[3] = 255;
    node->class_data = c;
    // Listed last, once the node has its class and record.
    list_push_front(kListCamera, node);
    return node;
}

int camera_set_clip(Node* node, float near_clip, float far_clip) {
    int r;
    CameraData* c = checked(node, 1482, &r);
    if (c == nullptr) return r;
    c->clip_near = near_clip;
    c->clip_far = far_clip;
    // Only the pyramid uses the far distance; the plane normals depend on the angles alone, so
    // they stay valid.
    c->pyramid_stale = 1;
    return 0;
}

int camera_set_zoom(Node* node, float zoom_h, float zoom_v) {
    int r;
    CameraData* c = checked(node, 1556, &r);
    if (c == nullptr) return r;
    c->zoom[0] = zoom_h;
    c->zoom[1] = zoom_v;
    c->planes_stale = c->pyramid_stale = 1;
    for (int k = 0; k < 2; ++k) {
        const float e = c->fov[k] / c->zoom[k];
        // Zooming out is capped: an angle of 1.0 at zoom 2 gives 0.5, while at zoom 0.5 it would
        // be 2.0 and becomes 1.396.
        c->effective_fov[k] = e < kCameraFovLimit ? e : kCameraFovLimit;
    }
    derive_half(c);
    return 0;
}

int camera_set_fov(Node* node, float fov_h, float fov_v) {
    int r;
    CameraData* c = checked(node, 1651, &r);
    if (c == nullptr) return r;
    c->planes_stale = c->pyramid_stale = 1;
    c->fov[0] = fov_h;
    c->fov[1] = fov_v;
    for (int k = 0; k < 2; ++k) {
        // Divides by the zoom already stored, so a later zoom change starts again from fov and
        // does not accumulate. The limit used in camera_set_zoom is not applied here.
        c->effective_fov[k] = static_cast<float>(static_cast<double>(c->fov[k]) / c->zoom[k]);
    }
    derive_half(c);
    return 0;
}

// Returns the angles as set, before zoom. On failure the outputs are left unwritten.
int camera_get_fov(Node* node, float* fov_h, float* fov_v) {
    int r;
    CameraData* c = checked(node, 1704, &r);
    if (c == nullptr) return r;
    *fov_h = c->fov[0];
    *fov_v = c->fov[1];
    return 0;
}

int camera_set_lod_scale(Node* node, float scale) {
    int r;
    CameraData* c = checked(node, 1771, &r);
    if (c == nullptr) return r;
    c->lod_scale = scale;
    // Inverse square, to go with squared distances: a scale of 2 gives 0.25. The scale must not be
    // zero.
    c->lod_factor = 1.0f / (scale * scale);
    return 0;
}

int camera_set_unlit(Node* node, int flag) {
    int r;
    CameraData* c = checked(node, 822, &r);
    if (c == nullptr) return r;
    if (flag) {
        c->flags |= kCameraUnlit;
    } else {
        c->flags &= ~kCameraUnlit;
    }
    return 0;
}

int camera_set_report_motion(Node* node, int flag) {
    int r;
    CameraData* c = checked(node, 798, &r);
    if (c == nullptr) return r;
    if (flag) {
        c->flags |= kCameraReportMotion;
        // Zero makes the next camera_place report at once, whatever the frame counter holds.
        c->next_report_frame = 0;
    } else {
        c->flags &= ~kCameraReportMotion;
    }
    return 0;
}

// The first byte is a count, followed by up to three zone numbers. An empty list, or a 255 among
// the counted entries, leaves the record unchanged and still returns 0: {2, 4, 255, 0} is ignored,
// {1, 4, 255, 255} is taken.
int camera_set_zones(Node* node, const std::uint8_t* zones) {
    int r;
    CameraData* c = checked(node, 6200, &r);
    if (c == nullptr) return r;
    if (zones[0] == 0) return 0;
    for (int i = 0; i < zones[0] && i < 3; ++i) {
        if (zones[1 + i] == 255) return 0;
    }
    c->zones_given = 1;
    std::memcpy(c->zones, zones, 4);
    return 0;
}

int camera_set_follow(Node* node, Node* follow) {
    int r;
    CameraData* c = checked(node, 1806, &r);
    if (c == nullptr) return r;
    // A plain link: the node is not owned, and null clears it.
    c->follow = follow;
    return 0;
}

int camera_set_rotate(Node* node, float x, float y, float z) {
    int r;
    CameraData* c = checked(node, 1128, &r);
    if (c == nullptr) return r;
    c->updating = 1;
    c->rotation[0] = x;
    c->rotation[1] = y;
    c->rotation[2] = z;
    // With the bit set, own_into would copy local_matrix and ignore the new angles.
    c->flags &= ~kCameraLocalMatrix;
    return mark_for_update(node, c);
}

int camera_rotate(Node* node, float dx, float dy, float dz) {
    int r;
    CameraData* c = checked(node, 1184, &r);
    if (c == nullptr) return r;
    c->rotation[0] += dx;
    c->rotation[1] += dy;
    c->rotation[2] += dz;
    c->updating = 1;
    return mark_for_update(node, c);
}

int camera_set_translate(Node* node, float x, float y, float z) {
    int r;
    CameraData* c = checked(node, 1277, &r);
    if (c == nullptr) return r;
    float* t = translation_of(c);
    t[0] = x;
    t[1] = y;
    t[2] = z;
    return mark_for_update(node, c);
}

int camera_translate(Node* node, float dx, float dy, float dz) {
    int r;
    CameraData* c = checked(node, 1328, &r);
    if (c == nullptr) return r;
    float* t = translation_of(c);
    t[0] += dx;
    t[1] += dy;
    t[2] += dz;
    return mark_for_update(node, c);
}

// Null nodes and missing data return 5, a wrong class returns 3. The null tests come first because
// the class tests read through both nodes.
int camera_set_world(Node* camera, Node* world) {
    if (camera == nullptr) {
        qerr::report(1024, kSrcCamera, 895, kNullNode);
        return 5;
    }
    if (world == nullptr) {
        qerr::report(1024, kSrcCamera, 896, kNullNode);
        return 5;
    }
    if (camera->class_data == nullptr) {
        qerr::report(1024, kSrcCamera, 898, kNullData);
        return 5;
    }
    if (world->class_data == nullptr) {
        qerr::report(1024, kSrcCamera, 899, kNullData);
        return 5;
    }
    char text[64];
    if (camera->class_type != kClassCamera) {
        std::snprintf(text, sizeof text, "Bad Class Found.\n Wanted (%d)\n Found (%d)", 1,
                      static_cast<int>(camera->class_type));
        qerr::report(1024, kSrcCamera, 901, text);
        return 3;
    }
    if (world->class_type != kClassWorld) {
        std::snprintf(text, sizeof text, "Bad Class Found.\n Wanted (%d)\n Found (%d)", 2,
                      static_cast<int>(world->class_type));
        qerr::report(1024, kSrcCamera, 902, text);
        return 3;
    }
    camera_data(camera)->world = world;
    return 0;
}

// Precondition: the camera node has a record, as it is used without a check.
int camera_set_window(Node* camera, Node* window) {
    camera_data(camera)->window = window;
    return 0;
}

Node* camera_world(Node* camera) {
    return camera_data(camera)->world;
}

int camera_add_child(Node* camera, Node* child) {
    if (camera == nullptr) {
        qerr::report(1024, kSrcCamera, 739, kNullNode);
        return 5;
    }
    if (child == nullptr) {
        qerr::report(1024, kSrcCamera, 740, kNullNode);
        return 5;
    }
    return node_link_child(camera, child);
}

// Replaces the current matrix, and leaves it changed on return.
int camera_place(Node* node, CameraData* c, const float* eye_offset) {
    qmath::matrix_identity();
    gwNodeBuildNodeToAncestorMatrix(node, 1);
    qmath::Matrix43* top = qmath::matrix_current();
    if (eye_offset != nullptr) {
        // Shifts the eye before anything is stored, so position, matrix and planes all agree on
        // the moved eye.
        for (int k = 0; k < 3; ++k) top->m[3][k] += eye_offset[k];
    }
    std::memcpy(c->world_position, top->m[3], sizeof c->world_position);
    // The camera looks down its negative z axis, which is why the pyramid corners also lie at -f.
    for (int k = 0; k < 3; ++k) c->forward[k] = -top->m[2][k];
    std::memcpy(c->world_matrix, top->m, sizeof c->world_matrix);
    qmath::euler_from_matrix(*top, c->world_angles);
    // A copy, because top points at the current matrix, which the next call resets.
    const qmath::Matrix43 world = *top;
    qmath::matrix_identity();
    qmath::set_camera_matrix(world);
    if ((c->flags & kCameraReportMotion) && frame_counter() >= c->next_report_frame) {
        float velocity[3] = {0.0f, 0.0f, 0.0f};
        const float step = frame_step();
        // With a zero time step the velocity stays zero instead of dividing by it.
        if (step != 0.0f) {
            for (int k = 0; k < 3; ++k) velocity[k] = (c->world_position[k] - c->last_position[k]) / step;
        }
        const float speed =
            std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);
        const CameraMotionSlots slots = camera_motion_slots();
        // A speed at or above the limit is reported as standing still, as is any speed when no
        // limit call is set. Moving 10 units in a step of 0.1 is a speed of 100; with a limit of
        // 50 the report carries zero velocity.
        if (!slots.speed_limit || slots.speed_limit(slots.user) <= speed) {
            velocity[0] = velocity[1] = velocity[2] = 0.0f;
        }
        std::memcpy(c->last_position, c->world_position, sizeof c->last_position);
        if (slots.motion) slots.motion(slots.user, c->world_matrix, velocity);
        // At most one report per frame, even if the camera is placed several times in it.
        c->next_report_frame = frame_counter() + 1;
    }
    return 0;
}

qmod::PlanesCamera camera_planes(const CameraData* camera) {
    qmod::PlanesCamera planes;
    if (camera == nullptr) return planes;
    planes.world_position = camera->world_position;
    planes.near_centre = camera->near_centre;
    planes.far_centre = camera->far_centre;
    planes.world_planes = camera->world_planes;
    return planes;
}

int camera_compute_view(Node* node, const float* eye_offset) {
    CameraData* c = camera_data(node);
    camera_place(node, c, eye_offset);
    c->updating = 1;
    if (c->planes_stale) {
        c->planes_stale = 0;
        camera_plane_normals(c);
    }
    c->updating = 0;
    // Done on each call, since the camera may have moved while its camera-space planes stayed
    // valid.
    camera_planes_to_world(c);
    if (c->pyramid_stale) {
        c->pyramid_stale = 0;
        const float f = c->clip_far;
        const float hw = static_cast<float>(std::tan(static_cast<double>(c->effective_fov[0]) / 2.0) *
                                            static_cast<double>(f));
        const float hh = static_cast<float>(std::tan(static_cast<double>(c->effective_fov[1]) / 2.0) *
                                            static_cast<double>(f));
        // The apex and four far corners in camera space, x, y, z each. With a far distance of 100
        // and both angles 1.0, the half extents are about 54.6.
        const float p[15] = {0, 0, 0, hw, -hh, -f, -hw, -hh, -f, hw, hh, -f, -hw, hh, -f};
        std::memcpy(c->pyramid, p, sizeof p);
    }
    for (int k = 0; k < 3; ++k) {
        // For a camera at z 10 looking along (0, 0, -1) with clip distances 1 and 100, the centres
        // lie at z 9 and -90.
        c->near_centre[k] = c->world_position[k] + c->forward[k] * c->clip_near;
        c->far_centre[k] = c->world_position[k] + c->forward[k] * c->clip_far;
    }
    return 0;
}

// Tests for null here because camera_compute_view uses the record directly.
int camera_update(Node* node) {
    if (node == nullptr) {
        qerr::report(1024, kSrcCamera, 2081, kNullNode);
        return 5;
    }
    if (node->class_data == nullptr) {
        qerr::report(1024, kSrcCamera, 2082, kNullData);
        return 5;
    }
    qmath::Matrix43 slot;
    qmath::matrix_push(&slot);
    camera_compute_view(node, nullptr);
    qmath::matrix_pop();
    return 0;
}

CameraState* current_camera() {
    return &g_state;
}

CameraMotionSlots camera_motion_slots() {
    return CameraMotionSlots{g_callbacks.user, g_callbacks.listener_speed, g_callbacks.listener};
}

void camera_state_reset() {
    g_state = CameraState{};
    // The defaults hold 255 in these entries, so after a reset the zone differs from its value at
    // program start. The assignment above also drops the current camera and the visit calls; the
    // callback table is kept.
    g_state.zone[1] = g_state.zone[2] = g_state.zone[3] = 0;
}

// Pairs with the new in camera_data_new. Linked nodes are not freed, and pointers from
// camera_own_matrix or camera_planes are invalid afterwards.
void release_camera_data(Node* node) {
    delete static_cast<CameraData*>(node->class_data);
}

void camera_chain_step(Node* node, std::int32_t mode) {
    CameraData* c = camera_data(node);
    if (c == nullptr) return;
    // Rebuilt on each step, so setter changes count without any stale mark.
    own_into(c, &c->own);
    qmath::matrix_multiply(&c->own, mode);
}

const qmath::Matrix43* camera_own_matrix(Node* node) {
    CameraData* c = camera_data(node);
    if (c == nullptr) return nullptr;
    own_into(c, &c->own);
    // Points into the record: the next call for the same camera, or camera_chain_step, overwrites
    // it.
    return &c->own;
}

}  // namespace qcls
