#pragma once
// The world file reader: a mission's world (textures, materials, models and
// the whole node tree) from one binary file with a 36-byte header of its own,
// whose sections are found through offsets in the header. It shares the
// `.qbd` extension with the game data's archive container but is not one.
// All numbers are little-endian; stored addresses are read and ignored, and
// pointers are rebuilt from the node indices that follow them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "draxel/qclass/node.h"

namespace qcls {

inline constexpr std::uint32_t kQbdMagic = 0x02971222;
inline constexpr std::uint32_t kQbdVersion = 27;
inline constexpr std::size_t kQbdHeaderBytes = 36;
inline constexpr std::size_t kQbdNameSize = 48;

struct QbdHeader {
    std::uint32_t magic;
    std::uint32_t version;
    std::int32_t texture_count;
    std::uint32_t texture_offset;
    std::uint32_t material_offset;
    std::uint32_t model_offset;
    std::int32_t node_array_size;
    std::int32_t node_last_free;
    std::uint32_t node_offset;
};
static_assert(sizeof(QbdHeader) == kQbdHeaderBytes);

int qbd_read(const char* name);
std::FILE* qbd_open(const char* name, QbdHeader* header);
std::int32_t qbd_read_nodes(std::int32_t count, std::FILE* stream);
int qbd_read_node_list(Node** out, std::int32_t count, std::FILE* stream);
char* qbd_current_name();

using QbdOpenFilter = std::FILE* (*)(const char* name, std::FILE* stream);
void set_qbd_open_filter(QbdOpenFilter filter);
QbdOpenFilter qbd_open_filter();

// The mod layer's replacement of a world: 1 with the converted bytes and the
// mod's name, 0 when no mod replaces it, -1 with a message when a mod's
// replacement cannot be converted. The start-up fills it with the mods' JSON
// world lookup; empty, it answers 0.
using DraxelFromMod = int (*)(const char* name, std::string* bytes, std::string* mod_name,
                              std::string* message);
void set_draxel_from_mod(DraxelFromMod hook);
int draxel_from_mod(const char* name, std::string* bytes, std::string* mod_name, std::string* message);

}  // namespace qcls

int gClsReadNode(qcls::Node* node, std::FILE* stream);
