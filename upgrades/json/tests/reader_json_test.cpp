#include "upgrades/json/reader_json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"

namespace {

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// A node tree as text: whole numbers as they are, decimals with a "d", texts
// in quotes, lists in parentheses. Checks the list layout on the way.
std::string dump(const qrdr::Node& node) {
    switch (node.type) {
        case qrdr::kWhole:
            return std::to_string(node.value.i);
        case qrdr::kDecimal: {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.9gd", static_cast<double>(node.value.f));
            return buffer;
        }
        case qrdr::kText:
            return "\"" + std::string(node.value.text) + "\"";
        case qrdr::kList: {
            const qrdr::Node* array = node.value.list;
            EXPECT_EQ(array[0].type, qrdr::kWhole);
            const int count = array[0].value.i;
            EXPECT_GE(count, 1);
            EXPECT_EQ(array[count].type, qrdr::kNone);  // the closing element
            EXPECT_EQ(array[count].value.raw, 0u);
            std::string out = "(";
            for (int i = 1; i < count; ++i) out += (i > 1 ? " " : "") + dump(array[i]);
            return out + ")";
        }
        default:
            return "?" + std::to_string(node.type);
    }
}

TEST(ReaderFromJson, BuildsReaderNodes) {
    const struct {
        const char* json;
        const char* tree;
    } cases[] = {
        {"[]", "()"},
        {" [ ] ", "()"},
        {"[1, -2, 007, -0, 2147483647, -2147483648]", "(1 -2 7 0 2147483647 -2147483648)"},
        {"[1.5, 1e3, -0.25, 1.0, 2E-1, 0.1]", "(1.5d 1000d -0.25d 1d 0.200000003d 0.100000001d)"},
        {"[null, [null]]", "(0 (0))"},
        {R"(["a", "", "b c", "\u00e9", "\u20ac", "\u0081x"])",
         "(\"a\" \"\" \"b c\" \"\xE9\" \"\x80\" \"\x81x\")"},
        {"[[1,[2,[]]],\"x\"]", "((1 (2 ())) \"x\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        std::string message = "untouched";
        qrdr::Node* node = qrdr::reader_from_json(c.json, message);
        ASSERT_NE(node, nullptr) << message;
        EXPECT_EQ(dump(*node), c.tree);
        EXPECT_EQ(message, "untouched");
        qrdr::free_node(node);
    }
}

TEST(ReaderFromJson, NearestFloatOfTheWrittenDecimal) {
    std::string message;
    // Halfway between two floats when read as the double nearest first: the
    // float must be the one nearest to the written value.
    qrdr::Node* node = qrdr::reader_from_json("[1.00000005960464477550, 3.4028234663852886e38]", message);
    ASSERT_NE(node, nullptr) << message;
    EXPECT_EQ(node->value.list[1].value.f, 1.00000011920928955078125f);
    EXPECT_EQ(node->value.list[2].value.f, 3.4028234663852886e38f);
    qrdr::free_node(node);
}

TEST(ReaderFromJson, RefusesWhatReaderDataCannotHold) {
    const std::string deep_ok = std::string(64, '[') + std::string(64, ']');
    const std::string too_deep = std::string(65, '[') + std::string(65, ']');
    const struct {
        std::string json;
        std::string message;
    } cases[] = {
        {"{}", "line 1 (at $): not a list ([..])"},
        {"7", "line 1 (at $): not a list ([..])"},
        {"", "line 1 (at $): the file ends where a value should be"},
        {"[1,", "line 1 (at $[1]): the file ends where a value should be"},
        {"[1] x", "line 1 (at $): more after the document's value"},
        {"[{\"a\": 1}]", "line 1 (at $[0]): an object ({..}), which reader data cannot hold"},
        {"[\n1,\n[true]]", "line 3 (at $[1][0]): true or false, which reader data cannot hold"},
        {"[2147483648]",
         "line 1 (at $[0]): 2147483648: past a whole number's range (-2147483648 to 2147483647)"},
        {"[-2147483649]",
         "line 1 (at $[0]): -2147483649: past a whole number's range (-2147483648 to 2147483647)"},
        {"[99999999999999999999999]",
         "line 1 (at $[0]): 99999999999999999999999: past a whole number's range (-2147483648 to "
         "2147483647)"},
        {"[1e39]", "line 1 (at $[0]): 1e39: past a float's range"},
        {R"([["\ud83d\ude00"]])",
         "line 1 (at $[0][0]): a character the game's text (Windows-1252) cannot hold, or bad UTF-8"},
        {"[\"\xff\"]",
         "line 1 (at $[0]): a character the game's text (Windows-1252) cannot hold, or bad UTF-8"},
        {too_deep, "line 1 (at $" + repeat("[0]", 64) + "): nested past 64 deep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        std::string message;
        qrdr::Node* node = qrdr::reader_from_json(c.json, message);
        EXPECT_EQ(node, nullptr);
        EXPECT_EQ(message, c.message);
        qrdr::free_node(node);
    }

    std::string message;
    qrdr::Node* node = qrdr::reader_from_json(deep_ok, message);
    ASSERT_NE(node, nullptr) << message;
    qrdr::free_node(node);
}

TEST(ReaderFromJson, AFailureLateInATreeFreesWhatWasBuilt) {
    // Built texts and lists before the failing value are freed (the sanitizer
    // would report a leak otherwise).
    std::string message;
    EXPECT_EQ(qrdr::reader_from_json(R"([["a", ["b", 1.5]], "c", [[true]]])", message), nullptr);
    EXPECT_EQ(message, "line 1 (at $[2][0][0]): true or false, which reader data cannot hold");
}

TEST(ReaderFromJson, TheTreeAnswersTheLookups) {
    std::string message;
    qrdr::Node* node = qrdr::reader_from_json(
        R"(["name", "Atlas", "armor", [1, 2, 3], "speed", 4.5, "weapons", ["laser", "missile"]])", message);
    ASSERT_NE(node, nullptr) << message;
    EXPECT_STREQ(qrdr::get_text(node, "name"), "Atlas");
    std::int32_t armor[3] = {};
    EXPECT_TRUE(qrdr::get_int3(node, "armor", armor));
    EXPECT_EQ(armor[0], 1);
    EXPECT_EQ(armor[2], 3);
    float speed = 0;
    EXPECT_TRUE(qrdr::get_float(node, "speed", &speed));
    EXPECT_EQ(speed, 4.5f);
    EXPECT_STREQ(qrdr::get_text(node, "weapons"), "laser");
    qrdr::free_node(node);
}

}  // namespace
