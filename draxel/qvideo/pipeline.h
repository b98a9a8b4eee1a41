#pragma once
// The polygon pipeline: the last stage of the 3D video path. The node drawing
// writes a clipped polygon into the vertex array and calls one of twelve draw
// operations, which finish the vertices (colour, fog, alpha), choose the
// render state and either hand the polygon straight to the 3D output or park
// it in one of two fixed pools: the transparent pool, drawn back to front after
// the opaque polygons, and the overwrite pool, drawn last with the depth test
// off. Also the screen quad, the depth-only polygon and the depth reset.
//
// Main thread only; one pipeline per process.

#include <cstdint>

#include "draxel/qvideo/output.h"
#include "draxel/qvideo/texture.h"

namespace qvid {

// The vertices a polygon may have on its way through the pipeline: the old 64
// and room for the vertices that cutting on every side of the screen adds.
inline constexpr std::int32_t kMaxPolygonVertices = 64;
inline constexpr std::int32_t kPolygonRoom = kMaxPolygonVertices + 6;
inline constexpr std::int32_t kMaxTransparentPolys = 6000;
inline constexpr std::int32_t kMaxTransparentVertices = 24000;
inline constexpr std::int32_t kMaxOverwritePolys = 384;
inline constexpr std::int32_t kMaxLayers = 7;

struct VertexAttrs {
    float shade = 0;  // darkness 0..1
    float light = 0;  // amount 0..1 of the coloured light
    float fog = 0;    // 0 clear
    float red = 0;    // 0..255
    float green = 0;
    float blue = 0;
    float spare[2] = {0, 0};
};
static_assert(sizeof(VertexAttrs) == 32);

struct LayerRecord {
    std::int32_t count = 0;  // 0..7
    TextureRecord* textures[kMaxLayers] = {};
    float uv[kMaxLayers][kPolygonRoom][2] = {};
};

struct TransparentRecord {
    std::uint32_t primitive = 0;
    std::uint32_t count = 0;
    TextureRecord* texture = nullptr;
    TLVertex* first = nullptr;
};

struct TransparentPool {
    std::uint32_t polygons = 0;
    std::uint32_t vertices = 0;
    std::uint32_t order[kMaxTransparentPolys] = {};
    TransparentRecord records[kMaxTransparentPolys] = {};
    TLVertex pool[kMaxTransparentVertices] = {};
};

struct OverwriteRecord {
    std::int32_t kind = 0;
    std::int32_t count = 0;
    TextureRecord* texture = nullptr;
    TLVertex vertices[kPolygonRoom] = {};
};

struct OverwritePool {
    std::int32_t count = 0;
    OverwriteRecord records[kMaxOverwritePolys] = {};
};

struct ScreenQuad {
    std::int32_t pending = 0;
    TLVertex vertices[4] = {};  // left-top, right-top, right-bottom, left-bottom
};

// Flags of the draw operations.
inline constexpr std::uint32_t kFlagVertexFog = 1;
inline constexpr std::uint32_t kFlagColouredLight = 4;

struct DrawOps {
    void* user = nullptr;
    void (*draw_flat_polygon)(void*, std::uint16_t colour, std::int32_t alpha, std::int32_t n, std::uint32_t bias,
                              std::int32_t overwrite) = nullptr;
    void (*draw_colour_polygon)(void*, std::uint16_t colour16, const float* colour, std::uint32_t flags,
                                std::int32_t alpha, std::int32_t n, std::uint32_t bias,
                                std::int32_t overwrite) = nullptr;
    void (*draw_textured_prelit)(void*, std::int32_t n, TextureRecord* texture, float alpha,
                                 std::int32_t overwrite) = nullptr;
    void (*draw_textured_unlit)(void*, std::int32_t n, TextureRecord* texture, std::uint32_t unused, float alpha,
                                std::int32_t overwrite) = nullptr;
    void (*draw_textured_flat)(void*, std::uint32_t flags, std::int32_t n, TextureRecord* texture,
                               std::uint32_t unused, float alpha, std::int32_t overwrite) = nullptr;
    void (*draw_textured_gouraud)(void*, std::uint32_t flags, std::int32_t n, TextureRecord* texture, float alpha,
                                  std::int32_t overwrite) = nullptr;
    void (*draw_layered_prelit)(void*, std::int32_t n, TextureRecord* base) = nullptr;
    void (*draw_layered_flat)(void*, std::uint32_t flags, std::int32_t n, TextureRecord* base) = nullptr;
    void (*draw_layered_gouraud)(void*, std::uint32_t flags, std::int32_t n, TextureRecord* base) = nullptr;
    void (*draw_textured_lit)(void*, const float* light, std::uint32_t flags, std::int32_t n,
                              TextureRecord* texture, std::uint32_t unused, float alpha,
                              std::int32_t overwrite) = nullptr;
    void (*draw_layered_lit)(void*, const float* light, std::uint32_t flags, std::int32_t n,
                             TextureRecord* base) = nullptr;
    void (*draw_point)(void*, const float* point, std::uint16_t colour, std::int32_t alpha) = nullptr;
};

DrawOps& draw_ops();
// Fills the table and installs the fog colour's output routine.
void install_draw_ops();

void draw_flat_polygon(void*, std::uint16_t colour, std::int32_t alpha, std::int32_t n, std::uint32_t bias,
                       std::int32_t overwrite);
void draw_colour_polygon(void*, std::uint16_t colour16, const float* colour, std::uint32_t flags, std::int32_t alpha,
                         std::int32_t n, std::uint32_t bias, std::int32_t overwrite);
void draw_textured_prelit(void*, std::int32_t n, TextureRecord* texture, float alpha, std::int32_t overwrite);
void draw_textured_unlit(void*, std::int32_t n, TextureRecord* texture, std::uint32_t unused, float alpha,
                         std::int32_t overwrite);
void draw_textured_flat(void*, std::uint32_t flags, std::int32_t n, TextureRecord* texture, std::uint32_t unused,
                        float alpha, std::int32_t overwrite);
void draw_textured_gouraud(void*, std::uint32_t flags, std::int32_t n, TextureRecord* texture, float alpha,
                           std::int32_t overwrite);
void draw_layered_prelit(void*, std::int32_t n, TextureRecord* base);
void draw_layered_flat(void*, std::uint32_t flags, std::int32_t n, TextureRecord* base);
void draw_layered_gouraud(void*, std::uint32_t flags, std::int32_t n, TextureRecord* base);
void draw_textured_lit(void*, const float* light, std::uint32_t flags, std::int32_t n, TextureRecord* texture,
                       std::uint32_t unused, float alpha, std::int32_t overwrite);
void draw_layered_lit(void*, const float* light, std::uint32_t flags, std::int32_t n, TextureRecord* base);
void draw_point(void*, const float* point, std::uint16_t colour, std::int32_t alpha);

// Colour helpers of the finishing step.
std::uint32_t colour16_to_diffuse(std::uint16_t colour, std::uint32_t alpha);
std::uint32_t fog_specular(float fog);
std::uint32_t shade_colour(const VertexAttrs& attrs, float brightness, std::uint32_t flags);
std::uint32_t lit_colour(const VertexAttrs& attrs, const float* light);

// The cells the draw operations read.
std::uint32_t& primitive_type();
TLVertex*& vertex_array_cell();
VertexAttrs*& attribute_array_cell();
LayerRecord*& layer_record_cell();

TransparentPool& transparent_pool();
OverwritePool& overwrite_pool();
void flush_transparent();
void flush_overwrite();
// Sorts the draw order of the transparent pool, farthest first.
void sort_transparent(std::uint32_t* order, std::uint32_t count);

ScreenQuad& screen_quad();
// `rect` is left, top, right, bottom; null covers the drawing surface.
void set_screen_quad(std::uint16_t colour, const std::int32_t* rect, double alpha);
void draw_screen_quad();
void reset_screen_quad();
void set_screen_quad_depth(float z);

// Points are n triples x, y, z.
void draw_depth_polygon(const float* points, std::int32_t n);
// `rect` is left, top, right, bottom.
void clear_depth_rect(const std::int32_t* rect);

// Empties both pools and the quad and puts the render state and cells back to
// their start (for tests and a new mission).
void reset_pipeline();

}  // namespace qvid
