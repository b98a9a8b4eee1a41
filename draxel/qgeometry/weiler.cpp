/*
 * Clips a subject polygon against a region polygon by cutting both outlines where they meet and
 * relinking the pieces into new contours. weiler_region_create prepares the region; weiler_clip
 * then classifies the pair, builds two rings per polygon, folds shared stretches together,
 * searches for crossings, relinks at them, counts the contours and writes those the flags ask for.
 * That order is fixed: the collinear pass reads the fresh side tables, and relinking needs the
 * links the search fills in at its end. Edges hold pointers into the vertex arrays and crossing
 * records, so these must not move during a clip.
 */
#include "draxel/qgeometry/weiler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "draxel/qerror/qerr.h"
#include "draxel/switches/switches.h"

namespace qgeo {

namespace {

constexpr char kSource[] = "qGeometry\\qgeo_weiler";
// Half the smallest positive float (2^-149). A side value within it narrows to zero, so the early
// exits of weiler_contact agree with the signs it reads after narrowing.
const double kTiny = std::ldexp(1.0, -150);

// The exact-float rule: with the switch off every intermediate is a float.
double r(double v) {
    // The operands are floats widened to double, so narrowing after each single step gives the
    // result float arithmetic would give.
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
    // With a = (0, 0), b = (0, 1) and p = (1, 0) this is 1 * 1 - 0 * 0 = 1: p lies right of the
    // upward edge. The value is twice the area of the triangle a, b, p, not a distance.
    return r(mul(sub(b[1], a[1]), sub(p[0], a[0])) - mul(sub(b[0], a[0]), sub(p[1], a[1])));
}

// Brings the clipping plane into x and y: axis 1 exchanges x with z, axis 2 exchanges y with z,
// and other values change nothing. The exchange is its own inverse, which is why finish calls it
// again to restore the subject.
void exchange(float* v, std::int32_t count, std::int32_t axis) {
    if (axis != 1 && axis != 2) return;
    const int other = axis == 1 ? 0 : 1;
    for (std::int32_t i = 0; i < count; ++i) std::swap(v[i * 3 + other], v[i * 3 + 2]);
}

// Moves x and y by plus or minus the offset; heights stay as they are. The offset is in exchanged
// axes, so the vertices must have gone through exchange first.
void shift(float* v, std::int32_t count, const float* by, float sign) {
    for (std::int32_t i = 0; i < count; ++i) {
        v[i * 3] = static_cast<float>(v[i * 3] + sign * by[0]);
        v[i * 3 + 1] = static_cast<float>(v[i * 3 + 1] + sign * by[1]);
    }
}

struct Box {
    float min_x, min_y, max_x, max_y;
};

// Reads the first vertex unconditionally, so count must be at least 1; weiler_clip turns away
// smaller counts before this runs.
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

// A first guess from boxes and vertices. Except for kApart and kSame, weiler_clip still searches
// for crossings and falls back on this answer when the search gives no mixed contour.
enum class Class { kApart, kSame, kRegionInside, kSubjectInside, kGeneral };

Class classify(const WeilerRegion& g) {
    const float* s = g.subject;
    const float* rv = g.region_vertices.data();
    const Box S = box_of(s, g.subject_count);
    const Box R = box_of(rv, g.region_count);
    // The comparisons are strict, so boxes that merely touch count as apart: a subject ending at x
    // = 10 and a region starting at x = 10 do not overlap. The negated form also sends a NaN
    // coordinate to kApart.
    if (!(S.min_x < R.max_x && R.min_x < S.max_x && S.min_y < R.max_y && R.min_y < S.max_y))
        return Class::kApart;
    // Each path in this block returns, so two equal boxes are judged here and do not reach the
    // subject-inside test below.
    if (R.min_x >= S.min_x && R.min_y >= S.min_y && R.max_x <= S.max_x && R.max_y <= S.max_y) {
        if (g.subject_count == g.region_count) {
            bool same = true;
            // Looks for a region vertex within 0.001 of each subject vertex, in whatever order.
            // Neither the starting vertex nor the winding has to agree.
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
        // A region vertex on the subject's outline (0) still counts as inside; one vertex strictly
        // outside settles for kGeneral. Vertices alone do not prove that the edges stay inside a
        // concave subject, so the crossing search has the last word.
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

// The order is min x, min y, max x, max y, as the box test in weiler_intersect reads it. Clearing
// the stale flag keeps refresh_box from repeating the work.
void edge_box(WeilerEdge& e) {
    e.box[0] = std::min(e.start[0], e.end[0]);
    e.box[1] = std::min(e.start[1], e.end[1]);
    e.box[2] = std::max(e.start[0], e.end[0]);
    e.box[3] = std::max(e.start[1], e.end[1]);
    e.box_stale = 0;
}

// One ring of n edges over the vertices, with its contour head.
void build_ring(WeilerRegion& g, float* v, std::int32_t n, std::int32_t type) {
    // Takes the n records in one call because they are indexed as a block here. Neighbours wrap by
    // modulo, so a ring of one edge is its own next and previous.
    WeilerEdge* ring = g.edges.take(n);
    for (std::int32_t i = 0; i < n; ++i) {
        WeilerEdge& e = ring[i];
        e.previous = &ring[(i + n - 1) % n];
        e.next = &ring[(i + 1) % n];
        e.type = type;
        // The end of one edge and the start of the next are the same pointer. weiler_turn and
        // weiler_corner compare these pointers to learn whether two edges are still joined.
        e.start = v + i * 3;
        e.end = v + ((i + 1) % n) * 3;
        e.start_crossing = e.end_crossing = nullptr;
        e.contour = nullptr;
        edge_box(e);
    }
    // The contour and its first edge point at each other. unlink and count_contours rely on this
    // pair when a first edge leaves its ring or is absorbed by another contour.
    WeilerContour* head = g.contours.take(1);
    *head = WeilerContour{type, &ring[0], 0};
    ring[0].contour = head;
}

void build_rings(WeilerRegion& g) {
    // Resetting the counts lets the pools hand out their records afresh for this clip.
    g.edges.count = 0;
    g.contours.count = 0;
    g.crossings.count = 0;
    float* rv = g.region_vertices.data();
    // The order of these four calls is a contract: contour 0 is the region, 1 its copy, 2 the
    // subject, 3 its copy, and edge_at indexes follow the same sequence. Type bit 1 stands for the
    // region, 2 for the subject and 4 for a copy; output_contours sorts by these bits.
    build_ring(g, rv, g.region_count, 1);
    build_ring(g, rv, g.region_count, 4);
    build_ring(g, g.subject, g.subject_count, 2);
    build_ring(g, g.subject, g.subject_count, 4);
    const std::int32_t nr = g.region_count, ns = g.subject_count;
    const float* sv = g.subject;
    // Row i holds the region's vertices against subject edge i. The extra column repeats vertex 0,
    // so entries j and j + 1 are the two ends of region edge j without wrapping: with nr = 4,
    // region edge 3 in row 2 reads entries 13 and 14, and 14 is vertex 0 again.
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

// weiler_split_edge only flags a shortened edge, and its box is worked out again when the search
// next looks at it.
void refresh_box(WeilerEdge& e) {
    if (e.box_stale != 0) edge_box(e);
}

// Positions below 2 * (nr + ns) are the edges build_rings made; pieces added later come after
// them, so these positions stay valid throughout the collinear pass.
WeilerEdge* edge_at(const WeilerRegion& g, std::int32_t k) {
    return g.edges.table[static_cast<std::size_t>(k)];
}

// ---- Collinear pre-pass -------------------------------------------------

// e and its twin both end (or start) at p.
void take_end(WeilerEdge* e, WeilerEdge* twin, float* p) {
    // Ring and copy share the new point, which keeps them in step. The next edge's start is not
    // touched, so a ring may be left with a gap that an edge of the other polygon covers.
    e->end = p;
    twin->end = p;
    edge_box(*e);
    edge_box(*twin);
}
void take_start(WeilerEdge* e, WeilerEdge* twin, float* p) {
    e->start = p;
    twin->start = p;
    edge_box(*e);
    edge_box(*twin);
}

// A new record after e in its ring, from p to e's end, with e's type bits
// and end crossing.
WeilerEdge* add_after(WeilerRegion& g, WeilerEdge* e, float* p) {
    // The piece copies e's current end, so callers must add it before they shorten e with
    // take_end; the other way round it would end where it starts.
    WeilerEdge* n = g.edges.take(1);
    *n = WeilerEdge{e, e->next, e->type, p, e->end, 0, {}, nullptr, e->end_crossing, nullptr};
    e->next->previous = n;
    e->next = n;
    edge_box(*n);
    return n;
}
void add_after_twins(WeilerRegion& g, WeilerEdge* e, WeilerEdge* twin, float* p) {
    add_after(g, e, p);
    add_after(g, twin, p);
}

// `to` takes `from`'s bits; crossed, each takes the other twin's.
void take_bits(WeilerEdge* to, WeilerEdge* to_twin, const WeilerEdge* from, const WeilerEdge* from_twin,
               bool crossed) {
    // With R of type 1, Rc 4, S 2 and Sc 4, S taking R's bits uncrossed gives S = 3 and Sc = 4.
    // Crossed, for edges running in opposite directions, it gives S = 6 and Sc = 5.
    to->type |= crossed ? from_twin->type : from->type;
    to_twin->type |= crossed ? from->type : from_twin->type;
}

// Takes e out of its ring (head `head` of the contour pool moves on when e
// was its first edge). A ring of one edge, or an edge already out, stays.
void unlink(WeilerRegion& g, WeilerEdge* e, std::size_t head) {
    // An edge taken out keeps its own links, so the neighbour test recognises it on a second call.
    // The last edge stays because the contour head needs an edge to point at.
    if (e->next == e || e->previous->next != e || e->next->previous != e) return;
    e->previous->next = e->next;
    e->next->previous = e->previous;
    WeilerContour* c = g.contours.table[head];
    if (c->first == e) {
        c->first = e->next;
        e->next->contour = c;
        e->contour = nullptr;
    }
}

int direction(float from, float to) {
    return to > from ? 1 : to < from ? -1 : 0;
}

// 8 r0 within S, 4 r1 within S, 2 s0 within R, 1 s1 within R.
int overlap_code(const WeilerEdge* R, const WeilerEdge* S) {
    // For R from 0 to 10 and S from 4 to 12 along x, r1 lies in S (4) and s0 lies in R (2), so the
    // code is 6. The spans are closed, so edges that just share an end point also give a nonzero
    // code.
    return (weiler_within_span(R->start, S->start, S->end) ? 8 : 0) +
           (weiler_within_span(R->end, S->start, S->end) ? 4 : 0) +
           (weiler_within_span(S->start, R->start, R->end) ? 2 : 0) +
           (weiler_within_span(S->end, R->start, R->end) ? 1 : 0);
}

// ---- Crossing search ------------------------------------------------------

// Single-precision side value for the turn and corner tests.
float sdf(const float* p, const float* a, const float* b) {
    // Same sign convention as side, positive to the right, but in plain float steps whatever the
    // exact-float switch says.
    const float u = (b[1] - a[1]) * (p[0] - a[0]);
    const float v = (b[0] - a[0]) * (p[1] - a[1]);
    return u - v;
}
float sdf(const float* p, const WeilerEdge* e) {
    return sdf(p, e->start, e->end);
}

constexpr std::uint32_t bit(int slot) {
    return 1u << slot;
}
constexpr std::uint32_t kAllEight = 0xFFu;

enum class At { kStart, kEnd };

// The pair under test with where the contact lies on each of R and S.
struct Pair {
    // Rc and Sc are the copies' edges standing at the same place as R and S. The two At values are
    // filled in by handle_contact and decide which neighbours mark writes to.
    WeilerEdge* R;
    WeilerEdge* Rc;
    WeilerEdge* S;
    WeilerEdge* Sc;
    At region_at;
    At subject_at;
};

// Each named slot's edge (the edge of that ring ending or starting at the
// point) takes the crossing as its end or start crossing.
void mark(const Pair& p, std::uint32_t slots, WeilerCrossing* x) {
    // Reads the slot number as bits: below 4 is the region, odd is a copy, and bit value 2 means
    // the edge leaving the point rather than the one arriving.
    for (int slot = 0; slot < 8; ++slot) {
        if ((slots & bit(slot)) == 0) continue;
        const bool region = slot < 4;
        const bool copy = (slot & 1) != 0;
        const bool in = (slot & 2) == 0;  // RI RCI SI SCI
        WeilerEdge* e = region ? (copy ? p.Rc : p.R) : (copy ? p.Sc : p.S);
        const At at = region ? p.region_at : p.subject_at;
        // When the contact lies at e's start, the arriving edge is e->previous and the leaving
        // edge is e itself. At e's end they are e and e->next.
        if (at == At::kStart) {
            if (in) {
                e->previous->end_crossing = x;
            } else {
                e->start_crossing = x;
            }
        } else {
            if (in) {
                e->end_crossing = x;
            } else {
                e->next->start_crossing = x;
            }
        }
    }
}

// An outcome of a turn or corner test: the crossing type and its marks.
struct Outcome {
    // Zero marks mean that the contact is dropped; handle_contact then gives the record back.
    std::int32_t type;
    std::uint32_t marks;
};

constexpr std::uint32_t kRIb = bit(kRI), kRCIb = bit(kRCI), kROb = bit(kRO), kRCOb = bit(kRCO),
                        kSIb = bit(kSI), kSCIb = bit(kSCI), kSOb = bit(kSO), kSCOb = bit(kSCO);

// Codes 6 to 9 and 13, 16, 19, 22: a vertex on the other edge's interior,
// decided by the turn of the vertex's outline.
Outcome by_turn(std::int32_t t, Outcome not_joined, std::int32_t touch_type, std::uint32_t turn1,
                std::uint32_t turn2, std::int32_t through) {
    // Turns 1 and 2 are touches, with the outline staying on one side, and mark one ring of the
    // vertex's polygon. Turn 7 goes through and marks all eight edges. Turn 0 means that the two
    // edges no longer share a point, so just the slots named by the caller are marked.
    switch (t) {
        case 1:
            return {touch_type, turn1};
        case 2:
            return {touch_type, turn2};
        case 7:
            return {through, kAllEight};
        default:
            return not_joined;
    }
}

// Codes 12, 14, 18, 20, 21 (the subject's outline kept on one side: type 24).
Outcome corner_24(std::int32_t c, std::int32_t code, std::uint32_t not_joined) {
    // Corners 3 and 4 are touches from inside the region, joined through the subject's copy or the
    // subject itself. 8 and 9 pass through and become full crossings. Corners 5 and 6 reach the
    // default, whose empty marks drop the contact.
    switch (c) {
        case 0:
            return {code, not_joined};
        case 3:
            return {24, kSCIb | kSCOb | kRIb | kROb};
        case 4:
            return {24, kSIb | kSOb | kRIb | kROb};
        case 8:
            return {5, kAllEight};
        case 9:
            return {4, kAllEight};
        default:
            return {code, 0};
    }
}

// One contact of the search, made into a crossing with its type and marks.
void handle_contact(WeilerRegion& g, std::int32_t code, WeilerCrossing* x, Pair p) {
    WeilerEdge* R = p.R;
    WeilerEdge* Rc = p.Rc;
    WeilerEdge* S = p.S;
    WeilerEdge* Sc = p.Sc;
    Outcome out{code, 0};
    switch (code) {
        // The edges lie on one line, and weiler_crossing_point makes no record for that, so x is
        // still null. The four partial overlaps include edges meeting end to end: R from 0 to 10
        // and S from 10 to 20 give 6 with the point at R's end. Other overlap codes leave no
        // crossing.
        case 3: {
            const int o = overlap_code(R, S);
            const float* point = nullptr;
            if (o == 5) {
                point = R->end;
                p.region_at = At::kEnd;
                p.subject_at = At::kEnd;
                // The collinear pass may have opened a gap after S. Whether S still meets its next
                // edge by position picks the pair of rings to join here.
                const bool attach = S->next != S && weiler_points_close(S->end, S->next->start);
                out = attach ? Outcome{20, kSCIb | kRIb} : Outcome{23, kSIb | kRCIb};
            } else if (o == 6) {
                point = R->end;
                p.region_at = At::kEnd;
                p.subject_at = At::kStart;
                out = {17, kSCOb | kRCIb};
            } else if (o == 9) {
                point = S->end;
                p.region_at = At::kStart;
                p.subject_at = At::kEnd;
                out = {21, kSCIb | kRCOb};
            } else if (o == 10) {
                point = R->start;
                p.region_at = At::kStart;
                p.subject_at = At::kStart;
                const bool attach = S->previous != S && weiler_points_close(S->start, S->previous->end);
                out = attach ? Outcome{12, kSCOb | kROb} : Outcome{15, kSOb | kRCOb};
            } else {
                return;
            }
            x = g.crossings.take(1);
            *x = WeilerCrossing{{point[0], point[1], point[2]}, {}, out.type};
            break;
        }
        case 4:
        case 5:
            // A crossing in the interior of both edges cuts both rings and both copies. Afterwards
            // the old edges end at the point and the new pieces start there, hence kEnd for both.
            weiler_split_edge(&g, x, R, true);
            weiler_split_edge(&g, x, Rc, true);
            weiler_split_edge(&g, x, S, true);
            weiler_split_edge(&g, x, Sc, true);
            p.region_at = p.subject_at = At::kEnd;
            out = {code, kAllEight};
            break;
        case 6:
        case 7:
        case 8:
        case 9: {
            // A region vertex lies on S: its start for 6 and 7, its end for 8 and 9. Both subject
            // rings are cut, but only one cut carries marks, and touch types 10 and 11 later ask
            // for the links of exactly that ring.
            const bool on_s = code == 6 || code == 8;  // else the split with marks is S's copy
            weiler_split_edge(&g, x, S, on_s);
            weiler_split_edge(&g, x, Sc, !on_s);
            p.region_at = code <= 7 ? At::kStart : At::kEnd;
            p.subject_at = At::kEnd;
            // e1 arrives at the region's vertex and e2 leaves it. The subject was cut first, so
            // the edge given to weiler_turn now ends at that vertex.
            WeilerEdge* e1 = code <= 7 ? R->previous : R;
            WeilerEdge* e2 = code <= 7 ? R : R->next;
            const std::int32_t t = weiler_turn(e1, e2, on_s ? S : Sc);
            const std::int32_t touch = on_s ? 10 : 11;
            const std::int32_t through = (code == 6 || code == 9) ? 4 : 5;
            const std::uint32_t alone = code <= 7 ? (kROb | kRCOb) : (kRIb | kRCIb);
            out = by_turn(t, {code, alone}, touch, kRIb | kROb, kRCIb | kRCOb, through);
            // With bits 1 and 2 set on both region edges, count_contours finds the contour through
            // them mixed, so the clip is not dismissed as having no overlap.
            if (out.type == 10) {
                e1->type |= 3;
                e2->type |= 3;
            }
            break;
        }
        case 13:
        case 16:
        case 19:
        case 22: {
            // The mirror of the case above: a subject vertex lies on R, so R and its copy are cut
            // and the subject's two edges are tested for their turn. Codes 13 and 16 mean S's
            // start, 19 and 22 its end.
            const bool on_r = code == 13 || code == 19;  // else the split with marks is R's copy
            weiler_split_edge(&g, x, R, on_r);
            weiler_split_edge(&g, x, Rc, !on_r);
            p.region_at = At::kEnd;
            p.subject_at = code <= 16 ? At::kStart : At::kEnd;
            WeilerEdge* e1 = code <= 16 ? S->previous : S;
            WeilerEdge* e2 = code <= 16 ? S : S->next;
            const std::int32_t t = weiler_turn(e1, e2, code == 19 ? R : Rc);
            const std::int32_t touch = on_r ? 24 : 25;
            const std::int32_t through = (code == 16 || code == 19) ? 4 : 5;
            const std::uint32_t alone = code <= 16 ? (kSOb | kSCOb) : (kSIb | kSCIb);
            out = by_turn(t, {code, alone}, touch, kSIb | kSOb, kSCIb | kSCOb, through);
            break;
        }
        // Codes 12, 14, 18, 20 and 21 are vertex on vertex, so nothing is cut. Each case hands
        // weiler_corner the arriving and leaving edges at the shared point, first the subject's,
        // then the region's.
        case 12:
            p.region_at = p.subject_at = At::kStart;
            out = corner_24(weiler_corner(S->previous, S, R->previous, R), code, kROb | kSCOb);
            break;
        case 14:
            p.region_at = At::kEnd;
            p.subject_at = At::kStart;
            out = corner_24(weiler_corner(S->previous, S, Rc, Rc->next), code, kRIb | kSOb);
            break;
        case 18:
            p.region_at = At::kStart;
            p.subject_at = At::kEnd;
            out = corner_24(weiler_corner(S, S->next, Rc->previous, Rc), code, kROb | kSIb);
            break;
        case 20:
            p.region_at = p.subject_at = At::kEnd;
            out = corner_24(weiler_corner(S, S->next, Rc, Rc->next), code, kRIb | kSCIb);
            break;
        case 21:
            p.region_at = At::kStart;
            p.subject_at = At::kEnd;
            out = corner_24(weiler_corner(S, S->next, Rc->previous, Rc), code, kRCOb | kSCIb);
            break;
        // Code 15 meets at both starts, 23 at both ends; the edges are picked accordingly. Corners
        // 3 and 4 reach the default here and drop the contact.
        case 15:
        case 23: {
            // The subject's outline kept on one side (type 25), or the region's (type 10).
            const bool at_start = code == 15;
            p.region_at = at_start ? At::kStart : At::kEnd;
            p.subject_at = at_start ? At::kStart : At::kEnd;
            const std::int32_t c = at_start ? weiler_corner(S->previous, S, Rc->previous, Rc)
                                            : weiler_corner(S, S->next, Rc, Rc->next);
            const std::uint32_t alone = at_start ? (kRCOb | kSOb) : (kRCIb | kSIb);
            switch (c) {
                case 0:
                    out = {code, alone};
                    break;
                case 5:
                    out = {25, kSCIb | kSCOb | kRCIb | kRCOb};
                    break;
                case 6:
                    out = {10, kSIb | kSOb | kRCIb | kRCOb};
                    // Both region edges at the vertex take the subject bit, so a contour running
                    // along them counts as mixed.
                    R->type |= 2;
                    (at_start ? R->previous : R->next)->type |= 2;
                    break;
                case 8:
                    out = {5, kAllEight};
                    break;
                case 9:
                    out = {4, kAllEight};
                    break;
                default:
                    out = {code, 0};
                    break;
            }
            break;
        }
        case 17: {
            p.region_at = At::kEnd;
            p.subject_at = At::kStart;
            const std::int32_t c = weiler_corner(S->previous, S, Rc, Rc->next);
            switch (c) {
                case 0:
                    out = {17, kRCIb | kSCOb};
                    break;
                case 5:
                case 6:
                    out = {25, kRCIb | kRCOb | kSCIb | kSCOb};
                    break;
                case 8:
                    out = {5, kAllEight};
                    break;
                case 9:
                    out = {4, kAllEight};
                    break;
                default:
                    out = {17, 0};
                    break;
            }
            break;
        }
        default:
            return;
    }
    // Lowering the count works because x is the record taken last. Empty marks arise only in the
    // corner cases, which cut nothing, so no edge refers to the record that is given back.
    if (out.marks == 0) {
        // Differs from the old game: a vertex contact left without marks is a touch, not a failing crossing.
        // Its record goes back to the pool; two outlines that share only a
        // vertex then give no overlap whichever pair of edges meets there first.
        g.crossings.count -= 1;
        return;
    }
    // The type replaces the raw contact code; required_links and relink go by this final type.
    x->type = out.type;
    mark(p, out.marks, x);
}

// Every edge that starts or ends at a crossing becomes that crossing's link
// for its ring.
void fill_links(WeilerRegion& g) {
    // The rows follow the contour order of build_rings, each with the leaving slot first and the
    // arriving slot second. This waits until the search is over because a later cut can hand an
    // edge's end crossing on to a new piece, and the link must name the edge that touches the
    // point now.
    const int slots[4][2] = {{kRO, kRI}, {kRCO, kRCI}, {kSO, kSI}, {kSCO, kSCI}};
    // A ring cannot hold more edges than the pool has handed out, so this bound ends the walk even
    // if the ring does not close.
    const std::int64_t bound = static_cast<std::int64_t>(g.edges.count) + 1;
    for (std::size_t ring = 0; ring < 4; ++ring) {
        WeilerEdge* first = g.contours.table[ring]->first;
        WeilerEdge* e = first;
        std::int64_t steps = 0;
        do {
            if (e->start_crossing != nullptr) e->start_crossing->links[slots[ring][0]] = e;
            if (e->end_crossing != nullptr) e->end_crossing->links[slots[ring][1]] = e;
            e = e->next;
        } while (e != first && ++steps < bound);
    }
}

// The links a crossing of the type needs.
std::uint32_t required_links(const WeilerCrossing& x) {
    const bool rci = x.links[kRCI] != nullptr, sci = x.links[kSCI] != nullptr;
    // Interior crossings need all eight edges and vertex contacts two. Types 10, 11, 24 and 25 can
    // come from either of two rings, and the copy's arriving link tells which one was marked.
    switch (x.type) {
        case 4:
        case 5:
            return kAllEight;
        case 6:
            return kRCOb | kSIb | kSOb;
        case 7:
            return kROb | kRCOb | kSCIb | kSCOb;
        case 8:
            return kRIb | kRCIb | kSIb | kSOb;
        case 9:
            return kRIb | kRCIb | kSCIb | kSCOb;
        case 10:
            return rci ? (kRCOb | kSIb | kSOb) : (kRIb | kROb | kSIb | kSOb);
        case 11:
            return rci ? (kRCOb | kSCIb | kSCOb) : (kRIb | kROb | kSCIb | kSCOb);
        case 12:
            return kROb | kSCOb;
        case 13:
            return kRIb | kROb | kSOb | kSCOb;
        case 14:
            return kRIb | kSOb;
        case 15:
            return kRCOb | kSOb;
        case 16:
            return kRCIb | kRCOb | kSOb | kSCOb;
        case 17:
            return kRCIb | kSCOb;
        case 18:
            return kROb | kSIb;
        case 19:
            return kRIb | kROb | kSIb | kSCIb;
        case 20:
            return kRIb | kSCIb;
        case 21:
            return kRCOb | kSCIb;
        case 22:
            return kRCIb | kRCOb | kSIb | kSCIb;
        case 23:
            return kRCIb | kSIb;
        case 24:
            return sci ? (kRIb | kROb) : (kRIb | kROb | kSIb | kSOb);
        case 25:
            return sci ? (kRCIb | kRCOb) : (kRCIb | kRCOb | kSIb | kSOb);
        default:
            return 0;  // 3 and types outside 3 to 25
    }
}

// Relinks the rings at one crossing; gives back its start slots (-1 for
// none) and the line of its failure message.
void relink(WeilerCrossing& x, int starts[2], int* line) {
    WeilerEdge** l = x.links;
    // N sets an edge's next and P its previous, and a slot without an edge is passed over. The
    // target may itself be empty, which leaves a null link that count_contours later detects.
    auto N = [l](int a, int b) {
        if (l[a] != nullptr) l[a]->next = l[b];
    };
    auto P = [l](int a, int b) {
        if (l[a] != nullptr) l[a]->previous = l[b];
    };
    auto set = [&](int a, int b, int at) {
        starts[0] = a;
        starts[1] = b;
        *line = at;
    };
    const bool rci = l[kRCI] != nullptr, sci = l[kSCI] != nullptr;
    // The start slots name edges from which weiler_contour_merge opens a contour if they have none
    // yet.
    starts[0] = starts[1] = -1;
    *line = 0;
    switch (x.type) {
        // Joins four pairs: RI with SCI, RCI with SCO, RO with SI and RCO with SO. SI to RO runs
        // forward, so one gets a next and the other a previous. RI and SCI both arrive, so each
        // becomes the other's next; reverse_behind later turns round whichever is met second.
        case 4:
            N(kRI, kSCI), N(kRCI, kSCO), P(kRO, kSI), P(kRCO, kSO);
            N(kSI, kRO), N(kSCI, kRI), P(kSO, kRCO), P(kSCO, kRCI);
            set(kSI, kSO, 3259);
            break;
        // The same scheme as type 4 with the subject and its copy exchanged, for a subject outline
        // passing through the other way.
        case 5:
            N(kRI, kSO), N(kRCI, kSI), P(kRO, kSCO), P(kRCO, kSCI);
            N(kSI, kRCI), N(kSCI, kRCO), P(kSO, kRI), P(kSCO, kRO);
            set(kSI, kSO, 3286);
            break;
        case 6:
            P(kRO, kSI), P(kRCO, kSO), N(kSI, kRO), P(kSO, kRCO);
            set(kSI, kSO, 3614);
            break;
        case 7:
            P(kRO, kSCO), P(kRCO, kSCI), N(kSCI, kRCO), P(kSCO, kRO);
            set(kSCI, kSO, 3635);
            break;
        case 8:
            N(kRI, kSO), N(kRCI, kSI), N(kSI, kRCI), P(kSO, kRI);
            set(kSI, kSO, 3656);
            break;
        case 9:
            N(kRI, kSCI), N(kRCI, kSCO), N(kSCI, kRI), P(kSCO, kRCI);
            set(kRI, kSCO, 3677);
            break;
        // A touch joins two pairs through the one region ring that was marked; the other ring runs
        // on undisturbed.
        case 10:
            if (rci) {
                N(kRCI, kSI), P(kRCO, kSO), N(kSI, kRCI), P(kSO, kRCO);
                set(kRCI, kRCO, 3699);
            } else {
                N(kRI, kSO), P(kRO, kSI), N(kSI, kRO), P(kSO, kRI);
                set(kRI, kRO, 3715);
            }
            break;
        case 11:
            if (rci) {
                N(kRCI, kSCO), P(kSCO, kRCI), P(kRCO, kSCI), N(kSCI, kRCO);
                set(kRCI, kRCO, 3738);
            } else {
                N(kRI, kSCO), P(kSCO, kRI), P(kRO, kSCI), N(kSCI, kRO);
                set(kRI, kRO, 3754);
            }
            break;
        // Where just one edge of each polygon is joined there is one pair and one start, and -1
        // tells the caller to skip the second.
        case 12:
            P(kRO, kSCO), P(kSCO, kRO);
            set(kRO, -1, 3467);
            break;
        case 13:
            N(kRI, kSO), P(kRO, kSCO), P(kSO, kRI), P(kSCO, kRO);
            set(kRI, kRO, 3307);
            break;
        case 14:
            N(kRI, kSO), P(kSO, kRI);
            set(kRI, -1, 3485);
            break;
        case 15:
            P(kRCO, kSO), P(kSO, kRCO);
            set(kSO, -1, 3503);
            break;
        case 16:
            N(kRCI, kSCO), P(kRCO, kSO), P(kSO, kRCO), P(kSCO, kRCI);
            set(kRCI, kSO, 3328);
            break;
        case 17:
            N(kRCI, kSCO), P(kSCO, kRCI);
            set(kRCI, -1, 3521);
            break;
        case 18:
            P(kRO, kSI), N(kSI, kRO);
            set(kRO, -1, 3539);
            break;
        case 19:
            N(kRI, kSCI), P(kRO, kSI), N(kSI, kRO), N(kSCI, kRI);
            set(kRI, kRO, 3349);
            break;
        case 20:
            N(kRI, kSCI), N(kSCI, kRI);
            set(kRI, -1, 3557);
            break;
        case 21:
            P(kRCO, kSCI), N(kSCI, kRCO);
            set(kRCO, -1, 3575);
            break;
        case 22:
            N(kRCI, kSI), P(kRCO, kSCI), N(kSI, kRCI), N(kSCI, kRCO);
            set(kSI, kSCO, 3370);
            break;
        case 23:
            N(kRCI, kSI), N(kSI, kRCI);
            set(kSI, -1, 3593);
            break;
        case 24:
            if (sci) {
                N(kRI, kSCI), P(kRO, kSCO), N(kSCI, kRI), P(kSCO, kRO);
                set(kSCI, kSCO, 3392);
            } else {
                N(kRI, kSO), P(kRO, kSI), N(kSI, kRO), P(kSO, kRI);
                set(kSI, kSO, 3408);
            }
            break;
        case 25:
            if (sci) {
                N(kSCI, kRCO), P(kRCO, kSCI), P(kSCO, kRCI), N(kRCI, kSCO);
                set(kSCI, kSCO, 3431);
            } else {
                N(kSI, kRCO), P(kRCO, kSI), P(kSO, kRCI), N(kRCI, kSO);
                set(kSI, kSO, 3448);
            }
            break;
        default:
            break;  // 3 and types outside 4 to 25
    }
}

// Reverses e behind d: e now follows d, its ends exchanged.
void reverse_behind(WeilerEdge* e, WeilerEdge* d) {
    // Two edges that arrive at the same crossing name each other as next. Turning e round makes
    // the contour run one way through both; the edge after e is checked in turn by the walk.
    e->next = e->previous;
    e->previous = d;
    std::swap(e->start, e->end);
}

// A link that a merge left empty (a relink from an empty slot) ends the
// walk as a contour that does not close.
bool count_contours(WeilerRegion& g) {
    g.no_mixed_contour = true;
    const std::int64_t bound = g.edges.count;
    auto give_up = [] {
        qerr::report(256, kSource, 0, "Weiler count gave up: the contour does not close");
        return false;
    };
    for (std::int32_t i = 0; i < g.contours.count; ++i) {
        WeilerContour& c = *g.contours.table[static_cast<std::size_t>(i)];
        WeilerEdge* q = c.first;
        // An empty head belongs to a contour that an earlier walk absorbed.
        if (q == nullptr) continue;
        c.type = q->type;
        if (q->type == 6) std::swap(q->previous, q->next);
        c.count = 1;
        WeilerEdge* start = q->next;
        if (start == nullptr) return give_up();
        // q fixes the direction, so a neighbour whose next leads back to q is turned before the
        // walk sets out.
        if (start->next == q) reverse_behind(start, q);
        std::int64_t steps = 0;
        auto walk = [&](WeilerEdge* from, bool until_ring_edge) -> int {
            // 0 back at q, 1 met a ring edge (copy walk), -1 gave up.
            for (WeilerEdge* e = from; e != q;) {
                if (++steps > bound || e == nullptr) {
                    give_up();
                    return -1;
                }
                // A contour that began on a pure copy edge takes its direction from the ring
                // edges. Meeting one stops the trial walk, and the caller starts again from q the
                // other way round.
                if (until_ring_edge && (e->type & 3) != 0) {
                    c.type |= e->type;
                    return 1;
                }
                c.count += 1;
                c.type |= e->type;
                // Several crossings can open contours on the same loop. Emptying the other head
                // makes the loop come out as one polygon.
                if (e->contour != nullptr && e->contour != &c) {
                    e->contour->first = nullptr;
                    e->contour = nullptr;
                }
                // After each step the following edge is checked: if its next points back at e, it
                // was linked end to end and must be turned.
                WeilerEdge* n = e->next;
                if (n != nullptr && n->next == e) reverse_behind(n, e);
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
                // The count restarts because the trial walk already added some edges, and both the
                // links and the ends of q are exchanged before the second walk.
                c.count = 1;
                std::swap(q->previous, q->next);
                std::swap(q->start, q->end);
                WeilerEdge* again = q->next;
                if (again == nullptr) return give_up();
                if (again->next == q) reverse_behind(again, q);
                got = walk(again, false);
            }
        }
        if (got < 0) return false;
        // Bits 1 and 2 together mean that one contour uses edges of both polygons. Without such a
        // contour weiler_clip treats the outlines as not really crossing, unless the region was
        // found inside.
        if ((c.type & 3) == 3) g.no_mixed_contour = false;
    }
    return true;
}

// The walk also stops, without a report, at an empty link or after as many
// steps as there are edges (a contour that a later count reshaped); the
// polygon is then cut or padded to its counted size as well.
void write_contour(WeilerResult& out, std::vector<PolygonEntry>& list, const WeilerContour& c,
                   std::int32_t edge_count) {
    // Entries record the index of the first float, not of the first vertex.
    const std::size_t at = out.vertices.size();
    list.push_back({c.count, static_cast<std::int32_t>(at)});
    const WeilerEdge* f = c.first;
    // One start plus the ends of the edges before f->previous gives one vertex per edge; the last
    // edge's end would repeat the first vertex. A triangle writes f's start, f's end and the next
    // edge's end.
    out.vertices.insert(out.vertices.end(), f->start, f->start + 3);
    std::int32_t steps = 0;
    for (const WeilerEdge* e = f; e != f->previous && e != nullptr && steps++ <= edge_count;) {
        out.vertices.insert(out.vertices.end(), e->end, e->end + 3);
        e = e->next;
        if (e == f) {
            qerr::report(256, kSource, 0, "Weiler output: contour ended at its first edge");
            break;
        }
    }
    // Keeps the array in step with the counts, so the next polygon begins exactly count * 3 floats
    // further on.
    out.vertices.resize(at + static_cast<std::size_t>(c.count) * 3, 0.0f);
}

void output_contours(WeilerRegion& g) {
    WeilerResult& out = *g.result;
    for (std::int32_t i = 0; i < g.contours.count; ++i) {
        const WeilerContour& c = *g.contours.table[static_cast<std::size_t>(i)];
        if (c.first == nullptr) continue;
        // Inside pieces need type 3 exactly. The other two tests allow the copy bit: 2 or 6 is
        // subject alone, 1 or 5 is region alone. Contours of type 4 or 7 go to no list.
        if ((g.flags & WEILER_WANT_INSIDE) != 0 && c.type == 3)
            write_contour(out, out.inside, c, g.edges.count);
        if ((g.flags & WEILER_WANT_OUTSIDE) != 0 && (c.type | 4) == 6)
            write_contour(out, out.outside, c, g.edges.count);
        if ((g.flags & WEILER_WANT_CLIP_OUTSIDE) != 0 && (c.type | 4) == 5)
            write_contour(out, out.clip_outside, c, g.edges.count);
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
        // Near-equal x values fall back on y: after (5, 1), the vertex (5, 3) takes over.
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
    // Each outline repeats its first vertex to close itself, which accounts for the 2: a square
    // hole in a square gives 4 + 4 + 2 = 10 vertices.
    out.outside.push_back({nr + ns + 2, static_cast<std::int32_t>(out.vertices.size())});
    std::int32_t q = rightmost(rv, nr);
    const std::int32_t p = rightmost(sv, ns);
    const float* last = rv + (nr - 1) * 3;
    const float* first = rv;
    const double sp = side(sv + p * 3, last, first);
    const double sq = side(rv + q * 3, last, first);
    // If the two chosen vertices lie strictly on opposite sides of the region's closing edge, the
    // bridge could run through that edge. The bridge then goes to one of that edge's own ends,
    // chosen by comparing x.
    if ((sp < -kTiny && sq > kTiny) || (sp > kTiny && sq < -kTiny)) q = sv[p * 3] <= first[0] ? 0 : nr - 1;
    auto put = [&](const float* v) { out.vertices.insert(out.vertices.end(), v, v + 3); };
    for (std::int32_t k = 0; k <= ns; ++k) put(sv + ((p + k) % ns) * 3);
    // The region is walked backwards, against its stored order, as the hole's boundary. With nr =
    // 4 and q = 1 the indexes are 1, 0, 3, 2, 1; the added nr keeps the remainder from going
    // negative.
    for (std::int32_t k = 0; k <= nr; ++k) put(rv + ((q - k % nr + nr) % nr) * 3);
}

void plane_heights(const WeilerRegion& g) {
    std::vector<float>& out = g.result->vertices;
    const float* A = g.subject;
    const float* B = A + 3;
    const float* C = A + 6;
    if (g.subject_count < 3 || out.empty()) return;
    const double d = r(mul(sub(A[0], B[0]), sub(C[1], B[1])) - mul(sub(A[1], B[1]), sub(C[0], B[0])));
    // d is twice the signed area of the first three corners in the plane. If they lie on one line
    // the plane cannot be solved, and the heights stay as they were.
    if (d == 0.0) return;
    // j0 and j1 are the slopes of the plane in y and x. For A = (0, 0, 0), B = (1, 0, 1), C = (0,
    // 1, 0), d is -1, j0 is 0 and j1 is -1, so the height at (x, y) is 0 + -1 * (0 - x) = x.
    const double j0 = r(r(mul(sub(C[0], B[0]), sub(A[2], B[2])) - mul(sub(A[0], B[0]), sub(C[2], B[2]))) / d);
    const double j1 = r(r(mul(sub(A[1], B[1]), sub(C[2], B[2])) - mul(sub(C[1], B[1]), sub(A[2], B[2]))) / d);
    for (std::size_t i = 0; i + 2 < out.size(); i += 3) {
        out[i + 2] =
            static_cast<float>(r(r(A[2] + mul(j1, sub(A[0], out[i]))) + mul(j0, sub(A[1], out[i + 1]))));
    }
}

std::int32_t finish(WeilerRegion& g, std::int32_t code, bool heights) {
    // Undoes the preparation of weiler_clip in reverse, position before axes. The subject is
    // restored on failure too, while the result is not moved then because it is cleared below.
    if (g.translated) {
        shift(g.subject, g.subject_count, g.translation, 1.0f);
        if (code != WEILER_ERROR) {
            shift(g.result->vertices.data(), static_cast<std::int32_t>(g.result->vertices.size() / 3),
                  g.translation, 1.0f);
        }
    }
    // Has to come before the exchange of axes, while the subject and the result still share the
    // clipping plane's coordinates.
    if (code != WEILER_ERROR && heights) plane_heights(g);
    exchange(g.subject, g.subject_count, g.axis);
    if (code == WEILER_ERROR) weiler_result_clear(g.result);
    // The arrays belong to the caller, so the region drops its pointers to them once the clip is
    // over.
    g.subject = nullptr;
    g.subject_count = 0;
    g.result = nullptr;
    return code;
}

}  // namespace

WeilerRegion* weiler_region_create(float* v, std::int32_t* count, std::int32_t axis) {
    auto* g = new WeilerRegion;
    g->axis = axis;
    // Bad input still yields a region, just one without vertices.
    if (v == nullptr || count == nullptr || *count <= 0) {
        qerr::report(512, kSource, 515, "Bad clip region passed to Weiler");
        return g;
    }
    std::int32_t n = *count;
    // Differs from the old game: repeated vertices are compared in the clipping plane, not in x
    // and y whatever the axis, so a region standing upright keeps its corners.
    const int u = axis == 1 ? 2 : 0;
    // u and w are the two coordinates that exchange will bring into x and y: z and y for axis 1, x
    // and z for axis 2, x and y otherwise.
    const int w = axis == 2 ? 2 : 1;
    for (std::int32_t i = 0; i < n;) {
        const float* a = v + i * 3;
        const float* b = v + ((i + 1) % n) * 3;
        // The n > 1 test keeps the last remaining vertex from being compared with itself and
        // removed.
        if (n > 1 && std::fabs(a[u] - b[u]) <= 0.01f && std::fabs(a[w] - b[w]) <= 0.01f) {
            // The last vertex repeats the first; dropping it needs no move and ends the pass.
            if (i == n - 1) {
                --n;
                break;
            }
            // Closes the gap in the caller's own array; the ranges overlap, hence memmove. i stays
            // put so that the vertex moved down is compared with its new neighbour, which removes
            // runs of repeats.
            std::memmove(v + i * 3, v + (i + 1) * 3, sizeof(float) * 3 * static_cast<std::size_t>(n - i - 1));
            --n;
        } else {
            ++i;
        }
    }
    *count = n;
    g->region_vertices.assign(v, v + n * 3);
    g->region_count = n;
    // Only the region's copy changes axes. The caller's array loses its repeats but keeps its
    // coordinates.
    exchange(g->region_vertices.data(), n, axis);
    const float* f = g->region_vertices.data();
    // Floats at 65536 are 1/128 (about 0.008) apart, coarser than the 0.001 used to match points.
    // Moving the first vertex to the origin regains that precision, and weiler_clip moves the
    // subject by the same offset.
    if (n > 0 && (std::fabs(f[0]) >= 65536.0f || std::fabs(f[1]) >= 65536.0f)) {
        g->translation[0] = f[0];
        g->translation[1] = f[1];
        g->translated = true;
        shift(g->region_vertices.data(), n, g->translation, -1.0f);
    }
    return g;
}

int weiler_region_replace(WeilerRegion** slot, float* vertices, std::int32_t* count) {
    // With nothing to build from, the old region stays in its slot.
    if (vertices == nullptr || count == nullptr || *count == 0) return 0;
    // Built before the old region is freed, since its axis is taken from there.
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
    // Two ends strictly on the same side of the other edge's line rule out contact. The second
    // pair of sides is worked out only if the first test does not settle it.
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
        // The point lies 1e-5 of S's length past s0 when s0 is on R's line, else the same fraction
        // short of s1. On an edge 10 long that is 0.0001 from the vertex.
        const float probe[2] = {s0[0] - k * (s1[0] - s0[0]), s0[1] - k * (s1[1] - s0[1])};
        const float toward = sd != 0 ? sd : sb;
        const int where = point_in_polygon(probe, region->region_count, region->region_vertices.data());
        // After this step the free end of S reads negative when the probe is inside the region and
        // positive when it is outside, whatever the side value said. A probe exactly on the
        // outline changes nothing.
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
    // Each sign becomes a base-3 digit: 0 negative, 1 zero, 2 positive.
    auto digit = [](float v) { return v < 0 ? 0 : v == 0 ? 1 : 2; };
    // With R from (1, 0) to (-1, 0) and S from (0, -1) to (0, 1), r0 is right and r1 left of S,
    // giving row 2 * 3 + 0 = 6. s0 is left and s1 right of R, giving column 0 * 3 + 2 = 2. The
    // entry is 4, an interior crossing.
    return kTable[digit(sc) * 3 + digit(sa)][digit(sd) * 3 + digit(sb)];
}

std::int32_t weiler_clip(WeilerRegion* g, std::int32_t flags, float* subject, std::int32_t count,
                         WeilerResult* result) {
    // Returns before anything is changed, so finish is not needed here.
    if (g == nullptr || result == nullptr || subject == nullptr || count <= 0 || g->region_count <= 0) {
        std::fprintf(stderr, "%s %d: Bad parameter(s) passed to Weiler Clip.\n", kSource, 662);
        return WEILER_ERROR;
    }
    g->flags = flags;
    g->subject = subject;
    g->subject_count = count;
    // Axes first, then position, because the translation was taken from the region's exchanged
    // coordinates.
    exchange(subject, count, g->axis);
    if (g->translated) shift(subject, count, g->translation, -1.0f);
    g->result = result;
    weiler_result_clear(result);

    const Class c = classify(*g);
    if (c == Class::kApart) return finish(*g, WEILER_NO_OVERLAP, false);
    // The inside piece is the subject itself with its own heights, so no plane is fitted.
    if (c == Class::kSame) {
        if ((flags & WEILER_WANT_INSIDE) != 0) append_polygon(*result, result->inside, subject, count);
        return finish(*g, WEILER_SUBJ_IN_CLIP, false);
    }
    build_rings(*g);
    weiler_collinear_merge(g);
    const std::int32_t found = weiler_intersect(g);
    // 1 is free to mean failure: no contact code equals 1, and each code with bit 0 set also has a
    // higher bit, so combining codes cannot produce it.
    if (found == 1) return finish(*g, WEILER_ERROR, false);
    if (found != 0) {
        if (weiler_contour_merge(g) == 0 || !count_contours(*g)) return finish(*g, WEILER_ERROR, false);
        // With the region inside, contours are written even if none is mixed. Otherwise crossings
        // without a mixed contour are mere touches, and the classification decides below.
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

bool weiler_points_close(const float* p, const float* q) {
    // Compares the plane's two coordinates; heights are ignored.
    return std::fabs(sub(p[0], q[0])) <= 0.001 && std::fabs(sub(p[1], q[1])) <= 0.001;
}

bool weiler_within_span(const float* p, const float* start, const float* end) {
    // Measures along x unless the edge is nearly upright, then along y. This one-coordinate test
    // means something only for points already known to lie on the edge's line.
    const int k = std::fabs(sub(end[0], start[0])) >= 1e-5 ? 0 : 1;
    const float lo = std::min(start[k], end[k]), hi = std::max(start[k], end[k]);
    return lo <= p[k] && p[k] <= hi;
}

int weiler_collinear_merge(WeilerRegion* region) {
    WeilerRegion& g = *region;
    const std::int32_t nr = g.region_count, ns = g.subject_count;
    if (nr <= 0 || ns <= 0) return 1;
    // Works on the pairs of original edges. A shared stretch ends up on one ring edge and its
    // copy, carrying both polygons' bits, and the other polygon's edge is shortened or taken out.
    for (std::int32_t i = 0; i < nr; ++i) {
        WeilerEdge* R = edge_at(g, i);
        WeilerEdge* Rc = edge_at(g, nr + i);
        for (std::int32_t j = 0; j < ns; ++j) {
            const std::size_t a = static_cast<std::size_t>(j * (nr + 1) + i);
            const std::size_t b = static_cast<std::size_t>(i * (ns + 1) + j);
            // The tables keep the values of the full original edges, so this asks whether the two
            // lines coincide. How much the possibly shortened edges still overlap is left to
            // overlap_code.
            if (!(std::fabs(g.side_a[a]) < 1e-5f && std::fabs(g.side_a[a + 1]) < 1e-5f &&
                  std::fabs(g.side_b[b]) < 1e-5f && std::fabs(g.side_b[b + 1]) < 1e-5f)) {
                continue;
            }
            WeilerEdge* S = edge_at(g, 2 * nr + j);
            WeilerEdge* Sc = edge_at(g, 2 * nr + ns + j);
            // Saved before the edits, since take_end and take_start change these very pointers.
            float* r0 = R->start;
            float* r1 = R->end;
            float* s0 = S->start;
            float* s1 = S->end;
            const int o = overlap_code(R, S);
            const int rx = direction(r0[0], r1[0]), sx = direction(s0[0], s1[0]);
            const int ry = direction(r0[1], r1[1]), sy = direction(s0[1], s1[1]);
            const bool opposite = rx * sx < 0 || ry * sy < 0;
            switch (o) {
                // R from 0 to 10 and S from 3 to 6 give a new piece 6 to 10, R cut to 0 to 3, and
                // S holding 3 to 6 for both. If S runs from 6 to 3, the roles of s0 and s1 swap.
                case 3:  // S within R
                    add_after_twins(g, R, Rc, opposite ? s0 : s1);
                    take_end(R, Rc, opposite ? s1 : s0);
                    take_bits(S, Sc, R, Rc, opposite);
                    break;
                // The edges run against each other: for R from 0 to 10 and S from 14 to 6, the new
                // piece takes the shared 6 to 10, R ends at 6 and S at 10. If the two ends
                // coincide they share a point, not a stretch, and nothing changes.
                case 5:  // R's end and S's end overlap
                    if (!weiler_points_close(r1, s1)) {
                        WeilerEdge* n = add_after(g, R, s1);
                        WeilerEdge* nc = add_after(g, Rc, s1);
                        n->type = R->type | Sc->type;
                        nc->type = Rc->type | S->type;
                        take_end(R, Rc, s1);
                        take_end(S, Sc, r1);
                    }
                    break;
                // For R from 0 to 10 and S from 4 to 14, S keeps the shared 4 to 10, a new piece
                // takes 10 to 14 and R ends at 4.
                case 6:  // S's start and R's end overlap
                    if (!weiler_points_close(r1, s0)) {
                        add_after_twins(g, S, Sc, r1);
                        take_end(S, Sc, r1);
                        take_end(R, Rc, s0);
                        take_bits(S, Sc, R, Rc, false);
                    }
                    break;
                case 7:  // S within R, sharing R's end
                    take_end(R, Rc, opposite ? s1 : s0);
                    take_bits(S, Sc, R, Rc, opposite);
                    break;
                case 9:  // R's start and S's end overlap
                    if (!weiler_points_close(r0, s1)) {
                        add_after_twins(g, R, Rc, s1);
                        take_end(R, Rc, s1);
                        take_end(S, Sc, r0);
                        take_bits(R, Rc, S, Sc, false);
                    }
                    break;
                // For R from 4 to 14 and S from 10 to 0, R keeps the shared 4 to 10, a new piece
                // takes 10 to 14 and S now starts at 4.
                case 10:  // R's start and S's start overlap
                    if (!weiler_points_close(r0, s0)) {
                        add_after_twins(g, R, Rc, s0);
                        take_end(R, Rc, s0);
                        take_start(S, Sc, r0);
                        take_bits(R, Rc, S, Sc, true);
                    }
                    break;
                case 11:  // S within R, sharing R's start
                    take_start(R, Rc, opposite ? s0 : s1);
                    take_bits(S, Sc, R, Rc, opposite);
                    break;
                case 12:  // R within S
                    add_after_twins(g, S, Sc, opposite ? r0 : r1);
                    take_end(S, Sc, opposite ? r1 : r0);
                    take_bits(R, Rc, S, Sc, opposite);
                    break;
                case 13:  // R within S, sharing S's end
                    take_end(S, Sc, opposite ? r1 : r0);
                    take_bits(R, Rc, S, Sc, opposite);
                    break;
                case 14:  // R within S, sharing S's start
                    take_start(S, Sc, opposite ? r0 : r1);
                    take_bits(R, Rc, S, Sc, opposite);
                    break;
                // R alone stands for the stretch, with S's bits added. 2 and 3 are the subject's
                // contour heads from build_rings, which move on if the edge was the first.
                case 15:  // the same stretch
                    take_bits(R, Rc, S, Sc, opposite);
                    unlink(g, S, 2);
                    unlink(g, Sc, 3);
                    break;
                default:  // no common stretch
                    break;
            }
        }
    }
    return 1;
}

std::int32_t weiler_crossing_point(WeilerRegion* region, const float* r0, const float* r1, const float* s0,
                                   const float* s1, WeilerCrossing** crossing) {
    *crossing = nullptr;
    const std::int32_t code = weiler_contact(r0, r1, s0, s1, region);
    float point[3];
    switch (code) {
        case 4:
        case 5: {
            // Solves for t along R. For R from (0, 0) to (10, 0) and S from (4, -2) to (4, 2), den
            // is -40, q is -0.025 and t is 0.1 * 4 = 0.4, so x is 4 and y is 0.
            const double ex = sub(r1[0], r0[0]), ey = sub(r1[1], r0[1]);
            const double gx = sub(s0[0], s1[0]), gy = sub(s0[1], s1[1]);
            const double den = r(mul(gy, ex) - mul(gx, ey));
            // Parallel after rounding: reported as no contact, with no record made.
            if (den == 0.0) return 0;
            const double q = r(1.0 / den);
            const double t = r(mul(sub(s0[1], r0[1]), mul(-gx, q)) + mul(mul(gy, q), sub(s0[0], r0[0])));
            const double x = r(r0[0] + mul(ex, t));
            const double y = r(r0[1] + mul(ey, t));
            double z;
            // The height is interpolated along S, by x unless S has no extent in x, which would
            // divide by zero.
            if (sub(s0[0], s1[0]) != 0.0) {
                z = r(s0[2] + mul(r(sub(s0[0], x) / sub(s0[0], s1[0])), sub(s1[2], s0[2])));
            } else {
                z = r(s0[2] + mul(r(sub(s0[1], y) / sub(s0[1], s1[1])), sub(s1[2], s0[2])));
            }
            point[0] = static_cast<float>(x);
            point[1] = static_cast<float>(y);
            point[2] = static_cast<float>(z);
            break;
        }
        case 6:
        case 7:
            // Contacts at a vertex copy that vertex exactly instead of computing a point, so
            // weiler_split_edge recognises it at an edge's end.
            std::memcpy(point, r0, sizeof point);
            break;
        case 8:
        case 9:
            std::memcpy(point, r1, sizeof point);
            break;
        default:
            if (code >= 12 && code <= 17) {
                std::memcpy(point, s0, sizeof point);
            } else if (code >= 18 && code <= 23) {
                std::memcpy(point, s1, sizeof point);
            } else {
                return code;  // 0, 2 and 3 make no record here
            }
            break;
    }
    WeilerCrossing* c = region->crossings.take(1);
    *c = WeilerCrossing{{point[0], point[1], point[2]}, {}, code};
    *crossing = c;
    return code;
}

WeilerEdge* weiler_split_edge(WeilerRegion* region, WeilerCrossing* x, WeilerEdge* e, bool marks) {
    // If the point lies within 0.001 of e's end, no sliver is cut off and the next edge serves as
    // the piece after the crossing.
    WeilerEdge* piece = e->next;
    if (!weiler_points_close(x->point, e->end)) {
        // The piece starts at the crossing record's own coordinates and takes over e's old end
        // crossing. e then ends at the same address, so the two count as joined in weiler_turn.
        piece = region->edges.take(1);
        *piece = WeilerEdge{e, e->next, e->type, x->point, e->end, 1, {}, nullptr, e->end_crossing, nullptr};
        e->next->previous = piece;
        e->next = piece;
        e->end = x->point;
        e->box_stale = 1;
    }
    // Without marks the cut is made but the piece gets no crossing; it is up to mark to tie it to
    // x afterwards.
    if (marks) {
        e->end_crossing = x;
        piece->start_crossing = x;
    } else {
        piece->start_crossing = nullptr;
    }
    return piece;
}

std::int32_t weiler_turn(const WeilerEdge* e1, const WeilerEdge* e2, const WeilerEdge* f) {
    // Compares addresses, not coordinates: a gap left by the collinear pass shows up as two
    // different points.
    if (e1->end != e2->start) return 0;
    const float* P = e1->start;
    const float* V = e1->end;
    const float* Q = e2->end;
    const float sp = sdf(P, f), sq = sdf(Q, f);
    // Both neighbours on one side of f, or on its line, make a touch. The sign then tells a right
    // turn (1) from a left turn or a straight run (2): (0, 0), (1, 0), (2, 1) gives 0 - 1, so 2.
    if ((sp >= 0 && sq >= 0) || (sp <= 0 && sq <= 0)) {
        const float u = (Q[0] - P[0]) * (V[1] - P[1]);
        const float v = (V[0] - P[0]) * (Q[1] - P[1]);
        return u - v <= 0 ? 2 : 1;
    }
    return 7;
}

std::int32_t weiler_corner(const WeilerEdge* e1, const WeilerEdge* e2, const WeilerEdge* f1,
                           const WeilerEdge* f2) {
    if (e1->end != e2->start || f1->end != f2->start) return 0;
    const float* P = e1->start;
    const float* Q = e2->end;
    const float* A = f1->start;
    const float* B = f2->end;
    const float* V2 = f1->end;
    // True when the region's vertex lies left of the line between its neighbours, so that the
    // outline turns right there and the area on its left is wider than a half plane.
    const bool w = sdf(V2, A, B) < 0;
    // Tests whether X lies in the wedge to the left of the region's corner. At a left turn X must
    // be left of both edges; at a right turn left of one is enough.
    auto in = [&](const float* X) { return sdf(X, f1) >= 0 ? (sdf(X, f2) < 0 && w) : (sdf(X, f2) < 0 || w); };
    const bool a = in(P), c = in(Q);
    const bool k = sdf(A, e1) < 0 && sdf(A, e2) < 0 && sdf(B, e1) < 0;
    const bool k2 = k && sdf(B, e2) < 0;
    // Neither neighbour in the wedge gives 5 or 6, both give 3 or 4. One alone means passing
    // through: 9 when the subject comes from the wedge, 8 when it goes into it. The even touch
    // codes need both region neighbours strictly left of both subject edges.
    if (!a && !c) return k2 ? 6 : 5;
    if (a && c) return k2 ? 4 : 3;
    return a ? 9 : 8;
}

std::int32_t weiler_intersect(WeilerRegion* region) {
    WeilerRegion& g = *region;
    std::int32_t result = 0;
    auto gave_up = [] {
        qerr::report(256, kSource, 0, "Weiler walk gave up: the ring does not close");
        return 1;
    };
    // Differs from the old game: the crossings of one clip are capped, so the search always ends.
    // Crossing points that round to a point just past an edge's start split
    // it again and again (the 0.001 rule attaches only at ends), and as every
    // split adds edges the walk bound grows with them. The cap lies well above
    // what two outlines can make (a few per pair of their edges); past it the
    // walk gives up with its report. The region walk is bounded like the
    // subject walk.
    const std::int64_t crossing_cap = 4 * (static_cast<std::int64_t>(g.region_count) + 1) *
                                          (static_cast<std::int64_t>(g.subject_count) + 1) +
                                      64;
    // Starts from the heads, since unlink may have moved them. Each ring and its copy are cut,
    // extended and shortened together, which is why they can be walked side by side.
    WeilerEdge* r_first = g.contours.table[0]->first;
    WeilerEdge* re = r_first;
    WeilerEdge* rc = g.contours.table[1]->first;
    std::int64_t region_steps = 0;
    do {
        if (++region_steps >= 16 * static_cast<std::int64_t>(g.edges.count) + 64) return gave_up();
        WeilerEdge* s_first = g.contours.table[2]->first;
        WeilerEdge* se = s_first;
        WeilerEdge* sc = g.contours.table[3]->first;
        std::int64_t steps = 0;
        do {
            if (++steps >= 16 * static_cast<std::int64_t>(g.edges.count) + 64) return gave_up();
            refresh_box(*re);
            refresh_box(*se);
            const bool boxes_apart = se->box[2] < re->box[0] || se->box[0] > re->box[2] ||
                                     re->box[1] > se->box[3] || se->box[1] > re->box[3];
            // Edges that already carry a common crossing are skipped; otherwise the pieces meeting
            // at a point would find it again.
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
                WeilerCrossing* x = nullptr;
                const std::int32_t code =
                    weiler_crossing_point(&g, re->start, re->end, se->start, se->end, &x);
                // Codes that make no record, such as 2, still make the result nonzero and send
                // weiler_clip on to the merge.
                result |= code;
                handle_contact(g, code, x, Pair{re, rc, se, sc, At::kStart, At::kStart});
                if (g.crossings.count > crossing_cap) return gave_up();
                // se was just cut and ends at the crossing, so the piece after it needs no test
                // against this region edge. If the step reaches the ring's first edge the loop
                // must end here, as the step below would go past it.
                if (code == 4 || code == 5) {
                    // On past the subject edge that now starts at the crossing.
                    se = se->next;
                    sc = sc->next;
                    if (se == s_first) break;
                }
            }
            se = se->next;
            sc = sc->next;
        } while (se != s_first);
        // If re was cut, its next edge is the remaining piece, which now gets its own pass over
        // the subject.
        re = re->next;
        rc = rc->next;
    } while (re != r_first);
    if (g.crossings.count > 0) fill_links(g);
    return result;
}

int validate_crossings(WeilerRegion* g, std::int32_t* bad) {
    for (std::int32_t i = 0; i < g->crossings.count; ++i) {
        const WeilerCrossing& x = *g->crossings.table[static_cast<std::size_t>(i)];
        // Checking all crossings before the first relink means a refused clip leaves the rings
        // unmerged.
        const std::uint32_t need = required_links(x);
        bool valid = true;
        for (int slot = 0; slot < 8; ++slot)
            valid = valid && ((need & bit(slot)) == 0 || x.links[slot] != nullptr);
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

int weiler_contour_merge(WeilerRegion* region) {
    WeilerRegion& g = *region;
    if (validate_crossings(&g, nullptr) == 0) {
        qerr::report(256, kSource, 3216, "contourMerge:  Failed validation\n");
        return 0;
    }
    for (std::int32_t i = 0; i < g.crossings.count; ++i) {
        WeilerCrossing& x = *g.crossings.table[static_cast<std::size_t>(i)];
        int starts[2];
        int line = 0;
        relink(x, starts, &line);
        // The ring heads from build_rings stay in the list, so a loop may have several heads for
        // now; count_contours reduces them to one.
        for (const int slot : starts) {
            if (slot < 0) continue;
            WeilerEdge* start = x.links[slot];
            if (start == nullptr) {
                std::fprintf(stderr, "%s %d: _merge_contours failed to receive new contour.\n", kSource,
                             line);
                return 0;
            }
            // An edge that already heads a contour needs no second one.
            if (start->contour != nullptr) continue;
            WeilerContour* c = g.contours.take(1);
            *c = WeilerContour{start->type, start, 0};
            start->contour = c;
        }
    }
    return 1;
}

}  // namespace qgeo
