#include "sdlfe/desktop/clock.h"

#include <SDL3/SDL_timer.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(SdlClock, PaceOnlyWithAStepAndANetworkRun) {
    struct Case {
        std::uint32_t step;
        bool network;
        bool pace;
    };
    const Case cases[] = {
        {0, false, false}, {0, true, false}, {1, true, true}, {33, true, true}, {33, false, false}};
    for (const Case& c : cases) {
        sdlfe::SdlClock clock(c.step, c.network);
        EXPECT_EQ(clock.pace(), c.pace) << c.step << " " << c.network;
        EXPECT_EQ(clock.step(), c.step);
        EXPECT_EQ(clock.frames(), 0u);
    }
}

TEST(SdlClock, FixedStepCountsFramesAndDelays) {
    sdlfe::SdlClock clock(33, false);
    EXPECT_EQ(clock.ticks_ms(), 0u);
    EXPECT_EQ(clock.ticks_ns(), 0u);
    clock.idle_step();
    EXPECT_EQ(clock.ticks_ms(), 33u);
    EXPECT_EQ(clock.ticks_ns(), 33000000u);
    clock.delay(10);
    EXPECT_EQ(clock.ticks_ms(), 43u);
    EXPECT_EQ(clock.ticks_ns(), 43000000u);
    // An hour's delay is only counted: were it slept, the test would not end.
    const std::uint64_t before = SDL_GetTicks();
    clock.delay(3600000);
    EXPECT_LT(SDL_GetTicks() - before, 3600000u);
    EXPECT_EQ(clock.ticks_ms(), 3600043u);
    for (int i = 0; i < 99; ++i) clock.idle_step();
    EXPECT_EQ(clock.frames(), 100u);
    EXPECT_EQ(clock.ticks_ms(), 3600000u + 10u + 33u * 100u);
    EXPECT_EQ(clock.ticks_ns(), (3600000ull + 10u + 33u * 100u) * 1000000ull);
}

TEST(SdlClock, FixedStepDoesNotWaitForRealTime) {
    // A step far longer than the test: without pace no frame waits for it.
    sdlfe::SdlClock clock(3600000, false);
    const std::uint64_t before = SDL_GetTicks();
    clock.idle_step();
    clock.idle_step();
    EXPECT_LT(SDL_GetTicks() - before, 3600000u);
    EXPECT_EQ(clock.ticks_ms(), 7200000u);
}

TEST(SdlClock, PaceWaitsUntilStartPlusAddedPlusSteps) {
    const std::uint64_t before = SDL_GetTicks();
    sdlfe::SdlClock clock(2, true);
    clock.idle_step();
    EXPECT_GE(SDL_GetTicks(), before + 2);
    clock.delay(3);  // counted, not slept
    clock.idle_step();
    EXPECT_GE(SDL_GetTicks(), before + 3 + 2 * 2);
    EXPECT_EQ(clock.ticks_ms(), 7u);
}

TEST(SdlClock, RealTimeIsMonotonicFromConstruction) {
    sdlfe::SdlClock clock(0, true);
    EXPECT_FALSE(clock.pace());
    std::uint64_t last_ms = clock.ticks_ms();
    std::uint64_t last_ns = clock.ticks_ns();
    EXPECT_LT(last_ms, 1000u);  // counted from construction, not from the process's start
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t ms = clock.ticks_ms();
        const std::uint64_t ns = clock.ticks_ns();
        ASSERT_GE(ms, last_ms);
        ASSERT_GE(ns, last_ns);
        last_ms = ms;
        last_ns = ns;
    }
    // The idle step counts a frame but real time is not made of frames.
    clock.idle_step();
    EXPECT_EQ(clock.frames(), 1u);
    const std::uint64_t ms = clock.ticks_ms();
    clock.delay(2);  // really slept
    EXPECT_GE(clock.ticks_ms(), ms + 2);
    EXPECT_GE(clock.ticks_ns(), (ms + 2) * 1000000u);
}

}  // namespace
