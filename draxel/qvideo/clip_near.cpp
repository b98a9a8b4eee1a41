/*
 * Cuts a view-space polygon at the near depth, working on a shared point buffer and clip buffer A.
 * A caller fills the points through the accessor and the other fields in buffer A under the same
 * vertex index, then calls the routine of its layout. Size and far tests come first, then one pass
 * around the edges writes into a separate output, which is copied back over both buffers. All
 * state is file-wide, so a call overwrites what the previous one left.
 */
#include "draxel/qvideo/clip_near.h"

#include <cstdio>
#include <cstring>

namespace qvid {

namespace {

float g_points[kPolygonRoom * 3];

// The output of one pass, copied back over the view points and buffer A.
struct NearOut {
    // x, y and depth of each vertex; the third float is the one tested against the planes.
    float points[kPolygonRoom * 3];
    VertexAttrs attrs[kPolygonRoom];
    float uv[kPolygonRoom][2];
    float layers[kMaxLayers][kPolygonRoom][2];
};
NearOut g_out;
bool g_oversize_said = false;

struct Carry {
    bool shading;  // shade, light, fog
    bool colour;   // red, green, blue
    bool uv;
    bool layers;
};

// Decides which fields are copied back; the points are cut for every layout. A value outside the
// enumeration carries nothing.
Carry carried(ClipLayout layout) {
    switch (layout) {
        case ClipLayout::flat: return {false, false, false, false};
        case ClipLayout::shaded: return {true, false, false, false};
        case ClipLayout::prelit: return {false, true, true, false};
        case ClipLayout::full: return {true, true, true, false};
        case ClipLayout::prelit_layers: return {false, true, true, true};
        case ClipLayout::full_layers: return {true, true, true, true};
    }
    return {};
}

float lerp(float a, float b, float t) {
    return a + t * (b - a);
}

}  // namespace

float* view_points() {
    return g_points;
}

std::int32_t clip_near(ClipLayout layout, std::uint32_t flags, float near_depth, float far_depth,
                       std::int32_t& count) {
    // Keeps the input size, since count is a reference that is overwritten before the end.
    const std::int32_t n = count;
    // Differs from the old game: the buffers hold a polygon of 64 vertices
    // and the vertices each plane adds; a larger one is refused instead of
    // running past them.
    if (n > kMaxPolygonVertices) {
        if (!g_oversize_said) {
            g_oversize_said = true;
            std::printf("kv3: a polygon of %d vertices is over the %d a polygon may have and is left out\n", n,
                        kMaxPolygonVertices);
        }
        count = 0;
        return 0;
    }
    if ((flags & kFarReject) != 0) {
        if (n < 1) return 0;
        bool all_far = true;
        // Stops at the first vertex nearer than far_depth. One such vertex keeps the polygon
        // whole, as nothing is cut at the far depth.
        for (std::int32_t i = 0; i < n && all_far; ++i) all_far = g_points[3 * i + 2] >= far_depth;
        if (all_far) return 0;
    }
    // Without the near flag the polygon passes as it is, even with fewer than 3 vertices.
    if ((flags & kNearClip) == 0) return 1;
    if (n < 1) return 0;
    bool all_in = true;
    for (std::int32_t i = 0; i < n && all_in; ++i) all_in = g_points[3 * i + 2] >= near_depth;
    // A depth equal to near_depth counts as inside. With nothing to cut, both buffers and the
    // count stay untouched.
    if (all_in) return n >= 3 ? 1 : 0;

    const Carry c = carried(layout);
    ClipBuffer& a = clip_buffer_a();
    const std::int32_t layer_count = c.layers ? a.layers.count : 0;
    std::int32_t out = 0;
    auto emit_vertex = [&](std::int32_t k) {
        std::memcpy(g_out.points + 3 * out, g_points + 3 * k, 12);
        g_out.attrs[out] = a.attrs[k];
        g_out.uv[out][0] = a.vertices[k].u;
        g_out.uv[out][1] = a.vertices[k].v;
        for (std::int32_t l = 0; l < layer_count; ++l) {
            g_out.layers[l][out][0] = a.layers.uv[l][k][0];
            g_out.layers[l][out][1] = a.layers.uv[l][k][1];
        }
        ++out;
    };
    auto emit_crossing = [&](std::int32_t p, std::int32_t k) {
        const float* pp = g_points + 3 * p;
        const float* cp = g_points + 3 * k;
        // The divisor cannot be zero, because p and k lie on different sides of the plane. With
        // near depth 4 and depths 2 and 10, t is 2 / 8 = 0.25, so x running from 0 to 8 gives 2.
        const float t = (near_depth - pp[2]) / (cp[2] - pp[2]);
        float* o = g_out.points + 3 * out;
        o[0] = lerp(pp[0], cp[0], t);
        o[1] = lerp(pp[1], cp[1], t);
        // Set directly, so that rounding cannot leave the new vertex in front of the plane.
        o[2] = near_depth;
        const VertexAttrs& pa = a.attrs[p];
        const VertexAttrs& ca = a.attrs[k];
        VertexAttrs& oa = g_out.attrs[out];
        oa = pa;
        oa.shade = lerp(pa.shade, ca.shade, t);
        oa.light = pa.light;  // the crossing keeps the light of the vertex before it
        oa.fog = lerp(pa.fog, ca.fog, t);
        oa.red = lerp(pa.red, ca.red, t);
        oa.green = lerp(pa.green, ca.green, t);
        oa.blue = lerp(pa.blue, ca.blue, t);
        g_out.uv[out][0] = lerp(a.vertices[p].u, a.vertices[k].u, t);
        g_out.uv[out][1] = lerp(a.vertices[p].v, a.vertices[k].v, t);
        for (std::int32_t l = 0; l < layer_count; ++l) {
            for (int e = 0; e < 2; ++e) g_out.layers[l][out][e] = lerp(a.layers.uv[l][p][e], a.layers.uv[l][k][e], t);
        }
        ++out;
    };
    // Each step handles the edge from p to k, starting with the closing edge from the last vertex.
    // The crossing goes out before the vertex to keep the order around the polygon. Depths 2, 6, 6
    // against 4 give a crossing, a crossing, vertex 1 and vertex 2, so three vertices become four.
    // Writing in place would overwrite vertices still to be read.
    for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t p = k == 0 ? n - 1 : k - 1;
        const bool cur_in = g_points[3 * k + 2] >= near_depth;
        const bool prev_in = g_points[3 * p + 2] >= near_depth;
        // A bent polygon can gain more than one vertex; the buffers' room ends it.
        if (cur_in != prev_in && out < kPolygonRoom) emit_crossing(p, k);
        if (cur_in && out < kPolygonRoom) emit_vertex(k);
    }
    // Set before the size test, so a result of 0 from here can leave a count of 0 to 2.
    count = out;
    if (out < 3) return 0;
    std::memcpy(g_points, g_out.points, sizeof(float) * 3 * static_cast<std::size_t>(out));
    // Fields the layout does not carry keep their old values in buffer A, though the pass computed
    // them.
    for (std::int32_t i = 0; i < out; ++i) {
        VertexAttrs& d = a.attrs[i];
        const VertexAttrs& s = g_out.attrs[i];
        if (c.shading) {
            d.shade = s.shade;
            d.light = s.light;
            d.fog = s.fog;
        }
        if (c.colour) {
            d.red = s.red;
            d.green = s.green;
            d.blue = s.blue;
        }
        if (c.uv) {
            a.vertices[i].u = g_out.uv[i][0];
            a.vertices[i].v = g_out.uv[i][1];
        }
        for (std::int32_t l = 0; l < layer_count; ++l) {
            a.layers.uv[l][i][0] = g_out.layers[l][i][0];
            a.layers.uv[l][i][1] = g_out.layers[l][i][1];
        }
    }
    return 1;
}

// In these wrappers n is the near depth and r the far depth; both are floats, so a swap would
// compile unnoticed.
std::int32_t clip_near_flat(std::uint32_t f, float n, float r, std::int32_t& count) {
    return clip_near(ClipLayout::flat, f, n, r, count);
}
std::int32_t clip_near_shaded(std::uint32_t f, float n, float r, std::int32_t& count) {
    return clip_near(ClipLayout::shaded, f, n, r, count);
}
std::int32_t clip_near_prelit(std::uint32_t f, float n, float r, std::int32_t& count) {
    return clip_near(ClipLayout::prelit, f, n, r, count);
}
std::int32_t clip_near_full(std::uint32_t f, float n, float r, std::int32_t& count) {
    return clip_near(ClipLayout::full, f, n, r, count);
}
std::int32_t clip_near_prelit_layers(std::uint32_t f, float n, float r, std::int32_t& count) {
    return clip_near(ClipLayout::prelit_layers, f, n, r, count);
}
std::int32_t clip_near_full_layers(std::uint32_t f, float n, float r, std::int32_t& count) {
    return clip_near(ClipLayout::full_layers, f, n, r, count);
}

}  // namespace qvid
