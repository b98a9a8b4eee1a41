// Building models polygon by polygon: welding, colinear vertices, bent and
// long polygons, the per-model limits, texture coordinates, strips and scroll.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "draxel/qmodel/frame_step.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model_build.h"

namespace {

using namespace qmod;

// Holds copies of the strings, so a test can inspect a report after the call that raised it has
// returned.
struct Report {
    std::uint32_t kind;
    std::string source;
    std::int32_t line;
    std::string text;
};
std::vector<Report> g_reports;

// Each test gets a fresh pool, one empty model and an empty report list; the handler set in SetUp
// fills the list while the test runs.
class ModelBuild : public ::testing::Test {
protected:
    void SetUp() override {
        // The slots are dropped before the reset so that the pool is built anew and no earlier
        // test's size carries over.
        model_table().slots.clear();
        models_reset();
        g_reports.clear();
        // The lambda captures nothing, so it writes to the namespace-scope list. Null strings are
        // stored as empty, since std::string can't be built from a null pointer.
        qerr::set_handler([](std::uint32_t kind, const char* source, std::int32_t line, const char* text) {
            g_reports.push_back({kind, source ? source : "", line, text ? text : ""});
        });
        model = model_alloc();
        ASSERT_NE(model, nullptr);
    }
    void TearDown() override {
        // The handler and both frame sources outlive the fixture, so they are cleared here and no
        // later test runs with this one's.
        qerr::set_handler(nullptr);
        set_frame_counter_source(nullptr);
        set_frame_step_source(nullptr);
        models_reset();
    }
    // Takes three floats a vertex, so 12 floats make a quad; uv needs two a vertex. The tests
    // expect 0 for a polygon kept whole, 1 for one refused and 2 for one cut into pieces.
    int add(std::vector<float> points, Material* material = nullptr, const float* uv = nullptr) {
        PolygonDesc d;
        d.points = points.data();
        d.material = material;
        d.texcoords = uv;
        return model_add_polygon(model, static_cast<std::int32_t>(points.size() / 3), &d);
    }
    // The corner count shares the flags word with bits such as kPolyStrip, so it must be masked
    // out. p is not checked against polygon_count.
    std::vector<std::uint32_t> indices(std::int32_t p) const {
        const Polygon& poly = model->polygons[p];
        return {poly.vertex_indices, poly.vertex_indices + (poly.flags & kPolyCountMask)};
    }
    Model* model = nullptr;
};

// Points lie evenly on a flat ring of radius 10, so no three are colinear and only the vertex
// count can decide the result.
std::vector<float> circle(int n) {
    std::vector<float> p;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * 3.14159265358979 * i / n;
        p.insert(p.end(), {static_cast<float>(10 * std::cos(a)), static_cast<float>(10 * std::sin(a)), 0.0f});
    }
    return p;
}

TEST_F(ModelBuild, ColinearVertexIsDroppedAndAThreeWayLineIsDiscarded) {
    EXPECT_EQ(add({0, 0, 0, 2, 0, 0, 2, 1, 0, 2, 2, 0}), 0);
    ASSERT_EQ(model->polygon_count, 1);
    EXPECT_EQ(indices(0), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(model->points[2 * 3 + 1], 2.0f);  // (2, 1) went, (2, 2) is the third

    // All three points lie on x = y, so dropping the middle one leaves two. At z = 5 none can weld
    // to the first triangle's points.
    EXPECT_EQ(add({0, 0, 5, 1, 1, 5, 2, 2, 5}), 1);
    ASSERT_FALSE(g_reports.empty());
    EXPECT_EQ(g_reports.back().text, "Discarding Polygon: (2 of 3) verts after 'check_colinearity()'");
    EXPECT_EQ(g_reports.back().kind, 256u);
    EXPECT_EQ(model->polygon_count, 1);
}

TEST_F(ModelBuild, PolygonsSharingAnEdgeShareItsPoints) {
    EXPECT_EQ(add({0, 0, 0, 1, 0, 0, 1, 1, 0}), 0);
    EXPECT_EQ(add({0, 0, 0, 1, 1, 0.0005f, 0, 1, 0}), 0);  // within the weld tolerance
    // Three points from the first triangle plus (0, 1, 0), the only corner of the second that
    // finds no match.
    EXPECT_EQ(model->vertex_count, 4);
    EXPECT_EQ(indices(1), (std::vector<std::uint32_t>{0, 2, 3}));
}

TEST_F(ModelBuild, VertexCountLimits) {
    struct Case {
        int n;
        int result;
        std::string report;
    };
    // 57 is the largest count accepted here, and is cut up, hence 2; 58 is already refused,
    // although its message names 64.
    const Case cases[] = {
        {2, 1, "ERROR: You're trying to add a Polygon with only (2) verts"},
        {58, 1, "Poly vertex count approaching limit (58 / 64)"},
        {57, 2, ""},
    };
    for (const Case& c : cases) {
        g_reports.clear();
        EXPECT_EQ(add(circle(c.n)), c.result) << c.n;
        if (!c.report.empty()) {
            ASSERT_EQ(g_reports.size(), 1u) << c.n;
            EXPECT_EQ(g_reports[0].text, c.report);
            EXPECT_EQ(g_reports[0].kind, 512u);
        }
    }
}

TEST_F(ModelBuild, LongFlatPolygonsBecomeAFanOfQuads) {
    for (int n : {50, 49}) {
        // Starting again from an empty model makes the ring's points begin at index 0, which the
        // expected indices rely on.
        models_reset();
        model = model_alloc();
        EXPECT_EQ(add(circle(n)), 2);
        // A fan over n corners covers n - 2 triangles, two to a quad: 48 make 24 quads, while 47
        // make 23 and one triangle left over.
        const int quads = n == 50 ? 24 : 23;
        ASSERT_EQ(model->polygon_count, 24) << n;
        for (int q = 0; q < quads; ++q) {
            const std::uint32_t u = static_cast<std::uint32_t>(1 + 2 * q);
            EXPECT_EQ(indices(q), (std::vector<std::uint32_t>{0, u, u + 1, u + 2})) << n << " piece " << q;
        }
        if (n == 49) {
            EXPECT_EQ(indices(23), (std::vector<std::uint32_t>{0, 47, 48}));
        }
        EXPECT_EQ(model->vertex_count, n);
    }
}

TEST_F(ModelBuild, BentQuadIsTriangulated) {
    // 0.03 off the flat of the other three: 0.0075 from the plane through the mean.
    EXPECT_EQ(add({0, 0, 0, 1, 0, 0, 1, 1, 0.03f, 0, 1, 0}), 2);
    ASSERT_EQ(model->polygon_count, 2);
    // The cut runs along the diagonal from corner 0 to corner 2, and each half is flat by itself.
    EXPECT_EQ(indices(0), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(indices(1), (std::vector<std::uint32_t>{0, 2, 3}));
    ASSERT_FALSE(g_reports.empty());
    EXPECT_EQ(g_reports[0].text, "Attempting to add non-planar polygon (4 verts), triangulating...");
}

TEST_F(ModelBuild, AFullModelRefusesEvenAPolygonThatWeldsWholly) {
    for (int i = 0; i < 921; ++i) {
        const float p[3] = {static_cast<float>(i), 0, 0};
        ASSERT_EQ(model_add_point(model, p), i);
    }
    EXPECT_EQ(add({0, 0, 0, 1, 0, 0, 2, 1, 0}), 1);  // adds (2, 1, 0): the 922nd point
    // The new point stays in the model even though its polygon was refused.
    EXPECT_EQ(model->vertex_count, 922);
    EXPECT_EQ(add({0, 0, 0, 1, 0, 0, 2, 1, 0}), 1);  // every point welds
    EXPECT_EQ(model->polygon_count, 0);
    ASSERT_FALSE(g_reports.empty());
    EXPECT_EQ(g_reports.back().source, "qGeometry\\qgeo_model");
    EXPECT_EQ(g_reports.back().line, 35);
    EXPECT_EQ(g_reports.back().text,
              "qModel\\gmod_const: Line 4499: WARNING: Model vertex count = 922\n"
              "         Approaching max allowable: 1024\n");
    // Far from every stored point, so the -1 comes from the limit and not from a failed weld.
    const float fresh[3] = {0, 9, 9};
    EXPECT_EQ(model_add_point(model, fresh), -1);
}

TEST_F(ModelBuild, NormalsWeldBelowTheFixedToleranceAndStopAt922) {
    const float a[3] = {0, 0, 1}, b[3] = {0, 0.00009f, 1}, c[3] = {0, 0.0002f, 1};
    EXPECT_EQ(model_add_normal(model, a), 0);
    EXPECT_EQ(model_add_normal(model, b), 0);
    EXPECT_EQ(model_add_normal(model, c), 1);
    for (int i = 2; i < 921; ++i) {
        const float n[3] = {static_cast<float>(i), 0, 0};
        ASSERT_EQ(model_add_normal(model, n), i);
    }
    const float last[3] = {5000, 0, 0};
    // The 922nd normal is counted although the call returns -1, so -1 does not mean the count
    // stood still.
    EXPECT_EQ(model_add_normal(model, last), -1);
    EXPECT_EQ(model->normal_count, 922);
}

TEST_F(ModelBuild, TextureCoordinatesAreMappedSnappedAndBroughtNearTheOrigin) {
    Material tex{};
    tex.flags = 1;
    // The fourth vertex's own coordinates are replaced by the first triangle's map.
    const float uv[8] = {2.1f, 3.0f, 3.1f, 3.0f, 3.1f, 4.0f, 9.0f, 9.0f};
    EXPECT_EQ(add({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, &tex, uv), 0);
    const float* t = model->polygons[0].texcoords;
    ASSERT_NE(t, nullptr);
    // Adding half a step before truncating rounds to the nearest 1/256: 0.1 * 256 + 0.5 = 26.1,
    // which gives 26.
    const float snapped = std::trunc((0.1f + 1.0 / 512.0) * 256.0) / 256.0;  // 26 / 256
    // Whole units, 2 in u and 3 in v, are gone. The fourth corner follows the map to (2.1, 4), not
    // its own (9, 9).
    const float expect[8] = {snapped, 0, snapped + 1, 0, snapped + 1, 1, snapped, 1};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(t[i], expect[i], 1e-6) << i;
}

TEST_F(ModelBuild, StripOfFiveBecomesThreeTrianglesWithTheirWinding) {
    model->polygons = new Polygon[1]{};
    model->polygon_count = 1;
    Polygon& s = model->polygons[0];
    s.flags = 5 | kPolyStrip;
    // Built by hand, bypassing add(), with indices from 10 so that they can't be mistaken for
    // positions in the strip.
    s.vertex_indices = new std::uint32_t[5]{10, 11, 12, 13, 14};
    s.colours = new float[15]{};
    s.work = new std::uint32_t[5]{};
    model_expand_tri_strips(model);
    ASSERT_EQ(model->polygon_count, 3);
    EXPECT_EQ(indices(0), (std::vector<std::uint32_t>{10, 11, 12}));
    // The middle triangle swaps its last two corners to keep the strip's winding, and it lands
    // after the third one in the polygon list.
    EXPECT_EQ(indices(2), (std::vector<std::uint32_t>{11, 13, 12}));
    EXPECT_EQ(indices(1), (std::vector<std::uint32_t>{12, 13, 14}));
    for (int p = 0; p < 3; ++p) EXPECT_EQ(model->polygons[p].flags & kPolyStrip, 0u);
}

std::uint32_t g_frame = 0;

TEST_F(ModelBuild, ScrollMovesOnceAFrameAndStaysNearTheOrigin) {
    Material tex{};
    tex.flags = 1;
    const float uv[6] = {0, 0, 1, 0, 0, 1};
    ASSERT_EQ(add({0, 0, 0, 1, 0, 0, 0, 1, 0}, &tex, uv), 0);
    model->scroll[0] = 0.5f;
    set_frame_step_source([] { return 0.1f; });
    set_frame_counter_source([] { return g_frame; });
    g_frame = 7;
    EXPECT_EQ(model_scroll_textures(model), 0);
    // A scroll of 0.5 times a step of 0.1 moves u by 0.05, from 1 to 1.05.
    EXPECT_NEAR(model->polygons[0].texcoords[2], 1.05f, 1e-6);
    EXPECT_EQ(model_scroll_textures(model), 0);  // same frame: nothing
    EXPECT_NEAR(model->polygons[0].texcoords[2], 1.05f, 1e-6);
    // These 52 frames bring the total to 53 * 0.05 = 2.65; left alone, u would span 2.65 to 3.65,
    // with its middle at 3.15.
    for (int f = 8; f < 60; ++f) {
        g_frame = static_cast<std::uint32_t>(f);
        model_scroll_textures(model);
    }
    const float* t = model->polygons[0].texcoords;
    EXPECT_LT(std::fabs((std::min(t[0], t[2]) + std::max(t[0], t[2])) / 2), 1.0f);
    EXPECT_EQ(model_scroll_textures(nullptr), -1);
}

}  // namespace
