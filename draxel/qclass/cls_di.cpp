// The intersection database's queries and node visitors: which area cells a
// query touches (wrapping worlds shift the query into the grid and back),
// which nodes of a cell and of the world's own children take part, and how
// each family walks a node's tree under the matrix stack.

#include "draxel/qclass/cls_di.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/di_internal.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/update.h"
#include "draxel/qclass/world.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/view.h"
#include "draxel/qutil/compat.h"

namespace qcls {

namespace {

using di::Fa;

constexpr char kUnrecognized[] = "Unrecognized node class type:  node = %s class_type = %d";
// The comparison is strict: a near bound of exactly 5 is still visited, 5.1 is not.
constexpr float kLodHidesAbove = 5.0f;

// ---- Query state: one record per family, alive while its query runs.
struct PointState {
    // The position the visitors test. di_point moves x and z while it walks a wrapped cell and
    // puts them back before the world's own children.
    float p[3];
    DiResults* results;
};
// The points stay in the caller's array and are moved there in place. There is one result array
// per point, so point j reports into arrays[j].
struct TestPointsState {
    float* points;
    std::int32_t count;
    float ceiling;
    DiResults* arrays;
};
// Each pair is six floats in points, one end after the other. Its box, minimum then maximum, must
// move together with its points, or the bounds tests and the model tests would disagree.
struct PairsState {
    float* points;
    std::int32_t pairs;
    DiResults* arrays;
    float boxes[kDiMaxTestPoints / 2][6];
};
struct SegmentState {
    // Both ends and their box are copies, shifted together for a wrapped cell; the caller's two
    // points are never written.
    float from[3];
    float to[3];
    float box[6];
    DiResults* results;
};
// The prefix and the sight world may be null, which turns that test off. The sight results are
// kept apart from the caller's results, so a line of sight query cannot overwrite the hits
// gathered so far.
struct ProximityState {
    const char* prefix;
    float centre[3];
    float radius_sq;
    std::int32_t distance;
    Node* sight_world;
    DiResults* results;
    DiResults sight;
};

// One record per family means that a query must not start another of its own family while it runs.
// A proximity query can run a segment query inside itself because the two use different records.
PointState g_point;
TestPointsState g_tests;
PairsState g_pairs;
SegmentState g_segment;
ProximityState g_prox;

// True only when all the given bits are set, not just one of them.
bool has(const Node* node, std::uint32_t bits) {
    return (node->flags & bits) == bits;
}

bool zone_ok(const Node* node) {
    return qmod::zone_visible(node->zone_id);
}

// The altitude queries use this form: a node without kIdZoneCheck passes whatever its zone says.
// The point-list and segment visitors ask zone_ok of every node instead.
bool zone_checked_ok(const Node* node) {
    return (node->flags & kIdZoneCheck) == 0 || zone_ok(node);
}

// Runs after the world check and before the cells are read, so the walk sees whatever the callback
// changed in the scene.
void update_pass() {
    SceneCallbacks& cb = scene_callbacks();
    if (cb.update_pass != nullptr) cb.update_pass(cb.user);
}

void unrecognized(const Node* node, std::int32_t line) {
    qerr::reportf(512, kSrcDi, line, kUnrecognized, node->name, static_cast<int>(node->class_type));
}

void array_full(std::int32_t line) {
    qerr::report(512, kSrcDi, line, kDiArrayFull);
}

// Differs from the old game: every query checks its world (the point
// queries trusted theirs, and a node of another class was read as a world);
// a bad world is reported once and answers no hit.
int check_world(Node* world, std::int32_t line) {
    return node_check_class(world, kClassWorld, kSrcDi, line);
}

// ---- Cells.

std::int32_t cell_index(const Fa& f, float v, float origin, float inverse) {
    // Floor, not truncation, keeps positions just before the origin out of cell 0: with origin 0
    // and inverse 0.01, v = -1 gives -0.01 and so cell -1, where truncation would give 0. The
    // casts keep the low 32 bits of the 64-bit value.
    const double p = f(f(double(v) - origin) * inverse);
    std::int32_t i = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(compat::trunc_to_i64(std::floor(p)))));
    // Keeps the wrap arithmetic defined for positions far outside any grid.
    return std::clamp(i, -1000000000, 1000000000);
}

// The shift is added to the query, not to the nodes. The flag stays false for a cell found
// directly, and callers then skip both the move and the way back.
struct CellRef {
    Cell* cell = nullptr;
    float shift[2] = {0.0f, 0.0f};
    bool shifted = false;
};

// The cell at (column, row): inside the grid directly, or with wrap mapped
// inside together with the shift that carries positions there.
CellRef cell_at(Node* world, WorldData* w, std::int32_t column, std::int32_t row) {
    CellRef ref;
    if (column >= 0 && row >= 0 && column < w->columns && row < w->rows) {
        ref.cell = world_cell(w, column, row);
        return ref;
    }
    // Outside the grid, a world without wrap has no cell, and an empty grid has nothing to wrap
    // onto. Callers must expect a null cell.
    if (w->virtual_partition == 0 || w->columns <= 0 || w->rows <= 0) return ref;
    std::int32_t wc = 0, wr = 0, inside = 0;
    world_cell_wrap(world, column, row, &wc, &wr, &inside);
    ref.cell = world_cell(w, wc, wr);
    if (ref.cell == nullptr) return ref;
    // The shift is whole cells, from the asked column to the mapped one: column 5 mapped to column
    // 1 with cells 100 wide gives (1 - 5) * 100 = -400, so x = 550 is tested at 150.
    ref.shift[0] = static_cast<float>(static_cast<std::int64_t>(wc) - column) * w->cell_size[0];
    ref.shift[1] = static_cast<float>(static_cast<std::int64_t>(wr) - row) * w->cell_size[1];
    ref.shifted = true;
    return ref;
}

// The world's extent test of a box (min x, y, z, max x, y, z): the minimum x
// and maximum z edges count as inside, the others do not.
bool box_in_world(const WorldData* w, const float* box) {
    // The origin is the corner of least x and greatest z, so z falls from the origin toward the
    // far corner while x rises.
    const float min_x = w->origin[0], max_x = w->far_corner[0];
    const float max_z = w->origin[1], min_z = w->far_corner[1];
    return max_x > box[0] && box[3] >= min_x && max_z >= box[2] && box[5] > min_z;
}

// Copies a placed instance into its node before it is visited.
void place_instance(const PlacedInstance& inst) {
    // Nothing is put back after the visit: the node keeps the matrix and zone of the placement
    // handled last.
    Node* node = inst.node;
    std::memcpy(node->sphere, inst.matrix.m[3], sizeof(float) * 3);
    if (node->class_type == kClassObject3d && node->class_data != nullptr) {
        Object3dData* o = object3d_data(node);
        // With this flag left set, push_transform would return early and the placement's matrix
        // would be ignored.
        o->flags &= ~kObjNoTransform;
        o->local = inst.matrix;
        // Both copies are written because push_transform uses cached directly when it is valid and
        // otherwise rebuilds it from local.
        o->cached = inst.matrix;
    }
    node->zone_id = inst.zone_id;
}

void visit_children(Node* node, const auto& visit) {
    // The count and the list are read again each turn, so a visit that changes the children does
    // not leave the loop on old values. Null entries are skipped, yet they still count in
    // child_count.
    for (std::int32_t i = 0; i < node->child_count && node->children != nullptr; ++i) {
        if (node->children[i] != nullptr) visit(node->children[i]);
    }
}

// ---- Transforms.

constexpr float kOnes[3] = {1.0f, 1.0f, 1.0f};

// Applies the node's own transform; returns whether a slot was pushed.
// `slot` is storage for classes that keep no matrix of their own.
bool push_transform(Node* node, qmath::Matrix43* slot) {
    switch (node->class_type) {
        case kClassCamera: {
            // The matrix is built in the caller's slot, and the result is also stored in the
            // camera, so a visit refreshes the camera's world matrix as a side effect.
            auto* c = static_cast<CameraData*>(node->class_data);
            qmath::matrix_push_copy(slot);
            qmath::matrix_from_euler(c->rotation, c->translation, kOnes);
            std::memcpy(c->world_matrix, slot->m, sizeof c->world_matrix);
            return true;
        }
        case kClassObject3d: {
            Object3dData* o = object3d_data(node);
            // Nothing is pushed here, and the false return tells the caller not to pop.
            if (o->flags & kObjNoTransform) return false;
            // The cached matrix is used as it stands only while the tree is valid and the cache is
            // not marked stale; otherwise it is rebuilt below from the parent's matrix and local.
            if ((node->flags & kTreeValid) != 0 && (o->flags & kObjCacheStale) == 0) {
                qmath::matrix_push(&o->cached);
                return true;
            }
            qmath::matrix_push_copy(&o->cached);
            qmath::matrix_multiply(&o->local, 0);
            // The stale mark is dropped only when the tree is valid and the object itself has not
            // changed. In the other cases it stays, and the next visit multiplies again.
            if ((node->flags & kTreeValid) != 0 && (o->flags & kObjChanged) == 0) o->flags &= ~kObjCacheStale;
            return true;
        }
        case kClassAnimate: {
            // The product is built in the animate's own world_matrix, so that field is rewritten
            // by each visit that gets this far.
            auto* a = static_cast<AnimateData*>(node->class_data);
            qmath::matrix_push_copy(&a->world_matrix);
            qmath::matrix_multiply(&a->matrix, 0);
            return true;
        }
        case kClassLight: {
            const LightData* l = light_data(node);
            // The order counts: translation first, then the turns about y, x and z. Exchanging any
            // of these calls would place the light's model and children elsewhere.
            qmath::matrix_push_copy(slot);
            qmath::matrix_translate(l->position[0], l->position[1], l->position[2]);
            qmath::matrix_rotate_y(l->orientation[1]);
            qmath::matrix_rotate_x(l->orientation[0]);
            qmath::matrix_rotate_z(l->orientation[2]);
            return true;
        }
        default:
            // Lods, sequences and the rest carry no transform, so their children are visited under
            // the parent's matrix.
            return false;
    }
}

// The classes whose visit reads class data.
bool needs_data(std::uint32_t class_type) {
    // Visitors ask this before their switch, so a listed class with null data is skipped before
    // anything reads it. Classes not listed go on to the switch, which is how unknown types still
    // get reported.
    switch (class_type) {
        case kClassCamera:
        case kClassObject3d:
        case kClassLod:
        case kClassSequence:
        case kClassAnimate:
        case kClassLight:
            return true;
        default:
            return false;
    }
}

// Pops the matrix on every way out of a visitor. It must be declared after the slot it guards:
// locals are destroyed in reverse order, so the pop happens while the slot still exists.
struct Pushed {
    bool on = false;
    ~Pushed() {
        if (on) qmath::matrix_pop();
    }
};

// The node a sequence shows now, or null.
Node* sequence_current(Node* node) {
    auto* s = static_cast<SequenceData*>(node->class_data);
    // An index out of range shows nothing, rather than the first or last entry.
    if (s->entries == nullptr || s->current < 0 || s->current >= s->count) return nullptr;
    return s->entries[s->current].node;
}

bool sequence_stopped(Node* node) {
    return static_cast<SequenceData*>(node->class_data)->running == 0;
}

// Only the lod's near bound is looked at; no distance to a camera is worked out, so each query
// sees the same level wherever it starts.
bool lod_hides(Node* node) {
    return static_cast<LodData*>(node->class_data)->near_bound > kLodHidesAbove;
}

// The min and max of the node's eight transformed corners; false when the
// corners could not be had.
bool corner_box(Node* node, float* corners, float* box) {
    if (node_bbox_corners(node, corners) != 0) return false;
    // Corner 0 seeds both ends and corners 1 to 7 widen them. The corners lie three floats apart,
    // so corner i has its axis k at 3 * i + k.
    for (int k = 0; k < 3; ++k) {
        box[k] = box[3 + k] = corners[k];
        for (int i = 1; i < 8; ++i) {
            box[k] = std::min(box[k], corners[3 * i + k]);
            box[3 + k] = std::max(box[3 + k], corners[3 * i + k]);
        }
    }
    return true;
}

// ---- Point family.

bool point_bounds(Node* node) {
    // A node without a box of its own counts as missed, not as unbounded, so its subtree is
    // skipped whenever the bounds are tested.
    if ((node->flags & kBboxNode) == 0) return false;
    float box[6];
    if (node_bounds_transformed(node, box) != 0) return false;
    const float x = g_point.p[0], z = g_point.p[2];
    // Height plays no part: a point far above or below the box still passes. The edges count as
    // inside, so a point on the seam of two boxes reaches both.
    return box[0] <= x && x <= box[3] && box[2] <= z && z <= box[5];
}

// The model test writes straight into the next free hit, and the count moves on only when it
// succeeds. Whatever a miss wrote there is overwritten by the next test.
void point_model(Node* node) {
    DiResults* r = g_point.results;
    if (node->model == nullptr || r->count >= kDiMaxHits) return;
    DiHit* hit = &r->hits[r->count];
    if (qmod::di_point_model(node->model, hit, g_point.p) != 0) {
        hit->node = node;
        ++r->count;
    }
}

}  // namespace

// Tests the node's model against g_point and walks down its tree. siblings is how many nodes were
// offered together: from two up, the node's box is tested first, while a lone child goes straight
// to its model. Hits are appended to the query's results, so nothing is returned.
void di_visit_point(Node* node, std::int32_t siblings) {
    if (!has(node, kActive | kAltitudeSurface) || !zone_checked_ok(node)) return;
    node->flags &= ~kUnk25;
    if (g_point.results->count >= kDiMaxHits) {
        array_full(739);
        return;
    }
    // The switch below reads class data without checking it again, so this test has to come first.
    if (needs_data(node->class_type) && node->class_data == nullptr) return;
    const bool bounds = siblings >= 2;
    // Children receive this node's child count as their siblings value, so an only child skips the
    // box test.
    auto children = [&] { visit_children(node, [&](Node* c) { di_visit_point(c, node->child_count); }); };
    qmath::Matrix43 slot;
    Pushed pushed;
    switch (node->class_type) {
        case kClassCamera:
            // Cameras are never tested against their box, whatever the siblings value.
            pushed.on = push_transform(node, &slot);
            point_model(node);
            children();
            break;
        case kClassObject3d:
        case kClassLight:
            if (bounds && !point_bounds(node)) return;
            pushed.on = push_transform(node, &slot);
            point_model(node);
            children();
            break;
        case kClassLod:
            if (lod_hides(node)) return;
            if (bounds && !point_bounds(node)) return;
            children();
            break;
        case kClassSequence: {
            if (sequence_stopped(node)) return;
            if (bounds && !point_bounds(node)) return;
            // Only the entry shown now takes part; the other children of the sequence are not
            // visited. The siblings value is still the sequence's full child count.
            if (Node* shown = sequence_current(node)) di_visit_point(shown, node->child_count);
            break;
        }
        case kClassAnimate: {
            // The animate's own model is hit where it stands without its
            // matrix; only its children move with it.
            point_model(node);
            pushed.on = push_transform(node, &slot);
            if (!bounds || point_bounds(node)) children();
            break;
        }
        // Sounds are known but have nothing to hit, so they end here without the report that
        // unknown classes get.
        case kClassSound:
            break;
        default:
            unrecognized(node, 781);
            break;
    }
}

namespace {

// ---- Test-points family.

// 1 when no point is left inside the node's ground box.
int test_points_bounds(Node* node, std::int32_t* flags) {
    // Only clears flags, never sets them: a point ruled out by a parent stays out for the whole
    // subtree. A node without a box, or whose corners cannot be had, is skipped.
    if ((node->flags & kBboxNode) == 0) return 1;
    float g[16];
    if (node_bbox_ground_corners(node, g) != 0) return 1;
    // The eight corners are x, z pairs, so corner i sits at g[2 * i] and g[2 * i + 1].
    float min_x = g[0], max_x = g[0], min_z = g[1], max_z = g[1];
    for (int i = 1; i < 8; ++i) {
        min_x = std::min(min_x, g[2 * i]);
        max_x = std::max(max_x, g[2 * i]);
        min_z = std::min(min_z, g[2 * i + 1]);
        max_z = std::max(max_z, g[2 * i + 1]);
    }
    bool any = false;
    for (std::int32_t j = 0; j < g_tests.count; ++j) {
        if (flags[j] == 0) continue;
        const float x = g_tests.points[3 * j], z = g_tests.points[3 * j + 2];
        // The test is written as "not inside", so a coordinate that is not a number also clears
        // the flag.
        if (!(min_x <= x && x <= max_x && min_z <= z && z <= max_z))
            flags[j] = 0;
        else
            any = true;
    }
    return any ? 0 : 1;
}

void test_points_model(Node* node, const std::int32_t* flags) {
    if (node->model == nullptr) return;
    // All the points go in along with their flags, not a shortened list, so that the index of a
    // point and of its result array stay the same.
    qmod::di_points_model(node, node->model, g_tests.points, flags, g_tests.count, g_tests.ceiling,
                          g_tests.arrays);
}

}  // namespace

// Visits one node for several points at once. Results are 0 for a visited node, 1 for a skipped
// one and 3 for an unknown class; a 0 does not mean that something was hit.
int di_visit_test_points(Node* node, std::int32_t siblings, const std::int32_t* flags) {
    if (!has(node, kActive | kAltitudeSurface) || !zone_checked_ok(node)) return 1;
    node->flags &= ~kUnk25;
    if (needs_data(node->class_type) && node->class_data == nullptr) return 1;
    // The copy lets each subtree narrow the points without touching its siblings. With flags 1, 1,
    // 1 and a box that holds only the second point, the children see 0, 1, 0, while the next
    // sibling starts from 1, 1, 1 again.
    std::int32_t copy[kDiMaxTestPoints];
    std::copy(flags, flags + g_tests.count, copy);
    const bool bounds = siblings >= 2;
    auto children = [&] {
        visit_children(node, [&](Node* c) { di_visit_test_points(c, node->child_count, copy); });
    };
    qmath::Matrix43 slot;
    Pushed pushed;
    switch (node->class_type) {
        case kClassCamera:
            pushed.on = push_transform(node, &slot);
            test_points_model(node, copy);
            children();
            return 0;
        // An animate's own model moves with its matrix here, unlike in di_visit_point, because the
        // push comes before the model test for all three classes.
        case kClassObject3d:
        case kClassAnimate:
        case kClassLight:
            if (bounds && test_points_bounds(node, copy) != 0) return 1;
            pushed.on = push_transform(node, &slot);
            test_points_model(node, copy);
            children();
            return 0;
        case kClassLod:
            if (lod_hides(node)) return 1;
            if (bounds && test_points_bounds(node, copy) != 0) return 1;
            children();
            return 0;
        case kClassSequence: {
            if (sequence_stopped(node)) return 1;
            if (bounds && test_points_bounds(node, copy) != 0) return 1;
            Node* shown = sequence_current(node);
            return shown != nullptr ? di_visit_test_points(shown, node->child_count, copy) : 1;
        }
        case kClassSound:
            return 0;
        default:
            unrecognized(node, 1574);
            return 3;
    }
}

namespace {

// ---- Point-list family.

bool pairs_stop() {
    // Only the first pair's array is looked at: a hit of the second or a later pair does not end
    // the walk.
    return di_options().first_hit != 0 && g_pairs.arrays[0].count > 0;
}

// -1 go on, 0 done (a box-only node was hit), 1 skipped.
int point_list_bounds(Node* node, std::int32_t siblings, std::int32_t* flags) {
    const bool box_only = (node->flags & kIntersectBbox) != 0;
    // A box-only node is tested even as a lone child, since its box is all it has to hit.
    if (siblings < 2 && !box_only) return -1;
    if ((node->flags & kBboxNode) == 0) return 1;
    float corners[24], box[6];
    if (!corner_box(node, corners, box)) return 1;
    bool any = false;
    for (std::int32_t k = 0; k < g_pairs.pairs; ++k) {
        if (flags[k] == 0) continue;
        const float* p = g_pairs.boxes[k];
        bool overlap = true;
        // Touching is not overlapping: a pair that ends at x = 10 misses a box that starts at x =
        // 10. A pair with no thickness on an axis still passes when it lies strictly within the
        // box there.
        for (int a = 0; a < 3; ++a) overlap = overlap && p[3 + a] > box[a] && box[3 + a] > p[a];
        if (!overlap)
            flags[k] = 0;
        else
            any = true;
    }
    if (!any) return 1;
    // The box stands in for the node: its model and children are not visited, whether or not the
    // crossing test finds a hit.
    if (box_only) {
        return qmod::di_pairs_cross_box(node, g_pairs.arrays, g_pairs.points, flags, g_pairs.pairs,
                                        corners) != 0
                   ? 0
                   : 1;
    }
    return -1;
}

void point_list_model(Node* node, const std::int32_t* flags) {
    if (node->model == nullptr) return;
    qmod::di_pairs_model(node, node->model, g_pairs.points, flags, g_pairs.pairs, g_pairs.arrays);
}

}  // namespace

// Visits a node for all pairs still flagged. One bit shared with exclude_flags is enough to leave
// the node and its subtree out. Results are 0 for visited or box hit, 1 for skipped and 3 for an
// unknown class.
int di_visit_point_list(Node* node, std::int32_t siblings, const std::int32_t* flags) {
    if (!has(node, kActive | kIntersectSurface) || (node->flags & di_options().exclude_flags) != 0 ||
        !zone_ok(node))
        return 1;
    node->flags &= ~kUnk25;
    if (needs_data(node->class_type) && node->class_data == nullptr) return 1;
    std::int32_t copy[kDiMaxTestPoints / 2];
    std::copy(flags, flags + g_pairs.pairs, copy);
    auto children = [&] {
        // Asked before the first child as well, because the node's own model may already have
        // given the hit that ends the query.
        if (pairs_stop()) return;
        for (std::int32_t i = 0; i < node->child_count && node->children != nullptr; ++i) {
            if (node->children[i] != nullptr) di_visit_point_list(node->children[i], node->child_count, copy);
            if (pairs_stop()) return;
        }
    };
    qmath::Matrix43 slot;
    Pushed pushed;
    switch (node->class_type) {
        case kClassCamera:
            pushed.on = push_transform(node, &slot);
            point_list_model(node, flags);
            children();
            return 0;
        case kClassObject3d:
        case kClassAnimate:
        case kClassLight: {
            // 0 and 1 are final answers handed straight up; only -1 goes on to the model and the
            // children.
            const int b = point_list_bounds(node, siblings, copy);
            if (b >= 0) return b;
            pushed.on = push_transform(node, &slot);
            point_list_model(node, copy);
            children();
            return 0;
        }
        case kClassLod: {
            if (lod_hides(node)) return 1;
            const int b = point_list_bounds(node, siblings, copy);
            if (b >= 0) return b;
            children();
            return 0;
        }
        case kClassSequence: {
            if (sequence_stopped(node)) return 1;
            const int b = point_list_bounds(node, siblings, copy);
            if (b >= 0) return b;
            Node* shown = sequence_current(node);
            return shown != nullptr ? di_visit_point_list(shown, node->child_count, copy) : 1;
        }
        case kClassSound:
            return 1;
        default:
            unrecognized(node, 3651);
            return 3;
    }
}

namespace {

// ---- Segment family.

bool segment_stop() {
    return di_options().first_hit != 0 && g_segment.results->count > 0;
}

// 0 go on, 1 skipped; *box_hit when a box-only node was hit.
int segment_bounds(Node* node, std::int32_t siblings, bool* box_hit) {
    *box_hit = false;
    const bool box_only = (node->flags & kIntersectBbox) != 0;
    // Lone children skip the test unless they are box-only, in which case the box itself is what
    // gets hit.
    if (siblings < 2 && !box_only) return 0;
    if ((node->flags & kBboxNode) == 0) return 1;
    float corners[24], box[6];
    // The crossing test needs the eight corners, so a box-only node derives its box from them; for
    // the others a plain box is enough.
    if (box_only) {
        if (!corner_box(node, corners, box)) return 1;
    } else if (node_bbox_world_box(node, box) != 0) {
        return 1;
    }
    const float* s = g_segment.box;
    for (int a = 0; a < 3; ++a) {
        // Strict on both sides, so a segment that only touches a face of the box is skipped.
        if (!(box[a] < s[3 + a] && s[a] < box[3 + a])) return 1;
    }
    if (!box_only) return 0;
    DiResults* r = g_segment.results;
    // The slot is free because di_visit_segment has already turned back when the results were
    // full.
    DiHit* hit = &r->hits[r->count];
    if (qmod::di_segment_cross_box(corners, hit, g_segment.from, g_segment.to) == 0) return 1;
    hit->node = node;
    ++r->count;
    *box_hit = true;
    return 0;
}

void segment_model(Node* node) {
    DiResults* r = g_segment.results;
    // A node whose moving_until is at or below the floor loses only its own model test; the
    // visitor still goes on to its children.
    if (node->model == nullptr || node->moving_until <= di_options().model_moving_floor ||
        r->count > kDiMaxHits - 1)
        return;
    DiHit* hit = &r->hits[r->count];
    if (qmod::di_segment_model(node->model, hit, g_segment.from, g_segment.to) != 0) {
        hit->node = node;
        ++r->count;
    }
}

int empty_result() {
    // Looks at the whole query, not at one node: once any earlier node was hit, a later subtree
    // without hits also answers 0.
    return g_segment.results->count > 0 ? 0 : 1;
}

}  // namespace

// Tests one node and its tree against g_segment. The cheap refusals come first, and a finished
// first-hit query returns 0 before anything else is touched. The zone is asked of every node here,
// with or without kIdZoneCheck.
int di_visit_segment(Node* node, std::int32_t siblings) {
    const DiOptions& o = di_options();
    if (!has(node, kActive | kIntersectSurface) || (node->flags & o.exclude_flags) != 0) return 1;
    if (segment_stop()) return 0;
    if (!zone_ok(node)) return 1;
    // With still_only set, a node still moving at this frame is skipped with its subtree: at frame
    // 100 a moving_until of 101 is left out and 100 is kept.
    if (o.still_only != 0 && node->moving_until > static_cast<std::int32_t>(class_state().frame_counter))
        return 1;
    node->flags &= ~kUnk25;
    if (g_segment.results->count >= kDiMaxHits) {
        array_full(2588);
        return 1;
    }
    if (needs_data(node->class_type) && node->class_data == nullptr) return 1;
    auto children = [&] {
        if (segment_stop()) return;
        for (std::int32_t i = 0; i < node->child_count && node->children != nullptr; ++i) {
            if (node->children[i] != nullptr) di_visit_segment(node->children[i], node->child_count);
            if (segment_stop()) return;
        }
    };
    qmath::Matrix43 slot;
    Pushed pushed;
    bool box_hit = false;
    switch (node->class_type) {
        case kClassCamera:
            pushed.on = push_transform(node, &slot);
            segment_model(node);
            children();
            return empty_result();
        case kClassObject3d:
        case kClassAnimate:
        case kClassLight:
            if (segment_bounds(node, siblings, &box_hit) != 0) return 1;
            // A hit on a box-only node completes it, so neither its model nor its children are
            // tried.
            if (box_hit) return 0;
            pushed.on = push_transform(node, &slot);
            segment_model(node);
            children();
            return empty_result();
        case kClassLod:
            if (lod_hides(node)) return 1;
            if (segment_bounds(node, siblings, &box_hit) != 0) return 1;
            if (box_hit) return 0;
            children();
            return empty_result();
        case kClassSequence: {
            if (sequence_stopped(node)) return 1;
            if (segment_bounds(node, siblings, &box_hit) != 0) return 1;
            if (box_hit) return 0;
            Node* shown = sequence_current(node);
            return shown != nullptr ? di_visit_segment(shown, node->child_count) : 1;
        }
        case kClassSound:
            return 1;
        default:
            unrecognized(node, 2634);
            return 3;
    }
}

// ---- Proximity family.

namespace {

bool name_has_prefix(const Node* node, const char* prefix) {
    // The size check stops at the end of a name that fills its array without a terminator. "car"
    // matches "car01" but not "ca", and an empty prefix matches every name.
    for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
        if (i >= sizeof node->name || node->name[i] != prefix[i]) return false;
    }
    return true;
}

}  // namespace

// Tests one node by the sphere around its box and appends a hit when it passes. The caller must
// have made sure that the node has a box and that the results have room, as neither is checked
// here. Returns 0 for a hit, 1 for a miss, or the matrix builder's error.
int di_proximity_test_node(Node* node) {
    const float* b = node->node_bbox;
    // Spells out the eight corners from the minimum (entries 0 to 2) and maximum (entries 3 to 5)
    // of the node's own box.
    float corners[24] = {b[0], b[1], b[5], b[3], b[1], b[5], b[3], b[1], b[2], b[0], b[1], b[2],
                         b[0], b[4], b[5], b[3], b[4], b[5], b[3], b[4], b[2], b[0], b[4], b[2]};
    {
        qmath::Matrix43 slot;
        // The chain is built on a fresh identity, so whatever matrix is on the stack does not mix
        // in. Both ways out of this block pop it again.
        qmath::matrix_push(&slot);
        qmath::matrix_identity();
        const int r = gwNodeBuildNodeToAncestorMatrix(node, 1);
        if (r != 0) {
            qmath::matrix_pop();
            return r;
        }
        qmath::matrix_transform_points(corners, 8);
        qmath::matrix_pop();
    }
    float min[3], max[3];
    for (int k = 0; k < 3; ++k) {
        min[k] = max[k] = corners[k];
        for (int i = 1; i < 8; ++i) {
            min[k] = std::min(min[k], corners[3 * i + k]);
            max[k] = std::max(max[k], corners[3 * i + k]);
        }
    }
    float centre[3], radius = 0.0f;
    // From here on the node is a sphere around its transformed box, so the distance below is to
    // that sphere and not to the model.
    box_sphere(min, max, centre, &radius);
    float b2 = 0.0f;
    if (g_prox.distance != 0) {
        const Fa f;
        const double dx = f(double(centre[0]) - g_prox.centre[0]);
        const double dy = f(double(centre[1]) - g_prox.centre[1]);
        const double dz = f(double(centre[2]) - g_prox.centre[2]);
        // Measured to the sphere's surface. A centre 5 away from a sphere of radius 2 gives d = 3
        // and b2 = 9, which a query radius of 3 still accepts. Inside the sphere d is negative and
        // b2 stays 0.
        const double d = f(f(std::sqrt(f(f(f(dx * dx) + f(dy * dy)) + f(dz * dz)))) - radius);
        b2 = d >= 0.0 ? float(f(d * d)) : 0.0f;
        if (b2 > g_prox.radius_sq) return 1;
    }
    // Only nodes marked kLosCheck need a clear line; the others pass without a segment query.
    if (g_prox.sight_world != nullptr && (node->flags & kLosCheck) != 0) {
        DiOptions& o = di_options();
        // These are the shared options that di_segment reads. It clears exclude_flags itself
        // before returning, so only first_hit has to be reset here.
        o.first_hit = 1;
        o.exclude_flags = kLosIgnore;
        const int had = (node->flags & kIntersectSurface) != 0 ? 1 : 0;
        // The node is taken out of the segment query so that its own surface cannot block the line
        // to its centre. Its former setting is put back afterwards, and must be before any return
        // is added in between.
        node_set_intersect(node, 0);
        const float from[3] = {g_prox.centre[0], g_prox.centre[1], g_prox.centre[2]};
        const int seen = di_segment(g_prox.sight_world, from, centre, &g_prox.sight);
        node_set_intersect(node, had);
        o.first_hit = 0;
        // di_segment answers 0 when it hit something, which here means that the line is blocked.
        if (seen == 0) return 1;
    }
    DiResults* r = g_prox.results;
    DiHit& hit = r->hits[r->count];
    hit.node = node;
    std::memcpy(hit.point, centre, sizeof centre);
    // Stays 0 when the query asked for no distance test, so callers cannot sort such hits by
    // distance.
    hit.distance_sq = b2;
    hit.material = nullptr;
    ++r->count;
    return 0;
}

// Looks for proximity nodes down a tree and returns 0 when any was accepted. The prefix is asked
// at every level, so a parent whose name does not match hides all its children.
int di_visit_proximity(Node* node) {
    if (g_prox.results->count >= kDiMaxHits) {
        array_full(4341);
        return 1;
    }
    if ((node->flags & kActive) == 0 || !zone_ok(node)) return 1;
    if (g_prox.prefix != nullptr && !name_has_prefix(node, g_prox.prefix)) return 1;
    // A proximity node ends the descent: it is tested as a whole, and nodes below it are not
    // looked at even when it is missed.
    if ((node->flags & kProximity) != 0)
        return (node->flags & kBboxNode) != 0 ? di_proximity_test_node(node) : 1;
    int result = 1;
    visit_children(node, [&](Node* c) {
        // A hit does not stop the loop; the remaining children are still visited.
        if (di_visit_proximity(c) == 0) result = 0;
    });
    return result;
}

// ---- Queries.

DiOptions& di_options() {
    static DiOptions options{};
    return options;
}

namespace {

// Visits a cell's file list and placed instances with the entry tests given.
template <typename FileTest, typename InstanceTest, typename Visit, typename Stop>
void visit_cell(Cell* cell, FileTest file_ok, InstanceTest instance_ok, Visit visit, Stop stop_file,
                Stop stop_instance, bool* ended) {
    const std::int32_t files = cell->nodes != nullptr ? cell->node_count : 0;
    for (std::int32_t i = 0; i < files; ++i) {
        Node* n = cell->nodes[i];
        if (n == nullptr || !file_ok(n)) continue;
        // One more than the list's length, so even a single node in a cell arrives with 2 and has
        // its box tested.
        visit(n, files + 1);
        // A stop here skips only the rest of the file list. The placed instances still get their
        // turn, and only a stop among them sets *ended.
        if (stop_file()) break;
    }
    const std::int32_t placed = cell->placed != nullptr ? cell->placed_count : 0;
    for (std::int32_t i = 0; i < placed; ++i) {
        const PlacedInstance& inst = cell->placed[i];
        if (inst.node == nullptr || !instance_ok(inst)) continue;
        // Must follow the entry test and precede the visit: the visitor reads the zone, sphere and
        // matrix that this writes into the node.
        place_instance(inst);
        visit(inst.node, placed + 1);
        if (stop_instance()) {
            *ended = true;
            return;
        }
    }
}

template <typename Test, typename Visit, typename Stop>
void visit_world_children(Node* world, Test ok, Visit visit, Stop stop) {
    for (std::int32_t i = 0; i < world->child_count && world->children != nullptr; ++i) {
        Node* n = world->children[i];
        if (n == nullptr || !ok(n)) continue;
        // The same addition as in visit_cell makes every direct child of the world pass its box
        // test first.
        visit(n, world->child_count + 1);
        if (stop()) return;
    }
}

bool point_entry(const Node* n) {
    return has(n, kActive | kAltitudeSurface) && zone_checked_ok(n);
}

}  // namespace

int di_point(Node* world, float x, float y, float z, DiResults* results) {
    // Cleared before the world check, so a refused world also leaves an empty result behind.
    results->count = 0;
    if (const int bad = check_world(world, 0)) return bad;
    update_pass();
    WorldData* w = world_data(world);
    g_point = PointState{{x, y, z}, results};
    qmath::Matrix43 slot;
    // The visitors multiply onto the top of the stack, so each query puts an identity there first
    // and pops it at the end.
    qmath::matrix_push(&slot);
    qmath::matrix_identity();
    const Fa f;
    const CellRef ref = cell_at(world, w, cell_index(f, x, w->origin[0], w->inverse_cell[0]),
                                cell_index(f, z, w->origin[1], w->inverse_cell[1]));
    if (ref.cell != nullptr) {
        if (ref.shifted) {
            // Only x and z move; the height is the same in every repeat of the grid.
            g_point.p[0] = x + ref.shift[0];
            g_point.p[2] = z + ref.shift[1];
        }
        bool ended = false;
        auto never = [] { return false; };
        visit_cell(
            ref.cell, point_entry,
            [](const PlacedInstance& inst) {
                // The visitor asks for kAltitudeSurface as well, so a placed instance needs both
                // surface flags to be hit.
                if (!has(inst.node, kActive | kIntersectSurface)) return false;
                // The zone check reads the node, and place_instance runs only after this test, so
                // the instance's zone has to be copied in here first.
                inst.node->zone_id = inst.zone_id;
                return zone_checked_ok(inst.node);
            },
            di_visit_point, never, never, &ended);
        // The world's own children are not repeated by the wrap and must be tested at the true
        // position.
        g_point.p[0] = x;
        g_point.p[2] = z;
    }
    visit_world_children(world, point_entry, di_visit_point, [] { return false; });
    qmath::matrix_pop();
    return results->count > 0 ? 0 : 1;
}

// Reduces the hits to one and always returns 0, so callers must read count, or the surface, to
// tell whether there was any ground. A refused world ends the same way as no hit.
int di_point_highest(Node* world, const float* point, DiResults* results) {
    if (di_point(world, point[0], point[1], point[2], results) != 0) {
        results->count = 0;
        results->hits[0].surface = 0xFFFFFF00u;
        return 0;
    }
    const float y = point[1];
    int best = 0;
    for (int i = 1; i < results->count; ++i) {
        const float h = results->hits[i].point[1];
        // Picks the highest hit at or below y. With y = 10 and heights 12, 4 and 9, the 12 gives
        // way to 4 because it lies above, and 4 gives way to 9. When every hit lies above y, the
        // first one stays. At equal heights a later hit replaces one whose low surface byte is 0.
        if (!(h <= y)) continue;
        const float c = results->hits[best].point[1];
        if (c > y || h > c || (h == c && (results->hits[best].surface & 0xFF) == 0)) best = i;
    }
    results->hits[0] = results->hits[best];
    results->count = 1;
    return 0;
}

int di_test_points(Node* world, float* points, std::int32_t count, float ceiling, DiResults* results) {
    if (count > kDiMaxTestPoints) {
        qerr::reportf(512, kSrcDi, 1293, "More test pnts than space for: %d", static_cast<int>(count));
        count = kDiMaxTestPoints;
    }
    count = std::max(count, 0);
    // results must hold one entry per point. Past the limit the extra points are dropped, and
    // their entries are left untouched.
    for (std::int32_t j = 0; j < count; ++j) results[j].count = 0;
    if (const int bad = check_world(world, 0)) return bad;
    update_pass();
    WorldData* w = world_data(world);
    const Fa f;
    std::int32_t active[kDiMaxTestPoints];
    CellRef cells[kDiMaxTestPoints];
    float saved[kDiMaxTestPoints][2];
    for (std::int32_t j = 0; j < count; ++j) {
        float* p = points + 3 * j;
        // The old values are kept so that the points can be put back exactly; subtracting the
        // shift again could leave a rounding difference.
        saved[j][0] = p[0];
        saved[j][1] = p[2];
        cells[j] = cell_at(world, w, cell_index(f, p[0], w->origin[0], w->inverse_cell[0]),
                           cell_index(f, p[2], w->origin[1], w->inverse_cell[1]));
        // A point without a cell sits out the whole query, including the world's own children
        // further down.
        active[j] = cells[j].cell != nullptr ? 1 : 0;
        if (cells[j].shifted) {
            p[0] = p[0] + cells[j].shift[0];
            p[2] = p[2] + cells[j].shift[1];
        }
    }
    qmath::Matrix43 slot;
    qmath::matrix_push(&slot);
    qmath::matrix_identity();
    g_tests = TestPointsState{points, count, ceiling, results};
    for (std::int32_t j = 0; j < count; ++j) {
        if (active[j] == 0) continue;
        bool seen = false;
        // Visits each distinct cell once, for all its points together. With points 0 and 2 in one
        // cell and point 1 in another, the first round carries flags 1, 0, 1, the second 0, 1, 0,
        // and the third is skipped. Points from different repeats of the grid can share a cell, as
        // each was moved by its own shift.
        for (std::int32_t i = 0; i < j && !seen; ++i) seen = active[i] != 0 && cells[i].cell == cells[j].cell;
        if (seen) continue;
        std::int32_t here[kDiMaxTestPoints];
        for (std::int32_t k = 0; k < count; ++k)
            here[k] = active[k] != 0 && cells[k].cell == cells[j].cell ? 1 : 0;
        bool ended = false;
        auto never = [] { return false; };
        auto visit = [&](Node* n, std::int32_t siblings) { di_visit_test_points(n, siblings, here); };
        visit_cell(
            cells[j].cell, [](const Node* n) { return has(n, kActive | kAltitudeSurface); },
            [](const PlacedInstance& inst) { return has(inst.node, kActive | kIntersectSurface); }, visit,
            never, never, &ended);
    }
    // Has to come before the world's children, which are tested at the true positions, and it also
    // leaves the caller's array as it was.
    for (std::int32_t j = 0; j < count; ++j) {
        if (!cells[j].shifted) continue;
        points[3 * j] = saved[j][0];
        points[3 * j + 2] = saved[j][1];
    }
    visit_world_children(
        world, point_entry,
        [&](Node* n, std::int32_t siblings) { di_visit_test_points(n, siblings, active); },
        [] { return false; });
    qmath::matrix_pop();
    return 0;
}

namespace {

void shift_hits_back(DiResults& r, int from, const float* shift) {
    // Starts at the first hit added by the current cell; earlier ones are already in the caller's
    // space and would be moved twice.
    for (int i = from; i < r.count; ++i) {
        r.hits[i].point[0] -= shift[0];
        r.hits[i].point[2] -= shift[1];
    }
}

}  // namespace

// Tests a list of segments given as pairs of points, pair k reporting into results[k]. Every
// return clears exclude_flags, so an exclusion lasts for one query only.
void di_test_point_list(Node* world, float* points, std::int32_t count, DiResults* results) {
    if (count > kDiMaxTestPoints) {
        qerr::reportf(512, kSrcDi, 3203, "More test pnts than space for: %d", static_cast<int>(count));
        count = kDiMaxTestPoints;
    }
    DiOptions& o = di_options();
    // A point left over from an odd count is ignored: 5 points make 2 pairs.
    const std::int32_t pairs = std::max(count, 0) / 2;
    for (std::int32_t k = 0; k < pairs; ++k) results[k].count = 0;
    if (check_world(world, 0) != 0) {
        o.exclude_flags = 0;
        return;
    }
    update_pass();
    if (pairs == 0) {
        o.exclude_flags = 0;
        return;
    }
    WorldData* w = world_data(world);
    std::int32_t active[kDiMaxTestPoints / 2];
    float boxes[kDiMaxTestPoints / 2][6];
    bool any = false;
    for (std::int32_t k = 0; k < pairs; ++k) {
        const float* a = points + 6 * k;
        const float* b = a + 3;
        for (int i = 0; i < 3; ++i) {
            boxes[k][i] = std::min(a[i], b[i]);
            boxes[k][3 + i] = std::max(a[i], b[i]);
        }
        // In a wrapping world every pair takes part; otherwise a pair wholly outside the world is
        // dropped, and when none is left the world's children are not tried either.
        active[k] = w->virtual_partition != 0 || box_in_world(w, boxes[k]) ? 1 : 0;
        any = any || active[k] != 0;
    }
    if (!any) {
        o.exclude_flags = 0;
        return;
    }
    qmath::Matrix43 slot;
    qmath::matrix_push(&slot);
    qmath::matrix_identity();
    g_pairs.points = points;
    g_pairs.pairs = pairs;
    g_pairs.arrays = results;
    std::memcpy(g_pairs.boxes, boxes, sizeof(float) * 6 * std::size_t(pairs));
    const Fa f;
    std::int32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    for (std::int32_t k = 0; k < pairs; ++k) {
        const std::int32_t lo_c = cell_index(f, boxes[k][0], w->origin[0], w->inverse_cell[0]);
        const std::int32_t hi_c = cell_index(f, boxes[k][3], w->origin[0], w->inverse_cell[0]);
        // Rows count downward in z, so the lowest row comes from the box's greatest z and the
        // highest from its least.
        const std::int32_t lo_r = cell_index(f, boxes[k][5], w->origin[1], w->inverse_cell[1]);
        const std::int32_t hi_r = cell_index(f, boxes[k][2], w->origin[1], w->inverse_cell[1]);
        // One rectangle covers all the pairs, so a cell may be walked for pairs that come nowhere
        // near it; the box tests in the visitor sort those out.
        c0 = k == 0 ? lo_c : std::min(c0, lo_c);
        c1 = k == 0 ? hi_c : std::max(c1, hi_c);
        r0 = k == 0 ? lo_r : std::min(r0, lo_r);
        r1 = k == 0 ? hi_r : std::max(r1, hi_r);
    }
    const bool wrap = w->virtual_partition != 0;
    auto stop = [] { return pairs_stop(); };
    auto visit = [&](Node* n, std::int32_t siblings) { di_visit_point_list(n, siblings, active); };
    auto file_ok = [](const Node* n) { return has(n, kActive | kIntersectSurface); };
    auto instance_ok = [](const PlacedInstance& inst) { return has(inst.node, kActive | kIntersectSurface); };
    bool ended = false;
    // Differs from the old game: a rectangle wider than the grid in a
    // wrapping world is walked once per cell of the grid at most, not once
    // per repeat (positions far outside made the walk unbounded).
    if (wrap) {
        // With 8 columns, c0 = -3 and c1 = 20, the end becomes -3 + 8 - 1 = 4, so columns -3 to 4
        // meet each real column once. The sum is done in 64 bits so that it cannot overflow.
        c1 = std::int32_t(std::min<std::int64_t>(c1, std::int64_t(c0) + std::max(w->columns, 1) - 1));
        r1 = std::int32_t(std::min<std::int64_t>(r1, std::int64_t(r0) + std::max(w->rows, 1) - 1));
    } else {
        c0 = std::max(c0, 0);
        r0 = std::max(r0, 0);
        c1 = std::min(c1, w->columns - 1);
        r1 = std::min(r1, w->rows - 1);
    }
    for (std::int32_t row = r0; row <= r1 && !ended; ++row) {
        for (std::int32_t column = c0; column <= c1 && !ended; ++column) {
            const CellRef ref = cell_at(world, w, column, row);
            if (ref.cell == nullptr) continue;
            if (!ref.shifted) {
                visit_cell(ref.cell, file_ok, instance_ok, visit, stop, stop, &ended);
                continue;
            }
            std::uint8_t before[kDiMaxTestPoints / 2];
            for (std::int32_t k = 0; k < pairs; ++k) {
                // Remembers how many hits each pair had, so that only those found in this cell are
                // moved back.
                before[k] = results[k].count;
                for (int e = 0; e < 2; ++e) {
                    points[6 * k + 3 * e] += ref.shift[0];
                    points[6 * k + 3 * e + 2] += ref.shift[1];
                }
                // Index 0 and 3 are the two x sides and 2 and 5 the two z sides; the heights at 1
                // and 4 do not move.
                g_pairs.boxes[k][0] += ref.shift[0];
                g_pairs.boxes[k][3] += ref.shift[0];
                g_pairs.boxes[k][2] += ref.shift[1];
                g_pairs.boxes[k][5] += ref.shift[1];
            }
            visit_cell(ref.cell, file_ok, instance_ok, visit, stop, stop, &ended);
            for (std::int32_t k = 0; k < pairs; ++k) {
                // Undone before the next cell, which may have another shift or none.
                for (int e = 0; e < 2; ++e) {
                    points[6 * k + 3 * e] -= ref.shift[0];
                    points[6 * k + 3 * e + 2] -= ref.shift[1];
                }
                g_pairs.boxes[k][0] -= ref.shift[0];
                g_pairs.boxes[k][3] -= ref.shift[0];
                g_pairs.boxes[k][2] -= ref.shift[1];
                g_pairs.boxes[k][5] -= ref.shift[1];
                shift_hits_back(results[k], before[k], ref.shift);
            }
        }
    }
    visit_world_children(
        world, [](const Node* n) { return has(n, kActive | kIntersectSurface) && zone_ok(n); }, visit, stop);
    qmath::matrix_pop();
    o.exclude_flags = 0;
}

// Walks the cells under a segment from its start to its end and then the world's own children,
// gathering hits in results. Returns 0 when there was any hit, 1 when there was none, or the world
// check's answer. The hits are in the order found, not sorted by distance.
int di_segment(Node* world, const float* from, const float* to, DiResults* results) {
    results->count = 0;
    DiOptions& o = di_options();
    if (const int bad = check_world(world, 2162)) {
        // Differs from the old game: a refused world also ends the
        // exclusion, so that it cannot leak into the next query.
        o.exclude_flags = 0;
        return bad;
    }
    update_pass();
    WorldData* w = world_data(world);
    SegmentState& s = g_segment;
    for (int i = 0; i < 3; ++i) {
        s.from[i] = from[i];
        s.to[i] = to[i];
        s.box[i] = std::min(from[i], to[i]);
        s.box[3 + i] = std::max(from[i], to[i]);
    }
    s.results = results;
    // The untouched ends steer the walk and restore the shared state after each shifted cell.
    const float start[3] = {from[0], from[1], from[2]};
    const float end[3] = {to[0], to[1], to[2]};
    qmath::Matrix43 slot;
    qmath::matrix_push(&slot);
    qmath::matrix_identity();
    const bool wrap = w->virtual_partition != 0;
    // A segment outside a world without wrap skips everything in this block, the world's own
    // children included.
    if (wrap || box_in_world(w, s.box)) {
        const Fa f;
        std::int32_t column = cell_index(f, start[0], w->origin[0], w->inverse_cell[0]);
        std::int32_t row = cell_index(f, start[2], w->origin[1], w->inverse_cell[1]);
        const float dx = end[0] - start[0], dz = end[2] - start[2];
        auto step_of = [](float d, float inverse) {
            if (d == 0.0f) return 0;
            // The direction in the grid depends on both signs: with an inverse of -0.01, a dz of
            // -50 has the same sign and steps to the next higher row.
            return di::sign_bit(d) == di::sign_bit(inverse) ? 1 : -1;
        };
        const int step_x = step_of(dx, w->inverse_cell[0]);
        const int step_z = step_of(dz, w->inverse_cell[1]);
        // Going up, the next boundary is the far side of the cell, at index column + 1; going
        // down, it is the cell's own index.
        const int near_x = step_x == 1 ? 1 : 0, near_z = step_z == 1 ? 1 : 0;
        const float inv_dx = dx != 0.0f ? 1.0f / dx : 0.0f;
        const float inv_dz = dz != 0.0f ? 1.0f / dz : 0.0f;
        // 2 lies past the end of the segment, whose t runs from 0 to 1. An axis without movement
        // keeps it and so never steps; a vertical segment has both at 2 and ends after its first
        // cell.
        float tx = 2.0f, tz = 2.0f;
        // The walk crosses one cell boundary a step, so it ends after the
        // cells between the two ends. Differs from the old game: a segment
        // spanning more than 2^22 cells is walked only that far (a segment
        // far outside a wrapping world had no end).
        const std::int64_t span =
            std::llabs(std::int64_t(cell_index(f, end[0], w->origin[0], w->inverse_cell[0])) - column) +
            std::llabs(std::int64_t(cell_index(f, end[2], w->origin[1], w->inverse_cell[1])) - row) + 2;
        const std::int64_t limit = std::min<std::int64_t>(span, std::int64_t(1) << 22);
        for (std::int64_t steps = 0; steps < limit; ++steps) {
            const CellRef ref = cell_at(world, w, column, row);
            if (ref.cell != nullptr) {
                const std::uint8_t before = results->count;
                if (ref.shifted) {
                    for (float* p : {s.from, s.to}) {
                        p[0] += ref.shift[0];
                        p[2] += ref.shift[1];
                    }
                    s.box[0] += ref.shift[0];
                    s.box[3] += ref.shift[0];
                    s.box[2] += ref.shift[1];
                    s.box[5] += ref.shift[1];
                }
                bool ended = false;
                // The visitor itself returns at once once the first hit ends the query.
                auto stop = [] { return false; };
                visit_cell(
                    ref.cell,
                    [&o](const Node* n) {
                        return has(n, kActive | kIntersectSurface) &&
                               (o.still_only == 0 ||
                                n->moving_until <= static_cast<std::int32_t>(class_state().frame_counter));
                    },
                    [&o](const PlacedInstance& inst) {
                        const Node* n = inst.node;
                        return has(n, kActive | kIntersectSurface) &&
                               (o.still_only == 0 ||
                                n->moving_until <= static_cast<std::int32_t>(class_state().frame_counter));
                    },
                    [](Node* n, std::int32_t siblings) { di_visit_segment(n, siblings); }, stop, stop,
                    &ended);
                if (ref.shifted) {
                    for (int i = 0; i < 3; ++i) {
                        // Restored from the copies rather than by subtracting the shift, so
                        // rounding cannot build up over a long walk.
                        s.from[i] = start[i];
                        s.to[i] = end[i];
                        s.box[i] = std::min(start[i], end[i]);
                        s.box[3 + i] = std::max(start[i], end[i]);
                    }
                    shift_hits_back(*results, before, ref.shift);
                }
                if (segment_stop()) break;
            }
            if (step_x != 0) {
                // The t at which the segment meets the next column boundary. From x = 350 with dx
                // = 200, cells 100 wide and origin 0, column 3 gives (400 - 350) / 200 = 0.25. It
                // is worked out from the index each time, not added up.
                tx = float(
                    f(f(f(f(double(column + near_x) * w->cell_size[0]) + w->origin[0]) - start[0]) * inv_dx));
            }
            if (step_z != 0) {
                tz = float(
                    f(f(f(f(double(row + near_z) * w->cell_size[1]) + w->origin[1]) - start[2]) * inv_dz));
            }
            // Ends when both next boundaries lie past the segment's end. A value that is not a
            // number would compare false everywhere and move neither axis, so it ends the walk
            // too.
            if (std::isnan(tx) || std::isnan(tz) || (tx > 1.0f && tz > 1.0f)) break;
            // Equal values mean that the segment passes through a cell corner; both indices then
            // move and the walk goes on diagonally.
            const bool move_x = tx <= tz, move_z = tz <= tx;
            if (move_x) column += step_x;
            if (move_z) row += step_z;
        }
        if (!segment_stop()) {
            visit_world_children(
                world,
                [&o](const Node* n) {
                    return has(n, kActive | kIntersectSurface) && zone_ok(n) &&
                           (o.still_only == 0 ||
                            n->moving_until <= static_cast<std::int32_t>(class_state().frame_counter));
                },
                [](Node* n, std::int32_t siblings) { di_visit_segment(n, siblings); },
                [] { return segment_stop(); });
        }
    }
    qmath::matrix_pop();
    o.exclude_flags = 0;
    return results->count > 0 ? 0 : 1;
}

// On success count is no longer a number of hits: it becomes the index of the nearest one, and
// hit_total holds the number. With squared distances 9, 4 and 16, count ends as 1 and hit_total as
// 3. Any failure, a refused world included, gives 1.
int di_segment_nearest(Node* world, const float* from, const float* to, DiResults* results) {
    if (di_segment(world, from, to, results) != 0) return 1;
    results->hit_total = results->count;
    // A single hit is the nearest by itself, at index 0; its distance_sq is not worked out on this
    // way.
    if (results->hit_total <= 1) {
        results->count = 0;
        return 0;
    }
    const Fa f;
    int nearest = 0;
    for (int i = 0; i < results->hit_total; ++i) {
        DiHit& h = results->hits[i];
        const double dx = f(double(h.point[0]) - from[0]);
        const double dy = f(double(h.point[1]) - from[1]);
        const double dz = f(double(h.point[2]) - from[2]);
        h.distance_sq = float(f(f(f(dx * dx) + f(dy * dy)) + f(dz * dz)));
        // A tie keeps the earlier hit. The first round compares hit 0 with itself, after its
        // distance has been filled in.
        if (h.distance_sq < results->hits[nearest].distance_sq) nearest = i;
    }
    results->count = static_cast<std::uint8_t>(nearest);
    return 0;
}

// Gathers proximity nodes around a centre. The radius always chooses the cells, but nodes are
// measured against it only when distance is not 0. Placed instances in the cells are not looked
// at, only their file nodes.
int di_proximity(Node* world, const float* centre, float radius, const char* prefix, std::int32_t distance,
                 std::int32_t line_of_sight, DiResults* results) {
    results->count = 0;
    if (const int bad = check_world(world, 4236)) return bad;
    update_pass();
    WorldData* w = world_data(world);
    // Ends below the starts make the loops empty, so a world without cells goes straight to its
    // own children.
    std::int32_t c0 = 0, r0 = 0, c1 = -1, r1 = -1;
    if (w->columns > 0 && w->rows > 0) {
        // The two calls take opposite corners of the square: least x with greatest z gives the
        // first column and row, the other the last. The square is clamped to the grid, so repeats
        // of a wrapping world are not searched.
        world_cell_clamped(world, &c0, centre[0] - radius, centre[2] + radius, &r0);
        world_cell_clamped(world, &c1, centre[0] + radius, centre[2] - radius, &r1);
        // Differs from the old game: a grid whose clamped corners fall past
        // its last cell (a world file's rounding) is not read beyond it.
        c0 = std::clamp(c0, 0, w->columns - 1);
        c1 = std::clamp(c1, 0, w->columns - 1);
        r0 = std::clamp(r0, 0, w->rows - 1);
        r1 = std::clamp(r1, 0, w->rows - 1);
    }
    ProximityState& p = g_prox;
    p.prefix = prefix;
    std::memcpy(p.centre, centre, sizeof p.centre);
    p.radius_sq = radius * radius;
    p.distance = distance;
    // A null sight world is what switches the line of sight test off in di_proximity_test_node.
    p.sight_world = line_of_sight != 0 ? world : nullptr;
    p.results = results;
    for (std::int32_t row = r0; row <= r1; ++row) {
        for (std::int32_t column = c0; column <= c1; ++column) {
            Cell* cell = world_cell(w, column, row);
            if (cell == nullptr || cell->nodes == nullptr) continue;
            for (std::int16_t i = 0; i < cell->node_count; ++i) {
                Node* n = cell->nodes[i];
                if (n == nullptr) continue;
                if (results->count >= kDiMaxHits) {
                    array_full(4341);
                    continue;
                }
                if ((n->flags & kActive) == 0 || !zone_ok(n)) continue;
                if (prefix != nullptr && !name_has_prefix(n, prefix)) continue;
                if ((n->flags & kProximity) != 0) {
                    // The room in the results was checked just above and the box here, which are
                    // the two things that di_proximity_test_node relies on.
                    if ((n->flags & kBboxNode) != 0) di_proximity_test_node(n);
                } else {
                    visit_children(n, [](Node* c) { di_visit_proximity(c); });
                }
            }
        }
    }
    visit_children(world, [](Node* c) { di_visit_proximity(c); });
    return results->count > 0 ? 0 : 1;
}

}  // namespace qcls
