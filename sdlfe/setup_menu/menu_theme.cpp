// The menu's look: the kit's own in every game, with the game's title and badge.

#include <fstream>
#include <iterator>

#include "platform/os/utf8_path.h"
#include "sdlfe/setup_menu/game_menu.h"
#include "sdlfe/setup_menu/menu_assets.h"

namespace tolvek::sdl {

namespace {

// Builds the theme the menu really uses and finds the bytes of its fonts and sounds. kit_theme
// takes only the title and badge from a game's theme and can report what it left out. The font and
// sound functions read the file a theme names and turn to the embedded asset when that yields no
// bytes.
bool colours_differ(const Theme& a, const Theme& b) {
    return !(a.shade_deep == b.shade_deep && a.header == b.header && a.line == b.line && a.panel == b.panel &&
             a.text_strong == b.text_strong && a.text == b.text && a.accent == b.accent && a.button == b.button &&
             a.shade_mid == b.shade_mid && a.button_edge == b.button_edge && a.button_label == b.button_label &&
             a.text_on_accent == b.text_on_accent && a.status_note == b.status_note &&
             a.status_bad == b.status_bad && a.status_good == b.status_good && a.backdrop == b.backdrop &&
             a.row_lit == b.row_lit && a.box == b.box);
}

}  // namespace

const MenuColour& Theme::status(std::uint8_t kind) const {
    return kind == 1 ? status_bad : kind == 2 ? status_good : status_note;
}

// ignored, when given, is overwritten with the dropped groups, such as "font, colours", or with an
// empty string.
Theme kit_theme(const Theme& game, std::string* ignored) {
    Theme theme;
    if (&game != &theme) {
        theme.title = game.title;
        theme.badge = game.badge;
    }
    if (ignored) {
        const Theme defaults;
        std::string names;
        auto add = [&](const char* name) {
            if (!names.empty()) names += ", ";
            names += name;
        };
        if (!game.heading_font.empty() || !game.body_font.empty()) add("font");
        if (!game.art[0].empty() || !game.art[1].empty() || !game.art[2].empty()) add("art");
        if (!game.click_sound.empty() || !game.hover_sound.empty()) add("sounds");
        // Compared with a default theme, so a colour set to its default value is not reported.
        if (colours_differ(game, defaults)) add("colours");
        *ignored = names;
    }
    return theme;
}

namespace {

// The bytes of the file; none when the path is empty or names nothing
// readable.
std::vector<std::uint8_t> file_bytes(const std::string& path) {
    if (path.empty()) return {};
    std::ifstream in(platform::u8path(path), std::ios::binary);
    if (!in) return {};
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return {};
    return bytes;
}

}  // namespace

// An empty file counts as unreadable here and gives the built-in bytes.
std::vector<std::uint8_t> file_or_builtin(const std::string& path, const unsigned char* data, std::size_t size) {
    std::vector<std::uint8_t> bytes = file_bytes(path);
    if (!bytes.empty()) return bytes;
    return std::vector<std::uint8_t>(data, data + size);
}

std::vector<std::uint8_t> theme_font_file(const Theme& theme, bool body) {
    if (!body) return file_bytes(theme.heading_font);
    // The heading font stands in only when no body font is named; a named but unreadable one gives
    // no bytes, and open_menu_font then takes the built-in body font.
    return file_bytes(theme.body_font.empty() ? theme.heading_font : theme.body_font);
}

bool open_menu_font(MenuFont& font, const Theme& theme, bool body) {
    const std::vector<std::uint8_t> file = theme_font_file(theme, body);
    // Once bytes were read, the parser's verdict is final: a refused file returns false.
    if (!file.empty()) return font.open(file);
    return font.open(body ? builtin_body_font() : builtin_heading_font());
}

std::vector<std::uint8_t> sound_bytes(const Theme& theme, bool hover) {
    const auto asset = hover ? builtin_hover_sound() : builtin_click_sound();
    return file_or_builtin(hover ? theme.hover_sound : theme.click_sound, asset.data, asset.size);
}

}  // namespace tolvek::sdl
