// The vehicle unit's questions to the mission's world, on a small world of
// the intersection database: a floor, a slope and a wall. A basic vehicle's
// ground and zones (locate_point), its sweep against walls and objects
// (test_point_list) and the brain's segment and point tests all see the same
// surfaces; without a world each finds nothing.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/world.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qmodel/model.h"
#include "korv3/veh_basic/tests/veh_motion_fake.h"
#include "korv3/veh_basic/veh_motion.h"
#include "korv3/vehicle_unit/wired_unit.h"
#include "testing/quad_world.h"

namespace {

class WorldQueries : public ::testing::Test {
protected:
    void SetUp() override {
        qcls::scene_reset();
        qmath::matrix_stack_reset();
        world_ = qcls::world_create();
        qcls::world_set_origin(world_, -100.0f, 100.0f);
        qcls::world_set_extents(world_, 200.0f, -200.0f);
        qcls::world_set_partition(world_, 50.0f, -50.0f);
        // The floor west of x 0 (zone 3), a slope rising east of it to 10 at
        // x 50 (zone 4), and a wall across z 0..40 at x -20, facing east.
        add({-100, 0, -100, -100, 0, 100, 0, 0, 100, 0, 0, -100}, 3);
        add({0, 0, -100, 0, 0, 100, 50, 10, 100, 50, 10, -100}, 4);
        wall_ = add({-20, 0, 0, -20, 20, 0, -20, 20, 40, -20, 0, 40}, 5);
        qmod::world_env().world = world_;
    }
    void TearDown() override {
        qmod::world_env().world = nullptr;
        for (qcls::Node* n : nodes_) n->model = nullptr;
        qcls::scene_reset();
    }
    // A quad whose zone list holds the one zone.
    qcls::Node* add(std::initializer_list<float> p, std::uint8_t zone) {
        quads_.push_back(std::make_unique<kv3test::Quad>(p, 1u | (std::uint32_t{zone} << 8)));
        qcls::Node* n = kv3test::file_quad(world_, *quads_.back());
        nodes_.push_back(n);
        return n;
    }

    qcls::Node* world_ = nullptr;
    qcls::Node* wall_ = nullptr;
    std::vector<std::unique_ptr<kv3test::Quad>> quads_;
    std::vector<qcls::Node*> nodes_;
};

// The ground under a point: its height and zone bytes, on the floor and on
// the slope; nothing beyond the world's surfaces, nothing without a world.
TEST_F(WorldQueries, APointFindsTheGroundUnderItWithItsZone) {
    korv3::WiredVehicles vehicles(nullptr);
    const struct {
        float x, z;
        bool found;
        float height;
        std::uint8_t zone;
    } cases[] = {
        {-50, 50, true, 0.0f, 3},
        {25, -60, true, 5.0f, 4},
        {40, 10, true, 8.0f, 4},
        {150, 150, false, 0.0f, 0},
    };
    for (const auto& c : cases) {
        korv3::LocateResults results;
        const std::int32_t answer = vehicles.locate_point(c.x, 500.0f, c.z, &results);
        EXPECT_EQ(answer == 0, c.found) << c.x << " " << c.z;
        if (!c.found) {
            EXPECT_EQ(results.count, 0);
            continue;
        }
        ASSERT_GE(results.count, 1) << c.x << " " << c.z;
        EXPECT_NEAR(results.heights[0], c.height, 1e-3f) << c.x << " " << c.z;
        EXPECT_EQ(results.zones[0][0], 1) << c.x << " " << c.z;
        EXPECT_EQ(results.zones[0][1], c.zone) << c.x << " " << c.z;
        EXPECT_EQ(results.kinds[0], 0);
    }
    qmod::world_env().world = nullptr;
    korv3::LocateResults results;
    results.count = 7;
    EXPECT_EQ(vehicles.locate_point(-50, 500, 50, &results), 1);
    EXPECT_EQ(results.count, 0);
}

// A sweep segment through the wall finds it, with its segment, node and the
// node's class kind; one beside the wall finds nothing; the camera's zones are
// null without a camera.
TEST_F(WorldQueries, ASweepThroughTheWallFindsItBySegment) {
    korv3::WiredVehicles vehicles(nullptr);
    korv3::SweepSegment segments[2];
    const float beside[6] = {-10, 5, 60, -30, 5, 60};  // z 60: past the wall's end
    const float through[6] = {-10, 5, 20, -30, 5, 20};
    std::memcpy(segments[0].start, beside, 3 * sizeof(float));
    std::memcpy(segments[0].end, beside + 3, 3 * sizeof(float));
    std::memcpy(segments[1].start, through, 3 * sizeof(float));
    std::memcpy(segments[1].end, through + 3, 3 * sizeof(float));
    korv3::SweepResults results;
    vehicles.test_point_list(segments, 2, &results);
    ASSERT_EQ(results.count, 1);
    const korv3::SweepHit& hit = results.hits[0];
    EXPECT_EQ(hit.segment, 1);
    EXPECT_EQ(hit.object, wall_);
    EXPECT_EQ(hit.object_kind, static_cast<std::int32_t>(qcls::kClassObject3d));
    EXPECT_NEAR(std::abs(hit.normal[0]), 1.0f, 1e-4f);
    EXPECT_NEAR(hit.normal[1], 0.0f, 1e-4f);
    EXPECT_NEAR(hit.point[0], -20.0f, 1e-3f);
    EXPECT_EQ(vehicles.camera_zones(), nullptr);

    qmod::world_env().world = nullptr;
    results.count = 3;
    vehicles.test_point_list(segments, 2, &results);
    EXPECT_EQ(results.count, 0);
}

// The brain's segment test: the wall blocks, the ground under a segment and
// open ground do not; the point test answers the other way; without a world
// nothing blocks and no way is clear.
TEST_F(WorldQueries, TheWallBlocksTheBrainsSegmentAndTheGroundDoesNot) {
    korv3::WiredBrainHooks brain;
    const struct {
        const char* what;
        float from[3];
        float to[3];
        bool blocked;
    } cases[] = {
        {"through the wall", {-10, 5, 20}, {-30, 5, 20}, true},
        {"past the wall's end", {-10, 5, 60}, {-30, 5, 60}, false},
        {"over the wall", {-10, 30, 20}, {-30, 30, 20}, false},
        {"down onto the floor", {-50, 5, 50}, {-50, -5, 50}, false},
        {"up the slope", {10, 3, 0}, {40, 10, 0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(brain.segment_blocked(c.from, c.to), c.blocked) << c.what;
        EXPECT_EQ(brain.point_is_clear(c.from, c.to), !c.blocked) << c.what;
    }
    qmod::world_env().world = nullptr;
    EXPECT_FALSE(brain.segment_blocked(cases[0].from, cases[0].to));
    EXPECT_FALSE(brain.point_is_clear(cases[1].from, cases[1].to));
}

// The game's vehicle hooks over the world, with the fixed 1/30 s step of a
// game step and no camera, clock or node to follow.
class SteppedVehicles : public korv3::WiredVehicles {
public:
    SteppedVehicles() : korv3::WiredVehicles(nullptr) {}
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
    float frame_step() override { return 1.0f / 30.0f; }
    float inverse_frame_step() override { return 30.0f; }
    std::int32_t camera_mode_id() override { return 0; }
    float game_clock() override { return 0.0f; }
    void* node_entity(qcls::Node*) override { return nullptr; }
};

class Driving : public WorldQueries {
protected:
    void SetUp() override {
        WorldQueries::SetUp();
        korv3::set_veh_basic_hooks(&hooks_);
    }
    void TearDown() override {
        korv3::set_veh_basic_hooks(nullptr);
        WorldQueries::TearDown();
    }
    SteppedVehicles hooks_;
};

// A tracked vehicle driven west at the wall stops at it (its nose, 4 units
// ahead of its centre, never passes the wall's face), and one driven east up
// the slope climbs it, tilted nose up, sitting on its surface.
TEST_F(Driving, ATrackedVehicleStopsAtTheWallAndClimbsTheSlope) {
    {
        korv3::testing::TestVehicle t(korv3::kModeTrack);
        t.vehicle.position[0] = -5.0f;
        t.vehicle.position[2] = 20.0f;
        t.controls.angles[1] = 1.5707964f;  // heading west, toward the wall
        korv3::vehicle_matrix_from_angles(&t.vehicle);
        std::copy(std::begin(t.vehicle.matrix), std::end(t.vehicle.matrix), t.controls.previous_matrix);
        t.controls.throttle_input = 1.0f;
        bool bumped = false;
        for (int i = 0; i < 120; ++i) {
            korv3::vehicle_motion_step(&t.vehicle);
            bumped = bumped || t.controls.wall_bumped != 0;
            ASSERT_GT(t.vehicle.position[0] - 4.0f, -20.0f - 0.5f) << "step " << i;
        }
        EXPECT_TRUE(bumped);
        EXPECT_NEAR(t.vehicle.position[1], 0.0f, 0.05f);
    }
    {
        korv3::testing::TestVehicle t(korv3::kModeTrack);
        t.vehicle.position[0] = 5.0f;
        t.vehicle.position[1] = 1.0f;
        t.vehicle.position[2] = -50.0f;
        t.controls.angles[1] = -1.5707964f;  // heading east, up the slope
        korv3::vehicle_matrix_from_angles(&t.vehicle);
        std::copy(std::begin(t.vehicle.matrix), std::end(t.vehicle.matrix), t.controls.previous_matrix);
        t.controls.throttle_input = 1.0f;
        for (int i = 0; i < 60; ++i) korv3::vehicle_motion_step(&t.vehicle);
        const float x = t.vehicle.position[0];
        ASSERT_GT(x, 15.0f);
        ASSERT_LT(x, 45.0f);
        EXPECT_NEAR(t.vehicle.position[1], x / 5.0f, 0.25f);
        // The slope rises 1 in 5 to the east: its normal leans west.
        EXPECT_NEAR(t.controls.up[0], -0.1961f, 0.01f);
        EXPECT_EQ(t.controls.airborne, 0);
    }
}

// A basic vehicle sits its mode height above the highest ground under its
// support points, on the floor and on the slope.
TEST_F(Driving, ABasicVehicleSitsItsHeightAboveTheGround) {
    const struct {
        float x, z, ground;
    } cases[] = {{-50, 50, 0.0f}, {25, -60, 5.0f + 0.4f}};
    for (const auto& c : cases) {
        korv3::testing::TestVehicle t(korv3::kModeBasic);
        t.vehicle.position[0] = c.x;
        t.vehicle.position[1] = 12.0f;
        t.vehicle.position[2] = c.z;
        korv3::vehicle_matrix_from_angles(&t.vehicle);
        korv3::vehicle_ground_basic(&t.vehicle);
        // The support points reach 2 units to each side: on the slope the
        // highest of them stands 0.4 above the centre's ground.
        EXPECT_NEAR(t.vehicle.position[1], c.ground + t.controls.mode_alt, 1e-3f) << c.x;
    }
}

}  // namespace
