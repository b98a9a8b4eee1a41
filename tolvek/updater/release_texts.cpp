/*
 * Turns two release texts into values, both walked line by line through for_each_line. The
 * checksum lookup takes the first line that fits in form and name and passes over malformed ones.
 * The notes reader first settles what kind of line it has (blank, heading, list item or plain) and
 * then sends the text through inline_marks, so a list item's leading '*' is gone before emphasis
 * marks are looked for.
 */
#include "tolvek/updater/release_texts.h"

#include <algorithm>

namespace tolvek {

namespace {

// Spelled as UTF-8 bytes, so the output does not depend on the encoding the compiler assumes for
// this source.
constexpr std::string_view kBullet = "\xE2\x80\xA2 ";

// ASCII only and free of the locale; the bytes of a multi-byte UTF-8 letter count as no letter.
bool is_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_hex_lower(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Calls `each` with every line of `text` (split at line feeds, the text after
// the last one included), one carriage return at its end dropped.
template <typename F>
void for_each_line(std::string_view text, F each) {
    while (true) {
        // Without a line feed lf is npos and substr takes the rest. A text that ends in a line
        // feed yields one more, empty line.
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (line.ends_with('\r')) line.remove_suffix(1);
        each(line);
        if (lf == std::string_view::npos) return;
        text.remove_prefix(lf + 1);
    }
}

// Links keep their text; code marks, "**" and emphasis marks that are not
// inside a word go.
std::string inline_marks(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '[' && i + 1 < s.size()) {
            // For "[a](b)" mid is 2 and close is 5: "a" is kept and reading goes on at 6. If
            // either part is missing, the '[' is copied like any other character.
            const std::size_t mid = s.find("](", i + 1);
            const std::size_t close = mid == std::string_view::npos ? mid : s.find(')', mid + 2);
            if (close != std::string_view::npos) {
                out.append(s.substr(i + 1, mid - i - 1));
                i = close + 1;
                continue;
            }
        }
        if (c == '`') {
            ++i;
            continue;
        }
        if (c == '*' && i + 1 < s.size() && s[i + 1] == '*') {
            i += 2;
            continue;
        }
        if (c == '_' || c == '*') {
            // "snake_case" and "2*3" keep their mark, "_word_" loses both.
            const bool inside = i > 0 && i + 1 < s.size() && is_alnum(s[i - 1]) && is_alnum(s[i + 1]);
            if (inside) out += c;
            ++i;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace

std::string sha256sums_lookup(std::string_view sums, std::string_view name) {
    std::string found;
    for_each_line(sums, [&](std::string_view line) {
        // 64 digits, a space and at least one more byte make 66, which keeps the fixed indexes
        // below in range. The return leaves just this line; the walk goes on.
        if (!found.empty() || line.size() < 66) return;
        std::string digest(line.substr(0, 64));
        for (char& c : digest) c = lower(c);
        for (char c : digest) {
            if (!is_hex_lower(c)) return;
        }
        if (line[64] != ' ') return;
        std::string_view listed = line.substr(65);
        // At most one mark goes, so a listed name that itself starts with a space or '*' can still
        // match.
        if (listed.starts_with('*') || listed.starts_with(' ')) listed.remove_prefix(1);
        if (listed == name) found = std::move(digest);
    });
    return found;
}

std::vector<std::string> release_notes_lines(std::string_view notes) {
    std::vector<std::string> lines;
    // Starting as true drops blank lines at the top; later it folds a run of them into one.
    bool previous_blank = true;
    for_each_line(notes, [&](std::string_view line) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) {
            if (!previous_blank) lines.emplace_back();
            previous_blank = true;
            return;
        }
        const std::size_t indent = first;
        std::string_view rest = line.substr(first);
        std::string text;
        if (rest.front() == '#') {
            // A line of nothing but '#' gives npos, which min cuts to the length, as remove_prefix
            // must not go past the end.
            rest.remove_prefix(std::min(rest.find_first_not_of('#'), rest.size()));
            rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
            text.assign(rest);
        } else if ((rest.front() == '-' || rest.front() == '*') && rest.size() >= 2 && rest[1] == ' ') {
            // Two or more blanks or tabs make one nested level, however deep: "  - **New** map"
            // becomes four spaces, the bullet and "New map".
            if (indent >= 2) text = "    ";
            text += kBullet;
            text += rest.substr(2);
        } else {
            text.assign(rest);
        }
        lines.push_back(inline_marks(text));
        previous_blank = false;
    });
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

}  // namespace tolvek
