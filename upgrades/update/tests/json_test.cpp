/*
 * Fixes what the catalog's JSON reader accepts, how it reports errors and how typed fields are
 * taken from an object. A JsonParser carries the text, the position and the first error;
 * json_parse fills a JsonValue tree from it, and JsonFields reads numbers and texts out of one
 * object. The reader is strict about structure and nesting but lenient about numbers, raw control
 * bytes and unpaired surrogates, and both sides are tested. Messages are compared with their byte
 * offsets.
 */
#include "upgrades/update/json.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace {

using upgrades::update::append_utf8;
using upgrades::update::json_find;
using upgrades::update::json_note;
using upgrades::update::json_parse;
using upgrades::update::JsonFields;
using upgrades::update::JsonParser;
using upgrades::update::JsonValue;

// Reads a whole document as the catalog's callers do; returns the error text,
// empty when the document is good.
std::string read_document(std::string_view text, JsonValue& value) {
    JsonParser parser(text);
    // json_parse stops right behind the value, so whatever follows is the caller's concern: blanks
    // are skipped and anything else is an error.
    if (json_parse(parser, value, 0)) {
        // Vertical tab and form feed count as blanks here, as they do inside the parser, although
        // the JSON standard does not list them. The length test has to come first, since the text
        // may end with the value.
        while (parser.pos < text.size() &&
               std::string_view(" \t\n\v\f\r").find(text[parser.pos]) != std::string_view::npos) {
            ++parser.pos;
        }
        // fail() adds the current position to the message, so the blanks must be skipped before
        // it: "true x" is reported at byte 5, where the x stands, not at byte 4.
        if (parser.pos < text.size()) parser.fail("text after the value");
    }
    return parser.error;
}

// The inner text ends up count levels below the top: nested_lists(2, "1") gives [[1]], with the 1
// at depth 2.
std::string nested_lists(int count, std::string_view inner = "") {
    return std::string(count, '[') + std::string(inner) + std::string(count, ']');
}

struct ErrorCase {
    const char* name;
    std::string text;
    std::string error;
};

TEST(CatalogJson, ErrorTextsAndOffsets) {
    // Depth counts from 0 at the top and 64 is the last level allowed. Of 66 opening brackets the
    // last stands at byte 65 and at depth 65, so it is refused. A plain value counts as a level
    // too, so a 1 inside 65 lists fails as well. In the last case the list at depth 64 is still
    // fine, and the 2 inside it, at byte 67, is not.
    const std::vector<ErrorCase> cases = {
        {"empty", "", "ends early at byte 0"},
        {"blanks", "   ", "ends early at byte 3"},
        {"all_space_kinds", " \t\n\v\f\r", "ends early at byte 6"},
        {"literal_then_text", "true x", "text after the value at byte 5"},
        {"literal_glued", "truex", "text after the value at byte 4"},
        {"literal_glued_in_list", "[truex]", "',' or ']' expected at byte 5"},
        {"two_values", "1 2", "text after the value at byte 2"},
        {"list_trailing_comma", "[1,]", "not JSON at byte 3"},
        {"list_no_comma", "[1 2]", "',' or ']' expected at byte 3"},
        {"list_unclosed", "[1", "',' or ']' expected at byte 2"},
        {"list_open_only", "[", "ends early at byte 1"},
        {"list_wrong_closer", "[1}", "',' or ']' expected at byte 2"},
        {"object_trailing_comma", "{\"a\":1,}", "a key expected at byte 7"},
        {"object_open_only", "{", "a key expected at byte 1"},
        {"object_bare_key", "{a:1}", "a key expected at byte 1"},
        {"object_number_key", "{1:2}", "a key expected at byte 1"},
        {"object_no_colon", "{\"a\" 1}", "':' expected at byte 5"},
        {"object_ends_after_key", "{\"a\"", "':' expected at byte 4"},
        {"object_no_value", "{\"a\":}", "not JSON at byte 5"},
        {"object_value_missing_at_end", "{\"a\":", "ends early at byte 5"},
        {"object_no_comma", "{\"a\":1 \"b\":2}", "',' or '}' expected at byte 7"},
        {"object_unclosed", "{\"a\":1", "',' or '}' expected at byte 6"},
        {"object_key_unclosed", "{\"a", "a string not closed at byte 3"},
        {"string_unclosed", "\"abc", "a string not closed at byte 4"},
        {"backslash_last", "\"ab\\", "a string not closed at byte 4"},
        {"short_unit", "\"\\u12", "a short \\u at byte 5"},
        {"short_unit_before_quote", "\"\\u12\"", "a short \\u at byte 6"},
        {"bad_unit_digit", "\"\\u12x4\"", "a bad \\u at byte 6"},
        {"bad_unit_first_digit", "\"\\ug000\"", "a bad \\u at byte 4"},
        {"short_second_unit", "\"\\uD800\\u12\"", "a short \\u at byte 12"},
        {"bad_second_unit", "\"\\uD800\\uZZZZ\"", "a bad \\u at byte 10"},
        {"partial_true", "tru", "not JSON at byte 0"},
        {"partial_null", "nul", "not JSON at byte 0"},
        {"capital_true", "True", "not JSON at byte 0"},
        {"plus_sign", "+1", "not JSON at byte 0"},
        {"point_first", ".5", "not JSON at byte 0"},
        {"apostrophes", "'a'", "not JSON at byte 0"},
        {"lists_66_deep", nested_lists(66), "nested too deep at byte 65"},
        {"value_65_below", nested_lists(65, "1"), "nested too deep at byte 65"},
        {"value_65_below_in_second_item", nested_lists(64, "1,[2]"), "nested too deep at byte 67"},
    };
    for (const ErrorCase& c : cases) {
        JsonValue value;
        EXPECT_EQ(read_document(c.text, value), c.error) << c.name;
        kv3test::save_seed("fuzz_json", std::string("catalog-bad-") + c.name, c.text);
    }
}

TEST(CatalogJson, NestingLimitBoundsRecursionOnHugeInput) {
    // A megabyte of openers must stop at the limit, not run the stack out.
    std::string text(1 << 20, '[');
    JsonValue value;
    EXPECT_EQ(read_document(text, value), "nested too deep at byte 65");
    std::string objects;
    // Each opener is five bytes long, so the 66th object, the first one too deep, starts at byte
    // 65 * 5 = 325. Objects must count towards the same limit as lists.
    for (int i = 0; i < 100000; ++i) objects += "{\"k\":";
    JsonValue object_value;
    EXPECT_EQ(read_document(objects, object_value), "nested too deep at byte 325");
}

// The largest nesting that still reads: 65 lists put the innermost at depth 64.
TEST(CatalogJson, SixtyFourLevelsBelowTheTopParse) {
    JsonValue value;
    ASSERT_EQ(read_document(nested_lists(65), value), "");
    const JsonValue* v = &value;
    // Steps down one list at a time. After 64 steps v is the innermost list, which must be there
    // and be empty.
    for (int level = 0; level < 64; ++level) {
        ASSERT_EQ(v->kind, upgrades::update::kJsonList);
        ASSERT_EQ(v->items().size(), 1u);
        v = &v->items()[0];
    }
    EXPECT_EQ(v->kind, upgrades::update::kJsonList);
    EXPECT_TRUE(v->items().empty());

    // A number at depth 64 is allowed just as a list is.
    JsonValue with_value;
    EXPECT_EQ(read_document(nested_lists(64, "7"), with_value), "");
    kv3test::save_seed("fuzz_json", "catalog-65-lists", nested_lists(65));
}

// For strings the expected value is the decoded text, for numbers the characters as written, and
// for the other kinds it is empty. truth is set for a true literal and stays false for every other
// row.
struct ScalarCase {
    const char* name;
    std::string text;
    std::int32_t kind;
    bool truth;
    std::string value;
};

// Numbers are collected, not checked: 007, 1-2 and a lone minus all read and keep their spelling.
// Turning them into an integer is left to JsonFields.
TEST(CatalogJson, Scalars) {
    using namespace upgrades::update;
    const std::vector<ScalarCase> cases = {
        {"true", "true", kJsonBool, true, ""},
        {"false", " false ", kJsonBool, false, ""},
        {"null", "\v\fnull\r\n", kJsonNull, false, ""},
        {"number_as_written", "-12.50e+3", kJsonNumber, false, "-12.50e+3"},
        {"leading_zeros", "007", kJsonNumber, false, "007"},
        {"unchecked_number", "1-2", kJsonNumber, false, "1-2"},
        {"lone_minus", "-", kJsonNumber, false, "-"},
        {"plain_string", "\"abc\"", kJsonString, false, "abc"},
        {"empty_string", "\"\"", kJsonString, false, ""},
        {"raw_line_feed_and_tab", "\"a\nb\tc\"", kJsonString, false, "a\nb\tc"},
        {"raw_control_and_high_bytes", "\"\x01\xff\xc3\xa9\"", kJsonString, false, "\x01\xff\xc3\xa9"},
        {"named_escapes", "\"\\b\\f\\n\\r\\t\"", kJsonString, false, "\b\f\n\r\t"},
        {"self_escapes", "\"\\\"\\\\\\/\"", kJsonString, false, "\"\\/"},
        {"escaped_letter", "\"\\q\"", kJsonString, false, "q"},
        {"unit_ascii", "\"\\u0041\"", kJsonString, false, "A"},
        {"unit_zero", "\"a\\u0000b\"", kJsonString, false, std::string("a\0b", 3)},
        {"unit_two_bytes", "\"\\u00e9\"", kJsonString, false, "\xc3\xa9"},
        {"unit_three_bytes_mixed_case", "\"\\u20aC\"", kJsonString, false, "\xe2\x82\xac"},
        {"surrogate_pair", "\"\\uD83D\\uDE00\"", kJsonString, false, "\xf0\x9f\x98\x80"},
        {"high_surrogate_then_quote", "\"\\uD83D\"", kJsonString, false, "\xed\xa0\xbd"},
        {"high_surrogate_then_letter", "\"\\uD83Dx\"", kJsonString, false, "\xed\xa0\xbdx"},
        {"lone_low_surrogate", "\"\\uDE00\"", kJsonString, false, "\xed\xb8\x80"},
        // Joined by the pair formula regardless: 0x10000 + 0x41 - 0xDC00 = 0x2441.
        {"high_surrogate_then_plain_unit", "\"\\uD800\\u0041\"", kJsonString, false, "\xe2\x91\x81"},
        // The highest the formula reaches, 0x111FFF, still takes four bytes.
        {"pair_formula_maximum", "\"\\uDBFF\\uFFFF\"", kJsonString, false, "\xf4\x91\xbf\xbf"},
    };
    for (const ScalarCase& c : cases) {
        JsonValue value;
        ASSERT_EQ(read_document(c.text, value), "") << c.name;
        EXPECT_EQ(value.kind, c.kind) << c.name;
        EXPECT_EQ(value.truth, c.truth) << c.name;
        EXPECT_EQ(value.text(), c.value) << c.name;
        kv3test::save_seed("fuzz_json", std::string("catalog-") + c.name, c.text);
    }
}

// Members stay in text order and a repeated key is kept, so the object has six members although
// name occurs twice.
TEST(CatalogJson, ListsAndObjectsKeepOrderAndDuplicates) {
    using namespace upgrades::update;
    const std::string text =
        "{ \"name\" : \"Korvash\", \"id\":3,\"tags\":[true,false,null,\"x\",[],{}],"
        "\"k\\u0065y\":1, \"name\":\"second\" ,\"n\":{\"deep\":[1 , 2]}}";
    kv3test::save_seed("fuzz_json", "catalog-object", text);
    JsonValue doc;
    ASSERT_EQ(read_document(text, doc), "");
    ASSERT_EQ(doc.kind, kJsonObject);
    ASSERT_EQ(doc.members().size(), 6u);
    const char* names[] = {"name", "id", "tags", "key", "name", "n"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(doc.members()[i].name(), names[i]);
    // The second name can be reached by its index only, since json_find returns the first match.
    EXPECT_EQ(doc.members()[4].value.text(), "second");

    const JsonValue* name = json_find(doc, "name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "Korvash");
    // Keys must match exactly, in case and in length; a key that is not there gives null.
    EXPECT_EQ(json_find(doc, "Name"), nullptr);
    EXPECT_EQ(json_find(doc, "nam"), nullptr);
    ASSERT_NE(json_find(doc, "key"), nullptr);

    const JsonValue* tags = json_find(doc, "tags");
    ASSERT_NE(tags, nullptr);
    ASSERT_EQ(tags->items().size(), 6u);
    const std::int32_t kinds[] = {kJsonBool, kJsonBool, kJsonNull, kJsonString, kJsonList, kJsonObject};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(tags->items()[i].kind, kinds[i]) << i;
    EXPECT_TRUE(tags->items()[0].truth);
    EXPECT_FALSE(tags->items()[1].truth);
    // A list has no members, so nothing is found in it.
    EXPECT_EQ(json_find(*tags, "name"), nullptr);

    const JsonValue* n = json_find(doc, "n");
    ASSERT_NE(n, nullptr);
    const JsonValue* deep = json_find(*n, "deep");
    ASSERT_NE(deep, nullptr);
    ASSERT_EQ(deep->items().size(), 2u);
    EXPECT_EQ(deep->items()[1].text(), "2");
}

// The first error is the one nearest the cause, so later ones must not replace it.
TEST(CatalogJson, ParserKeepsTheFirstError) {
    JsonParser parser("[1 2] x");
    JsonValue value;
    EXPECT_FALSE(json_parse(parser, value, 0));
    EXPECT_EQ(parser.error, "',' or ']' expected at byte 3");
    // Moves on to the x, where a new error would say byte 6. The message must still say byte 3.
    // fail() returns false even when it keeps the old text, so a caller can return its result
    // directly.
    parser.pos = 6;
    EXPECT_FALSE(parser.fail("text after the value"));
    EXPECT_EQ(parser.error, "',' or ']' expected at byte 3");

    // A parse started with an error already held does not replace it either.
    JsonParser second("]");
    // The lone bracket is not a value, so this parse has an error of its own to report, and the
    // held text must stay all the same.
    second.error = "earlier";
    JsonValue other;
    EXPECT_FALSE(json_parse(second, other, 0));
    EXPECT_EQ(second.error, "earlier");
}

// The third argument is the depth of the value about to be read. Starting at 64, the outer list is
// still allowed and the inner one, at byte 1, is not; starting at 65, even a plain number is
// refused.
TEST(CatalogJson, ParseStartsAtTheGivenDepth) {
    JsonParser parser("[[]]");
    JsonValue value;
    EXPECT_FALSE(json_parse(parser, value, 64));
    EXPECT_EQ(parser.error, "nested too deep at byte 1");
    JsonParser deeper("1");
    EXPECT_FALSE(json_parse(deeper, value, 65));
    EXPECT_EQ(deeper.error, "nested too deep at byte 0");
}

// One object for the field tests below, with a member for each awkward case: numbers at and beyond
// the 32-bit limits, a number in quotes, an empty text, a bool and a null.
JsonValue catalog_object() {
    JsonValue doc;
    const std::string text =
        "{\"version\":2.5,\"count\":\"12\",\"size\":-7,\"big\":99999999999,\"small\":-99999999999,"
        "\"max\":2147483647,\"min\":-2147483648,\"over\":2147483648,\"exp\":1e5,\"minus\":\"-\","
        "\"dashes\":--3,\"title\":\"Korvash 3\",\"empty\":\"\",\"flag\":true,\"nothing\":null}";
    kv3test::save_seed("fuzz_json", "catalog-fields", text);
    EXPECT_EQ(read_document(text, doc), "");
    return doc;
}

// Reads up to the first character that cannot belong to an integer: 2.5 gives 2, 1e5 gives 1, and
// --3 gives 0 because no digit follows the first minus. All of these count as success.
TEST(CatalogJsonFields, NumberReadsTheLeadingIntegerPart) {
    const JsonValue doc = catalog_object();
    struct Case {
        const char* name;
        std::int32_t expected;
    };
    // Past the 32-bit range the value saturates.
    const Case cases[] = {{"version", 2},     {"size", -7},     {"big", INT_MAX},
                          {"small", INT_MIN}, {"max", INT_MAX}, {"min", INT_MIN},
                          {"over", INT_MAX},  {"exp", 1},       {"dashes", 0}};
    for (const Case& c : cases) {
        std::string errors;
        JsonFields fields{doc, "the catalog", errors};
        // 12345 is none of the expected results, so a call that returned true without writing the
        // value would be noticed.
        std::int32_t out = 12345;
        EXPECT_TRUE(fields.number(c.name, out)) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
        EXPECT_EQ(errors, "") << c.name;
    }
}

// A member that is missing and one of another kind give the same message, and "12" in quotes is
// not converted. The caller's value stays untouched on failure, so a default set beforehand
// survives.
TEST(CatalogJsonFields, NumberProblems) {
    const JsonValue doc = catalog_object();
    for (const char* name : {"count", "missing", "flag", "nothing", "title"}) {
        std::string errors;
        JsonFields fields{doc, "the catalog", errors};
        std::int32_t out = 12345;
        EXPECT_FALSE(fields.number(name, out)) << name;
        EXPECT_EQ(out, 12345) << name;
        EXPECT_EQ(errors, std::string("the catalog: no ") + name + " number");
    }
}

// required decides two cases only: a missing member and an empty text, both of which are fine when
// it is false. A member of another kind fails either way, and null counts as another kind, not as
// missing.
TEST(CatalogJsonFields, Text) {
    const JsonValue doc = catalog_object();
    struct Case {
        const char* name;
        bool required;
        bool ok;
        const char* out;
        const char* errors;
    };
    // For an optional member that is missing the call returns true and leaves the output alone, so
    // the caller cannot tell from the result whether it was there. An optional empty text does
    // overwrite the output.
    const Case cases[] = {
        {"title", true, true, "Korvash 3", ""},
        {"title", false, true, "Korvash 3", ""},
        {"missing", false, true, "untouched", ""},
        {"missing", true, false, "untouched", "release 4: no missing"},
        {"empty", true, false, "untouched", "release 4: empty is not a text"},
        {"empty", false, true, "", ""},
        {"size", false, false, "untouched", "release 4: size is not a text"},
        {"size", true, false, "untouched", "release 4: size is not a text"},
        {"nothing", false, false, "untouched", "release 4: nothing is not a text"},
        {"minus", true, true, "-", ""},
    };
    for (const Case& c : cases) {
        std::string errors;
        JsonFields fields{doc, "release 4", errors};
        std::string out = "untouched";
        EXPECT_EQ(fields.text(c.name, out, c.required), c.ok) << c.name << c.required;
        EXPECT_EQ(out, c.out) << c.name << c.required;
        EXPECT_EQ(errors, c.errors) << c.name << c.required;
    }
}

// Four failures in a row share one error string, and only the first is recorded. A caller can read
// several fields and look at the error once at the end.
TEST(CatalogJsonFields, OnlyTheFirstProblemIsKept) {
    const JsonValue doc = catalog_object();
    std::string errors;
    JsonFields fields{doc, "the catalog", errors};
    std::int32_t n = 0;
    std::string s;
    EXPECT_FALSE(fields.text("size", s, true));
    EXPECT_FALSE(fields.number("count", n));
    EXPECT_FALSE(fields.text("missing", s, true));
    EXPECT_FALSE(fields.fail("something else"));
    EXPECT_EQ(errors, "the catalog: size is not a text");
    // Reads that succeed still work after a problem.
    EXPECT_TRUE(fields.number("size", n));
    EXPECT_EQ(n, -7);

    // What counts is the string, not the JsonFields object: a text that was there before this
    // object was made is kept as well.
    std::string held = "held";
    JsonFields other{doc, "x", held};
    EXPECT_FALSE(other.fail("later"));
    EXPECT_EQ(held, "held");
    std::string fresh;
    JsonFields third{doc, "the games", fresh};
    EXPECT_FALSE(third.fail("bad entry"));
    EXPECT_EQ(fresh, "the games: bad entry");
}

// With a list, the error is moved to its end, the string is emptied and the result is true, so a
// reader can go on with the next entry. Without one, the error stays and false tells the caller to
// stop.
TEST(CatalogJson, NoteMovesTheErrorIntoTheListWhenGiven) {
    std::vector<std::string> notes = {"first"};
    std::string error = "release 2: no tag";
    EXPECT_TRUE(json_note(&notes, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(notes, (std::vector<std::string>{"first", "release 2: no tag"}));

    error = "the catalog: no games";
    EXPECT_FALSE(json_note(nullptr, error));
    EXPECT_EQ(error, "the catalog: no games");
}

// The values sit on both sides of each change in length: 0x7F and 0x80 for one and two bytes,
// 0x7FF and 0x800 for two and three, 0xFFFF and 0x10000 for three and four.
TEST(CatalogJson, AppendUtf8) {
    struct Case {
        std::uint32_t cp;
        std::string bytes;
    };
    const Case cases[] = {
        {0x0, std::string(1, '\0')},
        {0x7F, "\x7f"},
        {0x80, "\xc2\x80"},
        {0x7FF, "\xdf\xbf"},
        {0x800, "\xe0\xa0\x80"},
        {0xFFFF, "\xef\xbf\xbf"},
        {0x10000, "\xf0\x90\x80\x80"},
        {0x10FFFF, "\xf4\x8f\xbf\xbf"},
    };
    for (const Case& c : cases) {
        // Starts non-empty to show that the bytes are added behind what is already there.
        std::string out = "x";
        append_utf8(out, c.cp);
        EXPECT_EQ(out, "x" + c.bytes) << std::hex << c.cp;
    }
}

}  // namespace
