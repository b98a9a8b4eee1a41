#include "korv3/landmines/landmines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "korv3/weapon/weapon_file.h"
#include "testing/testing.h"

namespace {

using korv3::landmine_calls;
using korv3::LandmineCalls;
using korv3::MineHit;
using korv3::MineShot;
using korv3::WeaponDefinition;

// Reader files by name, in their text form; a name not here has no file.
std::map<std::string, std::string>& files() {
    static std::map<std::string, std::string> f;
    return f;
}

// Goes through a temporary file because the text reader takes a FILE pointer. The key is ignored
// here, since landmines_load picks the key's list out of the tree itself.
qrdr::Node* load_text(const char* file, const char*) {
    auto it = files().find(file != nullptr ? file : "");
    if (it == files().end()) return nullptr;
    std::FILE* f = std::tmpfile();
    std::fwrite(it->second.data(), 1, it->second.size(), f);
    std::rewind(f);
    qrdr::Node* tree = qrdr::read_text_file(f);
    std::fclose(f);
    return tree;
}

// Counts the trees given back, so a test can tell that a load released its tree once and not
// twice.
int g_freed = 0;
void free_counted(qrdr::Node* tree) {
    ++g_freed;
    qrdr::free_node(tree);
}

// One static weapon, so its address can be compared with landmine_weapon(). Its damage outlives a
// test and is set again in SetUp.
WeaponDefinition& mine_weapon() {
    static WeaponDefinition w;
    return w;
}

// Knows a single name; any other one takes the load down its unknown weapon path.
WeaponDefinition* find_known(const char* name) {
    return std::string(name) == "mine_gun" ? &mine_weapon() : nullptr;
}

struct Calls {
    std::vector<std::string> lines;
    bool damage_passes = true;
    std::int32_t ground_answer = 0;
};
// The entries are plain function pointers and cannot carry the fixture, so they reach it here. It
// is set only between SetUp and TearDown.
Calls* g_calls = nullptr;

std::string point_text(const float* p) {
    char t[64];
    std::snprintf(t, sizeof t, "%g %g %g", p[0], p[1], p[2]);
    return t;
}

// The line is written before the answer is given, so a refused ground test shows up in the record
// too.
std::int32_t ground(float x, float y, float z) {
    const float p[3] = {x, y, z};
    g_calls->lines.push_back("ground " + point_text(p));
    return g_calls->ground_answer;
}
void fire(WeaponDefinition*, MineShot* shot, MineHit* hit) {
    g_calls->lines.push_back("fire at " + point_text(shot->target) + " hit " + point_text(hit->point) +
                             " weight " + std::to_string(hit->weight));
}
bool damage_test(WeaponDefinition*, MineHit* hit, std::int32_t count) {
    g_calls->lines.push_back("test " + point_text(hit->point) + " count " + std::to_string(count));
    return g_calls->damage_passes;
}
void damage(WeaponDefinition*, MineHit* hit) {
    g_calls->lines.push_back("damage " + point_text(hit->point));
}

class Landmines : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::landmines_clear();
        files().clear();
        g_freed = 0;
        g_calls = &calls;
        mine_weapon().damage = 0.5f;
        LandmineCalls& c = landmine_calls();
        // A fresh table drops entries that an earlier test installed, the ground test among them.
        c = LandmineCalls{};
        c.load = load_text;
        c.free_tree = free_counted;
        c.find_weapon = find_known;
        c.fire_effect = fire;
        c.damage_test = damage_test;
        c.apply_damage = damage;
    }
    void TearDown() override {
        landmine_calls() = LandmineCalls{};
        korv3::landmines_clear();
        g_calls = nullptr;
    }
    // Puts the file in place (and keeps it as a fuzz seed) and loads world "m1".
    bool load(const std::string& name, const std::string& text) {
        files()["landmines.qrd"] = text;
        kv3test::save_seed("fuzz_landmines_load", name, text);
        return korv3::landmines_load("landmines.qrd", "m1", "m1");
    }
    Calls calls;
};

// Runs each text through a load from a cleared state and checks the answer, the mine count, the
// radius and its square, and the release of the tree.
TEST_F(Landmines, LoadsKeysWithTheirDefaults) {
    struct Case {
        const char* name;
        const char* text;
        bool result;
        std::size_t mines;
        float radius;
        float radius_sq;
    };
    // In "bad_items" the lists of two and four numbers, the whole numbers and the bare 7.0 are
    // dropped, leaving one mine of five items. "other_world" has no m1 list, which is still a good
    // load with no mines. "no_weapon" names radius 5.0 but keeps 20, because the weapon is checked
    // before the radius is read.
    const Case cases[] = {
        {"plain", "weapon (mine_gun) m1 ((1.0 2.0 3.0) (4.0 5.0 6.0))", true, 2, 20.0f, 400.0f},
        {"radius", "weapon (mine_gun) radius (5.0) m1 ((1.0 2.0 3.0))", true, 1, 5.0f, 25.0f},
        {"radius_whole", "weapon (mine_gun) radius (5) m1 ((1.0 2.0 3.0))", true, 1, 20.0f, 400.0f},
        {"radius_text", "weapon (mine_gun) radius (far) m1 ((1.0 2.0 3.0))", true, 1, 20.0f, 400.0f},
        {"bad_items", "weapon (mine_gun) m1 ((1.0 2.0) (1.0 2.0 3.0 4.0) (1 2 3) 7.0 (1.0 2.0 3.0))", true, 1,
         20.0f, 400.0f},
        {"other_world", "weapon (mine_gun) m2 ((1.0 2.0 3.0))", true, 0, 20.0f, 400.0f},
        {"no_weapon", "radius (5.0) m1 ((1.0 2.0 3.0))", false, 0, 20.0f, 400.0f},
        {"weapon_not_list", "weapon mine_gun m1 ((1.0 2.0 3.0))", false, 0, 20.0f, 400.0f},
        {"weapon_not_text", "weapon (7) m1 ((1.0 2.0 3.0))", false, 0, 20.0f, 400.0f},
        {"weapon_unknown", "weapon (water_gun) m1 ((1.0 2.0 3.0))", false, 0, 20.0f, 400.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads append, so without this the counts of the earlier cases would add up.
        korv3::landmines_clear();
        g_freed = 0;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(load(c.name, c.text), c.result);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(korv3::landmine_count(), c.mines);
        EXPECT_EQ(korv3::landmine_radius(), c.radius);
        EXPECT_EQ(korv3::landmine_radius_sq(), c.radius_sq);
        // Failed loads have to free their tree as well, so the count is 1 whatever the result.
        EXPECT_EQ(g_freed, 1);
        // What the file lacked or the reader left out is said with the file's name.
        if (!c.result || std::string(c.name) == "bad_items") {
            EXPECT_NE(out.find("kv3: landmines.qrd: "), std::string::npos) << out;
        }
    }
    // The last case left the list empty, so this mine gets index 0. The three values are exact in
    // binary, which allows plain equality below.
    load("values", "weapon (mine_gun) m1 ((1.5 -2.0 3.25))");
    const korv3::LandMine* mine = korv3::landmine_at(0);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->active, 1);
    EXPECT_EQ(mine->x, 1.5f);
    EXPECT_EQ(mine->y, -2.0f);
    EXPECT_EQ(mine->z, 3.25f);
    EXPECT_EQ(korv3::landmine_weapon(), &mine_weapon());
    EXPECT_EQ(korv3::landmine_at(1), nullptr);
}

TEST_F(Landmines, MissingFileAnswersTrueAndChangesNothing) {
    ASSERT_TRUE(load("one", "weapon (mine_gun) radius (5.0) m1 ((1.0 2.0 3.0))"));
    files().clear();
    EXPECT_TRUE(korv3::landmines_load("landmines.qrd", "m1", "m1"));
    EXPECT_EQ(korv3::landmine_count(), 1u);
    EXPECT_EQ(korv3::landmine_radius(), 5.0f);
    // The 1 comes from the first load; the missing file gave no tree to free.
    EXPECT_EQ(g_freed, 1);
}

TEST_F(Landmines, LoadsAppendUntilCleared) {
    ASSERT_TRUE(load("first", "weapon (mine_gun) m1 ((1.0 2.0 3.0))"));
    // This load adds its mine behind the first and its radius of 8 now holds for both.
    ASSERT_TRUE(load("second", "weapon (mine_gun) radius (8.0) m1 ((4.0 5.0 6.0))"));
    EXPECT_EQ(korv3::landmine_count(), 2u);
    korv3::landmines_clear();
    EXPECT_EQ(korv3::landmine_count(), 0u);
    EXPECT_EQ(korv3::landmine_weapon(), nullptr);
    EXPECT_EQ(korv3::landmine_radius(), 20.0f);
    EXPECT_EQ(korv3::landmine_radius_sq(), 400.0f);
    // The second mine stood exactly here, so only the clear can explain a check that finds
    // nothing.
    const float at[3] = {4.0f, 5.0f, 6.0f};
    EXPECT_FALSE(korv3::landmines_check(at));
}

TEST_F(Landmines, ExplodesStrictlyWithinTheRadiusAndStaysSpent) {
    landmine_calls().ground_test = ground;
    ASSERT_TRUE(load("pair", "weapon (mine_gun) m1 ((0.0 0.0 0.0) (0.0 0.0 10.0) (100.0 0.0 0.0))"));
    EXPECT_FALSE(korv3::landmines_check(nullptr));
    // Exactly the radius away from the third mine: no explosion.
    const float edge[3] = {80.0f, 0.0f, 0.0f};
    // 100 - 80 = 20, and 400 is not less than 400. The other two mines are at least 80 away.
    EXPECT_FALSE(korv3::landmines_check(edge));
    EXPECT_TRUE(calls.lines.empty());
    // Within both of the first two.
    const float between[3] = {0.0f, 0.0f, 5.0f};
    // Each of the first two mines is 5 away, a square of 25 against 400, so one check sets off
    // both.
    EXPECT_TRUE(korv3::landmines_check(between));
    // Mines go off in list order, and each runs ground test, effect, damage test and damage before
    // the next one starts.
    EXPECT_EQ(calls.lines,
              (std::vector<std::string>{"ground 0 50 0", "fire at 0 0 0 hit 0 0 0 weight 1.000000",
                                        "test 0 0 0 count 1", "damage 0 0 0", "ground 0 50 10",
                                        "fire at 0 0 10 hit 0 0 10 weight 1.000000", "test 0 0 10 count 1",
                                        "damage 0 0 10"}));
    EXPECT_EQ(korv3::landmine_at(0)->active, 0);
    EXPECT_EQ(korv3::landmine_at(1)->active, 0);
    EXPECT_EQ(korv3::landmine_at(2)->active, 1);
    calls.lines.clear();
    // The same position again: the spent mines are skipped before their distance is measured, so
    // no entry is called.
    EXPECT_FALSE(korv3::landmines_check(between));
    EXPECT_TRUE(calls.lines.empty());
    EXPECT_EQ(korv3::landmine_count(), 3u);
}

// Effect and damage are independent: each case blocks one of them and expects the other to follow
// its own rule. The mine is spent in every case, even when the damage test fails.
TEST_F(Landmines, EffectNeedsTheGroundAndDamageNeedsDamage) {
    struct Case {
        const char* name;
        bool ground_installed;
        std::int32_t ground_answer;
        float damage;
        bool damage_passes;
        std::vector<std::string> lines;
    };
    // With zero damage the damage test is not even asked. The effect's target reads 1 0 3 for a
    // mine at 1 2 3, since the shot's height is not set from the mine.
    const Case cases[] = {
        {"no_ground_test", false, 0, 0.5f, true, {"test 1 2 3 count 1", "damage 1 2 3"}},
        {"ground_refuses", true, 1, 0.5f, true, {"ground 1 52 3", "test 1 2 3 count 1", "damage 1 2 3"}},
        {"no_damage", true, 0, 0.0f, true, {"ground 1 52 3", "fire at 1 0 3 hit 1 2 3 weight 1.000000"}},
        {"test_fails", false, 0, 0.5f, false, {"test 1 2 3 count 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korv3::landmines_clear();
        calls.lines.clear();
        landmine_calls().ground_test = c.ground_installed ? ground : nullptr;
        calls.ground_answer = c.ground_answer;
        calls.damage_passes = c.damage_passes;
        mine_weapon().damage = c.damage;
        ASSERT_TRUE(load("one", "weapon (mine_gun) m1 ((1.0 2.0 3.0))"));
        const float on[3] = {1.0f, 2.0f, 3.0f};
        EXPECT_TRUE(korv3::landmines_check(on));
        EXPECT_EQ(calls.lines, c.lines);
        EXPECT_EQ(korv3::landmine_at(0)->active, 0);
    }
}

}  // namespace
