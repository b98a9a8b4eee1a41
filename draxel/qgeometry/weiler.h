#pragma once
// The Weiler-Atherton clipper: one polygon, the subject, clipped against a
// prepared region in the plane of two of the coordinates. A region is made
// once and clips any number of subjects; its record pools are kept from clip
// to clip. The result holds the pieces inside both, the subject's pieces
// outside the region and the region's pieces outside the subject.
//
// Built so far: region creation, the first classification, the outcomes of
// polygons that are apart, the same, or one wholly inside the other, with the
// keyhole polygon and the heights from the subject's plane; and outlines that
// cross properly (at points inside both edges), with the contour merge, count
// and output. Outlines that meet in a vertex on an edge or along collinear
// edges need the rest of the crossing stage, which is not built yet: such a
// clip fails (WEILER_ERROR, subject restored, result empty).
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

// The contact of region edge r0 -> r1 with subject edge s0 -> s1: 0 none, 2
// touch, 3 collinear, 4 to 9 and 12 to 23 as the crossing types name them.
std::int32_t weiler_contact(const float* r0, const float* r1, const float* s0, const float* s1,
                            const WeilerRegion* region);

// 1 when every crossing of the current clip has the links its type needs;
// else 0 after the report, with the first bad crossing's index in `bad`.
int validate_crossings(WeilerRegion* region, std::int32_t* bad);

}  // namespace qgeo
