#pragma once
// Models and the model pool. A model is the geometry a node draws: points,
// normals, optional morph deltas, model lights and polygons, each polygon with
// its vertex indices, optional normal indices, texture coordinates, vertex
// colours and material. Models live in one pool with a free list, filled from
// the world file and shared by nodes through a use count.
//
// Also the file check that every reader of the world file runs before it
// allocates memory for a size taken from the file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace qimg {
struct TextureSlot;
}

namespace qmod {

struct Material;

enum : std::int32_t { kModelDefault = 0, kModelFacade = 1, kModelPoints = 2 };
enum : std::int32_t { kFacadeCylindricalY = 0 };
enum : std::uint32_t { kModelLighting = 0x1, kModelFog = 0x2 };
enum : std::uint32_t { kPolyCountMask = 0xFF, kPolyNormals = 0x200 };

inline constexpr std::size_t kModelFileBytes = 96;
inline constexpr std::size_t kPolygonFileBytes = 36;
inline constexpr std::size_t kModelLightFileBytes = 76;
inline constexpr std::int32_t kDefaultModelPool = 1750;
// The drawing's point and normal arrays hold this many.
inline constexpr std::int32_t kMaxModelPoints = 1024;
// Free slots a pool read from a file keeps beyond the file's, for models made
// at run time (craters, decals).
inline constexpr std::int32_t kRunTimeModelRoom = 1750;

struct Polygon {
    std::uint32_t flags;  // bits 0-7 vertex count
    std::int32_t priority;
    std::uint32_t* vertex_indices;
    std::uint32_t* normal_indices;
    float* texcoords;
    float* colours;
    std::uint32_t* work;
    Material* material;
    std::uint32_t zone;
    std::uint32_t extra;
};

struct ModelLight {
    std::int32_t kind;
    std::int32_t blink;
    float period;
    std::int32_t point_count;
    float timer;
    std::uint16_t index;
    std::uint16_t alternate_colour;
    std::int16_t bias;
    std::uint8_t held_26[2];
    float colour[3];
    std::uint8_t held_40[8];
    float fade[3];
    std::int32_t flare;
    std::uint8_t flare_data[12];
    // ---- Memory only.
    std::uint16_t packed;
    float* points;
};
static_assert(offsetof(ModelLight, packed) == kModelLightFileBytes);

struct Model {
    std::int32_t model_type;
    std::int32_t facade_mode;
    std::uint32_t flags;
    std::int32_t parent_count;  // use count: nodes that use the model
    std::int32_t polygon_count;
    std::int32_t vertex_count;
    std::int32_t normal_count;
    std::int32_t morph_count;
    std::int32_t light_count;
    float morph_factor;
    float scroll[2];
    std::int32_t scroll_stamp;
    std::uint32_t stored[5];
    float bbox_mid[3];
    float bbox_diag;
    std::uint32_t last_hit;  // the polygon the intersection tests hit last (0 in files)
    std::int32_t free_link;
    // ---- Memory only: the lists, owned by the model.
    Polygon* polygons;
    float* points;
    float* normals;
    ModelLight* lights;
    float* morphs;
    // The polygons' lists of a model read from a file, in one block (malloc'd)
    // that goes with the model: a world has thousands of models of hundreds
    // of polygons, each with up to five lists. Lists made later, by builders
    // and strips, are allocated alone; null when there is no block.
    void* list_block;
    std::size_t list_block_bytes;
};
static_assert(offsetof(Model, polygon_count) == 16);
static_assert(offsetof(Model, morph_factor) == 36);
static_assert(offsetof(Model, bbox_mid) == 72);
static_assert(offsetof(Model, free_link) == 92);
static_assert(offsetof(Model, polygons) >= kModelFileBytes);

struct ModelPool {
    // Frees the models' lists at program end.
    ~ModelPool();
    std::vector<Model> slots;
    std::int32_t used = 0;
    std::int32_t free_head = -1;
};

struct FileCheck {
    std::FILE* stream = nullptr;
    long length = 0;
    std::uint64_t overrun = 0;
    bool failed = false;
};

ModelPool& model_table();
Model* model_by_index(std::int32_t index);
std::int32_t model_index_of(const Model* model);
std::uint32_t model_field(const Model* model, std::size_t offset);
Model* model_alloc();
// 0 freed; 1 refused while the use count is not 0; 5 for no model. A model
// outside the pool (a caller's own record) is left to its owner.
int model_free(Model* model);
void models_reset();
void models_release_unreferenced(bool models, bool materials);
std::int32_t models_release_count();
int model_is_animated(const Model* model);
// A new model from the pool with its own copies of the source's lists; with
// copy_materials each qualifying source material (every one, or with
// only_animated the animated ones) is replaced by one new material.
Model* model_copy(const Model* source, bool copy_materials, bool only_animated);
// Texture cycles of the material of a model's first polygon.
int model_cycle_create(Model* model, std::int32_t count);
int model_cycle_loop(Model* model, std::int32_t loop);
int model_cycle_speed(Model* model, float speed);
int model_cycle_add_texture(Model* model, qimg::TextureSlot* texture);
void model_cycle_reset(Model* model);
void model_cycle_set_frame(Model* model, std::int32_t n);
// The box (min x, y, z, max x, y, z) and the bounding sphere from the model's
// own lists.
void model_bounds(Model* model, float* box);
void model_bounds(Model* model, const float* points, const ModelLight* lights, const float* morphs,
                  float* box);
std::int32_t models_read(std::FILE* stream);
// The pool's slots that are not on its free list.
std::int32_t models_in_use();
int model_read(std::FILE* stream, Model* model);
// Frees the polygon's lists that are not in the model's list block and nulls
// all five: every place that drops or replaces a polygon of a model frees
// its lists through this.
void polygon_free_lists(const Model& model, Polygon& polygon);

// The shared check record of the world file's readers.
FileCheck& model_file_check_record();
void model_file_check_start(FileCheck* check, std::FILE* stream);
bool model_file_check(FileCheck* check, std::FILE* stream, std::uint64_t size, const char* what);
// For a size the check has passed: true when the stream still holds that many
// bytes from where it stands. Else the stream is put at its end, where reading
// them would have left it, so that the reader takes it as a read cut short
// without first setting aside room for bytes the file cannot give.
bool model_file_holds(FileCheck* check, std::FILE* stream, std::uint64_t size);

}  // namespace qmod
