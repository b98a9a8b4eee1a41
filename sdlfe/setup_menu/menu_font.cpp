// The menu's fonts: TrueType parsed with stb_truetype, whole texts rendered
// into one texture each at the target's pixel density, the last 256 kept.

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <utility>

#include "sdlfe/setup_menu/game_menu.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

namespace tolvek::sdl {

namespace {

// Checks a font's bytes before the parser sees them, then measures, wraps, shortens and draws
// UTF-8 text with it. Opening goes through open_bytes, which runs font_is_sane, hands the bytes to
// stb_truetype and sets ready_ last; until then measuring gives fallback values and drawing does
// nothing. Drawing asks Data::texture_of for a white texture of the whole text, which is tinted
// and placed at draw time. Sizes passed in are layout units, and scale turns them into target
// pixels. The cache belongs to one renderer, one scale and one font, so changing one of these
// empties it.
constexpr std::size_t kCacheSize = 256;

bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// Big-endian read without a bounds check of its own: the caller must already have shown that at +
// 4 lies inside the span.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}
std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 8 | b[at + 1];
}

// Zero bytes kept after a font's bytes: the glyph and cmap readers below the
// checks read at most this far past a table that the checks let through.
constexpr std::size_t kFontPadding = 1u << 20;
// Texts larger than this many target pixels are not rendered.
constexpr std::int64_t kMaxTextPixels = 16 * 1024 * 1024;
// Limit per side, besides the area limit: a 16384 by 1024 texture just meets both, and one more
// row is refused by area.
constexpr int kMaxTextSide = 16384;

struct Table {
    std::size_t at = 0, size = 0;
    bool found = false;
};

// The checks that the parser's unchecked reads rely on: every table inside the
// bytes; head, hhea, maxp, hmtx, cmap, loca and glyf present and large
// enough; cmap subtables the parser may pick of a format it reads, inside the
// table; every glyph inside glyf; composite glyphs made of known glyphs, with
// no cycle, no deeper than 16 and with at most a million points in all.
// Differs from the old game: fonts are parsed only after these checks, since
// the parser trusts every offset it reads.
bool font_is_sane(std::span<const std::uint8_t> b, std::size_t offset) {
    const std::size_t n = b.size();
    // The table directory is a 12-byte header and 16 bytes per table; both are checked before an
    // entry is read.
    if (offset + 12 > n) return false;
    const std::size_t tables = be16(b, offset + 4);
    if (offset + 12 + tables * 16 > n) return false;
    Table head, hhea, maxp, hmtx, cmap, loca, glyf;
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t entry = offset + 12 + i * 16;
        // Held in 64 bits so that the sum of two 32-bit values cannot wrap and slip under n.
        const std::uint64_t start = be32(b, entry + 8);
        const std::uint64_t length = be32(b, entry + 12);
        if (start + length > n) return false;
        const std::string tag(reinterpret_cast<const char*>(&b[entry]), 4);
        Table t{static_cast<std::size_t>(start), static_cast<std::size_t>(length), true};
        if (tag == "head") head = t;
        else if (tag == "hhea") hhea = t;
        else if (tag == "maxp") maxp = t;
        else if (tag == "hmtx") hmtx = t;
        else if (tag == "cmap") cmap = t;
        else if (tag == "loca") loca = t;
        else if (tag == "glyf") glyf = t;
    }
    if (!head.found || head.size < 54 || !hhea.found || hhea.size < 36 || !maxp.found || maxp.size < 6 ||
        !hmtx.found || !cmap.found || cmap.size < 4 || !loca.found || !glyf.found)
        return false;
    const std::uint32_t upem = be16(b, head.at + 18);
    // measure, texture_of and line_height divide by this value, so zero must not get through.
    if (upem < 16 || upem > 16384) return false;
    const std::size_t glyphs = be16(b, maxp.at + 4);
    const std::size_t long_metrics = be16(b, hhea.at + 34);
    // Glyphs past the long metrics share the last record's advance, so at least one four-byte
    // record has to exist.
    if (glyphs == 0 || long_metrics == 0 || hmtx.size < long_metrics * 4) return false;
    const std::uint32_t loca_format = be16(b, head.at + 50);
    if (loca_format > 1) return false;
    const std::size_t loca_entry = loca_format ? 4 : 2;
    // One entry more than there are glyphs: glyph g runs from starts[g] to starts[g + 1], so the
    // last one needs an end too.
    if (loca.size < (glyphs + 1) * loca_entry) return false;
    std::vector<std::size_t> starts(glyphs + 1);
    for (std::size_t g = 0; g <= glyphs; ++g) {
        // The short format stores half the byte offset: a stored 150 means byte 300.
        const std::size_t v = loca_format ? be32(b, loca.at + g * 4) : be16(b, loca.at + g * 2) * 2u;
        // Offsets may repeat, which makes an empty glyph, but may not fall; otherwise the length
        // subtraction further down would wrap.
        if (v > glyf.size || (g > 0 && v < starts[g - 1])) return false;
        starts[g] = v;
    }
    // cmap subtables the parser may choose.
    const std::size_t subtables = be16(b, cmap.at + 2);
    if (4 + subtables * 8 > cmap.size) return false;
    for (std::size_t i = 0; i < subtables; ++i) {
        const std::size_t record = cmap.at + 4 + i * 8;
        const std::uint32_t platform = be16(b, record), encoding = be16(b, record + 2);
        // Records of other platforms and encodings are passed over unchecked, because the parser
        // does not pick them.
        if (!(platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10)))) continue;
        const std::uint64_t sub = be32(b, record + 4);
        // The offset counts from the start of cmap. Sixteen bytes from there cover the format
        // number and the count fields that the cases read.
        if (sub + 16 > cmap.size) return false;
        const std::size_t at = cmap.at + static_cast<std::size_t>(sub);
        const std::size_t room = cmap.size - static_cast<std::size_t>(sub);
        switch (be16(b, at)) {
        case 0:
            if (room < 262) return false;
            break;
        case 4:
            // The field at 6 is twice the segment count, and four arrays of that many bytes
            // follow. Ten segments store 20 and need 16 + 80 = 96 bytes.
            if (16 + static_cast<std::size_t>(be16(b, at + 6)) * 4 > room) return false;
            break;
        case 6:
            if (10 + static_cast<std::size_t>(be16(b, at + 8)) * 2 > room) return false;
            break;
        case 12:
        case 13:
            // The group count is a full 32-bit value, so it is widened before the multiplication
            // by twelve, which could overflow 32 bits.
            if (16 + static_cast<std::uint64_t>(be32(b, at + 12)) * 12 > room) return false;
            break;
        default:
            return false;
        }
    }
    // Glyphs: points of simple glyphs, components of composite ones.
    std::vector<std::uint64_t> points(glyphs, 0);
    // Component glyph numbers in file order, repeats included; the list stays empty for simple and
    // blank glyphs.
    std::vector<std::vector<std::size_t>> parts(glyphs);
    for (std::size_t g = 0; g < glyphs; ++g) {
        const std::size_t len = starts[g + 1] - starts[g];
        if (len == 0) continue;
        // A glyph that is not blank starts with ten bytes: the contour count and the bounding box.
        if (len < 10) return false;
        const std::size_t at = glyf.at + starts[g];
        // Read as signed because a negative count marks a composite glyph: 0xFFFF becomes -1.
        const auto contours = static_cast<std::int16_t>(be16(b, at));
        if (contours >= 0) {
            if (contours > 0) {
                if (10 + static_cast<std::size_t>(contours) * 2 > len) return false;
                // The end-point list holds point indices, so its last entry plus one is the number
                // of points. Contours ending at 3 and 9 give 10 points.
                points[g] = be16(b, at + 10 + (static_cast<std::size_t>(contours) - 1) * 2) + 1u;
            }
            continue;
        }
        std::size_t p = 10;
        while (true) {
            if (p + 4 > len) return false;
            const std::uint32_t flags = be16(b, at + p);
            const std::size_t part = be16(b, at + p + 2);
            // Components must be placed by x and y offsets (0x0002); placement by matching points
            // is refused, as is a glyph number outside the font.
            if (!(flags & 0x0002) || part >= glyphs) return false;
            parts[g].push_back(part);
            // Steps over the flags, the glyph number and the two offsets, which are words or
            // bytes, then over the optional transform. Flags 0x0023 take 8 bytes, moving p from 10
            // to 18, with another component to follow.
            p += 4 + ((flags & 0x0001) ? 4 : 2);
            if (flags & 0x0008) p += 2;
            else if (flags & 0x0040) p += 4;
            else if (flags & 0x0080) p += 8;
            if (p > len) return false;
            if (!(flags & 0x0020)) break;
        }
    }
    // Depth-first over the composites: no cycle, bounded depth and size.
    std::vector<std::uint8_t> state(glyphs, 0);  // 0 new, 1 open, 2 done
    // Zero for a simple glyph; a composite is one deeper than its deepest component.
    std::vector<std::uint32_t> depth(glyphs, 0);
    constexpr std::uint64_t kMaxPoints = 1u << 20;
    for (std::size_t root = 0; root < glyphs; ++root) {
        if (state[root] != 0) continue;
        // Pairs of a glyph and the index of its next component. The explicit stack keeps nesting
        // in the font from using up the call stack.
        std::vector<std::pair<std::size_t, std::size_t>> stack{{root, 0}};
        state[root] = 1;
        while (!stack.empty()) {
            auto& [g, next] = stack.back();
            if (next < parts[g].size()) {
                // g and next refer into the stack, so next is advanced before push_back, which may
                // move the elements.
                const std::size_t child = parts[g][next++];
                // An open child is g itself or one of its ancestors, which means a cycle.
                if (state[child] == 1) return false;
                if (state[child] == 0) {
                    state[child] = 1;
                    stack.push_back({child, 0});
                }
                continue;
            }
            if (!parts[g].empty()) {
                std::uint64_t total = 0;
                std::uint32_t d = 0;
                for (std::size_t c : parts[g]) {
                    // A finished component is not walked again, but its points count at each use:
                    // a 50-point part used twice adds 100. So repeated nesting cannot hide the
                    // size of the full outline.
                    total += points[c];
                    d = std::max(d, depth[c] + 1);
                }
                if (total > kMaxPoints || d > 16) return false;
                points[g] = total;
                depth[g] = d;
            }
            state[g] = 2;
            stack.pop_back();
        }
    }
    return true;
}
}  // namespace

// Gives one code point per well-formed sequence and U+FFFD per byte that does not fit. E2 82 AC
// becomes 0x20AC, while E2 82 41 becomes U+FFFD, U+FFFD and 'A'.
std::vector<std::uint32_t> decode_utf8(std::string_view text) {
    std::vector<std::uint32_t> out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t more = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        } else if (c >= 0xC0 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF7) {
            more = 3;
            cp = c & 0x07u;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // A sequence cut off by the end of the text is bad, and this keeps the loop below from
        // reading past it.
        bool good = i + more < text.size();
        for (std::size_t k = 1; good && k <= more; ++k) {
            const auto n = static_cast<unsigned char>(text[i + k]);
            if (!continuation(n)) good = false;
            else cp = (cp << 6) | (n & 0x3Fu);
        }
        if (!good) {
            // Only the lead byte is consumed, so a valid character right after a broken sequence
            // still decodes.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += more + 1;
    }
    return out;
}

// The parsed font and its texture cache. cache and recent hold the same keys, with recent ordered
// from latest to oldest use; add and remove entries in both together.
struct MenuFont::Data {
    struct Key {
        std::string text;
        std::int32_t size = 0;
        // Compares the integer size first and the text only when the sizes match. Scale and colour
        // are not in the key: a new scale empties the cache, and colour is applied at draw time.
        bool operator<(const Key& o) const { return size != o.size ? size < o.size : text < o.text; }
    };
    struct Entry {
        SDL_Texture* texture = nullptr;
        std::int32_t width = 0;
        std::int32_t height = 0;
        // This entry's node in recent, so that a hit can move it to the front without a search.
        std::list<Key>::iterator place;
    };

    struct Release {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    // The font's bytes and then kFontPadding zero bytes, from calloc: the
    // padding's pages are never written, so they take no memory until read.
    std::unique_ptr<std::uint8_t[], Release> bytes;
    // Keeps a pointer to the font bytes rather than a copy, so those bytes must stay in place
    // while the font is in use.
    stbtt_fontinfo face{};
    // Target pixels per layout unit; set_scale refuses zero and negative values, since text_width
    // and draw_text divide by it.
    float scale = 1.0f;
    // In font units. Descent is normally negative, below the baseline, hence the sign changes
    // where heights are computed.
    std::int32_t ascent = 0, descent = 0, line_gap = 0, units_per_em = 1000;
    std::map<Key, Entry> cache;
    std::list<Key> recent;
    SDL_Renderer* renderer = nullptr;

    // The cache owns its textures, so they are destroyed before the entries that point to them are
    // dropped.
    void empty_cache() {
        for (auto& [key, entry] : cache)
            if (entry.texture) SDL_DestroyTexture(entry.texture);
        cache.clear();
        recent.clear();
    }

    // The width in target pixels of the code points at size s.
    float measure(const std::vector<std::uint32_t>& cps, std::int32_t s) const {
        // Target pixels per font unit. Size 16 at scale 2 with 1024 units per em gives 1/32, so an
        // advance of 512 units is 16 pixels.
        const float e = static_cast<float>(s) * scale / static_cast<float>(units_per_em);
        float w = 0;
        for (std::size_t i = 0; i < cps.size(); ++i) {
            int advance = 0, bearing = 0;
            stbtt_GetCodepointHMetrics(&face, static_cast<int>(cps[i]), &advance, &bearing);
            w += static_cast<float>(advance) * e;
            if (i + 1 < cps.size())
                w += static_cast<float>(stbtt_GetCodepointKernAdvance(&face, static_cast<int>(cps[i]),
                                                                      static_cast<int>(cps[i + 1]))) *
                     e;
        }
        return w;
    }

    // Returns the cached texture or renders a new one; null when the text is too large or SDL
    // fails, and a failure is not cached. The pointer holds until its entry is evicted or the
    // cache is emptied.
    const Entry* texture_of(SDL_Renderer* target, std::string_view text, std::int32_t s) {
        // A texture works only with the renderer that made it, so a new renderer cannot use the
        // old entries.
        if (target != renderer) {
            empty_cache();
            renderer = target;
        }
        Key key{std::string(text), s};
        if (auto it = cache.find(key); it != cache.end()) {
            // splice moves the node without invalidating iterators, so the stored place stays
            // right.
            recent.splice(recent.begin(), recent, it->second.place);
            return &it->second;
        }
        const auto cps = decode_utf8(text);
        const float e = static_cast<float>(s) * scale / static_cast<float>(units_per_em);
        // The two extra pixels leave a margin on either side; the pen starts at 1 to use the left
        // one. measure must add up advances and kerning as the loop below does, or glyphs would
        // fall outside.
        const int width = std::max(1, static_cast<int>(std::ceil(measure(cps, s))) + 2);
        const int above = static_cast<int>(std::ceil(static_cast<float>(ascent) * e));
        const int below = static_cast<int>(std::ceil(static_cast<float>(-descent) * e));
        // With ascent 800, descent -200 and 1/64 pixel per unit, above is 13, below is 4 and the
        // height is 18.
        const int height = std::max(1, above + below + 1);
        if (width > kMaxTextSide || height > kMaxTextSide ||
            static_cast<std::int64_t>(width) * height > kMaxTextPixels)
            return nullptr;
        std::vector<std::uint8_t> coverage(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        float pen = 1.0f;
        std::vector<std::uint8_t> glyph;
        for (std::size_t i = 0; i < cps.size(); ++i) {
            const int cp = static_cast<int>(cps[i]);
            // The pen is split into a whole column and a fraction that the rasteriser applies:
            // 10.25 draws at column 10, shifted by 0.25. Spacing therefore does not snap to whole
            // pixels.
            const float whole = std::floor(pen);
            const int ix = static_cast<int>(whole);
            const float fx = pen - whole;
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            stbtt_GetCodepointBitmapBoxSubpixel(&face, cp, e, e, fx, 0.0f, &x0, &y0, &x1, &y1);
            // The box is relative to the pen and the baseline, with y negative above it, so above
            // turns it into a row. A blank glyph, or one that would stick out of the texture, is
            // not drawn, but the pen still advances.
            if (x1 > x0 && y1 > y0 && x0 + ix >= 0 && y0 + above >= 0 && x1 + ix <= width &&
                y1 + above <= height) {
                const int gw = x1 - x0, gh = y1 - y0;
                glyph.assign(static_cast<std::size_t>(gw) * static_cast<std::size_t>(gh), 0);
                stbtt_MakeCodepointBitmapSubpixel(&face, glyph.data(), gw, gh, gw, e, e, fx, 0.0f, cp);
                for (int row = 0; row < gh; ++row)
                    for (int col = 0; col < gw; ++col) {
                        auto& dst = coverage[static_cast<std::size_t>(row + y0 + above) * static_cast<std::size_t>(width) +
                                             static_cast<std::size_t>(col + x0 + ix)];
                        // Neighbouring glyphs may overlap, so coverage is added and capped: 200 +
                        // 100 gives 255 instead of wrapping to 44.
                        dst = static_cast<std::uint8_t>(
                            std::min(255, dst + glyph[static_cast<std::size_t>(row * gw + col)]));
                    }
            }
            int advance = 0, bearing = 0;
            stbtt_GetCodepointHMetrics(&face, cp, &advance, &bearing);
            pen += static_cast<float>(advance) * e;
            if (i + 1 < cps.size())
                pen += static_cast<float>(stbtt_GetCodepointKernAdvance(&face, cp, static_cast<int>(cps[i + 1]))) * e;
        }
        SDL_Surface* surface = SDL_CreateSurface(width, height, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) return nullptr;
        // Rows are found through pitch, since SDL may pad them beyond width * 4 bytes. Pixels are
        // white with coverage as alpha, which lets the colour modulation in draw_text give the
        // exact text colour.
        for (int row = 0; row < height; ++row) {
            auto* line = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                          static_cast<std::ptrdiff_t>(row) * surface->pitch);
            for (int col = 0; col < width; ++col)
                line[col] = 0x00FFFFFFu |
                            static_cast<std::uint32_t>(
                                coverage[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                                         static_cast<std::size_t>(col)])
                                << 24;
        }
        SDL_Texture* texture = renderer ? SDL_CreateTextureFromSurface(renderer, surface) : nullptr;
        SDL_DestroySurface(surface);
        if (!texture) return nullptr;
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_LINEAR);
        // Eviction waits until the new texture exists, so a failed render costs no cached entry.
        // The back of recent is the entry unused for longest.
        if (cache.size() >= kCacheSize) {
            auto last = cache.find(recent.back());
            if (last != cache.end()) {
                SDL_DestroyTexture(last->second.texture);
                cache.erase(last);
            }
            recent.pop_back();
        }
        // The key goes into the list first, because the entry stores the iterator to it.
        recent.push_front(key);
        auto& entry = cache[key];
        entry = Entry{texture, width, height, recent.begin()};
        return &entry;
    }
};

MenuFont::MenuFont() : data_(std::make_unique<Data>()) {}

MenuFont::~MenuFont() { data_->empty_cache(); }

bool MenuFont::open(const std::vector<std::uint8_t>& bytes) {
    return open_bytes(bytes, true);
}

// Parses the embedded bytes where they lie, without a copy; they must outlive this font's use of
// them.
bool MenuFont::open(MenuAsset builtin) {
    return open_bytes({builtin.data, builtin.size}, false);
}

// Drops the old font first, so a failure leaves the object closed rather than half replaced.
// Textures go too, since their keys do not name the font they were drawn with.
bool MenuFont::open_bytes(std::span<const std::uint8_t> bytes, bool copy) {
    ready_ = false;
    data_->empty_cache();
    data_->bytes.reset();
    if (bytes.data() == nullptr || bytes.size() < 12) return false;
    // A font collection's first font, or the font itself.
    std::size_t first = 0;
    // A collection has its font count at byte 8 and the first font's offset at byte 12, hence the
    // minimum of 16 bytes.
    if (std::memcmp(bytes.data(), "ttcf", 4) == 0) {
        if (bytes.size() < 16 || be32(bytes, 8) < 1) return false;
        first = be32(bytes, 12);
    }
    // The parser takes the offset as an int, so larger values are refused before the cast.
    if (!font_is_sane(bytes, first) || first > 0x7fffffffu) return false;
    const unsigned char* p = bytes.data();
    if (copy) {
        data_->bytes.reset(static_cast<std::uint8_t*>(std::calloc(bytes.size() + kFontPadding, 1)));
        if (!data_->bytes) return false;
        std::memcpy(data_->bytes.get(), bytes.data(), bytes.size());
        p = data_->bytes.get();
    }
    const int offset = static_cast<int>(first);
    if (!stbtt_InitFont(&data_->face, p, offset)) return false;
    int a = 0, d = 0, g = 0;
    stbtt_GetFontVMetrics(&data_->face, &a, &d, &g);
    data_->ascent = a;
    data_->descent = d;
    data_->line_gap = g;
    // Reads the same head field that font_is_sane checked; find_table gives 0 when the table is
    // missing.
    const int head = static_cast<int>(stbtt__find_table(data_->face.data, static_cast<stbtt_uint32>(offset), "head"));
    data_->units_per_em = head ? ttUSHORT(data_->face.data + head + 18) : 0;
    if (data_->units_per_em <= 0) return false;
    ready_ = true;
    return true;
}

// Cached textures have the old pixel density, so a real change empties the cache. Differences
// under 0.001 are ignored to spare a needless re-render.
void MenuFont::set_scale(float scale) {
    if (scale <= 0.0f || std::fabs(scale - data_->scale) < 0.001f) return;
    data_->scale = scale;
    data_->empty_cache();
}

float MenuFont::scale() const { return data_->scale; }

// Measures in target pixels, then divides by scale and rounds up to whole layout units: 33 pixels
// at scale 2 give 17.
std::int32_t MenuFont::text_width(std::string_view text, std::int32_t size) const {
    if (!ready_ || text.empty()) return 0;
    return static_cast<std::int32_t>(std::ceil(data_->measure(decode_utf8(text), size) / data_->scale));
}

// Does not depend on scale. Ascent 800, descent -200 and gap 100 with 1000 units per em give 22 at
// size 20.
std::int32_t MenuFont::line_height(std::int32_t size) const {
    if (!ready_) return size;
    return static_cast<std::int32_t>(
        std::ceil(static_cast<double>(data_->ascent - data_->descent + data_->line_gap) * size / data_->units_per_em));
}

// x is the left edge, the centre or the right edge for a negative, zero or positive align; y is
// the vertical middle of the ascent-to-descent span.
void MenuFont::draw_text(SDL_Renderer* renderer, std::string_view text, std::int32_t size, std::uint32_t colour,
                         float x, float y, std::int32_t align) {
    if (!ready_ || text.empty() || !renderer) return;
    const Data::Entry* entry = data_->texture_of(renderer, text, size);
    if (!entry) return;
    const float scale = data_->scale;
    const float w = static_cast<float>(entry->width) / scale;
    const float h = static_cast<float>(entry->height) / scale;
    const float top = y - static_cast<float>(data_->ascent - data_->descent) * static_cast<float>(size) /
                              static_cast<float>(data_->units_per_em) * 0.5f;
    float left = align < 0 ? x : align == 0 ? x - w / 2 : x - w;
    // Snaps the corner to whole target pixels so that linear filtering does not blur the text:
    // 10.3 at scale 2 becomes 21 pixels, or 10.5.
    const SDL_FRect dst{std::round(left * scale) / scale, std::round(top * scale) / scale, w, h};
    // The colour holds red in its lowest byte and alpha in its highest.
    SDL_SetTextureColorMod(entry->texture, colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff);
    SDL_SetTextureAlphaMod(entry->texture, (colour >> 24) & 0xff);
    SDL_RenderTexture(renderer, entry->texture, nullptr, &dst);
}

// Greedy wrapping at spaces. Runs of spaces collapse to one, and a word wider than max_width keeps
// a line to itself unbroken. Newlines always end a line, so "a\n\nb" gives "a", "" and "b", while
// a final newline adds no empty line.
std::vector<std::string> MenuFont::wrap_text(std::string_view text, std::int32_t size, std::int32_t max_width) const {
    std::vector<std::string> lines;
    std::string line, word;
    auto flush = [&] {
        if (word.empty()) return;
        if (line.empty()) {
            line = std::move(word);
        } else {
            std::string candidate = line + " " + word;
            if (text_width(candidate, size) > max_width) {
                lines.push_back(std::move(line));
                line = std::move(word);
            } else {
                line = std::move(candidate);
            }
        }
        word.clear();
    };
    for (char c : text) {
        if (c == '\n') {
            flush();
            lines.push_back(std::move(line));
            // A moved-from string has no specified content, so it is cleared before reuse.
            line.clear();
        } else if (c == ' ') {
            flush();
        } else {
            word.push_back(c);
        }
    }
    flush();
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// Cuts bytes from the middle and puts "..." there until the text fits. The first keep bytes are
// never cut, so the result can still be wider than max_width.
std::string MenuFont::fit_text(std::string_view text, std::int32_t size, std::int32_t max_width,
                               std::size_t keep) const {
    if (!ready_ || text_width(text, size) <= max_width) return std::string(text);
    const std::size_t n = text.size();
    keep = std::min(keep, n);
    // Head and tail together start as the whole text. With 10 bytes and keep 3 the pair goes 5/5,
    // 5/4, 5/3, 5/2, 5/1, 4/1, 4/0, 3/0.
    std::size_t h = std::max(n / 2, keep);
    std::size_t t = n - h;
    auto cont = [&](std::size_t at) { return continuation(static_cast<unsigned char>(text[at])); };
    for (int round = 0; round < 4096; ++round) {
        while (h > keep && h < n && cont(h)) --h;
        // The tail's start moves forward past continuation bytes, as the head's end moves back, so
        // that a cut does not split a character.
        if (t > 0 && t < n)
            while (t > 0 && cont(n - t)) --t;
        std::string candidate(text.substr(0, std::min(h, n)));
        candidate += "...";
        candidate += text.substr(n - t);
        if (text_width(candidate, size) <= max_width) return candidate;
        if (h <= keep && t == 0) return candidate;
        const bool head_can = h > keep;
        // Shortens whichever side has more left to give, counting only the head bytes beyond keep.
        if (head_can && (t == 0 || t < h - keep)) --h;
        else if (t > 0) --t;
        else --h;
    }
    return std::string(text.substr(0, keep)) + "...";
}

// SDL frees a renderer's textures along with it, so call this while the renderer still exists.
// Forgetting the pointer also stops a later renderer at the same address from passing for the old
// one.
void MenuFont::reset() {
    data_->empty_cache();
    data_->renderer = nullptr;
}

std::int32_t MenuFont::ascent() const { return ready_ ? data_->ascent : 0; }
std::int32_t MenuFont::descent() const { return ready_ ? data_->descent : 0; }
std::int32_t MenuFont::line_gap() const { return ready_ ? data_->line_gap : 0; }
std::int32_t MenuFont::units_per_em() const { return ready_ ? data_->units_per_em : 0; }
std::size_t MenuFont::cached() const { return data_->cache.size(); }
// Looks only, without moving the entry in the order of use.
bool MenuFont::is_cached(std::string_view text, std::int32_t size) const {
    return data_->cache.count(Data::Key{std::string(text), size}) != 0;
}

}  // namespace tolvek::sdl
