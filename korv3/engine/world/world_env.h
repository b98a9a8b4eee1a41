#pragma once
// The engine's world/ folder: the world environment, the weather and the node owner
// marks that the entities stand in. It includes no other engine folder.
//
// The mission world's environment read from its reader block: fog and
// underwater fog, the jet ceiling, the global wind, the sun, the ambient
// temperature, the weather and the sunlight's fluctuation, applied to the
// world node and handed to the game through the world environment table.
// Also the soil-to-terrain-kind registration.
//
// Main thread only.

#include <cstdint>

#include "draxel/qmodel/environment.h"

namespace qrdr {
struct Node;
}

namespace korv3 {

// Reads `block` of the reader entry `path` (or the multiplayer parameters,
// as the table's slots 0 and 1 choose) and applies it; always true. With
// `block_found`, it tells whether the entry held the block.
bool world_env_read(qmod::Environment* env, const char* path, const char* block, bool* block_found = nullptr);
// The same over an entry already read (none: as a failed read); the entry
// stays the caller's. `path` names it in the report of a failed read.
// Whether the entry held the block.
bool world_env_apply(qmod::Environment* env, const qrdr::Node* entry, const char* path, const char* block);

inline constexpr std::int32_t kTerrainKindSlots = 64;
std::int32_t* terrain_kinds();
void terrain_kinds_register();

}  // namespace korv3
