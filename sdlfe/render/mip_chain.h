#pragma once
// Levels below level 0 of a texture, built on the CPU from RGBA pixels, and
// where each level sits in the staging memory on its way to the GPU. Pure
// functions: nothing here touches the GPU.

#include <cstdint>
#include <vector>

namespace sdlfe {

// One level of a mip chain: width x height RGBA pixels (straight alpha), rows
// top to bottom with no gap between them.
struct MipLevel {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// The number of levels of a full chain for a texture of that size, level 0
// included: floor(log2(max(width, height))) + 1, and 1 when both are below 2.
std::uint32_t mip_level_count(std::uint32_t width, std::uint32_t height);

// Levels 1, 2, ... down to 1 x 1 (level 0 is the caller's pixels and is not
// part of the result). Each level is an alpha-weighted box filter of the one
// above, so clear texels lend no colour. Textures that are cut-outs (every
// alpha 0 or 255) or nearly so keep the same share of solid texels at every
// level instead of fading out. Empty when the pixels are null, a size is 0, or
// the size could not describe pixels in memory.
std::vector<MipLevel> build_mip_chain(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels);

// Where one level goes in the staging memory.
struct LevelPlace {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t pitch = 0;   // bytes from one row to the next
    std::uint64_t offset = 0;  // from the start of the texture's block
    std::uint64_t block = 0;   // bytes the level takes, padding included
};

struct LevelLayout {
    std::vector<LevelPlace> levels;
    std::uint64_t total = 0;  // the sum of the level blocks
    // What the copy names for every level: the row length in pixels and the
    // rows per layer; both 0 when the rows are packed.
    bool padded = false;
};

// The layout of `levels` levels (halving the size at each, at least 1) of a
// texture. With `d3d12`, Direct3D 12's copy rules: each row pitch a multiple of
// 256 bytes and each level starting at a multiple of 512; otherwise rows and
// levels are packed with no gaps.
LevelLayout level_layout(std::uint32_t width, std::uint32_t height, std::uint32_t levels, bool d3d12);

}  // namespace sdlfe
