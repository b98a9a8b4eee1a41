// A follower whose leader stands behind a wall: the approach finder picks a
// point from which the leader is seen and the path follower takes the vehicle
// round the wall on waypoints.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <typeinfo>

#include "draxel/switches/switches.h"
#include "korv3/ai/ai_nets.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/path_follower.h"
#include "korv3/ai/tests/fake_vehicle_world.h"
#include "korv3/ai/tests/nav_fixture.h"
#include "korv3/ai/valve.h"

namespace {

using namespace korv3::ai;

constexpr EntityHandle kSelf = 0x100001;
constexpr EntityHandle kLeader = 0x100002;

TEST(FollowRoundAWall, TheFollowerGoesRoundTheWallToSeeItsLeader) {
    const korv3::Switches saved = korv3::switches();
    korv3::switches().improved_ai = 1;
    korv3::switches().nav_second = 1;  // navigation for vehicles off the player's side
    navtest::TestWorld world;
    world.walls = {{20.0f, 99.5f, 100.0f, 100.5f, 100.0f}};
    nav::set_approach_world(&world);
    kv3test::WorldHooks hooks;
    hooks.blocker = [&](const float* a, const float* b) { return world.blocked(a, b); };
    set_brain_hooks(&hooks);
    brain_flag() = 1;
    hooks.answers["is_alive"] = 1;
    kv3test::FakeBrainControls controls;
    controls.handle = kSelf;
    kv3test::FakeVehicle vehicle{hooks, controls, kSelf};
    vehicle.place(60, 60, 0.0f);
    hooks.entity(kLeader).position[0] = 60;
    hooks.entity(kLeader).position[2] = 140;
    {
        auto* net = new CompiledNet(55, 1);
        const float at[3] = {0, 0, 0};
        const std::int32_t none[1] = {-1};
        net->table.push_back(new NodeStep(kNodeKind, at, none, 0));
        AiParams p;
        p.net_number = 55;
        auto brain = std::make_unique<Brain>(nullptr, p);
        brain->controls = &controls;
        VehicleNet* vnet = hooks.vehicle_net_of(kLeader);
        brain->push_behaviour(vnet, vnet->table[0]->as_behaviour());
        ASSERT_EQ(typeid(*brain->top_state()), typeid(FollowState));
        bool went_round = false;
        bool sees = false;
        const float dt = 0.1f;
        const float eye_to[3] = {60, 5, 140};
        for (int i = 0; i < 1200 && !sees; ++i) {
            const float before[3] = {hooks.entity(kSelf).position[0], 0, hooks.entity(kSelf).position[2]};
            brain->update(controls, dt);
            vehicle.step(dt);
            hooks.now += dt;
            const float* q = hooks.entity(kSelf).position;
            const float after[3] = {q[0], 0, q[2]};
            ASSERT_FALSE(world.blocked(before, after)) << "through the wall at " << q[0] << "," << q[2];
            went_round = went_round || q[0] <= 20 || q[0] >= 100;
            const float eye[3] = {q[0], q[1] + 6, q[2]};
            sees = q[2] > 100.5f && !world.blocked(eye, eye_to);
        }
        EXPECT_TRUE(went_round);
        EXPECT_TRUE(sees);
        auto* follow = dynamic_cast<FollowState*>(brain->top_state());
        ASSERT_NE(follow, nullptr);
        EXPECT_GE(follow->follower.paths_made, 1);
        brain.reset();
        delete net;
    }
    nav::set_approach_world(nullptr);
    nav::tile_store().reset(nullptr);
    brain_flag() = 0;
    set_brain_hooks(nullptr);
    korv3::switches() = saved;
}

}  // namespace

namespace {

TEST(ApproachFinder, AHiddenTargetGetsTheNearestPointThatSeesItAndItIsReused) {
    navtest::TestWorld world;
    world.walls = {{20.0f, 99.5f, 100.0f, 100.5f, 100.0f}};
    nav::TileStore store;
    store.reset(&world);
    navtest::build_tiles(store, -1, -1, 1, 1);
    kv3test::WorldHooks hooks;
    hooks.blocker = [&](const float* a, const float* b) { return world.blocked(a, b); };
    set_brain_hooks(&hooks);
    nav::PathFollower record;
    const nav::Point p{60, 0, 60};
    nav::Point out;
    hooks.now = 5.0f;
    nav::approach_point(store, world, record, p, {60, 0, 110}, true, 50.0f, 0.1f, out, 0);
    ASSERT_EQ(record.has_candidate, 1);
    // Two probes 30 out see the target at the same distance: the earlier wins.
    EXPECT_NEAR(record.candidate.x, 90.0f, 1e-3f);
    EXPECT_NEAR(record.candidate.z, 110.0f, 1e-3f);
    EXPECT_EQ(record.last_search, 5.0f);
    // The sight line and at most 32 probes.
    EXPECT_LE(hooks.segment_tests, 33);
    // The target moves 10: the candidate is reused, no search.
    hooks.now = 5.5f;
    nav::approach_point(store, world, record, p, {60, 0, 120}, true, 80.0f, 0.1f, out, 0);
    EXPECT_EQ(record.last_search, 5.0f);
    // 30 away from where it was searched for, within the second: no search yet.
    hooks.now = 5.8f;
    nav::approach_point(store, world, record, p, {75, 0, 136}, true, 80.0f, 0.1f, out, 0);
    EXPECT_EQ(record.last_search, 5.0f);
    hooks.now = 6.0f;
    nav::approach_point(store, world, record, p, {75, 0, 136}, true, 80.0f, 0.1f, out, 0);
    EXPECT_EQ(record.last_search, 6.0f);
    // In plain sight: no approach point and no path.
    hooks.now = 7.0f;
    EXPECT_FALSE(nav::approach_point(store, world, record, p, {60, 0, 90}, true, 50.0f, 0.1f, out, 0));
    EXPECT_EQ(record.has_candidate, 0);
    set_brain_hooks(nullptr);
}

}  // namespace
