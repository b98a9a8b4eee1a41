/*
 * Drives a PathFollower through small walled worlds and checks when it steers, plans, backs up or
 * stays quiet. The fixture holds the world, the tile store and the follower; most tests build
 * tiles first, then call next_point with a position, goal and clock of their choosing. A true
 * answer means out holds the point to steer to. Some tests write the follower's fields directly,
 * to start in the middle of a path.
 */
#include "korv3/ai/path_follower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "draxel/switches/switches.h"
#include "korv3/ai/tests/nav_fixture.h"

namespace {

using namespace navtest;

// The box is one unit thick and centred on the given z: wall_z(80, 20, 100) spans z 79.5 to 80.5.
Box wall_z(float at, float x0, float x1) {
    return {x0, at - 0.5f, x1, at + 0.5f, 100.0f};
}
Box wall_x(float at, float z0, float z1) {
    return {at - 0.5f, z0, at + 0.5f, z1, 100.0f};
}

struct Follower : ::testing::Test {
    TestWorld world;
    TileStore store;
    PathFollower follower;
    void SetUp() override {
        store.reset(&world);
        store.search_budget = 1 << 30;
    }
    // One call with the queued tiles built afterwards.
    bool step(const Point& self, const Point& goal, float now, Point& out, std::uint8_t force = 0) {
        store.search_budget = 1 << 30;
        const bool answered = follower.next_point(store, self, goal, now, out, force, 0.0f);
        // Building comes after the answer, so tiles queued during this call serve the next one at
        // the earliest.
        build_queued(store);
        return answered;
    }
};

TEST_F(Follower, ArrivalAndAClearLineGiveNoSteeringPoint) {
    build_tiles(store, -1, -1, 1, 1);
    Point out;
    follower.waypoints = {{10, 0, 10}, {20, 0, 20}};
    // 7 units away on the same level: arrived, the path is emptied.
    EXPECT_FALSE(step({0, 0, 0}, {7, 0, 0}, 1.0f, out));
    EXPECT_TRUE(follower.waypoints.empty());
    // A clear straight line drops an existing path.
    follower.waypoints = {{10, 0, 10}, {20, 0, 20}};
    EXPECT_FALSE(step({0, 0, 0}, {40, 0, 0}, 2.0f, out));
    EXPECT_TRUE(follower.waypoints.empty());
    EXPECT_EQ(follower.paths_made, 0);
}

TEST_F(Follower, GoalHighAboveIsNoArrival) {
    // A deck 13 above the ground: 7 units away but up there is not arrived.
    world.deck = [](float x, float) { return x > 5 ? 13.0f : kNone; };
    build_tiles(store, -1, -1, 1, 1);
    Point out;
    follower.waypoints = {{10, 0, 10}};
    // The answer is ignored here; search_started moving off -1e9 is what shows that a search was
    // begun.
    follower.next_point(store, {0, 0, 0}, {7, 13, 0}, 1.0f, out, 1, 0.0f);
    EXPECT_NE(follower.search_started, -1e9f);  // navigation went on
}

TEST_F(Follower, AVehicleDrivesRoundAWallOnWaypoints) {
    // The wall lies midway between start and goal. Round either end the way is two legs of about
    // 44.7 units, some 9 s at this speed against the 120 s allowed.
    world.walls = {wall_z(80, 20, 100)};
    build_tiles(store, -1, -1, 1, 1);
    Point self{60, 0, 60};
    const Point goal{60, 0, 100};
    bool went_round = false;
    float now = 0;
    for (; now < 120 && std::hypot(goal.x - self.x, goal.z - self.z) >= 8; now += 0.1f) {
        Point out;
        // Without an answer the vehicle heads for the goal itself, so a false answer while the
        // wall is in between would fail the walkable_line check below.
        const Point aim = step(self, goal, now, out) ? out : goal;
        const float dx = aim.x - self.x, dz = aim.z - self.z;
        const float d = std::hypot(dx, dz);
        if (d > 0.01f) {
            const float s = std::min(d, 1.0f);  // 10 units a second
            const Point next{self.x + dx / d * s, 0, self.z + dz / d * s};
            EXPECT_TRUE(walkable_line(store, self, next)) << self.x << "," << self.z;
            self = next;
        }
        went_round = went_round || self.x <= 20 || self.x >= 100;
    }
    EXPECT_LT(std::hypot(goal.x - self.x, goal.z - self.z), 8.0f);
    EXPECT_TRUE(went_round);
    EXPECT_GE(follower.paths_made, 1);
    EXPECT_TRUE(follower.waypoints.empty());  // arrived
}

// The position never changes, so each sample is slow. The samples at 3, 6 and 9 s each add a mark,
// the one at 9 also sets back_until to 9 + 2 = 11, and the one at 12 sets nav_off_until to 12 + 10
// = 22.
TEST_F(Follower, HeldStillItMarksAheadThriceBacksUpAndGivesUp) {
    world.walls = {wall_z(80, 20, 100)};
    build_tiles(store, -1, -1, 1, 1);
    const Point self{60, 0, 60};
    const Point goal{60, 0, 100};
    std::vector<float> mark_times;
    std::vector<float> back_times;
    std::vector<float> quiet;
    std::size_t marks = store.marks.size();
    float last_back = follower.back_until;
    for (float now = 0; now < 22.0f; now += 0.5f) {
        Point out;
        const bool answered = step(self, goal, now, out);
        if (store.marks.size() > marks) mark_times.push_back(now);
        marks = store.marks.size();
        if (follower.back_until != last_back) back_times.push_back(now);
        last_back = follower.back_until;
        if (!answered) quiet.push_back(now);
    }
    EXPECT_EQ(mark_times, (std::vector<float>{3, 6, 9}));
    EXPECT_EQ(back_times, (std::vector<float>{9}));
    EXPECT_EQ(follower.back_until, 11.0f);
    // The fourth slow sample turns navigation off for 10 s.
    EXPECT_EQ(follower.nav_off_until, 22.0f);
    ASSERT_FALSE(quiet.empty());
    EXPECT_EQ(quiet.front(), 12.0f);
    for (float t = 12.0f; t < 22.0f; t += 0.5f) {
        EXPECT_NE(std::find(quiet.begin(), quiet.end(), t), quiet.end()) << t;
    }
}

TEST_F(Follower, TheBackUpSteersToThePreviousWaypoint) {
    build_tiles(store, -1, -1, 1, 1);
    follower.waypoints = {{0, 0, 0}, {0, 0, 40}};
    follower.index = 1;
    follower.path_time = 0;
    // The planned position equals the goal passed below and the generation matches the store's, so
    // the hand-made path counts as current.
    follower.planned_x = 0;
    follower.planned_z = 120;
    follower.back_until = 5.0f;
    follower.stuck_watch_time = 1.0f;
    follower.valid_generation = store.generation;
    Point out;
    // Forced, so the clear line does not drop the path.
    ASSERT_TRUE(follower.next_point(store, {3, 7, 30}, {0, 0, 120}, 2.0f, out, 1, 0.0f));
    EXPECT_EQ(out.z, 0.0f);
    EXPECT_EQ(out.y, 7.0f);
    ASSERT_TRUE(follower.next_point(store, {3, 7, 30}, {0, 0, 120}, 3.5f, out, 1, 0.0f));
    follower.back_until = 0;
    ASSERT_TRUE(follower.next_point(store, {3, 7, 30}, {0, 0, 120}, 3.9f, out, 1, 0.0f));
    EXPECT_EQ(out.z, 40.0f);
}

TEST_F(Follower, TheLastWaypointIsNeverPassed) {
    build_tiles(store, -1, -1, 1, 1);
    follower.waypoints = {{0, 0, 20}, {0, 0, 40}};
    follower.path_time = 0;
    follower.planned_z = 120;
    follower.valid_generation = store.generation;
    follower.stuck_watch_time = 0;
    Point out;
    // 3 units from the first: on to the next without a walk test; then no further.
    ASSERT_TRUE(follower.next_point(store, {0, 0, 17}, {0, 0, 120}, 1.0f, out, 1, 0.0f));
    EXPECT_EQ(follower.index, 1);
    // One unit past the last waypoint the index must stay at 1, since 2 would lie outside the
    // two-entry vector.
    ASSERT_TRUE(follower.next_point(store, {0, 0, 41}, {0, 0, 120}, 1.5f, out, 1, 0.0f));
    EXPECT_EQ(follower.index, 1);
    EXPECT_EQ(out.z, 40.0f);
}

TEST_F(Follower, FailedSearchesBackOffUntilTheStoreChanges) {
    world.ground = [](float x, float z) { return std::fabs(x) < 100 && std::fabs(z) < 100 ? 0.0f : kNone; };
    // Four walls close off the square from 40 to 80 round the goal, so no search can reach it.
    world.walls = {wall_x(40, 40, 80), wall_x(80, 40, 80), wall_z(40, 40, 80), wall_z(80, 40, 80)};
    const Point self{-60, 0, -60};
    const Point goal{60, 0, 60};
    std::vector<float> waits;
    std::int32_t generation_seen = -2;
    for (float now = 0; now < 400.0f && waits.size() < 7; now += 0.25f) {
        // After six failures the generation is raised, once only because generation_seen is then
        // no longer -2. The next failure must record a wait of 5 instead of 60.
        if (waits.size() == 6 && generation_seen == -2) {
            generation_seen = store.generation;
            ++store.generation;
        }
        Point out;
        const float before = follower.retry_at;
        EXPECT_FALSE(step(self, goal, now, out));
        if (follower.retry_at != before) waits.push_back(follower.backoff);
    }
    EXPECT_EQ(waits, (std::vector<float>{5, 10, 20, 40, 60, 60, 5}));
}

TEST(NavSwitch, NavigationByTheSwitchesAndTheSide) {
    korv3::Switches& s = korv3::switches();
    const korv3::Switches saved = s;
    struct Case {
        std::uint8_t improved, first, second;
        std::uint32_t side;
        bool on;
    };
    // Navigation needs improved_ai to be exactly 1; then side 1 reads nav_first and side 0 reads
    // nav_second. The first two rows differ only in the side: 1 finds its switch set, 0 finds its
    // switch clear.
    const Case cases[] = {
        {1, 1, 0, 1, true}, {1, 1, 0, 0, false}, {1, 0, 1, 0, true},
        {1, 0, 1, 1, false}, {0, 1, 1, 1, false}, {2, 1, 1, 1, false},
    };
    for (const Case& c : cases) {
        s.improved_ai = c.improved;
        s.nav_first = c.first;
        s.nav_second = c.second;
        EXPECT_EQ(nav_enabled_for(c.side), c.on);
    }
    // The switches are shared by the whole process. The checks above are EXPECT, which carries on
    // after a failure, so this restore is still reached.
    s = saved;
}

}  // namespace
