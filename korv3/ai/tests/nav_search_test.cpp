#include "korv3/ai/nav_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "korv3/ai/tests/nav_fixture.h"

namespace {

using namespace navtest;

// A thin wall along x = at (z from z0 to z1), or along z = at.
Box wall_x(float at, float z0, float z1) {
    return {at - 0.5f, z0, at + 0.5f, z1, 100.0f};
}
Box wall_z(float at, float x0, float x1) {
    return {x0, at - 0.5f, x1, at + 0.5f, 100.0f};
}

struct NavSearch : ::testing::Test {
    TestWorld world;
    TileStore store;
    void start() { store.reset(&world); }
};

TEST_F(NavSearch, StandableFootprintAndWalls) {
    struct Case {
        float wall_at;  // a wall at this coordinate
        bool along_x;   // across x (a wall along z) or across z
        bool standable;
    };
    // The footprint of cell (10, 10) is cells 9..11 (36..48) both ways.
    const Case cases[] = {
        {48, true, true},  {44, true, false},  {40, true, false},  {36, true, true},
        {48, false, true}, {44, false, false}, {40, false, false}, {36, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wall_at) + (c.along_x ? " across x" : " across z"));
        world.walls = {c.along_x ? wall_x(c.wall_at, -100, 100) : wall_z(c.wall_at, -100, 100)};
        start();
        build_tiles(store, -1, -1, 0, 0);
        EXPECT_EQ(is_standable(store, 10, 10, 0), c.standable);
        EXPECT_FALSE(is_standable(store, 10, 10, 1));  // empty layer
    }
    // An obstacle anywhere in the footprint, a step too high or low headroom.
    world.walls.clear();
    start();
    build_tiles(store, -1, -1, 0, 0);
    store.layer_at(11, 11, 0)->flags |= kObstacle;
    EXPECT_FALSE(is_standable(store, 10, 10, 0));
    EXPECT_TRUE(is_standable(store, 13, 13, 0));
    store.layer_at(13, 14, 0)->height = 2.9f;
    EXPECT_FALSE(is_standable(store, 13, 13, 0));
    store.layer_at(13, 14, 0)->height = 2.8f;
    EXPECT_TRUE(is_standable(store, 13, 13, 0));
    // Diagonal neighbours may rise 3.96.
    store.layer_at(14, 14, 0)->height = 3.95f;
    EXPECT_TRUE(is_standable(store, 13, 13, 0));
    store.layer_at(14, 14, 0)->height = 3.97f;
    EXPECT_FALSE(is_standable(store, 13, 13, 0));
    // A cell of the footprint in an unbuilt tile.
    EXPECT_FALSE(is_standable(store, 63, 10, 0));
}

// The footprint is the cell and its eight neighbours wherever the cell lies
// in its tile: inside it, on its edge and in its corner, where neighbours
// belong to other tiles. An obstacle on one cell of the footprint stops it, one
// a cell further out does not.
TEST_F(NavSearch, TheFootprintIsTheEightNeighboursInsideAndAcrossTileEdges) {
    start();
    build_tiles(store, -1, -1, 1, 1);
    const std::pair<std::int32_t, std::int32_t> centres[] = {{10, 20}, {0, 20},  {63, 20}, {20, 0},
                                                             {20, 63}, {63, 63}, {0, 0}};
    for (const auto& [cx, cz] : centres) {
        for (std::int32_t dz = -2; dz <= 2; ++dz) {
            for (std::int32_t dx = -2; dx <= 2; ++dx) {
                SCOPED_TRACE("cell " + std::to_string(cx) + "," + std::to_string(cz) + " obstacle at " +
                             std::to_string(dx) + "," + std::to_string(dz));
                Layer* l = store.layer_at(cx + dx, cz + dz, 0);
                ASSERT_NE(l, nullptr);
                const std::uint16_t flags = l->flags;
                l->flags |= kObstacle;
                const bool inside = std::abs(dx) <= 1 && std::abs(dz) <= 1;
                EXPECT_EQ(is_standable(store, cx, cz, 0), !inside);
                l->flags = flags;
                EXPECT_TRUE(is_standable(store, cx, cz, 0));
            }
        }
    }
}

TEST_F(NavSearch, StepsAlongLinksAndPastCorners) {
    // A wall along x = 44 for z 40..48: between cells 10 and 11 in rows 10 and 11.
    world.walls = {wall_x(44, 40, 48)};
    start();
    build_tiles(store, -1, -1, 0, 0);
    struct Case {
        std::int32_t cx, cz, dx, dz, reached;
    };
    const Case cases[] = {
        {20, 20, 1, 0, 0},   {20, 20, -1, 0, 0}, {20, 20, 0, -1, 0}, {20, 20, 1, 1, 0},
        {20, 20, -1, -1, 0}, {10, 7, 0, 1, 0},  // toward the wall, its edges still outside the footprint
        {10, 12, 1, 0, -1},                     // the target's footprint holds the blocked edge
        {9, 9, 1, 1, -1},                       // onto a cell whose own +x edge is walled
        {8, 20, 1, 1, 0},    {5, 5, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cx) + "," + std::to_string(c.cz) + " " + std::to_string(c.dx) + "," +
                     std::to_string(c.dz));
        EXPECT_EQ(try_step(store, c.cx, c.cz, 0, c.dx, c.dz), c.reached);
    }
    // Unavailable: never built.
    EXPECT_EQ(try_step(store, 200, 200, 0, 1, 0), -1);
}

TEST_F(NavSearch, WalkableLineRampsAndDecks) {
    struct Case {
        const char* name;
        std::function<float(float, float)> ground;
        bool walkable;
    };
    const Case cases[] = {
        {"flat", [](float, float) { return 0.0f; }, true},
        {"a ramp rising 2 a cell", [](float x, float) { return std::floor(x / 4) * 2.0f; }, true},
        {"a ramp rising 3 a cell", [](float x, float) { return std::floor(x / 4) * 3.0f; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.ground = c.ground;
        start();
        build_tiles(store, -1, -1, 0, 0);
        const Point a{10, c.ground(10, 10), 10};
        const Point b{150, c.ground(150, 10), 30};
        EXPECT_EQ(walkable_line(store, a, b), c.walkable);
    }
    // A deck 20 up over x 100..160: the ground under it is reached at ground
    // level; the deck's edge is a 20-unit drop.
    world.ground = [](float, float) { return 0.0f; };
    world.deck = [](float x, float) { return x >= 100 && x < 160 ? 20.0f : kNone; };
    start();
    build_tiles(store, -1, -1, 0, 0);
    EXPECT_EQ(store.nearest_layer(32, 10, 19.0f), 0);
    EXPECT_EQ(store.nearest_layer(32, 10, 1.0f), 1);
    EXPECT_TRUE(walkable_line(store, {10, 0, 42}, {130, 0, 42}));
    EXPECT_FALSE(walkable_line(store, {10, 0, 42}, {130, 20, 42}));
}

TEST_F(NavSearch, NearestStandableWithinEightRings) {
    world.ground = [](float x, float) { return x < 100 ? 0.0f : kNone; };
    start();
    build_tiles(store, -1, -1, 0, 0);
    CellLayer found;
    ASSERT_TRUE(nearest_standable(store, 30, 5, 0.0f, found));
    // Cell 24 is the last with ground (x < 100); rings run row by row, so the
    // first hit of ring 6 is its corner.
    EXPECT_EQ(found.cx, 24);
    EXPECT_EQ(found.cz, -1);
    EXPECT_TRUE(nearest_standable(store, 32, 5, 0.0f, found));
    EXPECT_FALSE(nearest_standable(store, 33, 5, 0.0f, found));
    // Within 12 of y only.
    EXPECT_FALSE(nearest_standable(store, 10, 5, 12.0f, found));
    EXPECT_TRUE(nearest_standable(store, 10, 5, 11.9f, found));
}

TEST_F(NavSearch, OutOfBudgetResumesAndFindsTheWayRoundTheWall) {
    world.walls = {wall_z(80, 20, 100)};
    start();
    build_tiles(store, -1, -1, 1, 1);
    Search search;
    search.start({60, 0, 60}, {60, 0, 100});
    std::vector<Point> out;
    std::int32_t budget = 10;
    EXPECT_EQ(search.step(store, budget, out), kOutOfBudget);
    EXPECT_EQ(budget, 0);
    EXPECT_EQ(search.expansions, 10);
    EXPECT_EQ(search.active, 1);
    budget = kSearchBudget;
    ASSERT_EQ(search.step(store, budget, out), kFound);
    EXPECT_EQ(search.active, 0);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out.back().x, 60.0f);
    EXPECT_EQ(out.back().z, 100.0f);
    bool rounds_the_wall = false;
    Point from{60, 0, 60};
    for (std::size_t i = 0; i < out.size(); ++i) {
        Point p = out[i];
        rounds_the_wall = rounds_the_wall || p.x <= 20 || p.x >= 100;
        // The goal point stands in for its cell's centre, the hop's end.
        if (i + 1 == out.size()) p = {cell_centre(cell_of(p.x)), p.y, cell_centre(cell_of(p.z))};
        EXPECT_TRUE(walkable_line(store, from, p)) << p.x << "," << p.z;
        from = p;
    }
    EXPECT_TRUE(rounds_the_wall);
    EXPECT_EQ(search.held_bytes(), 0u);
}

TEST_F(NavSearch, WaterStepsCostMoreByDepth) {
    struct Case {
        float level;
        float factor;
    };
    const Case cases[] = {
        {1.2f, 1.0f},                                 // up to 1.2 deep is dry
        {6.0f, 1.0f / (1.0f - 0.3f * 4.8f / 10.8f)},  // about 1.1538
        {12.0f, 1.4285715f},
        {30.0f, 1.4285715f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        world.water = [&](float, float) { return c.level; };
        start();
        build_tiles(store, -1, -1, 1, 1);
        Search search;
        search.start({2, 0, 2}, {42, 0, 2});
        std::vector<Point> out;
        std::int32_t budget = kSearchBudget;
        ASSERT_EQ(search.step(store, budget, out), kFound);
        EXPECT_NEAR(search.found_cost, 40.0f * c.factor, 1e-3f);
    }
    EXPECT_NEAR(1.0f / (1.0f - 0.3f * 4.8f / 10.8f), 1.1538f, 1e-4f);
}

TEST_F(NavSearch, SameCellGivesTheGoalPointAlone) {
    start();
    build_tiles(store, -1, -1, 1, 1);
    std::vector<Point> out;
    EXPECT_EQ(find_path(store, {41, 0, 41}, {43, 0, 42}, out), kFound);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].x, 43.0f);
    EXPECT_EQ(out[0].z, 42.0f);
}

TEST_F(NavSearch, UnbuiltGoalQueuesTheTilesRoundBothEnds) {
    start();
    build_tiles(store, -1, -1, 0, 0);
    std::vector<Point> out;
    EXPECT_EQ(find_path(store, {10, 0, 10}, {1000, 0, 1000}, out), kNotNow);
    // Goal cell 250: cells 242..258 span tiles 3 and 4.
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected = {{3, 3}, {4, 3}, {3, 4}, {4, 4}};
    EXPECT_EQ(store.build_queue, expected);
    // Nothing built at the start: its tiles queue first.
    start();
    EXPECT_EQ(find_path(store, {10, 0, 10}, {1000, 0, 1000}, out), kNotNow);
    ASSERT_EQ(store.build_queue.size(), 8u);
    EXPECT_EQ(store.build_queue[0], std::make_pair(-1, -1));
}

TEST_F(NavSearch, WalledOffGoalAnswersNoPathAfterTheWidestWindow) {
    // An island 200 across; the goal stands in a closed pen.
    world.ground = [](float x, float z) { return std::fabs(x) < 100 && std::fabs(z) < 100 ? 0.0f : kNone; };
    world.walls = {wall_x(40, 40, 80), wall_x(80, 40, 80), wall_z(40, 40, 80), wall_z(80, 40, 80)};
    start();
    Search search;
    search.start({-60, 0, -60}, {60, 0, 60});
    std::vector<Point> out;
    std::vector<std::int32_t> results;
    std::vector<std::int32_t> windows;
    for (int round = 0; round < 8; ++round) {
        std::int32_t budget = 1 << 30;
        const std::int32_t r = search.step(store, budget, out);
        results.push_back(r);
        windows.push_back(search.x0);
        if (r != kNotNow) break;
        build_queued(store);
    }
    // Ends unbuilt, then each stage's window asked for in turn.
    EXPECT_EQ(results, (std::vector<std::int32_t>{kNotNow, kNotNow, kNotNow, kNotNow, kNoPath}));
    EXPECT_EQ(search.stage, 3);
    // Cells -15 and 15 with margins 64, 128 and 256.
    EXPECT_EQ(windows, (std::vector<std::int32_t>{0, -79, -143, -271, -271}));
    // Stage 2 reaches 256 cells beyond both ends: cells -271..270.
    EXPECT_NE(store.ready.find(tile_key(-5, -5)), store.ready.end());
    EXPECT_NE(store.ready.find(tile_key(4, 4)), store.ready.end());
    EXPECT_EQ(store.ready.find(tile_key(5, 5)), store.ready.end());
    EXPECT_EQ(search.held_bytes(), 0u);
}

TEST_F(NavSearch, ResetOfTheStoreEndsARunningSearch) {
    start();
    build_tiles(store, -1, -1, 1, 1);
    Search search;
    search.start({2, 0, 2}, {120, 0, 120});
    std::vector<Point> out;
    std::int32_t budget = 5;
    ASSERT_EQ(search.step(store, budget, out), kOutOfBudget);
    store.reset(&world);
    budget = 100;
    EXPECT_EQ(search.step(store, budget, out), kNotNow);
    EXPECT_EQ(budget, 100);
    EXPECT_EQ(search.active, 0);
}

// Differs from the old game: a window too big is refused and the arrays are
// given back whenever a search ends.
TEST_F(NavSearch, CappedWindowAnswersNoPathAndSaysSoOnce) {
    start();
    store.promise_tile(-1, -1);
    store.promise_tile(0, -1);
    store.promise_tile(-1, 0);
    store.promise_tile(0, 0);
    store.promise_tile(18, 18);
    const std::int32_t before = window_cap_reports();
    ::testing::internal::CaptureStderr();
    std::vector<Point> out;
    for (int i = 0; i < 2; ++i) {
        Search search;
        search.start({10, 0, 10}, {4802, 0, 4802});
        std::int32_t budget = 1 << 30;
        EXPECT_EQ(search.step(store, budget, out), kNoPath);
        EXPECT_EQ(search.held_bytes(), 0u);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(window_cap_reports(), before + 2);
    const std::string line = "kv3: path search: a route too long for its window is refused\n";
    EXPECT_EQ(err, before == 0 ? line : std::string());
}

TEST_F(NavSearch, EightFollowersHoldBoundedMemory) {
    start();
    build_tiles(store, -1, -1, 1, 1);
    std::vector<Search> followers(8);
    std::vector<Point> out;
    for (int i = 0; i < 8; ++i) {
        followers[i].start({2.0f + i * 4, 0, 2}, {120, 0, 100.0f - i * 4});
        std::int32_t budget = 20;
        ASSERT_EQ(followers[i].step(store, budget, out), kOutOfBudget);
    }
    std::size_t held = 0;
    for (const Search& s : followers) held += s.held_bytes();
    const std::size_t per_node =
        sizeof(float) + sizeof(std::int32_t) + 2 * sizeof(std::pair<float, std::int32_t>);
    EXPECT_LE(held, 8 * kMaxWindowNodes * per_node);
    EXPECT_GT(held, 0u);
    for (Search& s : followers) {
        std::int32_t budget = 1 << 30;
        EXPECT_EQ(s.step(store, budget, out), kFound);
        EXPECT_EQ(s.held_bytes(), 0u);
    }
}

TEST_F(NavSearch, OutsideAndRiseTestsAreCachedInTheFlags) {
    int asked = 0;
    world.out_of_area = [&](float x, float, float) {
        ++asked;
        return x > 100;
    };
    world.ground = [](float x, float) { return x >= 60 && x < 64 ? 8.0f : 0.0f; };
    start();
    build_tiles(store, -1, -1, 0, 0);
    EXPECT_FALSE(is_outside(store, 20, 5, 0));
    EXPECT_FALSE(is_outside(store, 20, 5, 0));
    EXPECT_TRUE(is_outside(store, 30, 5, 0));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(store.layer_at(30, 5, 0)->flags & (kOutsideTested | kOutside), kOutsideTested | kOutside);
    EXPECT_TRUE(outside_at(store, {121, 0, 21}));
    EXPECT_FALSE(outside_at(store, {121, 0, 1000}));  // no layer there
    // A change of the nets clears the cache on the next upkeep.
    const std::int32_t gen = store.generation;
    store.inout_seen += 1;
    nav_update(store, world, 0.0f, 0, 0, 0);
    EXPECT_EQ(store.layer_at(30, 5, 0)->flags & (kOutsideTested | kOutside), 0);
    EXPECT_EQ(store.generation, gen + 1);
    EXPECT_TRUE(is_outside(store, 30, 5, 0));
    EXPECT_EQ(asked, 3);

    // A rise of 8 along column 15: the ring two cells round a cell sees it
    // (8 above 0.7 x 4 x 2 and 0.7 x 4 x sqrt 5) from columns 13 to 17.
    struct Case {
        std::int32_t cx;
        bool near;
    };
    for (const Case& c : {Case{13, true}, Case{14, true}, Case{17, true}, Case{12, false}, Case{18, false}}) {
        SCOPED_TRACE(c.cx);
        EXPECT_EQ(near_rise(store, c.cx, 5, 0), c.near);
        EXPECT_EQ(store.layer_at(c.cx, 5, 0)->flags & kRiseTested, kRiseTested);
    }
    // Cached: a later change of the ground is not seen.
    store.layer_at(12, 7, 0)->height = 10;
    EXPECT_FALSE(near_rise(store, 12, 5, 0));
}

TEST_F(NavSearch, OutsideCellsAreAvoidedUnlessTheGoalIsOutside) {
    // A band z 40..60 outside the allowed area, with a gap at x above 200.
    world.out_of_area = [](float x, float, float z) { return z > 40 && z < 60 && x < 200; };
    start();
    build_tiles(store, -1, -1, 1, 1);
    std::vector<Point> out;
    ASSERT_EQ(find_path(store, {20, 0, 20}, {20, 0, 80}, out), kFound);
    bool through_gap = false;
    for (const Point& p : out) through_gap = through_gap || p.x >= 200;
    EXPECT_TRUE(through_gap);
    // A goal itself outside: no penalty, straight across.
    ASSERT_EQ(find_path(store, {20, 0, 20}, {20, 0, 50}, out), kFound);
    EXPECT_EQ(out.size(), 1u);
}

TEST_F(NavSearch, EqualCostsPopInOrderOfNodeNumber) {
    start();
    build_tiles(store, -1, -1, 1, 1);
    // From cell (0, 0) to (2, 1): via (1, 0) and via (1, 1) both cost 4 + 5.657
    // and have equal f; (1, 0) has the smaller node number, so it is expanded
    // first and the goal is reached from it.
    Search search;
    search.start({2, 0, 2}, {10, 0, 6});
    std::vector<Point> out;
    std::int32_t budget = 2;
    ASSERT_EQ(search.step(store, budget, out), kOutOfBudget);
    auto node = [&](std::int32_t cx, std::int32_t cz) {
        return ((cz - search.z0) * search.width + (cx - search.x0)) * 3;
    };
    EXPECT_EQ(search.parent[static_cast<std::size_t>(node(2, 1))], node(1, 0));
    EXPECT_EQ(search.parent[static_cast<std::size_t>(node(1, 1))], node(0, 0));
    EXPECT_EQ(search.cost[static_cast<std::size_t>(node(2, 1))], 4.0f + 5.6568542f);
}

}  // namespace

namespace {

// A rough synthetic country: ground in blocks of 8 units at heights from a
// hash (some steps climbable, some not), a deck over part of it (in places
// too low to stand under), a pond, walls, an area out of bounds, and nothing
// past the map's edge.
std::uint32_t mix(std::uint32_t seed, std::int32_t a, std::int32_t b) {
    std::uint32_t h = seed * 0x9E3779B1u ^ static_cast<std::uint32_t>(a) * 0x85EBCA6Bu ^
                      static_cast<std::uint32_t>(b) * 0xC2B2AE35u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

void rough_country(TestWorld& world, std::uint32_t seed) {
    world.ground = [seed](float x, float z) {
        if (x < -200 || z < -200 || x >= 900 || z >= 900) return kNone;
        static constexpr float kLevels[] = {0.0f, 0.0f, 0.0f, 1.5f, 2.5f, 3.5f, 2.0f, 6.0f, 0.5f, 14.0f};
        const std::uint32_t h = mix(seed, static_cast<std::int32_t>(std::floor(x / 8)),
                                    static_cast<std::int32_t>(std::floor(z / 8)));
        // Mostly gentle ground, with a rise or a cliff here and there.
        return h % 7 == 0 ? kLevels[(h >> 8) % 10] : static_cast<float>((h >> 8) % 3) * 0.5f;
    };
    world.deck = [seed](float x, float z) {
        if (x < 300 || x >= 420 || z < 100 || z >= 260) return kNone;
        return (mix(seed, 1, static_cast<std::int32_t>(x / 40)) & 1) != 0 ? 16.0f : 9.0f;
    };
    world.water = [](float x, float z) { return x >= 100 && x < 180 && z >= 300 && z < 380 ? 6.0f : kNone; };
    world.walls.clear();
    for (std::int32_t i = 0; i < 6; ++i) {
        const std::uint32_t h = mix(seed, 100 + i, 7);
        const float x = static_cast<float>(h % 700);
        const float z = static_cast<float>((h >> 10) % 700);
        const float length = 40.0f + static_cast<float>((h >> 20) % 120);
        world.walls.push_back((h & 1) != 0 ? wall_x(x, z, z + length) : wall_z(z, x, x + length));
    }
    world.out_of_area = [](float x, float, float z) { return x > 600 && z > 600; };
}

struct Route {
    std::int32_t result = -1;
    std::vector<Point> points;
    float cost = 0;
    std::int32_t expansions = 0;
};

// A search run to its end over the tiles as they are, `budget` expansions a call.
Route route_on(TileStore& store, const Point& from, const Point& to, std::int32_t budget_per_call) {
    Search search;
    search.start(from, to);
    Route r;
    for (int calls = 0; calls < 100000; ++calls) {
        std::int32_t budget = budget_per_call;
        r.result = search.step(store, budget, r.points);
        if (r.result != kOutOfBudget) break;
    }
    r.cost = search.found_cost;
    r.expansions = search.expansions;
    return r;
}

}  // namespace

// A complete tile is read in place, a promised one a cell at a time as the
// search completes it, and a search split over many calls sees the tiles
// afresh in each: over rough country, between many pairs of points, the three
// give the same routes, costs and expansions.
TEST_F(NavSearch, RoutesOverCompleteAndPromisedTilesAgree) {
    const std::pair<Point, Point> trips[] = {
        {{6, 0, 6}, {700, 0, 500}},     {{700, 0, 500}, {6, 0, 6}},    {{50, 0, 640}, {640, 0, 40}},
        {{350, 0, 180}, {120, 0, 340}}, {{20, 0, 400}, {760, 0, 760}}, {{400, 20, 200}, {10, 0, 10}},
        {{250, 0, 250}, {262, 0, 250}}, {{500, 0, 60}, {520, 0, 700}},
    };
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        rough_country(world, seed);
        TileStore complete;
        complete.reset(&world);
        TileStore promised;
        promised.reset(&world);
        for (std::int32_t tz = -2; tz <= 4; ++tz) {
            for (std::int32_t tx = -2; tx <= 4; ++tx) {
                std::int32_t budget = 1 << 30;
                complete.build_step(tx, tz, budget);
                promised.promise_tile(tx, tz);
            }
        }
        std::int32_t found = 0;
        for (const auto& [from, to] : trips) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " from " + std::to_string(from.x) + "," +
                         std::to_string(from.z) + " to " + std::to_string(to.x) + "," + std::to_string(to.z));
            const Route a = route_on(complete, from, to, 1 << 30);
            const Route b = route_on(promised, from, to, 1 << 30);
            const Route c = route_on(complete, from, to, 37);
            found += a.result == kFound ? 1 : 0;
            for (const Route* other : {&b, &c}) {
                EXPECT_EQ(a.result, other->result);
                EXPECT_EQ(a.cost, other->cost);
                EXPECT_EQ(a.expansions, other->expansions);
                ASSERT_EQ(a.points.size(), other->points.size());
                for (std::size_t i = 0; i < a.points.size(); ++i) {
                    EXPECT_EQ(a.points[i].x, other->points[i].x);
                    EXPECT_EQ(a.points[i].y, other->points[i].y);
                    EXPECT_EQ(a.points[i].z, other->points[i].z);
                }
            }
        }
        // The country must leave ways through, or the agreement says little.
        EXPECT_GE(found, 4) << "seed " << seed;
    }
}
