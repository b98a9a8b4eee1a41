// A world read by the world reader and drawn through its camera with the
// viewer's camera table: what the 3D output receives, in order.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/camera_callbacks.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/qbd.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qclass/world.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/flare.h"
#include "draxel/qmodel/frame_lights.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/view.h"
#include "draxel/qvideo/fog.h"
#include "draxel/qvideo/output.h"
#include "draxel/qvideo/pipeline.h"
#include "korv3/engine/media/scene_calls.h"
#include "korv3/settings/named_settings.h"
#include "testing/fake_render3d.h"
#include "testing/testing.h"
#include "testing/world_frame.h"
#include "testing/world_writer.h"

namespace {

using Call = kv3test::FakeRender3D::Call;

class WorldFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world_frame::load_tiny_scene(dir_, &out_));
        korv3::fill_scene_table();
        korv3::fill_camera_draw_table();
        korv3::fill_viewer_camera_table();
    }
    void TearDown() override { world_frame::unload(); }
    kv3test::TempDir dir_;
    kv3test::FakeRender3D out_;
};

// The kinds of the calls, in order.
std::string describe_calls(const kv3test::FakeRender3D& out) {
    std::string s;
    for (const auto& r : out.calls) {
        if (!s.empty()) s += ' ';
        switch (r.call) {
            case Call::begin_scene:
                s += "begin";
                break;
            case Call::end_scene:
                s += "end";
                break;
            case Call::draw:
                s += "draw";
                break;
            case Call::clear:
                s += "clear";
                break;
            case Call::end_frame:
                s += "end_frame";
                break;
            default:
                s += "other";
                break;
        }
    }
    return s;
}

// The calls with the draws' vertices, for failure messages.
std::string describe(const kv3test::FakeRender3D& out) {
    std::string s;
    for (const auto& r : out.calls) {
        switch (r.call) {
            case Call::begin_scene:
                s += "begin ";
                break;
            case Call::end_scene:
                s += "end ";
                break;
            case Call::draw: {
                s += "draw" + std::to_string(r.vertices.size()) + "(";
                for (const auto& v : r.vertices) {
                    char t[96];
                    std::snprintf(t, sizeof t, "%.1f,%.1f,%.3f,%08x ", v.x, v.y, v.z, v.diffuse);
                    s += t;
                }
                s += "da=" + std::to_string(r.state.depth_always) + ") ";
                break;
            }
            default:
                s += "other ";
                break;
        }
    }
    return s;
}

TEST_F(WorldFrameTest, TheTiledPassSendsTheSceneInItsOrder) {
    const world_frame::Scene& scene = world_frame::scene();
    qvid::set_screen_quad(0x07E0, nullptr, 0.5);
    ASSERT_EQ(qmod::draw_camera_tiled(scene.camera, 0), 0);
    // Scene begin, the two opaque quads, the translucent flush, the overwrite
    // flush, the screen quad, scene end.
    EXPECT_EQ(describe_calls(out_), "begin draw draw draw draw draw end") << describe(out_);
    const auto draws = out_.of(Call::draw);
    ASSERT_EQ(draws.size(), 5u);
    // Ring order: the camera's own cell (the near quad, low on the screen),
    // then the far cell two rings out (the world's quad, near the horizon).
    EXPECT_GT(draws[0]->vertices[0].y, 220.0f) << describe(out_);
    EXPECT_LT(draws[1]->vertices[0].y, 170.0f) << describe(out_);
    EXPECT_GT(draws[0]->vertices[0].z, draws[1]->vertices[0].z);
    for (int i : {0, 1}) {
        EXPECT_EQ(draws[i]->vertices[0].diffuse, 0xFFC8A078u) << i;
        EXPECT_EQ(draws[i]->state.depth_always, 0) << i;
    }
    // The translucent quad at half alpha, then the one drawn over all with
    // the depth test off, then the screen quad in its colour.
    EXPECT_EQ(draws[2]->vertices[0].diffuse, 0x7FC8A078u);
    EXPECT_EQ(draws[3]->vertices[0].diffuse, 0xFFC8A078u);
    EXPECT_EQ(draws[3]->state.depth_always, 1);
    EXPECT_EQ(draws[4]->vertices[0].diffuse & 0xFFFFFFu, 0x00FC00u);
    // Every stack is as the pass found it.
    EXPECT_EQ(qmath::matrix_stack().top, 0);
    EXPECT_EQ(qcls::current_camera()->alpha_top, -1);
    EXPECT_EQ(qcls::current_camera()->fog_top, -1);
    EXPECT_EQ(qcls::current_camera()->lod_depth, 0);
    EXPECT_EQ(qmod::node_draw_hook().top, 0);
    EXPECT_EQ(qmod::view_params().alpha, 1.0f);
    EXPECT_EQ(qmod::view_params().overwrite, 0);
}

// With the game's cull test refusing everything, only the camera's own ring
// is drawn: the outer rings' cells are never entered.
TEST_F(WorldFrameTest, TheGamesCullTestKeepsOnlyTheInnerRing) {
    qmod::camera_draw_callbacks().cull_test = [](void*, float, float, float, float) { return 0; };
    ASSERT_EQ(qmod::draw_camera_tiled(world_frame::scene().camera, 0), 0);
    EXPECT_EQ(describe_calls(out_), "begin draw draw end") << describe(out_);
    qcls::current_camera()->ring_cull = 0;
    out_.calls.clear();
    ASSERT_EQ(qmod::draw_camera_tiled(world_frame::scene().camera, 0), 0);
    EXPECT_EQ(describe_calls(out_), "begin draw draw draw draw end") << describe(out_);
    qcls::current_camera()->ring_cull = 1;
}

// The viewer's camera render is the camera pass: the tiled pass, then the
// flare pass in a scene of its own (no point of this world flares).
TEST_F(WorldFrameTest, TheDebugViewDrawsThroughTheCameraPass) {
    const float eye[3] = {256.0f, 30.0f, -100.0f};
    korv3::draw_debug_view(eye, 0.0f, 0.2f, &out_, 0.0f);
    EXPECT_EQ(describe_calls(out_), "clear begin draw draw draw draw end begin end end_frame")
        << describe(out_);
}

// The camera pass starts the frame's flare list afresh, so points an earlier
// view recorded neither flare here nor fill the list; its flare pass then
// runs for the camera.
TEST_F(WorldFrameTest, TheCameraPassStartsTheFlareListAfreshAndRunsTheFlarePass) {
    const float at[3] = {0.0f, 0.0f, 0.0f};
    const float screen[3] = {320.0f, 240.0f, 0.5f};
    static const std::int32_t kFlareData[8] = {0, 0, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < 3; ++i) qmod::flare_add(at, screen, 0, kFlareData);
    ASSERT_EQ(qmod::flare_count(), 3);
    ASSERT_EQ(korv3::camera_pass(world_frame::scene().camera, 0), 0);
    EXPECT_EQ(qmod::flare_count(), 0);
    EXPECT_EQ(describe_calls(out_), "begin draw draw draw draw end begin end") << describe(out_);
}

// With two cameras, the window's marked outlines go to the game as their
// bounding rectangles; an outline without its own mark is left out.
TEST_F(WorldFrameTest, MarkedWindowOutlinesReachTheGame) {
    static std::vector<std::vector<std::int32_t>> rects;
    rects.clear();
    qcls::camera_callbacks().window_outline = [](std::uint64_t, const std::int32_t* r) {
        rects.push_back({r[0], r[1], r[2], r[3]});
    };
    qcls::Node* window = qcls::camera_data(world_frame::scene().camera)->window;
    auto* bytes = static_cast<std::uint8_t*>(window->class_data);
    auto outline = [&](int i, std::uint32_t word, std::vector<float> xy) {
        for (int p = 0; p < 4; ++p) {
            std::memcpy(bytes + 16 + 52 * i + 12 * p, &xy[2 * p], 4);
            std::memcpy(bytes + 16 + 52 * i + 12 * p + 4, &xy[2 * p + 1], 4);
        }
        std::memcpy(bytes + 16 + 52 * i + 48, &word, 4);
    };
    outline(0, 0x80000004u, {10.7f, 20.2f, 30.9f, 20.0f, 30.0f, 5.5f, 12.0f, 40.0f});
    outline(1, 0x00000004u, {1, 1, 2, 2, 3, 3, 4, 4});
    const std::uint32_t count = 0x80000002u;
    std::memcpy(bytes + 224, &count, 4);
    // One camera: no outlines.
    qmod::draw_camera_tiled(world_frame::scene().camera, 0);
    EXPECT_TRUE(rects.empty());
    qcls::camera_create();
    qmod::draw_camera_tiled(world_frame::scene().camera, 0);
    EXPECT_EQ(rects, (std::vector<std::vector<std::int32_t>>{{10, 5, 30, 40}}));
    qcls::camera_callbacks().window_outline = nullptr;
}

// The tiled pass settles the camera's zone: given zones in mode 1, else
// through the game's lookup, asked with the zone tests off.
TEST_F(WorldFrameTest, TheCamerasZoneIsLookedUpWhenNotGiven) {
    struct Case {
        const char* name;
        std::int32_t mode;
        std::int32_t answer;
        std::uint8_t found[4];
        std::uint8_t want[4];          // the camera's list after the pass
        std::uint8_t want_current[4];  // the zone tests' list
        bool asked;
    };
    const Case cases[] = {
        {"zones given, mode 1", 1, 1, {1, 9, 255, 255}, {1, 3, 255, 255}, {1, 3, 255, 255}, false},
        {"a list found", 2, 1, {2, 4, 6, 255}, {2, 4, 6, 255}, {2, 4, 6, 255}, true},
        {"an answer without a list", 2, 1, {0, 0, 0, 0}, {1, 3, 255, 255}, {1, 8, 255, 255}, true},
        {"no answer", 2, 0, {1, 9, 255, 255}, {0, 255, 255, 255}, {0, 255, 255, 255}, true},
    };
    static Case current;
    static bool asked = false;
    static std::int32_t tests_when_asked = -1;
    for (const Case& c : cases) {
        current = c;
        asked = false;
        qcls::Node* camera = world_frame::scene().camera;
        const std::uint8_t given[4] = {1, 3, 255, 255};
        qcls::camera_set_zones(camera, given);
        qcls::camera_callbacks().zone_lookup = [](std::uint64_t, qcls::Node*, const float*,
                                                  std::uint8_t* out) {
            asked = true;
            tests_when_asked = qmod::zone_test_state().tests_on;
            std::memcpy(out, current.found, 4);
            return current.answer;
        };
        qmod::zone_test_state().tests_on = c.mode;
        qmod::zone_test_state().current = qmod::ZoneList{1, {8, 255, 255}};
        qmod::draw_camera_tiled(camera, 0);
        EXPECT_EQ(asked, c.asked) << c.name;
        if (c.asked) {
            EXPECT_EQ(tests_when_asked, 0) << c.name;
        }
        EXPECT_EQ(std::memcmp(qcls::camera_data(camera)->zones, c.want, 4), 0) << c.name;
        EXPECT_EQ(std::memcmp(&qmod::zone_test_state().current, c.want_current, 4), 0) << c.name;
        EXPECT_EQ(std::memcmp(qcls::current_camera()->zone, c.want, 4), 0) << c.name;
        EXPECT_EQ(qmod::zone_test_state().tests_on, c.mode) << c.name;
    }
    qcls::camera_callbacks().zone_lookup = nullptr;
    qmod::zone_test_state().tests_on = 1;
}

// The graphics flags come from the game's named settings, read in place:
// the hardware switch picks "GfxFlags_HW", else "GfxFlags_SW".
TEST_F(WorldFrameTest, TheGraphicsFlagsReadTheGamesNamedSettings) {
    korv3::settings_init("a", "b", "c", nullptr, 0);
    static std::int32_t hardware = 0x15, software = 0x2A;
    korv3::register_setting("GfxFlags_HW", 0, 4, 2, &hardware);
    korv3::register_setting("GfxFlags_SW", 0, 4, 2, &software);
    qmod::gfx_flags_select(1);
    EXPECT_EQ(qmod::draw_context().gfx_flags_word, &hardware);
    qmod::gfx_flags_select(0);
    EXPECT_EQ(qmod::draw_context().gfx_flags_word, &software);
    korv3::settings_shutdown();
    qmod::gfx_flags_select(0);
    EXPECT_EQ(qmod::draw_context().gfx_flags_word, nullptr);
}

}  // namespace
