/*
 * Drives the module's shared input state through opening, polling, losing and resetting the mouse
 * and joystick, and checks the numbers derived on the way. Tests queue readings in the scripted
 * device, poll, then look at the state or at what the device was asked. Many expected values
 * follow from the fake host's 640 by 480 screen, whose centre is 320, 240, and from the starting
 * acceleration of 1.3 unless a test sets another. Where behaviour depends on the fixes switch, a
 * test sets it after cleaning, because cleaning turns it back on.
 */
#include "draxel/qin/input_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "draxel/qin/tests/fakes.h"

namespace {

using qin_test::QinTest;
using qin_test::ScriptedInput;

using qin_test::g_reports;

class InputStateTest : public QinTest {
protected:
    // One mouse reading of (dx, dy, wheel) with the given buttons down.
    void read_mouse(std::int32_t dx, std::int32_t dy, std::int32_t wheel = 0, std::uint8_t left = 0,
                    std::uint8_t right = 0, std::uint8_t middle = 0) {
        ScriptedInput::MouseReading r;
        r.state = {dx, dy, wheel, {left, right, middle, 0}};
        // Goes to the back of the queue, so a reading left over from earlier would be taken first.
        // A button byte of 0x80 means down.
        device.mice.push_back(r);
        qin::mouse_poll(false);
    }
};

TEST(MouseRecordTest, FieldsSitAtTheirOffsetsIn60Bytes) {
    struct Row {
        std::size_t offset;
        std::size_t expected;
    };
    // Fifteen fields of four bytes without gaps: the last begins at 56 and ends at 60.
    const Row rows[] = {
        {offsetof(qin::MouseRecord, x), 0},       {offsetof(qin::MouseRecord, y), 4},
        {offsetof(qin::MouseRecord, wheel), 8},   {offsetof(qin::MouseRecord, nx), 12},
        {offsetof(qin::MouseRecord, ny), 16},     {offsetof(qin::MouseRecord, nwheel), 20},
        {offsetof(qin::MouseRecord, dx), 24},     {offsetof(qin::MouseRecord, dy), 28},
        {offsetof(qin::MouseRecord, dwheel), 32}, {offsetof(qin::MouseRecord, ndx), 36},
        {offsetof(qin::MouseRecord, ndy), 40},    {offsetof(qin::MouseRecord, ndwheel), 44},
        {offsetof(qin::MouseRecord, left), 48},   {offsetof(qin::MouseRecord, right), 52},
        {offsetof(qin::MouseRecord, middle), 56},
    };
    for (const Row& r : rows) EXPECT_EQ(r.offset, r.expected);
    EXPECT_EQ(sizeof(qin::MouseRecord), 60u);
    EXPECT_EQ(sizeof(qin::JoystickAxisInfo), 280u);
}

TEST_F(InputStateTest, StartValues) {
    // Without start() these are the values that the fixture's cleaning put in place, so no screen
    // size is known yet.
    const qin::InputState& s = qin::input_state();
    EXPECT_EQ(s.accel_x, 1.3f);
    EXPECT_EQ(s.accel_y, 1.3f);
    EXPECT_EQ(s.mouse_mode, 5);
    EXPECT_EQ(s.mouse_result, 1);
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.started, 0);
    EXPECT_EQ(s.current_map, nullptr);
}

TEST_F(InputStateTest, InitWithoutADeviceReportsAGenericErrorAndGivesMinusOne) {
    // The fixture has taken the device away and start() is not called, so init finds none to open.
    EXPECT_EQ(qin::init(1), -1);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].kind, 2048u);
    EXPECT_EQ(g_reports[0].source, "qInput\\qin_init");
    EXPECT_EQ(g_reports[0].line, 150);
    EXPECT_EQ(g_reports[0].message, "DIERR_GENERIC");
    EXPECT_EQ(qin::input_state().ready, 0);
}

TEST_F(InputStateTest, InitOpensTheThreeDevicesOnceAndCountsOneUserEach) {
    start();
    const qin::InputState& s = qin::input_state();
    EXPECT_EQ(s.keyboard_flags, 1);
    EXPECT_EQ(s.mouse_flags, 1);
    EXPECT_EQ(s.controller_flags, 1);
    EXPECT_EQ(s.keyboard_users, 1);
    EXPECT_EQ(s.mouse_users, 1);
    EXPECT_EQ(s.controller_users, 1);
    EXPECT_EQ(s.ready, 1);
    EXPECT_EQ(device.modes[platform::kKeyboard], 10u);
    EXPECT_EQ(device.modes[platform::kMouse], 5u);
    // The mouse took the host's screen and centred the pointer.
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.mouse.x, 320);
    EXPECT_EQ(s.mouse.y, 240);

    // A second init answers 1 and changes nothing: the call list that start() emptied stays empty
    // and the mouse still has one user.
    EXPECT_EQ(qin::init(7), 1);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(s.started, 1);
    EXPECT_EQ(s.mouse_users, 1);
    EXPECT_TRUE(g_reports.empty());

    // Closing works alike: 0 from the call that shuts the module down, 1 when it is no longer
    // started.
    EXPECT_EQ(qin::shutdown(), 0);
    EXPECT_EQ(qin::shutdown(), 1);
}

TEST_F(InputStateTest, AMissingJoystickCountsItsUsersOnlyWithTheFixesSwitch) {
    for (const bool fixes : {true, false}) {
        SCOPED_TRACE(fixes);
        clean();
        // Has to come after clean(), which sets the switch to 1, and before start(), which already
        // counts the first missing user.
        korv3::switches().fixes = fixes ? 1 : 0;
        device.can_create[platform::kJoystick] = false;
        start();
        const qin::InputState& s = qin::input_state();
        EXPECT_EQ(s.controller_flags, 0);
        EXPECT_EQ(s.controller_users, 0);
        EXPECT_EQ(s.controller_missing_users, fixes ? 1 : 0);
        qin::controller_acquire();
        EXPECT_EQ(s.controller_missing_users, fixes ? 2 : 0);
        device.can_create[platform::kJoystick] = true;
    }
}

TEST_F(InputStateTest, ALateJoystickInheritsTheMissingUsersAndArrivesOnce) {
    device.can_create[platform::kJoystick] = false;
    start();
    qin::controller_acquire();
    qin::InputState& s = qin::input_state();
    ASSERT_EQ(s.controller_missing_users, 2);
    EXPECT_EQ(qin::controller_arrived(), 0);

    device.can_create[platform::kJoystick] = true;
    device.plugged = true;
    // Lets a joystick read in the coming poll succeed; an empty queue would answer with an error.
    device.joys.push_back({});
    qin::poll(false);
    EXPECT_EQ(s.controller_flags, 1);
    // The two users who asked while no joystick was there move over together: the missing count
    // goes from 2 to 0 and the user count from 0 to 2.
    EXPECT_EQ(s.controller_users, 2);
    EXPECT_EQ(s.controller_missing_users, 0);
    // Asking clears the arrival, so the second call answers 0.
    EXPECT_EQ(qin::controller_arrived(), 1);
    EXPECT_EQ(qin::controller_arrived(), 0);

    // Without the fixes switch a plugged-in joystick waits for the next start.
    clean();
    korv3::switches().fixes = 0;
    device.can_create[platform::kJoystick] = false;
    start();
    device.can_create[platform::kJoystick] = true;
    device.plugged = true;
    qin::poll(false);
    EXPECT_EQ(qin::input_state().controller_flags, 0);
    EXPECT_EQ(qin::controller_arrived(), 0);
}

TEST_F(InputStateTest, SuspendedDevicesAreSkippedThenResetOnResume) {
    start();
    qin::InputState& s = qin::input_state();
    // In these flags 1 marks an open device and 2 a suspended one, so all three now hold 3 and the
    // poll passes them by.
    s.keyboard_flags |= 2;
    s.mouse_flags |= 2;
    s.controller_flags |= 2;
    device.mice.push_back({0, {5, 0, 0, {0x80, 0, 0, 0}}});
    qin::poll(false);
    EXPECT_EQ(device.mice.size(), 1u);  // not read
    qin::resume();
    EXPECT_EQ(s.keyboard_flags, 1);
    EXPECT_EQ(s.mouse_flags, 1);
    EXPECT_EQ(s.controller_flags, 1);
    device.joys.push_back({});
    qin::poll(false);
    EXPECT_TRUE(device.mice.empty());
    // The button was down in the first reading taken after the resume, so it counts as newly
    // pressed, state 1.
    EXPECT_EQ(s.mouse.left, 1);
}

TEST_F(InputStateTest, ErrorNamesFollowTheTable) {
    struct Row {
        std::uint32_t code;
        const char* name;
    };
    // The last two rows are codes the table does not know, one of them right next to a known code,
    // and take the fallback text.
    const Row rows[] = {
        {0x80004001u, "DIERR_UNSUPPORTED"},
        {0x80004002u, "DIERR_NOINTERFACE"},
        {0x80004005u, "DIERR_GENERIC"},
        {0x80040110u, "DIERR_NOAGGREGATION"},
        {0x80040154u, "DIERR_DEVICENOTREG"},
        {0x80070002u, "DIERR_OBJECTNOTFOUND"},
        {0x80070005u, "DIERR_READONLY"},
        {0x8007000Cu, "DIERR_NOTACQUIRED"},
        {0x8007000Eu, "DIERR_OUTOFMEMORY"},
        {0x80070015u, "DIERR_NOTINITIALIZED"},
        {0x8007001Eu, "DIERR_INPUTLOST"},
        {0x80070057u, "DIERR_INVALIDPARAM"},
        {0x80070077u, "DIERR_BADDRIVERVER"},
        {0x800700AAu, "DIERR_ACQUIRED"},
        {0x8007047Eu, "DIERR_OLDDIRECTINPUTVERSION"},
        {0x80070481u, "DIERR_BETADIRECTINPUTVERSION"},
        {0x800704DFu, "DIERR_ALREADYINITIALIZED"},
        {1u, "Unknown Error"},
        {0x80070003u, "Unknown Error"},
    };
    for (const Row& r : rows) {
        g_reports.clear();
        EXPECT_EQ(qin::report_error(static_cast<std::int32_t>(r.code), "src", 77), 0);
        ASSERT_EQ(g_reports.size(), 1u);
        EXPECT_EQ(g_reports[0].kind, 2048u);
        EXPECT_EQ(g_reports[0].source, "src");
        EXPECT_EQ(g_reports[0].line, 77);
        EXPECT_EQ(g_reports[0].message, r.name) << std::hex << r.code;
    }
    // Code 0 means success: nothing is reported and the answer is 1 instead of 0.
    g_reports.clear();
    EXPECT_EQ(qin::report_error(0, "src", 1), 1);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(InputStateTest, ScreenSizeTakesWholeHalves) {
    qin::set_screen_size(641, 481);
    const qin::InputState& s = qin::input_state();
    // 641 / 2 and 481 / 2 drop the half, and the scales are built from these whole numbers, not
    // from 320.5 and 240.5.
    EXPECT_EQ(s.centre_x, 320);
    EXPECT_EQ(s.centre_y, 240);
    EXPECT_EQ(s.scale_x, 1.0f / 320.0f);
    EXPECT_EQ(s.scale_y, 1.0f / 240.0f);
    // The wheel is normalised like an axis whose centre is 500: 1 / 500 = 0.002.
    EXPECT_EQ(s.wheel_scale, 0.002f);
    EXPECT_EQ(s.wheel_centre, 500);
    // A screen of no size scales by 0 rather than by infinity.
    qin::set_screen_size(1, 0);
    EXPECT_EQ(s.scale_x, 0.0f);
    EXPECT_EQ(s.scale_y, 0.0f);
    qin::set_pointer_pixels(10, 10);
    EXPECT_FALSE(std::isnan(s.mouse.nx));
}

TEST_F(InputStateTest, NormalisedPlacementWarpsAndTheNextReadingClamps) {
    start();
    host.warps.clear();
    qin::set_pointer_normalised(1.0f, 1.0f);
    // m refers to the module's live record, so the checks below see later changes without fetching
    // it again.
    const qin::MouseRecord& m = qin::button_state();
    // 320 + 1.0 * 320 = 640 lies one pixel past the last column, 639. Placing the pointer allows
    // that; the next reading, even one without motion, pulls it back, and nx drops to 319 / 320.
    EXPECT_EQ(m.x, 640);
    EXPECT_EQ(m.y, 480);
    EXPECT_EQ(m.nx, 1.0f);
    ASSERT_EQ(host.warps.size(), 1u);
    EXPECT_EQ(host.warps[0], std::make_pair(1280, 960));  // the host's window pixels
    read_mouse(0, 0);
    EXPECT_EQ(m.x, 639);
    EXPECT_EQ(m.y, 479);
    EXPECT_NE(m.nx, 1.0f);

    // -7 is cut to -1 first, which gives x = 320 - 320 = 0. For y, 240 + 0.5 * 240 = 360.
    qin::set_pointer_normalised(-7.0f, 0.5f);
    EXPECT_EQ(m.nx, -1.0f);
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.y, 360);

    // Window pixels map to game pixels; nothing is warped.
    host.warps.clear();
    // The host halves 400, 240 to 200, 120, and the normalised place follows: (200 - 320) / 320 =
    // -0.375 and (120 - 240) / 240 = -0.5.
    qin::set_pointer_pixels(400, 240);
    EXPECT_EQ(m.x, 200);
    EXPECT_EQ(m.y, 120);
    EXPECT_EQ(m.nx, -0.375f);
    EXPECT_EQ(m.ny, -0.5f);
    EXPECT_TRUE(host.warps.empty());
}

TEST_F(InputStateTest, AccelerationCarriesTheFractionOnlyWithTheFixesSwitch) {
    struct Row {
        bool fixes;
        std::vector<std::int32_t> readings;
        std::vector<std::int32_t> moves;
    };
    // A reading of 3 times 1.3 is 3.9, which moves 3. With the switch on, the remaining 0.9 joins
    // the next 3.9 to make 4.8, which moves 4; without it both readings move 3. Negative motion is
    // cut towards zero too, so -3.9 moves -3 and carries -0.9.
    const Row rows[] = {
        {true, {3, 3}, {3, 4}},
        {false, {3, 3}, {3, 3}},
        {true, {3, 3, 3, 3}, {3, 4, 4, 4}},  // 3.9, 4.8, 4.7, 4.6
        {true, {-3, -3}, {-3, -4}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.readings) + (r.fixes ? " fixes" : ""));
        // Starting afresh for each row keeps a fraction left by one row from leaking into the
        // next.
        clean();
        korv3::switches().fixes = r.fixes ? 1 : 0;
        start();
        for (std::size_t i = 0; i < r.readings.size(); ++i) {
            read_mouse(r.readings[i], 0);
            EXPECT_EQ(qin::button_state().dx, r.moves[i]) << i;
        }
    }
}

TEST_F(InputStateTest, WheelNormalisedFromMinusOneAndButtonStatesAcrossReadings) {
    start();
    const qin::MouseRecord& m = qin::button_state();
    read_mouse(0, 0);
    // (0 - 500) * 0.002 = -1. Wheel turns add up, so 120 + 380 = 500 reaches the centre and reads
    // 0 below.
    EXPECT_EQ(m.nwheel, -1.0f);
    read_mouse(0, 0, 120);
    EXPECT_EQ(m.wheel, 120);
    EXPECT_EQ(m.dwheel, 120);
    EXPECT_FLOAT_EQ(m.ndwheel, 0.24f);
    read_mouse(0, 0, 380);
    EXPECT_EQ(m.nwheel, 0.0f);

    // Left pressed, held, released, then up; right and middle alongside.
    const std::uint8_t left[] = {0x80, 0x80, 0, 0};
    // A mouse release reads 4 alone, whereas the release of a held key in the keyboard states
    // reads 6.
    const std::int32_t expected[] = {1, 2, 4, 0};
    for (int i = 0; i < 4; ++i) {
        read_mouse(0, 0, 0, left[i], 0, left[i]);
        EXPECT_EQ(m.left, expected[i]) << i;
        EXPECT_EQ(m.middle, expected[i]) << i;
        EXPECT_EQ(m.right, 0);
        EXPECT_EQ(qin::mouse_button(1), expected[i]);
    }
    // The buttons are numbered 1 left, 2 right and 3 middle; a number beyond them answers 0.
    EXPECT_EQ(qin::mouse_button(4), 0);
}

TEST_F(InputStateTest, FailedReadingsAreKeptForTheRecordCopy) {
    start();
    device.mice.push_back({platform::kInputLost, {}});
    device.calls.clear();
    qin::mouse_poll(false);
    EXPECT_EQ(qin::input_state().mouse_result, platform::kInputLost);
    // A lost reading leads to one attempt to acquire the mouse, kind 1, again.
    EXPECT_EQ(device.calls, std::vector<std::string>{"acquire 1"});
    qin::MouseRecord copy;
    copy.x = -9;
    // The answer is the result of the last reading, not of the copying, so the record is filled in
    // although an error comes back. With null the result is all the caller gets.
    EXPECT_EQ(qin::mouse_record_copy(&copy), platform::kInputLost);
    EXPECT_EQ(copy.x, 320);
    EXPECT_EQ(qin::mouse_record_copy(nullptr), platform::kInputLost);

    // A mouse that cannot be acquired still opens; its readings fail until acquiring works.
    clean();
    device.acquire_result[platform::kMouse] = platform::kInputNotAcquired;
    start();
    EXPECT_EQ(qin::input_state().mouse_flags, 1);
    device.mice.push_back({0, {4, 0, 0, {}}});
    // Acquiring fails before the device is read, so the queued reading stays where it is. Once
    // acquiring works the next call takes it, and 4 * 1.3 = 5.2 moves 5.
    EXPECT_EQ(qin::mouse_read(false), platform::kInputLost);
    device.acquire_result[platform::kMouse] = 0;
    EXPECT_EQ(qin::mouse_read(false), 0);
    EXPECT_EQ(qin::button_state().dx, 5);
}

TEST_F(InputStateTest, PreciseMouseKeepsTheSubPixelPlace) {
    korv3::switches().precise_mouse = 1;
    start();
    // A factor of 1 leaves the raw motion unscaled, and the raw values chosen here are exact in
    // binary, so the fractions can be compared for equality.
    qin::set_mouse_accel(1.0f, 1.0f);
    device.raw_ok = true;
    device.raw_x = 1.5f;
    device.raw_y = -0.25f;
    read_mouse(1, 0);
    const qin::InputState& s = qin::input_state();
    // The place is split, not the motion: 320 + 1.5 = 321.5 gives 321 and 0.5, while 240 - 0.25 =
    // 239.75 gives 239 and 0.75. The fraction is thus positive even after a move to a lower
    // coordinate.
    EXPECT_EQ(s.mouse.x, 321);
    EXPECT_EQ(s.mouse.y, 239);
    EXPECT_EQ(s.fraction_x, 0.5f);
    EXPECT_EQ(s.fraction_y, 0.75f);
    EXPECT_FLOAT_EQ(s.mouse.nx, 1.5f / 320.0f);
    EXPECT_FLOAT_EQ(s.mouse.ndx, 1.5f / 320.0f);
    device.raw_x = 0.625f;
    device.raw_y = 0.0f;
    read_mouse(1, 0);
    // The kept half pixel counts: 321.5 + 0.625 = 322.125.
    EXPECT_EQ(s.mouse.x, 322);
    EXPECT_EQ(s.fraction_x, 0.125f);

    // Without the fixes switch the precise mouse is off whatever its switch says.
    korv3::switches().fixes = 0;
    // The whole count of 1 is used now in place of the raw motion, so x goes from 322 to 323 and
    // the remaining 0.125 is dropped.
    read_mouse(1, 0);
    EXPECT_EQ(s.raw_valid, 0);
    EXPECT_EQ(s.mouse.x, 323);
    EXPECT_EQ(s.fraction_x, 0.0f);
}

TEST_F(InputStateTest, PeekShowsTheNextReadingWithoutTakingIt) {
    start();
    qin::set_mouse_accel(1.5f, 1.5f);
    qin::MouseRecord out;
    EXPECT_FALSE(qin::mouse_peek(out));  // the look-ahead fails
    device.peek_ok = true;
    device.peek_whole_x = 3;
    device.peek_whole_y = -300;
    ASSERT_TRUE(qin::mouse_peek(out));
    // 3 * 1.5 = 4.5 moves 4, to 324. -300 * 1.5 = -450 would put y at -210, so the place stops at
    // 0 while dy keeps the full motion.
    EXPECT_EQ(out.x, 324);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.dx, 4);
    EXPECT_EQ(out.dy, -450);
    EXPECT_FLOAT_EQ(out.nx, 4.0f / 320.0f);
    // The look-ahead worked on a copy: the pointer is still at the centre and the left-over 0.5
    // was not carried.
    EXPECT_EQ(qin::button_state().x, 320);
    EXPECT_EQ(qin::input_state().carry_x, 0.0f);
}

TEST_F(InputStateTest, ResetForgetsButtonsAndMotionButNotTheWheel) {
    start();
    read_mouse(2, 2, 120, 0x80);
    const qin::MouseRecord& m = qin::button_state();
    ASSERT_EQ(m.wheel, 120);
    qin::mouse_reset();
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.left, 0);
    // The last wheel turn is not counted a second time.
    EXPECT_EQ(m.wheel, 120);
    // The reset made the held left button the reading before as well.
    EXPECT_EQ(qin::mouse_wait_button(false), 1);
    // Two readings are needed, because the wait answers with a mouse button that is down in two
    // readings running.
    read_mouse(0, 0, 0, 0, 0x80);
    read_mouse(0, 0, 0, 0, 0x80);
    EXPECT_EQ(qin::mouse_wait_button(false), 2);
}

TEST_F(InputStateTest, JoystickOpensItsNamedAxesOnly) {
    // Object numbers rise by 4 from axis to axis, so 0, 4 and 12 are axes 0, 1 and 3, and axis 2
    // has no name. All of this is set before start(), which opens the joystick.
    device.axis_names = {{0, "X Axis"}, {4, "Y Axis"}, {12, "X Rotation"}};
    device.set_range_result = platform::kInputObjectNotFound;
    device.caps_flags = 0x100 | 0x400;
    device.caps_axes = 0x1B;
    start();
    const qin::InputState& s = qin::input_state();
    // The state keeps the flag bit itself rather than 1, so each of these fields is either its bit
    // or 0.
    EXPECT_EQ(s.force_capable, 0x100);
    EXPECT_EQ(s.force_attack, 0);
    EXPECT_EQ(s.force_fade, 0x400);
    EXPECT_EQ(s.axis_mask, 0x1B);
    EXPECT_EQ(device.modes[platform::kJoystick], 5u);
    EXPECT_STREQ(s.axes[0].name, "X Axis");
    EXPECT_STREQ(s.axes[2].name, "");
    // The ranges that could not be set were read back.
    EXPECT_EQ(s.axes[0].min, -500);
    EXPECT_EQ(s.axes[0].max, 700);
    // The centre is (-500 + 700) / 2 = 100 and the scale 2 / (700 + 500), which maps the range
    // onto -1 to 1. Axis 2 has no name, so nothing was read back for it and it keeps -1000 and
    // 0.001.
    EXPECT_EQ(s.axes[0].centre, 100.0f);
    EXPECT_EQ(s.axes[0].scale, 2.0f / 1200.0f);
    EXPECT_EQ(s.axes[2].min, -1000);
    EXPECT_EQ(s.axes[2].scale, 0.001f);
    EXPECT_EQ(device.dead_zones, (std::map<std::uint32_t, std::uint32_t>{{0, 1000}, {4, 1000}, {12, 2500}}));

    // Rx has a name, Ry and Rz none: they read 0 whatever the device says.
    ScriptedInput::JoyReading r;
    r.state.rx = 11;
    r.state.ry = 22;
    r.state.rz = 33;
    r.state.buttons[0] = 0x80;
    device.joys.push_back(r);
    const platform::JoystickState* now = qin::controller_poll(false);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->rx, 11);
    EXPECT_EQ(now->ry, 0);
    EXPECT_EQ(now->rz, 0);
    // Joystick buttons are numbered from 1, so button 1 is buttons[0].
    EXPECT_EQ(qin::joystick_button(1), 1);
    EXPECT_EQ(qin::joystick_wait_button(false), 1);
}

TEST_F(InputStateTest, JoystickWithoutForceUsesMode9AndLostReadingsReacquire) {
    start();
    // caps_flags is 0 here, so no force bit is set and the joystick gets mode 9 where the
    // force-capable one got 5.
    EXPECT_EQ(device.modes[platform::kJoystick], 9u);
    device.joys.push_back({platform::kInputLost, {}});
    device.calls.clear();
    // A failed reading gives null, so callers have to check the pointer before using the state.
    EXPECT_EQ(qin::controller_poll(false), nullptr);
    EXPECT_EQ(device.calls, std::vector<std::string>{"acquire 2"});
}

TEST_F(InputStateTest, JoystickResetClearsButtonsAndCentresThePovs) {
    for (const bool fixes : {true, false}) {
        SCOPED_TRACE(fixes);
        clean();
        korv3::switches().fixes = fixes ? 1 : 0;
        start();
        qin::InputState& s = qin::input_state();
        // Marks all buttons as down in both the current and the previous reading, so whatever the
        // reset leaves alone stays visible.
        std::memset(s.joy_now.buttons, 0x80, sizeof s.joy_now.buttons);
        std::memset(s.joy_before.buttons, 0x80, sizeof s.joy_before.buttons);
        s.joy_now.pov[2] = 9000;
        qin::controller_reset();
        EXPECT_EQ(s.joy_now.buttons[9], 0);
        EXPECT_EQ(s.joy_before.buttons[9], 0);
        // The switch decides how far the clearing reaches: through the last index, 127, with it,
        // and through the first ten without it, so index 10 is the first to stay down.
        EXPECT_EQ(s.joy_now.buttons[10], fixes ? 0 : 0x80);
        EXPECT_EQ(s.joy_before.buttons[127], fixes ? 0 : 0x80);
        for (int i = 0; i < 4; ++i) {
            // 0xFFFF is a pov at rest. All four are set in both readings, including the one moved
            // to 9000 above.
            EXPECT_EQ(s.joy_now.pov[i], 0xFFFFu);
            EXPECT_EQ(s.joy_before.pov[i], 0xFFFFu);
        }
    }
}

TEST_F(InputStateTest, WaitingForAButtonEndsWhenOneIsPressedOrThereIsNoDevice) {
    // Without a device nothing could ever be pressed: the waits answer 0.
    EXPECT_EQ(qin::mouse_wait_button(true), 0);
    EXPECT_EQ(qin::joystick_wait_button(true), 0);

    start();
    device.mice.push_back({0, {}});
    device.mice.push_back({0, {0, 0, 0, {0, 0, 0x80, 0}}});
    device.mice.push_back({0, {0, 0, 0, {0, 0, 0x80, 0}}});
    // The first reading has nothing down and the second has the middle button down once; the
    // answer 3 comes with the third, when it is down for the second time running.
    EXPECT_EQ(qin::mouse_wait_button(true), 3);
    EXPECT_TRUE(device.mice.empty());

    ScriptedInput::JoyReading none;
    ScriptedInput::JoyReading fifth;
    fifth.state.buttons[4] = 0x80;
    device.joys = {none, none, fifth};
    // For the joystick a single reading with the button down is enough. buttons[4] is answered as
    // 5, counting from 1.
    EXPECT_EQ(qin::joystick_wait_button(true), 5);
    EXPECT_TRUE(device.joys.empty());
}

TEST_F(InputStateTest, UserCountsNeverGoBelowZero) {
    start();
    // start() has already counted one user, so this one makes 2. Releases beyond the last user
    // stay at 0; a negative count would make the next acquire come out too low.
    EXPECT_EQ(qin::mouse_acquire(), 2);
    EXPECT_EQ(qin::mouse_release(), 1);
    EXPECT_EQ(qin::mouse_release(), 0);
    EXPECT_EQ(qin::mouse_release(), 0);
    EXPECT_EQ(qin::controller_release(), 0);
    EXPECT_EQ(qin::controller_release(), 0);
    // The answer is the mode being replaced: the starting 5 here, then the 9 just set.
    EXPECT_EQ(qin::set_mouse_mode(9), 5);
    EXPECT_EQ(qin::set_mouse_mode(5), 9);
}

}  // namespace
