// The MODS flow's settings and list edits, and the missions the MODS screen
// offers for a mod and for the game.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korv3/mods/campaigns/mods_missions.h"
#include "korv3/mods/mod_campaign.h"
#include "korv3/mods/mod_info.h"
#include "korv3/mods/mods_settings.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using korv3::ModsMission;
using Names = std::vector<std::string>;
using Missions = std::vector<std::pair<std::string, int>>;

// Only world and number are set; every other field of a mission keeps its default, so these lists
// test nothing else.
std::vector<korv3::CampaignMission> missions(const Missions& list) {
    std::vector<korv3::CampaignMission> out;
    for (const auto& [world, number] : list) {
        korv3::CampaignMission m;
        m.world = world;
        m.number = number;
        out.push_back(m);
    }
    return out;
}

// Reducing the result to plain pairs lets one EXPECT_EQ compare the whole list, its order and
// repeats included.
Missions pairs(const std::vector<ModsMission>& list) {
    Missions out;
    for (const ModsMission& m : list) out.emplace_back(m.world, m.number);
    return out;
}

TEST(ModsMissions, TheArchiveNameRule) {
    struct Case {
        const char* name;
        int number;  // 0: none
    };
    // Blanks around the number, a plus sign, leading zeros and text after a space behind ".qbd"
    // are let through; a longer ending is not, so "readerm3.qbd tail" gives 3 but
    // "readerm3.qbd.bak" gives none. Letter case counts, and nine digits is the longest number
    // accepted here.
    const std::vector<Case> cases = {
        {"readerm3.qbd", 3},
        {"readerm12.qbd", 12},
        {"readerm5 .qbd", 5},
        {"readerm +7.qbd", 7},
        {"readerm007.qbd", 7},
        {"readerm3.qbd tail", 3},
        {"readerm999999999.qbd", 999999999},
        {"readerm0.qbd", 0},
        {"readerm-2.qbd", 0},
        {"readerm3.qbd.bak", 0},
        {"readerm3.qbdx", 0},
        {"Readerm3.qbd", 0},
        {"readerm3.QBD", 0},
        {"readerm.qbd", 0},
        {"readerm3", 0},
        {"readerm3 ", 0},
        {"readerm+.qbd", 0},
        {"readerm1234567890.qbd", 0},
        {"readerm99999999999.qbd", 0},
    };
    // Numbers the saved names name0, name1 and so on, so that no two rows share one.
    int seed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kv3test::save_seed("fuzz_mission_archive_name", "name" + std::to_string(seed++), c.name);
        const std::optional<std::int32_t> n = korv3::mission_archive_number(c.name);
        // Zero in a row means an empty optional, so "readerm0.qbd" must give no value at all, not
        // the number 0.
        if (c.number == 0)
            EXPECT_FALSE(n);
        else
            EXPECT_EQ(n, c.number);
    }
}

// Googletest builds a new fixture for each test, so each starts with its own temporary folder.
struct MissionsTest : ::testing::Test {
    kv3test::TempDir dir;
    // mod_campaigns() is one list shared by the whole process; without the clearing, a campaign
    // pushed by one test would show up in the next.
    void TearDown() override { korv3::mod_campaigns().clear(); }
    // Makes the mod's folder on disk but only names its worlds; a test that wants a world's folder
    // makes it itself.
    korv3::ModInfo mod(const char* folder, Names worlds) {
        korv3::ModInfo m;
        m.folder = folder;
        m.path = (dir / "mods" / folder).string();
        m.worlds = std::move(worlds);
        fs::create_directories(m.path);
        return m;
    }
    void touch(const fs::path& path) { kv3test::write_file(path, "x"); }
};

TEST_F(MissionsTest, CampaignFilesDescribeTheModAlone) {
    const korv3::ModInfo m = mod("m", {"w"});
    // This file is there to be ignored: once the mod has campaign files, mission 9 in its world
    // folder is not listed.
    touch(dir / "mods" / "m" / "qbd" / "w" / "readerm9.qbd");
    korv3::CampaignFile a;
    a.mod = "m";
    a.missions = missions({{"w", 3}, {"c1", 2}, {"w", 3}});
    korv3::CampaignFile b;
    b.mod = "m";
    // The pair c1 2 repeats one of the first campaign's and drops out, while W 3 stays, since the
    // worlds "w" and "W" count as different here.
    b.missions = missions({{"c1", 2}, {"W", 3}});
    korv3::CampaignFile other;
    // The mod's folder name is matched with its letter case, so the campaign of "M" gives nothing
    // to "m".
    other.mod = "M";
    other.missions = missions({{"x", 1}});
    for (auto* c : {&a, &other, &b}) korv3::mod_campaigns().push_back(*c);
    EXPECT_EQ(pairs(korv3::mod_missions(m)), (Missions{{"w", 3}, {"c1", 2}, {"W", 3}}));
}

TEST_F(MissionsTest, WorldFoldersInAscendingOrderRepeatsKept) {
    const korv3::ModInfo m = mod("m", {"w", "v", "missing"});
    // Both readerm1 and readerm01 give 1 and both stay; 10 after 3 shows an order by number, not
    // by text.
    for (const char* f : {"readerm3.qbd", "readerm1.qbd", "readerm10.qbd", "readerm01.qbd", "notes.txt"})
        touch(dir / "mods" / "m" / "qbd" / "w" / f);
    fs::create_directories(dir / "mods" / "m" / "qbd" / "v" / "readerm4.qbd");  // a folder counts too
    EXPECT_EQ(pairs(korv3::mod_missions(m)), (Missions{{"w", 1}, {"w", 1}, {"w", 3}, {"w", 10}, {"v", 4}}));
}

TEST_F(MissionsTest, AWorldValueThatIsNoPlainNameListsNothing) {
    // The files lie just where the world values would lead: from mods/m/qbd, "../../outside"
    // reaches mods/outside. An empty result therefore means the value was refused, not that
    // nothing was found.
    touch(dir / "mods" / "outside" / "readerm2.qbd");
    touch(dir / "mods" / "m" / "qbd" / "a b" / "readerm1.qbd");
    touch(dir / "mods" / "m" / "qbd" / "in" / "deep" / "readerm1.qbd");
    const korv3::ModInfo m = mod("m", {"../../outside", "..\\..\\outside", "a b", "in/deep", ".", ".."});
    EXPECT_TRUE(korv3::mod_missions(m).empty());
}

TEST_F(MissionsTest, TheGamesMissionsFollowTheModsWithoutRepeats) {
    const korv3::ModInfo m = mod("m", {});
    korv3::CampaignFile c;
    c.mod = "m";
    // C1 3 also stands for the install's c1 3: the comparison across the two lists ignores case,
    // and the mod's spelling is the one kept.
    c.missions = missions({{"C1", 3}, {"c1", 7}});
    korv3::mod_campaigns().push_back(c);
    const fs::path install = dir / "install";
    // The lab folder's mission is expected in the result and the moon folder's is not, so a folder
    // under qbd is not enough to be offered.
    for (const char* f : {"qbd/c1/readerm3.qbd", "qbd/c1/readerm1.qbd", "qbd/c2/readerm2.qbd",
                          "qbd/lab/readerm1.qbd", "qbd/moon/readerm1.qbd"})
        touch(install / f);
    EXPECT_EQ(pairs(korv3::mod_and_game_missions(m, install.string())),
              (Missions{{"C1", 3}, {"c1", 7}, {"c1", 1}, {"c2", 2}, {"lab", 1}}));
    // An install without a qbd folder: the mod's own alone.
    EXPECT_EQ(pairs(korv3::mod_and_game_missions(m, (dir / "empty").string())),
              (Missions{{"C1", 3}, {"c1", 7}}));
}

TEST(ModsListEdits, ToggleAndMove) {
    Names names = {"a", "b", "a"};
    // Only the first "a" goes; the second one stays in the list.
    korv3::list_toggle_name(names, "a");
    EXPECT_EQ(names, (Names{"b", "a"}));
    // A name not yet in the list is added at its end.
    korv3::list_toggle_name(names, "c");
    EXPECT_EQ(names, (Names{"b", "a", "c"}));
    struct Move {
        const char* name;
        int step;
        bool moved;
        Names after;
    };
    // The rows run on one list, each starting from the row before. A step past either end or an
    // unknown name is refused, while step 0 counts as moved. Moving "a" by 2 in a, b, c gives c,
    // b, a: the two names change places, and the one between them stays.
    const std::vector<Move> moves = {
        {"b", -1, false, {"b", "a", "c"}}, {"c", 1, false, {"b", "a", "c"}}, {"x", 1, false, {"b", "a", "c"}},
        {"a", 0, true, {"b", "a", "c"}},   {"a", -1, true, {"a", "b", "c"}}, {"a", 2, true, {"c", "b", "a"}},
        {"c", 5, false, {"c", "b", "a"}},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(std::string(m.name) + " " + std::to_string(m.step));
        EXPECT_EQ(korv3::list_move_name(names, m.name, m.step), m.moved);
        EXPECT_EQ(names, m.after);
    }
}

TEST(ModsSettings, StartValuesAndTheStartUpsLines) {
    // These start values hold only while nothing earlier in the process has changed the settings.
    EXPECT_EQ(korv3::mods_screen_id(), 0u);
    EXPECT_FALSE(korv3::mods_play_mission_start());
    EXPECT_FALSE(korv3::mods_edit_mission_start());
    EXPECT_FALSE(korv3::mods_restart_into_entry());
    EXPECT_FALSE(korv3::mods_restart_into_mission());
    // Both calls must give the same object, or a folder written through one would be lost to the
    // next reader.
    EXPECT_EQ(&korv3::mods_install_folder(), &korv3::mods_install_folder());

    testing::internal::CaptureStdout();
    // With the last argument false nothing is printed, though the entry "k" is still stored.
    korv3::set_mods_settings_at_start("/w", {"a", "b"}, "k", false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(korv3::mods_entry_at_start(), "k");
    EXPECT_FALSE(korv3::open_mods_at_start());
    EXPECT_EQ(korv3::mods_mounted_names(), (Names{"a", "b"}));
    EXPECT_EQ(korv3::mods_write_folder(), "/w");

    testing::internal::CaptureStdout();
    korv3::set_mods_settings_at_start("/w", {}, "k", true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kv3: the main menu opens on MODS (--open-mods)\n"
              "kv3: MODS opens with the campaign k chosen (--mods-entry)\n");
    EXPECT_TRUE(korv3::open_mods_at_start());
    // The settings outlive the test, so the ones it changed are put back by hand; the mounted
    // names were last set to an empty list above.
    korv3::open_mods_at_start() = false;
    korv3::mods_entry_at_start().clear();
    korv3::mods_write_folder().clear();
}

}  // namespace
