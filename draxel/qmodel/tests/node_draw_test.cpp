// The node drawing: facade modes, the backface edge, strips cut into
// triangles, the choice of draw operation, texture cycles, sprites and the
// vertex-array guard.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmath/viewport.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/frame_lights.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/node_draw.h"
#include "draxel/qmodel/view.h"
#include "draxel/qvideo/clip.h"
#include "draxel/qvideo/clip_near.h"
#include "draxel/qvideo/fog.h"
#include "draxel/qvideo/pipeline.h"

namespace {

// What the draw operations were handed: the slot and the view points of the
// polygon (before projection).
struct Drawn {
    int slot;
    std::vector<float> points;
    std::uint32_t flags;
};

std::vector<Drawn>& drawn() {
    static std::vector<Drawn> d;
    return d;
}

void note(int slot, std::int32_t n, std::uint32_t flags = 0) {
    const float* vp = qvid::view_points();
    drawn().push_back({slot, std::vector<float>(vp, vp + 3 * n), flags});
}

void install_recording_ops() {
    qvid::DrawOps& o = qvid::draw_ops();
    o = qvid::DrawOps{};
    o.draw_flat_polygon = [](void*, std::uint16_t, std::int32_t, std::int32_t n, std::uint32_t,
                             std::int32_t) { note(1, n); };
    o.draw_colour_polygon = [](void*, std::uint16_t, const float*, std::uint32_t f, std::int32_t,
                               std::int32_t n, std::uint32_t, std::int32_t) { note(2, n, f); };
    o.draw_textured_prelit = [](void*, std::int32_t n, qvid::TextureRecord*, float, std::int32_t) {
        note(3, n);
    };
    o.draw_textured_flat = [](void*, std::uint32_t f, std::int32_t n, qvid::TextureRecord*, std::uint32_t,
                              float, std::int32_t) { note(5, n, f); };
    o.draw_textured_gouraud = [](void*, std::uint32_t f, std::int32_t n, qvid::TextureRecord*, float,
                                 std::int32_t) { note(6, n, f); };
    o.draw_layered_prelit = [](void*, std::int32_t n, qvid::TextureRecord*) { note(7, n); };
    o.draw_layered_flat = [](void*, std::uint32_t f, std::int32_t n, qvid::TextureRecord*) { note(8, n, f); };
    o.draw_layered_gouraud = [](void*, std::uint32_t f, std::int32_t n, qvid::TextureRecord*) {
        note(9, n, f);
    };
    o.draw_point = [](void*, const float* p, std::uint16_t, std::int32_t i) {
        drawn().push_back({12, {p[0], p[1], p[2]}, static_cast<std::uint32_t>(i)});
    };
}

// A model of its own (not in the pool) whose points are given in view space:
// the camera's world-to-view matrix is the identity.
struct TestModel {
    qmod::Model model{};
    std::vector<float> points;
    std::vector<qmod::Polygon> polygons;
    std::vector<std::vector<std::uint32_t>> indices;
    std::vector<std::vector<float>> texcoords, colours;
    std::vector<std::vector<std::uint32_t>> work;
    TestModel() { model.model_type = qmod::kModelDefault; }
    void add_polygon(std::vector<std::uint32_t> idx, qmod::Material* m, std::uint32_t flags) {
        indices.push_back(std::move(idx));
        const std::size_t n = indices.back().size();
        texcoords.emplace_back(2 * n, 0.5f);
        colours.emplace_back(3 * n, 100.0f);
        work.emplace_back(n, 0u);
        qmod::Polygon p{};
        p.flags = flags | static_cast<std::uint32_t>(n);
        p.material = m;
        polygons.push_back(p);
    }
    qmod::Model* finish() {
        for (std::size_t i = 0; i < polygons.size(); ++i) {
            polygons[i].vertex_indices = indices[i].data();
            polygons[i].texcoords = texcoords[i].data();
            polygons[i].colours = colours[i].data();
            polygons[i].work = work[i].data();
        }
        model.points = points.data();
        model.vertex_count = static_cast<std::int32_t>(points.size() / 3);
        model.polygons = polygons.data();
        model.polygon_count = static_cast<std::int32_t>(polygons.size());
        return &model;
    }
};

class NodeDraw : public scene_test::Scene {
protected:
    NodeDraw() : Scene(true) {}
    void SetUp() override {
        Scene::SetUp();
        qmod::view_reset();
        qvid::reset_fog();
        qvid::reset_pipeline();
        install_recording_ops();
        drawn().clear();
        qmath::camera_matrix().world_to_view = identity();
        qmath::camera_matrix().view_to_world = identity();
        qmath::set_viewport(0, 0, 320, 240, 1, 1, 1, 1000);
        qmod::ViewParams& v = qmod::view_params();
        v.clip.min[2] = 1.0f;
        v.clip.max[2] = 1000.0f;
        v.screen[2] = 640.0f;
        v.screen[3] = 480.0f;
        qmod::lights_begin(nullptr, nullptr, 0);
        untextured_ = material(false);
        textured_ = material(true);
        node_ = qcls::object3d_create();
        qmath::matrix_push(&placement_);
        qmath::matrix_identity();
    }
    void TearDown() override {
        // The models drawn belong to the tests (TestModel, gone by now): the
        // node only borrowed them, so the scene's reset must not free them.
        if (node_ != nullptr) node_->model = nullptr;
        qmath::matrix_pop();
        qvid::reset_pipeline();
        qvid::install_draw_ops();
        qvid::reset_fog();
        qmod::view_reset();
        Scene::TearDown();
    }
    static qmath::Matrix43 identity() {
        return qmath::Matrix43{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
    }
    qmod::Material* material(bool textured) {
        auto* m = new qmod::Material{};
        m->alpha = 255;
        m->flags = textured ? qmod::kMatTextured : 0;
        if (textured) {
            slot_.texture = &record_;
            m->texture = &slot_;
        }
        owned_.emplace_back(m);
        return m;
    }
    int draw(qmod::Model* m, std::int32_t clip = 0) {
        node_->model = m;
        return qmod::draw_node(node_, clip);
    }
    qmath::Matrix43 placement_;
    qcls::Node* node_ = nullptr;
    qmod::Material* untextured_ = nullptr;
    qmod::Material* textured_ = nullptr;
    qvid::TextureRecord record_{3, 1, 1, 1};
    qimg::TextureSlot slot_;
    std::vector<std::unique_ptr<qmod::Material>> owned_;
};

// A triangle faces the camera when its normal . first vertex is below minus
// the epsilon; exactly minus the epsilon is edge-on and skipped.
TEST_F(NodeDraw, TheBackfaceEpsilonEdge) {
    TestModel t;
    t.points = {1, 0, 10, 0, 0, 10, 0, 1, 10.5f};
    t.add_polygon({0, 1, 2}, untextured_, 0);
    qmod::Model* m = t.finish();
    // The gathered order is the index list reversed: a = point 2, b = 1, c = 0.
    const float* a = &t.points[6];
    const float* b = &t.points[3];
    const float* c = &t.points[0];
    const float u[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    const float w[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    const float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const float d = n[0] * a[0] + n[1] * a[1] + n[2] * a[2];
    ASSERT_LT(d, 0.0f);
    qmod::set_backface_epsilon(-d);
    draw(m);
    EXPECT_TRUE(drawn().empty());
    qmod::set_backface_epsilon(std::nextafter(-d, 0.0f));
    draw(m);
    EXPECT_EQ(drawn().size(), 1u);
    // Seen from behind: drawn only with the back-side flag.
    drawn().clear();
    qmod::set_backface_epsilon(0.005f);
    t.polygons[0].vertex_indices = t.indices[0].data();
    std::swap(t.indices[0][0], t.indices[0][1]);
    draw(m);
    EXPECT_TRUE(drawn().empty());
    t.polygons[0].flags |= 0x100;
    draw(m);
    EXPECT_EQ(drawn().size(), 1u);
}

// A strip of five vertices that must be split (the alpha factor is below 1)
// is drawn as three triangles, in the strip's order.
TEST_F(NodeDraw, AStripOfFiveIsCutIntoThreeTriangles) {
    TestModel t;
    for (int m = 0; m < 5; ++m) {
        t.points.push_back(static_cast<float>(m));
        t.points.push_back(-static_cast<float>(m % 2));
        t.points.push_back(5.0f);
    }
    // Indices reversed, so that gathered vertex m is point m.
    t.add_polygon({4, 3, 2, 1, 0}, textured_, 0x400);
    qmod::Model* m = t.finish();
    qmod::view_params().alpha = 0.5f;
    draw(m);
    ASSERT_EQ(drawn().size(), 3u);
    const int want[3][3] = {{4, 2, 3}, {3, 2, 1}, {2, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(drawn()[i].points.size(), 9u);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(drawn()[i].points[3 * k], static_cast<float>(want[i][k])) << i;
        EXPECT_EQ(drawn()[i].slot, 3);
    }
    // Whole and opaque, the strip goes as one polygon.
    drawn().clear();
    qmod::view_params().alpha = 1.0f;
    draw(m);
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_EQ(drawn()[0].points.size(), 15u);
}

// The draw operation follows the material, the fog and the shadow layers.
TEST_F(NodeDraw, TheDrawOperationFollowsMaterialFogAndLayers) {
    struct Case {
        const char* name;
        bool textured;
        int fog;  // 0 none, 1 the same for every vertex, 2 varying
        bool layers;
        int slot;
        std::uint32_t colour_flags;
    };
    const Case cases[] = {
        {"flat colour", false, 0, false, 1, 0},       {"fogged colour", false, 1, false, 2, 1},
        {"plain textured", true, 0, false, 3, 0},     {"uniform fog", true, 1, false, 5, 1},
        {"varying fog", true, 2, false, 6, 1},        {"layers", true, 0, true, 7, 0},
        {"uniform fog, layers", true, 1, true, 8, 1}, {"varying fog, layers", true, 2, true, 9, 1},
    };
    for (const Case& c : cases) {
        drawn().clear();
        qvid::reset_fog();
        TestModel t;
        // Each vertex's fog depends on x^2 + z^2: equal on the circle of
        // radius 500, different otherwise.
        if (c.fog == 2) {
            t.points = {0, 0, 300, 40, 0, 500, 0, 40, 700};
        } else {
            t.points = {300, 0, 400, 400, 0, 300, 0, 40, 500};
        }
        t.add_polygon({0, 1, 2}, c.textured ? textured_ : untextured_, 0x100);
        qmod::Model* m = t.finish();
        m->flags = qmod::kModelLighting | (c.fog != 0 ? qmod::kModelFog : 0u);
        m->bbox_mid[2] = 500.0f;
        m->bbox_diag = 300.0f;
        if (c.fog != 0) {
            qvid::set_fog_switch(1);
            qvid::set_fog_near(100.0f);
            qvid::set_fog_far(900.0f);
            qvid::set_fog_top(1000.0f);
            qvid::set_fog_bottom(-1000.0f);
        }
        qmod::view_params().shadow_switch = c.layers ? 1 : 0;
        qmod::view_params().shadow_polygon = [](void*, std::int32_t, const float*) {
            qvid::clip_buffer_a().layers.count = 1;
        };
        draw(m);
        ASSERT_EQ(drawn().size(), 1u) << c.name;
        EXPECT_EQ(drawn()[0].slot, c.slot) << c.name;
        if (c.slot != 1 && c.slot != 3 && c.slot != 7) {
            EXPECT_EQ(drawn()[0].flags, c.colour_flags) << c.name;
        }
    }
}

// The facade modes turn the model towards the viewer; mode 7 (any other)
// draws it with the plain model-to-camera matrix.
TEST_F(NodeDraw, FacadeModesTurnTheModelTowardsTheViewer) {
    // The placement: 20 to the right, 100 ahead, turned 0.7 about y.
    const float angles[3] = {0.0f, 0.7f, 0.0f};
    const float position[3] = {20.0f, 0.0f, 100.0f};
    const float ones[3] = {1, 1, 1};
    qmath::matrix_from_euler(angles, position, ones);
    qcls::Node* camera = qcls::camera_create();
    qmod::view_params().camera = camera;
    auto axes = [&](std::int32_t type, std::int32_t mode, float rows[4][3]) {
        TestModel t;
        t.points = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
        t.add_polygon({0, 1, 2}, untextured_, 0x100);
        qmod::Model* m = t.finish();
        m->model_type = type;
        m->facade_mode = mode;
        draw(m);
        const float* tv = qmod::transformed_vertices();
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) rows[r][k] = tv[3 * (r + 1) + k] - tv[k];
        }
        for (int k = 0; k < 3; ++k) rows[3][k] = tv[k];
    };
    float plain[4][3];
    axes(qmod::kModelDefault, 0, plain);
    EXPECT_NEAR(plain[0][0], std::cos(0.7f), 1e-5f);
    float seven[4][3];
    axes(qmod::kModelFacade, 7, seven);
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(seven[r][k], plain[r][k]) << "mode 7 row " << r;
    }
    // Mode 0: the heading becomes the camera's (0): no turn about y, same place.
    float m0[4][3];
    axes(qmod::kModelFacade, 0, m0);
    EXPECT_NEAR(m0[0][0], 1.0f, 1e-5f);
    EXPECT_NEAR(m0[0][2], 0.0f, 1e-5f);
    EXPECT_NEAR(m0[3][0], 20.0f, 1e-4f);
    EXPECT_NEAR(m0[3][2], 100.0f, 1e-4f);
    // Mode 1: the model's y axis points at the viewer.
    float m1[4][3];
    axes(qmod::kModelFacade, 1, m1);
    const float len = std::sqrt(20.0f * 20.0f + 100.0f * 100.0f);
    EXPECT_NEAR(m1[1][0], -20.0f / len, 1e-4f);
    EXPECT_NEAR(m1[1][2], -100.0f / len, 1e-4f);
    // Modes 2 and 3 keep the model where it stands and its axes a turn of
    // the plain ones.
    for (std::int32_t mode : {2, 3}) {
        float mm[4][3];
        axes(qmod::kModelFacade, mode, mm);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(mm[3][k], plain[3][k], 1e-4f) << "mode " << mode;
        for (int r = 0; r < 3; ++r) {
            const float l = std::sqrt(mm[r][0] * mm[r][0] + mm[r][1] * mm[r][1] + mm[r][2] * mm[r][2]);
            EXPECT_NEAR(l, 1.0f, 1e-3f) << "mode " << mode << " row " << r;
        }
        const float xy = mm[0][0] * mm[1][0] + mm[0][1] * mm[1][1] + mm[0][2] * mm[1][2];
        EXPECT_NEAR(xy, 0.0f, 1e-3f) << "mode " << mode;
    }
    EXPECT_EQ(qmath::matrix_stack().top, 1);
}

TEST_F(NodeDraw, TextureCyclesStepOncePerFrame) {
    qimg::TextureSlot frames[4];
    qimg::TextureSlot* list[4] = {&frames[0], &frames[1], &frames[2], &frames[3]};
    qmod::TextureCycle cycle{0, -1, 0.0f, 2.0f, 4, 4, list};
    qmod::Material m{};
    m.flags = qmod::kMatTextured | qmod::kMatCycled;
    m.cycle = &cycle;
    static float step = 1.0f;
    qcls::set_frame_step_source([] { return step; });
    // Speed 2, no loop: frames 0 and 2, then held at 3.
    std::vector<int> shown;
    for (int f = 0; f < 4; ++f) {
        qcls::class_state().frame_counter = 100 + f;
        qmod::material_cycle_step(&m);
        qmod::material_cycle_step(&m);  // the same frame: no second step
        shown.push_back(static_cast<int>(m.texture - frames));
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 2, 3, 3}));
    // Speed -2 at 1/30 s: 0 falls to -0.067 and comes back as 7.93: frame 3
    // follows frame 0.
    cycle = qmod::TextureCycle{1, -1, 0.0f, -2.0f, 4, 4, list};
    step = 1.0f / 30.0f;
    shown.clear();
    for (int f = 0; f < 2; ++f) {
        qcls::class_state().frame_counter = 200 + f;
        qmod::material_cycle_step(&m);
        shown.push_back(static_cast<int>(m.texture - frames));
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 3}));
    EXPECT_NEAR(cycle.position, 7.8667f, 1e-3f);
    qcls::set_frame_step_source(nullptr);
    // No cycle: said with the cycling flag's state.
    m.cycle = nullptr;
    qmod::material_cycle_step(&m);
    m.flags = qmod::kMatTextured;
    qmod::material_cycle_step(&m);
    ASSERT_EQ(scene_test::reports().size(), 2u);
    EXPECT_EQ(scene_test::reports()[0].message, "Material Cycle Pointer is NULL: flag is (TRUE)");
    EXPECT_EQ(scene_test::reports()[1].message, "Material Cycle Pointer is NULL: flag is (FALSE)");
    EXPECT_EQ(scene_test::reports()[1].source, "qModel\\gmod_matl");
    EXPECT_EQ(scene_test::reports()[1].line, 1782);
}

TEST_F(NodeDraw, ABlinkingSpriteSwapsOnItsSeventeenthStep) {
    TestModel t;
    t.points = {0, 0, 10, 1, 0, 10, 0, 1, 10};
    t.add_polygon({0, 1, 2}, untextured_, 0x100);
    qmod::Model* m = t.finish();
    float where[3] = {0, 0, 50};
    qmod::ModelLight sprite{};
    sprite.kind = 0;
    sprite.blink = 1;
    sprite.period = 0.55f;
    sprite.point_count = 1;
    sprite.packed = 0x1111;
    sprite.alternate_colour = 0x2222;
    sprite.points = where;
    m->lights = &sprite;
    m->light_count = 1;
    qcls::set_frame_step_source([] { return 1.0f / 30.0f; });
    int swapped_at = 0;
    for (int s = 1; s <= 20 && swapped_at == 0; ++s) {
        draw(m);
        if (sprite.packed == 0x2222) swapped_at = s;
    }
    qcls::set_frame_step_source(nullptr);
    EXPECT_EQ(swapped_at, 17);
}

TEST_F(NodeDraw, ASpriteAtItsFadeFarIsNotDrawnButStillFlares) {
    float where[3] = {0, 0, 50};
    qmod::ModelLight sprite{};
    sprite.point_count = 1;
    sprite.points = where;
    sprite.fade[0] = 10.0f;
    sprite.fade[1] = 50.0f;
    sprite.fade[2] = 5.0f;
    sprite.flare = 1;
    static int flares = 0;
    flares = 0;
    qmod::view_params().flare_hook = [](void*, const float*, const float*, std::uint16_t, const void*) {
        ++flares;
    };
    qmod::draw_point_sprite(where, 0x1234, &sprite);
    EXPECT_TRUE(drawn().empty());
    EXPECT_EQ(flares, 1);
    where[2] = 40.0f;  // inside the fade: (50 - 40) x 5
    qmod::draw_point_sprite(where, 0x1234, &sprite);
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_EQ(drawn()[0].slot, 12);
    EXPECT_EQ(drawn()[0].flags, 50u);
    EXPECT_EQ(flares, 2);
}

// A model over the drawing's 1024 points is not drawn, and that is said once.
TEST_F(NodeDraw, AModelOverTheVertexArraysIsSkipped) {
    TestModel t;
    t.points.assign(1025 * 3, 5.0f);
    t.add_polygon({0, 1, 2}, untextured_, 0x100);
    qmod::Model* m = t.finish();
    testing::internal::CaptureStdout();
    draw(m);
    draw(m);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(drawn().empty());
    EXPECT_EQ(out.find("kv3: "), 0u) << out;
    EXPECT_EQ(out.find("kv3: ", 1), std::string::npos) << out;
    EXPECT_EQ(qmath::matrix_stack().top, 1);
    m->vertex_count = 3;
    m->normal_count = 1025;
    draw(m);
    EXPECT_TRUE(drawn().empty());
}

// A points model draws its vertices in front of the near depth as points.
TEST_F(NodeDraw, APointsModelDrawsItsVisibleVertices) {
    TestModel t;
    t.points = {0, 0, 10, 0, 0, 1, 5000, 0, 10};
    t.add_polygon({0, 1, 2}, untextured_, 0);
    qmod::Model* m = t.finish();
    m->model_type = qmod::kModelPoints;
    draw(m);
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_EQ(drawn()[0].slot, 12);
    EXPECT_EQ(drawn()[0].flags, 255u);
    EXPECT_EQ(qmod::view_params().perspective, 0);
    // With no polygons nothing is drawn, and the stack is balanced.
    drawn().clear();
    m->polygon_count = 0;
    draw(m);
    EXPECT_TRUE(drawn().empty());
    EXPECT_EQ(qmath::matrix_stack().top, 1);
}

}  // namespace

// The materials' step of all cycles: each cycled material in use takes one
// step for the frame, a second call in the same frame none; a material
// without a cycle keeps its texture.
TEST_F(NodeDraw, EveryCycledMaterialInUseStepsOncePerFrame) {
    qmod::materials_clear();
    qimg::TextureSlot frames[3];
    qmod::Material d{};
    qmod::material_defaults(&d);
    d.rgb[0] = 1.0f;
    qmod::Material* cycled = qmod::material_create(&d);
    ASSERT_EQ(qmod::material_cycle_create(cycled, 3), 1);
    for (qimg::TextureSlot& frame : frames) qmod::material_cycle_add_texture(cycled, &frame);
    cycled->cycle->speed = 1.0f;
    d.rgb[0] = 2.0f;
    qmod::Material* plain = qmod::material_create(&d);
    qimg::TextureSlot own;
    plain->texture = &own;
    static float step = 1.0f;
    qcls::set_frame_step_source([] { return step; });
    std::vector<int> shown;
    for (int f = 0; f < 3; ++f) {
        qcls::class_state().frame_counter = 300 + f;
        qmod::cycles_step();
        qmod::cycles_step();
        shown.push_back(static_cast<int>(cycled->texture - frames));
    }
    qcls::set_frame_step_source(nullptr);
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(plain->texture, &own);
    qmod::materials_clear();
}
