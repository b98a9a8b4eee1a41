#pragma once
// The one decoder of JSON string escapes. The program reads JSON in several
// places (the data tool's documents, the kit's records, the release lists, the
// updater's flat records), each with its own rules on what it accepts and how
// it words a refusal; what "\n" or "\uD83D\uDE00" stands for is the same in all
// of them, so the escapes are decoded here and each reader keeps only its rules
// and its texts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace platform {

// How a reader treats the \u escapes of UTF-16 surrogates.
enum class JsonSurrogates {
    // A high surrogate must be followed by a \u low surrogate; a low surrogate
    // alone is taken as it is.
    strict,
    // A high surrogate followed by a \u low surrogate is one code point; any
    // surrogate left alone becomes U+FFFD, and a \u after a high surrogate that
    // is no low surrogate is left to be read as an escape of its own.
    replace,
    // A high surrogate followed by any \u is joined with that unit by the pair
    // formula; a surrogate alone is taken as it is.
    join_any,
};

struct JsonEscapeRules {
    JsonSurrogates surrogates = JsonSurrogates::strict;
    // An unknown escape ("\q") stands for its character; otherwise it is refused.
    bool unknown_is_literal = false;
};

enum class JsonEscapeResult {
    ok,
    cut_short,   // nothing follows the backslash; pos is after it
    short_unit,  // fewer than four characters follow a "\u"; pos is at the first of them
    bad_unit,    // a "\u" not followed by four hex digits; pos is at the first that is not one
    half_pair,   // (strict) a high surrogate without its low one; pos is after the high one
    unknown,     // an unknown escape, refused; pos is at the backslash
};

inline int json_hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits of a \u escape, starting at pos. On success pos is after
// them; when fewer than four characters are left pos stays; when one is no hex
// digit pos is at it.
inline JsonEscapeResult json_read_unit(std::string_view text, std::size_t& pos, std::uint32_t& unit) {
    if (pos > text.size() || text.size() - pos < 4) return JsonEscapeResult::short_unit;
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) {
        const int v = json_hex_digit(text[pos]);
        if (v < 0) return JsonEscapeResult::bad_unit;
        u = u * 16 + static_cast<std::uint32_t>(v);
        ++pos;
    }
    unit = u;
    return JsonEscapeResult::ok;
}

inline bool json_high_surrogate(std::uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
inline bool json_low_surrogate(std::uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Decodes the escape whose backslash is at text[pos], appends what it stands
// for to out in UTF-8 and leaves pos after it. On a refusal pos is where the
// result's comment says and out may hold nothing of the escape.
inline JsonEscapeResult json_read_escape(std::string_view text, std::size_t& pos, std::string& out,
                                         const JsonEscapeRules& rules) {
    const std::size_t backslash = pos;
    if (pos + 1 >= text.size()) {
        pos = text.size();
        return JsonEscapeResult::cut_short;
    }
    const char e = text[pos + 1];
    switch (e) {
        case '"':
        case '/':
        case '\\':
            out += e;
            pos += 2;
            return JsonEscapeResult::ok;
        case 'b':
            out += '\b';
            pos += 2;
            return JsonEscapeResult::ok;
        case 'f':
            out += '\f';
            pos += 2;
            return JsonEscapeResult::ok;
        case 'n':
            out += '\n';
            pos += 2;
            return JsonEscapeResult::ok;
        case 'r':
            out += '\r';
            pos += 2;
            return JsonEscapeResult::ok;
        case 't':
            out += '\t';
            pos += 2;
            return JsonEscapeResult::ok;
        case 'u':
            break;
        default:
            if (!rules.unknown_is_literal) {
                pos = backslash;
                return JsonEscapeResult::unknown;
            }
            out += e;
            pos += 2;
            return JsonEscapeResult::ok;
    }

    pos += 2;
    std::uint32_t unit = 0;
    if (const JsonEscapeResult r = json_read_unit(text, pos, unit); r != JsonEscapeResult::ok) return r;
    const bool pair_follows = text.size() - pos >= 2 && text[pos] == '\\' && text[pos + 1] == 'u';

    switch (rules.surrogates) {
        case JsonSurrogates::strict: {
            if (!json_high_surrogate(unit)) break;
            std::size_t at = pos + 2;
            std::uint32_t low = 0;
            if (!pair_follows || json_read_unit(text, at, low) != JsonEscapeResult::ok || !json_low_surrogate(low))
                return JsonEscapeResult::half_pair;
            pos = at;
            unit = 0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00);
            break;
        }
        case JsonSurrogates::replace: {
            if (json_high_surrogate(unit) && pair_follows) {
                std::size_t at = pos + 2;
                std::uint32_t low = 0;
                if (json_read_unit(text, at, low) == JsonEscapeResult::ok && json_low_surrogate(low)) {
                    pos = at;
                    unit = 0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00);
                    break;
                }
            }
            if (json_high_surrogate(unit) || json_low_surrogate(unit)) unit = 0xFFFD;
            break;
        }
        case JsonSurrogates::join_any: {
            if (!json_high_surrogate(unit) || !pair_follows) break;
            pos += 2;
            std::uint32_t second = 0;
            if (const JsonEscapeResult r = json_read_unit(text, pos, second); r != JsonEscapeResult::ok) return r;
            // The result stays positive because the first unit is at least 0xD800.
            unit = 0x10000 + (unit - 0xD800) * 0x400 + second - 0xDC00;
            break;
        }
    }
    append_utf8(out, unit);
    return JsonEscapeResult::ok;
}

}  // namespace platform
