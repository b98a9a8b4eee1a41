/*
 * Clips a convex screen-space polygon against a rectangle, one edge at a time, in the
 * Sutherland-Hodgman manner. Two shared static buffers take turns as source and destination: the
 * polygon starts in buffer a, each needed plane writes it to the other buffer, and a surviving
 * result ends up back in a. A layout value picks which vertex fields travel along, so one clipping
 * routine serves the thin wrappers for the individual layouts. Because the buffers are shared, a
 * second polygon must not be loaded until the first result has been used.
 */
#include "draxel/qvideo/clip.h"

#include <memory>

namespace qvid {

namespace {
struct Buffers {
    ClipBuffer a;
    ClipBuffer b;
};

// Built on the first call and kept until program exit, so references and pointers into it stay
// valid between calls.
Buffers& buffers() {
    static const std::unique_ptr<Buffers> b = std::make_unique<Buffers>();
    return *b;
}

// Field groups that a layout moves with each vertex. Position is moved whatever the flags say;
// fields of a group that is off keep whatever the destination slot held before.
struct Carry {
    bool shading;  // shade, light, fog
    bool colour;   // red, green, blue
    bool uv;
    bool layers;
};

Carry carry_of(ClipLayout layout) {
    switch (layout) {
        case ClipLayout::flat:
            return {false, false, false, false};
        case ClipLayout::shaded:
            return {true, false, false, false};
        case ClipLayout::prelit:
            return {false, true, true, false};
        case ClipLayout::full:
            return {true, true, true, false};
        case ClipLayout::prelit_layers:
            return {false, true, true, true};
        case ClipLayout::full_layers:
            return {true, true, true, true};
    }
    // A value outside the enumerators lands here and is clipped by position alone.
    return {false, false, false, false};
}

// Bounds the stored count to 0..kMaxLayers at the point of use, since clip_edge passes the raw
// value on from buffer to buffer. A count of -1 gives 0 loops.
std::int32_t layer_count(const ClipBuffer& b) {
    const std::int32_t n = b.layers.count;
    return n < 0 ? 0 : (n > kMaxLayers ? kMaxLayers : n);
}

// Copies the carried fields of vertex `from` of `src` to vertex `to` of `dst`.
void copy_carried(const Carry& c, const ClipBuffer& src, std::int32_t from, ClipBuffer& dst, std::int32_t to) {
    const TLVertex& s = src.vertices[from];
    TLVertex& d = dst.vertices[to];
    d.x = s.x;
    d.y = s.y;
    d.z = s.z;
    if (c.uv) {
        d.u = s.u;
        d.v = s.v;
    }
    const VertexAttrs& sa = src.attrs[from];
    VertexAttrs& da = dst.attrs[to];
    if (c.shading) {
        da.shade = sa.shade;
        da.light = sa.light;
        da.fog = sa.fog;
    }
    if (c.colour) {
        da.red = sa.red;
        da.green = sa.green;
        da.blue = sa.blue;
    }
    if (c.layers) {
        for (std::int32_t k = 0; k < layer_count(src); ++k) {
            dst.layers.uv[k][to][0] = src.layers.uv[k][from][0];
            dst.layers.uv[k][to][1] = src.layers.uv[k][from][1];
        }
    }
}

float coord(const TLVertex& v, std::int32_t axis) {
    return axis == 0 ? v.x : v.y;
}
}  // namespace

ClipBuffer& clip_buffer_a() {
    return buffers().a;
}
ClipBuffer& clip_buffer_b() {
    return buffers().b;
}
TLVertex* clip_buffers() {
    return buffers().a.vertices;
}

// Publishes buffer a only. That is enough because clip_screen leaves its surviving polygon there,
// however many planes it used.
void bind_clip_buffers() {
    ClipBuffer& a = buffers().a;
    vertex_array_cell() = a.vertices;
    attribute_array_cell() = a.attrs;
    layer_record_cell() = &a.layers;
}

// Clips against one axis-aligned line and returns the new vertex count. src and dst must be
// different buffers: output can run ahead of input, so clipping in place would overwrite vertices
// not yet read. A triangle with one corner outside becomes four vertices, two kept and two
// crossings.
std::int32_t clip_edge(ClipLayout layout, const ClipBuffer& src, ClipBuffer& dst, std::int32_t count,
                       std::int32_t axis, float plane, std::int32_t keep_below) {
    const Carry c = carry_of(layout);
    dst.layers.count = src.layers.count;
    if (count > kPolygonRoom) count = kPolygonRoom;
    // A point exactly on the plane is kept for a lower bound but dropped for an upper one,
    // matching the outcode tests in clip_screen.
    auto kept = [&](float x) { return keep_below != 0 ? x < plane : x >= plane; };
    std::int32_t out = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        // The first vertex pairs with the last, which closes the polygon.
        const std::int32_t pi = i == 0 ? count - 1 : i - 1;
        const TLVertex& prev = src.vertices[pi];
        const TLVertex& cur = src.vertices[i];
        const bool prev_in = kept(coord(prev, axis));
        const bool cur_in = kept(coord(cur, axis));
        // Differs from the old game: output stops at the buffers' room instead of running past them.
        if (prev_in != cur_in && out < kPolygonRoom) {
            const float pc = coord(prev, axis);
            // The endpoints lie on different sides, so their coordinates differ and the divisor is
            // not zero. From -10 to 30 with the plane at 0, t is 10 / 40 = 0.25.
            const float t = (plane - pc) / (coord(cur, axis) - pc);
            TLVertex& d = dst.vertices[out];
            const float z = prev.z + t * (cur.z - prev.z);
            // The clipped coordinate is set to the plane itself, not interpolated, so rounding
            // cannot move it off the edge.
            if (axis == 0) {
                d.x = plane;
                d.y = prev.y + t * (cur.y - prev.y);
            } else {
                d.y = plane;
                d.x = prev.x + t * (cur.x - prev.x);
            }
            d.z = z;
            // Perspective-correct: z is the reciprocal depth.
            const float wc = t * cur.z / z;
            const float wp = (1.0f - t) * prev.z / z;
            auto mix = [&](float cv, float pv) { return cv * wc + pv * wp; };
            if (c.uv) {
                d.u = mix(cur.u, prev.u);
                d.v = mix(cur.v, prev.v);
            }
            const VertexAttrs& ca = src.attrs[i];
            const VertexAttrs& pa = src.attrs[pi];
            VertexAttrs& da = dst.attrs[out];
            if (c.shading) {
                da.shade = mix(ca.shade, pa.shade);
                da.light = mix(ca.light, pa.light);
                da.fog = mix(ca.fog, pa.fog);
            }
            if (c.colour) {
                da.red = mix(ca.red, pa.red);
                da.green = mix(ca.green, pa.green);
                da.blue = mix(ca.blue, pa.blue);
            }
            if (c.layers) {
                for (std::int32_t k = 0; k < layer_count(src); ++k) {
                    dst.layers.uv[k][out][0] = mix(src.layers.uv[k][i][0], src.layers.uv[k][pi][0]);
                    dst.layers.uv[k][out][1] = mix(src.layers.uv[k][i][1], src.layers.uv[k][pi][1]);
                }
            }
            ++out;
        }
        // Runs after the crossing is written, so an edge that enters yields crossing then vertex
        // and the winding order is kept.
        if (cur_in && out < kPolygonRoom) copy_carried(c, src, i, dst, out++);
    }
    return out;
}

// Returns 1 if a polygon remains and 0 if clipping leaves fewer than three vertices; count is
// updated in both cases.
std::int32_t clip_screen(ClipLayout layout, const ClipRect& rect, std::int32_t& count) {
    ClipBuffer* from = &buffers().a;
    ClipBuffer* to = &buffers().b;
    if (count > kPolygonRoom) count = kPolygonRoom;
    std::uint32_t all = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const TLVertex& v = from->vertices[i];
        std::uint32_t code = 0;
        if (v.x < rect.left)
            code |= 1;
        else if (v.x >= rect.right)
            code |= 2;
        if (v.y < rect.top)
            code |= 4;
        else if (v.y >= rect.bottom)
            code |= 8;
        // Collects the sides that at least one vertex lies beyond. With a rectangle from 0 to 640,
        // x = 640 already sets bit 2.
        all |= code;
    }
    // Nothing crosses an edge, so buffer a already holds the answer.
    if (all == 0) return 1;
    struct Plane {
        std::uint32_t bit;
        std::int32_t axis;
        float value;
        std::int32_t keep_below;
    };
    const Plane planes[4] = {
        {1, 0, rect.left, 0}, {2, 0, rect.right, 1}, {4, 1, rect.top, 0}, {8, 1, rect.bottom, 1}};
    for (const Plane& p : planes) {
        // The mask need not be recomputed between passes, as new vertices lie between old ones and
        // cannot cross a side that none had crossed.
        if ((all & p.bit) == 0) continue;
        count = clip_edge(layout, *from, *to, count, p.axis, p.value, p.keep_below);
        // The buffer just written becomes the next source.
        std::swap(from, to);
        if (count < 3) return 0;
    }
    // An odd number of passes ends in buffer b: one plane needs this copy, two do not.
    if (from != &buffers().a) {
        const Carry c = carry_of(layout);
        for (std::int32_t i = 0; i < count; ++i) copy_carried(c, *from, i, buffers().a, i);
    }
    return 1;
}

// The wrappers from here on only fix the layout; limits, return values and buffer use are those of
// the shared routine.
std::int32_t clip_screen_flat(const ClipRect& rect, std::int32_t& count) {
    return clip_screen(ClipLayout::flat, rect, count);
}
std::int32_t clip_screen_shaded(const ClipRect& rect, std::int32_t& count) {
    return clip_screen(ClipLayout::shaded, rect, count);
}
std::int32_t clip_screen_prelit(const ClipRect& rect, std::int32_t& count) {
    return clip_screen(ClipLayout::prelit, rect, count);
}
std::int32_t clip_screen_full(const ClipRect& rect, std::int32_t& count) {
    return clip_screen(ClipLayout::full, rect, count);
}
std::int32_t clip_screen_prelit_layers(const ClipRect& rect, std::int32_t& count) {
    return clip_screen(ClipLayout::prelit_layers, rect, count);
}
std::int32_t clip_screen_full_layers(const ClipRect& rect, std::int32_t& count) {
    return clip_screen(ClipLayout::full_layers, rect, count);
}

// Single-plane forms, which work on the caller's buffers and do no outcode test or copy back to
// buffer a.
std::int32_t clip_edge_shaded(const ClipBuffer& s, ClipBuffer& d, std::int32_t n, std::int32_t axis, float plane,
                              std::int32_t below) {
    return clip_edge(ClipLayout::shaded, s, d, n, axis, plane, below);
}
std::int32_t clip_edge_prelit(const ClipBuffer& s, ClipBuffer& d, std::int32_t n, std::int32_t axis, float plane,
                              std::int32_t below) {
    return clip_edge(ClipLayout::prelit, s, d, n, axis, plane, below);
}
std::int32_t clip_edge_full(const ClipBuffer& s, ClipBuffer& d, std::int32_t n, std::int32_t axis, float plane,
                            std::int32_t below) {
    return clip_edge(ClipLayout::full, s, d, n, axis, plane, below);
}
std::int32_t clip_edge_prelit_layers(const ClipBuffer& s, ClipBuffer& d, std::int32_t n, std::int32_t axis,
                                     float plane, std::int32_t below) {
    return clip_edge(ClipLayout::prelit_layers, s, d, n, axis, plane, below);
}
std::int32_t clip_edge_full_layers(const ClipBuffer& s, ClipBuffer& d, std::int32_t n, std::int32_t axis,
                                   float plane, std::int32_t below) {
    return clip_edge(ClipLayout::full_layers, s, d, n, axis, plane, below);
}

}  // namespace qvid
