/*
 * Two constant tables hold the built-in look, and a Theme starts as a copy of them in its two
 * maps. read then goes through a text line by line and overwrites single entries, so a key must
 * already be in a table to be accepted. Values are checked before they are stored, and a refused
 * one leaves the earlier value standing. Number limits stay in the table and are looked up there
 * again for each line.
 */
#include "sdlfe/launcher_ui/theme.h"

#include <charconv>

namespace sdlfe {
namespace {

struct ColourKey {
    const char* key;
    ThemeColour value;
};
// Both limits are accepted values: margin may be 0 or 100.
struct NumberKey {
    const char* key;
    int value, least, most;
};

// The built-in look. Sizes are in density-independent pixels.
constexpr ColourKey kColours[] = {
    {"text", {230, 230, 235, 255}},   {"text_dim", {150, 152, 165, 255}},  {"text_off", {105, 105, 115, 255}},
    {"heading", {255, 190, 80, 255}}, {"good", {130, 210, 130, 255}},      {"bad", {235, 95, 85, 255}},
    {"list", {14, 15, 22, 255}},      {"panel", {26, 28, 38, 255}},        {"panel_hot", {44, 48, 66, 255}},
    {"button", {52, 58, 82, 255}},    {"button_hot", {96, 114, 168, 255}}, {"button_off", {34, 35, 44, 255}},
    {"plate", {150, 96, 24, 255}},    {"amber", {196, 128, 30, 255}},      {"seg", {38, 88, 58, 255}},
    {"divider", {90, 92, 104, 255}},  {"hint", {255, 190, 80, 255}},       {"hint_off", {36, 38, 48, 255}},
    {"bar", {196, 128, 30, 255}},     {"bar_back", {36, 38, 48, 255}},
};
constexpr NumberKey kNumbers[] = {
    {"heading_size", 26, 6, 60},    {"title_size", 18, 6, 60},  {"words_size", 16, 6, 60},
    {"line_size", 13, 6, 60},       {"label_size", 14, 6, 60},  {"plate_size", 16, 6, 60},
    {"sub_size", 11, 6, 60},        {"status_size", 13, 6, 60}, {"panel_height", 74, 30, 200},
    {"button_height", 34, 16, 100}, {"margin", 24, 0, 100},
};

// Reads one decimal part with spaces around it allowed. The whole part must be used up, so "12x"
// fails, as do an empty part, a sign and anything above 255.
bool parse_byte(std::string_view t, std::uint8_t& out) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    unsigned v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || v > 255) return false;
    out = static_cast<std::uint8_t>(v);
    return true;
}

std::string_view trim(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
    return t;
}

}  // namespace

// The parts are gathered in a local colour and copied out only on success. read relies on this,
// because it passes the stored entry itself as the target. The local alpha starts at 255, so
// three-part forms come out opaque.
bool parse_theme_colour(std::string_view t, ThemeColour& out) {
    ThemeColour c;
    if (!t.empty() && t.front() == '#') {
        t.remove_prefix(1);
        if (t.size() != 6 && t.size() != 8) return false;
        std::uint8_t* parts[4] = {&c.r, &c.g, &c.b, &c.a};
        for (std::size_t i = 0; i < t.size() / 2; ++i) {
            unsigned v = 0;
            const auto r = std::from_chars(t.data() + i * 2, t.data() + i * 2 + 2, v, 16);
            // The end pointer must be two digits on: "0g" stops after the 0 and is refused.
            if (r.ec != std::errc() || r.ptr != t.data() + i * 2 + 2) return false;
            *parts[i] = static_cast<std::uint8_t>(v);
        }
        out = c;
        return true;
    }
    std::uint8_t* parts[4] = {&c.r, &c.g, &c.b, &c.a};
    std::size_t n = 0;
    while (true) {
        const std::size_t comma = t.find(',');
        // The count is tested first, since a fifth part would index past the four pointers.
        // Without a comma, substr takes the rest; after a trailing comma that rest is empty and
        // parse_byte refuses it.
        if (n == 4 || !parse_byte(t.substr(0, comma), *parts[n])) return false;
        ++n;
        if (comma == std::string_view::npos) break;
        t.remove_prefix(comma + 1);
    }
    if (n < 3) return false;
    out = c;
    return true;
}

Theme::Theme() {
    for (const ColourKey& k : kColours) colours_.emplace(k.key, k.value);
    for (const NumberKey& k : kNumbers) numbers_.emplace(k.key, k.value);
}

ThemeColour Theme::colour(std::string_view key) const {
    const auto it = colours_.find(key);
    return it == colours_.end() ? ThemeColour{} : it->second;
}

// 0 is also a legal margin, so the result alone does not tell a missing key from a set one.
int Theme::number(std::string_view key) const {
    const auto it = numbers_.find(key);
    return it == numbers_.end() ? 0 : it->second;
}

// Values already set stay unless a line names them, and the last good line for a key wins. The
// callback must not be empty if a line can be bad.
void Theme::read(std::string_view text, const std::function<void(const std::string&)>& bad) {
    int line_no = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = trim(text.substr(0, nl));
        // A last line without a newline needs its own case: npos + 1 wraps to 0, nothing would be
        // removed and the loop would never end.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++line_no;
        if (line.empty() || line.front() == '#') continue;
        const std::string where = "line " + std::to_string(line_no) + ": ";
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            bad(where + "no \"=\" in it");
            continue;
        }
        const std::string_view key = trim(line.substr(0, eq));
        const std::string_view value = trim(line.substr(eq + 1));
        // A colour key ends here whether or not its value parsed, so a bad colour is reported once
        // and not again as an unknown key.
        if (const auto c = colours_.find(key); c != colours_.end()) {
            if (!parse_theme_colour(value, c->second))
                bad(where + std::string(key) + " is not a colour (r,g,b[,a] or #rrggbb)");
            continue;
        }
        bool number_key = false;
        for (const NumberKey& k : kNumbers) {
            if (key != k.key) continue;
            number_key = true;
            int v = 0;
            const auto r = std::from_chars(value.data(), value.data() + value.size(), v);
            if (value.empty() || r.ec != std::errc() || r.ptr != value.data() + value.size() || v < k.least ||
                v > k.most)
                bad(where + std::string(key) + " needs a whole number from " + std::to_string(k.least) +
                    " to " + std::to_string(k.most));
            else
                numbers_[k.key] = v;
        }
        // At most 64 bytes of the key go into the message, however long the line is.
        if (!number_key) bad(where + "unknown key " + std::string(key.substr(0, 64)));
    }
}

// Alpha is not written. That loses nothing while each table colour has alpha 255, which is what a
// three-part colour reads back as.
std::string Theme::default_text() {
    std::string t;
    for (const ColourKey& k : kColours)
        t += std::string(k.key) + "=" + std::to_string(k.value.r) + "," + std::to_string(k.value.g) + "," +
             std::to_string(k.value.b) + "\n";
    for (const NumberKey& k : kNumbers) t += std::string(k.key) + "=" + std::to_string(k.value) + "\n";
    return t;
}

}  // namespace sdlfe
