// The facade's screen, canvas, input and sound operations that the
// application's start-up and finish reach: each is carried out (nothing goes
// to the report of unported operations) and answers what the start-up expects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "draxel/qsnd/cd_music.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/music_output.h"
#include "platform/render3d.h"
#include "platform/screen2d.h"

namespace {

using korv3::GameEngine;

class FakeClock : public platform::Clock {
public:
    std::uint64_t ticks_ms() override { return 0; }
    void delay(std::uint32_t) override {}
    std::uint64_t ticks_ns() override { return 0; }
};

// Records what is shown.
class FakeScreen : public platform::Screen2D {
public:
    struct Shown {
        const std::uint16_t* pixels;
        std::int32_t width, height, pitch;
        bool is565;
    };
    void present(const std::uint16_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                 bool is565) override {
        shown.push_back({pixels, width, height, pitch, is565});
    }
    void overlay(const std::uint16_t*, std::int32_t, std::int32_t, std::int32_t, bool, std::uint16_t,
                 const std::uint8_t*, const std::uint16_t*) override {
        ++overlays;
    }
    std::vector<Shown> shown;
    int overlays = 0;
};

// Counts the frames it ends; everything else does nothing.
class FakeRenderer : public platform::Render3D {
public:
    const char* driver_name() override { return "fake"; }
    std::int32_t create_texture(std::int32_t, std::int32_t, const std::uint8_t*, std::uint8_t) override {
        return -1;
    }
    void release_texture(std::int32_t) override {}
    std::int32_t create_texture_no_mips(std::int32_t, std::int32_t, const std::uint8_t*) override {
        return -1;
    }
    void set_lod_bias(float) override {}
    void update_texture(std::int32_t, std::int32_t, std::int32_t, const std::uint8_t*) override {}
    void set_viewport(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    bool get_viewport(std::int32_t&, std::int32_t&, std::int32_t&, std::int32_t&) override { return false; }
    void clear(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {}
    void clear_depth_rect(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void begin_scene() override {}
    void end_scene() override {}
    void draw(std::uint8_t, const platform::Render3DVertex*, std::int32_t,
              const platform::Render3DState&) override {}
    void draw_uv_sets(std::uint8_t, const std::uint32_t*, std::int32_t, std::int32_t,
                      const platform::Render3DState&) override {}
    void set_fog_color(std::uint32_t, std::uint32_t, std::uint32_t) override {}
    void flush_scene() override {}
    void end_frame() override { ++frames_ended; }
    bool read_frame(std::vector<std::uint32_t>&, std::uint32_t&, std::uint32_t&) override { return false; }
    bool hold_frame() override { return false; }
    bool restore_frame() override { return false; }
    void release_held_frame() override {}
    int frames_ended = 0;
};

// A file checker over a fixed set of paths.
class FakeFiles : public platform::Files {
public:
    bool exists(const char* path) override { return paths.count(path) != 0; }
    std::set<std::string> paths;
};

// Records what the music player asks of the output.
class FakeMusic : public platform::MusicOutput {
public:
    bool play(const std::string& path) override {
        played.push_back(path);
        return true;
    }
    void stop() override { ++stops; }
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }
    void set_volume(std::uint32_t, std::uint32_t) override {}
    std::vector<std::string> played;
    int stops = 0;
    int pauses = 0;
    int resumes = 0;
};

class StartupOpsDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(korv3::current_engine, nullptr);
        korv3::unwire_call_tables();
        rebuild(nullptr, nullptr);
    }
    void rebuild(platform::Screen2D* screen, platform::Render3D* renderer) {
        engine_.reset();
        korv3::Platform record;
        record.clock = &clock_;
        record.files = &files_;
        record.music = &music_;
        record.screen2d = screen;
        record.render3d = renderer;
        engine_ = std::make_unique<GameEngine>(record, "KORV3.EXE");
    }
    void TearDown() override {
        qsnd::music_close();
        engine_.reset();
        korv3::unwire_call_tables();
    }

    // The operations are reached as the game code reaches them: through the table.
    korv3::Engine& ops() { return *engine_; }
    bool nothing_reported() const { return engine_->unported_log().counts().empty(); }

    FakeClock clock_;
    FakeFiles files_;
    FakeMusic music_;
    std::unique_ptr<GameEngine> engine_;
};

TEST_F(StartupOpsDevicesTest, SurfaceIdsAreTheFixedOnes) {
    struct Case {
        std::int32_t (korv3::Engine::*op)();
        std::int32_t id;
    };
    const Case cases[] = {
        {&korv3::Engine::surface_primary, 0x10010},
        {&korv3::Engine::surface_back, 0x10020},
        {&korv3::Engine::surface_canvas, 0x10040},
        {&korv3::Engine::surface_work, 0x10030},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((ops().*c.op)(), c.id);
        // Asking again answers the same id: nothing is allocated per call.
        EXPECT_EQ((ops().*c.op)(), c.id);
    }
    EXPECT_TRUE(nothing_reported());
}

TEST_F(StartupOpsDevicesTest, TextureMemoryIsAlwaysPlenty) {
    std::int32_t size = -7;
    EXPECT_TRUE(ops().texture_memory_size(12345, &size));
    EXPECT_EQ(size, 0x10000000);
    // The start-up's low-memory check: whole megabytes less one must be above 2.
    EXPECT_GT(static_cast<std::int64_t>(static_cast<std::uint32_t>(size)) / 0x100000 - 1, 2);
    // A null output is not written through and the answer stays true.
    EXPECT_TRUE(ops().texture_memory_size(0, nullptr));
    EXPECT_TRUE(nothing_reported());
}

TEST_F(StartupOpsDevicesTest, ClearCanvasZeroesEveryPixelAndKeepsTheSize) {
    ops().clear_canvas();
    ASSERT_EQ(engine_->canvas().size(),
              static_cast<std::size_t>(GameEngine::kCanvasWidth) * GameEngine::kCanvasHeight);
    EXPECT_EQ(engine_->canvas_width(), GameEngine::kCanvasWidth);
    EXPECT_EQ(engine_->canvas_height(), GameEngine::kCanvasHeight);
    EXPECT_TRUE(std::all_of(engine_->canvas().begin(), engine_->canvas().end(),
                            [](std::uint16_t p) { return p == 0; }));
    EXPECT_TRUE(nothing_reported());
}

TEST_F(StartupOpsDevicesTest, ClearWindowModeLeavesTheModeClearAndReportsNothing) {
    EXPECT_FALSE(engine_->window_mode_set());
    ops().clear_window_mode();
    EXPECT_FALSE(engine_->window_mode_set());
    ops().clear_window_mode();
    EXPECT_FALSE(engine_->window_mode_set());
    EXPECT_TRUE(nothing_reported());
}

// The rows that answer a constant or do nothing stay silent, as the start-up and
// finish call them on every run.
TEST_F(StartupOpsDevicesTest, ConstantRowsOfTheStartUpAnswerZeroSilently) {
    EXPECT_EQ(ops().slot_172(480), 0);
    EXPECT_EQ(ops().slot_173(), 0);
    ops().slot_195();
    ops().slot_196();
    EXPECT_TRUE(nothing_reported());
}

// Nothing was drawn this frame (the start-up's first present): the whole canvas
// goes to the 2D screen, with or without a renderer, and the canvas counts as kept.
TEST_F(StartupOpsDevicesTest, PresentFrameShowsTheWholeCanvasWhenNothingWasDrawn) {
    struct Case {
        bool screen;
        bool renderer;
    };
    const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << c.screen << " renderer " << c.renderer);
        FakeScreen screen;
        FakeRenderer renderer;
        rebuild(c.screen ? &screen : nullptr, c.renderer ? &renderer : nullptr);
        std::vector<std::int32_t> observed;
        engine_->frame_observer = [&observed](std::int32_t n) { observed.push_back(n); };

        ops().present_frame(0, 0, 1);
        ops().present_frame(7, 8, 9);

        EXPECT_EQ(renderer.frames_ended, 0);
        EXPECT_EQ(screen.overlays, 0);
        ASSERT_EQ(screen.shown.size(), c.screen ? 2u : 0u);
        for (const FakeScreen::Shown& shown : screen.shown) {
            EXPECT_EQ(shown.pixels, engine_->canvas().data());
            EXPECT_EQ(shown.width, 640);
            EXPECT_EQ(shown.height, 480);
            EXPECT_EQ(shown.pitch, 1280);
            EXPECT_TRUE(shown.is565);
        }
        EXPECT_EQ(engine_->frames_presented(), 2);
        EXPECT_EQ(observed, (std::vector<std::int32_t>{1, 2}));
        EXPECT_FALSE(engine_->frame_was_3d());
        EXPECT_TRUE(engine_->canvas_kept());
        EXPECT_TRUE(engine_->canvas_untouched());
        EXPECT_TRUE(nothing_reported());
    }
}

// Without an observer the frames are still counted.
TEST_F(StartupOpsDevicesTest, PresentFrameCountsWithoutAnObserver) {
    ops().present_frame(0, 0, 0);
    EXPECT_EQ(engine_->frames_presented(), 1);
    EXPECT_TRUE(nothing_reported());
}

// The facade points the music player at the run's files and music output,
// in the "music" folder, and music_stop stops the playing track.
TEST_F(StartupOpsDevicesTest, MusicStopStopsThePlayingTrack) {
    files_.paths = {"music/track01.ogg", "music/track03.wav"};
    // Closed player: nothing to stop, nothing reaches the output.
    ops().music_stop();
    EXPECT_EQ(music_.stops, 0);

    ASSERT_TRUE(qsnd::music_open({}));
    EXPECT_EQ(qsnd::cd_state().track_count, 3);
    ASSERT_TRUE(qsnd::music_play(3, 2));
    EXPECT_EQ(music_.played, (std::vector<std::string>{"music/track03.wav"}));

    const int stops_before = music_.stops;
    ops().music_stop();
    EXPECT_EQ(music_.stops, stops_before + 1);
    EXPECT_EQ(qsnd::cd_state().play_mode, 0);
    EXPECT_EQ(qsnd::cd_state().current_track, 0);
    // The player stays open for the next track.
    EXPECT_NE(qsnd::cd_state().flags & qsnd::kCdOpen, 0u);
    EXPECT_TRUE(nothing_reported());
}

// Pause and resume keep the mode the music had; the application's end notice
// starts a looped track again.
TEST_F(StartupOpsDevicesTest, MusicPauseResumeAndTheEndNotice) {
    files_.paths = {"music/track01.ogg", "music/track03.wav"};
    ops().music_pause();
    ops().music_resume();
    EXPECT_EQ(music_.pauses + music_.resumes, 0) << "closed";
    ASSERT_TRUE(qsnd::music_open({}));
    ASSERT_TRUE(qsnd::music_play(3, 5));
    ops().music_pause();
    EXPECT_EQ(qsnd::cd_state().play_mode, 1);
    ops().music_pause();
    EXPECT_EQ(music_.pauses, 1);
    ops().music_resume();
    EXPECT_EQ(music_.resumes, 1);
    EXPECT_EQ(qsnd::cd_state().play_mode, 5);

    music_.played.clear();
    ops().music_event(1, 0, 0);
    EXPECT_EQ(music_.played, (std::vector<std::string>{"music/track03.wav"}));
    EXPECT_EQ(qsnd::cd_state().play_mode, 6);
    EXPECT_TRUE(nothing_reported());
}

// Destroying the facade leaves the music player pointed at nothing.
TEST_F(StartupOpsDevicesTest, DestroyingTheFacadeUnhooksTheMusicFiles) {
    files_.paths = {"music/track02.ogg"};
    EXPECT_EQ(qsnd::music_track_path(2), "music/track02.ogg");
    engine_.reset();
    EXPECT_EQ(qsnd::music_track_path(2), "");
}

}  // namespace
