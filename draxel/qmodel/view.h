#pragma once
// The view record of the node drawing: the camera being drawn and the
// switches that steer every node's drawing (alpha factor, overwrite, shadows,
// depth bias, normals, perspective, relight, backface epsilon), the clip
// record handed to the clippers, the screen rectangle and the draw hooks
// through which the game can take over parts of the drawing. Beside it lie
// the zone tests, the camera's plane vectors with the sphere test against
// them, the ground-plane point-in-polygon test, and the camera draw
// callbacks: the game's record through which the camera draw pass asks
// whether an outer node may be drawn and steers the projected shadows.
//
// The world loader and the mission start reset the record, the zone tests
// and the callbacks (view_reset).
//
// Main thread only.

#include <cstdint>

namespace qcls {
struct Node;
}  // namespace qcls

namespace qmod {

struct Material;
struct Model;

// Clip flags: the four screen sides, then the near and far planes.
enum : std::int32_t {
    kClipLeft = 0x1,
    kClipRight = 0x2,
    kClipTop = 0x4,
    kClipBottom = 0x8,
    kClipNear = 0x10,
    kClipFar = 0x20,
    kClipAll = 0x3F,
};

struct ClipRecord {
    std::int32_t flags = 0;
    float min[3] = {};       // x, y, near depth
    float max[3] = {};       // x, y, far depth
    float far_edge[2] = {};  // x, y of the second maximum
};

using RelightHook = void (*)(void* data, Model* model, qcls::Node* node);
using SubdivideTestHook = int (*)(void* data, std::int32_t count);
using SubdividedDrawHook = int (*)(void* data, std::int32_t count, std::uint32_t shading,
                                   std::uint32_t colour_flags, Material* material, std::int32_t priority);
using SpriteHook = void (*)(void* data, const float* position, std::uint16_t colour, const void* sprite);
using FlareHook = void (*)(void* data, const float* world, const float* screen, std::uint16_t colour,
                           const void* sprite);
using ShadowPolygonHook = void (*)(void* data, std::int32_t count, const float* normal);

int hook_subdivide_test(void* data, std::int32_t count);
int hook_subdivided_draw(void* data, std::int32_t count, std::uint32_t shading, std::uint32_t colour_flags,
                         Material* material, std::int32_t priority);
void hook_shadow_polygon(void* data, std::int32_t count, const float* normal);

struct ViewParams {
    float alpha = 1.0f;
    std::int32_t overwrite = 0;
    std::int32_t shadow_switch = 0;
    float depth_bias_step = 0.02f;
    std::int32_t normals_switch = 0;
    std::int32_t inset_switch = 0;
    std::int32_t perspective = 0;
    std::int32_t relight = 1;
    float backface_epsilon = 0.005f;
    ClipRecord clip;
    float screen[4] = {};  // xmin, ymin, xmax, ymax
    qcls::Node* camera = nullptr;
    void* hook_data = nullptr;
    RelightHook relight_hook = nullptr;
    SubdivideTestHook subdivide_test = &hook_subdivide_test;
    SubdividedDrawHook subdivided_draw = &hook_subdivided_draw;
    SpriteHook sprite_hook = nullptr;
    FlareHook flare_hook = nullptr;
    ShadowPolygonHook shadow_polygon = &hook_shadow_polygon;
};
ViewParams& view_params();
// The address of the shadow switch.
std::int32_t* view_draw_switch();
void view_set_shadow_switch(std::int32_t value);
void view_set_overwrite(std::int32_t value);
void set_backface_epsilon(float value);
float backface_epsilon();
int set_depth_bias_step(float value);
int set_normals_switch(std::int32_t value);

// The window size a camera takes when its window cannot tell its own.
inline constexpr std::int32_t kDefaultWindowWidth = 640;
inline constexpr std::int32_t kDefaultWindowHeight = 480;

// Makes the camera current for drawing: its clip record corners, screen
// rectangle and viewport.
void view_set_camera(qcls::Node* camera);
qcls::Node* view_current_camera();

// What the sphere test reads of the camera whose world planes it uses: its
// world position, the centres of its near and far planes and its six plane
// vectors in the world. They point into the camera's own record, which the
// scene graph keeps (qcls::camera_planes), so the test follows the camera as
// it moves; with none set every sphere passes.
struct PlanesCamera {
    const float* world_position = nullptr;
    const float* near_centre = nullptr;
    const float* far_centre = nullptr;
    const float* world_planes = nullptr;
};
void set_planes_camera(const PlanesCamera& camera);
const PlanesCamera& planes_camera();
// 0 when no plane named by the mask rejects the sphere, the mask then naming
// the planes it crosses; else the bit of the rejecting plane. Without a
// camera every sphere passes untouched.
std::int32_t sphere_in_camera(const float* centre, std::int32_t* mask, float radius);

// A zone list: a count (0 open, matching everything), then three ids, 255
// meaning none or everything.
struct ZoneList {
    std::uint8_t count = 0;
    std::uint8_t ids[3] = {255, 255, 255};
};
static_assert(sizeof(ZoneList) == 4);

struct ZoneTestState {
    std::int32_t tests_on = 1;
    ZoneList current;
};
ZoneTestState& zone_test_state();
bool zone_visible(std::uint8_t id);
int zone_lists_common(const ZoneList* a, const ZoneList* b);
bool zone_lists_overlap(const ZoneList* a, const ZoneList* b);
void zone_list_clear(ZoneList* list);

// The ground-plane polygon of the point-in-polygon test.
inline constexpr std::int32_t kMaxGroundPoints = 64;
struct GroundPolygon {
    float points[kMaxGroundPoints][3] = {};
    float normals[kMaxGroundPoints][3] = {};
    std::int32_t count = 0;
};
GroundPolygon& ground_polygon();

// The model's vertices in camera space, filled by the node drawing.
inline constexpr std::int32_t kTransformedVertices = 1024;
float* transformed_vertices();
float* transformed_normals();

struct CameraDrawCallbacks {
    // Handed first to every callback.
    void* hook_data = nullptr;
    // Asked for the nodes of the outer rings: non-zero lets the node be drawn.
    int (*cull_test)(void* hook_data, float x, float y, float z, float radius) = nullptr;
    // Before each camera's walk while shadows are cast: collect the shadows.
    void (*gather)(void* hook_data) = nullptr;
    // Right after gather: turn their light slopes into camera space.
    void (*rotate)(void* hook_data) = nullptr;
    // For each area cell the walk enters while shadows are cast; the box is
    // its minimum corner x, y, z, then its maximum corner.
    void (*keep_window)(void* hook_data, const float* box) = nullptr;
};

CameraDrawCallbacks& camera_draw_callbacks();

// The cull test's answer for the sphere (centre: three floats), or 1 while
// the game has set no test.
int camera_before_node(const float* centre, float radius);

// The fog switch and near distance of the video module's fog.
std::int32_t fog_switch_value();
float fog_near();

// The world loader's and the mission start's reset: the record to its reset
// values (clip record, screen rectangle and camera zeroed; the hooks left
// alone), the camera draw callbacks to their defaults (no hook data, no cull
// test, the shadow module's three routines) and the zone tests on with an
// open list.
void view_reset();

}  // namespace qmod

// The ground-plane point-in-polygon test: 1 prepared, 0 when the count
// exceeds 64 (the record is then empty and every point passes).
int gModDIPointInPolygonInit(const float* points, std::int32_t count);
bool gModDIPointInPolygonTest(const float* point, float margin);
