/*
 * Holds the current 16-bit pixel format, the drawing and effects surfaces and the alpha map as
 * shared module state, and packs colours for that format. set_pixel_format derives the shifts and
 * masks that pack_rgb16 reads, so it has to run before packing for a format other than the default
 * 5-6-5. set_surface16 points both surfaces and the polygon fill at the same pixels.
 */
#include "draxel/qvideo/surface16.h"

#include <algorithm>

#include "draxel/qvideo/raster.h"

#include "draxel/qutil/compat.h"

namespace qvid {

namespace {

constinit PixelFormat g_format;
constinit ChannelMasks g_masks;
constinit Surface16 g_surface;
constinit EffectSurface g_effects;
constinit AlphaMap g_alpha;
constinit std::uint32_t g_display_colour = 0;

}  // namespace

void set_pixel_format(std::int32_t red_bits, std::int32_t green_bits, std::int32_t blue_bits) {
    // Differs from the old game: widths outside 1 to 8 are clamped, so that no shift is negative.
    const std::int32_t r = std::clamp(red_bits, 1, 8);
    const std::int32_t g = std::clamp(green_bits, 1, 8);
    const std::int32_t b = std::clamp(blue_bits, 1, 8);
    PixelFormat& f = g_format;
    f.red_bits = r;
    f.green_bits = g;
    f.blue_bits = b;
    // These shifts take a channel from the top of its byte to its place in the pixel: 5-6-5 gives
    // 8 and 3, 5-5-5 gives 7 and 2. Narrow formats can go below zero, as 3-3-2 does with green at
    // -3, which pack_rgb16 turns into a right shift.
    f.red_shift = r + g + b - 8;
    f.green_shift = g + b - 8;
    f.blue_shift = 8 - b;
    f.red_mask = ((1u << r) - 1) << (8 - r);
    f.green_mask = ((1u << g) - 1) << (8 - g);
    f.blue_mask = ((1u << b) - 1) << (8 - b);
}

PixelFormat& pixel_format_record() {
    return g_format;
}

ChannelMasks& pixel_format() {
    return g_masks;
}

std::uint16_t pack_rgb16(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    const PixelFormat& f = g_format;
    const auto shift = [](std::uint32_t v, std::int32_t s) { return s >= 0 ? v << s : v >> -s; };
    const std::uint32_t r = shift((red & 0xff) & f.red_mask, f.red_shift);
    const std::uint32_t g = shift((green & 0xff) & f.green_mask, f.green_shift);
    // Blue needs no mask, as the right shift drops the low bits. In 5-6-5, (255, 128, 0) packs to
    // 0xF800 | 0x0400 | 0 = 0xFC00.
    const std::uint32_t b = (blue & 0xff) >> f.blue_shift;
    return static_cast<std::uint16_t>(r | g | b);
}

std::uint16_t pack_rgb16_float(const float* rgb) {
    std::uint32_t c[3];
    for (int k = 0; k < 3; ++k) {
        c[k] = static_cast<std::uint32_t>(compat::trunc_to_i64(static_cast<double>(rgb[k] + 0.5f)));
    }
    return pack_rgb16(c[0], c[1], c[2]);
}

Surface16& surface16() {
    return g_surface;
}

EffectSurface& effect_surface() {
    return g_effects;
}

std::int32_t set_surface16(std::uint16_t* pixels, std::int32_t width, std::int32_t height,
                           std::int32_t pitch) {
    g_surface.pixels = pixels;
    g_surface.width = width;
    g_surface.height = height;
    g_surface.pitch = pitch;
    g_effects.pixels = pixels;
    g_effects.width = width;
    g_effects.height = height;
    g_effects.pitch = pitch;
    g_effects.pitch_pixels = pitch / 2;
    const RasterRect whole{0, 0, width, height};
    // Passing 16 bits sets two bytes per pixel, the one size raster_fill accepts.
    raster_target(pixels, &whole, 16, pitch);
    return g_effects.pitch_pixels;
}

AlphaMap& alpha_map() {
    return g_alpha;
}

void alpha_clear(const std::uint16_t* pixel) {
    const AlphaMap& a = g_alpha;
    const Surface16& s = g_surface;
    // A map known to be all 0 has nothing to clear.
    if (a.coverage == nullptr || !a.marked || s.pixels == nullptr || pixel == nullptr) return;
    const auto from = reinterpret_cast<std::uintptr_t>(s.pixels);
    const auto at = reinterpret_cast<std::uintptr_t>(pixel);
    // Below the start, the unsigned subtraction that follows would wrap to a huge value.
    if (at < from) return;
    // Entries count along the pitch, not the width: with a pitch of 1280 bytes, row 2, column 3
    // lies 2566 bytes in and is entry 1283.
    const std::size_t index = (at - from) / 2;
    // Differs from the old game: a pixel beyond the map is not marked, nothing past it is written.
    if (index >= a.size) return;
    a.coverage[index] = 0;
}

std::uint32_t display_colour() {
    return g_display_colour;
}

void set_display_colour(std::uint32_t value) {
    g_display_colour = value;
}

}  // namespace qvid
