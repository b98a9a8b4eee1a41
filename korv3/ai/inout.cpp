/*
 * Turns coloured scene polygons into sets of keep-out and keep-in areas, and answers where a mover
 * should head when its straight way meets one. Loading matches the children of the "inout" node to
 * sets through a key built from engine callbacks, copies their polygons out with transforms
 * applied, then deletes the tree. Selecting points the shared state at one loaded set; until then
 * queries report no limit. A query runs each polygon of the current set against the move, gathers
 * the findings in one record, and derives a stop point, detour corner or escape point from it.
 */
#include "korv3/ai/inout.h"

#include <strings.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "korv3/calls/call_tables.h"

namespace korv3::ai {

namespace {

constexpr const char* kInoutSource = "C:\\morvane\\Korv3\\QAiNetMechInOut";
// Starting value for minimum searches, so that the first real crossing or distance is smaller.
constexpr float kLargest = 3.4028235e38f;
// Side values nearer zero than this count as on the line.
const double kTiny = std::ldexp(1.0, -150);

bool negative(double v) {
    return v < -kTiny;
}
bool positive(double v) {
    return v > kTiny;
}

// The side of point p relative to the line from u to w, in x and z.
double side(float ux, float uz, float wx, float wz, float px, float pz) {
    // The differences are taken in float, the products in double. For a line from (0, 0) to (10,
    // 0) the point (5, 3) gives 10 * 3 - 0 * 5 = 30, so positive means greater z when the line
    // runs towards greater x.
    return static_cast<double>(wx - ux) * static_cast<double>(pz - uz) -
           static_cast<double>(wz - uz) * static_cast<double>(px - ux);
}

// A value on the line is neither negative nor positive, so merely touching it never counts as
// lying on opposite sides.
bool opposite(double s, double t) {
    return (negative(s) && positive(t)) || (positive(s) && negative(t));
}

float flat_length(float dx, float dz) {
    return std::sqrt(dx * dx + dz * dz);
}

// Whether the segment from p to q properly crosses the segment from u to w.
bool crosses(const float* p, const float* q, float ux, float uz, float wx, float wz) {
    // Both tests are needed: the first puts u and w on different sides of the line through p and
    // q, the second puts p and q on different sides of the line through u and w. Either alone
    // would accept segments that stop short of each other.
    return opposite(side(p[0], p[2], q[0], q[2], ux, uz), side(p[0], p[2], q[0], q[2], wx, wz)) &&
           opposite(side(ux, uz, wx, wz, p[0], p[2]), side(ux, uz, wx, wz, q[0], q[2]));
}

// Yellow gives 1, blue 2, cyan 3, and any other colour or no material 0. Kinds 0 and 1 are
// keep-out areas, 2 and 3 keep-in; 0 and 2 start active, 1 and 3 wait for an event. Components are
// cut to whole numbers before the exact comparison.
std::int32_t kind_of_colour(const qmod::Material* m) {
    if (m == nullptr) return 0;
    const int r = static_cast<int>(m->rgb[0]);
    const int g = static_cast<int>(m->rgb[1]);
    const int b = static_cast<int>(m->rgb[2]);
    if (r == 255 && g == 255 && b == 0) return 1;
    if (r == 0 && g == 0 && b == 255) return 2;
    if (r == 0 && g == 255 && b == 255) return 3;
    return 0;
}

// State shared by the free functions below. `current` points into `all`, so whatever clears `all`
// must clear `current` with it.
struct Sets {
    std::vector<std::unique_ptr<InoutSet>> all;
    InoutSet* current = nullptr;
    std::uint32_t changes = 0;
    qcls::Node* display = nullptr;
    InoutOverlayRoot overlay_root = nullptr;
};

Sets& sets() {
    static Sets s;
    return s;
}

// The result caps which numbered children are loaded: in campaign 1 a child numbered 5 has index
// 4, which is not below 4, and is ignored. An unlisted campaign gets no sets.
std::int32_t sets_for_campaign(std::int32_t campaign) {
    switch (campaign) {
        case 1:
        case 2:
            return 4;
        case 3:
        case 4:
            return 6;
        default:
            return 0;
    }
}

// The fence models of the display: each polygon's walls from its corners up
// to 10 units above them, two triangles facing each way a wall.
constexpr std::int32_t kMostFencePoints = 1023;
constexpr float kFenceHeight = 10.0f;

// One display model in the making. `materials` runs parallel to `triangles`, one entry each.
// `counted` grows by 3 a corner although only 2 points a corner are stored, so it is a budget
// figure and not the size of `points`.
struct FenceModel {
    std::vector<float> points;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    std::vector<qmod::Material*> materials;
    std::int32_t counted = 0;
};

// The polygons active at load (kinds 0 and 2) are drawn blue, the others yellow.
qmod::Material* fence_material(std::int32_t kind) {
    const bool blue = kind == 0 || kind == 2;
    qmod::Material d{};
    qmod::material_defaults(&d);
    d.rgb[0] = blue ? 0.0f : 255.0f;
    d.rgb[1] = blue ? 0.0f : 255.0f;
    d.rgb[2] = blue ? 255.0f : 0.0f;
    return qmod::material_find_or_add(&d);
}

// A bottom and a top point a corner; each wall joins a corner's pair to the
// previous corner's, so the points stay within the counted budget.
void add_fence(FenceModel& f, const InoutPolygon& p) {
    const std::int32_t n = static_cast<std::int32_t>(p.vertices.size());
    qmod::Material* material = fence_material(p.kind);
    // Taken before the new points go in, since the indices below are relative to this polygon's
    // first point. Bottom points then sit at even offsets from it and top points at the odd offset
    // that follows.
    const auto base = static_cast<std::uint32_t>(f.points.size() / 3);
    for (const InoutVertex& v : p.vertices)
        f.points.insert(f.points.end(), {v.x, v.y, v.z, v.x, v.y + kFenceHeight, v.z});
    for (std::int32_t i = 0; i < n; ++i) {
        // Adding n before the modulo wraps the first corner to the last. With 4 corners and base
        // 0, corner 0 gives pb = 6 and vb = 0, so the wall uses points 6, 7, 0 and 1.
        const std::uint32_t pb = base + 2 * static_cast<std::uint32_t>((i + n - 1) % n);
        const std::uint32_t vb = base + 2 * static_cast<std::uint32_t>(i);
        const std::array<std::uint32_t, 3> faces[4] = {
            {pb, vb, vb + 1}, {pb, vb + 1, pb + 1}, {pb, vb + 1, vb}, {pb, pb + 1, vb + 1}};
        for (const auto& t : faces) {
            f.triangles.push_back(t);
            f.materials.push_back(material);
        }
    }
    f.counted += 3 * n;
}

// Copies the gathered arrays into a newly allocated model and hangs it on a new node. The model is
// built first, so it has to be released here when no node can be created.
qcls::Node* fence_node(const FenceModel& f) {
    qmod::Model* m = qmod::model_alloc();
    m->vertex_count = static_cast<std::int32_t>(f.points.size() / 3);
    m->points = new float[f.points.size()];
    std::copy(f.points.begin(), f.points.end(), m->points);
    m->polygon_count = static_cast<std::int32_t>(f.triangles.size());
    m->polygons = new qmod::Polygon[f.triangles.size()]();
    for (std::size_t i = 0; i < f.triangles.size(); ++i) {
        qmod::Polygon& poly = m->polygons[i];
        // The low bits of the flags hold the corner count, as add_model_polygons reads them, so
        // this marks a triangle.
        poly.flags = 3;
        poly.vertex_indices = new std::uint32_t[3];
        std::copy(f.triangles[i].begin(), f.triangles[i].end(), poly.vertex_indices);
        poly.material = f.materials[i];
    }
    qcls::Node* node = qcls::object3d_create();
    if (node == nullptr) {
        qmod::model_free(m);
        return nullptr;
    }
    qcls::node_set_model(node, m);
    return node;
}

// Unhooks the node from its parents before deleting the subtree, so that no parent keeps a pointer
// to it. A failed removal ends the loop, which could otherwise try the same parent for ever.
void delete_inout_tree(qcls::Node* node) {
    while (node->parent_count > 0) {
        if (qcls::node_remove_child(node->parents[0], node) != 0) break;
    }
    qcls::node_delete_tree(node);
}

// The set a child of the "inout" node fills, or -1.
std::int32_t set_of_child(const InoutKey& key, const char* name) {
    // An unnumbered key must match the whole name, ignoring case, and always means set 0.
    if (key.numbered == 0) return strcasecmp(name, key.text) == 0 ? 0 : -1;
    const std::size_t n = static_cast<std::size_t>(key.key_length);
    if (std::strlen(name) < n || strncasecmp(name, key.text, n) != 0) return -1;
    const char* rest = name + n;
    char* end = nullptr;
    // strtoll sets errno only on failure, so an old value has to be cleared for the ERANGE test to
    // mean anything.
    errno = 0;
    // Base 0 accepts decimal, octal and hexadecimal: with the key "inoutm", "inoutm3" gives set 2,
    // while "inoutm010" reads as 8 and gives set 7. Text after the number rejects the child.
    const long long number = std::strtoll(rest, &end, 0);
    if (end == rest || *end != '\0' || errno == ERANGE) return -1;
    if (number < 1 || number > 0x7fffffffLL) return -1;
    return static_cast<std::int32_t>(number - 1);
}

// Transforms the model's points with the current matrix and adds one InoutPolygon per usable face.
// The caller must have set that matrix for this node; a node without a model or points adds
// nothing.
void add_model_polygons(InoutSet& set, qcls::Node* node) {
    const qmod::Model* model = node->model;
    if (model == nullptr || model->vertex_count <= 0 || model->points == nullptr) return;
    const char* name = node->name;
    // Drops seven characters, the "inout" prefix and two more, so "inoutm3base" becomes "base",
    // the name that switch_inout_polygons compares. At least one character must remain, so shorter
    // names stay whole.
    if (std::strncmp(name, "inout", 5) == 0 && std::strlen(name) >= 8) name += 7;
    const std::int32_t count = model->vertex_count;
    std::vector<float> points(static_cast<std::size_t>(count) * 3);
    qmath::transform_points_to(model->points, points.data(), static_cast<std::uint32_t>(count));
    // When this callback is installed, each transformed point goes through it before the faces are
    // read, so the polygon corners take the coordinates it leaves.
    if (auto* ground = korv3::ai::inout_callbacks().ground_below) {
        for (std::int32_t i = 0; i < count; ++i) ground(&points[static_cast<std::size_t>(i) * 3]);
    }
    for (std::int32_t p = 0; p < model->polygon_count; ++p) {
        const qmod::Polygon& poly = model->polygons[p];
        const std::int32_t n = static_cast<std::int32_t>(poly.flags & qmod::kPolyCountMask);
        if (n < 3 || (poly.flags & 0x400) != 0 || poly.vertex_indices == nullptr) continue;
        std::vector<float> corners;
        corners.reserve(static_cast<std::size_t>(n) * 3);
        bool fits = true;
        for (std::int32_t k = 0; k < n; ++k) {
            const std::uint32_t at = poly.vertex_indices[k];
            // Differs from the old game: an index past the model's points read beyond them.
            if (at >= static_cast<std::uint32_t>(count)) {
                fits = false;
                break;
            }
            for (std::int32_t c = 0; c < 3; ++c)
                corners.push_back(points[static_cast<std::size_t>(at) * 3 + c]);
        }
        // One bad index drops the whole face, since leaving out a single corner would change the
        // area's shape.
        if (!fits) continue;
        set.polygons.push_back(
            std::make_unique<InoutPolygon>(name, kind_of_colour(poly.material), corners.data(), n));
    }
}

}  // namespace

// ---- Polygons

InoutPolygon::InoutPolygon(std::string polygon_name, std::int32_t polygon_kind, const float* points,
                           std::int32_t count, float ring_offset)
    : offset(ring_offset), kind(polygon_kind), name(std::move(polygon_name)) {
    stay_in = kind > 1 ? 1 : 0;
    active = kind == 0 || kind == 2 ? 1 : 0;
    vertices.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        // Ring points go to the same side of the walking direction for every polygon. Reversing
        // keep-in polygons puts their ring on the other side of the boundary from that of a
        // keep-out polygon wound the same way.
        const std::int32_t from = stay_in != 0 ? count - 1 - i : i;
        InoutVertex& v = vertices[static_cast<std::size_t>(i)];
        v.x = v.ring_x = points[from * 3];
        v.y = v.ring_y = points[from * 3 + 1];
        v.z = v.ring_z = points[from * 3 + 2];
        v.length = 0;
    }
    // A second pass, because each ring point needs both neighbours in their final order.
    for (std::int32_t i = 0; i < count; ++i) {
        InoutVertex& v = vertices[static_cast<std::size_t>(i)];
        const InoutVertex& p = vertices[static_cast<std::size_t>((i + count - 1) % count)];
        const InoutVertex& n = vertices[static_cast<std::size_t>((i + 1) % count)];
        v.length = flat_length(n.x - v.x, n.z - v.z);
        perimeter += v.length;
        float in_x = v.x - p.x, in_z = v.z - p.z;
        const float in_len = flat_length(in_x, in_z);
        if (in_len != 0) in_x /= in_len, in_z /= in_len;
        float out_x = n.x - v.x, out_z = n.z - v.z;
        if (v.length != 0) out_x /= v.length, out_z /= v.length;
        if (!(v.length > 0)) {
            qerr::report(256, kInoutSource, 444, "zero length segment in an inside/outside net");
        }
        // The summed unit directions of the two sides give the direction through the corner, and
        // the ring point lies at right angles to it. For corners (0, 0), (0, 10), (10, 10), (10,
        // 0) and offset 3, the first corner has directions (-1, 0) and (0, 1), so its ring point
        // is about (-2.12, -2.12), outside the square. When the two directions cancel, as at a
        // spike, the ring point stays on the vertex.
        float sx = in_x + out_x, sz = in_z + out_z;
        const float s_len = flat_length(sx, sz);
        if (s_len != 0) sx /= s_len, sz /= s_len;
        v.ring_x = v.x - offset * sz;
        v.ring_z = v.z + offset * sx;
        v.ring_y = 0;
    }
}

// Casts a ray from a through b and another from b through a. Their edge crossings tell by parity
// whether each end is inside, and an edge hit by both rays is crossed by the segment itself.
// Totals are added to the query for the whole set, while the edge and violation fields describe
// one chosen polygon.
void InoutPolygon::test_segment(InoutQuery& q) {
    if (active == 0) return;
    const std::int32_t count = static_cast<std::int32_t>(vertices.size());
    std::int32_t rays_a = 0, rays_b = 0, segments = 0;
    float nearest = kLargest, farthest = 0;
    std::int32_t near_edge[2] = {-1, -1}, far_edge[2] = {-1, -1};
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t iu = (i + count - 1) % count;
        const InoutVertex& u = vertices[static_cast<std::size_t>(iu)];
        const InoutVertex& w = vertices[static_cast<std::size_t>(i)];
        if (!opposite(side(q.a[0], q.a[2], q.b[0], q.b[2], u.x, u.z),
                      side(q.a[0], q.a[2], q.b[0], q.b[2], w.x, w.z))) {
            continue;
        }
        const double a = side(u.x, u.z, w.x, w.z, q.a[0], q.a[2]);
        const double b = side(u.x, u.z, w.x, w.z, q.b[0], q.b[2]);
        const float af = static_cast<float>(a);
        const float bf = static_cast<float>(b);
        // The ray from a meets the edge's line only if the side value moves from a towards zero on
        // the way to b. The next line asks the same from b's end.
        const bool from_a = (negative(a) && af < bf) || (positive(a) && af > bf);
        const bool from_b = (positive(b) && af < bf) || (negative(b) && af > bf);
        if (from_a) ++rays_a;
        if (from_b) ++rays_b;
        if (from_a && from_b) {
            ++segments;
            // Fraction of the way from a to b. With af = -2 and bf = 6 it is 2 / 8 = 0.25.
            const float t = -af / (bf - af);
            if (t < nearest) {
                nearest = t;
                near_edge[0] = iu, near_edge[1] = i;
            }
            if (t > farthest) {
                farthest = t;
                far_edge[0] = iu, far_edge[1] = i;
            }
        }
    }
    q.segment_crossings += segments;
    q.rays_from_a += rays_a;
    q.rays_from_b += rays_b;
    // An odd number of crossings means the ray started inside.
    const bool a_inside = (rays_a & 1) != 0;
    const bool b_inside = (rays_b & 1) != 0;
    const bool a_violates = stay_in != 0 ? !a_inside : a_inside;
    const bool b_violates = stay_in != 0 ? !b_inside : b_inside;
    // Among crossed polygons the one met first wins. A polygon that is not crossed matters only
    // when both ends violate it; it is then recorded with nearest_t at kLargest, so a crossed
    // polygon tested later can still replace it.
    if ((segments == 0 && a_violates && b_violates) || (segments > 0 && nearest < q.nearest_t)) {
        q.polygon = this;
        q.near_edge[0] = near_edge[0], q.near_edge[1] = near_edge[1];
        q.far_edge[0] = far_edge[0], q.far_edge[1] = far_edge[1];
        q.nearest_t = nearest;
        q.farthest_t = farthest;
        q.a_violates = a_violates ? 1 : 0;
        q.b_violates = b_violates ? 1 : 0;
    }
}

// Measures the way round in vertex order, from the stop point along the boundary to the far point,
// and picks the direction by comparing it with half the perimeter. limit must have filled `stop`
// and `far_point` first.
std::optional<std::pair<std::int32_t, bool>> InoutPolygon::detour_start(const InoutQuery& q) const {
    const std::int32_t count = static_cast<std::int32_t>(vertices.size());
    if (q.near_edge[0] < 0 || q.far_edge[0] < 0 || count == 0) return std::nullopt;
    const std::int32_t from = q.near_edge[1];
    const std::int32_t to = q.far_edge[0];
    float forward = 0;
    for (std::int32_t i = from; i != to; i = (i + 1) % count)
        forward += vertices[static_cast<std::size_t>(i)].length;
    const InoutVertex& second = vertices[static_cast<std::size_t>(from)];
    const InoutVertex& first = vertices[static_cast<std::size_t>(to)];
    forward += flat_length(q.stop[0] - second.x, q.stop[2] - second.z);
    forward += flat_length(q.far_point[0] - first.x, q.far_point[2] - first.z);
    // With a perimeter of 40, a forward way of 15 gives 40 <= 30, which is false, so the walk goes
    // forwards; a forward way of 25 gives 40 <= 50 and the walk goes backwards.
    if (perimeter <= 2 * forward) return std::make_pair(q.near_edge[0], false);
    return std::make_pair(q.near_edge[1], true);
}

void InoutPolygon::nearest_ring_point(const float* from, float* out) const {
    const std::int32_t count = static_cast<std::int32_t>(vertices.size());
    float best = kLargest;
    bool any = false;
    for (std::int32_t i = 0; i < count; ++i) {
        const InoutVertex& p = vertices[static_cast<std::size_t>((i + count - 1) % count)];
        const InoutVertex& q = vertices[static_cast<std::size_t>(i)];
        const float dx = q.ring_x - p.ring_x, dz = q.ring_z - p.ring_z;
        const float span = dx * dx + dz * dz;
        // The side's starting corner is the candidate unless the projection falls strictly within
        // the side. The end corner needs no test here because it is the start of the next side.
        float c[3] = {p.ring_x, p.ring_y, p.ring_z};
        if (span > 0) {
            const float u = ((from[0] - p.ring_x) * dx + (from[2] - p.ring_z) * dz) / span;
            if (u > 0 && u < 1) {
                c[0] = p.ring_x + u * dx;
                c[2] = p.ring_z + u * dz;
            }
        }
        // Ring heights are all 0, so the height term adds the same amount to each candidate and
        // does not steer the choice.
        const float ex = c[0] - from[0], ey = c[1] - from[1], ez = c[2] - from[2];
        const float d = ex * ex + ey * ey + ez * ez;
        if (!any || d < best) {
            best = d;
            any = true;
            out[0] = c[0], out[1] = c[1], out[2] = c[2];
        }
    }
    // Without vertices the answer is the starting point itself.
    if (!any) out[0] = from[0], out[1] = from[1], out[2] = from[2];
}

// ---- Sets

bool InoutSet::limit(const float* from, const float* to, float* out) {
    InoutQuery& q = query;
    // The record is reset first because the polygon tests add to its counters and compare with its
    // nearest_t.
    q = InoutQuery{};
    for (int k = 0; k < 3; ++k) q.a[k] = from[k], q.b[k] = to[k];
    if (polygons.empty()) return false;
    for (auto& p : polygons) p->test_segment(q);
    InoutPolygon* poly = q.polygon;
    const auto escape = [&] {
        poly->nearest_ring_point(q.a, out);
        return true;
    };
    // With no crossing both ends are on the same side of each boundary, so the way is limited only
    // if that is the wrong side.
    if (q.segment_crossings == 0) {
        if (poly == nullptr || q.a_violates == 0 || q.b_violates == 0) return false;
        return escape();
    }
    const float dx = q.b[0] - q.a[0], dz = q.b[2] - q.a[2];
    q.length = flat_length(dx, dz);
    if (poly == nullptr) return false;
    // A mover already on the wrong side is sent to the ring first, even if its goal is allowed.
    if (q.a_violates != 0) return escape();
    // Converts the ring offset from units to a fraction of the way. The division is sound here
    // because a crossing means that a and b differ.
    const float back = poly->offset / q.length;
    // The goal lies beyond a single boundary, so there is nothing to walk round and the answer is
    // a point just short of it. With a way of 100 units, offset 3 and a crossing at 0.5, t is
    // 0.47, 47 units from the start.
    if (q.b_violates != 0 && q.segment_crossings == 1) {
        const float t = q.farthest_t - back;
        out[0] = q.a[0] + dx * t;
        out[1] = q.a[1];
        out[2] = q.a[2] + dz * t;
        return true;
    }
    if (q.near_edge[0] < 0 || q.far_edge[0] < 0) return false;
    const float t_stop = q.nearest_t - back;
    const float t_far = q.farthest_t + back;
    q.stop[0] = q.a[0] + dx * t_stop, q.stop[1] = q.a[1], q.stop[2] = q.a[2] + dz * t_stop;
    q.far_point[0] = q.a[0] + dx * t_far, q.far_point[1] = q.a[1], q.far_point[2] = q.a[2] + dz * t_far;
    const auto start = poly->detour_start(q);
    if (!start) return false;
    // The stop point is the answer when no corner of the walk can be reached directly.
    for (int k = 0; k < 3; ++k) out[k] = q.stop[k];
    const std::int32_t count = static_cast<std::int32_t>(poly->vertices.size());
    const bool forwards = start->second;
    // The end vertex is not visited. Forwards the walk covers near_edge[1] to far_edge[0],
    // backwards near_edge[0] to far_edge[1]. If one edge is both nearest and farthest, the walk is
    // empty and the stop point stands.
    const std::int32_t end = forwards ? q.far_edge[1] : q.far_edge[0];
    for (std::int32_t i = start->first; i != end; i = forwards ? (i + 1) % count : (i + count - 1) % count) {
        const InoutVertex& v = poly->vertices[static_cast<std::size_t>(i)];
        const float ring[3] = {v.ring_x, v.ring_y, v.ring_z};
        bool reachable = true;
        for (auto& other : polygons) {
            const std::int32_t n = static_cast<std::int32_t>(other->vertices.size());
            for (std::int32_t j = 0; j < n && reachable; ++j) {
                const InoutVertex& u = other->vertices[static_cast<std::size_t>((j + n - 1) % n)];
                const InoutVertex& w = other->vertices[static_cast<std::size_t>(j)];
                if (crosses(q.a, ring, u.x, u.z, w.x, w.z)) reachable = false;
            }
            if (!reachable) break;
        }
        // There is no early exit: a later reachable corner replaces an earlier one, so the answer
        // is the farthest corner along the walk that a straight line from a can reach.
        if (reachable) out[0] = ring[0], out[1] = ring[1], out[2] = ring[2];
    }
    return true;
}

// ---- The mission's sets

InoutKey inout_key() {
    InoutKey key;
    const InoutCallbacks& h = inout_callbacks();
    if (h.engine_wired == nullptr || !h.engine_wired()) return key;
    key.campaign_index = h.world_number != nullptr ? h.world_number() : 0;
    if (h.engine_mode == nullptr) return key;
    key.game_kind = h.engine_mode();
    const char* suffix = nullptr;
    switch (key.game_kind) {
        case 4:
            suffix = "t";
            key.set_count = 1;
            break;
        case 2:
            suffix = "ia";
            key.set_count = 1;
            break;
        case 1:
            suffix = "m";
            key.numbered = 1;
            key.set_number = h.mission_number != nullptr ? h.mission_number() - 1 : -1;
            key.set_count = sets_for_campaign(key.campaign_index);
            break;
        default:
            return key;
    }
    std::snprintf(key.text, sizeof key.text, "%s%s", "inout", suffix);
    key.valid = 1;
    key.key_length = static_cast<std::int32_t>(std::strlen(key.text));
    return key;
}

// Must run before select_inout_set, as it clears the current set. The "inout" tree is deleted even
// when the key is not valid, leaving no sets. That is possible because the polygons hold their own
// copies of points and names.
void load_inout_sets() {
    Sets& s = sets();
    s.all.clear();
    s.current = nullptr;
    qcls::Node* root = qcls::list_find(qcls::kListAll, "inout");
    if (root == nullptr) return;
    const InoutKey key = inout_key();
    const InoutCallbacks& h = inout_callbacks();
    if (h.engine_wired != nullptr && h.engine_wired() && key.valid != 0) {
        const std::int32_t count = key.set_count > 0 ? key.set_count : 0;
        for (std::int32_t i = 0; i < count; ++i) s.all.push_back(std::make_unique<InoutSet>());
        for (std::int32_t c = 0; c < root->child_count; ++c) {
            qcls::Node* child = root->children[c];
            if (child == nullptr) continue;
            const std::int32_t set = set_of_child(key, child->name);
            // Several children may resolve to the same set, and their polygons then add up.
            if (set < 0 || set >= count) continue;
            // The storage is a local handed to the matrix stack, so the pop must come before this
            // scope ends, whether or not the matrix could be built.
            qmath::Matrix43 storage;
            qmath::matrix_push(&storage);
            qmath::matrix_identity();
            if (gwNodeBuildNodeToAncestorMatrix(child, 0) == 0) {
                collect_inout_polygons(child, *s.all[static_cast<std::size_t>(set)]);
            }
            qmath::matrix_pop();
        }
    }
    delete_inout_tree(root);
}

// Walks the subtree depth first. The grouping classes only pass the walk on, objects and detail
// levels also give their own models, and an unknown class is reported and its subtree left out.
void collect_inout_polygons(qcls::Node* node, InoutSet& set) {
    if (node == nullptr) return;
    const auto children = [&] {
        for (std::int32_t c = 0; c < node->child_count; ++c) collect_inout_polygons(node->children[c], set);
    };
    switch (node->class_type) {
        case qcls::kClassCamera:
        case qcls::kClassSequence:
        case qcls::kClassAnimate:
        case qcls::kClassLight:
        case qcls::kClassSound:
        case qcls::kClassSwitch:
            children();
            return;
        case qcls::kClassObject3d: {
            if ((node->flags & qcls::kActive) == 0) return;
            node->flags &= ~qcls::kUnk25;
            const qcls::Object3dData* d = qcls::object3d_data(node);
            // An object with its own transform gets a fresh matrix built from the node upwards,
            // not multiplied onto the one above. One without keeps using the matrix already in
            // place, so the pop below must depend on the same flag.
            const bool pushed = d != nullptr && (d->flags & qcls::kObjNoTransform) == 0;
            qmath::Matrix43 storage;
            if (pushed) {
                qmath::matrix_push(&storage);
                qmath::matrix_identity();
                gwNodeBuildNodeToAncestorMatrix(node, 0);
            }
            add_model_polygons(set, node);
            children();
            if (pushed) qmath::matrix_pop();
            return;
        }
        case qcls::kClassLod: {
            if ((node->flags & qcls::kActive) == 0) return;
            const auto* d = static_cast<const qcls::LodData*>(node->class_data);
            // A level whose near bound is above zero is skipped with its whole subtree, so that an
            // area modelled at several levels of detail is not collected again from the farther
            // ones.
            if (d != nullptr && d->near_bound > 0) return;
            add_model_polygons(set, node);
            children();
            return;
        }
        default:
            qerr::reportf(256, kInoutSource, 2117, "Unknown class type %d for node %s",
                          static_cast<int>(node->class_type), node->name);
            return;
    }
}

void select_inout_set() {
    Sets& s = sets();
    if (s.all.empty()) return;
    const std::int32_t n = inout_key().set_number;
    // A number out of range leaves the current set as it was.
    if (n >= 0 && n < static_cast<std::int32_t>(s.all.size()))
        s.current = s.all[static_cast<std::size_t>(n)].get();
}

void drop_inout_sets() {
    Sets& s = sets();
    s.all.clear();
    s.current = nullptr;
    ++s.changes;
    // Only forgets the display node; deleting it is done by show_inout with a null text.
    s.display = nullptr;
}

const std::vector<std::unique_ptr<InoutSet>>& inout_sets() {
    return sets().all;
}

InoutSet* current_inout_set() {
    return sets().current;
}

void set_inout_overlay_root(InoutOverlayRoot source) {
    sets().overlay_root = source;
}

void show_inout(const char* text) {
    Sets& s = sets();
    // The text is only tested for null and its content is not read. A display that exists is left
    // alone, so showing changed polygons takes a null call first.
    if (text == nullptr) {
        if (s.display != nullptr) delete_inout_tree(s.display);
        s.display = nullptr;
        return;
    }
    if (s.display != nullptr || s.overlay_root == nullptr) return;
    qcls::Node* root = s.overlay_root();
    if (root == nullptr || s.all.empty()) return;
    const std::int32_t n = inout_key().set_number;
    if (n < 0 || n >= static_cast<std::int32_t>(s.all.size())) return;
    qcls::Node* parent = qcls::object3d_create();
    if (parent == nullptr) return;
    std::vector<FenceModel> models(1);
    for (const auto& p : s.all[static_cast<std::size_t>(n)]->polygons) {
        if (p->active == 0) continue;
        const std::int32_t cost = 3 * static_cast<std::int32_t>(p->vertices.size());
        // A polygon is never split between models, so one that exceeds the budget alone is left
        // out: 341 corners cost 1023 and fit, 342 cost 1026 and do not.
        if (cost > kMostFencePoints) continue;
        if (cost + models.back().counted > kMostFencePoints) models.emplace_back();
        add_fence(models.back(), *p);
    }
    for (const FenceModel& f : models) {
        if (f.triangles.empty()) continue;
        if (qcls::Node* fence = fence_node(f)) qcls::node_add_child(parent, fence);
    }
    qcls::node_set_intersect(parent, 0);
    s.display = parent;
    qcls::node_add_child(root, parent);
}

bool inout_display_absent() {
    return sets().display == nullptr;
}

// Returned by reference, so a caller can replace or clear the stored pointer.
qcls::Node*& inout_display() {
    return sets().display;
}

bool inout_limit(const float* from, const float* to, float* out) {
    InoutSet* set = sets().current;
    if (set == nullptr) return false;
    // A local result keeps `out` untouched when there is no limit, and lets `out` be the same
    // array as `from` or `to`.
    float answer[3];
    if (!set->limit(from, to, answer)) return false;
    out[0] = answer[0];
    out[1] = to[1];
    out[2] = answer[2];
    return true;
}

std::uint32_t inout_change_count() {
    return sets().changes;
}

void switch_inout_polygons(const char* name, std::int32_t event_code) {
    Sets& s = sets();
    if (name == nullptr || s.current == nullptr) return;
    // Counts the call even if no polygon has the name, so a changed count does not prove that a
    // polygon changed.
    ++s.changes;
    std::int32_t wanted = 0;
    switch (event_code) {
        case 57:
            wanted = 1;
            break;
        case 59:
            wanted = 3;
            break;
        case 60:
            wanted = 2;
            break;
        // Event 58 lands here and selects kind 0, as does any other code not listed.
        default:
            wanted = 0;
            break;
    }
    for (auto& p : s.current->polygons) {
        // Polygons of different kinds can share a name, and the event then picks among them: those
        // of the wanted kind go on and the rest of that name go off. The name must match exactly,
        // including case.
        if (p->name == name) p->active = p->kind == wanted ? 1 : 0;
    }
}

}  // namespace korv3::ai
