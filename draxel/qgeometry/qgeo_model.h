#pragma once
// Run-time polygons for the effects that reshape the ground: polygons added
// to a model from vertex lists, pieces of a terrain polygon that take its
// texture coordinates, colours and normals by interpolation, copies, flat
// colour materials, the capture of the terrain's colours around an effect,
// and the terrain node that carries a new model. The model module and the
// scene are reached through one table of services that the game can change.
//
// Main thread only, except the table's first set-up.

#include <cstdarg>
#include <cstdint>
#include <vector>

namespace qmod {
struct Material;
struct Model;
struct PolygonDesc;
struct Polygon;
}  // namespace qmod
namespace qcls {
struct Node;
}

namespace qgeo {

struct ModelServices {
    int (*add_polygon)(qmod::Model* model, std::int32_t n, float* points, const float* normals,
                       const float* texcoords, std::int32_t morph, const float* morph_targets,
                       const float* texcoords2, qmod::Material* material, std::int32_t priority,
                       std::int32_t show_backface, std::uint32_t zone, const float* colours) = nullptr;
    qmod::Material* (*material)(qmod::Material* description) = nullptr;
    int (*random)() = nullptr;
    qmod::Model* (*node_model)(qcls::Node* node) = nullptr;
    int (*set_node_model)(qcls::Node* node, qmod::Model* model) = nullptr;
    int (*free_model)(qmod::Model* model) = nullptr;
    void (*free_region)(void* region) = nullptr;
    qmod::Model* (*new_model)() = nullptr;
    // The node whose children the patch clipper considers besides a cell's.
    qcls::Node* (*patch_root)() = nullptr;
};

// Filled with the defaults on first use (safe under concurrent first use).
ModelServices& model_services();
// Puts every slot back to its default (tests).
void model_services_reset();

int add_polygon_service(qmod::Model* model, std::int32_t n, float* points, const float* normals,
                        const float* texcoords, std::int32_t morph, const float* morph_targets,
                        const float* texcoords2, qmod::Material* material, std::int32_t priority,
                        std::int32_t show_backface, std::uint32_t zone, const float* colours);
qmod::Model* node_model(qcls::Node* node);
void region_free_service(void* region);

// Slot 0's result (0, 1 or 2), or -1 when n < 3.
int polygon_generate(qmod::Model* model, std::int32_t n, float* points, qmod::Material* material,
                     const float* texcoords, const float* normals, const float* colours);
int add_child_polygon(qmod::Model* model, std::int32_t n, float* points, const qmod::Model* parent_model,
                      const qmod::Polygon* parent_polygon);
int copy_polygon(qmod::Model* model, const qmod::Model* parent_model, const qmod::Polygon* parent_polygon);

// The gradient over x-z of values a[0..2] at p0, p1, p2 (x, y, z each).
void attribute_gradient(const float* p0, const float* p1, const float* p2, float a0, float a1, float a2,
                        float* gx, float* gz);

qmod::Material* random_colour_material();
qmod::Material* colour_material(float red, float green, float blue);
// While set, every colour material that `colour_material` makes (rather than
// finds) is appended to the list: a patch keeps those its pieces were given,
// to release them when it is freed unapplied.
std::vector<qmod::Material*>*& made_colour_materials();

// At most this many colours are captured.
inline constexpr std::int32_t kCaptureRoom = 63;
void colour_capture_begin(float x, float y, float z, float radius);
// Offers a vertex and its colour to the capture.
void colour_capture_offer(const float* point, const float* colour);
// 1 with a colour, 0 when nothing was captured.
int colour_capture_find(const float* point, float* colour);
std::int32_t colour_capture_count();

// The new terrain node's model, or none (the node deleted, `node` none).
qmod::Model* group_make_node(qcls::Node* const* group, std::int32_t group_count, qcls::Node* parent,
                             qcls::Node** node);

// Formats into 256 bytes and reports under the geometry model source.
void report(std::uint32_t kind, std::int32_t line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

}  // namespace qgeo
