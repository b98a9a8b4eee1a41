/*
 * Exercises the mission maps without real picture files: definitions come from a small text list
 * parsed into a tree, pictures from a fake host that records releases, and ground hits from
 * lambdas. The list and its loaded flag are shared by the whole process, so the fixture resets
 * both before and after each test. Some tests load that list and go through the free functions,
 * while the geometry tests fill a lone map by hand and need no list.
 */
#include "korv3/missionmap/mission_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qtwod/tests/fake_host.h"
#include "testing/testing.h"

namespace {

// The reader takes a FILE, so the text goes through a temporary one. Writing leaves the position
// at the end, and without the rewind the reader would find nothing. The caller frees the returned
// tree.
qrdr::Node* tree_of(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    qrdr::Node* tree = qrdr::read_text_file(f);
    std::fclose(f);
    return tree;
}

// The four entries differ on purpose: two share "desert" for the pattern tests, "arctic" has an
// mpp of 0 and no offset, and the last has no name and no scale.
const char* const kMaps = R"(
("maps" (
  ("name" "desert_small" "bitmap" "map_desert_s" "offset" (100.0 5.0 200.0) "mpp" 2.0)
  ("name" "desert_large" "bitmap" "map_desert_l" "offset" (0.0 0.0 0.0) "mpp" 0.5)
  ("name" "arctic" "bitmap" "map_arctic" "mpp" 0.0)
  ("bitmap" "nameless")
))
)";

class MissionMaps : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::reset_mission_maps();
        kv3test::save_seed("fuzz_mission_maps", "maps", kMaps);
        tree = tree_of(kMaps);
        ASSERT_NE(tree, nullptr);
    }
    // The tree goes before the maps, so a map must not need its tree any more once it is read. The
    // fake host is a fixture member and is destroyed only after this, so it still stands when the
    // maps go.
    void TearDown() override {
        qrdr::free_node(tree);
        korv3::reset_mission_maps();
    }
    qrdr::Node* tree = nullptr;
    qtwod_test::FakeHost host;
};

TEST_F(MissionMaps, DefinitionsAreReadInFileOrderOnce) {
    ASSERT_TRUE(korv3::load_mission_maps_from(tree));
    ASSERT_EQ(korv3::mission_map_count(), 4);
    const korv3::MissionMap* m = korv3::mission_map_at(0);
    EXPECT_EQ(m->name, "desert_small");
    EXPECT_EQ(m->bitmap, "map_desert_s");
    EXPECT_FLOAT_EQ(m->origin[0], 100.0f);
    EXPECT_FLOAT_EQ(m->origin[1], 5.0f);
    EXPECT_FLOAT_EQ(m->origin[2], 200.0f);
    EXPECT_FLOAT_EQ(m->mpp, 2.0f);
    // 1 / 2.0 metres per pixel gives 0.5 pixels per metre; the "arctic" map below keeps 0 because
    // its mpp of 0 cannot be inverted.
    EXPECT_FLOAT_EQ(m->ppm, 0.5f);
    EXPECT_FLOAT_EQ(korv3::mission_map_at(2)->ppm, 0.0f);
    // A missing key leaves its field empty or 0.
    EXPECT_EQ(korv3::mission_map_at(3)->name, "");
    EXPECT_FLOAT_EQ(korv3::mission_map_at(3)->mpp, 0.0f);

    // Loaded once: a second load keeps the list as it is.
    qrdr::Node* other = tree_of(R"(("maps" (("name" "x"))))");
    EXPECT_TRUE(korv3::load_mission_maps_from(other));
    qrdr::free_node(other);
    EXPECT_EQ(korv3::mission_map_count(), 4);

    // Clearing empties the list; the flag stays, so nothing is read again.
    korv3::clear_mission_maps();
    EXPECT_EQ(korv3::mission_map_count(), 0);
    EXPECT_TRUE(korv3::mission_maps_loaded());
    EXPECT_TRUE(korv3::load_mission_maps_from(tree));
    EXPECT_EQ(korv3::mission_map_count(), 0);
}

// A failed load must leave the flag unset. Were it set here, the load by file name that follows
// would return true at once.
TEST_F(MissionMaps, FileWithoutMapsListFails) {
    qrdr::Node* none = tree_of(R"(("other" 1))");
    EXPECT_FALSE(korv3::load_mission_maps_from(none));
    qrdr::free_node(none);
    EXPECT_FALSE(korv3::mission_maps_loaded());
    EXPECT_FALSE(korv3::load_mission_maps("no_such_maps_file.qrd"));
}

// With the origin at (10, 20) and 2 pixels a metre, a pixel is (origin - world) * 2. So x = -310
// gives (10 + 310) * 2 = 640, the last one inside, and z = 20.6 gives -1.2, cut to -1 and outside.
TEST_F(MissionMaps, WorldToPixelCutsTowardsZeroAndTakes640) {
    korv3::MissionMap map;
    map.origin[0] = 10.0f;
    map.origin[2] = 20.0f;
    map.mpp = 0.5f;
    map.ppm = 2.0f;
    struct Case {
        float x, z;
        std::int32_t px, py;
        bool inside;
    };
    const Case cases[] = {
        {10.0f, 20.0f, 0, 0, true},       // the origin
        {11.0f, 20.0f, -2, 0, false},     // one metre towards +x
        {9.0f, 19.0f, 2, 2, true},        // towards -x and -z
        {9.8f, 20.0f, 0, 0, true},        // 0.4 pixels: cut to 0
        {10.2f, 20.0f, 0, 0, true},       // -0.4 pixels: cut towards zero, not down
        {-310.0f, 20.0f, 640, 0, true},   // 640 included
        {-310.5f, 20.0f, 641, 0, false},  // 641 outside
        {10.0f, -300.0f, 0, 640, true},  {10.0f, 20.6f, 0, -1, false},
    };
    for (const Case& c : cases) {
        // The height of 99 must have no effect on the pixel.
        const float world[3] = {c.x, 99.0f, c.z};
        // Both start at 7, a value no case expects, so a pixel left unwritten shows up. The
        // outside cases check that the pixel is filled in even when the result is false.
        std::int32_t px = 7, py = 7;
        EXPECT_EQ(map.world_to_pixel(world, &px, &py), c.inside) << c.x << "," << c.z;
        EXPECT_EQ(px, c.px) << c.x << "," << c.z;
        EXPECT_EQ(py, c.py) << c.x << "," << c.z;
    }
}

TEST_F(MissionMaps, PixelToGroundAsksFromAThousandMetres) {
    korv3::MissionMap map;
    map.origin[0] = 10.0f;
    map.origin[2] = 20.0f;
    map.mpp = 0.5f;
    map.ppm = 2.0f;
    float asked[3] = {};
    korv3::GroundQuery ground = [&](float x, float y, float z, korv3::GroundHits& out) {
        asked[0] = x;
        asked[1] = y;
        asked[2] = z;
        // Two hits are reported but only the first is filled, which is the one the map has to use.
        out.count = 2;
        out.first = korv3::GroundHit{x, 42.5f, z, 7};
        return 0;
    };
    float world[3] = {};
    korv3::GroundHit hit;
    ASSERT_TRUE(map.pick_ground(4, 6, world, &hit, ground));
    // Pixel (4, 6) at 0.5 metres each lies at x = 10 - 4 * 0.5 = 8 and z = 20 - 6 * 0.5 = 17.
    EXPECT_FLOAT_EQ(asked[0], 8.0f);
    EXPECT_FLOAT_EQ(asked[1], 1000.0f);
    EXPECT_FLOAT_EQ(asked[2], 17.0f);
    EXPECT_FLOAT_EQ(world[0], 8.0f);
    EXPECT_FLOAT_EQ(world[1], 42.5f);
    EXPECT_FLOAT_EQ(world[2], 17.0f);
    EXPECT_EQ(hit.material, 7);
    // And back: the picked point maps to the same pixel.
    std::int32_t px = 0, py = 0;
    EXPECT_TRUE(map.world_to_pixel(world, &px, &py));
    EXPECT_EQ(px, 4);
    EXPECT_EQ(py, 6);

    // No hit, a failing query, no query: false with height 0.
    korv3::GroundQuery empty = [](float, float, float, korv3::GroundHits& out) {
        out.count = 0;
        return 0;
    };
    korv3::GroundQuery failing = [](float, float, float, korv3::GroundHits& out) {
        // Hits are reported together with a failing status, so the status has to win over the
        // count.
        out.count = 3;
        return 1;
    };
    // A stale height is put in before each call to show that a failed pick really writes 0.
    world[1] = 5.0f;
    EXPECT_FALSE(map.pick_ground(0, 0, world, nullptr, empty));
    EXPECT_FLOAT_EQ(world[1], 0.0f);
    world[1] = 5.0f;
    EXPECT_FALSE(map.pick_ground(0, 0, world, nullptr, failing));
    EXPECT_FLOAT_EQ(world[1], 0.0f);
    EXPECT_FALSE(map.pick_ground(0, 0, world, nullptr, korv3::GroundQuery{}));
}

// Both scales keep their default of 0, so any distance times 0 gives pixel (0, 0), which counts as
// inside, and any pixel times 0 gives the origin's x and z.
TEST_F(MissionMaps, ZeroScaleMapsEverythingToTheOrigin) {
    korv3::MissionMap map;
    map.origin[0] = 3.0f;
    map.origin[2] = 4.0f;
    const float far[3] = {-500.0f, 0.0f, 900.0f};
    std::int32_t px = 9, py = 9;
    EXPECT_TRUE(map.world_to_pixel(far, &px, &py));
    EXPECT_EQ(px, 0);
    EXPECT_EQ(py, 0);
    korv3::GroundQuery ground = [](float, float, float, korv3::GroundHits& out) {
        out.count = 1;
        return 0;
    };
    float world[3] = {};
    EXPECT_TRUE(map.pick_ground(300, 200, world, nullptr, ground));
    EXPECT_FLOAT_EQ(world[0], 3.0f);
    EXPECT_FLOAT_EQ(world[2], 4.0f);
}

TEST_F(MissionMaps, PicturesByPatternLargePreferredReleasedAtMissionEnd) {
    host.add_picture("map_desert_s", 64, 32);
    host.add_picture("map_desert_l", 128, 100);
    ASSERT_TRUE(korv3::load_mission_maps_from(tree));
    // The definitions are loaded but no picture is, and a null pattern loads none, so both lookups
    // come back empty.
    EXPECT_EQ(korv3::find_mission_map(nullptr), nullptr);
    EXPECT_EQ(korv3::pick_mission_map(nullptr), nullptr);

    korv3::MissionMap* picked = korv3::pick_mission_map("desert");
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked->name, "desert_large");
    // The clip's edges are inclusive: a 128 by 100 picture ends at 127 and 99.
    EXPECT_EQ(picked->clip.right, 127);
    EXPECT_EQ(picked->clip.bottom, 99);
    EXPECT_EQ(korv3::find_mission_map("small"), korv3::mission_map_at(0));
    EXPECT_EQ(korv3::find_mission_map(nullptr), korv3::mission_map_at(0));
    // A picture that cannot be loaded skips its map.
    EXPECT_EQ(korv3::pick_mission_map("arctic"), korv3::mission_map_at(1));
    EXPECT_EQ(korv3::find_mission_map("arctic"), nullptr);

    // Empties the host's record of earlier calls, so the next take shows the releases alone.
    host.take();
    korv3::release_map_pictures();
    EXPECT_EQ(host.take(), "release map_desert_s; release map_desert_l; ");
    EXPECT_EQ(korv3::find_mission_map(nullptr), nullptr);
    EXPECT_EQ(host.refs[host.pictures["map_desert_l"]], 0);
}

}  // namespace
