#include "draxel/qgeometry/weiler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "draxel/qerror/qerr.h"
#include "upgrades/switches/switches.h"

namespace qgeo {

namespace {

constexpr char kSource[] = "qGeometry\\qgeo_weiler";
const double kTiny = std::ldexp(1.0, -150);

// The exact-float rule: with the switch off every intermediate is a float.
double r(double v) {
    return korv3::exact_float_switch() ? v : static_cast<double>(static_cast<float>(v));
}
double sub(double a, double b) {
    return r(a - b);
}
double mul(double a, double b) {
    return r(a * b);
}

// side(p, a -> b): positive when p lies to the right of the edge (y up).
double side(const float* p, const float* a, const float* b) {
    return r(mul(sub(b[1], a[1]), sub(p[0], a[0])) - mul(sub(b[0], a[0]), sub(p[1], a[1])));
}

void exchange(float* v, std::int32_t count, std::int32_t axis) {
    if (axis != 1 && axis != 2) return;
    const int other = axis == 1 ? 0 : 1;
    for (std::int32_t i = 0; i < count; ++i) std::swap(v[i * 3 + other], v[i * 3 + 2]);
}

void shift(float* v, std::int32_t count, const float* by, float sign) {
    for (std::int32_t i = 0; i < count; ++i) {
        v[i * 3] = static_cast<float>(v[i * 3] + sign * by[0]);
        v[i * 3 + 1] = static_cast<float>(v[i * 3 + 1] + sign * by[1]);
    }
}

struct Box {
    float min_x, min_y, max_x, max_y;
};

Box box_of(const float* v, std::int32_t count) {
    Box b{v[0], v[1], v[0], v[1]};
    for (std::int32_t i = 1; i < count; ++i) {
        b.min_x = std::min(b.min_x, v[i * 3]);
        b.min_y = std::min(b.min_y, v[i * 3 + 1]);
        b.max_x = std::max(b.max_x, v[i * 3]);
        b.max_y = std::max(b.max_y, v[i * 3 + 1]);
    }
    return b;
}

enum class Class { kApart, kSame, kRegionInside, kSubjectInside, kGeneral };

Class classify(const WeilerRegion& g) {
    const float* s = g.subject;
    const float* rv = g.region_vertices.data();
    const Box S = box_of(s, g.subject_count);
    const Box R = box_of(rv, g.region_count);
    if (!(S.min_x < R.max_x && R.min_x < S.max_x && S.min_y < R.max_y && R.min_y < S.max_y))
        return Class::kApart;
    if (R.min_x >= S.min_x && R.min_y >= S.min_y && R.max_x <= S.max_x && R.max_y <= S.max_y) {
        if (g.subject_count == g.region_count) {
            bool same = true;
            for (std::int32_t i = 0; i < g.subject_count && same; ++i) {
                bool found = false;
                for (std::int32_t j = 0; j < g.region_count && !found; ++j) {
                    found = std::fabs(sub(s[i * 3], rv[j * 3])) <= 0.001 &&
                            std::fabs(sub(s[i * 3 + 1], rv[j * 3 + 1])) <= 0.001;
                }
                same = found;
            }
            if (same) return Class::kSame;
        }
        for (std::int32_t j = 0; j < g.region_count; ++j) {
            if (point_in_polygon(rv + j * 3, g.subject_count, s) < 0) return Class::kGeneral;
        }
        return Class::kRegionInside;
    }
    if (S.min_x >= R.min_x && S.min_y >= R.min_y && S.max_x <= R.max_x && S.max_y <= R.max_y) {
        for (std::int32_t i = 0; i < g.subject_count; ++i) {
            if (point_in_polygon(s + i * 3, g.region_count, rv) < 0) return Class::kGeneral;
        }
        return Class::kSubjectInside;
    }
    return Class::kGeneral;
}

void edge_box(WeilerEdge& e) {
    e.box[0] = std::min(e.start[0], e.end[0]);
    e.box[1] = std::min(e.start[1], e.end[1]);
    e.box[2] = std::max(e.start[0], e.end[0]);
    e.box[3] = std::max(e.start[1], e.end[1]);
    e.box_stale = 0;
}

// One ring of n edges over the vertices, with its contour head.
void build_ring(WeilerRegion& g, float* v, std::int32_t n, std::int32_t type) {
    WeilerEdge* ring = g.edges.take(n);
    for (std::int32_t i = 0; i < n; ++i) {
        WeilerEdge& e = ring[i];
        e.previous = &ring[(i + n - 1) % n];
        e.next = &ring[(i + 1) % n];
        e.type = type;
        e.start = v + i * 3;
        e.end = v + ((i + 1) % n) * 3;
        e.start_crossing = e.end_crossing = nullptr;
        e.contour = nullptr;
        edge_box(e);
    }
    WeilerContour* head = g.contours.take(1);
    *head = WeilerContour{type, &ring[0], 0};
    ring[0].contour = head;
}

void build_rings(WeilerRegion& g) {
    g.edges.count = 0;
    g.contours.count = 0;
    g.crossings.count = 0;
    float* rv = g.region_vertices.data();
    build_ring(g, rv, g.region_count, 1);
    build_ring(g, rv, g.region_count, 4);
    build_ring(g, g.subject, g.subject_count, 2);
    build_ring(g, g.subject, g.subject_count, 4);
    const std::int32_t nr = g.region_count, ns = g.subject_count;
    const float* sv = g.subject;
    g.side_a.assign(static_cast<std::size_t>(ns * (nr + 1)), 0.0f);
    g.side_b.assign(static_cast<std::size_t>(nr * (ns + 1)), 0.0f);
    for (std::int32_t i = 0; i < ns; ++i) {
        for (std::int32_t j = 0; j <= nr; ++j) {
            g.side_a[static_cast<std::size_t>(i * (nr + 1) + j)] =
                static_cast<float>(side(rv + (j % nr) * 3, sv + i * 3, sv + ((i + 1) % ns) * 3));
        }
    }
    for (std::int32_t i = 0; i < nr; ++i) {
        for (std::int32_t j = 0; j <= ns; ++j) {
            g.side_b[static_cast<std::size_t>(i * (ns + 1) + j)] =
                static_cast<float>(side(sv + (j % ns) * 3, rv + i * 3, rv + ((i + 1) % nr) * 3));
        }
    }
}

// True when no region edge and subject edge lie collinear (the pre-pass that
// merges their common stretch is not built yet).
bool collinear_free(const WeilerRegion& g) {
    const std::int32_t nr = g.region_count, ns = g.subject_count;
    for (std::int32_t i = 0; i < nr; ++i) {
        for (std::int32_t j = 0; j < ns; ++j) {
            const float a0 = g.side_a[static_cast<std::size_t>(j * (nr + 1) + i)];
            const float a1 = g.side_a[static_cast<std::size_t>(j * (nr + 1) + i + 1)];
            const float b0 = g.side_b[static_cast<std::size_t>(i * (ns + 1) + j)];
            const float b1 = g.side_b[static_cast<std::size_t>(i * (ns + 1) + j + 1)];
            if (std::fabs(a0) < 1e-5 && std::fabs(a1) < 1e-5 && std::fabs(b0) < 1e-5 &&
                std::fabs(b1) < 1e-5) {
                return false;
            }
        }
    }
    return true;
}

bool points_close(const float* p, const float* q) {
    return std::fabs(sub(p[0], q[0])) <= 0.001 && std::fabs(sub(p[1], q[1])) <= 0.001;
}

void refresh_box(WeilerEdge& e) {
    if (e.box_stale != 0) edge_box(e);
}

// Splits E at the crossing's point (unless the point lies at E's end) and
// gives back the piece that starts there; with marks both sides of the point
// name the crossing.
WeilerEdge* split_edge(WeilerRegion& g, WeilerCrossing* x, WeilerEdge* e, bool marks) {
    WeilerEdge* piece = e->next;
    if (!points_close(x->point, e->end)) {
        piece = g.edges.take(1);
        *piece = WeilerEdge{e, e->next, e->type, x->point, e->end, 1, {}, nullptr, e->end_crossing, nullptr};
        e->next->previous = piece;
        e->next = piece;
        e->end = x->point;
        e->box_stale = 1;
    }
    if (marks) {
        e->end_crossing = x;
        piece->start_crossing = x;
    } else {
        piece->start_crossing = nullptr;
    }
    return piece;
}

// The point where R and S cross properly, as a new crossing; null when the
// edges run parallel after all.
WeilerCrossing* crossing_point(WeilerRegion& g, const float* r0, const float* r1, const float* s0,
                               const float* s1, std::int32_t code) {
    const double ex = sub(r1[0], r0[0]), ey = sub(r1[1], r0[1]);
    const double gx = sub(s0[0], s1[0]), gy = sub(s0[1], s1[1]);
    const double den = r(mul(gy, ex) - mul(gx, ey));
    if (den == 0.0) return nullptr;
    const double q = r(1.0 / den);
    const double t = r(mul(sub(s0[1], r0[1]), mul(-gx, q)) + mul(mul(gy, q), sub(s0[0], r0[0])));
    const double x = r(r0[0] + mul(ex, t));
    const double y = r(r0[1] + mul(ey, t));
    double z;
    if (sub(s0[0], s1[0]) != 0.0) {
        z = r(s0[2] + mul(r(sub(s0[0], x) / sub(s0[0], s1[0])), sub(s1[2], s0[2])));
    } else {
        z = r(s0[2] + mul(r(sub(s0[1], y) / sub(s0[1], s1[1])), sub(s1[2], s0[2])));
    }
    WeilerCrossing* c = g.crossings.take(1);
    *c = WeilerCrossing{{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}, {}, code};
    return c;
}

enum class Search { kNoContact, kContacts, kFailed, kUnsupported };

// The crossing search for outlines in general position: proper crossings
// are made and linked; a contact of any other kind (a vertex on an edge,
// collinear edges) is beyond what is built so far.
Search crossing_search(WeilerRegion& g) {
    std::int32_t codes = 0;
    WeilerEdge* r_first = g.contours.table[0]->first;
    WeilerEdge* rc = g.contours.table[1]->first;
    WeilerEdge* re = r_first;
    do {
        WeilerEdge* s_first = g.contours.table[2]->first;
        WeilerEdge* se = s_first;
        WeilerEdge* sc = g.contours.table[3]->first;
        std::int64_t steps = 0;
        do {
            if (++steps >= 16 * static_cast<std::int64_t>(g.edges.count) + 64) {
                qerr::report(256, kSource, 0, "Weiler walk gave up: the ring does not close");
                return Search::kFailed;
            }
            refresh_box(*re);
            refresh_box(*se);
            const bool boxes_apart = se->box[2] < re->box[0] || se->box[0] > re->box[2] ||
                                     re->box[1] > se->box[3] || se->box[1] > re->box[3];
            bool shared = false;
            for (const WeilerCrossing* a :
                 {se->start_crossing, se->end_crossing, sc->start_crossing, sc->end_crossing}) {
                if (a == nullptr) continue;
                for (const WeilerCrossing* b :
                     {re->start_crossing, re->end_crossing, rc->start_crossing, rc->end_crossing}) {
                    shared = shared || a == b;
                }
            }
            if (!boxes_apart && !shared) {
                std::int32_t code = weiler_contact(re->start, re->end, se->start, se->end, &g);
                if (code == 4 || code == 5) {
                    WeilerCrossing* x = crossing_point(g, re->start, re->end, se->start, se->end, code);
                    if (x == nullptr) {
                        code = 0;
                    } else {
                        split_edge(g, x, re, true);
                        split_edge(g, x, rc, true);
                        WeilerEdge* piece = split_edge(g, x, se, true);
                        WeilerEdge* piece_c = split_edge(g, x, sc, true);
                        codes |= code;
                        se = piece;
                        sc = piece_c;
                        se = se->next;
                        sc = sc->next;
                        continue;
                    }
                } else if (code != 0 && code != 2) {
                    return Search::kUnsupported;
                }
                codes |= code;
            }
            se = se->next;
            sc = sc->next;
        } while (se != s_first);
        re = re->next;
        rc = rc->next;
    } while (re != r_first);
    if (codes == 0) return Search::kNoContact;
    // Every edge that starts or ends at a crossing becomes that crossing's link for its ring.
    const int slots[4][2] = {{kRO, kRI}, {kRCO, kRCI}, {kSO, kSI}, {kSCO, kSCI}};
    for (int ring = 0; ring < 4; ++ring) {
        WeilerEdge* first = g.contours.table[static_cast<std::size_t>(ring)]->first;
        WeilerEdge* e = first;
        do {
            if (e->start_crossing != nullptr) e->start_crossing->links[slots[ring][0]] = e;
            if (e->end_crossing != nullptr) e->end_crossing->links[slots[ring][1]] = e;
            e = e->next;
        } while (e != first);
    }
    return Search::kContacts;
}

bool contour_merge(WeilerRegion& g) {
    if (validate_crossings(&g, nullptr) == 0) {
        qerr::report(256, kSource, 3216, "contourMerge:  Failed validation\n");
        return false;
    }
    for (std::int32_t i = 0; i < g.crossings.count; ++i) {
        WeilerCrossing& x = *g.crossings.table[static_cast<std::size_t>(i)];
        WeilerEdge** l = x.links;
        if (x.type == 4) {
            l[kRI]->next = l[kSCI];
            l[kRCI]->next = l[kSCO];
            l[kRO]->previous = l[kSI];
            l[kRCO]->previous = l[kSO];
            l[kSI]->next = l[kRO];
            l[kSCI]->next = l[kRI];
            l[kSO]->previous = l[kRCO];
            l[kSCO]->previous = l[kRCI];
        } else {
            l[kRI]->next = l[kSO];
            l[kRCI]->next = l[kSI];
            l[kRO]->previous = l[kSCO];
            l[kRCO]->previous = l[kSCI];
            l[kSI]->next = l[kRCI];
            l[kSCI]->next = l[kRCO];
            l[kSO]->previous = l[kRI];
            l[kSCO]->previous = l[kRO];
        }
        for (WeilerEdge* start : {l[kSI], l[kSO]}) {
            if (start->contour != nullptr) continue;
            WeilerContour* c = g.contours.take(1);
            *c = WeilerContour{start->type, start, 0};
            start->contour = c;
        }
    }
    return true;
}

// Reverses e behind d: e now follows d, its ends exchanged.
void reverse_behind(WeilerEdge* e, WeilerEdge* d) {
    e->next = e->previous;
    e->previous = d;
    std::swap(e->start, e->end);
}

bool count_contours(WeilerRegion& g) {
    g.no_mixed_contour = true;
    const std::int64_t bound = g.edges.count;
    for (std::int32_t i = 0; i < g.contours.count; ++i) {
        WeilerContour& c = *g.contours.table[static_cast<std::size_t>(i)];
        WeilerEdge* q = c.first;
        if (q == nullptr) continue;
        c.type = q->type;
        if (q->type == 6) std::swap(q->previous, q->next);
        c.count = 1;
        WeilerEdge* start = q->next;
        if (start->next == q) reverse_behind(start, q);
        std::int64_t steps = 0;
        auto walk = [&](WeilerEdge* from, bool until_ring_edge) -> int {
            // 0 back at q, 1 met a ring edge (copy walk), -1 gave up.
            for (WeilerEdge* e = from; e != q;) {
                if (++steps > bound) {
                    qerr::report(256, kSource, 0, "Weiler count gave up: the contour does not close");
                    return -1;
                }
                if (until_ring_edge && (e->type & 3) != 0) {
                    c.type |= e->type;
                    return 1;
                }
                c.count += 1;
                c.type |= e->type;
                if (e->contour != nullptr && e->contour != &c) {
                    e->contour->first = nullptr;
                    e->contour = nullptr;
                }
                WeilerEdge* n = e->next;
                if (n->next == e) reverse_behind(n, e);
                e = n;
            }
            return 0;
        };
        int got = 0;
        if ((q->type & 3) != 0) {
            got = walk(start, false);
        } else {
            got = walk(start, true);
            if (got == 1) {
                c.count = 1;
                std::swap(q->previous, q->next);
                std::swap(q->start, q->end);
                WeilerEdge* again = q->next;
                if (again->next == q) reverse_behind(again, q);
                got = walk(again, false);
            }
        }
        if (got < 0) return false;
        if ((c.type & 3) == 3) g.no_mixed_contour = false;
    }
    return true;
}

void write_contour(WeilerResult& out, std::vector<PolygonEntry>& list, const WeilerContour& c) {
    const std::size_t at = out.vertices.size();
    list.push_back({c.count, static_cast<std::int32_t>(at)});
    const WeilerEdge* f = c.first;
    out.vertices.insert(out.vertices.end(), f->start, f->start + 3);
    for (const WeilerEdge* e = f; e != f->previous;) {
        out.vertices.insert(out.vertices.end(), e->end, e->end + 3);
        e = e->next;
        if (e == f) {
            qerr::report(256, kSource, 0, "Weiler output: contour ended at its first edge");
            break;
        }
    }
    out.vertices.resize(at + static_cast<std::size_t>(c.count) * 3, 0.0f);
}

void output_contours(WeilerRegion& g) {
    WeilerResult& out = *g.result;
    for (std::int32_t i = 0; i < g.contours.count; ++i) {
        const WeilerContour& c = *g.contours.table[static_cast<std::size_t>(i)];
        if (c.first == nullptr) continue;
        if ((g.flags & WEILER_WANT_INSIDE) != 0 && c.type == 3) write_contour(out, out.inside, c);
        if ((g.flags & WEILER_WANT_OUTSIDE) != 0 && (c.type | 4) == 6) write_contour(out, out.outside, c);
        if ((g.flags & WEILER_WANT_CLIP_OUTSIDE) != 0 && (c.type | 4) == 5)
            write_contour(out, out.clip_outside, c);
    }
}

void append_polygon(WeilerResult& out, std::vector<PolygonEntry>& list, const float* v, std::int32_t n) {
    list.push_back({n, static_cast<std::int32_t>(out.vertices.size())});
    out.vertices.insert(out.vertices.end(), v, v + n * 3);
}

// The rightmost vertex: a later one wins with a greater x, or with an x
// within 1e-5 and a greater y.
std::int32_t rightmost(const float* v, std::int32_t n) {
    std::int32_t best = 0;
    for (std::int32_t i = 1; i < n; ++i) {
        const double dx = sub(v[i * 3], v[best * 3]);
        if (dx > 0 || (std::fabs(dx) < 1e-5 && v[i * 3 + 1] > v[best * 3 + 1])) best = i;
    }
    return best;
}

// The subject with the region cut out through a bridge between their
// rightmost vertices.
void keyhole(WeilerRegion& g) {
    WeilerResult& out = *g.result;
    const std::int32_t nr = g.region_count, ns = g.subject_count;
    const float* rv = g.region_vertices.data();
    const float* sv = g.subject;
    out.outside.push_back({nr + ns + 2, static_cast<std::int32_t>(out.vertices.size())});
    std::int32_t q = rightmost(rv, nr);
    const std::int32_t p = rightmost(sv, ns);
    const float* last = rv + (nr - 1) * 3;
    const float* first = rv;
    const double sp = side(sv + p * 3, last, first);
    const double sq = side(rv + q * 3, last, first);
    if ((sp < -kTiny && sq > kTiny) || (sp > kTiny && sq < -kTiny)) q = sv[p * 3] <= first[0] ? 0 : nr - 1;
    auto put = [&](const float* v) { out.vertices.insert(out.vertices.end(), v, v + 3); };
    for (std::int32_t k = 0; k <= ns; ++k) put(sv + ((p + k) % ns) * 3);
    for (std::int32_t k = 0; k <= nr; ++k) put(rv + ((q - k % nr + nr) % nr) * 3);
}

void plane_heights(const WeilerRegion& g) {
    std::vector<float>& out = g.result->vertices;
    const float* A = g.subject;
    const float* B = A + 3;
    const float* C = A + 6;
    if (g.subject_count < 3 || out.empty()) return;
    const double d = r(mul(sub(A[0], B[0]), sub(C[1], B[1])) - mul(sub(A[1], B[1]), sub(C[0], B[0])));
    if (d == 0.0) return;
    const double j0 = r(r(mul(sub(C[0], B[0]), sub(A[2], B[2])) - mul(sub(A[0], B[0]), sub(C[2], B[2]))) / d);
    const double j1 = r(r(mul(sub(A[1], B[1]), sub(C[2], B[2])) - mul(sub(C[1], B[1]), sub(A[2], B[2]))) / d);
    for (std::size_t i = 0; i + 2 < out.size(); i += 3) {
        out[i + 2] =
            static_cast<float>(r(r(A[2] + mul(j1, sub(A[0], out[i]))) + mul(j0, sub(A[1], out[i + 1]))));
    }
}

std::int32_t finish(WeilerRegion& g, std::int32_t code, bool heights) {
    if (g.translated) {
        shift(g.subject, g.subject_count, g.translation, 1.0f);
        if (code != WEILER_ERROR) {
            shift(g.result->vertices.data(), static_cast<std::int32_t>(g.result->vertices.size() / 3),
                  g.translation, 1.0f);
        }
    }
    if (code != WEILER_ERROR && heights) plane_heights(g);
    exchange(g.subject, g.subject_count, g.axis);
    if (code == WEILER_ERROR) weiler_result_clear(g.result);
    g.subject = nullptr;
    g.subject_count = 0;
    g.result = nullptr;
    return code;
}

}  // namespace

WeilerRegion* weiler_region_create(float* v, std::int32_t* count, std::int32_t axis) {
    auto* g = new WeilerRegion;
    g->axis = axis;
    if (v == nullptr || count == nullptr || *count <= 0) {
        qerr::report(512, kSource, 515, "Bad clip region passed to Weiler");
        return g;
    }
    std::int32_t n = *count;
    // Differs from the old game: repeated vertices are compared in the clipping plane, not in x
    // and y whatever the axis, so a region standing upright keeps its corners.
    const int u = axis == 1 ? 2 : 0;
    const int w = axis == 2 ? 2 : 1;
    for (std::int32_t i = 0; i < n;) {
        const float* a = v + i * 3;
        const float* b = v + ((i + 1) % n) * 3;
        if (n > 1 && std::fabs(a[u] - b[u]) <= 0.01f && std::fabs(a[w] - b[w]) <= 0.01f) {
            if (i == n - 1) {
                --n;
                break;
            }
            std::memmove(v + i * 3, v + (i + 1) * 3, sizeof(float) * 3 * static_cast<std::size_t>(n - i - 1));
            --n;
        } else {
            ++i;
        }
    }
    *count = n;
    g->region_vertices.assign(v, v + n * 3);
    g->region_count = n;
    exchange(g->region_vertices.data(), n, axis);
    const float* f = g->region_vertices.data();
    if (n > 0 && (std::fabs(f[0]) >= 65536.0f || std::fabs(f[1]) >= 65536.0f)) {
        g->translation[0] = f[0];
        g->translation[1] = f[1];
        g->translated = true;
        shift(g->region_vertices.data(), n, g->translation, -1.0f);
    }
    return g;
}

int weiler_region_replace(WeilerRegion** slot, float* vertices, std::int32_t* count) {
    if (vertices == nullptr || count == nullptr || *count == 0) return 0;
    WeilerRegion* fresh = weiler_region_create(vertices, count, (*slot)->axis);
    weiler_region_free(*slot);
    *slot = fresh;
    return 1;
}

void weiler_region_free(WeilerRegion* region) {
    delete region;
}

void weiler_result_clear(WeilerResult* result) {
    result->inside.clear();
    result->outside.clear();
    result->clip_outside.clear();
    result->vertices.clear();
}

std::int32_t weiler_contact(const float* r0, const float* r1, const float* s0, const float* s1,
                            const WeilerRegion* region) {
    const double c0 = side(r0, s0, s1), a0 = side(r1, s0, s1);
    if ((c0 < -kTiny && a0 < -kTiny) || (c0 > kTiny && a0 > kTiny)) return 0;
    const double d0 = side(s0, r0, r1), b0 = side(s1, r0, r1);
    if ((d0 < -kTiny && b0 < -kTiny) || (d0 > kTiny && b0 > kTiny)) return 0;
    float sc = static_cast<float>(c0), sa = static_cast<float>(a0), sd = static_cast<float>(d0),
          sb = static_cast<float>(b0);
    const int zeros = (sc == 0) + (sa == 0) + (sd == 0) + (sb == 0);
    if (zeros == 2 && region != nullptr) {
        // The edges meet at a vertex: a point of S beside it tells whether S
        // runs into the region there.
        const float k = sd == 0 ? -1e-5f : -0.99999f;
        const float probe[2] = {s0[0] - k * (s1[0] - s0[0]), s0[1] - k * (s1[1] - s0[1])};
        const float toward = sd != 0 ? sd : sb;
        const int where = point_in_polygon(probe, region->region_count, region->region_vertices.data());
        if ((toward > 0 && where > 0) || (toward <= 0 && where < 0)) {
            sa = -sa;
            sc = -sc;
            if (sd != 0) {
                sd = -sd;
            } else {
                sb = -sb;
            }
        }
    }
    static constexpr std::int32_t kTable[9][9] = {
        {0, 0, 0, 0, 2, 0, 0, 0, 0},   {0, 2, 2, 14, 2, 2, 8, 23, 2}, {0, 2, 2, 13, 2, 2, 5, 22, 0},
        {0, 18, 6, 2, 2, 15, 2, 2, 0}, {0, 2, 2, 2, 3, 2, 2, 2, 0},   {0, 2, 2, 12, 2, 2, 7, 21, 0},
        {0, 19, 4, 2, 2, 16, 2, 2, 0}, {2, 20, 9, 2, 2, 17, 2, 2, 0}, {0, 0, 0, 0, 2, 0, 0, 0, 0},
    };
    auto digit = [](float v) { return v < 0 ? 0 : v == 0 ? 1 : 2; };
    return kTable[digit(sc) * 3 + digit(sa)][digit(sd) * 3 + digit(sb)];
}

std::int32_t weiler_clip(WeilerRegion* g, std::int32_t flags, float* subject, std::int32_t count,
                         WeilerResult* result) {
    if (g == nullptr || result == nullptr || subject == nullptr || count <= 0 || g->region_count <= 0) {
        std::fprintf(stderr, "%s %d: Bad parameter(s) passed to Weiler Clip.\n", kSource, 662);
        return WEILER_ERROR;
    }
    g->flags = flags;
    g->subject = subject;
    g->subject_count = count;
    exchange(subject, count, g->axis);
    if (g->translated) shift(subject, count, g->translation, -1.0f);
    g->result = result;
    weiler_result_clear(result);

    const Class c = classify(*g);
    if (c == Class::kApart) return finish(*g, WEILER_NO_OVERLAP, false);
    if (c == Class::kSame) {
        if ((flags & WEILER_WANT_INSIDE) != 0) append_polygon(*result, result->inside, subject, count);
        return finish(*g, WEILER_SUBJ_IN_CLIP, false);
    }
    build_rings(*g);
    // Outlines that meet other than by proper crossings (a vertex on an edge,
    // collinear edges) need the rest of the crossing stage, which is not built
    // yet: such a clip fails.
    if (!collinear_free(*g)) return finish(*g, WEILER_ERROR, false);
    const Search found = crossing_search(*g);
    if (found == Search::kFailed || found == Search::kUnsupported) return finish(*g, WEILER_ERROR, false);
    if (found == Search::kContacts) {
        if (!contour_merge(*g) || !count_contours(*g)) return finish(*g, WEILER_ERROR, false);
        if (c == Class::kRegionInside || !g->no_mixed_contour) {
            output_contours(*g);
            return finish(*g, WEILER_CROSSED, true);
        }
        result->outside.clear();
        result->inside.clear();
    }
    switch (c) {
        case Class::kSubjectInside:
            if ((flags & WEILER_WANT_INSIDE) != 0) append_polygon(*result, result->inside, subject, count);
            return finish(*g, WEILER_SUBJ_IN_CLIP, true);
        case Class::kRegionInside:
            if ((flags & WEILER_WANT_OUTSIDE) != 0) keyhole(*g);
            if ((flags & WEILER_WANT_INSIDE) != 0) {
                append_polygon(*result, result->inside, g->region_vertices.data(), g->region_count);
            }
            return finish(*g, WEILER_CLIP_IN_SUBJ, true);
        default:
            return finish(*g, WEILER_NO_OVERLAP, false);
    }
}

int validate_crossings(WeilerRegion* g, std::int32_t* bad) {
    for (std::int32_t i = 0; i < g->crossings.count; ++i) {
        const WeilerCrossing& x = *g->crossings.table[static_cast<std::size_t>(i)];
        bool valid = true;
        // Only proper crossings are made so far; they need all eight links.
        for (const WeilerEdge* link : x.links) valid = valid && link != nullptr;
        if (!valid) {
            char text[64];
            std::snprintf(text, sizeof text, "validateXing failed (xing %d) (type = %d)", i, x.type);
            qerr::report(256, kSource, 6014, text);
            if (bad != nullptr) *bad = i;
            return 0;
        }
    }
    return 1;
}

}  // namespace qgeo
