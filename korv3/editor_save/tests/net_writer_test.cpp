/*
 * Checks the net writer by comparing its bytes with trees encoded by the qrd_writer helpers, and
 * in some tests by reading its output back with the game's own reader. A list begins with a count
 * word that is one more than its number of items, and a top list holds pairs of a text key and a
 * value list. Tests that need a node's old values parse the old bytes into a Tree and pass its
 * root along with the edits. The fixture puts stubs in place of the text and sound lookups that
 * reading a node uses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "draxel/qreader/node.h"
#include "draxel/qreader/node_skip.h"
#include "korv3/ai/rdr_file.h"
#include "korv3/ai/valve.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"
#include "korv3/editor_save/net_writer.h"

namespace korv3 {
namespace {

using namespace kv3test::qrd;
using ai::NodeRecord;
using E = std::vector<NetEdit>;

std::vector<std::uint8_t> bytes_of(const std::string& s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}
std::string text_of(const std::vector<std::uint8_t>& b) {
    return std::string(b.begin(), b.end());
}

// A tree read back from bytes by the game's own reader.
struct Tree {
    // The bytes are copied because fmemopen takes a writable buffer. When no stream can be opened,
    // root stays zeroed and consumed stays 0.
    explicit Tree(const std::vector<std::uint8_t>& bytes) {
        data = bytes;
        std::FILE* f = fmemopen(data.data(), data.size(), "rb");
        if (f != nullptr) {
            consumed = qRdrReadNode(f, &root);
            std::fclose(f);
        }
    }
    ~Tree() { qrdr::free_children(&root); }
    // A copy would share the child nodes, and both destructors would free them.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    // The value of the top list's item `i` (from 1).
    const qrdr::Node* top_item(int i) const {
        // Index 0 of a list holds its count word, so items start at 1. For a top list of "node_01"
        // and its value, top_item(2) is the value. Nothing is checked here: the bytes must have
        // parsed as a list whose first item is a list reaching up to `i`.
        const qrdr::Node* top = &root.value.list[1];
        return &top->value.list[i];
    }
    std::vector<std::uint8_t> data;
    qrdr::Node root{};
    std::uint32_t consumed = 0;
};

// A net file: root list of the top list and the further root items given.
std::string net(std::vector<Item> top, std::vector<Item> further = {}, const std::string& after = {}) {
    std::vector<Item> root{list(std::move(top))};
    for (Item& i : further) root.push_back(std::move(i));
    // `after` is added behind the encoded root list, so its bytes belong to no item and no count
    // word covers them.
    return encode(list(std::move(root))) + after;
}

// A node value in the form the writer gives a record of the default kind: the whole number 12, the
// position, the links, then the key pairs in `keys`. Only x varies, which is enough to tell nodes
// apart in the expected bytes.
Item placed(float x, std::vector<Item> keys = {}) {
    std::vector<Item> items{whole(12), list({decimal(x), decimal(0), decimal(0)}), list({whole(1)})};
    for (Item& k : keys) items.push_back(std::move(k));
    return list(std::move(items));
}

// The lookups sit in a global table, so they are set before each test and put back after it;
// otherwise the stubs would leak into other tests of the same program.
class NetWriter : public ::testing::Test {
protected:
    void SetUp() override {
        ai::ai_data_calls() = ai::AiDataCalls{};
        // Only MSG_NODE_A has a translation; other text comes back unchanged, as for a name that
        // is no key.
        ai::ai_data_calls().translate = [](const char* key) -> const char* {
            if (std::string(key) == "MSG_NODE_A") return "Gate A";
            return key;
        };
        ai::ai_data_calls().find_sound = [](const char* name) -> void* {
            // Static, so that the address stays valid after the call. Every name gives the same
            // address, so a record's sound pointer cannot tell which name it came from.
            static int sound;
            return name != nullptr ? &sound : nullptr;
        };
    }
    void TearDown() override { ai::ai_data_calls() = ai::AiDataCalls{}; }
};

// A node has a header of 8 bytes. A text adds its length with no terminator, so "abc" ends at 11,
// and a list adds its items: 8 + 8 + 9 = 25 for the list of two. The outermost list is at depth 0,
// so 65 nested lists reach depth 64 and are accepted, while a 66th is refused.
TEST_F(NetWriter, SkipReaderNodeTableOfCases) {
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::size_t> end;
    };
    const std::vector<Case> cases = {
        {"whole", encode(whole(5)), 8},
        {"real", encode(decimal(1.5f)), 8},
        {"text", encode(text("abc")), 11},
        {"empty list", encode(list({})), 8},
        {"list of two", encode(list({whole(1), text("x")})), 8 + 8 + 9},
        {"short header", std::string("\x01\0\0\0", 4), std::nullopt},
        {"text past the end", encode(text_with_length(9, "abc")), std::nullopt},
        {"list word 0", encode(list_with_count(0)), std::nullopt},
        {"item past the end", encode(list_with_count(3, {whole(1)})), std::nullopt},
        {"unknown type", encode(word(7)) + encode(word(0)), std::nullopt},
        {"64 deep", encode(nested(65)), 65 * 8},
        {"65 deep", encode(nested(66)), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto b = bytes_of(c.bytes);
        EXPECT_EQ(qrdr::skip_reader_node(b.data(), b.size(), 0, 0), c.end) << c.what;
    }
}

// An unchanged file must come back whole, including the further root item and the bytes behind the
// root list.
TEST_F(NetWriter, NoEditsGivesTheOldBytesBack) {
    const std::string old =
        net({text("version"), list({whole(106)}), text("node_01"), placed(1), text("node_02"), placed(2)},
            {text("extra")}, "trailing");
    EXPECT_EQ(text_of(write_net_file(bytes_of(old), nullptr, std::vector<NetEdit>{})), old);
    kv3test::save_seed("fuzz_net_writer", "two_nodes", old);
    kv3test::save_seed("fuzz_net_writer", "new_net", text_of(new_net_file("net_01")));
}

// Six items give the old top list the count word 7; without node_01 and its value four are left
// and the word is 5. Deleting node_09, which the file does not hold, changes nothing.
TEST_F(NetWriter, DeletionDropsThePairAndTheWordFallsByTwo) {
    const std::string old =
        net({text("version"), list({whole(106)}), text("node_01"), placed(1), text("node_02"), placed(2)});
    const std::string want = net({text("version"), list({whole(106)}), text("node_02"), placed(2)});
    EXPECT_EQ(text_of(write_net_file(bytes_of(old), nullptr, E{{"node_01", nullptr}, {"node_09", nullptr}})),
              want);
}

// The new pair goes inside the top list, so only that list's count word grows; the root's word,
// the further item 77 and the tail stay as they were. With kind 1 the value starts directly with
// the links, without the 12 and the position.
TEST_F(NetWriter, NewNodeGoesAfterTheLastPairBeforeFurtherRootItems) {
    const std::string old = net({text("version"), list({whole(106)})}, {whole(77)}, "tail");
    NodeRecord r;
    r.kind = 1;
    r.links = {3, 4};
    const std::string want =
        net({text("version"), list({whole(106)}), text("node_05"), list({list({whole(3), whole(4)})})},
            {whole(77)}, "tail");
    EXPECT_EQ(text_of(write_net_file(bytes_of(old), nullptr, E{{"node_05", &r}})), want);
}

TEST_F(NetWriter, DuplicatesOddItemsAndNonTextKeys) {
    // The seven items make three pairs and a lone "node_02". Having no value, it is not an entry,
    // so the deletion of node_02 leaves it in place. An edit is used up by the first entry of its
    // name.
    NodeRecord r;
    r.kind = 1;
    // The first node_01 is rewritten, the second copied; a whole-number key
    // and an odd last item stay as they were.
    const std::string old =
        net({text("node_01"), placed(1), text("node_01"), placed(2), whole(9), placed(3), text("node_02")});
    const std::string want = net({text("node_01"), list({list({})}), text("node_01"), placed(2), whole(9),
                                  placed(3), text("node_02")});
    EXPECT_EQ(text_of(write_net_file(bytes_of(old), nullptr, E{{"node_01", &r}, {"node_02", nullptr}})),
              want);
}

// No edits are given, so each refusal comes from checking the old bytes alone. The further root
// items are checked too: a count word of 3 promises two items, and one is not enough.
TEST_F(NetWriter, MalformedOldBytesGiveNothing) {
    const std::vector<std::string> bad = {
        "",
        encode(list({})),                         // n = 1
        encode(whole(3)) + std::string(8, '\0'),  // not a list
        encode(list({whole(1), whole(2)})),       // the top list is no list
        encode(list_with_count(2, {list_with_count(0)})),
        encode(list_with_count(2, {list_with_count(3, {text("node_01")})})),  // past the end
        encode(list_with_count(3, {list({})})),                               // a further root item missing
        encode(list({nested(70)})),                                           // too deep
    };
    for (const std::string& b : bad)
        EXPECT_TRUE(write_net_file(bytes_of(b), nullptr, std::vector<NetEdit>{}).empty()) << b.size();
}

// A key is written when its value differs from the starting value or when its given flag is set,
// which is why autonext appears with its default of 1. The aux name equals the name and is left
// out.
TEST_F(NetWriter, NodeAtStartingValuesWritesOnlyItsFrame) {
    NodeRecord r;
    r.x = 1.0f;
    r.y = 2.0f;
    r.z = 3.0f;
    r.links = {7};
    r.display_name = "N";
    r.aux_name = "N";
    r.autonext_given = true;
    std::vector<std::uint8_t> out;
    write_net_node(out, r, nullptr);
    EXPECT_EQ(text_of(out),
              encode(list({whole(12), list({decimal(1), decimal(2), decimal(3)}), list({whole(7)}),
                           text("name"), list({text("N")}), text("autonext"), list({whole(1)})})));
}

// Keys that hold two values are written when either one differs, with the other at its starting
// value: setting only speed_on gives speed {1, 1.0}. Backup and shunt say all by being there, so
// their lists are empty. The comparison is of whole bytes, so the order of the keys is checked as
// well.
TEST_F(NetWriter, KeyTableInOrder) {
    ai::Valve* v = ai::valve_get("door");
    ai::Valve* w = ai::valve_get("lamp");
    NodeRecord r;
    r.kind = 1;
    r.aux_name = "Only aux";
    r.speed_on = 1;
    r.wait_interval = 2.5f;
    r.wait_time_on = 3;
    r.valve_value = 1;  // no valve: written as the whole number 0
    r.can_leave = 0;
    r.jump = 4.0f;
    r.scan_aim[1] = 5;
    r.scan_time[0] = 6;
    r.scan_hit[0] = 7;
    r.hidden_given = true;
    r.hidden = true;
    // Only the flag is set here, and the key is still written, with the value 0.
    r.fixed_given = true;
    r.visible_given = true;
    r.visible = false;
    // The third item is left unset and must still be written as 0, since the items are told apart
    // by position.
    r.deploy_given = true;
    r.deploy_first = v;
    r.deploy_item2 = 200;
    r.deploy_item4 = 9;
    r.deploy_item5 = -2;
    r.mcbwait_given = true;
    r.mcbwait_item2 = 3;
    r.mcbwait_item3 = 1.5f;
    r.arrange_given = true;
    r.arrange = 0.5f;
    r.backup = true;
    r.gate = "g1";
    r.shunt = true;
    r.valve_assign = ai::ValvePair{w, 4};
    // Each pair of the union becomes a list of its own with a leading 1, so {door, 2} is written
    // as {1, "door", 2}; valve_assign above is a flat {name, value}.
    r.valve_union = std::vector<ai::ValvePair>{{v, 2}, {w, 1}};
    std::vector<std::uint8_t> out;
    write_net_node(out, r, nullptr);
    const std::string want = encode(list({
        list({}),
        text("auxname"),
        list({text("Only aux")}),
        text("speed"),
        list({whole(1), decimal(1.0f)}),
        text("wait_interval"),
        list({whole(0), decimal(2.5f)}),
        text("wait_time"),
        list({whole(3), decimal(0.0f)}),
        text("valve"),
        list({whole(1), whole(0)}),
        text("canleave"),
        list({whole(0), whole(0)}),
        text("jump"),
        list({whole(0), decimal(4.0f)}),
        text("scan_aim"),
        list({whole(0), whole(5)}),
        text("scan_time"),
        list({whole(6), whole(0)}),
        text("scan_hit"),
        list({whole(7), whole(0)}),
        text("hidden"),
        list({whole(1)}),
        text("fixed"),
        list({whole(0)}),
        text("visible"),
        list({whole(0)}),
        text("deploy"),
        list({text("door"), whole(200), whole(0), whole(9), whole(-2)}),
        text("mcbwait"),
        list({whole(0), whole(3), decimal(1.5f)}),
        text("arrangenodes"),
        list({decimal(0.5f)}),
        text("backup"),
        list({}),
        text("gate"),
        list({text("g1")}),
        text("shunt"),
        list({}),
        text("valve_assign"),
        list({text("lamp"), whole(4)}),
        text("valveunion"),
        list({list({whole(1), text("door"), whole(2)}), list({whole(1), text("lamp"), whole(1)})}),
    }));
    EXPECT_EQ(text_of(out), want);
}

// An empty union is not the same as none: a record without one writes no valveunion key, while an
// empty one writes a single list holding 0. The third valve item is written only with
// valve_has_third set.
TEST_F(NetWriter, ValveWithThirdItemAndEmptyUnion) {
    NodeRecord r;
    r.kind = 1;
    r.valve = ai::valve_get("door");
    r.valve_has_third = true;
    r.valve_third = 5;
    r.valve_union = std::vector<ai::ValvePair>{};
    std::vector<std::uint8_t> out;
    write_net_node(out, r, nullptr);
    EXPECT_EQ(text_of(out), encode(list({list({}), text("valve"), list({whole(0), text("door"), whole(5)}),
                                         text("valveunion"), list({list({whole(0)})})})));
}

// NaN compares unequal to everything, itself included, so a plain inequality test would take it
// for a change and write the key. Speed and wait_time must therefore stay out of the output.
TEST_F(NetWriter, NaNNeverDiffers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    NodeRecord r;
    r.kind = 1;
    r.speed = nan;
    r.wait_time = nan;
    r.jump_on = 1;
    r.jump = nan;
    std::vector<std::uint8_t> out;
    write_net_node(out, r, nullptr);
    // Only "jump" is written, for its whole number.
    Tree t(out);
    ASSERT_EQ(t.root.type, qrdr::kList);
    // The word 4 stands for three items: the links, the key "jump" and its value. The key is the
    // second item, so it is at index 2.
    EXPECT_EQ(t.root.value.list[0].value.i, 4);
    EXPECT_STREQ(t.root.value.list[2].value.text, "jump");
}

// Reading a node turns the key MSG_NODE_A into "Gate A". Writing that text back would fix the name
// in one language, so the writer takes the old text from the tree and keeps it while its
// translation still equals the record's name.
TEST_F(NetWriter, NameFromTheTextTableKeepsItsKeyWhileItIsStillTheName) {
    const std::string old =
        net({text("node_01"),
             placed(1, {text("name"), list({text("MSG_NODE_A")}), text("sound"), list({text("beep")})})});
    Tree tree(bytes_of(old));
    NodeRecord r;
    ai::read_net_node(&r, tree.top_item(2), "node_01");
    ASSERT_EQ(r.display_name, std::optional<std::string>("Gate A"));
    ASSERT_NE(r.sound, nullptr);

    // The tree has to stay alive for this call. The record holds only a pointer for the sound, so
    // the name "beep" can come from nowhere but the old value.
    const std::vector<std::uint8_t> same = write_net_file(bytes_of(old), &tree.root, E{{"node_01", &r}});
    EXPECT_EQ(text_of(same), old);

    // After a rename the new text is written as it is, and the old key lives on as auxname, which
    // now differs from the name. The sound was not changed and is still taken from the tree.
    NodeRecord renamed = r;
    renamed.display_name = "Gate B";
    const std::vector<std::uint8_t> other =
        write_net_file(bytes_of(old), &tree.root, E{{"node_01", &renamed}});
    EXPECT_EQ(
        text_of(other),
        net({text("node_01"), placed(1, {text("name"), list({text("Gate B")}), text("auxname"),
                                         list({text("MSG_NODE_A")}), text("sound"), list({text("beep")})})}));

    // A new node never gets a sound, having no old name for it.
    std::vector<std::uint8_t> fresh;
    write_net_node(fresh, r, nullptr);
    EXPECT_EQ(text_of(fresh).find("sound"), std::string::npos);
}

// The written value holds no node number; the 3 set here matches the entry name "node_03" given to
// the reader. The negative x and the -300 check that signs survive the way there and back.
TEST_F(NetWriter, WrittenNodesReadBackEqual) {
    NodeRecord r;
    r.kind = 0;
    r.number = 3;
    r.x = -4.5f;
    r.links = {1, 2};
    r.display_name = "Post";
    r.aux_name = "Post shown";
    r.speed_on = 1;
    r.speed = 2.0f;
    r.valve = ai::valve_get("door");
    r.valve_value = 1;
    r.can_leave_on = 1;
    r.deploy_given = true;
    r.deploy_first = ai::valve_get("door");
    r.deploy_item5 = -300;
    r.valve_union = std::vector<ai::ValvePair>{{ai::valve_get("lamp"), 3}};
    r.gate = "west";
    std::vector<std::uint8_t> out;
    write_net_node(out, r, nullptr);
    Tree t(out);
    // Reading must use up the output exactly; a count word that was too small would leave bytes
    // over.
    EXPECT_EQ(t.consumed, out.size());
    NodeRecord back;
    ai::read_net_node(&back, &t.root, "node_03");
    EXPECT_EQ(back, r);
}

// Empty old bytes are refused by write_net_file, so a net without a file needs this body before
// nodes can be added. Its top list already holds the version and name pairs, and node_00 lands
// behind them.
TEST_F(NetWriter, NewNetFileIsVersion106WithItsName) {
    EXPECT_EQ(
        text_of(new_net_file("net_07")),
        encode(list({list({text("version"), list({whole(106)}), text("name"), list({text("net_07")})})})));
    NodeRecord r;
    r.kind = 1;
    const std::vector<std::uint8_t> filled =
        write_net_file(new_net_file("net_07"), nullptr, E{{"node_00", &r}});
    EXPECT_EQ(text_of(filled),
              encode(list({list({text("version"), list({whole(106)}), text("name"), list({text("net_07")}),
                                 text("node_00"), list({list({})})})})));
}

}  // namespace
}  // namespace korv3
