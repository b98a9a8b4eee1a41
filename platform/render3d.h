#pragma once
// The 3D drawing interface of the rebuilt engine: textures by small integer id
// and polygons whose vertices are already transformed to the old game's screen
// coordinates, with a small render-state record per draw. The front end draws
// it on the GPU; the recorder wraps any implementation and writes its calls to
// a file.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {

// One pretransformed vertex, 32 bytes in this exact layout: the GPU vertex
// buffer and the render recording both take it unchanged.
struct Render3DVertex {
    float x;                 // viewport units (the old screen's pixels), growing right
    float y;                 // viewport units, growing downward
    float z;                 // depth 0..1; the larger value is nearer and wins
    float rhw;               // 1/w for perspective-correct interpolation; <= 0 counts as 1
    std::uint32_t diffuse;   // 0xAARRGGBB (bytes blue, green, red, alpha in memory)
    std::uint32_t specular;  // same layout; only its alpha is read: the fog factor (255 = no fog)
    float u;
    float v;
};
static_assert(sizeof(Render3DVertex) == 32, "the vertex layout is shared with the GPU and the recording");
static_assert(offsetof(Render3DVertex, diffuse) == 16 && offsetof(Render3DVertex, u) == 24);

// The render state of one draw. Every flag holds 0 or 1.
struct Render3DState {
    std::int32_t texture = -1;        // negative, not yet made or released: untextured
    std::uint8_t address_u = 0;       // 3: clamp to the edge along u; else repeat
    std::uint8_t address_v = 0;       // the same along v
    std::uint8_t blend = 0;           // alpha blending with the target (unless multiply)
    std::uint8_t multiply = 0;        // target colour times source colour; blends even without blend
    std::uint8_t depth_write = 0;     // depth is written
    std::uint8_t depth_always = 0;    // the depth test always passes; else new >= stored passes
    std::uint8_t alpha_modulate = 0;  // output alpha = texture alpha x diffuse alpha; else texture alpha
    std::uint8_t fog = 0;             // fog is applied
    std::uint8_t mode = 0;            // the video module's own; carried, not used by the renderer
    std::uint8_t wireframe = 0;       // triangles drawn as lines
    std::uint8_t white_diffuse = 0;   // draw_uv_sets only: diffuse red, green, blue become 255
    std::uint8_t uv_set = 0;          // draw_uv_sets only: which coordinate pair to take
    std::uint8_t screen_space = 0;    // a 2D screen image, sampled texel-exact
};

// Primitive types of `draw` (the old API's numbers). Any other type draws each
// vertex as a point one viewport unit square.
inline constexpr std::uint8_t kPrimitiveTriangleStrip = 5;
inline constexpr std::uint8_t kPrimitiveTriangleFan = 6;

class Render3D {
public:
    // Operation 0.
    virtual ~Render3D() = default;

    // 1: the driver's name for the log; valid until the next call.
    virtual const char* driver_name() = 0;
    // 2: a texture with a full mip chain from width x height RGBA pixels;
    // its id, or a negative id when none could be made. `kind` is the caller's.
    virtual std::int32_t create_texture(std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
                                        std::uint8_t kind) = 0;
    // 3.
    virtual void release_texture(std::int32_t id) = 0;
    // 4: a texture of one level.
    virtual std::int32_t create_texture_no_mips(std::int32_t width, std::int32_t height,
                                                const std::uint8_t* pixels) = 0;
    // 5.
    virtual void set_lod_bias(float bias) = 0;
    // 6: new pixels for every level; the size must be the texture's own.
    virtual void update_texture(std::int32_t id, std::int32_t width, std::int32_t height,
                                const std::uint8_t* pixels) = 0;
    // 7: the rectangle of viewport units that fills the scene target.
    virtual void set_viewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) = 0;
    // 8.
    virtual bool get_viewport(std::int32_t& x, std::int32_t& y, std::int32_t& width,
                              std::int32_t& height) = 0;
    // 9: flags 1 clears the colour too; the low 8 bits of each argument count.
    virtual void clear(std::uint32_t flags, std::uint32_t red, std::uint32_t green, std::uint32_t blue) = 0;
    // 10: resets the depth inside a rectangle of viewport units.
    virtual void clear_depth_rect(std::int32_t left, std::int32_t top, std::int32_t right,
                                  std::int32_t bottom) = 0;
    // 11.
    virtual void begin_scene() = 0;
    // 12.
    virtual void end_scene() = 0;
    // 13.
    virtual void draw(std::uint8_t primitive, const Render3DVertex* vertices, std::int32_t count,
                      const Render3DState& state) = 0;
    // 14: vertices of 6 + 2 x pairs 32-bit words (x, y, z, rhw, diffuse,
    // specular, then `pairs` (u, v) pairs); converted and drawn through `draw`.
    virtual void draw_uv_sets(std::uint8_t primitive, const std::uint32_t* words, std::int32_t pairs,
                              std::int32_t count, const Render3DState& state) = 0;
    // 15: the low 8 bits of each argument count.
    virtual void set_fog_color(std::uint32_t red, std::uint32_t green, std::uint32_t blue) = 0;
    // 16: ends the scene when it holds anything.
    virtual void flush_scene() = 0;
    // 17.
    virtual void end_frame() = 0;
    // 18: the scene target as 0xAARRGGBB pixels, rows top to bottom.
    virtual bool read_frame(std::vector<std::uint32_t>& pixels, std::uint32_t& width,
                            std::uint32_t& height) = 0;
    // 19.
    virtual bool hold_frame() = 0;
    // 20.
    virtual bool restore_frame() = 0;
    // 21.
    virtual void release_held_frame() = 0;

protected:
    Render3D() = default;
    Render3D(const Render3D&) = default;
    Render3D& operator=(const Render3D&) = default;
};

// The vertices of a draw_uv_sets call as `draw` takes them: pair `uv_set` when
// the vertex has that many, else pair 0; diffuse red, green and blue raised to
// 255 with `white_diffuse`. With no pair at all the coordinates are (0, 0), so
// nothing past the vertex words is read. Shared by every implementation so that
// a recording holds exactly what the renderer drew.
inline void convert_uv_set_vertices(const std::uint32_t* words, std::int32_t pairs, std::int32_t count,
                                    const Render3DState& state, std::vector<Render3DVertex>& out) {
    out.clear();
    if (words == nullptr || count <= 0 || pairs < 0) {
        return;
    }
    const std::size_t stride = 6 + 2 * static_cast<std::size_t>(pairs);
    const std::int32_t pair = state.uv_set < pairs ? state.uv_set : 0;
    out.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint32_t* w = words + i * stride;
        Render3DVertex& v = out[i];
        std::memcpy(&v.x, &w[0], 4);
        std::memcpy(&v.y, &w[1], 4);
        std::memcpy(&v.z, &w[2], 4);
        std::memcpy(&v.rhw, &w[3], 4);
        v.diffuse = state.white_diffuse == 1 ? (w[4] | 0x00FFFFFFu) : w[4];
        v.specular = w[5];
        v.u = 0.0f;
        v.v = 0.0f;
        if (pairs > 0) {
            std::memcpy(&v.u, &w[6 + 2 * pair], 4);
            std::memcpy(&v.v, &w[7 + 2 * pair], 4);
        }
    }
}

}  // namespace platform
