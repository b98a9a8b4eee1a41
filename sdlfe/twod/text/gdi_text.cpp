// The old GDI font and text calls on SDL_ttf.
#include <SDL3/SDL_pixels.h>
#include <SDL3/SDL_surface.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qtwod/host.h"
#include "draxel/qvideo/surface16.h"
#include "sdlfe/twod/text/twod_text.h"

namespace sdlfe {
namespace {

std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// The 8-bit Latin-1 text as UTF-8. A negative length runs to the zero byte;
// a zero byte also ends a text given a length.
std::string latin1_to_utf8(const char* text, std::int32_t length) {
    std::size_t n = 0;
    if (length < 0) {
        n = std::strlen(text);
    } else {
        while (n < static_cast<std::size_t>(length) && text[n] != '\0') ++n;
    }
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else {
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

// An "&" that is not the last character is dropped and the character after
// it kept as it is (so "&&" leaves one "&").
std::string strip_prefixes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out.push_back(text[i]);
    }
    return out;
}

// The text's width in the object's font, measured once a text: a screen
// measures its labels to lay them out and again to draw them.
std::int32_t text_width(const FontObject& f, std::string_view text) {
    constexpr std::size_t kMostWidthsKept = 512;
    if (text.empty()) return 0;
    if (const auto kept = f.widths.find(text); kept != f.widths.end()) return kept->second;
    int w = 0, h = 0;
    if (!TTF_GetStringSize(f.font.get(), text.data(), text.size(), &w, &h)) w = 0;
    // Texts that change every frame (a HUD's numbers) are not kept for ever.
    if (f.widths.size() >= kMostWidthsKept) f.widths.clear();
    f.widths.emplace(std::string(text), w);
    return w;
}

// Bytes of the text that fit in `width` pixels.
std::size_t fitting_bytes(TTF_Font* font, std::string_view text, std::int64_t width) {
    if (text.empty()) return 0;
    const int max_width = static_cast<int>(std::min<std::int64_t>(width, std::numeric_limits<int>::max()));
    int measured = 0;
    std::size_t length = 0;
    if (!TTF_MeasureString(font, text.data(), text.size(), max_width, &measured, &length)) return 0;
    return std::min(length, text.size());
}

// Bytes of the first character of a UTF-8 text (which is not empty).
std::size_t first_character(std::string_view text) {
    std::size_t n = 1;
    while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
    return n;
}

void break_line(TTF_Font* font, std::string_view line, std::int64_t width, std::vector<std::string>& lines) {
    for (;;) {
        const std::size_t n = fitting_bytes(font, line, width);
        if (n >= line.size()) {
            lines.emplace_back(line);
            return;
        }
        const std::size_t space = line.substr(0, std::min(n + 1, line.size())).rfind(' ');
        std::size_t piece = 0;
        if (space != std::string_view::npos && space > 0) {
            piece = space;
        } else {
            // At least one character, never half of one: a piece cut inside a
            // character would hand SDL_ttf text that is not UTF-8.
            piece = std::max(n, first_character(line));
        }
        lines.emplace_back(line.substr(0, piece));
        std::size_t rest = piece;
        while (rest < line.size() && line[rest] == ' ') ++rest;
        line.remove_prefix(rest);
        if (line.empty()) return;
    }
}

// The 16-bit surface a context draws into, with its size; none when the image
// has no 16-bit pixels.
struct Target {
    std::uint8_t* pixels = nullptr;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

Target target_of(const qimg::Image* image) {
    Target t;
    if (image == nullptr || image->pixels == nullptr || (image->flags & qimg::kImage16Bit) == 0) return t;
    if (image->width <= 0 || image->height <= 0) return t;
    t.pixels = image->pixels;
    t.width = image->width;
    t.height = image->height;
    return t;
}

// The drawing area: the rectangle cut to the surface.
struct Clip {
    std::int64_t left, top, right, bottom;
    bool holds(std::int64_t x, std::int64_t y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
};

void put(const Target& t, std::int64_t x, std::int64_t y, std::uint16_t value) {
    std::memcpy(t.pixels + 2 * (y * t.width + x), &value, sizeof value);
}

std::uint16_t pixel_of(std::uint32_t colour) {
    return qvid::pack_rgb16(colour & 0xFFu, (colour >> 8) & 0xFFu, (colour >> 16) & 0xFFu);
}

// Puts the rendered glyphs' set pixels at x, y and frees them.
void draw_glyphs(SDL_Surface* glyphs, const Target& t, const Clip& clip, std::int64_t x, std::int64_t y,
                 std::uint16_t colour) {
    if (glyphs == nullptr) return;
    if (glyphs->format == SDL_PIXELFORMAT_INDEX8 && SDL_LockSurface(glyphs)) {
        for (std::int64_t j = 0; j < glyphs->h; ++j) {
            const auto* row = static_cast<const std::uint8_t*>(glyphs->pixels) + j * glyphs->pitch;
            for (std::int64_t k = 0; k < glyphs->w; ++k) {
                if (row[k] == 0 || !clip.holds(x + k, y + j)) continue;
                put(t, x + k, y + j, colour);
            }
        }
        SDL_UnlockSurface(glyphs);
    }
    SDL_DestroySurface(glyphs);
}

}  // namespace

const FontObject* TwodText::resolve(std::uint32_t dc, const DeviceContext** context) const {
    const DeviceContext* c = device_context(dc);
    if (c == nullptr) return nullptr;
    const FontObject* f = font_object(c->font);
    if (f == nullptr || !f->font) return nullptr;
    if (context != nullptr) *context = c;
    return f;
}

std::uint32_t TwodText::get_stock_object(std::int32_t kind) {
    if (kind != 10 && kind != 13 && kind != 17) return 0;
    // Differs from the old game: the stock font's number is kept by the object
    // that made it, not once per process. Numbers start again at 0x300000 with
    // every new host, so a number kept from an earlier host would name some
    // other font or context of the next one.
    if (stock_font_ == 0)
        stock_font_ = create_font(12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 1, 0, "Lucida Console");
    return stock_font_;
}

std::uint32_t TwodText::create_font(std::int32_t height, std::int32_t /*width*/, std::int32_t /*escapement*/,
                                    std::int32_t /*orientation*/, std::int32_t weight, std::uint32_t italic,
                                    std::uint32_t /*underline*/, std::uint32_t /*strike_out*/,
                                    std::uint32_t /*charset*/, std::uint32_t /*out_precision*/,
                                    std::uint32_t /*clip_precision*/, std::uint32_t /*quality*/,
                                    std::uint32_t /*pitch_and_family*/, const char* face) {
    return make_font(height, weight, italic, face);
}

std::int32_t TwodText::get_object(std::uint32_t font) const {
    return font_object(font) != nullptr ? 60 : 0;
}

std::uint32_t TwodText::create_font_indirect(std::uint32_t font) {
    const FontObject* f = font_object(font);
    if (f == nullptr) return 0;
    const std::string face = f->face;
    return make_font(f->height, f->weight, static_cast<std::uint32_t>(f->italic), face.c_str());
}

void TwodText::delete_object(std::uint32_t font) {
    // Differs from the old game: the stock font outlives a DeleteObject, as
    // GDI's stock objects do, so a later GetStockObject does not hand out a
    // number that names nothing.
    if (font != 0 && font == stock_font_) return;
    fonts_.erase(font);
}

std::uint32_t TwodText::create_compatible_dc(std::uint32_t /*ignored*/) {
    return create_compatible_dc(static_cast<qimg::Image*>(nullptr));
}

std::uint32_t TwodText::create_compatible_dc(qimg::Image* surface) {
    const std::uint32_t id = next_id();
    DeviceContext& c = contexts_[id];
    c.surface = surface;
    return id;
}

std::uint32_t TwodText::select_object(std::uint32_t dc, std::uint32_t font) {
    const auto it = contexts_.find(dc);
    if (it == contexts_.end()) return 0;
    const std::uint32_t previous = it->second.font;
    it->second.font = font;
    return previous;
}

void TwodText::delete_dc(std::uint32_t dc) {
    contexts_.erase(dc);
}

void TwodText::set_text_color(std::uint32_t dc, std::uint32_t colour) {
    if (auto it = contexts_.find(dc); it != contexts_.end()) it->second.text_colour = colour;
}

void TwodText::set_bk_color(std::uint32_t dc, std::uint32_t colour) {
    if (auto it = contexts_.find(dc); it != contexts_.end()) it->second.background_colour = colour;
}

void TwodText::set_bk_mode(std::uint32_t dc, std::int32_t mode) {
    if (auto it = contexts_.find(dc); it != contexts_.end()) it->second.background_mode = mode;
}

std::int32_t TwodText::get_text_extent_point(std::uint32_t dc, const char* text, std::int32_t length,
                                             std::int32_t* width, std::int32_t* height) {
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    const FontObject* f = resolve(dc, nullptr);
    if (f == nullptr || text == nullptr) return 0;
    const std::string utf8 = latin1_to_utf8(text, length);
    if (width != nullptr) *width = text_width(*f, utf8);
    if (height != nullptr) *height = clamp32(std::int64_t{f->ascent} + f->descent);
    return 1;
}

std::int32_t TwodText::get_text_metrics(std::uint32_t dc, qtwod::TextMetrics* out) {
    if (out == nullptr) return 0;
    *out = qtwod::TextMetrics{};
    const FontObject* f = resolve(dc, nullptr);
    if (f == nullptr) return 0;
    const std::int64_t h = std::int64_t{f->ascent} + f->descent;
    out->height = clamp32(h);
    out->ascent = f->ascent;
    out->internal_leading = clamp32(std::max<std::int64_t>(h - f->pixel_size, 0));
    out->external_leading = clamp32(std::max<std::int64_t>(TTF_GetFontLineSkip(f->font.get()) - h, 0));
    return 1;
}

std::int32_t TwodText::draw_text(std::uint32_t dc, const char* text, std::int32_t length, qtwod::Rect* rect,
                                 std::uint32_t format) {
    const DeviceContext* context = nullptr;
    const FontObject* f = resolve(dc, &context);
    if (f == nullptr || text == nullptr || rect == nullptr) return 0;
    TTF_Font* font = f->font.get();

    std::string utf8 = latin1_to_utf8(text, length);
    if ((format & kDtNoPrefix) == 0) utf8 = strip_prefixes(utf8);

    const std::int64_t left = rect->left, top = rect->top, right = rect->right, bottom = rect->bottom;
    const std::int64_t w_rect = right - left;
    const std::int64_t h = std::int64_t{f->ascent} + f->descent;

    std::vector<std::string> lines;
    if ((format & kDtSingleLine) != 0) {
        lines.push_back(utf8);
    } else {
        std::string_view rest = utf8;
        for (;;) {
            const std::size_t feed = rest.find('\n');
            std::string_view line = rest.substr(0, feed);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if ((format & kDtWordBreak) != 0 && w_rect > 0)
                break_line(font, line, w_rect, lines);
            else
                lines.emplace_back(line);
            if (feed == std::string_view::npos) break;
            rest.remove_prefix(feed + 1);
        }
    }
    const std::int32_t result = clamp32(h * static_cast<std::int64_t>(lines.size()));

    if ((format & kDtCalcRect) != 0) {
        std::int64_t widest = 0;
        for (const std::string& line : lines) widest = std::max<std::int64_t>(widest, text_width(*f, line));
        if (!((format & kDtWordBreak) != 0 && widest <= w_rect)) rect->right = clamp32(left + widest);
        rect->bottom = clamp32(top + result);
        return result;
    }

    const Target t = target_of(context->surface);
    if (t.pixels == nullptr) return result;

    const std::uint16_t fore = pixel_of(context->text_colour);
    const std::uint16_t back = pixel_of(context->background_colour);
    const Clip clip{std::max<std::int64_t>(left, 0), std::max<std::int64_t>(top, 0), std::min(right, t.width),
                    std::min(bottom, t.height)};

    std::int64_t y0 = top;
    if ((format & kDtSingleLine) != 0) {
        if ((format & kDtVCenter) != 0)
            y0 = top + (bottom - top - h) / 2;
        else if ((format & kDtBottom) != 0)
            y0 = bottom - h;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // The rendered line is as wide as the text measures: it is measured
        // by the same call.
        SDL_Surface* glyphs = line.empty() ? nullptr
                                           : TTF_RenderText_Solid(font, line.data(), line.size(),
                                                                  SDL_Color{255, 255, 255, 255});
        const std::int64_t w = glyphs != nullptr ? glyphs->w : text_width(*f, line);
        std::int64_t x = left;
        if ((format & kDtCenter) != 0)
            x = left + (w_rect - w) / 2;
        else if ((format & kDtRight) != 0)
            x = right - w;
        const std::int64_t y = y0 + h * static_cast<std::int64_t>(i);

        if (w > 0 && h > 0 && context->background_mode == 2) {
            const std::int64_t x_from = std::max(x, clip.left), x_to = std::min(x + w, clip.right);
            const std::int64_t y_from = std::max(y, clip.top), y_to = std::min(y + h, clip.bottom);
            for (std::int64_t py = y_from; py < y_to; ++py)
                for (std::int64_t px = x_from; px < x_to; ++px) put(t, px, py, back);
        }
        draw_glyphs(glyphs, t, clip, x, y + f->baseline_shift, fore);
    }
    return result;
}

}  // namespace sdlfe
