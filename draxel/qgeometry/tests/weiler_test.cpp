// The clipper's region, first classification and the outcomes of polygons
// that do not touch: apart, the same, one inside the other with the keyhole,
// far coordinates, the axis exchange, and the subject restored on every path.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "draxel/qgeometry/weiler.h"
#include "upgrades/switches/switches.h"

namespace {

using namespace qgeo;

std::vector<float> square(float x0, float y0, float x1, float y1, float z = 0) {
    return {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
}

std::vector<float> shifted(std::vector<float> v, float dx, float dy) {
    for (std::size_t i = 0; i < v.size(); i += 3) {
        v[i] += dx;
        v[i + 1] += dy;
    }
    return v;
}

struct Clip {
    std::int32_t code;
    WeilerResult result;
};

Clip clip(std::vector<float> region, std::vector<float> subject, std::int32_t flags, std::int32_t axis = 0) {
    std::int32_t n = static_cast<std::int32_t>(region.size() / 3);
    WeilerRegion* g = weiler_region_create(region.data(), &n, axis);
    Clip out{};
    const std::vector<float> before = subject;
    out.code =
        weiler_clip(g, flags, subject.data(), static_cast<std::int32_t>(subject.size() / 3), &out.result);
    EXPECT_EQ(std::memcmp(before.data(), subject.data(), before.size() * sizeof(float)), 0)
        << "subject restored";
    weiler_region_free(g);
    return out;
}

constexpr std::int32_t kAll = WEILER_WANT_INSIDE | WEILER_WANT_OUTSIDE | WEILER_WANT_CLIP_OUTSIDE;

TEST(WeilerClip, PolygonsThatDoNotTouch) {
    struct Case {
        const char* what;
        std::vector<float> region, subject;
        std::int32_t code;
        std::size_t inside, outside;
    };
    const Case cases[] = {
        {"apart", square(0, 0, 1, 1), square(5, 5, 6, 6), WEILER_NO_OVERLAP, 0, 0},
        {"shared edge", square(0, 0, 1, 1), square(1, 0, 2, 1), WEILER_NO_OVERLAP, 0, 0},
        {"identical, ring rotated",
         square(0, 0, 4, 4),
         {4, 4, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0},
         WEILER_SUBJ_IN_CLIP,
         1,
         0},
        {"subject inside", square(0, 0, 10, 10), square(2, 2, 4, 4), WEILER_SUBJ_IN_CLIP, 1, 0},
        {"region inside", square(3, 3, 7, 7), square(0, 0, 10, 10), WEILER_CLIP_IN_SUBJ, 1, 1},
    };
    for (const Case& c : cases) {
        const Clip got = clip(c.region, c.subject, kAll);
        EXPECT_EQ(got.code, c.code) << c.what;
        EXPECT_EQ(got.result.inside.size(), c.inside) << c.what;
        EXPECT_EQ(got.result.outside.size(), c.outside) << c.what;
        EXPECT_TRUE(got.result.clip_outside.empty()) << c.what;
    }
}

TEST(WeilerClip, SameSubjectKeepsItsOwnHeights) {
    // The heights do not lie on one plane: a copy with plane heights would differ.
    const std::vector<float> subject{4, 4, 1, 0, 4, 7, 0, 0, 3, 4, 0, 9};
    const Clip got = clip(square(0, 0, 4, 4), subject, WEILER_WANT_INSIDE);
    ASSERT_EQ(got.code, WEILER_SUBJ_IN_CLIP);
    EXPECT_EQ(got.result.vertices, subject);
}

TEST(WeilerClip, KeyholeRunsFromTheSubjectsRightmostVertexAndTheRegionTakesItsPlane) {
    // The subject lies on z = x + 2y.
    const std::vector<float> subject{0, 0, 0, 10, 0, 10, 10, 10, 30, 0, 10, 20};
    const Clip got = clip(square(3, 3, 7, 7, 99), subject, WEILER_WANT_INSIDE | WEILER_WANT_OUTSIDE);
    ASSERT_EQ(got.code, WEILER_CLIP_IN_SUBJ);
    ASSERT_EQ(got.result.outside.size(), 1u);
    EXPECT_EQ(got.result.outside[0].count, 10);
    EXPECT_EQ(got.result.outside[0].first, 0);  // the keyhole comes first
    const float want_xy[10][2] = {{10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10},
                                  {7, 7},   {7, 3},  {3, 3}, {3, 7},  {7, 7}};
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(got.result.vertices[k * 3], want_xy[k][0]) << k;
        EXPECT_EQ(got.result.vertices[k * 3 + 1], want_xy[k][1]) << k;
        EXPECT_FLOAT_EQ(got.result.vertices[k * 3 + 2], want_xy[k][0] + 2 * want_xy[k][1]) << k;
    }
    ASSERT_EQ(got.result.inside.size(), 1u);
    EXPECT_EQ(got.result.inside[0].count, 4);
    EXPECT_EQ(got.result.inside[0].first, 30);
    EXPECT_FLOAT_EQ(got.result.vertices[30 + 2], 3 + 2 * 3);
}

TEST(WeilerClip, FarCoordinatesClipAsAtTheOrigin) {
    const float dx = 200000, dy = -150000;
    const std::vector<float> subject{0, 0, 0, 10, 0, 10, 10, 10, 30, 0, 10, 20};
    const Clip near = clip(square(3, 3, 7, 7), subject, kAll);
    const Clip far = clip(shifted(square(3, 3, 7, 7), dx, dy), shifted(subject, dx, dy), kAll);
    ASSERT_EQ(far.code, near.code);
    ASSERT_EQ(far.result.vertices.size(), near.result.vertices.size());
    for (std::size_t i = 0; i < near.result.vertices.size(); i += 3) {
        EXPECT_EQ(far.result.vertices[i], near.result.vertices[i] + dx) << i;
        EXPECT_EQ(far.result.vertices[i + 1], near.result.vertices[i + 1] + dy) << i;
        EXPECT_NEAR(far.result.vertices[i + 2], near.result.vertices[i + 2], 0.05f) << i;
    }
}

TEST(WeilerClip, AxisTwoClipsInTheXzPlaneAndLeavesTheResultExchanged) {
    // Squares standing in the x-z plane at y = 5.
    const std::vector<float> region{0, 5, 0, 10, 5, 0, 10, 5, 10, 0, 5, 10};
    const std::vector<float> subject{2, 5, 2, 4, 5, 2, 4, 5, 4, 2, 5, 4};
    const Clip got = clip(region, subject, WEILER_WANT_INSIDE, 2);
    ASSERT_EQ(got.code, WEILER_SUBJ_IN_CLIP);
    ASSERT_EQ(got.result.vertices.size(), 12u);
    EXPECT_EQ((std::vector<float>(got.result.vertices.begin(), got.result.vertices.begin() + 3)),
              (std::vector<float>{2, 2, 5}));
}

TEST(WeilerClip, SubjectIsRestoredAndResultEmptiedWhenTheClipFails) {
    // Squares overlapping at a corner: whatever the answer, the subject is put back.
    const Clip got =
        clip(shifted(square(0, 0, 4, 4), 100000, 0), shifted(square(2, 2, 6, 6), 100000, 0), kAll, 1);
    if (got.code == WEILER_ERROR) {
        EXPECT_TRUE(got.result.vertices.empty());
    }
}

std::vector<std::string> g_reports;

TEST(WeilerRegion, RepeatedVerticesAreDroppedAndBadInputIsReported) {
    std::vector<float> ring = {0, 0, 0, 4, 0, 0, 4, 0.005f, 0, 4, 4, 0, 0, 4, 0, 0, 0, 0};
    std::int32_t n = 6;
    WeilerRegion* g = weiler_region_create(ring.data(), &n, 0);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(g->region_count, 4);
    // Of a close pair the first goes: (4, 0) gives way to (4, 0.005).
    EXPECT_EQ(std::vector<float>(ring.begin(), ring.begin() + 12),
              (std::vector<float>{0, 0, 0, 4, 0.005f, 0, 4, 4, 0, 0, 4, 0}));
    weiler_region_free(g);

    qerr::set_handler([](std::uint32_t, const char* source, std::int32_t line, const char* text) {
        g_reports.push_back(std::string(source) + " " + std::to_string(line) + " " + text);
    });
    std::int32_t zero = 0;
    WeilerRegion* empty = weiler_region_create(nullptr, &zero, 0);
    qerr::set_handler(nullptr);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], "qGeometry\\qgeo_weiler 515 Bad clip region passed to Weiler");
    std::vector<float> s = square(0, 0, 1, 1);
    WeilerResult result;
    result.vertices = {1, 2, 3};
    testing::internal::CaptureStderr();
    EXPECT_EQ(weiler_clip(empty, kAll, s.data(), 4, &result), WEILER_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "qGeometry\\qgeo_weiler 662: Bad parameter(s) passed to Weiler Clip.\n");
    EXPECT_EQ(result.vertices.size(), 3u);  // untouched
    weiler_region_free(empty);
}

TEST(WeilerContact, ProperCrossingsParallelEdgesAndCollinearOnes) {
    const float a[3] = {0, 0, 0}, b[3] = {4, 0, 0}, c[3] = {2, -1, 0}, d[3] = {2, 1, 0};
    const float e[3] = {0, 1, 0}, f[3] = {4, 1, 0}, g[3] = {1, 0, 0}, h[3] = {3, 0, 0};
    // R runs along +x; S from below to above: R passes from S's right to its left... or back.
    const std::int32_t up = weiler_contact(a, b, c, d, nullptr);
    const std::int32_t down = weiler_contact(a, b, d, c, nullptr);
    EXPECT_TRUE((up == 4 && down == 5) || (up == 5 && down == 4)) << up << " " << down;
    EXPECT_EQ(weiler_contact(a, b, e, f, nullptr), 0);
    EXPECT_EQ(weiler_contact(a, b, g, h, nullptr), 3);
}

}  // namespace

namespace {

using namespace qgeo;

double ring_area(const float* v, std::int32_t n) {
    double a = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const float* p = v + i * 3;
        const float* q = v + ((i + 1) % n) * 3;
        a += static_cast<double>(p[0]) * q[1] - static_cast<double>(q[0]) * p[1];
    }
    return std::fabs(a) / 2;
}

double list_area(const WeilerResult& r, const std::vector<PolygonEntry>& list) {
    double a = 0;
    for (const PolygonEntry& p : list) a += ring_area(r.vertices.data() + p.first, p.count);
    return a;
}

TEST(WeilerClip, SquaresOverlappingAtACornerGiveOnePieceOfEachKind) {
    std::vector<float> region = square(0, 0, 4, 4);
    std::int32_t n = 4;
    WeilerRegion* g = weiler_region_create(region.data(), &n, 0);
    for (std::int32_t flags : std::initializer_list<std::int32_t>{
             kAll, WEILER_WANT_INSIDE, WEILER_WANT_OUTSIDE, WEILER_WANT_CLIP_OUTSIDE}) {
        std::vector<float> subject = square(2, 2, 6, 6, 1);
        WeilerResult result;
        ASSERT_EQ(weiler_clip(g, flags, subject.data(), 4, &result), WEILER_CROSSED) << flags;
        const bool in = (flags & WEILER_WANT_INSIDE) != 0, out = (flags & WEILER_WANT_OUTSIDE) != 0,
                   clip_out = (flags & WEILER_WANT_CLIP_OUTSIDE) != 0;
        ASSERT_EQ(result.inside.size(), in ? 1u : 0u) << flags;
        ASSERT_EQ(result.outside.size(), out ? 1u : 0u) << flags;
        ASSERT_EQ(result.clip_outside.size(), clip_out ? 1u : 0u) << flags;
        if (in) {
            EXPECT_EQ(result.inside[0].count, 4);
            EXPECT_DOUBLE_EQ(list_area(result, result.inside), 4.0);
        }
        if (out) {
            EXPECT_EQ(result.outside[0].count, 6);
            EXPECT_DOUBLE_EQ(list_area(result, result.outside), 12.0);
        }
        if (clip_out) {
            EXPECT_EQ(result.clip_outside[0].count, 6);
            EXPECT_DOUBLE_EQ(list_area(result, result.clip_outside), 12.0);
        }
        for (std::size_t i = 2; i < result.vertices.size(); i += 3) EXPECT_EQ(result.vertices[i], 1.0f) << i;
    }
    weiler_region_free(g);
}

// A convex polygon of n vertices around (cx, cy), counter-clockwise.
std::vector<float> convex(std::mt19937& rng, float cx, float cy, float radius) {
    std::uniform_real_distribution<float> jitter(0.0f, 1.0f);
    const int n = 3 + static_cast<int>(rng() % 6);
    std::vector<float> v;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * 3.14159265358979 * (i + 0.3 * jitter(rng)) / n;
        v.insert(v.end(), {cx + static_cast<float>(radius * std::cos(a)),
                           cy + static_cast<float>(radius * std::sin(a)), 0.0f});
    }
    return v;
}

class WeilerArea : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { korv3::switches().exact_float = GetParam() ? 1 : 0; }
    void TearDown() override { korv3::switches().exact_float = 1; }
};

TEST_P(WeilerArea, InsideAndOutsideMakeUpTheSubject) {
    std::mt19937 rng(GetParam() ? 11 : 12);
    std::uniform_real_distribution<float> at(-3.0f, 3.0f);
    int crossed = 0;
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<float> region = convex(rng, 0, 0, 4);
        std::vector<float> subject = convex(rng, at(rng), at(rng), 3);
        std::int32_t n = static_cast<std::int32_t>(region.size() / 3);
        WeilerRegion* g = weiler_region_create(region.data(), &n, 0);
        WeilerResult result;
        const std::vector<float> before = subject;
        const std::int32_t ns = static_cast<std::int32_t>(subject.size() / 3);
        const std::int32_t code = weiler_clip(g, kAll, subject.data(), ns, &result);
        EXPECT_EQ(subject, before);
        if (code == WEILER_CROSSED) {
            ++crossed;
            const double whole = ring_area(subject.data(), ns);
            EXPECT_NEAR(list_area(result, result.inside) + list_area(result, result.outside), whole,
                        1e-3 * whole)
                << trial;
        }
        weiler_region_free(g);
    }
    EXPECT_GT(crossed, 100);
}

INSTANTIATE_TEST_SUITE_P(ExactFloat, WeilerArea, ::testing::Bool());

}  // namespace

namespace {

std::vector<std::string> g_validation;

TEST(WeilerValidate, AHandMadeCrossingWithoutItsLinksIsReported) {
    std::vector<float> ring = square(0, 0, 4, 4);
    std::int32_t n = 4;
    qgeo::WeilerRegion* g = qgeo::weiler_region_create(ring.data(), &n, 0);
    qgeo::WeilerCrossing* good = g->crossings.take(2);
    qgeo::WeilerEdge edge{};
    for (qgeo::WeilerEdge*& link : good[0].links) link = &edge;
    good[0].type = 4;
    good[1].type = 5;
    for (int k = 0; k < 7; ++k) good[1].links[k] = &edge;  // SCO missing
    qerr::set_handler([](std::uint32_t kind, const char* source, std::int32_t line, const char* text) {
        g_validation.push_back(std::to_string(kind) + " " + source + " " + std::to_string(line) + " " + text);
    });
    std::int32_t bad = -1;
    EXPECT_EQ(qgeo::validate_crossings(g, &bad), 0);
    qerr::set_handler(nullptr);
    EXPECT_EQ(bad, 1);
    ASSERT_EQ(g_validation.size(), 1u);
    EXPECT_EQ(g_validation[0], "256 qGeometry\\qgeo_weiler 6014 validateXing failed (xing 1) (type = 5)");
    qgeo::weiler_region_free(g);
}

}  // namespace
