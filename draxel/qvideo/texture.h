#pragma once
// Images of the image library become textures of the 3D output: checked
// against the output's limits, widened to 32-bit texels and wrapped in a
// record that the draw operations take. An image that fails a check is drawn
// with the default texture (untextured, with the polygon's own colours).

#include <cstdint>

namespace qimg {
struct Image;
}

namespace qvid {

struct TextureRecord {
    std::int32_t texture = -1;    // the output's id; -1 draws untextured
    std::int32_t blend_kind = 1;  // 1 opaque, 4 alpha plane, 5 black is transparent
    std::int32_t address_u = 1;   // 1 wrap, 3 clamp
    std::int32_t address_v = 1;
};

struct DeviceCaps {
    std::int32_t hardware = 1;  // always set
    std::int32_t max_width = 4096;
    std::int32_t max_height = 4096;
    std::int32_t four_bit_alpha = 1;
};
DeviceCaps& device_caps();

// The record handed out in place of a texture that cannot be made; never
// released. It starts as a module-owned {-1, 1, 1, 1}.
TextureRecord*& default_texture();

// A new texture of the image (the name serves only in messages). The caller
// owns the record until texture_release; a refused image yields the default.
TextureRecord* texture_get(const char* name, const qimg::Image* image, bool alpha, bool clamp_u, bool clamp_v);
// New texels for an existing texture, from the image.
void texture_update(TextureRecord* record, const qimg::Image* image);
// Releases the output texture and frees the record (never the default's).
void texture_release(TextureRecord* record);

// Width x height texels of R, G, B, A bytes into `texels`.
void image_to_rgba(const qimg::Image* image, bool alpha, std::uint8_t* texels);

// A field of `bits` bits widened to 8 by repeating its bits from the top.
std::uint8_t widen_field(std::uint32_t value, std::int32_t bits);

// Puts texture_get, texture_update and texture_release into the image
// library's video and hook slots.
void install_texture_hooks();

}  // namespace qvid
