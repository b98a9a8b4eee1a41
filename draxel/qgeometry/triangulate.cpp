/*
 * Works on polygons stored as packed float vertices, judging shape, side and containment in x and
 * y. Simple polygons are triangulated by recursion: one cut yields two smaller rings, and each is
 * cut again until only triangles remain. Those steps pass around lists of offsets into the
 * caller's floats, so coordinates are not copied until an output set is built. The convex
 * decomposition runs on top of that recursion, while the ring between two outlines is filled
 * separately by counting how often each edge may still be used. Most double arithmetic goes
 * through the rounding helpers, so results depend on the exact-float switch.
 */
#include "draxel/qgeometry/triangulate.h"

#include <algorithm>
#include <cstdio>

#include "draxel/qmath/rotation.h"
#include "draxel/switches/switches.h"

namespace qgeo {

namespace {

// The exact-float rule: with the switch off every intermediate is a float.
double r(double v) {
    // Rounding has to follow each single operation. Wrapping a whole expression once would keep
    // double precision inside it and could flip a comparison that is close to equal.
    return korv3::exact_float_switch() ? v : static_cast<double>(static_cast<float>(v));
}

double sub(double a, double b) {
    return r(a - b);
}
double mul(double a, double b) {
    return r(a * b);
}

// A ring of vertices seen through offsets. It owns the offset list but only borrows the floats,
// which must outlive it.
struct Entries {
    const float* values;
    std::vector<std::int32_t> list;  // count x stride
    std::int32_t stride;

    // Only the first entry of a vertex is used to find it: it is the float offset of x, and y is
    // the float right after. The other entries of the stride are just carried along by put().
    double x(std::int32_t j) const { return values[list[static_cast<std::size_t>(j * stride)]]; }
    double y(std::int32_t j) const { return values[list[static_cast<std::size_t>(j * stride)] + 1]; }
    void put(std::int32_t j, std::vector<std::int32_t>& out) const {
        const auto at = list.begin() + j * stride;
        out.insert(out.end(), at, at + stride);
    }
};

Entries make_entries(const float* values, const std::int32_t* entries, std::int32_t count,
                     std::int32_t stride) {
    Entries e{values, {}, stride};
    e.list.resize(static_cast<std::size_t>(count * stride));
    // Without entries the list counts up from 0, so at stride 3 vertex 2 gets entries 6, 7, 8 and
    // its x is read from values[6].
    for (std::int32_t j = 0; j < count * stride; ++j)
        e.list[static_cast<std::size_t>(j)] = entries ? entries[j] : j;
    return e;
}

// Cuts a ring in two along a diagonal. The vertex d with the lowest x, ties going to the lowest y,
// is an extreme point, so its corner cannot be reflex. If no other vertex lies in the triangle of
// d and its neighbours b and e, the cut runs from b to e; otherwise it runs from d to the nearest
// vertex inside.
SplitResult split(const Entries& v, std::int32_t n) {
    std::int32_t d = 0;
    for (std::int32_t j = 1; j < n; ++j) {
        if (v.x(j) < v.x(d) || (v.x(j) == v.x(d) && v.y(j) < v.y(d))) d = j;
    }
    const std::int32_t b = (d + n - 1) % n;
    const std::int32_t e = (d + 1) % n;
    const std::int32_t h = v.x(b) > v.x(e) ? b : e;
    const double y_lo = std::min({v.y(b), v.y(d), v.y(e)});
    const double y_hi = std::max({v.y(b), v.y(d), v.y(e)});
    double best = 10000000.0;
    std::int32_t chosen = -1;
    for (std::int32_t i = 0; i < n; ++i) {
        if (i == b || i == d || i == e) continue;
        const double iy = v.y(i), ix = v.x(i);
        // Cheap rejection by the triangle's bounds before the products. No lower x test is needed,
        // since d already has the smallest x.
        if (iy < y_lo || iy > y_hi || !(ix < v.x(h))) continue;
        const double ex = sub(v.x(e), ix), ey = sub(v.y(e), iy);
        const double dx = sub(v.x(d), ix), dy = sub(v.y(d), iy);
        const double bx = sub(v.x(b), ix), by = sub(v.y(b), iy);
        // With the candidate as origin, the three cross products must show d, e, b turning
        // counterclockwise around it, so the ring itself must be counterclockwise. The middle test
        // allows equality: a vertex lying on the line from b to e would touch that cut and has to
        // be picked instead.
        if (!(mul(ex, dy) < mul(dx, ey))) continue;
        if (!(mul(ey, bx) <= mul(ex, by))) continue;
        if (!(mul(bx, dy) > mul(by, dx))) continue;
        const double dist = r(mul(dy, dy) + mul(dx, dx));
        if (dist < best) {
            best = dist;
            chosen = i;
        }
    }
    std::int32_t o = chosen >= 0 ? d : b;
    std::int32_t p = chosen >= 0 ? chosen : e;
    // Ordering the ends lets the first piece be a plain run from o to p, with only the second
    // wrapping past the end of the ring.
    if (o > p) std::swap(o, p);
    const std::int32_t t = p - o;
    SplitResult out;
    // Both cut ends belong to both pieces, so the counts add up to n + 2. For n = 5 with a cut
    // between 1 and 4, t is 3: the first piece is 1, 2, 3, 4 and the second is 4, 0, 1.
    out.first_count = t + 1;
    out.second_count = n - t + 1;
    for (std::int32_t j = o; j <= p; ++j) v.put(j, out.entries);
    for (std::int32_t j = p; j < n; ++j) v.put(j, out.entries);
    for (std::int32_t j = 0; j <= o; ++j) v.put(j, out.entries);
    return out;
}

// Appends the triangles' entries of a piece of four or more vertices.
bool triangulate_piece(const Entries& v, std::int32_t n, std::vector<std::int32_t>& out);

// Appends a piece: a triangle's own entries, or its triangulation.
bool piece(const float* values, const std::int32_t* entries, std::int32_t n, std::int32_t stride,
           std::vector<std::int32_t>& out) {
    if (n == 3) {
        out.insert(out.end(), entries, entries + 3 * stride);
        return true;
    }
    return triangulate_piece(make_entries(values, entries, n, stride), n, out);
}

// From four vertices up, the cut ends are never neighbours, so both pieces have at least 3 and
// fewer than n vertices and the recursion ends. As the counts sum to n + 2, a piece always yields
// n - 2 triangles. When just one half is a triangle it is written first, so output order does not
// follow the ring.
bool triangulate_piece(const Entries& v, std::int32_t n, std::vector<std::int32_t>& out) {
    const SplitResult s = split(v, n);
    const std::int32_t* first = s.entries.data();
    const std::int32_t* second = first + s.first_count * v.stride;
    const std::int32_t b = s.first_count, c = s.second_count;
    if (b == 3 && c == 3) {
        out.insert(out.end(), s.entries.begin(), s.entries.end());
        return true;
    }
    if (b == 3) {
        out.insert(out.end(), first, first + 3 * v.stride);
        if (!piece(v.values, second, c, v.stride, out)) {
            std::fputs("Error in recursive triangulate 1\n", stderr);
            return false;
        }
        return true;
    }
    if (c == 3) {
        out.insert(out.end(), second, second + 3 * v.stride);
        if (!piece(v.values, first, b, v.stride, out)) {
            std::fputs("Error in recursive triangulate 2\n", stderr);
            return false;
        }
        return true;
    }
    if (!piece(v.values, first, b, v.stride, out)) {
        std::fputs("Error in recursive triangulate 3\n", stderr);
        return false;
    }
    if (!piece(v.values, second, c, v.stride, out)) {
        std::fputs("Error in recursive triangulate 4\n", stderr);
        return false;
    }
    return true;
}

void append_piece(PolygonSet* out, std::initializer_list<const float*> corners) {
    // The start is recorded before the corners are added, and it counts floats, not vertices:
    // after a single triangle the next piece starts at 9.
    out->polygons.push_back(
        {static_cast<std::int32_t>(corners.size()), static_cast<std::int32_t>(out->vertices.size())});
    for (const float* p : corners) out->vertices.insert(out->vertices.end(), p, p + 3);
}

// Plain single precision, as the quadrilateral tests are.
float side_f(const float* p, const float* a, const float* b) {
    // Positive when p lies to the right of the line from a to b, negative to the left, zero on it.
    const float l = (b[1] - a[1]) * (p[0] - a[0]);
    const float m = (b[0] - a[0]) * (p[1] - a[1]);
    return l - m;
}

}  // namespace

SplitResult split_polygon(const float* values, const std::int32_t* entries, std::int32_t count,
                          std::int32_t stride) {
    return split(make_entries(values, entries, count, stride), count);
}

// The result starts with the triangle count, followed by three vertices of stride entries each; 5
// vertices at stride 3 give 1 + 3 * 9 = 28 numbers. Failure gives an empty list, so callers must
// test for that before reading the count.
TriangleIndexList triangulate(const float* values, const std::int32_t* entries, std::int32_t count,
                              std::int32_t stride_selector) {
    const std::int32_t stride = stride_selector == 1 ? 2 : 3;
    if (count <= 2) {
        std::fprintf(stderr, "Error in TRIANGULATE: only %d verts received\n", count);
        return {};
    }
    const Entries v = make_entries(values, entries, count, stride);
    TriangleIndexList out{count - 2};
    if (count == 3) {
        out.insert(out.end(), v.list.begin(), v.list.end());
        return out;
    }
    if (!triangulate_piece(v, count, out)) return {};
    return out;
}

// Splits polygons into triangles, except that convex quadrilaterals stay whole. The output is
// cleared first and grows during the loop, so the input vertices must not live in out->vertices.
// Polygons with fewer than 3 vertices are dropped, and a return of 1 does not mean that anything
// was produced.
int convexify(const PolygonEntry* polygons, std::int32_t polygon_count, std::int32_t vertex_total,
              const float* vertices, PolygonSet* out) {
    out->polygons.clear();
    out->vertices.clear();
    if (vertex_total <= 0 || vertices == nullptr) {
        std::fputs("convexify(): One or more inputs are null\n", stderr);
        return 0;
    }
    for (std::int32_t k = 0; k < polygon_count; ++k) {
        const std::int32_t n = polygons[k].count;
        const float* p = vertices + polygons[k].first;
        if (n < 3) continue;
        if (n == 3) {
            append_piece(out, {p, p + 3, p + 6});
            continue;
        }
        if (n == 4) {
            const float *a = p, *b = p + 3, *c = p + 6, *d = p + 9;
            // In a counterclockwise quadrilateral, a next vertex to the right of an edge marks a
            // reflex corner, and the cut must start there. With a (0,0), b (2,1), c (4,0), d (2,4)
            // the first test gives 1 * 4 - 2 * 0 = 4, so b is reflex and the cut is b to d. A
            // straight corner gives 0 and causes no cut.
            if (side_f(c, a, b) > 0) {
                append_piece(out, {a, b, d});
                append_piece(out, {b, c, d});
            } else if (side_f(d, b, c) > 0) {
                append_piece(out, {a, b, c});
                append_piece(out, {a, c, d});
            } else if (side_f(a, c, d) > 0) {
                append_piece(out, {a, b, d});
                append_piece(out, {b, c, d});
            } else if (side_f(b, d, a) > 0) {
                append_piece(out, {a, b, c});
                append_piece(out, {a, c, d});
            } else {
                append_piece(out, {a, b, c, d});
            }
            continue;
        }
        const TriangleIndexList t = triangulate(p, nullptr, n, 3);
        if (t.empty()) continue;
        for (std::int32_t tri = 0; tri < t[0]; ++tri) {
            // Skips the leading count, then 9 entries per triangle. Entries 0, 3 and 6 are the x
            // offsets of its corners, relative to p.
            const std::int32_t* e = t.data() + 1 + tri * 9;
            append_piece(out, {p + e[0], p + e[3], p + e[6]});
        }
    }
    return 1;
}

// Sums over the edges, including the closing one, give a normal whose length is twice the area. A
// counterclockwise unit square yields z = 2, so the unit normal points up. The offset puts the
// plane through the average of the vertices.
void polygon_plane(const float* v, std::int32_t count, Plane* out) {
    double n[3] = {0, 0, 0}, sum[3] = {0, 0, 0};
    for (std::int32_t i = 0; i < count; ++i) {
        const float* a = v + i * 3;
        const float* b = v + ((i + 1) % count) * 3;
        n[0] = r(n[0] + mul(sub(a[1], b[1]), r(static_cast<double>(a[2]) + b[2])));
        n[1] = r(n[1] + mul(sub(a[2], b[2]), r(static_cast<double>(a[0]) + b[0])));
        n[2] = r(n[2] + mul(sub(a[0], b[0]), r(static_cast<double>(a[1]) + b[1])));
        for (int k = 0; k < 3; ++k) sum[k] = r(sum[k] + a[k]);
    }
    const auto length = static_cast<double>(
        qmath::fast_sqrt(static_cast<float>(r(r(mul(n[0], n[0]) + mul(n[1], n[1])) + mul(n[2], n[2])))));
    const double h = length == 0.0 ? 0.0 : r(1.0 / length);
    for (int k = 0; k < 3; ++k) out->normal[k] = static_cast<float>(mul(n[k], h));
    const double dot = r(r(mul(n[0], sum[0]) + mul(n[1], sum[1])) + mul(n[2], sum[2]));
    // The dot product uses the unscaled normal and the sum of the vertices, so it must be divided
    // by both length and count. A polygon without area gets a zero normal and offset.
    const double scale = mul(count, length);
    out->offset = scale == 0.0 ? 0.0f : static_cast<float>(r(-dot / scale));
}

// The turn at vertex 1 alone decides, and a straight corner counts as not counterclockwise.
// Returns 0 only when fix is false and that test did not pass; after a reversal it returns 1
// without testing again.
int polygon_make_ccw(float* v, std::int32_t count, bool fix) {
    if (count >= 3) {
        const double c = r(mul(sub(v[7], v[4]), sub(v[3], v[0])) - mul(sub(v[6], v[3]), sub(v[4], v[1])));
        if (c > 0) return 1;
    }
    if (!fix) return 0;
    // Vertex 0 stays in place, so 0 1 2 3 4 becomes 0 4 3 2 1.
    for (std::int32_t lo = 1, hi = count - 1; lo < hi; ++lo, --hi) {
        std::swap_ranges(v + lo * 3, v + lo * 3 + 3, v + hi * 3);
    }
    return 1;
}

// Fills the area between two outlines with triangles. It also writes to the caller's inner
// vertices, moving their z onto the outer plane. Outer vertices are numbered 0 to n - 1 and inner
// ones n to n + m - 1.
TriangleSet* triangulate_ring(TriangleSet* out, std::int32_t n, const float* outer, std::int32_t m,
                              float* inner) {
    std::vector<float> p(outer, outer + n * 3);
    Plane plane;
    polygon_plane(outer, n, &plane);
    for (std::int32_t k = 0; k < m; ++k) {
        float* q = inner + k * 3;
        // The height of the outer plane; a plane standing on edge (zero z in
        // its normal) gives no height, and the inner vertex keeps its own.
        if (plane.normal[2] != 0.0f) {
            q[2] = static_cast<float>(
                r(-r(r(r(mul(plane.normal[0], q[0]) + mul(plane.normal[1], q[1])) + plane.offset)) /
                  plane.normal[2]));
        }
        p.insert(p.end(), q, q + 3);
    }
    // The uses field is the number of triangles that may still take the edge: 1 for an outline
    // edge, with the ring on one side only, and 2 for a bridge. With n = m = 4 and 8 bridges that
    // makes 8 + 16 = 24 uses, enough for 8 triangles.
    struct Edge {
        std::int32_t a, b, uses;
    };
    std::vector<Edge> edges;
    edges.push_back({0, n - 1, 1});
    for (std::int32_t i = 0; i + 1 < n; ++i) edges.push_back({i, i + 1, 1});
    edges.push_back({n, n + m - 1, 1});
    for (std::int32_t i = n; i + 1 < n + m; ++i) edges.push_back({i, i + 1, 1});
    auto px = [&](std::int32_t i) { return static_cast<double>(p[static_cast<std::size_t>(i * 3)]); };
    auto py = [&](std::int32_t i) { return static_cast<double>(p[static_cast<std::size_t>(i * 3 + 1)]); };
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t k = n; k < n + m; ++k) {
            bool blocked = false;
            for (const Edge& e : edges) {
                if ((e.a == i && e.b == k) || (e.a == k && e.b == i)) {
                    blocked = true;
                    break;
                }
                // Edges that share an end with the candidate meet it there, which is not a
                // crossing.
                if (e.a == i || e.b == i || e.a == k || e.b == k) continue;
                const double ex = sub(px(k), px(i)), ey = sub(py(k), py(i));
                const double fx = sub(px(e.a), px(e.b)), fy = sub(py(e.a), py(e.b));
                const double qx = sub(px(e.a), px(i)), qy = sub(py(e.a), py(i));
                // Solves for where the two lines meet: s runs along the candidate from i to k, u
                // along the edge from a to b. Zero means parallel lines, which would divide by
                // zero. Only a meeting strictly inside both segments blocks.
                const double t = r(mul(ex, fy) - mul(ey, fx));
                if (t == 0.0) continue;
                const double s = r(r(mul(qx, fy) - mul(qy, fx)) / t);
                const double u = r(r(mul(ex, qy) - mul(ey, qx)) / t);
                if (s > 0 && s < 1 && u > 0 && u < 1) {
                    blocked = true;
                    break;
                }
            }
            // An accepted bridge joins the list at once and blocks later candidates that cross it,
            // so the loop order decides which diagonals win.
            if (!blocked) edges.push_back({i, k, 2});
        }
    }
    out->count = 0;
    out->vertices.clear();
    auto emit = [&](std::int32_t a) {
        out->vertices.insert(out->vertices.end(), p.begin() + a * 3, p.begin() + a * 3 + 3);
    };
    for (std::int32_t i = 0; i < n + m; ++i) {
        std::vector<std::size_t> touching;
        for (std::size_t x = 0; x < edges.size(); ++x) {
            if ((edges[x].a == i || edges[x].b == i) && edges[x].uses > 0) touching.push_back(x);
        }
        for (std::size_t j : touching) {
            for (std::size_t k : touching) {
                // The uses are tested again for each pair, because a triangle found earlier in
                // these loops may have used up either edge.
                if (j == k || edges[j].uses <= 0 || edges[k].uses <= 0) continue;
                const std::int32_t e = edges[j].a == i ? edges[j].b : edges[j].a;
                const std::int32_t f = edges[k].a == i ? edges[k].b : edges[k].a;
                // The three indices differ, so a sum of 3 can only be 0, 1, 2. When the outer
                // outline is a triangle, those corners are the outline itself, which would cover
                // the hole.
                if (i + e + f == 3) continue;
                auto joining = std::find_if(edges.begin(), edges.end(), [&](const Edge& g) {
                    return (g.a == e && g.b == f) || (g.a == f && g.b == e);
                });
                if (joining == edges.end() || joining->uses <= 0) continue;
                emit(e);
                emit(f);
                emit(i);
                out->count += 1;
                edges[j].uses -= 1;
                edges[k].uses -= 1;
                joining->uses -= 1;
            }
        }
    }
    return out;
}

// Returns 1 inside, 0 on a vertex or edge, and -1 outside or for an empty polygon. It counts edges
// crossed by a ray towards larger x; an odd count means inside, whichever way the polygon winds.
int point_in_polygon(const float* point, std::int32_t count, const float* v) {
    if (count <= 0) return -1;
    const float px = point[0], py = point[1];
    const float* last = v + (count - 1) * 3;
    if (last[0] == px && last[1] == py) return 0;
    int crossings = 0;
    const float* a = last;
    for (std::int32_t i = 0; i < count; a = v + i * 3, ++i) {
        const float* b = v + i * 3;
        if (b[0] == px && b[1] == py) return 0;
        // A vertex exactly at py counts as above, so a ray through it is not counted twice. With
        // py = 1, an edge from y 0 to 1 straddles but the next, from 1 to 2, does not.
        const bool straddles = (a[1] < py) != (b[1] < py);
        const bool same_side_x = (a[0] < px && b[0] < px) || (a[0] > px && b[0] > px);
        if (!same_side_x) {
            if (straddles) {
                // The divisor cannot be zero, since a straddling edge has ends at different
                // heights.
                const double x = r(mul(sub(a[0], b[0]), r(sub(py, b[1]) / sub(a[1], b[1]))) + b[0]);
                if (x == px) return 0;
                if (x > px) ++crossings;
            } else if (a[1] == py && b[1] == py) {
                return 0;
            }
        } else if (straddles && a[0] > px) {
            ++crossings;
        }
    }
    return (crossings % 2) == 1 ? 1 : -1;
}

}  // namespace qgeo
