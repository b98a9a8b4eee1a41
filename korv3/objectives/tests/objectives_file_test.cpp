/*
 * Tests the path from an objectives text to judged conditions: a text is parsed into a tree,
 * served as objectives.qrd by the recording hooks, and turned by objectives_load into a record of
 * lists. The fixture keeps the tree alive and installs invented mech tables, so the names in the
 * texts resolve without real game data. Later tests cover what the load adds or changes by itself:
 * field bases joined to the fail list, and entity names repaired from a table of stems. That table
 * and the small_fixes switch are shared by the whole process, so the tests put them back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/node_writer.h"
#include "draxel/switches/switches.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "korv3/objectives/objectives.h"
#include "korv3/objectives/tests/reader_tree.h"
#include "korv3/objectives/tests/recording_objective_hooks.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"

namespace korv3 {
namespace {

using testing::reader_tree;
using testing::RecordingObjectiveHooks;
using testing::Tree;

class ObjectivesFile : public ::testing::Test {
protected:
    // The loader looks mech, weapon and equipment names up in tables set through one shared
    // pointer. It is set for each test and reset to null afterwards, so no test inherits it.
    void SetUp() override { set_stock_tables(&kv3test::invented_stock_tables()); }
    void TearDown() override { set_stock_tables(nullptr); }

    // Loads `text` as objectives.qrd's block m1.
    bool load(const std::string& text, Objectives& record, const char* world = "c1",
              const char* block = "m1") {
        // Assigning tree_ destroys the tree of an earlier load. The hooks hold only a raw pointer,
        // so the entry is set again below before the loader asks for it, and the member keeps the
        // tree alive after this call returns.
        tree_ = reader_tree(text);
        EXPECT_NE(tree_, nullptr);
        hooks.files["objectives.qrd"] = tree_.get();
        return objectives_load("objectives.qrd", block, record, hooks, world);
    }

    // One hooks object serves all loads of a test, so its log and frees add up across them.
    RecordingObjectiveHooks hooks;

private:
    Tree tree_;
};

// One condition of every kind, judged frame by frame.
constexpr const char* kEveryKind = R"(
(m1 (desc "MSG_M1"
 primary (desc "P" sound "cue_p"
   destroy_entity (desc "D1" salvage (mechs ("anvil" "nosuchmech")) "tank")
   node_change (node ("gate") state "active" sound "snd_gate")
   reach_area (radius 5 point (10 0 0))
   valve_change (valve "door" value 3 set_valve ("reward" 7))
   reach_velocity (test "GT" velocity 20)
   aim_at_object (node ("tower" "top"))
   target_object (entity "tank2")
   time_limit ("x" 90)
   view_object (entity "tank2")
   face_object (entity "tank3")
   heat_warning ()
   User_Command (cmd ("fire"))
   joystick_press (button (2))
   key_press (key ("KEY_CTRL" "KEY_SHIFT"))
   mouse_press (button ("Left"))
   weapon_fire (weapon ("gun3"))
   weapon_select (weapon ("gun4"))
   weapon_group_select (group (2))
   obj_list (list (key_press (key ("a")) key_press (key ("b"))) simultaneous 1))
 fail (time_limit (1000))))
)";

TEST_F(ObjectivesFile, EveryKindJudgesIntoTheExpectedMetSequence) {
    // The loader resolves names to handles while loading, so these maps have to be filled before
    // load() is called. States such as alive or key_states are read when a condition is tested and
    // can change later.
    hooks.sounds = {{"cue_p", 11}, {"snd_gate", 12}};
    hooks.entities = {{"tank", 5}, {"tank2", 6}, {"tank3", 7}};
    hooks.alive[5] = true;
    hooks.nodes["gate"] = 20;
    hooks.nodes["tower"] = 40;
    hooks.child_nodes[{40, "top"}] = 41;
    hooks.commands["fire"] = 1;
    // The command "fire" resolves to command 1, whose key code is 65; the step for condition 11
    // therefore presses key 65.
    hooks.command_key_code = 65;
    hooks.keys = {{"a", 30}, {"b", 31}};
    Objectives record;
    ASSERT_TRUE(load(kEveryKind, record));
    ASSERT_NE(record.primary, nullptr);
    ASSERT_EQ(record.primary->children.size(), 19u);
    // The text lists its conditions in the order of their kind numbers, so child i has kind i + 1.
    // The nineteenth child is the obj_list, which becomes a group.
    for (std::size_t i = 0; i < 18; ++i) EXPECT_EQ(record.primary->children[i]->kind, i + 1) << i;
    EXPECT_EQ(record.primary->children[18]->kind, kObjGroup);
    ASSERT_NE(record.fail, nullptr);
    // One met condition is enough to fail, unlike the primary list, which needs all of its own.
    EXPECT_EQ(record.fail->goal_count, 1);
    EXPECT_EQ(record.fail->children.size(), 1u);  // campaign, but no living field base
    EXPECT_EQ(record.desc, "MSG_M1");
    EXPECT_EQ(hooks.frees, (std::vector<std::string>{"root"}));

    // Each step makes one condition true, in an order unlike the file's.
    const std::vector<std::pair<std::size_t, std::function<void()>>> steps = {
        {13, [&] { hooks.key_states[512 | 1024] = 1; }},
        {1, [&] { hooks.active_nodes[20] = true; }},
        {0, [&] { hooks.alive[5] = false; }},
        {3, [&] { hooks.valve_values[hooks.valves["door"]] = 3; }},
        {2,
         [&] {
             // The area's centre is (10, 0, 0) with radius 5, and 4.9 is just inside. This also
             // moves the player for good, and the steps for conditions 8 and 9 place their targets
             // relative to this position.
             hooks.positions[100] = {10, 0, 4.9f};
         }},
        {4, [&] { hooks.speed = 20.5f; }},
        {5,
         [&] {
             hooks.aim = 42;
             // 41 is the node "top" under "tower", so aiming at 42 counts through its parent.
             hooks.parents[42] = 41;
         }},
        {6, [&] { hooks.target = 6; }},
        {7, [&] { hooks.time = 90.5f; }},
        {8,
         [&] {
             // 50 units toward -z from the player, which is straight ahead at the default heading
             // of 0.
             hooks.positions[6] = {10 + 0.0f, 0, 4.9f - 50};
         }},  // straight ahead of the camera
        {9,
         [&] {
             // 50 units along +x from the player, matching the facing set on the next line.
             hooks.positions[7] = {60, 0, 4.9f};
             hooks.facings[100] = {1, 0, 0};
         }},
        {10, [&] { hooks.heat[100] = true; }},
        {11, [&] { hooks.key_states[65] = 1; }},
        {12, [&] { hooks.joystick_states[2] = 1; }},
        {14, [&] { hooks.mouse_states[1] = 1; }},
        {15, [&] { hooks.fired = 3; }},
        {16, [&] { hooks.weapon = 4; }},
        {17, [&] { hooks.group = 1; }},
        {18, [&] { hooks.key_states[30] = hooks.key_states[31] = 1; }},
    };
    std::vector<std::size_t> met_order;
    std::vector<bool> seen(19, false);
    for (const auto& [index, change] : steps) {
        change();
        // One update follows each change, so the order in which conditions become met can be
        // compared with the order of the steps. A condition that became met too early or too late
        // would appear at the wrong place in met_order.
        record.primary->update(hooks, true);
        for (std::size_t i = 0; i < 19; ++i) {
            if (record.primary->children[i]->met && !seen[i]) {
                seen[i] = true;
                met_order.push_back(i);
            }
        }
    }
    std::vector<std::size_t> expected;
    for (const auto& s : steps) expected.push_back(s.first);
    EXPECT_EQ(met_order, expected);
    EXPECT_TRUE(record.primary->met);
    EXPECT_EQ(record.primary->best, 19);

    // Cues: the node change's own sound, one pending-sound cue per better
    // count, and the section's sound when the list is met.
    std::vector<std::string> cues;
    for (const auto& line : hooks.log) {
        if (line.rfind("cue ", 0) == 0) cues.push_back(line);
    }
    // One cue from the node change, one for each of the 19 times the met count grew, and one from
    // the section: 21 in all. The inner obj_list adds none, because the update asks no cue of it
    // here.
    ASSERT_EQ(cues.size(), 1u + 19u + 1u);
    EXPECT_EQ(std::count(cues.begin(), cues.end(), "cue 12 1.0"), 1);
    EXPECT_EQ(std::count(cues.begin(), cues.end(), "cue 0 0.0"), 19);
    EXPECT_EQ(cues.back(), "cue 11 1.0");
    // The destroy's salvage holds the one known mech; the valve got its value.
    EXPECT_EQ(hooks.salvage.count(), 1);
    // "anvil" is base 0 of the invented tables; "nosuchmech" is unknown and skipped without
    // spoiling the rest of the list.
    EXPECT_NE(hooks.salvage.find_base(0), nullptr);
    EXPECT_EQ(hooks.valve_values[hooks.valves["reward"]], 7);
}

// The fixtures go to the objectives loader's fuzz target as its seeds: one
// condition of every kind, and training sets with numbered blocks.
TEST_F(ObjectivesFile, FixturesAreTheFuzzTargetsSeeds) {
    Objectives record;
    // The load confirms that the text still parses and contains block m1 before it is written out
    // as a seed.
    ASSERT_TRUE(load(kEveryKind, record));
    kv3test::save_seed("fuzz_objectives_load", "every-kind", kEveryKind);
    kv3test::save_seed("fuzz_objectives_load", "training-sets",
                       "(t1_set ((desc (\"A\") primary (time_limit (1))) (desc (\"B\")) "
                       "(primary (key_press (key (\"a\"))))) t11 (primary (time_limit (3))) "
                       "t12 (fail (time_limit (4))))");
}

TEST_F(ObjectivesFile, MissingFileOrBlockLeavesTheRecordAndFreesTheTree) {
    Objectives record;
    // With no such file there is no tree, so nothing is freed. In the next load the file exists
    // but lacks block m1; the call fails as well, and this time the tree has to be freed.
    EXPECT_FALSE(objectives_load("none.qrd", "m1", record, hooks, "c1"));
    EXPECT_TRUE(hooks.frees.empty());
    EXPECT_FALSE(load("(m2 (primary (time_limit (1))))", record));
    EXPECT_EQ(hooks.frees.size(), 1u);
    EXPECT_EQ(record.primary, nullptr);
}

// The section edge cases: the text of block m1 and what the primary list holds.
TEST_F(ObjectivesFile, SectionAndConditionEdgeCases) {
    // check is null where the number of children says enough. For -1 the loader is expected to
    // drop the whole list, since no condition of it survived.
    struct Case {
        const char* text;
        std::int32_t children;  // -1: no primary list
        std::function<void(const ObjectiveGroup&)> check;
    };
    hooks.entities = {{"t1", 5}, {"t2", 6}, {"t3", 7}};
    hooks.navs["np"] = 77;
    hooks.nodes["gate"] = 20;
    const Case cases[] = {
        {"(m1 (primary (desc \"x\" sound \"y\")))", -1, nullptr},
        {"(m1 (primary (destroy_entity (desc \"d\" \"t1\" \"t2\" \"t3\"))))", 1,
         [](const ObjectiveGroup& g) {
             // Several entity names in one destroy_entity become one nested group with a destroy
             // objective for each name, so the primary list still has a single child. Leading desc
             // and sound pairs are not taken for names.
             ASSERT_EQ(g.children[0]->kind, kObjGroup);
             EXPECT_EQ(static_cast<const ObjectiveGroup&>(*g.children[0]).children.size(), 3u);
         }},
        {"(m1 (primary (destroy_entity (desc \"d\" sound \"s\" \"t1\" \"t2\" \"t3\"))))", 1,
         [](const ObjectiveGroup& g) {
             EXPECT_EQ(static_cast<const ObjectiveGroup&>(*g.children[0]).children.size(), 3u);
         }},
        {"(m1 (primary (obj_list (list (\"nokind\" \"x\" \"what\" \"y\")))))", -1, nullptr},
        {"(m1 (primary (reach_area (radius 3))))", -1, nullptr},
        {"(m1 (primary (reach_area (nav \"np\"))))", 1,
         [](const ObjectiveGroup& g) { EXPECT_EQ(g.children[0]->nav, 77u); }},
        {"(m1 (primary (weapon_select (weapon (\"pcannon\")))))", -1, nullptr},
        {"(m1 (primary (weapon_select (weapon (\"gun36\")))))", 1, nullptr},
        {"(m1 (primary (key_press (key (\"KEY_CTRL\" \"KEY_SHIFT\")))))", 1,
         [](const ObjectiveGroup& g) {
             // The two modifiers combine into one code, 512 | 1024 = 1536, instead of making two
             // conditions.
             EXPECT_EQ(static_cast<const InputObjective&>(*g.children[0]).input, 1536);
         }},
        {"(m1 (primary (key_press (key (\"KEY_F13\")))))", -1, nullptr},
        {"(m1 (primary (time_limit (\"x\" 90))))", 1,
         [](const ObjectiveGroup& g) {
             // The leading string is passed over, and the number after it is the limit.
             EXPECT_FLOAT_EQ(static_cast<const TimeLimitObjective&>(*g.children[0]).limit, 90);
         }},
        {"(m1 (primary (Time_Limit (90))))", -1, nullptr},  // kind words are exact case
        {"(m1 (primary (mouse_press (button (\"MIDDLE\")))))", 1,
         [](const ObjectiveGroup& g) {
             // Button words are matched without regard to case, unlike the kind words; an unknown
             // word such as "side" drops the condition.
             EXPECT_EQ(static_cast<const InputObjective&>(*g.children[0]).input, 3);
         }},
        {"(m1 (primary (mouse_press (button (\"side\")))))", -1, nullptr},
        {"(m1 (primary (weapon_group_select (group (6)))))", -1, nullptr},
        {"(m1 (primary (weapon_group_select (group (5)))))", 1,
         [](const ObjectiveGroup& g) {
             // The file counts groups from 1 and the objective from 0, so 5 is stored as 4. Group
             // 6 is refused above.
             EXPECT_EQ(static_cast<const WeaponObjective&>(*g.children[0]).value, 4);
         }},
        {"(m1 (primary (reach_velocity (test \"gt\" velocity 3))))", 1,
         [](const ObjectiveGroup& g) {
             // The comparison word is case sensitive: "gt" is not recognised and falls back to 1.
             EXPECT_EQ(static_cast<const ReachVelocityObjective&>(*g.children[0]).comparison, 1);
         }},
        {"(m1 (primary (node_change (node (\"gate\") state \"Active\"))))", 1,
         [](const ObjectiveGroup& g) {
             // Only the exact word "active" asks for an active node. "Active" does not match, so
             // the objective waits for the node to be inactive.
             EXPECT_FALSE(static_cast<const NodeChangeObjective&>(*g.children[0]).wanted_active);
         }},
        // An obj_list without its own desc shows its first condition's.
        {"(m1 (primary (obj_list (list (time_limit (desc \"inner\" 5) time_limit (6)) goal_count 1))))", 1,
         [](const ObjectiveGroup& g) {
             const auto& inner = static_cast<const ObjectiveGroup&>(*g.children[0]);
             EXPECT_EQ(inner.desc, "inner");
             EXPECT_EQ(inner.goal_count, 1);
         }},
        {"(m1 (primary (visible \"maybe\" silent \"on\" time_limit (1))))", 1,
         [](const ObjectiveGroup& g) {
             EXPECT_FALSE(g.visible);  // present, but no boolean
             EXPECT_TRUE(g.silent);
         }},
    };
    for (const auto& c : cases) {
        Objectives record;
        // The return value is not checked, because some of these texts leave the record without
        // any list; the cases judge the primary list itself.
        load(c.text, record);
        if (c.children < 0) {
            EXPECT_EQ(record.primary, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(record.primary, nullptr) << c.text;
        EXPECT_EQ(record.primary->children.size(), static_cast<std::size_t>(c.children)) << c.text;
        if (c.check) c.check(*record.primary);
    }
}

TEST_F(ObjectivesFile, MissingNodesAreReportedWithTheirLines) {
    hooks.nodes["gate"] = 20;
    Objectives record;
    load(
        "(m1 (primary (node_change (node (\"nogate\")) node_change (node (\"gate\" \"knob\")) time_limit "
        "(1))))",
        record);
    ASSERT_NE(record.primary, nullptr);
    // Both node changes are dropped, one for its missing root and one for its missing subnode, and
    // loading goes on to the time limit after them.
    EXPECT_EQ(record.primary->children.size(), 1u);
    EXPECT_EQ(hooks.log,
              (std::vector<std::string>{"report 0x200 393 Failed to find node (nogate)",
                                        "report 0x200 402 Failed to find subnode (knob) of root (gate)"}));
}

TEST_F(ObjectivesFile, SalvageListsAndConditionalSalvage) {
    hooks.nodes["gate"] = 20;
    Objectives record;
    load(R"((m1 (primary (time_limit (0 salvage (mechs ("badger") equipment (("eq2" "clan") ("eq3") (5 "x"))
          weapons (("gun1" "sphere") ("nogun" "clan")) ammo (("gun1" 20) ("gun2" 0) ("gun3" "a")) engines ((200) (300 1)))
          cond_salvage (node_state (node ("gate") state "active" salvage (mechs ("cobra")))
                        node_state (node ("gate") salvage (mechs ("dagger")))
                        node_state (node ("gate") salvage (mechs ("nope")))))))))",
         record);
    ASSERT_NE(record.primary, nullptr);
    const Objective& o = *record.primary->children[0];
    ASSERT_NE(o.salvage, nullptr);
    // badger, eq2, gun1 weapon, gun1 ammo, two engines.
    EXPECT_EQ(o.salvage->count(), 6);
    EXPECT_EQ(o.cond_salvage.size(), 2u);  // the entry whose store is empty is dropped
    hooks.active_nodes[20] = true;
    // The limit is 0, so time 1 meets the objective and hands out its salvage. The conditional
    // entries are judged at that moment, not at load.
    hooks.time = 1;
    EXPECT_TRUE(record.primary->children[0]->test(hooks));
    EXPECT_NE(hooks.salvage.find_base(2), nullptr);  // cobra: wanted active, and it is
    EXPECT_EQ(hooks.salvage.find_base(3), nullptr);  // dagger: wanted inactive
}

TEST_F(ObjectivesFile, FieldBasesThatLiveAtLoadJoinTheFailList) {
    hooks.entities = {{"mobilehq_01", 50}, {"mobilehq_02", 51}, {"mobilehq_03", 52}};
    // The bases are looked up and their state read during the load, so 51, which is dead by then,
    // is left out and the group gets two children.
    hooks.alive = {{50, true}, {51, false}, {52, true}};
    const char* text = "(m1 (primary (time_limit (1))))";
    {
        Objectives record;
        load(text, record);
        ASSERT_NE(record.fail, nullptr);
        // The added group is one child of the fail list. Goal 1 on the list means that this group
        // alone can fail the mission, while goal 0 inside the group asks for all of its bases.
        EXPECT_EQ(record.fail->goal_count, 1);
        ASSERT_EQ(record.fail->children.size(), 1u);
        const auto& g = static_cast<const ObjectiveGroup&>(*record.fail->children[0]);
        EXPECT_EQ(g.desc, "MSG_OBJ_0xA23");
        ASSERT_EQ(g.children.size(), 2u);
        EXPECT_EQ(g.children[1]->desc, "MSG_OBJ_MFB_DESTROYED");
        EXPECT_EQ(g.goal_count, 0);  // every base must fall
    }
    // The same living bases add nothing under kind 2, and as the text has no fail section, the
    // list stays null.
    hooks.kind = 2;
    Objectives record;
    load(text, record);
    EXPECT_EQ(record.fail, nullptr);
}

TEST_F(ObjectivesFile, StockRepairNeedsTheSwitchTheBlockAndTheTable) {
    hooks.entities = {{"unitabc_01", 1}, {"unitabc_02", 2}, {"unitabc_03", 3}, {"unitabc_04", 4}};
    hooks.alive = {{1, true}, {2, true}, {3, true}, {4, true}};
    const char* text =
        R"((m3 (secondary (destroy_entity ("unitabc_01") obj_list (list (destroy_entity ("unitabc_02") time_limit (9)))))))";
    // The switch is shared by the process, so its value is kept here and put back after the loop.
    const std::uint8_t saved = switches().small_fixes;
    struct Case {
        bool fixes;
        const char* world;
        std::vector<std::string> stems;
        std::uint32_t first, second;
    };
    // Only the first case has everything: switch on, world c2 and the stem in the table. There 01
    // becomes entity 3 and 02 becomes entity 4. Each of the others lacks one condition and keeps
    // entities 1 and 2.
    const Case cases[] = {
        {true, "c2", {"unitabc_"}, 3, 4}, {false, "c2", {"unitabc_"}, 1, 2}, {true, "c1", {"unitabc_"}, 1, 2},
        {true, "c2", {}, 1, 2},           {true, "c2", {"unitabd_"}, 1, 2},
    };
    for (const auto& c : cases) {
        switches().small_fixes = c.fixes ? 1 : 0;
        set_objective_fix_stems(c.stems);
        Objectives record;
        load(text, record, c.world, "m3");
        ASSERT_NE(record.secondary, nullptr);
        const auto& first = static_cast<const DestroyObjective&>(*record.secondary->children[0]);
        // The second name sits inside an obj_list, which shows that the repair also reaches nested
        // lists.
        const auto& list = static_cast<const ObjectiveGroup&>(*record.secondary->children[1]);
        const auto& second = static_cast<const DestroyObjective&>(*list.children[0]);
        EXPECT_EQ(first.entity, c.first) << c.world << c.fixes;
        EXPECT_EQ(second.entity, c.second) << c.world << c.fixes;
    }
    switches().small_fixes = saved;
    // An empty table turns the repair off again for the tests that follow.
    set_objective_fix_stems({});
}

}  // namespace
// The repair stems come from the player's own c2/m3 file: a stem whose
// "01" and "02" the secondary list both name, wherever they stand in it.
TEST_F(ObjectivesFile, RepairStemsAreTheSecondaryListsPairsOfOneAndTwo) {
    const struct {
        const char* name;
        const char* text;
        std::vector<std::string> stems;
    } cases[] = {
        {"pair",
         R"((m3 (secondary (destroy_entity ("unitabc_01") obj_list (list (destroy_entity ("unitabc_02")))))))",
         {"unitabc_"}},
        {"two pairs",
         R"((m3 (secondary (destroy_entity ("unitabd_02") destroy_entity ("unitabd_01") destroy_entity ("unitabc_01") destroy_entity ("unitabc_02")))))",
         {"unitabc_", "unitabd_"}},
        {"one alone",
         R"((m3 (secondary (destroy_entity ("unitabc_01") destroy_entity ("unitabd_02")))))",
         {}},
        {"no underscore",
         R"((m3 (secondary (destroy_entity ("unitabcd01") destroy_entity ("unitabcd02")))))",
         {}},
        {"primary", R"((m3 (primary (destroy_entity ("unitabc_01") destroy_entity ("unitabc_02")))))", {}},
        {"other block",
         R"((m2 (secondary (destroy_entity ("unitabc_01") destroy_entity ("unitabc_02")))))",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const korv3::testing::Tree tree = korv3::testing::reader_tree(c.text);
        ASSERT_NE(tree, nullptr);
        // The result is in sorted order, not file order: "two pairs" names unitabd_ first but
        // expects unitabc_ first. In "one alone" the 01 and the 02 have different stems, so they
        // form no pair.
        EXPECT_EQ(objective_fix_stems_from(tree.get()), c.stems);
    }
    EXPECT_TRUE(objective_fix_stems_from(nullptr).empty());
}

// At the start the table is filled from the install's own c2 objectives:
// the mission's archive is read before the world's; an install without them
// leaves the table empty; the reader's archive mode is off again after.
TEST_F(ObjectivesFile, TheStartTakesTheRepairStemsFromTheInstall) {
    // Turns text into the binary form stored in an archive. The string is built from the byte
    // range, so zero bytes inside it are kept.
    const auto entry = [](const char* text) {
        const korv3::testing::Tree tree = korv3::testing::reader_tree(text);
        std::vector<std::uint8_t> bytes;
        qrdr::write_node(bytes, *tree);
        return std::string(bytes.begin(), bytes.end());
    };
    kv3test::TempDir dir;
    const std::string mission =
        entry(R"((m3 (secondary (destroy_entity ("unitabc_01") destroy_entity ("unitabc_02")))))");
    // The world's archive names another stem than the mission's, so the stem that comes back tells
    // which archive was read.
    const std::string world =
        entry(R"((m3 (secondary (destroy_entity ("unitxyz_01") destroy_entity ("unitxyz_02")))))");
    kv3test::write_file(dir.path() / "game/qbd/c2/readerm3.qbd",
                        kv3test::build_qbd({{"objectives.qrd", mission}}));
    kv3test::write_file(dir.path() / "game/qbd/c2/reader.qbd",
                        kv3test::build_qbd({{"objectives.qrd", world}}));
    // This install has no mission archive, which forces the fallback to the world's.
    kv3test::write_file(dir.path() / "other/qbd/c2/reader.qbd",
                        kv3test::build_qbd({{"objectives.qrd", world}}));

    set_objective_fix_stems({});
    // The start reads them with the game's folders confined: the install's own
    // archives, named by their full paths, are read all the same.
    korv3::set_confined(true);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The result is the number of stems found. Output is captured around this call to check that
    // it prints one line on stdout and nothing on stderr.
    EXPECT_EQ(install_objective_fix_stems((dir.path() / "game").string()), 1u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "kv3: objective: the repair names of c2/m3 from the install: unitabc_\n");
    korv3::set_confined(false);
    EXPECT_EQ(qrdr::reader_state().archive_mode, 0);
    EXPECT_EQ(install_objective_fix_stems((dir.path() / "other").string()), 1u);
    // An install without archives gives 0 and does not touch the table: the load below still
    // relies on unitxyz_, put there by the call before this one.
    EXPECT_EQ(install_objective_fix_stems((dir.path() / "none").string()), 0u);

    // The table filled so is the one the load's repair uses.
    hooks.entities = {{"unitxyz_01", 1}, {"unitxyz_02", 2}, {"unitxyz_03", 3}, {"unitxyz_04", 4}};
    hooks.alive = {{1, true}, {2, true}, {3, true}, {4, true}};
    const std::uint8_t saved = switches().small_fixes;
    // The repair needs the switch as well as the table, so it is turned on just for this load.
    switches().small_fixes = 1;
    Objectives record;
    load(R"((m3 (secondary (destroy_entity ("unitxyz_01")))))", record, "c2", "m3");
    switches().small_fixes = saved;
    set_objective_fix_stems({});
    ASSERT_NE(record.secondary, nullptr);
    // unitxyz_01 on its own would be entity 1; 3 is unitxyz_03, so the stem taken from the archive
    // did reach the repair.
    EXPECT_EQ(static_cast<const DestroyObjective&>(*record.secondary->children[0]).entity, 3u);
}

}  // namespace korv3
