// The view record's zone tests, window fallback, plane vectors and sphere
// test, the ground-plane polygon test, and the frame lights.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmath/viewport.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/frame_lights.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/view.h"
#include "draxel/qvideo/fog.h"

namespace {

using qmod::ZoneList;

class View : public scene_test::Scene {
protected:
    View() : Scene(true) {}
    void SetUp() override {
        Scene::SetUp();
        qmod::view_reset();
    }
    void TearDown() override {
        qmod::view_reset();
        qmod::set_planes_camera({});
        qvid::fog_state().accelerated = 0;
        Scene::TearDown();
    }
};

TEST_F(View, ZoneTestsFollowTheCurrentList) {
    struct Row {
        ZoneList current;
        std::uint8_t id;
        bool visible;
    };
    const Row rows[] = {
        {{1, {7, 255, 255}}, 7, true}, {{1, {7, 255, 255}}, 255, true}, {{1, {7, 255, 255}}, 8, false},
        {{2, {255, 9, 255}}, 8, true}, {{2, {255, 9, 255}}, 9, true},   {{0, {3, 3, 3}}, 8, true},
        {{3, {1, 2, 3}}, 3, true},     {{3, {1, 2, 3}}, 4, false},      {{5, {1, 2, 3}}, 4, false},
    };
    for (const Row& r : rows) {
        qmod::zone_test_state().current = r.current;
        EXPECT_EQ(qmod::zone_visible(r.id), r.visible) << int(r.current.count) << " id " << int(r.id);
    }
    qmod::zone_test_state().current = ZoneList{1, {7, 255, 255}};
    qmod::zone_test_state().tests_on = 0;
    EXPECT_TRUE(qmod::zone_visible(8));
}

TEST_F(View, CommonZonesAndOverlap) {
    struct Row {
        ZoneList a, b;
        int common;
        bool overlap;
    };
    const Row rows[] = {
        {{1, {4, 255, 255}}, {2, {5, 4, 255}}, 4, true},
        {{1, {4, 255, 255}}, {1, {5, 255, 255}}, -1, false},
        {{0, {9, 9, 9}}, {1, {5, 255, 255}}, 255, true},
        {{1, {5, 255, 255}}, {0, {9, 9, 9}}, 255, true},
        {{1, {255, 255, 255}}, {1, {5, 255, 255}}, 255, true},
        {{2, {6, 7, 255}}, {2, {8, 255, 255}}, 255, true},
        {{2, {6, 7, 255}}, {2, {1, 7, 255}}, 7, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(qmod::zone_lists_common(&r.a, &r.b), r.common);
        EXPECT_EQ(qmod::zone_lists_overlap(&r.a, &r.b), r.overlap);
    }
    qmod::zone_test_state().tests_on = 0;
    EXPECT_EQ(qmod::zone_lists_common(&rows[1].a, &rows[1].b), 255);
    EXPECT_TRUE(qmod::zone_lists_overlap(&rows[1].a, &rows[1].b));
    ZoneList z{2, {1, 2, 3}};
    qmod::zone_list_clear(&z);
    EXPECT_EQ(z.count, 0);
    EXPECT_EQ(z.ids[0], 255);
    EXPECT_EQ(z.ids[2], 255);
    qmod::zone_list_clear(nullptr);
}

// A camera whose window cannot tell its size takes 640 x 480, with the
// margins of the accelerated and the software output.
TEST_F(View, AWindowlessCameraTakesTheDefaultSize) {
    for (int accelerated : {1, 0}) {
        qcls::Node* camera = qcls::camera_create();
        qcls::camera_set_clip(camera, 2.0f, 500.0f);
        qcls::camera_set_fov(camera, 1.0f, 0.75f);
        qvid::fog_state().accelerated = accelerated;
        qmod::view_set_camera(camera);
        const qmod::ViewParams& v = qmod::view_params();
        EXPECT_EQ(v.camera, camera);
        EXPECT_EQ(v.clip.min[2], 2.0f);
        EXPECT_EQ(v.clip.max[2], 500.0f);
        if (accelerated) {
            EXPECT_EQ(v.clip.min[0], 0.0f);
            EXPECT_EQ(v.clip.max[0], 640.001f);
            EXPECT_EQ(v.clip.max[1], 480.001f);
            EXPECT_EQ(v.clip.far_edge[0], 640.001f);
        } else {
            EXPECT_EQ(v.clip.min[0], -0.499f);
            EXPECT_EQ(v.clip.min[1], -0.499f);
            EXPECT_EQ(v.clip.max[0], 641.499f);
            EXPECT_EQ(v.clip.max[1], 481.499f);
            EXPECT_EQ(v.clip.far_edge[0], 640.499f);
            EXPECT_EQ(v.clip.far_edge[1], 480.499f);
        }
        EXPECT_EQ(v.screen[2], 639.999f);
        EXPECT_EQ(v.screen[3], 479.999f);
        EXPECT_EQ(qmath::viewport().half_width, 320.0f);
        EXPECT_EQ(qmath::viewport().half_height, 240.0f);
        EXPECT_EQ(qmod::planes_camera().world_planes, qcls::camera_data(camera)->world_planes);
    }
}

// A camera at the origin looking along -z: the side planes' vectors point
// inward, so a point straight ahead is inside all of them.
TEST_F(View, ThePlaneVectorsFaceIntoTheFrustum) {
    qcls::Node* camera = qcls::camera_create();
    qcls::camera_set_clip(camera, 1.0f, 100.0f);
    qcls::camera_set_fov(camera, 1.0f, 0.8f);
    qmath::Matrix43 slot;
    qmath::matrix_push(&slot);
    qcls::camera_compute_view(camera, nullptr);
    qmath::matrix_pop();
    qcls::CameraData* c = qcls::camera_data(camera);
    qmod::set_planes_camera(qcls::camera_planes(c));
    EXPECT_EQ(c->planes[12], 0.0f);
    EXPECT_EQ(c->planes[17], 1.0f);
    struct Row {
        float centre[3];
        float radius;
        std::int32_t result;
    };
    const Row rows[] = {
        {{0, 0, -50}, 1, 0},        // straight ahead, inside every plane
        {{-200, 0, -50}, 1, 0x1},   // far to the left: the first side
        {{200, 0, -50}, 1, 0x2},    // the second side
        {{0, 200, -50}, 1, 0x4},    // above: the third (its vector points down)
        {{0, -200, -50}, 1, 0x8},   // below: the fourth
        {{0, 0, -150}, 1, 0x20},    // beyond the far plane
        {{-400, 0, -150}, 1, 0x1},  // left and beyond: the first side is asked first
        {{0, -300, -300}, 1, 0x8},  // below and beyond: the fourth before the sixth
    };
    for (const Row& r : rows) {
        std::int32_t mask = qmod::kClipAll;
        EXPECT_EQ(qmod::sphere_in_camera(r.centre, &mask, r.radius), r.result)
            << r.centre[0] << " " << r.centre[1] << " " << r.centre[2];
    }
    // The fifth vector is zero: with a positive radius it never rejects and
    // always comes back crossed.
    std::int32_t mask = 0x10;
    const float ahead[3] = {0, 0, -50};
    EXPECT_EQ(qmod::sphere_in_camera(ahead, &mask, 5.0f), 0);
    EXPECT_EQ(mask, 0x10);
    // A sphere straddling the left plane names it; a negative radius asks for
    // the sphere wholly inside.
    mask = qmod::kClipAll;
    const float edge[3] = {-27.3f, 0, -50};
    EXPECT_EQ(qmod::sphere_in_camera(edge, &mask, 5.0f), 0);
    EXPECT_EQ(mask & 0x1, 0x1);
    mask = 0x1;
    EXPECT_EQ(qmod::sphere_in_camera(edge, &mask, -5.0f), 0x1);
}

TEST_F(View, TheGroundPolygonRefusesMoreThan64Points) {
    std::vector<float> square = {0, 0, 0, 0, 0, 10, 10, 0, 10, 10, 0, 0};
    ASSERT_EQ(gModDIPointInPolygonInit(square.data(), 4), 1);
    const float centre[3] = {5, 0, 5};
    const float outside[3] = {20, 0, 5};
    EXPECT_TRUE(gModDIPointInPolygonTest(centre, 0.0f));
    EXPECT_TRUE(gModDIPointInPolygonTest(centre, 5.0f));  // 5 from every edge
    EXPECT_FALSE(gModDIPointInPolygonTest(centre, 5.5f));
    EXPECT_FALSE(gModDIPointInPolygonTest(outside, 0.0f));
    EXPECT_TRUE(gModDIPointInPolygonTest(outside, -10.0f));
    std::vector<float> many(65 * 3, 1.0f);
    EXPECT_EQ(gModDIPointInPolygonInit(many.data(), 65), 0);
    EXPECT_EQ(qmod::ground_polygon().count, 0);
    EXPECT_TRUE(gModDIPointInPolygonTest(outside, 1.0e6f));
}

// ---- Frame lights.

struct LightRig {
    std::vector<qcls::Node*> nodes;
    std::vector<qcls::LightData*> data;
    qcls::Node* add(std::uint32_t flags, const float* colour = nullptr) {
        qcls::Node* n = qcls::light_create();
        qcls::LightData* l = qcls::light_data(n);
        l->flags = flags;
        l->diffuse = 1.0f;
        l->ambient = 0.0f;
        if (colour != nullptr) std::memcpy(l->colour, colour, sizeof l->colour);
        nodes.push_back(n);
        data.push_back(l);
        return n;
    }
    void begin() { qmod::lights_begin(nodes.data(), data.data(), static_cast<std::int32_t>(nodes.size())); }
};

class Lights : public View {};

TEST_F(Lights, OnlyTheFirst128ActiveLightsAreUsed) {
    LightRig rig;
    rig.add(0x8);  // a directed light in the first slot
    for (int i = 1; i < 128; ++i) rig.add(0x2);
    rig.add(0x8);  // the 129th: beyond the slots
    rig.begin();
    const qmod::FrameLights& f = qmod::frame_lights();
    EXPECT_EQ(f.active, 128);
    EXPECT_EQ(f.directed, 0);
    EXPECT_EQ(f.any, 1);
    ASSERT_EQ(scene_test::reports().size(), 1u);
    EXPECT_EQ(scene_test::reports()[0].kind, 512u);
    EXPECT_EQ(scene_test::reports()[0].source, "qModel\\gmod_light");
    EXPECT_EQ(scene_test::reports()[0].line, 283);
    EXPECT_EQ(scene_test::reports()[0].message, "Not enough MAX_LIGHTS: 128; requesting more.");
    // Two directed lights within the slots: the later one is the directed light.
    LightRig two;
    two.add(0x8);
    two.add(0x2);
    two.add(0x8);
    two.begin();
    EXPECT_EQ(qmod::frame_lights().directed, 2);
    // An inactive light takes no slot.
    LightRig idle;
    idle.add(0x2)->flags &= ~qcls::kActive;
    idle.begin();
    EXPECT_EQ(qmod::frame_lights().active, 0);
    EXPECT_EQ(qmod::frame_lights().any, 0);
}

TEST_F(Lights, ARangedLightFadesOverItsRange) {
    struct Row {
        float distance, radius;
        std::uint32_t in_cell;
        std::int32_t reaching;
        float strength;
    };
    // near 20, far 50: factor 1/30.
    const Row rows[] = {
        {10, 5, 0x200, 1, 1.0f},  // wholly within near
        // Overlapping: (far - (d - r)) x factor, d by the approximate root.
        {40, 5, 0x200, 1, (50.0f - (qmath::fast_sqrt(1600.0f) - 5.0f)) / 30.0f},
        {60, 5, 0x200, 0, 0.0f},  // beyond far
        {10, 5, 0, 0, 0.0f},      // not in reach of the cell
    };
    for (const Row& r : rows) {
        LightRig rig;
        qcls::LightData* l = qcls::light_data(rig.add(0x2 | 0x10 | r.in_cell));
        l->near_range = 20.0f;
        l->far_range = 50.0f;
        l->range_factor = 1.0f / 30.0f;
        l->view_position[0] = r.distance;
        rig.begin();
        const float centre[3] = {0, 0, 0};
        ASSERT_EQ(qmod::lights_reach_sphere(centre, r.radius), r.reaching) << r.distance;
        if (r.reaching) {
            EXPECT_FLOAT_EQ(qmod::frame_lights().strengths[0][1], r.strength) << r.distance;
        }
    }
    // The strength is capped by diffuse + ambient.
    LightRig rig;
    qcls::LightData* l = qcls::light_data(rig.add(0x2 | 0x10 | 0x200));
    l->diffuse = 0.25f;
    l->ambient = 0.125f;
    l->near_range = 20.0f;
    l->far_range = 50.0f;
    rig.begin();
    const float centre[3] = {0, 0, 0};
    ASSERT_EQ(qmod::lights_reach_sphere(centre, 1.0f), 1);
    EXPECT_EQ(qmod::frame_lights().strengths[0][1], 0.375f);
}

std::vector<std::vector<float>>& ambient_calls() {
    static std::vector<std::vector<float>> calls;
    return calls;
}

// A light that reached an earlier model leaves its strength in the table;
// the next model's blend takes only the lights that reach it.
TEST_F(Lights, AFarLightLitForOneModelDoesNotTintTheNext) {
    qvid::LightHooks saved = qvid::light_hooks();
    qvid::light_hooks().set_ambient_colour = [](float* c) { ambient_calls().push_back({c[0], c[1], c[2]}); };
    ambient_calls().clear();
    const float white[3] = {1, 1, 1};
    const float red[3] = {1, 0, 0};
    LightRig rig;
    rig.add(0x0, white);
    rig.add(0x0, white);
    qcls::LightData* r = qcls::light_data(rig.add(0x2 | 0x10 | 0x200, red));
    r->near_range = 5.0f;
    r->far_range = 10.0f;
    r->range_factor = 0.2f;
    rig.begin();
    qmath::Matrix43 slot;
    qmath::matrix_push(&slot);
    qmath::matrix_identity();
    const float a[3] = {0, 0, 0};    // beside the red light
    const float b[3] = {500, 0, 0};  // far from it
    EXPECT_EQ(qmod::lights_for_model(qmod::kModelLighting, a, 1.0f), 0x2u);
    EXPECT_EQ(qmod::lights_for_model(qmod::kModelLighting, b, 1.0f), 0x2u);
    qmath::matrix_pop();
    qvid::light_hooks() = saved;
    ASSERT_EQ(ambient_calls().size(), 2u);
    EXPECT_FLOAT_EQ(ambient_calls()[0][1], 2.0f / 3.0f);  // model A: two whites and the red
    EXPECT_EQ(ambient_calls()[1], (std::vector<float>{1, 1, 1}));
}

TEST_F(Lights, FluctuationLevelsAndTheSquareRoot) {
    EXPECT_EQ(qmath::fast_sqrt(4.0f), 2.0f);
    EXPECT_EQ(qmath::fast_sqrt(2.0f), 1.5f);
    struct Row {
        float base, amplitude, want_base, want_amplitude;
    };
    const Row rows[] = {{0.9f, 0.3f, 0.9f, 0.1f}, {-0.5f, 0.3f, 0.0f, 0.0f}, {0.7f, -0.3f, 0.7f, 0.3f}};
    for (const Row& r : rows) {
        qmod::fluctuate_set_level(r.base, r.amplitude);
        EXPECT_FLOAT_EQ(qmod::frame_lights().base, r.want_base);
        EXPECT_FLOAT_EQ(qmod::frame_lights().amplitude, r.want_amplitude);
    }
    qmod::fluctuate_enable(0);
    EXPECT_EQ(qmod::fluctuation_at_ground(3.0f, 4.0f), 1.0f);
    EXPECT_EQ(qmod::fluctuation_wave(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(qmod::fluctuation_wave(3.14159265f / 2.0f), 1.0f);
    EXPECT_FLOAT_EQ(qmod::fluctuation_wave(3.14159265f * 1.5f), -1.0f);
}

}  // namespace
