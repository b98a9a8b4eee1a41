// Clipping against the screen rectangle: which side a boundary lies on, where
// the result ends, the perspective-correct weights, and the room for a
// polygon cut on every side.

#include <cmath>
#include <numbers>

#include "draxel/qvideo/tests/pipeline_fixture.h"

namespace qvid_test {
namespace {

const qvid::ClipRect kRect{0, 0, 100, 50};

void put(std::int32_t i, float x, float y, float z, float u = 0, float v = 0, float shade = 0) {
    qvid::ClipBuffer& a = qvid::clip_buffer_a();
    a.vertices[i] = qvid::TLVertex{x, y, z, 0, 0, 0, u, v};
    a.attrs[i] = qvid::VertexAttrs{shade, 0, 0, 0, 0, 0, {}};
}

void mark_b() {
    for (qvid::TLVertex& v : qvid::clip_buffer_b().vertices) v.x = -12345.0f;
}

TEST_F(PipelineTest, APolygonInsideIsLeftAloneAndBufferBUntouched) {
    mark_b();
    put(0, 0, 0, 1);  // x = left and y = top are inside
    put(1, 99.5f, 0, 1);
    put(2, 50, 49.5f, 1);
    std::int32_t n = 3;
    EXPECT_EQ(qvid::clip_screen_flat(kRect, n), 1);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(qvid::clip_buffer_b().vertices[0].x, -12345.0f);
    EXPECT_EQ(qvid::clip_buffers()[1].x, 99.5f);
}

TEST_F(PipelineTest, RightAndBottomBoundariesAreOutside) {
    qvid::ClipBuffer& b = qvid::clip_buffer_b();
    put(0, 100, 10, 1);  // x = right: outside, dropped by the right plane
    put(1, 50, 10, 1);
    put(2, 50, 20, 1);
    // The two edges that reach the dropped vertex cross x = 100 at t = 1 and
    // t = 0: the vertex comes back twice as crossings, not as itself.
    EXPECT_EQ(qvid::clip_edge(qvid::ClipLayout::flat, qvid::clip_buffer_a(), b, 3, 0, 100, 1), 4);
    EXPECT_EQ(b.vertices[0].x, 100.0f);
    EXPECT_EQ(b.vertices[1].x, 100.0f);
    EXPECT_EQ(b.vertices[2].x, 50.0f);
    EXPECT_EQ(b.vertices[3].y, 20.0f);
    // At the left plane a vertex on the boundary is kept as it is.
    put(0, 0, 10, 1);
    EXPECT_EQ(qvid::clip_edge(qvid::ClipLayout::flat, qvid::clip_buffer_a(), b, 3, 0, 0, 0), 3);
    EXPECT_EQ(b.vertices[0].x, 0.0f);
    EXPECT_EQ(b.vertices[0].y, 10.0f);
}

TEST_F(PipelineTest, OnePassEndsInBufferAAfterTheCopyBack) {
    mark_b();
    put(0, -10, 10, 1, 0, 0, 0.0f);
    put(1, 10, 10, 1, 0, 0, 1.0f);
    put(2, 10, 30, 1, 0, 0, 1.0f);
    std::int32_t n = 3;
    ASSERT_EQ(qvid::clip_screen_shaded(kRect, n), 1);
    ASSERT_EQ(n, 4);
    const qvid::TLVertex* a = qvid::clip_buffers();
    // Left plane only: the crossing of (2 -> 0) at y = 20, then 0 -> 1 at y = 10.
    EXPECT_EQ(a[0].x, 0.0f);
    EXPECT_EQ(a[0].y, 20.0f);
    EXPECT_EQ(a[1].x, 0.0f);
    EXPECT_EQ(a[1].y, 10.0f);
    EXPECT_EQ(qvid::clip_buffer_a().attrs[1].shade, 0.5f);
    EXPECT_EQ(a[2].x, 10.0f);
    EXPECT_EQ(a[3].y, 30.0f);
    EXPECT_EQ(qvid::clip_buffer_b().vertices[1].y, 10.0f);  // the pass wrote B
}

TEST_F(PipelineTest, TwoPassesEndInBufferAWithoutCopying) {
    put(0, -10, 10, 1);
    put(1, 10, 10, 1);
    put(2, 10, -10, 1);
    std::int32_t n = 3;
    ASSERT_EQ(qvid::clip_screen_flat(kRect, n), 1);
    // Left then top. The edge from (10, -10) to (-10, 10) runs through the
    // corner (0, 0): the left pass gives (0, 0), (0, 10), (10, 10), (10, -10);
    // the top pass meets (0, 0) at t = 1 and emits it twice.
    const float want[5][2] = {{0, 0}, {0, 0}, {0, 10}, {10, 10}, {10, 0}};
    ASSERT_EQ(n, 5);
    for (std::int32_t i = 0; i < n; ++i) {
        EXPECT_EQ(qvid::clip_buffers()[i].x, want[i][0]) << i;
        EXPECT_EQ(qvid::clip_buffers()[i].y, want[i][1]) << i;
    }
}

TEST_F(PipelineTest, AllLeftIsDroppedAfterTheFirstPass) {
    mark_b();
    put(0, -30, -10, 1);
    put(1, -20, 100, 1);
    put(2, -10, 10, 1);
    std::int32_t n = 3;
    EXPECT_EQ(qvid::clip_screen_flat(kRect, n), 0);
    EXPECT_EQ(n, 0);
}

TEST_F(PipelineTest, CrossingAttributesAreWeightedByReciprocalDepth) {
    // From z = 1 at x = -10 to z = 0.25 at x = 10: half way in x.
    put(0, -10, 10, 1.0f, 0.0f, 4.0f, 0.0f);
    put(1, 10, 10, 0.25f, 1.0f, 8.0f, 1.0f);
    put(2, 10, 20, 0.25f, 1.0f, 8.0f, 1.0f);
    qvid::clip_buffer_a().attrs[0].red = 10;
    qvid::clip_buffer_a().attrs[1].red = 30;
    qvid::clip_buffer_a().layers.count = 1;
    qvid::clip_buffer_a().layers.uv[0][0][0] = 2.0f;
    qvid::clip_buffer_a().layers.uv[0][1][0] = 6.0f;
    std::int32_t n = 3;
    ASSERT_EQ(qvid::clip_screen_full_layers(kRect, n), 1);
    // The crossing of 0 -> 1 (t = 0.5): z = 0.625, wc = 0.5 x 0.25 / 0.625 = 0.2, wp = 0.8.
    const qvid::TLVertex& c = qvid::clip_buffers()[1];
    EXPECT_EQ(c.x, 0.0f);
    EXPECT_FLOAT_EQ(c.z, 0.625f);
    EXPECT_FLOAT_EQ(c.u, 0.2f);
    EXPECT_FLOAT_EQ(c.v, 4.0f * 0.8f + 8.0f * 0.2f);
    EXPECT_FLOAT_EQ(qvid::clip_buffer_a().attrs[1].red, 10.0f * 0.8f + 30.0f * 0.2f);
    EXPECT_FLOAT_EQ(qvid::clip_buffer_a().attrs[1].shade, 0.2f);
    EXPECT_FLOAT_EQ(qvid::clip_buffer_a().layers.uv[0][1][0], 2.0f * 0.8f + 6.0f * 0.2f);
    // The flat layout moves only the position.
    put(0, -10, 10, 1.0f, 0.0f, 4.0f, 0.0f);
    put(1, 10, 10, 0.25f, 1.0f, 8.0f, 1.0f);
    put(2, 10, 20, 0.25f, 1.0f, 8.0f, 1.0f);
    qvid::clip_buffer_b().vertices[1].u = 77.0f;
    n = 3;
    ASSERT_EQ(qvid::clip_screen_flat(kRect, n), 1);
    EXPECT_EQ(qvid::clip_buffers()[1].u, 1.0f);  // A's own value: the copy-back carries positions only
}

TEST_F(PipelineTest, APolygonOf64VerticesCutOnAllFourSidesFits) {
    // A 64-gon of radius 10 with vertices on the axes, in a square that cuts
    // off exactly the four axis vertices: each side adds one vertex, 68 in all.
    for (int i = 0; i < 64; ++i) {
        const double a = 2.0 * std::numbers::pi * i / 64.0;
        put(i, static_cast<float>(10.0 * std::cos(a)), static_cast<float>(10.0 * std::sin(a)), 1, 0.5f, 0.5f, 0.5f);
    }
    qvid::clip_buffer_a().layers.count = 7;
    const qvid::ClipRect r{-9.97f, -9.97f, 9.97f, 9.97f};
    std::int32_t n = 64;
    // Differs from the old game: the buffers have room for the added vertices.
    ASSERT_EQ(qvid::clip_screen_full_layers(r, n), 1);
    EXPECT_EQ(n, 68);
    for (std::int32_t i = 0; i < n; ++i) {
        const qvid::TLVertex& v = qvid::clip_buffers()[i];
        EXPECT_TRUE(v.x >= r.left && v.x <= r.right && v.y >= r.top && v.y <= r.bottom) << i;
    }
    // The whole polygon goes on to a draw operation.
    put_polygon(0, 0.5f);
    qvid::draw_textured_gouraud(nullptr, 0, n, nullptr, 1.0f, 0);
    ASSERT_EQ(out.of(Call::draw).size(), 1u);
    EXPECT_EQ(out.of(Call::draw)[0]->vertices.size(), 68u);
}

}  // namespace
}  // namespace qvid_test

namespace qvid_test {
namespace {

TEST_F(PipelineTest, EachLayoutCarriesOnlyItsOwnFields) {
    struct Row {
        qvid::ClipLayout layout;
        bool shading, colour, uv, layers;
    };
    const Row rows[] = {
        {qvid::ClipLayout::flat, false, false, false, false},
        {qvid::ClipLayout::shaded, true, false, false, false},
        {qvid::ClipLayout::prelit, false, true, true, false},
        {qvid::ClipLayout::full, true, true, true, false},
        {qvid::ClipLayout::prelit_layers, false, true, true, true},
        {qvid::ClipLayout::full_layers, true, true, true, true},
    };
    for (const Row& r : rows) {
        qvid::ClipBuffer& a = qvid::clip_buffer_a();
        // One pass (the left plane) so the result comes back by the copy-back.
        a.vertices[0] = qvid::TLVertex{-10, 10, 1, 0, 0, 0, 0, 0};
        a.vertices[1] = qvid::TLVertex{10, 10, 1, 0, 0, 0, 2, 2};
        a.vertices[2] = qvid::TLVertex{10, 30, 1, 0, 0, 0, 2, 2};
        a.attrs[0] = qvid::VertexAttrs{0, 0, 0, 0, 0, 0, {}};
        a.attrs[1] = qvid::VertexAttrs{1, 1, 1, 100, 100, 100, {}};
        a.attrs[2] = a.attrs[1];
        a.layers.count = 1;
        a.layers.uv[0][0][0] = 0;
        a.layers.uv[0][1][0] = 4;
        a.layers.uv[0][2][0] = 4;
        std::int32_t n = 3;
        ASSERT_EQ(qvid::clip_screen(r.layout, kRect, n), 1);
        ASSERT_EQ(n, 4);
        // Vertex 1 of the result is the crossing at t = 0.5 (weights 0.5 at equal depths);
        // a field not carried keeps what buffer A held there.
        const float half = 0.5f;
        EXPECT_EQ(a.attrs[1].shade, r.shading ? half : 1.0f) << static_cast<int>(r.layout);
        EXPECT_EQ(a.attrs[1].fog, r.shading ? half : 1.0f) << static_cast<int>(r.layout);
        EXPECT_EQ(a.attrs[1].red, r.colour ? 50.0f : 100.0f) << static_cast<int>(r.layout);
        EXPECT_EQ(a.vertices[1].u, r.uv ? 1.0f : 2.0f) << static_cast<int>(r.layout);
        EXPECT_EQ(a.layers.uv[0][1][0], r.layers ? 2.0f : 4.0f) << static_cast<int>(r.layout);
        EXPECT_EQ(a.vertices[1].x, 0.0f);
    }
}

TEST_F(PipelineTest, DrawsCarryTheFogColourInForce) {
    qvid::fog_state().accelerated = 1;
    qvid::set_fog_colour(0.2f, 0.4f, 0.6f);
    put_polygon(3, 0.5f);
    qvid::draw_flat_polygon(nullptr, 0xF800, 255, 3, 0, 0);
    const auto d = out.of(Call::draw);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->fog[0], 51u);  // trunc(51 + 0.5)
    EXPECT_EQ(d[0]->fog[1], 102u);
    EXPECT_EQ(d[0]->fog[2], 153u);
    EXPECT_EQ(d[0]->state.fog, 1);
    ASSERT_EQ(out.of(Call::set_fog_color).size(), 1u);
    EXPECT_LT(&out.calls[0], d[0]);  // sent before the draw
}

}  // namespace
}  // namespace qvid_test
