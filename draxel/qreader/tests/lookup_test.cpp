/*
 * Checks the searches that find a key's value in a node tree, the typed getters built on them, the
 * conversions of a single node, and the observer that is told of searched keys. Trees are
 * described as Item values, laid out in memory by fill and owned by a smart pointer that frees
 * them. Outputs are preset to marker values, since a failed call has to leave them alone. The
 * observer is global state: observe appends to g_told, which the fixture clears before each test,
 * and the hook is removed afterwards.
 */
#include "draxel/qreader/lookup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qreader/key_observer.h"
#include "testing/qrd_writer.h"

namespace {

using namespace kv3test::qrd;
using qrdr::Node;

// The root is allocated on its own, so it has to be released along with its children.
struct FreeNode {
    void operator()(Node* node) const { qrdr::free_node(node); }
};
using Tree = std::unique_ptr<Node, FreeNode>;

// Builds the tree in memory as the readers lay it out (malloc'ed texts and
// list arrays with their count and closing element).
void fill(Node& node, const Item& it) {
    switch (it.kind) {
        case Item::Kind::kWhole:
            node.type = qrdr::kWhole;
            node.value.i = it.whole;
            break;
        case Item::Kind::kDecimal:
            node.type = qrdr::kDecimal;
            node.value.f = it.decimal;
            break;
        case Item::Kind::kText: {
            node.type = qrdr::kText;
            // The extra zeroed byte ends the text, as memcpy brings only the item's own bytes.
            node.value.text = static_cast<char*>(std::calloc(it.bytes.size() + 1, 1));
            std::memcpy(node.value.text, it.bytes.data(), it.bytes.size());
            break;
        }
        case Item::Kind::kList: {
            // The count includes element 0 itself: three items give 4, with the items at 1 to 3.
            const auto count = static_cast<std::int32_t>(it.items.size() + 1);
            // Only the elements below count are written here; the closing kNone element is left as
            // new_list_array supplies it.
            Node* array = qrdr::new_list_array(count);
            array[0].type = qrdr::kWhole;
            array[0].value.i = count;
            // One call per nesting level is fine for small fixtures. The very deep tree further
            // down is wrapped in a loop instead.
            for (std::size_t k = 0; k < it.items.size(); ++k) fill(array[k + 1], it.items[k]);
            node.type = qrdr::kList;
            node.value.list = array;
            break;
        }
        case Item::Kind::kRaw:
            // FAIL returns from the function, which gtest permits only where the return type is
            // void.
            FAIL() << "no raw bytes in a tree";
    }
}

Tree build(const Item& it) {
    // The pointer owns the root before it is filled, and fill then overwrites the type given here.
    Tree root(qrdr::new_nodes(qrdr::kList, 1));
    fill(*root, it);
    return root;
}

// The tree with one key whose value is `value`.
Tree keyed(const char* key, const Item& value) {
    // Another pair stands in front, so a search has to pass it; the wanted key is item 3 and its
    // value item 4.
    return build(list({text("other"), whole(0), text(key), value}));
}

// The key is copied into a string, so a record does not depend on how long the caller's text
// lives. The node is kept just for comparing addresses.
struct Told {
    std::string key;
    const void* node;
};
// Only a function is installed as the observer, so its records go to a global and not through the
// first argument.
std::vector<Told> g_told;
void observe(void*, const char* key, const void* node) {
    g_told.push_back({key, node});
}

class LookupTest : public ::testing::Test {
protected:
    void SetUp() override { g_told.clear(); }
    // Without this, later tests in the program would go on adding to g_told.
    void TearDown() override { *qrdr::key_observer() = nullptr; }
};

// ---- Key searches.

TEST_F(LookupTest, DepthFirstOrderFindsTheSubListFirst) {
    // (a (b x 1) x 2): the sub-list is searched when it is met.
    Tree t = build(list({text("a"), list({text("b"), text("x"), whole(1)}), text("x"), whole(2)}));
    // "a" is item 1, the sub-list item 2, "x" item 3 and its value item 4. Going through them in
    // order, the search enters item 2 before it reaches the outer "x", so it gives 1 and not 2.
    std::int32_t v = 0;
    EXPECT_TRUE(qrdr::get_int(t.get(), "x", &v));
    EXPECT_EQ(v, 1);
    // The flat search does not descend.
    Node* flat = qrdr::find_in_list(t.get(), "x", 1);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->value.i, 2);
    // From a later start the first sub-list is skipped.
    Node* later = qrdr::find_value_silent(t.get(), "x", 3);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->value.i, 2);
    EXPECT_EQ(qrdr::find_in_list(t.get(), "x", 4), nullptr);
}

TEST_F(LookupTest, TextValuesCountAsKeysAndTheLastItemMeetsTheClosingElement) {
    // (name name 5): the key name gives the second name.
    Tree t = build(list({text("name"), text("name"), whole(5)}));
    // Items are not taken in pairs: the first "name" matches, and its value is simply the next
    // item. The search ends there, so get_int sees a text and never comes to the 5 behind the
    // second "name".
    EXPECT_STREQ(qrdr::get_text(t.get(), "name"), "name");
    std::int32_t v = -1;
    EXPECT_FALSE(qrdr::get_int(t.get(), "name", &v));
    EXPECT_EQ(v, -1);

    // A key that is the last item gives the closing element, which every getter refuses.
    Tree last = build(list({text("a"), whole(1), text("k")}));
    // "k" is item 3, so the value position is element 4, the closing one. The result is not null,
    // and a caller of find_value has to look at the type before it reads the value.
    Node* closing = qrdr::find_value(last.get(), "k");
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(closing->type, qrdr::kNone);
    float f = 7.0f;
    std::uint8_t b = 9;
    float vec[3] = {1, 2, 3};
    EXPECT_FALSE(qrdr::get_int(last.get(), "k", &v));
    EXPECT_FALSE(qrdr::get_float(last.get(), "k", &f));
    EXPECT_FALSE(qrdr::get_bool(last.get(), "k", &b));
    EXPECT_FALSE(qrdr::get_vec3(last.get(), "k", vec));
    EXPECT_EQ(qrdr::get_text(last.get(), "k"), nullptr);
    EXPECT_EQ(f, 7.0f);
    EXPECT_EQ(b, 9);
}

TEST_F(LookupTest, KeysAreCaseSensitive) {
    Tree t = keyed("pos", list({decimal(1), decimal(2), decimal(3)}));
    float v[3] = {9, 9, 9};
    EXPECT_FALSE(qrdr::get_vec3(t.get(), "Pos", v));
    EXPECT_EQ(v[0], 9.0f);
    EXPECT_EQ(qrdr::find_value(t.get(), "POS"), nullptr);
    EXPECT_TRUE(qrdr::get_vec3(t.get(), "pos", v));
    EXPECT_EQ(v[2], 3.0f);
}

TEST_F(LookupTest, SearchesOnNonListsAndNullGiveNothing) {
    // A whole number has its bits where a list has its pointer, so the type must be tested before
    // value.list is followed.
    Tree whole_node = build(whole(3));
    EXPECT_EQ(qrdr::find_value_silent(whole_node.get(), "a", 1), nullptr);
    EXPECT_EQ(qrdr::find_value_silent(nullptr, "a", 1), nullptr);
    EXPECT_EQ(qrdr::find_value(nullptr, "a"), nullptr);
    EXPECT_EQ(qrdr::find_in_list(nullptr, "a", 1), nullptr);
    std::int32_t v = 4;
    EXPECT_FALSE(qrdr::get_int(nullptr, "a", &v));
    EXPECT_EQ(qrdr::get_text(nullptr, "a"), nullptr);
    EXPECT_EQ(v, 4);
}

TEST_F(LookupTest, GetTextFromSearchesFlatAndTakesOnlyTheFirstMatch) {
    // ((k inner) k outer k third)
    Tree t =
        build(list({list({text("k"), text("inner")}), text("k"), text("outer"), text("k"), text("third")}));
    // The items are the sub-list at 1, "k" at 2, "outer" at 3, "k" at 4 and "third" at 5. The
    // descending search meets "inner" first, the flat one from 1 gives "outer", from 3 it gives
    // "third", and from 5 it finds no key.
    EXPECT_STREQ(qrdr::get_text(t.get(), "k"), "inner");
    EXPECT_STREQ(qrdr::get_text_from(t.get(), "k", 1), "outer");
    EXPECT_STREQ(qrdr::get_text_from(t.get(), "k", 3), "third");
    EXPECT_EQ(qrdr::get_text_from(t.get(), "k", 5), nullptr);
    // The first match's value is not a text: the later one does not count.
    Tree u = build(list({text("k"), whole(5), text("k"), text("s")}));
    EXPECT_EQ(qrdr::get_text_from(u.get(), "k", 1), nullptr);
    // A list whose first item is a text.
    Tree w = build(list({text("k"), list({text("first"), whole(2)})}));
    EXPECT_STREQ(qrdr::get_text_from(w.get(), "k", 1), "first");
}

// ---- Key getters.

TEST_F(LookupTest, GetIntTakesWholeNumbersOnly) {
    // The same variable runs through all the calls, so each refused one must keep the last
    // accepted number: 11 at first, 7 at the end.
    std::int32_t v = 11;
    EXPECT_FALSE(qrdr::get_int(keyed("k", decimal(2.5f)).get(), "k", &v));
    EXPECT_EQ(v, 11);
    EXPECT_TRUE(qrdr::get_int(keyed("k", whole(-4)).get(), "k", &v));
    EXPECT_EQ(v, -4);
    // A list stands for its first item, so 8 is ignored. The same rule makes the list starting
    // with a decimal fail, as a bare decimal does.
    EXPECT_TRUE(qrdr::get_int(keyed("k", list({whole(7), whole(8)})).get(), "k", &v));
    EXPECT_EQ(v, 7);
    EXPECT_FALSE(qrdr::get_int(keyed("k", list({decimal(1.0f)})).get(), "k", &v));
    EXPECT_FALSE(qrdr::get_int(keyed("k", list({})).get(), "k", &v));
    EXPECT_FALSE(qrdr::get_int(keyed("k", text("3")).get(), "k", &v));
    EXPECT_EQ(v, 7);
}

TEST_F(LookupTest, GetFloatConvertsWholeNumbers) {
    float v = -1.0f;
    EXPECT_TRUE(qrdr::get_float(keyed("k", whole(3)).get(), "k", &v));
    EXPECT_EQ(v, 3.0f);
    EXPECT_TRUE(qrdr::get_float(keyed("k", decimal(2.5f)).get(), "k", &v));
    EXPECT_EQ(v, 2.5f);
    EXPECT_TRUE(qrdr::get_float(keyed("k", list({decimal(0.125f), whole(2)})).get(), "k", &v));
    EXPECT_EQ(v, 0.125f);
    // 16777217 is 2 to the 24th plus one, which a float cannot hold. It lies halfway between two
    // floats and goes to the even one.
    EXPECT_TRUE(qrdr::get_float(keyed("k", whole(16777217)).get(), "k", &v));
    EXPECT_EQ(v, 16777216.0f);  // rounded to the nearest float
    v = -1.0f;
    EXPECT_FALSE(qrdr::get_float(keyed("k", text("1.5")).get(), "k", &v));
    EXPECT_FALSE(qrdr::get_float(keyed("k", list({})).get(), "k", &v));
    EXPECT_EQ(v, -1.0f);
}

TEST_F(LookupTest, GetTextAcceptsTextsAndListsStartingWithOne) {
    // The returned text lies inside the tree. The temporary tree lives until the comparison is
    // done, so the pointer must not be kept for a later statement.
    EXPECT_STREQ(qrdr::get_text(keyed("k", text("abc")).get(), "k"), "abc");
    EXPECT_STREQ(qrdr::get_text(keyed("k", list({text("abc"), whole(1)})).get(), "k"), "abc");
    EXPECT_EQ(qrdr::get_text(keyed("k", list({})).get(), "k"), nullptr);
    EXPECT_EQ(qrdr::get_text(keyed("k", whole(0)).get(), "k"), nullptr);
}

TEST_F(LookupTest, VectorGetters) {
    // (2.9 -3.9) as whole numbers: truncated toward zero.
    std::int32_t i2[2] = {0, 0};
    EXPECT_TRUE(qrdr::get_int2(keyed("k", list({decimal(2.9f), decimal(-3.9f)})).get(), "k", i2));
    EXPECT_EQ(i2[0], 2);
    EXPECT_EQ(i2[1], -3);

    // Two items are too few for three; the output stays.
    float v3[3] = {7, 8, 9};
    // The length is tested before the first element is written; otherwise 7 and 8 would already
    // have been replaced by 1 and 2.
    EXPECT_FALSE(qrdr::get_vec3(keyed("k", list({decimal(1), decimal(2)})).get(), "k", v3));
    EXPECT_EQ(v3[0], 7.0f);
    EXPECT_EQ(v3[1], 8.0f);
    EXPECT_EQ(v3[2], 9.0f);
    // (1 a 3.5): the text leaves its element as it was.
    EXPECT_TRUE(qrdr::get_vec3(keyed("k", list({whole(1), text("a"), decimal(3.5f)})).get(), "k", v3));
    EXPECT_EQ(v3[0], 1.0f);
    EXPECT_EQ(v3[1], 8.0f);
    EXPECT_EQ(v3[2], 3.5f);
    // A value that is not a list.
    EXPECT_FALSE(qrdr::get_vec3(keyed("k", decimal(1)).get(), "k", v3));

    float v2[2] = {0, 0};
    EXPECT_TRUE(qrdr::get_vec2(keyed("k", list({whole(-2), decimal(0.5f)})).get(), "k", v2));
    EXPECT_EQ(v2[0], -2.0f);
    EXPECT_EQ(v2[1], 0.5f);
    EXPECT_FALSE(qrdr::get_vec2(keyed("k", list({whole(1)})).get(), "k", v2));

    // Decimals beyond 32 bits keep the low 32 bits of the 64-bit truncation;
    // a text item leaves its element.
    std::int32_t i3[3] = {5, 5, 5};
    // 3000000000 less 2 to the 32nd is -1294967296, the number the first element ends up with. The
    // fourth item is ignored, since a list may be longer than needed.
    EXPECT_TRUE(
        qrdr::get_int3(keyed("k", list({decimal(3e9f), text("x"), whole(-8), whole(1)})).get(), "k", i3));
    EXPECT_EQ(i3[0], static_cast<std::int32_t>(static_cast<std::uint32_t>(3000000000u)));
    EXPECT_EQ(i3[1], 5);
    EXPECT_EQ(i3[2], -8);
    EXPECT_FALSE(qrdr::get_int3(keyed("k", list({whole(1), whole(2)})).get(), "k", i3));
    EXPECT_FALSE(qrdr::get_int2(keyed("k", list({whole(1)})).get(), "k", i2));
}

TEST_F(LookupTest, BooleanGetters) {
    struct Row {
        Item value;
        bool found;
        std::int32_t as_int;
    };
    // A whole number other than 0 counts as true, texts are compared without regard to case, and a
    // list is judged by its first item. Unknown words, decimals and empty lists give no answer at
    // all, which is different from false.
    const Row rows[] = {
        {whole(5), true, 1},       {whole(0), true, 0},           {whole(-1), true, 1},
        {text("ON"), true, 1},     {text("True"), true, 1},       {text("off"), true, 0},
        {text("FALSE"), true, 0},  {text("yes"), false, 0},       {text("none"), false, 0},
        {decimal(1.0f), false, 0}, {list({text("on")}), true, 1}, {list({}), false, 0},
    };
    for (const Row& row : rows) {
        Tree t = keyed("k", row.value);
        // 42 is neither 0 nor 1, so an output left alone cannot be mistaken for an answer.
        std::int32_t i = 42;
        std::uint8_t b = 42;
        EXPECT_EQ(qrdr::get_bool_int(t.get(), "k", &i), row.found);
        EXPECT_EQ(qrdr::get_bool(t.get(), "k", &b), row.found);
        EXPECT_EQ(i, row.found ? row.as_int : 42);
        EXPECT_EQ(b, row.found ? row.as_int : 42);
    }
}

// ---- Node conversions.

TEST_F(LookupTest, NodeBoolAndKeyword) {
    struct Row {
        Item node;
        bool is_bool;
        std::int32_t as_bool;
        bool is_keyword;
        std::int32_t as_keyword;
    };
    // Keywords differ from booleans in two ways. "Default" and "NONE" are accepted as 0, though
    // they are no booleans, and numbers other than 0 and 1 give 2: 5, 7 and -1 are all true as
    // booleans but 2 as keywords.
    const Row rows[] = {
        {text("ON"), true, 1, true, 1},
        {text("yes"), false, 0, false, 0},
        {whole(5), true, 1, true, 2},
        {whole(7), true, 1, true, 2},
        {whole(-1), true, 1, true, 2},
        {whole(1), true, 1, true, 1},
        {whole(0), true, 0, true, 0},
        {text("Default"), false, 0, true, 0},
        {text("NONE"), false, 0, true, 0},
        {text("oFF"), true, 0, true, 0},
        {text("true"), true, 1, true, 1},
        {decimal(1.0f), false, 0, false, 0},
        {list({whole(1), text("x")}), true, 1, true, 1},  // the first item
        {list({}), false, 0, false, 0},                   // an empty list is tested itself
    };
    for (const Row& row : rows) {
        Tree t = build(row.node);
        std::int32_t b = 42;
        std::int32_t k = 42;
        EXPECT_EQ(qrdr::node_bool(t.get(), &b), row.is_bool);
        EXPECT_EQ(b, row.is_bool ? row.as_bool : 42);
        // With a null output the call only tells whether the node would convert, and the answer
        // must be the same.
        EXPECT_EQ(qrdr::node_bool(t.get(), nullptr), row.is_bool);
        EXPECT_EQ(qrdr::node_keyword(t.get(), &k), row.is_keyword);
        EXPECT_EQ(k, row.is_keyword ? row.as_keyword : 42);
        EXPECT_EQ(qrdr::node_keyword(t.get(), nullptr), row.is_keyword);
    }
    EXPECT_FALSE(qrdr::node_bool(nullptr, nullptr));
    EXPECT_FALSE(qrdr::node_keyword(nullptr, nullptr));
}

TEST_F(LookupTest, NodeText) {
    char* out = reinterpret_cast<char*>(&g_told);  // any non-null marker
    // A whole 0 is accepted as a null text, so success does not promise a string: callers have to
    // test the pointer as well. Other numbers are refused.
    EXPECT_TRUE(qrdr::node_text(build(whole(0)).get(), &out));
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<char*>(&g_told);
    EXPECT_FALSE(qrdr::node_text(build(whole(1)).get(), &out));
    EXPECT_EQ(out, reinterpret_cast<char*>(&g_told));
    // The tree is named here because the text is read in a later statement, when a temporary tree
    // would be gone.
    Tree t = build(list({text("abc")}));
    EXPECT_TRUE(qrdr::node_text(t.get(), &out));
    EXPECT_STREQ(out, "abc");
    // Unlike node_bool and node_keyword, this conversion refuses a null output.
    EXPECT_FALSE(qrdr::node_text(t.get(), nullptr));
    EXPECT_FALSE(qrdr::node_text(build(decimal(0)).get(), &out));
    EXPECT_FALSE(qrdr::node_text(build(list({})).get(), &out));
}

TEST_F(LookupTest, NodeNumbersAndVectors) {
    float f = 0;
    EXPECT_TRUE(qrdr::node_float(build(whole(-3)).get(), &f));
    EXPECT_EQ(f, -3.0f);
    EXPECT_TRUE(qrdr::node_float(build(list({decimal(0.75f)})).get(), &f));
    EXPECT_EQ(f, 0.75f);
    EXPECT_FALSE(qrdr::node_float(build(text("1")).get(), &f));
    EXPECT_EQ(f, 0.75f);

    // The vector conversions need the node itself to be a long enough list.
    float v[3] = {0, 0, 0};
    // A list around the vector is not opened: the outer list has one item, too few for three.
    // node_float above does look into a list for its first item.
    EXPECT_FALSE(qrdr::node_vec3(build(list({list({whole(1), whole(2), whole(3)})})).get(), v));
    EXPECT_TRUE(qrdr::node_vec3(build(list({whole(1), whole(2), decimal(-3.5f)})).get(), v));
    EXPECT_EQ(v[2], -3.5f);
    std::int32_t i3[3] = {0, 0, 0};
    // Truncation toward zero turns -0.5 into 0 and 99.99 into 99.
    EXPECT_TRUE(qrdr::node_int3(build(list({decimal(-0.5f), decimal(99.99f), whole(3)})).get(), i3));
    EXPECT_EQ(i3[0], 0);
    EXPECT_EQ(i3[1], 99);
    EXPECT_EQ(i3[2], 3);
    std::int32_t i2[2] = {0, 0};
    EXPECT_TRUE(qrdr::node_int2(build(list({whole(4), whole(5)})).get(), i2));
    EXPECT_EQ(i2[1], 5);
    EXPECT_FALSE(qrdr::node_int2(build(whole(4)).get(), i2));
    EXPECT_FALSE(qrdr::node_vec3(nullptr, v));
}

// ---- The key observer.

TEST_F(LookupTest, ObserverIsToldOfEveryKeyBeforeTheSearch) {
    Tree t = keyed("k", list({whole(1), whole(2), whole(3)}));
    *qrdr::key_observer() = &observe;
    std::int32_t i = 0;
    std::int32_t i2[2] = {0, 0};
    std::int32_t i3[3] = {0, 0, 0};
    float f = 0;
    float v2[2] = {0, 0};
    float v3[3] = {0, 0, 0};
    std::uint8_t b = 0;
    // Each call has its own letter, so the records give both the order and the number of calls.
    // Apart from "k" the keys are not in the tree, and they must be told all the same.
    qrdr::find_value(t.get(), "a");
    qrdr::find_in_list(t.get(), "b", 1);
    qrdr::get_text(t.get(), "c");
    qrdr::get_text_from(t.get(), "d", 1);
    qrdr::get_int(t.get(), "e", &i);
    qrdr::get_float(t.get(), "f", &f);
    qrdr::get_vec3(t.get(), "g", v3);
    qrdr::get_vec2(t.get(), "h", v2);
    qrdr::get_int3(t.get(), "i", i3);
    qrdr::get_int2(t.get(), "j", i2);
    qrdr::get_bool_int(t.get(), "k", &i);
    // A null tree is reported too, which needs the observer to be called before the node is
    // tested.
    qrdr::get_bool(nullptr, "l", &b);
    // The search the vehicle types and a vehicle's motion block are found
    // with tells too, from any start.
    qrdr::find_value_silent(t.get(), "m", 2);
    // Node conversions take no key and tell nobody.
    qrdr::node_bool(t.get(), &i);
    qrdr::node_vec3(t.get(), v3);

    const char* keys = "abcdefghijklm";
    // Thirteen calls with a key have to give exactly thirteen records. A getter that told the
    // observer itself and then searched through a function that tells as well would be counted
    // twice.
    ASSERT_EQ(g_told.size(), std::strlen(keys));
    for (std::size_t n = 0; n < g_told.size(); ++n) {
        EXPECT_EQ(g_told[n].key, std::string(1, keys[n]));
        EXPECT_EQ(g_told[n].node, keys[n] == 'l' ? nullptr : static_cast<const void*>(t.get()));
    }
}

TEST_F(LookupTest, DeepTreesAreSearchedAndFreedWithoutRecursion) {
    // Trees made by other builders may nest far deeper than the binary
    // readers allow; searching and freeing walk them all.
    Tree t = build(list({text("key"), whole(77)}));
    // A search or release that called itself for each of the 200000 levels could run out of stack.
    for (int level = 0; level < 200000; ++level) {
        Node* array = qrdr::new_list_array(2);
        array[0].type = qrdr::kWhole;
        array[0].value.i = 2;
        // The old root moves into the new array by plain copy, and the next line overwrites its
        // pointer in the root, so each array keeps a single owner. The order matters: the other
        // way round, the old tree would be lost.
        array[1] = *t;
        t->value.list = array;  // the root keeps its type and now holds the old root
    }
    std::int32_t v = 0;
    EXPECT_TRUE(qrdr::get_int(t.get(), "key", &v));
    EXPECT_EQ(v, 77);
    // A key that is nowhere makes the search go down to the bottom and climb back through every
    // level before it gives up.
    EXPECT_EQ(qrdr::find_value(t.get(), "missing"), nullptr);

    // Down and back up through depths around where the search's own frames
    // give way to allocated ones: the first key met depth-first is the one found.
    for (int levels : {30, 31, 32, 33, 40}) {
        SCOPED_TRACE(levels);
        // The first branch has no matching key, so the search must go down, come back and enter
        // the second branch. The 2 in there comes before the 3 at the top.
        Tree branches = build(list({nested(levels, {text("other"), whole(1)}),
                                    nested(levels, {text("key"), whole(2)}), text("key"), whole(3)}));
        ASSERT_TRUE(qrdr::get_int(branches.get(), "key", &v));
        EXPECT_EQ(v, 2);
        // Here only the top-level key is left. Finding 3 shows that the search, once back from the
        // branch, goes on at the right item of the outer list.
        Tree after = build(list({nested(levels, {text("other"), whole(1)}), text("key"), whole(3)}));
        ASSERT_TRUE(qrdr::get_int(after.get(), "key", &v));
        EXPECT_EQ(v, 3);
    }
}

}  // namespace
