// The ground probe on a stub height field and the body physics against a
// stub wall: climbing, sliding, the ground choice, the climb flag and the
// push back from a wall.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/world.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/view.h"
#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/body_physics.h"
#include "korv3/mech/ground_probe.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_motion.h"
#include "korv3/mech/vehicle_record.h"

namespace {

// One step of the simulation in seconds. Speeds are in units a second, so a speed of 6 moves a
// body 0.2 units a step.
constexpr float kStep = 1.0f / 30.0f;
constexpr float kPi = 3.14159265358979f;

// The stub world: a plane rising along +z at the given angle, or a scripted
// list of surfaces under every point.
struct StubGround {
    // The angle is in radians. At 20 degrees the plane has risen about 21.8 units by z = 60.
    float angle = 0.0f;
    std::vector<korv3::SurfaceHit> fixed;
    // While this is set the list in fixed is the answer for every point and the angle is not
    // looked at.
    bool use_fixed = false;
    float height(float z) const { return z * std::tan(angle); }
};
StubGround g_ground;

// Stands in for the world's point query. It fills the hits and, for each of them, two slope
// values.
std::int32_t stub_query(float, float, float z, korv3::SurfaceHits* out) {
    if (g_ground.use_fixed) {
        out->count = static_cast<std::int32_t>(g_ground.fixed.size());
        for (std::size_t i = 0; i < g_ground.fixed.size(); ++i) {
            // The second value of a hit marks water: 1 is water, 0 is ground.
            out->hits[i] = g_ground.fixed[i];
            out->slope[i][0] = out->slope[i][1] = 0.0f;
        }
        return 0;
    }
    out->count = 1;
    out->hits[0] = {g_ground.height(z), 0};
    out->slope[0][0] = 0.0f;
    // These are the x and z parts of the plane's unit normal. A plane rising along +z leans back,
    // so z is negative: about -0.34 at 20 degrees.
    out->slope[0][1] = -std::sin(g_ground.angle);
    return 0;
}

// The mech here is a bare record whose transform is the fixture's matrix: nine floats of rotation,
// then the position in 9 to 11. What the physics writes is read straight back from that array.
class MotionPhysics : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::switches() = korv3::Switches{};
        korv3::switches().rate_fixes = 0;
        // The callbacks are global, so they are emptied before each test and a test wires only the
        // ones it needs.
        korv3::aim_callbacks() = korv3::AimCallbacks{};
        korv3::vehicle_callbacks() = korv3::VehicleCallbacks{};
        korv3::mech_motion_callbacks() = korv3::MechMotionCallbacks{};
        korv3::set_world_point_query(&stub_query);
        korv3::ground_world() = korv3::GroundWorld{};
        g_ground = StubGround{};
        v.transform = matrix;
        // With this value the probe measures each of its seven columns for itself. The partial
        // probing test sets it to 0.
        v.detail_bits = 16;
        v.motion_state = 1;
        v.controls = &controls;
        // The controls and the vehicle point at each other, so both links have to be set before a
        // step that cuts the throttle.
        controls.vehicle = &v;
    }
    void TearDown() override {
        // The probe belonged to a unique_ptr of the test body and is gone by now, while v lives
        // on, so the pointer is cleared.
        v.ground = nullptr;
        korv3::set_world_point_query(nullptr);
        korv3::vehicle_callbacks() = korv3::VehicleCallbacks{};
    }
    // Puts the body exactly on the plane at z. The height comes from g_ground, so the angle has to
    // be set before this is called.
    void place(float z) {
        matrix[9] = 0.0f;
        matrix[10] = g_ground.height(z);
        matrix[11] = z;
    }
    // One step of the mech's motion with the probe: the probe gives the
    // vertical speed, the body moves by its velocity.
    bool move(korv3::GroundProbe& p, float forward, float t = kStep) {
        // The mech update consumes the pushes of each step.
        v.push_velocity[0] = v.push_velocity[1] = v.push_velocity[2] = 0.0f;
        v.local_velocity[2] = forward;
        const bool airborne = p.step(t);
        // The step has to come before the move: it writes the vertical speed and the push that
        // these two lines add to the position. The forward speed goes along world z whatever the
        // heading is.
        matrix[11] += forward * t + v.push_velocity[2] * t;
        matrix[10] += v.local_velocity[1] * t;
        return airborne;
    }

    float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    korv3::VehicleRecord v;
    korv3::MechControls controls;
};

TEST_F(MotionPhysics, AMechClimbsATwentyDegreeSlopeForThreeHundredStepsWithoutLeavingTheGround) {
    g_ground.angle = 20.0f * kPi / 180.0f;
    std::unique_ptr<korv3::GroundProbe> probe(korv3::GroundProbe::create(&v, 2.0f, 12.0f));
    v.ground = probe.get();
    place(0.0f);
    // 300 steps of 1/30 s at 6 units a second cover the 60 units checked below.
    for (int i = 0; i < 300; ++i) {
        ASSERT_FALSE(move(*probe, 6.0f)) << "airborne at step " << i;
        ASSERT_FALSE(probe->sliding()) << "a 20 degree slope holds, step " << i;
    }
    EXPECT_NEAR(matrix[11], 60.0f, 1e-2f);
    EXPECT_NEAR(matrix[10], g_ground.height(matrix[11]), 0.5f) << "the body rides the slope";
    // Both skis lean back to the slope: the sine of its angle, within the
    // 35 degree limit.
    for (int side = 0; side < 2; ++side)
        EXPECT_NEAR(probe->tilt_sine[side], -std::sin(g_ground.angle), 1e-3f);
}

// The motion step's landing check runs the mech's ground probe: a mech
// placed above a flat floor is airborne, falls with the probe's vertical
// speed and, within 60 steps, stands on the floor and is no longer airborne.
TEST_F(MotionPhysics, TheLandingCheckStepsTheProbeSoAMechPlacedAboveTheFloorSettlesOnIt) {
    // The landing check runs with an empty callback table here, so what is seen comes from the
    // probe and the record.
    korv3::mech_callback_table() = korv3::MechCallbackTable{};
    std::unique_ptr<korv3::GroundProbe> probe(korv3::GroundProbe::create(&v, 2.0f, 12.0f));
    v.ground = probe.get();
    v.block.height = 10.0f;
    matrix[10] = 8.0f;
    // The first check is made before the body has moved. It alone must mark the mech as airborne
    // and give it a downward speed.
    korv3::mech_landing_check(&v, kStep);
    EXPECT_EQ(v.airborne, 1);
    EXPECT_LT(v.local_velocity[1], 0.0f) << "the probe gives the body its fall";
    // The count starts at 1 because the check above was the first of the 60 steps. Each pass
    // checks first and then moves by the speed that the check has just written.
    for (int i = 1; i < 60; ++i) {
        korv3::mech_landing_check(&v, kStep);
        matrix[10] += v.local_velocity[1] * kStep;
    }
    EXPECT_NEAR(matrix[10], 0.0f, 0.05f);
    EXPECT_EQ(v.airborne, 0);
}

// 40 degrees is past the 35 degree limit, so the skis stop at the limit and the body can no longer
// hold its place.
TEST_F(MotionPhysics, OnAFortyDegreeSlopeTheSkisHoldTheirLimitAndTheBodySlidesDown) {
    g_ground.angle = 40.0f * kPi / 180.0f;
    std::unique_ptr<korv3::GroundProbe> probe(korv3::GroundProbe::create(&v, 2.0f, 12.0f));
    v.ground = probe.get();
    place(0.0f);
    const float start = matrix[11];
    for (int i = 0; i < 30; ++i) {
        // The forward speed is 0, so any change in z comes from the slide's push. The plane rises
        // along +z, which makes downhill negative.
        move(*probe, 0.0f);
        ASSERT_TRUE(probe->sliding()) << "step " << i;
        ASSERT_LT(v.push_velocity[2], 0.0f) << "pushed down the slope, step " << i;
    }
    EXPECT_LT(matrix[11], start);
    for (int side = 0; side < 2; ++side)
        EXPECT_FLOAT_EQ(std::fabs(probe->tilt_sine[side]), korv3::kSkiTiltLimit);
}

TEST_F(MotionPhysics, GroundChoiceByClearanceWaterAndTheFloor) {
    // Height of the body 10: clearance 7 above the column at 0.
    struct Case {
        // The clearance is 7. Of 5, -2 and 6.9 all lie below it and the highest wins; 9 and 8 both
        // lie above it, so the lower one is taken. A water level of -300 is what a column without
        // water reports.
        const char* what;
        std::vector<korv3::SurfaceHit> hits;
        float ground;
        float water;
        std::uint32_t in_water;
    };
    const Case cases[] = {
        {"no hit: the column's own height", {}, 0.0f, -300.0f, 0},
        {"the highest within the clearance", {{5.0f, 0}, {-2.0f, 0}, {6.9f, 0}}, 6.9f, -300.0f, 0},
        {"all above the clearance: the lowest of them", {{9.0f, 0}, {8.0f, 0}}, 8.0f, -300.0f, 0},
        {"nothing above -250: the floor of -250", {{-260.0f, 0}}, -250.0f, -300.0f, 0},
        {"water is not ground", {{3.0f, 1}, {-1.0f, 0}}, -1.0f, 3.0f, 1},
    };
    for (const Case& c : cases) {
        g_ground.use_fixed = true;
        g_ground.fixed = c.hits;
        // A new probe for each case, so no height kept from the case before can affect the choice.
        std::unique_ptr<korv3::GroundProbe> probe(korv3::GroundProbe::create(&v, 2.0f, 12.0f));
        v.ground = probe.get();
        matrix[9] = matrix[10] = matrix[11] = 0.0f;
        probe->step(kStep);
        // Index 6 is the centre column. Indices 0 to 5 belong to the two skis, three to a side.
        EXPECT_FLOAT_EQ(probe->ground[6], c.ground) << c.what;
        EXPECT_FLOAT_EQ(probe->water_level[6], c.water) << c.what;
        EXPECT_EQ(probe->in_water[6], c.in_water) << c.what;
        // The probe is freed at the end of this pass, so the record lets go of it first.
        v.ground = nullptr;
    }
}

// The rise of the ground in one step is turned into a speed, and the two cases lie on either side
// of the limit of 20.
TEST_F(MotionPhysics, TheClimbFlagIsSetAboveTwentyUnitsASecond) {
    g_ground.use_fixed = true;
    struct Case {
        float rise;  // ground above the column, in one step of 1/30
        std::uint8_t climb;
    };
    // 0.6 in 1/30 s is 18; 0.7 is 21; far below the snap at 3.
    for (const Case& c : {Case{0.6f, 0}, Case{0.7f, 1}}) {
        g_ground.fixed = {{c.rise, 0}};
        std::unique_ptr<korv3::GroundProbe> probe(korv3::GroundProbe::create(&v, 2.0f, 12.0f));
        v.ground = probe.get();
        matrix[9] = matrix[10] = matrix[11] = 0.0f;
        probe->step(kStep);
        EXPECT_EQ(probe->climb[6], c.climb) << c.rise;
        v.ground = nullptr;
    }
}

// With the detail bits at 0 the centre's result stands for all columns, so the six others must
// carry exactly its ground and its new height.
TEST_F(MotionPhysics, PartialProbingCopiesTheCentreToEveryColumn) {
    g_ground.use_fixed = true;
    g_ground.fixed = {{1.5f, 0}};
    v.detail_bits = 0;
    std::unique_ptr<korv3::GroundProbe> probe(korv3::GroundProbe::create(&v, 2.0f, 12.0f));
    v.ground = probe.get();
    probe->step(kStep);
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(probe->ground[i], probe->ground[6]);
        EXPECT_FLOAT_EQ(probe->new_height[i], probe->new_height[6]);
    }
}

TEST_F(MotionPhysics, AStepTimeOfZeroLeavesEveryValueFinite) {
    // Differs from the old game: the divisions by the step time used to
    // give infinities.
    for (float angle : {0.0f, 20.0f, 40.0f}) {
        g_ground.angle = angle * kPi / 180.0f;
        std::unique_ptr<korv3::GroundProbe> probe(korv3::GroundProbe::create(&v, 2.0f, 12.0f));
        v.ground = probe.get();
        place(0.0f);
        // The body is lifted off the ground so that there is a height difference for the step time
        // of zero to meet.
        matrix[10] += 0.5f;
        // Three steps in a row, so that values kept from one zero-length step also go into the
        // next.
        for (int i = 0; i < 3; ++i) probe->step(0.0f);
        for (int i = 0; i < 7; ++i) {
            EXPECT_TRUE(std::isfinite(probe->speed[i])) << angle;
            EXPECT_TRUE(std::isfinite(probe->new_height[i])) << angle;
        }
        for (float p : v.push_velocity) EXPECT_TRUE(std::isfinite(p)) << angle;
        EXPECT_TRUE(std::isfinite(v.local_velocity[1]));
        v.ground = nullptr;
    }
}

TEST_F(MotionPhysics, ZonesOfASkiWithAndWithoutTheFixes) {
    g_ground.use_fixed = true;
    g_ground.fixed = {{0.0f, 0}};
    std::unique_ptr<korv3::GroundProbe> probe(korv3::GroundProbe::create(&v, 2.0f, 12.0f));
    v.ground = probe.get();
    // The step fills the contacts first and the marks then overwrite them. Another step after the
    // marking could replace them.
    probe->step(kStep);
    // Mark each left column's contact to tell the zones apart.
    for (int i = 0; i < 3; ++i) probe->contact[i].soil = 100 + i;
    struct Case {
        // Value of the switch for this case. The same probe answers differently at x = 0 under the
        // two settings, so the switch is read when height_at is called and not when the probe is
        // made.
        std::uint8_t fixes;
        float x;
        // The mark of the column expected to answer: 100 for the -z end, 101 for the middle and
        // 102 for the +z end.
        std::int32_t soil;
    };
    const Case cases[] = {
        {0, 0.0f, 102},  // at the middle column: the +z end without the fixes
        {1, 0.0f, 101},  // with them, the middle zone
        {1, -2.9f, 100}, {1, 2.9f, 102}, {1, 1.4f, 101},
    };
    for (const Case& c : cases) {
        korv3::switches().fixes = c.fixes;
        korv3::GroundContact out;
        probe->height_at(0, c.x, &out);
        EXPECT_EQ(out.soil, c.soil) << int(c.fixes) << " " << c.x;
    }
}

// ---- Body physics against a wall across +z at z = 10, facing back.

constexpr float kWallZ = 10.0f;

// Each segment is six floats, the start point and then the end point. A segment that crosses the
// plane gets one hit, and the others get a count of 0.
void wall_query(const float* segments, std::int32_t count, korv3::SegmentHits* results) {
    for (std::int32_t i = 0; i < count; ++i) {
        const float* s = segments + i * 6;
        results[i].count = 0;
        // The product is positive when both ends lie on the same side of the wall. An end exactly
        // on the wall still counts as a crossing. A segment that runs parallel is left out, as the
        // division below would be by zero.
        if ((s[2] - kWallZ) * (s[5] - kWallZ) > 0.0f || s[2] == s[5]) continue;
        // The share of the segment that lies before the wall. From z = 9.5 to 10.5 it is 0.5,
        // which puts the hit at z = 10.
        const float f = (kWallZ - s[2]) / (s[5] - s[2]);
        korv3::SegmentHit& h = results[i].hits[results[i].count++];
        h.normal[0] = 0.0f;
        h.normal[1] = 0.0f;
        // The normal faces back along -z whichever side the segment came from.
        h.normal[2] = -1.0f;
        for (int k = 0; k < 3; ++k) h.point[k] = s[k] + (s[3 + k] - s[k]) * f;
    }
}

// The smallest x, y and z of the body, then the largest: 4 wide, 8 high and 6 long.
void box(korv3::VehicleRecord*, float* out) {
    const float b[6] = {-2.0f, 0.0f, -3.0f, 2.0f, 8.0f, 3.0f};
    std::copy(b, b + 6, out);
}

// The probes start at 3.5 + 6 = 9.5 and end at 4.5 + 6 = 10.5, half a unit through the wall.
// Moving out by twice that brings the body back to about 3.5, below the 4.0 tested.
TEST_F(MotionPhysics, AMechRunningIntoAWallIsPushedBackAndItsThrottleCutToATenth) {
    korv3::vehicle_callbacks().segment_query = &wall_query;
    korv3::vehicle_callbacks().body_box = &box;
    matrix[11] = 3.5f;  // the front probes at z + 6
    // The setup records where the probes stand now. The next step tests the segments from there,
    // so the mech must still be in front of the wall at this point.
    korv3::body_probe_setup(v);
    EXPECT_FLOAT_EQ(v.probes[4][2], 6.0f) << "twice the box's z max without a ground probe";
    controls.throttle = 0.8f;
    v.local_velocity[2] = 10.0f;
    v.world_velocity[2] = 10.0f;
    matrix[11] = 4.5f;  // the front probes cross the wall
    EXPECT_EQ(korv3::body_physics_step(v), 0) << "the response leaves no contact";
    // The holds tell the kinds of contact apart: in these tests 0 is a pushed object, 1 another
    // vehicle, 2 something overhead and 3 a wall.
    EXPECT_EQ(v.physics_holds[3], 1);
    EXPECT_FLOAT_EQ(controls.throttle, 0.8f * 0.1f);
    EXPECT_LT(matrix[11], 4.0f) << "moved back out by twice the penetration";
    EXPECT_LT(v.push_velocity[2], 0.0f) << "pushed back from the wall";
    // The probes' world positions move out together with the body. Left behind the wall, they
    // would start the next step's segments from its far side.
    EXPECT_LT(v.probe_world[4][2], kWallZ);
}

// A wall of the intersection database across +z at z: one quad over x
// -50..50, y -5..20, wound to face back along -z (towards a mech coming).
struct WorldWall {
    // The polygon and the model point at the arrays of this same object, so it must stay where it
    // was built for as long as its node can be queried.
    float points[12];
    std::uint32_t indices[4] = {0, 1, 2, 3};
    qmod::Polygon polygon{};
    qmod::Model model{};
    qcls::Node* node = nullptr;
    explicit WorldWall(float z) {
        const float p[12] = {-50, -5, z, -50, 20, z, 50, 20, z, 50, -5, z};
        std::copy(p, p + 12, points);
        polygon.flags = 4;
        polygon.zone = 1;  // a plain surface
        polygon.vertex_indices = indices;
        model.polygons = &polygon;
        model.polygon_count = 1;
        model.points = points;
        model.vertex_count = 4;
        node = qcls::object3d_create();
        node->model = &model;
        // The flag goes with the box that is filled in below from the four corners. The wall is
        // flat, so both z sides of the box are equal.
        node->flags |= qcls::kBboxNode;
        for (int k = 0; k < 3; ++k) {
            node->node_bbox[k] = std::min({p[k], p[3 + k], p[6 + k], p[9 + k]});
            node->node_bbox[3 + k] = std::max({p[k], p[3 + k], p[6 + k], p[9 + k]});
        }
    }
    // The node belongs to the scene and can outlive this object, but the model is a member and
    // cannot, so the node lets go of it here.
    ~WorldWall() { node->model = nullptr; }
};

// The body physics with no segment query of the wiring's: the mission world's
// intersection database answers, with the mech's own body out of it.
class WorldBodyPhysics : public MotionPhysics {
protected:
    void SetUp() override {
        MotionPhysics::SetUp();
        qcls::scene_reset();
        qmath::matrix_stack_reset();
        world = qcls::world_create();
        // The world runs from -100 to 100 along both axes: origin -100 and 100, extents 200 and
        // -200. Steps of 50 divide it into 4 cells a side.
        qcls::world_set_origin(world, -100.0f, 100.0f);
        qcls::world_set_extents(world, 200.0f, -200.0f);
        qcls::world_set_partition(world, 50.0f, -50.0f);
        wall = std::make_unique<WorldWall>(kWallZ);
        qcls::world_file_node(world, wall->node, -1, -1);
        // The environment's world is global. The old value is kept so that TearDown can put it
        // back.
        saved_world = qmod::world_env().world;
        qmod::world_env().world = world;
        korv3::vehicle_callbacks().body_box = &box;
    }
    void TearDown() override {
        qmod::world_env().world = saved_world;
        v.root = nullptr;
        // The wall's destructor writes to its node, so it has to run before scene_reset takes the
        // scene's nodes away.
        wall.reset();
        MotionPhysics::TearDown();
        qcls::scene_reset();
    }
    qcls::Node* world = nullptr;
    qcls::Node* saved_world = nullptr;
    std::unique_ptr<WorldWall> wall;
};

// The numbers are those of the test against the stub wall, so the two ways of asking for segments
// must lead to the same response.
TEST_F(WorldBodyPhysics, AMechRunningIntoAWallOfTheWorldIsPushedBackAndItsThrottleCutToATenth) {
    matrix[11] = 3.5f;  // the front probes at z + 6
    korv3::body_probe_setup(v);
    controls.throttle = 0.8f;
    v.local_velocity[2] = 10.0f;
    v.world_velocity[2] = 10.0f;
    matrix[11] = 4.5f;  // the front probes cross the wall
    EXPECT_EQ(korv3::body_physics_step(v), 0) << "the response leaves no contact";
    EXPECT_EQ(v.physics_holds[3], 1);
    EXPECT_FLOAT_EQ(controls.throttle, 0.8f * 0.1f);
    EXPECT_LT(matrix[11], 4.0f) << "moved back out by twice the penetration";
    EXPECT_LT(v.push_velocity[2], 0.0f) << "pushed back from the wall";
    EXPECT_LT(v.probe_world[4][2], kWallZ);
}

// The mech's own body stands in the world too; its segments pass through it
// and meet only the world's wall beyond.
TEST_F(WorldBodyPhysics, TheMechsOwnBodyIsOutOfItsSegmentsQuery) {
    // This wall stands at z = 9.8 and the world's at 10. The front segments run from 9.5 to 10.5
    // and cross both, so a body that was not left out would show up as hits at 9.8.
    WorldWall own(kWallZ - 0.2f);
    qcls::world_file_node(world, own.node, -1, -1);
    v.root = own.node;
    // The flag must be set beforehand, or finding it set at the end would prove nothing about its
    // being put back.
    ASSERT_NE(own.node->flags & qcls::kIntersectSurface, 0u);
    matrix[11] = 3.5f;
    korv3::body_probe_setup(v);
    v.local_velocity[2] = 10.0f;
    matrix[11] = 4.5f;
    // The query is called without the physics step, so the probes' world positions are worked out
    // here. The rotation is the identity, which leaves only the position to add.
    for (std::uint32_t i = 0; i < v.probe_count; ++i)
        for (int k = 0; k < 3; ++k) v.probe_world[i][k] = v.probes[i][k] + matrix[9 + k];
    // False means that some segment met something; true means that the way is clear.
    EXPECT_FALSE(korv3::body_probe_query(v));
    std::int32_t count = 0;
    const korv3::BodyContact* walls = korv3::body_contacts(korv3::kContactGroundWall, &count);
    ASSERT_GT(count, 0);
    for (std::int32_t i = 0; i < count; ++i) EXPECT_FLOAT_EQ(walls[i].hit.point[2], kWallZ) << i;
    EXPECT_NE(own.node->flags & qcls::kIntersectSurface, 0u) << "the body is back in the world after";
}

// A placed mech's probes stand where it was placed: its first step tests no
// segment from where the build made it across the world to its start.
TEST_F(WorldBodyPhysics, APlacedMechsFirstStepTestsNoSegmentFromWhereItWasBuilt) {
    qcls::Node* body = qcls::object3d_create();
    v.root = body;
    v.transform = &qcls::object3d_matrix(body)->m[0][0];
    korv3::body_probe_setup(v);                  // built at the origin, before the wall
    const float start[3] = {0.0f, 0.0f, 30.0f};  // placed beyond it
    // move_to has to bring the probes' last positions along. Left at the build place, a front
    // probe's segment would run from z = 6 to z = 36 and cross the wall at 10.
    v.move_to(start);
    v.local_velocity[2] = 5.0f;  // walking on: the front probes are tested
    EXPECT_TRUE(korv3::body_probe_query(v)) << "no segment crosses the wall";
    // The rear probes count here too: 6 units behind z = 30 they stand at 24, still beyond the
    // wall.
    for (std::uint32_t i = 0; i < v.probe_count; ++i) EXPECT_GT(v.probe_last[i][2], kWallZ) << i;
    // The transform pointed into a node of the scene, which TearDown resets, so it goes back to
    // the fixture's matrix.
    v.transform = matrix;
}

TEST_F(MotionPhysics, ProbeChoiceByMotion) {
    korv3::vehicle_callbacks().body_box = &box;
    korv3::body_probe_setup(v);
    struct Case {
        float forward;
        float yaw;
        // One bit for each probe tested. Bits 0 to 2 are the rear probes, 3 to 5 the front ones
        // and 10 the vertical segment. Turning takes the four corners 0, 2, 3 and 5, which is
        // 0x2D; together with the front row 0x38 that makes 0x3D.
        std::uint32_t taken;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 1u << 10},             // still: the vertical segment only
        {0.0f, 1.0f, (1u << 10) | 0x2Du},   // turning on the spot
        {5.0f, 0.0f, (1u << 10) | 0x38u},   // forward
        {5.0f, 2.0f, (1u << 10) | 0x3Du},   // forward and turning
        {-5.0f, 0.0f, (1u << 10) | 0x07u},  // backward
    };
    for (const Case& c : cases) {
        v.local_velocity[2] = c.forward;
        v.angular_velocity[1] = c.yaw;
        korv3::body_probe_query(v);
        EXPECT_EQ(korv3::body_probes_taken(), c.taken) << c.forward << " " << c.yaw;
    }
}

// A normal that points straight up has a horizontal length of 0 and cannot be made a unit vector,
// so the response has to leave before it divides by that length.
TEST_F(MotionPhysics, AWallWithNoHorizontalNormalChangesNothing) {
    korv3::BodyContact c;
    c.hit.normal[0] = 0.0f;
    c.hit.normal[1] = 1.0f;
    c.hit.normal[2] = 0.0f;
    controls.throttle = 0.5f;
    v.local_velocity[2] = 4.0f;
    korv3::body_collide(v, c);
    EXPECT_FLOAT_EQ(controls.throttle, 0.5f);
    EXPECT_FLOAT_EQ(v.push_velocity[2], 0.0f);
}

}  // namespace

namespace {

// What the single neighbour of wire_nearby reports. The distance and the offset are answered
// separately, so a test has to set values that agree.
struct Nearby {
    float distance;
    float relative[3];
};
Nearby g_nearby;
// Only the address is used, as a handle that is not null.
int g_entity;

// Wires one usable entity near the mech. The answers are read from g_nearby at the time of the
// call, so a test can change them between steps without wiring again.
void wire_nearby() {
    auto& calls = korv3::vehicle_callbacks();
    calls.nearby_count = [](korv3::VehicleRecord*) { return 1; };
    calls.nearby_entity = [](korv3::VehicleRecord*, std::int32_t) -> void* { return &g_entity; };
    calls.usable_entity = [](void*) { return true; };
    calls.entity_distance_sq = [](korv3::VehicleRecord*, void*) {
        return g_nearby.distance * g_nearby.distance;
    };
    calls.entity_distance = [](korv3::VehicleRecord*, void*) { return g_nearby.distance; };
    calls.entity_relative = [](korv3::VehicleRecord*, void*, float* out) {
        std::copy(g_nearby.relative, g_nearby.relative + 3, out);
    };
}

// Counts the sounds played. Its address also serves as the handle that play_sound returns.
int g_collide_sounds = 0;

TEST_F(MotionPhysics, ThePlayersMechSoundsTheJumpOff) {
    korv3::vehicle_callbacks().body_box = &box;
    wire_nearby();
    korv3::mech_callback_table() = korv3::MechCallbackTable{};
    korv3::mech_callback_table().play_sound = [](korv3::VehicleRecord*, std::int32_t sound, float volume,
                                                 float) -> void* {
        EXPECT_EQ(sound, 13);
        EXPECT_FLOAT_EQ(volume, 1.0f);
        ++g_collide_sounds;
        return &g_collide_sounds;
    };
    for (bool player : {false, true}) {
        g_collide_sounds = 0;
        // The slot is emptied so that the handle found after the step can only come from that
        // step.
        v.sounds[13] = nullptr;
        korv3::mech_player_refs().mech = player ? &v : nullptr;
        matrix[9] = matrix[10] = matrix[11] = 0.0f;
        korv3::body_probe_setup(v);
        g_nearby = {8.0f, {0.0f, 0.0f, 8.0f}};
        korv3::body_physics_step(v);
        EXPECT_EQ(g_collide_sounds, player ? 1 : 0);
        // The returned handle is kept in the slot with the sound's own number, and another mech's
        // slot stays empty.
        EXPECT_EQ(v.sounds[13], player ? static_cast<void*>(&g_collide_sounds) : nullptr);
    }
    // The references are global and point at this test's vehicle, so they are cleared before it
    // goes away.
    korv3::mech_player_refs() = korv3::MechPlayerRefs{};
    korv3::mech_callback_table() = korv3::MechCallbackTable{};
}

// Within 9 units the mech steps away by (9 - distance) x 1.1. At 8 that is 1.1, along -z because
// the vehicle is straight ahead; at 9.1 nothing happens.
TEST_F(MotionPhysics, AVehicleEightUnitsAwayPushesTheMechOffAndCutsItsThrottle) {
    korv3::vehicle_callbacks().body_box = &box;
    wire_nearby();
    struct Case {
        float distance;
        bool pushed;
    };
    for (const Case& c : {Case{8.0f, true}, Case{9.1f, false}}) {
        matrix[9] = matrix[10] = matrix[11] = 0.0f;
        korv3::body_probe_setup(v);
        g_nearby = {c.distance, {0.0f, 0.0f, c.distance}};  // straight ahead
        controls.throttle = 1.0f;
        korv3::body_physics_step(v);
        EXPECT_EQ(v.physics_holds[1], c.pushed ? 1 : 0) << c.distance;
        EXPECT_NEAR(matrix[11], c.pushed ? -1.1f : 0.0f, 1e-5f) << c.distance;
        EXPECT_FLOAT_EQ(controls.throttle, c.pushed ? 0.1f : 1.0f) << c.distance;
    }
}

// The callback that answers with the other mech captures nothing, so it finds the mech through
// this pointer.
korv3::VehicleRecord* g_other = nullptr;

TEST_F(MotionPhysics, BumpingAnotherMechHandsItPartOfTheVelocity) {
    korv3::vehicle_callbacks().segment_query = &wall_query;
    korv3::vehicle_callbacks().body_box = &box;
    korv3::VehicleRecord other;
    other.block.side = 2;
    g_other = &other;
    korv3::vehicle_callbacks().vehicle_of_hit = [](std::uint32_t) { return g_other; };
    matrix[11] = 3.5f;
    korv3::body_probe_setup(v);
    v.local_velocity[2] = v.world_velocity[2] = 10.0f;
    matrix[11] = 4.5f;
    korv3::body_physics_step(v);
    EXPECT_EQ(v.physics_holds[1], 1);
    // Both records are marked, each with the other, although only one of them ran its physics.
    EXPECT_EQ(v.contacted, &other);
    EXPECT_EQ(other.contacted, &v);
    // Equal masses: w = bounce × 0.5.
    EXPECT_FLOAT_EQ(other.world_velocity[2], 10.0f * 0.1f * 0.5f);
    g_other = nullptr;
}

}  // namespace

namespace {

// ---- The exact-float switch: off rounds every intermediate to single
// precision, on holds double and rounds once when stored.

struct ClimbEnd {
    // Nothing but floats, 3 and then 21, so there is no padding and two results can be compared
    // byte by byte.
    float z, y, tilt;
    float points[7][3];
};

class ExactFloat : public MotionPhysics {
protected:
    // Runs the whole climb from the same start under one setting of the switch. The vertical
    // speed, the place and the heading are all set again, so two runs with the same setting can
    // match bit for bit.
    ClimbEnd climb(std::uint8_t exact) {
        korv3::switches().exact_float = exact;
        g_ground.angle = 20.0f * kPi / 180.0f;
        std::unique_ptr<korv3::GroundProbe> probe(korv3::GroundProbe::create(&v, 2.0f, 12.0f));
        v.ground = probe.get();
        v.local_velocity[1] = 0.0f;
        place(0.0f);
        // A heading between the axes, so that every product of the frame
        // carries rounding.
        const float a = 0.3f;
        matrix[0] = std::cos(a), matrix[2] = -std::sin(a);
        matrix[6] = std::sin(a), matrix[8] = std::cos(a);
        // An EXPECT and not an ASSERT, since the fatal kind returns without a value and cannot be
        // used in a function that returns one.
        for (int i = 0; i < 300; ++i) EXPECT_FALSE(move(*probe, 6.0f)) << int(exact) << " step " << i;
        ClimbEnd end{matrix[11], matrix[10], probe->tilt_sine[0], {}};
        // The 7 points of 3 floats lie one after another, 21 in all.
        std::copy(&probe->points[0][0], &probe->points[0][0] + 21, &end.points[0][0]);
        v.ground = nullptr;
        // Only the four entries that the heading changed go back to the identity.
        matrix[0] = matrix[8] = 1.0f;
        matrix[2] = matrix[6] = 0.0f;
        return end;
    }
};

TEST_F(ExactFloat, TheClimbHoldsWithTheSwitchOnAndOffAndDiffersOnlyInTheLastBits) {
    const ClimbEnd off = climb(0);
    const ClimbEnd on = climb(1);
    EXPECT_NEAR(on.z, off.z, 1e-3f);
    EXPECT_NEAR(on.y, off.y, 1e-3f);
    EXPECT_NEAR(on.tilt, off.tilt, 1e-4f);
    bool differs = false;
    for (int i = 0; i < 7; ++i)
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(on.points[i][k], off.points[i][k], 1e-2f) << i << " " << k;
            // Compared exactly on purpose: one differing bit in any of the 21 floats is enough to
            // show that the switch changes the arithmetic.
            differs = differs || on.points[i][k] != off.points[i][k];
        }
    EXPECT_TRUE(differs) << "the double path is not taken";
    // The same switch setting gives the same bits again.
    const ClimbEnd again = climb(1);
    EXPECT_EQ(std::memcmp(&again, &on, sizeof on), 0);
}

// The expected move is worked out twice, once in float and once in double, and each result must be
// matched exactly and not just closely.
TEST_F(ExactFloat, TheWallResponseMovesOutInTheSwitchsPrecision) {
    korv3::BodyContact c;
    const float n[3] = {0.3f, 0.2f, -0.7f};
    std::copy(n, n + 3, c.hit.normal);
    c.hit.point[2] = 10.0f;
    c.end[0] = 0.1f;
    c.end[2] = 10.3f;
    // The displacement along z: -2 p n.z with p = (E - H) . n, n the
    // horizontal normal made unit.
    const float hf = std::sqrt(n[0] * n[0] + n[2] * n[2]);
    // The horizontal length is about 0.76, so the unit normal is about (0.394, -0.919). The depth
    // is then about -0.236, and the move along z comes to about -0.43.
    const float nf[2] = {n[0] / hf, n[2] / hf};
    const float pf = c.end[0] * nf[0] + (c.end[2] - 10.0f) * nf[1];
    const float want_off = -2.0f * pf * nf[1];
    // Each cast turns its whole product into double. Without it the squares would be rounded to
    // float before they are added.
    const double hd = std::sqrt(double(n[0]) * n[0] + double(n[2]) * n[2]);
    const double nd[2] = {n[0] / hd, n[2] / hd};
    const double pd = double(c.end[0]) * nd[0] + (double(c.end[2]) - 10.0) * nd[1];
    const float want_on = static_cast<float>(-2.0 * pd * nd[1]);
    // If both ways rounded to the same float, the comparison below would pass whichever path was
    // taken, so the inputs have to tell them apart.
    ASSERT_NE(want_on, want_off) << "the case shows no rounding";
    for (std::uint8_t exact : {0, 1}) {
        korv3::switches().exact_float = exact;
        matrix[11] = 0.0f;
        korv3::body_collide(v, c);
        EXPECT_EQ(matrix[11], exact ? want_on : want_off) << int(exact);
    }
}

// ---- Object push, special surfaces, overhead objects, pending contacts.

struct PushObject {
    // The object's position and its node's position are kept apart, because a push has to change
    // both by the same amount.
    float position[3] = {};
    float node_position[3] = {};
    std::uint32_t team = 0;
    bool destroyed = false;
    // Starts at -1 so that an impact which was never asked about cannot be mistaken for one of
    // zero.
    float impact = -1.0f;
    int rotated = 0;
};
PushObject g_object;

// Every hit leads to g_object, which also serves as both of its records, so whatever the physics
// does to any of them can be read in one place.
void wire_object() {
    auto& calls = korv3::vehicle_callbacks();
    calls.object_of_hit = [](std::uint32_t) -> void* { return &g_object; };
    calls.object_record = [](void* o) -> void* { return o; };
    calls.object_second_record = [](void* o) -> void* { return o; };
    calls.object_team = [](void* o) { return static_cast<PushObject*>(o)->team; };
    calls.destroyed_by_impact = [](void* o, float e) {
        // Notes the impact it is given before answering, so the strength can be checked whether or
        // not the object is destroyed.
        static_cast<PushObject*>(o)->impact = e;
        return static_cast<PushObject*>(o)->destroyed;
    };
    calls.object_position = [](void* o) { return static_cast<PushObject*>(o)->position; };
    calls.object_node_position = [](void* o) { return static_cast<PushObject*>(o)->node_position; };
    calls.object_mass = [](void*) { return 2.0f; };
    calls.object_rotate = [](void* o) { ++static_cast<PushObject*>(o)->rotated; };
}

TEST_F(MotionPhysics, RunningIntoAnObjectPushesItUnlessFriendlyOrDestroyed) {
    korv3::vehicle_callbacks().segment_query = &wall_query;
    korv3::vehicle_callbacks().body_box = &box;
    wire_object();
    // Matches the team 4 of the friendly case; team 0 does not match it.
    v.block.friends = 4;
    v.mass = 50.0f;
    struct Case {
        const char* what;
        std::uint32_t team;
        bool destroyed;
        bool pushed;
    };
    const Case cases[] = {
        {"an enemy object moves", 0, false, true},
        {"a friendly object stays", 4, false, false},
        {"an object the impact destroys stays, and so does the mech", 0, true, false},
    };
    for (const Case& c : cases) {
        // The pushes add up in the object, so it starts from zero in each case.
        g_object = PushObject{};
        g_object.team = c.team;
        g_object.destroyed = c.destroyed;
        matrix[9] = matrix[10] = 0.0f;
        matrix[11] = 3.5f;
        korv3::body_probe_setup(v);
        v.local_velocity[2] = v.world_velocity[2] = 10.0f;
        controls.throttle = 1.0f;
        matrix[11] = 4.5f;
        korv3::body_physics_step(v);
        EXPECT_EQ(v.physics_holds[0], c.pushed ? 1 : 0) << c.what;
        // 0.1 x the mech's mass x the object's mass x the world velocity.
        EXPECT_FLOAT_EQ(g_object.position[2], c.pushed ? 3.0f * 0.1f * 50.0f * 2.0f * 10.0f : 0.0f) << c.what;
        EXPECT_FLOAT_EQ(g_object.node_position[2], g_object.position[2]) << c.what;
        EXPECT_EQ(g_object.rotated, c.pushed ? 3 : 0) << c.what << ": one push a front probe";
        EXPECT_FLOAT_EQ(controls.throttle, c.pushed ? 0.1f : 1.0f) << c.what;
        if (c.team == 0) {
            // The impact grows with the square of the speed: 10 x 10 = 100, and 100 / 400 x 20 is
            // 5. It is the same whether the object survives or not. The friendly case is left out
            // of this check.
            EXPECT_FLOAT_EQ(g_object.impact, 100.0f / 400.0f * 20.0f) << c.what;
        }
    }
}

float g_special_answer = 0.0f;

// The wall is hit in both passes. What decides is the surface's own answer: 0 lets the mech
// through with its throttle untouched, and a value above 0 is treated as a wall.
TEST_F(MotionPhysics, ASpecialSurfaceCollidesOnlyWhenItsOwnTestAnswersAContact) {
    auto& calls = korv3::vehicle_callbacks();
    calls.segment_query = &wall_query;
    calls.body_box = &box;
    calls.special_surface = [](std::uint32_t) { return true; };
    calls.special_hit = [](std::uint32_t, const float*, const korv3::BodyContact*, float range) {
        EXPECT_FLOAT_EQ(range, 20.0f);
        return g_special_answer;
    };
    for (float answer : {0.0f, 1.0f}) {
        g_special_answer = answer;
        matrix[11] = 3.5f;
        korv3::body_probe_setup(v);
        v.local_velocity[2] = v.world_velocity[2] = 10.0f;
        controls.throttle = 1.0f;
        matrix[11] = 4.5f;
        korv3::body_physics_step(v);
        EXPECT_EQ(v.physics_holds[3], answer > 0.0f ? 1 : 0) << answer;
        EXPECT_FLOAT_EQ(controls.throttle, answer > 0.0f ? 0.1f : 1.0f) << answer;
    }
}

// Every segment hits a ceiling at height 7.
void ceiling_query(const float*, std::int32_t count, korv3::SegmentHits* results) {
    for (std::int32_t i = 0; i < count; ++i) {
        // The segment's own points are not looked at, so each segment that is tested brings
        // exactly one hit.
        results[i].count = 1;
        results[i].hits[0].normal[0] = results[i].hits[0].normal[2] = 0.0f;
        results[i].hits[0].normal[1] = -1.0f;
        results[i].hits[0].point[1] = 7.0f;
        // The same number that overhead_box checks for below, which ties the size to this ceiling.
        results[i].hits[0].handle = 9;
    }
}

// Damage is added up and not overwritten, so a second hit in one step would show in the total.
float g_hip_damage = 0.0f;

TEST_F(MotionPhysics, AnOverheadObjectHurtsAMechOnTheGroundByItsSize) {
    auto& calls = korv3::vehicle_callbacks();
    calls.segment_query = &ceiling_query;
    calls.body_box = &box;
    calls.overhead_box = [](std::uint32_t handle, float* out) {
        const float b[6] = {0.0f, 0.0f, 0.0f, 6.0f, 6.0f, 5.0f};  // 180 cubic units
        std::copy(b, b + 6, out);
        return handle == 9;
    };
    calls.hip_hit = [](korv3::VehicleRecord*, float d) { g_hip_damage += d; };
    for (std::uint8_t airborne : {0, 1}) {
        // Cleared for each pass, since the first one leaves 0.25 behind.
        g_hip_damage = 0.0f;
        v.airborne = airborne;
        korv3::body_probe_setup(v);
        korv3::body_physics_step(v);
        EXPECT_EQ(korv3::body_probes_taken(), 1u << 10) << "standing still: the vertical segment";
        // The contact is held in the air as well. Only the damage by size depends on standing on
        // the ground.
        EXPECT_EQ(v.physics_holds[2], 1) << int(airborne);
        // (6 x 6 x 5) / 180 x 0.25 on the ground; nothing by size in the air.
        EXPECT_FLOAT_EQ(g_hip_damage, airborne ? 0.0f : 0.25f) << int(airborne);
    }
}

// A pending contact counts when both flags are set, its scene frame is the current one and its
// index lies 1 to 4 frames back. Each refused case breaks one of these conditions.
TEST_F(MotionPhysics, APendingContactOfThisFrameSlidesTheMech) {
    korv3::vehicle_callbacks().body_box = &box;
    struct Case {
        const char* what;
        std::uint8_t flags[2];
        std::uint32_t scene_frame;
        std::uint32_t index;
        bool taken;
    };
    const std::uint32_t now = 100;
    const Case cases[] = {
        {"of this frame", {1, 1}, now, now - 1, true},
        {"four frames old", {1, 1}, now, now - 4, true},
        {"five frames old", {1, 1}, now, now - 5, false},
        {"of the frame itself", {1, 1}, now, now, false},
        {"one flag clear", {1, 0}, now, now - 1, false},
        {"of another scene frame", {1, 1}, now - 1, now - 1, false},
    };
    const std::uint32_t saved = qcls::class_state().frame_counter;
    // The frame counter is set by hand, so the ages in the cases are exact. It is put back at the
    // end because it belongs to the shared class state.
    qcls::class_state().frame_counter = now;
    for (const Case& c : cases) {
        korv3::PendingContact pending;
        pending.flags[0] = c.flags[0];
        pending.flags[1] = c.flags[1];
        pending.scene_frame = c.scene_frame;
        pending.frame_index = c.index;
        pending.normal[2] = -1.0f;  // a wall across z = 10 facing back
        pending.point[2] = 10.0f;
        v.pending_contact = &pending;
        matrix[9] = matrix[10] = 0.0f;
        // At z = 11 the body is one unit through the wall at 10. Moving out by twice that leaves
        // it at 9.
        matrix[11] = 11.0f;  // one unit through it
        korv3::body_probe_setup(v);
        controls.throttle = 1.0f;
        EXPECT_EQ(korv3::body_physics_step(v), 0) << c.what;
        EXPECT_EQ(v.physics_holds[3], c.taken ? 1 : 0) << c.what;
        EXPECT_FLOAT_EQ(matrix[11], c.taken ? 9.0f : 11.0f) << c.what;
        EXPECT_FLOAT_EQ(controls.throttle, c.taken ? 0.1f : 1.0f) << c.what;
    }
    // The pending contact was a local of the loop, so the record must not keep its address.
    v.pending_contact = nullptr;
    qcls::class_state().frame_counter = saved;
}

}  // namespace

namespace {

// The state of the zone tests at the moment of each query, in the order of the queries.
std::vector<std::int32_t> g_zone_tests;

TEST_F(MotionPhysics, AnAiMechsQueriesRunWithTheZoneTestsOff) {
    korv3::set_world_point_query([](float, float, float, korv3::SurfaceHits* out) {
        // The value is read inside the query, because it is back to 1 by the time the step
        // returns.
        g_zone_tests.push_back(qmod::zone_test_state().tests_on);
        out->count = 0;
        return 0;
    });
    korv3::vehicle_callbacks().segment_query = [](const float*, std::int32_t count, korv3::SegmentHits* r) {
        g_zone_tests.push_back(qmod::zone_test_state().tests_on);
        for (std::int32_t i = 0; i < count; ++i) r[i].count = 0;
    };
    struct Case {
        const char* what;
        std::uint8_t improved;
        bool player;
        // The expected state while a query runs. It is 0 only when the improved AI is on and the
        // mech is not the player's.
        std::int32_t during;
    };
    const Case cases[] = {
        {"an AI mech", 1, false, 0},
        {"the player's mech", 1, true, 1},
        {"without the improved AI", 0, false, 1},
    };
    for (const Case& c : cases) {
        korv3::switches().improved_ai = c.improved;
        korv3::mech_player_refs().vehicle = c.player ? &v : nullptr;
        // Set to 1 before each case, so that the check at the end can tell a value that was put
        // back from one that was left at 0.
        qmod::zone_test_state().tests_on = 1;
        g_zone_tests.clear();
        std::unique_ptr<korv3::GroundProbe> probe(korv3::GroundProbe::create(&v, 2.0f, 12.0f));
        probe->step(kStep);
        korv3::body_probe_query(v);
        // The size is checked first, with an ASSERT, because the loop over an empty list would
        // pass without testing anything.
        ASSERT_EQ(g_zone_tests.size(), 8u) << c.what << ": seven columns and one segment query";
        for (std::int32_t on : g_zone_tests) EXPECT_EQ(on, c.during) << c.what;
        EXPECT_EQ(qmod::zone_test_state().tests_on, 1) << c.what << ": put back";
    }
    korv3::mech_player_refs() = korv3::MechPlayerRefs{};
}

}  // namespace

namespace {

// The step away from a neighbour is worked out in float and in double, and the x position must
// match the one that the switch selects, bit for bit.
TEST_F(MotionPhysics, TheJumpOffStepsAwayInTheSwitchsPrecision) {
    korv3::vehicle_callbacks().body_box = &box;
    wire_nearby();
    const float r[2] = {0.3f, 0.7f};
    // The length of r, about 0.76, so the distance and the offset handed to g_nearby agree.
    const float d = std::sqrt(r[0] * r[0] + r[1] * r[1]);
    // The step w a: a = -(r.x, r.z) made unit, w = (9 - d) x 1.1.
    const float lf = std::sqrt(r[0] * r[0] + r[1] * r[1]);
    // (9 - 0.76) x 1.1 is about 9.06, and times -0.394 it gives a step of about -3.57 along x.
    const float want_off = (9.0f - d) * 1.1f * (-r[0] / lf);
    const double ld = std::sqrt(double(r[0]) * r[0] + double(r[1]) * r[1]);
    // The factor and the distance start as floats and are then widened, so they carry their float
    // rounding into the double result. Writing 1.1 as a double here would give a different
    // product.
    const float want_on = static_cast<float>((9.0 - double(d)) * double(1.1f) * (-double(r[0]) / ld));
    ASSERT_NE(want_on, want_off) << "the case shows no rounding";
    for (std::uint8_t exact : {0, 1}) {
        korv3::switches().exact_float = exact;
        matrix[9] = matrix[10] = matrix[11] = 0.0f;
        korv3::body_probe_setup(v);
        g_nearby = {d, {r[0], 0.0f, r[1]}};
        korv3::body_physics_step(v);
        EXPECT_EQ(matrix[9], exact ? want_on : want_off) << int(exact);
    }
}

}  // namespace
