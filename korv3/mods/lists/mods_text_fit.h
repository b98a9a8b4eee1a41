#pragma once
// Fitting texts into the fixed fields of the MODS screens: whether a text
// fits a width in a text object's font, one line cut with "...", a word wrap,
// two message lines, and the two lines shown after a mod was added. Texts are
// byte strings of the game's single-byte character set; only the blank
// separates words.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qtwod {
class FontText;
}

namespace korv3 {

struct ModAddDone;

// Answers whether a text fits; called afresh for every candidate.
using FitTest = std::function<bool(std::string_view)>;
using TwoLines = std::pair<std::string, std::string>;

// Measured through the current 2D host in the object's font when it has one
// and the host measures a width; else the byte length against `limit`.
bool text_fits_width(std::string_view text, const qtwod::FontText* font, std::int32_t width,
                     std::size_t limit);

std::string mods_text_fit(std::string_view text, const qtwod::FontText* font, std::int32_t width,
                          std::size_t limit);

std::vector<std::string> wrap_text(std::string_view text, const FitTest& fits);

std::vector<std::string> mods_text_wrap(std::string_view text, const qtwod::FontText* font,
                                        std::int32_t width, std::size_t limit);

TwoLines mods_text_two_lines(std::string_view text, const FitTest& fits);

TwoLines mods_add_words(const ModAddDone& done, std::string_view detail, const FitTest& fits);

}  // namespace korv3
