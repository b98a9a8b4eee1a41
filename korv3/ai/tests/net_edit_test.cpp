/*
 * Drives CQAiNetEdit in its two modes, chosen by the third constructor argument: true compiles the
 * file into a live net, region or waynet, false opens it for editing. The fixture writes a small
 * net file first, the edit net reads it on construction, and the tests then look at its node
 * table, the compiled object it holds, the pending edits of its file and the reports raised.
 * Compiled objects outlive the edit net, so several tests construct it in an inner scope.
 */
#include "korv3/ai/net_edit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "korv3/ai/net105.h"
#include "korv3/ai/region.h"
#include "korv3/ai/tests/ai_fixture.h"
#include "korv3/ai/waynet.h"

namespace {

using namespace korv3::ai;
using namespace kv3test::ai;

// Files go through put() of the base fixture, so a test must call put_net before it constructs the
// edit net that reads the file.
class NetEditTest : public AiFixture {
protected:
    // A behaviour net file named `name` with nodes at the given numbers.
    void put_net(const std::string& name, std::int32_t version, std::vector<std::pair<std::int32_t, Item>> nodes,
                 const char* header_name = nullptr, const char* seed = nullptr) {
        std::vector<Item> entries = net_header(version, header_name);
        // Entries keep the given order and numbers are not checked, which lets a test write the
        // same node twice.
        for (auto& [number, entry] : nodes) add_node(entries, number, std::move(entry));
        put(name, ai_file(std::move(entries)), seed);
    }
};

TEST_F(NetEditTest, TableHasAPlaceForEveryNumberAndPlaceholdersBetween) {
    put_net("net_21", 106, {{0, placed(0, 0, {2})}, {2, placed(1, 0, {5})}, {5, placed(2, 0, {0})}}, nullptr,
            "edit_gaps");
    CQAiNetEdit edit(21, nullptr, false);
    // The highest number is 5, so the table needs places 0 to 5.
    ASSERT_EQ(edit.table.size(), 6u);
    EXPECT_EQ(edit.number, 21);  // no live net 21: the edit net takes its number
    EXPECT_TRUE(edit.editable());
    EXPECT_FALSE(edit.dirty());
    for (std::int32_t place : {1, 3, 4}) EXPECT_EQ(edit.node_by_index(place), edit.placeholder()) << place;
    for (std::int32_t place : {0, 2, 5}) {
        ASSERT_NE(edit.node_by_index(place), edit.placeholder());
        EXPECT_EQ(edit.node_by_index(place)->record.number, place);
    }
    // Out of range on either side also gives the placeholder, so callers of node_by_index compare
    // against it and not against null.
    EXPECT_EQ(edit.node_by_index(7), edit.placeholder());
    EXPECT_EQ(edit.node_by_index(-1), edit.placeholder());
    EXPECT_EQ(edit.node_by_index(2)->link_target(0), edit.node_by_index(5));
    EXPECT_EQ(edit.node_by_index(2)->link_target(1), nullptr);
    // Unlike node_by_index, node() answers null for a gap.
    EXPECT_EQ(edit.node(1), nullptr);
    EXPECT_EQ(edit.held(), nullptr);  // edit mode compiles nothing
}

TEST_F(NetEditTest, DuplicateNodeKeepsTheFirstAndIsReportedOnce) {
    // Both entries claim number 1; x tells them apart, 5 for the first and 9 for the second.
    put_net("net_22", 106, {{1, placed(5, 0, {})}, {1, placed(9, 0, {})}});
    CQAiNetEdit edit(22, nullptr, false);
    ASSERT_EQ(edit.table.size(), 2u);
    EXPECT_EQ(edit.node_by_index(1)->record.x, 5.0f);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].kind, 8192u);
    EXPECT_EQ(reports()[0].line, 161);
    EXPECT_EQ(reports()[0].source, "C:\\morvane\\Korv3\\QAiNetEdit");
    EXPECT_EQ(reports()[0].message, "net 22: ignoring duplicate node 1");
}

TEST_F(NetEditTest, HugeNodeNumbersAllocateNothing) {
    std::vector<Item> entries = net_header(106);
    // A table sized by the highest number would need two billion places here. The entry is left
    // out instead, and the rest of the file still compiles.
    entries.push_back(text("node_2000000000"));
    entries.push_back(placed(0, 0, {}));
    entries.push_back(text("node_01"));
    entries.push_back(placed(0, 0, {}));
    put("net_23", ai_file(std::move(entries)), "edit_huge_number");
    CQAiNetEdit edit(23, nullptr, true);
    // Two places suffice for the remaining node, number 1.
    EXPECT_EQ(edit.table.size(), 2u);
    EXPECT_EQ(edit.node_by_index(1)->record.number, 1);
    ASSERT_NE(edit.held(), nullptr);
    EXPECT_NE(edit.held()->as_compiled_net(), nullptr);
}

TEST_F(NetEditTest, EditingALiveNetHoldsItAndOpensItsFile) {
    put_net("net_05", 106, {{0, placed(0, 0, {1})}, {1, placed(10, 0, {0})}});
    CompiledNet* live = nullptr;
    {
        // The inner scope destroys the compiling edit net, which shows that the live net does not
        // depend on it.
        CQAiNetEdit compile(5, nullptr, true);
        ASSERT_NE(compile.held(), nullptr);
        live = compile.held()->as_compiled_net();
    }
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(qnet::find_net(5), live);  // outlives the edit net
    CQAiNetEdit edit(5, nullptr, false);
    // Number 5 now belongs to the live net, so the edit net takes a free one from 400 to 499. The
    // header keeps 5, and that is the file it opens.
    EXPECT_GE(edit.number, 400);
    EXPECT_LT(edit.number, 500);
    EXPECT_EQ(edit.header.net_number, 5);
    EXPECT_EQ(edit.held(), live);
    ASSERT_NE(edit.file(), nullptr);
    EXPECT_EQ(edit.file()->name(), "net_05.qrd");
    // The edit net answers with the live net it holds, not with one of its own.
    EXPECT_EQ(edit.as_compiled_net(), live);
}

TEST_F(NetEditTest, AddReusesAnEmptyPlaceAndRemoveRefusesTheLastNode) {
    put_net("net_24", 106, {{0, placed(0, 0, {2})}, {2, placed(1, 0, {0})}});
    CQAiNetEdit edit(24, nullptr, false);
    // Place 1 is the only gap between nodes 0 and 2, so the new node takes it and the table does
    // not grow.
    NetNode* reused = edit.add_node(nullptr);
    EXPECT_EQ(reused->record.number, 1);
    EXPECT_EQ(edit.node_by_index(1), reused);
    // No gap is left, so the table grows from 3 places to 4.
    NetNode* appended = edit.add_node(nullptr);
    EXPECT_EQ(appended->record.number, 3);
    EXPECT_EQ(edit.table.size(), 4u);
    EXPECT_TRUE(edit.dirty());
    // Adding a node records its entry at once, without a call to save_changes.
    ASSERT_TRUE(edit.file()->edits().count("node_03"));

    // Removing node 2 drops node 0's link to it and deletes its entry.
    EXPECT_TRUE(edit.remove_node(edit.node_by_index(2)));
    EXPECT_TRUE(edit.node_by_index(0)->record.links.empty());
    EXPECT_EQ(edit.node_by_index(2), edit.placeholder());
    ASSERT_TRUE(edit.file()->edits().count("node_02"));
    // A null edit under an entry's name marks that entry for deletion, which differs from having
    // no edit at all.
    EXPECT_EQ(edit.file()->edits().at("node_02"), nullptr);
    EXPECT_FALSE(edit.remove_node(edit.placeholder()));
    EXPECT_FALSE(edit.remove_node(nullptr));
}

TEST_F(NetEditTest, RemovingTheOnlyNodeIsRefusedAndRewritesIt) {
    // A single node without links, so nothing but its being the last one can cause the refusal.
    put_net("net_25", 106, {{0, placed(3, 0, {})}});
    CQAiNetEdit edit(25, nullptr, false);
    NetNode* only = edit.node_by_index(0);
    only->record.y = 7;  // a change not yet saved
    EXPECT_FALSE(edit.remove_node(only));
    ASSERT_TRUE(edit.file()->edits().count("node_00"));
    // The refused removal still wrote the node's current record, so the y set directly above is
    // now among the edits.
    EXPECT_EQ(edit.file()->edits().at("node_00")->y, 7.0f);
}

TEST_F(NetEditTest, LinksToThePlaceholderAreRefused) {
    put_net("net_26", 106, {{0, placed(0, 0, {})}, {2, placed(1, 0, {})}});
    CQAiNetEdit edit(26, nullptr, false);
    NetNode* n0 = edit.node_by_index(0);
    EXPECT_FALSE(n0->add_link(edit.node_by_index(1)));  // place 1 holds the placeholder
    EXPECT_TRUE(n0->record.links.empty());
    EXPECT_TRUE(n0->add_link(edit.node_by_index(2)));
    EXPECT_TRUE(n0->add_link(edit.node_by_index(2)));  // already there: kept once
    EXPECT_EQ(n0->record.links, std::vector<std::int32_t>{2});
    EXPECT_EQ(n0->link_position(edit.node_by_index(2)), 0);
    // One placeholder stands in every gap, so a link or position stored in it would show up at all
    // the empty places at once.
    EXPECT_FALSE(edit.placeholder()->add_link(n0));
    const float p[3] = {1, 2, 3};
    EXPECT_FALSE(edit.placeholder()->set_position(p));
    EXPECT_TRUE(edit.unlink_nodes(n0, edit.node_by_index(2)));
    // The link went with the first call; a second one finds nothing to remove and says so.
    EXPECT_FALSE(edit.unlink_nodes(n0, edit.node_by_index(2)));
    EXPECT_FALSE(edit.unlink_nodes(nullptr, n0));
}

TEST_F(NetEditTest, ArrangeNodesPutsLinkedNodesOnACircle) {
    // Node 0 at (100, 50) with arrangenodes 20; its targets lie roughly
    // north, east, south and west of it.
    put_net("net_27", 106,
            {{0, placed(100, 50, {1, 2, 3, 4}, {text("arrangenodes"), list({decimal(20)})})},
             {1, placed(101, 65, {})},
             {2, placed(118, 48, {}, {}, 3.04f)},
             {3, placed(99, 25, {})},
             {4, placed(70, 53, {})},
             {5, placed(0, 0, {}, {text("arrangenodes"), list({decimal(5)})})}},
            nullptr, "edit_arrange");
    // Target 1 lies at offset (1, 15), nearest to north, and moves to (100, 50 + 20) = (100, 70).
    // Target 4 at offset (-30, 3) goes west to (80, 50). Distance from the centre does not matter,
    // only direction. Node 2 also has its height rounded from 3.04 to 3.0. Node 5 has the key but
    // no links, so nothing moves.
    CQAiNetEdit edit(27, nullptr, false);
    const struct {
        std::int32_t place;
        float x, y, z;
    } expected[] = {{1, 100, 0, 70}, {2, 120, 3.0f, 50}, {3, 100, 0, 30}, {4, 80, 0, 50}, {5, 0, 0, 0}};
    for (const auto& e : expected) {
        const NodeRecord& r = edit.node_by_index(e.place)->record;
        EXPECT_FLOAT_EQ(r.x, e.x) << e.place;
        EXPECT_FLOAT_EQ(r.y, e.y) << e.place;
        EXPECT_FLOAT_EQ(r.z, e.z) << e.place;
    }
    EXPECT_FALSE(edit.dirty());  // arranged while reading: nothing to save yet
}

TEST_F(NetEditTest, RegionRingsCompileOnlyWithRegionNumbers) {
    // Builds the ring 0, 1, 2 and back to 0 afresh on each call, because put_net moves the items
    // into the file.
    const auto ring = [] {
        return std::vector<std::pair<std::int32_t, Item>>{
            {0, placed(0, 0, {1})}, {1, placed(0, 10, {2})}, {2, placed(10, 10, {0})}};
    };
    put_net("reg_ring", 108, ring(), "reg_ring", "region_ring");
    // The same ring compiles under 10005 but not under 500 further down.
    CQAiNetEdit good(10005, "reg_ring", true);
    ASSERT_NE(good.as_region(), nullptr);
    EXPECT_EQ(good.as_region()->table.size(), 3u);
    EXPECT_EQ(good.as_region()->number, 10005);
    EXPECT_STREQ(good.as_region()->name(), "reg_ring");
    // Numbers of 10000 and up are not freed by clear_nets, so the region has to be discarded here.
    good.discard_compiled();

    put_net("reg_low", 108, ring(), "reg_low");
    CQAiNetEdit low(500, "reg_low", true);
    // A number too low for a region is passed over quietly: nothing is held and nothing is
    // reported.
    EXPECT_EQ(low.held(), nullptr);
    EXPECT_TRUE(reports().empty());
}

TEST_F(NetEditTest, RegionCheckReportsALinkOutOfTheTable) {
    put_net("reg_broken", 108,
            {{0, placed(0, 0, {1})}, {1, placed(0, 10, {2})}, {2, placed(10, 10, {9})}, {3, placed(10, 0, {0})}},
            "reg_broken", "region_broken");
    // The walk goes 0, 1, 2 and then to 9, while the table has only places 0 to 3. That stops the
    // compile as well as raising the report.
    CQAiNetEdit edit(10006, "reg_broken", true);
    EXPECT_EQ(edit.held(), nullptr);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].kind, 2048u);
    EXPECT_EQ(reports()[0].line, 1373);
    EXPECT_EQ(reports()[0].message, "region \"reg_broken\" node 2 points to nonexistant node 9");
}

TEST_F(NetEditTest, RegionCheckCases) {
    // The field ring counts the places visited from the first real node on, and it is filled in
    // even when the check fails. The loop missing the start visits 0, 1 and 2 before it meets 1
    // again, so it gives 3 but is no ring. The link into a gap counts the empty place 1 too,
    // giving 2.
    struct Case {
        const char* what;
        std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> nodes;
        bool ok;
        std::int32_t ring;
    } cases[] = {
        {"ring after a leading gap", {{1, {2}}, {2, {3}}, {3, {1}}}, true, 3},
        {"two-node ring", {{0, {1}}, {1, {0}}}, true, 2},
        {"self loop", {{0, {0}}, {1, {0}}}, false, 1},
        {"open chain", {{0, {1}}, {1, {}}}, false, 2},
        {"loop missing the start", {{0, {1}}, {1, {2}}, {2, {1}}}, false, 3},
        {"link into a gap", {{0, {1}}, {2, {0}}}, false, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::int32_t, Item>> nodes;
        for (const auto& [n, links] : c.nodes) nodes.push_back({n, placed(static_cast<float>(n), 0, links)});
        put_net("reg_case", 108, std::move(nodes), "reg_case");
        // Edit mode compiles nothing, so the check can be called directly and its result read.
        CQAiNetEdit edit(10007, "reg_case", false);
        edit.header.net_number = 10007;
        const CQAiNetEdit::RegionCheck check = edit.check_region();
        EXPECT_EQ(check.ok, c.ok) << c.what;
        EXPECT_EQ(check.ring_length, c.ring) << c.what;
    }
    // These failures are silent, the link into a gap included; a link past the end of the table is
    // what raises a report in the test above.
    EXPECT_TRUE(reports().empty());
}

TEST_F(NetEditTest, SaveChangesDeletesEntriesWithoutANode) {
    std::vector<Item> entries = net_header(106);
    add_node(entries, 0, placed(0, 0, {1}));
    add_node(entries, 1, placed(1, 0, {}));
    // A name that parses to a negative number can have no place in the table, yet its entry is
    // still in the file.
    entries.push_back(text("node_-1"));
    entries.push_back(placed(5, 0, {}));
    put("net_28", ai_file(std::move(entries)), "edit_save");
    CQAiNetEdit edit(28, nullptr, false);
    EXPECT_EQ(edit.table.size(), 3u);  // three entries; the negative one is left out
    EXPECT_EQ(edit.node_by_index(2), edit.placeholder());
    edit.save_changes();
    // A reference, so the position change made further down is visible through it as well.
    const auto& edits = edit.file()->edits();
    ASSERT_TRUE(edits.count("node_-1"));
    EXPECT_EQ(edits.at("node_-1"), nullptr);
    EXPECT_FALSE(edits.count("node_00"));  // unchanged nodes leave no edit
    EXPECT_TRUE(edit.dirty());

    const float p[3] = {4, 5, 6};
    // Setting a position records the edit immediately; save_changes is not called again.
    EXPECT_TRUE(edit.node_by_index(1)->set_position(p));
    ASSERT_TRUE(edits.count("node_01"));
    EXPECT_EQ(edits.at("node_01")->z, 6.0f);
}

TEST_F(NetEditTest, CompileModeWritesNothingToTheFile) {
    put_net("net_29", 106, {{0, placed(0, 0, {})}, {1, placed(1, 0, {})}});
    CQAiNetEdit edit(29, nullptr, true);
    EXPECT_FALSE(edit.editable());
    // The link is made in memory and reported as a success, although no edit is recorded for the
    // file.
    EXPECT_TRUE(edit.node_by_index(0)->add_link(edit.node_by_index(1)));
    EXPECT_TRUE(edit.file()->edits().empty());
    EXPECT_FALSE(edit.dirty());
    edit.save_changes();
    EXPECT_TRUE(edit.file()->edits().empty());
}

TEST_F(NetEditTest, WaynetsGetOnePointPerNode) {
    // Node 1 also links to 7, which has no entry; the waynet must compile all the same. Only node
    // 0 has an auxname, and only node 1 sets visible.
    put_net("way_a", 107,
            {{0, placed(1, 2, {1}, {text("auxname"), list({text("alpha")})})},
             {1, placed(3, 4, {0, 7}, {text("visible"), list({whole(0)})})}},
            "way_a", "waynet");
    // Declared outside the scope so that the waynet can be examined after the edit net is gone;
    // the test deletes it at the end.
    korv3::Waynet* waynet = nullptr;
    {
        CQAiNetEdit edit(10010, "way_a", true);
        ASSERT_NE(edit.held(), nullptr);
        waynet = dynamic_cast<korv3::Waynet*>(edit.held());
    }
    ASSERT_NE(waynet, nullptr);
    EXPECT_STREQ(waynet->name(), "way_a");
    ASSERT_EQ(waynet->table.size(), 2u);
    auto* p0 = dynamic_cast<korv3::WaynetPoint*>(waynet->table[0]);
    auto* p1 = dynamic_cast<korv3::WaynetPoint*>(waynet->table[1]);
    ASSERT_NE(p0, nullptr);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p0->label, "alpha");
    // Without a visible key a point is visible.
    EXPECT_TRUE(p0->visible);
    EXPECT_FALSE(p1->visible);
    EXPECT_EQ(p1->first_link, 0);
    EXPECT_EQ(p0->first_link, 1);
    // The second argument of placed() is z, so 4 shows up in component 2.
    EXPECT_EQ(p1->pos[2], 4.0f);
    delete waynet;
}

TEST_F(NetEditTest, MissionNetsCompileAndStay) {
    put_net("net_01", 106, {{0, placed(0, 0, {})}});
    put_net("net_03", 106, {{0, placed(0, 0, {})}});
    // There is no net_02 file, so loading has to pass over the missing number and go on to 3.
    load_mission_nets();
    EXPECT_NE(dynamic_cast<CompiledNet*>(qnet::find_net(1)), nullptr);
    EXPECT_NE(dynamic_cast<CompiledNet*>(qnet::find_net(3)), nullptr);
    EXPECT_EQ(qnet::find_net(2), nullptr);
    for (const qnet::Object* net : qnet::net_list()) {
        EXPECT_FALSE(net->number >= 400 && net->number < 500);  // the edit nets are gone
    }
}

}  // namespace
