#include "korv3/ai/lane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/tests/recording_brain_hooks.h"

namespace {

using namespace korv3::ai;

constexpr EntityHandle kSelf = 0x100001;
constexpr EntityHandle kObstacle = 0x100002;

class Hooks : public kv3test::RecordingBrainHooks {
public:
    std::map<EntityHandle, std::pair<float, float>> headings;
    void ground_position(EntityHandle h, float* x, float* z) override {
        *x = headings[h].first;
        *z = headings[h].second;
    }
};

class LaneTest : public testing::Test {
protected:
    Hooks hooks;
    Lane lane;
    Contact obstacle{};

    void SetUp() override { set_brain_hooks(&hooks); }
    void TearDown() override { set_brain_hooks(nullptr); }

    void place(EntityHandle h, float x, float z) {
        hooks.entity(h).position[0] = x;
        hooks.entity(h).position[1] = 0.0f;
        hooks.entity(h).position[2] = z;
    }
    // A lane from (0, 0, 100) to the origin: along(P) is P.z, lateral(P) P.x.
    void start_north_lane() {
        place(kSelf, 0.0f, 100.0f);
        const float from[3] = {0.0f, 0.0f, 100.0f};
        const float to[3] = {0.0f, 0.0f, 0.0f};
        lane.start(from, to, 10.0f, kSelf);
    }
};

TEST_F(LaneTest, AZeroLengthLaneHasNoDirectionAndItsCarrotAtTheDestination) {
    place(kSelf, 5.0f, 5.0f);
    const float at[3] = {5.0f, 2.0f, 5.0f};
    lane.start(at, at, 10.0f, kSelf);
    EXPECT_EQ(lane.direction[0], 0.0f);
    EXPECT_EQ(lane.direction[1], 0.0f);
    EXPECT_EQ(lane.length, 0.0f);
    EXPECT_EQ(lane.carrot, 0.0f);
    EXPECT_EQ(lane.along_error, 0.0f);
    EXPECT_EQ(lane.lateral_error, 0.0f);
    float carrot[3];
    lane.carrot_point(carrot);
    EXPECT_EQ(carrot[0], 5.0f);
    EXPECT_EQ(carrot[1], 2.0f);
    EXPECT_EQ(carrot[2], 5.0f);
    EXPECT_TRUE(lane.within_tolerance());
}

TEST_F(LaneTest, StartMeasuresFromTheDestinationAndKeepsTheBrainsLimits) {
    lane.tolerance = 7.0f;
    place(kSelf, 3.0f, 40.0f);
    const float from[3] = {0.0f, 0.0f, 100.0f};
    const float to[3] = {0.0f, 1.0f, 0.0f};
    lane.start(from, to, 12.0f, kSelf);
    EXPECT_EQ(lane.direction[1], 1.0f);
    EXPECT_EQ(lane.length, 100.0f);
    EXPECT_EQ(lane.carrot, 100.0f);
    EXPECT_EQ(lane.speed, 12.0f);
    EXPECT_EQ(lane.along_error, -60.0f);
    EXPECT_EQ(lane.lateral_error, 3.0f);
    EXPECT_EQ(lane.tolerance, 7.0f);  // start leaves it
    // A lateral offset moves the carrot across: x += dir.z * lateral.
    lane.carrot = 40.0f;
    lane.lateral = 2.0f;
    float carrot[3];
    lane.carrot_point(carrot);
    EXPECT_EQ(carrot[0], 2.0f);
    EXPECT_EQ(carrot[1], 1.0f);
    EXPECT_EQ(carrot[2], 40.0f);
}

TEST_F(LaneTest, TheCarrotWindowSlidesTowardAVehicleFarBehind) {
    struct Case {
        float carrot;     // before the update
        float vehicle_x;  // the lateral error
        float vehicle_z;
        float carrot_after, along_error_after;
    };
    const std::vector<Case> cases = {
        {40.0f, 5.0f, 100.0f, 75.0f, 25.0f},   // 60 behind, window 25: dragged back
        {40.0f, 0.0f, 100.0f, 70.0f, 30.0f},   // window 30
        {40.0f, 35.0f, 100.0f, 100.0f, 0.0f},  // window 0: the carrot comes to the vehicle
        {80.0f, 0.0f, 100.0f, 80.0f, 20.0f},   // within the window
        {90.0f, 0.0f, 20.0f, 50.0f, -30.0f},   // the vehicle ahead drags it forward
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.carrot_after);
        start_north_lane();
        lane.carrot = c.carrot;
        place(kSelf, c.vehicle_x, c.vehicle_z);
        lane.update(kSelf);
        EXPECT_FLOAT_EQ(lane.carrot, c.carrot_after);
        EXPECT_FLOAT_EQ(lane.along_error, c.along_error_after);
    }
}

TEST_F(LaneTest, ObstaclesAheadHoldTheCarrotBackOrPushItAside) {
    struct Case {
        const char* what;
        float obstacle_x, obstacle_z;
        float heading_x, heading_z;
        float carrot_after, lateral_after;
    };
    // The vehicle stands at the carrot (100); the obstacle 10 ahead gives
    // m = (a + 30) - |l| with a = -10.
    const std::vector<Case> cases = {
        // Oncoming dead on the line: l = +0 counts as positive, the whole
        // push goes sideways to -m and the carrot is not held back.
        {"oncoming on the line", 0.0f, 90.0f, 0.0f, 1.0f, 100.0f, -20.0f},
        {"oncoming on the left", -2.0f, 90.0f, 0.0f, 1.0f, 100.0f, 18.0f},
        // Half oncoming (t = 0.5): half the push each way.
        {"crossing", 0.0f, 90.0f, 0.93541435f, 0.35355338f, 110.0f, -10.0f},
        {"going away", 0.0f, 90.0f, 0.0f, -1.0f, 120.0f, 0.0f},
        {"too far aside", 10.0f, 90.0f, 0.0f, 1.0f, 100.0f, 0.0f},
        {"behind the vehicle", 0.0f, 105.0f, 0.0f, 1.0f, 100.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hooks.entity(kSelf).record.contacts.clear();
        start_north_lane();
        place(kObstacle, c.obstacle_x, c.obstacle_z);
        hooks.headings[kObstacle] = {c.heading_x, c.heading_z};
        obstacle.entity = kObstacle;
        obstacle.dist_sq = c.obstacle_x * c.obstacle_x + (100.0f - c.obstacle_z) * (100.0f - c.obstacle_z);
        hooks.entity(kSelf).record.contacts.push_back(&obstacle);
        lane.avoid_obstacles(kSelf);
        EXPECT_FLOAT_EQ(lane.carrot, c.carrot_after);
        EXPECT_FLOAT_EQ(lane.lateral, c.lateral_after);
        EXPECT_FLOAT_EQ(lane.along_error, 100.0f - c.carrot_after);
        EXPECT_FLOAT_EQ(lane.lateral_error, -c.lateral_after);
    }
    // Contacts past the look-ahead (1000 while the vehicle is not behind the
    // carrot) end the search.
    hooks.entity(kSelf).record.contacts.clear();
    start_north_lane();
    Contact far{};
    far.entity = kObstacle;
    far.dist_sq = 1001.0f;
    Contact near_after{};
    near_after.entity = kObstacle;
    near_after.dist_sq = 100.0f;
    hooks.entity(kSelf).record.contacts = {&far, &near_after};
    lane.avoid_obstacles(kSelf);
    EXPECT_EQ(lane.carrot, 100.0f);
    EXPECT_EQ(lane.lateral, 0.0f);
}

TEST_F(LaneTest, NoThrottleWhileFacingMoreThan45DegreesAwayFromTheSteeringDirection) {
    const double rad = 3.14159265358979323846 / 180.0;
    struct Case {
        double degrees;
        float carrot;  // 50: ahead of the vehicle; 100.5: the vehicle is ahead
        float throttle;
    };
    const std::vector<Case> cases = {
        {0.0, 50.0f, 1.0f},
        {40.0, 50.0f, 1.0f},
        {50.0, 50.0f, 0.0f},
        // Past the carrot the vehicle steers back along the lane: it backs
        // when it faces away from the way back, else drives forward.
        {0.0, 100.5f, -0.92f},
        {180.0, 100.5f, 0.92f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        start_north_lane();
        lane.carrot = c.carrot;
        lane.update(kSelf);
        const float p[3] = {0.0f, 0.0f, 100.0f};
        // 0 degrees faces the destination (-z).
        const float h[3] = {static_cast<float>(std::sin(c.degrees * rad)), 0.0f,
                            static_cast<float>(-std::cos(c.degrees * rad))};
        const float errors[2] = {std::abs(lane.along_error), std::abs(lane.lateral_error)};
        const LaneSteer s =
            lane.steer(kSelf, p, h, errors, errors[0] + errors[1], 1.0f, 0.5f, 0.04f, 0.04f, 0.0f, 1.0f);
        EXPECT_FLOAT_EQ(s.throttle, c.throttle);
    }
}

}  // namespace
