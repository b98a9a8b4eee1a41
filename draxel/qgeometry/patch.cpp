/*
 * Cuts an outline out of the models of terrain nodes and holds the results until they are swapped
 * in. ClipPatch snaps the outline to the nodes that may be cut, builds the clipping region from
 * it, tests the clip-to nodes and only then cuts, collecting a new model for each node that
 * changed. The Outline is the state these steps share: cutting adds points to its vertices, and
 * its `changed` flag makes model_cut rebuild the region before the next clip. A patch ends in
 * patch_free, with patch_apply before it if the models are to be used.
 */
#include "draxel/qgeometry/patch.h"

#include <cinttypes>
#include <cmath>
#include <cstring>

#include "draxel/qclass/node.h"
#include "draxel/qclass/world.h"
#include "draxel/qgeometry/qgeo_model.h"
#include "draxel/qgeometry/triangulate.h"
#include "draxel/qgeometry/weiler.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/model_build.h"
#include "draxel/switches/switches.h"

namespace qgeo {

namespace {

// Just below 1 and just above 0 as floats, the open ends of an edge's span.
constexpr double kSpanLow = 7.00649232162408535e-46;  // 2^-150
// For a ratio rounded to float, 0 and 1 themselves fail these bounds, while the nearest floats
// inside them, 2^-149 and about 0.99999994, pass.
constexpr double kSpanHigh = 0.9999999702;

// Rounds an intermediate result to float precision; with the switch on, the double passes through
// unrounded. The geometry below wraps its single operations in it, so dropping a call can change
// which side of a tolerance a point falls on.
double r(double v) {
    return korv3::exact_float_switch() ? v : static_cast<double>(static_cast<float>(v));
}

// The height ends up in the third place, where the two-dimensional tests ignore it: (1, 2, 3)
// becomes (1, -3, 2). The input is read in full before anything is written, so both pointers may
// name the same array.
void to_plane(const float* world, float* plane) {
    const float x = world[0], y = world[1], z = world[2];
    plane[0] = x;
    plane[1] = -z;
    plane[2] = y;
}

// Undoes to_plane: (1, -3, 2) gives (1, 2, 3) again.
void to_world(const float* plane, float* world) {
    const float x = plane[0], y = plane[1], z = plane[2];
    world[0] = x;
    world[1] = z;
    world[2] = -y;
}

// The count sits in the low eight bits of the flags, so a polygon has at most 255 vertices.
std::int32_t vertex_count(const qmod::Polygon& p) {
    return static_cast<std::int32_t>(p.flags & 0xFF);
}

// The polygon's vertices in clipping-plane coordinates.
void gather(const qmod::Model* model, const qmod::Polygon& p, std::vector<float>* out) {
    const std::int32_t n = vertex_count(p);
    out->resize(static_cast<std::size_t>(n) * 3);
    for (std::int32_t i = 0; i < n; ++i) {
        to_plane(model->points + 3 * static_cast<std::size_t>(p.vertex_indices[i]), out->data() + 3 * i);
    }
}

// Boxes are min x, min y, max x, max y. A gap of exactly 1 still counts as near: with the outline
// ending at x = 10, a box starting at 11 is near and one starting at 11.5 is not.
bool box_near(const Outline* o, const float* box) {
    return !(box[0] > o->box[2] + 1 || box[2] < o->box[0] - 1 || box[1] > o->box[3] + 1 || box[3] < o->box[1] - 1);
}

bool polygon_near(const Outline* o, const std::vector<float>& v) {
    if (v.empty()) return false;
    float box[4] = {v[0], v[1], v[0], v[1]};
    for (std::size_t i = 0; i < v.size(); i += 3) {
        box[0] = std::fmin(box[0], v[i]);
        box[1] = std::fmin(box[1], v[i + 1]);
        box[2] = std::fmax(box[2], v[i]);
        box[3] = std::fmax(box[3], v[i + 1]);
    }
    return box_near(o, box);
}

// A bbox_model node whose model bounds miss the outline's box widened by 1.
bool bounds_miss(const Outline* o, const qcls::Node* node) {
    if ((node->flags & qcls::kBboxModel) == 0) return false;
    const float* b = node->model_bbox;  // min x, y, z, max x, y, z
    // Negating z turns its range around, so the world maximum gives the plane minimum: z from 2 to
    // 8 becomes y from -8 to -2.
    const float box[4] = {b[0], -b[5], b[3], -b[2]};
    return !box_near(o, box);
}

void free_model(qmod::Model* model) {
    if (model != nullptr) model_services().free_model(model);
}

// Adds the pieces (clipping-plane coordinates) as children of the polygon.
void add_pieces(qmod::Model* target, const PolygonEntry* pieces, std::size_t count, const float* vertices,
                const qmod::Model* source, const qmod::Polygon& polygon) {
    // `first` counts floats, not vertices, and is added straight to the pointer. One buffer serves
    // all the pieces and is resized for each.
    std::vector<float> world;
    for (std::size_t k = 0; k < count; ++k) {
        const std::int32_t n = pieces[k].count;
        // Fewer than three vertices enclose no area.
        if (n <= 2) continue;
        world.resize(static_cast<std::size_t>(n) * 3);
        for (std::int32_t i = 0; i < n; ++i) to_world(vertices + pieces[k].first + 3 * i, world.data() + 3 * i);
        add_child_polygon(target, n, world.data(), source, &polygon);
    }
}

}  // namespace

// Compares each axis on its own, so the reach is a square rather than a circle; the height is not
// looked at.
bool points_near(const float* p, const float* q, float tolerance) {
    return std::fabs(p[0] - q[0]) <= tolerance && std::fabs(p[1] - q[1]) <= tolerance;
}

// Reads the first byte in memory of the field, the same byte that patch_apply writes back.
std::uint8_t partition_changes(const qcls::Cell* partition) {
    std::uint8_t byte = 0;
    std::memcpy(&byte, &partition->zero, 1);
    return byte;
}

// The caller owns the result and hands it to outline_free. The region stays null here, because
// ClipPatch makes it only after the outline has been snapped.
Outline* outline_create(const float* world_vertices, std::int32_t count) {
    auto* o = new Outline;
    o->count = count;
    o->vertices.resize(static_cast<std::size_t>(count) * 3);
    for (std::int32_t i = 0; i < count; ++i) to_plane(world_vertices + 3 * i, o->vertices.data() + 3 * i);
    outline_compute_box(o);
    return o;
}

void outline_compute_box(Outline* o) {
    // Without vertices the box keeps its earlier values.
    if (o->count <= 0) return;
    o->box[0] = o->box[2] = o->vertices[0];
    o->box[1] = o->box[3] = o->vertices[1];
    for (std::int32_t i = 1; i < o->count; ++i) {
        const float* v = o->vertices.data() + 3 * i;
        o->box[0] = std::fmin(o->box[0], v[0]);
        o->box[1] = std::fmin(o->box[1], v[1]);
        o->box[2] = std::fmax(o->box[2], v[0]);
        o->box[3] = std::fmax(o->box[3], v[1]);
    }
}

void outline_free(Outline* o) {
    if (o == nullptr) return;
    if (o->region != nullptr) model_services().free_region(o->region);
    delete o;
}

// Gives the index of the first edge whose inside holds the point, or -1. Edge i runs from vertex i
// to the next one, and the last edge closes back to vertex 0. The ends do not count, so callers
// look for a matching vertex first.
std::int32_t outline_edge_at(const Outline* o, const float* p) {
    for (std::int32_t i = 0; i < o->count; ++i) {
        const float* a = o->vertices.data() + 3 * i;
        const float* b = o->vertices.data() + 3 * ((i + 1) % o->count);
        const double dx = r(static_cast<double>(b[0]) - a[0]);
        const double dy = r(static_cast<double>(b[1]) - a[1]);
        if (std::fabs(dx) < 0.01) {
            if (std::fabs(p[0] - a[0]) > 0.01f) continue;
            // An edge of no length has dy = 0 here; the quotient is then infinite or not a number
            // and fails the range test below, so such an edge is passed over.
            const double t = r(r(static_cast<double>(p[1]) - a[1]) / dy);
            if (t > 0 && t < 1) return i;
        } else if (std::fabs(dy) < 0.01) {
            if (std::fabs(p[1] - a[1]) > 0.01f) continue;
            const double t = r(r(static_cast<double>(p[0]) - a[0]) / dx);
            if (t > 0 && t < 1) return i;
        } else {
            const double l = r(r(static_cast<double>(p[0]) - a[0]) / dx);
            const double t = r(r(static_cast<double>(p[1]) - a[1]) / dy);
            // On a slanted edge the share of the way along x and along y must agree. From (0, 0)
            // to (10, 20), the point (5, 10) gives 0.5 and 0.5 and lies on the edge; (5, 14) gives
            // 0.5 and 0.7 and does not.
            if (!(std::fabs(l - t) < 0.01)) continue;
            if (!(l > kSpanLow && l < kSpanHigh && t > kSpanLow && t < kSpanHigh)) continue;
            const double x = r(a[0] + r(dx * l));
            const double y = r(a[1] + r(dy * t));
            if (std::fabs(x - p[0]) <= 0.01 && std::fabs(y - p[1]) <= 0.01) return i;
        }
    }
    return -1;
}

// Each point either replaces a vertex within 0.01 of it, is inserted into the edge it lies on, or
// is dropped. Later points see the vertices inserted by earlier ones. The points must not lie in
// the outline's own vertex array, since the insertion can move that storage.
int outline_take_points(Outline* o, const float* points, std::int32_t count) {
    int taken = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        const float* q = points + 3 * k;
        bool done = false;
        for (std::int32_t i = 0; i < o->count && !done; ++i) {
            float* v = o->vertices.data() + 3 * i;
            if (points_near(v, q, 0.01f)) {
                // The height is taken over as well, though only x and y were compared.
                std::memcpy(v, q, 3 * sizeof(float));
                done = true;
            }
        }
        if (!done) {
            const std::int32_t edge = outline_edge_at(o, q);
            if (edge < 0) continue;
            // The new vertex goes between the two ends of the edge, at index edge + 1: a point on
            // edge 2 is inserted at float 9. For the closing edge that is the end of the list,
            // which holds only while the array is exactly three floats per counted vertex.
            o->vertices.insert(o->vertices.begin() + 3 * (edge + 1), q, q + 3);
            ++o->count;
        }
        taken = 1;
    }
    // The region still describes the old outline, so model_cut has to rebuild it before it clips
    // again.
    if (taken != 0) o->changed = true;
    return taken;
}

// Moves the points onto the polygon: `a` is the reach to a vertex, `b` the reach to an edge nearly
// parallel to an axis. A vertex hands over all three coordinates, an edge only x or y, so the
// height then stays the point's own. Returns 1 only when a value really changed.
int snap_to_polygon(const float* polygon, std::int32_t n, float* points, std::int32_t m, float a, float b) {
    int moved = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const float* rv = polygon + 3 * i;
        const float* rn = polygon + 3 * ((i + 1) % n);
        for (std::int32_t k = 0; k < m; ++k) {
            float* s = points + 3 * k;
            if (std::fabs(rv[0] - s[0]) <= a && std::fabs(rv[1] - s[1]) <= a) {
                if (std::memcmp(s, rv, 3 * sizeof(float)) != 0) moved = 1;
                std::memcpy(s, rv, 3 * sizeof(float));
                // A point sitting on the edge's start needs no test against the edge itself.
                continue;
            }
            const double dx = r(static_cast<double>(rn[0]) - rv[0]);
            const double dy = r(static_cast<double>(rn[1]) - rv[1]);
            const double hy = r(static_cast<double>(s[1]) - rv[1]);
            if (std::fabs(dx) >= b) {
                const double u = r(r(static_cast<double>(s[0]) - rv[0]) / dx);
                if (std::fabs(dy) >= b) {
                    const double w = r(hy / dy);
                    if (w > 0 && w < 1 && u > kSpanLow && u < kSpanHigh && std::fabs(u - w) < a) {
                        const auto x = static_cast<float>(r(rv[0] + r(dx * u)));
                        const auto y = static_cast<float>(r(rv[1] + r(dy * w)));
                        if (std::fabs(x - s[0]) <= a && std::fabs(y - s[1]) <= a && (x != s[0] || y != s[1])) {
                            s[0] = x;
                            s[1] = y;
                            moved = 1;
                        }
                    }
                } else if (std::fabs(hy) <= b && u > 0 && u < 1 && s[1] != rv[1]) {
                    // A nearly level edge is treated as level at its start's y. With b = 0.1, an
                    // edge from (0, 0) to (10, 0.05) pulls the point (4, 0.08) to (4, 0).
                    s[1] = rv[1];
                    moved = 1;
                }
            } else if (std::fabs(s[0] - rv[0]) <= b && dy != 0) {
                // The test for dy != 0 above keeps an edge of no length out of this division.
                const double w = r(hy / dy);
                if (w > 0 && w < 1 && s[0] != rv[0]) {
                    s[0] = rv[0];
                    moved = 1;
                }
            }
        }
    }
    return moved;
}

// Changes the outline without refreshing its box or setting `changed`. The caller therefore
// recomputes the box, and snapping has to be over before the region is made.
int outline_snap_to_model(Outline* o, qcls::Node* node) {
    if (node == nullptr) return 0;
    qmod::Model* model = model_services().node_model(node);
    if (model == nullptr || bounds_miss(o, node)) return 0;
    int changed = 0;
    std::vector<float> v;
    for (std::int32_t p = 0; p < model->polygon_count; ++p) {
        const qmod::Polygon& poly = model->polygons[p];
        const std::int32_t n = vertex_count(poly);
        if (n <= 2) {
            report(1024, 1095, "Skipping clip of polygon with (%d) verts", n);
            continue;
        }
        gather(model, poly, &v);
        if (!polygon_near(o, v)) continue;
        if (snap_to_polygon(v.data(), n, o->vertices.data(), o->count, 0.1f, 0.1f) != 0) changed = 1;
    }
    return changed;
}

// Answers 1 only when no polygon of the model overlaps the outline. A crossing, either one lying
// inside the other, or a clipper error ends the walk with 0. Nothing is built or altered; the
// pieces are asked for only to be able to report a crossing that has none.
int clip_polygon(Outline* o, qmod::Model* model) {
    if (model == nullptr) return 0;
    std::vector<float> v;
    WeilerResult result;
    for (std::int32_t p = 0; p < model->polygon_count; ++p) {
        const qmod::Polygon& poly = model->polygons[p];
        const std::int32_t n = vertex_count(poly);
        if (n < 3) {
            report(1024, 1712, "Skipping clip of polygon with (%d) verts", n);
            continue;
        }
        gather(model, poly, &v);
        if (!polygon_near(o, v)) continue;
        const std::int32_t got = weiler_clip(o->region, WEILER_WANT_CLIP_OUTSIDE, v.data(), n, &result);
        bool clear = false;
        switch (got) {
            case WEILER_NO_OVERLAP: clear = true; break;
            case WEILER_CROSSED:
                if (result.clip_outside.empty()) report(512, 1751, "Intersection found, no polygons...");
                break;
            case WEILER_SUBJ_IN_CLIP:
            case WEILER_CLIP_IN_SUBJ: break;
            default: report(512, 1743, "Weiler algorithm clip error occurred."); break;
        }
        // The result is cleared before the early return as well as before its reuse for the next
        // polygon.
        weiler_result_clear(&result);
        if (!clear) return 0;
    }
    return 1;
}

// Builds a complete replacement model, so polygons the outline does not touch are copied into it.
// On 1, `*new_model` is the caller's to free, or null when nothing was cut. On 0, and for a null
// model, it is not written, so the caller sets it to null beforehand.
int model_cut(Outline* o, qmod::Model* model, qmod::Model** new_model) {
    if (model == nullptr) return 1;
    ModelServices& s = model_services();
    qmod::Model* made = s.new_model();
    if (made == nullptr) return 0;
    made->model_type = 0;
    qmod::model_expand_tri_strips(model);
    bool changed = false;
    std::vector<float> v;
    WeilerResult result;
    PolygonSet convex;
    for (std::int32_t p = 0; p < model->polygon_count; ++p) {
        const qmod::Polygon& poly = model->polygons[p];
        const std::int32_t n = vertex_count(poly);
        if (n < 3) {
            report(1024, 1464, "Skipping clip of polygon with (%d) verts", n);
            continue;
        }
        gather(model, poly, &v);
        if (!polygon_near(o, v)) {
            copy_polygon(made, model, &poly);
            continue;
        }
        // Points taken from an earlier polygon must be in the region before this one is clipped.
        // Rebuilding here rather than when they are taken spares the work if no further polygon is
        // near.
        if (o->changed) {
            weiler_region_replace(&o->region, o->vertices.data(), &o->count);
            // The call receives the count by address, so the array is brought back to three floats
            // per vertex afterwards.
            o->vertices.resize(static_cast<std::size_t>(o->count) * 3);
            o->changed = false;
        }
        const std::int32_t got =
            weiler_clip(o->region, WEILER_WANT_INSIDE | WEILER_WANT_OUTSIDE, v.data(), n, &result);
        bool failed = false;
        switch (got) {
            case WEILER_NO_OVERLAP: copy_polygon(made, model, &poly); break;
            case WEILER_CROSSED: {
                if (!result.inside.empty()) {
                    // Corners of the inside piece that lie on the outline become outline vertices;
                    // terrain corners well within it match no vertex or edge and are dropped.
                    outline_take_points(o, result.vertices.data() + result.inside[0].first, result.inside[0].count);
                }
                const auto total = static_cast<std::int32_t>(result.vertices.size() / 3);
                if (convexify(result.outside.data(), static_cast<std::int32_t>(result.outside.size()), total,
                              result.vertices.data(), &convex) != 0) {
                    add_pieces(made, convex.polygons.data(), convex.polygons.size(), convex.vertices.data(), model,
                               poly);
                }
                changed = true;
                break;
            }
            // The polygon lies wholly under the outline and is removed simply by not being copied.
            case WEILER_SUBJ_IN_CLIP: changed = true; break;
            case WEILER_CLIP_IN_SUBJ: {
                if (result.outside.empty()) {
                    report(256, 1577, "\nWEILER_CLIP_IN_SUBJ\n\tclip.outside.num_polys = 0\n");
                    failed = true;
                    break;
                }
                // outline_take_points writes to the outline's vertices while it reads its input,
                // so that input has to be a separate copy.
                std::vector<float> inner(o->vertices.begin(), o->vertices.begin() + 3 * o->count);
                TriangleSet ring;
                triangulate_ring(&ring, n, v.data(), o->count, inner.data());
                outline_take_points(o, inner.data(), o->count);
                // The ring between an outer polygon of n corners and a hole of m corners takes n +
                // m triangles: a square around an outline of 8 needs 12. Fewer would leave part of
                // the ring uncovered.
                if (ring.count < n + o->count) {
                    failed = true;
                    break;
                }
                for (std::int32_t t = 0; t < ring.count; ++t) {
                    float* tri = ring.vertices.data() + 9 * t;
                    polygon_make_ccw(tri, 3, true);
                    // Each triangle fills nine floats, so triangle 2 starts at float 18.
                    const PolygonEntry entry{3, 9 * t};
                    add_pieces(made, &entry, 1, ring.vertices.data(), model, poly);
                }
                changed = true;
                break;
            }
            default: failed = true; break;
        }
        weiler_result_clear(&result);
        if (failed) {
            // The half-built model is dropped. Points the outline has already taken stay in it,
            // which does no harm in ClipPatch because a failure there discards the outline too.
            free_model(made);
            return 0;
        }
    }
    if (changed) {
        *new_model = made;
    } else {
        // An unchanged copy is not worth swapping in; the null tells the caller to make no entry.
        free_model(made);
        *new_model = nullptr;
    }
    return 1;
}

// A result of 0 tells ClipPatch to stop; a node with no model, or one out of reach, gives 1 and is
// passed over. Clip-to is looked at first, so a node with both flags is tested and not cut.
int patch_node(Outline* o, qcls::Node* node, qmod::Model** new_model) {
    if (node == nullptr) return 1;
    qmod::Model* model = model_services().node_model(node);
    if (model == nullptr) return 1;
    if (bounds_miss(o, node)) return 1;
    if ((node->flags & qcls::kClipTo) != 0) {
        if (new_model != nullptr) *new_model = nullptr;
        return clip_polygon(o, model);
    }
    if ((node->flags & qcls::kCanModify) == 0) return 1;
    qmod::Model* scratch = nullptr;
    if (model_cut(o, model, new_model != nullptr ? new_model : &scratch) == 0) return 0;
    qcls::ClassState& state = qcls::class_state();
    const std::uint32_t now = qcls::frame_counter();
    // Only a node whose moving time is over is marked again. At frame 1000, moving_until = 900
    // sets the horizon to 1160 and marks the node, while 1100 gives -100 and leaves it alone. This
    // happens even when the cut changed nothing.
    if (static_cast<std::int32_t>(now) - node->moving_until >= 0) {
        state.moving_horizon = static_cast<std::int32_t>(now) + 160;
        qcls::node_mark_moving(node);
    }
    return 1;
}

std::int32_t ClipPatch(const float* outline_vertices, std::int32_t count, qcls::Cell* partition, Patch* patch) {
    if (partition == nullptr || outline_vertices == nullptr) {
        // Differs from the old game: the pointers are printed at their full
        // width; the old report cut them to 32 bits.
        constexpr int kWidth = static_cast<int>(sizeof(void*) * 2);
        report(256, 1163, "Null Area Partition (0x%0*" PRIxPTR ") or null Outline (0x%0*" PRIxPTR ") passed to ClipPatch",
               kWidth, reinterpret_cast<std::uintptr_t>(partition), kWidth,
               reinterpret_cast<std::uintptr_t>(outline_vertices));
        return -1;
    }
    // The colour materials made for this call's pieces are the patch's to
    // release; the list is handed back however the call ends.
    std::vector<qmod::Material*>* const outer_list = made_colour_materials();
    // One patch can gather several calls, so a failing call must give back only the materials
    // added after this point.
    const std::size_t made_before = patch->materials.size();
    made_colour_materials() = &patch->materials;
    Outline* o = outline_create(outline_vertices, count);
    // The group goes in first and is filled in place; a call without a result takes it out again.
    patch->groups.push_back(PatchGroup{{}, partition});
    patch->groups.back().entries.reserve(static_cast<std::size_t>(partition->node_count > 0 ? partition->node_count : 0));

    std::vector<qcls::Node*> all, tests, cuts;
    ModelServices& s = model_services();
    if (s.patch_root != nullptr) {
        if (qcls::Node* root = s.patch_root(); root != nullptr) {
            for (std::int32_t i = 0; i < root->child_count; ++i) all.push_back(root->children[i]);
        }
    }
    for (std::int32_t i = 0; i < partition->node_count; ++i) all.push_back(partition->nodes[i]);
    for (qcls::Node* node : all) {
        if (node == nullptr || (node->flags & qcls::kActive) == 0) continue;
        // A node with both flags lands in both lists, so the outline is snapped to it even though
        // it is never cut.
        if ((node->flags & qcls::kClipTo) != 0) tests.push_back(node);
        if ((node->flags & qcls::kCanModify) != 0) cuts.push_back(node);
    }
    for (qcls::Node* node : cuts) {
        // The next node is judged by the box, so it has to follow the moved vertices.
        if (outline_snap_to_model(o, node) != 0) outline_compute_box(o);
    }
    o->region = weiler_region_create(o->vertices.data(), &o->count, 0);
    o->vertices.resize(static_cast<std::size_t>(o->count) * 3);
    o->changed = false;

    bool stopped = o->region == nullptr;
    // All tests come before the first cut, so an outline that is blocked ends the call before any
    // model is made.
    for (qcls::Node* node : tests) {
        if (stopped) break;
        if (patch_node(o, node, nullptr) == 0) stopped = true;
    }
    // This reference holds because nothing is added to the groups until the loops below are done.
    PatchGroup& group = patch->groups.back();
    for (qcls::Node* node : cuts) {
        if (stopped) break;
        // A node with both flags is only tested.
        if ((node->flags & qcls::kClipTo) != 0) continue;
        qmod::Model* made = nullptr;
        if (patch_node(o, node, &made) == 0) {
            stopped = true;
            break;
        }
        if (made != nullptr) group.entries.push_back(PatchEntry{node, made});
    }
    std::int32_t result = 0;
    if (!stopped && !group.entries.empty()) {
        patch->outline_count = o->count;
        patch->outline.resize(static_cast<std::size_t>(o->count) * 3);
        for (std::int32_t i = 0; i < o->count; ++i) to_world(o->vertices.data() + 3 * i, patch->outline.data() + 3 * i);
        result = static_cast<std::int32_t>(group.entries.size());
    } else {
        // All or nothing: if the third node fails, the models made for the first two are freed as
        // well.
        for (PatchEntry& e : group.entries) free_model(e.model);
        patch->groups.pop_back();
    }
    made_colour_materials() = outer_list;
    if (result == 0) {
        // Differs from the old game: the colour materials of pieces thrown
        // away stayed in the table for good.
        const std::vector<qmod::Material*> made(
            patch->materials.begin() + static_cast<std::ptrdiff_t>(made_before), patch->materials.end());
        // The discarded models are already freed at this point, so they no longer count as users
        // of these materials.
        patch->materials.resize(made_before);
        qmod::materials_free_unused(made);
    }
    outline_free(o);
    return result;
}

Patch* patch_create() {
    return new Patch;
}

void patch_free(Patch* patch) {
    if (patch == nullptr) return;
    // Models never swapped in still belong to the patch.
    for (PatchGroup& group : patch->groups) {
        // After patch_apply the entries are empty, so models now in use by nodes are not freed
        // here.
        for (PatchEntry& e : group.entries) free_model(e.model);
    }
    // Differs from the old game: the colour materials made for the pieces of
    // a patch freed unapplied stayed in the table, which every later patch
    // grew and the find-or-add walk of every later material crossed. Those
    // that no model uses (none once the patch's own models are gone, unless
    // it was applied) go with the patch.
    qmod::materials_free_unused(patch->materials);
    delete patch;
}

int patch_apply(Patch* patch) {
    if (patch == nullptr) return 0;
    ModelServices& s = model_services();
    for (PatchGroup& group : patch->groups) {
        for (PatchEntry& e : group.entries) {
            qmod::Model* old = s.node_model(e.node);
            // The node gets its new model before the old one is freed, so it never points at a
            // freed model.
            s.set_node_model(e.node, e.model);
            if (old != nullptr) s.free_model(old);
        }
        if (group.partition != nullptr) {
            std::uint8_t byte = partition_changes(group.partition);
            // The byte wraps from 255 to 0, so a reader can compare it for a difference but not
            // for order.
            ++byte;
            std::memcpy(&group.partition->zero, &byte, 1);
        }
        // The nodes own the models now. Emptying the list keeps patch_free from freeing them, and
        // the swap gives up the list's storage too.
        std::vector<PatchEntry>().swap(group.entries);
    }
    return 0;
}

}  // namespace qgeo
