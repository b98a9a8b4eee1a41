// Definition files built as small reader texts: header values and defaults,
// firepoints, stock loadouts with their reports, the loadout search and the
// cache.

#include "korv3/mechdef/mech_definition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/switches/switches.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "korv3/mechtables/weights.h"
#include "testing/testing.h"

namespace {

// Pi over 180: the angle expectations below are written in degrees, while the definition stores
// radians.
constexpr float kDeg = 0.01745329251994f;

// One call of the error handler, less its second argument, which no test here looks at.
struct Report {
    std::uint32_t kind;
    std::int32_t line;
    std::string message;
};
// Kept at namespace scope because the handler is a lambda that captures nothing. SetUp empties it,
// and tests that load more than one text clear it again between loads.
std::vector<Report> g_reports;

qrdr::Node* parse(const std::string& text) {
    // The stream reads straight from the string's memory, so the text must outlive the read. The
    // cast drops const for fmemopen's signature alone: mode "rb" writes nothing.
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    qrdr::Node* root = qrdr::read_text_file(f);
    std::fclose(f);
    return root;
}

// A definition file's text: the header lines, then the configurations.
std::string dfn(const std::string& header, const std::string& configurations = "") {
    std::string text = header + "\n";
    // Without configurations the key itself is left out, which is not the same as an empty list:
    // the definition's configs then stay null.
    if (!configurations.empty()) text += "configurations (" + configurations + ")\n";
    // The seed is named by the text's hash, so a repeated text gets the same name again and
    // different texts in practice do not collide.
    kv3test::save_seed("fuzz_mech_dfn", std::to_string(std::hash<std::string>{}(text)), text);
    return text;
}

// A weapons list of `n` items on one firepoint.
std::string weapons(int n) {
    // For n = 2 this gives "weapons ((gun1 fp_arm) (gun1 fp_arm) )"; the space before the last
    // bracket means nothing to the reader.
    std::string w = "weapons (";
    for (int i = 0; i < n; ++i) w += "(gun1 fp_arm) ";
    return w + ")";
}

// Tables, switches, error handler and hooks are state of the whole process, so the fixture sets
// what the tests rely on and puts it back afterwards.
class MechDefinitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tables come before any load, as names such as gun1 and eq3 in the texts are looked
        // up in them.
        korv3::set_stock_tables(&kv3test::invented_stock_tables());
        korv3::switches().small_fixes = 1;
        g_reports.clear();
        qerr::set_handler([](std::uint32_t kind, const char*, std::int32_t line, const char* message) {
            // A null message becomes an empty text, since a std::string must not be built from a
            // null pointer.
            g_reports.push_back({kind, line, message ? message : ""});
        });
    }
    void TearDown() override {
        qerr::set_handler(nullptr);
        // The hooks go before the cached definitions are freed: freeing a definition can call the
        // save hook, which must not reach a test's counters by then.
        korv3::set_chassis_config_hooks({});
        korv3::free_mech_definitions();
        korv3::reset_switches();
    }
    // Reads as chassis 0, the mech the reports call anvil, and goes round the cache, so the test
    // owns the definition and decides when it is freed.
    static std::unique_ptr<korv3::MechDefinition> load(const std::string& text) {
        return korv3::read_dfn_tree(0, parse(text));
    }
};

TEST_F(MechDefinitionTest, OnlyVersionTwoLoads) {
    struct Case {
        const char* header;
        bool loads;
    };
    // The first row has no version key at all, so a missing version is refused just as a wrong one
    // is.
    const Case cases[] = {{"chicken 1", false}, {"version 1", false}, {"version 3", false}, {"version 2", true}};
    for (const Case& c : cases) {
        auto def = load(dfn(c.header));
        EXPECT_EQ(def != nullptr, c.loads) << c.header;
        if (def) {
            EXPECT_EQ(def->loaded, 1);
        }
    }
}

TEST_F(MechDefinitionTest, DefaultsAreStoredConverted) {
    auto def = load(dfn("version 2"));
    ASSERT_TRUE(def);
    EXPECT_EQ(def->engine_min, 10);
    EXPECT_EQ(def->engine_max, 400);
    EXPECT_FLOAT_EQ(def->recoil_bend, 0.5f);
    EXPECT_FLOAT_EQ(def->lean_angle, 25 * kDeg);
    EXPECT_FLOAT_EQ(def->shake_roll, 12.6f * kDeg);
    EXPECT_FLOAT_EQ(def->aim_min_pitch, -80 * kDeg);
    EXPECT_FLOAT_EQ(def->lod_range[0], 95.0f);
    EXPECT_FLOAT_EQ(def->lod_range[1], 85.0f);
    EXPECT_EQ(def->torso_max_yaw, 0.0f);
    EXPECT_EQ(def->configs, nullptr);
    // A part slot holds either -1 or, as slot 9 shows, its own index with a factor of 1.
    EXPECT_EQ(def->parts[0].part, -1);
    EXPECT_EQ(def->parts[7].part, -1);
    EXPECT_EQ(def->parts[9].part, 9);
    EXPECT_FLOAT_EQ(def->parts[9].factor, 1.0f);
}

TEST_F(MechDefinitionTest, HeaderValues) {
    auto def = load(dfn(
        "version 2 engine_minmax (50 300) torso_limits (90 -10 20) recoil_bend 90 lod_range (70 60) "
        "torso_shake (pitch_amp 10 freq 7) aim_max_yaw 45 crouch_height 2.5 aim_ignore_arms 1"));
    ASSERT_TRUE(def);
    EXPECT_EQ(def->engine_min, 50);
    EXPECT_EQ(def->engine_max, 400);
    // The three limits are read in the order yaw, lowest pitch, highest pitch, so (90 -10 20) puts
    // the -10 in the minimum.
    EXPECT_FLOAT_EQ(def->torso_max_yaw, 90 * kDeg);
    EXPECT_FLOAT_EQ(def->torso_max_pitch, 20 * kDeg);
    EXPECT_FLOAT_EQ(def->torso_min_pitch, -10 * kDeg);
    // The bend is not stored as an angle: 90 becomes 1, where a plain conversion to radians would
    // give about 1.57.
    EXPECT_NEAR(def->recoil_bend, 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(def->lod_range[0], 70.0f);
    EXPECT_FLOAT_EQ(def->shake_pitch, 10 * kDeg);
    // The torso_shake block names no yaw, so the yaw keeps its default: a block replaces just the
    // values it holds. The frequency below is stored without conversion.
    EXPECT_FLOAT_EQ(def->shake_yaw, 25 * kDeg);
    EXPECT_FLOAT_EQ(def->shake_freq, 7.0f);
    EXPECT_FLOAT_EQ(def->aim_max_yaw, 45 * kDeg);
    EXPECT_FLOAT_EQ(def->crouch_height, 2.5f);
    EXPECT_EQ(def->ignore_arms, 1);

    // Two limits where three are needed: the whole list is passed over, and not even the 90 is
    // taken.
    auto two = load(dfn("version 2 torso_limits (90 -10)"));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->torso_max_yaw, 0.0f);
    EXPECT_EQ(two->torso_min_pitch, 0.0f);
    EXPECT_EQ(two->torso_max_pitch, 0.0f);
}

TEST_F(MechDefinitionTest, RecoilSlideTextTakesItsLeadingNumberWithTheFixes) {
    auto fixed = load(dfn("version 2 recoil_slide (\"0.25m\" x)"));
    ASSERT_TRUE(fixed);
    EXPECT_FLOAT_EQ(fixed->recoil_slide, 0.25f);
    // The switch counts at the moment of loading, so it is changed between the two loads. The same
    // text, a word and not a number to the reader, then gives 0; TearDown restores the switch.
    korv3::switches().small_fixes = 0;
    auto old = load(dfn("version 2 recoil_slide (\"0.25m\" x)"));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->recoil_slide, 0.0f);
}

TEST_F(MechDefinitionTest, FirepointsAndWeaponsAddTheirOwn) {
    auto def = load(dfn("version 2 firepoints (fp_arm (radius 0.5 share 0.25 part rarm) fp_head ())",
                        "MSG_CONFIG_PRIMARY (weapons ((gun1 fp_arm group 0) (gun2 fp_new group 1) "
                        "(gun3 fp_new group 9) (nosuch fp_arm) (gun4 fp_head group 3)))"));
    ASSERT_TRUE(def);
    // The header makes fp_arm 0 and fp_head 1. The weapons name fp_new twice, which adds one
    // firepoint, number 2, with -1 for the values nobody gave.
    ASSERT_EQ(def->firepoints.size(), 3u);
    EXPECT_EQ(def->firepoints[0].node, "fp_arm");
    EXPECT_FLOAT_EQ(def->firepoints[0].radius, 0.5f);
    EXPECT_FLOAT_EQ(def->firepoints[0].share, 0.25f);
    EXPECT_EQ(def->firepoints[0].part, korv3::part_id("rarm"));
    EXPECT_EQ(def->firepoints[1].part, -1);
    EXPECT_EQ(def->firepoints[2].node, "fp_new");
    EXPECT_FLOAT_EQ(def->firepoints[2].share, -1.0f);
    EXPECT_EQ(def->firepoints[2].build_index, -1);

    ASSERT_TRUE(def->configs);
    const korv3::MechConfig& c = *def->configs->configs.at(0);
    struct Want {
        std::int32_t type, firepoint, group;
    };
    // A text group g is stored from 0: 3 becomes 2, 0 stays 0 and 9 ends at 4, the highest group
    // seen here. The unknown weapon leaves no gap, so gun4 follows gun3 directly.
    const Want want[] = {{1, 0, 0}, {2, 2, 0}, {3, 2, 4}, {4, 1, 2}};
    std::vector<const korv3::ConfigItem*> got;
    // One list holds the items of several kinds; the tests pick weapons as kind 1, ammunition as 2
    // and equipment as 3.
    for (const auto& i : c.items)
        if (i->kind() == 1) got.push_back(i.get());
    // The count is asserted before the loop, because the loop indexes want by the items found.
    ASSERT_EQ(got.size(), std::size(want));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i]->type(), want[i].type) << i;
        EXPECT_EQ(got[i]->location_index, want[i].firepoint) << i;
        EXPECT_EQ(got[i]->group, want[i].group) << i;
    }
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].kind, 512u);
    // The line is a fixed number passed with the report, not a place in the definition text, which
    // has two lines here.
    EXPECT_EQ(g_reports[0].line, 400);
    EXPECT_EQ(g_reports[0].message, "Unrecognized Weapon (nosuch)");
}

TEST_F(MechDefinitionTest, SeventeenWeaponsGiveOneReportAndSixteen) {
    auto def = load(dfn("version 2", "MSG_CONFIG_PRIMARY (" + weapons(17) + ")"));
    ASSERT_TRUE(def && def->configs);
    // The first sixteen places are filled and the list still loads; the report gives the count
    // asked for, 17, not the count kept.
    EXPECT_EQ(def->configs->configs[0]->weapon_count(), 16);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].kind, 1024u);
    EXPECT_EQ(g_reports[0].line, 392);
    EXPECT_EQ(g_reports[0].message, "Too Many Weapons (17>16) in (anvil:MSG_CONFIG_PRIMARY)");

    // Sixteen is the limit itself and must pass without a report, which fixes the comparison as
    // greater than and not as greater or equal.
    g_reports.clear();
    auto sixteen = load(dfn("version 2", "MSG_CONFIG_PRIMARY (" + weapons(16) + ")"));
    EXPECT_EQ(sixteen->configs->configs[0]->weapon_count(), 16);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(MechDefinitionTest, AmmunitionBinsAndPart) {
    auto def = load(dfn("version 2", "a (weapons ((gun1 fp ammo (10 part ltorso extra (5 0 x)))))"));
    ASSERT_TRUE(def && def->configs);
    std::int32_t shots = 0;
    for (const auto& i : def->configs->configs[0]->items) {
        if (i->kind() != 2) continue;
        // The shots are summed over the bins: 10 from the first, 5 and 0 from the extra list, and
        // nothing for the word x, so 15. The part given once holds for each bin found.
        shots += i->count;
        EXPECT_EQ(i->location_index, korv3::part_id("ltorso"));
    }
    EXPECT_EQ(shots, 15);
}

TEST_F(MechDefinitionTest, ArmourTonsAndTheAllocationReport) {
    // 10 tons of standard armour need 160 points: 8 + 30 + 10 + 2*20 + 2*8 + 2*8 + 2*20.
    const std::string fitting = "mass 9.8 head 8 torso (30 10) torsolr (20 8) arms (8) legs (20)";
    // One head point fewer: 159 points assigned against the 160 needed, the smallest shortfall
    // there can be.
    const std::string short_one = "mass 9.8 head 7 torso (30 10) torsolr (20 8) arms (8) legs (20)";
    const std::string rows[] = {fitting, short_one, "mass 0 head 0"};
    // The last row is reported although it asks for no armour and places none.
    const bool reports[] = {false, true, true};
    for (int i = 0; i < 3; ++i) {
        g_reports.clear();
        auto def = load(dfn("version 2", "MSG_CONFIG_PRIMARY (armor (" + rows[i] + "))"));
        ASSERT_TRUE(def && def->configs) << rows[i];
        const korv3::MechConfig& c = *def->configs->configs[0];
        EXPECT_EQ(g_reports.size(), reports[i] ? 1u : 0u) << rows[i];
        if (i < 2) {
            // Tons are rounded to the nearest half: 9.8 doubled is 19.6, which rounds to 20
            // halves, so 10 tons.
            EXPECT_FLOAT_EQ(c.armor_tons, 10.0f);
            EXPECT_EQ(c.armor[6], i == 0 ? 8 : 7);
            EXPECT_EQ(c.armor[1], 20);
            EXPECT_EQ(c.armor[5], 8);
            EXPECT_EQ(c.armor[10], 20);
        }
    }
    // Each turn of the loop starts with an empty list, so what is left here is the report of the
    // last row alone.
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].line, 362);
    g_reports.clear();
    auto def = load(dfn("version 2", "MSG_CONFIG_PRIMARY (armor (" + short_one + "))"));
    ASSERT_EQ(g_reports.size(), 1u);
    // The message prints the mass as written, 9.80, but computes the points from the rounded 10
    // tons at 16 a ton. The assigned 159 counts the paired parts twice: 7 + 30 + 10 + 40 + 16 + 16
    // + 40.
    EXPECT_EQ(g_reports[0].message,
              "***ARMOR ALLOCATION ERROR***\n  Armor Allocation Error (anvil: MSG_CONFIG_PRIMARY configuration)\n"
              "  Mass 9.80 tons of standard armor\n  Computed Factor (160), Assigned Factor (159)\n"
              "    Head               :  7\n    Center Torso       :  30\n    Center Torso (rear):  10\n"
              "    R/L Torso          :  20\n    R/L Torso (rear)   :  8\n    R/L Arm            :  8\n"
              "    R/L Leg            :  20");
}

TEST_F(MechDefinitionTest, AMassBeyondAnyIntegerIsReportedNotTrusted) {
    // Too large for a float, then too large for 32 bits: converted as the old
    // program's 64-bit conversion did, keeping the low 32 bits.
    const struct {
        const char* mass;
        float tons;
    } rows[] = {{"1e39", 0.0f}, {"3e9", 852516352.0f}};
    for (const auto& row : rows) {
        g_reports.clear();
        auto def = load(dfn("version 2", std::string("MSG_CONFIG_PRIMARY (armor (mass ") + row.mass + " head 8))"));
        ASSERT_TRUE(def && def->configs) << row.mass;
        EXPECT_FLOAT_EQ(def->configs->configs[0]->armor_tons, row.tons) << row.mass;
        // The 8 head points cannot match either mass, so the odd tonnage still ends in the
        // allocation report.
        EXPECT_EQ(g_reports.size(), 1u) << row.mass;
    }
}

TEST_F(MechDefinitionTest, ConfigurationValues) {
    auto def = load(dfn("version 2 max_turn_rate 2.0 accel_rate 0.75",
                        "training2 (internal EndoSteel equipment (eq3 (eq4 larm clan) (nosuch) 7)) "
                        "Train (engine (rating 300 xl 1 max_turn_rate 0.9)) third (internal (standard))"));
    ASSERT_TRUE(def && def->configs);
    ASSERT_EQ(def->configs->configs.size(), 3u);
    const korv3::MechConfig& a = *def->configs->configs[0];
    const korv3::MechConfig& b = *def->configs->configs[1];
    const korv3::MechConfig& c = *def->configs->configs[2];
    EXPECT_EQ(a.hidden, 1);
    EXPECT_EQ(b.hidden, 0);
    EXPECT_EQ(a.endo_steel, 1);
    EXPECT_EQ(c.endo_steel, 0);
    // The header's 2.0 arrives as 1.0, while the 0.9 in the second loadout's engine block replaces
    // the header's rate for that loadout.
    EXPECT_FLOAT_EQ(a.motion[0], 1.0f);
    EXPECT_FLOAT_EQ(a.motion[1], 0.75f);
    EXPECT_FLOAT_EQ(a.motion[3], 1.5f);
    EXPECT_FLOAT_EQ(b.motion[0], 0.9f);
    EXPECT_EQ(b.engine_index, static_cast<std::int32_t>(korv3::engine_index(300)));
    EXPECT_EQ(b.xl, 1);
    // A loadout without an engine block gets the engine of rating 200.
    EXPECT_EQ(a.engine_index, static_cast<std::int32_t>(korv3::engine_index(200)));
    std::vector<const korv3::ConfigItem*> equipment;
    for (const auto& i : a.items)
        if (i->kind() == 3) equipment.push_back(i.get());
    // Of the four entries two remain: the unknown name and the bare number 7 are dropped. A bare
    // word such as eq3 is accepted too, with -1 for its missing location.
    ASSERT_EQ(equipment.size(), 2u);
    EXPECT_EQ(equipment[0]->type(), 3);
    EXPECT_EQ(equipment[0]->location_index, -1);
    EXPECT_EQ(equipment[1]->type(), 4);
    EXPECT_EQ(equipment[1]->location_index, korv3::part_id("larm"));
    EXPECT_EQ(equipment[1]->variant, korv3::tech_from_word("clan"));
}

TEST_F(MechDefinitionTest, FindLoadoutByPrefixTellsOnce) {
    auto def = load(dfn("version 2", "first () second () thirdone ()"));
    ASSERT_TRUE(def && def->configs);
    const korv3::ChassisConfigs& list = *def->configs;
    struct Case {
        const char* name;
        bool fallback;
        const char* want;  // null: no result
    };
    // A name matches by its beginning, so "third" finds "thirdone". The empty name is the
    // exception: it would begin every name, yet it counts as no match and leaves the answer to the
    // fallback.
    const Case cases[] = {{"third", false, "thirdone"}, {"zzz", true, "first"}, {"zzz", false, nullptr},
                          {"", true, "first"},          {"", false, nullptr}};
    for (const Case& c : cases) {
        korv3::MechConfig* got = list.find_loadout(c.name, c.fallback, "anvil");
        if (c.want) {
            ASSERT_TRUE(got) << c.name;
            EXPECT_EQ(got->name, c.want);
        } else {
            EXPECT_EQ(got, nullptr) << c.name;
        }
    }
    // A null name gives nothing even with the fallback allowed, unlike the empty one.
    EXPECT_EQ(list.find_loadout(nullptr, true, "anvil"), nullptr);
    ::testing::internal::CaptureStdout();
    // The pair of "badger" and "thi" has not been used above, so its message is still to come and
    // falls within the capture. The second, equal call must add nothing.
    list.find_loadout("thi", false, "badger");
    list.find_loadout("thi", false, "badger");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("kv3: the mech badger's loadouts"), 0u) << out;
    EXPECT_NE(out.find("no loadout is called \"thi\""), std::string::npos);
    EXPECT_NE(out.find("gave its loadout \"thirdone\" instead"), std::string::npos);
    // The first message starts at 0, so a search from 1 finds a second one if it was printed.
    EXPECT_EQ(out.find("kv3:", 1), std::string::npos) << "told twice: " << out;
}

// The hooks capture nothing, so their counters and the answer of the load hook live outside the
// test.
int g_loads = 0;
int g_saves = 0;
bool g_load_answer = true;

TEST_F(MechDefinitionTest, FreeingWritesOnlyAChangedListThatLoaded) {
    korv3::ChassisConfigHooks hooks;
    hooks.load = [](korv3::ChassisConfigs&) {
        ++g_loads;
        return g_load_answer;
    };
    hooks.save = [](const korv3::ChassisConfigs&) { ++g_saves; };
    korv3::set_chassis_config_hooks(hooks);
    struct Case {
        bool load_ok;
        int change;  // 0 none, 1 flag, 2 a configuration added
        int saves;
    };
    // An added configuration is noticed without the changed flag being set. After a failed load
    // neither kind of change is written, so the list in memory does not replace what could not be
    // read.
    const Case cases[] = {{true, 0, 0}, {true, 1, 1}, {true, 2, 1}, {false, 1, 0}, {false, 2, 0}};
    for (const Case& c : cases) {
        g_loads = g_saves = 0;
        // The answer is set before the load, because the load hook runs while the definition is
        // being read.
        g_load_answer = c.load_ok;
        auto def = load(dfn("version 2", "MSG_CONFIG_PRIMARY ()"));
        ASSERT_TRUE(def);
        EXPECT_EQ(g_loads, 1);
        if (c.change == 1) def->configs->changed = true;
        if (c.change == 2) def->configs->configs.push_back(std::make_unique<korv3::MechConfig>(0, "mine"));
        // Destroying the definition is what saves, so it must happen before the count is compared.
        def.reset();
        EXPECT_EQ(g_saves, c.saves) << c.load_ok << " " << c.change;
    }
    g_loads = 0;
    auto none = load(dfn("version 2"));
    EXPECT_EQ(g_loads, 0) << "no configurations key: nothing of the player's is loaded";
}

TEST_F(MechDefinitionTest, CacheLoadsOnFirstUseAndRefusesBadIndices) {
    static int asked = 0;
    // A static starts at zero once per process; setting it here keeps the counts right when the
    // test is repeated in one run.
    asked = 0;
    qrdr::set_entry_missing_hook([](const char* entry) -> qrdr::Node* {
        ++asked;
        if (std::string(entry) == "dfn_badger.qrd") return parse("version 2\n");
        return nullptr;
    });
    EXPECT_EQ(korv3::mech_definition(-1), nullptr);
    EXPECT_EQ(korv3::mech_definition(19), nullptr);
    EXPECT_EQ(korv3::mech_definition(korv3::mech_count()), nullptr);
    // The bad indices must be refused before any entry is asked for, so the hook has not run yet.
    EXPECT_EQ(asked, 0);
    korv3::MechDefinition* first = korv3::mech_definition(1);
    ASSERT_TRUE(first) << asked << " " << korv3::mech_count() << " " << korv3::mech_key(1);
    EXPECT_EQ(first->mech_index, 1);
    EXPECT_EQ(korv3::mech_definition(1), first);
    EXPECT_EQ(asked, 1);
    // Nothing is kept for a failure, so both calls ask: one for mech 1 and two for mech 2 make 3.
    EXPECT_EQ(korv3::mech_definition(2), nullptr);
    EXPECT_EQ(korv3::mech_definition(2), nullptr);
    EXPECT_EQ(asked, 3) << "a stock mech that failed is tried again";
    korv3::free_mech_definitions();
    // The cache was emptied, so first no longer points at a live definition and the new one is
    // checked against null alone.
    EXPECT_NE(korv3::mech_definition(1), nullptr);
    EXPECT_EQ(asked, 4);
    // TearDown does not remove this hook, so the test does it itself.
    qrdr::set_entry_missing_hook(nullptr);
}

// Lets the hook below make the mod's definition file appear and vanish between calls.
bool g_mod_file_present = false;

TEST_F(MechDefinitionTest, AModMechThatDoesNotLoadIsToldOnceAndFreeingFromAnIndexKeepsTheOthers) {
    static int asked = 0;
    asked = 0;
    g_mod_file_present = false;
    qrdr::set_entry_missing_hook([](const char* entry) -> qrdr::Node* {
        ++asked;
        const std::string name(entry);
        if (name == "dfn_badger.qrd" || (g_mod_file_present && name == "dfn_modmech.qrd")) {
            return parse("version 2\n");
        }
        return nullptr;
    });
    // Mods left from elsewhere would take the first mod number, which the test expects its own
    // mech to get.
    korv3::clear_mod_mechs();
    korv3::ModMechRow row;
    std::string error;
    ASSERT_TRUE(korv3::mech_row_parse("modmech tech=clan mass=50 class=medium", row, error)) << error;
    ASSERT_TRUE(korv3::add_mod_mech(row, error)) << error;
    ASSERT_EQ(korv3::mech_count(), korv3::kFirstModMech + 1);
    const std::int32_t mod = korv3::kFirstModMech;

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(korv3::mech_definition(mod), nullptr);
    EXPECT_EQ(korv3::mech_definition(mod), nullptr);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "kv3: mech modmech: dfn_modmech.qrd did not load\n");
    EXPECT_EQ(asked, 2) << "a failed load is tried again on the next call";

    korv3::MechDefinition* stock = korv3::mech_definition(1);
    ASSERT_TRUE(stock);
    g_mod_file_present = true;
    korv3::MechDefinition* loaded = korv3::mech_definition(mod);
    ASSERT_TRUE(loaded);
    // Frees from one below the first mod mech upward: the mod's definition goes, while mech 1
    // stays in the cache at the same address.
    korv3::free_mech_definitions_from(korv3::kFirstModMech - 1);
    EXPECT_EQ(korv3::mech_definition(1), stock) << "definitions below the index stay";
    const int before = asked;
    ASSERT_NE(korv3::mech_definition(mod), nullptr);
    EXPECT_EQ(asked, before + 1) << "the freed mod definition is read again";

    // A later mount does not tell the same index again.
    korv3::free_mech_definitions_from(korv3::kFirstModMech - 1);
    // The file vanishes after the cached definition is freed; otherwise the next call would return
    // the cached one and never try the load. That the index was told before outlasts both the
    // successful load and the freeing.
    g_mod_file_present = false;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(korv3::mech_definition(mod), nullptr);
    out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    qrdr::set_entry_missing_hook(nullptr);
    korv3::clear_mod_mechs();
}

}  // namespace
