#include "upgrades/update/json.h"

#include <climits>
#include <utility>

#include "platform/json_string.h"

namespace upgrades::update {

namespace {

// Values may lie this many levels below the document's top value.
constexpr int kMaxDepth = 64;

// A high surrogate joins with whatever \u unit follows it; every byte but an
// escape, and an unknown escape's character, is taken as it is.
constexpr platform::JsonEscapeRules kEscapes{platform::JsonSurrogates::join_any, true};

// What isspace accepts in the default locale.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool at_end(const JsonParser& p) {
    return p.pos >= p.text.size();
}

char peek(const JsonParser& p) {
    return p.text[p.pos];
}

void skip_space(JsonParser& p) {
    while (!at_end(p) && is_space(peek(p))) ++p.pos;
}

bool next_is(const JsonParser& p, std::string_view word) {
    return p.text.substr(p.pos).starts_with(word);
}

// From the opening quotation mark; every byte but an escape is copied as it is.
bool parse_string(JsonParser& p, std::string& out) {
    ++p.pos;
    out.clear();
    while (true) {
        if (at_end(p)) return p.fail("a string not closed");
        char c = p.text[p.pos++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        std::size_t pos = p.pos - 1;
        const platform::JsonEscapeResult r = platform::json_read_escape(p.text, pos, out, kEscapes);
        p.pos = pos;
        switch (r) {
            case platform::JsonEscapeResult::ok:
                continue;
            case platform::JsonEscapeResult::cut_short:
                return p.fail("a string not closed");
            case platform::JsonEscapeResult::short_unit:
                p.pos = p.text.size();
                return p.fail("a short \\u");
            default:
                // The place named is past the digit that is no hex digit.
                ++p.pos;
                return p.fail("a bad \\u");
        }
    }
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
    if (!at_end(p) && peek(p) == ']') {
        ++p.pos;
        return true;
    }
    std::vector<JsonValue>& items = r.tree.scratch_items(depth);
    items.clear();
    while (true) {
        items.emplace_back();
        if (!parse_value(r, items.back(), depth + 1)) return false;
        skip_space(p);
        if (at_end(p)) return p.fail("',' or ']' expected");
        char c = p.text[p.pos];
        if (c == ',') {
            ++p.pos;
            continue;
        }
        if (c == ']') {
            ++p.pos;
            r.tree.set_items(value, items);
            return true;
        }
        return p.fail("',' or ']' expected");
    }
}

bool parse_object(Reading& r, JsonValue& value, int depth) {
    JsonParser& p = r.p;
    value.kind = kJsonObject;
    ++p.pos;
    skip_space(p);
    if (!at_end(p) && peek(p) == '}') {
        ++p.pos;
        return true;
    }
    std::vector<JsonMember>& members = r.tree.scratch_members(depth);
    members.clear();
    while (true) {
        skip_space(p);
        if (at_end(p) || peek(p) != '"') return p.fail("a key expected");
        JsonMember& member = members.emplace_back();
        if (!parse_string(p, r.scratch)) return false;
        r.tree.set_text(r.tree.member_name(member), r.scratch);
        skip_space(p);
        if (at_end(p) || peek(p) != ':') return p.fail("':' expected");
        ++p.pos;
        if (!parse_value(r, member.value, depth + 1)) return false;
        skip_space(p);
        if (at_end(p)) return p.fail("',' or '}' expected");
        char c = p.text[p.pos];
        if (c == ',') {
            ++p.pos;
            continue;
        }
        if (c == '}') {
            ++p.pos;
            r.tree.set_members(value, members);
            return true;
        }
        return p.fail("',' or '}' expected");
    }
}

bool parse_value(Reading& r, JsonValue& value, int depth) {
    JsonParser& p = r.p;
    if (depth > kMaxDepth) return p.fail("nested too deep");
    skip_space(p);
    if (at_end(p)) return p.fail("ends early");
    char c = peek(p);
    if (c == '"') {
        value.kind = kJsonString;
        if (!parse_string(p, r.scratch)) return false;
        r.tree.set_text(value, r.scratch);
        return true;
    }
    if (c == '[') return parse_list(r, value, depth);
    if (c == '{') return parse_object(r, value, depth);
    if (next_is(p, "true")) {
        value.kind = kJsonBool;
        value.truth = true;
        p.pos += 4;
        return true;
    }
    if (next_is(p, "false")) {
        value.kind = kJsonBool;
        value.truth = false;
        p.pos += 5;
        return true;
    }
    if (next_is(p, "null")) {
        value.kind = kJsonNull;
        p.pos += 4;
        return true;
    }
    if (c == '-' || is_digit(c)) {
        // The characters are kept unchecked; the catalog's rules judge them.
        value.kind = kJsonNumber;
        std::uint64_t start = p.pos;
        while (!at_end(p)) {
            char d = peek(p);
            if (!is_digit(d) && d != '+' && d != '-' && d != '.' && d != 'e' && d != 'E') break;
            ++p.pos;
        }
        r.tree.set_text(value, p.text.substr(start, p.pos - start));
        return true;
    }
    return p.fail("not JSON");
}

}  // namespace

bool JsonParser::fail(std::string_view message) {
    if (error.empty()) {
        error.assign(message);
        error += " at byte ";
        error += std::to_string(pos);
    }
    return false;
}

bool json_parse(JsonParser& p, JsonValue& value, int depth) {
    platform::JsonTreeBuilder tree(value);
    Reading r{p, tree, {}};
    return parse_value(r, tree.top_body(), depth);
}

bool json_parse_document(std::string_view text, JsonValue& value, std::string& error) {
    JsonParser parser(text);
    if (json_parse(parser, value, 0)) {
        skip_space(parser);
        if (!at_end(parser)) parser.fail("text after the value");
    }
    error = std::move(parser.error);
    return error.empty();
}

const JsonValue* json_find(const JsonValue& object, std::string_view key) {
    for (const JsonMember& m : object.members()) {
        if (m.name() == key) return &m.value;
    }
    return nullptr;
}

bool JsonFields::fail(std::string_view message) {
    if (errors.empty()) {
        errors = where;
        errors += ": ";
        errors += message;
    }
    return false;
}

bool JsonFields::number(std::string_view name, std::int32_t& out) {
    const JsonValue* v = json_find(object, name);
    if (!v || v->kind != kJsonNumber) return fail("no " + std::string(name) + " number");
    // The leading integer part, as atoi reads it. A value past the 32-bit range
    // saturates at INT_MIN or INT_MAX, as the Windows C library's atoi answers,
    // instead of the undefined result the C standard allows.
    std::string_view t = v->text();
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        negative = t[i] == '-';
        ++i;
    }
    std::int64_t magnitude = 0;
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT_MIN) : INT_MAX;
    for (; i < t.size() && is_digit(t[i]); ++i) {
        magnitude = magnitude * 10 + (t[i] - '0');
        if (magnitude > limit) {
            magnitude = limit;
            // Further digits only keep it at the limit.
            break;
        }
    }
    out = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}

bool JsonFields::text(std::string_view name, std::string& out, bool required) {
    const JsonValue* v = json_find(object, name);
    if (!v) {
        if (!required) return true;
        return fail("no " + std::string(name));
    }
    if (v->kind != kJsonString || (required && v->text().empty()))
        return fail(std::string(name) + " is not a text");
    out = v->text();
    return true;
}

bool json_note(std::vector<std::string>* notes, std::string& error) {
    if (!notes) return false;
    notes->push_back(std::move(error));
    error.clear();
    return true;
}

}  // namespace upgrades::update
