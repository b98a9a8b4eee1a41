/*
 * Makes text fit a width, either by shortening it with an ellipsis or by breaking it into lines at
 * spaces. Both measure through ui; without one, text measures 0 and wrap breaks only at newlines
 * for widths of 0 or more.
 */
#include <string>
#include <string_view>
#include <vector>

#include "sdlfe/launcher/launcher_record.h"
#include "sdlfe/launcher_ui/fit_text.h"

namespace sdlfe {

std::string Text::fit(const std::string& text, int size, int width, std::size_t keep) const {
    const bool body = font == 1;
    return fit_with_ellipsis(text, keep, width, [this, size, body](std::string_view candidate) {
        return ui ? ui->text_width(std::string(candidate), size, body) : 0;
    });
}

// Appends to lines without clearing it. Runs of spaces shrink to one, "a\n\nb" gives "a", "" and
// "b", and a word wider than width stays whole on its own line.
void Text::wrap(std::vector<std::string>& lines, const std::string& text, int size, int width) const {
    const bool body = font == 1;
    std::string word;
    std::string line;
    const auto end_word = [&] {
        if (word.empty()) return;
        if (line.empty()) {
            line = word;
        } else {
            const std::string candidate = line + " " + word;
            if ((ui ? ui->text_width(candidate, size, body) : 0) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
        }
        word.clear();
    };
    for (const char c : text) {
        if (c == ' ') {
            end_word();
        } else if (c == '\n') {
            end_word();
            lines.push_back(line);
            line.clear();
        } else {
            word += c;
        }
    }
    end_word();
    if (!line.empty()) lines.push_back(line);
}

}  // namespace sdlfe
