#pragma once
// The 2D host's fonts and texts on SDL_ttf: the text styles of "fonts.qrd",
// the font objects and device contexts of the old GDI calls, and the fifteen
// GDI calls the 2D objects measure and draw their texts with. Glyphs are drawn
// in one colour, unsmoothed, straight into 16-bit surfaces, with GDI's rules
// for heights, alignment, line breaks and the "&" prefix.
//
// Fonts, device contexts and text styles are numbered from one counter
// starting at 0x300000; a number is never handed out twice by one object.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>

struct TTF_Font;

namespace qimg {
struct Image;
}

namespace qtwod {
struct Rect;
struct TextMetrics;
struct FontInfo;
}  // namespace qtwod

namespace sdlfe {

// An open SDL_ttf font, shared by the font objects asking for the same file,
// size and style: each object opening its own, the game's thirty-odd fonts
// of a few files and sizes each parsed the file and loaded and hinted the
// same glyphs again. It closes when its last object goes.
using TtfFontPtr = std::shared_ptr<TTF_Font>;

// A GDI font: what the caller asked for and the SDL_ttf font that serves it.
struct FontObject {
    std::string face = "Arial";
    std::int32_t height = 0;  // GDI: negative = character height, positive = cell height, 0 = default
    std::int32_t weight = 400;
    std::int32_t italic = 0;
    // None when loading failed; it keeps the file's bytes it reads from.
    TtfFontPtr font;
    // The widths of texts measured in it, in pixels.
    mutable std::map<std::string, std::int32_t, std::less<>> widths;
    std::int32_t pixel_size = 0;
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    // Added to every glyph row so the baseline sits where GDI put it: the
    // GDI ascent minus SDL_ttf's ascent of the opened font.
    std::int32_t baseline_shift = 0;
};

struct DeviceContext {
    std::uint32_t font = 0;         // selected font id, 0 = none
    std::uint32_t text_colour = 0;  // 0x00BBGGRR
    std::uint32_t background_colour = 0xFFFFFF;
    std::int32_t background_mode = 2;  // 1 transparent, 2 opaque
    qimg::Image* surface = nullptr;    // not owned; none for a context that draws nowhere
};

// A text style of "fonts.qrd".
struct FontEntry {
    std::int32_t font_id = 0;  // 0 when its font did not load
    std::uint32_t text_colour = 0;
    std::uint32_t shadow_colour = 0;
    std::int32_t alignment = 0;  // 0 left, 1 centre, 2 right
    bool shadow = false;
    std::int32_t count = 0;
};

// DrawText's format bits.
inline constexpr std::uint32_t kDtCenter = 0x01;
inline constexpr std::uint32_t kDtRight = 0x02;
inline constexpr std::uint32_t kDtVCenter = 0x04;
inline constexpr std::uint32_t kDtBottom = 0x08;
inline constexpr std::uint32_t kDtWordBreak = 0x10;
inline constexpr std::uint32_t kDtSingleLine = 0x20;
inline constexpr std::uint32_t kDtCalcRect = 0x400;
inline constexpr std::uint32_t kDtNoPrefix = 0x800;

class TwodText {
public:
    // Starts SDL_ttf; when it does not start, says so on standard error and
    // every font stays unopened.
    TwodText();
    // Closes every font, then stops SDL_ttf when this object started it.
    ~TwodText();
    TwodText(const TwodText&) = delete;
    TwodText& operator=(const TwodText&) = delete;

    bool ttf_started() const { return ttf_started_; }

    // ---- The text styles of "fonts.qrd" (read on the first font_entry).

    // The style's entry id with its count raised by one; 0 for an unknown name.
    std::int32_t font_entry(const char* name);
    // The style's font, colours, alignment and shadow; all zero for an id
    // without an entry.
    qtwod::FontInfo font_entry_info(std::int32_t id) const;
    void font_entry_addref(std::int32_t id);
    // Lowers the count, not below 0. Entries live as long as this object.
    void font_entry_release(std::int32_t id);

    // ---- The GDI calls.

    // Kinds 10, 13 and 17: the stock font (made on first use); other kinds 0.
    std::uint32_t get_stock_object(std::int32_t kind);
    // A font object from the height, weight (0 -> 400), italic and face (none
    // -> "Arial"); its id when its font opens, else 0 and nothing is kept.
    std::uint32_t create_font(std::int32_t height, std::int32_t width, std::int32_t escapement,
                              std::int32_t orientation, std::int32_t weight, std::uint32_t italic,
                              std::uint32_t underline, std::uint32_t strike_out, std::uint32_t charset,
                              std::uint32_t out_precision, std::uint32_t clip_precision,
                              std::uint32_t quality, std::uint32_t pitch_and_family, const char* face);
    // 60 for a font object's id, else 0.
    std::int32_t get_object(std::uint32_t font) const;
    // A new font object like an existing one; 0 for an id without one.
    std::uint32_t create_font_indirect(std::uint32_t font);
    void delete_object(std::uint32_t font);
    // A device context with the defaults that draws nowhere.
    std::uint32_t create_compatible_dc(std::uint32_t ignored);
    // A device context with the defaults that draws into `surface` (not owned).
    std::uint32_t create_compatible_dc(qimg::Image* surface);
    // Stores the font id; answers the previous one (0 and no change for an
    // unknown context).
    std::uint32_t select_object(std::uint32_t dc, std::uint32_t font);
    void delete_dc(std::uint32_t dc);
    // Width and height of the text in the context's font; 1, or 0 with both
    // outputs 0 when the context or its font does not resolve.
    std::int32_t get_text_extent_point(std::uint32_t dc, const char* text, std::int32_t length,
                                       std::int32_t* width, std::int32_t* height);
    // Draws (or with kDtCalcRect measures) the text in the rectangle; answers
    // the text's height in pixels, 0 on failure.
    std::int32_t draw_text(std::uint32_t dc, const char* text, std::int32_t length, qtwod::Rect* rect,
                           std::uint32_t format);
    std::int32_t get_text_metrics(std::uint32_t dc, qtwod::TextMetrics* out);
    void set_text_color(std::uint32_t dc, std::uint32_t colour);
    void set_bk_color(std::uint32_t dc, std::uint32_t colour);
    void set_bk_mode(std::uint32_t dc, std::int32_t mode);
    std::uint32_t get_last_error() const { return 0; }

    // ---- Below the calls.

    // Opens the object's font when it has none yet and SDL_ttf started; the
    // SDL_ttf font or none.
    TTF_Font* load_font(FontObject& font);

    const FontObject* font_object(std::uint32_t id) const;
    const DeviceContext* device_context(std::uint32_t id) const;
    const FontEntry* font_table_entry(std::int32_t id) const;

private:
    std::uint32_t next_id() { return next_id_++; }
    // The id of a font object made as create_font makes it, or 0.
    std::uint32_t make_font(std::int32_t height, std::int32_t weight, std::uint32_t italic, const char* face);
    void read_font_table();
    // The context and its font object when both resolve (the font is open).
    const FontObject* resolve(std::uint32_t dc, const DeviceContext** context) const;

    bool ttf_started_ = false;
    std::uint32_t next_id_ = 0x300000;
    std::map<std::uint32_t, FontObject> fonts_;
    std::map<std::uint32_t, DeviceContext> contexts_;
    std::map<std::int32_t, FontEntry> entries_;
    std::map<std::string, std::int32_t> entry_names_;
    bool table_read_ = false;
    std::uint32_t stock_font_ = 0;
    // The faces whose missing file has been told: the line is said once a face.
    std::set<std::string> missing_told_;
    // The open fonts by file, pixel size and style, while an object holds them.
    struct OpenFontKey {
        std::string path;
        std::int32_t pixel_size = 0;
        std::uint32_t style = 0;
        bool operator<(const OpenFontKey& o) const {
            return std::tie(path, pixel_size, style) < std::tie(o.path, o.pixel_size, o.style);
        }
    };
    std::map<OpenFontKey, std::weak_ptr<TTF_Font>> open_fonts_;
};

}  // namespace sdlfe
