// The mission state over a recording set of operations and a fake clock: the
// order of enter's steps, the fixed-step frame as a golden trace, the carry
// of the steps, Escape, the view kinds, leave, the uncovers, the music table
// and the label helpers.

#include "korv3/app/core_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "draxel/qutil/game_rand.h"
#include "draxel/switches/switches.h"
#include "korv3/app/game_states.h"
#include "korv3/engine/base/frame_steps.h"
#include "korv3/engine/base/game_clock.h"
#include "platform/clock.h"

namespace {

// Where note() appends. The step hooks are plain functions with no fixture to reach, so the list
// is found through this pointer; SetUp aims it at the fixture's trace and TearDown clears it
// before that list dies.
std::vector<std::string>* g_trace = nullptr;

// With no trace set the text is dropped, so a call made outside a running fixture leaves no entry.
void note(const std::string& s) {
    if (g_trace != nullptr) g_trace->push_back(s);
}

// Actions write a line with their arguments, while plain queries answer from the fields below and
// stay out of the trace. A new override that notes itself therefore changes the golden traces,
// which compare whole lists. Tests set the fields first, then drive the state.
class RecordingOps : public korv3::CoreOps {
public:
    bool network_option = false;
    bool ready = true;
    bool overlay = false;
    bool second = false;
    bool force_set = false;
    bool powered = false;
    bool multiplayer = false;
    bool escape = false;
    bool console = false;
    // The state remembers the mode it last saw: changing this value between frames is what makes
    // it work out the view kind again.
    std::int32_t mode = 1;
    std::int32_t tracks = 0;
    std::int32_t named = 0;
    std::int32_t mission = 0;
    std::uint32_t vehicle = 0;
    std::uint32_t object = 0;
    // With a viewed vehicle, the fixed-step test keeps this 1 and expects a "follow" drawing; the
    // measured test sets 2 and expects "still".
    std::int32_t camera = 1;
    bool net_mission = false;

    bool network_game_option() override { return network_option; }
    bool network_mission() override { return net_mission; }
    // Stored as well as noted, so that network_mission() answers with what the state last set.
    void set_network_mission(bool on) override {
        net_mission = on;
        note(std::string("set_network_mission ") + (on ? "1" : "0"));
    }
    void mission_prestart() override { note("mission_prestart"); }
    bool player_ready() override { return ready; }
    void queue_main_state() override { note("queue_main_state"); }
    void mission_screen_mode() override { note("mission_screen_mode"); }
    void menu_screen_mode() override { note("menu_screen_mode"); }
    std::int32_t screen_mode() override { return mode; }
    bool overlay_mode() override { return overlay; }
    bool second_view() override { return second; }
    // The comma runs note(), which returns nothing, and then yields 77. That handle comes back in
    // state.message_box and in the "screen_call 77 ..." lines.
    std::uint32_t make_message_box() override { return note("make_message_box"), 77; }
    void screen_call(std::uint32_t s, std::uint32_t c, float v) override {
        note("screen_call " + std::to_string(s) + " " + std::to_string(c) + " " + num(v));
    }
    bool player_force_set() override { return force_set; }
    void force_start() override { note("force_start"); }
    void push_fade_in() override { note("push_fade_in"); }
    bool powered_up() override { return powered; }
    void play_sound(const char* n, float v) override { note(std::string("play_sound ") + n + " " + num(v)); }
    void mouse_accel_from_options() override { note("mouse_accel_from_options"); }
    void set_mouse_accel(float x, float y) override { note("set_mouse_accel " + num(x) + " " + num(y)); }
    void reset_steps(bool n) override { note(std::string("reset_steps ") + (n ? "notice" : "quiet")); }
    void music_stop() override { note("music_stop"); }
    void close_archives() override { note("close_archives"); }
    void finish_animations() override { note("finish_animations"); }
    void stop_sounds() override { note("stop_sounds"); }
    bool console_open() override { return console; }
    void close_console() override { note("close_console"); }
    void lab_return() override { note("lab_return"); }
    void mission_begin(bool p) override { note(std::string("mission_begin ") + (p ? "1" : "0")); }
    void time_step() override { note("time_step"); }
    void set_frame_rate(std::int32_t r) override { note("set_frame_rate " + std::to_string(r)); }
    void frame_label(const char* l) override { note(std::string("frame_label ") + l); }
    void start_input_and_view() override { note("start_input_and_view"); }
    void scene_update() override { note("scene_update"); }
    void first_view_frame() override { note("first_view_frame"); }
    void draw_first_frame() override { note("draw_first_frame"); }
    void nav_prebuild() override { note("nav_prebuild"); }
    void set_mission_started() override { note("set_mission_started"); }
    void old_object_calls() override { note("old_object_calls"); }
    std::int32_t music_track_count() override { return tracks; }
    std::int32_t named_track() override { return named; }
    std::int32_t mission_number() override { return mission; }
    void play_track(std::int32_t t, std::int32_t m) override {
        note("play_track " + std::to_string(t) + " " + std::to_string(m));
    }
    void overlay_colours() override { note("overlay_colours"); }
    // Read from the real game clock rather than from a field, so the measured frame's 0.05 comes
    // from StepClock through game_clock_tick().
    float frame_time() override { return korv3::game_clock.step; }
    void poll_input(bool d) override { note(std::string("poll_input ") + (d ? "1" : "0")); }
    void sound_frame() override { note("sound_frame"); }
    std::uint32_t viewed_vehicle() override { return vehicle; }
    // The vehicle asked about is ignored; the answer is the object field whichever handle comes
    // in.
    std::uint32_t viewed_object(std::uint32_t) override { return object; }
    std::int32_t camera_kind() override { return camera; }
    // The drawing's return value is how the state learns of Escape. The drawing is noted before
    // the answer, so it stands in the trace ahead of whatever the state does about the key.
    bool draw_view(std::int32_t k, std::uint32_t o, bool f) override {
        note("draw_view " + std::to_string(k) + " " + std::to_string(o) + " " + (f ? "follow" : "still"));
        return escape;
    }
    bool multiplayer_game() override { return multiplayer; }
    void show_message_box() override { note("show_message_box"); }
    void present() override { note("present"); }
    void engine_time_setup() override { note("engine_time_setup"); }
    void network_service() override { note("network_service"); }
    void sensors_update() override { note("sensors_update"); }
    void mission_update(float dt) override { note("mission_update " + num(dt)); }
    void vehicle_update(float dt) override { note("vehicle_update " + num(dt)); }
    void effects_step(float dt) override { note("effects_step " + num(dt)); }
    void hud_step() override { note("hud_step"); }
    void interpolate(float f) override { note("interpolate " + num(f)); }
    void restore_nodes() override { note("restore_nodes"); }
    // Fixed at true, so controls_frame shows up in the fixed-step frames' traces.
    bool controls_frame_wanted() override { return true; }
    void controls_frame() override { note("controls_frame"); }
    void hud_pre_draw() override { note("hud_pre_draw"); }
    void scene_post_step() override { note("scene_post_step"); }
    void hud_draw() override { note("hud_draw"); }
    void push_pause() override { note("push_pause"); }

    // Four significant digits hide float rounding: 1/30 becomes "0.03333", 0.05f becomes "0.05"
    // and 1.0f becomes "1". Expected lines must use this form or call this function.
    static std::string num(float v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.4g", static_cast<double>(v));
        return b;
    }
};

// A clock that moves 50 ms whenever the test says so.
class StepClock : public platform::Clock {
public:
    // The one source of time for both readings; ticks_ms() divides it down and drops the
    // remainder, so the two cannot drift apart.
    std::uint64_t ns = 0;
    std::uint64_t ticks_ms() override { return ns / 1000000; }
    // Waiting moves no time. The step counts then depend on pass() alone.
    void delay(std::uint32_t) override {}
    std::uint64_t ticks_ns() override { return ns; }
};

// n is the step's number. It starts at 1 after the frame state is reset and runs on across frames,
// so a skipped or repeated step shows in the trace.
void on_step_begin(std::uint64_t n) {
    note("step_begin " + std::to_string(n));
}
void on_step_end(std::uint64_t n) {
    note("step_end " + std::to_string(n));
}

class CoreStateTest : public ::testing::Test {
protected:
    // The state works through process-wide tables, clocks and hooks, so these are pointed at the
    // fixture's members and put back to a known start for each test.
    void SetUp() override {
        g_trace = &trace;
        korv3::set_core_ops(&ops);
        // The fake source goes in before the clock is reset, so whatever time the reset reads is
        // the test's own and not the machine's.
        korv3::set_clock_source(&clock);
        korv3::game_clock = korv3::GameClock{};
        korv3::game_clock_reset();
        // A carry or step count left by an earlier test would shift both the one-two pattern and
        // the step numbers.
        korv3::frame_state() = korv3::FrameSteps{};
        korv3::step_begin_hook = &on_step_begin;
        korv3::step_end_hook = &on_step_end;
        korv3::switches().fixes = 1;
        // The tests start on fixed steps; those about the measured frame switch this off in their
        // own body.
        korv3::switches().fixed_clock = 1;
    }
    // The ops, the clock and the trace are members of the fixture and die with it, so the global
    // pointers to them must be cleared here.
    void TearDown() override {
        korv3::set_core_ops(nullptr);
        korv3::set_clock_source(nullptr);
        korv3::step_begin_hook = nullptr;
        korv3::step_end_hook = nullptr;
        korv3::switches().fixed_clock = 0;
        korv3::frame_state() = korv3::FrameSteps{};
        g_trace = nullptr;
    }
    // The application's pass: the clock moves 50 ms and ticks, then the state's frame.
    void pass() {
        clock.ns += 50'000'000;
        // The tick has to come before the frame, because frame_time() reads the step that the tick
        // leaves in game_clock.
        korv3::game_clock_tick();
        state.frame();
    }
    std::vector<std::string> trace;
    RecordingOps ops;
    StepClock clock;
    korv3::CoreState state;
};

// The trace expected of one fixed step with running number n. Input is polled inside the step, and
// hud_step follows step_end: it is outside the hooks' bracket but still runs once per step.
std::vector<std::string> step_trace(int n) {
    const std::string dt = RecordingOps::num(1.0f / 30.0f);
    return {"step_begin " + std::to_string(n),
            "engine_time_setup",
            "poll_input 1",
            "network_service",
            "scene_update",
            "sensors_update",
            "mission_update " + dt,
            "vehicle_update " + dt,
            "effects_step " + dt,
            "step_end " + std::to_string(n),
            "hud_step"};
}

// A pass of 50 ms is 1.5 steps of 1/30 s. The first frame runs one step and carries 0.5; the
// second has 0.5 + 1.5 = 2, runs two and carries nothing. The pattern then repeats.
TEST_F(CoreStateTest, FixedStepsRunOneTwoOneTwoWithTheCarryKeptInTheirOrder) {
    ops.vehicle = 9;
    ops.object = 4;
    int steps_before = 0;
    const int expected_steps[] = {1, 2, 1, 2, 1, 2};
    // The carry left after the steps, which is also the blend handed to interpolate.
    const float expected_fraction[] = {0.5f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f};
    state.view_kind = 0;
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        trace.clear();
        pass();
        std::vector<std::string> want;
        for (int s = 1; s <= expected_steps[f]; ++s) {
            // Numbers run on over frames: frame 0 runs step 1, frame 1 runs steps 2 and 3, frame 2
            // runs step 4.
            const std::vector<std::string> one = step_trace(steps_before + s);
            want.insert(want.end(), one.begin(), one.end());
        }
        steps_before += expected_steps[f];
        // The drawing lies between interpolate and restore_nodes. If the restore were missed or
        // moved past the next step, the world would step from blended positions instead of its
        // own.
        want.insert(want.end(), {"interpolate " + RecordingOps::num(expected_fraction[f]), "controls_frame",
                                 "sound_frame", "hud_pre_draw", "draw_view 0 4 follow", "scene_post_step",
                                 "hud_draw", "restore_nodes", "present"});
        EXPECT_EQ(trace, want);
        EXPECT_EQ(korv3::frame_state().steps_run, static_cast<std::uint64_t>(steps_before));
        EXPECT_EQ(korv3::frame_state().stepping, 0);  // the drawing mark cleared
    }
    // Six frames ran nine steps. The carry is zero after an even number of frames, so this equals
    // the 6 x 0.05 s that passed.
    EXPECT_NEAR(state.elapsed, 9.0f / 30.0f, 1e-5f);
}

// Without the fixed clock there is one update per frame, with no step hooks, no interpolation and
// no restore.
TEST_F(CoreStateTest, MeasuredFrameWithoutTheFixedClock) {
    korv3::switches().fixed_clock = 0;
    state.view_kind = 1;
    // Set by hand because enter() is not run. A box handle makes the frame send it an update with
    // the frame's time, "screen_call 77 0 0.05"; the fixed-step test sets no box and expects no
    // such call.
    state.message_box = 77;
    ops.vehicle = 9;
    ops.object = 4;
    ops.camera = 2;
    pass();
    EXPECT_EQ(trace, (std::vector<std::string>{"poll_input 1", "scene_update", "sound_frame",
                                               "draw_view 1 4 still", "screen_call 77 0 0.05", "present"}));
    EXPECT_NEAR(state.elapsed, 0.05f, 1e-6f);
}

TEST_F(CoreStateTest, EscapePausesExceptInAMultiplayerGame) {
    korv3::switches().fixed_clock = 0;
    state.view_kind = 0;
    state.message_box = 77;
    ops.escape = true;
    pass();
    // The Escape frame is drawn through and shown: the pause menu's still.
    EXPECT_EQ(trace, (std::vector<std::string>{"poll_input 1", "scene_update", "sound_frame",
                                               "draw_view 0 0 still", "present", "push_pause"}));
    trace.clear();
    ops.multiplayer = true;
    pass();
    // The game goes on under the box: it is toggled, then updated with the frame's time, and no
    // pause is pushed.
    EXPECT_EQ(trace,
              (std::vector<std::string>{"poll_input 1", "scene_update", "sound_frame", "draw_view 0 0 still",
                                        "show_message_box", "screen_call 77 0 0.05", "present"}));
    // The same with the fixed clock: the drawing mark is still cleared; the
    // HUD's overlays lie on the still, but not over a multiplayer frame that
    // was not drawn.
    korv3::switches().fixed_clock = 1;
    for (const bool multiplayer : {false, true}) {
        SCOPED_TRACE(multiplayer ? "multiplayer" : "single player");
        ops.multiplayer = multiplayer;
        trace.clear();
        pass();
        EXPECT_EQ(trace.back(), multiplayer ? "present" : "push_pause");
        // Counts are compared rather than whole traces, since the number of fixed steps in these
        // frames depends on the carry and is not what is tested.
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "hud_draw"), multiplayer ? 0 : 1);
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "present"), 1);
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "scene_post_step"), 1);
        // An Escape frame must still undo its interpolation once, or the blend would stay in force
        // into the next frame.
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "restore_nodes"), 1);
        EXPECT_EQ(korv3::frame_state().stepping, 0);
    }
}

// The options are chosen to open enter's optional branches: the network option gives
// set_network_mission 1, the unready player queue_main_state, and force_set force_start. An
// unready player does not stop enter, which runs on and returns true.
TEST_F(CoreStateTest, EnterRunsItsStepsInOrder) {
    ops.tracks = 4;
    ops.mission = 5;
    ops.force_set = true;
    ops.network_option = true;
    ops.ready = false;
    EXPECT_TRUE(state.enter());
    // With four tracks, mission 5 picks track 4, and the second number of play_track, 6, is one
    // above the mission's. The power-up sound plays here with powered false.
    EXPECT_EQ(trace, (std::vector<std::string>{"set_network_mission 1",
                                               "mission_prestart",
                                               "queue_main_state",
                                               "mission_screen_mode",
                                               "make_message_box",
                                               "screen_call 77 4 0",
                                               "time_step",
                                               "set_frame_rate 30",
                                               "time_step",
                                               "frame_label Dummy Frame",
                                               "start_input_and_view",
                                               "scene_update",
                                               "first_view_frame",
                                               "draw_first_frame",
                                               "nav_prebuild",
                                               "frame_label  L e t s  P l a y ! ",
                                               "set_mission_started",
                                               "old_object_calls",
                                               "play_track 4 6",
                                               "force_start",
                                               "push_fade_in",
                                               "play_sound mech_powerup 1",
                                               "mouse_accel_from_options",
                                               "reset_steps notice"}));
    EXPECT_EQ(state.in_mission, 1);
    EXPECT_EQ(state.view_kind, 0);
    EXPECT_EQ(state.message_box, 77u);
    // RecordingOps overrides nothing that hands out surfaces, so these values come from the state
    // or from an operation's default body.
    EXPECT_EQ(state.surfaces[0], 1u);
    EXPECT_EQ(state.surfaces[2], 3u);
}

// No fade-in is pushed for the second view, so no state above would later uncover this one; enter
// runs the uncover steps itself.
TEST_F(CoreStateTest, SecondViewUncoversAtOnceAndOverlaySetsItsColours) {
    ops.second = true;
    ops.powered = true;
    state.enter();
    // The first four lines are the uncover, the same ones resume(7) gives below, with
    // mission_begin 1 because powered is set. The last two are enter's own ending.
    const std::vector<std::string> tail(trace.end() - 6, trace.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"reset_steps notice", "mouse_accel_from_options",
                                              "mission_screen_mode", "mission_begin 1",
                                              "mouse_accel_from_options", "reset_steps notice"}));
    EXPECT_EQ(state.view_kind, 1);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "mission_begin 1"), trace.end());
    EXPECT_EQ(std::find(trace.begin(), trace.end(), "push_fade_in"), trace.end());
    trace.clear();
    ops.overlay = true;
    korv3::CoreState other;
    other.enter();
    // ops.second is still true here, so this also shows that the overlay mode wins over the second
    // view.
    EXPECT_EQ(other.view_kind, 2);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "overlay_colours"), trace.end());
}

// The view kind is cached against the screen mode. A changed second_view() answer alone has no
// effect until the mode differs as well.
TEST_F(CoreStateTest, AModeChangeRecomputesTheViewKindOnTheNextUpdate) {
    korv3::switches().fixed_clock = 0;
    state.enter();
    EXPECT_EQ(state.view_kind, 0);
    ops.second = true;
    pass();
    EXPECT_EQ(state.view_kind, 0);  // same mode: kept
    ops.mode = 2;
    pass();
    EXPECT_EQ(state.view_kind, 1);
}

TEST_F(CoreStateTest, LeaveCoverAndUncover) {
    state.enter();
    // Marks the mission as a network one, which leave is expected to clear with its last call.
    ops.net_mission = true;
    ops.network_option = true;
    trace.clear();
    state.leave();
    EXPECT_EQ(trace, (std::vector<std::string>{"set_mouse_accel 1.3 1.3", "menu_screen_mode", "music_stop",
                                               "close_archives", "finish_animations", "stop_sounds",
                                               "screen_call 77 8 1", "set_network_mission 0"}));
    // None of the drawing kinds 0 to 2, so a left state holds no usable view. The box handle is
    // zeroed too, since the box behind it has just been deleted.
    EXPECT_EQ(state.view_kind, -1);
    EXPECT_EQ(state.message_box, 0u);
    EXPECT_EQ(state.in_mission, 0);

    trace.clear();
    // Leave ran with the console closed and noted no close_console; cover is given an open one.
    ops.console = true;
    state.cover(0);
    EXPECT_EQ(trace, (std::vector<std::string>{"set_mouse_accel 1.3 1.3", "close_console"}));
    trace.clear();
    // The argument decides how play resumes: 4 resets the steps quietly and ends in lab_return,
    // while 7 resets with notice and begins the mission. Both take back the player's mouse
    // acceleration that cover replaced.
    state.resume(4);
    EXPECT_EQ(trace, (std::vector<std::string>{"reset_steps quiet", "mouse_accel_from_options",
                                               "mission_screen_mode", "lab_return"}));
    trace.clear();
    state.resume(7);
    EXPECT_EQ(trace, (std::vector<std::string>{"reset_steps notice", "mouse_accel_from_options",
                                               "mission_screen_mode", "mission_begin 0"}));
}

TEST(MissionMusic, TheTrackTable) {
    struct Case {
        std::int32_t n, named, mission, random, track;
    };
    // With eight tracks the random number picks, wrapped and counted from 1: 15 gives 15 % 8 + 1 =
    // 8. A named track 3 wins over it, but a named 8 does not, and random 5 gives 6. With four
    // tracks the mission decides: 5 gives 4 and 3 gives 2. Mission 7 of two tracks gives the last,
    // mission 0 of six the first. One track or none gives 0, even when one is named.
    const Case cases[] = {
        {8, 0, 3, 0, 1}, {8, 0, 3, 7, 8}, {8, 0, 3, 15, 8}, {8, 3, 0, 5, 3},
        {8, 8, 0, 5, 6}, {4, 0, 5, 9, 4}, {4, 0, 3, 9, 2},  {2, 0, 7, 0, 2},
        {1, 0, 5, 0, 0}, {0, 1, 5, 0, 0}, {6, 0, 0, 12, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(korv3::mission_track(c.n, c.named, c.mission, c.random), c.track)
            << c.n << " " << c.named << " " << c.mission << " " << c.random;
}

TEST_F(CoreStateTest, EightTracksPickFromTheSeededSource) {
    ops.tracks = 8;
    std::vector<std::string> picks;
    for (int run = 0; run < 2; ++run) {
        // Seeded again for the second run, so both runs draw the same sequence; the five enters
        // within a run share it.
        korv3::game_srand(1234);
        for (int i = 0; i < 5; ++i) {
            trace.clear();
            // A fresh state per pick, so the random source is what links one pick to the next.
            korv3::CoreState s;
            s.enter();
            for (const std::string& t : trace)
                if (t.rfind("play_track ", 0) == 0) picks.push_back(t);
        }
    }
    // An assertion that ends the test, because the loop below reads picks[i + 5] and would run
    // past a shorter list.
    ASSERT_EQ(picks.size(), 10u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(picks[i], picks[i + 5]);  // fixed seed, same tracks
    for (const std::string& p : picks) {
        // "play_track " is 11 characters long; stoi then stops at the space before the mission
        // number.
        const int t = std::stoi(p.substr(11));
        EXPECT_GE(t, 1);
        EXPECT_LE(t, 8);
    }
}

// The fade is 1 up to 2500, 0 from 10000 on, and a straight line between: 6250 is halfway, (10000
// - 6250) / 7500 = 0.5.
TEST(LabelHelpers, FadeAndAlpha) {
    EXPECT_FLOAT_EQ(korv3::label_fade(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(korv3::label_fade(2500.0f), 1.0f);
    EXPECT_NEAR(korv3::label_fade(6250.0f), 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(korv3::label_fade(10000.0f), 0.0f);
    EXPECT_FLOAT_EQ(korv3::label_fade(1e9f), 0.0f);
    // a = 0: truncate(d x -255 + 255.5).
    EXPECT_EQ(korv3::label_alpha(0.0f, 3.0f, 4.0f, 0.0f), 255);
    // 0.5 x -255 + 255.5 = 128 exactly. At d = 1 the sum is 0.5, which truncates to 0, and at d =
    // 0 it is 255.5, which gives 255.
    EXPECT_EQ(korv3::label_alpha(0.0f, 3.0f, 4.0f, 0.5f), 128);
    EXPECT_EQ(korv3::label_alpha(0.0f, 3.0f, 4.0f, 1.0f), 0);
    // Negative and huge inputs must still land in a byte's range. Converting an out-of-range float
    // such as 1e30 to an integer is undefined in C++, so the limit has to be applied before the
    // conversion.
    for (float a : {-5.0f, 0.0f, 1.0f, 2.0f, 100.0f})
        for (float d : {-10.0f, 0.0f, 0.3f, 5.0f, 1e30f}) {
            const std::int32_t alpha = korv3::label_alpha(a, 0.5f, 2.0f, d);
            EXPECT_GE(alpha, 0);
            EXPECT_LE(alpha, 255);
        }
    // Ordered comparisons with NaN are false, so a clamp built from them can let it through; the
    // expected result is a transparent 0.
    EXPECT_EQ(korv3::label_alpha(std::nanf(""), 1.0f, 1.0f, 1.0f), 0);
}

}  // namespace
