#pragma once
// The decal client: craters and quicksand patches pressed into the ground at
// weapon impacts. Settings come from "declient.qrd"; each mark is built as
// polygon patches in the world's area grid through the geometry seams below,
// and every mark made is kept so that a network game can replay them. Main
// thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qdec {

inline constexpr std::uint32_t kCraterFlags = 0x100C;
inline constexpr std::uint32_t kQuicksandFlags = 0x1008;
inline constexpr std::uint32_t kTexturedFlags = 0x1008;  // bits 3 and 12

inline constexpr std::int32_t kMarkCrater = 1;
inline constexpr std::int32_t kMarkQuicksand = 3;
inline constexpr std::size_t kCraterDataSize = 40;
inline constexpr std::size_t kQuicksandDataSize = 44;

// The most rim points a mark may have (from "declient.qrd", a weapon or a peer).
inline constexpr std::int32_t kMaxRimPoints = 64;

// One mark in the making; the same layout for craters and quicksand.
struct MarkRecord {
    std::uint32_t flags = kCraterFlags;
    std::int32_t points = 7;
    void* material = nullptr;         // the surface hit; for quicksand an override of the sand's
    void* second_material = nullptr;  // quicksand only
    float slope = 0;
    float depth = 4;
    float radius = 20;
    float centre[3] = {0, 0, 0};
    void* owner = nullptr;
};

// The table's defaults of a quicksand patch.
inline MarkRecord quicksand_defaults() {
    MarkRecord r;
    r.flags = kQuicksandFlags;
    r.slope = 40.0f;
    return r;
}

struct Point {
    float x = 0, y = 0, z = 0;
};

// One cell of the world's area grid: x runs from x0 to x0 + width, z from z0
// down to z0 - depth.
struct Cell {
    void* handle = nullptr;
    float x0 = 0;
    float z0 = 0;
    float width = 0;
    float depth = 0;
    std::int32_t features = 0;
    std::int32_t max_features = 0;
};

struct PatchVertex {
    float position[3] = {0, 0, 0};
    float uv[2] = {0, 0};
    float colour[3] = {0.8f, 0.8f, 0.8f};
};

// What the polygon generator is given for one patch node.
struct Patch {
    std::vector<PatchVertex> vertices;
    std::vector<std::int32_t> triangles;  // three indices each
    void* material = nullptr;             // none: untextured
    bool coloured = true;
};

// The geometry module's and the renderer's parts the client uses. Every entry
// may be empty: the step is skipped with a neutral answer (no cell, no clip
// result, no node), which makes a build fail.
struct Geometry {
    // The cell of the world's area grid that holds the point.
    bool (*cell_at)(void* world, float x, float z, Cell* out) = nullptr;
    // Clips the rim to the area partition around the centre; the clipped
    // outline replaces the rim. False: no result.
    bool (*clip_patch)(void* world, const float centre[3], float radius, std::vector<Point>* rim) = nullptr;
    // A new patch node in the cell from the generator's triangles; null on failure.
    void* (*make_patch)(void* world, const Cell& cell, const Patch& patch) = nullptr;
    // Takes a patch node made by a build that then failed out of the world again.
    void (*delete_patch)(void* world, void* node) = nullptr;
    // Commits the generator's output to the world.
    void (*commit)(void* world) = nullptr;
    // Sets the model tolerance, answering the one before.
    float (*set_tolerance)(float tolerance) = nullptr;
    // The ground's lighting at a point; false where none is found.
    bool (*ground_colour)(const float point[3], float rgb[3]) = nullptr;
    // The material of a texture name (added by name when not loaded; *added
    // then true); the material of several textures cycling at a speed.
    void* (*texture_material)(const char* name, bool* added) = nullptr;
    void* (*cycle_material)(const char* const* names, std::int32_t count, float speed) = nullptr;
    void (*set_material_mode)(void* material, std::int32_t mode) = nullptr;
    std::int32_t (*material_index)(void* material) = nullptr;
    void (*refresh_textures)() = nullptr;
    // An effect animation by name.
    void* (*find_animation)(const char* name) = nullptr;
    // The seed for the game's random generator at each init; empty: the
    // generator is not reseeded.
    std::uint32_t (*seed_source)() = nullptr;
};
Geometry& geometry();

// The decal hooks: each filter answers 0 to refuse the mark.
struct Filters {
    std::int32_t (*crater)(MarkRecord* record) = nullptr;
    std::int32_t (*quicksand)(MarkRecord* record) = nullptr;
};
Filters& filters();
using CraterAnimationHook = void (*)(void* animation, const float point[3]);
CraterAnimationHook& crater_animation_hook();

struct TextureEntry {
    void* terrain = nullptr;
    void* material = nullptr;
    void* animation = nullptr;
};

struct Feature {
    void* node = nullptr;
    void* cell = nullptr;
    std::int32_t kind = 0;
    float rect[4] = {0, 0, 0, 0};  // min x, min z, max x, max z
};

struct Mark {
    std::int32_t kind = 0;
    std::vector<std::uint8_t> data;
};

struct Client {
    void* world = nullptr;
    MarkRecord crater;
    MarkRecord quicksand = quicksand_defaults();
    std::vector<TextureEntry> textures;
    bool quicksand_on = false;
    std::int32_t sand_texture_count = 0;
    float sand_speed = 0;
    void* sand_material = nullptr;
    void* pit_material = nullptr;
    std::vector<Mark> marks;
    std::vector<Feature> features;
    std::vector<void*> nodes;
};
Client& client();

std::int32_t init(void* world);
void crater_begin(MarkRecord* record);
std::int32_t crater_build(MarkRecord* record);
void quicksand_begin(MarkRecord* record);
std::int32_t quicksand_build(MarkRecord* record);

using MarkVisitor = void (*)(const void* data, std::size_t size, void* user);
void marks_each(MarkVisitor crater, MarkVisitor quicksand, void* user = nullptr);
// The centre and radius of a kept crater's bytes; false for bytes that are
// no crater's.
bool crater_mark_place(const void* data, std::size_t size, float centre[3], float* radius);
// Appends a mark made elsewhere: kind 1 with 40 bytes, kind 3 with 44; other
// kinds are ignored. False when the mark is refused.
bool mark_add(std::int32_t kind, const void* data, std::size_t size);
void reset();
std::int32_t material_index(void* material);
void* world_node();

}  // namespace qdec
