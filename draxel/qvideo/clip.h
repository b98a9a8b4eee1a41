#pragma once
// Clipping of a projected polygon against the four sides of the screen
// rectangle, in place on two fixed buffers between which the vertices pass
// plane by plane; the result always ends in buffer A, where the draw
// operations read it. Six routines serve the six vertex layouts of the node
// drawing and differ only in the fields they carry.

#include <cstdint>

#include "draxel/qvideo/pipeline.h"

namespace qvid {

struct ClipBuffer {
    TLVertex vertices[kPolygonRoom] = {};
    VertexAttrs attrs[kPolygonRoom] = {};
    LayerRecord layers;
};

// Left, top, right, bottom in pixels; inside is left <= x < right, top <= y < bottom.
struct ClipRect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};

enum class ClipLayout { flat, shaded, prelit, full, prelit_layers, full_layers };

ClipBuffer& clip_buffer_a();
ClipBuffer& clip_buffer_b();
// Buffer A's vertex array.
TLVertex* clip_buffers();
// Points the pipeline's vertex, attribute and layer cells at buffer A.
void bind_clip_buffers();

// Whole polygon: the first `count` vertices of buffer A. 1: the polygon (the
// count updated) is in buffer A; 0: fewer than 3 vertices remain.
std::int32_t clip_screen(ClipLayout layout, const ClipRect& rect, std::int32_t& count);
std::int32_t clip_screen_flat(const ClipRect& rect, std::int32_t& count);
std::int32_t clip_screen_shaded(const ClipRect& rect, std::int32_t& count);
std::int32_t clip_screen_prelit(const ClipRect& rect, std::int32_t& count);
std::int32_t clip_screen_full(const ClipRect& rect, std::int32_t& count);
std::int32_t clip_screen_prelit_layers(const ClipRect& rect, std::int32_t& count);
std::int32_t clip_screen_full_layers(const ClipRect& rect, std::int32_t& count);

// One plane: axis 0 x, 1 y; `keep_below` keeps coordinates below the plane,
// else those at or above it. Returns the output count.
std::int32_t clip_edge(ClipLayout layout, const ClipBuffer& source, ClipBuffer& destination, std::int32_t count,
                       std::int32_t axis, float plane, std::int32_t keep_below);
std::int32_t clip_edge_shaded(const ClipBuffer& source, ClipBuffer& destination, std::int32_t count,
                              std::int32_t axis, float plane, std::int32_t keep_below);
std::int32_t clip_edge_prelit(const ClipBuffer& source, ClipBuffer& destination, std::int32_t count,
                              std::int32_t axis, float plane, std::int32_t keep_below);
std::int32_t clip_edge_full(const ClipBuffer& source, ClipBuffer& destination, std::int32_t count, std::int32_t axis,
                            float plane, std::int32_t keep_below);
std::int32_t clip_edge_prelit_layers(const ClipBuffer& source, ClipBuffer& destination, std::int32_t count,
                                     std::int32_t axis, float plane, std::int32_t keep_below);
std::int32_t clip_edge_full_layers(const ClipBuffer& source, ClipBuffer& destination, std::int32_t count,
                                   std::int32_t axis, float plane, std::int32_t keep_below);

}  // namespace qvid
