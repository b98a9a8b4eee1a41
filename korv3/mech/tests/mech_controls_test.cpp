// The control sources: scripted key commands through entry 0 of the controls
// callbacks, the throttle commands, smoothing, the saturated exponential and
// a step time of 0.

#include "korv3/mech/mech_controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "korv3/engine/call_tables.h"
#include "korv3/mech/vehicle_record.h"
#include "upgrades/switches/switches.h"

namespace {

constexpr float kStep = 1.0f / 30.0f;
std::set<std::int32_t> g_held;

std::uint32_t scripted(std::int32_t code) {
    return g_held.count(code) != 0 ? 1u : 0u;
}

class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::switches() = korv3::Switches{};
        korv3::switches().rate_fixes = 0;
        korv3::controls_callbacks() = korv3::ControlsCallbacks{};
        korv3::controls_callbacks().command_state = &scripted;
        g_held.clear();
        c.vehicle = &v;
    }
    void TearDown() override { korv3::controls_callbacks() = korv3::ControlsCallbacks{}; }
    korv3::VehicleRecord v;
    korv3::PlayerControls c;
};

TEST_F(Controls, TenStepsOfThrottleUpGiveAQuarterThenAutoCentreDecays) {
    g_held = {korv3::kCmdThrottleUp};
    for (int i = 0; i < 10; ++i) c.step(kStep);
    EXPECT_NEAR(c.throttle_target, 0.25f, 1e-6f);
    EXPECT_GT(c.throttle, 0.0f);
    g_held.clear();
    const float before = c.throttle_target;
    c.step(kStep);
    EXPECT_FLOAT_EQ(c.throttle_target, before * korv3::fast_exp(-0.7f * kStep));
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
        {{31}, 0.5f, 0},
        {{36}, 1.0f, 0},
        {{28}, 0.2f, 0},
        {{26, 31}, -0.5f, 1},     // reverse at 0 only flips the flag
        {{33, 26}, -0.7f, 1},     // reverse negates a target
        {{33, 26, 26}, 0.7f, 0},
        {{33, 27}, 0.0f, 0},      // stop
    };
    for (const Case& k : cases) {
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
    v.shutdown_flags[2] = 1;
    c.smooth(kStep);
    for (float value : {c.throttle, c.turn, c.jump, c.throttle_target, c.turn_target, c.jump_target})
        EXPECT_EQ(value, 0.0f);
}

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
    for (float x : {-2.0f, -0.5f, 0.0f, 0.5f}) EXPECT_NEAR(korv3::fast_exp(x), std::exp(x), 0.07f * std::exp(x)) << x;
    // Differs from the old game: arguments far outside the f32 range no
    // longer wrap the integer.
    EXPECT_EQ(korv3::fast_exp(-1e9f), 0.0f);
    EXPECT_TRUE(std::isfinite(korv3::fast_exp(1e9f)));
    EXPECT_GT(korv3::fast_exp(1e9f), 1e30f);
    EXPECT_EQ(korv3::fast_exp(-std::numeric_limits<float>::infinity()), 0.0f);
}

TEST_F(Controls, AStepTimeOfZeroLeavesEveryValueFinite) {
    korv3::switches().rate_fixes = 1;
    g_held = {korv3::kCmdThrottleUp, korv3::kCmdTurnLeft};
    c.throttle_target = 0.5f;
    for (int i = 0; i < 5; ++i) c.step(0.0f);
    for (float value : {c.throttle, c.turn, c.jump, c.throttle_target, c.pitch_rate, c.twist_rate})
        EXPECT_TRUE(std::isfinite(value));
}

TEST_F(Controls, ResetDevicesLoadsTheDefaultsOfTheDevice) {
    korv3::axis_bindings() = korv3::AxisBindings{};
    c.reset_devices(4);
    const korv3::AxisBinding& t = korv3::axis_bindings().axes[0];
    EXPECT_EQ(t.code, 3u);
    EXPECT_FLOAT_EQ(t.scale, -0.5f);
    EXPECT_FLOAT_EQ(t.intercept, 0.5f);
    EXPECT_FLOAT_EQ(t.dead_zone, 0.05f);
    c.reset_devices(1);
    EXPECT_EQ(korv3::axis_bindings().axes[0].code, 0u);
    EXPECT_FLOAT_EQ(korv3::axis_bindings().axes[0].scale, -0.5f) << "the mouse keeps the throttle's scale";
    EXPECT_EQ(korv3::axis_bindings().axes[1].code, 9u);
    korv3::axis_bindings().set_all(0, {1, 1.0f, 0.0f, 0.0f});
    c.reset_devices(4);
    EXPECT_EQ(korv3::axis_bindings().axes[0].code, 1u) << "bindings of the player are kept";
}

}  // namespace
