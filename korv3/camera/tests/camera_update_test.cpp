// The camera modes' defaults and the controller's step: a tether behind a
// standing mech settles at its distance, a mode of distance 0 sits at the
// followed point plus its desired position, and a camera under the ground
// rises just above it in every mode but the cockpit.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

// ---- Walls and cover over a stub world: a wall across z at `g_wall_z`
// (for x from `g_wall_x0` on) and a roof at `g_roof_y` above every point.
namespace {

float g_wall_z = 1000.0f;
float g_wall_x0 = -1000.0f;
float g_roof_y = 1000.0f;
void* g_left_out = nullptr;

bool segment_hit(void* vehicle, const float* from, const float* to, float* hit) {
    g_left_out = vehicle;
    float best = 2.0f;
    const float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    if (d[2] != 0.0f) {
        const float t = (g_wall_z - from[2]) / d[2];
        if (t >= 0.0f && t <= 1.0f && from[0] + t * d[0] >= g_wall_x0) best = t;
    }
    if (d[1] != 0.0f) {
        const float t = (g_roof_y - from[1]) / d[1];
        if (t >= 0.0f && t <= 1.0f && t < best) best = t;
    }
    if (best > 1.0f) return false;
    for (int k = 0; k < 3; ++k) hit[k] = from[k] + best * d[k];
    return true;
}

std::vector<bool> g_told;
void covered(bool on) {
    g_told.push_back(on);
}

class CameraWalls : public CameraUpdate {
protected:
    void SetUp() override {
        CameraUpdate::SetUp();
        g_wall_z = 1000.0f;
        g_wall_x0 = -1000.0f;
        g_roof_y = 1000.0f;
        g_told.clear();
        korv3::camera_segment_hit() = &segment_hit;
        korv3::camera_covered_call() = &covered;
    }
    void TearDown() override {
        korv3::camera_segment_hit() = nullptr;
        korv3::camera_covered_call() = nullptr;
        CameraUpdate::TearDown();
    }
    void settle(std::int32_t id) {
        follow(id);
        control.snap();
        for (int i = 0; i < 90; ++i) control.update(1.0f / 30.0f);
    }
};

}  // namespace

// A wall between the mech and its chase camera brings the camera in front of
// it, by the desired position's unit step, in the modes that probe; the
// cockpit and the view from above stay where their mode puts them.
TEST_F(CameraWalls, AWallBehindTheMechBringsTheChaseCamerasInFrontOfIt) {
    // With no wall the tether sits 12 units behind (+z) the mech at z = 20.
    settle(korv3::kCameraTether);
    const float free_z = control.position[2];
    ASSERT_GT(free_z, 28.0f);
    const struct {
        std::int32_t id;
        bool pushed;
    } cases[] = {{korv3::kCameraTether, true},
                 {korv3::kCameraMorvane, true},
                 {korv3::kCameraGodseye, false},
                 {korv3::kCameraAttach, false}};
    for (const auto& c : cases) {
        g_wall_z = 1000.0f;
        settle(c.id);
        const float unwalled = control.position[2];
        g_wall_z = 25.0f;
        for (int i = 0; i < 3; ++i) control.update(1.0f / 30.0f);
        if (c.pushed) {
            EXPECT_LT(control.position[2], 25.0f) << c.id;
            EXPECT_GT(control.position[2], 23.0f) << c.id << ": one unit step short of the wall";
            EXPECT_EQ(g_left_out, &g_vehicle) << "the followed vehicle is left out of the test";
        } else {
            EXPECT_FLOAT_EQ(control.position[2], unwalled) << c.id;
        }
    }
}

// A wall beside the camera (along its line of sight) keeps it 2 units away.
TEST_F(CameraWalls, AWallAtTheSideKeepsTheCameraTwoUnitsOff) {
    settle(korv3::kCameraTether);
    const float x = control.position[0];
    // A wall along z through x + 1, on the camera's right: the stub's wall is
    // across z, so the test's own segments find it only sideways.
    g_wall_z = 1000.0f;
    korv3::camera_segment_hit() = [](void*, const float* from, const float* to, float* hit) {
        const float wx = 11.0f;
        if ((from[0] - wx) * (to[0] - wx) > 0.0f || from[0] == to[0]) return false;
        const float t = (wx - from[0]) / (to[0] - from[0]);
        for (int k = 0; k < 3; ++k) hit[k] = from[k] + t * (to[k] - from[k]);
        return true;
    };
    ASSERT_NEAR(x, 10.0f, 1e-3f);
    control.update(1.0f / 30.0f);
    EXPECT_NEAR(control.position[0], 9.0f, 1e-3f) << "2 units off the wall at x = 11";
}

// The sky hears of cover only when it changes: a roof above the camera, then
// none, then none again.
TEST_F(CameraWalls, TheSkyIsToldOfCoverOnlyWhenItChanges) {
    g_roof_y = 50.0f;
    settle(korv3::kCameraTether);
    EXPECT_EQ(g_told, std::vector<bool>{true});
    g_roof_y = 1000.0f;
    control.update(1.0f / 30.0f);
    control.update(1.0f / 30.0f);
    EXPECT_EQ(g_told, (std::vector<bool>{true, false}));
    korv3::camera_covered_call() = nullptr;
    g_roof_y = 50.0f;
    control.update(1.0f / 30.0f);
    EXPECT_EQ(g_told, (std::vector<bool>{true, false})) << "a world without a sky effect is told nothing";
}
