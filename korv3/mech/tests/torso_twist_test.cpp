// The torso's twist under rate and position control, its aim, the spring's
// sub-steps, the arc clamps and the arms' mirrored limits.

#include <gtest/gtest.h>

#include <cmath>

#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_parts.h"
#include "upgrades/switches/switches.h"

namespace {

constexpr float kStep = 1.0f / 30.0f;
int g_sound;
int g_started = 0;
int g_stopped = 0;

class TorsoTwist : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::switches() = korv3::Switches{};
        g_started = g_stopped = 0;
        korv3::torso_sound_calls().start = [](korv3::VehicleRecord*, std::int32_t sound,
                                              float volume) -> void* {
            EXPECT_EQ(sound, 4);
            EXPECT_FLOAT_EQ(volume, 0.6f);
            ++g_started;
            return &g_sound;
        };
        korv3::torso_sound_calls().stop = [](korv3::VehicleRecord*, void*) { ++g_stopped; };
        torso.twist_mode = 1;
    }
    void TearDown() override { korv3::torso_sound_calls() = korv3::TorsoSoundCalls{}; }
    korv3::Torso torso;
};

TEST_F(TorsoTwist, ARateHeldAtTheLimitStopsTheMotor) {
    torso.set_twist_inputs(1.0f, 0.0f);
    torso.twist_step(kStep);
    EXPECT_EQ(g_started, 1) << "the motor runs while the twist moves";
    EXPECT_NEAR(torso.yaw, kStep, 1e-6f);
    for (int i = 0; i < 200; ++i) torso.twist_step(kStep);
    EXPECT_FLOAT_EQ(torso.yaw, torso.yaw_limit);
    EXPECT_TRUE(torso.at_limit);
    EXPECT_EQ(g_stopped, 1) << "the limit counts as reached";
    EXPECT_EQ(torso.motor_sound, nullptr);
}

TEST_F(TorsoTwist, PositionControlWithAndWithoutTheSmallFixes) {
    for (std::uint8_t fixes : {0, 1}) {
        korv3::switches().small_fixes = fixes;
        korv3::Torso t;
        t.twist_mode = 1;
        t.position_control = 1;
        t.set_twist_inputs(1.5f, 0.0f);
        for (int i = 0; i < 600; ++i) t.twist_step(kStep);
        EXPECT_NEAR(t.yaw, (fixes != 0 ? 1.0f : 1.5f) * t.yaw_limit, 1e-4f) << int(fixes);
    }
}

TEST_F(TorsoTwist, TheSpringRunsInSubStepsOfAFifteenth) {
    torso.twist_mode = 2;
    torso.spring_rate = 3.0f;
    torso.spring_damping = 0.5f;
    torso.spring_velocity[0] = 1.0f;
    torso.twist_step(0.2f);
    // Three sub-steps: 1/15, 1/15 and the remainder.
    float angle = 0.0f, velocity = 1.0f, left = 0.2f;
    int steps = 0;
    while (left > 0.0f) {
        const float e = std::min(left, 1.0f / 15.0f);
        left -= e;
        angle += e * velocity;
        velocity += angle * (-9.0f * e);
        velocity *= 1.0f - e * 0.5f;
        ++steps;
    }
    EXPECT_EQ(steps, 3);
    EXPECT_FLOAT_EQ(torso.spring_angle[0], angle);
    EXPECT_FLOAT_EQ(torso.spring_velocity[0], velocity);
}

TEST_F(TorsoTwist, AimAnglesGiveAnUnnormalisedDirectionWhereClampToArcNormalises) {
    const float s = std::sqrt(0.5f);
    const float beyond[3] = {s, s, 0.0f};  // 90 degrees right and 45 up: pitch clamped
    float aimed[3], pitch, yaw;
    torso.aim_direction[0] = beyond[0];
    torso.aim_direction[1] = beyond[1];
    torso.aim_direction[2] = beyond[2];
    EXPECT_TRUE(torso.aim_angles(aimed, &pitch, &yaw));
    EXPECT_FLOAT_EQ(pitch, torso.pitch_up);
    EXPECT_FLOAT_EQ(aimed[1], std::sin(torso.pitch_up));
    EXPECT_NEAR(aimed[0], std::sin(yaw), 1e-6f) << "no cos(pitch) factor";
    float clamped[3];
    EXPECT_FALSE(torso.clamp_to_arc(beyond, clamped));
    EXPECT_NEAR(clamped[0], std::sin(yaw) * std::cos(torso.pitch_up), 1e-6f);
    EXPECT_NEAR(clamped[0] * clamped[0] + clamped[1] * clamped[1] + clamped[2] * clamped[2], 1.0f, 1e-5f);
    const float ahead[3] = {0.0f, 0.0f, -1.0f};
    EXPECT_TRUE(torso.clamp_to_arc(ahead, clamped));
}

TEST_F(TorsoTwist, TheAimClosesWithEToTheMinusTwoT) {
    torso.twist_mode = 0;
    const float right[3] = {std::sin(0.5f), 0.0f, -std::cos(0.5f)};
    EXPECT_TRUE(torso.aim_at(right, false));
    torso.twist_step(kStep);
    const float k = korv3::fast_exp(-2.0f * kStep);
    EXPECT_NEAR(torso.yaw, -(1.0f - k) * 0.5f, 1e-5f);
    torso.set_twist_inputs(0.3f, 0.0f);
    EXPECT_EQ(torso.aim_flag, 0) << "a twist input ends the aim";
}

TEST_F(TorsoTwist, ArmLimitsAreMirroredForTheRightArm) {
    for (std::int32_t side : {0, 1}) {
        korv3::Arm arm;
        arm.side = side;
        arm.a1_min = -0.5f;
        arm.a1_max = 0.5f;
        arm.a2_inner = 0.1f;
        arm.a2_outer = 0.6f;
        for (float a2 : {-1.0f, 0.0f, 0.3f, 1.0f}) {
            arm.a1 = 2.0f;
            arm.a2 = a2;
            arm.clamp_angles();
            EXPECT_FLOAT_EQ(arm.a1, 0.5f);
            if (side == 0)
                EXPECT_GE(arm.a2, 0.1f) << a2;
            else
                EXPECT_LE(arm.a2, -0.1f) << a2;
        }
    }
}

TEST_F(TorsoTwist, AnArmsKickTwistsTheTorsoWithinItsKickTwist) {
    korv3::Arm arm;
    arm.kick_twist = 0.2f;
    arm.kick_arm(0.7f);
    arm.kick_arm(0.7f);
    EXPECT_FLOAT_EQ(arm.kick, 1.0f);
}

}  // namespace
