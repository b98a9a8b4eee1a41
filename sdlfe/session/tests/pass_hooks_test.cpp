// The pump's per-pass hooks of a session, driven through the pump's own
// message check: the end of a --frames or --shot run, the fixed clock's frames
// and the start-up's frame hook.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "sdlfe/desktop/clock.h"
#include "sdlfe/session/session.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/startup/program/program.h"
#include "sdlfe/window/pump.h"

namespace {

class PassHooks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    }
    void TearDown() override {
        sdlfe::frame_hook() = nullptr;
        SDL_Quit();
    }

    // Passes of the loop that find no event waiting, until the pump queues
    // its quit or `limit` passes have run; the number of passes.
    static int passes_until_quit(sdlfe::SdlPump& pump, int limit) {
        int passes = 0;
        while (passes < limit && !pump.quitting()) {
            pump.peek();
            ++passes;
        }
        return passes;
    }
};

TEST_F(PassHooks, AFramesOrShotRunEndsAtItsFrame) {
    struct Case {
        const char* name;
        std::int32_t frames;
        const char* shot;
        std::int32_t shot_frame;
        int passes;  // 0: never ends
    };
    const Case cases[] = {
        {"frames 1", 1, "", 30, 1},
        {"frames 5", 5, "", 30, 5},
        {"no frames", 0, "", 30, 0},
        {"negative frames", -3, "", 30, 0},
        {"shot at frame 3", 0, "s.bmp", 3, 4},
        {"frames before the shot", 2, "s.bmp", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sdlfe::Args args;
        args.frames = c.frames;
        args.shot_file = c.shot;
        args.shot_frame = c.shot_frame;
        sdlfe::SdlClock clock(0, false);
        sdlfe::session::PassCounters counters;
        sdlfe::SdlPump pump(nullptr, nullptr);
        sdlfe::session::install_pass_hooks(pump, args, clock, counters);
        const int passes = passes_until_quit(pump, 50);
        if (c.passes == 0) {
            EXPECT_FALSE(pump.quitting());
            EXPECT_EQ(passes, 50);
        } else {
            EXPECT_TRUE(pump.quitting());
            EXPECT_EQ(passes, c.passes);
        }
        EXPECT_EQ(counters.frames, passes);
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    }
}

TEST_F(PassHooks, AFixedFrameAdvancesTheClockAndTheFrameHookRunsEachPass) {
    sdlfe::Args args;
    args.frame_ms = 33;
    args.frames = 30;
    int hook_calls = 0;
    sdlfe::frame_hook() = [&hook_calls] { ++hook_calls; };
    sdlfe::SdlClock clock(33, false);
    sdlfe::session::PassCounters counters;
    sdlfe::SdlPump pump(nullptr, nullptr);
    sdlfe::session::install_pass_hooks(pump, args, clock, counters);
    EXPECT_EQ(passes_until_quit(pump, 100), 30);
    // After 30 frames the clock reads 990 ms, whatever the real time.
    EXPECT_EQ(clock.ticks_ms(), 990u);
    clock.delay(10);
    EXPECT_EQ(clock.ticks_ms(), 1000u);
    EXPECT_EQ(hook_calls, 30);
}

TEST_F(PassHooks, TheRealClockIsLeftAloneAndTheHookStillRuns) {
    sdlfe::Args args;
    args.frames = 4;
    int hook_calls = 0;
    sdlfe::frame_hook() = [&hook_calls] { ++hook_calls; };
    sdlfe::SdlClock clock(0, false);
    sdlfe::session::PassCounters counters;
    sdlfe::SdlPump pump(nullptr, nullptr);
    sdlfe::session::install_pass_hooks(pump, args, clock, counters);
    EXPECT_EQ(passes_until_quit(pump, 100), 4);
    EXPECT_EQ(clock.frames(), 0u);
    EXPECT_EQ(hook_calls, 4);
}

}  // namespace
