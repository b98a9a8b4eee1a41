/*
 * Drives beam_update_one a step at a time against a scripted world and checks the lengths, segment
 * slots and designations that result. SetUp fills the beam_world table with lambdas that capture
 * nothing, so they find the fixture's Scene through the static pointer in Scene::current. A test
 * sets the wall, the targets or the beam's progress, runs a step and compares what the lambdas
 * recorded. TearDown puts back the table, the pointer and the fixes switch, which outlive the
 * fixture.
 */
#include "korv3/weapon/beam_update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "draxel/switches/switches.h"

namespace korv3 {
namespace {

// A recording world: a wall across the beam's line at a distance, or none;
// the nodes are the segments' slot numbers.
struct Scene {
    float wall = -1.0F;  // distance of the wall along -z, < 0: none
    bool bounce = false;
    std::vector<std::string> calls;
    std::vector<int> placed;
    std::vector<int> hidden;
    float points[8][3] = {};
    int targets = 0;
    static Scene*& current() {
        static Scene* s = nullptr;
        return s;
    }
};

int slot_of(void* node) {
    // Undoes the slot + 1 that SetUp stores as each segment's node, so that slot 0 has a non-null
    // pointer. The pointers are only numbers and must not be dereferenced.
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(node)) - 1;
}

class BeamUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        Scene::current() = &scene;
        BeamWorld& w = beam_world();
        w = BeamWorld{};
        w.frame_step = [] { return 0.1F; };
        w.random = [] { return 0.5F; };
        w.test = [](WeaponDefinition*, Beam*, const float* start, const float* end, bool, BeamHit& out) {
            Scene& s = *Scene::current();
            // A wall at z = -wall, crossed when the segment goes past it.
            if (s.wall < 0.0F || !(end[2] < -s.wall && start[2] >= -s.wall)) return false;
            // x and y are copied from the start and the distance is a difference in z, so the wall
            // suits only segments that run straight along -z. From z = -10 with the wall at 30 the
            // hit is at z = -30, 20 away.
            out.point[0] = start[0];
            out.point[1] = start[1];
            out.point[2] = -s.wall;
            out.distance = start[2] + s.wall;
            out.bounce = s.bounce;
            out.reflected[2] = 1.0F;
            return true;
        };
        w.place = [](void* node, const float*, const float*, float length, float) {
            Scene::current()->placed.push_back(slot_of(node));
            // The length is rounded to a whole number so that float error cannot change the
            // recorded text: 29.9999 gives "place 0 30".
            Scene::current()->calls.push_back("place " + std::to_string(slot_of(node)) + " " +
                                              std::to_string(static_cast<int>(std::lround(length))));
        };
        w.hide = [](void* node) { Scene::current()->hidden.push_back(slot_of(node)); };
        w.designate = [](WeaponDefinition*, Beam*, const BeamHit&) { Scene::current()->calls.push_back("designate"); };
        w.targets = [](Beam*, float (*points)[3], void**, std::int32_t most) {
            Scene& s = *Scene::current();
            const int n = std::min(s.targets, most);
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < 3; ++k) points[i][k] = s.points[i][k];
            return n;
        };
        def.range = 100.0F;
        def.velocity = 2.0F;  // 1 / TIME_TO_MAX_RANGE
        def.pulse_rate = 1.0F;
        def.pulse_b = 0.5F;
        def.pulse_c = 0.75F;
        beam.definition = &def;
        beam.muzzle = muzzle;
        beam.direction = forward;
        beam.segment_count = 8;
        for (int i = 0; i < 8; ++i)
            beam.segments[i].node = reinterpret_cast<void*>(static_cast<std::uintptr_t>(i + 1));
    }
    void TearDown() override {
        beam_world() = BeamWorld{};
        Scene::current() = nullptr;
        switches().fixes = 1;
    }
    Scene scene;
    WeaponDefinition def;
    Beam beam;
    float muzzle[3] = {0.0F, 0.0F, 0.0F};
    float forward[3] = {0.0F, 0.0F, -1.0F};
};

TEST_F(BeamUpdate, TheLengthGrowsAtItsRateAndSnapsWithinATenth) {
    struct Case {
        float current, expected;
    };
    // Target 100: growth (100 - current) x 2 x 0.1 s; within 0.1 it snaps.
    for (const Case c : {Case{0.0F, 20.0F}, Case{99.95F, 100.0F}, Case{99.85F, 99.88F}, Case{120.0F, 100.0F}}) {
        // From 99.95 the gap of 0.05 is closed at once; from 99.85 the gap is 0.15, so the beam
        // grows by 0.2 of it, 0.03. A beam longer than its target, 120, drops to 100 in one step.
        beam.progress[kBeamLength] = c.current;
        beam_update_one(&def, &beam);
        EXPECT_NEAR(beam.progress[kBeamLength], c.expected, 1e-4F) << c.current;
    }
}

TEST_F(BeamUpdate, ABeamStopsAtAWallAndGrowsAgainFromThere) {
    beam.progress[kBeamLength] = 100.0F;
    scene.wall = 30.0F;
    beam_update_one(&def, &beam);
    EXPECT_FLOAT_EQ(beam.progress[kBeamLength], 30.0F);
    EXPECT_EQ(scene.calls, std::vector<std::string>{"place 0 30"});
    EXPECT_EQ(beam.segments_in_use, 1);
    scene.wall = -1.0F;
    scene.calls.clear();
    beam_update_one(&def, &beam);
    EXPECT_NEAR(beam.progress[kBeamLength], 30.0F + 70.0F * 2.0F * 0.1F, 1e-4F);
}

TEST_F(BeamUpdate, ADesignatorAtItsChargeTimeDesignatesOnceWithTheFixesRounding) {
    def.flags |= kWeaponDesignator;
    def.detonation_distance_squared = 3.0F;  // the charge time
    beam.progress[kBeamLength] = 100.0F;
    scene.wall = 50.0F;
    // The sum falls 0.0004 short of the charge time, so it counts as charged only with the fixes'
    // rounding. The second half sets the value again because the designation put the charge back
    // to 0.
    beam.progress[kBeamCharge] = 2.8996F;  // + 0.1 s = 2.9996
    beam_update_one(&def, &beam);
    EXPECT_EQ(std::count(scene.calls.begin(), scene.calls.end(), "designate"), 1);
    EXPECT_EQ(beam.progress[kBeamCharge], 0.0F) << "charging again";
    EXPECT_TRUE(designator_charged(2.9996F, 3.0F, true));
    EXPECT_FALSE(designator_charged(2.9996F, 3.0F, false));
    switches().fixes = 0;
    scene.calls.clear();
    beam.progress[kBeamCharge] = 2.8996F;
    beam_update_one(&def, &beam);
    EXPECT_EQ(std::count(scene.calls.begin(), scene.calls.end(), "designate"), 0);
}

TEST_F(BeamUpdate, AMultiTargetBeamWhoseFirstSegmentIsBlockedHidesTheRest) {
    def.flags |= kWeaponMultiTarget;
    scene.targets = 2;
    scene.points[0][2] = -40.0F;
    scene.points[1][2] = -80.0F;
    scene.wall = 5.0F;
    beam_update_one(&def, &beam);
    EXPECT_EQ(scene.placed, std::vector<int>{0});
    EXPECT_EQ(scene.hidden, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(beam.segments_in_use, 1);
}

TEST_F(BeamUpdate, AMultiTargetBeamChainsFourTargetsAtMost) {
    def.flags |= kWeaponMultiTarget;
    scene.targets = 6;
    // The targets are given farthest first, from z = -60 to z = -10, so the order expected below
    // can come only from sorting.
    for (int i = 0; i < 6; ++i) scene.points[i][2] = -10.0F * static_cast<float>(6 - i);
    beam_update_one(&def, &beam);
    // Chain segments 0 to 3 and branches 4 to 6 (one a chained target but the last).
    std::vector<int> placed = scene.placed;
    // Sorted because the test fixes which slots are used, not the order in which chain and
    // branches are placed. Four chain segments and three branches take 7 of the 8 slots.
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(placed, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(scene.hidden, std::vector<int>{7});
    // Ordering: nearest first along the line to the farthest.
    float dir[3], dist[8];
    std::int32_t order[8];
    ASSERT_EQ(beam_order_targets(muzzle, scene.points, 6, dir, dist, order), 6);
    EXPECT_EQ(order[0], 5);
    EXPECT_EQ(order[5], 0);
    // dist runs by rank, not by target number: dist[0] is 10, the distance of target 5, while
    // target 0 is 60 away.
    EXPECT_FLOAT_EQ(dist[0], 10.0F);
    EXPECT_FLOAT_EQ(dir[2], -1.0F);
}

}  // namespace
}  // namespace korv3
