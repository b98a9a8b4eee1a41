#pragma once
// Drawing into the current 16-bit surfaces: the picture copy with colour keys
// and per-pixel alpha, the translucent pixel write behind it, a line, and the
// sine-wave ripple that distorts a ring of the effects surface. Pixels outside
// a surface are never written.
//
// Main thread only.

#include <cstdint>
#include <vector>

namespace qimg {
struct Image;
}

namespace qvid {

// A rectangle: left, top, right, bottom.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// While on, blit_image and draw_line answer as they would but write no
// pixel and mark none in the alpha map: nobody will see what they draw.
void set_pixels_unseen(bool on);
bool pixels_unseen();

// Draws the image, or the part of it that `part` names, with its top-left
// corner at (x, y) on the drawing surface. Pixels equal to `key` are skipped
// for images marked colour-keyed. Images more than 2048 pixels wide or high
// are refused. Answers 1 when something was drawn, else 0.
std::int32_t blit_image(const qimg::Image* image, std::int32_t x, std::int32_t y, std::int32_t key,
                        const Rect* part);

// The smallest rectangle holding every pixel that blit_image would write for
// the image (or its part) drawn with `key`, measured from the part's top-left
// corner, whatever the surface's size. False when it would write none.
bool shown_bounds(const qimg::Image* image, std::int32_t key, const Rect* part, Rect& out);

// Blends the pixel at `pixel` towards `source` by `alpha` (0 to 255), stores
// the result and answers it; `rgb565` chooses the 5-6-5 field layout.
std::uint16_t blend_pixel(std::uint16_t* pixel, std::uint16_t source, std::int32_t alpha, bool rgb565);

// A line with both end points into the drawing surface, each written pixel
// marked in the alpha map; answers the colour.
std::uint16_t draw_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                        std::uint16_t colour);

// Ripples the effects surface around (cx, cy) between the inner and the outer
// radius, inside `clip` (the whole surface when null); `exact` takes the
// per-pixel products in double precision.
void ripple(std::int32_t cx, std::int32_t cy, std::int32_t inner, std::int32_t outer, std::int32_t amplitude,
            std::int32_t wavelength, float phase, const Rect* clip, bool exact);

// The ripple's scratch pixels, kept between calls.
std::vector<std::uint16_t>& ripple_scratch();

}  // namespace qvid
