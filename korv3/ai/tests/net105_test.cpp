/*
 * Writes small version-105 net files, reads them through an edit net in compile mode and checks
 * the Net105 that comes out: header keys, node table, links and the global chain of nets. The
 * fixture's read() does both halves and returns a pointer that outlives the edit net. The caller
 * then owns the net, so the tests delete it, except that the chain test leaves its last two to
 * clear_nets.
 */
#include "korv3/ai/net105.h"

#include <gtest/gtest.h>

#include <cstring>

#include "korv3/ai/net_edit.h"
#include "korv3/ai/tests/ai_fixture.h"

namespace {

using namespace korv3::ai;
using namespace kv3test::ai;

class Net105Test : public AiFixture {
protected:
    // Reads a Net105 from the given entry items through a version-105 edit net.
    Net105* read(const std::string& file, std::vector<Item> keys, const char* seed = nullptr) {
        // Entries are a flat run of key, value, key, value. A caller's keys must therefore come in
        // pairs, or each later key would be taken for a value.
        std::vector<Item> entries{text("version"), list({whole(105)})};
        for (Item& k : keys) entries.push_back(std::move(k));
        // A file without node entries compiles nothing: every file has one.
        entries.push_back(text("node_97"));
        // Value 0 with empty position and link lists. Number 97 therefore turns up in the node
        // chain of any net read here.
        entries.push_back(list({whole(0), list({}), list({})}));
        put(file, ai_file(std::move(entries)), seed);
        // The 7 ends up in net_number, while the compiled net's own number stays -1.
        CQAiNetEdit edit(7, file.c_str(), true);
        // The edit net is destroyed on return but the held net is not. The cast gives null when
        // nothing was compiled or the result is another kind of net.
        return dynamic_cast<Net105*>(edit.held());
    }
};

// Only x varies between nodes; y is 0 and z is 1.
Item node105(std::int32_t value, float x, std::vector<Item> links) {
    return list({whole(value), list({decimal(x), decimal(0), decimal(1)}), list(std::move(links))});
}

TEST_F(Net105Test, KeysAndDefaults) {
    Net105* net = read("n105_keys",
                       {text("name"), list({text("a_rather_long_net_name_here")}), text("type"), list({text("hIgh")}),
                        text("activate_rad"), list({decimal(300)}), text("pursuit_range"),
                        list({decimal(50), decimal(20)}), text("return_range"), list({decimal(80)})},
                       "net105_keys");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->net_number, 7);
    EXPECT_EQ(net->number, -1);
    // The text holds 19 characters, a_rather_long_net_n, and the terminating zero takes the
    // twentieth byte.
    EXPECT_STREQ(net->net_name, "a_rather_long_net_n");  // cut to its 20 bytes
    EXPECT_EQ(net->type, 1);
    // No path_width key was given, so this is the default.
    EXPECT_EQ(net->path_width, 10.0f);
    EXPECT_EQ(net->activate_radius, 300.0f);
    // The file gives the pair as 50, 20, yet the smaller number has to land in pursuit_min.
    EXPECT_EQ(net->pursuit_min, 20.0f);
    EXPECT_EQ(net->pursuit_max, 50.0f);
    EXPECT_EQ(net->return_range, 80.0f);
    EXPECT_EQ(net->attack_radius, 0.0f);
    delete net;
}

TEST_F(Net105Test, TypesByTheirFirstTwoLetters) {
    // Letter case is ignored, so Fire gives 2. A text of one letter, a number, an empty list and a
    // value outside a list all fall back to 0.
    const struct {
        Item value;
        std::int32_t type;
    } cases[] = {{list({text("hi")}), 1},       {list({text("Fire")}), 2},   {list({text("st")}), 0},
                 {list({text("other")}), 0},    {list({text("h")}), 0},      {list({whole(5)}), 0},
                 {whole(3), 0},                 {list({}), 0}};
    for (const auto& c : cases) {
        Net105* net = read("n105_type", {text("type"), c.value});
        ASSERT_NE(net, nullptr);
        EXPECT_EQ(net->type, c.type);
        delete net;
    }
}

TEST_F(Net105Test, MalformedValuesKeepTheDefaults) {
    // Each value has the wrong shape: a number as the name, a bare number outside a list, one
    // number where a pair is needed, and a text as a radius.
    Net105* net = read("n105_bad",
                       {text("name"), list({whole(4)}), text("path_width"), whole(7), text("pursuit_range"),
                        list({decimal(9)}), text("attack_rad"), list({text("far")})},
                       "net105_bad");
    ASSERT_NE(net, nullptr);
    EXPECT_STREQ(net->net_name, "n105_bad");  // the file's name
    EXPECT_EQ(net->path_width, 10.0f);
    EXPECT_EQ(net->pursuit_max, 0.0f);
    EXPECT_EQ(net->attack_radius, 0.0f);
    delete net;
}

TEST_F(Net105Test, NodesLinksAndTheChain) {
    Net105* net = read("n105_nodes",
                       {text("node_00"), node105(11, 1, {whole(3)}), text("node_03"),
                        node105(12, 2, {whole(0), whole(98), whole(42), whole(0)}), text("node_98"),
                        node105(13, 3, {}), text("node_99"), node105(14, 4, {}), text("node_05"), whole(1)},
                       "net105_nodes");
    ASSERT_NE(net, nullptr);
    // Places run from 0 to 98, which is why node_99 has nowhere to go.
    ASSERT_EQ(net->table.size(), 99u);
    // Places without an entry share one empty node instead of holding null.
    for (std::size_t i : {1u, 2u, 4u, 96u}) EXPECT_EQ(net->table[i], net105_empty_node()) << i;
    std::vector<std::int32_t> numbers;
    // The entries stand in the file as 0, 3, 98, 99, 5, 97, but the chain runs in ascending order.
    for (Net105Node* n = net->first_node; n != nullptr; n = n->next) numbers.push_back(n->number);
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{0, 3, 5, 97, 98}));  // node_99 is never read
    auto* n0 = static_cast<Net105Node*>(net->table[0]);
    auto* n3 = static_cast<Net105Node*>(net->table[3]);
    auto* n98 = static_cast<Net105Node*>(net->table[98]);
    EXPECT_EQ(n0->value, 11);
    EXPECT_EQ(n0->position[0], 1.0f);
    EXPECT_EQ(n0->links[0], n3);
    EXPECT_EQ(n0->link_numbers[1], -1);
    EXPECT_EQ(n0->links[1], nullptr);
    // Node 0 has a single link, so it gets a segment record in slot 0 and none in slot 1.
    EXPECT_NE(n0->segments[0], nullptr);
    EXPECT_EQ(n0->segments[1], nullptr);
    EXPECT_EQ(n3->links[0], n0);
    EXPECT_EQ(n3->links[1], n98);
    EXPECT_EQ(n3->links[2], nullptr);  // no node 42, but a segment record all the same
    ASSERT_NE(n3->segments[2], nullptr);
    EXPECT_EQ((*n3->segments[2])[59], 0);
    auto* n5 = static_cast<Net105Node*>(net->table[5]);
    EXPECT_EQ(n5->value, 0);  // an entry that is no list: a node with the defaults
    Net105Node* extra = net->add_extra_node();
    EXPECT_EQ(extra->number, -1);
    EXPECT_EQ(net->extra_nodes.size(), 1u);
    delete net;
}

TEST_F(Net105Test, ADeletedNetLeavesTheGlobalChain) {
    Net105* a = read("n105_a", {});
    Net105* b = read("n105_b", {});
    Net105* c = read("n105_c", {});
    ASSERT_TRUE(a && b && c);
    const auto chain = [] {
        std::vector<Net105*> nets;
        for (Net105* n = net105_first(); n != nullptr; n = n->next_net) nets.push_back(n);
        return nets;
    };
    EXPECT_EQ(chain(), (std::vector<Net105*>{a, b, c}));
    // Unlinks from the middle of the chain; deleting a afterwards unlinks its head.
    delete b;
    EXPECT_EQ(chain(), (std::vector<Net105*>{a, c}));
    delete a;
    EXPECT_EQ(chain(), (std::vector<Net105*>{c}));
    // With the old head gone, a new net must still be appended at the tail.
    Net105* d = read("n105_d", {});
    EXPECT_EQ(chain(), (std::vector<Net105*>{c, d}));
    // The pointers c and d dangle from here on, so deleting them as the other tests do would free
    // them twice.
    qnet::clear_nets();  // the registry deletes what is left
    EXPECT_TRUE(chain().empty());
}

}  // namespace
