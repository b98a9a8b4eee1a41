// Triangulation, convex splitting, ring triangulation and the polygon plane.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "draxel/qgeometry/triangulate.h"
#include "draxel/switches/switches.h"

namespace {

using qgeo::PolygonEntry;
using qgeo::PolygonSet;

// Entries of vertex j at stride 2: (2j, 2j + 1).
std::vector<std::int32_t> tri2(std::initializer_list<std::int32_t> vertices) {
    // Each vertex adds two consecutive entries, so a triangle takes six: {4, 0, 1} becomes 8, 9,
    // 0, 1, 2, 3.
    std::vector<std::int32_t> out;
    for (std::int32_t j : vertices) out.insert(out.end(), {2 * j, 2 * j + 1});
    return out;
}

// Runs each of its tests with the switch off and on, expecting the same entries both times.
class ExactFloat : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { korv3::switches().exact_float = GetParam() ? 1 : 0; }
    // The switch is shared by the whole process, so it goes back to 1 whichever value the test
    // used; otherwise later tests would run with the parameter's value.
    void TearDown() override { korv3::switches().exact_float = 1; }
};

TEST_P(ExactFloat, ConvexPentagonSplitsAtItsLeftmostVertex) {
    const float v[] = {0, 1, 1, 0, 3, 0, 3, 2, 1, 2};
    // Vertex 0 at (0, 1) is leftmost and no other vertex lies in its corner triangle (4, 0, 1).
    // The cut therefore joins its neighbours 4 and 1, and the cut-off corner is the second piece.
    // Both ends of the cut belong to both pieces, so the counts add up to 5 + 2 = 7.
    const qgeo::SplitResult s = qgeo::split_polygon(v, nullptr, 5, 2);
    EXPECT_EQ(s.first_count, 4);
    EXPECT_EQ(s.second_count, 3);
    std::vector<std::int32_t> want = tri2({1, 2, 3, 4});
    const auto second = tri2({4, 0, 1});
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(s.entries, want);

    const qgeo::TriangleIndexList t = qgeo::triangulate(v, nullptr, 5, 1);
    // The list starts with the number of triangles, followed by their entries: 1 + 3 * 6 = 19
    // values here. The corner cut off at vertex 0 comes first, then the two halves of the
    // remaining quad, divided along 2-4.
    std::vector<std::int32_t> expect{3};
    for (auto tri : {tri2({4, 0, 1}), tri2({2, 3, 4}), tri2({4, 1, 2})})
        expect.insert(expect.end(), tri.begin(), tri.end());
    EXPECT_EQ(t, expect);
}

TEST_P(ExactFloat, SplitGoesToTheNearestVertexInsideTheCorner) {
    // A dart pointing left: vertex 2 sits inside the corner triangle at vertex 0.
    const float v[] = {0, 0, 10, -5, 2, 0, 10, 5};
    // Joining the neighbours 1 and 3 would run along x = 10, outside the dart, because vertex 2 at
    // (2, 0) lies in between. The cut goes from 0 to 2 instead and leaves two triangles.
    const qgeo::SplitResult s = qgeo::split_polygon(v, nullptr, 4, 2);
    EXPECT_EQ(s.first_count, 3);
    EXPECT_EQ(s.second_count, 3);
    std::vector<std::int32_t> want = tri2({0, 1, 2});
    const auto second = tri2({2, 3, 0});
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(s.entries, want);
}

INSTANTIATE_TEST_SUITE_P(Switch, ExactFloat, ::testing::Bool());

TEST(Triangulate, TriangleKeepsItsEntriesAndTooFewVerticesFail) {
    const float v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::int32_t entries[] = {6, 7, 8, 0, 1, 2, 3, 4, 5};
    // The caller's entries come back in the order given, starting with 6, 7, 8, after the triangle
    // count of 1.
    EXPECT_EQ(qgeo::triangulate(v, entries, 3, 3), (qgeo::TriangleIndexList{1, 6, 7, 8, 0, 1, 2, 3, 4, 5}));
    testing::internal::CaptureStderr();
    // On failure the list is wholly empty, without even a leading count of 0.
    EXPECT_TRUE(qgeo::triangulate(v, nullptr, 2, 3).empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error in TRIANGULATE: only 2 verts received\n");
}

TEST(Convexify, SplitsQuadsFromTheReflexCornerAndLongPolygonsIntoTriangles) {
    // Per polygon: its vertices (x, y, z) and the pieces' vertex counts wanted.
    struct Case {
        const char* what;
        std::vector<float> v;
        std::vector<std::int32_t> pieces;
    };
    const Case cases[] = {
        {"pair", {0, 0, 0, 1, 0, 0}, {}},
        {"triangle", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {3}},
        {"convex quad", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {4}},
        {"reflex at C", {0, 0, 0, 4, 0, 0, 1, 1, 0, 0, 4, 0}, {3, 3}},
        {"pentagon", {0, 1, 0, 1, 0, 0, 3, 0, 0, 3, 2, 0, 1, 2, 0}, {3, 3, 3}},
    };
    for (const Case& c : cases) {
        PolygonSet out;
        out.vertices = {9, 9, 9};  // emptied first
        const PolygonEntry poly{static_cast<std::int32_t>(c.v.size() / 3), 0};
        // A pair of vertices still returns 1 although it yields no piece, so success alone does
        // not mean there is output.
        ASSERT_EQ(qgeo::convexify(&poly, 1, poly.count, c.v.data(), &out), 1) << c.what;
        std::vector<std::int32_t> got;
        for (const PolygonEntry& p : out.polygons) got.push_back(p.count);
        EXPECT_EQ(got, c.pieces) << c.what;
    }
    // The reflex quad splits along A-C: (A, B, C) then (A, C, D).
    const float q[] = {0, 0, 0, 4, 0, 0, 1, 1, 0, 0, 4, 0};
    PolygonSet out;
    const PolygonEntry poly{4, 0};
    qgeo::convexify(&poly, 1, 4, q, &out);
    // Two triangles of three vertices with three floats each make 18. The check has to stop the
    // test on failure, since the second triangle is read from offset 9 below.
    ASSERT_EQ(out.vertices.size(), 18u);
    EXPECT_EQ(std::vector<float>(out.vertices.begin() + 9, out.vertices.end()),
              (std::vector<float>{0, 0, 0, 1, 1, 0, 0, 4, 0}));

    testing::internal::CaptureStderr();
    // A total vertex count of 0 is refused even though every pointer is valid. The set still holds
    // the two triangles of the previous call, so the last check shows that a refused call empties
    // the polygon list too.
    EXPECT_EQ(qgeo::convexify(&poly, 1, 0, q, &out), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "convexify(): One or more inputs are null\n");
    EXPECT_TRUE(out.polygons.empty());
}

// Uses x and y only, so a sloping triangle counts with its projected area, and the absolute value
// makes the winding irrelevant.
double area(const float* a, const float* b, const float* c) {
    return std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
}

TEST(TriangulateRing, SquareInSquareGivesEightTrianglesAroundTheHole) {
    // The outer square lies on the plane z = 0.5 x + 2.
    const float outer[] = {0, 0, 2, 10, 0, 7, 10, 10, 7, 0, 10, 2};
    // The hole starts at height 0, off the outer plane. The call writes the plane's heights into
    // this array, which is why it is not const: x = 3 gives 3.5 and x = 7 gives 5.5.
    float inner[] = {3, 3, 0, 7, 3, 0, 7, 7, 0, 3, 7, 0};
    qgeo::TriangleSet out;
    ASSERT_EQ(qgeo::triangulate_ring(&out, 4, outer, 4, inner), &out);
    EXPECT_EQ(out.count, 8);
    ASSERT_EQ(out.vertices.size(), 72u);
    double total = 0;
    for (int t = 0; t < 8; ++t) {
        const float* p = out.vertices.data() + t * 9;
        total += area(p, p + 3, p + 6);
        // No triangle has its centre inside the hole.
        const float cx = (p[0] + p[3] + p[6]) / 3, cy = (p[1] + p[4] + p[7]) / 3;
        EXPECT_FALSE(cx > 3 && cx < 7 && cy > 3 && cy < 7) << t;
    }
    // The projected areas must add up to the outer square less the hole; a single missing or
    // doubled triangle would change the sum.
    EXPECT_NEAR(total, 100.0 - 16.0, 1e-3);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(inner[k * 3 + 2], 0.5f * inner[k * 3] + 2, 0.02f) << k;
}

TEST(PolygonPlane, UnitNormalAndOffsetAndAZeroNormalGuarded) {
    const float square[12] = {0, 0, 2, 1, 0, 2, 1, 1, 2, 0, 1, 2};
    qgeo::Plane plane;
    // The plane satisfies normal . p + offset = 0: with the normal (0, 0, 1) and height 2 the
    // offset is -2.
    qgeo::polygon_plane(square, 4, &plane);
    EXPECT_NEAR(plane.normal[0], 0.0f, 1e-6f);
    EXPECT_NEAR(plane.normal[1], 0.0f, 1e-6f);
    EXPECT_NEAR(plane.normal[2], 1.0f, 0.01f);
    EXPECT_NEAR(plane.offset, -2.0f, 0.02f);
    // A polygon with no area has a zero normal, which is not divided by:
    // normal 0 and offset 0.
    const float line[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    // The plane still holds the square's values, so the zeros expected below must be written by
    // this call.
    qgeo::polygon_plane(line, 3, &plane);
    for (const float c : plane.normal) EXPECT_EQ(c, 0.0f);
    EXPECT_EQ(plane.offset, 0.0f);
}

TEST(PolygonMakeCcw, ReversesAllButTheFirstVertexOnlyWhenAskedTo) {
    float v[] = {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0};  // first corner turns right
    // The result tells whether the ring is counter-clockwise on return: 0 for a clockwise ring
    // left alone, 1 once it has been reversed or if it was already in order, as in the last call.
    EXPECT_EQ(qgeo::polygon_make_ccw(v, 4, false), 0);
    EXPECT_EQ(qgeo::polygon_make_ccw(v, 4, true), 1);
    EXPECT_EQ(std::vector<float>(v, v + 12), (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    EXPECT_EQ(qgeo::polygon_make_ccw(v, 4, false), 1);
}

}  // namespace

namespace {

TEST(PointInPolygon, InsideOutsideAndOnTheBoundary) {
    const float square[] = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0};
    // A diamond whose vertices lie level with the test points' rays.
    const float diamond[] = {2, 0, 0, 4, 2, 0, 2, 4, 0, 0, 2, 0};
    // The wanted value is 1 inside, 0 on an edge or a vertex, and -1 outside.
    const struct {
        const float* poly;
        float x, y;
        int want;
    } cases[] =
        {
            {square, 2, 2, 1},    {square, 5, 2, -1}, {square, -1, 2, -1}, {square, 4, 2, 0},
            {square, 2, 0, 0},    {square, 0, 0, 0},  {square, 0, 4, 0},   {square, 4, 4, 0},
            {diamond, 1, 2, 1},    // the ray passes through the vertex (4, 2): counted once
            {diamond, -1, 2, -1},  // through two vertices, outside
            {diamond, 5, 2, -1},  {diamond, 3, 1, 0}, {diamond, 2, 2, 1},
        };
    for (const auto& c : cases) {
        const float p[2] = {c.x, c.y};
        EXPECT_EQ(qgeo::point_in_polygon(p, 4, c.poly), c.want) << c.x << "," << c.y;
    }
    // This point is a corner of the square and gives 0 with all four vertices; with a count of 0
    // there is no boundary to lie on, so it is outside.
    const float p[2] = {0, 0};
    EXPECT_EQ(qgeo::point_in_polygon(p, 0, square), -1);
}

}  // namespace
