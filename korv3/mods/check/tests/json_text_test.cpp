/*
 * Parses small JSON documents, writes each parsed tree back as compact text and compares that text
 * byte for byte with the row's expectation. The text is then parsed a second time and both trees
 * are walked together, so the written form must also keep the meaning. Quoted strings and
 * hand-built values go straight to the writer, without the parser.
 */
#include "korv3/mods/check/json_text.h"

#include <gtest/gtest.h>

#include <string>

#include "draxel/qutl_json/qutl_json.h"
#include "testing/testing.h"

namespace {

namespace ad = korv3::anim_defs;

// The same tree: kinds, truth, texts as stored, elements and members in order.
bool same(const qutl_json::Value& a, const qutl_json::Value& b) {
    if (a.kind != b.kind || a.truth != b.truth || a.text() != b.text()) return false;
    // Equal sizes are settled first, because the loops below index b with positions taken from a.
    if (a.items().size() != b.items().size() || a.members().size() != b.members().size()) return false;
    for (std::size_t i = 0; i < a.items().size(); ++i)
        if (!same(a.items()[i], b.items()[i])) return false;
    for (std::size_t i = 0; i < a.members().size(); ++i)
        if (a.members()[i].name() != b.members()[i].name() || !same(a.members()[i].value, b.members()[i].value))
            return false;
    return true;
}

TEST(JsonText, CompactTextKeepsSpellingsOrderAndEscapes) {
    const struct {
        std::string document, text;
    } rows[] = {
        {"[]", "[]"},
        {"{ }", "{}"},
        {R"("")", R"("")"},
        {"1.50e+2", "1.50e+2"},
        {"[ -0.0 , 1E5, 007 ]", "[-0.0,1E5,007]"},
        {"\"a\\\"b\\\\c\\nd\\te\"", R"("a\"b\\c\u000ad\u0009e")"},
        {R"("\u001f and \u007f")", "\"\\u001f and \x7f\""},
        {R"({"b": 1, "a": [true, false, null, {"z": {}, "y": []}]})", R"({"b":1,"a":[true,false,null,{"z":{},"y":[]}]})"},
        {R"({"a": 1, "a": 2})", R"({"a":1,"a":2})"},  // names need not be unique: both kept
        {"\"caf\xc3\xa9 \xe2\x9c\x93\"", "\"caf\xc3\xa9 \xe2\x9c\x93\""},
        {R"({"n\u000am": "\\"})", R"({"n\u000am":"\\"})"},
    };
    for (const auto& r : rows) {
        qutl_json::Value v;
        std::string error;
        ASSERT_TRUE(qutl_json::parse(r.document, v, &error)) << r.document << ": " << error;
        const std::string text = ad::json_text(v);
        EXPECT_EQ(text, r.text) << r.document;
        qutl_json::Value again;
        // The error string is shared by both parses, so a failure here shows what the second parse
        // said about the written text.
        ASSERT_TRUE(qutl_json::parse(text, again, &error)) << text << ": " << error;
        EXPECT_TRUE(same(v, again)) << r.document;
        // The pointer difference is the row's index, so the seeds are named row0, row1 and so on.
        kv3test::save_seed("fuzz_json_writer_roundtrip", "row" + std::to_string(&r - rows), r.document);
    }
}

TEST(JsonText, QuoteEscapesOnlyQuoteBackslashAndControlBytes) {
    EXPECT_EQ(ad::json_quote(""), "\"\"");
    // The explicit length 3 keeps the zero byte and the b after it; a plain literal would end at
    // the zero.
    EXPECT_EQ(ad::json_quote(std::string("a\0b", 3)), R"("a\u0000b")");
    EXPECT_EQ(ad::json_quote("\"\\/\n\r\x1b"), R"("\"\\/\u000a\u000d\u001b")");
    EXPECT_EQ(ad::json_quote("\xff\x80"), "\"\xff\x80\"");  // bytes from 127 up unchanged
}

TEST(JsonText, AValueBuiltByHandOfNoKnownKindIsNull) {
    qutl_json::Value v;
    v.kind = 9;
    EXPECT_EQ(ad::json_text(v), "null");
    EXPECT_EQ(ad::json_text(qutl_json::Value{}), "null");
}

}  // namespace
