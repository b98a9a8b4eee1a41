#pragma once
// World nodes (class 2): the root of a mission's scene. A world divides its
// ground into a grid of area cells so that drawing and queries visit only the
// cells near them, files each child in the cell that holds it (or among its
// own children when it fits none), keeps the lights and sounds that act in it
// and the world's fog.
//
// The first 188 bytes of the class data and the 72 bytes of a cell are the
// world file's records, so their offsets are a file format.

#include <cstddef>
#include <cstdint>

#include "draxel/qclass/node.h"
#include "draxel/qmath/matrix_stack.h"

namespace qmod {
struct LightData;
}  // namespace qmod

namespace qcls {

using qmod::LightData;
struct SoundData;

enum : std::uint32_t {
    kWorldFogState = 0x1,
    kWorldFogColour = 0x2,
    kWorldFogRange = 0x4,
    kWorldFogDensity = 0x8,
    kWorldCellsChanged = 0x10,
    kWorldFogAltitude = 0x20,
};

inline constexpr std::size_t kWorldFileBytes = 188;
inline constexpr std::size_t kCellFileBytes = 72;
inline constexpr std::int16_t kCellFull = 0x7FFF;

// One placement of a node in an area cell without a node of its own: the
// node drawn there under the matrix (three rotation rows, then the position),
// the squared distances and fade factor of the drawing, and the zone id.
struct PlacedInstance {
    Node* node;
    qmath::Matrix43 matrix;
    float near_squared;
    float far_squared;
    float fade;
    std::uint8_t zone_id;
};

struct Cell {
    std::int32_t flags;       // bit 0 in the changed list; bit 8 height range known
    std::int32_t visibility;  // -1: visible from everywhere
    float corner[2];
    float box_min[3];
    float box_max[3];
    float centre[3];
    float radius;
    std::int16_t zero;
    std::int16_t node_count;
    std::uint32_t stored_list;
    std::int32_t placed_count;  // 0 in files
    std::uint32_t reserved_68;
    // ---- Memory only.
    Node** nodes;
    // Borrowed: whoever fills the list keeps the records.
    PlacedInstance* placed;
};
static_assert(offsetof(Cell, box_min) == 16);
static_assert(offsetof(Cell, centre) == 40);
static_assert(offsetof(Cell, node_count) == 58);
static_assert(offsetof(Cell, placed_count) == 64);
static_assert(offsetof(Cell, nodes) >= kCellFileBytes);

struct WorldData {
    std::uint32_t change_flags;
    std::int32_t changed_count;
    std::int32_t changed_capacity;
    std::uint32_t reserved_12;
    std::int32_t fog_type;
    float fog_colour[3];
    float fog_range[2];
    float fog_altitude[2];  // top, bottom
    float fog_density;
    float origin[2];  // left x, top z
    float size[2];    // width, height
    float far_corner[2];
    std::int32_t max_dec_features;
    std::int32_t virtual_partition;
    std::int32_t wrap_period[2];
    std::int32_t wrap_restart[2];
    float cell_size[2];
    float half_cell[2];
    float inverse_cell[2];
    float radius_word;
    float tolerance[2];
    std::int32_t columns;
    std::int32_t rows;
    float held_144;
    float ones[3];
    std::int32_t light_count;
    std::uint8_t held_164[8];
    std::int32_t sound_count;
    std::uint8_t held_176[12];
    // ---- Memory only.
    Cell** changed;
    Cell** grid;  // rows of columns cells
    Node** lights;
    LightData** light_data;
    Node** sounds;
    SoundData** sound_data;
    std::int32_t grid_borrowed;
};
static_assert(offsetof(WorldData, fog_type) == 16);
static_assert(offsetof(WorldData, fog_density) == 48);
static_assert(offsetof(WorldData, origin) == 52);
static_assert(offsetof(WorldData, max_dec_features) == 76);
static_assert(offsetof(WorldData, cell_size) == 100);
static_assert(offsetof(WorldData, radius_word) == 124);
static_assert(offsetof(WorldData, columns) == 136);
static_assert(offsetof(WorldData, ones) == 148);
static_assert(offsetof(WorldData, light_count) == 160);
static_assert(offsetof(WorldData, sound_count) == 172);
static_assert(offsetof(WorldData, changed) >= kWorldFileBytes);

WorldData* world_data(Node* node);
Cell* world_cell(WorldData* w, std::int32_t column, std::int32_t row);

Node* world_create();
int world_set_origin(Node* world, float x, float z);
int world_set_extents(Node* world, float width, float height);
int world_set_partition(Node* world, float w, float h);
int world_release_grid(Node* world);
int world_add_child(Node* world, Node* node);
int world_remove_child(Node* world, Node* node);
int world_file_node(Node* world, Node* node, std::int32_t column, std::int32_t row);
// box: min x, max x, min z, max z.
void world_cell_of_box(Node* world, std::int32_t* column, const float* box, std::int32_t* row);
int world_cell_wrap(Node* world, std::int32_t column, std::int32_t row, std::int32_t* out_column,
                    std::int32_t* out_row, std::int32_t* inside);
int world_cell_of_point(Node* world, std::int32_t* raw_column, float x, float z, std::int32_t* raw_row,
                        std::int32_t* column, std::int32_t* row, std::int32_t* inside);
int world_cell_clamped(Node* world, std::int32_t* column, float x, float z, std::int32_t* row);
int world_refresh_cell(Node* world, std::int32_t column, std::int32_t row);
int world_cell_bounds(WorldData* w, Cell* cell);
int world_add_light(Node* world, Node* light);
int world_remove_light(Node* world, Node* light);
int world_add_sound(Node* world, Node* sound);
int world_remove_sound(Node* world, Node* sound);
int world_set_fog_state(Node* world, std::int32_t state);
void world_set_fog_color(Node* world, float r, float g, float b);
void world_get_fog_color(Node* world, float* r, float* g, float* b);
void world_set_fog_range(Node* world, float near_range, float far_range);
void world_get_fog_range(Node* world, float* near_range, float* far_range);
void world_set_fog_altitude(Node* world, float bottom, float top);
void world_get_fog_altitude(Node* world, float* bottom, float* top);
int world_set_fog_density(Node* world, float density);
int world_update(Node* world);
int world_delete(Node* world);
// The first steps of deleting a world with everything attached: every light
// and sound of its lists taken out (so that they may be deleted), and every
// node filed in its cells unfiled. 0, or the first failing removal's result.
int world_release_members(Node* world);
int world_unfile_cells(Node* world);
void node_height_range(Node* node, float* min_y, float* max_y);
void box_sphere(const float* min, const float* max, float* centre, float* radius);

// Class-table rows.
void release_world_data(Node* node);
void world_refile(Node* world, Node* node, const float* box);

}  // namespace qcls
