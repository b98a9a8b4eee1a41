// The camera modes' defaults and the controller's step: a tether behind a
// standing mech settles at its distance, a mode of distance 0 sits at the
// followed point plus its desired position, and a camera under the ground
// rises just above it in every mode but the cockpit.

#include <gtest/gtest.h>

#include <cmath>

#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"

namespace {

constexpr float kDegree = 0.01745329251994f;

int g_vehicle = 0;
korv3::CameraTargetPose g_pose;
float g_ground = -1000.0f;

bool pose_of(void* vehicle, korv3::CameraTargetPose* out) {
    if (vehicle != &g_vehicle) return false;
    *out = g_pose;
    return true;
}

bool ground_at(float, float, float, float* ground) {
    *ground = g_ground;
    return true;
}

class CameraUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        g_pose = korv3::CameraTargetPose{};
        g_pose.position[0] = 10.0f;
        g_pose.position[1] = 2.0f;
        g_pose.position[2] = 20.0f;
        g_ground = -1000.0f;
        korv3::camera_pose_of() = &pose_of;
        korv3::camera_ground_at() = &ground_at;
        modes = korv3::mech_camera_modes(0, 60.0f * kDegree);
        korv3::set_camera_control(&control);
    }
    void TearDown() override {
        korv3::set_camera_control(nullptr);
        korv3::camera_pose_of() = nullptr;
        korv3::camera_ground_at() = nullptr;
    }
    void follow(std::int32_t id) {
        ASSERT_TRUE(control.set_target(&g_vehicle, korv3::CameraModes::find(&modes, id)));
    }
    float distance_from_target() const {
        float sum = 0.0f;
        for (int k = 0; k < 3; ++k)
            sum += (control.position[k] - g_pose.position[k]) * (control.position[k] - g_pose.position[k]);
        return std::sqrt(sum);
    }
    korv3::CameraModes modes;
    korv3::CameraControl control;
};

TEST(CameraModes, TheDefaultsTableByStockIndex) {
    const korv3::CameraModes list = korv3::mech_camera_modes(0, 60.0f * kDegree);
    const std::int32_t order[6] = {0, 1, 2, 3, 5, 4};
    ASSERT_EQ(list.modes.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(list.modes[i].id, order[i]);
    const korv3::CameraMode& tether = list.modes[0];
    EXPECT_EQ(tether.distance, 12.0f);
    const float length = std::sqrt(0.7f * 0.7f + 0.93f * 0.93f);
    EXPECT_FLOAT_EQ(tether.values[1], 0.7f / length);
    EXPECT_FLOAT_EQ(tether.values[2], 0.93f / length);
    // The look limits: 89, -89, -15 and 45 degrees.
    EXPECT_FLOAT_EQ(tether.look_limits[0], 89 * kDegree);
    EXPECT_FLOAT_EQ(tether.look_limits[1], -89 * kDegree);
    EXPECT_FLOAT_EQ(tether.look_limits[2], -15 * kDegree);
    EXPECT_FLOAT_EQ(tether.look_limits[3], 45 * kDegree);
    // The area mode's height is tan(30 degrees) for a 60-degree view.
    EXPECT_NEAR(list.modes[4].values[1], std::tan(30 * kDegree), 1e-6f);
    EXPECT_EQ(list.modes[1].kind, korv3::CameraKind::kCockpit);
    struct Height {
        std::int32_t index;
        float h;
    };
    for (const Height& c :
         {Height{0, 0.7f}, Height{11, 0.42f}, Height{18, 0.63f}, Height{19, 0.5f}, Height{-1, 0.5f}})
        EXPECT_EQ(korv3::mech_camera_height(c.index), c.h) << c.index;
}

TEST_F(CameraUpdate, TheTetherOfAStandingMechSettlesAtItsDistanceAtLeast) {
    follow(korv3::kCameraTether);
    for (int i = 0; i < 60; ++i) control.update(1.0f / 30.0f);
    const float d = distance_from_target();
    EXPECT_GE(d, 0.9f * 12.0f);
    EXPECT_NEAR(d, 12.0f, 0.01f);
    // Behind and above the mech's point.
    EXPECT_GT(control.position[1], g_pose.position[1]);
}

TEST_F(CameraUpdate, AModeOfDistanceZeroSitsAtThePointPlusItsDesiredPosition) {
    modes.modes[1].kind = korv3::CameraKind::kMech;  // the cockpit's offsets, without its ground rule
    modes.modes[1].near_values[1] = 0.0f;
    follow(korv3::kCameraAttach);
    korv3::CameraMode& attach = *korv3::CameraModes::find(&modes, korv3::kCameraAttach);
    attach.distance = 0.0f;
    control.update(1.0f / 30.0f);
    // The mech mode's least distance is 0.9 x 0 = 0: the point plus (0, 2, 0).
    EXPECT_FLOAT_EQ(control.position[0], 10.0f);
    EXPECT_FLOAT_EQ(control.position[1], 4.0f);
    EXPECT_FLOAT_EQ(control.position[2], 20.0f);
}

TEST_F(CameraUpdate, ACameraBelowTheGroundRisesAboveItButInTheCockpit) {
    g_ground = 50.0f;
    struct Case {
        std::int32_t id;
        bool raised;
    };
    for (const Case& c : {Case{korv3::kCameraTether, true}, Case{korv3::kCameraGodseye, false},
                          Case{korv3::kCameraAttach, false}}) {
        SCOPED_TRACE(c.id);
        control = korv3::CameraControl{};
        follow(c.id);
        // The god's-eye view stands 150 above the point, well over the ground.
        control.update(1.0f / 30.0f);
        if (c.raised) {
            EXPECT_FLOAT_EQ(control.position[1], 50.5f);
        } else {
            EXPECT_NE(control.position[1], 50.5f);
        }
    }
}

TEST_F(CameraUpdate, NoPoseOrNoModeLeavesTheCamera) {
    control.update(1.0f / 30.0f);
    EXPECT_EQ(control.position[1], 0.0f);
    follow(korv3::kCameraTether);
    korv3::camera_pose_of() = nullptr;
    korv3::camera_update(1.0f / 30.0f);
    EXPECT_EQ(control.position[1], 0.0f);
}

}  // namespace
