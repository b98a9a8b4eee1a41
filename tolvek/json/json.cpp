#include "tolvek/json/json.h"

#include "upgrades/update/json.h"

namespace tolvek {

namespace {

// Values may lie this many levels below the top value.
constexpr int kMaxDepth = 32;

// What isspace accepts in the default locale.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

bool at_end(const JsonParser& p) {
    return p.pos >= p.text.size();
}

void skip_space(JsonParser& p) {
    while (!at_end(p) && is_space(p.text[p.pos])) ++p.pos;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_high_surrogate(std::uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(std::uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// After "\u": one code unit, joined with a directly following low surrogate
// escape; a surrogate left alone becomes U+FFFD.
bool read_code_point(JsonParser& p, std::string& out) {
    std::uint32_t unit = 0;
    if (!json_hex4(p, unit)) return false;
    if (is_high_surrogate(unit) && p.text.substr(p.pos).starts_with("\\u")) {
        // Only a low surrogate is taken; anything else is left untouched, to be
        // read afterwards as an escape of its own.
        JsonParser ahead = p;
        ahead.pos += 2;
        std::uint32_t second = 0;
        if (json_hex4(ahead, second) && is_low_surrogate(second)) {
            p.pos = ahead.pos;
            upgrades::update::append_utf8(out, 0x10000 + (unit - 0xD800) * 0x400 + (second - 0xDC00));
            return true;
        }
    }
    if (is_high_surrogate(unit) || is_low_surrogate(unit)) unit = 0xFFFD;
    upgrades::update::append_utf8(out, unit);
    return true;
}

bool parse_list(JsonParser& p, JsonValue& value, int depth) {
    value.kind = kJsonList;
    ++p.pos;
    skip_space(p);
    if (!at_end(p) && p.text[p.pos] == ']') {
        ++p.pos;
        return true;
    }
    while (true) {
        if (!json_parse_value(p, value.items.emplace_back(), depth + 1)) return false;
        skip_space(p);
        if (at_end(p)) return false;
        char c = p.text[p.pos];
        if (c == ']') {
            ++p.pos;
            return true;
        }
        if (c != ',') return false;
        ++p.pos;
    }
}

bool parse_object(JsonParser& p, JsonValue& value, int depth) {
    value.kind = kJsonObject;
    ++p.pos;
    skip_space(p);
    if (!at_end(p) && p.text[p.pos] == '}') {
        ++p.pos;
        return true;
    }
    while (true) {
        skip_space(p);
        JsonMember& member = value.members.emplace_back();
        if (!json_parse_string(p, member.name)) return false;
        skip_space(p);
        if (at_end(p) || p.text[p.pos] != ':') return false;
        ++p.pos;
        if (!json_parse_value(p, member.value, depth + 1)) return false;
        skip_space(p);
        if (at_end(p)) return false;
        char c = p.text[p.pos];
        if (c == '}') {
            ++p.pos;
            return true;
        }
        if (c != ',') return false;
        ++p.pos;
    }
}

}  // namespace

bool json_hex4(JsonParser& p, std::uint32_t& unit) {
    if (p.pos > p.text.size() || p.text.size() - p.pos < 4) return false;
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) {
        int v = hex_value(p.text[p.pos]);
        if (v < 0) return false;
        u = u * 16 + static_cast<std::uint32_t>(v);
        ++p.pos;
    }
    unit = u;
    return true;
}

bool json_parse_string(JsonParser& p, std::string& out) {
    if (at_end(p) || p.text[p.pos] != '"') return false;
    ++p.pos;
    out.clear();
    while (true) {
        if (at_end(p)) return false;
        char c = p.text[p.pos++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (at_end(p)) return false;
        c = p.text[p.pos++];
        switch (c) {
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u':
                if (!read_code_point(p, out)) return false;
                break;
            default:
                out += c;
                break;
        }
    }
}

bool json_parse_value(JsonParser& p, JsonValue& value, int depth) {
    if (depth > kMaxDepth) return false;
    skip_space(p);
    if (at_end(p)) return false;
    char c = p.text[p.pos];
    if (c == '"') {
        value.kind = kJsonString;
        return json_parse_string(p, value.text);
    }
    if (c == '[') return parse_list(p, value, depth);
    if (c == '{') return parse_object(p, value, depth);
    std::uint64_t start = p.pos;
    while (!at_end(p) && is_word_byte(p.text[p.pos])) ++p.pos;
    if (p.pos == start) return false;
    value.text.assign(p.text.substr(start, p.pos - start));
    if (value.text == "true" || value.text == "false") {
        value.kind = kJsonBool;
    } else if (value.text == "null") {
        value.kind = kJsonNull;
    } else {
        value.kind = kJsonNumber;
    }
    return true;
}

}  // namespace tolvek
