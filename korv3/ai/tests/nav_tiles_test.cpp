/*
 * Checks the navigation grid against small worlds whose answers are known: coordinate maths first,
 * then tiles being sampled, linked, built and reset, then the obstacle marks and rebuilds laid
 * over finished tiles. A test gives the store a world through reset or nav_update, asks for tiles
 * and reads cells back with layer_at. A promised tile works out a cell when it is read, while a
 * requested one stays unreadable until its last unit is done. Times and budgets are plain
 * arguments, so a test can stop a build halfway.
 */
#include "korv3/ai/nav_tiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "korv3/ai/tests/nav_fixture.h"

namespace {

using namespace navtest;

// Cells are 4 units wide and tiles 64 cells, so 256 units. The values below zero tell floor from
// truncation: -257 / 4 is -64.25, which floors to cell -65 and tile -2, and -65 + 2 * 64 gives
// column 63. Truncation would make the cells at the origin twice as wide.
TEST(NavCoordinates, FloorDivisionAlsoBelowZero) {
    struct Case {
        float x;
        std::int32_t cell, tile, column;
    };
    const Case cases[] = {
        {-1.0f, -1, -1, 63}, {0.0f, 0, 0, 0},       {255.9f, 63, 0, 63},
        {256.0f, 64, 1, 0},  {-256.0f, -64, -1, 0}, {-257.0f, -65, -2, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(cell_of(c.x), c.cell);
        EXPECT_EQ(tile_of(c.cell), c.tile);
        EXPECT_EQ(cell_index(c.cell, 0), c.column);
    }
    // Rows run along x: the cell one row up is 64 further.
    EXPECT_EQ(cell_index(-1, -1), 63 * 64 + 63);
    EXPECT_EQ(cell_centre(-1), -2.0f);
}

// tx fills the high 32 bits and tz the low 32. Both have to come back signed, or tile -7 would
// unpack as a huge positive number.
TEST(NavCoordinates, KeyAndHashTakeBytesLowestFirst) {
    EXPECT_EQ(tile_key(1, 2), 0x0000000100000002ull);
    EXPECT_EQ(tile_key(-1, -2), 0xFFFFFFFFFFFFFFFEull);
    EXPECT_EQ(key_tx(tile_key(-7, 9)), -7);
    EXPECT_EQ(key_tz(tile_key(-7, -9)), -9);
    // FNV-1a 64 over 02 00 00 00 01 00 00 00 and FE FF .. FF.
    EXPECT_EQ(fnv1a_key(tile_key(1, 2)), 0x46c2da3be7c31176ull);
    EXPECT_EQ(fnv1a_key(tile_key(-1, -2)), 0xfc1a35225397861cull);
}

// A world reporting fixed surfaces everywhere.
struct Stacked : World {
    std::vector<Surface> surfaces;
    // Copies in the given order, so a test lists its surfaces from the top down, the order in
    // which layers are numbered.
    std::int32_t surfaces_at(float, float, Surface* out, std::int32_t max) override {
        std::int32_t n = 0;
        for (const Surface& s : surfaces) {
            if (n >= max) break;
            out[n++] = s;
        }
        return n;
    }
    bool blocked(const float*, const float*) override { return false; }
    void obstacles(std::vector<Obstacle>&) override {}
    bool outside(float, float, float) override { return false; }
};

TEST(NavTiles, SamplingLayersHeadroomAndWater) {
    Stacked world;
    world.surfaces = {{30, kNone}, {20, 25}, {0, -0.5f}};
    TileStore store;
    store.reset(&world);
    build_tiles(store, 0, 0, 0, 0);
    const Layer* l0 = store.layer_at(5, 5, 0);
    const Layer* l1 = store.layer_at(5, 5, 1);
    const Layer* l2 = store.layer_at(5, 5, 2);
    ASSERT_NE(l2, nullptr);
    EXPECT_EQ(l0->height, 30);
    EXPECT_EQ(l0->flags & (kEmpty | kNoHeadroom), 0);
    // Ten units under the deck: no headroom. Twenty under layer 1: fine.
    EXPECT_EQ(l1->flags & kNoHeadroom, kNoHeadroom);
    EXPECT_EQ(l1->depth, 5.0f);
    EXPECT_EQ(l2->flags & kNoHeadroom, 0);
    // A water level below the surface is no depth.
    EXPECT_EQ(l2->depth, 0.0f);

    // With one surface the cell's next layer can still be fetched, but carries kEmpty and no link,
    // so a reader has to test the flag and not just the pointer. nearest_layer still picks layer
    // 0, 93 units away.
    world.surfaces = {{7, kNone}};
    store.reset(&world);
    build_tiles(store, 0, 0, 0, 0);
    EXPECT_EQ(store.layer_at(5, 5, 1)->flags, kEmpty);
    EXPECT_EQ(store.layer_at(5, 5, 1)->link_x, -1);
    EXPECT_EQ(store.nearest_layer(5, 5, 100), 0);
}

TEST(NavTiles, LinkingRiseHeadroomAndBorders) {
    struct Case {
        const char* name;
        float next_deck, next_ground;  // the +x neighbour's surfaces (deck: not a number for none)
        int link;                      // expected link_x of layer 0, -1 none
    };
    // The near cell stands at 0, so a neighbour's height is also its rise; the limit lies between
    // 2.8 and 2.9. In the third case the deck at 1 leaves 2 units over the ground at -1, so only
    // the deck can be linked. In the fourth the deck is 20 up, and the ground under it, layer 1,
    // is taken.
    const Case cases[] = {
        {"2.8 higher links", kNone, 2.8f, 0},
        {"2.9 higher does not", kNone, 2.9f, -1},
        {"a lower surface without headroom is no candidate", 1.0f, -1.0f, 0},
        {"a deck out of reach, the ground under it within", 20.0f, 1.0f, 1},
    };
    for (const Case& c : cases) {
        for (bool across_border : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (across_border ? " across a tile border" : ""));
            TestWorld world;
            // The step falls between cells 31 and 32, or between 63 and 64, the last of tile 0 and
            // the first of tile 1.
            const float edge = across_border ? 256.0f : 128.0f;
            world.ground = [&](float x, float) { return x < edge ? 0.0f : c.next_ground; };
            world.deck = [&](float x, float) { return x < edge ? kNone : c.next_deck; };
            TileStore store;
            store.reset(&world);
            // Across the border the neighbour's tile is never built.
            build_tiles(store, 0, 0, 0, 0);
            const std::int32_t cx = cell_of(edge) - 1;
            const Layer* l = store.layer_at(cx, 10, 0);
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->link_x, c.link);
            // Out of reach is no wall.
            EXPECT_EQ(l->flags & kBlockedX, 0);
            EXPECT_EQ(store.ready.count(tile_key(1, 0)), 0u);
        }
    }
}

// Cell 24 ends at x 100 with height 2 and cell 25 begins there with height 3, so the higher side
// puts the probes at 3 + 2.5 = 5.5 and 3 + 6.5 = 9.5.
TEST(NavTiles, WallProbesAtTwoHeightsSetTheEdgeFlag) {
    TestWorld world;
    world.ground = [](float x, float) { return x < 100 ? 2.0f : 3.0f; };
    world.record_probes = true;
    TileStore store;
    store.reset(&world);
    // Both probes of one edge, at H + 2.5 and H + 6.5 with H the higher side.
    store.promise_tile(0, 0);
    world.probe_heights.clear();
    ASSERT_NE(store.layer_at(24, 3, 0), nullptr);
    ASSERT_GE(world.probe_heights.size(), 2u);
    EXPECT_EQ(world.probe_heights[0], 5.5f);
    EXPECT_EQ(world.probe_heights[1], 9.5f);

    // A wall as high as the low probe only still blocks; no link is recorded.
    for (float top : {3.0f + 2.5f + 0.5f, 3.0f + 6.5f + 0.5f}) {
        // The wall stands between the cell centres at 98 and 102. A top of 6 stops only the probe
        // at 5.5, a top of 10 stops both, and either sets the flag. It runs along z, so the +z
        // link stays.
        world.walls = {{99.5f, -1000, 100.5f, 1000, top}};
        world.record_probes = false;
        store.reset(&world);
        build_tiles(store, 0, 0, 0, 0);
        const Layer* l = store.layer_at(24, 3, 0);
        EXPECT_EQ(l->flags & kBlockedX, kBlockedX) << top;
        EXPECT_EQ(l->link_x, -1);
        EXPECT_EQ(store.layer_at(24, 3, 0)->link_z, 0);
    }
}

TEST(NavTiles, PromisedReadsAtOnceQueuedWaitsForAllUnits) {
    TestWorld world;
    TileStore store;
    store.reset(&world);
    const std::int32_t gen = store.generation;
    store.promise_tile(0, 0);
    EXPECT_EQ(store.generation, gen + 1);
    const Layer* l = store.layer_at(10, 10, 0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->link_x, 0);
    // The cell, its +x and +z neighbours: three samples.
    EXPECT_EQ(world.surface_calls, 3);
    // Three cells sampled and one linked make 4 units. A whole tile is 64 * 64 of each, 8192.
    EXPECT_EQ(store.ready.at(tile_key(0, 0))->progress, 4);

    store.request_area(64, 0, 64, 0);
    ASSERT_EQ(store.build_queue.size(), 1u);
    // A promised tile is not queued.
    store.request_area(0, 0, 0, 0);
    EXPECT_EQ(store.build_queue.size(), 1u);
    // One unit short of a tile. The step takes what it spends out of the budget, and until the
    // last unit the tile answers like an absent one: null from layer_at, -1 from nearest_layer.
    std::int32_t budget = 8191;
    EXPECT_FALSE(store.build_step(1, 0, budget));
    EXPECT_EQ(budget, 0);
    EXPECT_EQ(store.layer_at(64, 0, 0), nullptr);
    EXPECT_EQ(store.nearest_layer(64, 0, 0), -1);
    budget = 1;
    EXPECT_TRUE(store.build_step(1, 0, budget));
    EXPECT_NE(store.layer_at(64, 0, 0), nullptr);
}

TEST(NavTiles, PromisedTileFinishesInTheBackgroundAndCallsBack) {
    TestWorld world;
    TileStore store;
    std::vector<std::tuple<int, int, int>> calls;
    store.tile_callback = [&](std::int32_t tx, std::int32_t tz, const Tile& t) {
        calls.emplace_back(tx, tz, t.progress);
    };
    store.reset(&world);
    store.promise_tile(-1, 2);
    ASSERT_NE(store.layer_at(-30, 130, 0), nullptr);
    // The read of one cell has already done 4 units. This call adds 100, and the next is charged
    // for the 8192 - 104 = 8088 that remain.
    std::int32_t budget = 100;
    EXPECT_FALSE(store.finish_promised(tile_key(-1, 2), budget));
    EXPECT_EQ(budget, 0);
    // Units already done by the reader cost nothing.
    EXPECT_EQ(store.ready.at(tile_key(-1, 2))->progress, 4 + 100);
    budget = 1 << 20;
    EXPECT_TRUE(store.finish_promised(tile_key(-1, 2), budget));
    EXPECT_EQ((1 << 20) - budget, kTileUnits - 104);
    EXPECT_TRUE(store.promised.empty());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_tuple(-1, 2, kTileUnits));
    EXPECT_TRUE(store.ready.at(tile_key(-1, 2))->cell_state.empty());
}

// reset reports each unfinished promised tile while the old state still stands: the callback sees
// the old value of resets and gets the tiles in the order of their promises. A tile that was
// merely queued gets no call.
TEST(NavTiles, ResetHandsIncompletePromisedTilesToTheCallbackFirst) {
    TestWorld world;
    TileStore store;
    std::vector<std::pair<int, int>> calls;
    int resets_at_call = -1;
    store.tile_callback = [&](std::int32_t tx, std::int32_t tz, const Tile&) {
        calls.emplace_back(tx, tz);
        resets_at_call = store.resets;
    };
    store.reset(&world);
    store.promise_tile(3, 4);
    store.promise_tile(-2, 0);
    store.request_area(0, 0, 0, 0);
    const int resets = store.resets;
    store.reset(&world);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{3, 4}, {-2, 0}}));
    EXPECT_EQ(resets_at_call, resets);
    EXPECT_TRUE(store.ready.empty());
    EXPECT_TRUE(store.build_queue.empty());
    // So far in the past that the next update finds its one-second wait over and scans for
    // obstacles at once.
    EXPECT_EQ(store.last_obstacle_scan, -1e30f);
}

// The queued and the promised tile draw on separate budgets, so one update moves both on. A tile
// built for the first time already sits in ready; its progress tells that it is incomplete.
TEST(NavTiles, UpdateSpendsItsBudgetsInOrder) {
    TestWorld world;
    TileStore store;
    nav_update(store, world, 0.0f, 0, kSearchBudget, 0);
    EXPECT_EQ(store.world, &world);
    EXPECT_EQ(store.search_budget, kSearchBudget);
    store.promise_tile(0, 0);
    store.request_area(64, 0, 64, 0);
    nav_update(store, world, 0.1f, kBuildBudget, kSearchBudget, kPromisedBudget);
    EXPECT_EQ(store.ready.at(tile_key(0, 0))->progress, kPromisedBudget);
    EXPECT_EQ(store.ready.at(tile_key(1, 0))->progress, kBuildBudget);
    // 768 units a frame: the queued tile takes 11 frames in all.
    for (int frame = 2; frame <= 10; ++frame)
        nav_update(store, world, 0.1f * frame, kBuildBudget, kSearchBudget, kPromisedBudget);
    // Ten updates have given 7680 of the 8192 units, so the eleventh finishes the tile with budget
    // to spare.
    EXPECT_EQ(store.build_queue.size(), 1u);
    nav_update(store, world, 1.1f, kBuildBudget, kSearchBudget, kPromisedBudget);
    EXPECT_TRUE(store.build_queue.empty());
    // A second world passed in restarts the store.
    TestWorld other;
    nav_update(store, other, 1.2f, 0, 0, 0);
    EXPECT_TRUE(store.ready.empty());
}

// ---- Obstacle marks.

struct NavMarks : ::testing::Test {
    TestWorld world;
    TileStore store;
    // The first update ties the store to the world; with budgets of 0 the building is left to
    // build_tiles. The four tiles cover cells -64 to 63, and flags() reads layer 0 without a null
    // test, so ask it for those cells only.
    void SetUp() override {
        nav_update(store, world, 0.0f, 0, 0, 0);
        build_tiles(store, -1, -1, 0, 0);
    }
    std::uint16_t flags(std::int32_t cx, std::int32_t cz) { return store.layer_at(cx, cz, 0)->flags; }
};

// Under the box means overlap; near it means the distance from the box centre (42, 42) to the
// cell's centre. Offsets of 24 and 8 give 640, within 26 * 26 = 676; 24 and 12 give 720, outside.
// The circle spans cells 4 to 16, so the window holds all of it.
TEST_F(NavMarks, BoxStampsObstacleUnderItAndNearWithin26) {
    // 10 x 10 centred in cell (10, 10): x and z 37..47 lie over cells 9..11.
    mark_obstacle(store, {37, 37, 47, 47, 0}, 5.0f);
    int near = 0;
    for (std::int32_t cz = 0; cz < 22; ++cz) {
        for (std::int32_t cx = 0; cx < 22; ++cx) {
            const bool under = cx >= 9 && cx <= 11 && cz >= 9 && cz <= 11;
            EXPECT_EQ((flags(cx, cz) & kObstacle) != 0, under) << cx << "," << cz;
            const float dx = cell_centre(cx) - 42, dz = cell_centre(cz) - 42;
            const bool within = dx * dx + dz * dz <= 26 * 26;
            EXPECT_EQ((flags(cx, cz) & kNearObstacle) != 0, within) << cx << "," << cz;
            near += within ? 1 : 0;
        }
    }
    // Each flag of a cell has its own mark, so the nine cells under the box count twice. A mark
    // made at 5.0 lasts 1.5 seconds.
    EXPECT_EQ(store.marks.size(), 9u + static_cast<std::size_t>(near));
    EXPECT_EQ(store.marks.front().expires, 6.5f);
}

TEST_F(NavMarks, AbsurdBoxesAreIgnored) {
    // The last box has NaN for an edge. Ordering comparisons with NaN are false, so a check that
    // asks only whether a value is too large would let it through.
    const Obstacle cases[] = {
        {1000000, 0, 1000001, 1, 0}, {0, -1000000, 1, 1, 0}, {0, 0, 1000, 1, 0},
        {0, 0, 1, 1000, 0},          {kNone, 0, 1, 1, 0},
    };
    for (const Obstacle& o : cases) mark_obstacle(store, o, 0.0f);
    EXPECT_TRUE(store.marks.empty());
    // 999 wide is still taken.
    mark_obstacle(store, {-100, 0, 899, 1, 0}, 0.0f);
    EXPECT_FALSE(store.marks.empty());
}

// Before a flag is cleared, the marks that remain on the cell have to be considered. A mark whose
// time equals now is already over.
TEST_F(NavMarks, OverlappingMarksKeepTheFlagUntilTheLaterExpires) {
    mark_cell(store, 3, 3, 0.0f, 2.0f, kObstacle);
    mark_cell(store, 3, 3, 0.0f, 4.0f, kObstacle);
    expire_marks(store, 2.0f);
    EXPECT_EQ(flags(3, 3) & kObstacle, kObstacle);
    EXPECT_EQ(store.marks.size(), 1u);
    expire_marks(store, 4.0f);
    EXPECT_EQ(flags(3, 3) & kObstacle, 0);
    // A cell whose tile is not ready is not stamped.
    mark_cell(store, 500, 500, 0.0f, 9.0f, kObstacle);
    EXPECT_TRUE(store.marks.empty());
}

TEST_F(NavMarks, StandingVehicleFlaggedAndClearedAfterItLeaves) {
    // The scan at 10.0 marks until 11.5 and the one at 11.0 until 12.5; 10.5 is too early for a
    // scan. Marks outlast the gap between scans, so the flag holds while the vehicle stands and
    // for up to 1.5 seconds after the last scan that saw it.
    world.standing = {{20, 20, 26, 26, 0}};
    nav_update(store, world, 10.0f, 0, 0, 0);
    EXPECT_EQ(flags(5, 5) & kObstacle, kObstacle);
    // Scanned at most once a second; stamped anew each second while it stands.
    nav_update(store, world, 10.5f, 0, 0, 0);
    nav_update(store, world, 11.0f, 0, 0, 0);
    world.standing.clear();
    nav_update(store, world, 11.5f, 0, 0, 0);
    EXPECT_EQ(flags(5, 5) & kObstacle, kObstacle);
    nav_update(store, world, 12.4f, 0, 0, 0);
    EXPECT_EQ(flags(5, 5) & kObstacle, kObstacle);
    nav_update(store, world, 12.5f, 0, 0, 0);
    EXPECT_EQ(flags(5, 5) & (kObstacle | kNearObstacle), 0);
    EXPECT_TRUE(store.marks.empty());
}

// The replacement grows in building while layer_at goes on reading the tile in ready, and the swap
// comes with the last unit. The ten seconds run from the request at 100.0, not from the end of the
// build, so 109.9 is refused and 110.0 accepted.
TEST_F(NavMarks, RebuildAtMostOncePerTenSecondsOldTileServes) {
    virirod_area(store, 10, 10, 20, 20, 100.0f);
    EXPECT_EQ(store.building.count(tile_key(0, 0)), 1u);
    // Grown by 4 units: x 6..24 stays inside tile 0, so no neighbour.
    EXPECT_EQ(store.building.size(), 1u);
    ASSERT_EQ(store.build_queue.size(), 1u);
    world.ground = [](float, float) { return 1.0f; };
    std::int32_t budget = 4000;
    EXPECT_FALSE(store.build_step(0, 0, budget));
    // The old tile serves while its replacement is built.
    EXPECT_EQ(store.layer_at(3, 3, 0)->height, 0.0f);
    budget = 1 << 20;
    EXPECT_TRUE(store.build_step(0, 0, budget));
    store.build_queue.clear();
    EXPECT_EQ(store.layer_at(3, 3, 0)->height, 1.0f);
    EXPECT_TRUE(store.building.empty());

    virirod_area(store, 10, 10, 20, 20, 109.9f);
    EXPECT_TRUE(store.building.empty());
    virirod_area(store, 10, 10, 20, 20, 110.0f);
    EXPECT_EQ(store.building.size(), 1u);
    // Near a tile corner the grown box reaches four tiles; absent tiles are skipped.
    store.rebuilt_at.clear();
    store.building.clear();
    store.build_queue.clear();
    // Grown by 4, the box reaches from -6 to 6 on both axes, over tiles -1 and 0 each way.
    virirod_area(store, -2, -2, 2, 2, 200.0f);
    EXPECT_EQ(store.building.size(), 4u);
    virirod_area(store, 1e6f, 0, 1e6f + 1, 1, 300.0f);
    virirod_area(store, 0, 0, 100000, 1, 300.0f);
    EXPECT_EQ(store.building.size(), 4u);
}

// The scene objects the fake scene offers and what they are now.
struct FakeObject {
    int id;
    // False makes moving_state fail for this object, which stands for its deletion.
    bool present = true;
    std::uint8_t placement = 0;
    float box[4];
};
std::vector<FakeObject>& fake_objects() {
    static std::vector<FakeObject> v;
    return v;
}
// The address only identifies the object: 0x1010 for id 1, 0x1020 for id 2. No node lies there, so
// compare it but do not read through it.
qcls::Node* node_of(int id) {
    return reinterpret_cast<qcls::Node*>(static_cast<std::uintptr_t>(0x1000 + id * 16));
}
MovingObject state_of(const FakeObject& o) {
    MovingObject m;
    m.node = node_of(o.id);
    m.class_data = m.node;
    m.placement[0] = o.placement;
    m.min_x = o.box[0];
    m.min_z = o.box[1];
    m.max_x = o.box[2];
    m.max_z = o.box[3];
    return m;
}

TEST_F(NavMarks, MovedAndDeletedObjectsRebuildOldAndNewPlaces) {
    SceneSeams saved = scene_seams();
    fake_objects() = {{1, true, 0, {10, 10, 20, 20}}, {2, true, 0, {-30, -30, -20, -20}}};
    scene_seams().moving_candidates = [](std::vector<MovingObject>& out) {
        for (const FakeObject& o : fake_objects()) out.push_back(state_of(o));
    };
    scene_seams().moving_state = [](qcls::Node* node, MovingObject& state, bool& bounds) {
        for (const FakeObject& o : fake_objects()) {
            if (node_of(o.id) == node && o.present) {
                state = state_of(o);
                bounds = true;
                return true;
            }
        }
        return false;
    };
    collect_moving_objects();
    ASSERT_EQ(moving_objects().size(), 2u);
    // Nothing has moved since collecting, so this check queues no rebuild, but it starts the
    // second that must pass before the next comparison.
    check_moving_objects(store, 50.0f);
    EXPECT_TRUE(store.building.empty());

    // Object 1 moves into tile (1, 0)'s neighbour area: old tile (0,0) rebuilt;
    // the new place's tile (-1, 0) too.
    fake_objects()[0].placement = 1;
    // z stays at 10 to 20, so the object goes from tile (0, 0) to tile (-1, 0). One has to lose it
    // and the other to gain it.
    fake_objects()[0].box[0] = -50;
    fake_objects()[0].box[2] = -40;
    check_moving_objects(store, 50.5f);
    EXPECT_TRUE(store.building.empty());  // within the second
    check_moving_objects(store, 51.0f);
    EXPECT_EQ(store.building.count(tile_key(0, 0)), 1u);
    EXPECT_EQ(store.building.count(tile_key(-1, 0)), 1u);
    EXPECT_EQ(store.building.size(), 2u);
    // Object 2 deleted: its last place (tile -1,-1) is rebuilt and it leaves.
    fake_objects()[1].present = false;
    // The scene can no longer give a box for the object, so the place to rebuild comes from the
    // state kept at an earlier check.
    check_moving_objects(store, 52.0f);
    EXPECT_EQ(store.building.count(tile_key(-1, -1)), 1u);
    EXPECT_EQ(moving_objects().size(), 1u);
    scene_seams() = saved;
    moving_objects().clear();
}

}  // namespace
