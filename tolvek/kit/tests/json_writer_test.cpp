/*
 * Checks the JSON writer by parsing text with the kit's own parser, writing the tree back and
 * comparing. One test pins the exact compact output, the other checks that a written text reads
 * back to an equal tree and that writing it again changes nothing.
 */
#include "tolvek/kit/json_writer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using tolvek::JsonValue;

JsonValue read(std::string_view text) {
    JsonValue v;
    tolvek::JsonParser parser(text);
    EXPECT_TRUE(tolvek::json_parse_value(parser, v, 0)) << text;
    return v;
}

std::string written(const JsonValue& v) {
    std::string out = "";
    tolvek::write_json_value(v, out);
    return out;
}

void expect_same_tree(const JsonValue& a, const JsonValue& b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.text(), b.text());
    // The sizes are asserted because the loop indexes both lists. A failed assertion leaves only
    // this level of the recursion, so the parent's other children are still compared.
    ASSERT_EQ(a.items().size(), b.items().size());
    for (std::size_t i = 0; i < a.items().size(); ++i) expect_same_tree(a.items()[i], b.items()[i]);
    ASSERT_EQ(a.members().size(), b.members().size());
    for (std::size_t i = 0; i < a.members().size(); ++i) {
        EXPECT_EQ(a.members()[i].name(), b.members()[i].name());
        expect_same_tree(a.members()[i].value, b.members()[i].value);
    }
}

TEST(KitJsonWriter, CompactTexts) {
    const std::pair<std::string, std::string> cases[] = {
        {"{}", "{}"},
        {" [ ] ", "[]"},
        {R"({ "a" : 1, "b" : [ true , null ] })", R"({"a":1,"b":[true,null]})"},
        {"1.50", "1.50"},
        {"-0e+3", "-0e+3"},
        {R"("tab\there \"q\" back\\slash")", R"("tab\u0009here \"q\" back\\slash")"},
        {R"({"k\u001fey\n":"\u00e9\u007f"})", "{\"k\\u001fey\\u000a\":\"\xC3\xA9\x7F\"}"},
        {R"({"a":1,"a":2})", R"({"a":1,"a":2})"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(written(read(in)), out) << in;

    std::string appended = "x";
    tolvek::write_json_value(read("null"), appended);
    EXPECT_EQ(appended, "xnull");
    JsonValue odd;
    // A kind the writer does not know adds nothing to the output.
    odd.kind = 9;
    EXPECT_EQ(written(odd), "");
}

TEST(KitJsonWriter, RoundTripThroughTheKitReader) {
    const std::string texts[] = {
        R"({"layers":[{"hint_seconds":5,"catalogs":["https://a.example/c.json"]},{"x":[1,[2,[3]],{}]}]})",
        "[\"\\u0000\\u0001\\b\\f\\n\\r\\t\\\"\\\\/ \\ud83d\\ude00 \xE2\x82\xAC\"]",
        R"({"":"empty name","nested":{"deep":{"deeper":[null,false,true,0x10,nan]}}})",
    };
    for (const std::string& text : texts) {
        const JsonValue first = read(text);
        const std::string out = written(first);
        SCOPED_TRACE(out);
        expect_same_tree(read(out), first);
        EXPECT_EQ(written(read(out)), out);
    }
}

}  // namespace
