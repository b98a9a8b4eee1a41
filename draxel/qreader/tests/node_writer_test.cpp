#include "draxel/qreader/node_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qreader/entry_edits.h"
#include "draxel/qreader/node.h"
#include "testing/qrd_writer.h"

namespace {

using namespace kv3test::qrd;
using qrdr::Node;

struct FreeNode {
    void operator()(Node* node) const { qrdr::free_node(node); }
};
using Tree = std::unique_ptr<Node, FreeNode>;

// Reads one node from the bytes as a loose file.
Tree read(const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
    std::fseek(file, 0, SEEK_SET);
    qrdr::reset_reading_state(-1, 0, 0);
    Tree tree(qrdr::new_nodes(qrdr::kList, 1));
    const std::uint32_t consumed = qRdrReadNode(file, tree.get());
    EXPECT_EQ(consumed, bytes.size());
    std::fclose(file);
    return tree;
}

std::vector<std::uint8_t> bytes_of(const std::string& s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

std::vector<std::uint8_t> write(const Node& node) {
    std::vector<std::uint8_t> out;
    qrdr::write_node(out, node);
    return out;
}

TEST(NodeWriter, GoldenBytes) {
    Node empty{};
    empty.type = qrdr::kList;
    empty.value.list = qrdr::new_list_array(1);
    empty.value.list[0].type = qrdr::kWhole;
    empty.value.list[0].value.i = 1;
    EXPECT_EQ(write(empty), (std::vector<std::uint8_t>{4, 0, 0, 0, 1, 0, 0, 0}));
    qrdr::free_children(&empty);

    char abc[] = "abc";
    Node text{};
    text.type = qrdr::kText;
    text.value.text = abc;
    EXPECT_EQ(write(text), (std::vector<std::uint8_t>{3, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'}));

    Node null_text{};
    null_text.type = qrdr::kText;
    EXPECT_EQ(write(null_text), (std::vector<std::uint8_t>{3, 0, 0, 0, 0, 0, 0, 0}));

    Node whole{};
    whole.type = qrdr::kWhole;
    whole.value.i = -2;
    EXPECT_EQ(write(whole), (std::vector<std::uint8_t>{1, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff}));

    Node decimal{};
    decimal.type = qrdr::kDecimal;
    decimal.value.f = 1.0f;
    EXPECT_EQ(write(decimal), (std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0x80, 0x3f}));
}

TEST(NodeWriter, OtherTypesWriteNothingAndAppend) {
    std::vector<std::uint8_t> out{9};
    Node none{};
    qrdr::write_node(out, none);
    Node odd{};
    odd.type = 7;
    qrdr::write_node(out, odd);
    EXPECT_EQ(out, std::vector<std::uint8_t>{9});
}

TEST(NodeWriter, WrittenTreesReadBackEqualAndByteForByte) {
    const std::vector<Item> cases = {
        whole(0),
        whole(-2147483647 - 1),
        decimal(-0.0f),
        decimal(3.25f),
        text(""),
        text("MAINMENU"),
        list({}),
        list({text("pos"), list({decimal(1), decimal(2), decimal(3)})}),
        list({text("BUTTONS"), list({text("QUIT"), list({list({}), list({whole(5), text("x")})})})}),
    };
    for (const Item& item : cases) {
        const std::vector<std::uint8_t> original = bytes_of(encode(item));
        Tree tree = read(original);
        const std::vector<std::uint8_t> written = write(*tree);
        EXPECT_EQ(written, original);
        Tree again = read(written);
        EXPECT_TRUE(qrdr::node_equals(*tree, *again));
    }
}

}  // namespace
