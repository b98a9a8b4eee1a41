/*
 * Pins down what the lenient JSON reader accepts, what it yields, and at which byte it stops when
 * it refuses. Tables of cases run through read_document, which parses one value, skips trailing
 * white space and hands back the final position, so success, contents and failure place are
 * checked on one path. json_hex4 and json_parse_string are also called directly on a parser whose
 * position the test controls, and the last test covers json_parse_document and json_first_member.
 * Many inputs also go to save_seed under fuzz_json, so a new row in those tables adds a seed too.
 */
#include "tolvek/json/json.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace {

using tolvek::json_hex4;
using tolvek::json_parse_string;
using tolvek::json_parse_value;
using tolvek::JsonParser;
using tolvek::JsonValue;

// Reads a whole document as the updater and the setup kit do: good only when
// one value is read and nothing but white space follows.
bool read_document(std::string_view text, JsonValue& value, std::uint64_t* fail_pos = nullptr) {
    JsonParser parser(text);
    bool ok = json_parse_value(parser, value, 0);
    if (ok) {
        // Vertical tab and form feed count as white space here, beyond the four characters
        // standard JSON allows.
        while (parser.pos < text.size() &&
               std::string_view(" \t\n\v\f\r").find(text[parser.pos]) != std::string_view::npos) {
            ++parser.pos;
        }
        ok = parser.pos == text.size();
    }
    // Set on success as well. With text after the value it is the first byte that is not white
    // space: "true x" gives 5, the place of the x.
    if (fail_pos) *fail_pos = parser.pos;
    return ok;
}

// nested_lists(2, "x") gives "[[x]]". The top list is depth 0, so with `count` lists the innermost
// is at depth count - 1 and `inner` at depth count.
std::string nested_lists(int count, std::string_view inner = "") {
    return std::string(count, '[') + std::string(inner) + std::string(count, ']');
}

// The limit from its accepted side: 33 lists put the innermost at depth 32, and 32 lists around a
// word put the word there.
TEST(KitJson, ThirtyTwoLevelsBelowTheTopParse) {
    JsonValue value;
    ASSERT_TRUE(read_document(nested_lists(33), value));
    const JsonValue* v = &value;
    // Each step goes one list down, so after 32 steps v is the list at depth 32, the empty one.
    for (int level = 0; level < 32; ++level) {
        ASSERT_EQ(v->kind, tolvek::kJsonList);
        ASSERT_EQ(v->items().size(), 1u);
        v = &v->items()[0];
    }
    EXPECT_TRUE(v->items().empty());
    JsonValue with_word;
    EXPECT_TRUE(read_document(nested_lists(32, "x"), with_word));
    kv3test::save_seed("fuzz_json", "kit-33-lists", nested_lists(33));
}

// One level past the limit, reached in three ways: an empty list, a word inside lists and a word
// inside objects, each at depth 33. Words count against the limit just as containers do.
TEST(KitJson, ThirtyThreeLevelsBelowTheTopFail) {
    std::string objects;
    for (int i = 0; i < 33; ++i) objects += "{\"k\":";
    objects += "1";
    objects += std::string(33, '}');
    for (const std::string& text : {nested_lists(34), nested_lists(33, "1"), objects}) {
        JsonValue value;
        std::uint64_t pos = 0;
        EXPECT_FALSE(read_document(text, value, &pos)) << text;
        // The length tells the seeds apart: the three texts are 68, 67 and 199 bytes long.
        kv3test::save_seed("fuzz_json", "kit-too-deep-" + std::to_string(text.size()), text);
    }
    // The limit bounds the recursion however long the input is.
    JsonValue value;
    std::uint64_t pos = 0;
    // A million opening brackets: those at 0 to 32 are taken as depths 0 to 32, and the value at
    // byte 33 is refused, so the rest is never read.
    EXPECT_FALSE(read_document(std::string(1 << 20, '['), value, &pos));
    EXPECT_EQ(pos, 33u);
}

// `word` is the expected text(): the input without the white space around it.
struct WordCase {
    std::string text;
    std::int32_t kind;
    std::string word;
};

// Just the exact lower-case true, false and null get kinds of their own. Any other run of letters,
// digits, '+', '-' and '.' is kJsonNumber with its spelling kept, so "1-2" and "+.+" pass without
// being numbers.
TEST(KitJson, BareWords) {
    using namespace tolvek;
    const std::vector<WordCase> cases = {
        {"true", kJsonBool, "true"},           {"false", kJsonBool, "false"},
        {"null", kJsonNull, "null"},           {"yes", kJsonNumber, "yes"},
        {"True", kJsonNumber, "True"},         {"NULL", kJsonNumber, "NULL"},
        {"0x1F", kJsonNumber, "0x1F"},         {"Infinity", kJsonNumber, "Infinity"},
        {" -1.5e+3 ", kJsonNumber, "-1.5e+3"}, {"1-2", kJsonNumber, "1-2"},
        {"+.+", kJsonNumber, "+.+"},           {"\v\f007\r\n", kJsonNumber, "007"},
    };
    for (const WordCase& c : cases) {
        JsonValue value;
        ASSERT_TRUE(read_document(c.text, value)) << c.text;
        EXPECT_EQ(value.kind, c.kind) << c.text;
        EXPECT_EQ(value.text(), c.word) << c.text;
        kv3test::save_seed("fuzz_json", "kit-word-" + c.word, c.text);
    }
    JsonValue list;
    ASSERT_TRUE(read_document("[true,yes , False,null]", list));
    ASSERT_EQ(list.items().size(), 4u);
    EXPECT_EQ(list.items()[0].kind, kJsonBool);
    EXPECT_EQ(list.items()[1].text(), "yes");
    EXPECT_EQ(list.items()[2].kind, kJsonNumber);
    EXPECT_EQ(list.items()[3].kind, kJsonNull);
}

// `name` labels a row in failure messages and seed names, since the text itself may be empty or
// hold quotes and backslashes.
struct FailCase {
    const char* name;
    std::string text;
    std::uint64_t pos;  // where the failure was found
};

// The positions are part of the reader's contract. In "[a:1]" the word ends at the colon, byte 2,
// where a comma or bracket was needed. A unit with fewer than four characters left is reported at
// its first digit (short_unit, 3), but one with a bad digit at that digit (bad_unit, 5).
TEST(KitJson, Failures) {
    const std::vector<FailCase> cases = {
        {"empty", "", 0},
        {"blanks", "   ", 3},
        {"word_then_colon_in_list", "[a:1]", 2},
        {"word_stops_before_hash", "[a#b]", 2},
        {"hash_alone", "#", 0},
        {"list_trailing_comma", "[1,]", 3},
        {"object_trailing_comma", "{\"a\":1,}", 7},
        {"text_after_value", "true x", 5},
        {"two_lists", "[] []", 3},
        {"list_no_comma", "[1 2]", 3},
        {"list_unclosed", "[1", 2},
        {"list_open_only", "[", 1},
        {"object_open_only", "{", 1},
        {"object_bare_key", "{a:1}", 1},
        {"object_no_colon", "{\"a\" 1}", 5},
        {"object_no_value", "{\"a\":}", 5},
        {"object_no_comma", "{\"a\":1 \"b\":2}", 7},
        {"object_unclosed", "{\"a\":1", 6},
        {"object_wrong_closer", "{\"a\":1]", 6},
        {"string_unclosed", "\"abc", 4},
        {"backslash_last", "\"ab\\", 4},
        {"short_unit", "\"\\u12\"", 3},
        {"bad_unit", "\"\\u12g4\"", 5},
        {"high_surrogate_then_short_unit", "\"\\uD83D\\u12\"", 9},
        {"high_surrogate_then_bad_unit", "\"\\uD83D\\uZZZZ\"", 9},
        {"comma_first", ",", 0},
        {"apostrophes", "'a'", 0},
    };
    for (const FailCase& c : cases) {
        JsonValue value;
        // No row expects 99, so a position that was never written cannot pass.
        std::uint64_t pos = 99;
        EXPECT_FALSE(read_document(c.text, value, &pos)) << c.name;
        EXPECT_EQ(pos, c.pos) << c.name;
        kv3test::save_seed("fuzz_json", std::string("kit-bad-") + c.name, c.text);
    }
}

struct StringCase {
    const char* name;
    std::string text;
    std::string value;
};

// Raw control bytes and bytes that are not valid UTF-8 pass through unchanged, and an unknown
// escape such as \q yields its letter. A surrogate without a partner becomes U+FFFD (EF BF BD) and
// reading goes on with what follows, so in high, high, low the second high still pairs with the
// low.
TEST(KitJson, Strings) {
    // unit_zero needs the counted constructor, as a plain literal would end at the zero byte. In
    // high_then_plain_unit the literal is split because "\xbdA" would be read as one longer hex
    // escape.
    const std::vector<StringCase> cases = {
        {"plain", "\"abc\"", "abc"},
        {"raw_bytes", "\"a\nb\t\x01\xff\"", "a\nb\t\x01\xff"},
        {"named_escapes", "\"\\b\\f\\n\\r\\t\"", "\b\f\n\r\t"},
        {"self_escapes", "\"\\\"\\\\\\/\\q\"", "\"\\/q"},
        {"unit_zero", "\"\\u0000\"", std::string(1, '\0')},
        {"unit_two_bytes", "\"\\u00E9\"", "\xc3\xa9"},
        {"unit_three_bytes", "\"\\u20ac\"", "\xe2\x82\xac"},
        {"surrogate_pair", "\"\\uD83D\\uDE00\"", "\xf0\x9f\x98\x80"},
        {"highest_pair", "\"\\uDBFF\\uDFFF\"", "\xf4\x8f\xbf\xbf"},
        {"high_then_letter", "\"\\uD83Dx\"", "\xef\xbf\xbdx"},
        {"high_then_quote", "\"\\uD83D\"", "\xef\xbf\xbd"},
        {"lone_low", "\"\\uDE00\"", "\xef\xbf\xbd"},
        {"high_then_plain_unit", "\"\\uD83D\\u0041\"",
         "\xef\xbf\xbd"
         "A"},
        {"high_then_high_then_low", "\"\\uD83D\\uD83D\\uDE00\"", "\xef\xbf\xbd\xf0\x9f\x98\x80"},
        {"high_then_other_escape", "\"\\uD83D\\n\"", "\xef\xbf\xbd\n"},
        {"low_then_high", "\"\\uDE00\\uD83D\"", "\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const StringCase& c : cases) {
        JsonValue value;
        ASSERT_TRUE(read_document(c.text, value)) << c.name;
        EXPECT_EQ(value.kind, tolvek::kJsonString) << c.name;
        EXPECT_EQ(value.text(), c.value) << c.name;
        kv3test::save_seed("fuzz_json", std::string("kit-") + c.name, c.text);
    }
}

TEST(KitJson, ObjectsKeepOrderAndDuplicates) {
    using namespace tolvek;
    const std::string text =
        "{\"install\" : {\"path\":\"C:\\\\Games\",\"size\":12},\"items\":[1, \"two\", [], {}],"
        "\"install\":null, \"a\\u0062\":yes}";
    kv3test::save_seed("fuzz_json", "kit-object", text);
    JsonValue doc;
    ASSERT_TRUE(read_document(text, doc));
    ASSERT_EQ(doc.kind, kJsonObject);
    ASSERT_EQ(doc.members().size(), 4u);
    EXPECT_EQ(doc.members()[0].name(), "install");
    EXPECT_EQ(doc.members()[0].value.members()[0].value.text(), "C:\\Games");
    EXPECT_EQ(doc.members()[0].value.members()[1].value.text(), "12");
    EXPECT_EQ(doc.members()[1].value.items().size(), 4u);
    EXPECT_EQ(doc.members()[1].value.items()[1].kind, kJsonString);
    EXPECT_EQ(doc.members()[2].name(), "install");
    EXPECT_EQ(doc.members()[2].value.kind, kJsonNull);
    EXPECT_EQ(doc.members()[3].name(), "ab");
    EXPECT_EQ(doc.members()[3].value.text(), "yes");
}

TEST(KitJson, Hex4) {
    // `start` may lie past the end of the text, as in the "abc" row. `unit` is compared only when
    // `ok` is true.
    struct Case {
        std::string text;
        std::uint64_t start;
        bool ok;
        std::uint32_t unit;
        std::uint64_t pos;
    };
    // Too few characters leave the position where it was ("12" stays at 0), while a bad digit
    // moves it to that digit ("12g4" stops at 2).
    const Case cases[] = {
        {"00aF", 0, true, 0xAF, 4}, {"xFFFF", 1, true, 0xFFFF, 5}, {"12", 0, false, 0, 0},
        {"12g4", 0, false, 0, 2},   {"abc", 4, false, 0, 4},       {"", 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        JsonParser parser(c.text);
        parser.pos = c.start;
        std::uint32_t unit = 0;
        EXPECT_EQ(json_hex4(parser, unit), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(unit, c.unit) << c.text;
        }
        EXPECT_EQ(parser.pos, c.pos) << c.text;
    }
}

TEST(KitJson, ParseStringNeedsAnOpeningQuote) {
    std::string out = "kept";
    JsonParser bare("abc");
    EXPECT_FALSE(json_parse_string(bare, out));
    EXPECT_EQ(bare.pos, 0u);
    JsonParser end("");
    EXPECT_FALSE(json_parse_string(end, out));

    JsonParser two("\"a\" \"b\"");
    ASSERT_TRUE(json_parse_string(two, out));
    EXPECT_EQ(out, "a");
    EXPECT_EQ(two.pos, 3u);
    // The first string took bytes 0 to 2 and left the position on the space. json_parse_string
    // skips no white space, so the test steps over it to the next quotation mark.
    two.pos = 4;
    ASSERT_TRUE(json_parse_string(two, out));
    EXPECT_EQ(out, "b");
}

}  // namespace

namespace {

// A document may have white space on both sides of its value but must have a value, and a bare
// word such as 7 is enough.
TEST(KitJson, WholeDocumentsAndFirstMembers) {
    const struct {
        const char* text;
        bool whole;
    } cases[] = {
        {" {\"a\": 1} \r\n\t", true}, {"[1] x", false}, {"{} {}", false}, {"", false}, {"   ", false}, {"7", true},
    };
    for (const auto& c : cases) {
        tolvek::JsonValue v;
        EXPECT_EQ(tolvek::json_parse_document(c.text, v), c.whole) << c.text;
    }
    tolvek::JsonValue v;
    ASSERT_TRUE(tolvek::json_parse_document("{\"k\": \"first\", \"k\": \"second\"}", v));
    const tolvek::JsonValue* k = tolvek::json_first_member(v, "k");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->text(), "first");
    // Names are compared byte for byte, so case matters.
    EXPECT_EQ(tolvek::json_first_member(v, "K"), nullptr);
    EXPECT_EQ(tolvek::json_first_member(v.members()[0].value, "k"), nullptr);  // a string has no members
}

}  // namespace
