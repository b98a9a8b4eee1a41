#include "tolvek/json/json.h"

#include "platform/json_string.h"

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

// One reading: the tree's builder and a text reused for each string.
struct Reading {
    JsonParser& p;
    platform::JsonTreeBuilder& tree;
    std::string scratch;
};

bool parse_value(Reading& r, JsonValue& value, int depth);

bool parse_list(Reading& r, JsonValue& value, int depth) {
    JsonParser& p = r.p;
    value.kind = kJsonList;
    ++p.pos;
    skip_space(p);
    if (!at_end(p) && p.text[p.pos] == ']') {
        ++p.pos;
        return true;
    }
    std::vector<JsonValue>& items = r.tree.scratch_items(depth);
    items.clear();
    while (true) {
        if (!parse_value(r, items.emplace_back(), depth + 1)) return false;
        skip_space(p);
        if (at_end(p)) return false;
        char c = p.text[p.pos];
        if (c == ']') {
            ++p.pos;
            r.tree.set_items(value, items);
            return true;
        }
        if (c != ',') return false;
        ++p.pos;
    }
}

bool parse_object(Reading& r, JsonValue& value, int depth) {
    JsonParser& p = r.p;
    value.kind = kJsonObject;
    ++p.pos;
    skip_space(p);
    if (!at_end(p) && p.text[p.pos] == '}') {
        ++p.pos;
        return true;
    }
    std::vector<JsonMember>& members = r.tree.scratch_members(depth);
    members.clear();
    while (true) {
        skip_space(p);
        JsonMember& member = members.emplace_back();
        if (!json_parse_string(p, r.scratch)) return false;
        r.tree.set_text(r.tree.member_name(member), r.scratch);
        skip_space(p);
        if (at_end(p) || p.text[p.pos] != ':') return false;
        ++p.pos;
        if (!parse_value(r, member.value, depth + 1)) return false;
        skip_space(p);
        if (at_end(p)) return false;
        char c = p.text[p.pos];
        if (c == '}') {
            ++p.pos;
            r.tree.set_members(value, members);
            return true;
        }
        if (c != ',') return false;
        ++p.pos;
    }
}

bool parse_value(Reading& r, JsonValue& value, int depth) {
    JsonParser& p = r.p;
    if (depth > kMaxDepth) return false;
    skip_space(p);
    if (at_end(p)) return false;
    char c = p.text[p.pos];
    if (c == '"') {
        value.kind = kJsonString;
        if (!json_parse_string(p, r.scratch)) return false;
        r.tree.set_text(value, r.scratch);
        return true;
    }
    if (c == '[') return parse_list(r, value, depth);
    if (c == '{') return parse_object(r, value, depth);
    std::uint64_t start = p.pos;
    while (!at_end(p) && is_word_byte(p.text[p.pos])) ++p.pos;
    if (p.pos == start) return false;
    const std::string_view word = p.text.substr(start, p.pos - start);
    r.tree.set_text(value, word);
    if (word == "true" || word == "false") {
        value.kind = kJsonBool;
    } else if (word == "null") {
        value.kind = kJsonNull;
    } else {
        value.kind = kJsonNumber;
    }
    return true;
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
    platform::JsonTreeBuilder tree(value);
    Reading r{p, tree, {}};
    return parse_value(r, tree.top_body(), depth);
}

bool json_parse_document(std::string_view document, JsonValue& value) {
    JsonParser p(document);
    if (!json_parse_value(p, value, 0)) return false;
    skip_space(p);
    return at_end(p);
}

const JsonValue* json_first_member(const JsonValue& object, std::string_view name) {
    if (object.kind != kJsonObject) return nullptr;
    for (const JsonMember& m : object.members()) {
        if (m.name() == name) return &m.value;
    }
    return nullptr;
}

}  // namespace tolvek
