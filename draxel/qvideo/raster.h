#pragma once
// The scanline filler for convex screen polygons with one 16-bit value. One
// raster state names the target buffer, its clip rectangle and the routine
// that writes a span; the screen's drawing surface sets it (set_surface16),
// and the shadow images point it at themselves.
//
// Edges are walked in 16.16 fixed point; a row is sampled at its centre, and a
// pixel is written when the left edge lies at or before its centre and the
// right edge after it.
//
// Main thread only.

#include <cstdint>
#include <span>

namespace qvid {

// A clip rectangle: x0, y0 inclusive; x1, y1 exclusive.
struct RasterRect {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
};

// A polygon point; only x and y are used.
struct RasterPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Writes `count` pixels of `value` from `at`; `row_bound` is the fill's last
// row + 1.
using SpanWriter = void (*)(std::uint8_t* at, std::uint32_t value, std::int32_t count,
                            std::int32_t row_bound);

struct RasterState {
    std::uint8_t* pixels = nullptr;
    std::int32_t clip_width = 0;
    std::int32_t clip_height = 0;
    std::int32_t pitch = 0;  // bytes
    std::int32_t bytes_per_pixel = 2;
    RasterRect clip;
    std::int32_t row_step_factor = 1;
    std::int32_t step = 2;             // bytes per pixel x factor
    SpanWriter span_writer = nullptr;  // null: the 16-bit writer
    // Non-zero: the left edge is the chain that follows the vertex order from
    // the top vertex; 0: the chain that goes against it.
    std::int32_t orientation = 0;
};

// The 16-bit span writer: stores the value into each pixel of the span.
void write_span16(std::uint8_t* at, std::uint32_t value, std::int32_t count, std::int32_t row_bound);

RasterState& raster_state();

// Sets the target's pixels and pitch; a rectangle also sets the clip rectangle
// (and the clip width and height); non-zero bits set the bytes per pixel.
void raster_target(void* pixels, const RasterRect* clip, std::int32_t bits, std::int32_t pitch);

// Fills the polygon's rows with `value`, every span cut to the clip rectangle.
// `exact` takes the edge set-up in double precision. Polygons of more than 256
// points, or with a coordinate that is not finite or beyond +-32767, draw
// nothing.
void raster_fill(std::span<const RasterPoint> points, std::uint32_t value, bool exact);

// The polygon fill of the 2D screen: `mode` is the orientation.
void fill_polygon(std::span<const RasterPoint> points, std::int32_t mode, std::uint16_t colour, bool exact);

}  // namespace qvid
