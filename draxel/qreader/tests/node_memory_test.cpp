// Running out of memory while an entry's tree is built (through the test door
// that refuses the blocks the trees are carved from).
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "draxel/qreader/node.h"
#include "testing/qrd_writer.h"

namespace {

using namespace kv3test::qrd;
using qrdr::Node;

// An entry of empty lists: its tree takes four times its bytes, more than the
// first block made for it holds, so a second block is needed half way.
std::string entry_of_empty_lists(int n) {
    std::vector<Item> items;
    for (int i = 0; i < n; ++i) items.push_back(i % 5 == 0 ? text("item") : list({}));
    return encode(list(std::move(items)));
}

bool read(const std::string& entry, Node* root) {
    std::uint32_t used = 0;
    return qrdr::read_clean_entry(reinterpret_cast<const unsigned char*>(entry.data()), entry.size(), root,
                                  &used);
}

class NodeMemoryTest : public ::testing::Test {
protected:
    void TearDown() override { qrdr::test_refuse_blocks_after(-1); }
};

TEST_F(NodeMemoryTest, RunningOutMidEntryCutsFreesAndThrows) {
    // The first block, or a later one, refused: the reader frees what it
    // built (AddressSanitizer reports a leak), leaves the root empty and
    // throws; the next entry reads as if nothing had happened.
    const std::string entry = entry_of_empty_lists(4000);
    for (int blocks : {0, 1, 2}) {
        SCOPED_TRACE("blocks before the refusal: " + std::to_string(blocks));
        Node* root = qrdr::new_nodes(qrdr::kList, 1);
        qrdr::test_refuse_blocks_after(blocks);
        EXPECT_THROW(read(entry, root), std::bad_alloc);
        EXPECT_EQ(root->type, qrdr::kNone);
        EXPECT_EQ(root->value.raw, 0u);
        qrdr::test_refuse_blocks_after(-1);
        EXPECT_TRUE(read(entry, root));
        ASSERT_EQ(root->type, qrdr::kList);
        EXPECT_EQ(root->value.list[0].value.i, 4001);
        EXPECT_STREQ(root->value.list[1].value.text, "item");
        EXPECT_EQ(root->value.list[4000].value.list[0].value.i, 1);
        qrdr::free_node(root);
    }
}

TEST_F(NodeMemoryTest, ALargeListRefusedMidEntryLeavesNothingBehind) {
    // A list too large to share a block gets one of its own: refused, the
    // texts and lists read before it are freed with the cut tree.
    std::vector<Item> wide;
    for (int k = 0; k < 3000; ++k) wide.push_back(whole(k));
    const std::string entry = encode(list({text("before"), list({text("inner")}), list(std::move(wide))}));
    Node* root = qrdr::new_nodes(qrdr::kList, 1);
    qrdr::test_refuse_blocks_after(1);
    EXPECT_THROW(read(entry, root), std::bad_alloc);
    EXPECT_EQ(root->type, qrdr::kNone);
    qrdr::test_refuse_blocks_after(-1);
    EXPECT_TRUE(read(entry, root));
    EXPECT_EQ(root->value.list[3].value.list[0].value.i, 3001);
    qrdr::free_node(root);
}

}  // namespace
