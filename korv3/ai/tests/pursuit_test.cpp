#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <typeinfo>

#include "draxel/switches/switches.h"
#include "korv3/ai/ai_nets.h"
#include "korv3/ai/approach.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/tests/fake_vehicle_world.h"
#include "korv3/ai/valve.h"

namespace {

using namespace korv3::ai;

constexpr EntityHandle kLeader = 0x100002;
constexpr float kPi = 3.14159265f;

struct Pursuit : kv3test::BrainOnWorld {
    void SetUp() override {
        BrainOnWorld::SetUp();
        hooks.answers["is_alive"] = 1;
    }
    std::unique_ptr<Brain> make() { return BrainOnWorld::make(true); }
    // Pushes the vehicle-net behaviour `index` (0 follow, 1 fight, 2 circle,
    // 3 orbit, 6 veer) of the leader.
    BehaviourState* push(Brain& brain, std::size_t index) {
        VehicleNet* vnet = hooks.vehicle_net_of(kLeader);
        brain.push_behaviour(vnet, vnet->table[index]->as_behaviour());
        return brain.top_state();
    }
    void place_leader(float x, float z) {
        hooks.entity(kLeader).position[0] = x;
        hooks.entity(kLeader).position[2] = z;
    }
};

TEST_F(Pursuit, AFollowerKeepsBehindItsLeaderOnTheLane) {
    for (std::uint8_t improved : {0, 1}) {
        SCOPED_TRACE(int(improved));
        korv3::switches().improved_ai = improved;
        vehicle.place(0, 0, 0.0f);
        place_leader(0, 100);
        auto brain = make();
        ASSERT_EQ(typeid(*push(*brain, 0)), typeid(FollowState));
        EXPECT_EQ(brain->top_state()->behaviour(), nullptr);
        const float dt = 0.05f;
        float closest = 1e9f, farthest = 0;
        for (int i = 0; i < 1200; ++i) {  // 60 s; the leader runs 4 units a second along z
            hooks.entity(kLeader).position[2] += 4.0f * dt;
            brain->update(controls, dt);
            vehicle.step(dt);
            hooks.now += dt;
            if (i > 600) {
                const float d = vehicle.distance_to(0, hooks.entity(kLeader).position[2]);
                closest = std::min(closest, d);
                farthest = std::max(farthest, d);
            }
        }
        ASSERT_EQ(typeid(*brain->top_state()), typeid(FollowState));
        // Held near the lane's end 46 units behind, never onto the leader.
        EXPECT_GT(closest, 30.0f);
        EXPECT_LT(farthest, 60.0f);
        // A stall may start a short detour to one side.
        EXPECT_NEAR(hooks.entity(kSelf).position[0], 0.0f, improved != 0 ? 10.0f : 2.0f);
        // The leader gone: the follow ends.
        hooks.answers["is_alive"] = 0;
        brain->update(controls, dt);
        EXPECT_EQ(brain->frames.size(), 1u);
        hooks.answers["is_alive"] = 1;
    }
}

TEST_F(Pursuit, FightBacksOffHoldsAndHandsOverByDistance) {
    struct Case {
        float distance;
        bool facing;
        float throttle;  // < -1: any positive
        bool hands_over;
    };
    const Case cases[] = {
        {30, true, -1.0f, false}, {30, false, 0.0f, false}, {41.9f, true, -1.0f, false},
        {45, true, 0.0f, true},   {49.9f, true, 0.0f, true}, {60, true, 0.28f, false},
    };
    korv3::switches().improved_ai = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        vehicle.place(0, 0, c.facing ? 0.0f : kPi);
        place_leader(0, c.distance);
        auto brain = make();
        BehaviourState* fight = push(*brain, 1);
        ASSERT_EQ(typeid(*fight), typeid(FightState));
        auto* part = dynamic_cast<VehiclePart*>(brain->top()->part.get());
        ASSERT_NE(part, nullptr);
        Behaviour orbit(kOrbitKind);
        part->movement_behaviour = &orbit;
        controls.throttle_value = 0;
        fight->update(0.05f);
        EXPECT_NEAR(controls.throttle_value, c.throttle, 1e-4f);
        EXPECT_EQ(typeid(*brain->top_state()) == typeid(OrbitState), c.hands_over);
    }
}

// A wall stands across the straight way to the target, 100 units off: the
// fight drives at it, makes no headway, and after 2 s the detour turns it
// 15 degrees aside, where the way is clear. While the wall is in the way the
// detour's point (20 units ahead, inside the arrive distance of 50) is driven
// at at cruise; the fight held the vehicle still there, facing the way round.
TEST_F(Pursuit, AFightBlockedByAWallDetoursAtCruise) {
    korv3::switches().improved_ai = 1;
    hooks.blocker = [](const float* a, const float* b) {
        for (int i = 0; i <= 40; ++i) {
            const float s = static_cast<float>(i) / 40.0f;
            const float x = a[0] + (b[0] - a[0]) * s;
            const float z = a[2] + (b[2] - a[2]) * s;
            if (x >= -2.0f && x <= 2.0f && z >= 10.0f && z <= 20.0f) return true;
        }
        return false;
    };
    vehicle.place(0, 0, 0.0f);
    place_leader(0, 100);
    auto brain = make();
    auto* fight = dynamic_cast<FightState*>(push(*brain, 1));
    ASSERT_NE(fight, nullptr);
    const float cruise = brain->params.cruise_throttle != 0.0f ? brain->params.cruise_throttle : brain->speed;
    ASSERT_GT(cruise, 0.0f);
    // Stuck where it stands (the wall holds it): the first 2 s give the
    // sample that the next 2 s without headway are measured against.
    for (int i = 0; i < 10 && fight->detour.active == 0; ++i) {
        fight->update(0.5f);
        hooks.now += 0.5f;
    }
    ASSERT_EQ(fight->detour.active, 1);
    EXPECT_NE(fight->detour.side, 0);
    EXPECT_NEAR(controls.throttle_value, cruise, 1e-4f);
    EXPECT_NE(controls.turn_value, 0.0f);
    // Facing well away from the way round, it turns on the spot first.
    vehicle.place(0, 0, kPi * 0.5f);
    fight->update(0.05f);
    EXPECT_EQ(fight->detour.active, 1);
    EXPECT_EQ(controls.throttle_value, 0.0f);
    // With nothing in the way the detour's point is driven at as the old game
    // did: inside the arrive distance, it holds.
    hooks.blocker = nullptr;
    vehicle.place(0, 0, 0.0f);
    fight->update(0.05f);
    EXPECT_EQ(controls.throttle_value, 0.0f);
}

TEST_F(Pursuit, DriveTowardBackingOffAndArriving) {
    struct Case {
        float distance;
        float yaw;
        bool backoff;
        bool arrived;
        float throttle;
    };
    const Case cases[] = {
        {40, 0, true, false, -1.0f}, {40, kPi, true, false, 0.0f}, {45, 0, true, true, 0.0f},
        {40, 0, false, true, 0.0f},  {100, 0, true, false, 1.0f},
    };
    auto brain = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        vehicle.place(0, 0, c.yaw);
        const float p[3] = {0, 0, 0};
        const float g[3] = {0, 0, c.distance};
        float turn = 0, throttle = 0;
        controls.throttle_value = 0;
        EXPECT_EQ(drive_toward(*brain, kSelf, p, g, turn, throttle, c.backoff), c.arrived);
        EXPECT_NEAR(throttle, c.throttle, 1e-4f);
        EXPECT_EQ(controls.throttle_value, throttle);
    }
}

TEST_F(Pursuit, LookAheadsAndReversals) {
    korv3::switches().improved_ai = 0;
    vehicle.place(0, 0, 0.0f);
    place_leader(0, 50);
    auto brain = make();
    // Stopping takes 5 at any speed here: three times that is 15.
    auto* circle = dynamic_cast<CircleState*>(push(*brain, 2));
    ASSERT_NE(circle, nullptr);
    hooks.limit_goals.clear();
    circle->update(0.05f);
    ASSERT_EQ(hooks.limit_goals.size(), 1u);
    EXPECT_NEAR(std::hypot(hooks.limit_goals[0][0], hooks.limit_goals[0][2]), 10.0f, 1e-3f);
    // At the allowed area's edge the circle reverses.
    hooks.limit_x = 1.0f;
    circle->update(0.05f);
    EXPECT_EQ(circle->reverse, 1);
    hooks.limit_x.reset();
    brain->pop_frame();

    auto* orbit = dynamic_cast<OrbitState*>(push(*brain, 3));
    ASSERT_NE(orbit, nullptr);
    hooks.limit_goals.clear();
    orbit->update(0.05f);
    ASSERT_EQ(hooks.limit_goals.size(), 1u);
    EXPECT_NEAR(std::hypot(hooks.limit_goals[0][0], hooks.limit_goals[0][2]), 15.0f, 1e-3f);
    // Resumed after a frame above it: the other way round.
    EXPECT_EQ(orbit->sign, 1.0f);
    brain->push_behaviour(nullptr, stand_behaviour());
    brain->top()->finish();
    EXPECT_EQ(orbit->sign, -1.0f);
    brain->pop_frame();

    auto* veer = dynamic_cast<VeerState*>(push(*brain, 6));
    ASSERT_NE(veer, nullptr);
    hooks.limit_goals.clear();
    veer->update(0.05f);
    EXPECT_TRUE(hooks.limit_goals.empty());
    brain->push_behaviour(nullptr, stand_behaviour());
    brain->top()->finish();
    EXPECT_EQ(veer->sign, -1.0f);
    // Must disengage: attacks off ends the veer.
    brain->params.attack_enabled = 0;
    veer->update(0.05f);
    EXPECT_EQ(brain->frames.size(), 1u);
}

TEST_F(Pursuit, TrailRecordsStepsDropsJumpsAndKeepsSixty) {
    Trail trail;
    const float a[3] = {0, 0, 0}, b[3] = {5, 0, 0}, c[3] = {10, 0, 0}, far[3] = {60, 0, 0};
    trail.record(a);
    trail.record(b);  // under 8 units: not kept
    trail.record(c);
    EXPECT_EQ(trail.points.size(), 2u);
    trail.cursor = 1;
    trail.record(far);  // a 50-unit jump empties the trail
    EXPECT_EQ(trail.points.size(), 1u);
    EXPECT_EQ(trail.cursor, -1);
    for (int i = 1; i < 60; ++i) {
        const float p[3] = {60.0f + 10.0f * static_cast<float>(i), 0, 0};
        trail.record(p);
    }
    EXPECT_EQ(trail.points.size(), 60u);
    trail.cursor = 0;
    const float next[3] = {660, 0, 0};
    trail.record(next);
    EXPECT_EQ(trail.points.size(), 60u);
    EXPECT_EQ(trail.points.front().p[0], 70.0f);
    EXPECT_EQ(trail.cursor, -1);
}

TEST_F(Pursuit, CorridorProbes) {
    const float a[3] = {0, 0, 0};
    const float near[3] = {0, 0, 4.4f};
    const float far[3] = {0, 10, 40};
    hooks.segment_tests = 0;
    EXPECT_TRUE(corridor_clear(a, near, 0.0f));
    EXPECT_EQ(hooks.segment_tests, 0);
    EXPECT_TRUE(corridor_clear(a, far, 6.0f));
    EXPECT_EQ(hooks.segment_tests, 8);
    // Only the high side probe on the right (+x here) is blocked: the seventh.
    std::vector<std::array<float, 6>> seen;
    hooks.blocker = [&](const float* p, const float* q) {
        seen.push_back({p[0], p[1], p[2], q[0], q[1], q[2]});
        return p[0] > 1.0f && p[1] > 6.0f;
    };
    EXPECT_FALSE(corridor_clear(a, far, 6.0f));
    ASSERT_EQ(seen.size(), 7u);
    // The first probe: 3.5 units along, 1.5 up (plus the rise), to 6 short of the end.
    EXPECT_NEAR(seen[0][1], 1.5f + 10.0f * 3.5f / 40.0f, 1e-4f);
    EXPECT_NEAR(seen[0][2], 3.5f, 1e-4f);
    EXPECT_NEAR(seen[0][5], 34.0f, 1e-4f);
}

TEST_F(Pursuit, DetourWaitsForAStallAndNotWhileTurning) {
    Detour detour;
    const float goal[3] = {0, 0, 100};
    const float p[3] = {0, 0, 0};
    const float ahead[3] = {0, 0, 1};
    const float turned[3] = {0.5f, 0, 0.866f};
    float out[3];
    // The straight way ahead is blocked; 15 degrees to the right is free.
    hooks.blocker = [](const float* a, const float* b) {
        return std::fabs(std::atan2(b[0] - a[0], b[2] - a[2])) < 0.2f;
    };
    EXPECT_FALSE(detour.update(p, ahead, goal, 50, 1.0f, out));
    EXPECT_FALSE(detour.update(p, turned, goal, 50, 1.0f, out));  // a turn over 20 degrees
    EXPECT_FALSE(detour.update(p, turned, goal, 50, 1.0f, out));
    ASSERT_TRUE(detour.update(p, turned, goal, 50, 1.0f, out));  // 2 s without headway
    EXPECT_EQ(detour.side, 1);
    EXPECT_NEAR(out[0], 20.0f * std::sin(15.0f * kPi / 180.0f), 1e-3f);
    // Out of time: ends with a cooldown of 10 s.
    for (int i = 0; i < 21 && detour.active; ++i) detour.update(p, turned, goal, 50, 1.0f, out);
    EXPECT_EQ(detour.active, 0);
    EXPECT_NEAR(detour.cooldown, 10.0f, 1e-4f);
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(detour.update(p, turned, goal, 50, 1.0f, out));
}

// A vehicle stalled 2 units short of a wall across its way, its goal beyond
// the wall. The world's faces stop a segment only from their front, so a probe
// that starts 4 units out, behind the wall, looks clear: the detour must not
// take it and turn the vehicle into the wall, but go along it (90 degrees, the
// first turn whose whole probe stays on the near side).
TEST_F(Pursuit, ADetourBesideAWallGoesAlongItNotIntoIt) {
    hooks.blocker = [](const float* a, const float* b) {
        if (!(a[2] < 10.0f && b[2] >= 10.0f)) return false;
        const float t = (10.0f - a[2]) / (b[2] - a[2]);
        return std::fabs(a[0] + (b[0] - a[0]) * t) <= 50.0f;
    };
    Detour detour;
    const float goal[3] = {0, 0, 100};
    const float p[3] = {0, 0, 8};
    const float ahead[3] = {0, 0, 1};
    float out[3];
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(detour.update(p, ahead, goal, 50, 1.0f, out));
    ASSERT_TRUE(detour.update(p, ahead, goal, 50, 1.0f, out));  // 2 s without headway
    EXPECT_EQ(detour.side, 1);
    EXPECT_NEAR(detour.direction[0], 1.0f, 1e-4f);
    EXPECT_NEAR(detour.direction[1], 0.0f, 1e-4f);
    EXPECT_LT(out[2], 10.0f) << "the detour's point lies beyond the wall";
    // Its re-check, half a second on, keeps to the near side too.
    ASSERT_TRUE(detour.update(p, ahead, goal, 50, 0.5f, out));
    EXPECT_NEAR(detour.direction[0], 1.0f, 1e-4f);
    EXPECT_LT(out[2], 10.0f);
}

}  // namespace

namespace {

TEST_F(Pursuit, TheTrailIsRetracedRoundWhatBlocksTheDirectWay) {
    // A block east of the first leg: the leader went north, then east.
    hooks.blocker = [](const float* a, const float* b) {
        for (int i = 0; i <= 20; ++i) {
            const float s = static_cast<float>(i) / 20.0f;
            const float x = a[0] + (b[0] - a[0]) * s;
            const float z = a[2] + (b[2] - a[2]) * s;
            if (x >= 6.0f && x <= 28.0f && z >= -10.0f && z <= 15.0f) return true;
        }
        return false;
    };
    Trail trail;
    for (const auto& q : {std::array<float, 3>{0, 0, 0}, {0, 0, 10}, {0, 0, 20}, {10, 0, 20}, {20, 0, 20}}) {
        trail.record(q.data());
    }
    const float leader[3] = {30, 0, 20};
    float out[3];
    const float start[3] = {0, 0, -5};
    ASSERT_TRUE(trail.follow(start, leader, 5.0f, 0.1f, out));
    EXPECT_EQ(trail.direct_clear, 0);
    EXPECT_EQ(trail.cursor, 0);
    EXPECT_EQ(out[2], 0.0f);
    // At the first point: on to the newest point within 30 in a clear corridor.
    const float there[3] = {0, 0, 1};
    ASSERT_TRUE(trail.follow(there, leader, 5.0f, 0.1f, out));
    EXPECT_EQ(trail.cursor, 2);
    EXPECT_EQ(out[2], 20.0f);
    // Within range of the leader: the trail lets go.
    const float near_leader[3] = {27, 0, 20};
    EXPECT_FALSE(trail.follow(near_leader, leader, 5.0f, 0.1f, out));
    EXPECT_EQ(trail.cursor, -1);
}

// A leader's vehicle net goes with the leader's record, or on its own when
// the mission's nets are cleared first: either way the follower lets go of
// it (back to its own net), the avoidance frame drops it, the net leaves the
// registry and the record keeps no pointer to it.
TEST_F(Pursuit, AVehicleNetThatGoesIsLetGoByItsFollowers) {
    enum class Gone { with_the_record, by_itself };
    for (const Gone gone : {Gone::with_the_record, Gone::by_itself}) {
        SCOPED_TRACE(static_cast<int>(gone));
        vehicle.place(0, 0, 0.0f);
        place_leader(0, 100);
        auto brain = make();
        ASSERT_EQ(typeid(*push(*brain, 0)), typeid(FollowState));
        VehicleNet* vnet = hooks.entity(kLeader).record.vehicle_net.get();
        ASSERT_NE(vnet, nullptr);
        const std::int32_t number = vnet->number;
        brain->avoid_frame.part = vnet->make_part(brain->avoid_frame);
        ASSERT_EQ(brain->frames.size(), 2u);
        for (int i = 0; i < 10; ++i) brain->update(controls, 0.05f);
        if (gone == Gone::with_the_record) {
            hooks.entities.erase(kLeader);
        } else {
            delete vnet;
            EXPECT_EQ(hooks.entity(kLeader).record.vehicle_net, nullptr);
        }
        EXPECT_EQ(qnet::find_net(number), nullptr);
        ASSERT_EQ(brain->frames.size(), 1u);
        EXPECT_EQ(brain->top_net(), compiled_form(net));
        EXPECT_EQ(brain->avoid_frame.part, nullptr);
        // The brain goes on over its own net.
        for (int i = 0; i < 10; ++i) brain->update(controls, 0.05f);
        EXPECT_EQ(brain->top_net(), compiled_form(net));
        hooks.entities.erase(kLeader);
    }
}

}  // namespace
