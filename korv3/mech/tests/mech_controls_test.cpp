// The control sources: scripted key commands through entry 0 of the controls
// callbacks, the throttle commands, smoothing, the saturated exponential and
// a step time of 0.

#include "korv3/mech/mech_controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "draxel/qin/input_state.h"
#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/vehicle_record.h"

namespace {

// Drives the player, network, AI and squad-menu control objects with scripted input and checks the
// throttle, turn, twist, jump and mode values they reach. The code under test gets its input
// through process-wide callback tables, so the fakes are free functions or lambdas without
// captures that read and write namespace-level variables. The Controls fixture wires keys to one
// vehicle; Axes adds joystick and mouse records, Pocket adds the menu, and PocketPanel adds the
// menu's panel. A test sets the input globals first, then calls step, read_axes, command or
// finish, and then compares results. Tables a fixture does not reset are put back by the tests
// that change them, because they outlive the fixture.
constexpr float kStep = 1.0f / 30.0f;
// The command codes that count as held down. Assigning a new set between steps is how a test
// presses or releases keys.
std::set<std::int32_t> g_held;

// Answers 1 for a held code and 0 otherwise. It is installed as command_state, so a step sees
// exactly the codes in g_held.
std::uint32_t scripted(std::int32_t code) {
    return g_held.count(code) != 0 ? 1u : 0u;
}

class Controls : public ::testing::Test {
protected:
    // Puts the switches and callbacks back to their defaults before wiring the key script, since
    // both are global and a previous test may have changed them. Derived fixtures must call this
    // first, because it replaces the whole controls callback table and would drop entries set
    // earlier.
    void SetUp() override {
        korv3::switches() = korv3::Switches{};
        korv3::switches().rate_fixes = 0;
        korv3::controls_callbacks() = korv3::ControlsCallbacks{};
        korv3::controls_callbacks().command_state = &scripted;
        g_held.clear();
        c.vehicle = &v;
    }
    void TearDown() override { korv3::controls_callbacks() = korv3::ControlsCallbacks{}; }
    // Declared before c, so it is destroyed after it: c keeps a pointer to this vehicle for its
    // whole life.
    korv3::VehicleRecord v;
    korv3::PlayerControls c;
};

// At this step time a held key adds 0.025 to the target per step, so ten steps give 0.25. After
// release the target shrinks by the factor fast_exp(-0.7 * kStep) each step and is cut to 0 once
// it falls below 0.05.
TEST_F(Controls, TenStepsOfThrottleUpGiveAQuarterThenAutoCentreDecays) {
    g_held = {korv3::kCmdThrottleUp};
    for (int i = 0; i < 10; ++i) c.step(kStep);
    EXPECT_NEAR(c.throttle_target, 0.25f, 1e-6f);
    EXPECT_GT(c.throttle, 0.0f);
    g_held.clear();
    const float before = c.throttle_target;
    c.step(kStep);
    EXPECT_FLOAT_EQ(c.throttle_target, before * korv3::fast_exp(-0.7f * kStep));
    // The limit of 200 only stops an endless loop if the target never reaches 0. With an exact
    // exponential, going from 0.25 to 0.05 takes about 69 steps, since ln 5 is 1.609 and each step
    // removes 0.0233.
    for (int i = 0; i < 200 && c.throttle_target != 0.0f; ++i) c.step(kStep);
    EXPECT_EQ(c.throttle_target, 0.0f) << "0 once below 0.05";
}

TEST_F(Controls, ThrottleCommands) {
    struct Case {
        std::vector<std::int32_t> codes;
        float target;
        std::uint8_t reverse;
    };
    const Case cases[] = {
        {{31}, 0.5f, 0},         {{36}, 1.0f, 0},
        {{28}, 0.2f, 0},         {{26, 31}, -0.5f, 1},  // reverse at 0 only flips the flag
        {{33, 26}, -0.7f, 1},                           // reverse negates a target
        {{33, 26, 26}, 0.7f, 0}, {{33, 27}, 0.0f, 0},   // stop
    };
    for (const Case& k : cases) {
        // A new object for each case, so that a reverse flag set by one case cannot turn the sign
        // of the next.
        korv3::PlayerControls p;
        for (std::int32_t code : k.codes) p.command(code);
        EXPECT_FLOAT_EQ(p.throttle_target, k.target) << k.codes.size();
        EXPECT_EQ(p.reverse, k.reverse) << k.codes.size();
    }
}

TEST_F(Controls, SmoothSnapsWithinTheThresholdAndZeroesAShuttingDownVehicle) {
    c.throttle = 0.5f;
    c.throttle_target = 0.504f;
    c.smooth(kStep);
    EXPECT_FLOAT_EQ(c.throttle, 0.504f) << "0.004 < 0.009 is reached at once";

    c.turn = c.turn_target = 0.5f;
    c.jump_target = 1.0f;
    // This flag overrides the smoothing: both the current values and their targets go to 0, so
    // nothing remains to move towards on a later step. The jump target of 1 shows that a pending
    // request is dropped too.
    v.shutdown_flags[2] = 1;
    c.smooth(kStep);
    for (float value : {c.throttle, c.turn, c.jump, c.throttle_target, c.turn_target, c.jump_target})
        EXPECT_EQ(value, 0.0f);
}

// The input is limited to -1, so -2 gives a target of -1. A negative value sets the reverse flag,
// a positive one clears it and 0 leaves it alone, so an axis at rest does not change direction. In
// these three calls the return value agrees with the flag.
TEST_F(Controls, ASetDriveAxisKeepsTheReverseFlagForZero) {
    EXPECT_TRUE(korv3::set_drive_axis(c, -2.0f));
    EXPECT_FLOAT_EQ(c.throttle_target, -1.0f);
    EXPECT_EQ(c.reverse, 1);
    EXPECT_TRUE(korv3::set_drive_axis(c, 0.0f));
    EXPECT_EQ(c.reverse, 1);
    EXPECT_FALSE(korv3::set_drive_axis(c, 0.3f));
    EXPECT_EQ(c.reverse, 0);
}

TEST_F(Controls, FastExpIsCloseAndSaturates) {
    // The allowed error is relative, 7 percent of the true value, because the approximation's
    // error grows with the result.
    for (float x : {-2.0f, -0.5f, 0.0f, 0.5f})
        EXPECT_NEAR(korv3::fast_exp(x), std::exp(x), 0.07f * std::exp(x)) << x;
    // Differs from the old game: arguments far outside the f32 range no
    // longer wrap the integer.
    EXPECT_EQ(korv3::fast_exp(-1e9f), 0.0f);
    // Large arguments must end at a big finite number, not infinity, so that later arithmetic does
    // not turn into infinity or NaN. Large negative ones end at exactly 0.
    EXPECT_TRUE(std::isfinite(korv3::fast_exp(1e9f)));
    EXPECT_GT(korv3::fast_exp(1e9f), 1e30f);
    EXPECT_EQ(korv3::fast_exp(-std::numeric_limits<float>::infinity()), 0.0f);
}

// Rates derived from a movement divide by the step time, so a step of 0 could yield infinity or
// NaN, and that would then stay in the smoothed values. Five steps are run so that anything fed
// back from one step into the next shows as well.
TEST_F(Controls, AStepTimeOfZeroLeavesEveryValueFinite) {
    korv3::switches().rate_fixes = 1;
    g_held = {korv3::kCmdThrottleUp, korv3::kCmdTurnLeft};
    c.throttle_target = 0.5f;
    for (int i = 0; i < 5; ++i) c.step(0.0f);
    for (float value : {c.throttle, c.turn, c.jump, c.throttle_target, c.pitch_rate, c.twist_rate})
        EXPECT_TRUE(std::isfinite(value));
}

// Loading defaults for another device replaces the earlier defaults, so going from 4 to 1 changes
// the throttle's code from 3 to 0. Its slope stays at -0.5. Bindings written through set_all
// survive a later reset.
TEST_F(Controls, ResetDevicesLoadsTheDefaultsOfTheDevice) {
    korv3::axis_bindings() = korv3::AxisBindings{};
    c.reset_devices(4);
    const korv3::AxisBinding& t = korv3::axis_bindings().axes[0];
    EXPECT_EQ(t.code, 3);
    EXPECT_FLOAT_EQ(t.slope, -0.5f);
    EXPECT_FLOAT_EQ(t.intercept, 0.5f);
    EXPECT_FLOAT_EQ(t.dead_zone, 0.05f);
    c.reset_devices(1);
    EXPECT_EQ(korv3::axis_bindings().axes[0].code, 0);
    EXPECT_FLOAT_EQ(korv3::axis_bindings().axes[0].slope, -0.5f) << "the mouse keeps the throttle's scale";
    EXPECT_EQ(korv3::axis_bindings().axes[1].code, 9);
    // Marks the bindings as chosen by the player. The reset to device 4 below would otherwise
    // bring back code 3 on the throttle.
    korv3::axis_bindings().set_all(0, {1, 1.0f, 0.0f, 0.0f});
    c.reset_devices(4);
    EXPECT_EQ(korv3::axis_bindings().axes[0].code, 1) << "bindings of the player are kept";
}

}  // namespace

namespace {

// The records and answers behind the Axes callbacks. They live at namespace level because the
// lambdas that return them capture nothing.
korv3::JoystickState g_stick;
korv3::MouseState g_mouse;
bool g_stick_active = true;
std::vector<std::int32_t> g_issued;
std::int32_t g_view = 2;

class Axes : public Controls {
protected:
    void SetUp() override {
        // Must run before the entries below are filled in, because it replaces the callback table
        // with an empty one.
        Controls::SetUp();
        g_stick = korv3::JoystickState{};
        g_mouse = korv3::MouseState{};
        g_stick_active = true;
        g_issued.clear();
        g_view = 2;
        korv3::axis_bindings() = korv3::AxisBindings{};
        auto& calls = korv3::controls_callbacks();
        // The cast makes the lambda's deduced return type a pointer to const, although the record
        // itself stays writable for the tests.
        calls.joystick_state = [] { return static_cast<const korv3::JoystickState*>(&g_stick); };
        calls.mouse_state = [] { return static_cast<const korv3::MouseState*>(&g_mouse); };
        calls.joystick_active = [] { return g_stick_active; };
        calls.issue_command = [](std::int32_t code) { g_issued.push_back(code); };
        calls.view_index = [] { return g_view; };
        calls.place_pointer = [](float, float) {};
    }
};

// With the reverse zone on, one slider covers both directions. The raw value 24576 is 0.375 of
// 65536, so the stop point lies below the middle of the travel. A single straight line from -1 to
// 1 would give about -0.25 there instead of 0.
TEST_F(Axes, TheSliderThroughTheReverseZone) {
    struct Case {
        float raw;
        float throttle;
    };
    const korv3::AxisBinding slider{7, 1.0f, 0.0f, 0.0f};
    for (const Case& k : {Case{65535.0f, 1.0f}, Case{0.0f, -1.0f}, Case{24576.0f, 0.0f}}) {
        g_stick.sliders[0] = k.raw;
        EXPECT_NEAR(korv3::throttle_axis_value(slider), k.throttle, 1e-5f) << k.raw;
    }
}

// Codes 9 and 10 are the mouse's horizontal and vertical axes. Modes 0 and 3 turn the motion into
// rates: a delta of 1 gives -0.26 / kStep = -7.8 for twist and -0.16 / kStep = -4.8 for pitch.
// Mode 1 puts the motion in the twist offset and leaves both rates at 0. Mode 2 ignores the motion
// for the rates and places the reticle from the mouse position.
TEST_F(Axes, MouseModesOfTwistAndPitch) {
    korv3::axis_bindings().axes[1] = {9, 1.0f, 0.0f, 0.0f};
    korv3::axis_bindings().axes[2] = {10, 1.0f, 0.0f, 0.0f};
    g_mouse.delta[0] = 1.0f;
    g_mouse.delta[1] = 1.0f;
    g_mouse.position[0] = 0.25f;
    g_mouse.position[1] = -0.5f;
    struct Case {
        std::uint32_t mode;
        float twist_rate, pitch_rate, twist_offset, reticle_x;
    };
    const Case cases[] = {
        {0, -7.8f, -4.8f, 0.0f, 0.0f},
        {1, 0.0f, 0.0f, -11.7f, 0.0f},
        {2, 0.0f, 0.0f, 0.0f, 0.25f},
        {3, -7.8f, -4.8f, 0.0f, 0.0f},
    };
    for (const Case& k : cases) {
        c.mode = k.mode;
        // The pointer values belong to c and last from case to case. Without clearing them, the
        // 0.25 written in mode 2 would still be there when mode 3 is checked.
        std::fill(std::begin(c.pointer), std::end(c.pointer), 0.0f);
        korv3::AxisReading r;
        korv3::read_axes(c, kStep, r);
        EXPECT_NEAR(r.twist_rate, k.twist_rate, 1e-4f) << k.mode;
        EXPECT_NEAR(r.pitch_rate, k.pitch_rate, 1e-4f) << k.mode;
        EXPECT_NEAR(r.twist_offset, k.twist_offset, 1e-4f) << k.mode;
        EXPECT_NEAR(c.pointer[2], k.reticle_x, 1e-6f) << k.mode;
    }
}

// Without a mouse entry in the controls callbacks (the game fills none) the
// controls read the input module's own pointer record: a motion of the mouse
// twists and pitches the torso, and the pointer's place is the mouse axes'
// value. The entry once stayed empty and the mouse drove nothing.
TEST_F(Axes, WithoutTheMouseEntryTheInputModulesPointerRecordAims) {
    korv3::controls_callbacks().mouse_state = nullptr;
    korv3::axis_bindings().axes[1] = {9, 1.0f, 0.0f, 0.0f};
    korv3::axis_bindings().axes[2] = {10, 1.0f, 0.0f, 0.0f};
    // A reference into the input module's global state, which no fixture resets. The copy taken
    // next is written back at the end, so later tests see the record as it was.
    qin::MouseRecord& mouse = qin::input_state().mouse;
    const qin::MouseRecord kept = mouse;
    mouse.ndx = 0.5f;
    mouse.ndy = -0.25f;
    mouse.nx = 0.75f;
    mouse.ny = -0.5f;
    c.mode = 0;
    korv3::AxisReading moved;
    korv3::read_axes(c, kStep, moved);
    // The same scale as with the callback: -7.8 * 0.5 = -3.9 for twist, and -4.8 * -0.25 = 1.2 for
    // pitch.
    EXPECT_NEAR(moved.twist_rate, -0.26f / kStep * 0.5f, 1e-4f);
    EXPECT_NEAR(moved.pitch_rate, -0.16f / kStep * -0.25f, 1e-4f);
    EXPECT_FLOAT_EQ(korv3::axis_raw(9), 0.75f);
    EXPECT_FLOAT_EQ(korv3::axis_raw(10), -0.5f);
    // Only the motion is cleared while the position stays off centre. The rates must fall to 0,
    // which shows that they come from the deltas and not from where the pointer is.
    mouse.ndx = mouse.ndy = 0.0f;
    korv3::AxisReading still;
    korv3::read_axes(c, kStep, still);
    EXPECT_EQ(still.twist_rate, 0.0f);
    EXPECT_EQ(still.pitch_rate, 0.0f);
    mouse = kept;
}

// A binding code counts joystick axes from 1, so code 3 reads axes[2]. An axis takes the throttle
// only when its value differs from the one last seen. A lever left at 0.3 therefore reports 0 and
// leaves axis_throttle alone once the keys have taken over, and moving it to 0.4 takes control
// again.
TEST_F(Axes, AStillThrottleAxisLeavesTheKeysInControlUntilItMoves) {
    korv3::switches().throttle_reverse = 0;  // the plain axis value
    korv3::axis_bindings().axes[0] = {3, 1.0f, 0.0f, 0.0f};
    g_stick.axes[2] = 0.3f;
    korv3::AxisReading first;
    korv3::read_axes(c, kStep, first);
    EXPECT_EQ(c.axis_throttle, 1) << "a new value takes control";
    c.axis_throttle = 0;  // the keys took it back
    korv3::AxisReading still;
    korv3::read_axes(c, kStep, still);
    EXPECT_FLOAT_EQ(still.throttle, 0.0f);
    EXPECT_EQ(c.axis_throttle, 0);
    g_stick.axes[2] = 0.4f;
    korv3::AxisReading moved;
    korv3::read_axes(c, kStep, moved);
    EXPECT_FLOAT_EQ(moved.throttle, 0.4f);
    EXPECT_EQ(c.axis_throttle, 1);
}

// The hat gives hundredths of a degree clockwise from north, so 9000 is east. Each direction
// covers a quarter circle: 22499 still counts as south and 31501 already as north's neighbour only
// by the view it is paired with. Turning back from a side view leads to the front first: east
// while view is 0 looks front, not right.
TEST_F(Axes, HatDirectionsIssueLookCommands) {
    struct Case {
        std::uint32_t hat;
        std::int32_t view;
        std::int32_t command;
    };
    const Case cases[] = {
        {9000, 0, korv3::kCmdLookFront},  // east while looking left
        {9000, 2, korv3::kCmdLookRight}, {0, 2, korv3::kCmdLookDown},     {31501, 4, korv3::kCmdLookFront},
        {18000, 2, korv3::kCmdLookUp},   {27000, 2, korv3::kCmdLookLeft}, {22499, 2, korv3::kCmdLookUp},
    };
    for (const Case& k : cases) {
        // A remembered value that matches none of the cases, so each hat position counts as a
        // change. The hat at 0 would otherwise depend on what the case before it left behind.
        c.last_hat = 1;
        g_issued.clear();
        g_stick.hat = k.hat;
        g_view = k.view;
        korv3::AxisReading r;
        korv3::read_axes(c, kStep, r);
        // Stops the test here if nothing was issued, since the next line reads element 0.
        ASSERT_EQ(g_issued.size(), 1u) << k.hat;
        EXPECT_EQ(g_issued[0], k.command) << k.hat << " " << k.view;
    }
    c.last_hat = 1;
    g_issued.clear();
    // The value for a hat that is not pressed. It differs from last_hat, so this is a change, yet
    // it must issue no command.
    g_stick.hat = 0xFFFFu;
    korv3::AxisReading r;
    korv3::read_axes(c, kStep, r);
    EXPECT_TRUE(g_issued.empty()) << "a centred hat";
}

// Code 1 would read 0.8 from axes[0], but an inactive joystick gives 0. The mouse code does not
// depend on that and returns its position of 0.5. The last member of the binding is the dead zone:
// 0.5 lies within 0.6 and becomes 0.
TEST_F(Axes, WithTheFixesAnInactiveJoystickReadsNothingButTheMouseWorks) {
    g_stick_active = false;
    g_stick.axes[0] = 0.8f;
    g_mouse.position[0] = 0.5f;
    EXPECT_FLOAT_EQ(korv3::axis_value({1, 1.0f, 0.0f, 0.0f}), 0.0f);
    EXPECT_FLOAT_EQ(korv3::axis_value({9, 1.0f, 0.0f, 0.0f}), 0.5f);
    EXPECT_FLOAT_EQ(korv3::axis_value({9, 1.0f, 0.0f, 0.6f}), 0.0f) << "inside the dead zone";
}

TEST_F(Axes, AStepTimeOfZeroLeavesTheMouseRatesFinite) {
    korv3::axis_bindings().axes[1] = {9, 1.0f, 0.0f, 0.0f};
    korv3::axis_bindings().axes[2] = {10, 1.0f, 0.0f, 0.0f};
    // Only the horizontal motion is nonzero, so dividing by a step of 0 would meet both forms: a
    // nonzero value over 0 for twist, which is infinite, and 0 over 0 for pitch, which is NaN.
    g_mouse.delta[0] = 1.0f;
    c.mode = 0;
    korv3::AxisReading r;
    korv3::read_axes(c, 0.0f, r);
    EXPECT_TRUE(std::isfinite(r.twist_rate));
    EXPECT_TRUE(std::isfinite(r.pitch_rate));
}

}  // namespace

namespace {

std::vector<std::int32_t> g_choices;

// Adds the squad menu's callbacks and records the choices it reports. The menu's state is global
// as well, so TearDown resets it before the base class drops the controls callbacks.
class Pocket : public Controls {
protected:
    void SetUp() override {
        Controls::SetUp();
        korv3::pocket_callbacks() = korv3::PocketCallbacks{};
        korv3::pocket_callbacks().menu_choice = [](korv3::MechControls*, std::int32_t choice) {
            g_choices.push_back(choice);
        };
        g_choices.clear();
    }
    void TearDown() override {
        korv3::pocket_callbacks() = korv3::PocketCallbacks{};
        korv3::pocket_state() = korv3::PocketState{};
        Controls::TearDown();
    }
};

TEST_F(Pocket, KeysOneToFourChooseItemsFiveToNineNothingAndZeroStillSetsFullThrottle) {
    c.throttle_target = 0.4f;
    auto* p = static_cast<korv3::PocketControls*>(korv3::pocket_open(&c, 1));
    // pocket_open hands back the controls it was given when it opens no menu. This check therefore
    // has to come before p is used as PocketControls, because the cast above would be wrong for
    // that object.
    ASSERT_NE(p, &c);
    EXPECT_EQ(korv3::pocket_state().open, p);
    EXPECT_FLOAT_EQ(p->throttle_target, 0.4f) << "copied from the parent";
    // Codes 27 to 30 become choices 1 to 4, and 31 to 35 are swallowed. On plain player controls
    // 27 stops and 31 sets 0.5, so the unchanged target of 0.4 shows that the menu does not pass
    // them on.
    for (std::int32_t code = 27; code <= 35; ++code) p->command(code);
    EXPECT_EQ(g_choices, (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_FLOAT_EQ(p->throttle_target, 0.4f);
    p->command(korv3::kCmdThrottle0);
    EXPECT_FLOAT_EQ(p->throttle_target, 1.0f);
    korv3::pocket_close(p, true);
}

// The menu drives the vehicle while it is open, so its throttle and turn must go back to the
// parent on closing or the mech would jump to the older values. Eight steps of 0.025 give the
// target of 0.2.
TEST_F(Pocket, ClosingHandsTheValuesReachedBackToTheParent) {
    auto* p = static_cast<korv3::PocketControls*>(korv3::pocket_open(&c, 0));
    g_held = {korv3::kCmdThrottleUp, korv3::kCmdTurnLeft};
    for (int i = 0; i < 8; ++i) p->step(kStep);
    // Read before the close, so that nothing touches the menu object after it.
    const float throttle = p->throttle, target = p->throttle_target, turn = p->turn;
    EXPECT_NEAR(target, 0.2f, 1e-6f);
    EXPECT_EQ(korv3::pocket_close(p, true), &c);
    EXPECT_EQ(korv3::pocket_state().open, nullptr);
    EXPECT_FLOAT_EQ(c.throttle, throttle);
    EXPECT_FLOAT_EQ(c.throttle_target, target);
    EXPECT_FLOAT_EQ(c.turn, turn);
}

TEST_F(Pocket, JumpAndFireAreZeroUnlessOptionBitZero) {
    for (std::uint32_t options : {0u, 1u}) {
        auto* p = static_cast<korv3::PocketControls*>(korv3::pocket_open(&c, 0));
        // Set after opening and before the step, so the result depends on bit 0 alone and not on
        // the options a new menu starts with.
        p->options = options;
        // A mech with jump jets and the jump key held.
        v.mech_motion.jets = 1;
        g_held = {korv3::kCmdTrigger1, korv3::kCmdJumpUp};
        p->step(kStep);
        EXPECT_EQ(p->fire, options) << options;
        EXPECT_FLOAT_EQ(p->jump_target, options != 0 ? 1.0f : 0.0f) << options;
        korv3::pocket_close(p, true);
        v.mech_motion.jets = 0;
    }
}

// Without a vehicle the call returns its own argument and leaves the open menu empty. Callers must
// compare the result with what they passed in before treating it as a menu.
TEST_F(Pocket, ControlsThatDriveNoVehicleOpenNoMenu) {
    korv3::PlayerControls loose;
    EXPECT_EQ(korv3::pocket_open(&loose, 0), &loose);
    EXPECT_EQ(korv3::pocket_state().open, nullptr);
}

// With device flags of 4 the request for mode 2 is ignored and the mode stays 0; with flags of 1
// it is accepted.
TEST_F(Controls, AJoystickIsRefusedTheTorsoModes) {
    for (std::uint32_t flags : {4u, 1u}) {
        c.device_flags = flags;
        c.mode = 0;
        c.set_mode(2);
        EXPECT_EQ(c.mode, flags == 4u ? 0u : 2u) << flags;
    }
}

}  // namespace

#include "korv3/mech/ai_controls.h"

namespace {

// The opaque brain pointer is really a call counter here. The answer 0x101 has a bit above the low
// byte, so a step that passed the whole number on would return 257 instead of 1.
std::int32_t fake_brain(void* brain, korv3::ai::BrainControls& controls, float) {
    ++*static_cast<int*>(brain);
    controls.set_throttle(-0.5f);
    controls.set_turn(0.25f);
    return 0x101;
}

TEST_F(Controls, AnAiSourceIsDrivenByItsBrainThroughTheBrainInterface) {
    const std::int32_t live = korv3::ai_controls_live();
    {
        korv3::AiControls ai;
        EXPECT_EQ(korv3::ai_controls_live(), live + 1);
        int calls = 0;
        ai.brain = &calls;
        ai.brain_step = &fake_brain;
        EXPECT_EQ(ai.step(kStep), 1) << "the low byte of the brain's answer";
        EXPECT_EQ(calls, 1);
        EXPECT_FLOAT_EQ(ai.throttle_target, -0.5f);
        EXPECT_TRUE(ai.reversing());
        EXPECT_FLOAT_EQ(ai.turn(), 0.25f);

        // The hit record answers the aim test and the tracked target.
        korv3::mech_player_refs().clock = 10.0f;
        // The first time is the one that decides. At clock 10 the hit at 9 is exactly 1 second old
        // and still counts; at 10.5 it is 1.5 seconds old and does not. The third member is the
        // attacker's handle.
        ai.hits = {9.0f, 8.0f, 42};
        EXPECT_TRUE(ai.recently_hit()) << "one second, that second included";
        EXPECT_EQ(ai.last_attacker(), 42u);
        korv3::mech_player_refs().clock = 10.5f;
        EXPECT_FALSE(ai.recently_hit());

        // The brain interface over the player's controls takes the same hit record, yet it reports
        // no attacker here, while the AI source answered 42 from it.
        korv3::PilotControls pilot(c, 7, ai.hits);
        EXPECT_EQ(pilot.vehicle(), 7u);
        EXPECT_FLOAT_EQ(pilot.throttle(), 0.0f);
        EXPECT_EQ(pilot.last_attacker(), 0u);
        korv3::mech_player_refs() = korv3::MechPlayerRefs{};
    }
    EXPECT_EQ(korv3::ai_controls_live(), live);
}

}  // namespace

namespace {

TEST_F(Controls, FreeLookForThePlayerWithoutACameraEndsInModeTwoAndOthersStayInOne) {
    korv3::Torso torso;
    // The torso is local to the test while v belongs to the fixture and lives longer, so the
    // pointer is cleared before the test ends.
    v.torso = &torso;
    c.device_flags = 1;
    c.set_mode(1);
    EXPECT_EQ(c.mode, 1u) << "not the player's vehicle";
    EXPECT_EQ(torso.free_look, 1);
    EXPECT_EQ(torso.twist_mode, 1);
    // From here v is the player's vehicle. With no camera callback to report a cockpit camera, the
    // request for mode 1 ends in mode 2, and the torso's free look is switched off again.
    korv3::mech_player_refs().vehicle = &v;
    c.mode = 0;
    c.set_mode(1);
    EXPECT_EQ(c.mode, 2u);
    EXPECT_EQ(torso.free_look, 0);
    korv3::mech_player_refs() = korv3::MechPlayerRefs{};
    v.torso = nullptr;
}

}  // namespace

namespace {

std::vector<std::int32_t> g_bound;

// Both calls return the same object. The binder has to be set before the first of them, because
// the second binds nothing more: the list still holds 95 codes, from 36 to 91 in the order they
// were bound.
TEST(PlayerControlsCreate, TheFirstMakingBindsTheNinetyFiveCommandsOnce) {
    korv3::set_player_command_binder([](std::int32_t code) { g_bound.push_back(code); });
    korv3::axis_bindings() = korv3::AxisBindings{};
    korv3::PlayerControls* first = korv3::player_controls_create(1);
    korv3::PlayerControls* again = korv3::player_controls_create(4);
    korv3::set_player_command_binder(nullptr);
    EXPECT_EQ(first, again);
    EXPECT_EQ(again->device_flags, 4u) << "a later making resets the flags";
    ASSERT_EQ(g_bound.size(), 95u);
    EXPECT_EQ(g_bound.front(), 36);
    EXPECT_EQ(g_bound.back(), 91);
    EXPECT_EQ(std::set<std::int32_t>(g_bound.begin(), g_bound.end()).size(), 95u) << "no code twice";
    korv3::axis_bindings() = korv3::AxisBindings{};
}

}  // namespace

namespace {

// ---- The player's jump-jet keys, reticle zoom and precise mouse.

bool g_steerable = false;

// Every jump key needs jets, and the directional ones also need steering. Forward and left raise
// the jump target to 1 as well as setting their direction, so one key both lifts and moves. The
// turn key acts only when airborne and then sets the turn target without adding lift.
TEST_F(Controls, JumpJetKeysNeedJetsAndTheDirectionsNeedSteering) {
    korv3::controls_callbacks().jump_jets_available = [] { return g_steerable; };
    struct Case {
        const char* what;
        std::int32_t jets;
        bool steerable;
        std::uint8_t airborne;
        std::set<std::int32_t> keys;
        float jump, forward, sideways, turn;
    };
    using korv3::kCmdJumpUp, korv3::kCmdJumpForward, korv3::kCmdJumpLeft, korv3::kCmdJumpTurnLeft;
    const Case cases[] = {
        {"no jets", 0, true, 0, {kCmdJumpUp, kCmdJumpForward}, 0.0f, 0.0f, 0.0f, 0.0f},
        {"up", 2, false, 0, {kCmdJumpUp}, 1.0f, 0.0f, 0.0f, 0.0f},
        {"forward without steering", 2, false, 0, {kCmdJumpForward}, 0.0f, 0.0f, 0.0f, 0.0f},
        {"forward", 2, true, 0, {kCmdJumpForward}, 1.0f, 1.0f, 0.0f, 0.0f},
        {"left", 2, true, 0, {kCmdJumpLeft}, 1.0f, 0.0f, -1.0f, 0.0f},
        {"turning on the ground", 2, true, 0, {kCmdJumpTurnLeft}, 0.0f, 0.0f, 0.0f, 0.0f},
        {"turning in the air", 2, true, 1, {kCmdJumpTurnLeft}, 0.0f, 0.0f, 0.0f, 1.0f},
    };
    for (const Case& k : cases) {
        korv3::PlayerControls p;
        p.vehicle = &v;
        v.mech_motion.jets = k.jets;
        v.airborne = k.airborne;
        g_steerable = k.steerable;
        g_held = k.keys;
        p.step(kStep);
        EXPECT_FLOAT_EQ(p.jump_target, k.jump) << k.what;
        EXPECT_FLOAT_EQ(p.jump_forward, k.forward) << k.what;
        EXPECT_FLOAT_EQ(p.jump_sideways, k.sideways) << k.what;
        EXPECT_FLOAT_EQ(p.turn_target, k.turn) << k.what;
    }
    v.mech_motion.jets = 0;
    v.airborne = 0;
}

// Only the address matters: it serves as a non-null handle for the HUD and for the started sound,
// and its value is never read.
int g_hud;
std::uint32_t g_hud_bits = 0;
bool g_busy = false;
std::vector<int> g_zooms;
int g_sounds = 0;

TEST_F(Controls, TheReticleZoomKeyPlaysTheZoomSoundAndTellsTheHud) {
    korv3::mech_hud_callbacks().player_hud = [](korv3::VehicleRecord*, std::int32_t) -> void* {
        return &g_hud;
    };
    korv3::part_node_calls().hud_state = [](void*) { return g_hud_bits; };
    korv3::controls_callbacks().hud_zoom_busy = [](void*) { return g_busy; };
    korv3::controls_callbacks().hud_zoom = [](void*, bool on) { g_zooms.push_back(on ? 1 : 0); };
    korv3::torso_sound_calls().start = [](korv3::VehicleRecord*, std::int32_t sound, float volume) -> void* {
        EXPECT_EQ(sound, 23);
        EXPECT_FLOAT_EQ(volume, 1.0f);
        ++g_sounds;
        return &g_hud;
    };
    struct Case {
        const char* what;
        bool pressed;
        std::uint32_t bits;
        bool busy;
        int sounds;
        std::vector<int> zooms;
    };
    const Case cases[] = {
        {"pressed while zoomed", true, 16u, false, 1, {1}},
        {"released while not zoomed", false, 0u, false, 1, {0}},
        {"pressed while not zoomed", true, 0u, false, 0, {1}},
        {"busy", true, 16u, true, 0, {}},
    };
    // Bit 16 means the HUD is zoomed. The sound plays when the key agrees with that state: held
    // while zoomed, or released while not zoomed. The zoom request goes out on each step in either
    // case, on for held and off for released. A busy HUD gets neither a request nor a sound.
    for (const Case& k : cases) {
        g_hud_bits = k.bits;
        g_busy = k.busy;
        g_sounds = 0;
        g_zooms.clear();
        g_held = k.pressed ? std::set<std::int32_t>{korv3::kCmdReticleZoom} : std::set<std::int32_t>{};
        c.step(kStep);
        EXPECT_EQ(g_sounds, k.sounds) << k.what;
        EXPECT_EQ(g_zooms, k.zooms) << k.what;
    }
    // The fixture resets only the controls callbacks, so these three tables are cleared here.
    // Otherwise later tests would still call into this one's lambdas.
    korv3::mech_hud_callbacks() = korv3::MechHudCallbacks{};
    korv3::part_node_calls() = korv3::PartNodeCalls{};
    korv3::torso_sound_calls() = korv3::TorsoSoundCalls{};
}

// Gradual means moving a share of 6 * kStep = 0.2 of the way per step. From 1 towards 0 that gives
// 0.8, and towards the held key's 1.5 it gives 1.1. With the option on and no key held the rate
// takes the mouse's 0 at once, except in mode 2.
TEST_F(Controls, ThePreciseMouseTakesTheRatesAtOnceUnlessAKeyIsHeld) {
    korv3::AxisBindings& b = korv3::axis_bindings();
    const korv3::AxisBindings saved = b;
    b.axes[1] = {9, 1.0f, 0.0f, 0.0f};
    b.axes[2] = {10, 1.0f, 0.0f, 0.0f};
    struct Case {
        const char* what;
        std::uint8_t precise;
        std::uint32_t mode;
        bool key;
        float rate;
    };
    const Case cases[] = {
        {"gradual without the option", 0, 0, false, 1.0f - 6.0f * kStep},
        {"at once with it", 1, 0, false, 0.0f},
        {"a held key stays gradual", 1, 0, true, 1.0f + (1.5f - 1.0f) * 6.0f * kStep},
        {"the torso mode 2 stays gradual", 1, 2, false, 1.0f - 6.0f * kStep},
    };
    for (const Case& k : cases) {
        korv3::switches().precise_mouse = k.precise;
        korv3::PlayerControls p;
        p.vehicle = &v;
        p.mode = k.mode;
        p.twist_rate = 1.0f;
        g_held = k.key ? std::set<std::int32_t>{korv3::kCmdTwistLeft} : std::set<std::int32_t>{};
        p.step(kStep);
        EXPECT_NEAR(p.twist_rate, k.rate, 1e-6f) << k.what;
    }
    b = saved;
}

float g_zoom = 0.0f;
std::int32_t g_camera_kind = -1;
int g_setups = 0;

TEST_F(Controls, FreeLookSetsTheCockpitZoomAndKeepsModeOneInTheCockpitCamera) {
    korv3::Torso torso;
    v.torso = &torso;
    auto& calls = korv3::controls_callbacks();
    calls.cockpit_zoom = [](korv3::VehicleRecord*, std::int32_t which) {
        EXPECT_EQ(which, 1);
        return &g_zoom;
    };
    calls.player_vehicle = [] { return static_cast<korv3::VehicleRecord*>(nullptr); };
    calls.camera_kind = [] { return g_camera_kind; };
    c.device_flags = 1;
    c.mode = 0;
    c.set_mode(1);
    EXPECT_FLOAT_EQ(g_zoom, 8.0f);
    c.set_mode(2);
    EXPECT_FLOAT_EQ(g_zoom, 6.0f) << "leaving free look";
    // Static, so that the lambda below can name it without capturing. Until it is installed the
    // callback answers null, which makes v somebody else's vehicle.
    static korv3::VehicleRecord* player = nullptr;
    player = &v;
    calls.player_vehicle = [] { return player; };
    g_camera_kind = 1;
    c.set_mode(1);
    EXPECT_EQ(c.mode, 1u) << "the player in a cockpit camera keeps free look";
    g_camera_kind = 0;
    c.mode = 0;
    c.set_mode(1);
    EXPECT_EQ(c.mode, 2u);
    v.torso = nullptr;
}

TEST_F(Controls, ResettingTheDevicesSetsUpTheInputAgain) {
    korv3::controls_callbacks().setup_input = [] { ++g_setups; };
    g_setups = 0;
    const korv3::AxisBindings saved = korv3::axis_bindings();
    c.reset_devices(0);
    EXPECT_EQ(g_setups, 1);
    korv3::axis_bindings() = saved;
}

}  // namespace

namespace {

// ---- The kinds of source: ownership, brains and the order list.

struct FakeBrain {
    std::uint32_t target = 0;
    void* goal = nullptr;
    int orders = 0;  // the order list it carries (0: none)
    bool flagged = false;
    std::vector<std::int32_t> events;
};
int g_freed_brains = 0;
std::vector<int*> g_freed_orders;

// Clears the table first, so that entries left out here are at their defaults. The functions cast
// the opaque pointers back to FakeBrain and int, so they fit only objects made by this table's own
// make and take_orders.
void wire_brains() {
    auto& b = korv3::ai_brain_calls();
    b = korv3::AiBrainCalls{};
    b.make = [](korv3::VehicleRecord*, void*, const void*, qnet::Object*) -> void* {
        return new FakeBrain();
    };
    b.free = [](void* brain) {
        ++g_freed_brains;
        delete static_cast<FakeBrain*>(brain);
    };
    b.take_target = [](void* brain, std::uint32_t h) { static_cast<FakeBrain*>(brain)->target = h; };
    b.set_goal = [](void* brain, void* e) { static_cast<FakeBrain*>(brain)->goal = e; };
    // Moves ownership to the caller: the list is newly allocated and the brain's own number is set
    // to 0, so a second call returns null. The receiver has to release the list through
    // free_orders.
    b.take_orders = [](void* brain) -> void* {
        auto* f = static_cast<FakeBrain*>(brain);
        if (f->orders == 0) return nullptr;
        auto* list = new int(f->orders);
        f->orders = 0;
        return list;
    };
    b.free_orders = [](void* orders) {
        // The pointer is kept for counting only. The next line deletes what it refers to, so it
        // must not be read through afterwards.
        g_freed_orders.push_back(static_cast<int*>(orders));
        delete static_cast<int*>(orders);
    };
    b.flagged = [](void* brain) { return static_cast<FakeBrain*>(brain)->flagged; };
    b.event = [](void* brain, std::int32_t e) { static_cast<FakeBrain*>(brain)->events.push_back(e); };
}

// A holder asks owned before deleting a source, so the answer has to be false for the player
// controls, which are shared, and true for network and AI sources. The second half shows the
// difference in reset_inputs: it clears a network source's throttle target but leaves an AI
// source's at 0.5.
TEST_F(Controls, EveryKindAnswersWhetherItIsOwnedAndWhetherItIsAnAi) {
    korv3::NetControls net;
    korv3::AiControls ai;
    EXPECT_FALSE(c.owned()) << "the player controls are never deleted by a holder";
    EXPECT_TRUE(net.owned());
    EXPECT_TRUE(ai.owned());
    EXPECT_FALSE(c.is_ai());
    EXPECT_FALSE(net.is_ai());
    EXPECT_TRUE(ai.is_ai());
    EXPECT_EQ(c.reticle(), c.pointer + 2);
    EXPECT_EQ(net.reticle(), nullptr);
    EXPECT_EQ(net.next_source(), &net);
    EXPECT_EQ(c.as_pocket(), nullptr);

    // A remote mech's step only smooths towards what the network wrote.
    net.vehicle = &v;
    net.throttle_target = 0.5f;
    net.fire = 1;
    EXPECT_EQ(net.step(kStep), 1);
    EXPECT_GT(net.throttle, 0.0f);
    EXPECT_EQ(net.fire, 1);
    net.reset_inputs();
    EXPECT_FLOAT_EQ(net.throttle_target, 0.0f);
    ai.throttle_target = 0.5f;
    ai.reset_inputs();
    EXPECT_FLOAT_EQ(ai.throttle_target, 0.5f) << "an AI source keeps its inputs";
}

TEST_F(Controls, AnAiSourceOwnsTheBrainItMakesAndPassesItsTargetsOn) {
    wire_brains();
    g_freed_brains = 0;
    const std::int32_t live = korv3::ai_controls_live();
    {
        std::unique_ptr<korv3::AiControls> ai(korv3::AiControls::create(&v, nullptr, nullptr));
        EXPECT_EQ(korv3::ai_controls_live(), live + 1);
        ASSERT_NE(ai->brain, nullptr);
        // Borrowed from the AI source and valid only inside this scope, as the source frees its
        // brain when it is destroyed.
        auto* brain = static_cast<FakeBrain*>(ai->brain);
        ai->take_target(42);
        EXPECT_EQ(brain->target, 42u);
        EXPECT_EQ(ai->target_handle, 0u) << "the brain keeps it";
        int goal;
        ai->set_goal(&goal);
        EXPECT_EQ(brain->goal, &goal);
    }
    EXPECT_EQ(g_freed_brains, 1);
    EXPECT_EQ(korv3::ai_controls_live(), live);

    // Without a brain the target record takes it.
    korv3::AiControls bare;
    bare.take_target(7);
    EXPECT_EQ(bare.target_handle, 7u);
    korv3::ai_brain_calls() = korv3::AiBrainCalls{};
}

// The receiver is found through the player's vehicle in mech_player_refs and that vehicle's
// controls, so both links are set before finish runs. Handing over moves the list, and the list
// the player held before is freed, which gives a count of 1 after the second finish and 2 after
// clearing. Event 6 is sent only while the brain is flagged.
TEST_F(Controls, AFinishingAiHandsItsOrdersToThePlayersControls) {
    wire_brains();
    g_freed_orders.clear();
    korv3::VehicleRecord player;
    player.controls = &c;
    korv3::mech_player_refs().vehicle = &player;
    std::unique_ptr<korv3::AiControls> ai(korv3::AiControls::create(&v, nullptr, nullptr));
    auto* brain = static_cast<FakeBrain*>(ai->brain);
    brain->orders = 5;
    brain->flagged = true;
    ai->finish(kStep);
    ASSERT_NE(c.orders, nullptr);
    EXPECT_EQ(*static_cast<int*>(c.orders), 5);
    EXPECT_EQ(brain->orders, 0) << "handed over, not copied";
    EXPECT_EQ(brain->events, (std::vector<std::int32_t>{6}));

    // A second hand-over frees the list the player held.
    brain->orders = 9;
    brain->flagged = false;
    ai->finish(kStep);
    EXPECT_EQ(g_freed_orders.size(), 1u);
    EXPECT_EQ(*static_cast<int*>(c.orders), 9);
    EXPECT_EQ(brain->events.size(), 1u);

    // Clearing the orders works on the current player controls and takes no argument, so c has to
    // be made current first.
    korv3::player_controls_set(&c);
    c.orders_reverse = 1;
    korv3::player_controls_clear_orders();
    EXPECT_EQ(c.orders, nullptr);
    EXPECT_EQ(c.orders_reverse, 0);
    EXPECT_EQ(g_freed_orders.size(), 2u);
    korv3::player_controls_set(nullptr);
    korv3::mech_player_refs() = korv3::MechPlayerRefs{};
    player.controls = nullptr;
    // Has to come before the brain table is emptied, since deleting the source frees its brain
    // through that table.
    ai.reset();
    korv3::ai_brain_calls() = korv3::AiBrainCalls{};
}

}  // namespace

namespace {

// ---- The squad menu's panel, finish and ownership.

int g_panel;
std::vector<std::pair<int, int>> g_panel_events;  // (1 made / 2 notice / 3 destroyed, value)

// Records the panel's calls in order as pairs, and makes c the vehicle's controls. TearDown
// removes the global and vehicle pointers to c before the base class takes the menu state down.
class PocketPanel : public Pocket {
protected:
    void SetUp() override {
        Pocket::SetUp();
        g_panel_events.clear();
        auto& calls = korv3::pocket_callbacks();
        calls.make_panel = [](korv3::MechControls*) -> void* {
            g_panel_events.push_back({1, 0});
            return &g_panel;
        };
        calls.panel_notice = [](korv3::VehicleRecord*, std::int32_t going) {
            g_panel_events.push_back({2, going});
        };
        calls.destroy_panel = [](void*) { g_panel_events.push_back({3, 0}); };
        calls.panel_x = [] { return 300; };
        v.controls = &c;
    }
    void TearDown() override {
        v.controls = nullptr;
        korv3::player_controls_set(nullptr);
        Pocket::TearDown();
    }
};

// Opening makes the menu the current player controls and closing brings back the ones saved
// before. The panel is told that it is going, with a value of 1, while it still exists, and it is
// destroyed after that.
TEST_F(PocketPanel, OpeningMakesThePanelAndTheMenuTheCurrentPlayerControls) {
    korv3::player_controls_set(&c);
    auto* p = static_cast<korv3::PocketControls*>(korv3::pocket_open(&c, 1));
    EXPECT_EQ(korv3::player_controls_get(), p);
    EXPECT_EQ(p->as_pocket(), p);
    EXPECT_EQ(p->panel, &g_panel);
    // The callback answers 300, so the position kept by the menu is not that answer taken over
    // unchanged.
    EXPECT_EQ(p->panel_x, 160);
    EXPECT_EQ(p->panel_y, 95);
    EXPECT_EQ(g_panel_events, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}}));
    EXPECT_EQ(korv3::pocket_close(p, true), &c);
    EXPECT_EQ(korv3::player_controls_get(), &c) << "the saved player controls come back";
    EXPECT_EQ(g_panel_events, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {2, 1}, {3, 0}}));
}

TEST_F(PocketPanel, FinishInstallsTheParentAndOwnedClosesTheMenu) {
    auto* p = korv3::pocket_open(&c, 1);
    v.controls = p;
    // Finish closes and deletes the menu it is called on, so the checks afterwards go through v
    // and c, not through p.
    p->finish(kStep);  // p is gone
    EXPECT_EQ(v.controls, &c);
    EXPECT_EQ(c.vehicle, &v);
    EXPECT_EQ(korv3::pocket_state().open, nullptr);

    auto* q = korv3::pocket_open(&c, 1);
    // For a menu this is more than a question: it closes the menu and cuts its link to the parent,
    // then answers true. The object itself remains, and whoever asked has to delete it, as the
    // test does below.
    EXPECT_TRUE(q->owned());
    EXPECT_EQ(korv3::pocket_state().open, nullptr) << "owned closes";
    EXPECT_EQ(static_cast<korv3::PocketControls*>(q)->parent, nullptr);
    delete q;
}

korv3::MechControls* g_next = nullptr;

// Without a squad order function the menu names itself as the next source. With one, it passes
// itself and its order code and returns whatever controls come back. Asking does not close the
// menu, so the test still closes it at the end.
TEST_F(PocketPanel, TheNextSourceIsTheSquadOrdersChoice) {
    auto* p = static_cast<korv3::PocketControls*>(korv3::pocket_open(&c, 1));
    EXPECT_EQ(p->next_source(), p) << "no squad order: the menu stays";
    g_next = &c;
    korv3::set_squad_order([](korv3::MechControls* menu, std::int32_t code) {
        EXPECT_EQ(code, menu->as_pocket()->order_code);
        return g_next;
    });
    EXPECT_EQ(p->next_source(), &c);
    // The squad order function is global and no fixture clears it.
    korv3::set_squad_order(nullptr);
    korv3::pocket_close(p, true);
}

}  // namespace
