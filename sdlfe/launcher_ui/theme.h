#pragma once
// The launcher's look as data: a key=value file "launcher.theme" in the
// launcher folder's "ui" folder. Every key has a built-in default, so a
// missing file or a bad line leaves a usable look; bad lines are logged.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace sdlfe {

struct ThemeColour {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const ThemeColour&) const = default;
};

class Theme {
public:
    Theme();  // every key at its built-in default

    // Colour or number of a key; a key that is not in the table is a
    // programming error and answers black or 0.
    ThemeColour colour(std::string_view key) const;
    int number(std::string_view key) const;

    // Reads the file's text over the defaults. Each bad line (no "=", an
    // unknown key, a value of the wrong form) is passed to `bad` as one
    // sentence naming its line number, and changes nothing.
    void read(std::string_view text, const std::function<void(const std::string&)>& bad);

    // The keys with their defaults, in the order of the table.
    static std::string default_text();

private:
    std::map<std::string, ThemeColour, std::less<>> colours_;
    std::map<std::string, int, std::less<>> numbers_;
};

// "r,g,b", "r,g,b,a" (0..255 each) or "#rrggbb" / "#rrggbbaa".
bool parse_theme_colour(std::string_view text, ThemeColour& out);

}  // namespace sdlfe
