// Near-plane clipping and far reject over the view points and clip buffer A.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "draxel/qvideo/clip.h"
#include "draxel/qvideo/clip_near.h"

namespace {

using qvid::ClipLayout;

// One input vertex; load spreads its fields over the view points, the attributes, the base texture
// coordinates and layer 0.
struct V {
    float x, y, z;
    float shade, light, fog, red, u, layer_u;
};

// Has to run again before each near clip, because clip_near leaves its result in the buffers it
// read from. The attributes of the loaded entries are reset first, so no earlier case shows
// through. Whatever `layers` says, only u of layer 0 is written.
void load(const std::vector<V>& vs, std::int32_t layers = 1) {
    float* p = qvid::view_points();
    qvid::ClipBuffer& a = qvid::clip_buffer_a();
    a.layers.count = layers;
    for (std::size_t i = 0; i < vs.size(); ++i) {
        p[3 * i] = vs[i].x;
        p[3 * i + 1] = vs[i].y;
        p[3 * i + 2] = vs[i].z;
        a.attrs[i] = qvid::VertexAttrs{};
        a.attrs[i].shade = vs[i].shade;
        a.attrs[i].light = vs[i].light;
        a.attrs[i].fog = vs[i].fog;
        a.attrs[i].red = vs[i].red;
        a.vertices[i].u = vs[i].u;
        a.vertices[i].v = 0;
        a.layers.uv[0][i][0] = vs[i].layer_u;
    }
}

constexpr std::uint32_t kBoth = qvid::kNearClip | qvid::kFarReject;

// A triangle with one vertex (the first) behind the near plane at 1.
const std::vector<V> kTriangle = {
    {0, 0, -1, 0.2f, 0.9f, 0.4f, 100, 1, 5},
    {-1, 0, 3, 0.6f, 0.1f, 0.0f, 0, 0, 1},
    {1, 0, 3, 0.6f, 0.3f, 0.0f, 0, 0, 1},
};

// Cutting an edge from z = -1 to z = 3 at z = 1 gives t = 2 / 4 = 0.5, so the interpolated values
// expected below are midpoints: shade (0.2 + 0.6) / 2 = 0.4, red 50, layer u 3. Light is the
// exception, copied from the vertex before the crossing; the three lights differ so that its
// source can be told.
TEST(ClipNear, EachLayoutCutsItsOwnFieldsAndACrossingKeepsTheLightOfTheVertexBefore) {
    struct Case {
        ClipLayout layout;
        bool shading, colour, uv, layers;
    };
    for (const Case k : {Case{ClipLayout::flat, false, false, false, false},
                         Case{ClipLayout::shaded, true, false, false, false},
                         Case{ClipLayout::prelit, false, true, true, false},
                         Case{ClipLayout::full, true, true, true, false},
                         Case{ClipLayout::prelit_layers, false, true, true, true},
                         Case{ClipLayout::full_layers, true, true, true, true}}) {
        SCOPED_TRACE(static_cast<int>(k.layout));
        load(kTriangle);
        std::int32_t n = 3;
        ASSERT_EQ(qvid::clip_near(k.layout, kBoth, 1.0f, 100.0f, n), 1);
        ASSERT_EQ(n, 4);
        const float* p = qvid::view_points();
        const qvid::ClipBuffer& a = qvid::clip_buffer_a();
        // Ring: crossing 2 -> 0, crossing 0 -> 1, vertex 1, vertex 2; t = 0.5 both.
        EXPECT_EQ(p[2], 1.0f);
        EXPECT_EQ(p[5], 1.0f);
        EXPECT_EQ(p[8], 3.0f);
        EXPECT_FLOAT_EQ(p[0], 0.5f);
        EXPECT_FLOAT_EQ(p[3], -0.5f);
        if (k.shading) {
            EXPECT_FLOAT_EQ(a.attrs[1].shade, 0.4f);
            EXPECT_EQ(a.attrs[0].light, 0.3f);  // from vertex 2, the one before
            EXPECT_EQ(a.attrs[1].light, 0.9f);  // from vertex 0
            EXPECT_FLOAT_EQ(a.attrs[1].fog, 0.2f);
        } else {
            // Entry 1 held vertex 1 before the clip, so 0.6 shows that a layout without shading
            // does not touch this field.
            EXPECT_EQ(a.attrs[1].shade, 0.6f);  // not carried: left as it was
        }
        if (k.colour) {
            EXPECT_FLOAT_EQ(a.attrs[1].red, 50.0f);
        }
        if (k.uv) {
            EXPECT_FLOAT_EQ(a.vertices[1].u, 0.5f);
        }
        // Without layers, the 1.0 is likewise what load stored for vertex 1.
        EXPECT_FLOAT_EQ(a.layers.uv[0][1][0], k.layers ? 3.0f : 1.0f);
    }
}

TEST(ClipNear, NearAndFarCases) {
    struct Case {
        const char* what;
        std::uint32_t flags;
        std::vector<float> z;
        std::int32_t keep, count;
    };
    // The two bounds treat equality differently: z on the near plane counts as in front, while z
    // at the far distance counts as beyond. A far reject needs all vertices beyond, so a single
    // one at 99 keeps the polygon.
    const std::vector<Case> cases = {
        {"on the near plane", kBoth, {1, 1, 1}, 1, 3},
        {"wholly beyond far", kBoth, {100, 150, 100}, 0, 3},
        {"one vertex nearer than far survives whole", kBoth, {99, 150, 150}, 1, 3},
        {"far only: beyond far", qvid::kFarReject, {100, 100, 100}, 0, 3},
        {"far only: behind near is kept", qvid::kFarReject, {-5, -5, -5}, 1, 3},
        {"no flags", 0, {-5, 500, -5}, 1, 3},
        {"wholly behind near", qvid::kNearClip, {0.5f, 0.5f, 0.5f}, 0, 0},
        {"two vertices in front", qvid::kNearClip, {2, 2}, 0, 2},
    };
    for (const Case& k : cases) {
        std::vector<V> vs;
        // x and y are the same for each vertex, so z, the flags and the vertex count decide the
        // outcome.
        for (float z : k.z) vs.push_back(V{1, 1, z, 0, 0, 0, 0, 0, 0});
        load(vs);
        std::int32_t n = static_cast<std::int32_t>(vs.size());
        EXPECT_EQ(qvid::clip_near(ClipLayout::full, k.flags, 1.0f, 100.0f, n), k.keep) << k.what;
        if (k.keep == 1) {
            EXPECT_EQ(n, k.count) << k.what;
        }
    }
    std::int32_t none = 0;
    EXPECT_EQ(qvid::clip_near_full(kBoth, 1, 100, none), 0);
}

TEST(ClipNear, A64GonCrossingTheNearPlaneAndEveryScreenSideStaysInsideTheBuffers) {
    std::vector<V> vs;
    for (int i = 0; i < 64; ++i) {
        const double a = 2 * 3.14159265358979 * i / 64;
        // z runs from -1 to 3, so the ring crosses the near plane around i = 16 and i = 48 and
        // stays well short of the far distance.
        vs.push_back(V{static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)),
                       static_cast<float>(1 + 2 * std::cos(a)), 0.5f, 0.5f, 0, 0, 0, 0});
    }
    load(vs, 7);
    std::int32_t n = 64;
    ASSERT_EQ(qvid::clip_near_full_layers(kBoth, 1.0f, 100.0f, n), 1);
    EXPECT_LE(n, 64);
    // A projected ring larger than the screen on every side.
    qvid::ClipBuffer& a = qvid::clip_buffer_a();
    // One plane can grow a convex 64-gon to 65 at most: one vertex cut off, two crossings added.
    n = 65;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * 3.14159265358979 * i / n;
        // The ellipse spans x from -80 to 720 and y from -60 to 540, yet the screen's corners lie
        // outside it (0.64 + 0.64 > 1), so each of the four sides really cuts it.
        a.vertices[i].x = static_cast<float>(320 + 400 * std::cos(t));
        a.vertices[i].y = static_cast<float>(240 + 300 * std::sin(t));
        a.vertices[i].z = 0.5f;
    }
    const qvid::ClipRect rect{0, 0, 640, 480};
    ASSERT_EQ(qvid::clip_screen_full_layers(rect, n), 1);
    EXPECT_LE(n, qvid::kPolygonRoom);
}

TEST(ClipNear, APolygonOverSixtyFourVerticesIsRefused) {
    // z = 5 lies between near and far, so the vertex count is the reason for the refusal.
    std::vector<V> vs(65, V{0, 0, 5, 0, 0, 0, 0, 0, 0});
    load(vs);
    std::int32_t n = 65;
    testing::internal::CaptureStdout();
    EXPECT_EQ(qvid::clip_near_flat(kBoth, 1, 100, n), 0);
    n = 65;
    EXPECT_EQ(qvid::clip_near_flat(kBoth, 1, 100, n), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // The capture spans both calls but one line is expected: the second refusal must print
    // nothing.
    EXPECT_EQ(out, "kv3: a polygon of 65 vertices is over the 64 a polygon may have and is left out\n");
}

}  // namespace
