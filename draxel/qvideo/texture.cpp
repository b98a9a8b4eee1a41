/*
 * Turns 16-bit images into four-byte texels, hands them to the 3D output and keeps a small heap
 * record for each texture made. texture_get refuses unfit images with a report and the shared
 * default record; otherwise the caller owns the new record until texture_release. texture_update
 * converts again and sends the result to the same output id. Conversion reads the channel masks
 * current at that moment, so they must match the image's pixels. The image library gets to the
 * same three operations through function pointers, once install_texture_hooks has run.
 */
#include "draxel/qvideo/texture.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qvideo/fog.h"
#include "draxel/qvideo/output.h"
#include "draxel/qvideo/surface16.h"

namespace qvid {

namespace {
constexpr const char* kSource = "qVideo\\qvid_ddd3d";
// The size limits texture_get checks against; device_caps() lets others change them.
DeviceCaps g_caps;
// Static storage, so it must never reach the delete in texture_release.
TextureRecord g_default_record;
TextureRecord* g_default = &g_default_record;

// The three texture messages are formatted into 160 characters.
void report_texture(std::int32_t line, const char* text) {
    // The line is a fixed number passed by the caller, not the place in the source. The tests
    // expect 599, 632 and 654, so they stay as they are when code moves.
    qerr::report(512, kSource, line, text);
}

// Built from two bytes, low one first, so neither the alignment of the buffer nor the host's byte
// order matters.
std::uint16_t pixel_at(const qimg::Image* image, std::size_t i) {
    return static_cast<std::uint16_t>(image->pixels[2 * i] | (image->pixels[2 * i + 1] << 8));
}

// One channel's field of a pixel: its mask, the mask's lowest bit and its
// width, worked out once for every pixel of an image.
struct Field {
    std::uint32_t mask = 0;
    std::int32_t shift = 0;
    std::int32_t bits = 0;

    // For 0xF800 the shift is 11 and the width 5. A zero mask gets 0 for both, since countr_zero
    // would return 32 and the shift in of() would be undefined. Counting the set bits gives the
    // width only when they are adjacent.
    explicit Field(std::uint32_t m)
        : mask(m), shift(m == 0 ? 0 : std::countr_zero(m)), bits(m == 0 ? 0 : std::popcount(m)) {}
    // The field in the pixel, shifted down to bit 0.
    std::uint32_t of(std::uint32_t pixel) const { return (pixel & mask) >> shift; }
};

// Sides of 0 or less count as no pixels, so a negative one can't turn into a huge size.
std::size_t pixel_count(const qimg::Image* image) {
    if (image->width <= 0 || image->height <= 0) return 0;
    return static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
}
}  // namespace

DeviceCaps& device_caps() {
    return g_caps;
}

// Returns the pointer itself by reference, so another record can be put in as the default.
TextureRecord*& default_texture() {
    return g_default;
}

// The value must fit in its bits, or it would run into the copy before it. For 0x10 in 5 bits the
// accumulator goes 0x10, 0x210 with 10 bits filled, and 0x210 >> 2 = 0x84. A field wider than 8
// bits takes one pass and keeps its top 8.
std::uint8_t widen_field(std::uint32_t value, std::int32_t bits) {
    if (bits <= 0) return 0;
    std::uint32_t acc = 0;
    std::int32_t filled = 0;
    while (filled < 8) {
        acc = (acc << bits) | value;
        filled += bits;
    }
    return static_cast<std::uint8_t>(acc >> (filled - 8));
}

// The caller provides 4 bytes for each pixel. Null pixels leave the buffer untouched, which is why
// both callers zero it for that case.
void image_to_rgba(const qimg::Image* image, bool alpha, std::uint8_t* texels) {
    const std::size_t n = pixel_count(image);
    if (image->pixels == nullptr) return;
    const ChannelMasks& masks = pixel_format();
    const Field red(static_cast<std::uint32_t>(masks.red));
    const Field green(static_cast<std::uint32_t>(masks.green));
    const Field blue(static_cast<std::uint32_t>(masks.blue));
    // Each channel's widened values looked up from a table made once an image
    // (a field of a 16-bit pixel has at most 16 bits): widening bit by bit for
    // every channel of every pixel was most of the time the shadows, remade
    // every frame of a mission, took to send.
    const auto table_of = [](const Field& f, std::int32_t shown_bits, std::vector<std::uint8_t>& table) {
        // A pixel has 16 bits: a field's values stop at its mask's low 16 bits.
        const std::uint32_t values = ((f.mask & 0xFFFFu) >> f.shift) + 1u;
        // For 0xF800 this makes 32 entries. A mask wholly above bit 15 makes one, which is enough
        // because the field of a 16-bit pixel is then always 0.
        table.resize(values);
        for (std::uint32_t v = 0; v < values; ++v) {
            // For four-bit alpha the colours are cut to 4 bits as well: 0x13 in 5 bits becomes 9,
            // then 0x99. Narrower fields have no top 4 bits to take and are widened whole.
            const bool top4 = shown_bits == 4 && f.bits >= 4;
            table[v] = top4 ? widen_field(v >> (f.bits - 4), 4) : widen_field(v, f.bits);
        }
    };
    const std::uint8_t* source = image->pixels;
    // Alpha asked for without an alpha plane is the one case left for the colour key below.
    if (!alpha || image->alpha != nullptr) {
        const std::int32_t shown = alpha ? 4 : 8;
        // Kept between calls to save the allocations, and separate for each thread so that two
        // conversions can't overwrite each other's tables.
        static thread_local std::vector<std::uint8_t> reds, greens, blues;
        table_of(red, shown, reds);
        table_of(green, shown, greens);
        table_of(blue, shown, blues);
        std::uint8_t alphas[256];
        for (std::uint32_t a = 0; a < 256; ++a) alphas[a] = alpha ? widen_field(a >> 4, 4) : 255;
        const std::uint8_t* const image_alpha = image->alpha;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t p = static_cast<std::uint32_t>(source[2 * i] | (source[2 * i + 1] << 8));
            std::uint8_t* t = texels + 4 * i;
            t[0] = reds[red.of(p)];
            t[1] = greens[green.of(p)];
            t[2] = blues[blue.of(p)];
            // Without a plane in use the index is 255, whose entry is 255 because alpha is then
            // false.
            t[3] = alphas[image_alpha != nullptr && alpha ? image_alpha[i] : 255];
        }
        return;
    }
    // A colour-keyed image: 5-5-5 whatever the format, clear where the pixel is 0.
    std::uint8_t fives[32];
    for (std::uint32_t v = 0; v < 32; ++v) fives[v] = widen_field(v, 5);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = pixel_at(image, i);
        std::uint8_t* t = texels + 4 * i;
        t[0] = fives[(p >> 11) & 0x1F];
        // Skips bit 5, the lowest green bit of 5-6-5. The pixel 0x0020 therefore comes out black,
        // yet opaque, as the key tests the whole pixel.
        t[1] = fives[(p >> 6) & 0x1F];
        t[2] = fives[p & 0x1F];
        t[3] = p != 0 ? 255 : 0;
    }
}

TextureRecord* texture_get(const char* name, const qimg::Image* image, bool alpha, bool clamp_u, bool clamp_v) {
    if (image == nullptr) return g_default;
    const char* shown = name != nullptr ? name : "";
    const std::int32_t w = image->width;
    const std::int32_t h = image->height;
    char text[160];
    // Compared unsigned, so that a negative side fails too: -2 becomes 4294967294.
    if (static_cast<std::uint32_t>(w) > static_cast<std::uint32_t>(g_caps.max_width) ||
        static_cast<std::uint32_t>(h) > static_cast<std::uint32_t>(g_caps.max_height)) {
        std::snprintf(text, sizeof text, "Texture [%s] dimensions [%d x %d] are too large.  Using default texture.",
                      shown, w, h);
        report_texture(599, text);
        return g_default;
    }
    // Allows up to 8 to 1: 256 x 32 passes because 8 x 32 = 256 isn't below 256, while 256 x 31
    // gives 248 and is refused.
    if (w != h && (8 * h < w || 8 * w < h)) {
        std::snprintf(text, sizeof text,
                      "Texture [%s] dimensions [%d x %d] have bad aspect ratio.Using default texture.", shown, w, h);
        report_texture(632, text);
        return g_default;
    }
    if (image->palette != nullptr) {
        std::snprintf(text, sizeof text, "Texture [%s] Palettes not supported  Using default texture.", shown);
        report_texture(654, text);
        return g_default;
    }
    // 1 is opaque, 4 takes its alpha from the plane and 5 from the colour key. The choice matches
    // the branches of image_to_rgba, and the two must change together.
    const std::int32_t kind = !alpha ? 1 : (image->alpha != nullptr ? 4 : 5);
    std::vector<std::uint8_t> texels(pixel_count(image) * 4, 0);
    image_to_rgba(image, alpha, texels.data());
    auto* record = new TextureRecord{};
    // With no output the record keeps its negative id, which texture_update and texture_release
    // take to mean that there is nothing to send or free.
    if (platform::Render3D* out = render3d(); out != nullptr)
        record->texture = out->create_texture(w, h, texels.data(), static_cast<std::uint8_t>(kind));
    record->blend_kind = kind;
    record->address_u = clamp_u ? 3 : 1;
    record->address_v = clamp_v ? 3 : 1;
    return record;
}

void texture_update(TextureRecord* record, const qimg::Image* image) {
    if (record == nullptr || image == nullptr || record->texture < 0) return;
    platform::Render3D* out = render3d();
    if (out == nullptr) return;
    // One buffer for every update: the shadows send theirs every frame.
    static thread_local std::vector<std::uint8_t> texels;
    texels.resize(pixel_count(image) * 4);
    // The buffer still holds the texels of an earlier update, and image_to_rgba writes nothing for
    // null pixels; without the fill the old image would be sent again.
    if (image->pixels == nullptr) std::fill(texels.begin(), texels.end(), std::uint8_t{0});
    // The image's own flag decides here; the record's blend kind is neither read nor changed.
    image_to_rgba(image, (image->flags & qimg::kImageColourKey) != 0, texels.data());
    out->update_texture(record->texture, image->width, image->height, texels.data());
}

void texture_release(TextureRecord* record) {
    // Both are tested because default_texture() can be pointed elsewhere, and the built-in record
    // must not be deleted even then.
    if (record == nullptr || record == g_default || record == &g_default_record) return;
    if (platform::Render3D* out = render3d(); out != nullptr && record->texture >= 0)
        out->release_texture(record->texture);
    // Expects a record made by texture_get; every pointer to it is dead afterwards.
    delete record;
}

namespace {
// These three match the signatures of the image library, which holds a texture as void*. Its keyed
// flag becomes alpha, so an image with an alpha plane still gets kind 4 rather than the colour
// key.
void* hook_get(const char* name, qimg::Image* image, bool keyed, bool clamp_u, bool clamp_v) {
    return texture_get(name, image, keyed, clamp_u, clamp_v);
}
void hook_resend(void* texture, qimg::Image* image) {
    texture_update(static_cast<TextureRecord*>(texture), image);
}
void hook_release(void* texture) {
    texture_release(static_cast<TextureRecord*>(texture));
}
}  // namespace

void install_texture_hooks() {
    qimg::texture_video().texture_get = &hook_get;
    // Slots upload their images only while drawing goes through the 3D output.
    qimg::texture_video().hardware_drawing = &fog_state().accelerated;
    qimg::texture_hooks().resend = &hook_resend;
    qimg::texture_hooks().release = &hook_release;
}

}  // namespace qvid
