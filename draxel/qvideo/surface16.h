#pragma once
// The video module's 16-bit pixel format and its two current surfaces: the
// drawing surface, into which pictures, lines and texts are drawn, and the
// effects surface, which the ripple distorts. Every 2D routine reaches its
// target through them; both are empty (null pixels) until a caller sets them,
// and every routine that draws checks for that first. With them: the alpha map
// that goes with the drawing surface.
//
// Main thread only.

#include <cstddef>
#include <cstdint>

namespace qvid {

// The widths of the three channels and what packing derives from them.
struct PixelFormat {
    std::int32_t red_bits = 5;
    std::int32_t green_bits = 6;
    std::int32_t blue_bits = 5;
    std::int32_t red_shift = 8;     // red + green + blue - 8
    std::int32_t green_shift = 3;   // green + blue - 8
    std::int32_t blue_shift = 3;    // right shift: 8 - blue
    std::uint32_t red_mask = 0xF8;  // the top bits of a byte that survive
    std::uint32_t green_mask = 0xFC;
    std::uint32_t blue_mask = 0xF8;
};

// The bits of each channel within a 16-bit pixel.
struct ChannelMasks {
    std::int32_t red = 0xF800;
    std::int32_t green = 0x07E0;
    std::int32_t blue = 0x001F;
};

// The drawing surface.
struct Surface16 {
    std::uint16_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pitch = 0;       // bytes from one row to the next
    std::int32_t green_bits = 6;  // 6: 5-6-5, anything else 5-5-5 for blending
};

// The effects surface.
struct EffectSurface {
    std::uint16_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pitch = 0;         // bytes
    std::int32_t pitch_pixels = 0;  // pitch / 2
};

// The coverage left by the last translucent draw of each pixel of the drawing
// surface (0 none, 255 full), with a copy of the pixel written then, and the
// key of pixels that may be overwritten freely. The screen lock fills it in
// and its unlock empties it; null coverage turns alpha tracking off.
struct AlphaMap {
    std::uint8_t* coverage = nullptr;
    std::uint16_t* written = nullptr;
    std::int16_t key = 0;
    std::size_t size = 0;  // entries of `coverage` (pitch in pixels x height)
    // Whether an entry of `coverage` may be other than 0. Whoever hands out a
    // map known to be all 0 (the screen lock) clears it; a translucent draw,
    // the only one that sets an entry, sets it again. While it is clear,
    // clearing entries is left out: they are 0 already.
    bool marked = true;
};

// Stores the widths and derives the shifts and masks; the channel masks are
// left as they are.
void set_pixel_format(std::int32_t red_bits, std::int32_t green_bits, std::int32_t blue_bits);
PixelFormat& pixel_format_record();
ChannelMasks& pixel_format();

// Packs 8-bit red, green and blue (only their low bytes count) into a pixel of
// the current format.
std::uint16_t pack_rgb16(std::uint32_t red, std::uint32_t green, std::uint32_t blue);
// Packs a colour of three floats 0..255, each rounded as truncate(c + 0.5).
std::uint16_t pack_rgb16_float(const float* rgb);

// The 2D display's clear colour word, set from a display node.
std::uint32_t display_colour();
void set_display_colour(std::uint32_t value);

Surface16& surface16();
EffectSurface& effect_surface();

// Makes the pixels the current surface, for drawing and for effects alike, as
// the screen lock does, and points the polygon fill at them (clipped to the
// whole surface); returns the pitch in pixels (bytes / 2, rounded towards zero).
std::int32_t set_surface16(std::uint16_t* pixels, std::int32_t width, std::int32_t height,
                           std::int32_t pitch);

AlphaMap& alpha_map();
// Clears the coverage of the drawing-surface pixel at that address when the
// alpha map is on; an address outside the map changes nothing.
void alpha_clear(const std::uint16_t* pixel);

}  // namespace qvid
