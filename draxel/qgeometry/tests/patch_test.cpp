// Run-time polygons and the patch clipping of area partitions, over small
// terrain models built in the test.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qclass/world.h"
#include "draxel/qgeometry/patch.h"
#include "draxel/qgeometry/qgeo_model.h"
#include "draxel/qgeometry/triangulate.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/model_build.h"

namespace {

using scene_test::reports;

// Queue of scripted random numbers, taken from the front by next_random. An empty queue yields 0,
// so a test that does not care about colours need not fill it.
std::vector<int>& fixed_randoms() {
    static std::vector<int> v;
    return v;
}
int next_random() {
    auto& v = fixed_randoms();
    if (v.empty()) return 0;
    const int r = v.front();
    v.erase(v.begin());
    return r;
}

// Runs each test on a fresh scene with the service table at its defaults, apart from the random
// slot, which reads the scripted queue. Tests may replace further slots, because TearDown puts the
// defaults back.
class PatchTest : public scene_test::Scene {
protected:
    void SetUp() override {
        Scene::SetUp();
        qmod::models_reset();
        qgeo::model_services_reset();
        fixed_randoms().clear();
        // Has to follow the reset, which would otherwise put the game's random function back into
        // the slot.
        qgeo::model_services().random = next_random;
    }
    void TearDown() override {
        qgeo::model_services_reset();
        // The node arrays come from new[] in cell(), and cells_ holds plain structs, so they are
        // released by hand.
        for (qcls::Cell& c : cells_) delete[] c.nodes;
        Scene::TearDown();
    }

    // A model of squares of the given size laid on the ground at height y.
    static qmod::Model* terrain(std::initializer_list<std::pair<float, float>> corners, float size, float y = 0) {
        qmod::Model* m = qmod::model_alloc();
        // The squares share this flat material and have no texture coordinates, so a piece cut
        // from one takes a random colour rather than this one.
        qmod::Material* flat = qgeo::colour_material(100, 20, 3);
        for (const auto& [x, z] : corners) {
            // The corners run (x, z), (x, z + size), (x + size, z + size), (x + size, z), which is
            // a left turn in the clipping plane (x, -z). Outlines in these tests that are to cut
            // the terrain turn the same way.
            float p[] = {x, y, z, x, y, z + size, x + size, y, z + size, x + size, y, z};
            qmod::PolygonDesc d;
            d.points = p;
            d.material = flat;
            EXPECT_EQ(qmod::model_add_polygon(m, 4, &d), 0);
        }
        return m;
    }
    static qcls::Node* node_with(qmod::Model* model, std::uint32_t flags) {
        qcls::Node* n = qcls::object3d_create();
        n->flags |= flags | qcls::kActive;
        qcls::node_set_model(n, model);
        // Cleared after the model is set, so the node ends up without this flag whatever
        // node_set_model did to it.
        n->flags &= ~qcls::kBboxModel;
        return n;
    }
    // Makes a cell that lists the given nodes. The returned pointer refers to an element of cells_
    // and stays valid as long as the vector does not grow past its reserved room.
    qcls::Cell* cell(std::initializer_list<qcls::Node*> nodes) {
        qcls::Cell& c = cells_.emplace_back();
        // Zeroes the fields that are not set below, so the cell starts with no leftover state.
        std::memset(&c, 0, sizeof c);
        c.node_count = static_cast<std::int16_t>(nodes.size());
        c.nodes = new qcls::Node*[nodes.size()];
        std::size_t i = 0;
        for (qcls::Node* n : nodes) c.nodes[i++] = n;
        return &c;
    }

    std::vector<qcls::Cell> cells_{};
    // Room for eight cells up front. A ninth in one test would move the vector and leave earlier
    // cell pointers dangling.
    PatchTest() { cells_.reserve(8); }
};

// Ground-plane area of a polygon of world vertices (x-z).
double area_xz(const float* v, std::int32_t n) {
    // Shoelace sum, with the absolute value taken at the end so that the turning direction does
    // not matter. A 10 by 10 square sums to 200 in size and gives 100. Heights are ignored, so a
    // slope counts by its ground projection.
    double a = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const float* p = v + 3 * i;
        const float* q = v + 3 * ((i + 1) % n);
        a += static_cast<double>(p[0]) * q[2] - static_cast<double>(q[0]) * p[2];
    }
    return std::fabs(a) / 2;
}

// Returns x, y, z for each vertex, so the vector's size is three times the vertex count, which is
// the low byte of flags.
std::vector<float> polygon_points(const qmod::Model* m, const qmod::Polygon& p) {
    std::vector<float> v;
    for (std::uint32_t i = 0; i < (p.flags & 0xFF); ++i) {
        const float* q = m->points + 3 * p.vertex_indices[i];
        v.insert(v.end(), q, q + 3);
    }
    return v;
}

// Compares the sign of the turn at successive corners and fails at the first change. Either
// direction passes.
bool convex_xz(const std::vector<float>& v) {
    const auto n = v.size() / 3;
    int sign = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float* a = &v[3 * i];
        const float* b = &v[3 * ((i + 1) % n)];
        const float* c = &v[3 * ((i + 2) % n)];
        const double cross = (static_cast<double>(b[0]) - a[0]) * (c[2] - b[2]) - (static_cast<double>(b[2]) - a[2]) * (c[0] - b[0]);
        // A vertex in the middle of a straight edge or a repeated point has no turn, so it must
        // not set or contradict the sign.
        if (std::fabs(cross) < 1e-6) continue;
        const int s = cross > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    return true;
}

// Matches in x and z within 1e-4 and ignores the height, which may come from the terrain.
bool has_point(const std::vector<float>& v, float x, float z) {
    for (std::size_t i = 0; i < v.size(); i += 3) {
        if (std::fabs(v[i] - x) < 1e-4f && std::fabs(v[i + 2] - z) < 1e-4f) return true;
    }
    return false;
}

TEST_F(PatchTest, ASquareOutlineOverOneTerrainSquareLeavesTheOutsidePartConvexAndGainsTheTwoCrossings) {
    qmod::Model* ground = terrain({{0, 0}}, 10);
    qcls::Node* node = node_with(ground, qcls::kCanModify);
    qcls::Cell* c = cell({node});
    // Crosses the square's x = 10 edge at z = 3 and z = 7; it turns left in the
    // clipping plane, as the terrain does.
    const float outline[] = {5, 0, 3, 5, 0, 7, 15, 0, 7, 15, 0, 3};
    qgeo::Patch* patch = qgeo::patch_create();
    ASSERT_EQ(qgeo::ClipPatch(outline, 4, c, patch), 1);
    ASSERT_EQ(patch->groups.size(), 1u);
    ASSERT_EQ(patch->groups[0].entries.size(), 1u);
    qmod::Model* made = patch->groups[0].entries[0].model;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(node->model, ground);  // not swapped in before apply

    // The outline spans x 5 to 15 and z 3 to 7, so it overlaps the square over x 5 to 10 and
    // removes 5 * 4 = 20 of its 100. The pieces have to add up to the remaining 80, which also
    // shows that they neither overlap nor leave a gap.
    double total = 0;
    for (std::int32_t p = 0; p < made->polygon_count; ++p) {
        const auto v = polygon_points(made, made->polygons[p]);
        EXPECT_TRUE(convex_xz(v)) << p;
        total += area_xz(v.data(), static_cast<std::int32_t>(v.size() / 3));
        for (std::size_t i = 1; i < v.size(); i += 3) EXPECT_EQ(v[i], 0.0f);
    }
    EXPECT_NEAR(total, 100.0 - 20.0, 1e-3);

    // The four corners given plus the two crossings on the x = 10 edge.
    EXPECT_EQ(patch->outline_count, 6);
    EXPECT_TRUE(has_point(patch->outline, 10, 3));
    EXPECT_TRUE(has_point(patch->outline, 10, 7));
    for (std::size_t i = 0; i < 12; i += 3) EXPECT_TRUE(has_point(patch->outline, outline[i], outline[i + 2]));

    // The change counter is eight bits wide, so the expected value is cast to wrap from 255 to 0
    // as the counter does.
    const std::uint8_t before = qgeo::partition_changes(c);
    EXPECT_EQ(qgeo::patch_apply(patch), 0);
    EXPECT_EQ(node->model, made);
    EXPECT_EQ(qgeo::partition_changes(c), static_cast<std::uint8_t>(before + 1));
    // Applying hands the models to their nodes and empties the entries, so the patch_free that
    // follows has no model of this group left to release.
    EXPECT_TRUE(patch->groups[0].entries.empty());
    qgeo::patch_free(patch);
}

// The expected text is built at run time, because the outline's address changes from run to run.
TEST_F(PatchTest, NoPartitionOrNoOutlineIsReportedWithPointerSizedValues) {
    qgeo::Patch patch;
    const float outline[] = {0, 0, 0, 1, 0, 0, 1, 0, 1};
    ASSERT_EQ(qgeo::ClipPatch(outline, 3, nullptr, &patch), -1);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].kind, 256u);
    EXPECT_EQ(reports()[0].line, 1163);
    EXPECT_EQ(reports()[0].source, "qGeometry\\qgeo_model");
    char want[160];
    // Two hex digits for each byte of a pointer, so 16 on a 64-bit build. The null partition is
    // printed as that many zeros.
    const int width = static_cast<int>(sizeof(void*) * 2);
    std::snprintf(want, sizeof want, "Null Area Partition (0x%0*d) or null Outline (0x%0*llx) passed to ClipPatch",
                  width, 0, width, static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(outline)));
    EXPECT_EQ(reports()[0].message, want);
    EXPECT_TRUE(patch.groups.empty());
}

TEST_F(PatchTest, AnOutlineMissingEveryModelLeavesThePatchAsItWas) {
    qcls::Node* node = node_with(terrain({{0, 0}}, 10), qcls::kCanModify);
    qcls::Cell* c = cell({node});
    // The outline lies at 30 to 40 in x and z, well clear of the ground at 0 to 10.
    const float outline[] = {30, 0, 30, 40, 0, 30, 40, 0, 40, 30, 0, 40};
    qgeo::Patch patch;
    EXPECT_EQ(qgeo::ClipPatch(outline, 4, c, &patch), 0);
    EXPECT_TRUE(patch.groups.empty());
    EXPECT_EQ(patch.outline_count, 0);
}

TEST_F(PatchTest, AClipToNodeUnderTheOutlineStopsTheCutAndANodeWithBothFlagsIsOnlyTested) {
    const float outline[] = {5, 0, 3, 5, 0, 7, 15, 0, 7, 15, 0, 3};
    struct Case {
        std::uint32_t blocker_flags;
        std::int32_t want;
    };
    // In both cases the blocker covers x 12 to 14 and z 4 to 6, inside the outline but off the
    // ground that would be cut. It stands at height 1 while the outline is at 0, so the overlap is
    // judged in x-z. The second case shows that kCanModify does not turn a clip-to node into one
    // to be cut.
    for (const Case k : {Case{qcls::kClipTo, 0}, Case{qcls::kClipTo | qcls::kCanModify, 0}}) {
        qcls::Node* cut = node_with(terrain({{0, 0}}, 10), qcls::kCanModify);
        qmod::Model* blocker_model = terrain({{12, 4}}, 2, 1);
        qcls::Node* blocker = node_with(blocker_model, k.blocker_flags);
        qcls::Cell* c = cell({cut, blocker});
        qgeo::Patch patch;
        EXPECT_EQ(qgeo::ClipPatch(outline, 4, c, &patch), k.want);
        EXPECT_TRUE(patch.groups.empty());
        // The blocker still carries its own model, so it was tested and not replaced.
        EXPECT_EQ(blocker->model, blocker_model);
    }
    // A clip-to node clear of the outline lets the cut go on.
    qcls::Node* cut = node_with(terrain({{0, 0}}, 10), qcls::kCanModify);
    qcls::Node* clear = node_with(terrain({{40, 40}}, 2), qcls::kClipTo | qcls::kCanModify);
    qgeo::Patch patch;
    EXPECT_EQ(qgeo::ClipPatch(outline, 4, cell({cut, clear}), &patch), 1);
    ASSERT_EQ(patch.groups.size(), 1u);
    // The clear node can be modified too, yet the single entry belongs to the node under the
    // outline.
    EXPECT_EQ(patch.groups[0].entries[0].node, cut);
    // This patch is a local that is neither applied nor passed to patch_free, so the test frees
    // the models it made.
    for (auto& e : patch.groups[0].entries) qmod::model_free(e.model);
}

TEST_F(PatchTest, AnOutlineInsideOnePolygonGivesTheRingOfLeftTurningTrianglesAndTakesItsHeights) {
    // A sloping square: y = 0.5 x.
    qmod::Model* m = qmod::model_alloc();
    // Height 0 along x = 0 and 10 along x = 20, which gives the slope of 0.5.
    float p[] = {0, 0, 0, 0, 0, 20, 20, 10, 20, 20, 10, 0};
    qmod::PolygonDesc d;
    d.points = p;
    d.material = qgeo::colour_material(1, 2, 3);
    ASSERT_EQ(qmod::model_add_polygon(m, 4, &d), 0);
    qcls::Node* node = node_with(m, qcls::kCanModify);
    const float outline[] = {8, 0, 8, 8, 0, 12, 12, 0, 12, 12, 0, 8};
    qgeo::Patch patch;
    ASSERT_EQ(qgeo::ClipPatch(outline, 4, cell({node}), &patch), 1);
    qmod::Model* made = patch.groups[0].entries[0].model;
    // The outline becomes a hole in the square. Four outer and four inner corners with one hole
    // need 8 + 2 - 2 = 8 triangles.
    ASSERT_EQ(made->polygon_count, 8);
    double total = 0;
    for (std::int32_t k = 0; k < made->polygon_count; ++k) {
        auto v = polygon_points(made, made->polygons[k]);
        ASSERT_EQ(v.size(), 9u);
        total += area_xz(v.data(), 3);
        // Left-turning in the clipping plane (x, -z).
        const double cross = (static_cast<double>(v[3]) - v[0]) * (-v[8] + v[2]) - (-static_cast<double>(v[5]) + v[2]) * (v[6] - v[0]);
        EXPECT_GT(cross, 0) << k;
    }
    // The square's ground projection is 20 * 20 = 400 and the hole is 4 * 4 = 16. The slope does
    // not enter, as area_xz ignores heights.
    EXPECT_NEAR(total, 400.0 - 16.0, 1e-2);
    ASSERT_EQ(patch.outline_count, 4);
    for (std::int32_t i = 0; i < 4; ++i) {
        // The outline went in at height 0 and comes back on the slope: a corner at x = 8 has to be
        // near 4 and one at x = 12 near 6.
        EXPECT_NEAR(patch.outline[3 * i + 1], 0.5f * patch.outline[3 * i], 0.02f) << i;
    }
    for (auto& e : patch.groups[0].entries) qmod::model_free(e.model);
}

TEST_F(PatchTest, AnOutlineVertexNearATerrainVertexMovesOntoIt) {
    qcls::Node* node = node_with(terrain({{0, 0}}, 10), qcls::kCanModify);
    // (10.05, -0.04) lies within 0.1 of the corner (10, 0).
    const float outline[] = {5, 0, -5, 10.05f, 0, -0.04f, 5, 0, 5};
    qgeo::Outline* o = qgeo::outline_create(outline, 3);
    // A result of 1 reports that a vertex moved. The second call below finds it already on the
    // corner and returns 0, so snapping settles after one pass.
    EXPECT_EQ(qgeo::outline_snap_to_model(o, node), 1);
    // An outline stores a vertex as x, -z, height, so these are the plane coordinates of vertex 1.
    // The comparison treats -0.0 and 0.0 as equal.
    EXPECT_EQ(o->vertices[3], 10.0f);
    EXPECT_EQ(o->vertices[4], -0.0f);
    EXPECT_EQ(qgeo::outline_snap_to_model(o, node), 0);
    qgeo::outline_free(o);
}

TEST(OutlineEdges, EdgeAtAndPointsNear) {
    const float square[] = {0, 0, 0, 10, 0, 0, 10, 0, 10, 0, 0, 10};  // world; plane y = -z
    qgeo::Outline* o = qgeo::outline_create(square, 4);
    struct Case {
        float x, y;
        std::int32_t edge;
    };
    // Edge i runs from vertex i to the next, and edge 3 closes the loop back to vertex 0. A corner
    // belongs to no edge and gives -1, as do an interior point and one 0.02 off the line.
    for (const Case k : {Case{5, 0, 0}, Case{10, -5, 1}, Case{5, -10, 2}, Case{0, -5, 3}, Case{0, 0, -1},
                         Case{5, -5, -1}, Case{5, 0.02f, -1}}) {
        const float p[] = {k.x, k.y, 0};
        EXPECT_EQ(qgeo::outline_edge_at(o, p), k.edge) << k.x << "," << k.y;
    }
    // A slanted edge.
    const float tri[] = {0, 0, 0, 10, 0, -10, 0, 0, -10};
    qgeo::Outline* t = qgeo::outline_create(tri, 3);
    // In the plane the triangle is (0, 0), (10, 10), (0, 10), so (5, 5) is the middle of edge 0.
    const float mid[] = {5, 5, 0};
    EXPECT_EQ(qgeo::outline_edge_at(t, mid), 0);
    // The points differ by 0.1 and 0.05 in the plane, which is a distance of about 0.112. Passing
    // at 0.1 shows that x and y are compared separately, and the third coordinates, 0 and 5, are
    // ignored. The extra 1e-6 absorbs the rounding of 1.1f.
    const float a[] = {1, 1, 0}, b[] = {1.1f, 0.95f, 5};
    EXPECT_TRUE(qgeo::points_near(a, b, 0.1f + 1e-6f));
    EXPECT_FALSE(qgeo::points_near(a, b, 0.01f));
    qgeo::outline_free(o);
    qgeo::outline_free(t);
}

TEST_F(PatchTest, TakingAPointOnAnEdgeInsertsItAfterTheEdgesStart) {
    const float square[] = {0, 0, 0, 10, 0, 0, 10, 0, 10, 0, 0, 10};
    qgeo::Outline* o = qgeo::outline_create(square, 4);
    // Three points for three outcomes: (10, -4) lies on edge 1 and is inserted, (0.005, 0) is
    // close to vertex 0 and replaces it, and (50, 50) touches nothing and is dropped. The count
    // therefore grows from 4 to 5.
    const float points[] = {10, -4, 2, 0.005f, 0, 7, 50, 50, 0};
    EXPECT_EQ(qgeo::outline_take_points(o, points, 3), 1);
    ASSERT_EQ(o->count, 5);
    EXPECT_EQ(o->vertices[0], 0.005f);  // the near vertex takes all three coordinates
    EXPECT_EQ(o->vertices[2], 7.0f);
    EXPECT_EQ(o->vertices[6], 10.0f);  // inserted after vertex 1
    EXPECT_EQ(o->vertices[7], -4.0f);
    qgeo::outline_free(o);
}

TEST_F(PatchTest, GeneratingTooFewVerticesIsRefusedWithItsReport) {
    qmod::Model* m = qmod::model_alloc();
    float p[] = {0, 0, 0, 1, 0, 0};
    EXPECT_EQ(qgeo::polygon_generate(m, 2, p, nullptr, nullptr, nullptr, nullptr), -1);
    // An empty parent is enough here, because the vertex count is refused before the parent is
    // read.
    qmod::Polygon parent{};
    EXPECT_EQ(qgeo::add_child_polygon(m, 1, p, m, &parent), -1);
    ASSERT_EQ(reports().size(), 2u);
    EXPECT_EQ(reports()[0].message, "Attempting to generate polygon with (2) vertices");
    EXPECT_EQ(reports()[0].kind, 2048u);
    EXPECT_EQ(reports()[0].line, 252);
    EXPECT_EQ(reports()[1].message, "Attempting to add child polygon with (1) vertices");
    EXPECT_EQ(reports()[1].line, 456);
    EXPECT_EQ(m->polygon_count, 0);
}

TEST_F(PatchTest, RandomColourTakesGreenRedBlueFromThreeDrawsScaledTo255) {
    fixed_randoms() = {32767, 16384, 100};  // r1 green, r2 red, r3 blue
    qmod::Material* m = qgeo::random_colour_material();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->rgb[0], 16384 * 0.00778222f);
    EXPECT_EQ(m->rgb[1], 32767 * 0.00778222f);
    EXPECT_EQ(m->rgb[2], 100 * 0.00778222f);
    // 16384 scales to about 127.5 and truncates to 127, while 32767 rounds to exactly 255 as a
    // float. Blue is about 0.78 and truncates to 0, hence the zero in the packed value below.
    const int red = static_cast<int>(16384 * 0.00778222f), green = static_cast<int>(32767 * 0.00778222f);
    EXPECT_EQ(green, 255);
    EXPECT_EQ(m->rgb16, static_cast<std::uint16_t>((red << 11) | ((green & 63) << 5) | 0));
    // An untextured polygon with no material takes a random one.
    fixed_randoms() = {1, 2, 3};
    qmod::Model* model = qmod::model_alloc();
    float p[] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
    EXPECT_EQ(qgeo::polygon_generate(model, 3, p, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(model->polygon_count, 1);
    // Red comes from the second draw, so the scripted 1, 2, 3 give 2 times the scale.
    EXPECT_EQ(model->polygons[0].material->rgb[0], 2 * 0.00778222f);
}

TEST_F(PatchTest, ChildPolygonsInterpolateFromTheParentAndCollinearParentsGiveTheSecondVertex) {
    qmod::Model* parent = qmod::model_alloc();
    float p[] = {0, 0, 0, 0, 0, 10, 10, 0, 10, 10, 0, 0};
    qmod::PolygonDesc d;
    d.points = p;
    d.material = qgeo::colour_material(9, 9, 9);
    ASSERT_EQ(qmod::model_add_polygon(parent, 4, &d), 0);
    qmod::Polygon& poly = parent->polygons[0];
    // Texture coordinates u = x / 10, v = z / 10 and red = x * 10 at the model's first three vertices.
    poly.texcoords = new float[8];
    for (int i = 0; i < 4; ++i) {
        const float* q = parent->points + 3 * poly.vertex_indices[i];
        poly.texcoords[2 * i] = q[0] / 10;
        poly.texcoords[2 * i + 1] = q[2] / 10;
        // Red follows x, so each interpolated value can be read off the position of the new
        // vertex.
        poly.colours[3 * i] = q[0] * 10;
    }
    // Has to come before the piece is added, since that is when colours are offered. The window
    // reaches 10 + 4 = 14 either side of (5, 5) and takes in all three vertices of the piece.
    qgeo::colour_capture_begin(5, 0, 5, 10);
    qmod::Model* child = qmod::model_alloc();
    float piece[] = {2, 0, 2, 2, 0, 8, 8, 0, 8};
    ASSERT_EQ(qgeo::add_child_polygon(child, 3, piece, parent, &poly), 0);
    ASSERT_EQ(child->polygon_count, 1);
    EXPECT_EQ(child->polygons[0].material, poly.material);
    EXPECT_EQ(qgeo::colour_capture_count(), 3);
    float colour[3];
    // Off the vertex (8, 8) by 0.2 and 0.3, both under the 0.5 tolerance, so it finds the red 8 *
    // 10 = 80.
    const float at[] = {8.2f, 0, 7.7f};
    ASSERT_EQ(qgeo::colour_capture_find(at, colour), 1);
    EXPECT_NEAR(colour[0], 80.0f, 1e-3f);
    const float far_away[] = {100, 0, 100};
    ASSERT_EQ(qgeo::colour_capture_find(far_away, colour), 1);
    // With no entry near, the search falls back to the vertex (2, 2), which was offered first and
    // has red 2 * 10 = 20.
    EXPECT_NEAR(colour[0], 20.0f, 1e-3f);  // the first entry

    // Collinear in x-z: every value is the second vertex's.
    const float c0[] = {0, 0, 0}, c1[] = {1, 5, 1}, c2[] = {2, 0, 2};
    // Start at 1 so that the zeros checked below must have been written by the call.
    float gx = 1, gz = 1;
    qgeo::attribute_gradient(c0, c1, c2, 3, 7, 11, &gx, &gz);
    EXPECT_EQ(gx, 0.0f);
    EXPECT_EQ(gz, 0.0f);
}

TEST_F(PatchTest, TheColourCaptureHolds63DistinctVerticesInsideItsWindow) {
    qgeo::colour_capture_begin(0, 0, 0, 100);
    const float colour[] = {1, 2, 3};
    // All 70 positions lie within the window's half-size of 104, so the capture's room is the
    // limit that stops it at 63. Without the duplicate test the repeated offers would fill it
    // after 32 positions.
    for (int i = 0; i < 70; ++i) {
        const float p[] = {static_cast<float>(i), 0, 0};
        qgeo::colour_capture_offer(p, colour);
        qgeo::colour_capture_offer(p, colour);  // the same x and z again
    }
    EXPECT_EQ(qgeo::colour_capture_count(), 63);
    qgeo::colour_capture_begin(0, 0, 0, 1);  // window half-size 5, ends included
    // The window test rejects only what is beyond the half-size, so a point at exactly 5 is kept
    // and one at 5.01 is not.
    const float edge[] = {5, 0, -5}, outside[] = {5.01f, 0, 0};
    qgeo::colour_capture_offer(edge, colour);
    qgeo::colour_capture_offer(outside, colour);
    EXPECT_EQ(qgeo::colour_capture_count(), 1);
    // Starting again drops the entry just captured. The search then returns 0 and leaves got
    // unwritten.
    qgeo::colour_capture_begin(0, 0, 0, 1);
    float got[3];
    EXPECT_EQ(qgeo::colour_capture_find(edge, got), 0);
}

TEST(ModelServices, OneTableUnderConcurrentFirstUse) {
    // Sized before the threads start, so the elements stay in place and each thread writes its own
    // without a lock.
    std::vector<qgeo::ModelServices*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &qgeo::model_services(); });
    for (auto& t : threads) t.join();
    for (auto* s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_NE(seen[0]->add_polygon, nullptr);
    // patch_root is the one slot whose default is null.
    EXPECT_EQ(seen[0]->patch_root, nullptr);
}

TEST_F(PatchTest, TheTerrainNodeOfAGroupTakesTheFirstModifiableZoneAndTheModel) {
    qcls::Node* parent = qcls::object3d_create();
    qcls::Node* a = qcls::object3d_create();
    qcls::Node* b = qcls::object3d_create();
    a->zone_id = 4;  // not modifiable
    b->flags |= qcls::kCanModify;
    b->zone_id = 7;
    // The first node has a zone but cannot be modified, so it is passed over and the new node
    // takes zone 7 from the second.
    qcls::Node* group[] = {a, b};
    qcls::Node* made = nullptr;
    qmod::Model* m = qgeo::group_make_node(group, 2, parent, &made);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->model, m);
    EXPECT_EQ(made->zone_id, 7);
    EXPECT_NE(made->flags & qcls::kTerrain, 0u);
    EXPECT_NE(made->flags & qcls::kClipTo, 0u);
    ASSERT_EQ(parent->child_count, 1);
    EXPECT_EQ(parent->children[0], made);
    // Forces the failure path. The parent must still have one child afterwards, which shows that
    // the second node was never attached.
    qgeo::model_services().new_model = [] { return static_cast<qmod::Model*>(nullptr); };
    EXPECT_EQ(qgeo::group_make_node(group, 2, parent, &made), nullptr);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(parent->child_count, 1);
}

}  // namespace

namespace {

TEST_F(PatchTest, APolygonWhollyInsideTheOutlineIsLeftOutAndOneClearOfItIsCopied) {
    // Squares at x 0..4, 10..14 and 30..34; the outline covers the second.
    qcls::Node* node = node_with(terrain({{0, 0}, {10, 0}, {30, 0}}, 4), qcls::kCanModify);
    // Covers x 9 to 15 and z -1 to 5, so the square at x 10 to 14 and z 0 to 4 lies inside with
    // room on all sides.
    const float outline[] = {9, 0, -1, 9, 0, 5, 15, 0, 5, 15, 0, -1};
    qgeo::Patch patch;
    ASSERT_EQ(qgeo::ClipPatch(outline, 4, cell({node}), &patch), 1);
    qmod::Model* made = patch.groups[0].entries[0].model;
    ASSERT_EQ(made->polygon_count, 2);
    for (std::int32_t p = 0; p < 2; ++p) {
        const auto v = polygon_points(made, made->polygons[p]);
        EXPECT_FALSE(has_point(v, 10, 0)) << p;
    }
    // No edge of the outline crosses a polygon's edge, so it gains no vertices.
    EXPECT_EQ(patch.outline_count, 4);
    for (auto& e : patch.groups[0].entries) qmod::model_free(e.model);
}

// Random draws that never repeat within a test, so every cut piece of an
// untextured polygon asks for a colour the table does not hold yet.
int counting_random() {
    static int n = 0;
    // 7919 and 32768 share no factor, so the walk visits all 32768 values before it repeats: 7919,
    // 15838, 23757, 31676, 6827 and so on. The state carries over from one test to the next.
    n = (n + 7919) % 32768;
    return n;
}

std::int32_t materials_in_use() {
    return qmod::material_table().used;
}

TEST_F(PatchTest, PatchesFreedUnappliedGiveBackTheColourMaterialsOfTheirPieces) {
    qgeo::model_services().random = counting_random;
    qcls::Node* node = node_with(terrain({{0, 0}, {10, 0}, {0, 10}, {10, 10}}, 10), qcls::kCanModify);
    qcls::Cell* c = cell({node});
    // The outline is centred on (10, 10), where the four squares meet, so each square loses a 5 by
    // 5 corner and is cut into new pieces.
    const float outline[] = {5, 0, 5, 5, 0, 15, 15, 0, 15, 15, 0, 5};
    std::int32_t after_first = -1;
    for (int call = 0; call < 1000; ++call) {
        qgeo::Patch* patch = qgeo::patch_create();
        ASSERT_EQ(qgeo::ClipPatch(outline, 4, c, patch), 1) << call;
        if (call == 0) {
            EXPECT_FALSE(patch->materials.empty());  // the pieces took new colours
        }
        qgeo::patch_free(patch);
        // The baseline is taken after the first patch is freed. A single material left behind by
        // any later round would raise the count and fail at that round.
        if (call == 0) after_first = materials_in_use();
        ASSERT_EQ(materials_in_use(), after_first) << call;
    }
}

TEST_F(PatchTest, AnAppliedPatchKeepsTheColourMaterialsItsModelsUse) {
    qgeo::model_services().random = counting_random;
    qcls::Node* node = node_with(terrain({{0, 0}, {10, 0}, {0, 10}, {10, 10}}, 10), qcls::kCanModify);
    qcls::Cell* c = cell({node});
    const float outline[] = {5, 0, 5, 5, 0, 15, 15, 0, 15, 15, 0, 5};
    qgeo::Patch* patch = qgeo::patch_create();
    ASSERT_EQ(qgeo::ClipPatch(outline, 4, c, patch), 1);
    // A copy, because the patch and its list are gone after patch_free, while the test compares
    // against these pointers at the end.
    const std::vector<qmod::Material*> made = patch->materials;
    ASSERT_FALSE(made.empty());
    // Taken before the patch is applied, so an equal count after patch_free shows that none of the
    // materials was released.
    const std::int32_t in_use = materials_in_use();
    EXPECT_EQ(qgeo::patch_apply(patch), 0);
    qgeo::patch_free(patch);
    EXPECT_EQ(materials_in_use(), in_use);
    // Read after applying, so this is the model built from the pieces and not the original ground.
    const qmod::Model* m = node->model;
    ASSERT_NE(m, nullptr);
    std::size_t uses = 0;
    for (std::int32_t p = 0; p < m->polygon_count; ++p) {
        const qmod::Material* material = m->polygons[p].material;
        ASSERT_NE(material, nullptr);
        // A material released too early would carry this flag while a polygon still points at it.
        EXPECT_EQ(material->flags & qmod::kMatFree, 0);
        for (const qmod::Material* x : made) uses += x == material ? 1 : 0;
    }
    EXPECT_EQ(uses, made.size());  // each made colour is on one piece
}

}  // namespace
