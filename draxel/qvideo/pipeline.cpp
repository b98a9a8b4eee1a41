/*
 * Turns the polygon held in the bound vertex and attribute arrays into output draws. A draw
 * operation checks the vertex count, writes depth, fog and colour into the vertices, then passes
 * them to route or submit_layered, which draw at once or copy them into a pool. The pools hold
 * their polygons until flush_transparent and flush_overwrite draw and empty them. One lazily made
 * record holds the arrays' addresses, the pools, the scratch space and the screen quad. The render
 * state is shared too, so a step that changes a field for its own draws puts it back or relies on
 * the next draw to set it.
 */
#include "draxel/qvideo/pipeline.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "draxel/qutil/compat.h"
#include "draxel/qvideo/clip.h"
#include "draxel/qvideo/fog.h"
#include "draxel/qvideo/surface16.h"

namespace qvid {

namespace {
constexpr const char* kSource = "qVideo\\qvid_ddd3d";

// The array pointers are borrowed: they start at clip buffer A and can be pointed elsewhere
// through the cell accessors. The default values written here are not applied when the record is
// made, so a new member that must start as anything but zero has to be set in P() as well.
struct Pipeline {
    DrawOps ops;
    std::uint32_t primitive = kPrimitiveFan;
    TLVertex* vertices = nullptr;
    VertexAttrs* attrs = nullptr;
    LayerRecord* layers = nullptr;
    TransparentPool transparent;
    OverwritePool overwrite;
    TLVertex flat_scratch[kPolygonRoom] = {};
    // Sized for the largest case: 70 vertices of 22 words, which is 8 for the vertex and 2 for
    // each of 7 layers.
    std::uint32_t layered[kPolygonRoom * (8 + 2 * kMaxLayers)] = {};
    ScreenQuad quad;
};

// Matches the calloc in P(). No destructor runs, which is fine only while the record stays
// trivially destructible.
struct FreeBytes {
    void operator()(Pipeline* p) const { std::free(p); }
};

// The cells start bound to clip buffer A, as the start-up binding leaves them.
// Every member starts as zero bytes but the primitive, and the pools are some
// 1.8 MB: the record is taken from memory the system hands out zeroed, so a
// page of a pool is touched only once a draw fills it. Building it member by
// member wrote every page, in the middle of the first mission's load.
Pipeline& P() {
    // Guards the shortcut below: a member with its own constructor or destructor would never have
    // either one run.
    static_assert(std::is_aggregate_v<Pipeline> && std::is_trivially_destructible_v<Pipeline>,
                  "made from zeroed bytes, without a constructor run");
    static const std::unique_ptr<Pipeline, FreeBytes> p = [] {
        void* bytes = std::calloc(1, sizeof(Pipeline));
        // An exception here leaves the static uninitialised, so the next call tries again.
        if (bytes == nullptr) throw std::bad_alloc();
        std::unique_ptr<Pipeline, FreeBytes> made(static_cast<Pipeline*>(bytes));
        made->primitive = kPrimitiveFan;
        ClipBuffer& a = clip_buffer_a();
        made->vertices = a.vertices;
        made->attrs = a.attrs;
        made->layers = &a.layers;
        return made;
    }();
    return *p;
}

std::uint32_t low32(double x) {
    return static_cast<std::uint32_t>(compat::trunc_to_i64(x));
}

// The parts are not masked, so a colour value above 255 would spill into the channel above it. Of
// alpha only the low byte survives the shift.
std::uint32_t pack(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// Rounds to the nearest integer, ties to even, and clamps to 0..255.
std::uint32_t round_clamp(float v) {
    const float r = std::nearbyint(v);
    if (r < 0.0f) return 0;
    if (r > 255.0f) return 255;
    return static_cast<std::uint32_t>(r);
}

// Truncates, so 0.5 gives 127.5 and then 127. Testing for 1 first gives full alpha exactly 255.
std::uint32_t alpha_byte(float alpha) {
    return alpha >= 1.0f ? 255u : low32(static_cast<double>(255.0f * alpha)) & 0xFF;
}

// Adds a half before truncating, so 0.5 gives 128 where alpha_byte gives 127. Only the lit
// textured operation uses this one.
std::uint32_t alpha_byte_rounded(float alpha) {
    return alpha >= 1.0f ? 255u : low32(static_cast<double>(255.0f * alpha + 0.5f)) & 0xFF;
}

// 64 characters, as the old message buffer held.
void report_pool(std::int32_t line, const char* format, const char* word, std::int32_t value) {
    // The format must take a string and a number when a word is given, and a number alone when it
    // is null. Longer text is cut at 63 characters.
    char text[64];
    if (word != nullptr)
        std::snprintf(text, sizeof text, format, word, value);
    else
        std::snprintf(text, sizeof text, format, value);
    qerr::report(1024, kSource, line, text);
}

// The output reads fog from the top byte of specular, where 0xFF means clear. Passing no
// attributes or a flag word without the fog bit therefore leaves the polygon unfogged. It must run
// after z is final, because rhw is copied from it.
void finish_specular(TLVertex* v, const VertexAttrs* a, std::int32_t n, std::uint32_t flags) {
    for (std::int32_t i = 0; i < n; ++i) {
        v[i].rhw = v[i].z;
        v[i].specular = (flags & kFlagVertexFog) != 0 && a != nullptr ? fog_specular(a[i].fog) : 0xFF000000u;
    }
}

// Stands in for a null texture, so that callers can read the fields without a test of their own.
const TextureRecord kNoTexture{};

const TextureRecord& tex_or_none(const TextureRecord* t) {
    return t != nullptr ? *t : kNoTexture;
}

// Uses the primitive type and render state as they are at this moment, so both must be set before
// the call.
void draw_now(const TLVertex* v, std::int32_t n) {
    if (platform::Render3D* out = render3d(); out != nullptr)
        out->draw(static_cast<std::uint8_t>(P().primitive), v, n, render_state());
}

void set_texture_state(const TextureRecord& t) {
    RenderState& s = render_state();
    s.texture = t.texture;
    s.address_u = static_cast<std::uint8_t>(t.address_u);
    s.address_v = static_cast<std::uint8_t>(t.address_v);
}

// Copies the vertices, so the caller may reuse its array at once, but keeps only the pointer to
// the texture, which must stay valid until the flush. When the pool is full the polygon is
// reported and dropped. The primitive type is not stored: the flush draws with whichever one is
// current then.
bool add_overwrite(std::int32_t kind, const TLVertex* v, std::int32_t n, TextureRecord* texture, std::int32_t line,
                   const char* word) {
    OverwritePool& pool = P().overwrite;
    if (pool.count >= kMaxOverwritePolys) {
        report_pool(line, "Not enough QVID_MAX_OVERWRITE_POLYS: %s %d", word, pool.count);
        return false;
    }
    OverwriteRecord& r = pool.records[pool.count++];
    r.kind = kind;
    r.count = n;
    r.texture = texture;
    std::memcpy(r.vertices, v, sizeof(TLVertex) * static_cast<std::size_t>(n));
    return true;
}

// Both limits are tested before anything is written, so a refused polygon leaves the pool as it
// was. With 23997 vertices held a triangle still fits, making exactly 24000; with 23998 it is
// dropped. As in the overwrite pool, vertices are copied and the texture is kept by pointer.
bool add_transparent(std::uint32_t primitive, const TLVertex* v, std::int32_t n, TextureRecord* texture) {
    TransparentPool& pool = P().transparent;
    if (pool.polygons >= static_cast<std::uint32_t>(kMaxTransparentPolys)) {
        report_pool(1425, "Not enough MAX_TRANSPARENT_POLYS: need %d", nullptr,
                    static_cast<std::int32_t>(pool.polygons + 1));
        return false;
    }
    if (pool.vertices + static_cast<std::uint32_t>(n) > static_cast<std::uint32_t>(kMaxTransparentVertices)) {
        report_pool(1433, "Not enough MAX_TRANSPARENT_VERTICES: need %d", nullptr,
                    static_cast<std::int32_t>(pool.vertices) + n);
        return false;
    }
    // The primitive type is stored with the record because points and polygons share this pool and
    // are mixed by the sort.
    TransparentRecord& r = pool.records[pool.polygons++];
    r.primitive = primitive;
    r.count = static_cast<std::uint32_t>(n);
    r.texture = texture;
    // The vertices of the polygons lie one after another in a single array. The pointer stays good
    // because that array never moves, and the space is reused only after the counts go back to
    // zero.
    r.first = pool.pool + pool.vertices;
    std::memcpy(r.first, v, sizeof(TLVertex) * static_cast<std::size_t>(n));
    pool.vertices += static_cast<std::uint32_t>(n);
    return true;
}

// How a finished polygon of one operation leaves the pipeline.
struct Route {
    std::int32_t opaque_kind;
    std::int32_t line_opaque;
    std::int32_t line_translucent;
    const char* word_opaque;
    bool flat;  // drawn with flat shading when opaque
    bool textured;
};

// Picks one of four ways out. Translucent polygons go to the overwrite pool as kind 0 if overwrite
// is set, otherwise to the transparent pool. Opaque ones go to the overwrite pool under the
// operation's own kind, or are drawn immediately. Only the immediate draw touches the render state
// here; for parked polygons the flush sets it.
void route(const Route& how, const TLVertex* v, std::int32_t n, bool translucent, std::int32_t overwrite,
           TextureRecord* texture) {
    if (translucent) {
        if (overwrite != 0)
            add_overwrite(0, v, n, texture, how.line_translucent, "need");
        else
            add_transparent(P().primitive, v, n, how.textured ? texture : nullptr);
        return;
    }
    if (overwrite != 0) {
        add_overwrite(how.opaque_kind, v, n, texture, how.line_opaque, how.word_opaque);
        return;
    }
    RenderState& s = render_state();
    if (how.textured) {
        set_texture_state(tex_or_none(texture));
        s.alpha_modulate = 0;
    } else {
        s.texture = -1;
    }
    s.mode = how.flat ? 1 : 0;
    draw_now(v, n);
}

// The polygon sizes the fixed buffers can carry.
bool polygon_fits(std::int32_t n) {
    // Differs from the old game: a count beyond the buffers is dropped instead of overrunning them.
    return n >= 1 && n <= kPolygonRoom;
}

// Here alpha only selects the route: the callers pass 0 for translucent and 255 for opaque, having
// already put the real value into the vertices. A texture of blend kind 4 makes the polygon
// translucent even at full alpha.
void textured_op(const Route& how, std::int32_t n, TextureRecord* texture, std::uint32_t alpha,
                 std::int32_t overwrite) {
    const bool translucent = alpha < 255 || (texture != nullptr && texture->blend_kind == 4);
    route(how, P().vertices, n, translucent, overwrite, texture);
}

// Draws the base texture and then each layer over it from one interleaved array. Layered polygons
// never enter a pool, so they are drawn at once and as opaque.
void submit_layered(std::int32_t n, TextureRecord* base) {
    Pipeline& p = P();
    const LayerRecord* layers = p.layers;
    std::int32_t count = layers != nullptr ? layers->count : 0;
    if (count < 0) count = 0;
    if (count > kMaxLayers) count = kMaxLayers;
    // Counted in 32-bit words: 8 for the vertex, then a u, v pair per layer. With two layers the
    // stride is 12, so vertex 3 starts at word 36 and the pair of its second layer at word 46.
    const std::size_t stride = 8 + 2 * static_cast<std::size_t>(count);
    for (std::int32_t i = 0; i < n; ++i) {
        std::uint32_t* w = p.layered + stride * static_cast<std::size_t>(i);
        std::memcpy(w, &p.vertices[i], sizeof(TLVertex));
        for (std::int32_t k = 0; k < count; ++k) std::memcpy(&w[8 + 2 * k], layers->uv[k][i], 8);
    }
    platform::Render3D* out = render3d();
    RenderState& s = render_state();
    s.mode = 0;
    set_texture_state(tex_or_none(base));
    s.alpha_modulate = 0;
    if (out != nullptr) out->draw_uv_sets(static_cast<std::uint8_t>(p.primitive), p.layered, count + 1, n, s);
    // Layer k uses coordinate set k, since set 0 is the u, v inside the vertex itself; its texture
    // is therefore at index k - 1. These passes multiply onto what the base pass has drawn, which
    // is why the base must come first.
    for (std::int32_t k = 1; k <= count; ++k) {
        s.blend = 1;
        s.multiply = 1;
        s.address_u = 3;
        s.address_v = 3;
        s.white_diffuse = 1;
        s.fog = 0;
        const TextureRecord* t = layers->textures[k - 1];
        s.texture = t != nullptr ? t->texture : -1;
        s.uv_set = static_cast<std::uint8_t>(k);
        if (out != nullptr) out->draw_uv_sets(static_cast<std::uint8_t>(p.primitive), p.layered, count + 1, n, s);
    }
    // The state is shared, so later draws would still blend and multiply if these fields stayed
    // set; route does not reset them.
    s.blend = 0;
    s.multiply = 0;
    s.white_diffuse = 0;
    s.uv_set = 0;
    s.fog = 1;
}

// The first number is the overwrite kind and must be one that flush_overwrite handles, because it
// ignores others. The next two are the line numbers reported when the overwrite pool is full, for
// the opaque and the translucent case.
const Route kFlatRoute{1, 1488, 1529, "needs", true, false};
const Route kColourRoute{3, 1888, 1888, "need", false, false};
const Route kPrelitRoute{6, 2134, 2188, "need", false, true};
const Route kUnlitRoute{4, 1975, 2023, "need", true, true};
const Route kTexFlatRoute{5, 2341, 2387, "need", false, true};
const Route kGouraudRoute{6, 2546, 2595, "need", false, true};
const Route kLitRoute{6, 3251, 3297, "need", false, true};
}  // namespace

// ---- Colour helpers

std::uint32_t colour16_to_diffuse(std::uint16_t colour, std::uint32_t alpha) {
    const PixelFormat& f = pixel_format_record();
    const ChannelMasks& m = pixel_format();
    const std::uint32_t c = colour;
    const std::uint32_t r = (c & static_cast<std::uint32_t>(m.red)) >> f.red_shift;
    const std::uint32_t g = (c & static_cast<std::uint32_t>(m.green)) >> f.green_shift;
    const std::uint32_t b = (c & static_cast<std::uint32_t>(m.blue)) << f.blue_shift;
    return pack(alpha, r, g, b);
}

// Inverts fog into the output's sense, with rounding: 0 gives 255 (clear), 0.5 gives 128 and 1
// gives 0. The value is expected in 0..1, as nothing clamps it here.
std::uint32_t fog_specular(float fog) {
    return low32(static_cast<double>(255.5f - 255.0f * fog)) << 24;
}

// Scales the vertex colour by brightness b, to which coloured light is added first. The light's
// channels run to 255, hence the division. With red 101, b 0.25, a light channel of 255 and amount
// 0.5, the factor is 0.75 and 75.75 ends as 76. The alpha byte is left 0 for the caller to fill
// in.
std::uint32_t shade_colour(const VertexAttrs& a, float b, std::uint32_t flags) {
    const float ch[3] = {a.red, a.green, a.blue};
    std::uint32_t out[3];
    // Without coloured light there is no clamp, so this branch relies on colours in 0..255 and a
    // brightness in 0..1. Amounts up to 1/255 count as no light.
    if ((flags & kFlagColouredLight) == 0 || a.light <= 1.0f / 255.0f) {
        for (int i = 0; i < 3; ++i) out[i] = low32(static_cast<double>(ch[i] * b + 0.5f));
    } else {
        const float* l = light_colour().colour;
        const float k = a.light / 255.0f;
        for (int i = 0; i < 3; ++i) out[i] = round_clamp((l[i] * k + b) * ch[i] + 0.5f);
    }
    return pack(0, out[0], out[1], out[2]);
}

// Multiplies the vertex colour by a light triple, or only rounds it when there is none. The lit
// result is clamped because a light factor may exceed 1. Alpha is left 0 here too.
std::uint32_t lit_colour(const VertexAttrs& a, const float* t) {
    const float ch[3] = {a.red, a.green, a.blue};
    std::uint32_t out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = t != nullptr ? round_clamp(ch[i] * t[i] + 0.5f) : low32(static_cast<double>(ch[i] + 0.5f));
    return pack(0, out[0], out[1], out[2]);
}

// ---- Cells

DrawOps& draw_ops() {
    return P().ops;
}
std::uint32_t& primitive_type() {
    return P().primitive;
}
// Returns the pointer itself by reference, so that a caller can make the draw operations read
// another array. The attribute and layer cells work the same way and should be switched together
// with this one, since vertex i and its attributes are matched by index.
TLVertex*& vertex_array_cell() {
    return P().vertices;
}
VertexAttrs*& attribute_array_cell() {
    return P().attrs;
}
LayerRecord*& layer_record_cell() {
    return P().layers;
}
TransparentPool& transparent_pool() {
    return P().transparent;
}
OverwritePool& overwrite_pool() {
    return P().overwrite;
}
ScreenQuad& screen_quad() {
    return P().quad;
}

// The table's entries are null until this has run, so it must come before the first call through
// draw_ops().
void install_draw_ops() {
    DrawOps& o = P().ops;
    o.draw_flat_polygon = &draw_flat_polygon;
    o.draw_colour_polygon = &draw_colour_polygon;
    o.draw_textured_prelit = &draw_textured_prelit;
    o.draw_textured_unlit = &draw_textured_unlit;
    o.draw_textured_flat = &draw_textured_flat;
    o.draw_textured_gouraud = &draw_textured_gouraud;
    o.draw_layered_prelit = &draw_layered_prelit;
    o.draw_layered_flat = &draw_layered_flat;
    o.draw_layered_gouraud = &draw_layered_gouraud;
    o.draw_textured_lit = &draw_textured_lit;
    o.draw_layered_lit = &draw_layered_lit;
    o.draw_point = &draw_point;
    fog_state().output = &send_fog_colour;
}

// Setting the counts to zero is enough to empty the pools; the old records stay in memory and are
// overwritten later. The quad is cleared completely, including the depth and specular that
// set_screen_quad does not write.
void reset_pipeline() {
    Pipeline& p = P();
    p.transparent.polygons = 0;
    p.transparent.vertices = 0;
    p.overwrite.count = 0;
    p.quad = ScreenQuad{};
    p.primitive = kPrimitiveFan;
    render_state() = initial_render_state();
    bind_clip_buffers();
}

// ---- The twelve operations

void draw_flat_polygon(void*, std::uint16_t colour, std::int32_t alpha, std::int32_t n, std::uint32_t,
                       std::int32_t overwrite) {
    if (!polygon_fits(n)) return;
    Pipeline& p = P();
    const std::uint32_t diffuse = colour16_to_diffuse(colour, static_cast<std::uint32_t>(alpha));
    // An opaque polygon is finished in scratch space, which leaves the bound vertex array as it
    // was. A translucent one is finished in place, so its colours in the array are overwritten.
    TLVertex* v = alpha < 255 ? p.vertices : p.flat_scratch;
    if (v != p.vertices) std::memcpy(v, p.vertices, sizeof(TLVertex) * static_cast<std::size_t>(n));
    finish_specular(v, nullptr, n, 0);
    for (std::int32_t i = 0; i < n; ++i) v[i].diffuse = diffuse;
    route(kFlatRoute, v, n, alpha < 255, overwrite, nullptr);
}

void draw_colour_polygon(void*, std::uint16_t, const float* colour, std::uint32_t flags, std::int32_t alpha,
                         std::int32_t n, std::uint32_t, std::int32_t overwrite) {
    if (!polygon_fits(n)) return;
    Pipeline& p = P();
    TLVertex* v = p.vertices;
    const VertexAttrs* a = p.attrs;
    finish_specular(v, a, n, flags);
    // The first vertex's shade sets the brightness for the whole polygon: a shade of 0.25 gives
    // 0.75. The attribute array must therefore be bound.
    const float b = 1.0f - a[0].shade;
    const std::uint32_t abyte = alpha > 255 ? 255u : static_cast<std::uint32_t>(alpha);
    const LightColour& lc = light_colour();
    for (std::int32_t i = 0; i < n; ++i) {
        std::uint32_t ch[3];
        if ((flags & kFlagColouredLight) != 0 && a[i].light > 1.0f / 255.0f) {
            float s[3];
            // The light is added to the shaded colour, unlike in shade_colour where it scales it,
            // so even a black polygon picks up the light's colour.
            for (int c = 0; c < 3; ++c) s[c] = colour[c] * b + lc.colour[c] * a[i].light;
            const float top = s[lc.brightest];
            if (top > 255.0f) {
                // Scaling the three channels by the same factor keeps the hue, where clamping one
                // would shift it. Sums of 510, 200 and 100 become 255, 100 and 50.
                const float scale = 255.0f / top;
                for (float& x : s) x *= scale;
            }
            for (int c = 0; c < 3; ++c) ch[c] = low32(static_cast<double>(s[c]));
        } else {
            for (int c = 0; c < 3; ++c) ch[c] = low32(static_cast<double>(colour[c] * b + 0.5f));
        }
        v[i].diffuse = pack(abyte, ch[0], ch[1], ch[2]);
    }
    // Differs from the old game: translucent colour polygons are kept for the
    // transparent pass like every other operation's, not computed and dropped.
    route(kColourRoute, v, n, alpha < 255, overwrite, nullptr);
}

// Takes the vertex colours as they are, with no shade or coloured light, and passes no flags on,
// so it gets no vertex fog either.
void draw_textured_prelit(void*, std::int32_t n, TextureRecord* texture, float alpha, std::int32_t overwrite) {
    if (!polygon_fits(n)) return;
    Pipeline& p = P();
    finish_specular(p.vertices, p.attrs, n, 0);
    const std::uint32_t ab = alpha_byte(alpha);
    for (std::int32_t i = 0; i < n; ++i) p.vertices[i].diffuse = ab << 24 | lit_colour(p.attrs[i], nullptr);
    textured_op(kPrelitRoute, n, texture, alpha < 1.0f ? 0 : 255, overwrite);
}

void draw_textured_unlit(void*, std::int32_t n, TextureRecord* texture, std::uint32_t, float alpha,
                         std::int32_t overwrite) {
    if (!polygon_fits(n)) return;
    Pipeline& p = P();
    finish_specular(p.vertices, p.attrs, n, 0);
    // White diffuse leaves the texture's own colours unchanged; only alpha varies.
    const std::uint32_t d = alpha >= 1.0f ? 0xFFFFFFFFu : alpha_byte(alpha) << 24 | 0xFFFFFFu;
    for (std::int32_t i = 0; i < n; ++i) p.vertices[i].diffuse = d;
    textured_op(kUnlitRoute, n, texture, alpha < 1.0f ? 0 : 255, overwrite);
}

void draw_textured_flat(void*, std::uint32_t flags, std::int32_t n, TextureRecord* texture, std::uint32_t,
                        float alpha, std::int32_t overwrite) {
    if (!polygon_fits(n)) return;
    Pipeline& p = P();
    finish_specular(p.vertices, p.attrs, n, flags);
    const std::uint32_t ab = alpha_byte(alpha);
    // One brightness for the polygon, taken from vertex 0. Colour and coloured light still differ
    // from vertex to vertex.
    const float b = 1.0f - p.attrs[0].shade;
    for (std::int32_t i = 0; i < n; ++i) p.vertices[i].diffuse = ab << 24 | shade_colour(p.attrs[i], b, flags);
    textured_op(kTexFlatRoute, n, texture, alpha < 1.0f ? 0 : 255, overwrite);
}

// Differs from draw_textured_flat in taking the brightness from each vertex's own shade.
void draw_textured_gouraud(void*, std::uint32_t flags, std::int32_t n, TextureRecord* texture, float alpha,
                           std::int32_t overwrite) {
    if (!polygon_fits(n)) return;
    Pipeline& p = P();
    finish_specular(p.vertices, p.attrs, n, flags);
    const std::uint32_t ab = alpha_byte(alpha);
    for (std::int32_t i = 0; i < n; ++i)
        p.vertices[i].diffuse = ab << 24 | shade_colour(p.attrs[i], 1.0f - p.attrs[i].shade, flags);
    textured_op(kGouraudRoute, n, texture, alpha < 1.0f ? 0 : 255, overwrite);
}

// The light array holds one red, green, blue triple per vertex, so it needs 3 * n floats. A null
// array leaves the vertex colours unlit.
void draw_textured_lit(void*, const float* light, std::uint32_t flags, std::int32_t n, TextureRecord* texture,
                       std::uint32_t, float alpha, std::int32_t overwrite) {
    if (!polygon_fits(n)) return;
    Pipeline& p = P();
    finish_specular(p.vertices, p.attrs, n, flags);
    const std::uint32_t ab = alpha_byte_rounded(alpha);
    for (std::int32_t i = 0; i < n; ++i)
        p.vertices[i].diffuse = ab << 24 | lit_colour(p.attrs[i], light != nullptr ? light + 3 * i : nullptr);
    textured_op(kLitRoute, n, texture, alpha < 1.0f ? 0 : 255, overwrite);
}

void draw_layered_prelit(void*, std::int32_t n, TextureRecord* base) {
    if (!polygon_fits(n)) return;
    Pipeline& p = P();
    finish_specular(p.vertices, p.attrs, n, 0);
    for (std::int32_t i = 0; i < n; ++i) p.vertices[i].diffuse = 0xFF000000u | lit_colour(p.attrs[i], nullptr);
    submit_layered(n, base);
}

void draw_layered_flat(void*, std::uint32_t flags, std::int32_t n, TextureRecord* base) {
    if (!polygon_fits(n)) return;
    Pipeline& p = P();
    finish_specular(p.vertices, p.attrs, n, flags);
    const float b = 1.0f - p.attrs[0].shade;
    for (std::int32_t i = 0; i < n; ++i) p.vertices[i].diffuse = 0xFF000000u | shade_colour(p.attrs[i], b, flags);
    submit_layered(n, base);
}

void draw_layered_gouraud(void*, std::uint32_t flags, std::int32_t n, TextureRecord* base) {
    if (!polygon_fits(n)) return;
    Pipeline& p = P();
    finish_specular(p.vertices, p.attrs, n, flags);
    for (std::int32_t i = 0; i < n; ++i)
        p.vertices[i].diffuse = 0xFF000000u | shade_colour(p.attrs[i], 1.0f - p.attrs[i].shade, flags);
    submit_layered(n, base);
}

void draw_layered_lit(void*, const float* light, std::uint32_t flags, std::int32_t n, TextureRecord* base) {
    if (!polygon_fits(n)) return;
    Pipeline& p = P();
    finish_specular(p.vertices, p.attrs, n, flags);
    for (std::int32_t i = 0; i < n; ++i)
        p.vertices[i].diffuse = 0xFF000000u | lit_colour(p.attrs[i], light != nullptr ? light + 3 * i : nullptr);
    submit_layered(n, base);
}

void draw_point(void*, const float* point, std::uint16_t colour, std::int32_t alpha) {
    TLVertex v{};
    v.x = point[0];
    v.y = point[1];
    v.z = point[2];
    v.rhw = point[2];
    v.diffuse = colour16_to_diffuse(colour, static_cast<std::uint32_t>(alpha));
    v.specular = 0xFF000000u;
    // A translucent point waits in the transparent pool, so that it is sorted among the polygons
    // by its depth.
    if (alpha < 255) {
        add_transparent(kPrimitivePoints, &v, 1, nullptr);
        return;
    }
    RenderState& s = render_state();
    s.texture = -1;
    s.mode = 1;
    if (platform::Render3D* out = render3d(); out != nullptr) out->draw(kPrimitivePoints, &v, 1, s);
}

// ---- Pools

void sort_transparent(std::uint32_t* order, std::uint32_t count) {
    if (count < 2) return;
    const TransparentRecord* records = P().transparent.records;
    auto key = [&](std::uint32_t index) {
        std::int32_t k;
        // Compares the bits of z as an integer. For non-negative floats this gives the same order:
        // 0.5 is 0x3F000000 and 1.0 is 0x3F800000. As z is the reciprocal of depth, ascending keys
        // put the farthest first. Only the first vertex counts, so a record needs at least one.
        std::memcpy(&k, &records[index].first->z, 4);
        return k;
    };
    auto cas = [&](std::int32_t a, std::int32_t b) {
        if (key(order[a]) > key(order[b])) std::swap(order[a], order[b]);
    };
    std::vector<std::pair<std::int32_t, std::int32_t>> stack;
    std::int32_t lo = 0;
    std::int32_t hi = static_cast<std::int32_t>(count) - 1;
    for (;;) {
        while (hi > lo + 8) {
            const std::int32_t mid = (lo + hi) / 2;
            // Sorts the first, middle and last entry. The middle one becomes the pivot, and it
            // also stops both scans below before they can leave the range.
            cas(lo, mid);
            cas(lo, hi);
            cas(mid, hi);
            const std::int32_t pivot = key(order[mid]);
            std::int32_t i = lo + 1;
            std::int32_t j = hi - 1;
            for (;;) {
                while (key(order[i]) < pivot) ++i;
                while (key(order[j]) > pivot) --j;
                if (i > j) break;
                std::swap(order[i], order[j]);
                ++i;
                --j;
                if (i > j) break;
            }
            // The longer part is put on the stack and the shorter one is handled next, which keeps
            // the stack's depth logarithmic in the count.
            if (i + j <= lo + hi) {
                stack.emplace_back(i, hi);
                hi = j;
            } else {
                stack.emplace_back(lo, j);
                lo = i;
            }
        }
        if (stack.empty()) break;
        lo = stack.back().first;
        hi = stack.back().second;
        stack.pop_back();
    }
    // Entries are already close to their final places, so this pass moves each one only a short
    // way.
    for (std::uint32_t k = 1; k < count; ++k) {
        const std::uint32_t x = order[k];
        const std::int32_t kx = key(x);
        std::uint32_t m = k;
        while (m > 0 && key(order[m - 1]) > kx) {
            order[m] = order[m - 1];
            --m;
        }
        order[m] = x;
    }
}

void flush_transparent() {
    TransparentPool& pool = P().transparent;
    if (pool.polygons == 0) return;
    RenderState& s = render_state();
    s.mode = 0;
    s.blend = 1;
    // Translucent polygons are still tested against depth but do not write it, so one cannot hide
    // another drawn after it.
    s.depth_write = 0;
    // Starts from the newest polygon: three polygons give 2, 1, 0. In a pool of up to nine, where
    // only the stable insertion pass runs, equal depths are thus drawn newest first.
    for (std::uint32_t i = 0; i < pool.polygons; ++i) pool.order[i] = pool.polygons - 1 - i;
    sort_transparent(pool.order, pool.polygons);
    platform::Render3D* out = render3d();
    for (std::uint32_t i = 0; i < pool.polygons; ++i) {
        const TransparentRecord& r = pool.records[pool.order[i]];
        if (r.texture != nullptr) {
            set_texture_state(*r.texture);
            // Every blend kind a texture can have (1, 4, 5) modulates alpha.
            s.alpha_modulate = 1;
        } else {
            s.texture = -1;
        }
        if (out != nullptr)
            out->draw(static_cast<std::uint8_t>(r.primitive), r.first, static_cast<std::int32_t>(r.count), s);
    }
    // Opaque draws rely on blending being off and depth writing on, and do not set either
    // themselves. The pool is emptied even if there was no output to draw to.
    s.blend = 0;
    s.depth_write = 1;
    pool.polygons = 0;
    pool.vertices = 0;
}

// Draws in the order the polygons were added, without sorting. With the depth test off, a later
// polygon covers an earlier one.
void flush_overwrite() {
    OverwritePool& pool = P().overwrite;
    if (pool.count == 0) return;
    RenderState& s = render_state();
    s.depth_always = 1;
    for (std::int32_t i = 0; i < pool.count; ++i) {
        const OverwriteRecord& r = pool.records[i];
        switch (r.kind) {
            case 0:
                s.mode = 0;
                s.blend = 1;
                s.depth_write = 0;
                if (r.texture != nullptr) {
                    set_texture_state(*r.texture);
                    s.alpha_modulate = 1;
                } else {
                    s.texture = -1;
                }
                draw_now(r.vertices, r.count);
                // Restored inside the loop because the next record may be opaque.
                s.blend = 0;
                s.depth_write = 1;
                break;
            case 1:
            case 2:
            case 3:
                s.texture = -1;
                s.mode = 1;
                draw_now(r.vertices, r.count);
                break;
            // The only opaque kind here that turns alpha modulation on.
            case 4:
                s.mode = 1;
                set_texture_state(tex_or_none(r.texture));
                s.alpha_modulate = 1;
                draw_now(r.vertices, r.count);
                break;
            case 5:
            case 6:
                s.mode = 0;
                set_texture_state(tex_or_none(r.texture));
                s.alpha_modulate = 0;
                draw_now(r.vertices, r.count);
                break;
            default:
                break;
        }
    }
    s.depth_always = 0;
    pool.count = 0;
}

// ---- Screen quad, depth polygon, depth reset

void set_screen_quad(std::uint16_t colour, const std::int32_t* rect, double alpha) {
    ScreenQuad& q = P().quad;
    q.pending = 1;
    float l = 0;
    float t = 0;
    float r = static_cast<float>(surface16().width);
    float b = static_cast<float>(surface16().height);
    if (rect != nullptr) {
        l = static_cast<float>(rect[0]);
        t = static_cast<float>(rect[1]);
        r = static_cast<float>(rect[2]);
        b = static_cast<float>(rect[3]);
    }
    // The corners run around the edge, which covers the rectangle when drawn as a fan. The
    // primitive type must therefore be a fan when the quad is drawn.
    const float xs[4] = {l, r, r, l};
    const float ys[4] = {t, t, b, b};
    const std::uint32_t d = colour16_to_diffuse(colour, low32(255.0 * alpha) & 0xFF);
    for (int i = 0; i < 4; ++i) {
        q.vertices[i].x = xs[i];
        q.vertices[i].y = ys[i];
        q.vertices[i].diffuse = d;
    }
}

void draw_screen_quad() {
    ScreenQuad& q = P().quad;
    if (q.pending == 0) return;
    RenderState& s = render_state();
    s.mode = 0;
    s.blend = 1;
    s.depth_write = 0;
    s.texture = -1;
    s.depth_always = 1;
    draw_now(q.vertices, 4);
    q.pending = 0;
    s.depth_always = 0;
    s.blend = 0;
    s.depth_write = 1;
}

// Besides cancelling a waiting quad, this sets the fog byte to clear, which zeroed vertices do not
// have.
void reset_screen_quad() {
    ScreenQuad& q = P().quad;
    q.pending = 0;
    for (TLVertex& v : q.vertices) v.specular = 0xFF000000u;
}

void set_screen_quad_depth(float z) {
    for (TLVertex& v : P().quad.vertices) {
        v.z = z;
        v.rhw = z;
    }
}

void draw_depth_polygon(const float* points, std::int32_t n) {
    platform::Render3D* out = render3d();
    if (out == nullptr || n < 3 || n > kMaxPolygonVertices || points == nullptr) return;
    TLVertex v[kMaxPolygonVertices];
    for (std::int32_t j = 0; j < n; ++j) {
        // Reads the points backwards, which reverses the winding: of three points, the last
        // becomes vertex 0.
        const float* pt = points + 3 * (n - 1 - j);
        v[j] = TLVertex{pt[0], pt[1], pt[2], pt[2], 0u, 0xFF000000u, 0.0f, 0.0f};
    }
    // Works on a fresh copy, so the shared state is untouched. Depth writing is on from the start
    // values, while zero alpha with blending keeps the colour from showing.
    RenderState s = initial_render_state();
    s.blend = 1;
    s.mode = 1;
    out->draw(static_cast<std::uint8_t>(P().primitive), v, n, s);
}

void clear_depth_rect(const std::int32_t* rect) {
    platform::Render3D* out = render3d();
    if (out == nullptr || rect == nullptr) return;
    // Opens a scene only if none is open, and then closes it again. It calls the output directly,
    // so the nested scene bracket does not notice.
    const bool open = scene_depth() == 0;
    if (open) out->begin_scene();
    out->clear_depth_rect(rect[0], rect[1], rect[2], rect[3]);
    if (open) out->end_scene();
}

}  // namespace qvid
