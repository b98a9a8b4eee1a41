#pragma once
// Movie frames and blurs on 16-bit pixels: a frame drawn into a screen by
// nearest pixel, framed on a screen wider than 4:3 (pillar-boxed whole, or its
// visible band widened to the full width); and the three blur passes over the
// current drawing surface.
//
// Main thread only (the blurs share the module's scratch pixels).

#include <cstdint>

namespace qvid {

// A 16-bit image as a movie frame is drawn: 16-bit pixels, or 8-bit indices
// into a palette of 16-bit entries when `indices` is set.
struct FrameImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pitch = 0;  // pixels (or indices) from one row to the next
    const std::uint16_t* pixels = nullptr;
    const std::uint8_t* indices = nullptr;
    const std::uint16_t* palette = nullptr;
};

// A screen of 16-bit pixels, `width` a row.
struct Screen16 {
    std::uint16_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Draws `image` into the rectangle left, top, right, bottom (right and bottom
// exclusive). A rectangle covering the whole of a screen wider than 4:3 frames
// it: rows band_top..band_bottom (both -1: no band) widened to the full width,
// or the whole frame pillar-boxed at 4:3, the rest of the screen cleared to 0.
// False when nothing was drawn.
bool draw_frame16(const FrameImage& image, const Screen16& screen, std::int32_t left, std::int32_t top,
                  std::int32_t right, std::int32_t bottom, std::int32_t band_top, std::int32_t band_bottom);

// A rectangle of the blurs: right and bottom as the edge ranges give them.
struct BlurRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// Each output pixel is (a + 2b + c) / 4 per channel, b the pixel and a, c its
// neighbours in the pass's direction, read as they were before the pass.
// Null: the whole current surface.
void blur_horizontal(const BlurRect* area);
void blur_vertical(const BlurRect* area);
void blur_both(const BlurRect* area);

}  // namespace qvid
