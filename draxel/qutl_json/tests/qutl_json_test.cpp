/*
 * Checks the JSON reader from outside: exact error sentences with their lines and paths, the trees
 * that parse builds, the number and text getters, the key observer, the element-by-element list
 * reader and the ownership rules of Value. Most tests are tables whose rows go through
 * parse_error, parse_ok or run_list_reader, which turn a document into a sentence or a tree. The
 * observer tests change process-wide state, so they run in a fixture that puts it back. Some
 * documents are also handed to save_seed for the "fuzz_json" set.
 */
#include "draxel/qutl_json/qutl_json.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qreader/key_observer.h"
#include "testing/testing.h"

namespace {

using qutl_json::Value;

// Returns the sentence of a document that must fail. If it parses after all, the test is marked as
// failed and the result is empty.
std::string parse_error(const std::string& text) {
    Value v;
    std::string error;
    EXPECT_FALSE(qutl_json::parse(text, v, &error)) << text;
    return error;
}

// The tree holds its own copies of all texts, so callers may pass a temporary string and use the
// value after that string is gone.
Value parse_ok(const std::string& text) {
    Value v;
    std::string error;
    EXPECT_TRUE(qutl_json::parse(text, v, &error)) << text << " -> " << error;
    return v;
}

// A count of zero or less gives an empty text.
std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// ---- Parse errors: the exact text, line and path of each.

struct ErrorCase {
    const char* name;
    // A std::string and not a char pointer, because the "raw zero byte" case holds a zero in the
    // middle and needs its length given.
    std::string text;
    std::string error;
};

// The path shows which step was open when reading stopped. In "[1,]" the comma has already opened
// element 1, so the path is $[1]; in "[1 2]" element 0 is finished and the fault belongs to the
// list, at $. In the same way a missing member value is reported at $.a, but a fault in a member's
// name at the object, since there is no name yet to add.
TEST(QutlJsonParse, ErrorTexts) {
    // Literals are matched by their letters alone, so "truex" is a good true followed by a stray
    // x, while "nul" fails at its n. A high surrogate without its partner always gives the
    // surrogate sentence, even when the escape after it is itself cut short.
    const ErrorCase cases[] = {
        {"empty", "", "line 1 (at $): the file ends where a value should be"},
        {"white space only", " \t\r\n \n ", "line 3 (at $): the file ends where a value should be"},
        {"trailing comma in a list", "[1,]", "line 1 (at $[1]): ']' where a value should be"},
        {"trailing comma on later lines", "[1,\n2,\n]", "line 3 (at $[2]): ']' where a value should be"},
        {"trailing comma in an object", "{\"a\":1,}", "line 1 (at $): '}' where a member's name should be"},
        {"members without a comma", "{\"a\":1 \"b\":2}", "line 1 (at $): '\"' where a ',' or '}' should be"},
        {"elements without a comma", "[1 2]", "line 1 (at $): '2' where a ',' or ']' should be"},
        {"truex at the top", "truex", "line 1 (at $): more after the document's value"},
        {"truex in a list", "[truex]", "line 1 (at $): 'x' where a ',' or ']' should be"},
        {"more after an object", "{}\n\n x", "line 3 (at $): more after the document's value"},
        {"byte-order mark", "\xEF\xBB\xBF{}", "line 1 (at $): '\xEF' where a value should be"},
        {"apostrophe string", "['x']", "line 1 (at $[0]): ''' where a value should be"},
        {"cut literal", "nul", "line 1 (at $): 'n' where a value should be"},
        {"capital literal", "True", "line 1 (at $): 'T' where a value should be"},
        {"lone minus", "-", "line 1 (at $): a '-' with no digits"},
        {"minus letter", "[-a]", "line 1 (at $[0]): a '-' with no digits"},
        {"point without digits", "1.", "line 1 (at $): a '.' with no digits after it"},
        {"point then exponent", "1.e5", "line 1 (at $): a '.' with no digits after it"},
        {"leading point", ".5", "line 1 (at $): '.' where a value should be"},
        {"exponent without digits", "1e", "line 1 (at $): an exponent with no digits"},
        {"signed exponent without digits", "[2E+]", "line 1 (at $[0]): an exponent with no digits"},
        {"plus sign", "+1", "line 1 (at $): '+' where a value should be"},
        {"list never closed", "[1", "line 1 (at $): a '[' never closed"},
        {"list ends after the opener", "[", "line 1 (at $[0]): the file ends where a value should be"},
        {"object ends after the opener", "{", "line 1 (at $): a '{' never closed"},
        {"object never closed", "{\"a\":1\n", "line 2 (at $): a '{' never closed"},
        {"no colon", "{\"a\" 1}", "line 1 (at $): no ':' after the name \"a\""},
        {"no colon at the end", "{\"key\"", "line 1 (at $): no ':' after the name \"key\""},
        {"name not a string", "{a:1}", "line 1 (at $): 'a' where a member's name should be"},
        {"member value missing", "{\"a\":}", "line 1 (at $.a): '}' where a value should be"},
        {"string never closed", "\"abc", "line 1 (at $): a string never closed"},
        {"backslash at the end", "\"abc\\", "line 1 (at $): a string never closed"},
        {"raw line feed", "\"a\nb\"", "line 1 (at $): a string never closed on its line"},
        {"raw tab", "\"a\tb\"", "line 1 (at $): a control character in a string (write it as \\u00XX)"},
        {"raw carriage return", "\"a\rb\"",
         "line 1 (at $): a control character in a string (write it as \\u00XX)"},
        {"raw zero byte", std::string("\"a\0\"", 4),
         "line 1 (at $): a control character in a string (write it as \\u00XX)"},
        {"unknown escape", "[\"\\x\"]", "line 1 (at $[0]): an unknown escape \\x"},
        {"apostrophe escape", "\"\\'\"", "line 1 (at $): an unknown escape \\'"},
        {"u escape cut short", "\"\\u12\"", "line 1 (at $): a \\u escape cut short"},
        {"u escape at the end", "\"\\u", "line 1 (at $): a \\u escape cut short"},
        {"u escape not hex", "\"\\u12G4\"", "line 1 (at $): a \\u escape that is not four hex digits"},
        {"lone high surrogate", "\"\\uD83D\"", "line 1 (at $): half a surrogate pair"},
        {"high surrogate then A", "\"\\uD83D\\u0041\"", "line 1 (at $): half a surrogate pair"},
        {"two high surrogates", "\"\\uD83D\\uD83D\"", "line 1 (at $): half a surrogate pair"},
        {"high surrogate then cut escape", "\"\\uDBFF\\u12\"", "line 1 (at $): half a surrogate pair"},
        {"high surrogate at the end", "\"\\uD800", "line 1 (at $): half a surrogate pair"},
        {"deep path", "{\"a\":{\"b\":[1,{\"c\":tru}]}}",
         "line 1 (at $.a.b[1].c): 't' where a value should be"},
        {"escaped name in the path", "{\"a\\u0062\":[0,?]}",
         "line 1 (at $.ab[1]): '?' where a value should be"},
        {"line feed inside a member's name", "{\"nodes\":[{},{},{},\n{\"na\nme\":1}]}",
         "line 2 (at $.nodes[3]): a string never closed on its line"},
        {"only the first error", "[1 2 3", "line 1 (at $): '2' where a ',' or ']' should be"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.name;
}

// A line feed inside the name of the fourth node, on line 12.
TEST(QutlJsonParse, LineAndPathOfANodesName) {
    // Two opening lines and three nodes of three lines each make 11. Here the line feed is in the
    // member's value and not in its name, so the path ends in .name. The line is the one on which
    // the string begins, not the one after the break.
    std::string doc = "{\n  \"nodes\": [\n";
    for (int i = 0; i < 3; ++i) doc += "    {\n      \"name\": \"n\"\n    },\n";
    // The document is now 11 lines long; the fourth node's name starts on line 12.
    doc += "    {\"name\": \"broken\n\"}\n  ]\n}\n";
    EXPECT_EQ(parse_error(doc), "line 12 (at $.nodes[3].name): a string never closed on its line");
    kv3test::save_seed("fuzz_json", "qutl_nodes_broken_name.json", doc);
}

TEST(QutlJsonParse, ErrorTextOnlyOnFailure) {
    Value v;
    // Text put in beforehand shows that a successful parse does not touch the caller's string, not
    // even to clear it.
    std::string error = "kept";
    EXPECT_TRUE(qutl_json::parse("[1]", v, &error));
    EXPECT_EQ(error, "kept");
    // A failure replaces the old text. This differs from report, which keeps a text that is
    // already there, so parse must not be given a collector whose first error still matters.
    EXPECT_FALSE(qutl_json::parse("[1", v, &error));
    EXPECT_EQ(error, "line 1 (at $): a '[' never closed");
    EXPECT_FALSE(qutl_json::parse("[1", v));  // no collector asked for
}

TEST(QutlJsonParse, NestingLimit) {
    const std::string ok = repeat("[", 64) + repeat("]", 64);
    const Value v = parse_ok(ok);
    const Value* inner = &v;
    // Steps down 63 times, from the outermost list to the 64th, which is the empty one.
    for (int level = 1; level < 64; ++level) {
        ASSERT_EQ(inner->kind, qutl_json::kList);
        ASSERT_EQ(inner->items().size(), 1u);
        inner = &inner->items()[0];
    }
    EXPECT_EQ(inner->kind, qutl_json::kList);
    EXPECT_TRUE(inner->items().empty());

    // The 65th opener is refused. It is element 0 of the 64th list, so the path already has 64
    // steps when the error is made.
    EXPECT_EQ(parse_error(repeat("[", 65) + repeat("]", 65)),
              "line 1 (at $" + repeat("[0]", 64) + "): nested past 64 deep");
    // Objects count alike, and a mix of both.
    EXPECT_EQ(parse_error(repeat("{\"a\":", 65) + "1" + repeat("}", 65)),
              "line 1 (at $" + repeat(".a", 64) + "): nested past 64 deep");
    // Each repeat opens an object and a list, so 32 repeats reach exactly 64 levels and 33 go past
    // the limit.
    parse_ok(repeat("{\"a\":[", 32) + repeat("]}", 32));
    EXPECT_NE(parse_error(repeat("{\"a\":[", 33) + repeat("]}", 33)).find("nested past 64 deep"),
              std::string::npos);
    kv3test::save_seed("fuzz_json", "qutl_nested_64.json", ok);
}

// Any length of openers fails at the limit instead of exhausting the stack.
TEST(QutlJsonParse, VeryDeepInputStopsAtTheLimit) {
    // None of these documents is ever closed, so the limit has to stop the reading long before the
    // end of the text is reached. The three openers cover lists, objects with an empty name, and a
    // mix. Their paths differ, so just the end of the sentence is compared.
    for (const char* opener : {"[", "{\"\":", "[{\"k\":"}) {
        const std::string error = parse_error(repeat(opener, 200000));
        EXPECT_NE(error.find("): nested past 64 deep"), std::string::npos) << opener;
    }
}

// ---- Values that parse.

TEST(QutlJsonParse, ValueTree) {
    // The "\r\n" after the scale must count as one line break; otherwise the lines expected for
    // "flags" and the members after it would be off by one.
    const std::string doc =
        "{\n"
        "  \"name\": \"Mk \\\"II\\\"\",\n"
        "  \"count\": 007,\n"
        "  \"scale\": -12.50e+3,\r\n"
        "  \"flags\": [true, false, null],\n"
        "  \"empty\": {}, \"none\": [ ]\n"
        "}";
    const Value v = parse_ok(doc);
    kv3test::save_seed("fuzz_json", "qutl_value_tree.json", doc);
    ASSERT_EQ(v.kind, qutl_json::kObject);
    EXPECT_EQ(v.line, 1);
    ASSERT_EQ(v.members().size(), 6u);
    const char* names[] = {"name", "count", "scale", "flags", "empty", "none"};
    const std::int32_t lines[] = {2, 3, 4, 5, 6, 6};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v.members()[i].name(), names[i]);
        EXPECT_EQ(v.members()[i].value.line, lines[i]) << names[i];
    }
    EXPECT_EQ(v.members()[0].value.kind, qutl_json::kString);
    EXPECT_EQ(v.members()[0].value.text(), "Mk \"II\"");
    // Numbers keep their text exactly as written.
    EXPECT_EQ(v.members()[1].value.kind, qutl_json::kNumber);
    // Leading zeros are accepted and kept, since the text is converted only when a getter asks for
    // it.
    EXPECT_EQ(v.members()[1].value.text(), "007");
    EXPECT_EQ(v.members()[2].value.text(), "-12.50e+3");
    const Value& flags = v.members()[3].value;
    ASSERT_EQ(flags.items().size(), 3u);
    EXPECT_EQ(flags.items()[0].kind, qutl_json::kBool);
    EXPECT_TRUE(flags.items()[0].truth);
    EXPECT_EQ(flags.items()[1].kind, qutl_json::kBool);
    EXPECT_FALSE(flags.items()[1].truth);
    EXPECT_EQ(flags.items()[2].kind, qutl_json::kNull);
    EXPECT_TRUE(flags.items()[2].text().empty());
    EXPECT_EQ(v.members()[4].value.kind, qutl_json::kObject);
    EXPECT_TRUE(v.members()[4].value.members().empty());
    EXPECT_EQ(v.members()[5].value.kind, qutl_json::kList);
    EXPECT_TRUE(v.members()[5].value.items().empty());
}

TEST(QutlJsonParse, ValueIsResetBeforeParsing) {
    Value v = parse_ok("[1,2,3]");
    v = parse_ok("\"x\"");
    Value w;
    // Puts three elements into the value by hand so that there is something to discard. set_items
    // leaves the kind alone, so it is set separately.
    w.set_items(std::vector<Value>(3));
    w.kind = qutl_json::kList;
    ASSERT_TRUE(qutl_json::parse(" 5 ", w));
    EXPECT_EQ(w.kind, qutl_json::kNumber);
    // Elements left over from before would show here if parse changed the kind without dropping
    // the old contents.
    EXPECT_TRUE(w.items().empty());
    EXPECT_EQ(w.text(), "5");
}

// A surrogate pair becomes one character: D83D and DE00 give 0x10000 + 0x3D * 0x400 + 0x200 =
// 0x1F600, four bytes of UTF-8. A low surrogate alone is accepted and written as three bytes,
// unlike a high one alone, which is an error. 07FF and 0800 sit on either side of the step from
// two bytes to three.
TEST(QutlJsonParse, StringEscapes) {
    const struct {
        std::string json;
        std::string bytes;
    } cases[] = {
        {"\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"", "\"/\\\b\f\n\r\t"},
        {"\"\\uD83D\\uDE00\"", "\xF0\x9F\x98\x80"},
        {"\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
        {"\"\\uDBFF\\uDFFF\"", "\xF4\x8F\xBF\xBF"},
        {"\"\\uDE00\"", "\xED\xB8\x80"},
        {"\"a\\u0000b\"", std::string("a\0b", 3)},
        {"\"\\u0041\\u00e9\\u20AC\\uFFFF\"", "A\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF"},
        {"\"\\u07FF\\u0800\"", "\xDF\xBF\xE0\xA0\x80"},
        // Bytes from 128 up pass unchanged, even when not UTF-8.
        {"\"caf\xC3\xA9 \xFF\x80\"", "caf\xC3\xA9 \xFF\x80"},
        {"\"\x7F\"", "\x7F"},
        {"\"\"", ""},
    };
    for (const auto& c : cases) {
        const Value v = parse_ok(c.json);
        EXPECT_EQ(v.kind, qutl_json::kString) << c.json;
        EXPECT_EQ(v.text(), c.bytes) << c.json;
    }
    kv3test::save_seed("fuzz_json", "qutl_escapes.json",
                       "[\"\\uD83D\\uDE00\",\"\\uDE00\",\"\\u0000\",\"\\t\\n\"]");
}

TEST(QutlJsonParse, LiteralsNeedNothingAfterThem) {
    const Value v = parse_ok("[true,false,null,\"s\"]");
    ASSERT_EQ(v.items().size(), 4u);
    // The null is complete before the x is seen, so element 0 is closed and the path is the list's
    // own.
    EXPECT_EQ(parse_error("[nullx]"), "line 1 (at $): 'x' where a ',' or ']' should be");
    EXPECT_EQ(parse_error("{\"a\":false1}"), "line 1 (at $): '1' where a ',' or '}' should be");
}

// The tree keeps both members named "a" in document order, and find answers with the first, so the
// 3 can be reached through members() alone. Names are compared byte for byte, which keeps "A"
// apart from "a", and an empty name is as good as any other.
TEST(QutlJsonParse, DuplicateNamesAreKept) {
    const Value v = parse_ok("{\"a\":1,\"A\":2,\"a\":3,\"\":4}");
    ASSERT_EQ(v.members().size(), 4u);
    EXPECT_EQ(v.members()[2].name(), "a");
    EXPECT_EQ(v.members()[2].value.text(), "3");
    ASSERT_NE(v.find("a"), nullptr);
    EXPECT_EQ(v.find("a")->text(), "1");
    EXPECT_EQ(v.find("A")->text(), "2");
    EXPECT_EQ(v.find("")->text(), "4");
    EXPECT_EQ(v.find("b"), nullptr);
    // Only objects have members.
    EXPECT_EQ(parse_ok("[\"a\",1]").find("a"), nullptr);
}

// ---- Getters and reports.

TEST(QutlJsonReport, FirstErrorStays) {
    // report takes nothing but the line from the value, so an otherwise empty one will do.
    Value v;
    v.line = 7;
    std::string error;
    EXPECT_FALSE(qutl_json::report(error, v, "$.a[2]", "broken"));
    EXPECT_EQ(error, "line 7 (at $.a[2]): broken");
    EXPECT_FALSE(qutl_json::report(error, v, "$", "second"));
    EXPECT_EQ(error, "line 7 (at $.a[2]): broken");

    // A getter after an earlier failure still answers, but the first text stands.
    const Value doc = parse_ok("{\"s\":\"x\",\"n\":3}");
    std::uint32_t whole = 0;
    // The getters do not look at the collector to decide their result: after an earlier error a
    // bad value still gives false and a good one still gives true and is written.
    EXPECT_FALSE(qutl_json::get_whole(error, doc.members()[0].value, "$.s", whole, 10));
    EXPECT_TRUE(qutl_json::get_whole(error, doc.members()[1].value, "$.n", whole, 10));
    EXPECT_EQ(whole, 3u);
    EXPECT_EQ(qutl_json::member(error, doc, "$", "zz"), nullptr);
    EXPECT_EQ(error, "line 7 (at $.a[2]): broken");
}

TEST(QutlJsonReport, MemberAndExpect) {
    const Value doc = parse_ok("{\n\"list\": [1],\n\"obj\": {\n\"Name\": null}}");
    const Value& obj = doc.members()[1].value;
    std::string error;
    const Value* name = qutl_json::member(error, obj, "$.obj", "Name");
    ASSERT_NE(name, nullptr);  // a null member is present
    EXPECT_EQ(name->kind, qutl_json::kNull);
    EXPECT_TRUE(error.empty());
    // Finds nothing because the member is "Name" with a capital.
    EXPECT_EQ(qutl_json::member(error, obj, "$.obj", "name"), nullptr);
    EXPECT_EQ(error, "line 3 (at $.obj): no \"name\"");

    const struct {
        const Value* value;
        const char* path;
        bool object;
        bool list;
        std::string object_error;
        std::string list_error;
    } cases[] = {
        {&doc, "$", true, false, "", "line 1 (at $): not a list ([..])"},
        {&doc.members()[0].value, "$.list", false, true, "line 2 (at $.list): not an object ({..})", ""},
        {name, "$.obj.Name", false, false, "line 4 (at $.obj.Name): not an object ({..})",
         "line 4 (at $.obj.Name): not a list ([..])"},
    };
    for (const auto& c : cases) {
        // Each check gets its own collector; with a shared one, the second sentence would be lost
        // whenever the first check had failed.
        std::string object_error, list_error;
        EXPECT_EQ(qutl_json::expect_object(object_error, *c.value, c.path), c.object) << c.path;
        EXPECT_EQ(qutl_json::expect_list(list_error, *c.value, c.path), c.list) << c.path;
        EXPECT_EQ(object_error, c.object_error);
        EXPECT_EQ(list_error, c.list_error);
    }
}

Value number(const std::string& text) {
    Value v;
    v.kind = qutl_json::kNumber;
    v.set_text(text);
    v.line = 3;
    return v;
}

// The decision is made on the characters: a point, an exponent or a sign is refused even when the
// value is whole, as in 1.0, 1e3 and -0. Ten digits can still exceed 32 bits, as 9999999999 does,
// so the comparison with the maximum must come before any narrowing.
TEST(QutlJsonGetters, Whole) {
    const struct {
        Value value;
        std::uint32_t max;
        bool ok;
        std::uint32_t result;
        std::string error;
    } cases[] = {
        {parse_ok("007"), 100, true, 7, ""},
        {parse_ok("0"), 0, true, 0, ""},
        {parse_ok("4294967295"), 4294967295u, true, 4294967295u, ""},
        {parse_ok("100"), 100, true, 100, ""},
        {parse_ok("101"), 100, false, 0, "line 1 (at $.v): 101: past 100"},
        {parse_ok("4294967296"), 4294967295u, false, 0, "line 1 (at $.v): 4294967296: past 4294967295"},
        {parse_ok("9999999999"), 4294967295u, false, 0, "line 1 (at $.v): 9999999999: past 4294967295"},
        // Eleven characters are past the maximum whatever their value.
        {parse_ok("00000000001"), 4294967295u, false, 0, "line 1 (at $.v): 00000000001: past 4294967295"},
        {parse_ok(repeat("9", 400)), 5, false, 0, "line 1 (at $.v): " + repeat("9", 400) + ": past 5"},
        {parse_ok("1.0"), 100, false, 0, "line 1 (at $.v): not a whole number"},
        {parse_ok("1e3"), 10000, false, 0, "line 1 (at $.v): not a whole number"},
        {parse_ok("1E3"), 10000, false, 0, "line 1 (at $.v): not a whole number"},
        {parse_ok("-0"), 100, false, 0, "line 1 (at $.v): not a whole number"},
        {parse_ok("-5"), 100, false, 0, "line 1 (at $.v): not a whole number"},
        {parse_ok("\"5\""), 100, false, 0, "line 1 (at $.v): not a whole number"},
        {parse_ok("\n\nnull"), 100, false, 0, "line 3 (at $.v): not a whole number"},
        {parse_ok("true"), 100, false, 0, "line 1 (at $.v): not a whole number"},
        // Hand-made values whose text is no decimal.
        {number(""), 100, false, 0, "line 3 (at $.v): not a whole number"},
        {number("+5"), 100, false, 0, "line 3 (at $.v): not a whole number"},
    };
    for (const auto& c : cases) {
        std::string error;
        // A value that is no expected result, to show that a refused number leaves the output
        // alone.
        std::uint32_t out = 12345;
        EXPECT_EQ(qutl_json::get_whole(error, c.value, "$.v", out, c.max), c.ok) << c.value.text();
        EXPECT_EQ(out, c.ok ? c.result : 12345u) << c.value.text();
        EXPECT_EQ(error, c.error) << c.value.text();
    }
}

TEST(QutlJsonGetters, Float) {
    const float untouched = -777.0f;
    // Overflow is an error but underflow is not: 1e-50 becomes 0, while 1e-45 still rounds to the
    // smallest float above zero. The limit is FLT_MAX itself, so 3.4028235e38 is refused although
    // the nearest float to it would be FLT_MAX. Very large exponents must not mislead the range
    // check: 0e99999999999999999999 is still zero.
    const struct {
        std::string json;
        bool ok;
        float result;
        std::string error;
    } cases[] = {
        {"1.5", true, 1.5f, ""},
        {"0.1", true, 0.1f, ""},
        {"-12.50e+3", true, -12500.0f, ""},
        {"007", true, 7.0f, ""},
        {"3.4028234663852886e38", true, FLT_MAX, ""},
        {"-3.4028234663852886e38", true, -FLT_MAX, ""},
        {"340282346638528859811704183484516925440", true, FLT_MAX, ""},
        {"3.4028235e38", false, 0, "line 1 (at $.f): 3.4028235e38: past a float's range"},
        {"-1e39", false, 0, "line 1 (at $.f): -1e39: past a float's range"},
        {"1e400", false, 0, "line 1 (at $.f): 1e400: past a float's range"},
        {"-1E+99999999999999999999", false, 0,
         "line 1 (at $.f): -1E+99999999999999999999: past a float's range"},
        {"1" + repeat("0", 400), false, 0,
         "line 1 (at $.f): 1" + repeat("0", 400) + ": past a float's range"},
        {"0.0000000000001e-400", true, 0.0f, ""},
        {"0." + repeat("0", 400) + "1", true, 0.0f, ""},
        {"0e99999999999999999999", true, 0.0f, ""},
        {"1e-45", true, 1e-45f, ""},
        {"1e-50", true, 0.0f, ""},
        {"\"1\"", false, 0, "line 1 (at $.f): not a number"},
        {"null", false, 0, "line 1 (at $.f): not a number"},
        {"[1]", false, 0, "line 1 (at $.f): not a number"},
        // Nearest float to the decimal: just above the midpoint between 1 and
        // the next float. Read as a double first it would land on the midpoint
        // and round down to 1.
        {"1.00000005960464477539062500000000001", true, 1.00000011920928955078125f, ""},
    };
    for (const auto& c : cases) {
        std::string error;
        float out = untouched;
        EXPECT_EQ(qutl_json::get_float(error, parse_ok(c.json), "$.f", out), c.ok) << c.json;
        // Compared exactly, without a tolerance, since the getter promises the nearest float.
        EXPECT_EQ(out, c.ok ? c.result : untouched) << c.json;
        EXPECT_EQ(error, c.error) << c.json;
    }
    // A tiny negative value keeps its sign.
    std::string error;
    // Starts at 1 so that the zero must come from the getter.
    float out = 1.0f;
    ASSERT_TRUE(qutl_json::get_float(error, parse_ok("-1e-50"), "$", out));
    EXPECT_EQ(out, 0.0f);
    // Negative zero compares equal to zero, so the sign has to be checked by itself.
    EXPECT_TRUE(std::signbit(out));
    ASSERT_TRUE(qutl_json::get_float(error, parse_ok("-0"), "$", out));
    EXPECT_TRUE(std::signbit(out));
}

// What is left in the output depends on the failure. A text that is too long is converted whole
// and not cut, so "abcd" stays complete under a limit of 3. A character that cannot be converted
// ends the output just before it, leaving "a" or "ab". A value that is not a string leaves the
// output as it was.
TEST(QutlJsonGetters, Text1252) {
    const struct {
        std::string json;
        std::uint64_t max;
        bool ok;
        std::string out;  // also on failure
        std::string error;
    } cases[] = {
        {"\"caf\\u00e9\"", 4, true, "caf\xE9", ""},
        {"\"caf\xC3\xA9\"", 4, true, "caf\xE9", ""},
        {"\"\\u20ac 5\"", 10, true, "\x80 5", ""},
        {"\"\"", 0, true, "", ""},
        {"\"abcd\"", 4, true, "abcd", ""},
        {"\"abcd\"", 3, false, "abcd", "line 1 (at $.t): longer than 3 characters"},
        {"\"\xC3\xA9\xC3\xA9\"", 1, false, "\xE9\xE9", "line 1 (at $.t): longer than 1 characters"},
        {"\"a\\uD83D\\uDE00b\"", 10, false, "a",
         "line 1 (at $.t): a character the game's text (Windows-1252) cannot hold, or bad UTF-8"},
        {"\"ab\xFF\"", 10, false, "ab",
         "line 1 (at $.t): a character the game's text (Windows-1252) cannot hold, or bad UTF-8"},
        {"\"\\u4e00\"", 10, false, "",
         "line 1 (at $.t): a character the game's text (Windows-1252) cannot hold, or bad UTF-8"},
        {"12", 10, false, "unset", "line 1 (at $.t): not a string"},
        {"\n{}", 10, false, "unset", "line 2 (at $.t): not a string"},
    };
    for (const auto& c : cases) {
        std::string error;
        std::string out = "unset";
        EXPECT_EQ(qutl_json::get_text_1252(error, parse_ok(c.json), "$.t", out, c.max), c.ok) << c.json;
        EXPECT_EQ(out, c.out) << c.json;
        EXPECT_EQ(error, c.error) << c.json;
    }
}

// ---- The key observer.

struct Seen {
    void* context;
    // A copy of the key's characters, so the record does not depend on how long the observer's
    // pointer stays valid.
    std::string key;
    // Kept for its address alone; the tests compare it with the value that was searched.
    const void* node;
};

// Where observe writes. It is a global because the context argument is itself under test and
// cannot carry the log. It is null except while a KeyObserverTest runs.
std::vector<Seen>* seen_log = nullptr;

// Needs seen_log to be set, so it may be installed only between the fixture's SetUp and TearDown.
void observe(void* context, const char* key, const void* node) {
    seen_log->push_back({context, key, node});
}

// Gives each test its own log and undoes its changes to the global observer and context, so that a
// test finds the starting state whatever ran before it.
class KeyObserverTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_context_ = *qrdr::key_observer_context();
        seen_log = &seen_;
    }
    // Runs even after a failed ASSERT, so no observer stays installed with a context that points
    // to a dead local. The observer is removed before the log pointer is cleared; the other way
    // round, a lookup in between would write through null.
    void TearDown() override {
        *qrdr::key_observer() = nullptr;
        *qrdr::key_observer_context() = saved_context_;
        seen_log = nullptr;
    }
    std::vector<Seen> seen_;
    void* saved_context_ = nullptr;
};

// Relies on the fixture restoring the context: the starting value is checked, and that is a
// pointer to an empty text and not null.
TEST_F(KeyObserverTest, StartsEmptyWithAnEmptyTextAsContext) {
    EXPECT_EQ(*qrdr::key_observer(), nullptr);
    ASSERT_NE(*qrdr::key_observer_context(), nullptr);
    EXPECT_EQ(*static_cast<const char*>(*qrdr::key_observer_context()), '\0');
    // Without an observer, telling it is harmless.
    qrdr::tell_key_observer("k", nullptr);
}

TEST_F(KeyObserverTest, FindAndMemberTellTheObserverFirst) {
    const Value doc = parse_ok("{\"a\":1,\"b\":[]}");
    // Only the address of this variable matters, as a context that can be recognised.
    int context = 0;
    *qrdr::key_observer() = observe;
    *qrdr::key_observer_context() = &context;

    EXPECT_NE(doc.find("a"), nullptr);
    EXPECT_EQ(doc.find("missing"), nullptr);
    std::string error;
    // member looks the key up through find, so the observer must hear of it once and not twice.
    EXPECT_NE(qutl_json::member(error, doc, "$", "b"), nullptr);
    // Not an object: still told, finds nothing.
    EXPECT_EQ(doc.members()[1].value.find("x"), nullptr);
    qrdr::tell_key_observer("mod_key", nullptr);

    // Stops the test on a wrong count, because the loop below reads five entries by index.
    ASSERT_EQ(seen_.size(), 5u);
    const char* keys[] = {"a", "missing", "b", "x", "mod_key"};
    // The node is the value that was searched, not the one found, which is why the failed lookup
    // of "missing" also names the document.
    const void* nodes[] = {&doc, &doc, &doc, &doc.members()[1].value, nullptr};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(seen_[i].context, &context);
        EXPECT_EQ(seen_[i].key, keys[i]);
        EXPECT_EQ(seen_[i].node, nodes[i]);
    }

    // Removing the observer stops the calls.
    *qrdr::key_observer() = nullptr;
    doc.find("a");
    EXPECT_EQ(seen_.size(), 5u);
}

// ---- The list reader.

TEST(QutlJsonListReader, ReadsElementByElement) {
    const std::string doc = " [ {\"id\": 1},\n  {\"id\": 2}, \"three\"\n]\n ";
    kv3test::save_seed("fuzz_json", "qutl_list_of_objects.json", doc);
    // The reader keeps a view of the text, so the string must be a named variable that outlives
    // it.
    qutl_json::ListReader r(doc);
    EXPECT_EQ(r.path(), "$");
    ASSERT_TRUE(r.begin_list());
    std::vector<std::string> paths;
    std::vector<std::int32_t> lines;
    std::vector<std::uint8_t> kinds;
    Value v;
    while (r.next()) {
        // The path already names the element between next and read, so a caller can use it in its
        // own messages.
        paths.push_back(r.path());
        ASSERT_TRUE(r.read(v)) << r.error();
        lines.push_back(v.line);
        kinds.push_back(v.kind);
    }
    EXPECT_EQ(r.error(), "");
    EXPECT_TRUE(r.finish());
    EXPECT_EQ(paths, (std::vector<std::string>{"$[0]", "$[1]", "$[2]"}));
    EXPECT_EQ(lines, (std::vector<std::int32_t>{1, 2, 2}));
    EXPECT_EQ(kinds, (std::vector<std::uint8_t>{qutl_json::kObject, qutl_json::kObject, qutl_json::kString}));
    // Each read replaces the value, so after the loop it holds the last element.
    EXPECT_EQ(v.text(), "three");
    EXPECT_EQ(r.path(), "$");
    // Nothing more to step to once the list is closed.
    EXPECT_FALSE(r.next());
    EXPECT_EQ(r.error(), "");
}

TEST(QutlJsonListReader, EmptyList) {
    qutl_json::ListReader r(" [\n ] ");
    ASSERT_TRUE(r.begin_list());
    EXPECT_FALSE(r.next());
    EXPECT_EQ(r.error(), "");
    EXPECT_TRUE(r.finish());
}

// Drives the calling order and gives the first error (empty when the
// document is good).
std::string run_list_reader(const std::string& doc, int* elements = nullptr) {
    qutl_json::ListReader r(doc);
    int count = 0;
    if (r.begin_list()) {
        Value v;
        while (r.next()) {
            if (!r.read(v)) break;
            ++count;
        }
    }
    if (elements) *elements = count;
    // finish is asked only when nothing has failed yet. It is the step that finds text after the
    // closing bracket, as in "[1]\nx".
    if (r.error().empty()) r.finish();
    return r.error();
}

// The sentences differ from parse's in places. An element's step stays open until the following
// next, so "[1 2]" is reported at $[0] and not at $. A lone "[" is a list never closed, where
// parse misses a value. An empty text is not a list, where parse says that the file ends. The
// element count shows how many reads succeeded before the fault.
TEST(QutlJsonListReader, Errors) {
    const struct {
        std::string doc;
        int elements;
        std::string error;
    } cases[] = {
        {"[1 2]", 1, "line 1 (at $[0]): '2' where a ',' or ']' should be"},
        {"{\"a\":[]}", 0, "line 1 (at $): not a list ([..])"},
        {"", 0, "line 1 (at $): not a list ([..])"},
        {"\n\n", 0, "line 3 (at $): not a list ([..])"},
        {"[1,]", 1, "line 1 (at $[1]): ']' where a value should be"},
        {"[1", 1, "line 1 (at $[0]): a '[' never closed"},
        {"[", 0, "line 1 (at $): a '[' never closed"},
        {"[1]\nx", 1, "line 2 (at $): more after the document's value"},
        {"[1,\n{\"a\":[x]}]", 1, "line 2 (at $[1].a[0]): 'x' where a value should be"},
        {"[true false]", 1, "line 1 (at $[0]): 'f' where a ',' or ']' should be"},
        {"[truex]", 1, "line 1 (at $[0]): 'x' where a ',' or ']' should be"},
        // The list itself does not count towards the nesting limit.
        {"[" + repeat("[", 64) + repeat("]", 64) + "]", 1, ""},
        {"[0," + repeat("[", 65) + repeat("]", 65) + "]", 1,
         "line 1 (at $[1]" + repeat("[0]", 64) + "): nested past 64 deep"},
        {"[" + repeat("{\"a\":", 100000), 0, "line 1 (at $[0]" + repeat(".a", 64) + "): nested past 64 deep"},
    };
    for (const auto& c : cases) {
        int elements = -1;
        // Shows the first 40 characters alone, since one of the documents is half a million
        // characters long.
        EXPECT_EQ(run_list_reader(c.doc, &elements), c.error) << c.doc.substr(0, 40);
        EXPECT_EQ(elements, c.elements) << c.doc.substr(0, 40);
    }
    kv3test::save_seed("fuzz_json", "qutl_list_missing_comma.json", "[1 2]");
}

TEST(QutlJsonListReader, NestedListsAndPathAfterAFailedRead) {
    qutl_json::ListReader r("[[1,2],[3,]]");
    ASSERT_TRUE(r.begin_list());
    ASSERT_TRUE(r.next());
    // Called in place of read, this opens the current element as a list of its own, and next then
    // walks the inner list.
    ASSERT_TRUE(r.begin_list());
    Value v;
    std::vector<std::string> got;
    while (r.next()) {
        ASSERT_TRUE(r.read(v));
        got.push_back(r.path() + "=" + std::string(v.text()));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"$[0][0]=1", "$[0][1]=2"}));
    // Closing the inner list takes its step off the path and leaves the outer element's step,
    // which the next call moves on to 1.
    EXPECT_EQ(r.path(), "$[0]");
    ASSERT_TRUE(r.next());
    ASSERT_TRUE(r.begin_list());
    ASSERT_TRUE(r.next());
    ASSERT_TRUE(r.read(v));
    ASSERT_TRUE(r.next());
    // The trailing comma makes next announce an element that is not there. The failed read leaves
    // the ']' unread, so the following next can close the list with it.
    EXPECT_FALSE(r.read(v));
    EXPECT_EQ(r.error(), "line 1 (at $[1][1]): ']' where a value should be");
    EXPECT_EQ(r.path(), "$[1][1]");
    // Going on after the failure stays within the open lists.
    EXPECT_FALSE(r.next());  // ']' closes the inner list
    EXPECT_EQ(r.path(), "$[1]");
    EXPECT_FALSE(r.next());
    EXPECT_EQ(r.path(), "$");
    EXPECT_FALSE(r.next());
    // finish returns true here although an error is kept, so its result alone does not say that
    // the whole reading went well; error() must be checked too.
    EXPECT_TRUE(r.finish());
    EXPECT_EQ(r.error(), "line 1 (at $[1][1]): ']' where a value should be");
}

// With no list open there is nothing to step through: next answers false and records no error.
TEST(QutlJsonListReader, NextWithoutBeginList) {
    qutl_json::ListReader r("[1]");
    EXPECT_FALSE(r.next());
    EXPECT_EQ(r.error(), "");
}

}  // namespace

namespace {

// The compact value: texts of up to 8 bytes inside it and longer ones in a
// block, copies that are whole and independent, moves that leave nothing.
TEST(QutlJsonValue, TextsAroundTheInsideLimitAndCopies) {
    // Lengths 8 and 9 lie on either side of the limit for text kept inside the value. The two
    // texts with a zero byte are built with explicit lengths and show that the length is stored
    // and not found by looking for a terminator.
    const std::vector<std::string> texts = {"",
                                            "a",
                                            "12345678",
                                            "123456789",
                                            std::string(300, 'x'),
                                            std::string("with\0nul", 8),
                                            std::string("with\0nul!", 9)};
    for (const std::string& text : texts) {
        Value v;
        v.kind = qutl_json::kString;
        v.set_text(text);
        EXPECT_EQ(v.text(), text);
        Value copy = v;
        // Overwriting the source must not reach the copy. For the longer texts this also goes from
        // a block back to text inside the value, as "changed" has 7 bytes.
        v.set_text("changed");
        EXPECT_EQ(copy.text(), text);
        Value moved = std::move(copy);
        EXPECT_EQ(moved.text(), text);
        EXPECT_EQ(copy.text(), "");  // NOLINT(bugprone-use-after-move): a moved-from value is empty
    }
}

TEST(QutlJsonValue, PartsOfADocumentOutliveIt) {
    Value kept;
    Value list_copy;
    {
        const Value doc =
            parse_ok(R"({"name": "a long name of a unit", "list": [1, "two", [3.5e10]], "n": 7})");
        // Copies a list out of the middle of the document. The document and its arena are gone at
        // the end of this block, so the checks after it hold only if the copy reached down to the
        // nested list and its texts.
        kept = *doc.find("list");
        list_copy = kept;
        ASSERT_EQ(doc.members().size(), 3u);
        EXPECT_EQ(doc.members()[0].name(), "name");
    }
    ASSERT_EQ(kept.items().size(), 3u);
    EXPECT_EQ(kept.items()[1].text(), "two");
    ASSERT_EQ(kept.items()[2].items().size(), 1u);
    EXPECT_EQ(kept.items()[2].items()[0].text(), "3.5e10");
    // The source lies in the blocks that the target gives up, so the assignment has to take the
    // contents over before it frees the old ones.
    kept = kept.items()[2];  // assigning a part of itself
    EXPECT_EQ(kept.kind, qutl_json::kList);
    EXPECT_EQ(kept.items()[0].text(), "3.5e10");
    // The earlier copy shares nothing with `kept` and still has its three elements, with their
    // lines.
    EXPECT_EQ(list_copy.items().size(), 3u);
    EXPECT_EQ(list_copy.items()[0].line, 1);
    EXPECT_EQ(sizeof(Value), 16u);
}

}  // namespace
