// Owner marks of node trees: the owner and kind that set_node_owner picks
// from the record, what clear_node_owner takes back for each kind a node
// carries, and the kill credit's tallies, scores and salvage.

#include "korv3/engine/world/node_owner_marks.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/node.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/engine/vehicles/kill_credit.h"
#include "korv3/engine/vehicles/mech_part_entries.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechtables/mech_tables.h"

namespace {

using korv3::NodeOwnerRecord;

// A root with one child, both unmarked.
struct Tree {
    qcls::Node root{};
    qcls::Node child{};
    // root.children points into this same object, so a Tree has to be used where it was built: a
    // copy's root would still lead to the original's child.
    qcls::Node* kids[1] = {&child};
    Tree() {
        root.children = kids;
        root.child_count = 1;
    }
    // Writes one node directly, without the tree-wide functions under test, so root and child can
    // start with different marks.
    void mark(qcls::Node& n, void* owner, std::uint32_t kind) {
        n.owner = owner;
        n.owner_bits = kind;
    }
};

// Only the addresses of these serve, as owners that can be told apart; their values play no part.
int g_a, g_b, g_c, g_d, g_e, g_f, g_g;

TEST(NodeOwnerMarks, TheRecordPicksOwnerAndKind) {
    struct Case {
        const char* what;
        // Pairs of entry index and owner. Indexes not listed stay null, and lower-priority entries
        // are listed on purpose in some rows to show that they lose: with entries 1, 2 and 3 set,
        // entry 2 wins with 0x1000.
        std::vector<std::pair<int, void*>> entries;
        void* owner;
        std::uint32_t kind;
    };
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
        // The child starts with a stale mark from an owner that no row expects, so the checks on
        // the child prove that marking reaches it and overwrites both fields.
        t.mark(t.child, &g_g, 0x7);
        NodeOwnerRecord record;
        for (const auto& [index, owner] : c.entries) record.entries[index] = owner;
        korv3::set_node_owner(&t.root, &g_f, record);
        EXPECT_EQ(t.root.owner, c.owner) << c.what;
        EXPECT_EQ(t.root.owner_bits, c.kind) << c.what;
        // The whole tree, replacing what was there.
        EXPECT_EQ(t.child.owner, c.owner) << c.what;
        EXPECT_EQ(t.child.owner_bits, c.kind) << c.what;
        EXPECT_EQ(t.root.flags, 0u) << c.what;
    }
    // A null node has no result to check; the call only has to return.
    korv3::set_node_owner(nullptr, &g_f, NodeOwnerRecord{});
}

// Answers an owner different from the root's in the row that uses it, which lets the test tell the
// resolved owner's marks from the root's own.
void* top_of(void*, void*, const korv3::NodeOwnerCalls*, std::uint32_t) {
    return &g_e;
}

TEST(NodeOwnerMarks, ClearingTakesBackTheMarksTheNodeCarries) {
    static const korv3::NodeOwnerCalls kTop{nullptr, &top_of, nullptr};
    // Each row gives the marks of root and child before the call, the owner and calls passed in,
    // and the marks expected afterwards. Clearing starts at the root, so the root's kind alone
    // decides what is taken from both nodes.
    struct Case {
        const char* what;
        void* root_owner;
        std::uint32_t root_kind;
        void* child_owner;
        std::uint32_t child_kind;
        // Matters only in the 0x10000 rows: given g_f, the marks of g_f go; given g_a, nothing
        // matches and both nodes keep theirs. In the other rows it differs from the marked owner
        // to show that it is not used.
        void* given;
        const korv3::NodeOwnerCalls* calls;
        // After the clearing.
        void* root_after;
        std::uint32_t root_kind_after;
        void* child_after;
        std::uint32_t child_kind_after;
    };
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
        // With kTop, a root of kind 0x200000 resolves to g_e and the call clears g_e's 0x400000
        // marks. The child carries exactly those and is emptied, while the root matches neither
        // owner nor kind and stays as it was.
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
    part.vehicle = &mech;
    Tree t;
    // 0x05 lies in the low byte and has none of the higher owner bits, so the part's vehicle can
    // be found only through the calls. The child carries the mark that this lookup should lead to.
    t.mark(t.root, &part, 0x05);
    t.mark(t.child, &mech, 0x1000);
    korv3::clear_node_owner(&t.root, &g_f, &korv3::node_owner_calls());
    EXPECT_EQ(t.root.owner, &part);
    EXPECT_EQ(t.root.owner_bits, 0x05u);
    EXPECT_EQ(t.child.owner, nullptr);
    EXPECT_EQ(t.child.owner_bits, 0u);
    // With both entries null, the shared record leaves the nested kinds to be cleared under the
    // marked owner itself.
    EXPECT_EQ(korv3::node_owner_calls().top_owner, nullptr);
    EXPECT_EQ(korv3::node_owner_calls().middle_owner, nullptr);
}

// A vehicle's marks name it to the hit code's owner lookup, from any node.
TEST(NodeOwnerMarks, AVehiclesMarksNameItToTheOwnerLookup) {
    Tree t;
    NodeOwnerRecord record;
    // Entry 1 opens the branch and entry 3 wins in it, so the tree gets kind 0x80000. Entry 3
    // without entry 1 would give 0x10000 instead.
    record.entries[1] = &g_d;
    record.entries[3] = &g_d;
    korv3::set_node_owner(&t.root, &g_d, record);
    EXPECT_EQ(korv3::node_owner(&t.child), &g_d);
    // The root's 0x80000 mark names the owner directly, so neither the calls nor the given owner
    // are consulted, and the child loses its mark with the root.
    korv3::clear_node_owner(&t.root, &g_d, &korv3::node_owner_calls());
    EXPECT_EQ(korv3::node_owner(&t.child), nullptr);
}

// Names passed to the link's unported hook, in call order; the entry test empties it before each
// row.
std::vector<std::string> g_reports;

// The invented weight classes: chassis n has class n for n = 0 to 4; chassis 7
// is a light one.
const korv3::StockTables& class_tables() {
    // Static, because set_stock_tables is given a pointer to it that has to stay valid for the
    // whole test.
    static const korv3::StockTables tables = [] {
        korv3::StockTables t{};
        const char* keys[8] = {"a", "b", "c", "d", "e", "f", "g", "h"};
        // Chassis 5 to 7 all fall to class 0, so a victim's chassis number equals its class only
        // from 0 to 4.
        for (int i = 0; i < 8; ++i) t.mechs[i] = korv3::StockMechRow{keys[i], 1, i < 5 ? i : 0, 50.0f};
        return t;
    }();
    return tables;
}

// What the kill credit told and salvaged.
struct CreditLog {
    // Kept in call order, so comparing the whole list checks the sequence and the number of calls
    // as well as which ones came.
    std::vector<std::string> events;
    std::vector<std::int32_t> kinds;
    // The kinds for which answering_filter returns null; a test sets these to steer how a kill is
    // sorted.
    std::vector<std::int32_t> null_kinds;
    std::int32_t mode = 0;
};
// The callbacks installed below capture nothing, so they share their state through this global.
CreditLog g_credit;

class TellingControls : public korv3::MechControls {
public:
    void brain_command(void*) override { g_credit.events.emplace_back("controls"); }
};

// Swaps in test callbacks for the life of one test. The member initializers copy the three tables
// before the constructor body changes them, and the destructor writes the copies back, so a test
// must create this before it alters any of those tables.
struct KillCreditTables {
    korv3::MechPartCallbacks part = korv3::mech_part_callbacks();
    korv3::MechHudCallbacks hud = korv3::mech_hud_callbacks();
    korv3::MechPlayerRefs refs = korv3::mech_player_refs();
    KillCreditTables() {
        g_credit = CreditLog{};
        korv3::set_stock_tables(&class_tables());
        korv3::mech_part_callbacks().kill_counts = nullptr;
        korv3::mech_part_callbacks().kill_notify = nullptr;
        korv3::mech_part_callbacks().salvage_mech = [](void*) {
            g_credit.events.emplace_back("salvage mech");
        };
        korv3::mech_part_callbacks().salvage_vehicle = [](void*) {
            g_credit.events.emplace_back("salvage vehicle");
        };
        // Reads the mode at the time of the call, so a test can change g_credit.mode later without
        // installing the callback again.
        korv3::mech_hud_callbacks().engine_mode = [] { return g_credit.mode; };
    }
    ~KillCreditTables() {
        korv3::mech_part_callbacks() = part;
        korv3::mech_hud_callbacks() = hud;
        korv3::mech_player_refs() = refs;
        // The stock tables are not saved like the others: they are left unset rather than put
        // back.
        korv3::set_stock_tables(nullptr);
    }
};

void* answering_filter(void* vehicle, std::int32_t kind) {
    // Recorded before the answer is chosen, so refused kinds show up in the list too.
    g_credit.kinds.push_back(kind);
    for (const std::int32_t k : g_credit.null_kinds)
        if (k == kind) return nullptr;
    return vehicle;
}

using Tally = korv3::VehicleRecord::KillTally;
// Compares all six fields, so a kill counted under the wrong sort fails even when the right sort
// is correct as well.
bool same(const Tally& a, const Tally& b) {
    return a.mech_kills == b.mech_kills && a.vehicle_kills == b.vehicle_kills &&
           a.other_kills == b.other_kills && a.mech_score == b.mech_score &&
           a.vehicle_score == b.vehicle_score && a.other_score == b.other_score;
}

// The score of a mech kill: 100 for a killer of chassis 7, else by the
// victim's weight class; nothing past class 3.
TEST(KillCredit, TheMechScoreGoesByTheKillersChassisAndTheVictimsClass) {
    // The rows {7, 4} and {7, 0} show that chassis 7 gets 100 even where the class alone would
    // give 0 or 300. Chassis 6 with class 3 gets the usual 700, and classes -1 and 4 lie outside
    // the scored range on either side.
    const struct {
        std::int32_t killer, klass, score;
    } cases[] = {{0, 0, 300}, {0, 1, 400}, {0, 2, 500}, {0, 3, 700}, {0, 4, 0},
                 {0, -1, 0},  {7, 4, 100}, {7, 0, 100}, {6, 3, 700}};
    for (const auto& c : cases)
        EXPECT_EQ(korv3::mech_kill_score(c.killer, c.klass), c.score) << c.killer << " " << c.klass;
}

// One kill of each sort, with and without the filter, inside and outside a
// campaign: the tallies, the salvage, who learns of the victim and the chosen
// part.
TEST(KillCredit, EachKillCountsByItsSortAndIsSalvagedOnlyInACampaignOnThePlayersSide) {
    KillCreditTables tables;
    struct Case {
        const char* what;
        bool filter;
        // The victim is a registered mech in every row, so the filter's refusals alone choose the
        // sort. Refusing 64 and 72 leaves 80 and a mech kill; refusing 72 and 80 leaves a vehicle
        // kill; refusing 64 and 80 leaves a mission target. With all three refused nothing is
        // tallied but the controls are still told, whereas refusing 44 stops everything.
        std::vector<std::int32_t> null_kinds;
        std::int32_t mode;
        std::int32_t killer_chassis, victim_chassis;
        bool player_side;
        Tally tally;
        std::vector<std::string> events;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"a mech in a campaign", true, {64, 72}, 1, 0, 2, true, {1, 0, 0, 500, 0, 0}, {"controls", "salvage mech"}},
        {"chassis 7 whatever the victim", true, {64, 72}, 1, 7, 3, true, {1, 0, 0, 100, 0, 0},
         {"controls", "salvage mech"}},
        {"a victim of class 4", true, {64, 72}, 1, 0, 4, true, {1, 0, 0, 0, 0, 0}, {"controls", "salvage mech"}},
        {"a mech outside a campaign", true, {64, 72}, 2, 0, 1, true, {1, 0, 0, 400, 0, 0}, {"controls"}},
        {"a mech by the other side", true, {64, 72}, 1, 0, 1, false, {1, 0, 0, 400, 0, 0}, {"controls"}},
        {"a vehicle in a campaign", true, {72, 80}, 1, 0, 0, true, {0, 1, 0, 0, 75, 0},
         {"controls", "salvage vehicle"}},
        {"a vehicle outside a campaign", true, {72, 80}, 3, 0, 0, true, {0, 1, 0, 0, 75, 0}, {"controls"}},
        {"a mission target", true, {64, 80}, 1, 0, 0, true, {0, 0, 1, 0, 0, 200}, {"controls"}},
        {"left uncounted", true, {64, 72, 80}, 1, 0, 0, true, {}, {"controls"}},
        {"the filter refuses the kill", true, {44}, 1, 0, 2, true, {}, {}},
        {"no filter: a mech", false, {}, 1, 0, 3, true, {1, 0, 0, 700, 0, 0}, {"controls", "salvage mech"}},
        {"no game kind", false, {}, 0, 0, 3, true, {1, 0, 0, 700, 0, 0}, {"controls"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The log is shared by all rows, so what an earlier row left has to go before this kill is
        // credited.
        g_credit.events.clear();
        g_credit.kinds.clear();
        g_credit.null_kinds = c.null_kinds;
        g_credit.mode = c.mode;
        korv3::mech_part_callbacks().kill_counts = c.filter ? &answering_filter : nullptr;
        // Mode 0 stands for a missing engine_mode callback, not for a callback that answers 0;
        // such a kill is tallied without salvage.
        if (c.mode == 0) korv3::mech_hud_callbacks().engine_mode = nullptr;
        korv3::MechData killer_data, victim_data;
        killer_data.chassis = c.killer_chassis;
        victim_data.chassis = c.victim_chassis;
        korv3::VehicleRecord player, killer, victim;
        TellingControls controls;
        killer.data = &killer_data;
        killer.controls = &controls;
        // A nonzero start makes the clearing visible: a mech kill sets it to 0, and the other
        // sorts leave 3.
        killer.chosen_part = 3;
        victim.data = &victim_data;
        player.block.side = 2;
        // Mask 6 is 2 | 4 and holds the player's side 2, so the killer is on the player's side;
        // mask 1 does not hold it, and the mech is then not salvaged even in mode 1.
        killer.block.friends = c.player_side ? 6 : 1;
        korv3::mech_player_refs().vehicle = &player;
        // The set is given the address of a local, so the victim has to be removed again before
        // the row ends.
        korv3::mech_set_add(&victim);
        korv3::credit_kill(&killer, &victim);
        // In the first row the victim's chassis 2 has class 2, which gives one mech kill and a
        // score of 500.
        EXPECT_TRUE(same(killer.kill_tally, c.tally)) << c.what;
        EXPECT_EQ(g_credit.events, c.events) << c.what;
        EXPECT_EQ(killer.chosen_part, c.tally.mech_kills == 1 ? 0 : 3)
            << c.what << ": a mech kill clears the part";
        if (c.filter && c.events.empty()) {
            // A refused kill asks the filter for 44 and then for nothing more, so 44 comes before
            // the questions about the sort.
            EXPECT_EQ(g_credit.kinds, std::vector<std::int32_t>{44}) << c.what;
        }
        korv3::mech_set_remove(&victim);
        // Puts back the callback that the mode 0 row took out, so that the next row starts from
        // the same state.
        korv3::mech_hud_callbacks().engine_mode = [] { return g_credit.mode; };
        // The data objects are locals of this row, so the records let go of them before either is
        // destroyed.
        killer.data = victim.data = nullptr;
    }
}

// The player's own vehicle salvages in a campaign whatever its masks; a kill
// notice, when set, is told in place of the controls; the tallies add up over
// kills; null killer or victim does nothing.
TEST(KillCredit, ThePlayersKillsAddUpAndTheNoticeReplacesTheControls) {
    KillCreditTables tables;
    // Has to follow the tables object, whose constructor resets g_credit and the mode with it.
    g_credit.mode = 1;
    korv3::mech_part_callbacks().kill_notify = [](void*, void*) { g_credit.events.emplace_back("notice"); };
    korv3::MechData killer_data, victim_data;
    killer_data.chassis = 0;
    victim_data.chassis = 1;
    korv3::VehicleRecord killer, victim;
    TellingControls controls;
    killer.data = &killer_data;
    killer.controls = &controls;
    victim.data = &victim_data;
    // The killer is the player's vehicle itself, with side and friends left untouched, so salvage
    // here cannot come from the masks.
    korv3::mech_player_refs().vehicle = &killer;
    korv3::mech_set_add(&victim);
    korv3::credit_kill(nullptr, &victim);
    korv3::credit_kill(&killer, nullptr);
    // Checked before the real kills, so that an event from either null call cannot be mistaken for
    // one of theirs.
    EXPECT_TRUE(g_credit.events.empty());
    korv3::credit_kill(&killer, &victim);
    korv3::credit_kill(&killer, &victim);
    // The victim's class 1 scores 400, and crediting the same victim twice gives two kills and
    // 800: credit_kill does not remember whom it has counted.
    EXPECT_TRUE(same(killer.kill_tally, Tally{2, 0, 0, 800, 0, 0}));
    EXPECT_EQ(g_credit.events,
              (std::vector<std::string>{"notice", "salvage mech", "notice", "salvage mech"}));
    korv3::mech_set_remove(&victim);
    killer.data = victim.data = nullptr;
}

// Each counted kill is handed to the Instant Action score counters under the
// killer's side (the player's vehicle 76, a friend of it 80, any other 84),
// once, with the amount 1; an uncounted or refused kill is handed nothing.
std::vector<std::pair<std::int32_t, std::int32_t>> g_scored;

TEST(KillCredit, EachCountedKillIsScoredUnderTheKillersSide) {
    KillCreditTables tables;
    // KillCreditTables does not save this table, so the test keeps its own copy and writes it back
    // at the end.
    const korv3::MechAnimCallbacks anim = korv3::mech_anim_callbacks();
    korv3::mech_anim_callbacks().ia_add_score = [](std::int32_t key, std::int32_t amount) -> std::int32_t {
        g_scored.emplace_back(key, amount);
        return 1;
    };
    // Mode 2 is not the salvaging mode, which shows that scoring does not depend on a campaign.
    g_credit.mode = 2;
    struct Case {
        const char* what;
        bool killer_is_player;
        std::int32_t killer_side;
        std::vector<std::int32_t> null_kinds;
        std::vector<std::pair<std::int32_t, std::int32_t>> scored;
    };
    const std::vector<Case> cases = {
        {"the player's mech kills a mech", true, 1, {64, 72}, {{76, 1}}},
        {"a friend kills a mech", false, 4, {64, 72}, {{80, 1}}},
        {"an enemy kills a vehicle", false, 1, {72, 80}, {{84, 1}}},
        {"the player's mech kills a mission target", true, 1, {64, 80}, {{76, 1}}},
        {"left uncounted", true, 1, {64, 72, 80}, {}},
        {"the filter refuses the kill", true, 1, {44}, {}},
    };
    for (const Case& c : cases) {
        g_scored.clear();
        g_credit.null_kinds = c.null_kinds;
        // Every row goes through the filter, and its null_kinds decide whether the kill is
        // counted. The side plays no part in that; it only picks the key.
        korv3::mech_part_callbacks().kill_counts = &answering_filter;
        korv3::MechData killer_data, victim_data;
        victim_data.chassis = 1;
        korv3::VehicleRecord player, killer, victim;
        TellingControls controls;
        killer.data = &killer_data;
        killer.controls = &controls;
        killer.block.side = c.killer_side;
        victim.data = &victim_data;
        // The mask is 12, which holds side 4 but not side 1, so the killer of side 4 is scored
        // under 80 and the one of side 1 under 84.
        player.block.friends = 4 | 8;
        // When the killer is the player, the key is 76 although its side is 1, which would give 84
        // for any other vehicle: identity is decided ahead of the masks.
        korv3::mech_player_refs().vehicle = c.killer_is_player ? &killer : &player;
        korv3::mech_set_add(&victim);
        korv3::credit_kill(&killer, &victim);
        // Comparing the full list also catches a kill that is scored twice or under two keys.
        EXPECT_EQ(g_scored, c.scored) << c.what;
        korv3::mech_set_remove(&victim);
        killer.data = victim.data = nullptr;
    }
    korv3::mech_anim_callbacks() = anim;
}

// The mech part table's kill-credit entry credits a mech killer, passes over a
// live registered vehicle or a mission entity and reports any other killer;
// nothing for a null killer.
int g_live_killer, g_mission_killer;

TEST(KillCredit, TheEntryCreditsAMechKillerAndReportsAnyOther) {
    korv3::EngineLink& link = korv3::game_link();
    // link is a reference to the shared object, so a copy is needed to undo the change to its
    // hook.
    const korv3::EngineLink saved = link;
    link.unported = [](qgame::Unported*, const char* name, qgame::UnportedArgs) -> std::int64_t {
        g_reports.emplace_back(name);
        return 0;
    };
    const korv3::LiveEntityTest live = korv3::live_entity_test();
    const korv3::MissionEntityTest mission = korv3::mission_entity_test();
    // Each test predicate accepts a single address, so exactly one row takes each of the two
    // silent paths.
    korv3::live_entity_test() = [](const void* o) { return o == &g_live_killer; };
    korv3::mission_entity_test() = [](const void* o) { return o == &g_mission_killer; };
    korv3::VehicleRecord mech;
    // The same type as mech but never added to the mech set, so registration and not the type
    // decides that this killer is reported.
    korv3::VehicleRecord other;
    int victim = 0;
    korv3::mech_set_add(&mech);
    const struct {
        void* killer;
        std::vector<std::string> reports;
    } cases[] = {
        {nullptr, {}},
        {&mech, {}},
        {&g_live_killer, {}},
        {&g_mission_killer, {}},
        {&other, {"killer vt+0x80"}},
    };
    for (const auto& c : cases) {
        g_reports.clear();
        korv3::credit_kill_entry(c.killer, &victim);
        EXPECT_EQ(g_reports, c.reports);
    }
    // Checked after all rows: the count of 1 shows that the mech's own row credited it once and
    // that no other row added to it.
    EXPECT_EQ(mech.kill_tally.mech_kills, 1) << "the mech killer was credited";
    EXPECT_EQ(other.kill_tally.mech_kills, 0);
    korv3::mech_set_remove(&mech);
    korv3::live_entity_test() = live;
    korv3::mission_entity_test() = mission;
    g_reports.clear();
    // Assigns through the reference, which restores the shared link and drops the reporting hook.
    link = saved;
}

}  // namespace
