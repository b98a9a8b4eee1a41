/*
 * Checks how a JSON object is flattened into paths: single values land in one map, strings inside
 * arrays in another, and nested keys are joined with full stops. Most tests go through Read, which
 * parses a text on construction and keeps the reader, the verdict and the reason for the
 * assertions. The error cases also fix the exact offset in each message, so a change to when the
 * reader skips blanks or moves on shows up here.
 */
#include "tolvek/updater/flat_json.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace {

using tolvek::FlatJsonReader;
using List = std::vector<std::string>;

// Reads `text` as the protocol's users do; the reason on failure.
struct Read {
    // The text is also given to save_seed under a name made from its hash, so the same text gets
    // the same name on a later run of the same build.
    explicit Read(const std::string& text) : owned(text), reader(owned) {
        ok = tolvek::read_flat_object(reader, reason);
        kv3test::save_seed("fuzz_kit_answer", "flat-" + std::to_string(std::hash<std::string>{}(owned)),
                           owned);
    }
    // Declared before reader because members are built in declaration order and reader's
    // constructor is given this string.
    std::string owned;
    FlatJsonReader reader;
    bool ok = false;
    std::string reason;
};

TEST(FlatJson, PathsOfObjectsAndLists) {
    Read r(R"({"a": {"b": "c"}, "l": ["x", "y"]})");
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.reader.value("a.b"), "c");
    EXPECT_EQ(r.reader.lists.at("l"), (List{"x", "y"}));
    // An object has no value of its own, so its path reads as empty. The map then holds only
    // "a.b", as the strings of "l" went to lists.
    EXPECT_EQ(r.reader.value("a"), "");
    EXPECT_EQ(r.reader.values.size(), 1u);

    // A mixed array is split up: the number goes to "x[]", the object's member to "x[].y", and
    // only the string goes to the list "x".
    Read n(R"({"x": [1, {"y": "z"}, "w"]})");
    ASSERT_TRUE(n.ok) << n.reason;
    EXPECT_EQ(n.reader.value("x[]"), "1");
    EXPECT_EQ(n.reader.value("x[].y"), "z");
    EXPECT_EQ(n.reader.lists.at("x"), List{"w"});

    // A key with full stops in it, and an empty key one level down.
    Read k(R"({"a.b": 1, "": {"": 2}})");
    ASSERT_TRUE(k.ok) << k.reason;
    EXPECT_EQ(k.reader.value("a.b"), "1");
    EXPECT_EQ(k.reader.value("."), "2");
}

TEST(FlatJson, RepeatsAndEmpties) {
    // A repeated single value replaces the earlier one, while repeated arrays add up: "a", then
    // nothing, then "b" gives both. An empty array still makes a list entry, but an empty object
    // leaves no trace in values.
    Read r(R"({"k": 1, "k": "two", "l": ["a"], "l": [], "l": ["b"], "e": [], "o": {}})");
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.reader.value("k"), "two");
    EXPECT_EQ(r.reader.lists.at("l"), (List{"a", "b"}));
    EXPECT_TRUE(r.reader.lists.at("e").empty());
    EXPECT_EQ(r.reader.values.count("o"), 0u);

    Read e("{}");
    ASSERT_TRUE(e.ok);
    EXPECT_TRUE(e.reader.values.empty());
    EXPECT_TRUE(e.reader.lists.empty());
}

TEST(FlatJson, BareTokensAreKeptAsWritten) {
    // Bare tokens are not checked as numbers or literals, so "tru" and "1.2.3" pass unchanged;
    // judging them is left to whoever reads the value.
    Read r(R"({"t": true, "n": null, "i": 12, "f": -0.5, "e": 1e+3, "odd": tru, "v": 1.2.3})");
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.reader.value("t"), "true");
    EXPECT_EQ(r.reader.value("n"), "null");
    EXPECT_EQ(r.reader.value("i"), "12");
    EXPECT_EQ(r.reader.value("f"), "-0.5");
    EXPECT_EQ(r.reader.value("e"), "1e+3");
    EXPECT_EQ(r.reader.value("odd"), "tru");
    EXPECT_EQ(r.reader.value("v"), "1.2.3");
}

TEST(FlatJson, Errors) {
    struct Case {
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {R"({"a": })", "a value expected at 6"},
        {R"({"a" 1})", "':' expected at 5"},
        {R"({"a": 1 "b": 2})", "',' or '}' expected at 8"},
        {R"({"a": [1 2]})", "',' or ']' expected at 9"},
        {R"({1: 2})", "a string expected at 1"},
        {R"({"a": "xyz)", "an unended string at 10"},
        {"{\"a\": \"x\\", "a broken escape at 9"},
        {R"({"a": "\u12G4"})", "a broken \\u at 12"},
        {R"({"a": "\u12")", "a broken \\u at 9"},
        {R"({"a": "\uD83D\u12"})", "a broken \\u at 18"},
        {R"({"a": [)", "a value expected at 7"},
        {R"({"a": ["x")", "',' or ']' expected at 10"},
        {R"({"a": 1)", "',' or '}' expected at 7"},
        {R"({"a")", "':' expected at 4"},
        {"{", "a string expected at 1"},
        {R"({"a": é})", "a value expected at 6"},
        {"", "not a JSON object"},
        {" \t\r\n\v\f", "not a JSON object"},
        {"x{}", "not a JSON object"},
        {"[1]", "not a JSON object"},
        {"{} x", "more after the object"},
        {"{}{}", "more after the object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Read r(c.text);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.reason, c.reason);
    }
}

TEST(FlatJson, FirstErrorIsKept) {
    const std::string text = "{\"a\" 1}";
    FlatJsonReader reader(text);
    // The position is set by hand to show that fail() adds the one current at the first call, and
    // that a later call changes neither text nor offset.
    reader.pos = 5;
    reader.fail("':' expected");
    reader.pos = 6;
    reader.fail("later");
    EXPECT_EQ(reader.error, "':' expected at 5");
}

TEST(FlatJson, Escapes) {
    struct Case {
        std::string json;
        std::string bytes;
    };
    // A surrogate pair joins into one four-byte character: D83D and DE00 make U+1F600. A lone half
    // is kept as three bytes instead of being refused, and an unknown escape such as \q yields the
    // bare letter. The NUL case needs a string with an explicit length, as a plain literal would
    // compare as empty.
    const Case cases[] = {
        {R"(\u00e9)", "\xC3\xA9"},
        {R"(\u00E9)", "\xC3\xA9"},
        {R"(\uD83D\uDE00)", "\xF0\x9F\x98\x80"},
        {R"(\uD83Dx)",
         "\xED\xA0\xBD"
         "x"},
        {R"(\uD83D)", "\xED\xA0\xBD"},
        {R"(\uDE00)", "\xED\xB8\x80"},
        {R"(\u0041)", "A"},
        {R"(\u07FF)", "\xDF\xBF"},
        {R"(\u0000)", std::string(1, '\0')},
        {R"(\b\f\n\r\t\"\\\/)", "\b\f\n\r\t\"\\/"},
        {R"(\q\')", "q'"},
        {"raw\x01\xE2\x82\xAC", "raw\x01\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Read r("{\"s\": \"" + c.json + "\"}");
        ASSERT_TRUE(r.ok) << r.reason;
        EXPECT_EQ(r.reader.value("s"), c.bytes);
    }
}

// Each opening part is six bytes long, which the offsets and the substr calls in the next test
// rely on.
std::string nested(int objects) {
    std::string text;
    for (int i = 0; i < objects; ++i) text += "{\"a\": ";
    text += "1";
    for (int i = 0; i < objects; ++i) text += "}";
    return text;
}

TEST(FlatJson, SixteenLevelsDeep) {
    Read ok(nested(16));
    EXPECT_TRUE(ok.ok) << ok.reason;
    std::string path = "a";
    for (int i = 1; i < 16; ++i) path += ".a";
    EXPECT_EQ(ok.reader.value(path), "1");

    // The 17th object opens at byte 96 and its colon is at 100. The error names 101, so depth is
    // checked on entering the value, before the blank is skipped.
    Read deep(nested(17));
    EXPECT_FALSE(deep.ok);
    EXPECT_EQ(deep.reason, "too deep at " + std::to_string(17 * 6 - 1));

    // Strings in an array need no level of their own; other elements do.
    Read strings("{\"a\": " + nested(15).substr(0, 15 * 6) + "[\"s\"]" + std::string(15, '}') + "}");
    EXPECT_TRUE(strings.ok) << strings.reason;
    Read numbers("{\"a\": " + nested(15).substr(0, 15 * 6) + "[1]" + std::string(15, '}') + "}");
    EXPECT_FALSE(numbers.ok);
    EXPECT_TRUE(numbers.reason.starts_with("too deep at ")) << numbers.reason;
}

}  // namespace
