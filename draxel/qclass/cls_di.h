#pragma once
// The intersection database: what lies under a point, which surface is the
// highest there, what a segment (a shot, a sight line, a leg) crosses, what a
// set of dropped points or point pairs meets, and which flagged nodes lie
// near a point. Every query takes a world node, walks the area cells it
// touches and the world's own children, hands each candidate node to the
// visitor of its family, which descends the node's tree under the matrix
// stack and tests bounds, boxes and model polygons, and writes hits into
// caller-owned arrays of 32.
//
// The results records are shared with the game's call tables byte for byte,
// so their layout is fixed (checked below).
//
// Arithmetic follows the exact-float switch: with it on, differences,
// products and sums are kept in double and rounded once when stored; with it
// off every intermediate is rounded to float as it is formed.
//
// Main thread only; a query must not start another of its own family.

#include <cstddef>
#include <cstdint>

#include "draxel/qclass/node.h"

namespace qmod {
struct Material;
struct Model;
struct Polygon;
}  // namespace qmod

namespace qcls {

inline constexpr int kDiMaxHits = 32;
inline constexpr int kDiMaxTestPoints = 24;
inline constexpr char kSrcDi[] = "qClass\\cls_di";
inline constexpr char kDiArrayFull[] = "Database intersections array is full";

struct DiHit {
    float normal[3] = {};       // unit normal in world space (not written by proximity)
    float point[3] = {};        // world point; point queries fill only y
    std::uint32_t surface = 0;  // the polygon's surface word (point queries)
    float distance_sq = 0;      // nearest-hit and proximity queries
    qmod::Material* material = nullptr;
    Node* node = nullptr;
};
static_assert(offsetof(DiHit, normal) == 0);
static_assert(offsetof(DiHit, point) == 12);
static_assert(offsetof(DiHit, surface) == 24);
static_assert(offsetof(DiHit, distance_sq) == 28);
static_assert(offsetof(DiHit, material) == 32);
static_assert(offsetof(DiHit, node) == 40);
static_assert(sizeof(DiHit) == 48);

struct DiResults {
    std::uint8_t count = 0;      // hits recorded; after di_segment_nearest the nearest's index
    std::uint8_t hit_total = 0;  // di_segment_nearest only: the number of hits
    std::uint8_t reserved[6] = {};
    DiHit hits[kDiMaxHits];
};
static_assert(offsetof(DiResults, hits) == 8);
static_assert(sizeof(DiResults) == 1544);

// The options the game sets around queries (all zero at start).
struct DiOptions {
    std::int32_t first_hit;           // nonzero: stop at the first hit (point-list, segment)
    std::uint32_t exclude_flags;      // nodes sharing a flag bit are skipped; reset to 0 by both
    std::int32_t still_only;          // segment: skip nodes moving after the frame counter
    std::int32_t model_moving_floor;  // segment: models tested only when moving_until is above it
};
static_assert(sizeof(DiOptions) == 16);
DiOptions& di_options();

// ---- Queries. Points are (x, y, z) triples.
// 0 when a hit was recorded, 1 when none; 5 for no world or class data.
int di_point(Node* world, float x, float y, float z, DiResults* results);
// Keeps the highest hit at or below the point in hit 0; 0 (also for a bad world).
int di_point_highest(Node* world, const float* point, DiResults* results);
// Per point (at most 24) the surfaces below it and not above the ceiling;
// `results` holds count arrays back to back. 0.
int di_test_points(Node* world, float* points, std::int32_t count, float ceiling, DiResults* results);
// Points 2k and 2k+1 form pair k; results hold count / 2 arrays.
void di_test_point_list(Node* world, float* points, std::int32_t count, DiResults* results);
int di_segment(Node* world, const float* from, const float* to, DiResults* results);
// 0 when di_segment found hits: `count` then is the nearest's index and
// `hit_total` the number of hits. Else 1.
int di_segment_nearest(Node* world, const float* from, const float* to, DiResults* results);
// Nodes flagged `proximity` within radius of centre; prefix (or null) filters
// names down the tree; `distance` asks for squared distances; `line_of_sight`
// hides nodes with `los_check` behind anything not flagged `los_ignore`.
int di_proximity(Node* world, const float* centre, float radius, const char* prefix, std::int32_t distance,
                 std::int32_t line_of_sight, DiResults* results);

// ---- Node visitors (the queries' walk; public for their tests).
void di_visit_point(Node* node, std::int32_t siblings);
int di_visit_test_points(Node* node, std::int32_t siblings, const std::int32_t* flags);
int di_visit_point_list(Node* node, std::int32_t siblings, const std::int32_t* flags);
int di_visit_segment(Node* node, std::int32_t siblings);
int di_visit_proximity(Node* node);
int di_proximity_test_node(Node* node);

}  // namespace qcls

namespace qmod {

// The texture coordinates of the last textured hit of the point-list and
// segment tests (read by the mech damage decals).
extern float di_last_hit_texcoords[2];
// Nonzero: the point-list tests compute texture coordinates.
extern std::int32_t di_texcoord_request;

// ---- Polygon and box tests. Vertices are packed (x, y, z) triples.
int di_point_in_polygon(qcls::DiHit* hit, const float* vertices, int n, float x, float z);
int di_points_drop_polygon(qcls::Node* node, qcls::DiResults* arrays, const float* points,
                           const std::int32_t* flags, int count, float ceiling, const float* vertices, int n,
                           const Polygon* polygon);
int di_pairs_cross_polygon(qcls::Node* node, qcls::DiResults* arrays, const float* points,
                           const std::int32_t* flags, int pairs, const float* vertices, int n,
                           Material* material, int double_sided, std::int32_t* done, int textured,
                           const float* texcoords, float* uv);
int di_segment_cross_polygon(qcls::DiHit* hit, const float* from, const float* to, const float* vertices,
                             int n, int double_sided);
int di_segment_cross_textured(qcls::DiHit* hit, const float* from, const float* to, const float* vertices,
                              const float* texcoords, float* uv, int n, int double_sided);
int di_segment_cross_box(const float* corners, qcls::DiHit* hit, const float* from, const float* to);
int di_pairs_cross_box(qcls::Node* node, qcls::DiResults* arrays, const float* points,
                       const std::int32_t* flags, int pairs, const float* corners);

// ---- Model traversal (vertices through the top of the matrix stack).
const float* di_world_vertices(Model* model);
int di_point_model(Model* model, qcls::DiHit* hit, const float* point);
void di_points_model(qcls::Node* node, Model* model, const float* points, const std::int32_t* flags,
                     int count, float ceiling, qcls::DiResults* arrays);
void di_pairs_model(qcls::Node* node, Model* model, const float* points, const std::int32_t* flags, int pairs,
                    qcls::DiResults* arrays);
int di_segment_model(Model* model, qcls::DiHit* hit, const float* from, const float* to);
void di_hit_to_world(qcls::DiHit* hit);

}  // namespace qmod
