/*
 * Keeps the drawing state of the node renderer in file-level globals and hands it out by reference
 * or pointer, so a caller's write is seen at once by later readers. Spheres are culled against the
 * planes last given to set_planes_camera, and zone ids against the current zone list. The ground
 * polygon must be prepared by its init function before the point test means anything. view_reset
 * puts the view record, callbacks and zone state back between worlds, but does not itself touch
 * the planes camera or the ground polygon.
 */
#include "draxel/qmodel/view.h"

#include <cmath>
#include <cstring>

#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmodel/lighting.h"
#include "draxel/qmodel/shadow.h"
#include "draxel/qvideo/fog.h"

namespace qmod {

namespace {

ViewParams g_view;
ZoneTestState g_zones;
// These initial values match what view_reset assigns; change both together.
CameraDrawCallbacks g_callbacks{nullptr, nullptr, &shadow_gather, &shadow_transform_slopes,
                                &shadow_filter_window};
GroundPolygon g_ground;
PlanesCamera g_planes_camera;
// Flat x, y, z triples: vertex i starts at index 3 * i.
float g_vertices[kTransformedVertices * 3];
float g_normals[kTransformedVertices * 3];

}  // namespace

ViewParams& view_params() {
    return g_view;
}

std::int32_t* view_draw_switch() {
    return &g_view.shadow_switch;
}

void view_set_shadow_switch(std::int32_t value) {
    g_view.shadow_switch = value;
}

void view_set_overwrite(std::int32_t value) {
    g_view.overwrite = value;
}

void set_backface_epsilon(float value) {
    g_view.backface_epsilon = value;
}

float backface_epsilon() {
    return g_view.backface_epsilon;
}

int set_depth_bias_step(float value) {
    g_view.depth_bias_step = value;
    return 0;
}

int set_normals_switch(std::int32_t value) {
    g_view.normals_switch = value;
    return 0;
}

// Copies four pointers, not the floats behind them, so the pointed-to data must outlive its use
// here.
void set_planes_camera(const PlanesCamera& camera) {
    g_planes_camera = camera;
}

const PlanesCamera& planes_camera() {
    return g_planes_camera;
}
// The mask is both input and output: it names the planes to test and comes back naming those
// crossed. On a rejection it holds just the crossings found before the rejecting plane.
std::int32_t sphere_in_camera(const float* centre, std::int32_t* mask, float radius) {
    const std::int32_t asked = *mask;
    *mask = 0;
    const PlanesCamera& c = g_planes_camera;
    if (c.world_planes == nullptr) return 0;
    // The fifth plane first, then the four sides, the far plane last.
    static constexpr int kOrder[6] = {4, 0, 1, 2, 3, 5};
    for (int plane : kOrder) {
        const std::int32_t bit = 1 << plane;
        if ((asked & bit) == 0) continue;
        // The four side planes pass through the camera's position, so that point serves for each
        // of them; the near and far planes need their own centres.
        const float* point = plane < 4 ? c.world_position : (plane == 4 ? c.near_centre : c.far_centre);
        const float* n = c.world_planes + 3 * plane;
        const float d =
            n[0] * (centre[0] - point[0]) + n[1] * (centre[1] - point[1]) + n[2] * (centre[2] - point[2]);
        // Plane vectors point into the view. With radius 2, d = -2 rejects, d = 1 sets the
        // crossing bit, and d = 2 is wholly inside and leaves it clear.
        if (d <= -radius) return bit;
        if (d < radius) *mask |= bit;
    }
    return 0;
}

ZoneTestState& zone_test_state() {
    return g_zones;
}

bool zone_visible(std::uint8_t id) {
    const ZoneList& z = g_zones.current;
    if (id == 255 || g_zones.tests_on == 0 || z.count == 0) return true;
    const int n = z.count < 3 ? z.count : 3;
    for (int i = 0; i < n; ++i) {
        if (z.ids[i] == id || z.ids[i] == 255) return true;
    }
    return false;
}

// Returns the first shared id in a's order, 255 if a wildcard is met first, or -1 for none. Lists
// {4, 7} and {7, 9} give 7.
int zone_lists_common(const ZoneList* a, const ZoneList* b) {
    if (g_zones.tests_on == 0 || a->count == 0 || b->count == 0) return 255;
    const int na = a->count < 3 ? a->count : 3;
    const int nb = b->count < 3 ? b->count : 3;
    for (int i = 0; i < na; ++i) {
        const std::uint8_t x = a->ids[i];
        if (x == 255) return 255;
        for (int j = 0; j < nb; ++j) {
            if (b->ids[j] == 255) return 255;
            if (b->ids[j] == x) return x;
        }
    }
    return -1;
}

// True exactly when zone_lists_common would return something other than -1.
bool zone_lists_overlap(const ZoneList* a, const ZoneList* b) {
    if (g_zones.tests_on == 0 || a->count == 0 || b->count == 0) return true;
    const int na = a->count < 3 ? a->count : 3;
    const int nb = b->count < 3 ? b->count : 3;
    for (int i = 0; i < na; ++i) {
        for (int j = 0; j < nb; ++j) {
            if (a->ids[i] == b->ids[j] || a->ids[i] == 255 || b->ids[j] == 255) return true;
        }
    }
    return false;
}

// A cleared list has count 0, so it matches everything rather than nothing.
void zone_list_clear(ZoneList* list) {
    if (list == nullptr) return;
    *list = ZoneList{};
}

GroundPolygon& ground_polygon() {
    return g_ground;
}

float* transformed_vertices() {
    return g_vertices;
}

float* transformed_normals() {
    return g_normals;
}

CameraDrawCallbacks& camera_draw_callbacks() {
    return g_callbacks;
}

int camera_before_node(const float* centre, float radius) {
    const CameraDrawCallbacks& c = g_callbacks;
    if (c.cull_test == nullptr) return 1;
    return c.cull_test(c.hook_data, centre[0], centre[1], centre[2], radius);
}

std::int32_t fog_switch_value() {
    return qvid::fog_colour_switch().fog_switch;
}

float fog_near() {
    return qvid::fog_colour_switch().near_distance;
}

void view_reset() {
    ViewParams& v = g_view;
    v.alpha = 1.0f;
    v.overwrite = 0;
    v.shadow_switch = 0;
    v.depth_bias_step = 0.02f;
    v.normals_switch = 0;
    v.inset_switch = 0;
    v.perspective = 0;
    v.relight = 1;
    v.backface_epsilon = 0.005f;
    v.clip = ClipRecord{};
    for (float& s : v.screen) s = 0.0f;
    v.camera = nullptr;
    g_callbacks = CameraDrawCallbacks{nullptr, nullptr, &shadow_gather, &shadow_transform_slopes,
                                      &shadow_filter_window};
    g_zones.tests_on = 1;
    zone_list_clear(&g_zones.current);
    shadow_list_reset();
}

// The three adapters drop the hook data pointer, which the default routines do not take.
int hook_subdivide_test(void*, std::int32_t count) {
    return subdivide_needed(count);
}

int hook_subdivided_draw(void*, std::int32_t count, std::uint32_t shading, std::uint32_t colour_flags,
                         Material* material, std::int32_t priority) {
    return subdivide_polygon(count, shading, colour_flags, material, priority);
}

void hook_shadow_polygon(void*, std::int32_t count, const float* normal) {
    shadow_cast_polygon(count, normal);
}

}  // namespace qmod

int gModDIPointInPolygonInit(const float* points, std::int32_t count) {
    qmod::GroundPolygon& g = qmod::ground_polygon();
    if (count > qmod::kMaxGroundPoints) {
        g.count = 0;
        return 0;
    }
    // A negative count becomes an empty polygon, and the loop's modulo never sees zero.
    if (count < 0) count = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const float* p = points + 3 * i;
        const float* q = points + 3 * ((i + 1) % count);
        std::memcpy(g.points[i], p, sizeof g.points[i]);
        // The edge turned a quarter in the x-z plane. From (0, 0, 0) to (0, 0, 4) it gives (1, 0,
        // 0), so inside is towards +x; the opposite winding would flip it.
        float n[3] = {q[2] - p[2], 0.0f, p[0] - q[0]};
        qmath::vec3_normalize(n);
        std::memcpy(g.normals[i], n, sizeof n);
    }
    g.count = count;
    return 1;
}

// Checks the point against every edge's half-plane, so the polygon must be convex; height is
// ignored. A positive margin demands that distance inside each edge, a negative one tolerates
// points outside.
bool gModDIPointInPolygonTest(const float* point, float margin) {
    const qmod::GroundPolygon& g = qmod::ground_polygon();
    for (std::int32_t i = 0; i < g.count; ++i) {
        const float d =
            (point[0] - g.points[i][0]) * g.normals[i][0] + (point[2] - g.points[i][2]) * g.normals[i][2];
        if (d < margin) return false;
    }
    return true;
}
