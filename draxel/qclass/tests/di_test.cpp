// The intersection database over small worlds built through the node API: a
// 4 x 4 grid of 10-unit cells over x 0..40, z 0..40, ground quads, box-only
// nodes, sequences, lods, wrapping worlds and line-of-sight obstacles.

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/view.h"
#include "draxel/switches/switches.h"

namespace {

using namespace qcls;

// A model made of quads and triangles given by their vertices.
struct TestModel {
    qmod::Model model{};
    // Flat x, y, z triples of the vertices of the whole model. The three vectors below run side by
    // side, with one entry for each polygon.
    std::vector<float> points;
    std::vector<std::vector<std::uint32_t>> indices;
    std::vector<std::vector<float>> texcoords;
    std::vector<qmod::Polygon> polygons;

    // Each polygon brings its own vertices and shares none: a first quad uses indices 0 to 3, a
    // second 4 to 7. Without uv the polygon gets a null texture coordinate pointer later.
    void add(std::initializer_list<float> xyz, std::uint32_t surface = 0x01, std::uint32_t flags = 0,
             qmod::Material* material = nullptr, std::vector<float> uv = {}) {
        std::vector<std::uint32_t> idx;
        const float* p = xyz.begin();
        for (std::size_t i = 0; i < xyz.size() / 3; ++i) {
            // The index is taken before the vertex is appended, when the number of points so far
            // is exactly the number the new vertex will have.
            idx.push_back(static_cast<std::uint32_t>(points.size() / 3));
            points.insert(points.end(), p + 3 * i, p + 3 * i + 3);
        }
        qmod::Polygon poly{};
        // The vertex count sits in the low bits of the flags word and the extra flags are joined
        // on: a strip of four is 4 | 0x400 = 0x404.
        poly.flags = static_cast<std::uint32_t>(idx.size()) | flags;
        poly.material = material;
        poly.zone = surface;
        indices.push_back(idx);
        texcoords.push_back(uv);
        polygons.push_back(poly);
    }
    // A horizontal square facing up at height y.
    void ground(float y, float x0, float z0, float x1, float z1, std::uint32_t surface = 0x01) {
        // This winding makes the normal point up as long as x0 < x1 and z0 < z1: the first edge
        // runs along +z and the second corner lies toward +x, which gives a positive y in their
        // cross product.
        add({x0, y, z0, x0, y, z1, x1, y, z1, x1, y, z0}, surface);
    }
    // The pointers are filled in here and not in add, because a growing vector may move its
    // contents. After further calls of add the model is out of date until get is called again.
    qmod::Model* get() {
        for (std::size_t i = 0; i < polygons.size(); ++i) {
            polygons[i].vertex_indices = indices[i].data();
            polygons[i].texcoords = texcoords[i].empty() ? nullptr : texcoords[i].data();
        }
        model.polygons = polygons.data();
        model.polygon_count = static_cast<std::int32_t>(polygons.size());
        model.points = points.data();
        model.vertex_count = static_cast<std::int32_t>(points.size() / 3);
        return &model;
    }
};

// The fixture owns the models and the nodes merely point at them, so it keeps a list of those
// nodes and cuts the links before the scene is torn down.
class Di : public scene_test::Scene {
protected:
    Di() : Scene(true) {}
    void SetUp() override {
        Scene::SetUp();
        // The query options and the zone test state are global, and first_hit stays set after a
        // query, so each test starts from known values.
        di_options() = DiOptions{0, 0, 0, -1};
        qmod::zone_test_state() = qmod::ZoneTestState{};
        results_ = DiResults{};
    }
    void TearDown() override {
        // This must come before the base teardown: the models belong to models_, and no node may
        // still point at one when the scene takes the nodes apart.
        for (Node* n : with_models_) n->model = nullptr;
        di_options() = DiOptions{};
        Scene::TearDown();
    }

    static Node* grid_world(bool wrap = false) {
        Node* world = world_create();
        // The grid starts at z 40 and goes down, so row 0 is z 30 to 40 and row 3 is z 0 to 10. A
        // node over x 10 to 20, z 20 to 30 belongs in column 1, row 1.
        world_set_origin(world, 0.0f, 40.0f);
        world_set_extents(world, 40.0f, -40.0f);
        world_set_partition(world, 10.0f, -10.0f);
        if (wrap) world_data(world)->virtual_partition = 1;
        return world;
    }
    // An object3d over the model with the box given, filed in the cell of
    // (column, row) or among the world's children when column is -1.
    Node* solid(Node* world, TestModel* m, std::initializer_list<float> box, std::int32_t column,
                std::int32_t row, const char* name = "solid") {
        Node* n = object3d_create();
        node_set_name(n, name);
        // The model's pointers are taken at this point, so its polygons must all have been added
        // before the call.
        n->model = m != nullptr ? m->get() : nullptr;
        if (m != nullptr) with_models_.push_back(n);
        // Copies as many numbers as the list holds, so it must hold exactly six: min x, y, z and
        // then max x, y, z.
        std::copy(box.begin(), box.end(), n->node_bbox);
        n->flags |= kBboxNode;
        // The cell is given by the caller and not worked out from the box, so a test must name a
        // cell that matches its box if the queries are to meet the node there.
        if (column >= 0)
            world_file_node(world, n, column, row);
        else
            world_file_node(world, n, -1, -1);
        return n;
    }

    DiResults results_;
    std::vector<Node*> with_models_;
    // Held through pointers so that a TestModel keeps its address when the vector grows; nodes
    // point at the model inside it.
    std::vector<std::unique_ptr<TestModel>> models_;
    TestModel* model() {
        models_.push_back(std::make_unique<TestModel>());
        return models_.back().get();
    }
};

// ---- Point queries.

TEST_F(Di, HighestSurfaceAtOrBelowThePointWins) {
    Node* world = grid_world();
    // The heights are out of order, so neither the first nor the last one filed is the answer.
    // Each surface word equals its height, which lets the result name the surface that won.
    for (float y : {3.0f, 9.0f, 5.0f}) {
        TestModel* m = model();
        m->ground(y, 0, 0, 10, 10, static_cast<std::uint32_t>(y));
        solid(world, m, {0, y, 0, 10, y, 10}, 0, 3);
    }
    const float p[3] = {5, 7, 5};
    EXPECT_EQ(di_point(world, 5, 7, 5, &results_), 0);
    EXPECT_EQ(results_.count, 2);  // the surface at 9 lies above the point
    // The plain query lists both surfaces below the point, at 3 and 5; this one keeps just the
    // higher.
    EXPECT_EQ(di_point_highest(world, p, &results_), 0);
    ASSERT_EQ(results_.count, 1);
    EXPECT_EQ(results_.hits[0].point[1], 5.0f);
    EXPECT_EQ(results_.hits[0].surface, 5u);
    EXPECT_EQ(results_.hits[0].normal[1], 1.0f);
}

TEST_F(Di, HighestTieKeepsTheEarlierUnlessItsSurfaceLowByteIsZero) {
    struct Case {
        // The rule looks at the low byte of the surface kept so far. 0x101 has 1 there and stays;
        // 0x100 has 0 and gives way to 0x202 at the same height; 0x7 is not displaced by a later
        // 0.
        std::uint32_t first, second, kept;
    } cases[] = {{0x101, 0x202, 0x101}, {0x100, 0x202, 0x202}, {0x7, 0x0, 0x7}};
    for (const Case& c : cases) {
        // A world of its own for each case, so that the surfaces of earlier cases are not hit as
        // well.
        Node* world = grid_world();
        for (std::uint32_t s : {c.first, c.second}) {
            TestModel* m = model();
            m->ground(2, 10, 20, 20, 30, s);
            solid(world, m, {10, 2, 20, 20, 2, 30}, 1, 1);
        }
        const float p[3] = {15, 4, 25};
        di_point_highest(world, p, &results_);
        EXPECT_EQ(results_.hits[0].surface, c.kept) << c.first << " " << c.second;
    }
}

TEST_F(Di, HighestWithNothingBelowAnswersTheNoGroundWord) {
    Node* world = grid_world();
    const float p[3] = {5, 7, 5};
    // A stale count, so that the zero below must have been written by the query.
    results_.count = 9;
    EXPECT_EQ(di_point_highest(world, p, &results_), 0);
    EXPECT_EQ(results_.count, 0);
    // The first hit is written even though the count is 0: its surface word tells a caller that
    // there was no ground.
    EXPECT_EQ(results_.hits[0].surface, 0xFFFFFF00u);
}

TEST_F(Di, APointOutsideAWorldWithoutWrapStillTestsTheWorldsChildren) {
    Node* world = grid_world();
    TestModel* m = model();
    m->ground(1, -100, -100, 100, 100);
    Node* child = solid(world, m, {-100, 1, -100, 100, 1, 100}, -1, -1);
    ASSERT_EQ(world->child_count, 1);
    // The point at (70, 70) is in no cell, so the hit can have come only from the world's child
    // list.
    EXPECT_EQ(di_point(world, 70, 5, 70, &results_), 0);
    ASSERT_EQ(results_.count, 1);
    EXPECT_EQ(results_.hits[0].node, child);
}

TEST_F(Di, AWrappingWorldRepeatsItsEdgeCellOutwardAndGivesThePointsBack) {
    Node* world = grid_world(true);
    WorldData* w = world_data(world);
    // Columns and rows past the edge go back to number 3, the last one, so the border cell is
    // repeated outward.
    w->wrap_restart[0] = 3;
    w->wrap_restart[1] = 3;
    TestModel* m = model();
    m->ground(2, 30, 0, 40, 10);
    solid(world, m, {30, 2, 0, 40, 2, 10}, 3, 3);
    // x 45 is column 4, mapped onto column 3 and shifted back by one cell.
    EXPECT_EQ(di_point(world, 45, 5, 5, &results_), 0);
    EXPECT_EQ(results_.hits[0].point[1], 2.0f);
    // The second point has z -5, which is row 4 and maps onto row 3, but its column 0 holds
    // nothing, so it gets no hit.
    float points[6] = {45, 9, 5, 5, 9, -5};
    DiResults arrays[2];
    EXPECT_EQ(di_test_points(world, points, 2, 2000, arrays), 0);
    EXPECT_EQ(arrays[0].count, 1);
    EXPECT_EQ(arrays[1].count, 0);
    const float expected[6] = {45, 9, 5, 5, 9, -5};
    // The points are passed without const and a wrapped one is shifted for the test, 45 to 35. The
    // bytes are compared to show that the caller gets the original values back.
    EXPECT_EQ(std::memcmp(points, expected, sizeof points), 0);
}

TEST_F(Di, TestPointsCapAt24AndVisitAShardCellOnce) {
    Node* world = grid_world();
    TestModel* m = model();
    m->ground(2, 0, 0, 10, 10);
    Node* ground = solid(world, m, {0, 2, 0, 10, 2, 10}, 0, 3);
    std::vector<float> points;
    // The x values run from 1.0 to 8.25, so the 30 points share cell (0, 3).
    for (int i = 0; i < 30; ++i) points.insert(points.end(), {1.0f + 0.25f * float(i), 50.0f, 5.0f});
    std::vector<DiResults> arrays(30);
    // A marker just past the 24 results that may be written. It must still be 77 afterwards, which
    // shows that the points over the limit are dropped and their results left alone.
    arrays[24].count = 77;
    di_test_points(world, points.data(), 30, 2000, arrays.data());
    ASSERT_EQ(scene_test::reports().size(), 1u);
    EXPECT_EQ(scene_test::reports()[0].message, "More test pnts than space for: 30");
    EXPECT_EQ(scene_test::reports()[0].line, 1293);
    // A count of 1 for each point shows that the shared cell was walked once for the whole batch;
    // a walk for each point would have counted the ground more than once.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(arrays[std::size_t(i)].count, 1) << i;
    EXPECT_EQ(arrays[24].count, 77);
    EXPECT_EQ(arrays[0].hits[0].node, ground);
    EXPECT_EQ(arrays[0].hits[0].point[1], 2.0f);
}

TEST_F(Di, TheCeilingOfTestPointsIsInclusive) {
    Node* world = grid_world();
    TestModel* m = model();
    m->ground(5, 0, 0, 10, 10);
    solid(world, m, {0, 5, 0, 10, 5, 10}, 0, 3);
    struct Case {
        float ceiling;
        int hits;
    } cases[] = {{5.0f, 1}, {std::nextafter(5.0f, 0.0f), 0}, {2000.0f, 1}};
    // The ground at 5 is above the point's own y of 0 and is still found, so the ceiling alone
    // limits the height here. A ceiling equal to the ground's height accepts it, and the next
    // smaller float does not.
    for (const Case& c : cases) {
        float point[3] = {5, 0, 5};
        DiResults r{};
        di_test_points(world, point, 1, c.ceiling, &r);
        EXPECT_EQ(r.count, c.hits) << c.ceiling;
    }
}

// ---- Bad worlds: every query reports once and answers no hit.

TEST_F(Di, EveryQueryRefusesANullWorldOrANodeOfAnotherClass) {
    Node* object = object3d_create();
    for (Node* bad : {static_cast<Node*>(nullptr), object}) {
        const std::string expected =
            bad == nullptr ? "Null node pointer." : "Bad Class Found.\n Wanted (2)\n Found (5)";
        // Each query must leave exactly one report. The list is cleared at the end so that the
        // next query starts from none; a failed ASSERT leaves just the lambda, before that clear.
        auto once = [&](const char* what) {
            ASSERT_EQ(scene_test::reports().size(), 1u) << what;
            EXPECT_EQ(scene_test::reports()[0].message, expected) << what;
            EXPECT_EQ(scene_test::reports()[0].source, "qClass\\cls_di") << what;
            scene_test::reports().clear();
        };
        const float p[3] = {1, 2, 3}, q[3] = {4, 5, 6};
        // The counts are set to 5 before the calls, so a refusal has to write the 0 itself and not
        // leave an old result standing.
        results_.count = 5;
        EXPECT_NE(di_point(bad, 1, 2, 3, &results_), 0);
        EXPECT_EQ(results_.count, 0);
        once("point");
        results_.count = 5;
        // Unlike the other queries here, this one returns 0 even for a bad world, so its caller
        // has to look at the count.
        EXPECT_EQ(di_point_highest(bad, p, &results_), 0);
        EXPECT_EQ(results_.count, 0);
        once("highest");
        float pts[6] = {1, 2, 3, 4, 5, 6};
        DiResults arrays[2];
        arrays[0].count = arrays[1].count = 5;
        EXPECT_NE(di_test_points(bad, pts, 2, 10, arrays), 0);
        EXPECT_EQ(arrays[0].count + arrays[1].count, 0);
        once("test points");
        arrays[0].count = 5;
        // The exclude mask holds for one query. A refused query uses it up as well; otherwise it
        // would silently apply to the next one.
        di_options().exclude_flags = 0x40;
        di_test_point_list(bad, pts, 2, arrays);
        EXPECT_EQ(arrays[0].count, 0);
        EXPECT_EQ(di_options().exclude_flags, 0u);
        once("point list");
        di_options().exclude_flags = 0x40;
        results_.count = 5;
        EXPECT_NE(di_segment(bad, p, q, &results_), 0);
        EXPECT_EQ(results_.count, 0);
        EXPECT_EQ(di_options().exclude_flags, 0u);
        once("segment");
        EXPECT_EQ(di_segment_nearest(bad, p, q, &results_), 1);
        once("nearest");
        results_.count = 5;
        EXPECT_NE(di_proximity(bad, p, 5, nullptr, 0, 0, &results_), 0);
        EXPECT_EQ(results_.count, 0);
        once("proximity");
    }
}

TEST_F(Di, SegmentAndProximityReportTheirOldLines) {
    const float p[3] = {1, 2, 3};
    di_segment(nullptr, p, p, &results_);
    di_proximity(nullptr, p, 1, nullptr, 0, 0, &results_);
    Node* empty = node_alloc();
    // Given the world's class by hand, the node passes the class check and fails at the next one,
    // the null class data. The type is put back after the queries so that the node is not treated
    // as a world later.
    empty->class_type = kClassWorld;
    di_segment(empty, p, p, &results_);
    di_proximity(empty, p, 1, nullptr, 0, 0, &results_);
    empty->class_type = kClassEmpty;
    // In the order of the four calls above: the segment and the proximity query with a null node,
    // then both again with a world that has no data.
    const std::vector<std::pair<std::int32_t, std::string>> expected = {{2162, "Null node pointer."},
                                                                        {4236, "Null node pointer."},
                                                                        {2163, "Null class data pointer"},
                                                                        {4237, "Null class data pointer"}};
    ASSERT_EQ(scene_test::reports().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(scene_test::reports()[i].line, expected[i].first);
        EXPECT_EQ(scene_test::reports()[i].message, expected[i].second);
        EXPECT_EQ(scene_test::reports()[i].kind, 1024u);
    }
}

// ---- Segments.

TEST_F(Di, ASegmentThroughTwoFacesOfOneModelHitsTheHintFirstThenIndexOrder) {
    Node* world = grid_world();
    TestModel* m = model();
    // Two walls facing +z: polygon 0 at z 2 (far from the start), 1 at z 8.
    m->add({10, 0, 2, 20, 0, 2, 20, 10, 2, 10, 10, 2});
    m->add({10, 0, 8, 20, 0, 8, 20, 10, 8, 10, 10, 8});
    solid(world, m, {10, 0, 2, 20, 10, 8}, 1, 3);
    const float from[3] = {15, 5, 9.5f}, to[3] = {15, 5, 0.5f};
    EXPECT_EQ(di_segment(world, from, to, &results_), 0);
    ASSERT_EQ(results_.count, 1);
    // One hit is taken per model. Polygon 0 is tried first because the hint starts at 0, so it
    // wins although the wall at z 8 is nearer to the start.
    EXPECT_EQ(results_.hits[0].point[2], 2.0f);
    EXPECT_EQ(results_.hits[0].normal[2], 1.0f);
    EXPECT_EQ(m->model.last_hit, 0u);
    // The hint names the polygon to try first. Set to 1 it makes the same segment hit the wall at
    // z 8, so the answer for a model with several crossed faces depends on the query before it.
    m->model.last_hit = 1;
    di_segment(world, from, to, &results_);
    ASSERT_EQ(results_.count, 1);
    EXPECT_EQ(results_.hits[0].point[2], 8.0f);
    // From the back of polygon 1 only polygon 0 is crossed front to back:
    // the hint moves to it.
    const float from2[3] = {15, 5, 5}, to2[3] = {15, 5, 0.5f};
    di_segment(world, from2, to2, &results_);
    EXPECT_EQ(results_.hits[0].point[2], 2.0f);
    // Starting at z 5 the segment does not reach the wall at z 8, so the hinted polygon 1 fails,
    // the search goes on in index order, and the polygon that was hit becomes the new hint.
    EXPECT_EQ(m->model.last_hit, 0u);
}

TEST_F(Di, ASegmentAcrossACellCornerVisitsNoSideCell) {
    Node* world = grid_world();
    Node* start = solid(world, nullptr, {0, 0, 30, 10, 10, 40}, 0, 0, "start");
    Node* side_x = solid(world, nullptr, {10, 0, 30, 20, 10, 40}, 1, 0, "side_x");
    Node* side_z = solid(world, nullptr, {0, 0, 20, 10, 10, 30}, 0, 1, "side_z");
    Node* end = solid(world, nullptr, {10, 0, 20, 20, 10, 30}, 1, 1, "end");
    // The flag is a visit marker: the query clears it on each node it enters, so afterwards it
    // shows which cells were walked. The nodes have no model and need none for this.
    for (Node* n : {start, side_x, side_z, end}) n->flags |= kUnk25;
    // In x and z the segment runs from (5, 35) to (15, 25) and passes exactly through the corner
    // (10, 30), where four cells meet. The walk has to step diagonally from (0, 0) to (1, 1).
    const float from[3] = {5, 5, 35}, to[3] = {15, 5, 25};
    di_segment(world, from, to, &results_);
    EXPECT_EQ(start->flags & kUnk25, 0u);
    EXPECT_EQ(end->flags & kUnk25, 0u);
    EXPECT_NE(side_x->flags & kUnk25, 0u);
    EXPECT_NE(side_z->flags & kUnk25, 0u);
}

TEST_F(Di, AVerticalSegmentVisitsTheCellOfItsEndsOnly) {
    Node* world = grid_world();
    Node* here = solid(world, nullptr, {10, 0, 10, 20, 10, 20}, 1, 2, "here");
    Node* next = solid(world, nullptr, {20, 0, 10, 30, 10, 20}, 2, 2, "next");
    here->flags |= kUnk25;
    next->flags |= kUnk25;
    // The x and z of both ends are equal, so the walk has no direction to step in and must finish
    // after the one cell, (1, 2).
    const float from[3] = {15, 50, 15}, to[3] = {15, -50, 15};
    di_segment(world, from, to, &results_);
    EXPECT_EQ(here->flags & kUnk25, 0u);
    EXPECT_NE(next->flags & kUnk25, 0u);
}

TEST_F(Di, FirstHitStopsAfterTheFirstCellAndOptionsComeBackAsTheRulesSay) {
    Node* world = grid_world();
    for (int column : {0, 2}) {
        TestModel* m = model();
        // The walls stand at x 5 and x 25, in the middle of columns 0 and 2.
        const float x = 10.0f * float(column) + 5.0f;
        m->add({x, 0, 30, x, 0, 40, x, 10, 40, x, 10, 30});  // a wall facing -x... or +x by winding
        solid(world, m, {x - 1, 0, 30, x + 1, 10, 40}, column, 0);
    }
    const float from[3] = {0, 5, 35}, to[3] = {40, 5, 35};
    const float back_from[3] = {40, 5, 35}, back_to[3] = {0, 5, 35};
    // The edges (0, 0, 10) and (0, 10, 10) give a normal toward -x, so travelling toward +x meets
    // the fronts. The test does not rely on this: it runs both directions and goes on with the one
    // that crosses both walls.
    di_segment(world, from, to, &results_);
    int forward = results_.count;
    di_segment(world, back_from, back_to, &results_);
    int backward = results_.count;
    // The walls are single-sided: one of the two directions crosses both.
    const bool forward_hits = forward == 2;
    ASSERT_TRUE(forward_hits || backward == 2) << forward << " " << backward;
    di_options().first_hit = 1;
    di_options().exclude_flags = 0x20000000;
    di_segment(world, forward_hits ? from : back_from, forward_hits ? to : back_to, &results_);
    EXPECT_EQ(results_.count, 1);
    // The walk goes cell by cell from the start, so the hit kept is the wall nearest to the start:
    // x 5 going forward, x 25 going back.
    EXPECT_EQ(results_.hits[0].point[0], forward_hits ? 5.0f : 25.0f);
    // The two options live differently: the exclude mask is cleared by each query and must be set
    // again, while first_hit stays until the caller changes it.
    EXPECT_EQ(di_options().exclude_flags, 0u);
    EXPECT_EQ(di_options().first_hit, 1);
}

TEST_F(Di, ExcludedNodesAreSkippedAndTheMaskIsClearedAfterwards) {
    Node* world = grid_world();
    TestModel* m = model();
    m->ground(0, 0, 30, 10, 40);
    Node* ground = solid(world, m, {0, 0, 30, 10, 0, 40}, 0, 0);
    ground->flags |= kLosIgnore;
    const float from[3] = {5, 5, 35}, to[3] = {5, -5, 35};
    di_options().exclude_flags = kLosIgnore;
    // The segment query returns 1 when nothing was hit. The same call below succeeds with no
    // change to the world, because the first one cleared the mask.
    EXPECT_EQ(di_segment(world, from, to, &results_), 1);
    EXPECT_EQ(di_options().exclude_flags, 0u);
    EXPECT_EQ(di_segment(world, from, to, &results_), 0);
    // The point list takes its points in pairs, start and then end, and fills one result for each
    // pair.
    float pair[6] = {5, 5, 35, 5, -5, 35};
    DiResults arrays[1];
    di_options().exclude_flags = kLosIgnore;
    di_test_point_list(world, pair, 2, arrays);
    EXPECT_EQ(arrays[0].count, 0);
    EXPECT_EQ(di_options().exclude_flags, 0u);
    di_test_point_list(world, pair, 2, arrays);
    EXPECT_EQ(arrays[0].count, 1);
    EXPECT_EQ(arrays[0].hits[0].point[1], 0.0f);
}

TEST_F(Di, NearestHitTiesKeepTheFirstAndOneHitGivesIndexZero) {
    Node* world = grid_world();
    const float from[3] = {5, 5, 35}, to[3] = {5, -5, 35};
    TestModel* a = model();
    a->ground(0, 0, 30, 10, 40);
    solid(world, a, {0, 0, 30, 10, 0, 40}, 0, 0);
    EXPECT_EQ(di_segment_nearest(world, from, to, &results_), 0);
    // After this query count is not a number of hits but the index of the nearest one; hit_total
    // holds the number. A single hit therefore reads as count 0 and total 1.
    EXPECT_EQ(results_.count, 0);
    EXPECT_EQ(results_.hit_total, 1);
    TestModel* b = model();
    b->ground(0, 0, 30, 10, 40);
    solid(world, b, {0, 0, 30, 10, 0, 40}, 0, 0);
    TestModel* c = model();
    c->ground(2, 0, 30, 10, 40);
    solid(world, c, {0, 2, 30, 10, 2, 40}, 0, 0);
    EXPECT_EQ(di_segment_nearest(world, from, to, &results_), 0);
    EXPECT_EQ(results_.hit_total, 3);
    // The start is at y 5, so the squared distances are 25, 25 and (5 - 2) squared = 9, and the
    // nearest is index 2.
    EXPECT_EQ(results_.count, 2);
    EXPECT_EQ(results_.hits[2].distance_sq, 9.0f);
    // Two equal distances: the first of them is kept.
    c->model.polygon_count = 0;
    di_segment_nearest(world, from, to, &results_);
    EXPECT_EQ(results_.hit_total, 2);
    EXPECT_EQ(results_.count, 0);
}

TEST_F(Di, ABoxOnlyNodeIsHitAtItsEntryFaceAndEndsItsVisit) {
    Node* world = grid_world();
    Node* box = solid(world, nullptr, {1, 1, 31, 9, 9, 39}, 0, 0, "box");
    box->flags |= kIntersectBbox;
    TestModel* m = model();
    m->ground(5, 0, 30, 10, 40);
    Node* inner = object3d_create();
    inner->model = m->get();
    // This node is not made through solid, so it has to be listed by hand for the teardown to
    // detach its model.
    with_models_.push_back(inner);
    node_link_child(box, inner);
    // The segment starts outside the grid at x -5 and enters the box through its face at x 1, so
    // the normal is that face's, pointing back along -x.
    const float from[3] = {-5, 5, 35}, to[3] = {15, 5, 35};
    EXPECT_EQ(di_segment(world, from, to, &results_), 0);
    ASSERT_EQ(results_.count, 1);
    EXPECT_EQ(results_.hits[0].node, box);
    EXPECT_EQ(results_.hits[0].normal[0], -1.0f);
    EXPECT_FLOAT_EQ(results_.hits[0].point[0], 1.0f);
    EXPECT_EQ(results_.hits[0].material, nullptr);
    // Without bbox_node the box is never hit in the segment family.
    box->flags &= ~kBboxNode;
    // A return of 1 means no hit: the flag that the node is to be hit by its box is not enough
    // when the node has no valid box.
    EXPECT_EQ(di_segment(world, from, to, &results_), 1);
    // A segment that starts inside the box does not hit it.
    box->flags |= kBboxNode;
    const float inside[3] = {5, 5, 35};
    EXPECT_EQ(di_segment(world, inside, to, &results_), 1);
}

TEST_F(Di, LodStoppedSequenceAndSoundRulesHoldInEveryFamily) {
    struct Case {
        const char* name;
        bool hit;
    };
    // Puts a leaf with a ground model below the holder and files the holder. Both get the same
    // box, so a bounds test cannot be what keeps a query from the leaf; that is left to the
    // holder's class.
    auto build = [&](Node* world, Node* holder) {
        TestModel* m = model();
        m->ground(0, 0, 30, 10, 40);
        Node* leaf = object3d_create();
        leaf->model = m->get();
        with_models_.push_back(leaf);
        std::copy_n(std::begin({0.0f, 0.0f, 30.0f, 10.0f, 0.0f, 40.0f}), 6, leaf->node_bbox);
        leaf->flags |= kBboxNode;
        node_link_child(holder, leaf);
        std::copy_n(std::begin({0.0f, 0.0f, 30.0f, 10.0f, 0.0f, 40.0f}), 6, holder->node_bbox);
        holder->flags |= kBboxNode;
        world_file_node(world, holder, 0, 0);
        return leaf;
    };
    // Runs the four kinds of query at the same ground and adds 1 for each that hits. The answer is
    // 4 or 0 when they agree; a number between would mean that one of them treats the holder
    // differently.
    auto hits = [&](Node* world) {
        const float from[3] = {5, 5, 35}, to[3] = {5, -5, 35};
        int found = 0;
        found += di_segment(world, from, to, &results_) == 0;
        found += di_point(world, 5, 5, 35, &results_) == 0;
        float pt[3] = {5, 5, 35};
        DiResults a{};
        di_test_points(world, pt, 1, 2000, &a);
        found += a.count;
        float pair[6] = {5, 5, 35, 5, -5, 35};
        di_test_point_list(world, pair, 2, &a);
        found += a.count;
        return found;
    };
    // The query point (5, 5, 35) is 5 away from the centre of the box, (5, 0, 35). A near bound of
    // exactly 5 lets the lod through; with 5.5 the point is too close and nothing below the lod is
    // tested.
    for (float near : {5.0f, 5.5f}) {
        Node* world = grid_world();
        Node* lod = lod_create();
        static_cast<LodData*>(lod->class_data)->near_bound = near;
        build(world, lod);
        EXPECT_EQ(hits(world), near > 5.0f ? 0 : 4) << near;
    }
    for (int running : {1, 0}) {
        Node* world = grid_world();
        Node* seq = make_sequence({1.0f});
        static_cast<SequenceData*>(seq->class_data)->running = running;
        Node* leaf = build(world, seq);
        // The entry names the node that the sequence shows in its step, so it is set to the leaf
        // by hand as well as linking the leaf as a child.
        static_cast<SequenceData*>(seq->class_data)->entries[0].node = leaf;
        EXPECT_EQ(hits(world), running != 0 ? 4 : 0) << running;
    }
}

TEST_F(Di, AnUnhandledClassBelowAWorldIsReportedWithItsFamilysLine) {
    Node* world = grid_world();
    Node* holder = object3d_create();
    std::copy_n(std::begin({0.0f, -10.0f, 30.0f, 10.0f, 10.0f, 40.0f}), 6, holder->node_bbox);
    holder->flags |= kBboxNode;
    Node* window = window_create();
    node_set_name(window, "win");
    // The flags are forced on so that none of the queries passes the window over before its class
    // is looked at.
    window->flags |= kActive | kAltitudeSurface | kIntersectSurface;
    node_link_child(holder, window);
    world_file_node(world, holder, 0, 0);
    const float from[3] = {5, 5, 35}, to[3] = {5, -5, 35};
    di_point(world, 5, 5, 35, &results_);
    float pt[3] = {5, 5, 35};
    DiResults a{};
    di_test_points(world, pt, 1, 2000, &a);
    float pair[6] = {5, 5, 35, 5, -5, 35};
    di_test_point_list(world, pair, 2, &a);
    di_segment(world, from, to, &results_);
    // In the order of the calls above: point, test points, point list, segment. The message is the
    // same for all four, so the line is what tells which query reported.
    const std::int32_t lines[] = {781, 1574, 3651, 2634};
    ASSERT_EQ(scene_test::reports().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(scene_test::reports()[i].line, lines[i]);
        EXPECT_EQ(scene_test::reports()[i].message,
                  "Unrecognized node class type:  node = win class_type = 3");
        EXPECT_EQ(scene_test::reports()[i].kind, 512u);
    }
}

TEST_F(Di, APlacedInstanceIsCopiedIntoItsNodeAndHitThere) {
    Node* world = grid_world();
    TestModel* m = model();
    m->ground(0, -1, -1, 1, 1);
    Node* shape = object3d_create();
    shape->model = m->get();
    with_models_.push_back(shape);
    std::copy_n(std::begin({-1.0f, 0.0f, -1.0f, 1.0f, 0.0f, 1.0f}), 6, shape->node_bbox);
    shape->flags |= kBboxNode;
    // Three identity rows and the position (25, 3, 15), which lies in cell (2, 2). The model is a
    // square of two units around the origin, so it must be found at height 0 + 3.
    PlacedInstance inst{shape, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {25, 3, 15}}}, 0, 0, 0, 255};
    Cell* cell = world_cell(world_data(world), 2, 2);
    cell->placed = &inst;
    cell->placed_count = 1;
    EXPECT_EQ(di_point(world, 25, 10, 15, &results_), 0);
    EXPECT_EQ(results_.hits[0].point[1], 3.0f);
    // The query writes the instance's transform into the shared node and leaves it there: the
    // sphere has moved to x 25 and the node is no longer marked as having no transform.
    EXPECT_EQ(shape->sphere[0], 25.0f);
    EXPECT_EQ(object3d_data(shape)->flags & kObjNoTransform, 0u);
    const float from[3] = {25.5f, 10, 15.5f}, to[3] = {25.5f, -10, 15.5f};
    EXPECT_EQ(di_segment(world, from, to, &results_), 0);
    EXPECT_EQ(results_.hits[0].point[1], 3.0f);
    EXPECT_EQ(results_.hits[0].point[0], 25.5f);
    // The instance is a local of this test, so the cell must let go of it before the test returns.
    cell->placed = nullptr;
    cell->placed_count = 0;
}

TEST_F(Di, ANodeWhoseMatrixCannotBeInvertedIsNeverHitBySegments) {
    Node* world = grid_world();
    TestModel* m = model();
    m->ground(0, 0, 30, 10, 40);
    Node* n = solid(world, m, {0, 0, 30, 10, 0, 40}, 0, 0);
    Object3dData* o = object3d_data(n);
    // Both flags matter: without clearing the first, the matrix would not be used, and without
    // setting the second, a cached result from before the change could still serve.
    o->flags &= ~kObjNoTransform;
    o->flags |= kObjCacheStale;
    // The row for y is all zeros, so the matrix flattens space and has no inverse. A segment
    // cannot be taken into the node's own space, and the node counts as not hit.
    o->local = qmath::Matrix43{{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 0}}};
    const float from[3] = {5, 5, 35}, to[3] = {5, -5, 35};
    EXPECT_EQ(di_segment(world, from, to, &results_), 1);
    o->local.m[1][1] = 1.0f;
    o->local.m[3][1] = 2.0f;
    // The matrix was changed directly, so the cache has to be marked stale again. The rows are now
    // the identity with a lift of 2, which makes the ground answer at y 2.
    o->flags |= kObjCacheStale;
    EXPECT_EQ(di_segment(world, from, to, &results_), 0);
    EXPECT_EQ(results_.hits[0].point[1], 2.0f);
    EXPECT_EQ(results_.hits[0].normal[1], 1.0f);
}

// ---- Proximity.

TEST_F(Di, ProximityFindsANodeBehindAnObstacleOnlyWhenTheObstacleIsIgnored) {
    Node* world = grid_world();
    Node* target = solid(world, nullptr, {24, 0, 24, 26, 2, 26}, 2, 1, "target");
    // The first flag makes the node one that proximity looks for and the second asks for a clear
    // line of sight to it. Clearing kIntersectSurface sets a known state that the loop checks
    // after each query.
    target->flags |= kProximity | kLosCheck;
    target->flags &= ~kIntersectSurface;
    TestModel* m = model();
    // A wall at x 20 facing the query centre at x 15.
    m->add({20, -5, 20, 20, -5, 30, 20, 10, 30, 20, 10, 20});
    Node* wall = solid(world, m, {19, -5, 20, 21, 10, 30}, 2, 1, "wall");
    const float centre[3] = {15, 1, 25};
    for (bool ignored : {false, true}) {
        if (ignored) wall->flags |= kLosIgnore;
        const int r = di_proximity(world, centre, 20, nullptr, 1, 1, &results_);
        EXPECT_EQ(r, ignored ? 0 : 1) << ignored;
        // The sight test runs a segment query with settings of its own. The target's flag and the
        // options must read as before once the proximity query is done, whether it found anything
        // or not.
        EXPECT_EQ(target->flags & kIntersectSurface, 0u);
        EXPECT_EQ(di_options().first_hit, 0);
        EXPECT_EQ(di_options().exclude_flags, 0u);
        if (ignored) {
            ASSERT_EQ(results_.count, 1);
            EXPECT_EQ(results_.hits[0].node, target);
            // The hit point is the centre of the target's bounds, halfway between x 24 and 26;
            // there is no polygon behind it, so the material is null.
            EXPECT_EQ(results_.hits[0].point[0], 25.0f);
            EXPECT_EQ(results_.hits[0].material, nullptr);
        }
    }
    // Without the line-of-sight switch the wall does not matter.
    wall->flags &= ~kLosIgnore;
    EXPECT_EQ(di_proximity(world, centre, 20, nullptr, 0, 0, &results_), 0);
}

TEST_F(Di, ProximityDistancePrefixAndRadius) {
    Node* world = grid_world();
    Node* holder = solid(world, nullptr, {0, 0, 0, 40, 0, 40}, 1, 1, "base");
    Node* near = object3d_create();
    node_set_name(near, "base_gun");
    near->flags |= kProximity;
    std::copy_n(std::begin({14.0f, 0.0f, 24.0f, 16.0f, 0.0f, 26.0f}), 6, near->node_bbox);
    near->flags |= kBboxNode;
    node_link_child(holder, near);
    const float centre[3] = {10, 0, 25};
    // Sphere centre (15, 0, 25), radius fast_sqrt(2) = 1.5: 5 - 1.5 = 3.5.
    EXPECT_EQ(di_proximity(world, centre, 4, nullptr, 1, 0, &results_), 0);
    EXPECT_EQ(results_.hits[0].distance_sq, 12.25f);
    // The distance counts to the edge of the sphere, 3.5, so a radius of 4 reaches it and a radius
    // of 3 does not.
    EXPECT_EQ(di_proximity(world, centre, 3, nullptr, 1, 0, &results_), 1);
    // With the fifth argument at 0 the distance is not looked at: even a radius of 0 finds the
    // node, and its distance is given as 0.
    EXPECT_EQ(di_proximity(world, centre, 0, nullptr, 0, 0, &results_), 0);
    EXPECT_EQ(results_.hits[0].distance_sq, 0.0f);
    // The prefix is checked on the way down and not just at the node looked for. "base" fits both
    // names; "base_g" fits "base_gun" but fails at its parent "base", so the child is never
    // reached.
    EXPECT_EQ(di_proximity(world, centre, 4, "base", 1, 0, &results_), 0);
    EXPECT_EQ(di_proximity(world, centre, 4, "base_g", 1, 0, &results_), 1);  // the holder's name fails
}

// ---- Polygon tests and the exact-float rule.

TEST_F(Di, VerticalHeightFollowsTheExactFloatSwitch) {
    // A slanted triangle whose height at (x, z) needs rounding.
    const float v[9] = {0.1f, 0.3f, 0.7f, 0.9f, 1.7f, 0.2f, 1.3f, 0.4f, 2.9f};
    const float x = 0.77f, z = 1.1f;
    for (std::uint8_t exact : {1, 0}) {
        korv3::switches().exact_float = exact;
        DiHit hit{};
        // The same triangle with its second and third vertices exchanged, which turns the normal
        // over. The query accepts only faces that look up, so exactly one of the two can hit, and
        // the test need not know which.
        float flipped[9] = {v[0], v[1], v[2], v[6], v[7], v[8], v[3], v[4], v[5]};
        DiHit other{};
        const bool a = qmod::di_point_in_polygon(&hit, v, 3, x, z) != 0;
        const bool b = qmod::di_point_in_polygon(&other, flipped, 3, x, z) != 0;
        ASSERT_TRUE(a != b);  // one winding faces up
        const DiHit& h = a ? hit : other;
        const float* w = a ? v : flipped;
        // The hand sequence: unit normal, r = 1 / n.y, two terms, then v0.y.
        auto R = [&](double d) { return exact ? d : double(float(d)); };
        // R stands for the rounding after each step: in exact mode the double is kept, otherwise
        // it is cut to float each time. Both edges start from the first vertex.
        const double e1x = R(double(w[3]) - w[0]), e1y = R(double(w[4]) - w[1]), e1z = R(double(w[5]) - w[2]);
        const double e2x = R(double(w[6]) - w[0]), e2y = R(double(w[7]) - w[1]), e2z = R(double(w[8]) - w[2]);
        const double nx = R(R(e1y * e2z) - R(e1z * e2y)), ny = R(R(e1z * e2x) - R(e1x * e2z)),
                     nz = R(R(e1x * e2y) - R(e1y * e2x));
        const double len = R(std::sqrt(R(R(R(nx * nx) + R(ny * ny)) + R(nz * nz))));
        const double k = R(1.0 / len);
        // The unit normal is stored as floats in both modes, so the steps that follow start from
        // rounded components even in exact mode.
        const float ux = float(R(nx * k)), uy = float(R(ny * k)), uz = float(R(nz * k));
        const double r = R(1.0 / uy);
        const double t1 = R(R(double(x) - w[0]) * R(-R(ux * r)));
        const double t2 = R(R(double(z) - w[2]) * R(-R(uz * r)));
        // This solves the plane for y: v0.y - ((x - v0.x) * n.x + (z - v0.z) * n.z) / n.y. The
        // comparison is exact to the bit, so the grouping and order of the terms are part of what
        // is checked and must not be rearranged.
        EXPECT_EQ(h.point[1], float(R(R(t1 + t2) + w[1]))) << int(exact);
        EXPECT_EQ(h.normal[1], uy);
    }
}

TEST_F(Di, SegmentSignBitsTouchingPlanesAndBackfaces) {
    // Faces +y; its first vertex is the far corner, so that a start on the
    // plane at -0 sums to -0.
    const float quad[12] = {1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    // The two ends must lie on different sides, judged by the sign bit of their distance to the
    // plane. This makes +0 count as in front and -0 as behind: from +0 to -1 the bits differ and
    // it is a hit, from -0 to -1 they are equal and it is none.
    struct Case {
        float from_y, to_y;
        int double_sided;
        int hit;
    } cases[] = {
        {1.0f, -1.0f, 0, 1},   // front to back
        {-1.0f, 1.0f, 0, 0},   // back to front, single-sided
        {-1.0f, 1.0f, 1, 1},   // back to front, double-sided
        {0.0f, -1.0f, 0, 1},   // +0 start on the plane hits at the start
        {-0.0f, -1.0f, 0, 0},  // -0 start: equal sign bits
        {0.0f, 0.0f, 1, 0},    // lying in the plane
        {2.0f, 1.0f, 0, 0},    // not reaching the plane
    };
    for (const Case& c : cases) {
        DiHit hit{};
        const float from[3] = {0.5f, c.from_y, 0.5f}, to[3] = {0.5f, c.to_y, 0.5f};
        EXPECT_EQ(qmod::di_segment_cross_polygon(&hit, from, to, quad, 4, c.double_sided), c.hit)
            << c.from_y << " " << c.to_y << " " << c.double_sided;
        if (c.hit != 0 && c.double_sided == 0) {
            EXPECT_EQ(hit.point[1], 0.0f);
            EXPECT_EQ(hit.normal[1], 1.0f);
        }
    }
}

TEST_F(Di, EdgesCountAsInsideWithinTheTolerance) {
    const float quad[12] = {0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0};
    // The quad ends at x 1. A point at 1.00009 still counts and one at 1.0002 does not, so the
    // tolerance lies between 0.00009 and 0.0002; -0.001 is well outside it.
    struct Case {
        float x, z;
        int inside;
    } cases[] = {
        {1.0f, 0.5f, 1}, {0.0f, 0.0f, 1}, {1.00009f, 0.5f, 1}, {1.0002f, 0.5f, 0}, {0.5f, -0.001f, 0}};
    for (const Case& c : cases) {
        DiHit hit{};
        EXPECT_EQ(qmod::di_point_in_polygon(&hit, quad, 4, c.x, c.z), c.inside) << c.x << " " << c.z;
    }
    const float down[12] = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};  // faces -y
    DiHit hit{};
    EXPECT_EQ(qmod::di_point_in_polygon(&hit, down, 4, 0.5f, 0.5f), 0);
    float p[3] = {0.5f, 9, 0.5f};
    std::int32_t flag = 1;
    DiResults r{};
    // The dropping test follows the same rule as the point test: a face looking down is refused,
    // returns 0 and leaves the count alone, although the point is over it and the flag and ceiling
    // would admit it.
    EXPECT_EQ(qmod::di_points_drop_polygon(nullptr, &r, p, &flag, 1, 100, down, 4, nullptr), 0);
    EXPECT_EQ(r.count, 0);
}

TEST_F(Di, StripTrianglesAllFaceTheStripsWay) {
    Node* world = grid_world();
    TestModel* m = model();
    // A strip of four vertices making the square x 0..10, z 30..40 facing up.
    m->add({0, 1, 40, 10, 1, 40, 0, 1, 30, 10, 1, 30}, 0x3, 0x400);
    solid(world, m, {0, 1, 30, 10, 1, 40}, 0, 0);
    // In a strip each next triangle has the opposite winding. Vertices 0, 1, 2 face up here, but
    // 1, 2, 3 taken in that order face down, so the second has to be turned for both points to
    // hit. (2, 38) is over the first triangle and (8, 32) over the second.
    for (float x : {2.0f, 8.0f}) {  // one point over each triangle
        const float z = x < 5 ? 38.0f : 32.0f;
        EXPECT_EQ(di_point(world, x, 5, z, &results_), 0) << x;
        const float from[3] = {x, 5, z}, to[3] = {x, -5, z};
        EXPECT_EQ(di_segment(world, from, to, &results_), 0) << x;
        EXPECT_EQ(results_.hits[0].point[1], 1.0f);
    }
}

TEST_F(Di, TexturedSegmentHitsLeaveTheirTextureCoordinates) {
    const float tri[9] = {0, 0, 0, 0, 0, 4, 4, 0, 0};  // faces +y
    const float uv[6] = {0, 0, 0, 1, 1, 0};
    DiHit hit{};
    float out[2] = {-1, -1};
    const float from[3] = {1, 1, 2}, to[3] = {1, -1, 2};
    ASSERT_EQ(qmod::di_segment_cross_textured(&hit, from, to, tri, uv, out, 3, 0), 1);
    // The coordinates are blended over the triangle: u runs from 0 to 1 along x and v along z,
    // both over 4 units. The hit at x 1, z 2 gives 1 / 4 and 2 / 4.
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    // The same pair is also left in a global, which holds the values of the latest textured hit
    // and is overwritten by the next.
    EXPECT_EQ(qmod::di_last_hit_texcoords[0], out[0]);
    EXPECT_EQ(qmod::di_last_hit_texcoords[1], out[1]);
}

TEST_F(Di, PointListPairsCountAndOutsidePairs) {
    Node* world = grid_world();
    TestModel* m = model();
    m->ground(0, 0, 0, 40, 40);
    solid(world, m, {0, 0, 0, 40, 0, 40}, -1, -1);
    // Five points make two pairs; the fifth has no partner and is ignored, so the third result
    // keeps its marker of 99.
    float five[15] = {5, 5, 5, 5, -5, 5, 15, 5, 15, 15, -5, 15, 9, 9, 9};
    DiResults arrays[3];
    arrays[2].count = 99;
    di_test_point_list(world, five, 5, arrays);
    EXPECT_EQ(arrays[0].count, 1);
    EXPECT_EQ(arrays[1].count, 1);
    EXPECT_EQ(arrays[2].count, 99);
    EXPECT_EQ(arrays[1].hits[0].point[0], 15.0f);
    // A pair outside the world without wrap gets nothing; the other is tested.
    float outside[12] = {50, 5, 5, 50, -5, 5, 5, 5, 5, 5, -5, 5};
    di_test_point_list(world, outside, 4, arrays);
    // The pair outside the world gets a count of 0 written, not a skipped result, and the pairs
    // after it are still tested.
    EXPECT_EQ(arrays[0].count, 0);
    EXPECT_EQ(arrays[1].count, 1);
    // One point: nothing tested, the mask cleared.
    di_options().exclude_flags = 0x8000;
    arrays[0].count = 42;
    di_test_point_list(world, outside, 1, arrays);
    // With fewer than two points there is no pair, so not even the count is reset. The caller sees
    // its old 42, but the exclude mask is used up all the same.
    EXPECT_EQ(arrays[0].count, 42);
    EXPECT_EQ(di_options().exclude_flags, 0u);
}

TEST_F(Di, VisitorsClearUnk25OfEveryNodeTheyEnter) {
    Node* world = grid_world();
    TestModel* m = model();
    m->ground(0, 0, 30, 10, 40);
    Node* n = solid(world, m, {0, 0, 30, 10, 0, 40}, 0, 0);
    // The cell walk tests above rely on this clearing to see which nodes a query entered.
    n->flags |= kUnk25;
    di_point(world, 5, 5, 35, &results_);
    EXPECT_EQ(n->flags & kUnk25, 0u);
}

TEST_F(Di, ALoneChildSkipsItsBoundsButASiblingDoesNot) {
    Node* world = grid_world();
    Node* holder = solid(world, nullptr, {0, 0, 30, 10, 0, 40}, 0, 0, "holder");
    TestModel* m = model();
    m->ground(0, 0, 30, 10, 40);
    Node* child = object3d_create();
    child->model = m->get();
    with_models_.push_back(child);
    // The child's own box lies elsewhere: only its parent's box is tested.
    std::copy_n(std::begin({100.0f, 0.0f, 100.0f, 110.0f, 0.0f, 110.0f}), 6, child->node_bbox);
    child->flags |= kBboxNode;
    node_link_child(holder, child);
    const float from[3] = {5, 5, 35}, to[3] = {5, -5, 35};
    // When a node has a single child, the parent's box is taken to speak for it and the child's
    // own is not tested, so the ground is hit although the child's box is far away at 100 to 110.
    EXPECT_EQ(di_point(world, 5, 5, 35, &results_), 0);
    EXPECT_EQ(di_segment(world, from, to, &results_), 0);
    // The second child has no model and could not be hit itself. Its presence alone makes the
    // query test each child's own box, and the first child now drops out.
    Node* sibling = object3d_create();
    node_link_child(holder, sibling);
    EXPECT_EQ(di_point(world, 5, 5, 35, &results_), 1);
    EXPECT_EQ(di_segment(world, from, to, &results_), 1);
}

TEST_F(Di, AMorphingModelIsTestedWithItsBlendedVertices) {
    Node* world = grid_world();
    TestModel* m = model();
    m->ground(0, 0, 30, 10, 40);
    // One offset of (0, 2, 0) for each of the four vertices, so the whole square is raised by
    // twice the factor.
    std::vector<float> deltas = {0, 2, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0};
    // The box reaches up to y 4 so that the raised square, at most at 3, stays within it. The node
    // points at the model, so the morph settings made below still take effect.
    solid(world, m, {0, 0, 30, 10, 4, 40}, 0, 0);
    m->model.flags |= 0x8;
    m->model.morphs = deltas.data();
    m->model.morph_count = 4;
    // The height is 0 + factor * 2. A factor of 1.5 gives 3, which shows that factors above 1 are
    // carried on and not held at 1.
    struct Case {
        float factor, height;
    } cases[] = {{0.0f, 0.0f}, {1.0f, 2.0f}, {1.5f, 3.0f}};
    for (const Case& c : cases) {
        m->model.morph_factor = c.factor;
        EXPECT_EQ(di_point(world, 5, 9, 35, &results_), 0) << c.factor;
        EXPECT_EQ(results_.hits[0].point[1], c.height) << c.factor;
        const float from[3] = {5, 9, 35}, to[3] = {5, -5, 35};
        EXPECT_EQ(di_segment(world, from, to, &results_), 0) << c.factor;
        EXPECT_EQ(results_.hits[0].point[1], c.height) << c.factor;
    }
    // The offsets are a local vector, so the model has to drop its pointer before they go.
    m->model.morphs = nullptr;
}

TEST_F(Di, InThePointQueryAnAnimatesOwnModelIgnoresItsMatrix) {
    Node* world = grid_world();
    Node* anim = make_animate({0.0f}, 1.0f, -1);
    TestModel* own = model();
    own->ground(0, 0, 30, 10, 40);
    anim->model = own->get();
    with_models_.push_back(anim);
    std::copy_n(std::begin({0.0f, 0.0f, 30.0f, 10.0f, 6.0f, 40.0f}), 6, anim->node_bbox);
    anim->flags |= kBboxNode;
    auto* a = static_cast<AnimateData*>(anim->class_data);
    // Identity rows and a lift of 3 in y, which tells the two spaces apart: a ground at height 0
    // reads 3 where the matrix was applied.
    a->matrix = qmath::Matrix43{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 3, 0}}};
    TestModel* inner = model();
    inner->ground(0, 0, 30, 10, 40);
    Node* child = object3d_create();
    child->model = inner->get();
    with_models_.push_back(child);
    node_link_child(anim, child);
    world_file_node(world, anim, 0, 0);
    ASSERT_EQ(di_point(world, 5, 9, 35, &results_), 0);
    ASSERT_EQ(results_.count, 2);
    EXPECT_EQ(results_.hits[0].point[1], 0.0f);  // the animate's model, without its matrix
    EXPECT_EQ(results_.hits[1].point[1], 3.0f);  // its child, moved by it
    const float from[3] = {5, 9, 35}, to[3] = {5, -5, 35};
    // The segment query applies the matrix to the animate's own model as well, so both hits are at
    // 3, where the point query gave 0 and 3.
    di_segment(world, from, to, &results_);
    ASSERT_EQ(results_.count, 2);
    EXPECT_EQ(results_.hits[0].point[1], 3.0f);
    EXPECT_EQ(results_.hits[1].point[1], 3.0f);
}

TEST_F(Di, PointListFirstHitEndsAFileListAndTheWalk) {
    Node* world = grid_world();
    // Two grounds in the same cell, at heights 0 and 1, both crossed by the pair.
    for (int i = 0; i < 2; ++i) {
        TestModel* m = model();
        m->ground(float(i), 0, 30, 10, 40);
        solid(world, m, {0, float(i), 30, 10, float(i), 40}, 0, 0);
    }
    float pair[6] = {5, 5, 35, 5, -5, 35};
    DiResults r[1];
    di_test_point_list(world, pair, 2, r);
    EXPECT_EQ(r[0].count, 2);
    di_options().first_hit = 1;
    di_test_point_list(world, pair, 2, r);
    // With first_hit the walk ends at the first ground found, even within one cell's list, so the
    // second node is not added. The switch stays set afterwards.
    EXPECT_EQ(r[0].count, 1);
    EXPECT_EQ(di_options().first_hit, 1);
}

}  // namespace
