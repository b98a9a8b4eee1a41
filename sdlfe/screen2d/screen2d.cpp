#include "sdlfe/screen2d/screen2d.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/os/processor_features.h"
#include "platform/zero_bytes.h"

namespace sdlfe {

namespace {

constexpr std::size_t kTableSize = 65536;

// Widens a channel of `bits` bits to 8 by repeating its top bits below it, so
// that full intensity stays full and black stays black.
std::uint8_t widen(std::uint32_t c, int bits) {
    return static_cast<std::uint8_t>((c << (8 - bits)) | (c >> (2 * bits - 8)));
}

std::uint32_t pack_rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    const std::uint8_t bytes[4] = {r, g, b, a};
    std::uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

std::unique_ptr<std::uint32_t[]> build_table(bool is565) {
    auto table = std::make_unique<std::uint32_t[]>(kTableSize);
    for (std::uint32_t i = 0; i < kTableSize; ++i) {
        std::uint8_t r, g, b;
        if (is565) {
            r = widen((i >> 11) & 0x1F, 5);
            g = widen((i >> 5) & 0x3F, 6);
            b = widen(i & 0x1F, 5);
        } else {
            r = widen((i >> 10) & 0x1F, 5);
            g = widen((i >> 5) & 0x1F, 5);
            b = widen(i & 0x1F, 5);
        }
        table[i] = pack_rgba(r, g, b, 255);
    }
    return table;
}

// The 16-bit pixel at row y, column x of a surface whose rows lie `pitch`
// bytes apart. Read bytewise: a surface's rows need not be 2-byte aligned.
std::uint16_t pixel_at(const std::uint16_t* pixels, std::int32_t pitch, std::int32_t x, std::int32_t y) {
    const auto* base = reinterpret_cast<const unsigned char*>(pixels);
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(y) * pitch + 2 * static_cast<std::ptrdiff_t>(x);
    std::uint16_t p;
    std::memcpy(&p, base + offset, 2);
    return p;
}

struct Viewport {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 640;
    std::int32_t height = 480;
};

// The renderer's viewport, to be put back after the frame's own; the old
// screen's size when the renderer gives none.
Viewport read_viewport(platform::Render3D& renderer) {
    Viewport v;
    if (!renderer.get_viewport(v.x, v.y, v.width, v.height)) {
        v = Viewport{};
    }
    return v;
}

// One row of 16-bit pixels into red, green, blue and alpha bytes, each
// channel widened as the table does, in a loop the compiler can run several
// pixels at a time: a lookup a pixel in the 256 KiB table was most of a
// mission frame's own time. With the key on, the key becomes transparent black.
// The row is read bytewise: a surface's rows need not be 2-byte aligned.
template <int red_at, int green_at, int green_bits>
[[gnu::always_inline]] inline void convert_row_body(const unsigned char* row, std::size_t count,
                                                    std::uint8_t* out, bool key_on, std::uint16_t key) {
    for (std::size_t x = 0; x < count; ++x) {
        std::uint16_t pixel;
        std::memcpy(&pixel, row + 2 * x, 2);
        const std::uint32_t p = pixel;
        const bool shown = !key_on || p != key;
        if constexpr (std::endian::native == std::endian::little) {
            // The four bytes red, green, blue, alpha as one word.
            const std::uint32_t word =
                widen((p >> red_at) & 0x1F, 5) |
                std::uint32_t{widen((p >> green_at) & ((1u << green_bits) - 1), green_bits)} << 8 |
                std::uint32_t{widen(p & 0x1F, 5)} << 16 | 0xFF000000u;
            const std::uint32_t value = shown ? word : 0u;
            std::memcpy(out + 4 * x, &value, 4);
        } else {
            out[4 * x + 0] = shown ? widen((p >> red_at) & 0x1F, 5) : 0;
            out[4 * x + 1] = shown ? widen((p >> green_at) & ((1u << green_bits) - 1), green_bits) : 0;
            out[4 * x + 2] = shown ? widen(p & 0x1F, 5) : 0;
            out[4 * x + 3] = shown ? 255 : 0;
        }
    }
}

using ConvertRow = void (*)(const unsigned char*, std::size_t, std::uint8_t*, bool, std::uint16_t);

void convert_row_565(const unsigned char* row, std::size_t count, std::uint8_t* out, bool key_on,
                     std::uint16_t key) {
    convert_row_body<11, 5, 6>(row, count, out, key_on, key);
}
void convert_row_555(const unsigned char* row, std::size_t count, std::uint8_t* out, bool key_on,
                     std::uint16_t key) {
    convert_row_body<10, 5, 5>(row, count, out, key_on, key);
}

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
// The same rows sixteen pixels at a time where the processor can: a fade
// changes every row of its frames, and each is converted whole. The loop
// above as the compiler vectorised it took twice as long over a fade frame;
// here each channel is widened in 16-bit lanes, the red and green bytes and
// the blue and alpha bytes paired in two words, and the two interleaved into
// the pixels' four bytes. The pixels past the last sixteen go through the
// loop above.
template <int red_at, int green_bits>
__attribute__((target("avx2"))) inline void convert_row_avx2(const unsigned char* row, std::size_t count,
                                                             std::uint8_t* out, bool key_on, std::uint16_t key) {
    const __m256i five = _mm256_set1_epi16(0x1F);
    const __m256i green_mask = _mm256_set1_epi16(static_cast<short>((1 << green_bits) - 1));
    const __m256i alpha = _mm256_set1_epi16(static_cast<short>(0xFF00));
    const __m256i keys = _mm256_set1_epi16(static_cast<short>(key));
    // Without the key no pixel matches a mask of all 0.
    const __m256i keyed_on = key_on ? _mm256_set1_epi16(-1) : _mm256_setzero_si256();
    std::size_t x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * x));
        const __m256i r = _mm256_and_si256(_mm256_srli_epi16(p, red_at), five);
        const __m256i g = _mm256_and_si256(_mm256_srli_epi16(p, 5), green_mask);
        const __m256i b = _mm256_and_si256(p, five);
        const __m256i r8 = _mm256_or_si256(_mm256_slli_epi16(r, 3), _mm256_srli_epi16(r, 2));
        const __m256i g8 = _mm256_or_si256(_mm256_slli_epi16(g, 8 - green_bits),
                                           _mm256_srli_epi16(g, 2 * green_bits - 8));
        const __m256i b8 = _mm256_or_si256(_mm256_slli_epi16(b, 3), _mm256_srli_epi16(b, 2));
        const __m256i hidden = _mm256_and_si256(_mm256_cmpeq_epi16(p, keys), keyed_on);
        const __m256i red_green = _mm256_andnot_si256(hidden, _mm256_or_si256(r8, _mm256_slli_epi16(g8, 8)));
        const __m256i blue_alpha = _mm256_andnot_si256(hidden, _mm256_or_si256(b8, alpha));
        // Within each 128-bit half: pixels 0 to 3 and 8 to 11, then 4 to 7 and 12 to 15.
        const __m256i low = _mm256_unpacklo_epi16(red_green, blue_alpha);
        const __m256i high = _mm256_unpackhi_epi16(red_green, blue_alpha);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x + 32),
                            _mm256_permute2x128_si256(low, high, 0x31));
    }
    convert_row_body<red_at, 5, green_bits>(row + 2 * x, count - x, out + 4 * x, key_on, key);
}

__attribute__((target("avx2"))) void convert_row_565_avx2(const unsigned char* row, std::size_t count,
                                                          std::uint8_t* out, bool key_on, std::uint16_t key) {
    convert_row_avx2<11, 6>(row, count, out, key_on, key);
}
__attribute__((target("avx2"))) void convert_row_555_avx2(const unsigned char* row, std::size_t count,
                                                          std::uint8_t* out, bool key_on, std::uint16_t key) {
    convert_row_avx2<10, 5>(row, count, out, key_on, key);
}

ConvertRow row_converter(bool is565) {
    static const bool avx2 = platform::os::processor_has_avx2();
    if (avx2) return is565 ? &convert_row_565_avx2 : &convert_row_555_avx2;
    return is565 ? &convert_row_565 : &convert_row_555;
}
#else
ConvertRow row_converter(bool is565) {
    return is565 ? &convert_row_565 : &convert_row_555;
}
#endif

}  // namespace

const std::uint32_t* colour_table(bool is565) {
    // Each made when first asked for: a game uses one of the two, and only
    // for the pixels an alpha map blends.
    if (is565) {
        static const std::unique_ptr<std::uint32_t[]> table565 = build_table(true);
        return table565.get();
    }
    static const std::unique_ptr<std::uint32_t[]> table555 = build_table(false);
    return table555.get();
}

std::uint32_t premultiply_colour(std::uint32_t colour, std::uint8_t alpha) {
    std::uint8_t rgba[4];
    std::memcpy(rgba, &colour, 4);
    for (int i = 0; i < 3; ++i) {
        rgba[i] = static_cast<std::uint8_t>((static_cast<std::uint32_t>(rgba[i]) * alpha + 127) / 255);
    }
    rgba[3] = alpha;
    std::uint32_t out;
    std::memcpy(&out, rgba, 4);
    return out;
}

SdlScreen2D::SdlScreen2D(platform::Render3D* renderer) : renderer_(renderer) {}

void SdlScreen2D::upload(const std::uint16_t* pixels, std::int32_t width, std::int32_t height,
                         std::int32_t pitch, bool is565, bool key_on, std::uint16_t key,
                         const std::uint8_t* alpha_map, const std::uint16_t* reference) {
    if (pixels == nullptr || width <= 0 || height <= 0) {
        return;
    }
    // A frame the same as the one the texture holds changes nothing: the
    // menus and the screens after a mission give the same frame again and
    // again, and each conversion and upload of it (and, in a hidden run, each
    // copy of the texture that the frames still waiting to be drawn keep) was
    // work for the same pixels. Of a frame that changed only the rows that
    // changed are converted again: the staging bytes hold the last frame's
    // conversion, and a HUD changes a few of its rows a frame.
    if (!mark_changed_rows(pixels, width, height, pitch, is565, key_on, key, alpha_map, reference)) {
        return;
    }
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    staging_.resize(row_bytes * static_cast<std::size_t>(height));
    const auto* base = reinterpret_cast<const unsigned char*>(pixels);
    const auto count = static_cast<std::size_t>(width);
    const std::uint8_t* const changed = row_changed_.data();
    const ConvertRow convert = row_converter(is565);
    for (std::int32_t y = 0; y < height; ++y) {
        if (changed[y] == 0) continue;
        convert(base + static_cast<std::ptrdiff_t>(y) * pitch, count,
                staging_.data() + static_cast<std::size_t>(y) * row_bytes, key_on, key);
    }
    // The map alone names no pixel: which ones it applies to is told by the
    // reference, so without one there is nothing to blend.
    if (alpha_map != nullptr && reference != nullptr) {
        const std::uint32_t* table = colour_table(is565);
        const std::ptrdiff_t map_stride = pitch / 2;
        for (std::int32_t y = 0; y < height; ++y) {
            if (changed[y] == 0) continue;
            std::uint8_t* out = staging_.data() + static_cast<std::size_t>(y) * row_bytes;
            const std::uint8_t* const map_row = alpha_map + static_cast<std::ptrdiff_t>(y) * map_stride;
            for (std::int32_t x = 0; x < width; ++x) {
                // Most of a map is 0: eight entries of it are passed over at once.
                if (x + 8 <= width) {
                    std::uint64_t eight = 0;
                    std::memcpy(&eight, map_row + x, 8);
                    if (eight == 0) {
                        x += 7;
                        continue;
                    }
                }
                const std::uint8_t a = map_row[x];
                if (a == 0) {
                    continue;
                }
                const std::uint16_t p = pixel_at(pixels, pitch, x, y);
                if (pixel_at(reference, pitch, x, y) != p) {
                    continue;
                }
                const std::uint32_t blended = premultiply_colour(table[p], a);
                std::memcpy(out + static_cast<std::size_t>(x) * 4, &blended, 4);
            }
        }
    }

    if (renderer_ == nullptr) {
        return;
    }
    if (frame_texture_ >= 0 && texture_width_ == width && texture_height_ == height) {
        renderer_->update_texture(frame_texture_, width, height, staging_.data());
        last_.held = true;
        return;
    }
    if (frame_texture_ >= 0) {
        renderer_->release_texture(frame_texture_);
    }
    // A negative id means the renderer made none; the next frame tries again.
    frame_texture_ = renderer_->create_texture_no_mips(width, height, staging_.data());
    texture_width_ = width;
    texture_height_ = height;
    last_.held = frame_texture_ >= 0;
}

bool SdlScreen2D::mark_changed_rows(const std::uint16_t* pixels, std::int32_t width, std::int32_t height,
                                    std::int32_t pitch, bool is565, bool key_on, std::uint16_t key,
                                    const std::uint8_t* alpha_map, const std::uint16_t* reference) {
    // The last frame is kept as three planes without the pitch's padding:
    // its pixels, its map and its reference. A frame without a map (or
    // without its reference, which the map alone cannot be applied without)
    // is kept as one whose map is all 0, which blends nothing either: a lock
    // that drew nothing translucent hands over no map, and a frame with a map
    // and one without differ only in the rows the map sets. A kept map row
    // all 0 is told by `map_set` alone and never written, nor is its
    // reference row: the two planes' pages are taken only by the rows a map
    // sets.
    const bool blended = alpha_map != nullptr && reference != nullptr;
    const auto rows = static_cast<std::size_t>(height);
    const std::size_t pixel_row = static_cast<std::size_t>(width) * 2;
    const std::size_t map_row = static_cast<std::size_t>(width);
    // What the staging bytes hold is this frame's but for the rows that
    // differ only when the texture holds the last frame, converted alike.
    const bool held = last_.held && frame_texture_ >= 0 && texture_width_ == width &&
                      texture_height_ == height && last_.is565 == is565 && last_.key_on == key_on &&
                      (!key_on || last_.key == key) && last_.pixels.size() == rows * pixel_row &&
                      staging_.size() == rows * map_row * 4 && last_.map_set.size() == rows;
    if (!held) {
        last_.pixels.resize(rows * pixel_row);
        last_.maps.resize(rows * map_row);
        last_.references.resize(rows * pixel_row);
        last_.map_set.assign(rows, 0);
    }
    row_changed_.assign(rows, held ? 0 : 1);
    bool any = !held;
    const auto* from_pixels = reinterpret_cast<const unsigned char*>(pixels);
    const auto map_row_set = [&](const std::uint8_t* line) { return !platform::all_zero(line, map_row); };
    for (std::size_t y = 0; y < rows; ++y) {
        unsigned char* const kept = last_.pixels.data() + y * pixel_row;
        const unsigned char* const line = from_pixels + static_cast<std::ptrdiff_t>(y) * pitch;
        bool changed = !held || std::memcmp(kept, line, pixel_row) != 0;
        if (changed) std::memcpy(kept, line, pixel_row);
        unsigned char* const kept_map = last_.maps.data() + y * map_row;
        unsigned char* const kept_reference = last_.references.data() + y * pixel_row;
        const bool kept_set = held && last_.map_set[y] != 0;
        if (!blended) {
            // An all-0 map row: it differs from the kept one only where that
            // one had a byte set; its reference row is not looked at.
            changed = changed || kept_set;
            last_.map_set[y] = 0;
        } else {
            const std::uint8_t* const map_line = alpha_map + static_cast<std::ptrdiff_t>(y) * (pitch / 2);
            const auto* reference_line =
                reinterpret_cast<const unsigned char*>(reference) + static_cast<std::ptrdiff_t>(y) * pitch;
            const bool set = map_row_set(map_line);
            if (!held || set != kept_set || (set && std::memcmp(kept_map, map_line, map_row) != 0)) {
                // The map's row changed: its reference row is taken whole
                // (while the map's row was all 0 it was not looked at).
                changed = true;
                if (set) {
                    std::memcpy(kept_map, map_line, map_row);
                    std::memcpy(kept_reference, reference_line, pixel_row);
                }
                last_.map_set[y] = set ? 1 : 0;
            } else if (set) {
                // The reference counts only where the map is set: a map row
                // all 0 (most of a HUD's) leaves its reference row unread.
                if (std::memcmp(kept_reference, reference_line, pixel_row) != 0) {
                    changed = true;
                    std::memcpy(kept_reference, reference_line, pixel_row);
                }
            }
        }
        if (changed) {
            row_changed_[y] = 1;
            any = true;
        }
    }
    if (!any) return false;
    // Kept as this frame's; `held` is set again once the texture has it.
    last_.held = false;
    last_.is565 = is565;
    last_.key_on = key_on;
    last_.key = key;
    return true;
}

void SdlScreen2D::draw_quad(std::int32_t width, std::int32_t height, bool blend) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const platform::Render3DVertex quad[4] = {
        {0.0f, 0.0f, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFF000000u, 0.0f, 0.0f},
        {w, 0.0f, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFF000000u, 1.0f, 0.0f},
        {w, h, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFF000000u, 1.0f, 1.0f},
        {0.0f, h, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFF000000u, 0.0f, 1.0f},
    };
    platform::Render3DState state;
    state.texture = frame_texture_;
    state.address_u = 3;
    state.address_v = 3;
    state.depth_always = 1;
    state.screen_space = 1;
    state.blend = blend ? 1 : 0;
    renderer_->begin_scene();
    renderer_->draw(platform::kPrimitiveTriangleFan, quad, 4, state);
    renderer_->end_scene();
}

void SdlScreen2D::present(const std::uint16_t* pixels, std::int32_t width, std::int32_t height,
                          std::int32_t pitch, bool is565) {
    if (width <= 0 || height <= 0 || renderer_ == nullptr || pixels == nullptr) {
        return;
    }
    ++frames_presented_;
    upload(pixels, width, height, pitch, is565, false, 0, nullptr, nullptr);

    const Viewport saved = read_viewport(*renderer_);
    renderer_->set_viewport(0, 0, width, height);
    renderer_->clear(1, 0, 0, 0);
    draw_quad(width, height, false);
    renderer_->end_frame();
    renderer_->set_viewport(saved.x, saved.y, saved.width, saved.height);
}

void SdlScreen2D::overlay(const std::uint16_t* pixels, std::int32_t width, std::int32_t height,
                          std::int32_t pitch, bool is565, std::uint16_t key, const std::uint8_t* alpha_map,
                          const std::uint16_t* reference) {
    if (width < 1 || height < 1 || renderer_ == nullptr || pixels == nullptr) {
        return;
    }
    // The 3D scene recorded so far is drawn first so that the layer lands on top.
    renderer_->flush_scene();

    bool any_shown = false;
    for (std::int32_t y = 0; y < height && !any_shown; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            if (pixel_at(pixels, pitch, x, y) != key) {
                any_shown = true;
                break;
            }
        }
    }
    if (!any_shown) {
        return;
    }
    upload(pixels, width, height, pitch, is565, true, key, alpha_map, reference);

    const Viewport saved = read_viewport(*renderer_);
    renderer_->set_viewport(0, 0, width, height);
    draw_quad(width, height, true);
    renderer_->set_viewport(saved.x, saved.y, saved.width, saved.height);
}

}  // namespace sdlfe
