// The intersection database's polygon and box tests, and the walk over a
// model's polygons that feeds them: vertices carried into world space (or the
// segment carried into the model's space), the last polygon hit tried first,
// triangle strips split into triangles.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/di_internal.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"

namespace qmod {

// Holds the coordinates of the latest textured hit from either the pair tests or the segment
// tests, since texcoords_at writes both. A miss leaves the previous values in place.
float di_last_hit_texcoords[2] = {0.0f, 0.0f};
// Only the pair test consults this switch. The textured segment test works out coordinates on each
// hit whatever it holds.
std::int32_t di_texcoord_request = 0;

namespace {

using qcls::DiHit;
using qcls::DiResults;
using qcls::kDiMaxHits;
using qcls::di::Fa;
using qcls::di::sign_bit;

constexpr std::uint32_t kModelMorph = 0x8;
constexpr std::uint32_t kPolyBackface = 0x100;
constexpr std::uint32_t kPolyTriStrip = 0x400;
// Slightly below zero, so a point exactly on an edge, whose value is 0, counts as inside and a
// shared edge leaves no gap between two neighbours.
constexpr double kEdgeTolerance = -1e-4;
// -2^-150: below every negative float, above -0.
const double kBehind = -std::ldexp(1.0, -150);

struct V3 {
    float x, y, z;
};

V3 vert(const float* v, int i) {
    return {v[3 * i], v[3 * i + 1], v[3 * i + 2]};
}

float comp(const V3& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// The unit normal of the first three vertices; a zero cross product stays zero.
V3 triangle_normal(const Fa& f, const V3& a, const V3& b, const V3& c) {
    // The order of the vertices decides which way the normal points. With a = (0,0,0), b =
    // (0,0,1), c = (1,0,0) the edges are (0,0,1) and (1,0,0), and ny = 1*1 - 0*0 = 1, so going
    // from +z towards +x gives a normal facing up.
    const double e1x = f(double(b.x) - a.x), e1y = f(double(b.y) - a.y), e1z = f(double(b.z) - a.z);
    const double e2x = f(double(c.x) - a.x), e2y = f(double(c.y) - a.y), e2z = f(double(c.z) - a.z);
    double nx = f(f(e1y * e2z) - f(e1z * e2y));
    double ny = f(f(e1z * e2x) - f(e1x * e2z));
    double nz = f(f(e1x * e2y) - f(e1y * e2x));
    const double len = f(std::sqrt(f(f(f(nx * nx) + f(ny * ny)) + f(nz * nz))));
    if (len != 0.0) {
        const double k = f(1.0 / len);
        nx = f(nx * k);
        ny = f(ny * k);
        nz = f(nz * k);
    }
    return {float(nx), float(ny), float(nz)};
}

// Scales the vector in place. A zero vector is left as it is, since its reciprocal length would be
// infinite.
void normalize(const Fa& f, float* v) {
    const double len =
        f(std::sqrt(f(f(f(double(v[0]) * v[0]) + f(double(v[1]) * v[1])) + f(double(v[2]) * v[2]))));
    if (len == 0.0) return;
    const double k = f(1.0 / len);
    for (int i = 0; i < 3; ++i) v[i] = float(f(v[i] * k));
}

// n . (p - v0), the difference formed in float first.
float plane_side(const Fa& f, const V3& n, const V3& p, const V3& v0) {
    // Positive means p lies on the side the normal points to. The result is a true distance only
    // for a unit normal; the untextured segment test passes a raw cross product, where just the
    // sign and the ratio of two results matter. These differences are rounded to float whichever
    // way the switch stands.
    const float dx = p.x - v0.x, dy = p.y - v0.y, dz = p.z - v0.z;
    return float(f(f(f(double(n.x) * dx) + f(double(n.y) * dy)) + f(double(n.z) * dz)));
}

// e = (K.b - L.b)(P.a - K.a) + (L.a - K.a)(P.b - K.b) over the edges
// v[n-1] -> v[0], v[n-2] -> v[n-1], ..., v[0] -> v[1]; all above -1e-4.
bool edge_inside(const Fa& f, const float* v, int n, int a, int b, double pa, double pb, int edge) {
    // The modulo closes the outline: for n = 4, edge 3 runs from vertex 3 back to vertex 0.
    const int k = edge, l = (edge + 1) % n;
    const double ka = v[3 * k + a], kb = v[3 * k + b], la = v[3 * l + a], lb = v[3 * l + b];
    // Twice the signed area of the triangle K, L, P, positive when P lies on the inner side of an
    // outline that runs counterclockwise in (a, b). For K = (0,0), L = (1,0) and P = (0.25,0.25)
    // it is 0*0.25 + 1*0.25 = 0.25; with P = (0.25,-0.25) it is -0.25 and P is outside.
    const double e = f(f(f(kb - lb) * f(pa - ka)) + f(f(la - ka) * f(pb - kb)));
    // Because the value grows with the edge's length, the slack as a distance shrinks: an edge of
    // length 10 admits points up to 0.00001 outside. A NaN fails the comparison and so counts as
    // outside.
    return e > kEdgeTolerance;
}

// Right only for a convex polygon whose vertices run counterclockwise in (a, b); plane_axes picks
// the axis order that gives this. Callers have to reject n below 3 first, as no edges at all would
// count as inside.
bool inside(const Fa& f, const float* v, int n, int a, int b, double pa, double pb) {
    for (int edge = n - 1; edge >= 0; --edge) {
        if (!edge_inside(f, v, n, a, b, pa, pb, edge)) return false;
    }
    return true;
}

// Dropping the axis with the largest component keeps the projected polygon as large as possible.
// Ties go to x first, then y: (1,1,0) gives 0 and (0,1,1) gives 1. A zero normal gives 0 too.
int dominant(const V3& n) {
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (az > std::max(ax, ay)) return 2;
    if (ay > ax) return 1;
    return 0;
}

// The plane axes (a, b) for the dominant axis and its sign.
void plane_axes(int axis, bool negative, int* a, int* b) {
    // Swapping the two axes for a negative component undoes the mirroring seen from behind, so
    // edge_inside keeps its sign. A normal along +y gives (z, x) and one along -y gives (x, z).
    static const int kAxes[3][2][2] = {{{1, 2}, {2, 1}}, {{2, 0}, {0, 2}}, {{0, 1}, {1, 0}}};
    *a = kAxes[axis][negative ? 1 : 0][0];
    *b = kAxes[axis][negative ? 1 : 0][1];
}

// The sign rule of the point-pair and textured tests: x counts as positive
// at 0, y and z do not.
bool negative_by_value(int axis, float c) {
    // Since the axis is the dominant one, a zero component here means the whole normal is zero.
    // Negative zero is compared by value and not by its sign bit, unlike in the untextured segment
    // test.
    return axis == 0 ? !(c >= 0.0f) : !(c > 0.0f);
}

// df/da, df/db of a value given at three 2D points; both 0 when degenerate.
void triangle_gradient(const Fa& f, double a0, double b0, double a1, double b1, double a2, double b2,
                       double f0, double f1, double f2, double* da, double* db) {
    // Twice the signed area of the projected triangle, measured from the second point. It is zero
    // when the three points fall on one line, and the zero slopes then make texcoords_at return
    // the first vertex's own coordinates.
    const double det = f(f(f(b2 - b1) * f(a0 - a1)) - f(f(a2 - a1) * f(b0 - b1)));
    if (det == 0.0) {
        *da = *db = 0.0;
        return;
    }
    // Solves for the slopes by Cramer's rule. With points (0,0), (1,0), (0,1) and values 0, 1, 0
    // the determinant is -1 and g0 = g2 = -1, so da = (-1*1 - 0)/-1 = 1 and db = 0: the value
    // follows a.
    const double g0 = f(f0 - f1), g2 = f(f2 - f1);
    *da = f(f(f(g0 * f(b2 - b1)) - f(g2 * f(b0 - b1))) / det);
    *db = f(f(f(f(a0 - a1) * g2) - f(f(a2 - a1) * g0)) / det);
}

// (u, v) at p on the plane of the first three vertices, in the projection
// that drops the normal's dominant axis.
void texcoords_at(const Fa& f, const float* v, const V3& normal, const float* tc, const V3& p, float* uv) {
    // The axis order need not follow the winding here, because the determinant changes sign along
    // with the numerators.
    const int axis = dominant(normal);
    const int a = axis == 0 ? 1 : 0;
    const int b = axis == 2 ? 1 : 2;
    const V3 v0 = vert(v, 0), v1 = vert(v, 1), v2 = vert(v, 2);
    // Offsets are taken from the first vertex, so the slopes are added to that vertex's own u and
    // v below.
    const double pa = f(double(comp(p, a)) - comp(v0, a)), pb = f(double(comp(p, b)) - comp(v0, b));
    // The first pass gives u and the second v, as tc holds interleaved pairs. Just the first three
    // pairs are read; further vertices of a larger polygon have no say in the mapping.
    for (int k = 0; k < 2; ++k) {
        double da = 0, db = 0;
        triangle_gradient(f, comp(v0, a), comp(v0, b), comp(v1, a), comp(v1, b), comp(v2, a), comp(v2, b),
                          tc[k], tc[2 + k], tc[4 + k], &da, &db);
        uv[k] = float(f(f(tc[k] + f(pa * da)) + f(pb * db)));
    }
    // Published on each call, so when several pairs hit one polygon, both these globals and the
    // shared uv end up with the last pair's values.
    di_last_hit_texcoords[0] = uv[0];
    di_last_hit_texcoords[1] = uv[1];
}

// ---- Scratch, grown on demand and kept.
struct Scratch {
    // What di_world_vertices returns points into this buffer, so it lasts only until that function
    // is called again, which may overwrite or move it.
    std::vector<float> world;
    // Filled only for a morphing model. It is kept apart from world because the carry reads from
    // here while writing there.
    std::vector<float> blend;
};
Scratch& scratch() {
    // One instance serves all queries, so a query has to finish with its vertices before another
    // one starts.
    static Scratch s;
    return s;
}

// The model's vertices after the morph blend (the model's own when it does
// not morph).
const float* blended_vertices(Model* model) {
    // The result is either the model's own array or the blend buffer, so callers must treat it as
    // read only and must not keep it beyond the next blend.
    const float factor = model->morph_factor;
    if ((model->flags & kModelMorph) == 0 || factor == 0.0f || model->morph_count == 0 ||
        model->morphs == nullptr)
        return model->points;
    // Differs from the old game: vertices past the morph count keep their
    // unblended positions, and a morph count past the vertex count blends
    // only the vertices there are.
    const int vertices = std::max(model->vertex_count, 0);
    // With 10 vertices and 4 morphs, vertices 0 to 3 are blended and 4 to 9 stay as copied.
    const int blended = std::min(model->morph_count, vertices);
    std::vector<float>& b = scratch().blend;
    if (b.size() < std::size_t(3 * vertices)) b.resize(std::size_t(3 * vertices));
    std::memcpy(b.data(), model->points, sizeof(float) * 3 * std::size_t(vertices));
    qmath::points_add_scaled(b.data(), model->points, model->morphs, blended, factor);
    return b.data();
}

// p' = ((x r0 + y r1) + z r2) + t.
void carry(const Fa& f, const qmath::Matrix43& m, const float* p, float* out, bool translate) {
    // Built in a local first, because di_hit_to_world passes the same array as source and target;
    // writing straight to out would spoil p[0] before y and z had used it.
    float r[3];
    for (int k = 0; k < 3; ++k) {
        double s =
            f(f(f(double(p[0]) * m.m[0][k]) + f(double(p[1]) * m.m[1][k])) + f(double(p[2]) * m.m[2][k]));
        // Directions skip the translation: a normal has no position, and moving it would bend it.
        if (translate) s = f(s + m.m[3][k]);
        r[k] = float(s);
    }
    std::memcpy(out, r, sizeof r);
}

// Relies on the flag the stack keeps beside each matrix, not on the matrix values. An identity
// without the flag merely takes the longer path through the carry.
bool top_is_identity() {
    const qmath::MatrixStack& st = qmath::matrix_stack();
    return st.identity[st.top] == 1;
}

// Gathers a polygon's (or one strip triangle's) vertices; false when an
// index lies outside the model.
bool gather(const Model* model, const float* source, const std::uint32_t* idx, int n, float* out) {
    if (idx == nullptr) return false;
    for (int i = 0; i < n; ++i) {
        // The unsigned comparison also catches indices with the top bit set. On failure out may
        // already hold some vertices, so its contents count only after true is returned.
        if (idx[i] >= std::uint32_t(model->vertex_count)) return false;
        std::memcpy(out + 3 * i, source + 3 * idx[i], sizeof(float) * 3);
    }
    return true;
}

// The indices of strip triangle k (every second one turned back).
void strip_triangle(const std::uint32_t* idx, int k, std::uint32_t* out, int* order) {
    // For k = 0 the order is 0, 1, 2; for k = 1 it is 1, 3, 2; for k = 2 it is 2, 3, 4. Without
    // the swap every second triangle would face the other way, and one-sided tests would reject it
    // from its front.
    order[0] = k;
    order[1] = (k & 1) ? k + 2 : k + 1;
    order[2] = (k & 1) ? k + 1 : k + 2;
    for (int i = 0; i < 3; ++i) out[i] = idx[order[i]];
}

// Texture coordinates are stored by position in the strip, not by model vertex, so they are picked
// with order and not with the gathered indices. Using the same order keeps each pair with its
// vertex.
void strip_texcoords(const float* tc, const int* order, float* out) {
    for (int i = 0; i < 3; ++i) {
        out[2 * i] = tc[2 * order[i]];
        out[2 * i + 1] = tc[2 * order[i] + 1];
    }
}

// The polygon walk: the last polygon hit first, then the others in order,
// until one meets the family's stop rule.
template <typename Test>
int polygon_loop(Model* model, Test test) {
    const int count = model->polygon_count;
    if (count <= 0 || model->polygons == nullptr) return 0;
    // A hint past the polygon count is simply ignored, and then no polygon is skipped below.
    const std::uint32_t hint = model->last_hit;
    if (hint < std::uint32_t(count) && test(model->polygons[hint])) return 1;
    for (int i = 0; i < count; ++i) {
        // The hinted polygon has already had its turn. Testing it again would append the same hits
        // twice in the families that collect results.
        if (std::uint32_t(i) == hint) continue;
        if (test(model->polygons[i])) {
            // Remembered for the next query on this model. A walk that never stops leaves the old
            // hint in place.
            model->last_hit = std::uint32_t(i);
            return 1;
        }
    }
    return 0;
}

int vertex_count(const Polygon& p) {
    return int(p.flags & kPolyCountMask);
}

}  // namespace

// ---- Polygon tests.

int di_point_in_polygon(DiHit* hit, const float* v, int n, float x, float z) {
    // Finds the height of the polygon's plane under or over (x, z). Only the normal and point[1]
    // are written, and only once the point is known to be inside, so the caller fills in x and z
    // itself.
    const Fa f;
    if (n < 3) return 0;
    // The fixed axis order (z, x) suits polygons whose normal points up; one facing down runs the
    // other way round and fails the edge tests.
    if (!inside(f, v, n, 2, 0, z, x)) return 0;
    const V3 v0 = vert(v, 0);
    const V3 nn = triangle_normal(f, v0, vert(v, 1), vert(v, 2));
    hit->normal[0] = nn.x;
    hit->normal[1] = nn.y;
    hit->normal[2] = nn.z;
    if (nn.y != 0.0f) {
        // Solves the plane equation for y. With normal (0.6,0.8,0), first vertex (0,5,0) and x =
        // 4, r is 1.25, t1 is 4 * -0.75 = -3 and the height is 2.
        const double r = f(1.0 / nn.y);
        const double t1 = f(f(double(x) - v0.x) * f(-f(nn.x * r)));
        const double t2 = f(f(double(z) - v0.z) * f(-f(nn.z * r)));
        hit->point[1] = float(f(f(t1 + t2) + v0.y));
    } else {
        hit->point[1] = v0.y;
    }
    return 1;
}

// Drops many points onto one polygon and appends a hit for each point that lands. Returns 1 only
// if no point was unflagged, outside or over the ceiling, which tells polygon_loop to stop. The
// count must not exceed kDiMaxTestPoints, the size of the working copy of the flags.
int di_points_drop_polygon(qcls::Node* node, DiResults* arrays, const float* points,
                           const std::int32_t* flags, int count, float ceiling, const float* v, int n,
                           const Polygon* polygon) {
    const Fa f;
    if (n < 3) return 0;
    const V3 nn = triangle_normal(f, vert(v, 0), vert(v, 1), vert(v, 2));
    // Keeps only polygons that face upwards, which also rules out a zero divisor for the
    // reciprocal below.
    if (!(nn.y > 0.0f)) return 0;
    std::int32_t active[qcls::kDiMaxTestPoints];
    int done = 1;
    int left = 0;
    for (int j = 0; j < count; ++j) {
        active[j] = flags[j];
        if (active[j] == 0)
            done = 0;
        else
            ++left;
    }
    // Edges are the outer loop so that the whole polygon is dropped as soon as no point is left.
    for (int edge = n - 1; edge >= 0; --edge) {
        for (int j = 0; j < count; ++j) {
            if (active[j] == 0) continue;
            if (!edge_inside(f, v, n, 2, 0, points[3 * j + 2], points[3 * j], edge)) {
                active[j] = 0;
                done = 0;
                --left;
            }
        }
        if (left == 0) return done;
    }
    const V3 v0 = vert(v, 0);
    // The plane's slopes are the same for all points, so they are formed once.
    const double r = f(1.0 / nn.y);
    const double fx = f(-f(nn.x * r)), fz = f(-f(nn.z * r));
    for (int j = 0; j < count; ++j) {
        // A point whose list is full takes no further hit, but it does not clear done either, so
        // it cannot keep the walk going by itself.
        if (active[j] == 0 || arrays[j].count >= kDiMaxHits) continue;
        const double t1 = f(f(double(points[3 * j]) - v0.x) * fx);
        const double t2 = f(f(double(points[3 * j + 2]) - v0.z) * fz);
        const float t = float(f(f(t1 + t2) + v0.y));
        // A height equal to the ceiling is still accepted.
        if (t > ceiling) {
            done = 0;
            continue;
        }
        DiHit& h = arrays[j].hits[arrays[j].count];
        h.normal[0] = nn.x;
        h.normal[1] = nn.y;
        h.normal[2] = nn.z;
        h.point[1] = t;
        h.node = node;
        h.surface = polygon != nullptr ? polygon->zone : 0;
        h.material = polygon != nullptr ? polygon->material : nullptr;
        ++arrays[j].count;
    }
    return done;
}

// Tests many segments, each two consecutive points, against one polygon. Returns 1 if at least one
// pair crosses it, while done_out carries the separate signal that the walk may stop. The number
// of pairs is limited to half of kDiMaxTestPoints by the local arrays.
int di_pairs_cross_polygon(qcls::Node* node, DiResults* arrays, const float* points,
                           const std::int32_t* flags, int pairs, const float* v, int n, Material* material,
                           int double_sided, std::int32_t* done_out, int textured, const float* texcoords,
                           float* uv) {
    const Fa f;
    int done = 1;
    *done_out = 1;
    if (n < 3) return 0;
    std::int32_t active[qcls::kDiMaxTestPoints / 2];
    for (int k = 0; k < pairs; ++k) active[k] = flags[k];
    const V3 v0 = vert(v, 0);
    const V3 nn = triangle_normal(f, v0, vert(v, 1), vert(v, 2));
    V3 cross[qcls::kDiMaxTestPoints / 2];
    bool any = false;
    for (int k = 0; k < pairs; ++k) {
        if (active[k] == 0) {
            done = 0;
            continue;
        }
        const V3 a = vert(points, 2 * k), b = vert(points, 2 * k + 1);
        const float sb = plane_side(f, nn, b, v0);
        // The negative float nearest zero is -2^-149, which is below kBehind, so an end even that
        // little behind the plane passes. Both zeros and all positive values are rejected for a
        // one-sided polygon.
        if (double_sided == 0 && double(sb) >= kBehind) {
            active[k] = 0;
            done = 0;
            continue;
        }
        const float sa = plane_side(f, nn, a, v0);
        if (sign_bit(sa) == sign_bit(sb)) {
            active[k] = 0;
            if (textured != 0) done = 0;
            continue;
        }
        // The ends lie on opposite sides, so the divisor adds up their distances: sa = 3 and sb =
        // -1 give t = 3/4. Here t is rounded to float in both switch modes, whereas segment_cross
        // keeps it as Fa leaves it.
        const float t = float(f(double(sa) / f(double(sa) - sb)));
        const V3 p{float(f(a.x + f(f(double(b.x) - a.x) * t))), float(f(a.y + f(f(double(b.y) - a.y) * t))),
                   float(f(a.z + f(f(double(b.z) - a.z) * t)))};
        cross[k] = p;
        // Written into the next free slot before the edge tests are known. The count rises only at
        // the end, so for a pair that fails later the slot stays unused and is overwritten by the
        // next candidate.
        if (arrays[k].count < kDiMaxHits) {
            float* out = arrays[k].hits[arrays[k].count].point;
            out[0] = p.x;
            out[1] = p.y;
            out[2] = p.z;
        }
        any = true;
    }
    *done_out = done;
    if (!any) return 0;
    const int axis = dominant(nn);
    int pa = 0, pb = 0;
    // One projection serves all pairs, since it depends on the polygon's normal alone.
    plane_axes(axis, negative_by_value(axis, comp(nn, axis)), &pa, &pb);
    for (int edge = n - 1; edge >= 0; --edge) {
        int left = 0;
        for (int k = 0; k < pairs; ++k) {
            if (active[k] == 0) continue;
            if (!edge_inside(f, v, n, pa, pb, comp(cross[k], pa), comp(cross[k], pb), edge)) {
                active[k] = 0;
                done = 0;
            } else {
                ++left;
            }
        }
        *done_out = done;
        if (left == 0) return 0;
    }
    const bool with_uv = textured != 0 && di_texcoord_request != 0 && texcoords != nullptr;
    for (int k = 0; k < pairs; ++k) {
        // A pair that crosses with a full list is not stored, yet the function still returns 1.
        if (active[k] == 0 || arrays[k].count >= kDiMaxHits) continue;
        if (with_uv) texcoords_at(f, v, nn, texcoords, cross[k], uv);
        DiHit& h = arrays[k].hits[arrays[k].count];
        h.normal[0] = nn.x;
        h.normal[1] = nn.y;
        h.normal[2] = nn.z;
        h.material = material;
        h.node = node;
        ++arrays[k].count;
    }
    return 1;
}

namespace {

// The segment test's shared body; `unit` takes the unit normal from the
// start and asks the end to lie strictly behind the plane.
int segment_cross(DiHit* hit, const float* from, const float* to, const float* v, int n, int double_sided,
                  bool textured, const float* texcoords, float* uv) {
    // Works from cheap to costly: side of the end, side of the start, crossing point, then the
    // edges. The normal and point are written before the last checks, so after a return of 0 the
    // hit holds leftovers and must not be read.
    const Fa f;
    if (n < 3) return 0;
    const V3 v0 = vert(v, 0), v1 = vert(v, 1), v2 = vert(v, 2);
    V3 nn;
    if (textured) {
        nn = triangle_normal(f, v0, v1, v2);
    } else {
        // The raw cross product is enough for the side tests, and its length cancels out of t. The
        // square root is spent only on a real hit, when the stored normal is normalised.
        const double e1x = f(double(v1.x) - v0.x), e1y = f(double(v1.y) - v0.y), e1z = f(double(v1.z) - v0.z);
        const double e2x = f(double(v2.x) - v0.x), e2y = f(double(v2.y) - v0.y), e2z = f(double(v2.z) - v0.z);
        nn = {float(f(f(e1y * e2z) - f(e1z * e2y))), float(f(f(e1z * e2x) - f(e1x * e2z))),
              float(f(f(e1x * e2y) - f(e1y * e2x)))};
    }
    hit->normal[0] = nn.x;
    hit->normal[1] = nn.y;
    hit->normal[2] = nn.z;
    const V3 a{from[0], from[1], from[2]}, b{to[0], to[1], to[2]};
    const float s_to = plane_side(f, nn, b, v0);
    if (double_sided == 0) {
        if (textured ? double(s_to) >= kBehind : s_to >= 0.0f) return 0;
    }
    const float s_from = plane_side(f, nn, a, v0);
    // After the one-sided check the end has its sign bit set, so the start must be in front of the
    // plane or at positive zero: only a segment going from front to back is accepted.
    if (sign_bit(s_from) == sign_bit(s_to)) return 0;
    const double t = f(double(s_from) / f(double(s_from) - s_to));
    const V3 p{float(f(a.x + f(f(double(b.x) - a.x) * t))), float(f(a.y + f(f(double(b.y) - a.y) * t))),
               float(f(a.z + f(f(double(b.z) - a.z) * t)))};
    hit->point[0] = p.x;
    hit->point[1] = p.y;
    hit->point[2] = p.z;
    const int axis = dominant(nn);
    const bool negative = textured ? negative_by_value(axis, comp(nn, axis)) : sign_bit(comp(nn, axis));
    int pa = 0, pb = 0;
    plane_axes(axis, negative, &pa, &pb);
    if (!inside(f, v, n, pa, pb, comp(p, pa), comp(p, pb))) return 0;
    if (textured) {
        // A caller may pass no uv; the local array then takes the values, and
        // di_last_hit_texcoords is still updated.
        float scratch_uv[2];
        texcoords_at(f, v, nn, texcoords, p, uv != nullptr ? uv : scratch_uv);
    } else {
        normalize(f, hit->normal);
    }
    return 1;
}

}  // namespace

int di_segment_cross_polygon(DiHit* hit, const float* from, const float* to, const float* v, int n,
                             int double_sided) {
    return segment_cross(hit, from, to, v, n, double_sided, false, nullptr, nullptr);
}

// Unlike uv, texcoords must not be null here, because a hit reads it without a check.
int di_segment_cross_textured(DiHit* hit, const float* from, const float* to, const float* v,
                              const float* texcoords, float* uv, int n, int double_sided) {
    return segment_cross(hit, from, to, v, n, double_sided, true, texcoords, uv);
}

namespace {

// The six faces of a box's corners, outward, in the order tried.
constexpr int kSegmentFaces[6][4] = {{0, 4, 7, 3}, {0, 1, 5, 4}, {5, 1, 2, 6},
                                     {7, 6, 2, 3}, {0, 3, 2, 1}, {4, 5, 6, 7}};
// The same faces with the same winding as kSegmentFaces, but the third and fourth start at another
// corner. The normal and the plane's origin come from the first vertices, so changing the start
// can change the rounding.
constexpr int kPairFaces[6][4] = {{0, 4, 7, 3}, {0, 1, 5, 4}, {1, 2, 6, 5},
                                  {2, 3, 7, 6}, {0, 3, 2, 1}, {4, 5, 6, 7}};

void face(const float* corners, const int* idx, float* out) {
    for (int i = 0; i < 4; ++i) std::memcpy(out + 3 * i, corners + 3 * idx[i], sizeof(float) * 3);
}

}  // namespace

// The faces are one-sided and look outwards, so this finds where a segment enters the box. A
// segment that starts inside hits nothing. The material is cleared even on a miss.
int di_segment_cross_box(const float* corners, DiHit* hit, const float* from, const float* to) {
    hit->material = nullptr;
    float v[12];
    for (const auto& idx : kSegmentFaces) {
        face(corners, idx, v);
        if (di_segment_cross_polygon(hit, from, to, v, 4, 0) != 0) return 1;
    }
    return 0;
}

int di_pairs_cross_box(qcls::Node* node, DiResults* arrays, const float* points, const std::int32_t* flags,
                       int pairs, const float* corners) {
    float v[12];
    int any = 0;
    for (const auto& idx : kPairFaces) {
        face(corners, idx, v);
        std::int32_t copy[qcls::kDiMaxTestPoints / 2];
        for (int k = 0; k < pairs; ++k) copy[k] = flags[k];
        std::int32_t done = 0;
        float uv[2];
        if (di_pairs_cross_polygon(node, arrays, points, copy, pairs, v, 4, nullptr, 0, &done, 0, nullptr,
                                   uv) != 0) {
            // done counts only together with a crossing, since a face that no pair crosses can
            // also leave it at 1.
            if (done != 0) return 1;
            any = 1;
        }
    }
    return any;
}

// ---- Model traversal.

const float* di_world_vertices(Model* model) {
    // The morph is applied first because it works on model-space positions; the matrix on top of
    // the stack then carries the result into world space. The caller must have set that matrix up.
    const float* source = blended_vertices(model);
    const int n = std::max(model->vertex_count, 0);
    std::vector<float>& w = scratch().world;
    if (w.size() < std::size_t(3 * n)) w.resize(std::size_t(3 * n));
    if (n == 0 || source == nullptr) return w.data();
    if (top_is_identity()) {
        std::memcpy(w.data(), source, sizeof(float) * 3 * std::size_t(n));
    } else {
        const Fa f;
        const qmath::Matrix43& m = *qmath::matrix_current();
        for (int i = 0; i < n; ++i) carry(f, m, source + 3 * i, w.data() + 3 * i, true);
    }
    return w.data();
}

// Accepts the first polygon found under the point, not the highest one. The hint makes the order
// depend on earlier queries on the same model.
int di_point_model(Model* model, DiHit* hit, const float* point) {
    if (model->polygon_count <= 0) return 0;
    const float* world = di_world_vertices(model);
    // Room for 255 vertices; the count taken from a polygon's flags must never exceed that, as
    // gather does not know the size.
    float v[3 * 255];
    return polygon_loop(model, [&](const Polygon& p) {
        const int n = vertex_count(p);
        auto test = [&](int count) {
            // The surface must be at or below the point. The hit has already been filled in by
            // then, so a polygon rejected for height leaves its normal and height behind.
            return di_point_in_polygon(hit, v, count, point[0], point[2]) != 0 && hit->point[1] <= point[1];
        };
        bool found = false;
        if (p.flags & kPolyTriStrip) {
            for (int k = 0; k + 2 < n && !found; ++k) {
                std::uint32_t idx[3];
                int order[3];
                strip_triangle(p.vertex_indices, k, idx, order);
                found = gather(model, world, idx, 3, v) && test(3);
            }
        } else {
            found = gather(model, world, p.vertex_indices, n, v) && test(n);
        }
        if (found) {
            hit->surface = p.zone;
            hit->material = p.material;
        }
        return found;
    });
}

// Results are found only in arrays. One polygon, or one strip triangle, that catches all the
// points ends the walk; otherwise each polygon is tried and hits from several can pile up for one
// point.
void di_points_model(qcls::Node* node, Model* model, const float* points, const std::int32_t* flags,
                     int count, float ceiling, DiResults* arrays) {
    if (model->polygon_count <= 0) return;
    const float* world = di_world_vertices(model);
    float v[3 * 255];
    polygon_loop(model, [&](const Polygon& p) {
        const int n = vertex_count(p);
        if (p.flags & kPolyTriStrip) {
            for (int k = 0; k + 2 < n; ++k) {
                std::uint32_t idx[3];
                int order[3];
                strip_triangle(p.vertex_indices, k, idx, order);
                if (gather(model, world, idx, 3, v) &&
                    di_points_drop_polygon(node, arrays, points, flags, count, ceiling, v, 3, &p) != 0)
                    return true;
            }
            return false;
        }
        return gather(model, world, p.vertex_indices, n, v) &&
               di_points_drop_polygon(node, arrays, points, flags, count, ceiling, v, n, &p) != 0;
    });
}

// The original flags go to each polygon, so a pair that has already crossed one polygon can
// collect another hit from the next. The material decides the textured rules and kPolyBackface
// whether both sides count.
void di_pairs_model(qcls::Node* node, Model* model, const float* points, const std::int32_t* flags, int pairs,
                    DiResults* arrays) {
    if (model->polygon_count <= 0) return;
    const float* world = di_world_vertices(model);
    float v[3 * 255];
    polygon_loop(model, [&](const Polygon& p) {
        const int n = vertex_count(p);
        const int textured = p.material != nullptr && (p.material->flags & kMatTextured) != 0 ? 1 : 0;
        const int double_sided = (p.flags & kPolyBackface) != 0 ? 1 : 0;
        std::int32_t done = 0;
        float uv[2];
        if (p.flags & kPolyTriStrip) {
            for (int k = 0; k + 2 < n; ++k) {
                std::uint32_t idx[3];
                int order[3];
                strip_triangle(p.vertex_indices, k, idx, order);
                float tc[6];
                if (textured != 0 && p.texcoords != nullptr) strip_texcoords(p.texcoords, order, tc);
                if (!gather(model, world, idx, 3, v)) continue;
                di_pairs_cross_polygon(node, arrays, points, flags, pairs, v, 3, p.material, double_sided,
                                       &done, textured, p.texcoords != nullptr ? tc : nullptr, uv);
                // A crossing alone does not end the walk; done does.
                if (done != 0) return true;
            }
            return false;
        }
        if (!gather(model, world, p.vertex_indices, n, v)) return false;
        di_pairs_cross_polygon(node, arrays, points, flags, pairs, v, n, p.material, double_sided, &done,
                               textured, p.texcoords, uv);
        return done != 0;
    });
}

namespace {

// verts and the segment must be in the same space. A strip returns its first triangle that is
// crossed, not the one nearest the start.
int segment_polygon(const Model* model, const Polygon& p, const float* verts, DiHit* hit, const float* from,
                    const float* to) {
    const int n = vertex_count(p);
    const int double_sided = (p.flags & kPolyBackface) != 0 ? 1 : 0;
    // Texture coordinates are stored only for textured materials.
    const bool textured =
        p.material != nullptr && (p.material->flags & kMatAnimated) != 0 && p.texcoords != nullptr;
    float v[3 * 255];
    float uv[2];
    if (p.flags & kPolyTriStrip) {
        if (n < 3) return 0;
        for (int k = 0; k + 2 < n; ++k) {
            std::uint32_t idx[3];
            int order[3];
            strip_triangle(p.vertex_indices, k, idx, order);
            if (!gather(model, verts, idx, 3, v)) continue;
            if (textured) {
                float tc[6];
                strip_texcoords(p.texcoords, order, tc);
                if (di_segment_cross_textured(hit, from, to, v, tc, uv, 3, double_sided)) return 1;
            } else if (di_segment_cross_polygon(hit, from, to, v, 3, double_sided)) {
                return 1;
            }
        }
        return 0;
    }
    if (!gather(model, verts, p.vertex_indices, n, v)) return 0;
    if (textured) return di_segment_cross_textured(hit, from, to, v, p.texcoords, uv, n, double_sided);
    return di_segment_cross_polygon(hit, from, to, v, n, double_sided);
}

}  // namespace

// Carries the two ends into model space instead of carrying all the vertices out, which needs one
// inverse and two points. The first polygon crossed wins, even if another lies nearer the start.
int di_segment_model(Model* model, DiHit* hit, const float* from, const float* to) {
    if (model->polygon_count <= 0) return 0;
    const float* verts = blended_vertices(model);
    if (verts == nullptr) return 0;
    const bool identity = top_is_identity();
    float a[3] = {from[0], from[1], from[2]};
    float b[3] = {to[0], to[1], to[2]};
    if (!identity) {
        const Fa f;
        qmath::Matrix43 inverse;
        const qmath::Matrix43& m = *qmath::matrix_current();
        const bool ok = f.exact ? qmath::matrix_inverse_exact(m, &inverse, 1)
                                : qmath::matrix_inverse_float(m, &inverse, 1);
        // A matrix without an inverse, such as one with a zero scale, gives no hit.
        if (!ok) return 0;
        carry(f, inverse, from, a, true);
        carry(f, inverse, to, b, true);
    }
    return polygon_loop(model, [&](const Polygon& p) {
        if (segment_polygon(model, p, verts, hit, a, b) == 0) return false;
        hit->material = p.material;
        // Must run while the model's matrix is still on top of the stack. With an identity matrix
        // the hit is in world space already.
        if (!identity) di_hit_to_world(hit);
        return true;
    });
}

// Expects the matrix that carried the segment in to be current still. The normal is normalised
// afterwards because a scale in the matrix changes its length.
void di_hit_to_world(DiHit* hit) {
    const Fa f;
    const qmath::Matrix43& m = *qmath::matrix_current();
    carry(f, m, hit->point, hit->point, true);
    carry(f, m, hit->normal, hit->normal, false);
    normalize(f, hit->normal);
}

}  // namespace qmod
