// The strip builder: which pairs join, the strips they make, and that the
// model draws the same triangles with the same windings afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "draxel/qclass/cls_mechlib_json.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/strips.h"

namespace {

using namespace qmod;

// Bit of Polygon::flags, above the low byte that holds the vertex count. With it set the vertices
// are read as a strip, without it as a fan around the first one.
constexpr std::uint32_t kStripFlag = 0x400;

// One input polygon for build(). The defaults make {{0, 1, 2}} a plain triangle; a strip has to
// say so.
struct Piece {
    std::vector<std::uint32_t> v;
    bool strip = false;
    std::uint32_t extra_flags = 0;
};

// Holds one model whose arrays belong to the fixture. A test that builds again must call
// TearDown() and then assign Model{}: TearDown() leaves the freed pointers in place, and the next
// one would delete them twice.
class Strips : public ::testing::Test {
protected:
    void SetUp() override {
        textured.flags = 1;
        model.model_type = kModelDefault;
    }
    // Walks the polygon count as the builder left it, so it also works on a joined model.
    // Materials are borrowed and not freed.
    void TearDown() override {
        for (std::int32_t k = 0; k < model.polygon_count; ++k) {
            Polygon& p = model.polygons[k];
            delete[] p.vertex_indices;
            delete[] p.normal_indices;
            delete[] p.texcoords;
            delete[] p.colours;
            delete[] p.work;
        }
        delete[] model.polygons;
    }
    // Texture coordinates follow the vertex index unless a piece's own are given.
    void build(const std::vector<Piece>& pieces, const std::vector<std::vector<float>>& uvs = {}) {
        model.polygon_count = static_cast<std::int32_t>(pieces.size());
        model.polygons = new Polygon[pieces.size()]{};
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const auto& src = pieces[k];
            const std::size_t n = src.v.size();
            Polygon& p = model.polygons[k];
            // The count shares the word with the flags, so a piece may have at most 255 vertices.
            p.flags = static_cast<std::uint32_t>(n) | kPolyNormals | (src.strip ? kStripFlag : 0u) |
                      src.extra_flags;
            p.material = &textured;
            p.vertex_indices = new std::uint32_t[n];
            p.normal_indices = new std::uint32_t[n]{};
            p.texcoords = new float[n * 2];
            p.colours = new float[n * 3];
            p.work = new std::uint32_t[n]{};
            for (std::size_t x = 0; x < n; ++x) {
                p.vertex_indices[x] = src.v[x];
                // By default a vertex gets the same coordinates in every polygon (vertex 3 has u
                // 0.75), so shared edges match. A piece's own list needs two floats per vertex.
                p.texcoords[x * 2] = k < uvs.size() ? uvs[k][x * 2] : static_cast<float>(src.v[x]) * 0.25f;
                p.texcoords[x * 2 + 1] = k < uvs.size() ? uvs[k][x * 2 + 1] : 0.5f;
                std::fill_n(p.colours + x * 3, 3, 255.0f);
            }
        }
    }
    std::vector<std::uint32_t> verts(std::int32_t k) const {
        const Polygon& p = model.polygons[k];
        return {p.vertex_indices, p.vertex_indices + (p.flags & 0xFF)};
    }
    std::vector<int> sizes() const {
        std::vector<int> s;
        for (std::int32_t k = 0; k < model.polygon_count; ++k)
            s.push_back(static_cast<int>(model.polygons[k].flags & 0xFF));
        return s;
    }
    // Every triangle drawn, rotated to start at its smallest vertex.
    std::multiset<std::array<std::uint32_t, 3>> triangles() const {
        // A multiset, so a triangle drawn twice or lost shows up in the comparison.
        std::multiset<std::array<std::uint32_t, 3>> out;
        auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
            std::array<std::uint32_t, 3> t{a, b, c};
            // Turning keeps the winding: 2, 0, 1 becomes 0, 1, 2, while 0, 2, 1 stays different.
            std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
            out.insert(t);
        };
        for (std::int32_t k = 0; k < model.polygon_count; ++k) {
            const auto v = verts(k);
            const std::size_t n = v.size();
            // Written as i + 2 < n because n - 2 would wrap for fewer than two vertices.
            for (std::size_t i = 0; i + 2 < n; ++i) {
                if ((model.polygons[k].flags & kStripFlag) == 0) {
                    add(v[0], v[i + 1], v[i + 2]);
                } else if (i % 2 == 0) {
                    add(v[i], v[i + 1], v[i + 2]);
                } else {
                    // Every second triangle of a strip runs the other way, so its first two
                    // vertices are swapped. The strip 1, 2, 0, 3 gives 1, 2, 0 and then 0, 2, 3.
                    add(v[i + 1], v[i], v[i + 2]);
                }
            }
        }
        return out;
    }
    Material textured{};
    Model model{};
};

// A band of triangles with consistent windings: triangle i of the strip 0 .. count + 1.
std::vector<Piece> band(int count) {
    // Odd triangles are written with the same swap that triangles() applies: the first two are 0,
    // 1, 2 and 2, 1, 3.
    std::vector<Piece> out;
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); ++i) {
        out.push_back({i % 2 == 0 ? std::vector<std::uint32_t>{i, i + 1, i + 2}
                                  : std::vector<std::uint32_t>{i + 1, i, i + 2}});
    }
    return out;
}

TEST_F(Strips, TwoTrianglesBecomeTheStripOfTheFirst) {
    // The shared edge is 0-2. The first triangle is turned to 1, 2, 0 so that this edge comes last
    // and vertex 3 can follow it.
    build({{{0, 1, 2}}, {{0, 2, 3}}});
    const auto before = triangles();
    model_build_strips(&model, 0x7FFFFFFF, 4);
    ASSERT_EQ(model.polygon_count, 1);
    EXPECT_EQ(verts(0), (std::vector<std::uint32_t>{1, 2, 0, 3}));
    EXPECT_EQ(model.polygons[0].flags, 4u | kStripFlag | kPolyNormals);
    EXPECT_EQ(triangles(), before);
}

TEST_F(Strips, BandsJoinUpToTheLimit) {
    struct Case {
        int triangles;
        std::int32_t limit;
        std::vector<int> sizes;
    };
    // A strip of n vertices holds n - 2 triangles, so the sizes must add up: 62 + 8 = 70 for the
    // second case, 3 + 1 + 3 + 3 = 10 for the third. The second also shows that 64 vertices is the
    // cap however large the limit.
    const Case cases[] = {
        {10, 0x7FFFFFFF, {12}},
        {70, 0x7FFFFFFF, {64, 10}},
        {10, 5, {5, 3, 5, 5}},
    };
    for (const Case& c : cases) {
        TearDown();
        model = Model{};
        build(band(c.triangles));
        const auto before = triangles();
        model_build_strips(&model, c.limit, 4);
        auto got = sizes();
        auto want = c.sizes;
        // Sorted on both sides, since the order of the strips in the model does not matter here.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.triangles << " limit " << c.limit;
        EXPECT_EQ(triangles(), before) << c.triangles;
    }
}

TEST_F(Strips, GridOfQuadsBecomesOneStripPerRow) {
    std::vector<Piece> quads;
    for (std::uint32_t r = 0; r < 3; ++r) {
        for (std::uint32_t c = 0; c < 3; ++c) {
            // The grid is four vertices wide: row 1, column 2 gives a = 6 and the quad 6, 7, 11,
            // 10.
            const std::uint32_t a = r * 4 + c;
            quads.push_back({{a, a + 1, a + 5, a + 4}});
        }
    }
    build(quads);
    model_build_strips(&model, 0x7FFFFFFF, 4);
    // Three quads are six triangles, hence 8 vertices a strip.
    EXPECT_EQ(sizes(), (std::vector<int>{8, 8, 8}));
}

TEST_F(Strips, OddStripJoinsATriangleOnlyAtItsLastEdge) {
    // A strip with an odd vertex count cannot be turned round to bring its first edge last: 4, 3,
    // 2, 1, 0 would start with 4, 3, 2, against the original winding 2, 3, 4.
    build({{{0, 1, 2, 3, 4}, true}, {{1, 0, 9}}});  // shares the first edge
    model_build_strips(&model, 0x7FFFFFFF, 4);
    EXPECT_EQ(model.polygon_count, 2);
    TearDown();
    model = Model{};
    // Vertex 9 simply follows: the new fourth triangle is read as 4, 3, 9, just as the piece has
    // it.
    build({{{0, 1, 2, 3, 4}, true}, {{4, 3, 9}}});  // shares the last edge
    const auto before = triangles();
    model_build_strips(&model, 0x7FFFFFFF, 4);
    ASSERT_EQ(model.polygon_count, 1);
    EXPECT_EQ(sizes(), (std::vector<int>{6}));
    EXPECT_EQ(triangles(), before);
}

TEST_F(Strips, TextureCoordinatesMayDifferByWholeRepeatsOnly) {
    // Along (0, 2) the second triangle's u is the first's plus 1, then plus 0.5.
    for (float shift : {1.0f, 0.5f}) {
        TearDown();
        model = Model{};
        // The shared vertices 0 and 2 have u 0 and 1 in the first triangle, shift and 1 + shift in
        // the second; their v agrees.
        build({{{0, 1, 2}}, {{0, 2, 3}}}, {{0, 0, 1, 0, 1, 1}, {0 + shift, 0, 1 + shift, 1, 0 + shift, 1}});
        model_build_strips(&model, 0x7FFFFFFF, 4);
        if (shift == 1.0f) {
            ASSERT_EQ(model.polygon_count, 1);
            // The strip 1, 2, 0, 3: vertex 3 came from the second, moved back by 1.
            EXPECT_FLOAT_EQ(model.polygons[0].texcoords[3 * 2], -1.0f + 1.0f);
        } else {
            EXPECT_EQ(model.polygon_count, 2);
        }
    }
}

TEST_F(Strips, PairsThatMustStayApart) {
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        std::int32_t model_type = kModelDefault;
    };
    // The two strips share the edge 38-39, so only their length keeps them apart: 40 + 30 - 2 = 68
    // vertices.
    std::vector<std::uint32_t> long_a(40), long_b(30);
    for (std::uint32_t x = 0; x < 40; ++x) long_a[x] = x;
    long_b[0] = 38;
    long_b[1] = 39;
    for (std::uint32_t x = 2; x < 30; ++x) long_b[x] = 100 + x;
    // In the flipped pair both triangles run along the shared edge from 2 to 0; neighbours with
    // matching windings run along it in opposite directions. The lone quad has no partner and must
    // stay a fan.
    const Case cases[] = {
        {"flipped winding", {{{0, 1, 2}}, {{0, 3, 2}}}},
        {"show backface", {{{0, 1, 2}}, {{0, 2, 3}, false, 0x100}}},
        {"facade model", {{{0, 1, 2}}, {{0, 2, 3}}}, kModelFacade},
        {"beyond 64", {{long_a, true}, {long_b, true}}},
        {"lone quad", {{{0, 1, 2, 3}}}},
    };
    for (const Case& c : cases) {
        TearDown();
        model = Model{};
        build(c.pieces);
        // Set after the reset, which would otherwise wipe it.
        model.model_type = c.model_type;
        std::vector<std::vector<std::uint32_t>> before;
        for (std::int32_t k = 0; k < model.polygon_count; ++k) before.push_back(verts(k));
        model_build_strips(&model, 0x7FFFFFFF, 4);
        ASSERT_EQ(model.polygon_count, static_cast<std::int32_t>(c.pieces.size())) << c.what;
        for (std::int32_t k = 0; k < model.polygon_count; ++k) {
            EXPECT_EQ(verts(k), before[static_cast<std::size_t>(k)]) << c.what;
            // A polygon that joined nothing must not gain the strip flag either.
            EXPECT_EQ(model.polygons[k].flags & kStripFlag,
                      c.pieces[static_cast<std::size_t>(k)].strip ? kStripFlag : 0u)
                << c.what;
        }
    }
}

// One unfit polygon is enough to prevent the join. The first run leaves the model as built, so the
// second can reuse it once the material is restored.
TEST_F(Strips, PolygonsWithoutNormalsOrTextureAreNeverEntered) {
    Material plain{};
    build({{{0, 1, 2}}, {{0, 2, 3}}});
    model.polygons[1].material = &plain;
    model_build_strips(&model, 0x7FFFFFFF, 4);
    EXPECT_EQ(model.polygon_count, 2);
    model.polygons[1].material = &textured;
    model.polygons[1].flags &= ~kPolyNormals;
    model_build_strips(&model, 0x7FFFFFFF, 4);
    EXPECT_EQ(model.polygon_count, 2);
}

TEST_F(Strips, TheMechLibraryBuildsStripsOnlyInHardwareMode) {
    // The switch is shared by the whole process, so this also checks that no earlier test left it
    // on.
    EXPECT_EQ(*hardware_3d_switch(), 0);
    const auto edge_map = qcls::MechlibServices{}.mesh_edge_map;
    ASSERT_EQ(edge_map, &model_build_strips_in_hardware);
    build({{{0, 1, 2}}, {{0, 2, 3}}});
    edge_map(&model, 0x7FFFFFFF, 4);
    EXPECT_EQ(model.polygon_count, 2);
    *hardware_3d_switch() = 1;
    // The same pointer and model as before: the switch is consulted at each call, not when the
    // service is set up.
    edge_map(&model, 0x7FFFFFFF, 4);
    *hardware_3d_switch() = 0;
    EXPECT_EQ(model.polygon_count, 1);
}

}  // namespace
