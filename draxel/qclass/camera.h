#pragma once
// Camera nodes (class 1): where a camera stands and how it looks, the world it
// draws, the window it draws into and the nodes it drags along. The first 488
// bytes of the class data are the world file's camera record, so their
// offsets are a file format.

#include <cstddef>
#include <cstdint>

#include "draxel/qclass/node.h"
#include "draxel/qmath/matrix_stack.h"

namespace qmod {
struct PlanesCamera;
}  // namespace qmod

namespace qcls {

enum : std::uint32_t {
    kCameraReportMotion = 0x1,
    kCameraLocalMatrix = 0x2,
    kCameraChanged = 0x4,
    kCameraUnlit = 0x8,
};
inline constexpr std::size_t kCameraFileBytes = 488;
inline constexpr float kCameraFovLimit = 1.396f;

struct CameraData {
    std::int32_t world_index, window_index, follow_index, ground_index;
    std::uint32_t flags;
    float translation[3];
    float rotation[3];
    float world_position[3];
    float world_angles[3];
    float world_matrix[12];
    float forward[3];
    float local_matrix[12];
    float clip_near, clip_far;
    float near_centre[3];
    float far_centre[3];
    float lod_scale, lod_factor;
    float zoom[2];
    float fov[2];
    float effective_fov[2];
    float half_fov[2];
    std::int32_t pyramid_stale;
    float pyramid[15];
    std::int32_t planes_stale;
    float planes[18];
    std::int32_t updating;
    float world_planes[18];
    std::uint32_t reserved_464;
    float cot_h, cot_v;
    std::uint32_t reserved_476;
    std::int32_t zones_given;
    std::uint8_t zones[4];
    // ---- Memory only.
    Node* world;
    Node* window;
    Node* follow;
    Node* ground_follow;
    float last_position[3];
    std::uint32_t next_report_frame;
    qmath::Matrix43 own;  // the own matrix handed to the bounds code
    // A word the game keeps in the camera being drawn (the facade writes it);
    // the scene itself never reads it.
    std::int32_t game_value;
};
static_assert(offsetof(CameraData, flags) == 16);
static_assert(offsetof(CameraData, local_matrix) == 128);
static_assert(offsetof(CameraData, clip_near) == 176);
static_assert(offsetof(CameraData, lod_scale) == 208);
static_assert(offsetof(CameraData, zoom) == 216);
static_assert(offsetof(CameraData, fov) == 224);
static_assert(offsetof(CameraData, pyramid_stale) == 248);
static_assert(offsetof(CameraData, planes_stale) == 312);
static_assert(offsetof(CameraData, updating) == 388);
static_assert(offsetof(CameraData, cot_h) == 468);
static_assert(offsetof(CameraData, zones_given) == 480);
static_assert(offsetof(CameraData, zones) == 484);
static_assert(offsetof(CameraData, world) == kCameraFileBytes);

// The motion report's two slots of the camera callbacks (camera_callbacks.h):
// the speed limit and the motion call, read from the table each report.
struct CameraMotionSlots {
    std::uint64_t user = 0;
    float (*speed_limit)(std::uint64_t) = nullptr;
    std::int32_t (*motion)(std::uint64_t, const float* matrix, const float* velocity) = nullptr;
};
CameraMotionSlots camera_motion_slots();

// The diamond tiler's rings: cells sorted by their grid distance from the
// camera's cell.
inline constexpr std::int32_t kTilerRings = 50;
inline constexpr std::int32_t kCellsPerRing = 30;

struct RingCell {
    std::int32_t column;
    std::int32_t row;
    std::int32_t repeated;  // a copy of a grid cell beyond the grid's edge
    float offset_x;
    float offset_z;
    std::int32_t mask;  // the frustum planes the cell still straddles
};

struct Ring {
    std::int32_t count;
    RingCell cells[kCellsPerRing];
};

// The draw walk's stacks.
inline constexpr std::int32_t kLodStack = 32;
inline constexpr std::int32_t kAlphaStack = 50;
inline constexpr std::int32_t kFogStack = 32;

struct LodEntry {
    float centre[3];
    float distance;  // scaled squared distance
};

struct FogEntry {
    float colour[3];
    float amount;
};

// The update-flag bits of a node for which the camera draw pass calls the
// state's pre-visit entry before the node and its post-visit entry after it.
inline constexpr std::uint32_t kPreVisit = 0x20;
inline constexpr std::uint32_t kPostVisit = 0x40;

struct CameraState {
    CameraData* current = nullptr;
    std::uint8_t zone[4] = {0, 255, 255, 255};
    std::int32_t ring_cull = 1;
    // 1 while a node above the one visited had its world matrix rebuilt.
    std::int32_t recompute = 0;
    std::int32_t current_ring = 0;
    std::int32_t lod_depth = 0;
    LodEntry lod[kLodStack] = {};
    std::int32_t morph_switch = 0;
    float morph_value = 0.0f;
    std::int32_t alpha_top = -1;
    float alpha[kAlphaStack] = {};
    std::int32_t fog_top = -1;
    FogEntry fog[kFogStack] = {};
    // 1 inside the subtree of a node with the override flag.
    std::int32_t overwrite_in_force = 0;
    void (*pre_visit)(Node*) = nullptr;
    void (*post_visit)(Node*) = nullptr;
    Ring rings[kTilerRings] = {};
};

CameraData* camera_data(Node* node);
CameraData* camera_data_new();
Node* camera_create();
int camera_set_clip(Node* node, float near_clip, float far_clip);
int camera_set_zoom(Node* node, float zoom_h, float zoom_v);
int camera_set_fov(Node* node, float fov_h, float fov_v);
int camera_get_fov(Node* node, float* fov_h, float* fov_v);
int camera_set_lod_scale(Node* node, float scale);
int camera_set_unlit(Node* node, int flag);
int camera_set_report_motion(Node* node, int flag);
int camera_set_zones(Node* node, const std::uint8_t* zones);
int camera_set_follow(Node* node, Node* follow);
int camera_set_rotate(Node* node, float x, float y, float z);
int camera_rotate(Node* node, float dx, float dy, float dz);
int camera_set_translate(Node* node, float x, float y, float z);
int camera_translate(Node* node, float dx, float dy, float dz);
int camera_set_world(Node* camera, Node* world);
int camera_set_window(Node* camera, Node* window);
Node* camera_world(Node* camera);
int camera_add_child(Node* camera, Node* child);
int camera_place(Node* node, CameraData* data, const float* eye_offset);
int camera_compute_view(Node* node, const float* eye_offset);
// What the model draw's sphere test reads of the camera (draxel/qmodel/view.h):
// pointers into its record; none for a null camera.
qmod::PlanesCamera camera_planes(const CameraData* camera);
int camera_update(Node* node);
CameraState* current_camera();
// The world loader's and mission start's reset of the module state.
void camera_state_reset();

// The camera's frustum footprint on the ground (XZ plane) in the current
// matrix frame, prepared for the point-in-polygon test; its bounding box and
// the largest z.
float camera_footprint(CameraData* camera, std::int32_t line, float* x_min, float* x_max, float* z_min,
                       float* z_max);
// Reorders the points (x, y, z each) so that the first n form their convex
// hull in the XZ plane; n, or 0 on failure. Room for count + 1 points.
std::int32_t find_convex_hull_xz(float* points, std::int32_t count);
// Fills the rings with the visible cells of a plain (repeating) grid.
void tile_footprint(Node* world, CameraData* camera);
void tile_footprint_repeating(Node* world, CameraData* camera);

// Class-table rows.
void release_camera_data(Node* node);
void camera_chain_step(Node* node, std::int32_t mode);
const qmath::Matrix43* camera_own_matrix(Node* node);

}  // namespace qcls
