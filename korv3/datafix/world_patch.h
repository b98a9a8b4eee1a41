#pragma once
// The repair of the 1.0 world archive "qbd/c3/draxel.qbd": when the user's copy
// is still 1.0 the world loader is handed a repaired copy in a temporary file;
// the user's file is never changed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace korv3 {

struct WorldPolygonIndex {
    std::size_t header = 0;      // offset of the 36-byte polygon header
    std::size_t data_start = 0;  // the polygon's data
    std::size_t data_end = 0;
};

struct WorldModelIndex {
    std::size_t record = 0;      // offset of the 96-byte model record
    std::size_t data_start = 0;  // the model's data
    std::size_t data_end = 0;
    std::vector<WorldPolygonIndex> polygons;
};

struct WorldNodeIndex {
    std::size_t record = 0;  // offset of the 212-byte node record
    std::size_t extra_start = 0;
    std::size_t extra_end = 0;
};

// The structure walk's result.
struct WorldFileIndex {
    std::int32_t material_offset = 0;  // M
    std::int32_t model_offset = 0;     // D
    std::int32_t node_offset = 0;      // N
    std::vector<bool> textured;        // per material record
    std::vector<WorldModelIndex> models;
    std::vector<WorldNodeIndex> nodes;
};

// One model row of the repair. Hexadecimal texts use lower-case digits.
struct WorldModelRow {
    std::int32_t model;
    const char* record_hex;  // the new first 92 bytes of the model record
    const char* data_hex;    // new data before the polygon headers; null keeps the old
    const char* polygons;    // "@n" keeps old polygon n, "*hex" adds a polygon (header + data)
};

// One node value row of the repair.
struct WorldNodeValue {
    std::int32_t node;
    std::int32_t where;  // 0 the node record, 1 its extra data
    std::int32_t offset;
    std::uint32_t value;
};

// The repair's data, which is the 1.2 world archive's. The built-in table is
// empty until the build supplies it (the repair then logs that it is missing
// and does nothing); tests install invented rows.
struct WorldRepair {
    const char* material_hex = nullptr;  // the new 44-byte material record
    const WorldModelRow* models = nullptr;
    int model_count = 0;
    const WorldNodeValue* values = nullptr;
    int value_count = 0;
};

const WorldRepair& world_repair();
// Installs a repair table (its rows must outlive its use); a default-constructed
// record restores the built-in one.
void set_world_repair(const WorldRepair& repair);

// The structure walk; false when the bytes do not walk.
bool index_world_file(const std::vector<std::uint8_t>& bytes, WorldFileIndex* index);

// Applies the repair in memory, all or nothing; on true the bytes are the
// repaired file.
bool patch_world_1_0(std::vector<std::uint8_t>& bytes);

// The world-archive open hook: returns the file to read from, at its start:
// the given one, or a temporary file with the repaired bytes (the given file is
// then closed). The caller owns the result.
std::FILE* patch_on_open(const char* game_path, std::FILE* file);

}  // namespace korv3
