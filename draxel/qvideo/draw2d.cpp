#include "draxel/qvideo/draw2d.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qvideo/surface16.h"

namespace qvid {

namespace {

bool g_pixels_unseen = false;

constexpr std::int64_t kLargestPart = 2048;

// Division rounding towards minus infinity.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The drawing surface's row length in pixels, or 0 when it cannot be drawn into.
std::int64_t drawing_stride(const Surface16& s) {
    if (s.pixels == nullptr || s.width <= 0 || s.height <= 0) return 0;
    const std::int64_t stride = s.pitch / 2;
    // Differs from the old game: a surface whose rows are shorter than its width is not drawn into.
    return stride >= s.width ? stride : 0;
}

std::uint16_t load16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// A surface pixel and the source pixel that the picture puts there.
struct Source {
    const qimg::Image& image;
    std::int64_t stride;
    std::int32_t entries;  // palette entries; 0 for a picture of 16-bit pixels

    // The pixel's raw value (index or 16-bit colour) and its colour; false when
    // the index names no palette entry.
    bool at(std::int64_t offset, std::uint32_t& raw, std::uint16_t& colour) const {
        return entries > 0 ? indexed_at(offset, raw, colour) : word_at(offset, raw, colour);
    }
    // The same for a picture of palette indices.
    bool indexed_at(std::int64_t offset, std::uint32_t& raw, std::uint16_t& colour) const {
        raw = image.pixels[offset];
        // Differs from the old game: an index past the palette is skipped, not read past it.
        if (raw >= static_cast<std::uint32_t>(entries)) return false;
        colour = load16(image.palette + 2 * raw);
        return true;
    }
    // The same for a picture of 16-bit pixels.
    bool word_at(std::int64_t offset, std::uint32_t& raw, std::uint16_t& colour) const {
        raw = load16(image.pixels + 2 * offset);
        colour = static_cast<std::uint16_t>(raw);
        return true;
    }
};

}  // namespace

namespace {

// The plain blend of the pixel towards the source by alpha / 256.
std::uint16_t blend_plain(std::uint16_t* pixel, std::uint16_t source, std::int32_t alpha, bool rgb565) {
    const std::int32_t d = *pixel;
    const std::int32_t s = source;
    const auto field = [&](std::int32_t mask, bool paired) {
        const std::int64_t product = static_cast<std::int64_t>((s & mask) - (d & mask)) * alpha;
        std::int64_t delta = floor_div(product, 256);
        // The 5-6-5 green field moves in steps of two of its units.
        if (paired) delta = floor_div(delta, 64) * 64 + (product < 0 ? 32 : 0);
        return static_cast<std::int32_t>(((d & mask) + delta) & mask);
    };
    const std::int32_t red = field(rgb565 ? 0xF800 : 0x7C00, false);
    const std::int32_t green = field(rgb565 ? 0x07E0 : 0x03E0, rgb565);
    const std::int32_t blue = field(0x001F, false);
    *pixel = static_cast<std::uint16_t>(red | green | blue);
    return *pixel;
}

// The pixel's entry in the alpha map, or -1 when the map is off or the pixel
// lies outside it.
std::int64_t alpha_entry(const std::uint16_t* pixel) {
    const AlphaMap& a = alpha_map();
    const Surface16& s = surface16();
    if (a.coverage == nullptr || a.written == nullptr || s.pixels == nullptr || pixel < s.pixels) return -1;
    const auto index = static_cast<std::size_t>(pixel - s.pixels);
    return index < a.size ? static_cast<std::int64_t>(index) : -1;
}

}  // namespace

std::uint16_t blend_pixel(std::uint16_t* pixel, std::uint16_t source, std::int32_t alpha, bool rgb565) {
    const std::int64_t i = alpha_entry(pixel);
    if (i < 0) return blend_plain(pixel, source, alpha, rgb565);
    AlphaMap& a = alpha_map();
    std::uint8_t& c = a.coverage[i];
    std::uint16_t& saved = a.written[i];
    const std::uint16_t d = *pixel;
    if (c != 0 && d == saved && c < 255) {
        // Translucent layers add up: the coverage grows towards full and the
        // new layer's share of the pixel shrinks with it.
        const std::uint32_t k = static_cast<std::uint32_t>(alpha) & 0xFF;
        const std::uint32_t t = k + ((static_cast<std::uint32_t>(c) * (255 - k) * 32897u) >> 23);
        const auto v = static_cast<std::uint16_t>((255 * k) / static_cast<std::uint16_t>(t));
        blend_plain(pixel, source, v, rgb565);
        c = static_cast<std::uint8_t>(t);
        a.marked = true;
        saved = *pixel;
        return *pixel;
    }
    if (!(c != 0 && d == saved) && d == static_cast<std::uint16_t>(a.key)) {
        *pixel = source;
        c = static_cast<std::uint8_t>(alpha);
        a.marked = true;
        saved = source;
        return *pixel;
    }
    c = 0;
    return blend_plain(pixel, source, alpha, rgb565);
}

namespace {

// The picture's row length and palette entries (0 for 16-bit pixels); false
// when it draws nothing. Differs from the old game: short rows, or 8-bit
// pixels without colours, draw nothing.
bool drawable(const qimg::Image& image, std::int64_t& row_length, std::int32_t& entries) {
    row_length = image.row_length > 0 ? image.row_length : image.width;
    if (row_length < image.width) return false;
    entries = 0;
    if (image.palette != nullptr) {
        if (image.flags & qimg::kImageArchivePalette) {
            entries = 256;
        } else if (image.flags & qimg::kImage16Bit) {
            entries = image.palette_entries;
        }
        return entries != 0;
    }
    return (image.flags & qimg::kImage16Bit) != 0;
}

}  // namespace

bool shown_bounds(const qimg::Image* image, std::int32_t key, const Rect* part, Rect& out) {
    if (image == nullptr || image->pixels == nullptr) return false;
    std::int64_t left = 0, top = 0;
    std::int64_t w = image->width, h = image->height;
    if (part != nullptr) {
        left = std::max<std::int64_t>(part->left, 0);
        top = std::max<std::int64_t>(part->top, 0);
        w = std::min<std::int64_t>(part->right, image->width) - left;
        h = std::min<std::int64_t>(part->bottom, image->height) - top;
    }
    if (w <= 0 || h <= 0 || w > kLargestPart || h > kLargestPart) return false;
    std::int64_t row_length = 0;
    std::int32_t entries = 0;
    if (!drawable(*image, row_length, entries)) return false;
    const Source source{*image, row_length, entries};
    // The same pixels as blit_image skips: alpha at or under the threshold,
    // or the key's value in a keyed picture.
    const bool keyed = (image->flags & qimg::kImageColourKey) != 0;
    const std::int32_t threshold = surface16().green_bits == 6 ? 3 : 7;
    const std::uint32_t key_value = static_cast<std::uint32_t>(key) & (entries > 0 ? 0xffu : 0xffffu);
    std::int64_t x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            const std::int64_t offset = (top + y) * row_length + left + x;
            std::uint32_t raw = 0;
            std::uint16_t colour = 0;
            if (!source.at(offset, raw, colour)) continue;
            if (image->alpha != nullptr ? image->alpha[offset] <= threshold : keyed && raw == key_value) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return false;
    out = Rect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1 + 1),
               static_cast<std::int32_t>(y1 + 1)};
    return true;
}

void set_pixels_unseen(bool on) {
    g_pixels_unseen = on;
}

bool pixels_unseen() {
    return g_pixels_unseen;
}

std::int32_t blit_image(const qimg::Image* image, std::int32_t x, std::int32_t y, std::int32_t key,
                        const Rect* part) {
    Surface16& s = surface16();
    const std::int64_t stride = drawing_stride(s);
    if (image == nullptr || image->pixels == nullptr || stride == 0) return 0;

    std::int64_t left = 0, top = 0;
    std::int64_t w = image->width, h = image->height;
    std::int64_t dx = x, dy = y;
    if (part != nullptr) {
        left = part->left;
        top = part->top;
        if (left < 0) {
            dx -= left;
            left = 0;
        }
        if (top < 0) {
            dy -= top;
            top = 0;
        }
        w = std::min<std::int64_t>(part->right, image->width) - left;
        h = std::min<std::int64_t>(part->bottom, image->height) - top;
    }
    if (w <= 0 || h <= 0 || w > kLargestPart || h > kLargestPart) return 0;

    const std::int64_t x0 = std::max<std::int64_t>(dx, 0);
    const std::int64_t y0 = std::max<std::int64_t>(dy, 0);
    const std::int64_t x1 = std::min<std::int64_t>(dx + w, s.width);
    const std::int64_t y1 = std::min<std::int64_t>(dy + h, s.height);
    if (x0 >= x1 || y0 >= y1) return 0;

    std::int64_t row_length = 0;
    std::int32_t entries = 0;
    if (!drawable(*image, row_length, entries)) return 0;
    if (g_pixels_unseen) return 1;
    const Source source{*image, row_length, entries};
    const bool keyed = (image->flags & qimg::kImageColourKey) != 0;
    const bool rgb565 = s.green_bits == 6;
    const std::int32_t threshold = rgb565 ? 3 : 7;
    const std::uint32_t key_value = static_cast<std::uint32_t>(key) & (entries > 0 ? 0xffu : 0xffffu);

    // Each written pixel is marked as fully covered in the alpha map, as alpha_clear does; the map's
    // entry is found from the row's start here instead of once per pixel.
    const AlphaMap& map = alpha_map();
    std::uint8_t* const coverage = map.coverage;
    const std::size_t covered = map.size;
    const auto clear_span = [&](std::int64_t from, std::int64_t to) {
        if (coverage == nullptr || !map.marked) return;
        const auto end = std::min<std::size_t>(static_cast<std::size_t>(to), covered);
        const auto begin = static_cast<std::size_t>(from);
        if (begin < end) std::memset(coverage + begin, 0, end - begin);
    };
    const auto clear_one = [&](std::int64_t at) {
        if (coverage != nullptr && map.marked && static_cast<std::size_t>(at) < covered) coverage[at] = 0;
    };
    // A plain picture of 16-bit pixels is copied a row at a time, unless its pixels lie in the
    // surface itself (a row copied onto itself keeps the pixel-by-pixel order).
    const auto surface_begin = reinterpret_cast<std::uintptr_t>(s.pixels);
    const auto surface_end = surface_begin + static_cast<std::uintptr_t>(stride * s.height * 2);
    const auto picture_begin = reinterpret_cast<std::uintptr_t>(image->pixels);
    const auto picture_end = picture_begin + static_cast<std::uintptr_t>((top + h) * row_length * 2);
    const bool apart = picture_end <= surface_begin || picture_begin >= surface_end;
    const bool copied = entries == 0 && image->alpha == nullptr && !keyed && apart &&
                        std::endian::native == std::endian::little;

    for (std::int64_t py = y0; py < y1; ++py) {
        const std::int64_t row = top + (py - dy);
        std::uint16_t* out = s.pixels + py * stride;
        const std::int64_t first = py * stride;  // the row's first entry in the alpha map
        const std::int64_t base = row * row_length + left - dx;
        if (copied) {
            std::memcpy(out + x0, image->pixels + 2 * (base + x0), static_cast<std::size_t>(x1 - x0) * 2);
            clear_span(first + x0, first + x1);
            continue;
        }
        if (image->alpha == nullptr) {
            // A picture without alpha, keyed or of palette entries (the HUD's
            // gauges and the screens' pictures, each frame): the row's own loop
            // for its kind of pixel, with the map's bound taken once a row.
            // The pixels are taken and written one by one, in order, as below.
            const std::int64_t mapped =
                coverage == nullptr || !map.marked
                    ? x0
                    : std::clamp<std::int64_t>(static_cast<std::int64_t>(covered) - first, x0, x1);
            const auto row_of = [&](auto read) {
                for (std::int64_t px = x0; px < x1; ++px) {
                    std::uint32_t raw = 0;
                    std::uint16_t colour = 0;
                    if (!read(base + px, raw, colour) || (keyed && raw == key_value)) continue;
                    out[px] = colour;
                    if (px < mapped) coverage[first + px] = 0;
                }
            };
            if (entries > 0) {
                row_of([&](std::int64_t offset, std::uint32_t& raw, std::uint16_t& colour) {
                    return source.indexed_at(offset, raw, colour);
                });
            } else {
                row_of([&](std::int64_t offset, std::uint32_t& raw, std::uint16_t& colour) {
                    return source.word_at(offset, raw, colour);
                });
            }
            continue;
        }
        for (std::int64_t px = x0; px < x1; ++px) {
            const std::int64_t offset = base + px;
            std::uint32_t raw = 0;
            std::uint16_t colour = 0;
            if (!source.at(offset, raw, colour)) continue;
            if (image->alpha != nullptr) {
                const std::int32_t a = image->alpha[offset];
                if (a <= threshold) continue;
                if (a >= 252) {
                    out[px] = colour;
                    clear_one(first + px);
                } else {
                    blend_pixel(&out[px], colour, a, rgb565);
                }
            } else if (!(keyed && raw == key_value)) {
                out[px] = colour;
                clear_one(first + px);
            }
        }
    }
    return 1;
}

std::uint16_t draw_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                        std::uint16_t colour) {
    Surface16& s = surface16();
    const std::int64_t stride = drawing_stride(s);
    if (stride == 0 || g_pixels_unseen) return colour;
    const std::int64_t dx = std::int64_t{x1} - x0, dy = std::int64_t{y1} - y0;
    const std::int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const std::int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    const auto plot = [&](std::int64_t x, std::int64_t y) {
        if (x < 0 || x >= s.width || y < 0 || y >= s.height) return;
        std::uint16_t* at = s.pixels + y * stride + x;
        *at = colour;
        alpha_clear(at);
    };
    std::int64_t x = x0, y = y0;
    if (ady < adx) {
        std::int64_t error = adx / 2;
        for (std::int64_t i = 0; i <= adx; ++i) {
            plot(x, y);
            error += ady;
            if (error > adx) {
                y += sy;
                error -= adx;
            }
            x += sx;
        }
    } else {
        std::int64_t error = ady / 2;
        for (std::int64_t i = 0; i <= ady; ++i) {
            plot(x, y);
            error += adx;
            if (error > ady) {
                x += sx;
                error -= ady;
            }
            y += sy;
        }
    }
    return colour;
}

std::vector<std::uint16_t>& ripple_scratch() {
    static std::vector<std::uint16_t> scratch;
    return scratch;
}

namespace {

// The old program's approximate square root: the float's bits halved plus 0x1FC00000.
float fast_sqrt(float v) {
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(v) >> 1) + 0x1FC00000u);
}

template <class Real>
void ripple_pixels(const EffectSurface& e, std::int64_t cx, std::int64_t cy, std::int64_t r, std::int64_t R,
                   double amplitude, double wavelength, double phase, const Rect& clip) {
    // Only the part of the square inside the clip is visited, and the tables
    // reach no further than its farthest pixel can ask for.
    const std::int64_t u0 = std::max<std::int64_t>(-R, clip.left - cx);
    const std::int64_t u1 = std::min<std::int64_t>(R, clip.right - 1 - cx);
    const std::int64_t v0 = std::max<std::int64_t>(-R, clip.top - cy);
    const std::int64_t v1 = std::min<std::int64_t>(R, clip.bottom - 1 - cy);
    if (u0 > u1 || v0 > v1) return;
    const std::int64_t far = std::max({std::llabs(u0), std::llabs(u1), std::llabs(v0), std::llabs(v1)});
    const std::int64_t K = std::min<std::int64_t>(R, 2 * far + 2);

    std::vector<Real> offset(static_cast<std::size_t>(K) + 1, Real(0));
    std::vector<Real> inverse(static_cast<std::size_t>(K) + 1, Real(0));
    // Differs from the old game: a wavelength of 0 takes the phase alone instead of dividing by zero.
    const auto angle = [&](double j) { return wavelength != 0.0 ? j / wavelength + phase : phase; };
    for (std::int64_t j = std::max<std::int64_t>(r - 1, 1); j <= K; ++j) {
        offset[static_cast<std::size_t>(j)] =
            static_cast<Real>(amplitude * std::sin(angle(static_cast<double>(j))));
        inverse[static_cast<std::size_t>(j)] = static_cast<Real>(1.0 / static_cast<double>(j));
    }
    offset[0] = static_cast<Real>(amplitude * std::sin(phase));
    inverse[0] = Real(1);

    std::vector<std::uint16_t>& scratch = ripple_scratch();
    const std::int64_t stride = e.pitch_pixels;
    const auto inside = [&](std::int64_t x, std::int64_t y) {
        return x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
    };
    for (std::int64_t v = v0; v <= v1; ++v) {
        for (std::int64_t u = u0; u <= u1; ++u) {
            const std::int64_t q = u * u + v * v;
            std::int64_t du = 0, dv = 0;
            if (r * r < q && q < R * R) {
                const std::int64_t k =
                    std::min<std::int64_t>(static_cast<std::int64_t>(fast_sqrt(static_cast<float>(q))), K);
                const Real step = offset[static_cast<std::size_t>(k)] * inverse[static_cast<std::size_t>(k)];
                du = static_cast<std::int64_t>(static_cast<Real>(u) * step);
                dv = static_cast<std::int64_t>(static_cast<Real>(v) * step);
            }
            const std::int64_t x = cx + u, y = cy + v;
            const std::int64_t from_x = x + du, from_y = y + dv;
            // The approximate root can carry a source a pixel past the amplitude, so every source is checked.
            // Differs from the old game: a source outside the clip leaves the pixel as it was.
            const std::size_t at = static_cast<std::size_t>(y * stride + x);
            scratch[at] = inside(from_x, from_y) ? e.pixels[from_y * stride + from_x] : e.pixels[at];
        }
    }
    for (std::int64_t v = v0; v <= v1; ++v) {
        for (std::int64_t u = u0; u <= u1; ++u) {
            if (std::llabs(u) <= r && std::llabs(v) <= r) continue;
            const std::size_t at = static_cast<std::size_t>((cy + v) * stride + cx + u);
            e.pixels[at] = scratch[at];
        }
    }
}

}  // namespace

void ripple(std::int32_t cx, std::int32_t cy, std::int32_t inner, std::int32_t outer, std::int32_t amplitude,
            std::int32_t wavelength, float phase, const Rect* clip, bool exact) {
    const EffectSurface& e = effect_surface();
    // Differs from the old game: a phase that is not finite ripples nothing instead of reading from nowhere.
    if (!std::isfinite(phase)) return;
    if (e.pixels == nullptr || e.width <= 0 || e.height <= 0 || e.pitch_pixels < e.width) return;
    const std::int64_t R = std::max<std::int64_t>(outer, 0);
    const std::int64_t r = std::max<std::int64_t>(std::min<std::int64_t>(inner, R), 0);
    if (r == R) return;

    Rect area = clip != nullptr ? *clip : Rect{0, 0, e.width - 1, e.height - 1};
    const std::int64_t reach = R + amplitude;
    if (area.right < cx - reach || cx + reach < area.left || area.bottom < cy - reach ||
        cy + reach < area.top)
        return;
    // Differs from the old game: the clip is kept inside the surface, whatever rectangle is given.
    area.left = std::max(area.left, 0);
    area.top = std::max(area.top, 0);
    area.right = std::min(area.right, e.width);
    area.bottom = std::min(area.bottom, e.height);
    if (area.left >= area.right || area.top >= area.bottom) return;

    std::vector<std::uint16_t>& scratch = ripple_scratch();
    const std::size_t size = static_cast<std::size_t>(e.pitch_pixels) * static_cast<std::size_t>(e.height);
    if (scratch.size() < size) scratch.resize(size);

    if (exact) {
        ripple_pixels<double>(e, cx, cy, r, R, amplitude, wavelength, phase, area);
    } else {
        ripple_pixels<float>(e, cx, cy, r, R, amplitude, wavelength, phase, area);
    }
}

}  // namespace qvid
