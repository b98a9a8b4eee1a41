/*
 * Checks the decoding of JSON backslash escapes. A table pairs an input and a rule set with the
 * expected result, appended text and final position, and one parameterized test runs each row
 * through `json_read_escape`. A separate test calls `json_read_unit`, the reader of four hex
 * digits, directly.
 */
#include "platform/json_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::JsonEscapeResult;
using platform::JsonEscapeRules;
using platform::JsonSurrogates;

// Refuses unknown escapes and a high surrogate without its low half; a lone low one is still kept.
constexpr JsonEscapeRules kStrict{JsonSurrogates::strict, false};
// Turns an unpaired half into U+FFFD (EF BF BD) and takes an unknown escape as its letter.
constexpr JsonEscapeRules kReplace{JsonSurrogates::replace, true};
// Joins a high surrogate with whatever unit follows; with none following, the half is kept as
// three bytes.
constexpr JsonEscapeRules kJoinAny{JsonSurrogates::join_any, true};

struct Case {
    const char* name;
    JsonEscapeRules rules;
    std::string text;  // starts at the backslash
    JsonEscapeResult result;
    std::string out;   // what was appended (when ok)
    std::size_t pos;   // where pos is left
};

// 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, the four bytes of `kSmile`. Both strings must stay
// above the table, which copies them when it is initialized.
const std::string kHighLow = "\\uD83D\\uDE00";
const std::string kSmile = "\xF0\x9F\x98\x80";

const Case kCases[] = {
    {"plain_n", kStrict, "\\nx", JsonEscapeResult::ok, "\n", 2},
    {"quote", kStrict, "\\\"", JsonEscapeResult::ok, "\"", 2},
    {"solidus", kStrict, "\\/", JsonEscapeResult::ok, "/", 2},
    {"backslash", kStrict, "\\\\", JsonEscapeResult::ok, "\\", 2},
    {"controls", kStrict, "\\b", JsonEscapeResult::ok, "\b", 2},
    {"unit_ascii", kStrict, "\\u0041", JsonEscapeResult::ok, "A", 6},
    {"unit_two_bytes", kStrict, "\\u00e9", JsonEscapeResult::ok, "\xC3\xA9", 6},
    {"cut_short", kStrict, "\\", JsonEscapeResult::cut_short, "", 1},
    {"short_unit", kStrict, "\\u12", JsonEscapeResult::short_unit, "", 2},
    {"bad_unit_at_digit", kStrict, "\\u12G4", JsonEscapeResult::bad_unit, "", 4},
    {"unknown_strict", kStrict, "\\q", JsonEscapeResult::unknown, "", 0},
    {"unknown_literal", kReplace, "\\q", JsonEscapeResult::ok, "q", 2},

    {"strict_pair", kStrict, kHighLow, JsonEscapeResult::ok, kSmile, 12},
    {"strict_lone_high", kStrict, "\\uD83Dx", JsonEscapeResult::half_pair, "", 6},
    {"strict_high_then_bad", kStrict, "\\uD83D\\uZZZZ", JsonEscapeResult::half_pair, "", 6},
    {"strict_high_then_not_low", kStrict, "\\uD83D\\u0041", JsonEscapeResult::half_pair, "", 6},
    {"strict_lone_low_kept", kStrict, "\\uDE00", JsonEscapeResult::ok, "\xED\xB8\x80", 6},

    {"replace_pair", kReplace, kHighLow, JsonEscapeResult::ok, kSmile, 12},
    {"replace_lone_high", kReplace, "\\uD83Dx", JsonEscapeResult::ok, "\xEF\xBF\xBD", 6},
    {"replace_lone_low", kReplace, "\\uDE00", JsonEscapeResult::ok, "\xEF\xBF\xBD", 6},
    // The unit after the high one is left to be read as an escape of its own.
    {"replace_high_then_not_low", kReplace, "\\uD83D\\u0041", JsonEscapeResult::ok, "\xEF\xBF\xBD", 6},

    {"join_pair", kJoinAny, kHighLow, JsonEscapeResult::ok, kSmile, 12},
    {"join_lone_high_kept", kJoinAny, "\\uD83Dx", JsonEscapeResult::ok, "\xED\xA0\xBD", 6},
    // Any second unit is joined by the pair formula: 0x10000 + 0x3D * 0x400 + 0x41 - 0xDC00 = 0x11841.
    {"join_any_second", kJoinAny, "\\uD83D\\u0041", JsonEscapeResult::ok, "\xF0\x91\xA1\x81", 12},
    {"join_second_short", kJoinAny, "\\uD83D\\u12", JsonEscapeResult::short_unit, "", 8},
    {"join_second_bad", kJoinAny, "\\uD83D\\u1x34", JsonEscapeResult::bad_unit, "", 9},
};

class JsonEscape : public testing::TestWithParam<Case> {};

TEST_P(JsonEscape, DecodesAsItsRulesSay) {
    const Case& c = GetParam();
    std::size_t pos = 0;
    std::string out;
    EXPECT_EQ(platform::json_read_escape(c.text, pos, out, c.rules), c.result);
    EXPECT_EQ(pos, c.pos);
    // The text is compared only on success; the empty `out` of a failing row is a filler.
    if (c.result == JsonEscapeResult::ok) {
        EXPECT_EQ(out, c.out);
    }
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, JsonEscape, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(JsonUnit, ShortLeavesPlaceAndBadStopsAtTheDigit) {
    std::uint32_t unit = 7;
    std::size_t pos = 1;
    EXPECT_EQ(platform::json_read_unit("x12", pos, unit), JsonEscapeResult::short_unit);
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(unit, 7u);
    // A position beyond the end must also count as short; an unchecked 3 - 5 in unsigned
    // arithmetic would look like plenty of input.
    pos = 5;
    EXPECT_EQ(platform::json_read_unit("x12", pos, unit), JsonEscapeResult::short_unit);
    pos = 0;
    // Here `pos` is at the first digit, not at the backslash, and upper and lower case mix.
    EXPECT_EQ(platform::json_read_unit("aF09", pos, unit), JsonEscapeResult::ok);
    EXPECT_EQ(unit, 0xAF09u);
    EXPECT_EQ(pos, 4u);
}

}  // namespace
