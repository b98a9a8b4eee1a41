/*
 * Checks that JsonTree values keep their texts and children when copied, moved, overwritten with a
 * part of themselves or filled through a JsonTreeBuilder. The risk throughout is a text or child
 * still referring to storage that has gone, so many texts are longer than the twelve bytes a value
 * holds inside itself. One helper builds a small nested tree and another checks it whole.
 */
#include "platform/json_tree.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::JsonTree;
using platform::JsonTreeMember;

// `kind` is set by hand next to the content; throughout these tests 3 goes with a text, 4 with
// items and 5 with members.
JsonTree text_value(std::string_view text) {
    JsonTree v;
    v.kind = 3;
    v.set_text(text);
    return v;
}

// {"<name>": ["<a>", "<b>"], "n": "<a>"} built by hand.
JsonTree small_tree(const std::string& name, const std::string& a, const std::string& b) {
    JsonTree list;
    list.kind = 4;
    list.set_items({text_value(a), text_value(b)});
    JsonTree top;
    top.kind = 5;
    top.set_members({JsonTreeMember(name, std::move(list)), JsonTreeMember("n", text_value(a))});
    return top;
}

// The sizes are asserted before indexing. A failed ASSERT leaves only this helper, not the test
// that called it.
void expect_small_tree(const JsonTree& top, const std::string& name, const std::string& a, const std::string& b) {
    EXPECT_EQ(top.kind, 5);
    ASSERT_EQ(top.members().size(), 2u);
    EXPECT_EQ(top.members()[0].name(), name);
    const JsonTree& list = top.members()[0].value;
    EXPECT_EQ(list.kind, 4);
    ASSERT_EQ(list.items().size(), 2u);
    EXPECT_EQ(list.items()[0].text(), a);
    EXPECT_EQ(list.items()[1].text(), b);
    EXPECT_EQ(top.members()[1].name(), "n");
    EXPECT_EQ(top.members()[1].value.text(), a);
    EXPECT_TRUE(top.text().empty());
    EXPECT_TRUE(top.items().empty());
}

TEST(JsonTree, TextsAroundTheInsideLimitReadBackWhole) {
    // Twelve bytes are kept inside the value, thirteen in the arena.
    for (const std::string& text : {std::string(), std::string("a"), std::string(12, 'x'), std::string(13, 'y'),
                                   std::string("with\0zero", 9), std::string(5000, 'z')}) {
        // The case with a zero byte has an explicit length of 9; it fails if the text is cut at
        // the zero, after four bytes.
        const JsonTree v = text_value(text);
        EXPECT_EQ(v.text(), text) << text.size();
        EXPECT_TRUE(v.items().empty());
        EXPECT_TRUE(v.members().empty());
    }
}

TEST(JsonTree, ACopyOutlivesTheTreeItCameFrom) {
    const std::string name = "a member name longer than twelve";
    const std::string a = "first text longer than twelve";
    JsonTree element;
    JsonTree whole;
    {
        const JsonTree top = small_tree(name, a, "b");
        // Taken from two levels down, so the copy has to bring along a text whose storage belongs
        // to the whole tree. The closing brace then destroys that tree before anything is checked.
        element = top.members()[0].value.items()[0];
        whole = top;
    }
    EXPECT_EQ(element.text(), a);
    expect_small_tree(whole, name, a, "b");
    // A copy of a copy, and a value copied onto itself.
    JsonTree again(whole);
    // Assigning through a reference avoids the self-assignment warning that some compilers give
    // for `again = again`.
    JsonTree& same = again;
    again = same;
    expect_small_tree(again, name, a, "b");
}

TEST(JsonTree, AMovedTopValueKeepsItsTreeAndLeavesNothingBehind) {
    JsonTree top = small_tree("long member name here", "x", "a longer second text");
    JsonTree moved(std::move(top));
    expect_small_tree(moved, "long member name here", "x", "a longer second text");
    JsonTree assigned;
    assigned = std::move(moved);
    expect_small_tree(assigned, "long member name here", "x", "a longer second text");
    // Reading a moved-from value is deliberate: it must be empty, not merely valid.
    EXPECT_TRUE(moved.members().empty());
}

TEST(JsonTree, ReplacingAValueWithPartOfItselfKeepsThePart) {
    JsonTree top = small_tree("name", "a text of more than twelve bytes", "b");
    // The argument lives in the tree that this call replaces, so it must be copied before the old
    // content is dropped.
    top.set_text(top.members()[1].value.text());
    EXPECT_EQ(top.text(), "a text of more than twelve bytes");
    EXPECT_TRUE(top.members().empty());

    JsonTree list = small_tree("name", "c", "a second text of some length");
    list.set_items({list.members()[0].value.items()[1]});
    ASSERT_EQ(list.items().size(), 1u);
    EXPECT_EQ(list.items()[0].text(), "a second text of some length");
}

TEST(JsonTree, ABuilderLaysGatheredListsInItsTopValue) {
    JsonTree top;
    top.set_text("what the value held before, a long text");
    {
        // The builder lives in its own block, and `top` is read only after it is gone.
        platform::JsonTreeBuilder builder(top);
        JsonTree& body = builder.top_body();
        body.kind = 4;
        // This reference is held while the level 1 list is requested, so that request must not
        // move the level 0 list.
        std::vector<JsonTree>& items = builder.scratch_items(0);
        for (int i = 0; i < 3; ++i) {
            // Valid only until the next `emplace_back` on `items`, which may reallocate; it is
            // used within this pass alone.
            JsonTree& item = items.emplace_back();
            item.kind = 4;
            // The same level is requested on each pass and must come back empty. With leftovers
            // the inner sizes would be 1, 3 and 6 instead of 1, 2 and 3.
            std::vector<JsonTree>& inner = builder.scratch_items(1);
            // The lengths are 10, 15 and 20, so texts on both sides of the twelve-byte limit sit
            // in one list.
            for (int k = 0; k <= i; ++k) builder.set_text(inner.emplace_back(), std::string(10 + k * 5, 'a' + k));
            builder.set_items(item, inner);
        }
        // Inner lists are laid down before the outer one that contains them.
        builder.set_items(body, items);
    }
    EXPECT_EQ(top.kind, 4);
    EXPECT_TRUE(top.text().empty());
    ASSERT_EQ(top.items().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(top.items()[i].items().size(), static_cast<std::size_t>(i + 1));
        for (int k = 0; k <= i; ++k)
            EXPECT_EQ(top.items()[i].items()[k].text(), std::string(10 + k * 5, 'a' + k));
    }
}

}  // namespace
