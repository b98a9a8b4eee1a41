// The facade's screen over a fake renderer and 2D screen: the lock and unlock
// with the colour key, the presentation rules with a held 3D frame, saved
// pictures, scaled frames and the dialog origin.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qclass/node.h"
#include "draxel/qtwod/dialog.h"
#include "draxel/qtwod/object2d.h"
#include "draxel/qvideo/draw2d.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/options/detail_options.h"
#include "korv3/options/video_modes.h"

namespace {

using korv3::GameEngine;

class FacadeScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(korv3::current_engine, nullptr);
        korv3::unwire_call_tables();
        korv3::options_block() = korv3::Options{};
    }
    void TearDown() override {
        korv3::options_block() = korv3::Options{};
        korv3::wide_modes = false;
        qtwod::set_dialog_origin({0, 0});
        korv3::unwire_call_tables();
    }
    static std::uint32_t reports(const GameEngine& engine, const char* label) {
        const auto& counts = engine.unported_log().counts();
        const auto found = counts.find(label);
        return found == counts.end() ? 0u : found->second;
    }
    // Draws one pixel through the lock, as the old 2D code did.
    static void draw(GameEngine& engine, std::size_t at, std::uint16_t colour) {
        engine.lock_screen();
        qvid::surface16().pixels[at] = colour;
        engine.unlock_screen(0, 0, 0);
    }
    fakeplat::Record fake;
};

TEST_F(FacadeScreenTest, AnUnlockWithNothingDrawnPutsAKeptPictureBackAndPresentsNothing) {
    GameEngine engine(fake.platform(), "");
    ASSERT_TRUE(engine.canvas_kept());
    engine.canvas_pixels()[5] = 0x1234;
    engine.lock_screen();
    EXPECT_EQ(qvid::surface16().pixels, engine.canvas().data());
    EXPECT_EQ(engine.canvas()[5], GameEngine::kColourKey);
    EXPECT_EQ(qvid::alpha_map().key, static_cast<std::int16_t>(GameEngine::kColourKey));
    EXPECT_EQ(qvid::alpha_map().size, engine.canvas().size());
    engine.unlock_screen(0, 0, 0);
    EXPECT_EQ(qvid::alpha_map().coverage, nullptr);
    EXPECT_EQ(engine.canvas()[5], 0x1234);
    EXPECT_TRUE(engine.canvas_kept());
    EXPECT_TRUE(fake.screen.calls.empty());

    // Without a kept picture the same pair presents the all-key canvas and leaves it untouched.
    engine.present_frame(0, 0, 0);  // no 3D drawing: the canvas is kept again
    engine.set_canvas(640, 480, 640, 480);
    ASSERT_FALSE(engine.canvas_kept());
    fake.screen.calls.clear();
    engine.lock_screen();
    engine.unlock_screen(0, 0, 0);
    ASSERT_EQ(fake.screen.calls.size(), 1u);
    EXPECT_TRUE(fake.screen.calls[0].overlay);
    EXPECT_EQ(fake.screen.calls[0].key, GameEngine::kColourKey);
    EXPECT_FALSE(fake.screen.calls[0].with_map) << "nothing translucent drawn: the map is all 0";
    EXPECT_TRUE(engine.canvas_untouched());
    // A drawn pixel makes it touched.
    draw(engine, 7, 0x0001);
    EXPECT_FALSE(engine.canvas_untouched());
}

// Each lock starts from a canvas cleared to the key, so a retained object that
// nothing made dirty again must still be drawn on every frame, or it shows only
// on the frame it changed; the rule ends with the facade.
TEST_F(FacadeScreenTest, ARetainedObjectIsDrawnInEveryLockAsTheCanvasStartsEachOneCleared) {
    struct Counted : qtwod::Object2D {
        int draws = 0;
        void draw(float) override { ++draws; }
    };
    Counted line;
    line.flags = qtwod::kRetained;
    line.invalidate();
    {
        GameEngine engine(fake.platform(), "");
        for (int frame = 1; frame <= 4; ++frame) {
            engine.lock_screen();
            line.tick(0.03f);
            engine.unlock_screen(0, 0, 0);
            EXPECT_EQ(line.draws, frame);
        }
    }
    // Without the facade the screen keeps its drawing again: the clean object
    // is not drawn.
    line.tick(0.03f);
    EXPECT_EQ(line.draws, 4);
}

// Every lock hands the 2D drawing a dirty map all 0, whatever the locks before
// it drew: translucent pixels (which set the map), opaque ones, or nothing. The
// unlock hands the map to the screen only when a translucent draw set it.
TEST_F(FacadeScreenTest, EveryLockHandsOutADirtyMapAllZero) {
    GameEngine engine(fake.platform(), "");
    engine.set_canvas(640, 480, 640, 480);
    const auto all_zero = [] {
        const qvid::AlphaMap& map = qvid::alpha_map();
        if (map.coverage == nullptr) return false;
        for (std::size_t i = 0; i < map.size; ++i)
            if (map.coverage[i] != 0) return false;
        return true;
    };
    struct Lock {
        const char* what;
        std::int32_t translucent;  // pixels blended at half strength (each marks the map)
        bool opaque;               // a pixel written straight into the canvas
    };
    for (const Lock& lock :
         {Lock{"the first", 0, false}, Lock{"after nothing", 2, false},
          Lock{"after translucent pixels", 0, true}, Lock{"after an opaque pixel", 1, false},
          Lock{"after one translucent pixel", 0, false}, Lock{"after nothing again", 0, false}}) {
        engine.lock_screen();
        EXPECT_TRUE(all_zero()) << lock.what;
        std::uint16_t* pixels = qvid::surface16().pixels;
        for (std::int32_t k = 0; k < lock.translucent; ++k) {
            (void)qvid::blend_pixel(pixels + 641 * (k + 1), 0x07E0, 128, true);
            EXPECT_NE(qvid::alpha_map().coverage[641 * (k + 1)], 0) << lock.what;
        }
        if (lock.opaque) pixels[3] = 0x0001;
        fake.screen.calls.clear();
        engine.unlock_screen(0, 0, 0);
        ASSERT_EQ(fake.screen.calls.size(), 1u) << lock.what;
        EXPECT_EQ(fake.screen.calls[0].with_map, lock.translucent > 0) << lock.what;
    }
}

TEST_F(FacadeScreenTest, PresentingChoosesTheFrameAndCountsTheSceneFrames) {
    GameEngine engine(fake.platform(), "");
    const std::uint32_t counter = qcls::class_state().frame_counter;
    // Nothing drawn: the canvas goes to the 2D screen whole.
    engine.present_frame(0, 0, 0);
    ASSERT_EQ(fake.screen.calls.size(), 1u);
    EXPECT_FALSE(fake.screen.calls[0].overlay);
    EXPECT_FALSE(engine.frame_was_3d());
    EXPECT_TRUE(engine.canvas_kept());
    EXPECT_EQ(qcls::class_state().frame_counter, counter + 1);
    // 2D drawing with a renderer: the renderer ends the frame.
    engine.set_canvas(640, 480, 640, 480);
    draw(engine, 0, 0x0001);
    engine.present_frame(0, 0, 0);
    EXPECT_EQ(fake.render.ops.back(), "end_frame");
    EXPECT_TRUE(engine.frame_was_3d());
    EXPECT_FALSE(engine.canvas_kept());
    EXPECT_EQ(engine.frames_presented(), 2);
    EXPECT_EQ(qcls::class_state().frame_counter, counter + 2);
}

TEST_F(FacadeScreenTest, AHeldFrameIsShownAgainUnderTheCanvasUntilSomethingIsDrawn) {
    GameEngine engine(fake.platform(), "");
    EXPECT_FALSE(engine.hold_3d_frame()) << "no 3D frame yet";
    engine.set_canvas(640, 480, 640, 480);
    draw(engine, 0, 0x0001);
    engine.present_frame(0, 0, 0);
    ASSERT_TRUE(engine.frame_was_3d());
    ASSERT_TRUE(engine.hold_3d_frame());
    EXPECT_TRUE(engine.held_3d());
    EXPECT_TRUE(engine.hold_3d_frame()) << "held already";
    EXPECT_EQ(engine.canvas()[0], GameEngine::kColourKey);
    fake.render.ops.clear();
    fake.screen.calls.clear();
    engine.present_frame(0, 0, 0);
    EXPECT_EQ(fake.render.ops, (std::vector<std::string>{"restore", "end_frame"}));
    ASSERT_EQ(fake.screen.calls.size(), 1u);
    EXPECT_TRUE(fake.screen.calls[0].overlay);
    EXPECT_FALSE(fake.screen.calls[0].with_map);
    EXPECT_TRUE(engine.held_3d());
    EXPECT_TRUE(engine.canvas_kept()) << "the frame flags stay as they were";

    // Drawing over it ends the held mode.
    draw(engine, 3, 0x0002);
    fake.render.ops.clear();
    engine.present_frame(0, 0, 0);
    EXPECT_FALSE(engine.held_3d());
    EXPECT_EQ(fake.render.ops, (std::vector<std::string>{"release", "end_frame"}));
    engine.release_3d_frame();  // not held: nothing
    EXPECT_EQ(fake.render.ops.size(), 2u);
}

TEST_F(FacadeScreenTest, TheLastFrameIsReadBackScaledToTheCanvas) {
    GameEngine engine(fake.platform(), "");
    engine.set_canvas(4, 2, 4, 2);
    // A 2 x 1 frame, red then blue.
    fake.render.frame = {0xFFFF0000u, 0xFF0000FFu};
    fake.render.frame_width = 2;
    fake.render.frame_height = 1;
    std::vector<std::uint16_t> pixels(8, 0);
    EXPECT_FALSE(engine.grab_3d_frame(pixels.data())) << "the last frame was not a 3D one";
    draw(engine, 0, 0x0001);
    engine.present_frame(0, 0, 0);
    ASSERT_TRUE(engine.grab_3d_frame(pixels.data()));
    const std::uint16_t r = qvid::pack_rgb16(255, 0, 0), b = qvid::pack_rgb16(0, 0, 255);
    EXPECT_EQ(pixels, (std::vector<std::uint16_t>{r, r, b, b, r, r, b, b}));
    engine.take_3d_frame();
    EXPECT_EQ(std::vector<std::uint16_t>(engine.canvas().begin(), engine.canvas().end()), pixels);
    EXPECT_TRUE(engine.canvas_kept());
    // A frame that says it is larger than its pixels is refused.
    fake.render.frame_width = 3;
    EXPECT_FALSE(engine.grab_3d_frame(pixels.data()));
}

TEST_F(FacadeScreenTest, SavedPicturesAreNumberedInSixteensWithReuse) {
    GameEngine engine(fake.platform(), "");
    EXPECT_EQ(engine.save_picture(0), 0x10100);
    EXPECT_EQ(engine.save_picture(0), 0x10110);
    EXPECT_EQ(engine.save_picture(0), 0x10120);
    engine.drop_picture(0x10110);
    EXPECT_EQ(engine.save_picture(0), 0x10110);
    engine.drop_picture(0x10130);
    EXPECT_EQ(reports(engine, "0x00517cc0"), 1u);
}

TEST_F(FacadeScreenTest, RestoringAPictureCopiesOrScalesItOrReports) {
    GameEngine engine(fake.platform(), "");
    for (std::size_t i = 0; i < engine.canvas().size(); ++i)
        engine.canvas_pixels()[i] = static_cast<std::uint16_t>(i);
    const std::int32_t number = engine.save_picture(0);
    engine.set_canvas(1280, 960, 1280, 960);
    engine.restore_picture(number, 0, 0, 0, 0);
    const auto canvas = engine.canvas();
    for (std::size_t i : {0u, 1u, 2u, 3u}) EXPECT_EQ(canvas[i], i / 2) << i;
    EXPECT_EQ(canvas[1280], 0) << "row 1 comes from row 0";
    EXPECT_EQ(canvas[2 * 1280 + 2], 641) << "row 2 from row 1, column 2 from column 1";
    EXPECT_EQ(canvas[1280 * 960 - 1], static_cast<std::uint16_t>(640 * 480 - 1));
    // Unknown numbers, offsets and a non-zero last value are reported and leave the canvas.
    const std::vector<std::uint16_t> before(canvas.begin(), canvas.end());
    engine.restore_picture(0x10500, 0, 0, 0, 0);
    engine.restore_picture(number, 1, 0, 0, 0);
    engine.restore_picture(number, 0, 0, 0, 1);
    EXPECT_EQ(reports(engine, "0x0055b1f0"), 3u);
    EXPECT_EQ(std::vector<std::uint16_t>(engine.canvas().begin(), engine.canvas().end()), before);
}

TEST_F(FacadeScreenTest, TheDialogOriginCentresTheOldScreenOnLargerCanvases) {
    GameEngine engine(fake.platform(), "");
    const struct {
        std::int32_t cw, ch, fw, fh, x, y;
    } cases[] = {
        {1280, 720, 1280, 720, 0, 0},    {1280, 960, 1280, 720, 320, 240}, {1024, 768, 0, 0, 0, 0},
        {1024, 768, 800, 600, 192, 144}, {640, 480, 1280, 960, 0, 0},      {600, 480, 800, 600, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cw << "x" << c.ch << " in " << c.fw << "x" << c.fh);
        testing::internal::CaptureStdout();
        engine.set_canvas(c.cw, c.ch, c.fw, c.fh);
        (void)testing::internal::GetCapturedStdout();
        EXPECT_EQ(qtwod::dialog_origin().x, c.x);
        EXPECT_EQ(qtwod::dialog_origin().y, c.y);
    }
}

TEST_F(FacadeScreenTest, DisplayModesAndTheMenusMode) {
    GameEngine engine(fake.platform(), "");
    // The current mode: nothing changes, no picture is saved.
    korv3::set_video_mode(5);
    const std::int32_t mode = engine.vmode();
    EXPECT_EQ(engine.set_display_mode(mode, 0), mode);
    EXPECT_TRUE(engine.pictures().empty());
    EXPECT_TRUE(engine.unported_log().counts().empty());

    korv3::options_block().in_game_video_mode = mode;
    EXPECT_EQ(engine.menu_vmode(), 5) << "wide modes off";
    engine.menu_display_mode = -1;
    korv3::wide_modes = true;
    std::int32_t w = 0, h = 0;
    for (std::int32_t m = 0; m <= 20; ++m) {
        if (!korv3::video_mode_size(m, w, h)) continue;
        korv3::options_block().in_game_video_mode = m;
        engine.menu_display_mode = -1;
        const bool wide = w >= 641 && 3 * w > 4 * h;
        EXPECT_EQ(engine.menu_vmode(), wide ? m : 5) << m << ": " << w << "x" << h;
    }
    EXPECT_STREQ(engine.mode_text(), "640 x 480 x 16");
}

}  // namespace
