/*
 * Turns a described polygon into entries of a model's point, normal, morph and polygon lists, and
 * later reworks those polygons by splitting strips into triangles or scrolling their texture
 * coordinates. model_add_polygon drives the build: it drops vertices on straight edges, splits
 * what is not flat or has too many vertices and feeds the pieces back through itself, then merges
 * points and normals into the model's lists and stores the polygon. The lists grow by
 * reallocation, so pointers into them last only until the next addition. The tolerances and the
 * frame counter source are globals shared by every model.
 */
#include "draxel/qmodel/model_build.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "draxel/qmodel/frame_step.h"
#include "draxel/qmodel/material.h"
#include "draxel/qutil/math3d.h"
#include "draxel/switches/switches.h"

namespace qmod {

namespace {

constexpr const char* kSource = "qModel\\gmod_const";
constexpr const char* kModelSource = "qGeometry\\qgeo_model";
constexpr const char* kVertexWarning =
    "%s: Line %d: WARNING: Model vertex count = %d\n         Approaching max allowable: %d\n";
constexpr const char* kNormalWarning =
    "%s: Line %d: WARNING: Model normal count = %d\n         Approaching max allowable: %d\n";

// Largest difference on each axis, in model units, at which model_add_point takes two points as
// one.
float g_weld = 0.001f;
// Largest distance of a vertex from the polygon's mean plane, in model units, before the polygon
// is split into triangles.
double g_planarity = 0.005;
// Bound on each component of the cross product of two neighbouring edges. The product grows with
// the edge lengths, so this is not an angle: a right corner with edges of 0.03 gives 0.0009 and
// counts as straight at the default.
double g_colinearity = 0.001;
FrameCounterSource g_frame_counter = nullptr;

// The exact-float rule: with the switch off every intermediate is a float.
double r(double v) {
    return korv3::exact_float_switch() ? v : static_cast<double>(static_cast<float>(v));
}

// Counts are in elements, not in points: a point adds 3. The array must be null with count 0, or
// come from new[], as it is released with delete[]. The old array goes only after both copies, so
// values may point into it.
template <typename T>
void append(T*& array, std::int32_t count, const T* values, std::int32_t n) {
    T* grown = new T[static_cast<std::size_t>(count + n)];
    if (count > 0) std::copy(array, array + count, grown);
    std::copy(values, values + n, grown + count);
    delete[] array;
    array = grown;
}

bool textured(const Material* m) {
    return m != nullptr && (m->flags & 1) != 0;
}

void warn_vertex(std::int32_t line, std::int32_t count) {
    qerr::reportf(1, kModelSource, 35, kVertexWarning, kSource, line, count, 1024);
}

void warn_normal(std::int32_t line, std::int32_t count) {
    qerr::reportf(1, kModelSource, 35, kNormalWarning, kSource, line, count, 1024);
}

// A description whose per-vertex arrays are its own, gathered from another
// for a list of its vertices.
struct OwnedDesc {
    // desc points into these vectors, so the object must outlive every use of desc, and a copy of
    // the object would still point at the source's vectors.
    std::vector<float> points, normals, texcoords, morph_targets, texcoords2, colours;
    PolygonDesc desc;

    OwnedDesc(const PolygonDesc& from, const std::vector<std::int32_t>& pick, const float* from_points) {
        desc = from;
        auto gather = [&](const float* src, int width, std::vector<float>& out) -> const float* {
            // A missing array stays null, which later steps read as "no normals" or "no colours".
            if (src == nullptr) return nullptr;
            for (std::int32_t i : pick) out.insert(out.end(), src + i * width, src + i * width + width);
            return out.data();
        };
        gather(from_points, 3, points);
        desc.points = points.data();
        desc.normals = gather(from.normals, 3, normals);
        // Coordinates of an untextured material are passed on ungathered, since finish_polygon
        // reads them only for a textured one.
        desc.texcoords = textured(from.material) ? gather(from.texcoords, 2, texcoords) : from.texcoords;
        desc.colours = gather(from.colours, 3, colours);
        if (from.morph != 0) {
            desc.morph_targets = gather(from.morph_targets, 3, morph_targets);
            if (textured(from.material)) desc.texcoords2 = gather(from.texcoords2, 2, texcoords2);
        }
    }
};

// Newell's normal through the mean; true when every vertex lies within the
// planarity tolerance of that plane.
bool planar(const float* p, std::int32_t m) {
    double n[3] = {0, 0, 0};
    double mean[3] = {0, 0, 0};
    for (std::int32_t i = 0; i < m; ++i) {
        const float* a = p + i * 3;
        const float* b = p + ((i + 1) % m) * 3;
        // Each edge adds the product of a difference and a sum on the other two axes. For the unit
        // square (0,0), (1,0), (1,1), (0,1) at z = 0, only the third edge counts for z: (1 - 0) *
        // (1 + 1) = 2, so the normal is (0, 0, 2), twice the area, and becomes (0, 0, 1) below.
        n[0] = r(n[0] + r(r(a[1] - b[1]) * r(a[2] + b[2])));
        n[1] = r(n[1] + r(r(a[2] - b[2]) * r(a[0] + b[0])));
        n[2] = r(n[2] + r(r(a[0] - b[0]) * r(a[1] + b[1])));
        for (int k = 0; k < 3; ++k) mean[k] = r(mean[k] + a[k]);
    }
    for (double& v : mean) v = r(v / m);
    const double len = r(std::sqrt(r(r(r(n[0] * n[0]) + r(n[1] * n[1])) + r(n[2] * n[2]))));
    if (len == 0.0) return true;  // a zero normal: plane 0, offset 0, every distance 0
    for (double& v : n) v = r(v / len);
    const double d = r(r(r(n[0] * mean[0]) + r(n[1] * mean[1])) + r(n[2] * mean[2]));
    for (std::int32_t i = 0; i < m; ++i) {
        const float* a = p + i * 3;
        const double dist = r(r(r(r(n[0] * a[0]) + r(n[1] * a[1])) + r(n[2] * a[2])) - d);
        if (std::fabs(dist) > g_planarity) return false;
    }
    return true;
}

// Shifts each axis by a whole number so that its smallest coordinate falls in 0 to 1; a repeating
// texture looks the same after it. For u of -0.25 and 0.5 the floor is -1, giving 0.75 and 1.5.
// One shift serves all vertices, which keeps the mapping undistorted. Needs at least one vertex.
void subtract_floors(float* uv, std::int32_t m) {
    float min_u = uv[0], min_v = uv[1];
    for (std::int32_t i = 1; i < m; ++i) {
        min_u = std::min(min_u, uv[i * 2]);
        min_v = std::min(min_v, uv[i * 2 + 1]);
    }
    const double fu = std::floor(min_u), fv = std::floor(min_v);
    for (std::int32_t i = 0; i < m; ++i) {
        uv[i * 2] = static_cast<float>(r(uv[i * 2] - fu));
        uv[i * 2 + 1] = static_cast<float>(r(uv[i * 2 + 1] - fv));
    }
}

// Vertices 3.. take their coordinates from the affine map the first three set.
void affine_texcoords(const Model* model, const Polygon& poly, float* uv, std::int32_t m) {
    // Reads the positions stored in the model, after welding, so the polygon's vertex indices must
    // be filled in before this runs.
    auto point = [&](std::int32_t i) {
        const float* p = model->points + poly.vertex_indices[i] * 3;
        return math3d::Vec3{p[0], p[1], p[2]};
    };
    math3d::Vec3 n{};
    math3d::triangle_normal(point(0), point(1), point(2), &n);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int a = 0, b = 1;  // the two axes projected on
    // Drops the axis along which the normal is largest. The projection on the other two keeps the
    // most area, so the determinant below stays as far from zero as it can.
    if (ax >= ay && ax >= az) {
        a = 1, b = 2;
    } else if (ay >= az) {
        a = 2, b = 0;
    }
    auto coord = [&](std::int32_t i, int axis) {
        const math3d::Vec3 p = point(i);
        return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
    };
    const double e1a = r(coord(1, a) - coord(0, a)), e1b = r(coord(1, b) - coord(0, b));
    const double e2a = r(coord(2, a) - coord(0, a)), e2b = r(coord(2, b) - coord(0, b));
    const double t1u = r(uv[2] - uv[0]), t1v = r(uv[3] - uv[1]);
    const double t2u = r(uv[4] - uv[0]), t2v = r(uv[5] - uv[1]);
    const double det = r(r(e1a * e2b) - r(e1b * e2a));
    for (std::int32_t i = 3; i < m; ++i) {
        // The first three vertices span no area in the projection, so there is no map to solve;
        // the remaining vertices take the coordinates of vertex 0.
        if (det == 0.0) {
            uv[i * 2] = uv[0];
            uv[i * 2 + 1] = uv[1];
            continue;
        }
        const double da = r(coord(i, a) - coord(0, a)), db = r(coord(i, b) - coord(0, b));
        // Cramer's rule for p - p0 = alpha * e1 + beta * e2. With corners (0,0), (1,0), (1,1),
        // (0,1) and matching coordinates on the first three, det is 1 and the fourth corner has da
        // = 0, db = 1. That gives alpha = -1 and beta = 1, hence u = -1 + 1 = 0 and v = 0 + 1 = 1.
        const double alpha = r(r(r(da * e2b) - r(db * e2a)) / det);
        const double beta = r(r(r(e1a * db) - r(e1b * da)) / det);
        uv[i * 2] = static_cast<float>(r(r(uv[0] + r(alpha * t1u)) + r(beta * t2u)));
        uv[i * 2 + 1] = static_cast<float>(r(r(uv[1] + r(alpha * t1v)) + r(beta * t2v)));
    }
}

// Fills in everything but the flags, priority and index lists, which the caller has set. The
// polygon owns the arrays made here; the material is only pointed to.
void finish_polygon(const Model* model, Polygon& poly, const PolygonDesc& d, std::int32_t m) {
    const bool tex = textured(d.material);
    if (tex && d.texcoords != nullptr) {
        poly.texcoords = new float[static_cast<std::size_t>(m) * 2];
        std::copy(d.texcoords, d.texcoords + m * 2, poly.texcoords);
        subtract_floors(poly.texcoords, m);
    }
    poly.colours = new float[static_cast<std::size_t>(m) * 3];
    if (d.colours != nullptr) {
        std::copy(d.colours, d.colours + m * 3, poly.colours);
    } else {
        std::fill(poly.colours, poly.colours + m * 3, 255.0f);
    }
    poly.work = new std::uint32_t[static_cast<std::size_t>(m)]{};
    poly.material = d.material;
    if (poly.texcoords != nullptr) {
        if (m >= 4) affine_texcoords(model, poly, poly.texcoords, m);
        for (std::int32_t i = 0; i < m * 2; ++i) {
            // Rounds to the nearest 1/256 for values from zero up, by adding half a step and
            // cutting off. For 0.3: 0.3 * 256 + 0.5 = 77.3, cut to 77, stored as 0.30078125.
            poly.texcoords[i] =
                static_cast<float>(r(std::trunc(r(r(poly.texcoords[i] + 1.0 / 512.0) * 256.0)) / 256.0));
        }
        // Needed again because the affine map can give later vertices new minimums, and rounding
        // can lift a minimum to 1: 0.999 becomes 256/256, which this brings back to 0.
        subtract_floors(poly.texcoords, m);
    }
    poly.zone = d.zone != nullptr ? *d.zone : 0;
}

// Copies the record but not its lists, which belong to the model from here on. The polygon array
// moves, so references to its entries must be fetched again afterwards.
void push_polygon(Model* model, const Polygon& poly) {
    append(model->polygons, model->polygon_count, &poly, 1);
    model->polygon_count += 1;
}

// Each piece gets its own arrays because model_add_polygon compacts the points it is given, and
// the pieces share vertices. The result is 2 whatever becomes of the single pieces. Pieces have
// three or four vertices, so the recursion ends: a quad may be split once more, a triangle cannot
// be.
int add_pieces(Model* model, const PolygonDesc& d, const float* points,
               const std::vector<std::vector<std::int32_t>>& pieces) {
    for (const auto& piece : pieces) {
        OwnedDesc sub(d, piece, points);
        model_add_polygon(model, static_cast<std::int32_t>(piece.size()), &sub.desc);
    }
    return 2;
}

}  // namespace

float weld_tolerance() {
    return g_weld;
}
void set_weld_tolerance(float value) {
    g_weld = value;
}
float set_planarity_tolerance(float value) {
    g_planarity = value;
    return value;
}
float set_colinearity_tolerance(float value) {
    g_colinearity = value;
    return value;
}
double planarity_tolerance() {
    return g_planarity;
}
double colinearity_tolerance() {
    return g_colinearity;
}
void set_frame_counter_source(FrameCounterSource source) {
    g_frame_counter = source;
}

// Returns the index of the first point within the weld tolerance on all three axes, or adds the
// point. At the limit a matching point is still found; only a new one is refused with -1.
std::int32_t model_add_point(Model* model, const float* point) {
    for (std::int32_t i = 0; i < model->vertex_count; ++i) {
        const float* p = model->points + i * 3;
        if (std::fabs(r(p[0] - point[0])) <= g_weld && std::fabs(r(p[1] - point[1])) <= g_weld &&
            std::fabs(r(p[2] - point[2])) <= g_weld) {
            return i;
        }
    }
    if (model->vertex_count >= kBuildPointLimit) {
        warn_vertex(2070, model->vertex_count);
        return -1;
    }
    append(model->points, model->vertex_count * 3, point, 3);
    return model->vertex_count++;
}

// The model stores the offset to the target, not the target itself: point (1,0,0) with target
// (1,2,0) stores (0,2,0). Matching is exact and includes the offset, so two vertices that coincide
// at rest but move apart stay separate points.
std::int32_t model_add_morph_point(Model* model, const float* point, const float* target) {
    const float delta[3] = {target[0] - point[0], target[1] - point[1], target[2] - point[2]};
    for (std::int32_t i = 0; i < model->vertex_count && i < model->morph_count; ++i) {
        const float* p = model->points + i * 3;
        const float* m = model->morphs + i * 3;
        if (p[0] == point[0] && p[1] == point[1] && p[2] == point[2] && m[0] == delta[0] &&
            m[1] == delta[1] && m[2] == delta[2]) {
            return i;
        }
    }
    // The morph list stays in step with the points: points added without a
    // target get a zero delta.
    std::vector<float> pad(
        static_cast<std::size_t>(std::max(model->vertex_count - model->morph_count, 0)) * 3, 0.0f);
    // With 5 points and 3 morph entries, the pad holds 6 zeros and then the 3 new values, so both
    // lists end at 6 entries.
    pad.insert(pad.end(), delta, delta + 3);
    append(model->morphs, model->morph_count * 3, pad.data(), static_cast<std::int32_t>(pad.size()));
    append(model->points, model->vertex_count * 3, point, 3);
    const std::int32_t count = model->vertex_count + 1;
    model->vertex_count = model->morph_count = count;
    if (count >= kBuildPointLimit) {
        warn_vertex(2183, count);
        return -1;
    }
    return count - 1;
}

// Merges by a fixed tolerance of 0.0001 per axis, independent of the weld tolerance. The limit is
// tested on the count after the addition.
std::int32_t model_add_normal(Model* model, const float* normal) {
    for (std::int32_t i = 0; i < model->normal_count; ++i) {
        const float* n = model->normals + i * 3;
        if (std::fabs(r(n[0] - normal[0])) < 0.0001 && std::fabs(r(n[1] - normal[1])) < 0.0001 &&
            std::fabs(r(n[2] - normal[2])) < 0.0001) {
            return i;
        }
    }
    append(model->normals, model->normal_count * 3, normal, 3);
    const std::int32_t count = ++model->normal_count;
    if (count >= kBuildNormalLimit) {
        warn_normal(2259, count);
        return -1;
    }
    return count - 1;
}

// Compacts points and indices in place and in step, so indices still tells which source vertex
// each remaining point was. Returns 1 if anything was removed. For (0,0), (1,0), (2,0), (2,2) the
// edges at vertex 1 are (-1,0) and (1,0), their cross product is 0, and three vertices remain. A
// vertex repeating its neighbour gives 0 as well.
int check_colinearity(std::int32_t* count, float* points, std::int32_t* indices) {
    if (*count < 2) return 0;
    int removed = 0;
    bool again = true;
    // The scan stops once two vertices are left: a line of three keeps two.
    while (again && *count > 2) {
        again = false;
        for (std::int32_t j = 0; j + 2 <= *count; ++j) {
            const float* a = points + j * 3;
            const float* b = points + (j + 1) * 3;
            // Wraps round so that the last vertex is tested against vertex 0.
            const float* c = points + ((j + 2) % *count) * 3;
            const double e1[3] = {r(a[0] - b[0]), r(a[1] - b[1]), r(a[2] - b[2])};
            const double e2[3] = {r(c[0] - b[0]), r(c[1] - b[1]), r(c[2] - b[2])};
            const double x = r(r(e1[1] * e2[2]) - r(e1[2] * e2[1]));
            const double y = r(r(e1[2] * e2[0]) - r(e1[0] * e2[2]));
            const double z = r(r(e1[0] * e2[1]) - r(e1[1] * e2[0]));
            if (std::fabs(x) > g_colinearity || std::fabs(y) > g_colinearity ||
                std::fabs(z) > g_colinearity) {
                continue;
            }
            const std::int32_t k = j + 1;  // never vertex 0
            std::memmove(points + k * 3, points + (k + 1) * 3, sizeof(float) * 3 * (*count - k - 1));
            std::memmove(indices + k, indices + k + 1, sizeof(std::int32_t) * (*count - k - 1));
            --*count;
            removed = 1;
            // A removal gives the neighbours new edges, so the scan starts over from the first
            // vertex.
            again = true;
            break;
        }
    }
    return removed;
}

// Returns 0 when the polygon was stored whole, 1 when it was refused and 2 when it was handed on
// in pieces. The caller's point array is compacted in place, so after the call it may hold fewer
// valid points than n.
int model_add_polygon(Model* model, std::int32_t n, PolygonDesc* desc) {
    if (n < 3) {
        qerr::reportf(512, kSource, 4583, "ERROR: You're trying to add a Polygon with only (%d) verts", n);
        return 1;
    }
    if (n >= 58) {
        qerr::reportf(512, kSource, 4593, "Poly vertex count approaching limit (%d / %d)", n, 64);
        return 1;
    }
    std::vector<std::int32_t> keep(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) keep[static_cast<std::size_t>(i)] = i;
    std::int32_t m = n;
    const int removed = check_colinearity(&m, desc->points, keep.data());
    if (removed != 0 && m < 3) {
        qerr::reportf(256, kSource, 4623, "Discarding Polygon: (%d of %d) verts after 'check_colinearity()'",
                      m, n);
        return 1;
    }
    keep.resize(static_cast<std::size_t>(m));
    // The points are already compacted; the other per-vertex arrays follow the kept list.
    PolygonDesc d = *desc;
    // Declared at function level because d may point into its vectors until the polygon is
    // finished. It gathers no points, so d.points is set separately below.
    OwnedDesc gathered(d, keep, nullptr);
    if (removed != 0) {
        d = gathered.desc;
    }
    d.points = desc->points;

    if (m >= 4 && !planar(d.points, m)) {
        qerr::reportf(256, kSource, 4636, "Attempting to add non-planar polygon (%d verts), triangulating...",
                      m);
        std::vector<std::vector<std::int32_t>> pieces;
        // A fan round vertex 0: five vertices give (0,1,2), (0,2,3) and (0,3,4).
        for (std::int32_t j = 2; j < m; ++j) pieces.push_back({0, j - 1, j});
        return add_pieces(model, d, d.points, pieces);
    }
    if (m >= 49) {
        std::vector<std::vector<std::int32_t>> pieces;
        // Quads round vertex 0, each starting at the vertex where the last one ended: (0,1,2,3),
        // (0,3,4,5) and so on. An odd count leaves a triangle at the end: 49 vertices give 23
        // quads and (0,47,48).
        for (std::int32_t u = 1; u < m - 1; u += 2) {
            std::vector<std::int32_t> piece{0, u, u + 1};
            if (u + 2 < m) piece.push_back(u + 2);
            pieces.push_back(piece);
        }
        return add_pieces(model, d, d.points, pieces);
    }

    Polygon poly{};
    poly.priority = d.priority;
    // At most 48 vertices get this far, so the count fits in the low eight bits beside the flag
    // bits.
    poly.flags = static_cast<std::uint32_t>(m) | ((d.show_backface & 1) != 0 ? kPolyShowBackface : 0u) |
                 (d.normals != nullptr ? static_cast<std::uint32_t>(kPolyNormals) : 0u);
    poly.vertex_indices = new std::uint32_t[static_cast<std::size_t>(m)]{};
    if (d.normals != nullptr) poly.normal_indices = new std::uint32_t[static_cast<std::size_t>(m)]{};
    bool failed = false;
    for (std::int32_t i = 0; i < m && !failed; ++i) {
        const std::int32_t v = d.morph != 0 && d.morph_targets != nullptr
                                   ? model_add_morph_point(model, d.points + i * 3, d.morph_targets + i * 3)
                                   : model_add_point(model, d.points + i * 3);
        if (v < 0) {
            failed = true;
            break;
        }
        poly.vertex_indices[i] = static_cast<std::uint32_t>(v);
        if (d.normals != nullptr) {
            const std::int32_t k = model_add_normal(model, d.normals + i * 3);
            if (k < 0) {
                failed = true;
                break;
            }
            poly.normal_indices[i] = static_cast<std::uint32_t>(k);
        }
    }
    // Checks the whole model, since model_add_point can fill the last place without failing. A
    // polygon that brings the points up to the limit is refused too.
    if (model->vertex_count >= kBuildPointLimit) {
        warn_vertex(4499, model->vertex_count);
        failed = true;
    } else if (model->normal_count > kBuildNormalLimit - 1) {
        warn_normal(4512, model->normal_count);
        failed = true;
    }
    if (failed) {
        // The polygon is not in the model yet, so its index lists have no other owner and must be
        // freed here.
        polygon_free_lists(*model, poly);
        poly = Polygon{};
        return 1;
    }
    // The record is completed first, because push_polygon copies it and later changes to poly
    // would not reach the model.
    finish_polygon(model, poly, d, m);
    push_polygon(model, poly);
    return 0;
}

void model_expand_tri_strips(Model* model) {
    if (model == nullptr || model->model_type != kModelDefault) return;
    // Taken before the loop, so the triangles appended during it are not visited.
    const std::int32_t count = model->polygon_count;
    for (std::int32_t i = 0; i < count; ++i) {
        if ((model->polygons[i].flags & kPolyStrip) == 0) continue;
        model->polygons[i].flags &= ~kPolyStrip;
        // A copy, not a reference: push_polygon moves the polygon array while make still reads
        // from the strip.
        const Polygon src = model->polygons[i];
        const std::int32_t n = static_cast<std::int32_t>(src.flags & kPolyCountMask);
        // A strip of three is already a triangle; clearing the flag is enough.
        if (n < 4) continue;
        const bool normals = (src.flags & kPolyNormals) != 0 && src.normal_indices != nullptr;
        auto make = [&](std::int32_t k) {
            // Every second triangle of a strip runs the other way round, so odd ones swap their
            // last two vertices to face the same side: triangle 0 is (0,1,2), triangle 1 is
            // (1,3,2).
            const std::int32_t order[3] = {k, (k % 2) == 0 ? k + 1 : k + 2, (k % 2) == 0 ? k + 2 : k + 1};
            Polygon t{};
            t.flags = 3 | (src.flags & kPolyNormals);
            t.priority = src.priority;
            t.material = src.material;
            t.zone = src.zone;
            t.vertex_indices = new std::uint32_t[3];
            if (normals) t.normal_indices = new std::uint32_t[3];
            if (src.texcoords != nullptr) t.texcoords = new float[6];
            if (src.colours != nullptr) t.colours = new float[9];
            t.work = new std::uint32_t[3]{};
            for (int j = 0; j < 3; ++j) {
                const std::int32_t v = order[j];
                t.vertex_indices[j] = src.vertex_indices[v];
                if (normals) t.normal_indices[j] = src.normal_indices[v];
                if (t.texcoords != nullptr)
                    std::copy(src.texcoords + v * 2, src.texcoords + v * 2 + 2, t.texcoords + j * 2);
                if (t.colours != nullptr)
                    std::copy(src.colours + v * 3, src.colours + v * 3 + 3, t.colours + j * 3);
            }
            return t;
        };
        // The model gains n - 3 polygons, highest first: a strip of five appends (2,3,4) and then
        // (1,3,2).
        for (std::int32_t k = n - 3; k >= 1; --k) push_polygon(model, make(k));
        // The strip itself keeps triangle 0 (its lists cut to three entries).
        Polygon first = make(0);
        // Keeps the strip's other flag bits and replaces only the count.
        first.flags = (src.flags & ~kPolyCountMask) | 3;
        Polygon& self = model->polygons[i];
        // Only now may the strip's lists go, as every call of make reads them through src. They
        // may lie in the model's list block, which is why they are not deleted directly.
        polygon_free_lists(*model, self);
        self = first;
    }
}

int model_scroll_textures(Model* model) {
    if (model == nullptr) return -1;
    const auto stamp = static_cast<std::int32_t>(g_frame_counter != nullptr ? g_frame_counter() : 0);
    // A model can be drawn by several nodes in one frame; the stamp lets it scroll once per
    // counter value. With no counter source the stamp is 0 each time.
    if (model->scroll_stamp == stamp) return 0;
    model->scroll_stamp = stamp;
    if (model->scroll[0] == 0.0f && model->scroll[1] == 0.0f) return 0;
    const double step = frame_step();
    const double du = r(model->scroll[0] * step);
    const double dv = r(model->scroll[1] * step);
    for (std::int32_t i = 0; i < model->polygon_count; ++i) {
        Polygon& p = model->polygons[i];
        if (!textured(p.material) || p.texcoords == nullptr) continue;
        const std::int32_t n = static_cast<std::int32_t>(p.flags & kPolyCountMask);
        if (n < 1) continue;
        for (int axis = 0; axis < 2; ++axis) {
            if (model->scroll[axis] == 0.0f) continue;
            const double s = axis == 0 ? du : dv;
            float lo = p.texcoords[axis], hi = p.texcoords[axis];
            for (std::int32_t v = 1; v < n; ++v) {
                lo = std::min(lo, p.texcoords[v * 2 + axis]);
                hi = std::max(hi, p.texcoords[v * 2 + axis]);
            }
            // Takes whole units out of the step so that the polygon's middle stays between -1 and
            // 1 and the coordinates do not grow without end. With coordinates from 0.25 to 1.25
            // and a step of 0.5, the middle would reach 1.25, so the move is 0.5 - 1 = -0.5. All
            // vertices move alike, so the mapping keeps its shape.
            const double move = r(s - std::trunc(r(r(r(lo + hi) / 2.0) + s)));
            for (std::int32_t v = 0; v < n; ++v) {
                p.texcoords[v * 2 + axis] = static_cast<float>(r(p.texcoords[v * 2 + axis] + move));
            }
        }
    }
    return 0;
}

}  // namespace qmod
