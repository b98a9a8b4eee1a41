/*
 * Tests polygon regions seen from above, where a point is inside when it lies on the inner side of
 * the edges' normals. The geometry tests build edges and regions in memory; the last test goes
 * through region_get, which reads a stored net, makes a region of it and keeps that in a shared
 * list. contains() carries state from one call to the next in next_edge, so the order of the calls
 * within a test matters.
 */
#include "korv3/ai/region.h"

#include <gtest/gtest.h>

#include <cstring>

#include "korv3/ai/tests/ai_fixture.h"

namespace {

using namespace korv3::ai;
using namespace kv3test::ai;

// A region built straight from its corners, in order.
std::unique_ptr<Region> square(bool reversed) {
    const float corners[4][3] = {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0}};
    auto region = std::make_unique<Region>("square", 10090, 4);
    for (int i = 0; i < 4; ++i) {
        // Reversed gives the edges 3-2, 2-1, 1-0 and 0-3: for i = 1, a is 2 and b is 5 % 4 = 1.
        // The same square is then walked the other way round, which turns its normals outward.
        const int a = reversed ? 3 - i : i;
        const int b = reversed ? (6 - i) % 4 : (i + 1) % 4;
        region->table.push_back(new RegionEdge(corners[a], corners[b]));
    }
    return region;
}

TEST(RegionEdgeTest, NormalsPointInwardAndZeroLengthEdgesPointUp) {
    const float a[3] = {0, 0, 0};
    const float b[3] = {0, 0, 10};
    RegionEdge first(a, b);
    EXPECT_EQ(first.normal[0], 1.0f);
    EXPECT_EQ(first.normal[1], 0.0f);
    EXPECT_EQ(first.normal[2], 0.0f);
    // The two ends differ only in y, so there is no length in x and z to take a sideways normal
    // from.
    const float c[3] = {1, 2, 3};
    const float d[3] = {1, 5, 3};
    RegionEdge vertical(c, d);
    EXPECT_EQ(vertical.normal[0], 0.0f);
    EXPECT_EQ(vertical.normal[1], 1.0f);
    EXPECT_EQ(vertical.normal[2], 0.0f);
}

TEST(RegionTest, InsideTestAndNextEdge) {
    auto region = square(false);
    EXPECT_TRUE(region->contains(5, 0, 5));
    EXPECT_EQ(region->next_edge, 0);
    EXPECT_FALSE(region->contains(-1, 0, 5));
    EXPECT_EQ(region->next_edge, 0);
    // Edge 0 passes and edge 1, along z = 10 with its normal toward -z, fails. Its index stays in
    // next_edge as the start for the next call.
    EXPECT_FALSE(region->contains(5, 0, 11));
    EXPECT_EQ(region->next_edge, 1);
    EXPECT_FALSE(region->contains(11, 0, 5));  // tested from edge 1 on, fails on edge 2
    EXPECT_EQ(region->next_edge, 2);
    // Testing starts at edge 2 and still has to cover edge 0, where the sum is exactly 0. That
    // counts as inside, and success puts next_edge back to 0.
    EXPECT_TRUE(region->contains(0, 0, 5));  // on an edge
    EXPECT_EQ(region->next_edge, 0);
}

TEST(RegionTest, TheCentreIsTheMeanOfTheCorners) {
    float at[3] = {7, 7, 7};
    auto region = square(false);
    ASSERT_TRUE(region->centre(at));
    EXPECT_EQ(at[0], 5.0f);
    EXPECT_EQ(at[1], 0.0f);
    EXPECT_EQ(at[2], 5.0f);
    // Without corners there is no mean: centre returns false and leaves the values written for the
    // square.
    Region empty("empty", 10092, 0);
    EXPECT_FALSE(empty.centre(at));
    EXPECT_EQ(at[0], 5.0f);
}

TEST(RegionTest, TheThresholdIsTwoToTheMinus150) {
    // One edge along +z from the origin: the sum is the point's x (normal 1, 0, 0).
    const float a[3] = {0, 0, 0};
    const float b[3] = {0, 0, 10};
    Region region("edge", 10091, 1);
    region.table.push_back(new RegionEdge(a, b));
    // -1.5e-45 is the smallest float below 0 (2^-149): below -2^-150, outside.
    const struct {
        float x;
        bool inside;
    } cases[] = {{0.0f, true}, {1.5e-45f, true}, {-1.5e-45f, false}, {-1.0f, false}};
    for (const auto& c : cases) EXPECT_EQ(region.contains(c.x, 0, 5), c.inside) << c.x;
}

TEST(RegionTest, TinyDoubleProductsStayInside) {
    // Normal components of about 1e-25 times offsets of about 1e-25 make a
    // sum near -1e-50 in double precision: inside.
    const float a[3] = {0, 0, 0};
    const float b[3] = {1e-25f, 0, 1.0f};
    Region region("tilt", 10092, 1);
    region.table.push_back(new RegionEdge(a, b));
    // The normal's z is about -1e-25; times the point's z of 1e-25 it gives -1e-50, which is still
    // above -2^-150 (about -7e-46).
    const auto* edge = static_cast<const RegionEdge*>(region.table[0]);
    EXPECT_LT(edge->normal[2], 0.0f);
    EXPECT_TRUE(region.contains(0, 0, 1e-25f));
}

TEST(RegionTest, ReversedCornersContainNoInnerPoint) {
    auto region = square(true);
    // The normals point outward here: for x = 5 the edge along x = 0 already gives -5.
    for (float x : {1.0f, 5.0f, 9.0f}) EXPECT_FALSE(region->contains(x, 0, 5)) << x;
}

TEST(RegionTest, AnEmptyRegionContainsEverything) {
    // With no edges there is no test to fail, so even a far point is inside.
    Region region(nullptr, 10093, 0);
    EXPECT_TRUE(region.contains(1e30f, 0, -1e30f));
    EXPECT_EQ(region.name(), nullptr);
}

class RegionGetTest : public AiFixture {};

TEST_F(RegionGetTest, ReadsOnceByNameAndRefusesAnotherName) {
    std::vector<Item> entries = net_header(108, "reg_home");
    // The links 0-1-2-3-0 close the loop, so four nodes make four edges, in the same order as
    // square(false).
    add_node(entries, 0, placed(0, 0, {1}));
    add_node(entries, 1, placed(0, 10, {2}));
    add_node(entries, 2, placed(10, 10, {3}));
    add_node(entries, 3, placed(10, 0, {0}));
    put("reg_home", ai_file(entries), "region_home");
    Region* home = region_get("reg_home");
    ASSERT_NE(home, nullptr);
    EXPECT_GE(home->number, 10000);
    EXPECT_LT(home->number, 10100);
    EXPECT_EQ(home->table.size(), 4u);
    EXPECT_TRUE(home->contains(5, 0, 5));
    EXPECT_FALSE(home->contains(15, 0, 5));
    EXPECT_EQ(region_get("reg_home"), home);
    EXPECT_EQ(region_find("reg_home"), home);
    ASSERT_EQ(region_list().size(), 1u);

    // Stored as reg_misnamed, while the name in its header is reg_elsewhere.
    std::vector<Item> other = net_header(108, "reg_elsewhere");
    add_node(other, 0, placed(0, 0, {1}));
    add_node(other, 1, placed(0, 10, {0}));
    put("reg_misnamed", ai_file(other));
    const std::size_t nets = qnet::net_list().size();
    EXPECT_EQ(region_get("reg_misnamed"), nullptr);
    EXPECT_EQ(region_list().size(), 1u);
    EXPECT_EQ(qnet::net_list().size(), nets);  // the net built for it is gone
    EXPECT_EQ(region_get("reg_missing"), nullptr);
    EXPECT_EQ(region_get(nullptr), nullptr);

    regions_clear();
    EXPECT_TRUE(region_list().empty());
    EXPECT_EQ(region_find("reg_home"), nullptr);
}

}  // namespace
