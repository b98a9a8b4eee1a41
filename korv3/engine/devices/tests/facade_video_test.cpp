// The facade's video wiring: slot 171's hardware 3D switch (with which the
// mech library's reader builds its strips), the video module's screen lock
// and effect callbacks the facade installs and takes away again, slots 213,
// 231, 236 and 238, the console box's tint, and the mission hooks' scene and
// model resets with the tables they fill.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/camera_callbacks.h"
#include "draxel/qclass/cls_mechlib_json.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/update.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/node_draw.h"
#include "draxel/qmodel/shadow.h"
#include "draxel/qmodel/strips.h"
#include "draxel/qmodel/view.h"
#include "draxel/qtwod/console.h"
#include "draxel/qvideo/output.h"
#include "draxel/qvideo/pipeline.h"
#include "draxel/qvideo/screen.h"
#include "draxel/qvideo/surface16.h"
#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/old_globals.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/engine/media/scene_calls.h"
#include "korv3/mission/mission_hooks.h"
#include "korv3/options/detail_options.h"

namespace {

using korv3::GameEngine;

// Shared ground for the tests below. What they touch (options, switches, the hardware 3D switch,
// the screen quad, the pending tint) is program-wide state that outlives an engine, so it is
// cleared before and after each test; otherwise a tint left pending by one would satisfy a check
// in the next.
class FacadeVideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, so no second engine is built beside one still
        // living.
        ASSERT_EQ(korv3::current_engine, nullptr);
        korv3::unwire_call_tables();
        clear();
    }
    void TearDown() override {
        clear();
        korv3::unwire_call_tables();
    }
    static void clear() {
        korv3::options_block() = korv3::Options{};
        korv3::switches().display_modes = 0;
        *qmod::hardware_3d_switch() = 0;
        qvid::reset_screen_quad();
        qvid::pending_tint() = qvid::PendingTint{};
    }
    // Looks the label up without adding it: one that was never reported counts as 0, which lets a
    // test assert that a routine was not reported.
    static std::uint32_t reports(const GameEngine& engine, const char* label) {
        const auto& counts = engine.unported_log().counts();
        const auto found = counts.find(label);
        return found == counts.end() ? 0u : found->second;
    }
    // A record of the byte store holding a rectangle (left, top, right, bottom).
    static std::uint32_t old_rect(GameEngine& engine, std::int32_t l, std::int32_t t, std::int32_t r,
                                  std::int32_t b) {
        // Sixteen bytes hold four 32-bit values at offsets 0, 4, 8 and 12. The facade's slots take
        // this address where a pointer would stand.
        const std::uint32_t at = engine.old_address_alloc(16);
        const std::int32_t v[4] = {l, t, r, b};
        for (std::uint32_t i = 0; i < 4; ++i)
            engine.old_write32(at + 4 * i, static_cast<std::uint32_t>(v[i]));
        return at;
    }
    // Being a fixture member, it outlives the engine that each test body builds on its platform.
    fakeplat::Record fake;
};

// Two textured triangles sharing the edge (0, 2): one strip once joined.
struct TwoTriangles {
    TwoTriangles() {
        textured.flags = 1;
        model.model_type = qmod::kModelDefault;
        model.polygon_count = 2;
        model.polygons = new qmod::Polygon[2]{};
        // Both triangles wind the same way: the first runs its shared edge from 2 to 0, the second
        // from 0 to 2.
        const std::uint32_t v[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int k = 0; k < 2; ++k) {
            qmod::Polygon& p = model.polygons[k];
            p.flags = 3u | qmod::kPolyNormals;
            p.material = &textured;
            // Each array has room for three corners: one index each for vertex and normal, two
            // texture coordinates and three colour parts per corner.
            p.vertex_indices = new std::uint32_t[3];
            p.normal_indices = new std::uint32_t[3]{};
            p.texcoords = new float[6];
            p.colours = new float[9];
            p.work = new std::uint32_t[3]{};
            for (int x = 0; x < 3; ++x) {
                p.vertex_indices[x] = v[k][x];
                // The coordinate depends on the vertex number alone, so the shared vertices 0 and
                // 2 get 0.0 and 0.5 in both triangles and the texture runs on across the common
                // edge.
                p.texcoords[2 * x] = static_cast<float>(v[k][x]) * 0.25f;
                p.texcoords[2 * x + 1] = 0.5f;
                for (int c = 0; c < 3; ++c) p.colours[3 * x + c] = 255.0f;
            }
        }
    }
    ~TwoTriangles() {
        // Goes by the count the model holds at this point, which the strip step may have lowered
        // from 2 to 1.
        for (std::int32_t k = 0; k < model.polygon_count; ++k) {
            qmod::Polygon& p = model.polygons[k];
            delete[] p.vertex_indices;
            delete[] p.normal_indices;
            delete[] p.texcoords;
            delete[] p.colours;
            delete[] p.work;
        }
        delete[] model.polygons;
    }
    // The struct owns raw arrays and its polygons point at its own material, so a copy would free
    // the arrays twice and refer to the other object's material.
    TwoTriangles(const TwoTriangles&) = delete;
    TwoTriangles& operator=(const TwoTriangles&) = delete;
    qmod::Material textured{};
    qmod::Model model{};
};

// The polygons left after the mech library reader's strip step.
std::int32_t polygons_after_reader_strips() {
    // A fresh pair for each call, because the strip step changes the model it is given.
    TwoTriangles two;
    qcls::MechlibServices{}.mesh_edge_map(&two.model, 0x7FFFFFFF, 4);
    return two.model.polygon_count;
}

// Counts polygons before, during and after hardware mode. The pair stays at 2 with the switch off
// and becomes 1 with it on, so the test checks the switch's effect as well as its value.
TEST_F(FacadeVideoTest, HardwareModeSetsTheSwitchWithWhichTheMechLibraryBuildsStrips) {
    GameEngine engine(fake.platform(), "");
    ASSERT_EQ(polygons_after_reader_strips(), 2);
    engine.set_render_mode(1, 0);
    EXPECT_EQ(*qmod::hardware_3d_switch(), 1);
    // The switch can be read in two places, the model code's variable and the byte store, and both
    // must agree after each change of mode.
    EXPECT_EQ(engine.old_read32(korv3::kOldHardware3dSwitch), 1u);
    EXPECT_EQ(polygons_after_reader_strips(), 1);
    EXPECT_EQ(reports(engine, "0x00579c60 software"), 0u);
    engine.set_render_mode(0, 0);
    EXPECT_EQ(*qmod::hardware_3d_switch(), 0);
    EXPECT_EQ(engine.old_read32(korv3::kOldHardware3dSwitch), 0u);
    EXPECT_EQ(polygons_after_reader_strips(), 2);
    // The label was still at 0 after the hardware call, so this one report comes from the change
    // back to software.
    EXPECT_EQ(reports(engine, "0x00579c60 software"), 1u);
}

TEST_F(FacadeVideoTest, TheScreenLockGoesThroughTheVideoModuleWhileTheFacadeLives) {
    // Wrong depths are planted on purpose: the zeros expected below then show that building the
    // engine resets both counters.
    qvid::scene_depth() = 1;
    qvid::lock_depth() = 2;
    {
        GameEngine engine(fake.platform(), "");
        EXPECT_EQ(qvid::scene_depth(), 0);
        EXPECT_EQ(qvid::lock_depth(), 0);
        EXPECT_EQ(qvid::screen_lock_callbacks().user, &engine);
        EXPECT_NE(qvid::screen_lock_callbacks().lock, nullptr);
        EXPECT_NE(qvid::screen_lock_callbacks().unlock, nullptr);
        EXPECT_TRUE(static_cast<bool>(qvid::effect_callback()));
        EXPECT_NE(qtwod::tint_hook(), nullptr);

        engine.lock_screen();
        // A reference to the shared record, not a copy, so the checks after the unlocks see its
        // new state.
        const qvid::ScreenLock& lock = qvid::screen_lock();
        EXPECT_EQ(lock.locked, 1);
        EXPECT_EQ(lock.valid, 1);
        EXPECT_EQ(lock.pixels, engine.canvas().data());
        EXPECT_EQ(lock.width, 640);
        EXPECT_EQ(lock.height, 480);
        // The pitch is in bytes: 640 pixels of 2 bytes each.
        EXPECT_EQ(lock.pitch, 1280);
        EXPECT_EQ(qvid::locked_screen().pixels, engine.canvas().data());
        EXPECT_EQ(qvid::surface16().pixels, engine.canvas().data());
        EXPECT_EQ(engine.canvas()[3], GameEngine::kColourKey);
        // Drawn through the 2D surface yet read back through the canvas, as both name the same
        // memory.
        qvid::surface16().pixels[3] = 0x1234;

        // A lock inside the lock is only counted: the canvas keeps what was drawn.
        engine.lock_screen();
        // The outermost lock is not counted, so two locks give a depth of 1.
        EXPECT_EQ(qvid::lock_depth(), 1);
        EXPECT_EQ(engine.canvas()[3], 0x1234);
        engine.unlock_screen(0, 0, 0);
        EXPECT_EQ(lock.locked, 1);
        EXPECT_TRUE(fake.screen.calls.empty());
        // The outermost unlock reaches the facade: the drawing goes to the screen.
        engine.unlock_screen(0, 0, 0);
        EXPECT_EQ(lock.locked, 0);
        // Fatal on failure, since the next checks index the first call.
        ASSERT_EQ(fake.screen.calls.size(), 1u);
        EXPECT_TRUE(fake.screen.calls[0].overlay);
        EXPECT_EQ(fake.screen.calls[0].pixels[3], 0x1234);

        // Left locked at the end.
        engine.lock_screen();
    }
    // The engine is gone here. Callbacks still holding its address, or lock records still pointing
    // into its canvas, would be used by the next drawing code, so all must be empty even though
    // the engine ended while locked.
    EXPECT_EQ(qvid::screen_lock_callbacks().user, nullptr);
    EXPECT_EQ(qvid::screen_lock_callbacks().lock, nullptr);
    EXPECT_EQ(qvid::screen_lock_callbacks().unlock, nullptr);
    EXPECT_FALSE(static_cast<bool>(qvid::effect_callback()));
    EXPECT_EQ(qtwod::tint_hook(), nullptr);
    EXPECT_EQ(qvid::screen_lock().locked, 0);
    EXPECT_EQ(qvid::screen_lock().pixels, nullptr);
    EXPECT_EQ(qvid::locked_screen().pixels, nullptr);
    EXPECT_EQ(qvid::lock_depth(), 0);
}

// In hardware mode slot 231 reaches the facade's tint at once: the
// rectangle, scaled from the display to the render size, becomes the
// translucent screen quad that slot 225 draws.
TEST_F(FacadeVideoTest, AHardwareTintBecomesTheScaledScreenQuad) {
    GameEngine engine(fake.platform(), "");
    korv3::switches().display_modes = 1;
    // The display is 640 by 480 and the render size 1280 by 960, so both axes scale by 2.
    korv3::options_block().display.width = 640;
    korv3::options_block().display.height = 480;
    korv3::options_block().render.width = 1280;
    korv3::options_block().render.height = 960;
    // Sets the switch straight in the byte store, without going through set_render_mode.
    engine.old_write32(korv3::kOldHardware3dSwitch, 1);
    engine.tint_rect(0x07E0, old_rect(engine, 10, 20, 110, 70), 0.5f);
    const qvid::ScreenQuad& quad = qvid::screen_quad();
    ASSERT_EQ(quad.pending, 1);
    EXPECT_FALSE(qvid::pending_tint().pending);
    // The video module hands the right edge on one further: (10, 20)-(111, 70).
    EXPECT_EQ(quad.vertices[0].x, 20.0f);
    EXPECT_EQ(quad.vertices[0].y, 40.0f);
    // Vertex 2 is the corner opposite vertex 0: 111 * 2 = 222 across and 70 * 2 = 140 down.
    EXPECT_EQ(quad.vertices[2].x, 222.0f);
    EXPECT_EQ(quad.vertices[2].y, 140.0f);
    // The top byte of the diffuse colour is the opacity: 0.5 * 255 = 127.5, cut to 127.
    EXPECT_EQ(quad.vertices[0].diffuse >> 24, 127u);
    // The green flash takes the same road.
    qvid::reset_screen_quad();
    qvid::flash(nullptr, 1);
    EXPECT_EQ(quad.pending, 1);
    // 76 is what an amount of 0.3 gives: 0.3 * 255 = 76.5, cut to 76.
    EXPECT_EQ(quad.vertices[0].diffuse >> 24, 76u);
}

// In software mode slot 231 keeps the tint pending and slot 238 lays it over
// the 2D surface.
TEST_F(FacadeVideoTest, ASoftwareTintWaitsForTheFade) {
    GameEngine engine(fake.platform(), "");
    engine.old_write32(korv3::kOldHardware3dSwitch, 0);
    engine.lock_screen();
    std::uint16_t* pixels = qvid::surface16().pixels;
    ASSERT_EQ(pixels, engine.canvas().data());
    // The pixel at column 15, row 25 lies inside the tinted rectangle. It is made black first, as
    // an undrawn pixel holds the colour key.
    pixels[25 * 640 + 15] = 0;
    engine.tint_rect(0xFFFF, old_rect(engine, 10, 20, 110, 70), 0.5f);
    EXPECT_EQ(qvid::screen_quad().pending, 0);
    ASSERT_TRUE(qvid::pending_tint().pending);
    // The tint alone must leave the pixel as it was; the change comes with apply_fade.
    EXPECT_EQ(engine.canvas()[25 * 640 + 15], 0);
    engine.apply_fade();
    // Half of white over black in 5-6-5 bits: 31 and 63 halve to 15 and 31, and 15, 31, 15 packed
    // give 0x7BEF.
    EXPECT_EQ(engine.canvas()[25 * 640 + 15], 0x7BEF);
    // Column 5, row 5 is outside the rectangle, so it keeps the key and stays see-through.
    EXPECT_EQ(engine.canvas()[5 * 640 + 5], GameEngine::kColourKey);
    engine.unlock_screen(0, 0, 0);
    // The label's offset is four times the slot number: 0x39c is 924, or 4 * 231, and 0x3b8 below
    // is 4 * 238. Zero means neither slot was reported as unported.
    EXPECT_EQ(reports(engine, "engine.vt+0x39c"), 0u);
    EXPECT_EQ(reports(engine, "engine.vt+0x3b8"), 0u);
}

// The console's green box tints through the facade: at once in hardware
// mode, pending otherwise.
TEST_F(FacadeVideoTest, TheConsoleBoxTintsThroughTheFacade) {
    GameEngine engine(fake.platform(), "");
    engine.set_canvas(640, 480, 640, 480);
    qtwod::ConsoleBox box;
    engine.old_write32(korv3::kOldHardware3dSwitch, 1);
    // The same box is applied once in each mode, so the choice must be made at each call and not
    // when the box is built.
    box.apply();
    EXPECT_EQ(qvid::screen_quad().pending, 1);
    EXPECT_EQ(qvid::screen_quad().vertices[0].diffuse >> 24, 76u);
    EXPECT_FALSE(qvid::pending_tint().pending);
    // Without this reset the quad from the first call would still be pending and spoil the
    // software check.
    qvid::reset_screen_quad();
    engine.old_write32(korv3::kOldHardware3dSwitch, 0);
    box.apply();
    EXPECT_EQ(qvid::screen_quad().pending, 0);
    ASSERT_TRUE(qvid::pending_tint().pending);
    EXPECT_EQ(qvid::pending_tint().colour, qvid::pack_rgb16(0, 255, 0));
    // The f matters: the comparison is made in double, where 0.3f is about 0.300000012 and differs
    // from 0.3.
    EXPECT_DOUBLE_EQ(qvid::pending_tint().amount, 0.3f);
}

TEST_F(FacadeVideoTest, TheSpanResetOnlyReportsItsOldRoutine) {
    GameEngine engine(fake.platform(), "");
    engine.reset_spans();
    // The report names the old routine's address, while the slot's own label stays at zero: the
    // slot is wired, and only the routine behind it is reported.
    EXPECT_EQ(reports(engine, "0x00557b30"), 1u);
    EXPECT_EQ(reports(engine, "engine.vt+0x3b0"), 0u);
}

// Slot 213 lays the canvas's rectangle over the screen; with no record, the
// whole 2D surface.
TEST_F(FacadeVideoTest, APresentedRectangleLaysThatPartOfTheCanvasOverTheScreen) {
    GameEngine engine(fake.platform(), "");
    engine.set_canvas(640, 480, 640, 480);
    auto canvas = engine.canvas_pixels();
    // Gives neighbouring pixels different values, so a rectangle shifted by one column would show.
    for (std::size_t i = 0; i < canvas.size(); ++i) canvas[i] = static_cast<std::uint16_t>(i % 1000);
    // Drops whatever was sent to the screen before, so the counts below start at zero.
    fake.screen.calls.clear();
    // Right and bottom are exclusive: columns 1 and 2 of row 1, which are indices 640 + 1 = 641
    // and 642.
    engine.present_rect(old_rect(engine, 1, 1, 3, 2));
    ASSERT_EQ(fake.screen.calls.size(), 1u);
    const auto& layer = fake.screen.calls[0];
    EXPECT_TRUE(layer.overlay);
    EXPECT_EQ(layer.key, GameEngine::kColourKey);
    // The layer is as large as the whole canvas; the part outside the rectangle is filled with the
    // key instead of being left out.
    ASSERT_EQ(layer.pixels.size(), canvas.size());
    std::size_t shown = 0;
    for (std::size_t i = 0; i < layer.pixels.size(); ++i) {
        if (layer.pixels[i] == GameEngine::kColourKey) continue;
        ++shown;
        EXPECT_TRUE(i == 641 || i == 642) << i;
        EXPECT_EQ(layer.pixels[i], canvas[i]);
    }
    EXPECT_EQ(shown, 2u);
    // Address 0 stands for no record.
    engine.present_rect(0);
    ASSERT_EQ(fake.screen.calls.size(), 2u);
    EXPECT_EQ(fake.screen.calls[1].pixels, std::vector<std::uint16_t>(canvas.begin(), canvas.end()));
    EXPECT_EQ(reports(engine, "engine.vt+0x354"), 0u);
}

// The two markers do nothing; only their addresses count, to tell a table entry that was kept from
// one that was cleared.
void marker_frame_step(std::uint64_t, float) {}
void marker_slot() {}

// Rows 44 and 45 of the wired mission hooks: the scene's nodes and matrix
// stack, then the models and the drawing, with the scene, camera draw and
// camera tables filled and the node drawing as the draw hook's routine.
TEST_F(FacadeVideoTest, TheMissionsSceneResetsFillTheDrawingTables) {
    GameEngine engine(fake.platform(), "");
    // SetUp unwired the call tables, so hooks found here were put in place by the engine just
    // built.
    korv3::MissionHooks* hooks = korv3::mission_hooks();
    ASSERT_NE(hooks, nullptr);

    // Gives the reset something to undo: with no node in use, the zero expected afterwards would
    // prove nothing.
    ASSERT_NE(qcls::object3d_create(), nullptr);
    ASSERT_GT(qcls::node_used(), 0);
    qmath::Matrix43 slot;
    qmath::matrix_push(&slot);
    hooks->reset_scene();
    EXPECT_EQ(qcls::node_used(), 0);
    EXPECT_EQ(qmath::matrix_stack().top, 0);

    // The tables are emptied first, so that the entries found below come from reset_models and not
    // from an earlier wiring.
    qmod::node_draw_hook().draw = nullptr;
    qcls::scene_callbacks() = qcls::SceneCallbacks{};
    qmod::camera_draw_callbacks() = qmod::CameraDrawCallbacks{};
    qcls::CameraCallbacks& camera = qcls::camera_callbacks();
    camera = qcls::CameraCallbacks{};
    // One marker goes into an entry the reset must clear, the other into one it must leave alone.
    camera.frame_step = &marker_frame_step;
    camera.slot_13 = &marker_slot;
    hooks->reset_models();
    EXPECT_EQ(qmod::node_draw_hook().draw, &qmod::draw_node);
    const qcls::SceneCallbacks& scene = qcls::scene_callbacks();
    EXPECT_EQ(scene.bring_up_to_date, &korv3::scene_node_update);
    EXPECT_EQ(scene.scene_update, &korv3::scene_lists_pass);
    EXPECT_EQ(scene.update_pass, &korv3::scene_update_list_pass);
    const qmod::CameraDrawCallbacks& draw = qmod::camera_draw_callbacks();
    EXPECT_EQ(draw.gather, &qmod::shadow_gather);
    EXPECT_EQ(draw.rotate, &qmod::shadow_transform_slopes);
    EXPECT_EQ(draw.keep_window, &qmod::shadow_filter_window);
    EXPECT_EQ(camera.scene_begin, &korv3::camera_scene_begin);
    EXPECT_EQ(camera.scene_end, &korv3::camera_scene_end);
    EXPECT_EQ(camera.flush_sorted_polys, &korv3::camera_flush_sorted_polys);
    EXPECT_EQ(camera.flush_overlay, &korv3::camera_flush_overlay);
    EXPECT_EQ(camera.flush_polygons, &korv3::camera_flush_polygons);
    EXPECT_EQ(camera.environment_pass, &korv3::camera_environment_pass);
    EXPECT_EQ(camera.world_sounds, &korv3::camera_world_sounds);
    EXPECT_EQ(camera.listener_speed, &korv3::camera_listener_speed);
    EXPECT_EQ(camera.listener, &korv3::camera_listener);
    // The camera's zones are those of the ground under it.
    EXPECT_EQ(camera.zone_lookup, &korv3::camera_zone_lookup);
    // Left for the mission set-up's defaults.
    EXPECT_EQ(camera.frame_step, nullptr);
    EXPECT_EQ(camera.window_outline, nullptr);
    // The marker survives, so the reset may not simply replace the whole camera table.
    EXPECT_EQ(camera.slot_13, &marker_slot);
    // The model table is empty but keeps at least the default number of slots ready.
    EXPECT_EQ(qmod::model_table().used, 0);
    EXPECT_GE(static_cast<std::int32_t>(qmod::model_table().slots.size()), qmod::kDefaultModelPool);
    EXPECT_EQ(qcls::current_camera()->current, nullptr);
    EXPECT_EQ(reports(engine, "0x004f8f70"), 0u);
    EXPECT_EQ(reports(engine, "0x00526800"), 0u);
    // The camera table is shared and the fixture does not clear it, so the marker is taken out by
    // hand.
    camera.slot_13 = nullptr;
}

}  // namespace
