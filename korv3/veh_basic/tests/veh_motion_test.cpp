// Vehicle motion: turn rate and speed rules, BASIC height, the TRACK ground
// and ledge, the sweep's point sets, bounces off walls and ceilings.

#include "korv3/veh_basic/veh_motion.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "korv3/calls/call_tables.h"
#include "korv3/veh_basic/tests/veh_motion_fake.h"
#include "korv3/weapon/shot.h"

namespace {

using korv3::testing::FakeWorld;
using korv3::testing::TestVehicle;

// Installs a new world for each test and takes the pointer out again before that world is
// destroyed. Tests that install a local world of their own also rely on TearDown to clear the
// pointer.
class VehMotion : public ::testing::Test {
protected:
    void SetUp() override { korv3::set_veh_basic_hooks(&world); }
    void TearDown() override { korv3::set_veh_basic_hooks(nullptr); }
    FakeWorld world;
};

// Steering against the current spin drops the old rate instead of working it off: from -1.5 with
// steering 1 the result is 0 + 0.06, not -1.44. With steering the same way the step is added to
// the old rate, 0.5 + 0.06 = 0.56, and the sum is held at the limit, so 1.98 + 0.06 = 2.04 becomes
// 2.
TEST(VehMotionRules, ReversedSteeringZeroesTheTurnRateFirst) {
    struct Case {
        float steer, rate_before, rate_after;
    };
    const float dt = 0.1f;
    // turns[0] 0.6, limit 2: one step adds 0.06 in the steering's direction.
    const std::vector<Case> cases = {{1.0f, -1.5f, 0.06f},
                                     {-1.0f, 1.5f, -0.06f},
                                     {1.0f, 0.5f, 0.56f},
                                     {1.0f, 1.98f, 2.0f},
                                     {-1.0f, -1.98f, -2.0f}};
    for (const Case& c : cases) {
        TestVehicle t(korv3::kModeTrack);
        t.controls.turn_input = c.steer;
        t.controls.turn_rate = c.rate_before;
        korv3::turn_update(&t.controls, dt);
        EXPECT_NEAR(t.controls.turn_rate, c.rate_after, 1e-5f) << c.steer << " " << c.rate_before;
    }
    TestVehicle t(korv3::kModeTrack);
    // With no steering the rate only decays. Starting from 1 makes the result equal to the decay
    // factor itself, here falloff(3).
    t.controls.turn_rate = 1.0f;
    korv3::turn_update(&t.controls, dt);
    EXPECT_FLOAT_EQ(t.controls.turn_rate, korv3::falloff(dt * 30.0f));
}

// Both directions of travel are run, as a decay that subtracted a fixed amount could be right for
// one sign and overshoot zero for the other.
TEST(VehMotionRules, ReleasedSpeedDecaysAndNeverChangesSign) {
    for (float start : {-25.0f, 12.0f}) {
        TestVehicle t(korv3::kModeTrack);
        t.controls.speed = start;
        float before = start;
        for (int i = 0; i < 200; ++i) {
            korv3::speed_update(&t.controls, 1.0f / 30.0f);
            // Each step is compared with the one before it, so the speed must shrink by the same
            // factor, falloff(1), on all 200 steps.
            EXPECT_FLOAT_EQ(t.controls.speed, before * korv3::falloff(1.0f / 30.0f * 30.0f));
            // The product with the start value is negative only if the sign has flipped; a speed
            // that has reached zero still passes.
            EXPECT_GE(t.controls.speed * start, 0.0f);
            before = t.controls.speed;
        }
    }
}

TEST(VehMotionRules, ThrottleDrivesAgainstItsSignWithinTheLimitAndSideSpeedSnaps) {
    TestVehicle t(korv3::kModeTrack);
    t.controls.throttle_input = 0.5f;
    for (int i = 0; i < 300; ++i) korv3::speed_update(&t.controls, 1.0f / 30.0f);
    EXPECT_LT(t.controls.speed, 0.0f);
    // Half throttle may use half of the speed limit: 0.5 * 30 = 15, negative because positive
    // throttle drives towards negative speed.
    EXPECT_GE(t.controls.speed, -15.0f);
    t.controls.side_speed = 0.0105f;
    korv3::speed_update(&t.controls, 1.0f / 30.0f);
    // The exact comparison asks for a true zero, where plain decay could leave an ever smaller
    // remainder.
    EXPECT_EQ(t.controls.side_speed, 0.0f);
}

TEST_F(VehMotion, BasicSitsModeAltAboveTheHighestGroundAndStaysLevel) {
    // The support points lie at x = -2 and x = 2, so they meet both heights. The highest wins: 7 +
    // mode_alt 2 = 9, where an average of the two would give 5 + 2 = 7.
    world.ground = [](float x, float) { return x > 0 ? 7.0f : 3.0f; };
    TestVehicle t(korv3::kModeBasic);
    t.vehicle.position[1] = 10.0f;
    t.controls.throttle_input = 1.0f;
    // A pitch is set beforehand, so the zero expected below shows that the step levels the vehicle
    // and not just that nothing tilted it.
    t.controls.angles[0] = 0.2f;
    for (int i = 0; i < 5; ++i) korv3::vehicle_motion_step(&t.vehicle);
    EXPECT_FLOAT_EQ(t.vehicle.position[1], 9.0f);
    EXPECT_EQ(t.controls.angles[0], 0.0f);
    EXPECT_EQ(t.controls.angles[2], 0.0f);
    EXPECT_LT(t.vehicle.position[2], 0.0f) << "forward is -z at heading 0";
}

TEST_F(VehMotion, TrackOnFlatGroundSitsOnIt) {
    world.ground = [](float, float) { return 5.0f; };
    TestVehicle t(korv3::kModeTrack);
    t.vehicle.position[1] = 5.0f;
    t.controls.throttle_input = 1.0f;
    // Thirty steps make one second of driving; the last check makes sure that the vehicle really
    // moved while it kept its height.
    for (int i = 0; i < 30; ++i) korv3::vehicle_motion_step(&t.vehicle);
    EXPECT_NEAR(t.vehicle.position[1], 5.0f, 1e-3f);
    EXPECT_NEAR(t.controls.angles[0], 0.0f, 1e-4f);
    EXPECT_NEAR(t.controls.up[1], 1.0f, 1e-5f);
    EXPECT_EQ(t.controls.airborne, 0);
    EXPECT_LT(t.vehicle.position[2], -1.0f);
}

TEST_F(VehMotion, TrackOffALedgeHoldsPitchAndDropsTheShadowOneStepLate) {
    // The vehicle drives towards -z, and its front support points are 3 ahead of its origin, so
    // they pass the edge once the origin reaches z = -5, while the rear ones still stand on the
    // ground.
    world.ground = [](float, float z) { return z > -8.0f ? 0.0f : -200.0f; };
    TestVehicle t(korv3::kModeTrack);
    static char shadow = 0;
    // The fake world does not look inside a node, so the address of one byte is enough.
    t.controls.shadow_node = reinterpret_cast<qcls::Node*>(&shadow);
    t.controls.throttle_input = 1.0f;
    int first_airborne = -1, shadow_off = -1;
    for (int step = 0; step < 120; ++step) {
        // Cleared before each step, so that back() below is the last switch made in this very
        // step.
        world.shadow_switches.clear();
        korv3::vehicle_motion_step(&t.vehicle);
        if (t.controls.airborne != 0) {
            if (first_airborne < 0) first_airborne = step;
            // While airborne, pitch and roll have to stay within 30 degrees, which is 0.5236
            // radians. Steps on the ground are not held to this.
            EXPECT_LE(std::abs(t.controls.angles[0]), 0.5236f + 1e-6f) << step;
            EXPECT_LE(std::abs(t.controls.angles[2]), 0.5236f + 1e-6f) << step;
        }
        if (!world.shadow_switches.empty() && world.shadow_switches.back() == 0 && shadow_off < 0)
            shadow_off = step;
    }
    // Checked first, since the line below would otherwise build its expected step from the -1 that
    // means "never airborne".
    ASSERT_GE(first_airborne, 0);
    // In the step that first reports airborne the shadow has not been switched off yet; that
    // happens in the next one.
    EXPECT_EQ(shadow_off, first_airborne + 1);
}

TEST_F(VehMotion, CollinearSupportPointsKeepTheLastAttitude) {
    // Differs from the old game: a zero divisor keeps the attitude.
    world.ground = [](float x, float) { return 0.3f * x; };
    TestVehicle t(korv3::kModeTrack);
    // All four points have x = 0, so they span a line and not a plane, and no sideways tilt can be
    // worked out from them. The slope of the ground does not help, as its height at x = 0 is 0 for
    // each point.
    const float line[4][3] = {{0, 0, -3}, {0, 0, -1}, {0, 0, 1}, {0, 0, 3}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) t.controls.support_points[i][k] = line[i][k];
    t.controls.angles[0] = 0.1f;
    t.vehicle.position[1] = 1.5f;
    float heights[8], speeds[8];
    // The probe has to succeed first, because its heights and speeds are the input of the attitude
    // call.
    ASSERT_TRUE(korv3::ground_probe(&t.vehicle, true, 0.0f, 4.0f, heights, speeds));
    EXPECT_FALSE(korv3::vehicle_attitude_track(&t.vehicle, heights, speeds));
    EXPECT_FLOAT_EQ(t.controls.angles[0], 0.1f);
    EXPECT_FLOAT_EQ(t.vehicle.position[1], 1.5f);
    // Catches a division by zero that leaves the angles alone but puts an infinity or NaN into the
    // rate.
    EXPECT_TRUE(std::isfinite(t.controls.pitch_rate));
}

// Each probe finds its hits as new ones: a hit the query leaves partly
// unwritten has the fresh hit's upward normal, whatever an earlier probe's
// hits held (the ground speed is the velocity against the hit's normal).
TEST_F(VehMotion, EachProbesHitsStartFreshWhateverTheLastProbeWrote) {
    // Tilts the normals on the first call only. Later calls leave them unwritten, because
    // FakeWorld's own test_points never sets a normal, so a tilt seen then must be left over from
    // the first probe.
    struct SlantThenLevel : FakeWorld {
        int calls = 0;
        void test_points(const float* points, std::int32_t count, float length, void* out) override {
            FakeWorld::test_points(points, count, length, out);
            if (calls++ > 0) return;
            auto* results = static_cast<korv3::ProbeResults*>(out);
            for (std::int32_t i = 0; i < count; ++i)
                for (std::int32_t k = 0; k < results->points[i].count; ++k) {
                    // The normal (0.6, 0.8) has length 1, since 0.36 + 0.64 = 1, so it needs no
                    // scaling.
                    results->points[i].hits[k].normal[0] = 0.6f;
                    results->points[i].hits[k].normal[1] = 0.8f;
                }
        }
    } slant;
    korv3::set_veh_basic_hooks(&slant);
    TestVehicle t(korv3::kModeTrack);
    t.vehicle.position[1] = 1.0f;
    t.controls.velocity[0] = 10.0f;
    float heights[8], speeds[8];
    ASSERT_TRUE(korv3::ground_probe(&t.vehicle, true, 0.0f, 4.0f, heights, speeds));
    // Minus the velocity along the normal: -(10 * 0.6) = -6.
    EXPECT_FLOAT_EQ(speeds[0], -6.0f);
    ASSERT_TRUE(korv3::ground_probe(&t.vehicle, true, 0.0f, 4.0f, heights, speeds));
    // With the fresh upward normal a purely sideways velocity has no share along it, so the speed
    // is 0. A leftover tilt would give -6 again.
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(speeds[i], 0.0f) << i;
}

// Each sweep finds its hits as new ones too: a hit an earlier sweep filled
// in full (an entity's object, a ceiling's normal) leaves nothing behind in
// the next sweep's hit that the query writes only in part.
TEST_F(VehMotion, EachSweepsHitsStartFreshWhateverTheLastSweepWrote) {
    // The first call ignores the segments and fills the whole result; later calls use the wall and
    // ceiling planes of FakeWorld.
    struct CeilingThenWall : FakeWorld {
        int calls = 0;
        void test_point_list(const void* segments, std::int32_t count, void* out) override {
            auto* results = static_cast<korv3::SweepResults*>(out);
            if (calls++ == 0) {
                // Every slot is filled, so whichever one the second sweep writes to has held the
                // old normal and object kind before.
                for (std::int32_t i = 0; i < korv3::kSweepHits; ++i) {
                    korv3::SweepHit& hit = results->hits[i];
                    hit.normal[1] = -1.0f;
                    hit.object_kind = korv3::kKind5;
                    hit.segment = 0;
                }
                results->count = korv3::kSweepHits;
                return;
            }
            FakeWorld::test_point_list(segments, count, out);
        }
    } world_of_hits;
    world_of_hits.wall_x = 0.5f;
    korv3::set_veh_basic_hooks(&world_of_hits);
    TestVehicle t(korv3::kModeTrack);
    t.controls.speed = 0.0f;
    // A turn rate without speed counts as turning on the spot, which is enough to make the sweep
    // test points at all.
    t.controls.turn_rate = 1.0f;
    korv3::collision_sweep(&t.vehicle);
    EXPECT_EQ(t.controls.ceiling_hits.size(), static_cast<std::size_t>(korv3::kSweepHits));
    // Emptied by hand, so that an entry found later can only come from the second sweep.
    t.controls.ceiling_hits.clear();
    // The points now cross the wall at x = 0.5: wall hits with only the x normal written.
    for (auto& p : t.controls.collision_points_previous) p[0] = 0.0f;
    for (auto& p : t.controls.collision_points_world) p[0] = 1.0f;
    korv3::collision_sweep(&t.vehicle);
    // Without a wall hit the loop below would check nothing and still pass.
    ASSERT_FALSE(t.controls.wall_hits.empty());
    EXPECT_TRUE(t.controls.ceiling_hits.empty());
    for (const korv3::HitEntry& e : t.controls.wall_hits) {
        EXPECT_EQ(e.hit.normal[1], 0.0f);
        EXPECT_EQ(e.hit.object_kind, 0);
    }
    EXPECT_EQ(t.controls.kind5_contact, 0);
}

TEST_F(VehMotion, ProbeOverNothingLeavesTheTrackAttitude) {
    // The support points on the right, at x = 2, find nothing, while those on the left find ground
    // at 0. Missing some of the points is enough to leave height and roll as they were, even over
    // a whole motion step.
    world.ground = [](float x, float) { return x > 1.0f ? NAN : 0.0f; };
    TestVehicle t(korv3::kModeTrack);
    t.vehicle.position[1] = 3.0f;
    t.controls.angles[2] = 0.05f;
    korv3::vehicle_motion_step(&t.vehicle);
    EXPECT_FLOAT_EQ(t.vehicle.position[1], 3.0f);
    EXPECT_FLOAT_EQ(t.controls.angles[2], 0.05f);
}

TEST_F(VehMotion, SweepTestsThePointSetsOfEachMotion) {
    struct Case {
        float speed, turn_rate, side_speed;
        std::size_t segments;  // of the six collision points
    };
    const std::vector<Case> cases = {
        {0.0f, 1.0f, 0.0f, 5},   // on the spot: 0, 2, 3, 4, 5
        {-5.0f, 0.0f, 0.0f, 4},  // forwards: 0, 1, 2 and 4
        {5.0f, 0.0f, 0.0f, 3},   // backwards: 3, 5 and 4
        {0.0f, 0.0f, 0.0f, 0},   // still: nothing
        {-5.0f, 0.0f, 2.0f, 4},  // sideways points 6-8 are not in this vehicle
    };
    for (const Case& c : cases) {
        TestVehicle t(korv3::kModeTrack);
        t.controls.speed = c.speed;
        t.controls.turn_rate = c.turn_rate;
        t.controls.side_speed = c.side_speed;
        // The world lives on through all cases, so the segments of the last case have to go before
        // they are counted.
        world.swept.clear();
        korv3::collision_sweep(&t.vehicle);
        EXPECT_EQ(world.swept.size(), c.segments) << c.speed << " " << c.turn_rate;
        // No wall or ceiling is in reach, so the flag is set in every case, also when nothing was
        // swept.
        EXPECT_EQ(t.controls.sweep_clear, 1);
    }
}

TEST_F(VehMotion, HeadOnBounceKeepsTheBounceShareAlongTheNormal) {
    korv3::testing::TestVehicle t(korv3::kModeTrack);
    t.controls.angles[1] = -1.5707964f;  // facing +x
    // The constructor built the matrix for heading 0, so it has to be built again after the
    // heading changes.
    korv3::vehicle_matrix_from_angles(&t.vehicle);
    t.controls.speed = -10.0f;
    korv3::HitEntry e;
    e.hit.normal[0] = -1.0f;
    e.hit.point[0] = 10.0f;
    // The point ended up 0.5 behind the wall at x = 10, on the side that the normal faces away
    // from.
    e.end[0] = 10.5f;
    t.vehicle.position[0] = 8.0f;
    korv3::vehicle_bounce(&t.vehicle, &e);
    // The penetration of 0.5 is reflected: the vehicle moves back by 1.
    EXPECT_NEAR(t.vehicle.position[0], 7.0f, 1e-5f);
    // The vehicle came in at +10 along x. The bounce turns that round and keeps the share
    // collision_d[0], giving -5.
    EXPECT_NEAR(t.controls.velocity[0], -10.0f * 0.5f, 1e-4f);
    EXPECT_NEAR(t.controls.velocity[2], 0.0f, 1e-4f);
    // Negative speed is forwards, so -10 becomes +5, while the vehicle still faces the wall.
    EXPECT_NEAR(t.controls.speed, -5.0f * -1.0f, 1e-4f) << "now backing away";
    // Straight on, the spin's side is the positive one.
    EXPECT_NEAR(t.controls.turn_rate, 10.0f * 0.15f, 1e-4f);
}

// At heading 0 the vehicle runs along the wall, towards -z, instead of into it. The spin has the
// size of the head-on case, 10 * 0.15 = 1.5, but the opposite sign.
TEST_F(VehMotion, GlancingBounceAddsSpin) {
    TestVehicle t(korv3::kModeTrack);
    t.controls.speed = -10.0f;
    korv3::HitEntry e;
    e.hit.normal[0] = -1.0f;
    e.hit.point[0] = 10.0f;
    e.end[0] = 10.5f;
    e.end[2] = 3.0f;
    korv3::vehicle_bounce(&t.vehicle, &e);
    EXPECT_NEAR(t.controls.turn_rate, -10.0f * 0.15f, 1e-4f);
    EXPECT_NE(t.controls.velocity[2], 0.0f) << "the glancing part is kept";
}

TEST_F(VehMotion, WallStopsAVehicleDrivingIntoIt) {
    world.wall_x = 6.0f;
    TestVehicle t(korv3::kModeTrack);
    t.controls.angles[1] = -1.5707964f;
    korv3::vehicle_matrix_from_angles(&t.vehicle);
    // The previous matrix has to follow the new heading as well, or the first step would start
    // from a pose a quarter turn away.
    std::copy(std::begin(t.vehicle.matrix), std::end(t.vehicle.matrix), t.controls.previous_matrix);
    t.controls.throttle_input = 1.0f;
    for (int i = 0; i < 120; ++i) korv3::vehicle_motion_step(&t.vehicle);
    // The front collision points are 4 ahead of the origin, so this is where the nose is. It may
    // pass the wall by less than 0.5.
    EXPECT_LT(t.vehicle.position[0] + 4.0f, 6.0f + 0.5f);
}

TEST_F(VehMotion, ACeilingIsNeverPassed) {
    // The top collision point is 2 above the origin, so on ground at 0 it has 0.5 of room below
    // the ceiling. On the raised ground it would be at 5, so climbing the step has to be refused.
    world.ground = [](float, float z) { return z < -4.0f ? 3.0f : 0.0f; };
    world.ceiling = 2.5f;
    TestVehicle t(korv3::kModeTrack);
    t.controls.throttle_input = 1.0f;
    float previous = t.vehicle.position[1];
    for (int i = 0; i < 60; ++i) {
        korv3::vehicle_motion_step(&t.vehicle);
        for (int k = 0; k < t.controls.collision_count; ++k)
            EXPECT_LT(t.controls.collision_points_previous[k][1], 2.5f + 1.0f) << i;
        // In a step that touched the ceiling the vehicle may stay level or sink, but not rise
        // beyond rounding.
        if (t.controls.ceiling_hit != 0) {
            EXPECT_LE(t.vehicle.position[1], previous + 1e-4f);
        }
        previous = t.vehicle.position[1];
    }
}

TEST_F(VehMotion, TrackScrollsAreOppositeTurningOnTheSpot) {
    TestVehicle t(korv3::kModeTrack);
    static char r = 0, l = 0;
    t.controls.rtracks = reinterpret_cast<qcls::Node*>(&r);
    t.controls.ltracks = reinterpret_cast<qcls::Node*>(&l);
    t.controls.turn_input = 1.0f;
    korv3::vehicle_motion_step(&t.vehicle);
    // Exactly one scroll per track, and the two are not told apart by their order.
    ASSERT_EQ(world.scrolls.size(), 2u);
    // Needed because two zero scrolls would pass as opposites too.
    EXPECT_NE(world.scrolls[0], 0.0f);
    EXPECT_FLOAT_EQ(world.scrolls[0], -world.scrolls[1]);
}

}  // namespace

namespace {

class EffectWorld : public korv3::testing::FakeWorld {
public:
    int played = 0, stopped = 0;
    void anim_play(qeff::AnimEntry*, qcls::Node*) override { ++played; }
    void stop_effect(qeff::AnimEntry*) override { ++stopped; }
};

TEST(VehMotionEffect, StartsAboveNinetyPercentAndStopsOnceTheClockPasses) {
    EffectWorld world;
    korv3::set_veh_basic_hooks(&world);
    korv3::testing::TestVehicle t(korv3::kModeTrack);
    static char anim = 0;
    t.vehicle.motion_anim = reinterpret_cast<qeff::AnimEntry*>(&anim);
    world.clock = 10.0f;
    korv3::motion_effect_update(&t.vehicle, 0.95f);
    // The size of the share counts and not its sign, but an effect is already running, so this
    // call does not start a second one.
    korv3::motion_effect_update(&t.vehicle, -0.95f);
    EXPECT_EQ(world.played, 1) << "one instance at a time";
    EXPECT_EQ(t.vehicle.motion_effect_until, 10.0f);
    // The clock still equals the stored time of 10.0, and the effect stops only once the clock is
    // past it.
    korv3::motion_effect_update(&t.vehicle, 0.9f);
    EXPECT_EQ(world.stopped, 0) << "the clock has not passed the time";
    world.clock = 10.1f;
    korv3::motion_effect_update(&t.vehicle, 0.5f);
    EXPECT_EQ(world.stopped, 1);
    // The pointer is dropped along with the effect, so the vehicle does not go on holding a
    // stopped instance.
    EXPECT_EQ(t.vehicle.motion_effect, nullptr);
    // There is no fixture here, so the pointer to the local world has to be cleared by hand.
    korv3::set_veh_basic_hooks(nullptr);
}

class LiveWorld : public korv3::testing::FakeWorld {
public:
    // Flipped in the middle of the test to end the vehicle's life between two updates.
    bool dead = false;
    bool controls_dead(korv3::VehicleControls*) override { return dead; }
};

TEST(VehMotionUpdate, MovesWhileAliveAndStopsWhenTheControlsFinish) {
    LiveWorld world;
    korv3::set_veh_basic_hooks(&world);
    korv3::testing::TestVehicle t(korv3::kModeTrack);
    t.controls.throttle_input = 1.0f;
    for (int i = 0; i < 10; ++i) korv3::vehicle_update(&t.vehicle, 1.0f / 30.0f);
    EXPECT_LT(t.vehicle.position[2], 0.0f);
    EXPECT_EQ(t.vehicle.speed3[2], t.controls.speed) << "the record's copy of the speeds";
    // Throttle stays at 1, so a live vehicle would drive on. The exact comparison below shows that
    // the finishing update does not move it at all.
    const float z = t.vehicle.position[2];
    world.dead = true;
    korv3::vehicle_update(&t.vehicle, 1.0f / 30.0f);
    EXPECT_EQ(t.vehicle.alive, 0);
    EXPECT_EQ(t.vehicle.second_flag, 0);
    EXPECT_EQ(t.vehicle.position[2], z);
    korv3::set_veh_basic_hooks(nullptr);
}

TEST(VehMotionProbe, WaterIsGroundForBasicAndApartForTrack) {
    korv3::testing::FakeWorld world;
    korv3::set_veh_basic_hooks(&world);
    world.ground = [](float, float) { return -10.0f; };
    world.water = 0.0f;
    korv3::testing::TestVehicle t(korv3::kModeBasic);
    t.vehicle.position[1] = 2.0f;
    float heights[8];
    korv3::ground_probe(&t.vehicle, false, 0.0f, 4.0f, heights, nullptr);
    EXPECT_EQ(heights[0], 0.0f) << "BASIC floats on water";
    EXPECT_EQ(t.controls.class_counts[1], 4) << "all four points in water";
    // The vehicle is still in BASIC mode here, so the second argument alone decides whether water
    // counts as ground.
    korv3::ground_probe(&t.vehicle, true, 0.0f, 4.0f, heights, nullptr);
    EXPECT_EQ(heights[0], -10.0f) << "TRACK drives on the bottom";
    korv3::set_veh_basic_hooks(nullptr);
}

}  // namespace

namespace {

// The callback below captures nothing, so it hands its results to the test through these globals.
korv3::HitBlock g_block;
float g_damage = 0;
void* g_owner = nullptr;

TEST(VehMotionHits, ABounceDeliversAHitOfStrengthOneToAnObjectThatTakesHits) {
    korv3::testing::FakeWorld world;
    korv3::set_veh_basic_hooks(&world);
    // Being static, these can be named in the lambdas without a capture.
    static char owner = 0, object = 0;
    g_block.weapons_owner = &owner;
    g_block.weapons_callback = [](void* o, korv3::WeaponDefinition*, korv3::HitRecord* hit, float damage) {
        g_owner = o;
        g_damage = damage;
        EXPECT_EQ(hit->normal[0], -1.0f);
        return 0;
    };
    auto& calls = korv3::projectile_callbacks();
    calls.hit_block = [](void* node) {
        // Only the struck object has a block; any other node gets an empty word, which the default
        // hooks take as not accepting hits.
        return node == &object ? korv3::BlockWord::of(&g_block) : korv3::BlockWord{};
    };
    // The base hooks are used for the bounce because FakeWorld answers no for every object, so no
    // hit would be delivered.
    korv3::VehBasicHooks defaults;
    EXPECT_TRUE(defaults.object_takes_hits(&object));
    EXPECT_FALSE(defaults.object_takes_hits(&owner));
    korv3::testing::TestVehicle t(korv3::kModeTrack);
    korv3::HitEntry e;
    e.hit.normal[0] = -1.0f;
    e.hit.object = &object;
    korv3::set_veh_basic_hooks(&defaults);
    korv3::vehicle_bounce(&t.vehicle, &e);
    // Also shows that the callback ran at all, without which its own check of the normal would
    // have been skipped.
    EXPECT_EQ(g_owner, &owner);
    EXPECT_EQ(g_damage, 1.0f);
    // The callback table is shared beyond this test, so the lookup must not stay in it.
    calls.hit_block = nullptr;
    korv3::set_veh_basic_hooks(nullptr);
}

}  // namespace
