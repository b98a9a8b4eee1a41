// The navigation check: a finished tile against its reference built whole,
// layer by layer over the cells that matter, and the line it prints.

#include <gtest/gtest.h>

#include <string>

#include "korv3/ai/nav_check.h"
#include "korv3/ai/tests/nav_fixture.h"

namespace {

using namespace korv3::ai::nav;

Tile walkable_tile() {
    Tile t;
    for (Cell& c : t.cells) {
        c.layers[0].flags = 0;
        c.layers[0].height = 1.0f;
    }
    return t;
}

TEST(NavCheck, DifferingLayersAreCountedOverThePlacesOnly) {
    const Tile reference = walkable_tile();
    struct Case {
        const char* what;
        void (*change)(Tile&);
        std::int32_t differing;
    };
    const Case cases[] = {
        {"the same", [](Tile&) {}, 0},
        {"one height", [](Tile& t) { t.cells[7].layers[0].height = 2.0f; }, 1},
        {"one depth", [](Tile& t) { t.cells[7].layers[0].depth = 0.5f; }, 1},
        {"a second layer's flags", [](Tile& t) { t.cells[9].layers[1].flags = kObstacle; }, 1},
        {"two layers of a cell",
         [](Tile& t) {
             t.cells[9].layers[0].flags = kBlockedX;
             t.cells[9].layers[2].height = 4.0f;
         },
         2},
    };
    for (const Case& c : cases) {
        Tile built = reference;
        c.change(built);
        const NavCheck check = nav_check_compare(built, &reference);
        EXPECT_TRUE(check.reference) << c.what;
        EXPECT_EQ(check.places, kCellsPerTile) << c.what;
        EXPECT_EQ(check.differing, c.differing) << c.what;
    }
    // A cell the reference leaves empty is no place: its difference is not counted.
    Tile sparse = reference;
    sparse.cells[3].layers[0] = Layer{};
    Tile built = sparse;
    built.cells[3].layers[0].height = 9.0f;
    NavCheck check = nav_check_compare(built, &sparse);
    EXPECT_EQ(check.places, kCellsPerTile - 1);
    EXPECT_EQ(check.differing, 0);
    check = nav_check_compare(built, nullptr);
    EXPECT_FALSE(check.reference);
    EXPECT_EQ(check.places, 0);
}

TEST(NavCheck, TheLineSaysSameOnlyWithAReferenceAndNoDifference) {
    struct Case {
        NavCheck check;
        const char* line;
    };
    const Case cases[] = {
        {{true, 0, 4096},
         "kv3: nav check: tile -1,2 at 1.500 s: same (0 cells differ, 4096 of 4096 places)\n"},
        {{true, 3, 100},
         "kv3: nav check: tile -1,2 at 1.500 s: differs (3 cells differ, 100 of 4096 places)\n"},
        {{false, 0, 0}, "kv3: nav check: tile -1,2 at 1.500 s: differs (0 cells differ, 0 of 4096 places)\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(nav_check_line(-1, 2, 1.5f, c.check), c.line);
}

// Installed round a tile, the check compares each promised tile the store
// finishes with the reference built over the world as it was: the same world
// gives "same", a changed ground "differs", a tile outside the nine has no
// reference.
TEST(NavCheck, TheStoresFinishedTilesAreComparedWithTheReferencesRoundThePlayer) {
    navtest::TestWorld world;
    TileStore store;
    store.reset(&world);
    nav_check_install(store, 0, 0);
    ASSERT_TRUE(store.tile_callback);
    EXPECT_NE(nav_tables().find_tile(-1, -1, false), nullptr);
    EXPECT_NE(nav_tables().find_tile(1, 1, false), nullptr);
    EXPECT_EQ(nav_tables().find_tile(2, 0, false), nullptr);
    auto finish = [&](std::int32_t tx, std::int32_t tz) {
        store.promise_tile(tx, tz);
        std::int32_t budget = 1 << 20;
        testing::internal::CaptureStdout();
        (void)store.finish_promised(tile_key(tx, tz), budget);
        return testing::internal::GetCapturedStdout();
    };
    const std::string same = finish(0, 0);
    EXPECT_NE(same.find("kv3: nav check: tile 0,0 at "), std::string::npos) << same;
    EXPECT_NE(same.find(" s: same (0 cells differ, 4096 of 4096 places)\n"), std::string::npos) << same;
    world.ground = [](float, float) { return 5.0f; };
    const std::string raised = finish(1, 0);
    EXPECT_NE(raised.find(" s: differs (4096 cells differ, 4096 of 4096 places)\n"), std::string::npos)
        << raised;
    const std::string outside = finish(5, 5);
    EXPECT_NE(outside.find(" s: differs (0 cells differ, 0 of 4096 places)\n"), std::string::npos) << outside;
    nav_tables().reset(nullptr);
}

}  // namespace
