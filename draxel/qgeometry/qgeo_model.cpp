/*
 * Builds polygons at run time from vertex lists or from pieces of existing polygons, and gives
 * them matching colours and materials. polygon_generate, add_child_polygon and copy_polygon each
 * gather their data and pass it to the add_polygon slot of a shared service table, whose default
 * fills a descriptor for the model module. add_child_polygon works out values at new vertices
 * through attribute_gradient and offers the colours to one shared capture, so colour_capture_begin
 * has to run before the pieces are added and colour_capture_find after them. The table and the
 * capture are process-wide state, and a once-flag guards the table's first set-up.
 */
#include "draxel/qgeometry/qgeo_model.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qgeometry/weiler.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/model_build.h"
#include "draxel/qmodel/view.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/switches/switches.h"

namespace qgeo {

namespace {

constexpr char kSource[] = "qGeometry\\qgeo_model";
// Polygon flag for per-vertex normals. The readers also require normal_indices to be non-null
// before they follow it.
constexpr std::uint32_t kPolyNormals = 0x200;
// The float nearest 255/32767: random numbers 0 to 32767 give 0 to 255.
constexpr float kRandomColourScale = 0.00778222f;

// The exact-float rule: with the switch off every intermediate is a float.
double r(double v) {
    // Rounds the result of one operation, so callers wrap each product and sum separately. A
    // single r() around a whole formula would keep double precision inside it and change the last
    // bits.
    return korv3::exact_float_switch() ? v : static_cast<double>(static_cast<float>(v));
}

ModelServices g_services;
std::once_flag g_services_once;

ModelServices defaults() {
    ModelServices s;
    s.add_polygon = add_polygon_service;
    s.material = qmod::material_find_or_add;
    s.random = korv3::game_rand;
    s.node_model = node_model;
    s.set_node_model = qcls::node_set_model;
    s.free_model = qmod::model_free;
    s.free_region = region_free_service;
    s.new_model = qmod::model_alloc;
    // This slot has no default, so a caller has to test it for null before calling it.
    s.patch_root = nullptr;
    return s;
}

// A row of entries holds x, y, z and then red, green, blue. Rows at count and beyond are stale or
// zero and must not be read.
struct Capture {
    float centre[2] = {0, 0};
    float half = 0;
    std::int32_t count = 0;
    float entries[kCaptureRoom][6] = {};
};
Capture g_capture;

// Gives a cleared zone list as the 32-bit word that the add_polygon slot takes. The static_assert
// stops the build if the two sizes ever differ, since the memcpy relies on them being equal.
std::uint32_t empty_zone() {
    qmod::ZoneList list;
    qmod::zone_list_clear(&list);
    std::uint32_t word = 0;
    static_assert(sizeof(list) == sizeof(word));
    std::memcpy(&word, &list, sizeof(word));
    return word;
}

const float* model_point(const qmod::Model* m, std::uint32_t index) {
    return m->points + 3 * static_cast<std::size_t>(index);
}

// Value at (x, z) of the attribute given at the parent's first three vertices.
float interpolate(const float* p0, const float* p1, const float* p2, float a0, float a1, float a2,
                  const float* at) {
    // Measures from p1, the same origin that attribute_gradient uses. With 0, 0, 100 at x-z points
    // (0, 0), (0, 10), (10, 10) the gradient is (10, 0), so the point (2, 2) gets 0 + 10 * 2 = 20.
    float gx = 0, gz = 0;
    attribute_gradient(p0, p1, p2, a0, a1, a2, &gx, &gz);
    return static_cast<float>(r(r(a1 + r(static_cast<double>(gx) * r(static_cast<double>(at[0]) - p1[0]))) +
                                r(static_cast<double>(gz) * r(static_cast<double>(at[2]) - p1[2]))));
}

}  // namespace

ModelServices& model_services() {
    std::call_once(g_services_once, [] { g_services = defaults(); });
    return g_services;
}

void model_services_reset() {
    // Going through model_services() runs the one-time set-up before the assignment, so no later
    // first use can overwrite slots changed after the reset.
    model_services() = defaults();
}

int add_polygon_service(qmod::Model* model, std::int32_t n, float* points, const float* normals,
                        const float* texcoords, std::int32_t morph, const float* morph_targets,
                        const float* texcoords2, qmod::Material* material, std::int32_t priority,
                        std::int32_t show_backface, std::uint32_t zone, const float* colours) {
    qmod::PolygonDesc d;
    d.points = points;
    d.normals = normals;
    d.texcoords = texcoords;
    d.morph = morph;
    d.morph_targets = morph_targets;
    d.texcoords2 = texcoords2;
    d.material = material;
    d.priority = priority;
    d.show_backface = show_backface;
    // The zone word is this call's own copy, so the pointer in the descriptor is valid only until
    // the function returns.
    d.zone = &zone;
    d.colours = colours;
    return qmod::model_add_polygon(model, n, &d);
}

qmod::Model* node_model(qcls::Node* node) {
    return node != nullptr ? node->model : nullptr;
}

void region_free_service(void* region) {
    weiler_region_free(static_cast<WeilerRegion*>(region));
}

void report(std::uint32_t kind, std::int32_t line, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    // Text that does not fit is cut at 255 characters and still ends with a null.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    qerr::report(kind, kSource, line, text);
}

int polygon_generate(qmod::Model* model, std::int32_t n, float* points, qmod::Material* material,
                     const float* texcoords, const float* normals, const float* colours) {
    if (n < 3) {
        char text[96];
        std::snprintf(text, sizeof text, "Attempting to generate polygon with (%d) vertices", n);
        report(2048, 252, "%s", text);
        return -1;
    }
    // A textured polygon without a material passes null on. An untextured one draws a random
    // colour, which uses up three numbers of the random sequence.
    if (material == nullptr && texcoords == nullptr) material = random_colour_material();
    return model_services().add_polygon(model, n, points, normals, texcoords, 0, nullptr, nullptr, material, 0, 0,
                                        empty_zone(), colours);
}

void attribute_gradient(const float* p0, const float* p1, const float* p2, float a0, float a1, float a2,
                        float* gx, float* gz) {
    // Solves m * gx + o * gz = v and h * gx + l * gz = w, one equation for each edge leaving p1,
    // by Cramer's rule with t as the determinant. Heights take no part.
    const double h = r(static_cast<double>(p2[0]) - p1[0]);
    const double l = r(static_cast<double>(p2[2]) - p1[2]);
    const double m = r(static_cast<double>(p0[0]) - p1[0]);
    const double o = r(static_cast<double>(p0[2]) - p1[2]);
    const double t = r(r(l * m) - r(h * o));
    // The points are collinear or coincide in x-z, so no slope can be solved and dividing by t
    // would fail. A zero gradient makes interpolate return the value at p1 everywhere.
    if (t == 0) {
        *gx = 0;
        *gz = 0;
        return;
    }
    const double v = r(static_cast<double>(a0) - a1);
    const double w = r(static_cast<double>(a2) - a1);
    *gx = static_cast<float>(r(r(r(l * v) - r(o * w)) / t));
    *gz = static_cast<float>(r(r(r(m * w) - r(v * h)) / t));
}

int add_child_polygon(qmod::Model* model, std::int32_t n, float* points, const qmod::Model* parent_model,
                      const qmod::Polygon* parent) {
    // Tested before parent is read, so a refused call changes neither the model nor the capture.
    if (n < 3) {
        char text[96];
        std::snprintf(text, sizeof text, "Attempting to add child polygon with (%d) vertices", n);
        report(2048, 456, "%s", text);
        return -1;
    }
    const auto count = static_cast<std::size_t>(n);
    std::vector<float> uv, colours, normals;
    qmod::Material* material = nullptr;
    // Texture coordinates decide the whole path. Without them the parent's colours and normals are
    // ignored too, nothing is offered to the capture, and the piece gets a random flat colour.
    if (parent->texcoords != nullptr) {
        // The first three vertices fix the plane of every attribute, so values at the parent's
        // further vertices have no effect on the piece.
        const float* p0 = model_point(parent_model, parent->vertex_indices[0]);
        const float* p1 = model_point(parent_model, parent->vertex_indices[1]);
        const float* p2 = model_point(parent_model, parent->vertex_indices[2]);
        const float* t = parent->texcoords;
        uv.resize(count * 2);
        colours.resize(count * 3);
        for (std::size_t i = 0; i < count; ++i) {
            const float* at = points + 3 * i;
            for (std::size_t c = 0; c < 2; ++c) uv[2 * i + c] = interpolate(p0, p1, p2, t[c], t[2 + c], t[4 + c], at);
        }
        const float* pc = parent->colours;
        for (std::size_t i = 0; i < count; ++i) {
            const float* at = points + 3 * i;
            for (std::size_t c = 0; c < 3; ++c) {
                colours[3 * i + c] =
                    pc != nullptr ? interpolate(p0, p1, p2, pc[c], pc[3 + c], pc[6 + c], at) : 255.0f;
            }
        }
        if ((parent->flags & kPolyNormals) != 0 && parent->normal_indices != nullptr) {
            const float* n0 = parent_model->normals + 3 * static_cast<std::size_t>(parent->normal_indices[0]);
            const float* n1 = parent_model->normals + 3 * static_cast<std::size_t>(parent->normal_indices[1]);
            const float* n2 = parent_model->normals + 3 * static_cast<std::size_t>(parent->normal_indices[2]);
            normals.resize(count * 3);
            for (std::size_t i = 0; i < count; ++i) {
                const float* at = points + 3 * i;
                for (std::size_t c = 0; c < 3; ++c) normals[3 * i + c] = interpolate(p0, p1, p2, n0[c], n1[c], n2[c], at);
                // A blend of unit vectors is too short: halfway between (1, 0, 0) and (0, 1, 0)
                // lies (0.5, 0.5, 0), of length 0.71.
                qmath::vec3_normalize(&normals[3 * i]);
            }
        }
        for (std::size_t i = 0; i < count; ++i) colour_capture_offer(points + 3 * i, &colours[3 * i]);
        material = parent->material;
    } else {
        material = random_colour_material();
    }
    // The vectors are freed on return, so the function in the slot has to finish with their data
    // during the call. An empty vector is passed as null to mark the attribute as absent.
    return model_services().add_polygon(model, n, points, normals.empty() ? nullptr : normals.data(),
                                        uv.empty() ? nullptr : uv.data(), 0, nullptr, nullptr, material,
                                        parent->priority, (parent->flags & 0x100) != 0 ? 1 : 0, parent->zone,
                                        colours.empty() ? nullptr : colours.data());
}

int copy_polygon(qmod::Model* model, const qmod::Model* parent_model, const qmod::Polygon* parent) {
    // The low byte of flags is the vertex count, and bit 0x100 is handed on below as
    // show_backface.
    const auto n = static_cast<std::size_t>(parent->flags & 0xFF);
    // The parent's indices refer to its own model's arrays and mean nothing in the target model,
    // so points and normals are copied out by value.
    std::vector<float> points(n * 3), normals, colours;
    for (std::size_t i = 0; i < n; ++i) {
        std::memcpy(&points[3 * i], model_point(parent_model, parent->vertex_indices[i]), 3 * sizeof(float));
    }
    if ((parent->flags & kPolyNormals) != 0 && parent->normal_indices != nullptr) {
        normals.resize(n * 3);
        for (std::size_t i = 0; i < n; ++i) {
            std::memcpy(&normals[3 * i], parent_model->normals + 3 * static_cast<std::size_t>(parent->normal_indices[i]),
                        3 * sizeof(float));
        }
    }
    if (parent->colours != nullptr) colours.assign(parent->colours, parent->colours + n * 3);
    return model_services().add_polygon(model, static_cast<std::int32_t>(n), points.data(),
                                        normals.empty() ? nullptr : normals.data(), parent->texcoords, 0, nullptr,
                                        nullptr, parent->material, parent->priority,
                                        (parent->flags & 0x100) != 0 ? 1 : 0, parent->zone,
                                        colours.empty() ? nullptr : colours.data());
}

// Returns the pointer by reference, so a caller starts and stops recording by assigning a list or
// null. The list stays the caller's to free.
std::vector<qmod::Material*>*& made_colour_materials() {
    static std::vector<qmod::Material*>* list = nullptr;
    return list;
}

qmod::Material* colour_material(float red, float green, float blue) {
    qmod::Material description{};
    qmod::material_defaults(&description);
    description.rgb[0] = red;
    description.rgb[1] = green;
    description.rgb[2] = blue;
    const auto ir = static_cast<std::int32_t>(red);
    const auto ig = static_cast<std::int32_t>(green);
    const auto ib = static_cast<std::int32_t>(blue);
    description.rgb16 = static_cast<std::uint16_t>((ir << 11) | ((ig & 63) << 5) | (ib & 31));
    // Read before the lookup, because the slot may hand back an entry already in the table. A
    // higher count afterwards is the sign of a new one.
    const std::int32_t used = qmod::material_table().used;
    qmod::Material* m = model_services().material(&description);
    if (std::vector<qmod::Material*>* made = made_colour_materials();
        made != nullptr && m != nullptr && qmod::material_table().used > used)
        made->push_back(m);
    return m;
}

qmod::Material* random_colour_material() {
    ModelServices& s = model_services();
    // Separate statements fix the order of the draws, which function arguments would leave open.
    // The first draw is green, the second red, the third blue: 32767, 16384, 100 give about 255
    // green, 127.5 red and 0.8 blue.
    const int r1 = s.random();
    const int r2 = s.random();
    const int r3 = s.random();
    return colour_material(static_cast<float>(r2) * kRandomColourScale, static_cast<float>(r1) * kRandomColourScale,
                           static_cast<float>(r3) * kRandomColourScale);
}

void colour_capture_begin(float x, float, float z, float radius) {
    // Reads stop at count, so setting it to zero is enough to drop the old entries.
    g_capture.count = 0;
    g_capture.centre[0] = x;
    g_capture.centre[1] = z;
    // The window is a square in x-z that reaches this far either side of the centre: radius 10
    // gives 14.
    g_capture.half = radius + 4.0f;
}

void colour_capture_offer(const float* point, const float* colour) {
    Capture& c = g_capture;
    if (std::fabs(point[0] - c.centre[0]) > c.half || std::fabs(point[2] - c.centre[1]) > c.half) return;
    if (c.count >= kCaptureRoom) return;
    // The first colour offered at an x-z position stays. Neighbouring pieces that share a vertex
    // store it once, whatever its height.
    for (std::int32_t i = 0; i < c.count; ++i) {
        if (c.entries[i][0] == point[0] && c.entries[i][2] == point[2]) return;
    }
    float* e = c.entries[c.count++];
    std::memcpy(e, point, 3 * sizeof(float));
    std::memcpy(e + 3, colour, 3 * sizeof(float));
}

int colour_capture_find(const float* point, float* colour) {
    const Capture& c = g_capture;
    if (c.count == 0) return 0;
    // Used when no entry lies within 0.5 in both x and z. The search takes the first match rather
    // than the nearest.
    const float* found = c.entries[0];
    for (std::int32_t i = 0; i < c.count; ++i) {
        if (std::fabs(c.entries[i][0] - point[0]) < 0.5f && std::fabs(c.entries[i][2] - point[2]) < 0.5f) {
            found = c.entries[i];
            break;
        }
    }
    std::memcpy(colour, found + 3, 3 * sizeof(float));
    return 1;
}

std::int32_t colour_capture_count() {
    return g_capture.count;
}

qmod::Model* group_make_node(qcls::Node* const* group, std::int32_t group_count, qcls::Node* parent,
                             qcls::Node** node) {
    qcls::Node* made = qcls::object3d_create();
    *node = made;
    if (made == nullptr) return nullptr;
    made->flags |= qcls::kTerrain;
    made->zone_id = 255;
    // The node keeps zone 255 unless a modifiable member of the group has another zone. Null
    // members are skipped.
    for (std::int32_t i = 0; i < group_count; ++i) {
        const qcls::Node* g = group[i];
        if (g != nullptr && (g->flags & qcls::kCanModify) != 0 && g->zone_id != 255) {
            made->zone_id = g->zone_id;
            break;
        }
    }
    qcls::node_set_clip_to(made, 1);
    qmod::Model* model = model_services().new_model();
    // The model is made before the node is attached, so on failure there is a lone node to delete
    // and the parent's children are unchanged.
    if (model == nullptr) {
        qcls::node_delete_plain(made);
        *node = nullptr;
        return nullptr;
    }
    qcls::node_add_child(parent, made);
    model_services().set_node_model(made, model);
    return model;
}

}  // namespace qgeo
