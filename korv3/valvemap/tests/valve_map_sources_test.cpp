// Each source of the valve map over synthetic mission files, the collector's
// order, and the run's valve-map step writing the file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qreader/entries.h"
#include "draxel/qreader/node.h"
#include "korv3/ai/valve.h"
#include "korv3/valvemap/tests/valve_map_fixture.h"
#include "platform/os/regular_file.h"

namespace {

using namespace kv3test::valve_map;
using Lines = std::vector<std::string>;

class ValveMapSources : public ValveMapFixture {};

// ---- Valve records.

TEST_F(ValveMapSources, ValveRecordsComputedValvesAndUpdates) {
    // The file is a flat list of name and record pairs: a, b, 5, g and a again. Four of the five
    // names are text, which gives the count of 4 below, yet g is still called record 4, since the
    // pair named 5 takes up number 3.
    put("valves", ai_file({text("a"), list({text("value"), list({whole(3)})}), text("b"),
                           list({text("all_zero"), list({whole(1)}), text("namelist"),
                                 list({text("a"), whole(7), text("c")})}),
                           whole(5), list({text("value"), list({whole(1)})}), text("g"),
                           list({text("delayupdate"), list({text("h"), decimal(2.5f)}), text("update"),
                                 list({text("k")})}),
                           text("a"), list({text("sound"), list({text("beep"), whole(1)})})}));
    Builder b;
    korv3::valve_map_valves(b);
    // The pair whose name is a number is passed over but keeps its place.
    EXPECT_EQ(b.valve_records, 4);
    // The namelist holds a, 7 and c; the number among the names is dropped and both text names
    // stay members.
    EXPECT_EQ(
        at(b, "b").set_by,
        Lines{"valves.qrd record 2 (`b`): its value is computed, all members zero of [a](#v-a), [c](#v-c) (a "
              "set is ignored; a member's change fires its reactions)"});
    // A computed valve is written on both sides: the members are listed in its own set_by line,
    // and each member gets a read_by line that points back.
    EXPECT_EQ(at(b, "a").read_by, Lines{"valves.qrd: [b](#v-b)'s condition (all members zero)"});
    EXPECT_EQ(at(b, "c").read_by, Lines{"valves.qrd: [b](#v-b)'s condition (all members zero)"});
    // c has no record of its own. Being named as a member is enough to make its entry, but
    // has_value stays false, so its shown start is 0.
    EXPECT_FALSE(at(b, "c").has_value);
    // The record lists delayupdate before update, while the map writes update first: the lines
    // follow a fixed order of reactions, not the order in the file.
    EXPECT_EQ(at(b, "g").does, (Lines{"any change: fires [k](#v-k)'s reactions (update), whatever its value",
                                      "any change: sets [h](#v-h) to g's value 2.5 s later (delayupdate)"}));
    // A reaction that reaches another valve is also written at that valve, here as a set_by line
    // of h, which has no record either.
    EXPECT_EQ(at(b, "h").set_by,
              Lines{"valves.qrd record 4 (`g`): 2.5 s after [g](#v-g) changes, to g's value "
                    "(delayupdate)"});
    EXPECT_EQ(at(b, "k").set_by,
              Lines{"valves.qrd record 4 (`g`): fired by [g](#v-g)'s update on any change (its "
                    "reactions run; its value is not changed)"});
    // A later record without a value keeps the earlier one's.
    EXPECT_TRUE(at(b, "a").has_value);
    // The second record of a carries only a sound. It adds to the first one, so the start stays 3
    // and the sound line is joined to the same entry.
    EXPECT_EQ(at(b, "a").start, 3);
    EXPECT_EQ(at(b, "a").does, Lines{"to 1: plays sound `beep`"});
}

TEST_F(ValveMapSources, ValveRecordReactionsInTableOrder) {
    // The reactions stand here in the reverse of the order the map writes them in, so output that
    // merely followed the file would fail. Fifteen go in and fourteen lines come out: with both
    // sound and sound_once in one record, only the sound_once line is written.
    put("valves", ai_file({text("r"), list({text("missioncomplete"),
                                            list({whole(2)}),
                                            text("missionabort"),
                                            list({whole(3)}),
                                            text("missionreset"),
                                            list({whole(4)}),
                                            text("teleport"),
                                            list({text("t1"), list({decimal(1.5f), decimal(0), decimal(-2)}),
                                                  decimal(90), whole(1)}),
                                            text("attack_strategy"),
                                            list({text("t2"), whole(-2), whole(1)}),
                                            text("setteam"),
                                            list({text("t3"), whole(-1), whole(0)}),
                                            text("destroy"),
                                            list({text("t4"), whole(1)}),
                                            text("shutdown"),
                                            list({text("t5"), whole(1), whole(1)}),
                                            text("canleave"),
                                            list({text("t6"), whole(0), whole(1)}),
                                            text("scan_time"),
                                            list({text("t7"), whole(1), whole(1)}),
                                            text("scan_hit"),
                                            list({text("t8"), whole(1), whole(1)}),
                                            text("scan_aim"),
                                            list({text("t9"), whole(1), whole(-5)}),
                                            text("animation_once"),
                                            list({text("door"), whole(1)}),
                                            text("sound"),
                                            list({text("plain"), whole(1)}),
                                            text("sound_once"),
                                            list({text("once"), whole(1)})})}));
    Builder b;
    korv3::valve_map_valves(b);
    // The last number of each reaction's list is the valve value that starts it, and it is shown
    // signed, as in scan_aim's -5. The team and strategy numbers are shown unsigned instead: -1
    // becomes 4294967295 and -2 becomes 4294967294. For canleave the list 0, 1 means off, when the
    // valve goes to 1.
    EXPECT_EQ(at(b, "r").does, (Lines{
                                   "to 1: plays sound `once` (once)",
                                   "to 1: runs animation `door` (once)",
                                   "to -5: scan_aim on for `t9`",
                                   "to 1: scan_hit on for `t8`",
                                   "to 1: scan_time on for `t7`",
                                   "to 1: canleave off for `t6`",
                                   "to 1: powers down `t5`",
                                   "to 1: destroys `t4`",
                                   "to 0: puts `t3` on team 4294967295",
                                   "to 1: attack strategy 4294967294 for `t2`",
                                   "to 1: teleports `t1` to (1.5 0 -2), yaw 90",
                                   "to 4: missionreset (never made: the game only reports it)",
                                   "to 3: the mission is lost (missionabort)",
                                   "to 2: missioncomplete (does nothing in the game)",
                               }));
}

// ---- Vehicle conditions.

TEST_F(ValveMapSources, VehicleTriggersInWords) {
    // The region's net has to exist for a region check to be put in words. reg_none, named by the
    // last trigger below, gets no net, and that trigger is expected to read as having no check at
    // all.
    put("reg_yard", region_net("reg_yard"));
    Trigger all;
    // Every check is on at once, to fix the order of the words and the number forms. The health
    // limit is printed with %g as 1e+06, and the clear range of -30 is expected as 30 m, since
    // distance_text works from a squared distance, where the sign is lost. Inside and outside
    // together read as anywhere.
    all.set_to = 1, all.ammo = 1, all.ammo_limit = 0.25f, all.hit = 1, all.health = 1,
    all.health_limit = 1e6f;
    all.heat = 1, all.heat_limit = 80, all.inside = 1, all.region = "reg_yard", all.clear = 1,
    all.clear_range = -30;
    all.nearest = 1, all.nearest_range = 150, all.valve = "v", all.outside = 1;
    Trigger none;
    none.valve = "v";
    // A trigger without a valve has nothing to be listed under. It still counts as a vlist entry
    // and keeps its number, so tank's lines go from #1 to #3.
    Trigger no_valve;
    Trigger inside;
    inside.inside = 1, inside.region = "reg_yard", inside.valve = "w";
    Trigger sixteen;
    // With seventeen off, the outside flag does not count although it is 1: the region is named,
    // but the expected text says that neither side is asked for.
    sixteen.region = "reg_yard", sixteen.valve = "w", sixteen.outside = 1, sixteen.seventeen = false;
    Trigger outside;
    // The health check is on with no limit given, which is expected as health <= 0.
    outside.region = "reg_yard", outside.valve = "w", outside.outside = 1, outside.health = 1;
    Trigger nowhere;
    nowhere.region = "reg_none", nowhere.valve = "w";
    // The first argument of vehicle decides the side: the records with 1 are on the player's side,
    // tank with 2 is not. The last record is a list too short to hold a vlist and must be passed
    // over without adding entries.
    put("aiv", ai_file({text("tank"), vehicle(2, {all, no_valve, none}), text("scout"),
                        vehicle(1, {inside, sixteen, none}), text("player"), vehicle(1, {outside, none}),
                        text("friend"), vehicle(1, {nowhere}), text("short"), list({whole(1)})}));
    Builder b;
    korv3::valve_map_conditions(b);
    // Three entries for tank, three for scout, two for player and one for friend; the one without
    // a valve is among them.
    EXPECT_EQ(b.vlist_entries, 9);
    // This ending belongs to entries that name a known region in a record on the player's side.
    // Scout's #1 and #2 have it and its #3, with no region, does not; tank's #1 has a region but
    // is on the other side. The player's own record gets its own note instead.
    const std::string side =
        "; this record is on the player's side: when its pilot dies its region checks pass to the player "
        "(ai.md "
        "17.6)";
    // The checks are written in a fixed order, from hit to region, whatever the order they were
    // switched on in. An entry with no check on is still listed, as one that can never set its
    // valve.
    EXPECT_EQ(
        at(b, "v").set_by,
        (Lines{
            "aiv.qrd `tank` vlist #1: to 1 when hit within the last second (item 4), or heat >= 80 (items 7, "
            "8), or health <= 1e+06 (items 5, 6), or ammo <= 0.25 (items 2, 3), or nearest enemy closer than "
            "150 m (items 13, 14), or nearest enemy closer than 30 m with a clear line (items 11, 12), or "
            "anywhere (region `reg_yard`, items 9 and 17)",
            "aiv.qrd `tank` vlist #3: to 0 when nothing (no check on: never)",
            "aiv.qrd `scout` vlist #3: to 0 when nothing (no check on: never)",
            "aiv.qrd `player` vlist #2: to 0 when nothing (no check on: never) (the player's own list)"}));
    EXPECT_EQ(
        at(b, "w").set_by,
        (Lines{
            "aiv.qrd `scout` vlist #1: to 0 when inside `reg_yard` (items 9, 10)" + side,
            "aiv.qrd `scout` vlist #2: to 0 when region `reg_yard` named, but neither inside nor outside "
            "asked: never" +
                side,
            "aiv.qrd `player` vlist #1: to 0 when health <= 0 (items 5, 6), or outside `reg_yard` (items 17, "
            "10) (the player's own list)",
            "aiv.qrd `friend` vlist #1: to 0 when nothing (no check on: never)"}));
}

// ---- Targets.

TEST_F(ValveMapSources, TargetHealthTriggers) {
    // health_below is a flat run of threes: valve, value to set, health limit. The twelve items
    // here make four triggers, and a valve may come up more than once.
    put("targets",
        ai_file({text("bunker_b"),
                 list({text("health_below"), list({text("gate_open"), whole(1), decimal(0), text("gate_open"),
                                                   whole(2), decimal(50), text("alarm"), whole(1),
                                                   decimal(-1), text("alarm"), whole(0), decimal(0.5f)})})}));
    Builder b;
    korv3::valve_map_targets(b);
    EXPECT_EQ(b.target_triggers, 4);
    // A limit of 0 or less is marked as destroyed, so 0 and -1 carry the word while 50 and 0.5 do
    // not. Lines for one valve keep the file's order.
    EXPECT_EQ(at(b, "gate_open").set_by,
              (Lines{"targets.qrd `bunker_b`: to 1 when its health falls below 0 (destroyed) (health_below)",
                     "targets.qrd `bunker_b`: to 2 when its health falls below 50 (health_below)"}));
    EXPECT_EQ(at(b, "alarm").set_by,
              (Lines{"targets.qrd `bunker_b`: to 1 when its health falls below -1 (destroyed) (health_below)",
                     "targets.qrd `bunker_b`: to 0 when its health falls below 0.5 (health_below)"}));
}

// ---- Nets.

TEST_F(ValveMapSources, NetStepsAndLinks) {
    // Five nodes cover the forms a step can take. In the valve step the third item is the value
    // the links wait for; node_00 leaves it out and gets the rule of 1 on the last link and 0 on
    // the others. Node_02 has a number as its auxname, and the expected lines give it no label at
    // all, even though it has a proper name beside it.
    put("net_01",
        net({placed(0, 0, {1}, {text("valve"), list({whole(1), text("v")})}),
             placed(
                 0, 0, {1},
                 {text("valve"), list({whole(0), text("v"), whole(-2)}), text("name"), list({text("Gate")})}),
             placed(0, 0, {1},
                    {text("deploy"), list({text("a"), whole(1), text("b"), whole(0), whole(0)}),
                     text("auxname"), list({whole(4)}), text("name"), list({text("Hidden")})}),
             placed(0, 0, {1}, {text("deploy"), list({whole(0), whole(3)})}),
             placed(0, 0, {1},
                    {text("mcbwait"), list({text("v"), whole(1), decimal(2.5f)}), text("valveunion"),
                     list({list({whole(1), text("a")}), list({whole(0), text("b")}),
                           list({whole(1), text("c"), whole(3)}), list({whole(1), text("a")})}),
                     text("valve_assign"), list({text("v"), whole(-1)})})},
            [] {
                // The net's header has a valve step of its own here. The header is not a node, so
                // header_valve must not reach the map.
                std::vector<Item> h = net_header(106);
                h.push_back(text("netparams"));
                h.push_back(list({text("valve"), list({whole(1), text("header_valve")})}));
                return h;
            }()));
    put("net_03", net({placed(0, 0, {},
                              {text("auxname"), list({text("Far")}), text("valve"),
                               list({whole(1), text("v"), whole(1)})})}));
    // Numbers past 99 are never tried.
    put("net_100", net({placed(0, 0, {}, {text("valve"), list({whole(1), text("past")})})}));
    Builder b;
    korv3::valve_map_steps(b);
    // The first three names are the builder's own starting list and stand there even though this
    // test puts none of those files. After them come only the nets that were found, with net_02
    // missing and net_03 still reached.
    EXPECT_EQ(b.files, (Lines{"valves.qrd", "aiv.qrd", "targets.qrd", "net_01.qrd", "net_03.qrd"}));
    EXPECT_EQ(b.valves.count("past"), 0u);
    EXPECT_EQ(b.valves.count("header_valve"), 0u);
    // Node_01's step is switched off by its first item 0, yet it is listed with a remark rather
    // than dropped. Node_03's auxname beside the links gives the label Far in net_03, as Gate
    // comes from the name in net_01.
    EXPECT_EQ(
        at(b, "v").read_by,
        (Lines{
            "`net_01 node_00`: its links let a pilot by only while the valve holds 1 on the node's last link "
            "and 0 on the others",
            "`net_01 node_01` (`Gate`): its links let a pilot by only while the valve holds -2 (the step is "
            "off: its first item 0)",
            "`net_01 node_04`: mcbwait: the pilot waits here until 2.5 s of game time or until "
            "the valve holds 1",
            "`net_03 node_00` (`Far`): its links let a pilot by only while the valve holds 1"}));
    EXPECT_EQ(at(b, "v").set_by,
              Lines{"`net_01 node_04`: to -1 when a pilot takes its links (valve_assign)"});
    // The deploy list of node_02 names two valves: the first, a, is set to the number after it,
    // and b is the guard that has to be other than 0. Each gets its line on its own side, a in
    // set_by and b in read_by.
    EXPECT_EQ(at(b, "a").set_by, Lines{"`net_01 node_02`: to 1 by a pilot holding on this deploy node (while "
                                       "[mcbdeploy](#v-mcbdeploy) is 1 and [b](#v-b) is not 0)"});
    EXPECT_EQ(at(b, "b").read_by, Lines{"`net_01 node_02`: deploy node: a pilot holds here while "
                                        "[mcbdeploy](#v-mcbdeploy) is 1 and this valve is not 0"});
    // mcbdeploy is named in neither file. A deploy step by itself makes it a reader's valve, even
    // at node_03, whose list names no valves. These two lines are not counted as net links.
    EXPECT_EQ(at(b, "mcbdeploy").read_by,
              (Lines{"`net_01 node_02`: deploy node (the pilot holds here only while it is 1)",
                     "`net_01 node_03`: deploy node (the pilot holds here only while it is 1)"}));
    // The union names a twice and both are kept, so equal lines are not merged here. A member
    // without a third item has the count 1; c gives its own, 3.
    EXPECT_EQ(at(b, "a").read_by,
              (Lines{"`net_01 node_04`: valve union (count 1): the way finder's choice of link",
                     "`net_01 node_04`: valve union (count 1): the way finder's choice of link"}));
    EXPECT_EQ(at(b, "c").read_by,
              Lines{"`net_01 node_04`: valve union (count 3): the way finder's choice of link"});
    // The union's member b starts with 0 and adds no line, so the deploy guard remains b's only
    // reader. The count is asked first because at needs an entry to look up.
    EXPECT_EQ(b.valves.count("b") == 1 ? at(b, "b").read_by.size() : 0u, 1u);
    // valve 3, deploy set and guard 2, mcbwait 1, union 3, assign 1.
    EXPECT_EQ(b.net_links, 10);
}

// ---- Objectives.

TEST_F(ValveMapSources, ObjectiveLinksAndLabels) {
    // Only the block of the builder's mission number may be used, so m2's wrong must stay out
    // although it comes first. Inside m12 there are further traps: a desc that holds a list, a
    // set_valve whose value is a decimal, and a valve_change below visible. None of skipped, float
    // or hidden may become a valve.
    put("objectives",
        list({text("m2"),
              list({text("primary"), list({text("valve_change"), list({text("valve"), text("wrong")})})}),
              text("m12"),
              list({text("desc"), text("mission"), text("primary"),
                    list({text("valve_change"),
                          list({text("desc"), text("Reach the gate"), text("valve"), text("gate_open"),
                                text("set_valve"), list({text("after"), whole(2)})}),
                          text("desc"), list({text("valve_change"), list({text("valve"), text("skipped")})}),
                          text("obj_list"),
                          list({text("nav"), text("nav_b"), text("list"),
                                list({text("valve_change"),
                                      list({text("valve"), text("inner"), text("value"), decimal(3)})})})}),
                    text("fail"),
                    list({text("destroy"),
                          list({text("desc"), text("d"), text("nav"), text("n"), text("set_valve"),
                                list({text("lost"), whole(1)})}),
                          text("destroy"), list({text("set_valve"), list({text("float"), decimal(1)})}),
                          text("valve_change"), list({text("valve"), text(""), text("value"), whole(4)}),
                          text("visible"),
                          list({text("valve_change"), list({text("valve"), text("hidden")})})})})}));
    Builder b;
    b.mission_number = 12;
    korv3::valve_map_objectives(b);
    EXPECT_EQ(b.files.back(), "objectives.qrd (block m12)");
    // Two objectives that wait for a valve, gate_open and inner, and two set_valve links, after
    // and lost.
    EXPECT_EQ(b.objective_links, 4);
    EXPECT_EQ(b.valves.size(), 4u);
    EXPECT_EQ(
        at(b, "gate_open").read_by,
        Lines{"objectives.qrd `m12` primary > `valve_change` (`Reach the gate`): done when the valve is 1"});
    EXPECT_EQ(at(b, "after").set_by,
              Lines{"objectives.qrd `m12` primary > `valve_change` (`Reach the gate`): to 2 "
                    "when the objective is done (set_valve)"});
    // The label is the path down to the objective, with the nav of the enclosing obj_list. The
    // value asked for is the decimal 3, which is not taken as a whole number, so the line falls
    // back to 1.
    EXPECT_EQ(at(b, "inner").read_by, Lines{"objectives.qrd `m12` primary > `obj_list` (nav `nav_b`) > "
                                            "`valve_change`: done when the valve is 1"});
    // An objective with both a desc and a nav shows the two together in its label, the desc first.
    EXPECT_EQ(at(b, "lost").set_by,
              Lines{"objectives.qrd `m12` fail > `destroy` (`d`, nav `n`): to 1 when the "
                    "objective is done (set_valve)"});
}

// Builds obj_list objectives nested `levels` deep in memory (deeper than any
// file form holds), each level with a valve_change on valve l<level>.
qrdr::Node* pair_list(std::vector<std::pair<const char*, qrdr::Node*>> pairs) {
    qrdr::Node* node = qrdr::new_nodes(qrdr::kList, 1);
    // A list's first element holds the number of elements, itself included: two pairs give 2 * 2 +
    // 1 = 5, and the keys and values fill places 1 to 4.
    const auto count = static_cast<std::int32_t>(pairs.size() * 2 + 1);
    node->value.list = qrdr::new_list_array(count);
    node->value.list[0].type = qrdr::kWhole;
    node->value.list[0].value.i = count;
    std::int32_t i = 1;
    for (auto& [key, value] : pairs) {
        qrdr::Node& k = node->value.list[i++];
        k.type = qrdr::kText;
        // The key is copied to the heap, so the tree owns its text and does not point into a
        // string literal.
        k.value.text = static_cast<char*>(std::malloc(std::strlen(key) + 1));
        std::strcpy(k.value.text, key);
        // The copy is shallow: whatever the value points to now belongs to this list, and only the
        // empty outer node is freed. A node handed to pair_list must therefore not be used again
        // or handed over twice.
        node->value.list[i++] = *value;
        std::free(value);
    }
    return node;
}
// Makes a text node with its own heap copy of the string, so a temporary may be passed in.
qrdr::Node* text_node(const std::string& t) {
    qrdr::Node* n = qrdr::new_nodes(qrdr::kText, 1);
    n->value.text = static_cast<char*>(std::malloc(t.size() + 1));
    std::strcpy(n->value.text, t.c_str());
    return n;
}
// The hook is a plain function that is given only an entry name, so the depth to build reaches it
// through this variable. Set it before the objectives are read.
int g_levels = 0;
// Stands in for objectives.qrd and builds a new tree at each call; any other entry name gets null,
// as missing.
qrdr::Node* deep_objectives(const char* name) {
    if (std::strcmp(name, "objectives.qrd") != 0) return nullptr;
    qrdr::Node* inner = nullptr;
    // Built from the deepest level outwards, since each level has to contain the one below it.
    // With g_levels at 3, l3 is made first and has no obj_list, then l2 wraps it, and l1 ends as
    // the outermost.
    for (int level = g_levels; level >= 1; --level) {
        qrdr::Node* change = pair_list({{"valve", text_node("l" + std::to_string(level))}});
        std::vector<std::pair<const char*, qrdr::Node*>> items{{"valve_change", change}};
        if (inner != nullptr) items.push_back({"obj_list", pair_list({{"list", inner}})});
        inner = pair_list(std::move(items));
    }
    qrdr::Node* root = qrdr::new_nodes(qrdr::kList, 1);
    // The root has two elements, the count 2 and the mission block. The block's node is copied in
    // and its shell freed, as in pair_list.
    root->value.list = qrdr::new_list_array(2);
    root->value.list[0].type = qrdr::kWhole;
    root->value.list[0].value.i = 2;
    qrdr::Node* block = pair_list({{"m1", pair_list({{"primary", inner}})}});
    root->value.list[1] = *block;
    std::free(block);
    return root;
}

TEST_F(ValveMapSources, NestedObjectiveListsStopAt64) {
    // The fixture's source puts its own hook back at its end.
    qrdr::set_entry_missing_hook(&deep_objectives);
    // 64 levels are the most that are read in full, so that run has to stay silent; 100 goes past
    // the limit and must keep exactly the first 64.
    for (const int levels : {64, 100}) {
        g_levels = levels;
        Builder b;
        b.mission_number = 1;
        testing::internal::CaptureStderr();
        korv3::valve_map_objectives(b);
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(b.objective_links, 64) << levels;
        EXPECT_EQ(b.valves.count("l64"), 1u);
        EXPECT_EQ(b.valves.count("l65"), 0u);
        const std::string line =
            "kv3: valve map: objectives.qrd nests obj_list deeper than 64; the deeper lists are left out\n";
        // The whole captured text is compared, so the message may come once only, not once for
        // each list left out.
        EXPECT_EQ(told, levels > 64 ? line : "") << levels;
    }
    // The label of level 3 names every level above it.
    g_levels = 3;
    Builder b;
    b.mission_number = 1;
    korv3::valve_map_objectives(b);
    // Level 3 lies inside two obj_lists, so the label has two of them before valve_change. They
    // have no nav, so nothing is added in brackets.
    EXPECT_EQ(at(b, "l3").read_by,
              Lines{"objectives.qrd `m1` primary > `obj_list` > `obj_list` > `valve_change`: done "
                    "when the valve is 1"});
}

// ---- Animations, field bases and the registry.

TEST_F(ValveMapSources, AnimationCallbackEventsSetTheOwnersValve) {
    // The owners are told apart by address, so the equal values do not matter. record_a has handle
    // 1, which the resolver knows; record_b has 0, no handle; record_c has 9, which the resolver
    // does not know; stranger is not in the list.
    const int record_a = 0, record_b = 0, record_c = 0, stranger = 0;
    owners() = {{&record_a, 1}, {&record_b, 0}, {&record_c, 9}};
    // 0x2a comes twice and is expected as one line. 0x40 and 0x29 are not valve events and give
    // none, so six values leave three lines.
    animation("door_open", "hatch_3", &record_a, {0x2a, 0x2a, 0x2d, 0x40, 0x31, 0x29});
    animation("no_handle", "n", &record_b, {0x2a});
    animation("unknown_handle", "n", &record_c, {0x2a});
    animation("not_listed", "n", &stranger, {0x2a});
    // Its owner and its event would both give a line; only the broken state keeps this animation
    // out.
    qeff::AnimEntry& broken = animation("broken", "n", &record_a, {0x2b});
    broken.state = qeff::kStateBroken;
    // Without a node name the line leaves out the node part. The valve is still found, because its
    // name comes from the owner's handle.
    animation("nodeless", nullptr, &record_a, {0x2f});
    Builder b;
    b.mission_number = 1;
    // The animation source has no function of its own in the header, so the whole collector is
    // run, with no mission files put.
    const Builder full = korv3::collect_valve_map("c1m1", 1, resolver({"hatch_3"}));
    // Three lines from door_open and one from nodeless.
    EXPECT_EQ(full.animation_links, 4);
    EXPECT_EQ(full.files.back(), "anim.qbd (the defs bound to valves)");
    EXPECT_EQ(
        at(full, "hatch_3").set_by,
        (Lines{
            "anim.qbd `door_open` at node `hatch_3`: to 0 by its callback event (value 0x2a: the valve named "
            "after its node)",
            "anim.qbd `door_open` at node `hatch_3`: to 1 by its callback event (value 0x2d: the valve named "
            "after the node 1 up from it)",
            "anim.qbd `door_open` at node `hatch_3`: to 1 by its callback event (value 0x31: the valve named "
            "after the node 3 up from it)",
            "anim.qbd `nodeless`: to 1 by its callback event (value 0x2f: the valve named after the node 2 "
            "up from it)"}));
    // The animations passed over must not leave even an empty entry behind.
    EXPECT_EQ(full.valves.size(), 1u);
}

TEST_F(ValveMapSources, FieldBasesAndTheRegistry) {
    korv3::FieldBases& f = korv3::field_bases();
    // The field base source works from the valve handles held in the live record, so the names in
    // the map are the names those valves were made with.
    f.deploy_valve = korv3::ai::valve_get("mcbdeploy");
    f.arrival_valves[1] = korv3::ai::valve_get("base_2");
    korv3::ai::valve_get("live")->set(6);
    // Putting the valve file does not load it into the registry. live is in both because it was
    // also fetched above, while other is known from the file alone.
    put("valves", ai_file({text("live"), list({text("value"), list({whole(6)})}), text("other"),
                           list({text("value"), list({whole(2)})})}));
    const Builder b = korv3::collect_valve_map("c1m1", 1, {});
    EXPECT_EQ(
        at(b, "mcbdeploy").set_by,
        Lines{"the field base code: 0 at the mission start, 1 when the mobile field base is called to deploy "
              "(mech_fieldbase_dock)"});
    EXPECT_EQ(
        at(b, "base_2").set_by,
        Lines{
            "the field base code: this base's own valve (named after its node): 0 at the start and when the "
            "bases are called, 1 when it arrives at its place (mech_fieldbase_dock)"});
    EXPECT_TRUE(at(b, "live").in_registry);
    EXPECT_EQ(at(b, "live").first_frame, 6);
    EXPECT_FALSE(at(b, "other").in_registry);
    // base_2 was fetched but never set, so its value at the collection is 0.
    EXPECT_EQ(at(b, "base_2").first_frame, 0);
}

// ---- The step.

TEST_F(ValveMapSources, StepWritesTheFileWithTwoSeparators) {
    kv3test::TempDir dir;
    put("valves", ai_file({text("gate"), list({text("value"), list({whole(1)})})}));
    // The folder already ends in a separator and the step adds its own. The doubled one stays in
    // the reported path and line, but still names the same place, which is why the file is read
    // back below through maps/c1m1.md. The folder does not exist yet; the step has to make it.
    const std::string folder = (dir.path() / "maps").string() + "/";
    testing::internal::CaptureStdout();
    const korv3::ValveMapReport r = korv3::valve_map_step("c1m1", folder, 1, {});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.path, folder + "/c1m1.md");
    EXPECT_TRUE(r.written);
    const std::string line =
        "kv3: valve map: " + folder + "/c1m1.md, 1 valves, 0 vlist entries, 1 valves.qrd records\n";
    EXPECT_EQ(r.line, line);
    // The report returned and the text printed have to be the same, line break included.
    EXPECT_EQ(out, line);
    // Collected again from the same state, so the file must match what a direct collect and write
    // gives.
    const Builder b = korv3::collect_valve_map("c1m1", 1, {});
    EXPECT_EQ(kv3test::read_file(dir.path() / "maps" / "c1m1.md"), korv3::write_valve_map(b));
    // No side file from the saving may stay next to the finished map.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "maps" / "c1m1.md.saving"));
}

TEST_F(ValveMapSources, AMapNotWrittenSaysSoAndLeavesTheOldFile) {
    kv3test::TempDir dir;
    // A file where the folder belongs: the folder cannot be made, the open fails.
    kv3test::write_file((dir.path() / "blocked").string(), "not a folder");
    testing::internal::CaptureStdout();
    const korv3::ValveMapReport blocked =
        korv3::valve_map_step("c1m1", (dir.path() / "blocked").string(), 1, {});
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(blocked.written);
    // The ending is 15 characters long: a space, the 13 of (not written) and the line break.
    EXPECT_EQ(blocked.line.substr(blocked.line.size() - 15), " (not written)\n");
    // A write that fails part way leaves the map that was there whole.
    std::filesystem::create_directories(dir.path() / "maps");
    // The old text is what shows later whether the failed write touched the map in place.
    kv3test::write_file((dir.path() / "maps" / "c1m1.md").string(), "old map");
    // Only write operations fail, so the folder and the opening still work and the failure comes
    // in the middle of the saving.
    platform::set_file_fault(
        [](platform::FileOp op, const std::filesystem::path&) { return op == platform::FileOp::write; });
    testing::internal::CaptureStdout();
    const korv3::ValveMapReport failed = korv3::valve_map_step("c1m1", (dir.path() / "maps").string(), 1, {});
    testing::internal::GetCapturedStdout();
    // The fault applies to the whole process until it is taken back. It is cleared before any
    // check, so it cannot carry over into later tests.
    platform::set_file_fault(nullptr);
    EXPECT_FALSE(failed.written);
    // The report keeps its counts when the write fails; only the ending tells that the map is not
    // in place.
    EXPECT_NE(failed.line.find("valves.qrd records (not written)\n"), std::string::npos);
    EXPECT_EQ(kv3test::read_file(dir.path() / "maps" / "c1m1.md"), "old map");
}

}  // namespace
