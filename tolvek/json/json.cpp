#include "tolvek/json/json.h"

#include "platform/json_string.h"
#include "upgrades/update/json.h"

namespace tolvek {

namespace {

// Values may lie this many levels below the top value.
constexpr int kMaxDepth = 32;

// Lenient: a lone surrogate becomes U+FFFD and an unknown escape stands for its character.
constexpr platform::JsonEscapeRules kEscapes{platform::JsonSurrogates::replace, true};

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
            // A document read whole holds many containers: each keeps only what it holds.
            value.items.shrink_to_fit();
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
            // A document read whole holds many containers: each keeps only what it holds.
            value.members.shrink_to_fit();
            return true;
        }
        if (c != ',') return false;
        ++p.pos;
    }
}

}  // namespace

bool json_hex4(JsonParser& p, std::uint32_t& unit) {
    std::size_t pos = p.pos;
    const bool ok = platform::json_read_unit(p.text, pos, unit) == platform::JsonEscapeResult::ok;
    p.pos = pos;
    return ok;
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
        std::size_t pos = p.pos - 1;
        const bool ok = platform::json_read_escape(p.text, pos, out, kEscapes) == platform::JsonEscapeResult::ok;
        // On a refusal the position stays where the refusal was found.
        p.pos = pos;
        if (!ok) return false;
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

bool json_parse_document(std::string_view document, JsonValue& value) {
    JsonParser p(document);
    if (!json_parse_value(p, value, 0)) return false;
    skip_space(p);
    return at_end(p);
}

const JsonValue* json_first_member(const JsonValue& object, std::string_view name) {
    if (object.kind != kJsonObject) return nullptr;
    for (const JsonMember& m : object.members) {
        if (m.name == name) return &m.value;
    }
    return nullptr;
}

}  // namespace tolvek
