#pragma once
// The in-game setup menu: an overlay the game shows over its own picture while
// it runs. Six pages, opened and closed with Shift + Alt + F1, drawn in software
// into a picture of its own that the game puts on top of its frame. The game
// reaches the menu through GameMenu and the menu reaches the game only through
// MenuHooks; the look comes from a Theme of which only the title and the badge
// are the game's own.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sdlfe/setup_menu/menu_assets.h"
#include "tolvek/staging/leave_out.h"
#include "tolvek/updater/update_source.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
union SDL_Event;

namespace tolvek::sdl {

// ---- What the menu hands the game ----

// The menu's picture: 32-bit pixels, bytes red, green, blue, alpha. The pixel
// memory stays valid until the menu's next frame; `generation` grows at every
// repaint, so the game uploads only when it changed.
struct MenuImage {
    const std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pitch = 0;
    std::uint64_t generation = 0;
};

// An entry the game adds under the page tabs (control 200 + its index).
struct GameAction {
    std::string name;
    std::function<void()> perform;
    // Empty: always available.
    std::function<bool()> available;
    std::string unavailable_text;
};

// What the game gives the menu. Every callback may be empty.
struct MenuHooks {
    SDL_Window* window = nullptr;
    std::function<void(const MenuImage&)> show_picture;
    // True while the frame being ended will be neither shown nor shot: the
    // corner hint is then not composed (it is, from the menu's state then,
    // in the next frame that is).
    std::function<bool()> picture_unwanted;
    std::function<void(const SDL_Event&)> pass_event;
    std::function<void()> pause_game;
    std::function<void()> resume_game;
    // True while the game keeps running under the open menu (a network game
    // cannot pause); asked once a frame while the menu is open.
    std::function<bool()> game_runs_on;
    std::string game_title;
    std::string game_version;
    std::string data_folder;
    std::string log_file;
    std::string game_folder;
    std::string report_address;
    std::int32_t install_kind = 0;
    std::string program_folder;
    std::vector<LeaveOut> leave_out;
    std::vector<LeaveOut> leave_out_second;
    std::function<std::vector<std::string>()> check_original_files;
    std::function<bool()> reset_game_settings;
    std::vector<std::string> settings_files;
    std::function<void()> restart_for_setup;
    std::string files_note;
    std::string start_note;
    UpdateSource update_source;
    std::function<void()> quit_for_update;
    std::vector<GameAction> game_actions;
    std::function<void(const std::string&)> log;
    std::function<bool(const std::string&)> open_address;
    std::function<bool(const std::string&)> copy_text;
    std::function<std::uint64_t()> clock;
    std::function<void(bool hover, float gain)> play_sound;
};

// ---- The look ----

struct MenuColour {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    // Red in the lowest byte, alpha in the highest.
    std::uint32_t packed() const {
        return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 |
               static_cast<std::uint32_t>(b) << 16 | static_cast<std::uint32_t>(a) << 24;
    }
    bool operator==(const MenuColour&) const = default;
};

struct Theme {
    std::string title;
    std::string heading_font;
    std::string body_font;
    std::string badge;
    std::array<std::string, 3> art;
    std::int32_t reserved = 0;
    MenuColour shade_deep{11, 14, 19, 255};
    MenuColour header{17, 21, 28, 255};
    MenuColour line{60, 69, 82, 255};
    MenuColour panel{20, 25, 32, 255};
    MenuColour text_strong{244, 245, 247, 255};
    MenuColour text{195, 201, 210, 255};
    MenuColour accent{242, 165, 31, 255};
    MenuColour button{32, 38, 47, 255};
    MenuColour shade_mid{24, 28, 34, 255};
    MenuColour button_edge{74, 83, 95, 255};
    MenuColour button_label{233, 236, 240, 255};
    MenuColour text_on_accent{20, 25, 32, 255};
    // The three status colours stay consecutive: a message's kind (0 note,
    // 1 bad, 2 good) indexes from status_note.
    MenuColour status_note{223, 227, 232, 255};
    MenuColour status_bad{255, 150, 128, 255};
    MenuColour status_good{127, 214, 154, 255};
    MenuColour backdrop{5, 8, 12, 184};
    MenuColour row_lit{38, 45, 55, 255};
    MenuColour box{16, 21, 27, 255};
    std::string click_sound;
    std::string hover_sound;

    const MenuColour& status(std::uint8_t kind) const;
    bool operator==(const Theme&) const = default;
};

// The menu's theme from the game's: the kit's look with the game's title and
// badge. `ignored` (when given) gets the game's sections the kit's look
// replaces: "font", "art", "sounds", "colours", joined by ", ".
Theme kit_theme(const Theme& game, std::string* ignored = nullptr);

// The bytes of a file, or the built-in asset's when the path is empty or names
// nothing readable or an empty file.
std::vector<std::uint8_t> file_or_builtin(const std::string& path, const unsigned char* data, std::size_t size);
// The bytes of the theme's heading font file (body false) or body font file
// (the heading file when the theme names no body font); none when it names
// none, or nothing readable, or an empty file.
std::vector<std::uint8_t> theme_font_file(const Theme& theme, bool body);
class MenuFont;
// Opens the theme's font, or the built-in one where the theme's file gives
// no bytes; false when what it opened is no usable font.
bool open_menu_font(MenuFont& font, const Theme& theme, bool body);
// The click sound (hover false) or the hover sound.
std::vector<std::uint8_t> sound_bytes(const Theme& theme, bool hover);

// ---- Text ----

// A font of the menu: measures, wraps, shortens and draws UTF-8 text, keeping
// the last 256 rendered texts as textures of one renderer.
class MenuFont {
public:
    MenuFont();
    ~MenuFont();
    MenuFont(const MenuFont&) = delete;
    MenuFont& operator=(const MenuFont&) = delete;

    // Takes a font file's bytes; false (and not ready) when they are empty or
    // no usable font.
    bool open(const std::vector<std::uint8_t>& bytes);
    // The same for a built-in font, read where it lies: the build's own
    // files, well formed, need neither a copy nor the zero guard a file's
    // bytes get against reads past a damaged table.
    bool open(MenuAsset builtin);
    bool ready() const { return ready_; }
    // Target pixels per layout pixel; 0, negative or within 0.001 of the
    // current one changes nothing.
    void set_scale(float scale);
    float scale() const;
    std::int32_t text_width(std::string_view text, std::int32_t size) const;
    std::int32_t line_height(std::int32_t size) const;
    // Left edge at x (align < 0), centred on x (0) or right edge at x (> 0);
    // the ascent-to-descent band centred on y.
    void draw_text(SDL_Renderer* renderer, std::string_view text, std::int32_t size, std::uint32_t colour, float x,
                   float y, std::int32_t align);
    std::vector<std::string> wrap_text(std::string_view text, std::int32_t size, std::int32_t max_width) const;
    std::string fit_text(std::string_view text, std::int32_t size, std::int32_t max_width,
                         std::size_t keep = 0) const;
    // Drops the cached textures and forgets the renderer they belong to.
    void reset();
    // The font's own metrics in font units (0 when not ready).
    std::int32_t ascent() const;
    std::int32_t descent() const;
    std::int32_t line_gap() const;
    std::int32_t units_per_em() const;
    // Cached texts (for tests and the benchmark).
    std::size_t cached() const;
    bool is_cached(std::string_view text, std::int32_t size) const;

    struct Data;

private:
    bool open_bytes(std::span<const std::uint8_t> bytes, bool copy);
    std::unique_ptr<Data> data_;
    bool ready_ = false;
};

// Code points of UTF-8 text; every bad byte is one U+FFFD.
std::vector<std::uint32_t> decode_utf8(std::string_view text);

// ---- Pictures ----

// The largest badge side the menu decodes; a larger picture is refused before
// its pixels are decoded.
inline constexpr std::int32_t kMaxPictureSide = 4096;
// The largest picture file the menu reads.
inline constexpr std::size_t kMaxPictureBytes = 8u * 1024u * 1024u;

// A PNG file as an RGBA32 surface owned by the caller; none when the file is
// missing, too large, no PNG or damaged.
SDL_Surface* load_png_surface(const std::string& path);
// The same over bytes in memory.
SDL_Surface* load_png_surface_bytes(const std::uint8_t* data, std::size_t size);

struct MenuRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool operator==(const MenuRect&) const = default;
};
// Where a texture is drawn inside a box: scaled by the smaller ratio and
// centred; the box itself without a texture or with no positive size.
MenuRect fit_into(SDL_Texture* texture, MenuRect box);
// The same rule for a picture of the given size.
MenuRect fit_size_into(float width, float height, MenuRect box);

// ---- The menu ----

// "1 MB" for sizes up to 1,499,999 bytes; whole megabytes, at least 1.
std::string size_text(std::uint64_t bytes);

// The six pages, in order; the page's tab is control 100 + its index.
inline constexpr std::array<std::string_view, 6> kMenuPages = {
    "GAME FILES", "UPDATES", "REPORT A PROBLEM", "CHECK MY FILES", "RESET SETTINGS", "OPEN MY DATA FOLDER"};

class GameMenu {
public:
    GameMenu(MenuHooks hooks, const Theme& theme);
    ~GameMenu();
    GameMenu(const GameMenu&) = delete;
    GameMenu& operator=(const GameMenu&) = delete;

    // Every event the game receives; true when the menu took it. What it does
    // not take it hands on through the hooks' pass_event.
    bool handle_event(const SDL_Event& event);
    // Once per game frame, open or not.
    void frame();
    bool is_open() const;
    void open_game_files();
    void close();
    // Both Shift keys and both Alt keys: what a made-up hot-key press carries.
    static std::uint16_t hot_key_mods() { return 0x0303; }

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tolvek::sdl
