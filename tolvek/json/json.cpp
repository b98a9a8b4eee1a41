#include "tolvek/json/json.h"

#include "platform/json_scan.h"
#include "platform/json_string.h"

namespace tolvek {

namespace {

// Values may lie this many levels below the top value.
constexpr int kMaxDepth = 32;

// Lenient: a lone surrogate becomes U+FFFD and an unknown escape stands for its character.
constexpr platform::JsonEscapeRules kEscapes{platform::JsonSurrogates::replace, true};

bool is_word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

bool at_end(const JsonParser& p) {
    return p.pos >= p.text.size();
}

// The quietest dialect: a failure says nothing, and every run of word bytes is
// a value whose meaning is the caller's.
struct KitDialect {
    using Parser = JsonParser;
    static constexpr int kMaxDepth = tolvek::kMaxDepth;

    static bool fail(JsonParser&, const char*) { return false; }
    static bool string(JsonParser& p, std::string& out) { return json_parse_string(p, out); }
    static bool scalar(JsonParser& p, platform::JsonTreeBuilder& tree, JsonValue& value) {
        const std::uint64_t start = p.pos;
        while (!at_end(p) && is_word_byte(p.text[p.pos])) ++p.pos;
        if (p.pos == start) return false;
        const std::string_view word = p.text.substr(start, p.pos - start);
        tree.set_text(value, word);
        if (word == "true" || word == "false") {
            value.kind = kJsonBool;
        } else if (word == "null") {
            value.kind = kJsonNull;
        } else {
            value.kind = kJsonNumber;
        }
        return true;
    }
};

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
    return platform::json_scan<KitDialect>(p, value, depth);
}

bool json_parse_document(std::string_view document, JsonValue& value) {
    JsonParser p(document);
    if (!json_parse_value(p, value, 0)) return false;
    platform::json_skip_space(p);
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
