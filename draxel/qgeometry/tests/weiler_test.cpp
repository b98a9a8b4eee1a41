// The Weiler clipper: the case table of outlines
// that are apart, touch, lie one inside the other, cross properly, meet at a
// vertex or along collinear edges, each with its code and output rings; the
// crossing stage's helpers; area conservation over random convex pairs with
// the exact-float switch on and off; hand-made bad crossings and rings for
// the validation, merge and walk reports. The case table also writes the
// seed corpus of the fuzz target fuzz_weiler.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "draxel/qgeometry/weiler.h"
#include "draxel/switches/switches.h"
#include "testing/testing.h"

namespace {

using namespace qgeo;
using Ring = std::vector<std::pair<float, float>>;

constexpr std::int32_t kAll = WEILER_WANT_INSIDE | WEILER_WANT_OUTSIDE | WEILER_WANT_CLIP_OUTSIDE;

std::vector<float> square(float x0, float y0, float x1, float y1, float z = 0) {
    return {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
}

std::vector<float> ring_of(const Ring& xy, float z = 0) {
    std::vector<float> v;
    for (const auto& [x, y] : xy) v.insert(v.end(), {x, y, z});
    return v;
}

std::vector<float> shifted(std::vector<float> v, float dx, float dy) {
    for (std::size_t i = 0; i < v.size(); i += 3) {
        v[i] += dx;
        v[i + 1] += dy;
    }
    return v;
}

// The (x, y) of each polygon of a result list, in the order written.
std::vector<Ring> rings(const WeilerResult& r, const std::vector<PolygonEntry>& list) {
    std::vector<Ring> out;
    for (const PolygonEntry& p : list) {
        Ring ring;
        for (std::int32_t k = 0; k < p.count; ++k) {
            const std::size_t at = static_cast<std::size_t>(p.first + k * 3);
            ring.emplace_back(r.vertices[at], r.vertices[at + 1]);
        }
        out.push_back(ring);
    }
    return out;
}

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

std::vector<std::string> g_reports;

void collect_reports() {
    g_reports.clear();
    qerr::set_handler([](std::uint32_t kind, const char* source, std::int32_t line, const char* text) {
        g_reports.push_back(std::to_string(kind) + " " + source + " " + std::to_string(line) + " " + text);
    });
}

struct Clip {
    std::int32_t code;
    WeilerResult result;
    std::int32_t crossings;
    std::vector<std::int32_t> types;  // of the crossings, in pool order
};

// Clips with a fresh region; the subject must come back exactly as it was.
Clip clip(std::vector<float> region, std::vector<float> subject, std::int32_t flags, std::int32_t axis = 0) {
    std::int32_t n = static_cast<std::int32_t>(region.size() / 3);
    WeilerRegion* g = weiler_region_create(region.data(), &n, axis);
    Clip out{};
    const std::vector<float> before = subject;
    out.code =
        weiler_clip(g, flags, subject.data(), static_cast<std::int32_t>(subject.size() / 3), &out.result);
    EXPECT_EQ(std::memcmp(before.data(), subject.data(), before.size() * sizeof(float)), 0)
        << "subject restored";
    out.crossings = g->crossings.count;
    for (std::int32_t i = 0; i < g->crossings.count; ++i)
        out.types.push_back(g->crossings.table[static_cast<std::size_t>(i)]->type);
    weiler_region_free(g);
    return out;
}

// One fuzz seed in fuzz_weiler's input form: axis, flags, the two counts, the
// far-offset switch, then every coordinate as a 16-bit count of 1/64ths.
std::string fuzz_seed(const std::vector<float>& region, const std::vector<float>& subject, bool far) {
    std::string bytes;
    bytes += '\0';
    bytes += static_cast<char>(kAll);
    bytes += static_cast<char>(region.size() / 3);
    bytes += static_cast<char>(subject.size() / 3 - 1);
    bytes += far ? '\1' : '\0';
    for (const std::vector<float>* v : {&region, &subject}) {
        for (const float c : *v) {
            const auto raw = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 64)));
            bytes += static_cast<char>(raw & 0xFF);
            bytes += static_cast<char>(raw >> 8);
        }
    }
    return bytes;
}

struct Case {
    const char* name;
    std::vector<float> region, subject;
    std::int32_t code;
    std::vector<Ring> inside, outside, clip_outside;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"apart", square(0, 0, 1, 1), square(5, 5, 6, 6), WEILER_NO_OVERLAP, {}, {}, {}},
        // Side by side: the boxes only touch.
        {"shared-edge", square(0, 0, 1, 1), square(1, 0, 2, 1), WEILER_NO_OVERLAP, {}, {}, {}},
        {"identical-rotated",
         square(0, 0, 4, 4),
         ring_of({{4, 4}, {0, 4}, {0, 0}, {4, 0}}),
         WEILER_SUBJ_IN_CLIP,
         {{{4, 4}, {0, 4}, {0, 0}, {4, 0}}},
         {},
         {}},
        {"subject-inside",
         square(0, 0, 10, 10),
         square(2, 2, 4, 4),
         WEILER_SUBJ_IN_CLIP,
         {{{2, 2}, {4, 2}, {4, 4}, {2, 4}}},
         {},
         {}},
        // The keyhole from the subject's rightmost vertex, then the region.
        {"keyhole",
         square(3, 3, 7, 7),
         square(0, 0, 10, 10),
         WEILER_CLIP_IN_SUBJ,
         {{{3, 3}, {7, 3}, {7, 7}, {3, 7}}},
         {{{10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {7, 7}, {7, 3}, {3, 3}, {3, 7}, {7, 7}}},
         {}},
        {"corner-overlap",
         square(0, 0, 4, 4),
         square(2, 2, 6, 6),
         WEILER_CROSSED,
         {{{2, 2}, {4, 2}, {4, 4}, {2, 4}}},
         {{{4, 2}, {6, 2}, {6, 6}, {2, 6}, {2, 4}, {4, 4}}},
         {{{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}}}},
        // Two collinear overlaps, along the bottom and the top.
        {"collinear-overlap",
         square(0, 0, 4, 4),
         square(2, 0, 6, 4),
         WEILER_CROSSED,
         {{{2, 0}, {4, 0}, {4, 4}, {2, 4}}},
         {{{4, 0}, {6, 0}, {6, 4}, {4, 4}}},
         {{{0, 0}, {2, 0}, {2, 4}, {0, 4}}}},
        {"collinear-overlap-one-edge",
         square(0, 0, 4, 4),
         square(2, 0, 6, 2),
         WEILER_CROSSED,
         {{{2, 0}, {4, 0}, {4, 2}, {2, 2}}},
         {{{4, 0}, {6, 0}, {6, 2}, {4, 2}}},
         {{{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {0, 4}}}},
        // The subject's bottom edge lies inside the region's: nothing of the
        // subject is outside, and the region's outside piece goes round it.
        {"collinear-subject-edge-within",
         square(0, 0, 4, 4),
         square(1, 0, 3, 2),
         WEILER_CROSSED,
         {{{1, 0}, {3, 0}, {3, 2}, {1, 2}}},
         {},
         {{{0, 0}, {1, 0}, {1, 2}, {3, 2}, {3, 0}, {4, 0}, {4, 4}, {0, 4}}}},
        // The region's corners (4, 0) and (4, 4) lie on the subject's edges,
        // which pass through them.
        {"vertex-on-edge",
         square(0, 0, 4, 4),
         ring_of({{2, 2}, {6, -2}, {6, 6}}),
         WEILER_CROSSED,
         {{{2, 2}, {4, 0}, {4, 4}}},
         {{{4, 0}, {6, -2}, {6, 6}, {4, 4}}},
         {{{0, 0}, {4, 0}, {2, 2}, {4, 4}, {0, 4}}}},
        // A region corner on a subject edge with the region turning back there
        // (from inside): the subject with the region cut out, pinched at it.
        {"vertex-on-edge-touch",
         ring_of({{4, 2}, {2, 3}, {1, 1}}),
         square(0, 0, 4, 4),
         WEILER_CROSSED,
         {{{4, 2}, {2, 3}, {1, 1}}},
         {{{2, 3}, {4, 2}, {4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 2}, {1, 1}}},
         {}},
        // The subject touches the region's top edge from inside at one vertex.
        {"subject-vertex-on-region-edge",
         square(0, 0, 4, 4),
         ring_of({{1, 1}, {3, 1}, {2, 4}}),
         WEILER_SUBJ_IN_CLIP,
         {{{1, 1}, {3, 1}, {2, 4}}},
         {},
         {}},
        // Boxes overlap; the outlines share the vertex (2, 2) and nothing else.
        // The triangle's corner (6, 5) is the diamond's lowest corner.
        {"shared-vertex-corner",
         ring_of({{6, 5}, {9, 8}, {6, 11}, {3, 8}}),
         ring_of({{1, 5}, {6, 5}, {1, 6}}),
         WEILER_NO_OVERLAP,
         {},
         {},
         {}},
        {"shared-vertex",
         ring_of({{0, 0}, {3, 0}, {2, 2}, {0, 3}}),
         ring_of({{2, 2}, {5, 2}, {4, 4}, {2, 5}}),
         WEILER_NO_OVERLAP,
         {},
         {},
         {}},
    };
    return table;
}

TEST(WeilerCases, EachCaseGivesItsCodeAndRings) {
    for (const Case& c : cases()) {
        const Clip got = clip(c.region, c.subject, kAll);
        EXPECT_EQ(got.code, c.code) << c.name;
        EXPECT_EQ(rings(got.result, got.result.inside), c.inside) << c.name;
        EXPECT_EQ(rings(got.result, got.result.outside), c.outside) << c.name;
        EXPECT_EQ(rings(got.result, got.result.clip_outside), c.clip_outside) << c.name;
        kv3test::save_seed("fuzz_weiler", c.name, fuzz_seed(c.region, c.subject, false));
        kv3test::save_seed("fuzz_weiler", std::string(c.name) + "-far", fuzz_seed(c.region, c.subject, true));
    }
}

TEST(WeilerCases, FarCoordinatesGiveTheSameRingsMovedThere) {
    const float dx = 200000, dy = -150000;
    for (const Case& c : cases()) {
        const Clip got = clip(shifted(c.region, dx, dy), shifted(c.subject, dx, dy), kAll);
        EXPECT_EQ(got.code, c.code) << c.name;
        auto moved = [&](std::vector<Ring> list) {
            for (Ring& ring : list) {
                for (auto& [x, y] : ring) {
                    x += dx;
                    y += dy;
                }
            }
            return list;
        };
        EXPECT_EQ(rings(got.result, got.result.inside), moved(c.inside)) << c.name;
        EXPECT_EQ(rings(got.result, got.result.outside), moved(c.outside)) << c.name;
        EXPECT_EQ(rings(got.result, got.result.clip_outside), moved(c.clip_outside)) << c.name;
    }
}

TEST(WeilerCases, EveryRotationOfTheRingsGivesTheSameCode) {
    auto rotated = [](const std::vector<float>& v, std::size_t by) {
        std::vector<float> out;
        const std::size_t n = v.size() / 3;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t k = (i + by) % n;
            out.insert(out.end(), v.begin() + static_cast<std::ptrdiff_t>(k * 3),
                       v.begin() + static_cast<std::ptrdiff_t>(k * 3 + 3));
        }
        return out;
    };
    for (const Case& c : cases()) {
        const double whole = ring_area(c.subject.data(), static_cast<std::int32_t>(c.subject.size() / 3));
        for (std::size_t a = 0; a < c.region.size() / 3; ++a) {
            for (std::size_t b = 0; b < c.subject.size() / 3; ++b) {
                const Clip got = clip(rotated(c.region, a), rotated(c.subject, b), kAll);
                EXPECT_EQ(got.code, c.code) << c.name << " " << a << " " << b;
                if (got.code == WEILER_CROSSED) {
                    EXPECT_NEAR(
                        list_area(got.result, got.result.inside) + list_area(got.result, got.result.outside),
                        whole, 1e-4)
                        << c.name << " " << a << " " << b;
                }
            }
        }
    }
}

TEST(WeilerCases, ProperCrossingsAreTypesFourAndFiveWithEightLinksAndTwoHeadsEach) {
    std::vector<float> region = square(0, 0, 4, 4);
    std::int32_t n = 4;
    WeilerRegion* g = weiler_region_create(region.data(), &n, 0);
    std::vector<float> subject = square(2, 2, 6, 6);
    WeilerResult result;
    ASSERT_EQ(weiler_clip(g, kAll, subject.data(), 4, &result), WEILER_CROSSED);
    ASSERT_EQ(g->crossings.count, 2);
    std::vector<std::int32_t> types;
    for (std::int32_t i = 0; i < 2; ++i) {
        const WeilerCrossing& x = *g->crossings.table[static_cast<std::size_t>(i)];
        types.push_back(x.type);
        for (const WeilerEdge* link : x.links) EXPECT_NE(link, nullptr);
    }
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<std::int32_t>{4, 5}));
    // The four ring heads, then the SI and SO edges of each crossing that do
    // not head one yet: all but the subject ring's first edge, which ends at
    // the crossing (4, 2).
    EXPECT_EQ(g->contours.count, 4 + 2 * 2 - 1);
    weiler_region_free(g);
}

TEST(WeilerCases, AVertexOnAnEdgeTurningBackIsATouchAndPassingThroughACrossing) {
    // The diamond's corners (4, 2) and (0, 2) lie on the square's sides and
    // turn back there; its other sides cross the square properly.
    const Clip touch = clip(ring_of({{2, -2}, {4, 2}, {2, 6}, {0, 2}}), square(0, 0, 4, 4), kAll);
    EXPECT_EQ(touch.code, WEILER_CROSSED);
    EXPECT_EQ(std::count(touch.types.begin(), touch.types.end(), 10), 2);
    EXPECT_EQ(std::count(touch.types.begin(), touch.types.end(), 4) +
                  std::count(touch.types.begin(), touch.types.end(), 5),
              4);
    EXPECT_EQ(rings(touch.result, touch.result.inside),
              (std::vector<Ring>{{{1, 0}, {3, 0}, {4, 2}, {3, 4}, {1, 4}, {0, 2}}}));
    EXPECT_DOUBLE_EQ(list_area(touch.result, touch.result.outside), 4.0);
    // Passing through the square's corners: crossings of type 4 and 5 only.
    const Clip through = clip(square(0, 0, 4, 4), ring_of({{2, 2}, {6, -2}, {6, 6}}), kAll);
    std::vector<std::int32_t> types = through.types;
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<std::int32_t>{4, 5}));
}

TEST(WeilerCases, ACrossingWithinAThousandthOfAnEdgesEndAttachesToIt) {
    // The region's right side meets the subject's top at (4, 3.9995), beside
    // the region's corner (4, 4): the side is not split, and the inside piece
    // runs to the corner itself.
    const Clip got = clip(square(0, 0, 4, 4), square(2, 2, 6, 3.9995f), WEILER_WANT_INSIDE);
    ASSERT_EQ(got.code, WEILER_CROSSED);
    EXPECT_EQ(rings(got.result, got.result.inside),
              (std::vector<Ring>{{{2, 2}, {4, 2}, {4, 4}, {2, 3.9995f}}}));
}

TEST(WeilerCases, TheSubjectTakesItsPlanesHeightsExceptWhenTheSame) {
    // The subject lies on z = x + 2y; every vertex of the result gets its height.
    const std::vector<float> subject{2, 2, 6, 6, 2, 10, 6, 6, 18, 2, 6, 14};
    const Clip got = clip(square(0, 0, 4, 4, 99), subject, kAll);
    ASSERT_EQ(got.code, WEILER_CROSSED);
    for (std::size_t i = 0; i < got.result.vertices.size(); i += 3) {
        EXPECT_FLOAT_EQ(got.result.vertices[i + 2], got.result.vertices[i] + 2 * got.result.vertices[i + 1])
            << i;
    }
    // The heights do not lie on one plane: a copy with plane heights would differ.
    const std::vector<float> same{4, 4, 1, 0, 4, 7, 0, 0, 3, 4, 0, 9};
    const Clip kept = clip(square(0, 0, 4, 4), same, WEILER_WANT_INSIDE);
    ASSERT_EQ(kept.code, WEILER_SUBJ_IN_CLIP);
    EXPECT_EQ(kept.result.vertices, same);
}

TEST(WeilerCases, EachListIsFilledOnlyWhenAsked) {
    std::vector<float> region = square(0, 0, 4, 4);
    std::int32_t n = 4;
    WeilerRegion* g = weiler_region_create(region.data(), &n, 0);
    for (std::int32_t flags :
         {kAll, +WEILER_WANT_INSIDE, +WEILER_WANT_OUTSIDE, +WEILER_WANT_CLIP_OUTSIDE, 0}) {
        std::vector<float> subject = square(2, 2, 6, 6, 1);
        WeilerResult result;
        ASSERT_EQ(weiler_clip(g, flags, subject.data(), 4, &result), WEILER_CROSSED) << flags;
        EXPECT_EQ(result.inside.size(), (flags & WEILER_WANT_INSIDE) != 0 ? 1u : 0u) << flags;
        EXPECT_EQ(result.outside.size(), (flags & WEILER_WANT_OUTSIDE) != 0 ? 1u : 0u) << flags;
        EXPECT_EQ(result.clip_outside.size(), (flags & WEILER_WANT_CLIP_OUTSIDE) != 0 ? 1u : 0u) << flags;
        for (std::size_t i = 2; i < result.vertices.size(); i += 3) EXPECT_EQ(result.vertices[i], 1.0f) << i;
    }
    weiler_region_free(g);
}

TEST(WeilerCases, AxisTwoClipsInTheXzPlaneAndLeavesTheResultExchanged) {
    // Squares standing in the x-z plane at y = 5.
    const std::vector<float> region{0, 5, 0, 10, 5, 0, 10, 5, 10, 0, 5, 10};
    const std::vector<float> subject{2, 5, 2, 4, 5, 2, 4, 5, 4, 2, 5, 4};
    const Clip got = clip(region, subject, WEILER_WANT_INSIDE, 2);
    ASSERT_EQ(got.code, WEILER_SUBJ_IN_CLIP);
    ASSERT_EQ(got.result.vertices.size(), 12u);
    EXPECT_EQ((std::vector<float>(got.result.vertices.begin(), got.result.vertices.begin() + 3)),
              (std::vector<float>{2, 2, 5}));
}

// Where the crossing stage has no answer the clip fails, the subject restored
// and the result emptied: here a region edge lies on a subject edge end to
// end, which leaves the region copy ring's first edge outside every contour,
// and the count of that contour gives up.
TEST(WeilerCases, AClipTheCrossingStageCannotAnswerFailsCleanly) {
    collect_reports();
    WeilerResult result;
    result.vertices = {1, 2, 3};
    result.inside.push_back({1, 0});
    std::vector<float> region = square(0, 0, 4, 4);
    std::int32_t n = 4;
    WeilerRegion* g = weiler_region_create(region.data(), &n, 0);
    std::vector<float> subject = square(0, 0, 4, 2);
    const std::vector<float> before = subject;
    EXPECT_EQ(weiler_clip(g, kAll, subject.data(), 4, &result), WEILER_ERROR);
    qerr::set_handler(nullptr);
    EXPECT_EQ(subject, before);
    EXPECT_TRUE(result.vertices.empty());
    EXPECT_TRUE(result.inside.empty());
    EXPECT_EQ(g_reports,
              (std::vector<std::string>{
                  "256 qGeometry\\qgeo_weiler 0 Weiler count gave up: the contour does not close"}));
    weiler_region_free(g);
}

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

    collect_reports();
    std::int32_t zero = 0;
    WeilerRegion* empty = weiler_region_create(nullptr, &zero, 0);
    qerr::set_handler(nullptr);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], "512 qGeometry\\qgeo_weiler 515 Bad clip region passed to Weiler");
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

// ---- The crossing stage's helpers ------------------------------------------

TEST(WeilerContact, ProperCrossingsParallelEdgesCollinearOnesAndVertexContacts) {
    const float a[3] = {0, 0, 0}, b[3] = {4, 0, 0}, c[3] = {2, -1, 0}, d[3] = {2, 1, 0};
    const float e[3] = {0, 1, 0}, f[3] = {4, 1, 0}, g[3] = {1, 0, 0}, h[3] = {3, 0, 0};
    // R runs along +x; S upward: R passes from S's left to its right (5);
    // S downward: from S's right to its left (4).
    EXPECT_EQ(weiler_contact(a, b, c, d, nullptr), 5);
    EXPECT_EQ(weiler_contact(a, b, d, c, nullptr), 4);
    EXPECT_EQ(weiler_contact(a, b, e, f, nullptr), 0);  // parallel, boxes overlapping or not
    EXPECT_EQ(weiler_contact(a, b, g, h, nullptr), 3);
    // s0 on R's interior, s1 left of R: 13; s1 on it, s0 left of R: 19
    // (s0 right of it: 22).
    const float above[3] = {2, 1, 0}, on[3] = {2, 0, 0};
    EXPECT_EQ(weiler_contact(a, b, on, above, nullptr), 13);
    EXPECT_EQ(weiler_contact(a, b, above, on, nullptr), 19);
    EXPECT_EQ(weiler_contact(b, a, above, on, nullptr), 22);
    // r0 on S's interior with r1 left of S: 6; r1 there with r0 left: 8.
    const float s0[3] = {0, -2, 0}, s1[3] = {0, 2, 0}, left[3] = {-1, 0, 0}, mid[3] = {0, 0, 0};
    EXPECT_EQ(weiler_contact(mid, left, s0, s1, nullptr), 6);
    EXPECT_EQ(weiler_contact(left, mid, s0, s1, nullptr), 8);
}

TEST(WeilerHelpers, WithinSpanAndPointsClose) {
    const float a[3] = {0, 0, 0}, b[3] = {4, 0, 0}, up0[3] = {1, 0, 0}, up1[3] = {1, 4, 0};
    const float p[3] = {4, 0, 0}, q[3] = {4.5f, 0, 0}, r[3] = {1, 2, 0};
    EXPECT_TRUE(weiler_within_span(p, a, b));  // ends included
    EXPECT_FALSE(weiler_within_span(q, a, b));
    EXPECT_TRUE(weiler_within_span(r, up0, up1));  // an upright edge compares along y
    const float close[3] = {4.0009f, -0.0009f, 0}, far[3] = {4.0011f, 0, 0};
    EXPECT_TRUE(weiler_points_close(p, close));
    EXPECT_FALSE(weiler_points_close(p, far));
}

// Edges over fixed points for the turn and corner tests.
struct Edges {
    std::vector<WeilerEdge> e;
    explicit Edges(std::size_t n) : e(n) {}
    WeilerEdge* at(std::size_t k, float* from, float* to) {
        e[k].start = from;
        e[k].end = to;
        return &e[k];
    }
};

TEST(WeilerHelpers, TurnTellsATouchFromAPassage) {
    float p[3] = {-1, -1, 0}, v[3] = {0, 0, 0}, q[3] = {1, -1, 0}, q2[3] = {-1, 1, 0}, v2[3] = {0, 0, 0};
    float f0[3] = {-2, 0, 0}, f1[3] = {2, 0, 0};
    Edges x(6);
    WeilerEdge* f = x.at(0, f0, f1);
    // The outline comes up to the line y = 0 at V and goes back down: a touch.
    const std::int32_t back = weiler_turn(x.at(1, p, v), x.at(2, v, q), f);
    EXPECT_TRUE(back == 1 || back == 2) << back;
    // Turning the other way round gives the other touch answer.
    const std::int32_t other = weiler_turn(x.at(1, q, v), x.at(2, v, p), f);
    EXPECT_TRUE((other == 1 || other == 2) && other != back) << other;
    // Up through the line: it passes.
    EXPECT_EQ(weiler_turn(x.at(1, p, v), x.at(2, v, q2), f), 7);
    // Not the same vertex object: not joined.
    EXPECT_EQ(weiler_turn(x.at(1, p, v), x.at(2, v2, q), f), 0);
}

TEST(WeilerHelpers, CornerTellsTouchingCornersFromCrossingOnes) {
    // Region corner at the origin opening up (f1 in from the left above, f2
    // out to the right above); subject corners at the same point.
    float o[3] = {0, 0, 0}, o2[3] = {0, 0, 0};
    float a[3] = {-2, 2, 0}, b[3] = {2, 2, 0};  // the region's neighbours
    float below_l[3] = {-2, -2, 0}, below_r[3] = {2, -2, 0}, up[3] = {0, 3, 0};
    Edges x(4);
    WeilerEdge* f1 = x.at(2, a, o);
    WeilerEdge* f2 = x.at(3, o, b);
    // A subject corner opening down touches the region's corner from outside.
    const std::int32_t touch = weiler_corner(x.at(0, below_r, o), x.at(1, o, below_l), f1, f2);
    EXPECT_TRUE(touch == 5 || touch == 6) << touch;
    // One neighbour inside the region's corner, one outside: the outlines cross.
    const std::int32_t cross = weiler_corner(x.at(0, below_r, o), x.at(1, o, up), f1, f2);
    EXPECT_TRUE(cross == 8 || cross == 9) << cross;
    EXPECT_EQ(weiler_corner(x.at(0, below_r, o), x.at(1, o2, up), f1, f2), 0);
}

TEST(WeilerHelpers, SplitAttachesWithinAThousandthOfTheEnd) {
    std::vector<float> ring = square(0, 0, 4, 4);
    std::int32_t n = 4;
    WeilerRegion* g = weiler_region_create(ring.data(), &n, 0);
    WeilerEdge* e = g->edges.take(2);
    float a[3] = {0, 0, 0}, b[3] = {4, 0, 0};
    e[0] = WeilerEdge{&e[1], &e[1], 1, a, b, 0, {}, nullptr, nullptr, nullptr};
    e[1] = WeilerEdge{&e[0], &e[0], 1, b, a, 0, {}, nullptr, nullptr, nullptr};
    WeilerCrossing* x = g->crossings.take(2);
    x[0] = WeilerCrossing{{3.9995f, 0, 0}, {}, 4};
    x[1] = WeilerCrossing{{2, 0, 0}, {}, 4};
    // Beside the end: no new edge; the next edge is the piece after the point.
    EXPECT_EQ(weiler_split_edge(g, &x[0], &e[0], true), &e[1]);
    EXPECT_EQ(g->edges.count, 2);
    EXPECT_EQ(e[0].end, b);
    EXPECT_EQ(e[0].end_crossing, &x[0]);
    EXPECT_EQ(e[1].start_crossing, &x[0]);
    // Farther off: a new piece from the point to the old end, without marks.
    WeilerEdge* piece = weiler_split_edge(g, &x[1], &e[0], false);
    EXPECT_EQ(g->edges.count, 3);
    EXPECT_EQ(e[0].next, piece);
    EXPECT_EQ(piece->next, &e[1]);
    EXPECT_EQ(e[1].previous, piece);
    EXPECT_EQ(e[0].end, x[1].point);
    EXPECT_EQ(piece->start, x[1].point);
    EXPECT_EQ(piece->end, b);
    EXPECT_EQ(piece->start_crossing, nullptr);
    EXPECT_EQ(piece->end_crossing, &x[0]);  // the edge's own end crossing
    EXPECT_EQ(piece->box_stale, 1);
    weiler_region_free(g);
}

// ---- Area conservation ------------------------------------------------------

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

// A convex polygon on the half-unit grid (a rectangle, a right triangle or a
// diamond), so that shared vertices, vertices on edges and collinear edges
// come up often.
std::vector<float> grid_convex(std::mt19937& rng) {
    const float x0 = static_cast<float>(rng() % 6), y0 = static_cast<float>(rng() % 6);
    const float w = static_cast<float>(1 + rng() % 6), h = static_cast<float>(1 + rng() % 6);
    switch (rng() % 3) {
        case 0:
            return square(x0, y0, x0 + w, y0 + h);
        case 1:
            return ring_of({{x0, y0}, {x0 + w, y0}, {x0, y0 + h}});
        default:
            return ring_of({{x0 + w / 2, y0}, {x0 + w, y0 + h / 2}, {x0 + w / 2, y0 + h}, {x0, y0 + h / 2}});
    }
}

// The area of the subject inside a convex counter-clockwise region, by
// Sutherland-Hodgman in double precision.
double reference_inside(const std::vector<float>& region, const std::vector<float>& subject) {
    std::vector<std::pair<double, double>> poly;
    for (std::size_t i = 0; i < subject.size(); i += 3) poly.emplace_back(subject[i], subject[i + 1]);
    const std::size_t n = region.size() / 3;
    for (std::size_t i = 0; i < n && !poly.empty(); ++i) {
        const double ax = region[i * 3], ay = region[i * 3 + 1];
        const double bx = region[((i + 1) % n) * 3], by = region[((i + 1) % n) * 3 + 1];
        auto side = [&](const std::pair<double, double>& p) {
            return (bx - ax) * (p.second - ay) - (by - ay) * (p.first - ax);
        };
        std::vector<std::pair<double, double>> out;
        for (std::size_t k = 0; k < poly.size(); ++k) {
            const auto p = poly[k], q = poly[(k + 1) % poly.size()];
            const double sp = side(p), sq = side(q);
            if (sp >= 0) out.push_back(p);
            if ((sp >= 0) != (sq >= 0)) {
                const double t = sp / (sp - sq);
                out.emplace_back(p.first + t * (q.first - p.first), p.second + t * (q.second - p.second));
            }
        }
        poly = out;
    }
    double a = 0;
    for (std::size_t k = 0; k < poly.size(); ++k) {
        const auto p = poly[k], q = poly[(k + 1) % poly.size()];
        a += p.first * q.second - q.first * p.second;
    }
    return std::fabs(a) / 2;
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
        const std::vector<float> region_before = region;
        const std::int32_t ns = static_cast<std::int32_t>(subject.size() / 3);
        const Clip got = clip(region, subject, kAll);
        if (got.code == WEILER_CROSSED) {
            ++crossed;
            const double whole = ring_area(subject.data(), ns);
            const double in = list_area(got.result, got.result.inside);
            EXPECT_NEAR(in + list_area(got.result, got.result.outside), whole, 1e-4 * whole) << trial;
            EXPECT_NEAR(in, reference_inside(region_before, subject), 1e-4 * whole) << trial;
        }
    }
    EXPECT_GT(crossed, 100);
}

// The same over grid polygons that meet at vertices and along edges. Where
// the crossing stage has no answer (collinear edges laid end to end or over
// the region copy ring's first edge) the clip fails cleanly; that stays rare.
// The first classification reads a subject whose box equals the region's as
// general, so such a subject inside the region that only touches its outline
// comes back as not overlapping.
TEST_P(WeilerArea, GridPolygonsMeetingAtVerticesAndEdgesKeepTheirArea) {
    std::mt19937 rng(GetParam() ? 21 : 22);
    int crossed = 0, failed = 0;
    const int trials = 3000;
    for (int trial = 0; trial < trials; ++trial) {
        const std::vector<float> region = grid_convex(rng);
        const std::vector<float> subject = grid_convex(rng);
        const std::int32_t ns = static_cast<std::int32_t>(subject.size() / 3);
        const std::int32_t nr = static_cast<std::int32_t>(region.size() / 3);
        const double whole = ring_area(subject.data(), ns);
        const double want = reference_inside(region, subject);
        const Clip got = clip(region, subject, kAll);
        const double in = list_area(got.result, got.result.inside);
        switch (got.code) {
            case WEILER_CROSSED:
                ++crossed;
                EXPECT_NEAR(in + list_area(got.result, got.result.outside), whole, 1e-4) << trial;
                EXPECT_NEAR(in, want, 1e-4) << trial;
                break;
            case WEILER_SUBJ_IN_CLIP:
                EXPECT_NEAR(want, whole, 1e-4) << trial;
                break;
            case WEILER_CLIP_IN_SUBJ:
                EXPECT_NEAR(want, ring_area(region.data(), nr), 1e-4) << trial;
                break;
            case WEILER_NO_OVERLAP:
                if (want > 1e-6) {
                    float sb[4] = {subject[0], subject[1], subject[0], subject[1]};
                    float rb[4] = {region[0], region[1], region[0], region[1]};
                    for (std::size_t i = 0; i < subject.size(); i += 3) {
                        sb[0] = std::min(sb[0], subject[i]), sb[1] = std::min(sb[1], subject[i + 1]);
                        sb[2] = std::max(sb[2], subject[i]), sb[3] = std::max(sb[3], subject[i + 1]);
                    }
                    for (std::size_t i = 0; i < region.size(); i += 3) {
                        rb[0] = std::min(rb[0], region[i]), rb[1] = std::min(rb[1], region[i + 1]);
                        rb[2] = std::max(rb[2], region[i]), rb[3] = std::max(rb[3], region[i + 1]);
                    }
                    EXPECT_TRUE(rb[0] >= sb[0] && rb[1] >= sb[1] && rb[2] <= sb[2] && rb[3] <= sb[3])
                        << trial;
                }
                break;
            default:
                ++failed;
                EXPECT_TRUE(got.result.vertices.empty()) << trial;
                break;
        }
    }
    EXPECT_GT(crossed, trials / 4);
    EXPECT_LT(failed, trials / 50);
}

INSTANTIATE_TEST_SUITE_P(ExactFloat, WeilerArea, ::testing::Bool());

// ---- Validation, merge and walk reports --------------------------------------

TEST(WeilerValidate, AHandMadeCrossingWithoutItsLinksIsReported) {
    std::vector<float> ring = square(0, 0, 4, 4);
    std::int32_t n = 4;
    WeilerRegion* g = weiler_region_create(ring.data(), &n, 0);
    WeilerCrossing* x = g->crossings.take(2);
    WeilerEdge edge{};
    for (WeilerEdge*& link : x[0].links) link = &edge;
    x[0].type = 4;
    x[1].type = 5;
    for (int k = 0; k < 7; ++k) x[1].links[k] = &edge;  // SCO missing
    collect_reports();
    std::int32_t bad = -1;
    EXPECT_EQ(validate_crossings(g, &bad), 0);
    qerr::set_handler(nullptr);
    EXPECT_EQ(bad, 1);
    EXPECT_EQ(g_reports, (std::vector<std::string>{
                             "256 qGeometry\\qgeo_weiler 6014 validateXing failed (xing 1) (type = 5)"}));
    weiler_region_free(g);
}

// Each row: a type, the links set, and whether validation passes.
TEST(WeilerValidate, EachTypeNeedsItsOwnLinks) {
    struct Row {
        std::int32_t type;
        std::vector<int> links;
        bool valid;
    };
    const Row rows[] = {
        {3, {}, true},
        {2, {}, true},   // outside 3 to 25: not tested
        {26, {}, true},  // likewise
        {6, {kRCO, kSI, kSO}, true},
        {6, {kRCO, kSI}, false},
        {10, {kRI, kRO, kSI, kSO}, true},
        {10, {kRCI, kRCO, kSI, kSO}, true},
        {10, {kRCI, kRI, kRO, kSI, kSO}, false},  // with RCI set, RCO is needed
        {11, {kRI, kRO, kSCI, kSCO}, true},
        {12, {kRO, kSCO}, true},
        {17, {kRCI}, false},
        {21, {kRCO, kSCI}, true},
        {24, {kSCI, kRI, kRO}, true},  // with SCI set only RI and RO
        {24, {kRI, kRO, kSI}, false},
        {25, {kSCI, kRCI, kRCO}, true},
        {25, {kRCI, kRCO, kSI, kSO}, true},
        {25, {kRCI, kSI, kSO}, false},
    };
    std::vector<float> ring = square(0, 0, 4, 4);
    std::int32_t n = 4;
    WeilerRegion* g = weiler_region_create(ring.data(), &n, 0);
    WeilerEdge edge{};
    qerr::set_handler([](std::uint32_t, const char*, std::int32_t, const char*) {});
    for (const Row& row : rows) {
        g->crossings.count = 0;
        WeilerCrossing* x = g->crossings.take(1);
        *x = WeilerCrossing{};
        x->type = row.type;
        for (const int k : row.links) x->links[k] = &edge;
        EXPECT_EQ(validate_crossings(g, nullptr), row.valid ? 1 : 0) << row.type;
    }
    qerr::set_handler(nullptr);
    weiler_region_free(g);
}

TEST(WeilerMerge, AFailedValidationAndAnEmptyStartSlotAreReported) {
    std::vector<float> ring = square(0, 0, 4, 4);
    std::int32_t n = 4;
    WeilerRegion* g = weiler_region_create(ring.data(), &n, 0);
    WeilerEdge* e = g->edges.take(8);
    for (int k = 0; k < 8; ++k)
        e[k] = WeilerEdge{&e[k], &e[k], 1, nullptr, nullptr, 0, {}, nullptr, nullptr, nullptr};
    WeilerCrossing* x = g->crossings.take(1);
    *x = WeilerCrossing{};
    x->type = 8;  // needs RI, RCI, SI, SO
    x->links[kRI] = &e[0];
    collect_reports();
    EXPECT_EQ(weiler_contour_merge(g), 0);
    EXPECT_EQ(g_reports, (std::vector<std::string>{
                             "256 qGeometry\\qgeo_weiler 6014 validateXing failed (xing 0) (type = 8)",
                             "256 qGeometry\\qgeo_weiler 3216 contourMerge:  Failed validation\n"}));
    // Type 7 is valid without SO, one of its start slots.
    *x = WeilerCrossing{};
    x->type = 7;
    x->links[kRO] = &e[2];
    x->links[kRCO] = &e[3];
    x->links[kSCI] = &e[5];
    x->links[kSCO] = &e[7];
    testing::internal::CaptureStderr();
    EXPECT_EQ(weiler_contour_merge(g), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "qGeometry\\qgeo_weiler 3635: _merge_contours failed to receive new contour.\n");
    // Type 24 with SCI set: SCI next = RI, RI next = SCI; heads at SCI and SCO.
    for (int k = 0; k < 8; ++k)
        e[k] = WeilerEdge{&e[k], &e[k], 1, nullptr, nullptr, 0, {}, nullptr, nullptr, nullptr};
    *x = WeilerCrossing{};
    x->type = 24;
    x->links[kRI] = &e[0];
    x->links[kRO] = &e[2];
    x->links[kSCI] = &e[5];
    x->links[kSCO] = &e[7];
    g->contours.count = 0;
    EXPECT_EQ(weiler_contour_merge(g), 1);
    qerr::set_handler(nullptr);
    EXPECT_EQ(e[0].next, &e[5]);
    EXPECT_EQ(e[5].next, &e[0]);
    EXPECT_EQ(e[2].previous, &e[7]);
    EXPECT_EQ(e[7].previous, &e[2]);
    ASSERT_EQ(g->contours.count, 2);
    EXPECT_EQ(g->contours.table[0]->first, &e[5]);
    EXPECT_EQ(g->contours.table[1]->first, &e[7]);
    EXPECT_EQ(e[5].contour, g->contours.table[0]);
    weiler_region_free(g);
}

// Found by the fuzz target: a subject of ten equal vertices sitting on a
// corner of a self-crossing region, far from the origin. Crossing points that
// round to just past an edge's start split it again and again; the search
// stops at the crossing cap instead of running on.
TEST(WeilerWalk, CrossingsThatKeepSplittingAnEdgeStopAtTheCap) {
    const std::int16_t raw[33] = {-233,  29184, 0, 11008, 0,   0, -1802, -1541, 0,     -1,    255,
                                  16128, 32256, 0, 255,   114, 0, 43,    0,     -2560, -1032, 249,
                                  -256,  0,     0, 0,     0,   0, 0,     0,     0,     0,     0};
    std::vector<float> region;
    for (const std::int16_t r : raw) region.push_back(static_cast<float>(r) / 64.0f + 131072.0f);
    const std::vector<float> subject(30, 131072.0f);
    collect_reports();
    const Clip got = clip(region, subject, 0);
    qerr::set_handler(nullptr);
    EXPECT_EQ(got.code, WEILER_ERROR);
    // Nine region vertices are left of the eleven: 4 x 10 x 11 + 64, and one past it.
    EXPECT_EQ(got.crossings, 4 * 10 * 11 + 64 + 1);
    ASSERT_FALSE(g_reports.empty());
    EXPECT_EQ(g_reports.back(), "256 qGeometry\\qgeo_weiler 0 Weiler walk gave up: the ring does not close");
}

TEST(WeilerWalk, ASubjectRingThatDoesNotCloseGivesUp) {
    std::vector<float> ring = square(0, 0, 4, 4);
    std::int32_t n = 4;
    WeilerRegion* g = weiler_region_create(ring.data(), &n, 0);
    float r0[3] = {0, 0, 0}, r1[3] = {1, 0, 0}, s0[3] = {50, 50, 0}, s1[3] = {51, 50, 0};
    WeilerEdge* e = g->edges.take(6);
    // Region ring and copy of one edge each; the subject's first edge leads to
    // an edge that leads back to itself, never to the first again.
    e[0] = WeilerEdge{&e[0], &e[0], 1, r0, r1, 1, {}, nullptr, nullptr, nullptr};
    e[1] = WeilerEdge{&e[1], &e[1], 4, r0, r1, 1, {}, nullptr, nullptr, nullptr};
    e[2] = WeilerEdge{&e[3], &e[3], 2, s0, s1, 1, {}, nullptr, nullptr, nullptr};
    e[3] = WeilerEdge{&e[2], &e[3], 2, s1, s0, 1, {}, nullptr, nullptr, nullptr};
    e[4] = WeilerEdge{&e[5], &e[5], 4, s0, s1, 1, {}, nullptr, nullptr, nullptr};
    e[5] = WeilerEdge{&e[4], &e[5], 4, s1, s0, 1, {}, nullptr, nullptr, nullptr};
    WeilerContour* heads = g->contours.take(4);
    heads[0] = WeilerContour{1, &e[0], 0};
    heads[1] = WeilerContour{4, &e[1], 0};
    heads[2] = WeilerContour{2, &e[2], 0};
    heads[3] = WeilerContour{4, &e[4], 0};
    collect_reports();
    EXPECT_EQ(weiler_intersect(g), 1);
    qerr::set_handler(nullptr);
    EXPECT_EQ(g_reports, (std::vector<std::string>{
                             "256 qGeometry\\qgeo_weiler 0 Weiler walk gave up: the ring does not close"}));
    weiler_region_free(g);
}

}  // namespace
