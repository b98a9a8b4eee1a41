/*
 * Checks the parser that turns reader text into node trees, the operations that edit such trees,
 * and the rows that patch them. A Tree parses a text fixture and frees it again, and expect_tree
 * parses the expected text and compares it exactly, so most checks lean on the parser and on
 * node_equals. A list keeps its count in element 0, one more than its number of items, and a kNone
 * element closes the array. Rows are tried one at a time through apply_fix_row, then as a table
 * installed with set_entry_fix_table, whose shared state the EntryFixes fixture empties after each
 * test.
 */
#include "draxel/qreader/entry_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qrdr::Node;

// Reader text of a tree, for readable failure messages.
std::string show(const Node& n) {
    switch (n.type) {
        case qrdr::kWhole:
            return std::to_string(n.value.i);
        case qrdr::kDecimal: {
            char buf[64];
            // Nine significant digits tell any two different floats apart, so a difference of one
            // rounding step still shows in the message.
            std::snprintf(buf, sizeof buf, "%.9g.f", static_cast<double>(n.value.f));
            return buf;
        }
        case qrdr::kText:
            // A text node may hold a null pointer, and building a std::string from null is
            // undefined, so null gets its own marker.
            return "\"" + std::string(n.value.text == nullptr ? "<null>" : n.value.text) + "\"";
        case qrdr::kList: {
            std::string s = "(";
            // Items run from 1 to the count less one: (7 8) stores 3 and visits elements 1 and 2,
            // while an empty list stores 1 and prints as ().
            for (std::int32_t i = 1; i < n.value.list[0].value.i; ++i)
                s += (i > 1 ? " " : "") + show(n.value.list[i]);
            return s + ")";
        }
        default:
            return "<none>";
    }
}

// A tree owned by the test, built from reader text.
struct Tree {
    Node node{};
    explicit Tree(const char* text) {
        // gtest's fatal assertions cannot stand in a constructor, so the failure is recorded and
        // the test goes on. The node then stays zero-initialized, because a failed parse leaves
        // its output alone.
        if (!korv3::parse_fix_value(text, &node)) ADD_FAILURE() << "fixture does not parse: " << text;
    }
    // Only what the node holds is freed; the node itself is a member and goes with the Tree.
    ~Tree() { qrdr::free_children(&node); }
    // A copy would share the child pointers, and both destructors would free them.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
};

// Types count as well as values here, so 0 does not match 0.0. The expected text goes through the
// same parser as the fixtures, which means a parser error can surface in any test that uses this.
void expect_tree(const Node& got, const char* expected) {
    Tree want(expected);
    EXPECT_TRUE(qrdr::node_equals(got, want.node)) << "got " << show(got) << "\nwant " << show(want.node);
    // The closing element after the last item stays in place.
    if (got.type == qrdr::kList) {
        // The count doubles as the index of the closing element: (1 2) stores 3, and element 3
        // must be kNone. An edit that moved the items but not the closing element would pass the
        // comparison above and fail here.
        EXPECT_EQ(got.value.list[got.value.list[0].value.i].type, qrdr::kNone);
    }
}

// ---- Values.

TEST(ParseFixValue, NumbersTextsAndLists) {
    struct Case {
        const char* text;
        std::uint32_t type;
        // Raw bits are compared so that the sign of -0.0 counts, which a float comparison would
        // lose.
        std::uint32_t bits;  // numbers only
    };
    // A dot is enough to make a decimal, as in "1.", and a whole number too large for 32 bits ends
    // at the maximum instead of wrapping.
    const Case cases[] = {
        {"42", qrdr::kWhole, 42u},
        {"  -7", qrdr::kWhole, std::bit_cast<std::uint32_t>(std::int32_t{-7})},
        {"abc", qrdr::kWhole, 0u},  // a token that is no number
        {"99999999999", qrdr::kWhole, 0x7fffffffu},
        {"1.", qrdr::kDecimal, std::bit_cast<std::uint32_t>(1.0f)},
        {"-0.0", qrdr::kDecimal, 0x80000000u},
        {"0.102", qrdr::kDecimal, std::bit_cast<std::uint32_t>(0.102f)},
        {"5)", qrdr::kWhole, 5u},  // a token ends at a closing parenthesis
    };
    for (const Case& c : cases) {
        Node n{};
        ASSERT_TRUE(korv3::parse_fix_value(c.text, &n)) << c.text;
        EXPECT_EQ(n.type, c.type) << c.text;
        // Reading value.i serves decimals too, because it shares its storage with value.f: for
        // "1." these are the bits of 1.0f.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(n.value.i), c.bits) << c.text;
    }

    Node t{};
    // One value is read and the rest of the text is ignored. The space inside the quotes belongs
    // to the text and does not end it.
    ASSERT_TRUE(korv3::parse_fix_value("\"mech engine.wav\" tail", &t));
    ASSERT_EQ(t.type, qrdr::kText);
    EXPECT_STREQ(t.value.text, "mech engine.wav");
    qrdr::free_children(&t);

    Node l{};
    ASSERT_TRUE(korv3::parse_fix_value("( \"HIGH\" (22050 16 2) 1.5 () )", &l));
    ASSERT_EQ(l.type, qrdr::kList);
    // Four items give a count of 5. The inner triple likewise stores 4 and the empty list 1, and
    // the outer closing element sits at index 5.
    ASSERT_EQ(l.value.list[0].value.i, 5);
    EXPECT_STREQ(l.value.list[1].value.text, "HIGH");
    EXPECT_EQ(l.value.list[2].value.list[0].value.i, 4);
    EXPECT_EQ(l.value.list[2].value.list[1].value.i, 22050);
    EXPECT_EQ(l.value.list[3].type, qrdr::kDecimal);
    EXPECT_EQ(l.value.list[4].value.list[0].value.i, 1);
    EXPECT_EQ(l.value.list[5].type, qrdr::kNone);
    qrdr::free_children(&l);
}

TEST(ParseFixValue, FailuresLeaveOutputAlone) {
    // Inputs with no value at all, a stray closing parenthesis, and texts or lists that end before
    // they are closed. For "(1 2" two items have already been read when the end is met, and still
    // nothing may reach the output.
    const char* bad[] = {"", "   ", ")", "\"open", "(1 2", "(1 \"a)", "(1 (2 3)", "((((("};
    for (const char* text : bad) {
        Node n = qrdr::make_int_node(77);
        EXPECT_FALSE(korv3::parse_fix_value(text, &n)) << text;
        EXPECT_EQ(n.type, qrdr::kWhole) << text;
        EXPECT_EQ(n.value.i, 77) << text;
    }
    // Nesting is bounded: very deep values are refused rather than recursed into.
    const std::string deep = std::string(10000, '(') + std::string(10000, ')');
    Node n{};
    EXPECT_FALSE(korv3::parse_fix_value(deep.c_str(), &n));
    // Ten levels are within the bound, so the refusal above comes from the depth and not from
    // nesting as such.
    const std::string ok = std::string(10, '(') + "1" + std::string(10, ')');
    ASSERT_TRUE(korv3::parse_fix_value(ok.c_str(), &n));
    qrdr::free_children(&n);
}

// ---- Node operations.

TEST(NodeEquals, ExactComparison) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // Floats near 0.102 lie about 7.5e-9 apart, so 0.10200001, which is 1e-8 larger, parses to a
    // different value and must not match. Zero and minus zero compare equal as floats, yet count
    // as different here.
    const Case cases[] = {
        {"(0.102 0.0)", "(0.102 0.0)", true},
        {"(0.102 0.0)", "(0.102 0)", false},         // a decimal never equals a whole number
        {"(0.102 0.0)", "(0.10200001 0.0)", false},  // rounded differently
        {"0.0", "-0.0", false},
        {"\"LOCAL\"", "\"LOCAL\"", true},
        {"\"LOCAL\"", "\"local\"", false},
        {"(1 2)", "(1 2 3)", false},
        {"(1 (2 \"x\"))", "(1 (2 \"x\"))", true},
        {"(1 (2 \"x\"))", "(1 (2 \"y\"))", false},
        {"()", "()", true},
    };
    for (const Case& c : cases) {
        Tree a(c.a);
        Tree b(c.b);
        EXPECT_EQ(qrdr::node_equals(a.node, b.node), c.equal) << c.a << " vs " << c.b;
    }
    // A missing text counts as empty.
    Node null_text{};
    null_text.type = qrdr::kText;
    Tree empty("\"\"");
    EXPECT_TRUE(qrdr::node_equals(null_text, empty.node));
}

TEST(NodeOps, MakeCopyInsertRemoveReplace) {
    // The items are handed over to the list: the test frees only the list at the end, and the text
    // "K" with it.
    Node items[] = {qrdr::make_text_node("K"), qrdr::make_int_node(3), qrdr::make_float_node(2.5f)};
    Node list = qrdr::make_list_node(items);
    expect_tree(list, "(\"K\" 3 2.5)");

    Node null_text{};
    null_text.type = qrdr::kText;
    Node copied = qrdr::copy_node(null_text);
    // Copying a null text gives an allocated empty one, so the copy can be read as a string
    // without a null test and has to be freed.
    ASSERT_NE(copied.value.text, nullptr);
    EXPECT_STREQ(copied.value.text, "");
    qrdr::free_children(&copied);

    Node deep = qrdr::copy_node(list);
    // Neither the array nor the text may be shared, since the copy is freed while the original is
    // still in use.
    EXPECT_NE(deep.value.list, list.value.list);
    EXPECT_NE(deep.value.list[1].value.text, list.value.list[1].value.text);
    expect_tree(deep, "(\"K\" 3 2.5)");
    qrdr::free_children(&deep);

    Node front[] = {qrdr::make_int_node(-1)};
    // Positions are array indexes, so 1 is the place before the first item; element 0 holds the
    // count.
    EXPECT_TRUE(qrdr::node_insert_items(&list, 1, front));
    expect_tree(list, "(-1 \"K\" 3 2.5)");
    Node back[] = {qrdr::make_int_node(9), qrdr::make_int_node(10)};
    // Four items make a count of 5, and position 5 is that of the closing element, which has to
    // move behind the new items.
    EXPECT_TRUE(qrdr::node_insert_items(&list, 5, back));  // position = count appends
    expect_tree(list, "(-1 \"K\" 3 2.5 9 10)");
    Node never[] = {qrdr::make_int_node(0)};
    // With six items the count is 7, the last position that would be accepted. Position 8 lies
    // beyond it and 0 would displace the count. After a refusal the items still belong to the
    // caller, which frees them below.
    EXPECT_FALSE(qrdr::node_insert_items(&list, 8, never));
    EXPECT_FALSE(qrdr::node_insert_items(&list, 0, never));

    // Two items starting at position 2 are "K" and 3.
    EXPECT_TRUE(qrdr::node_remove_items(&list, 2, 2));
    expect_tree(list, "(-1 2.5 9 10)");
    // Four items are left, so a range of two from position 4 would take in the closing element. It
    // is refused as a whole, not cut down to the one item that fits.
    EXPECT_FALSE(qrdr::node_remove_items(&list, 4, 2));
    EXPECT_FALSE(qrdr::node_remove_items(&list, 0, 1));
    expect_tree(list, "(-1 2.5 9 10)");

    Node other = qrdr::make_text_node("new");
    // The new value moves into the list and the source becomes kNone, so that the text "new" has a
    // single owner.
    qrdr::node_replace(&list.value.list[1], &other);
    EXPECT_EQ(other.type, qrdr::kNone);
    expect_tree(list, "(\"new\" 2.5 9 10)");

    Node whole = qrdr::make_int_node(1);
    // A node that is no list has no array to edit, so the type must be tested before value.list is
    // followed.
    EXPECT_FALSE(qrdr::node_insert_items(&whole, 1, never));
    EXPECT_FALSE(qrdr::node_remove_items(&whole, 1, 1));
    qrdr::free_children(&never[0]);
    qrdr::free_children(&list);
}

TEST(NodeOps, FindAndFindPath) {
    Tree t("(\"A\" (\"B\" (\"C\" 5)) \"D\" 6)");
    // Each key is looked up in the list that the key before it gave: "A" gives the list holding
    // "B", "B" the one holding "C", and "C" the number 5.
    const Node* c = qrdr::find_path(&t.node, {"A", "B", "C"});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->value.i, 5);
    EXPECT_EQ(qrdr::find_path(&t.node, {"A", "X", "C"}), nullptr);
    // Only the list's own items are searched, not sub-lists.
    EXPECT_EQ(qrdr::node_find(&t.node, "C"), nullptr);
    ASSERT_NE(qrdr::node_find(&t.node, "D"), nullptr);
    EXPECT_EQ(qrdr::node_find(&t.node, "D")->value.i, 6);
}

TEST(FindFixComponent, IndexesAndKeys) {
    Tree one("(5)");
    std::int32_t key = -5;
    // "@N" counts items from 0, while the result is an array position counted from 1. "@0"
    // therefore gives 1, and 0 is free to mean that nothing was found.
    EXPECT_EQ(korv3::find_fix_component(&one.node, "@0", &key), 1);
    EXPECT_EQ(key, -5);  // not set for "@N"
    EXPECT_EQ(korv3::find_fix_component(&one.node, "@1", &key), 0);
    EXPECT_EQ(korv3::find_fix_component(&one.node, "@-1", &key), 0);

    // The items lie at positions 1 to 9: "A" at 1, 5 and 9, "B" at 3 and "@" at 7, each value one
    // further on. "A#2" thus finds its key at 5 and gives 6, while the "A" at 9 has no value
    // behind it. Occurrences count from 1, so "A#0" finds nothing, and a lone "@" is an ordinary
    // key.
    Tree keys("(\"A\" 1 \"B\" 2 \"A\" 3 \"@\" 4 \"A\")");
    struct Case {
        const char* component;
        std::int32_t result;
        std::int32_t key_position;
    };
    const Case cases[] = {
        {"A", 2, 1}, {"A#1", 2, 1}, {"A#2", 6, 5}, {"A#3", 0, -1},  // the last item is no key
        {"B", 4, 3}, {"@", 8, 7},   {"Z", 0, -1},  {"A#0", 0, -1},
    };
    for (const Case& c : cases) {
        std::int32_t pos = -1;
        EXPECT_EQ(korv3::find_fix_component(&keys.node, c.component, &pos), c.result) << c.component;
        EXPECT_EQ(pos, c.key_position) << c.component;
    }
    Node whole = qrdr::make_int_node(1);
    // The key position is optional, so null is accepted for it.
    EXPECT_EQ(korv3::find_fix_component(&whole, "@0", nullptr), 0);
    Tree two("(\"A\")");
    EXPECT_EQ(korv3::find_fix_component(&two.node, "A", nullptr), 0);
}

// ---- Rows.

struct RowCase {
    const char* name;
    const char* tree;
    // Archive and entry names come first, then kind, path, old value and new value. "a" and "e"
    // are fillers, because apply_fix_row is given no names to match them with.
    korv3::FixRow row;
    bool applies;
    const char* expected;  // null: the tree stays as it was
};

// A path is walked part by part, and each part before the last has to lead to a list. In
// "SETS/mech/@0/soilDefault" the two keys give the lists behind them, "@0" the first item of the
// second list, and the last key the text to change. Replace and delete act only if the value found
// equals the old value exactly. Delete by key removes the key together with its value, delete by
// index the one item.
TEST(ApplyFixRow, Table) {
    // For an insert the old value is no condition but an optional item placed before the new one,
    // usually its key. An empty last part, as in "B/", inserts at the front of the list, a key
    // inserts behind that key's value, and "@N" inserts before item N counted from 0. In (1 2),
    // "@1" gives (1 7 2), "@2" appends, and "@3" is refused.
    const RowCase cases[] = {
        {"replace nested",
         "(\"SETS\" (\"mech\" ((\"soilDefault\" \"mech_footfall.wav\") 1)))",
         {"a", "e", korv3::kFixReplace, "SETS/mech/@0/soilDefault", "\"mech_footfall.wav\"",
          "\"mech_footfall_2s.wav\""},
         true,
         "(\"SETS\" (\"mech\" ((\"soilDefault\" \"mech_footfall_2s.wav\") 1)))"},
        {"replace by index",
         "(\"S\" (0 \"mech_engine.wav\"))",
         {"a", "e", korv3::kFixReplace, "S/@1", "\"mech_engine.wav\"", "\"mech_engine_np.wav\""},
         true,
         "(\"S\" (0 \"mech_engine_np.wav\"))"},
        {"replace a list",
         "(\"P\" (207 198))",
         {"a", "e", korv3::kFixReplace, "P", "(207 198)", "(221 198)"},
         true,
         "(\"P\" (221 198))"},
        {"replace old value differs",
         "(\"P\" (221 198))",
         {"a", "e", korv3::kFixReplace, "P", "(207 198)", "(221 198)"},
         false,
         nullptr},
        {"replace decimal against whole",
         "(\"V\" (0.102 0))",
         {"a", "e", korv3::kFixReplace, "V", "(0.102 0.0)", "(0.2 0.0)"},
         false,
         nullptr},
        {"replace second key",
         "(\"T\" \"x\" \"T\" \"y\")",
         {"a", "e", korv3::kFixReplace, "T#2", "\"y\"", "\"MSG_DELIVERY_SOURCE1\""},
         true,
         "(\"T\" \"x\" \"T\" \"MSG_DELIVERY_SOURCE1\")"},
        {"replace bad new value",
         "(\"P\" 1)",
         {"a", "e", korv3::kFixReplace, "P", "1", "(2"},
         false,
         nullptr},
        {"replace bad old value", "(\"P\" 1)", {"a", "e", korv3::kFixReplace, "P", "", "2"}, false, nullptr},
        {"replace missing key", "(\"P\" 1)", {"a", "e", korv3::kFixReplace, "Q", "1", "2"}, false, nullptr},
        {"walk through missing key",
         "(\"P\" (\"Q\" 1))",
         {"a", "e", korv3::kFixReplace, "X/Q", "1", "2"},
         false,
         nullptr},
        {"walk ends on no list",
         "(\"P\" 1)",
         {"a", "e", korv3::kFixReplace, "P/Q", "1", "2"},
         false,
         nullptr},
        {"delete by key",
         "(\"M\" (\"GRAVITY\" (\"LOCAL\" 0) \"K\" 1))",
         {"a", "e", korv3::kFixDelete, "M/GRAVITY", "(\"LOCAL\" 0)", ""},
         true,
         "(\"M\" (\"K\" 1))"},
        {"delete by index",
         "(\"L\" (1 2 3))",
         {"a", "e", korv3::kFixDelete, "L/@1", "2", ""},
         true,
         "(\"L\" (1 3))"},
        {"delete differs", "(\"L\" (1 2 3))", {"a", "e", korv3::kFixDelete, "L/@1", "3", ""}, false, nullptr},
        {"insert first",
         "(\"B\" (\"OK\" 1))",
         {"a", "e", korv3::kFixInsert, "B/", "\"CHAT_DOWN\"", "(5 6)"},
         true,
         "(\"B\" (\"CHAT_DOWN\" (5 6) \"OK\" 1))"},
        {"insert after key",
         "(\"CD_TRACKS\" (1 2) \"X\" 0)",
         {"a", "e", korv3::kFixInsert, "CD_TRACKS", "\"PLAYBACK_FORMAT\"",
          "(\"HIGH\" (22050 16 2) \"MEDIUM\" (22050 16 1) \"LOW\" (11025 16 1))"},
         true,
         "(\"CD_TRACKS\" (1 2) \"PLAYBACK_FORMAT\" (\"HIGH\" (22050 16 2) \"MEDIUM\" (22050 16 1) \"LOW\" "
         "(11025 16 1)) \"X\" 0)"},
        {"insert without old value", "(1 2)", {"a", "e", korv3::kFixInsert, "@1", "", "7"}, true, "(1 7 2)"},
        {"insert at the end", "(1 2)", {"a", "e", korv3::kFixInsert, "@2", "", "7"}, true, "(1 2 7)"},
        {"insert past the end", "(1 2)", {"a", "e", korv3::kFixInsert, "@3", "", "7"}, false, nullptr},
        {"insert negative index", "(1 2)", {"a", "e", korv3::kFixInsert, "@-1", "", "7"}, false, nullptr},
        {"insert after missing key", "(1 2)", {"a", "e", korv3::kFixInsert, "K", "", "7"}, false, nullptr},
        {"insert empty new value", "(1 2)", {"a", "e", korv3::kFixInsert, "@0", "", ""}, false, nullptr},
        {"insert bad old value", "(1 2)", {"a", "e", korv3::kFixInsert, "@0", "\"x", "1"}, false, nullptr},
        {"unknown kind", "(\"P\" 1)", {"a", "e", 3, "P", "1", "2"}, false, nullptr},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t(c.tree);
        EXPECT_EQ(korv3::apply_fix_row(&t.node, c.row), c.applies);
        // A refused row must leave the tree equal to its fixture, so a row may change nothing
        // until both of its values have parsed.
        expect_tree(t.node, c.expected != nullptr ? c.expected : c.tree);
    }
}

// ---- Entries and the table.

class EntryFixes : public ::testing::Test {
protected:
    // Runs even after a failed expectation, so the rows of one test cannot match in the next.
    void TearDown() override { korv3::set_entry_fix_table({}); }
};

TEST_F(EntryFixes, AllRowsInTheInnermostList) {
    // Static storage keeps the rows alive until TearDown has emptied the table, which happens
    // after the test body has returned.
    static const korv3::FixRow rows[] = {
        {"qbd/reader.qbd", "other.qrd", korv3::kFixReplace, "A", "1", "100"},
        {"qbd/reader.qbd", "w.qrd", korv3::kFixReplace, "A", "1", "2"},
        {"qbd/reader.qbd", "w.qrd", korv3::kFixInsert, "L/@0", "", "\"first\""},
        {"qbd/reader.qbd", "w.qrd", korv3::kFixInsert, "L/@0", "", "\"second\""},
        {"qbd/reader.qbd", "w.qrd", korv3::kFixDelete, "Gone", "0.5", ""},
        {"qbd/c2/reader.qbd", "w.qrd", korv3::kFixReplace, "A", "1", "200"},
    };
    korv3::set_entry_fix_table(rows);
    EXPECT_TRUE(korv3::has_entry_fixes("qbd/reader.qbd", "w.qrd"));
    // Entry names are compared with case, and the archive must match with its full path.
    EXPECT_FALSE(korv3::has_entry_fixes("qbd/reader.qbd", "W.qrd"));
    EXPECT_FALSE(korv3::has_entry_fixes("qbd/c1/reader.qbd", "w.qrd"));

    // A single list wrapped in two more single-item lists.
    Tree t("(((\"A\" 1 \"L\" (9) \"Gone\" 0.5 \"Z\" 3)))");
    // Row paths start in the innermost list, reached by stepping through the lists that hold just
    // one list. The rows run in table order: "first" goes in before 9, then "second" at the same
    // index pushes in before it. The row for other.qrd is skipped, so "A" becomes 2 and not 100.
    EXPECT_TRUE(korv3::apply_entry_fixes("qbd/reader.qbd", "w.qrd", &t.node));
    expect_tree(t.node, "(((\"A\" 2 \"L\" (\"second\" \"first\" 9) \"Z\" 3)))");

    // The same entry of another archive takes only its own row.
    Tree u("(\"A\" 1)");
    EXPECT_TRUE(korv3::apply_entry_fixes("qbd/c2/reader.qbd", "w.qrd", &u.node));
    expect_tree(u.node, "(\"A\" 200)");
}

TEST_F(EntryFixes, AllOrNothing) {
    // In the first case below row one fits and row two does not, so the change of "A" from 1 to 2
    // must not show either.
    static const korv3::FixRow rows[] = {
        {"r.qbd", "e.qrd", korv3::kFixReplace, "A", "1", "2"},
        {"r.qbd", "e.qrd", korv3::kFixReplace, "B", "\"old\"", "\"new\""},
    };
    korv3::set_entry_fix_table(rows);
    struct Case {
        const char* name;
        const char* tree;
    };
    const Case unchanged[] = {
        {"second row fails", "((\"A\" 1 \"B\" \"other\"))"},
        {"already fixed", "((\"A\" 2 \"B\" \"new\"))"},
        {"key missing", "((\"A\" 1))"},
    };
    for (const Case& c : unchanged) {
        SCOPED_TRACE(c.name);
        Tree t(c.tree);
        // The array pointer is kept as well, because an equal tree could also be a rebuilt one. It
        // shows that a failed run leaves the caller's pointers into the tree usable.
        const Node* array_before = t.node.value.list;
        EXPECT_FALSE(korv3::apply_entry_fixes("r.qbd", "e.qrd", &t.node));
        EXPECT_EQ(t.node.value.list, array_before);
        expect_tree(t.node, c.tree);
    }
    // Unmatched archives and entries, and nodes that are no list, are left alone.
    Tree t("((\"A\" 1 \"B\" \"old\"))");
    EXPECT_FALSE(korv3::apply_entry_fixes("r.qbd", "x.qrd", &t.node));
    EXPECT_FALSE(korv3::apply_entry_fixes("R.qbd", "e.qrd", &t.node));
    expect_tree(t.node, "((\"A\" 1 \"B\" \"old\"))");
    Node whole = qrdr::make_int_node(1);
    EXPECT_FALSE(korv3::apply_entry_fixes("r.qbd", "e.qrd", &whole));
    EXPECT_FALSE(korv3::apply_entry_fixes("r.qbd", "e.qrd", nullptr));

    // The refused calls before left both old values in place, so the same tree can still take both
    // rows.
    EXPECT_TRUE(korv3::apply_entry_fixes("r.qbd", "e.qrd", &t.node));
    expect_tree(t.node, "((\"A\" 2 \"B\" \"new\"))");
}

TEST_F(EntryFixes, BuiltInTableIsEmptyAndSaysSo) {
    korv3::set_entry_fix_table({});
    EXPECT_TRUE(korv3::entry_fix_table().empty());
    ::testing::internal::CaptureStdout();
    Tree t("((\"A\" 1))");
    EXPECT_FALSE(korv3::has_entry_fixes("qbd/reader.qbd", "weapons.qrd"));
    EXPECT_FALSE(korv3::apply_entry_fixes("qbd/reader.qbd", "weapons.qrd", &t.node));
    // The capture spans both calls, so together they may print one line at most.
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Told once per process (another test of this program may have told it already).
    EXPECT_LE(std::count(out.begin(), out.end(), '\n'), 1);
    if (!out.empty()) {
        // With a start position of 0, rfind can match only at the beginning, which makes this a
        // test for the prefix.
        EXPECT_EQ(out.rfind("kv3: ", 0), 0u) << out;
    }
    expect_tree(t.node, "((\"A\" 1))");
}

}  // namespace
