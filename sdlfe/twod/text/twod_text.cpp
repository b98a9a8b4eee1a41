#include "sdlfe/twod/text/twod_text.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_iostream.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qtwod/host.h"
#include "sdlfe/twod/text/font_files.h"
#include "sdlfe/twod/text/truetype.h"

namespace sdlfe {
namespace {

// Differs from the old game: a height that asks for more pixels than any
// screen of the game has opens no font, so a damaged style table cannot make
// SDL_ttf render glyphs of gigabytes.
constexpr std::int32_t kMaxPixelSize = 2048;

constexpr std::uint32_t kWhite = 0xFFFFFF;

// The monochrome hinting fits the strokes to whole pixels. At eight pixels
// (the HUD gauges' labels) it pushes the A out of shape, its bar down at its
// feet under a tall narrow point, so that "HEAT" and "COOLANT" read wrong;
// the light hinting keeps the letters' shapes at that size. Every other size
// reads better with the monochrome hinting.
TTF_HintingFlags hinting_for(std::int32_t pixel_size) {
    return pixel_size == 8 ? TTF_HINTING_LIGHT : TTF_HINTING_MONO;
}

std::uint32_t colour_of(const std::int32_t rgb[3]) {
    return static_cast<std::uint32_t>(rgb[0]) + static_cast<std::uint32_t>(rgb[1]) * 256u +
           static_cast<std::uint32_t>(rgb[2]) * 65536u;
}

std::int32_t item_count(const qrdr::Node* node) {
    if (node == nullptr || node->type != qrdr::kList || node->value.list == nullptr) return 0;
    const std::int32_t c = node->value.list[0].value.i;
    return c > 1 ? c - 1 : 0;
}

// The first three whole numbers of a list of at least three items as a colour;
// white for anything else.
std::uint32_t colour_or_white(const qrdr::Node* node) {
    std::int32_t rgb[3] = {0, 0, 0};
    if (item_count(node) < 3 || !qrdr::node_int3(node, rgb)) return kWhite;
    return colour_of(rgb);
}

// A style's "color": missing (or not a list) black; otherwise as the rows of
// the table say.
void read_colours(const qrdr::Node* style, FontEntry& entry) {
    const qrdr::Node* colour = qrdr::find_value(style, "color");
    if (colour == nullptr || colour->type != qrdr::kList) {
        entry.text_colour = entry.shadow_colour = 0;
        return;
    }
    const std::int32_t items = item_count(colour);
    if (items < 2) {
        entry.text_colour = entry.shadow_colour = kWhite;
        return;
    }
    const qrdr::Node* first = &colour->value.list[1];
    if (first->type == qrdr::kList) {
        entry.text_colour = colour_or_white(first);
        const qrdr::Node* second = &colour->value.list[2];
        entry.shadow_colour = second->type == qrdr::kList ? colour_or_white(second) : kWhite;
        return;
    }
    if (items == 2) {
        entry.text_colour = entry.shadow_colour = kWhite;
        return;
    }
    entry.text_colour = entry.shadow_colour = colour_or_white(colour);
}

std::int32_t alignment_of(const char* align) {
    if (align == nullptr) return 0;
    const std::string a = align;
    if (a == "right") return 2;
    if (a == "center") return 1;
    return 0;
}

}  // namespace

TwodText::TwodText() {
    ttf_started_ = TTF_Init();
    if (!ttf_started_) {
        std::fflush(stdout);
        std::fprintf(stderr, "kv3: TTF_Init: %s\n", SDL_GetError());
    }
}

TwodText::~TwodText() {
    fonts_.clear();
    open_fonts_.clear();
    if (ttf_started_) TTF_Quit();
}

TTF_Font* TwodText::load_font(FontObject& f) {
    if (f.font || !ttf_started_) return f.font.get();

    const std::string file = map_font_face(f.face);
    const std::string path = resolve_font_file(file);
    if (path.empty()) {
        // A font that did not load is asked for again (a missing stock font on
        // every draw), so each missing face is told once.
        if (missing_told_.insert(f.face).second) {
            std::fflush(stdout);
            std::fprintf(
                stderr,
                "kv3: font %s (%s) not found in the game folder or the system's: its text will be blank\n",
                f.face.c_str(), file.c_str());
        }
        return nullptr;
    }
    // Opened from its bytes, read through the regular-file opener: a path
    // handed to SDL_ttf would be opened by it, whatever it names.
    std::shared_ptr<const std::string> bytes = font_file_bytes(path);
    if (!bytes) return nullptr;
    const FontMetrics metrics = font_file_metrics(file, path);
    const FontSize size = font_pixel_size(metrics, f.height);
    // Differs from the old game: a size below one pixel (a damaged VDMX record)
    // opens nothing rather than asking SDL_ttf for an empty font.
    if (size.pixel_size < 1 || size.pixel_size > kMaxPixelSize) return nullptr;

    TTF_FontStyleFlags style = TTF_STYLE_NORMAL;
    if (f.weight >= 600) style |= TTF_STYLE_BOLD;
    if (f.italic != 0) style |= TTF_STYLE_ITALIC;
    const OpenFontKey key{path, size.pixel_size, style};
    TtfFontPtr font = open_fonts_[key].lock();
    if (!font) {
        SDL_IOStream* io = SDL_IOFromConstMem(bytes->data(), bytes->size());
        TTF_Font* opened = io ? TTF_OpenFontIO(io, true, static_cast<float>(size.pixel_size)) : nullptr;
        if (opened == nullptr) {
            open_fonts_.erase(key);
            return nullptr;
        }
        // The font reads from the file's bytes as long as it is open.
        font = TtfFontPtr(opened, [bytes](TTF_Font* open) { TTF_CloseFont(open); });
        TTF_SetFontHinting(opened, hinting_for(size.pixel_size));
        TTF_SetFontKerning(opened, false);
        TTF_SetFontStyle(opened, style);
        open_fonts_[key] = font;
    }

    f.pixel_size = size.pixel_size;
    f.ascent = size.ascent;
    f.descent = size.descent;
    f.baseline_shift = size.ascent - TTF_GetFontAscent(font.get());
    f.font = std::move(font);
    return f.font.get();
}

std::uint32_t TwodText::make_font(std::int32_t height, std::int32_t weight, std::uint32_t italic,
                                  const char* face) {
    FontObject f;
    if (face != nullptr && face[0] != '\0') f.face = face;
    f.height = height;
    f.weight = weight == 0 ? 400 : weight;
    f.italic = static_cast<std::int32_t>(italic);
    if (load_font(f) == nullptr) return 0;
    const std::uint32_t id = next_id();
    fonts_.emplace(id, std::move(f));
    return id;
}

void TwodText::read_font_table() {
    if (table_read_) return;
    table_read_ = true;

    qrdr::Node* root = qrdr::load_entry("fonts.qrd");
    if (root == nullptr) return;
    const qrdr::Node* fonts = qrdr::find_value(root, "WINDOWS_FONTS");
    const std::int32_t items = item_count(fonts);
    for (std::int32_t i = 1; i + 1 <= items; i += 2) {
        const qrdr::Node* name = &fonts->value.list[i];
        const qrdr::Node* style = &fonts->value.list[i + 1];
        if (name->type != qrdr::kText || name->value.text == nullptr || style->type != qrdr::kList) continue;

        const char* face = qrdr::get_text(style, "face");
        std::int32_t height = -10;
        std::int32_t weight = 400;
        qrdr::get_int(style, "height", &height);
        qrdr::get_int(style, "weight", &weight);
        const char* shadow = qrdr::get_text(style, "shadow");

        FontEntry entry;
        read_colours(style, entry);
        entry.alignment = alignment_of(qrdr::get_text(style, "align"));
        entry.shadow = shadow != nullptr && std::string(shadow) == "true";
        entry.font_id = static_cast<std::int32_t>(make_font(height, weight, 0, face ? face : "Arial"));
        const auto id = static_cast<std::int32_t>(next_id());
        entries_[id] = entry;
        entry_names_[name->value.text] = id;
    }
    qrdr::free_node(root);
}

std::int32_t TwodText::font_entry(const char* name) {
    read_font_table();
    if (name == nullptr) return 0;
    const auto it = entry_names_.find(name);
    if (it == entry_names_.end()) return 0;
    entries_[it->second].count += 1;
    return it->second;
}

qtwod::FontInfo TwodText::font_entry_info(std::int32_t id) const {
    qtwod::FontInfo info;
    const auto it = entries_.find(id);
    if (it == entries_.end()) return info;
    info.font = it->second.font_id;
    info.color = it->second.text_colour;
    info.shadow_color = it->second.shadow_colour;
    info.align = it->second.alignment;
    info.shadow = it->second.shadow;
    return info;
}

void TwodText::font_entry_addref(std::int32_t id) {
    const auto it = entries_.find(id);
    if (it != entries_.end()) it->second.count += 1;
}

void TwodText::font_entry_release(std::int32_t id) {
    const auto it = entries_.find(id);
    if (it != entries_.end() && it->second.count > 0) it->second.count -= 1;
}

const FontObject* TwodText::font_object(std::uint32_t id) const {
    const auto it = fonts_.find(id);
    return it == fonts_.end() ? nullptr : &it->second;
}

const DeviceContext* TwodText::device_context(std::uint32_t id) const {
    const auto it = contexts_.find(id);
    return it == contexts_.end() ? nullptr : &it->second;
}

const FontEntry* TwodText::font_table_entry(std::int32_t id) const {
    const auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace sdlfe
