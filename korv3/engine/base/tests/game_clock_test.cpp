#include "korv3/engine/base/game_clock.h"
#include "draxel/qutil/game_rand.h"
#include "korv3/engine/base/frame_steps.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// A platform clock whose counts the test sets by hand.
class FakeClock final : public platform::Clock {
public:
    std::uint64_t ms = 0;
    std::uint64_t ns = 0;

    std::uint64_t ticks_ms() override { return ms; }
    void delay(std::uint32_t d) override { ms += d; }
    std::uint64_t ticks_ns() override { return ns; }

    // Moves both counts to `count` nanoseconds (milliseconds truncated).
    void at_ns(std::uint64_t count) {
        ns = count;
        ms = count / 1000000u;
    }
};

class GameClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::game_clock = korv3::GameClock{};
        korv3::set_clock_source(&source);
    }
    void TearDown() override {
        korv3::set_clock_source(nullptr);
        korv3::game_clock = korv3::GameClock{};
    }

    FakeClock source;
};

// Frames of uneven length, each value worked out apart from the code in
// single precision from the millisecond counts (seconds = ms times the float
// nearest 0.001, in double, stored as float). The steps are not round numbers:
// each is the fresh double time minus the float time kept from the last tick.
TEST_F(GameClockTest, UnevenFramesGiveTheFloatFaithfulSteps) {
    source.ms = 1000;
    source.ns = 1000000123;
    EXPECT_EQ(korv3::game_clock_reset(), 1000000123u);
    EXPECT_EQ(korv3::game_clock.last, 1.0f);

    const struct {
        std::uint64_t ms, ns;
        float raw_step, step, raw_time, game_time;
        std::uint64_t elapsed;
    } frames[] = {
        {1016, 1016000500, 0.0160000473f, 0.0160000473f, 0.0160000473f, 0.0160000473f, 16000377},
        {1033, 1033333000, 0.0170000158f, 0.0170000158f, 0.0330000632f, 0.0330000632f, 17332500},
        {1066, 1066700000, 0.0330000594f, 0.0330000594f, 0.0660001189f, 0.0660001189f, 33367000},
        // No time passed: the float time kept from the last tick lies just
        // above the double, so the step is a hair below 0.
        {1066, 1066700000, -5.33182174e-08f, -5.33182174e-08f, 0.0660000667f, 0.0660000667f, 0},
        // A 300 ms stall: the step is cut to the largest step, the raw step is not.
        {1366, 1366700000, 0.299999952f, 0.125f, 0.366000026f, 0.191000074f, 300000000},
        {1416, 1416650000, 0.0500000119f, 0.0500000119f, 0.416000038f, 0.241000086f, 49950000},
        {1417, 1417000000, 0.00100005872f, 0.00100005872f, 0.417000085f, 0.242000148f, 350000},
        // Just above the largest step, both cut.
        {1542, 1542000000, 0.125000015f, 0.125f, 0.542000115f, 0.367000163f, 125000000},
        {1668, 1668000000, 0.126000017f, 0.125f, 0.668000102f, 0.492000163f, 126000000},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.ms);
        source.ms = f.ms;
        source.ns = f.ns;
        EXPECT_EQ(korv3::game_clock_tick(), f.elapsed);
        const korv3::GameClock& c = korv3::game_clock;
        EXPECT_EQ(c.raw_step, f.raw_step);
        EXPECT_EQ(c.step, f.step);
        EXPECT_EQ(c.raw_time, f.raw_time);
        EXPECT_EQ(c.game_time, f.game_time);
        EXPECT_EQ(c.elapsed, f.elapsed);
        EXPECT_EQ(c.last_count, f.ns);
        EXPECT_EQ(c.now, static_cast<float>(static_cast<double>(f.ms) * 0.0010000000474974513));
        EXPECT_EQ(c.last, c.now);
    }
}

TEST_F(GameClockTest, StallIsCappedButRawStepIsNot) {
    source.ms = 500;
    korv3::game_clock_reset();
    source.ms = 800;
    korv3::game_clock_tick();
    EXPECT_EQ(korv3::game_clock.step, 0.125f);
    EXPECT_NEAR(korv3::game_clock.raw_step, 0.3f, 1e-6f);
    EXPECT_EQ(korv3::game_clock.game_time, 0.125f);
    EXPECT_NEAR(korv3::game_clock.raw_time, 0.3f, 1e-6f);
}

// The scale multiplies one step before the cap is applied, then goes back to 1.
TEST_F(GameClockTest, ScaleAppliesToOneStepBeforeTheCap) {
    const struct {
        float scale;
        std::uint64_t gap_ms;
        float step;  // of the scaled tick
    } cases[] = {
        {0.5f, 200, 0.1f},    // 0.2 halved; capping first would give 0.0625
        {0.5f, 300, 0.125f},  // 0.15 halved, then cut
        {0.5f, 100, 0.05f},  {2.0f, 50, 0.1f}, {2.0f, 100, 0.125f}, {0.0f, 100, 0.0f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.scale << " " << k.gap_ms);
        korv3::game_clock = korv3::GameClock{};
        source.ms = 0;
        korv3::game_clock_reset();
        korv3::game_clock.scale = k.scale;
        source.ms = k.gap_ms;
        korv3::game_clock_tick();
        EXPECT_NEAR(korv3::game_clock.step, k.step, 1e-6f);
        EXPECT_EQ(korv3::game_clock.scale, 1.0f);
        EXPECT_NEAR(korv3::game_clock.raw_step, static_cast<float>(k.gap_ms) / 1000.0f, 1e-6f);
        // The next tick is not scaled.
        source.ms += 40;
        korv3::game_clock_tick();
        EXPECT_NEAR(korv3::game_clock.step, 0.04f, 1e-6f);
    }
}

TEST_F(GameClockTest, CapFollowsItsSwitchAndLargestStep) {
    const struct {
        std::int32_t cap_switch;
        float largest;
        std::uint64_t gap_ms;
        float step;
    } cases[] = {
        {0, 0.125f, 300, 0.3f}, {-1, 0.125f, 300, 0.125f}, {1, 0.05f, 60, 0.05f},
        {1, 0.05f, 40, 0.04f},  {0, 0.05f, 60, 0.06f},     {1, 0.5f, 300, 0.3f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.cap_switch << " " << k.largest << " " << k.gap_ms);
        korv3::game_clock = korv3::GameClock{};
        korv3::game_clock.cap_switch = k.cap_switch;
        korv3::game_clock.largest_step = k.largest;
        source.ms = 7000;
        korv3::game_clock_reset();
        source.ms += k.gap_ms;
        korv3::game_clock_tick();
        EXPECT_NEAR(korv3::game_clock.step, k.step, 1e-6f);
        EXPECT_EQ(korv3::game_clock.game_time, korv3::game_clock.step);
    }
}

TEST_F(GameClockTest, ResetStartsAfreshButKeepsScaleAndCap) {
    source.ms = 100;
    source.ns = 100000000;
    korv3::game_clock_reset();
    for (std::uint64_t ms : {150u, 230u, 900u}) {
        source.at_ns(ms * 1000000u);
        korv3::game_clock_tick();
    }
    korv3::game_clock.scale = 0.25f;
    korv3::game_clock.largest_step = 0.2f;
    korv3::game_clock.cap_switch = 0;

    source.ms = 2500;
    source.ns = 2500000777;
    EXPECT_EQ(korv3::game_clock_reset(), 2500000777u);
    const korv3::GameClock& c = korv3::game_clock;
    EXPECT_EQ(c.now, 0.0f);
    EXPECT_EQ(c.step, 0.0f);
    EXPECT_EQ(c.game_time, 0.0f);
    EXPECT_EQ(c.raw_step, 0.0f);
    EXPECT_EQ(c.raw_time, 0.0f);
    EXPECT_EQ(c.elapsed, 0u);
    EXPECT_EQ(c.last_count, 2500000777u);
    EXPECT_EQ(c.last, 2.5f);
    EXPECT_EQ(c.scale, 0.25f);
    EXPECT_EQ(c.largest_step, 0.2f);
    EXPECT_EQ(c.cap_switch, 0);

    // The first tick measures from the reset, not from the ticks before it.
    source.ms = 2516;
    source.ns = 2516000777;
    EXPECT_EQ(korv3::game_clock_tick(), 16000000u);
    EXPECT_NEAR(c.raw_step, 0.016f, 1e-6f);
    EXPECT_NEAR(c.step, 0.004f, 1e-6f);
}

TEST_F(GameClockTest, SourceWithoutNanosecondsCountsWholeMilliseconds) {
    source.ns = 0;
    source.ms = 40;
    EXPECT_EQ(korv3::game_clock_reset(), 40000000u);
    EXPECT_EQ(korv3::game_clock.last_count, 40000000u);
    const struct {
        std::uint64_t ms, elapsed;
    } frames[] = {{57, 17000000}, {57, 0}, {90, 33000000}, {1090, 1000000000}, {1091, 1000000}};
    for (const auto& f : frames) {
        source.ms = f.ms;
        EXPECT_EQ(korv3::game_clock_tick(), f.elapsed) << f.ms;
        EXPECT_EQ(korv3::game_clock.last_count, f.ms * 1000000u) << f.ms;
    }
    // The largest 32-bit millisecond count does not overflow the count.
    source.ms = 0xffffffffu;
    EXPECT_EQ(korv3::game_clock_reset(), 0xffffffffull * 1000000u);
}

TEST_F(GameClockTest, CountGoingBackwardsGivesZeroElapsed) {
    source.at_ns(5000000000u);
    korv3::game_clock_reset();
    source.at_ns(5020000000u);
    EXPECT_EQ(korv3::game_clock_tick(), 20000000u);
    source.ns = 4000000000u;  // the platform's count jumps back
    EXPECT_EQ(korv3::game_clock_tick(), 0u);
    EXPECT_EQ(korv3::game_clock.elapsed, 0u);
    EXPECT_EQ(korv3::game_clock.last_count, 4000000000u);
    // Measured again from the lower count.
    source.ns = 4000000050u;
    EXPECT_EQ(korv3::game_clock_tick(), 50u);
    // A count of 0 means no nanoseconds: the milliseconds stand in.
    source.ns = 0;
    source.ms = 4100;
    EXPECT_EQ(korv3::game_clock_tick(), 4100000000u - 4000000050u);
}

TEST_F(GameClockTest, WithoutSourceEveryReadingIsZero) {
    source.at_ns(9000000000u);
    korv3::game_clock_reset();
    source.at_ns(9100000000u);
    korv3::game_clock_tick();
    korv3::set_clock_source(nullptr);

    EXPECT_EQ(korv3::clock_ms(), 0u);
    EXPECT_EQ(korv3::game_clock_reset(), 0u);
    EXPECT_EQ(korv3::game_clock.last, 0.0f);
    EXPECT_EQ(korv3::game_clock.last_count, 0u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(korv3::game_clock_tick(), 0u);
        const korv3::GameClock& c = korv3::game_clock;
        EXPECT_EQ(c.step, 0.0f);
        EXPECT_EQ(c.raw_step, 0.0f);
        EXPECT_EQ(c.now, 0.0f);
        EXPECT_EQ(c.game_time, 0.0f);
        EXPECT_EQ(c.raw_time, 0.0f);
        EXPECT_EQ(c.elapsed, 0u);
    }
}

TEST_F(GameClockTest, ClockMsIsTheSourcesCountIn32Bits) {
    source.ms = 123456;
    EXPECT_EQ(korv3::clock_ms(), 123456u);
    source.ms = 0x100000005ull;
    EXPECT_EQ(korv3::clock_ms(), 5u);
}

// Seconds come from a double product; a float product or a float difference
// would give other bits.
TEST_F(GameClockTest, SecondsAreComputedInDoublePrecision) {
    source.ms = 10000001;
    korv3::game_clock_reset();
    EXPECT_EQ(korv3::game_clock.last, 10000.002f);
    source.ms = 10000017;
    korv3::game_clock_tick();
    EXPECT_EQ(korv3::game_clock.now, 10000.0176f);
    EXPECT_EQ(korv3::game_clock.raw_step, 0.0155218504f);  // float(now) - last would be 0.015625

    source.ms = 0;
    korv3::game_clock_reset();
    source.ms = 16777217;  // 2^24 + 1: not a float
    korv3::game_clock_tick();
    EXPECT_EQ(korv3::game_clock.now, 16777.2188f);  // float(ms) * 0.001f gives 16777.2168
}

// The mission's fixed 1/30 s steps, counted from the clock by the frame-step
// bookkeeping: the elapsed nanoseconds of each tick, cut to the largest step
// while the cap is on, times 30 plus the carried remainder, over 10^9. The
// clock must hand over every nanosecond exactly once for the count not to drift.
struct FixedSteps {
    FixedSteps() {
        korv3::frame_state() = korv3::FrameSteps{};
        korv3::reset_steps(true);
    }
    std::uint64_t frame(const korv3::GameClock&) {
        const std::uint64_t n = korv3::begin_frame();
        korv3::end_steps();
        korv3::end_frame();
        return n;
    }
    std::uint64_t& carry = korv3::frame_state().carry;
};

TEST_F(GameClockTest, UnevenFramesGiveFixedStepCounts) {
    std::uint64_t count = 5000000000u;
    source.at_ns(count);
    korv3::game_clock_reset();

    const struct {
        std::int64_t frame_ns;
        std::uint64_t elapsed, steps, carry;
    } frames[] = {
        {16666667, 16666667, 0, 500000010},    // 1/60 s: no step yet
        {16666667, 16666667, 1, 20},           // the second 1/60 s completes one
        {33333333, 33333333, 1, 10},           // 1/30 s
        {50000000, 50000000, 1, 500000010},    // 1.5 steps: half carried
        {10000000, 10000000, 0, 800000010},    //
        {300000000, 300000000, 4, 550000010},  // a stall: cut to 0.125 s, 3.75 steps + carry
        {0, 0, 0, 550000010},                  // no time
        {-2000000, 0, 0, 550000010},           // the count goes back: nothing runs
        {100000000, 100000000, 3, 550000010},  // measured from the lower count
        {33333333, 33333333, 1, 550000000},    //
        {1000000000, 1000000000, 4, 300000000},
    };
    FixedSteps steps;
    std::uint64_t frame_no = 0;
    for (const auto& f : frames) {
        SCOPED_TRACE(frame_no++);
        count = static_cast<std::uint64_t>(static_cast<std::int64_t>(count) + f.frame_ns);
        source.at_ns(count);
        EXPECT_EQ(korv3::game_clock_tick(), f.elapsed);
        EXPECT_EQ(steps.frame(korv3::game_clock), f.steps);
        EXPECT_EQ(steps.carry, f.carry);
    }
}

TEST_F(GameClockTest, FixedStepCountDoesNotDriftOverManyUnevenFrames) {
    std::uint64_t count = 1234567;
    source.at_ns(count);
    korv3::game_clock_reset();

    FixedSteps steps;
    std::uint64_t ran = 0;
    std::uint64_t elapsed_sum = 0;
    std::uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1664525u + 1013904223u;
        count += 1000000u + (x >> 8) % 120000000u;  // 1 ms to 121 ms, below the cap
        source.at_ns(count);
        elapsed_sum += korv3::game_clock_tick();
        ran += steps.frame(korv3::game_clock);
    }
    EXPECT_EQ(elapsed_sum, count - 1234567);
    EXPECT_EQ(ran, elapsed_sum * 30 / 1000000000u);
}

// One frame's steps: the clock shows 1/30 s steps at the game time while they
// run, the hooks hear each step, and the frame's own step values come back after.
std::vector<std::uint64_t> g_begun, g_ended;
TEST_F(GameClockTest, StepsShowOneThirtiethAndPutTheFrameBack) {
    source.at_ns(1000000000u);
    korv3::game_clock_reset();
    FixedSteps steps;
    g_begun.clear();
    g_ended.clear();
    korv3::step_begin_hook = [](std::uint64_t n) { g_begun.push_back(n); };
    korv3::step_end_hook = [](std::uint64_t n) { g_ended.push_back(n); };

    source.at_ns(1000000000u + 70000000u);  // 70 ms: two steps, 0.1 carried
    korv3::game_clock_tick();
    const float frame_step = korv3::game_clock.step;
    const std::uint64_t n = korv3::begin_frame();
    ASSERT_EQ(n, 2u);
    for (std::uint64_t i = 0; i < n; ++i) {
        korv3::begin_step();
        EXPECT_EQ(korv3::game_clock.step, korv3::kStepSeconds);
        EXPECT_EQ(korv3::game_clock.game_time, korv3::frame_state().game_time);
        korv3::end_step();
    }
    korv3::end_steps();
    EXPECT_EQ(korv3::game_clock.step, frame_step);
    EXPECT_TRUE(korv3::game_rand_second());  // drawing takes numbers from the second seed
    EXPECT_NEAR(korv3::step_fraction(), 0.1f, 1e-6f);
    korv3::frame_state().fraction_override = 2.0f;
    EXPECT_EQ(korv3::step_fraction(), 1.0f);
    korv3::frame_state().interpolation_on = 0;
    EXPECT_EQ(korv3::step_fraction(), -1.0f);
    korv3::end_frame();
    EXPECT_FALSE(korv3::game_rand_second());
    EXPECT_EQ(g_begun, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(g_ended, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(korv3::frame_state().steps_run, 2u);
    EXPECT_EQ(korv3::frame_state().game_time, 2 * korv3::kStepSeconds);

    korv3::step_begin_hook = nullptr;
    korv3::step_end_hook = nullptr;
    korv3::frame_state() = korv3::FrameSteps{};
}

}  // namespace

// The 32-bit millisecond count wraps after about 49.7 days: the step across
// the wrap is the unsigned difference, and the next step is a plain one again.
TEST_F(GameClockTest, AWrapOfTheMillisecondCountGivesTheUnsignedStep) {
    korv3::game_clock.cap_switch = 0;
    const struct {
        std::uint64_t ms;
        float raw_step;
    } ticks[] = {
        {0xFFFFFFF0u, 0.0f},  // the reset
        {0x100000010u, static_cast<float>(32 * 0.0010000000474974513)},
        {0x100000020u,
         static_cast<float>(static_cast<double>(0x20) * 0.0010000000474974513 -
                            static_cast<double>(static_cast<float>(0x10 * 0.0010000000474974513)))},
    };
    source.ms = ticks[0].ms;
    korv3::game_clock_reset();
    for (std::size_t i = 1; i < std::size(ticks); ++i) {
        SCOPED_TRACE(i);
        source.ms = ticks[i].ms;
        korv3::game_clock_tick();
        EXPECT_EQ(korv3::game_clock.raw_step, ticks[i].raw_step);
        EXPECT_GT(korv3::game_clock.step, 0.0f);
    }
    EXPECT_NEAR(korv3::game_clock.raw_step, 0.016f, 1e-6f);
}
