#pragma once
// Materials and texture cycles. Every polygon points at a material: a flat
// colour or a texture, an alpha, a soil kind and optionally a cycle of
// textures shown one after the other. Materials live in one paged table read
// from the world file and extended at run time; adding one that equals a
// material in use returns that one. Main thread only.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qimg {
struct TextureSlot;
}

namespace qmod {

struct Model;

enum : std::uint8_t {
    kMatTextured = 0x01,
    kMatAnimated = 0x02,
    kMatCycled = 0x04,
    kMatKept = 0x08,
    kMatReferenced = 0x10,
    kMatFree = 0x20,
    kMatSweepA = 0x40,
    kMatSweepB = 0x80,
};

inline constexpr std::int32_t kMaterialsPerPage = 1000;
inline constexpr std::size_t kMaterialFileBytes = 44;
inline constexpr std::size_t kCycleFileBytes = 28;
inline constexpr std::size_t kMaxSoilNames = 100;

struct TextureCycle {
    std::int32_t loop;
    std::int32_t stamp;
    float position;
    float speed;
    std::int32_t count;
    std::int32_t added;
    qimg::TextureSlot** textures;
};

// A table slot, and the description that find-or-add compares.
struct Material {
    std::uint8_t alpha;
    std::uint8_t flags;
    std::uint16_t rgb16;
    float rgb[3];
    qimg::TextureSlot* texture;
    std::int32_t texture_index;
    float floats[3];
    std::int32_t soil;
    TextureCycle* cycle;
    std::uint32_t cycle_marker;
    std::int16_t prev, next;
};

struct MaterialTable {
    MaterialTable() = default;
    MaterialTable(const MaterialTable&) = delete;
    MaterialTable& operator=(const MaterialTable&) = delete;
    MaterialTable& operator=(MaterialTable&&) = default;
    // Frees the pages and their cycles at program end.
    ~MaterialTable();
    std::vector<Material*> pages;
    std::int32_t total = 0;
    std::int32_t used = 0;
    std::int32_t free_head = -1;
    std::int32_t used_head = -1;
    Material* last_added = nullptr;
};

MaterialTable& material_table();
void material_defaults(Material* description);
Material* material_create(const Material* description);
Material* material_find_or_add(Material* description);
Material* material_by_index(std::int32_t index);
std::int32_t material_index_of(const Material* material);
Material* material_find_by_texture(const qimg::TextureSlot* texture);
int material_differs(Material* material, Material* description);
int material_is_animated(const Material* material);
int material_set_soil(Material* material, std::int32_t soil);
int material_cycle_create(Material* material, std::int32_t count);
int material_cycle_add_texture(Material* material, qimg::TextureSlot* texture);
void material_free(Material* material);
// Frees the materials of `candidates` that no model of the model table uses
// and that are neither kept nor free already; answers how many it freed.
std::int32_t materials_free_unused(const std::vector<Material*>& candidates);
// Puts the material's cycle back on its first texture (position 0, the
// material showing it); nothing without a cycle.
void material_cycle_rewind(Material* material);
// Restarts the texture cycles of the materials in use: `rewind` puts each
// cycle back on its first texture (position 0, the material showing it);
// `restamp` clears each cycle's frame stamp, so the next step of the frame
// advances it again.
void cycles_restart(bool rewind, bool restamp);
// Calls fn on every material in use that has a texture cycle.
void cycled_materials_each(void (*fn)(Material* material));
void materials_clear();
std::int32_t materials_sweep();
std::int32_t materials_sweep_step(std::int32_t n);
std::int32_t materials_read(std::FILE* stream);
// The materials on the used list (a damaged list walked as far as it holds).
std::int32_t materials_in_use();

std::vector<std::string>& soil_names();
std::int32_t soil_index(const char* name);
// Appends the names the list does not hold yet, as the soil-names entry does
// (up to 100 names in all).
void soil_names_add(const std::vector<std::string>& names);
// Adds the names of a reader entry: its value is a list whose first item is
// the list of names (an item that is not text adds an empty name). 0.
std::int32_t soil_names_read(const char* entry);

}  // namespace qmod

int SetCycleTextureLoop(qmod::Material* material, std::int32_t loop);
int SetCycleTextureSpeed(qmod::Material* material, float speed);
