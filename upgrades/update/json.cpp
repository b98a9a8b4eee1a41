#include "upgrades/update/json.h"

#include <climits>
#include <utility>

#include "platform/json_scan.h"
#include "platform/json_string.h"

namespace upgrades::update {

namespace {

// Values may lie this many levels below the document's top value.
constexpr int kMaxDepth = 64;

// A high surrogate joins with whatever \u unit follows it; every byte but an
// escape, and an unknown escape's character, is taken as it is.
constexpr platform::JsonEscapeRules kEscapes{platform::JsonSurrogates::join_any, true};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool at_end(const JsonParser& p) {
    return p.pos >= p.text.size();
}

char peek(const JsonParser& p) {
    return p.text[p.pos];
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

// The catalog's dialect: the first failure is told with its byte offset, and
// only true, false, null and numbers stand bare.
struct CatalogDialect {
    using Parser = JsonParser;
    static constexpr int kMaxDepth = update::kMaxDepth;

    static bool fail(JsonParser& p, const char* message) { return p.fail(message); }
    static bool string(JsonParser& p, std::string& out) { return parse_string(p, out); }
    static bool scalar(JsonParser& p, platform::JsonTreeBuilder& tree, JsonValue& value) {
        const char c = peek(p);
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
            const std::uint64_t start = p.pos;
            while (!at_end(p)) {
                const char d = peek(p);
                if (!is_digit(d) && d != '+' && d != '-' && d != '.' && d != 'e' && d != 'E') break;
                ++p.pos;
            }
            tree.set_text(value, p.text.substr(start, p.pos - start));
            return true;
        }
        return p.fail("not JSON");
    }
};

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
    return platform::json_scan<CatalogDialect>(p, value, depth);
}

bool json_parse_document(std::string_view text, JsonValue& value, std::string& error) {
    JsonParser parser(text);
    if (json_parse(parser, value, 0)) {
        platform::json_skip_space(parser);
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
