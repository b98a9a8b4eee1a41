/*
 * Packs a Picture's 0xAARRGGBB words into RGBA bytes and has stb_image_write encode them as a PNG
 * in memory; solid makes one-colour pictures to start from.
 */
#pragma once
// PNG files made at test time from ARGB pixels.

#include <stb_image_write.h>

#include <string>

#include "sdlfe/launcher_ui/picture.h"

namespace kv3test {

inline std::string png_bytes(const sdlfe::Picture& p) {
    std::string rgba(p.pixels.size() * 4, '\0');
    for (std::size_t i = 0; i < p.pixels.size(); ++i) {
        const std::uint32_t px = p.pixels[i];
        rgba[i * 4 + 0] = static_cast<char>((px >> 16) & 0xFF);
        rgba[i * 4 + 1] = static_cast<char>((px >> 8) & 0xFF);
        rgba[i * 4 + 2] = static_cast<char>(px & 0xFF);
        rgba[i * 4 + 3] = static_cast<char>(px >> 24);
    }
    std::string out;
    // The callback may run several times for one picture, so it appends each piece. The stride of
    // width * 4 bytes means rows without padding.
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size);
        },
        &out, p.width, p.height, 4, rgba.data(), p.width * 4);
    return out;
}

inline sdlfe::Picture solid(int w, int h, std::uint32_t argb) {
    return sdlfe::Picture{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, argb)};
}

}  // namespace kv3test
