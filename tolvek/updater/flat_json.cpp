/*
 * Reads JSON text in one forward pass and files each value under a dotted path instead of building
 * a tree. read_flat_object finds the opening brace and calls parse_value, which recurses through
 * parse_object and parse_array, each moving the shared pos past what it has read. A false return
 * means that the error is already recorded, and it goes straight up through all levels.
 * whole_number turns a stored text into a number when a caller wants one.
 */
#include "tolvek/updater/flat_json.h"

#include <algorithm>
#include <climits>

#include "platform/json_string.h"

namespace tolvek {

namespace {

// The outermost object is depth 0, so 17 levels, 0 to 16, are read; the limit bounds the recursion
// on nested input.
constexpr int kTooDeep = 17;

// Enough for numbers and for true, false and null; the token's form is not checked, so 1.2.3 is
// stored as it stands.
bool is_token_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// A high surrogate joins with whatever \u unit follows it; an unknown escape
// stands for its character.
constexpr platform::JsonEscapeRules kEscapes{platform::JsonSurrogates::join_any, true};

}  // namespace

void FlatJsonReader::skip_space() {
    while (!at_end() && is_c_space(text[pos])) ++pos;
}

void FlatJsonReader::fail(std::string_view words) {
    if (!error.empty()) return;
    error.assign(words);
    error += " at ";
    error += std::to_string(pos);
}

std::string FlatJsonReader::value(const std::string& path) const {
    auto it = values.find(path);
    return it == values.end() ? std::string() : it->second;
}

bool FlatJsonReader::read_string(std::string& out) {
    if (at_end() || text[pos] != '"') {
        fail("a string expected");
        return false;
    }
    ++pos;
    while (!at_end()) {
        const char c = text[pos++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        // json_read_escape starts at the backslash, which pos has already passed, and moves `at`
        // on; pos takes over that place even on failure, so the error names it.
        std::size_t at = pos - 1;
        const platform::JsonEscapeResult r = platform::json_read_escape(text, at, out, kEscapes);
        pos = at;
        if (r == platform::JsonEscapeResult::ok) continue;
        if (r == platform::JsonEscapeResult::cut_short) {
            fail("a broken escape");
        } else {
            // The place named is past the digit that is no hex digit.
            if (r == platform::JsonEscapeResult::bad_unit) ++pos;
            fail("a broken \\u");
        }
        return false;
    }
    fail("an unended string");
    return false;
}

bool FlatJsonReader::take(char c) {
    skip_space();
    if (at_end() || text[pos] != c) return false;
    ++pos;
    return true;
}

// A comma must be followed by another member: for "[1,]" this returns member, and parse_value then
// fails on the ] with "a value expected".
FlatJsonReader::Next FlatJsonReader::after_member(char close) {
    if (take(',')) return Next::member;
    if (take(close)) return Next::end;
    fail(close == ']' ? "',' or ']' expected" : "',' or '}' expected");
    return Next::broken;
}

bool FlatJsonReader::parse_array(const std::string& path, int depth) {
    ++pos;
    std::vector<std::string>& list = lists[path];
    if (take(']')) return true;
    // Elements that are not strings share this path: [1, 2] under "n" leaves "2" in values["n[]"],
    // and the list stays empty.
    const std::string element_path = path + "[]";
    while (true) {
        skip_space();
        if (!at_end() && text[pos] == '"') {
            std::string item;
            if (!read_string(item)) return false;
            // `list` stays valid: a deeper value files under other paths, and
            // std::map never moves its elements.
            list.push_back(std::move(item));
        } else if (!parse_value(element_path, depth + 1)) {
            return false;
        }
        const Next next = after_member(']');
        if (next != Next::member) return next == Next::end;
    }
}

bool FlatJsonReader::parse_object(const std::string& path, int depth) {
    ++pos;
    if (take('}')) return true;
    while (true) {
        skip_space();
        std::string key;
        if (!read_string(key)) return false;
        skip_space();
        if (at_end() || text[pos] != ':') {
            fail("':' expected");
            return false;
        }
        ++pos;
        // {"files":{"state":"ready"}} is filed as files.state: the outer key stands alone at depth
        // 0, deeper ones are joined with a dot.
        if (!parse_value(depth == 0 ? key : path + "." + key, depth + 1)) return false;
        const Next next = after_member('}');
        if (next != Next::member) return next == Next::end;
    }
}

bool FlatJsonReader::parse_value(const std::string& path, int depth) {
    if (depth >= kTooDeep) {
        fail("too deep");
        return false;
    }
    skip_space();
    if (at_end()) {
        fail("a value expected");
        return false;
    }
    const char c = text[pos];
    if (c == '"') {
        std::string s;
        if (!read_string(s)) return false;
        values[path] = std::move(s);
        return true;
    }
    if (c == '[') return parse_array(path, depth);
    if (c == '{') return parse_object(path, depth);
    std::uint64_t end = pos;
    while (end < text.size() && is_token_byte(text[end])) ++end;
    // A byte such as } or : starts no token; without this check an empty value would be stored and
    // pos would not move.
    if (end == pos) {
        fail("a value expected");
        return false;
    }
    values[path] = std::string(text.substr(pos, end - pos));
    pos = end;
    return true;
}

bool read_flat_object(FlatJsonReader& reader, std::string& reason) {
    std::uint64_t at = 0;
    while (at < reader.text.size() && is_c_space(reader.text[at])) ++at;
    if (at >= reader.text.size() || reader.text[at] != '{') {
        reason = "not a JSON object";
        return false;
    }
    reader.pos = at;
    if (!reader.parse_value(std::string(), 0)) {
        reason = reader.error;
        return false;
    }
    while (reader.pos < reader.text.size() && is_c_space(reader.text[reader.pos])) ++reader.pos;
    if (reader.pos < reader.text.size()) {
        reason = "more after the object";
        return false;
    }
    return true;
}

// Text without digits gives 0, so an absent value and "true" both read as 0, and "12ab" gives 12.
std::int32_t whole_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_c_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Held at one above INT_MAX, so that more digits can't overflow the 64 bits and
        // -2147483648 is still reached exactly; a positive 2147483648 is clamped to 2147483647 at
        // the end.
        if (value > static_cast<std::int64_t>(INT_MAX) + 1) value = static_cast<std::int64_t>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

}  // namespace tolvek
