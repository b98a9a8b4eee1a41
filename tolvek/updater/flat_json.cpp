#include "tolvek/updater/flat_json.h"

#include "platform/utf8.h"

namespace tolvek {

namespace {

constexpr int kTooDeep = 17;

bool is_token_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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

bool FlatJsonReader::read_hex4(std::uint32_t& out) {
    if (text.size() - pos < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_digit(text[pos++]);
        if (digit < 0) return false;
        out = out * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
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
        if (at_end()) {
            fail("a broken escape");
            return false;
        }
        const char e = text[pos++];
        switch (e) {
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
            case 'u': {
                std::uint32_t first = 0;
                if (!read_hex4(first)) {
                    fail("a broken \\u");
                    return false;
                }
                std::uint32_t code = first;
                if (first >= 0xD800 && first <= 0xDBFF && text.size() - pos >= 6 && text[pos] == '\\' &&
                    text[pos + 1] == 'u') {
                    pos += 2;
                    std::uint32_t second = 0;
                    if (!read_hex4(second)) {
                        fail("a broken \\u");
                        return false;
                    }
                    // The second unit is taken as it comes, low surrogate or not.
                    code = static_cast<std::uint32_t>((static_cast<std::int64_t>(first) - 0xD800) * 1024 +
                                                      (static_cast<std::int64_t>(second) - 0xDC00) + 0x10000);
                }
                platform::append_utf8(out, code);
                break;
            }
            default:
                out += e;
                break;
        }
    }
    fail("an unended string");
    return false;
}

bool FlatJsonReader::parse_array(const std::string& path, int depth) {
    ++pos;
    std::vector<std::string>& list = lists[path];
    skip_space();
    if (!at_end() && text[pos] == ']') {
        ++pos;
        return true;
    }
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
        skip_space();
        if (!at_end() && text[pos] == ',') {
            ++pos;
            continue;
        }
        if (!at_end() && text[pos] == ']') {
            ++pos;
            return true;
        }
        fail("',' or ']' expected");
        return false;
    }
}

bool FlatJsonReader::parse_object(const std::string& path, int depth) {
    ++pos;
    skip_space();
    if (!at_end() && text[pos] == '}') {
        ++pos;
        return true;
    }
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
        if (!parse_value(depth == 0 ? key : path + "." + key, depth + 1)) return false;
        skip_space();
        if (!at_end() && text[pos] == ',') {
            ++pos;
            continue;
        }
        if (!at_end() && text[pos] == '}') {
            ++pos;
            return true;
        }
        fail("',' or '}' expected");
        return false;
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

}  // namespace tolvek
