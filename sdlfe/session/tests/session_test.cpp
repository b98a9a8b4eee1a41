// The session's own decisions and clocks: the window flags of the command
// line, the unattended-run and message-box rules, the old game's command line,
// the movie clocks, the frame-time line and the valve-map step of the frame
// hook.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "korv3/ai/brain_hooks.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/view_hooks.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/wiring/view_hooks.h"
#include "korv3/hud/hud_hooks.h"
#include "korv3/hud_program/program_hud_hooks.h"
#include "korv3/mission/player_time.h"
#include "korv3/player/player_hooks.h"
#include "korv3/turret/turret_hooks.h"
#include "korv3/turret/wired_turrets.h"
#include "korv3/vehicle_unit/wired_unit.h"
#include "platform/clock.h"
#include "sdlfe/session/devices/devices.h"
#include "sdlfe/session/session.h"
#include "sdlfe/session/wirings/module_wirings.h"
#include "sdlfe/startup/args.h"

namespace {

using sdlfe::Args;
using sdlfe::session::WindowMode;

TEST(SessionStepClock, EveryReadingAdvancesASixtiethAndTheReadClockDoesNot) {
    sdlfe::session::StepClock step;
    sdlfe::session::ReadClock read(&step);
    EXPECT_EQ(read.ticks_ms(), 0u);
    const std::uint64_t want[] = {16, 33, 50, 66, 83, 100};
    for (const std::uint64_t w : want) {
        EXPECT_EQ(step.ticks_ms(), w);
        // The read clock sees the same time twice without moving it on.
        EXPECT_EQ(read.ticks_ms(), w);
        EXPECT_EQ(read.ticks_ms(), w);
    }
    step.delay(1000);
    read.delay(1000);
    EXPECT_EQ(read.ticks_ms(), 100u);
    EXPECT_EQ(step.ticks_ns(), 0u);
    EXPECT_EQ(read.ticks_ns(), 0u);
    // A long movie: 600 readings are ten seconds, cut towards zero.
    for (int i = 6; i < 600; ++i) step.ticks_ms();
    EXPECT_EQ(read.ticks_ms(), 9999u);
}

// A movie's loop on the real clock waits for its next picture after a step
// that showed none, never past it, and not at all after one that presented.
TEST(SessionMovieWait, AStepWithoutAPictureWaitsForTheNextOne) {
    struct Case {
        double next_s, now_s;
        bool presented;
        std::uint32_t ms;
    };
    const Case cases[] = {
        {1.0 + 1.0 / 15.0, 1.0, false, 67},  // a 15-a-second movie just after a picture
        {1.060, 1.059, false, 1},            // its picture one millisecond away
        {1.0, 1.5, false, 1},                // a picture already due (the sound clock leads): no spin
        {-1.0, 1.0, false, 5},               // an action that cannot say
        {30.0, 1.0, false, 100},             // a long wait in short steps, keys still read
        {1.0 + 1.0 / 15.0, 1.0, true, 0},    // the step presented a frame
    };
    for (const Case& c : cases)
        EXPECT_EQ(sdlfe::session::movie_wait_ms(c.next_s, c.now_s, c.presented), c.ms) << c.next_s << " " << c.now_s;
}

// Viewed without sound, a movie's step clock reads a sixtieth of a second a
// step; the pace holds those readings to the wall clock, so that sixty steps
// (fifteen pictures of a 15-a-second movie) last a second on the screen as
// on the movie's clock, however fast the frames are drawn.
TEST(SessionMoviePace, TheStepClocksReadingsKeepTheWallClocksPace) {
    sdlfe::session::StepClock step;
    sdlfe::session::MoviePace pace;
    std::uint64_t wall = 5000;
    std::uint64_t waited = 0;
    EXPECT_EQ(pace.wait_ms(static_cast<double>(step.ticks_ms()), wall), 0u);
    for (int i = 1; i < 61; ++i) {
        wall += 2;  // a step drawn in 2 ms
        const std::uint32_t ms = pace.wait_ms(static_cast<double>(step.ticks_ms()), wall);
        wall += ms;
        waited += ms;
    }
    // Sixty readings after the first: a second on the movie's clock and on the wall.
    EXPECT_NEAR(static_cast<double>(wall - 5000), 1000.0, 1.0);
    EXPECT_NEAR(static_cast<double>(waited), 1000.0 - 120.0, 1.0);
    // Frames slower than the movie: no wait, and after a long stall no rush to catch up.
    wall += 5000;
    EXPECT_EQ(pace.wait_ms(static_cast<double>(step.ticks_ms()), wall), 0u);
    const std::uint32_t next = pace.wait_ms(static_cast<double>(step.ticks_ms()), wall);
    EXPECT_GE(next, 16u);
    EXPECT_LE(next, 17u);
}

TEST(SessionWindowMode, TheCommandLineDecidesTheThreeFlags) {
    struct Case {
        const char* name;
        void (*set)(Args&);
        bool first_start;
        WindowMode want;
    };
    const Case cases[] = {
        {"plain", [](Args&) {}, false, {true, true, true}},
        {"hidden", [](Args& a) { a.hidden = true; }, false, {true, false, false}},
        {"hidden, first start", [](Args& a) { a.hidden = true; }, true, {true, false, true}},
        {"window 800x600",
         [](Args& a) {
             a.window_given = true;
             a.window_size = {800, 600};
         },
         false,
         {false, false, true}},
        {"windowed", [](Args& a) { a.windowed = true; }, false, {true, false, true}},
        {"frames 100", [](Args& a) { a.frames = 100; }, false, {true, false, false}},
        {"frames 100, first start", [](Args& a) { a.frames = 100; }, true, {true, false, true}},
        {"frames 0", [](Args& a) { a.frames = 0; }, false, {true, true, true}},
        {"campaign chain", [](Args& a) { a.campaign_chain = "c"; }, false, {true, false, false}},
        {"action chain", [](Args& a) { a.action_chain = "a"; }, false, {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Args args;
        c.set(args);
        const WindowMode m = sdlfe::session::window_mode(args, c.first_start);
        EXPECT_EQ(m.fit, c.want.fit);
        EXPECT_EQ(m.fullscreen, c.want.fullscreen);
        EXPECT_EQ(m.desktop, c.want.desktop);
    }
}

TEST(SessionRules, UnattendedRunsShowNoBoxesAndKeepRunning) {
    struct Case {
        const char* name;
        void (*set)(Args&);
        bool test_run;
        bool boxes;
    };
    const Case cases[] = {
        {"plain", [](Args&) {}, false, true},
        {"hidden", [](Args& a) { a.hidden = true; }, false, false},
        {"frames", [](Args& a) { a.frames = 1; }, true, false},
        {"negative frames", [](Args& a) { a.frames = -5; }, false, true},
        {"shot", [](Args& a) { a.shot_file = "s.bmp"; }, true, false},
        {"campaign chain", [](Args& a) { a.campaign_chain = "c"; }, true, false},
        {"action chain", [](Args& a) { a.action_chain = "a"; }, true, false},
        {"windowed", [](Args& a) { a.windowed = true; }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Args args;
        c.set(args);
        EXPECT_EQ(sdlfe::session::test_run(args), c.test_run);
        EXPECT_EQ(sdlfe::session::boxes_allowed(args), c.boxes);
    }
}

TEST(SessionRules, AFixedFrameIsPacedOnlyInNetworkRuns) {
    struct Case {
        const char* name;
        void (*set)(Args&);
        bool paced;
    };
    const Case cases[] = {
        {"frame ms alone", [](Args& a) { a.frame_ms = 33; }, false},
        {"host without frame ms", [](Args& a) { a.host = true; }, false},
        {"host",
         [](Args& a) {
             a.frame_ms = 33;
             a.host = true;
         },
         true},
        {"join",
         [](Args& a) {
             a.frame_ms = 33;
             a.join = "1.2.3.4";
         },
         true},
        {"net port 0",
         [](Args& a) {
             a.frame_ms = 33;
             a.net_port = 0;
         },
         true},
        {"net lan",
         [](Args& a) {
             a.frame_ms = 33;
             a.net_lan = "x";
         },
         true},
        {"net soak",
         [](Args& a) {
             a.frame_ms = 33;
             a.net_soak = true;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Args args;
        c.set(args);
        EXPECT_EQ(sdlfe::session::clock_paced(args), c.paced);
    }
}

TEST(SessionRules, TheOldCommandLineIsTheExeAndItsOwnSwitches) {
    Args args;
    EXPECT_EQ(sdlfe::session::old_command_line(args), "korv3.exe");
    args.old_switches = " -nofmv -seasick";
    EXPECT_EQ(sdlfe::session::old_command_line(args), "korv3.exe -nofmv -seasick");
}

// A tap is a press on its first frame and a release on its last, by SDL's
// scancode of the old key code; the mission's taps and the mouse button's
// holds are left to the missions.
TEST(SessionScriptedKeys, ATapPressesOnItsFirstFrameAndLetsGoOnItsLast) {
    Args a;
    a.taps.push_back({20, 21, 23, 0});  // I
    a.taps.push_back({20, 25, 1, 0});   // Escape
    a.taps.push_back({20, 21, 28, 1});  // Return, in the mission
    a.taps.push_back({20, 21, -1, 1});  // the mouse button
    using Key = sdlfe::session::ScriptedKey;
    struct Case {
        std::int32_t frame;
        std::vector<Key> keys;
    };
    const Case cases[] = {
        {19, {}},
        {20, {{12, true}, {41, true}}},  // SDL's I and Escape
        {21, {{12, false}}},
        {25, {{41, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(sdlfe::session::scripted_keys_at(a, c.frame), c.keys);
    }
}

// A click puts the pointer at its place and presses on its frame, letting go
// two frames later; a rest only moves; the clicks of missions, of the waits
// for players and of the return to the menus are not the menus'.
TEST(SessionScriptedPointer, AClickPressesAtItsPlaceAndLetsGoTwoFramesLater) {
    Args a;
    a.clicks.push_back({.frame = 20, .x = 520, .y = 67});
    a.clicks.push_back({.frame = 21, .x = 5, .y = 6, .hover = 1});
    a.clicks.push_back({.frame = 20, .x = 1, .y = 1, .in_game = 1});
    a.clicks.push_back({.frame = 20, .x = 2, .y = 2, .players = 2});
    a.clicks.push_back({.frame = 20, .x = 3, .y = 3, .return_to_menus = 1});
    using Move = sdlfe::session::ScriptedPointer;
    struct Case {
        std::int32_t frame;
        std::vector<Move> moves;
    };
    const Case cases[] = {
        {19, {}}, {20, {{520, 67, 1}}}, {21, {{5, 6, -1}}}, {22, {{520, 67, 0}}}, {23, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(sdlfe::session::scripted_pointer_at(a.clicks, c.frame, 640), c.moves);
    }
}

// A click's fourth number anchors its place: 0 the left edge, 1 the middle,
// 2 the right edge of a screen wider than the 640-wide menus; never left of 0.
TEST(SessionScriptedPointer, TheFourthNumberMovesTheClickByTheScreensSpareWidth) {
    using Move = sdlfe::session::ScriptedPointer;
    struct Case {
        std::int32_t anchor;
        std::int32_t width;
        std::int32_t x;
    };
    const Case cases[] = {
        {0, 1280, 470}, {1, 1280, 790}, {2, 1280, 1110}, {2, 640, 470}, {2, 600, 470}, {1, 641, 470},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchor << " on " << c.width);
        const std::vector<sdlfe::ScriptedClick> clicks = {{.frame = 100, .x = 470, .y = 320, .lab_default = c.anchor}};
        EXPECT_EQ(sdlfe::session::scripted_pointer_at(clicks, 100, c.width), (std::vector<Move>{{c.x, 320, 1}}));
    }
}

TEST(SessionFrameTimes, TheReportSortsAndPicksItsIndexes) {
    EXPECT_EQ(sdlfe::session::frame_time_report({}), "");
    EXPECT_EQ(sdlfe::session::frame_time_report({7.25}),
              "kv3: frame times over 1 frames: mean 7.25 ms, median 7.25, p95 7.25, p99 7.25, max 7.25\n");
    // Given out of order: 1..10 ms. Median index 5 (6 ms), p95 and p99 index 9.
    EXPECT_EQ(
        sdlfe::session::frame_time_report({10, 3, 1, 2, 9, 8, 4, 5, 7, 6}),
        "kv3: frame times over 10 frames: mean 5.50 ms, median 6.00, p95 10.00, p99 10.00, max 10.00\n");
    // 100 frames of 0..99 ms: median index 50, p95 index 95, p99 index 99.
    std::vector<double> hundred;
    for (int i = 99; i >= 0; --i) hundred.push_back(i);
    EXPECT_EQ(
        sdlfe::session::frame_time_report(hundred),
        "kv3: frame times over 100 frames: mean 49.50 ms, median 50.00, p95 95.00, p99 99.00, max 99.00\n");
}

TEST(SessionFrameTimes, FromTheNthFrameOnTheTimeBetweenFramesIsKept) {
    struct Case {
        const char* name;
        std::int32_t frame_times;
        std::uint64_t frequency;
        std::vector<std::uint64_t> readings;  // one a frame
        std::vector<double> want;
    };
    const Case cases[] = {
        {"off", 0, 1000, {10, 20, 30}, {}},
        // Frames 1 and 2 are not timed; frame 3 takes the first reading, 4 and 5 give two times.
        {"from frame 3", 3, 1000, {10, 20, 30, 45, 75}, {15.0, 30.0}},
        {"a counter of 1 MHz", 1, 1000000, {1000, 3500}, {2.5}},
        // A counter without a frequency cannot be read.
        {"no frequency", 1, 0, {10, 20}, {}},
        // A reading that goes back is not a time; the next frame measures from it.
        {"counter going back", 1, 1000, {50, 40, 45}, {5.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Args args;
        args.frame_times = c.frame_times;
        sdlfe::session::PassCounters counters;
        for (const std::uint64_t r : c.readings) sdlfe::session::count_frame(counters, args, r, c.frequency);
        EXPECT_EQ(counters.frames, static_cast<std::int32_t>(c.readings.size()));
        EXPECT_EQ(counters.frame_times, c.want);
    }
}

}  // namespace

namespace {

class FixedClock : public platform::Clock {
public:
    std::uint64_t ticks_ms() override { return 0; }
    void delay(std::uint32_t) override {}
    std::uint64_t ticks_ns() override { return 0; }
};

// The facade the session makes is wired with the cockpit HUD: the program's
// HUD hooks, the facade's panel and HUD slots; its end takes them away again.
TEST(SessionWirings, TheFacadeComesWithTheHudAndTakesItAway) {
    sdlfe::session::register_module_wirings();
    {
        FixedClock clock;
        korv3::Platform record;
        record.clock = &clock;
        korv3::GameEngine engine(record, "");
        EXPECT_EQ(&korv3::hud_hooks(), &korv3::program_hud_hooks());
        EXPECT_NE(korv3::mech_sim_callbacks().hud_command, nullptr);
        EXPECT_TRUE(engine.make_panel);
        EXPECT_TRUE(engine.hud_entries.hud_of);
        EXPECT_TRUE(engine.hud_entries.vehicle_step);
        // The turret module's hooks come with the facade too.
        EXPECT_NE(korv3::tur::wired_turrets(), nullptr);
        EXPECT_EQ(korv3::tur::turret_hooks, korv3::tur::wired_turrets());
    }
    EXPECT_EQ(korv3::tur::wired_turrets(), nullptr);
    EXPECT_EQ(korv3::tur::turret_hooks, korv3::tur::default_turret_hooks());
    EXPECT_NE(&korv3::hud_hooks(), &korv3::program_hud_hooks());
    EXPECT_EQ(korv3::mech_sim_callbacks().hud_command, nullptr);
    sdlfe::session::unregister_module_wirings();
}

// While the session's facade lives, the brain, player and view hooks are the
// wired ones; its end puts the defaults back, and a second facade wires them
// again (the player's handle sets emptied each time).
TEST(SessionWirings, TheBrainPlayerAndViewHooksAreWiredForTheFacadesLife) {
    sdlfe::session::register_module_wirings();
    korv3::ViewHooks* const camera_default = korv3::view_hooks();
    for (int round = 0; round < 2; ++round) {
        {
            FixedClock clock;
            korv3::Platform record;
            record.clock = &clock;
            korv3::GameEngine engine(record, "");
            EXPECT_NE(dynamic_cast<korv3::WiredBrainHooks*>(korv3::ai::brain_hooks()), nullptr) << round;
            EXPECT_EQ(korv3::player_hooks(), &korv3::wired_player_hooks()) << round;
            EXPECT_EQ(korv3::view_hooks_engine(), &engine) << round;
            EXPECT_NE(korv3::view_hooks(), camera_default) << round << ": the camera holds the program's view hooks";
            // A unit made through the wired hooks is known to its field reads.
            const std::uint32_t unit = korv3::player_hooks()->new_unit(0, 7);
            EXPECT_EQ(korv3::player_hooks()->peek32(unit, 4), 7u);
        }
        EXPECT_EQ(dynamic_cast<korv3::WiredBrainHooks*>(korv3::ai::brain_hooks()), nullptr);
        EXPECT_NE(korv3::player_hooks(), &korv3::wired_player_hooks());
        EXPECT_EQ(korv3::view_hooks_engine(), nullptr);
        EXPECT_EQ(korv3::view_hooks(), camera_default);
    }
    sdlfe::session::unregister_module_wirings();
}

}  // namespace
