// Owner marks of node trees: the owner and kind that set_node_owner picks
// from the record, what clear_node_owner takes back for each kind a node
// carries, and the kill credit's null cases and report.

#include "korv3/engine/node_owner_marks.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/node.h"
#include "korv3/engine/call_tables.h"
#include "korv3/engine/kill_credit.h"
#include "korv3/engine/vehicle_life.h"
#include "korv3/engine/weapon_entries.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"

namespace {

using korv3::NodeOwnerRecord;

// A root with one child, both unmarked.
struct Tree {
    qcls::Node root{};
    qcls::Node child{};
    // The root's child list points into this same object, so a copied Tree would still reach the
    // child of the one it was copied from.
    qcls::Node* kids[1] = {&child};
    Tree() {
        root.children = kids;
        root.child_count = 1;
    }
    // Writes the marks directly, without set_node_owner, so a test can start from any pair of
    // owner and kind, even one the record would not pick.
    void mark(qcls::Node& n, void* owner, std::uint32_t kind) {
        n.owner = owner;
        n.owner_bits = kind;
    }
};

// Only the addresses of these matter: each is a distinct owner to compare with, and their values
// are not read here.
int g_a, g_b, g_c, g_d, g_e, g_f, g_g;

TEST(NodeOwnerMarks, TheRecordPicksOwnerAndKind) {
    struct Case {
        const char* what;
        // Pairs of an index in the record and the owner put there; an index that is not listed
        // keeps what a fresh record holds.
        std::vector<std::pair<int, void*>> entries;
        void* owner;
        std::uint32_t kind;
    };
    // The order of precedence shows where several entries are filled: with 1, 2 and 3 set, entry 2
    // wins and gives 0x1000, while 1 and 3 without 2 give entry 3 and 0x80000. In the same way 5
    // goes before 6 under entry 4.
    const std::vector<Case> cases = {
        {"entry 0 first", {{0, &g_a}, {1, &g_b}}, &g_a, 0x20000},
        {"entry 2 under entry 1", {{1, &g_b}, {2, &g_c}, {3, &g_d}}, &g_c, 0x1000},
        {"the vehicle case: entries 1 and 3", {{1, &g_b}, {3, &g_d}}, &g_d, 0x80000},
        {"entry 1 alone", {{1, &g_b}}, &g_b, 0x40000},
        {"nothing: the fallback", {}, &g_f, 0x10000},
        {"entry 5 under entry 4", {{4, &g_e}, {5, &g_a}, {6, &g_b}}, &g_a, 0x400000},
        {"entry 6 under entry 4", {{4, &g_e}, {6, &g_b}}, &g_b, 0x200000},
        {"entry 4 alone", {{4, &g_e}}, &g_e, 0x100000},
    };
    for (const Case& c : cases) {
        Tree t;
        // An old mark on the child tells replacing from merging: kind 0x7 or-ed with 0x20000 would
        // leave 0x20007 and fail the check below.
        t.mark(t.child, &g_g, 0x7);
        NodeOwnerRecord record;
        for (const auto& [index, owner] : c.entries) record.entries[index] = owner;
        korv3::set_node_owner(&t.root, &g_f, record);
        EXPECT_EQ(t.root.owner, c.owner) << c.what;
        EXPECT_EQ(t.root.owner_bits, c.kind) << c.what;
        // The whole tree, replacing what was there.
        EXPECT_EQ(t.child.owner, c.owner) << c.what;
        EXPECT_EQ(t.child.owner_bits, c.kind) << c.what;
        // Marking may change the owner and its kind, but not the node's other flags.
        EXPECT_EQ(t.root.flags, 0u) << c.what;
    }
    // A null root must be accepted; there is nothing to check but that the call returns.
    korv3::set_node_owner(nullptr, &g_f, NodeOwnerRecord{});
}

// Ignores what it is asked about and answers one fixed owner, so a case knows whose marks have to
// go.
void* top_of(void*, void*, const korv3::NodeOwnerCalls*, std::uint32_t) {
    return &g_e;
}

TEST(NodeOwnerMarks, ClearingTakesBackTheMarksTheNodeCarries) {
    static const korv3::NodeOwnerCalls kTop{nullptr, &top_of, nullptr};
    struct Case {
        const char* what;
        void* root_owner;
        std::uint32_t root_kind;
        void* child_owner;
        std::uint32_t child_kind;
        // The fallback owner handed to the clearing; marks of kind 0x10000 go only if they name
        // this owner.
        void* given;
        const korv3::NodeOwnerCalls* calls;
        // After the clearing.
        void* root_after;
        std::uint32_t root_kind_after;
        void* child_after;
        std::uint32_t child_kind_after;
    };
    // A mark goes only when its owner matches too: from a root of g_d, a child of g_b with the
    // same kind 0x80000 keeps its mark. With kTop the owner looked for is g_e, so the child's
    // 0x400000 mark goes while the root, owned by g_a, stays as it was.
    const std::vector<Case> cases = {
        {"kind 0x20000", &g_a, 0x20000, &g_a, 0x20000, &g_f, nullptr, nullptr, 0, nullptr, 0},
        {"a vehicle's tree", &g_d, 0x80000, &g_d, 0x80000, &g_f, nullptr, nullptr, 0, nullptr, 0},
        {"another owner's node stays", &g_d, 0x80000, &g_b, 0x80000, &g_f, nullptr, nullptr, 0, &g_b,
         0x80000},
        {"kind 0x40000", &g_b, 0x40000, &g_b, 0x40000, &g_f, nullptr, nullptr, 0, nullptr, 0},
        {"vehicle kinds clear 0x1000", &g_c, 0x1000, &g_c, 0x1000, &g_f, nullptr, nullptr, 0, nullptr, 0},
        {"outer kind without calls", &g_a, 0x100000, &g_a, 0x100000, &g_f, nullptr, nullptr, 0, nullptr, 0},
        {"outer kind: the top record's marks", &g_a, 0x200000, &g_e, 0x400000, &g_f, &kTop, &g_a, 0x200000,
         nullptr, 0},
        {"the fallback's marks", &g_f, 0x10000, &g_f, 0x10000, &g_f, nullptr, nullptr, 0, nullptr, 0},
        {"another fallback owner stays", &g_f, 0x10000, &g_f, 0x10000, &g_a, nullptr, &g_f, 0x10000, &g_f,
         0x10000},
    };
    for (const Case& c : cases) {
        Tree t;
        t.mark(t.root, c.root_owner, c.root_kind);
        t.mark(t.child, c.child_owner, c.child_kind);
        korv3::clear_node_owner(&t.root, c.given, c.calls);
        EXPECT_EQ(t.root.owner, c.root_after) << c.what;
        EXPECT_EQ(t.root.owner_bits, c.root_kind_after) << c.what;
        EXPECT_EQ(t.child.owner, c.child_after) << c.what;
        EXPECT_EQ(t.child.owner_bits, c.child_kind_after) << c.what;
    }
    korv3::clear_node_owner(nullptr, &g_a, nullptr);
}

// A mech part's node resolves through the engine's record to the part's
// vehicle, whose 0x1000 marks go; the part's own mark stays.
TEST(NodeOwnerMarks, APartsNodeResolvesToItsVehicle) {
    korv3::VehicleRecord mech;
    korv3::MechPart part;
    // This link is the way from the marked node to the vehicle; the nodes themselves do not join
    // the two.
    part.vehicle = &mech;
    Tree t;
    t.mark(t.root, &part, 0x05);
    t.mark(t.child, &mech, 0x1000);
    // The fallback given here owns neither node, so the child's mark can only go because the part
    // led to its vehicle.
    korv3::clear_node_owner(&t.root, &g_f, &korv3::node_owner_calls());
    EXPECT_EQ(t.root.owner, &part);
    EXPECT_EQ(t.root.owner_bits, 0x05u);
    EXPECT_EQ(t.child.owner, nullptr);
    EXPECT_EQ(t.child.owner_bits, 0u);
    // Both calls are null in the engine's record, so the vehicle above was found without them.
    EXPECT_EQ(korv3::node_owner_calls().top_owner, nullptr);
    EXPECT_EQ(korv3::node_owner_calls().middle_owner, nullptr);
}

// A vehicle's marks name it to the hit code's owner lookup, from any node.
TEST(NodeOwnerMarks, AVehiclesMarksNameItToTheOwnerLookup) {
    Tree t;
    NodeOwnerRecord record;
    // Entries 1 and 3 together give kind 0x80000, as in the table of cases above, and the lookup
    // has to understand that kind.
    record.entries[1] = &g_d;
    record.entries[3] = &g_d;
    korv3::set_node_owner(&t.root, &g_d, record);
    EXPECT_EQ(korv3::node_owner(&t.child), &g_d);
    korv3::clear_node_owner(&t.root, &g_d, &korv3::node_owner_calls());
    EXPECT_EQ(korv3::node_owner(&t.child), nullptr);
}

// The hooks below capture nothing, so the names they are given are gathered here.
std::vector<std::string> g_reports;

TEST(KillCredit, ReportedUntilTheTalliesExistAndNothingForNull) {
    korv3::EngineLink& link = korv3::game_link();
    // The link is shared by the whole program, so it is copied first and put back at the end; the
    // checks in between are EXPECTs, which do not leave the test early.
    const korv3::EngineLink saved = link;
    link.unported = [](qgame::Unported*, const char* name, qgame::UnportedArgs) -> std::int64_t {
        g_reports.emplace_back(name);
        return 0;
    };
    korv3::VehicleRecord killer;
    int victim = 0;
    korv3::credit_kill(nullptr, &victim);
    korv3::credit_kill(&killer, nullptr);
    EXPECT_TRUE(g_reports.empty());
    korv3::credit_kill(&killer, &victim);
    EXPECT_EQ(g_reports, (std::vector<std::string>{"credit_kill"}));
    // With an empty link there is no hook to report to: the call must still return, and the count
    // stays at 1.
    link = korv3::EngineLink{};
    korv3::credit_kill(&killer, &victim);
    EXPECT_EQ(g_reports.size(), 1u);
    link = saved;
}

// The mech part table's kill-credit entry credits a mech killer and reports any
// other killer; nothing for a null killer.
TEST(KillCredit, TheEntryCreditsAMechKillerAndReportsAnyOther) {
    korv3::EngineLink& link = korv3::game_link();
    const korv3::EngineLink saved = link;
    link.unported = [](qgame::Unported*, const char* name, qgame::UnportedArgs) -> std::int64_t {
        g_reports.emplace_back(name);
        return 0;
    };
    korv3::VehicleRecord mech;
    korv3::VehicleRecord other;
    int victim = 0;
    // Being in this set is what makes a killer a mech: the other record has the same type but is
    // not added, so it gets the second kind of report.
    korv3::mech_set_add(&mech);
    const struct {
        void* killer;
        std::vector<std::string> reports;
    } cases[] = {
        {nullptr, {}},
        {&mech, {"credit_kill"}},
        {&other, {"killer vt+0x80"}},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so the comparison also catches a report too many, as for the null
        // killer.
        g_reports.clear();
        korv3::credit_kill_entry(c.killer, &victim);
        EXPECT_EQ(g_reports, c.reports);
    }
    // The record ends with this test, so its address must not stay in the set.
    korv3::mech_set_remove(&mech);
    // The other kill credit test expects an empty list before its first report, so no names are
    // left behind.
    g_reports.clear();
    link = saved;
}

}  // namespace
