#pragma once
// The Weiler-Atherton clipper: one polygon, the subject, clipped against a
// prepared region in the plane of two of the coordinates. A region is made
// once and clips any number of subjects; its record pools are kept from clip
// to clip. The result holds the pieces inside both, the subject's pieces
// outside the region and the region's pieces outside the subject.
//
// Degenerate contacts are handled in full: a vertex of one outline on an
// edge or a vertex of the other, and collinear overlapping edges, have their
// own crossing types, and outlines that only touch are told
// apart from outlines that cross, so that two polygons that merely touch are
// reported as not overlapping.
//
// A corner test outcome that leaves a vertex contact without marks makes no
// crossing (the contact is a touch), so that two outlines sharing only a
// vertex give no overlap whichever pair of edges meets there first. The region
// walk of the crossing search has the same bound and report as the subject
// walk; one clip makes at most 4 (r + 1)(s + 1) + 64 crossings (r, s the
// vertex counts), past which the walk gives up with its report, since
// crossing points that round to just past an edge's start could otherwise
// split it again and again while the walk bound grows with the edges; a link
// that a merge left empty ends the contour count as a contour that does not
// close.
//
// Limits of the method, kept as the old game has them: `clip_outside` holds
// only the region's pieces that contain a contour head (the region ring's
// first edge or a crossing's start slot), so it can miss pieces; collinear
// edges laid end to end, or a shared stretch over the region copy ring's
// first edge, can leave a contour that does not close, and the clip fails
// cleanly (WEILER_ERROR); the corner test takes the subject's corner to be
// convex. For convex pairs inside + outside make up the subject.
//
// One thread at a time per region and result.

#include <cstdint>
#include <memory>
#include <vector>

#include "draxel/qgeometry/triangulate.h"

namespace qgeo {

enum : std::int32_t {
    WEILER_ERROR = 0,
    WEILER_NO_OVERLAP = 1,
    WEILER_CROSSED = 2,
    WEILER_SUBJ_IN_CLIP = 3,
    WEILER_CLIP_IN_SUBJ = 4,
};

enum : std::int32_t { WEILER_WANT_INSIDE = 1, WEILER_WANT_OUTSIDE = 2, WEILER_WANT_CLIP_OUTSIDE = 4 };

struct WeilerCrossing;
struct WeilerContour;

struct WeilerEdge {
    WeilerEdge* previous;
    WeilerEdge* next;
    std::int32_t type;  // 1 region ring, 2 subject ring, 4 copy ring
    float* start;
    float* end;
    std::int32_t box_stale;
    float box[4];  // min x, min y, max x, max y
    WeilerCrossing* start_crossing;
    WeilerCrossing* end_crossing;
    WeilerContour* contour;
};

struct WeilerContour {
    std::int32_t type;
    WeilerEdge* first;
    std::int32_t count;
};

// Link slots of a crossing, in order.
enum : int { kRI, kRCI, kRO, kRCO, kSI, kSCI, kSO, kSCO };

struct WeilerCrossing {
    float point[3];
    WeilerEdge* links[8];
    std::int32_t type;
};

// Hands out runs of records by position from blocks of 256 (or of the run's
// size when larger); blocks live as long as the pool.
template <typename T>
struct WeilerPool {
    std::vector<T*> table;
    std::int32_t count = 0;
    std::vector<std::unique_ptr<T[]>> blocks;
    std::int32_t block_size = 0;
    std::int32_t block_used = 0;

    T* take(std::int32_t n) {
        const auto at = static_cast<std::size_t>(count);
        const auto need = static_cast<std::size_t>(n);
        if (at + need <= table.size()) {
            bool contiguous = true;
            for (std::size_t k = 1; k < need && contiguous; ++k) contiguous = table[at + k] == table[at] + k;
            if (contiguous) {
                count += n;
                return table[at];
            }
        }
        if (blocks.empty() || block_size - block_used < n) {
            block_size = n > 256 ? n : 256;
            blocks.emplace_back(new T[static_cast<std::size_t>(block_size)]{});
            block_used = 0;
        }
        T* run = blocks.back().get() + block_used;
        block_used += n;
        if (table.size() < at + need) table.resize(at + need);
        for (std::size_t k = 0; k < need; ++k) table[at + k] = run + k;
        count += n;
        return run;
    }
};

struct WeilerResult {
    std::vector<PolygonEntry> inside;
    std::vector<PolygonEntry> outside;
    std::vector<PolygonEntry> clip_outside;
    std::vector<float> vertices;
};

struct WeilerRegion {
    std::int32_t flags = 0;
    std::int32_t axis = 0;
    WeilerResult* result = nullptr;
    std::vector<float> region_vertices;
    std::int32_t region_count = 0;
    std::int32_t subject_count = 0;
    float* subject = nullptr;
    WeilerPool<WeilerEdge> edges;
    WeilerPool<WeilerContour> contours;
    WeilerPool<WeilerCrossing> crossings;
    std::vector<float> side_a;
    std::vector<float> side_b;
    float translation[2] = {0, 0};
    bool translated = false;
    bool no_mixed_contour = true;
};

// `count` is the number of vertex triples in `vertices`; repeated vertices
// are removed from the caller's array (the count given back through it).
WeilerRegion* weiler_region_create(float* vertices, std::int32_t* count, std::int32_t axis);
int weiler_region_replace(WeilerRegion** slot, float* vertices, std::int32_t* count);
void weiler_region_free(WeilerRegion* region);
void weiler_result_clear(WeilerResult* result);
std::int32_t weiler_clip(WeilerRegion* region, std::int32_t flags, float* subject, std::int32_t count,
                         WeilerResult* result);

// The crossing stage, in the order the clip runs it. They work
// on the current clip of `region` and are exposed for the tests.

// Makes collinear overlapping region and subject edges share their common
// stretch; 1.
int weiler_collinear_merge(WeilerRegion* region);

// The contact of region edge r0 -> r1 with subject edge s0 -> s1: 0 none, 2
// touch, 3 collinear, 4 to 9 and 12 to 23 as the crossing types name them.
// With a region, a contact at a shared vertex probes the region's outline.
std::int32_t weiler_contact(const float* r0, const float* r1, const float* s0, const float* s1,
                            const WeilerRegion* region);

// The contact code of the pair, with a new crossing record (point, type,
// empty links) in `crossing` for the codes that have a point (4 to 9, 12 to
// 23); null otherwise. Proper crossings of parallel edges become code 0.
std::int32_t weiler_crossing_point(WeilerRegion* region, const float* r0, const float* r1, const float* s0,
                                   const float* s1, WeilerCrossing** crossing);

// Splits `edge` at the crossing's point (unless the point lies within 0.001
// of its end) and gives back the piece that starts there; with marks the edge
// ends at the crossing and the piece starts at it, without them the piece's
// start crossing is cleared.
WeilerEdge* weiler_split_edge(WeilerRegion* region, WeilerCrossing* crossing, WeilerEdge* edge, bool marks);

// 0 not joined; 1 or 2 the outline of e1, e2 touches f's line at their
// vertex and stays on one side (2 when it turns right or runs straight); 7 it
// passes through. Plain single precision.
std::int32_t weiler_turn(const WeilerEdge* e1, const WeilerEdge* e2, const WeilerEdge* f);
// Two corners at one point, e1-e2 of one polygon and f1-f2 of the other: 0
// not joined; else, with a = the first polygon's previous vertex inside the
// other's corner and c = its next one: 5 or 6 neither (6 when the other's
// corner lies inside this one), 3 or 4 both (4 likewise), 9 only a, 8 only c.
std::int32_t weiler_corner(const WeilerEdge* e1, const WeilerEdge* e2, const WeilerEdge* f1,
                           const WeilerEdge* f2);

// Whether p lies on the span of start -> end, ends included: along x unless
// the edge runs (nearly) upright, then along y.
bool weiler_within_span(const float* p, const float* start, const float* end);
// |dx| <= 0.001 and |dy| <= 0.001.
bool weiler_points_close(const float* p, const float* q);

// The crossing search: the OR of the contact codes of all pairs tested, or 1
// when a walk gave up.
std::int32_t weiler_intersect(WeilerRegion* region);

// 1 when every crossing of the current clip has the links its type needs;
// else 0 after the report, with the first bad crossing's index in `bad`.
int validate_crossings(WeilerRegion* region, std::int32_t* bad);

// Validates, then relinks the rings at every crossing into the result
// contours; 1, or 0 after the report.
int weiler_contour_merge(WeilerRegion* region);

}  // namespace qgeo
