/*
 * Checks qrdr::reader_from_json, which turns JSON text into the reader's node tree or refuses it
 * with a sentence giving line, path and reason. Accepted inputs are flattened to text by dump and
 * compared with a table; refused ones are compared with a sentence put together from the table's
 * columns. Further tests cover rounding to float, freeing after a late failure and the lookups on
 * a finished tree. Each tree that comes back belongs to the test, which releases it with
 * free_node.
 */
#include "upgrades/json/reader_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "testing/testing.h"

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
            // Nine significant digits tell any two floats apart, so a value off by one step shows
            // in the text. This is why 0.1 appears as 0.100000001d in the table.
            std::snprintf(buffer, sizeof buffer, "%.9gd", static_cast<double>(node.value.f));
            return buffer;
        }
        case qrdr::kText:
            return "\"" + std::string(node.value.text) + "\"";
        case qrdr::kList: {
            const qrdr::Node* array = node.value.list;
            EXPECT_EQ(array[0].type, qrdr::kWhole);
            // The count includes its own node: items lie at 1 to count - 1 and the closing element
            // at index count. An empty list has a count of 1, and "[1, 2]" has 3 with the closing
            // element at 3.
            const int count = array[0].value.i;
            EXPECT_GE(count, 1);
            EXPECT_EQ(array[count].type, qrdr::kNone);  // the closing element
            EXPECT_EQ(array[count].value.raw, 0u);
            std::string out = "(";
            for (int i = 1; i < count; ++i) out += (i > 1 ? " " : "") + dump(array[i]);
            return out + ")";
        }
        default:
            // An unexpected type becomes part of the text, so it shows up as a mismatch with the
            // wanted tree.
            return "?" + std::to_string(node.type);
    }
}

TEST(ReaderFromJson, BuildsReaderNodes) {
    const struct {
        std::string json;
        const char* tree;
    } cases[] = {
        {"[]", "()"},
        {"null", "()"},
        {"[null]", "(())"},
        {" [ 1 , -2 , 3.5 , \"A\" , null , [ ] ] ", "(1 -2 3.5d \"A\" () ())"},
        {"[1] \r\n\t ", "(1)"},
        {"[2147483647,-2147483648]", "(2147483647 -2147483648)"},
        {"[00000000007, -0]", "(7 0)"},
        {"[1e5, 2.0, 1E+2, 0.1, -0.0]", "(100000d 2d 100d 0.100000001d -0d)"},
        {"[3.4028234663852886e38, 1e-400]", "(3.40282347e+38d 0d)"},
        {R"(["\u00e9", "\u20ac", "\u0081x", "\"\\\/\b\f\n\r\t"])",
         "(\"\xE9\" \"\x80\" \"\x81x\" \"\"\\/\b\f\n\r\t\")"},
        {"[\"\xC3\xA9\", \"\x7F\"]", "(\"\xE9\" \"\x7F\")"},
        {R"(["a\u0000b"])", "(\"a\")"},
        {"[[1,[2,[]]],\"x\"]", "((1 (2 ())) \"x\")"},
        {std::string(64, '[') + std::string(64, ']'), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // The old text is there to be cleared: success must leave the message empty and not merely
        // unwritten.
        std::string message = "left from before";
        qrdr::Node* node = qrdr::reader_from_json(c.json, &message);
        ASSERT_NE(node, nullptr) << message;
        EXPECT_EQ(node->type, qrdr::kList);
        // The row of 64 nested lists has no tree to compare; it only has to be accepted, as 64 is
        // the deepest nesting allowed.
        if (c.tree) {
            EXPECT_EQ(dump(*node), c.tree);
        }
        EXPECT_EQ(message, "");
        qrdr::free_node(node);
    }
    // The count node counts itself; the array ends in a zero node.
    qrdr::Node* six = qrdr::reader_from_json("[1, -2, 3.5, \"A\", null, []]", nullptr);
    ASSERT_NE(six, nullptr);
    // Six items and the count node make 7, so the closing element is at index 7. Item 5 is the
    // null, which becomes a list holding nothing but its count of 1.
    EXPECT_EQ(six->value.list[0].value.i, 7);
    EXPECT_EQ(six->value.list[7].type, qrdr::kNone);
    EXPECT_EQ(six->value.list[5].value.list[0].value.i, 1);
    qrdr::free_node(six);
    qrdr::Node* neg = qrdr::reader_from_json("[-0.0]", nullptr);
    ASSERT_NE(neg, nullptr);
    // Negative zero compares equal to zero, so only the sign bit shows that the minus was kept.
    EXPECT_TRUE(std::signbit(neg->value.list[1].value.f));
    qrdr::free_node(neg);
}

TEST(ReaderFromJson, NearestFloatOfTheWrittenDecimal) {
    // Halfway between two floats when read as the double nearest first: the
    // float must be the one nearest to the written value.
    qrdr::Node* node = qrdr::reader_from_json("[1.00000005960464477550, 3.4028234663852886e38]", nullptr);
    ASSERT_NE(node, nullptr);
    // The written value lies just above 1 + 2^-24, the midpoint between 1 and the next float. The
    // nearest double is exactly that midpoint, and rounding it again would go to the even
    // neighbour, 1. Reading straight to float gives 1 + 2^-23.
    EXPECT_EQ(node->value.list[1].value.f, 1.00000011920928955078125f);
    // This is the largest float written with 17 digits, so it must pass; the slightly larger
    // 3.4028235e38 is refused.
    EXPECT_EQ(node->value.list[2].value.f, 3.4028234663852886e38f);
    qrdr::free_node(node);
}

TEST(ReaderFromJson, EveryRefusalNamesItsLineAndPath) {
    const std::string not_list = "the entry is not a list ('[' or null)";
    const std::string ends = "the file ends where a value should be";
    const std::string win = "a character the game's text (Windows-1252) cannot hold, or bad UTF-8";
    // The sentence starts with a colon because the number comes before it just as written, leading
    // zeros included.
    const std::string past32 = ": past the game's 32-bit integers";
    const std::string no_bool = "true or false: the reader has none (write 1 or 0)";
    const struct {
        std::string json;
        int line;
        // The path names the value being read, or the enclosing list when a separator or bracket
        // is at fault. So "[" fails at $[0], where a value is due, while "[1" fails at $, where
        // the list should go on or close. At 65 nested lists the innermost is refused, which gives
        // 64 times "[0]".
        std::string path;
        std::string message;
    } cases[] = {
        {"", 1, "$", not_list},
        {"\n\n1", 3, "$", not_list},
        {"\xEF\xBB\xBF[]", 1, "$", not_list},
        {"{}", 1, "$", not_list},
        {"nul", 1, "$", not_list},
        {"[1] x", 1, "$", "more after the entry's list"},
        {"nullx", 1, "$", "more after the entry's list"},
        {"[", 1, "$[0]", ends},
        {"[1", 1, "$", "a '[' never closed"},
        {"[1,]", 1, "$[1]", "']' where a value should be"},
        {"[,1]", 1, "$[0]", "',' where a value should be"},
        {"[1 2]", 1, "$", "'2' where a ',' or ']' should be"},
        {"[12abc]", 1, "$", "'a' where a ',' or ']' should be"},
        {"[true]", 1, "$[0]", no_bool},
        {"[\n\nfalse]", 3, "$[0]", no_bool},
        {"[{}]", 1, "$[0]", "an object: the reader's JSON has only lists [..], strings, numbers and null"},
        {"[nul]", 1, "$[0]", "'n' where a value should be"},
        {"[Null]", 1, "$[0]", "'N' where a value should be"},
        {"[[1,[x]]]", 1, "$[0][1][0]", "'x' where a value should be"},
        {std::string(65, '[') + std::string(65, ']'), 1, "$" + repeat("[0]", 64), "lists nested past 64 deep"},
        {"[2147483648]", 1, "$[0]", "2147483648" + past32},
        {"[-2147483649]", 1, "$[0]", "-2147483649" + past32},
        {"[000000000007]", 1, "$[0]", "000000000007" + past32},
        {"[3.4028235e38]", 1, "$[0]", "3.4028235e38: past a float's range"},
        {"[1e400]", 1, "$[0]", "1e400: past a float's range"},
        {"[-]", 1, "$[0]", "a '-' with no digits"},
        {"[- 1]", 1, "$[0]", "a '-' with no digits"},
        {"[-a]", 1, "$[0]", "a '-' with no digits"},
        {"[1.]", 1, "$[0]", "a '.' with no digits after it"},
        {"[1.e5]", 1, "$[0]", "a '.' with no digits after it"},
        {"[1e]", 1, "$[0]", "an exponent with no digits"},
        {"[1e+]", 1, "$[0]", "an exponent with no digits"},
        {"[.5]", 1, "$[0]", "'.' where a value should be"},
        {"[+1]", 1, "$[0]", "'+' where a value should be"},
        {"[1,\n\"a\nb\"]", 2, "$[1]", "a string never closed on its line"},
        {"[\"a\tb\"]", 1, "$[0]", "a control character in a string (write it as \\u00XX)"},
        {"[\"abc", 1, "$[0]", "a string never closed"},
        {"[\"abc\\", 1, "$[0]", "a string never closed"},
        {R"(["\x"])", 1, "$[0]", "an unknown escape \\x"},
        {R"(["\u0100"])", 1, "$[0]", win},
        {"[\"\xE9\"]", 1, "$[0]", win},
        {R"(["\udc00"])", 1, "$[0]", win},
        {R"(["\u12"])", 1, "$[0]", "a \\u escape that is not four hex digits"},
        {R"(["\u12)", 1, "$[0]", "a \\u escape cut short"},
        {R"(["\ud83d\ude00"])", 1, "$[0]", win},
        {R"(["\ud83dx"])", 1, "$[0]", "half a surrogate pair"},
        {R"(["\ud83d\u0041"])", 1, "$[0]", "half a surrogate pair"},
        {R"(["\ud800\u12zz"])", 1, "$[0]", "a \\u escape that is not four hex digits"},
        {"[\n1, [2, \"\xFF\"]]", 2, "$[1][1]", win},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        std::string message = "left from before";
        qrdr::Node* node = qrdr::reader_from_json(c.json, &message);
        EXPECT_EQ(node, nullptr);
        EXPECT_EQ(message, "line " + std::to_string(c.line) + " (at " + c.path + "): " + c.message);
        // The pointer is null when the refusal happened. A tree gets here only if bad input was
        // accepted, and freeing it keeps a leak from being added to that failure.
        qrdr::free_node(node);
        // The name comes from the row's position, which works because c is a reference into the
        // table and not a copy. The first row is "refused-0", and a row put in the middle renames
        // all after it.
        kv3test::save_seed("fuzz_reader_json", "refused-" + std::to_string(&c - cases), c.json);
    }
    EXPECT_EQ(qrdr::reader_from_json("[1 2]", nullptr), nullptr);  // no sentence asked for
}

TEST(ReaderFromJson, AFailureLateInATreeFreesWhatWasBuilt) {
    // Built texts and lists before the failing value are freed (the sanitizer
    // would report a leak otherwise).
    std::string message;
    // By the time true is met, "a", the list with "b" and 1.5, and "c" are built, along with two
    // lists still open.
    EXPECT_EQ(qrdr::reader_from_json(R"([["a", ["b", 1.5]], "c", [[true]]])", message), nullptr);
    EXPECT_EQ(message, "line 1 (at $[2][0][0]): true or false: the reader has none (write 1 or 0)");
    // Here the outer list is already complete when the stray x is found, so the whole tree has to
    // be released.
    EXPECT_EQ(qrdr::reader_from_json(R"([["a", ["b", 1.5]], "c"] x)", message), nullptr);
    EXPECT_EQ(message, "line 1 (at $): more after the entry's list");
}

TEST(ReaderFromJson, TheTreeAnswersTheLookups) {
    std::string message;
    // Keys and values alternate in one flat list, and a lookup by key answers with the element
    // after it.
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
    // The value is a list here, and asking for a text gives its first item.
    EXPECT_STREQ(qrdr::get_text(node, "weapons"), "laser");
    qrdr::free_node(node);
}

}  // namespace
