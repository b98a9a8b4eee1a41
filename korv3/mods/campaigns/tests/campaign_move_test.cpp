#include "korv3/mods/campaigns/campaign_move.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "korv3/mods/campaigns/campaigns.h"
#include "testing/mod_tree.h"
#include "testing/open_counter.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

struct MoveFixture : ::testing::Test {
    kv3test::TempDir dir;
    kv3test::ModTree tree{dir / "w"};
    std::string w = (dir / "w").string();

    std::string cfg() const { return kv3test::read_file(dir / "w" / "kv3.cfg"); }
    std::string mods_txt(const std::string& key) const {
        const fs::path p = dir / "w" / "campaigns" / key / "mods.txt";
        return fs::exists(p) ? kv3test::read_file(p) : "(none)";
    }
    Lines ticks(const std::string& key) const { return korv3::read_campaign_mods(w, key); }
};

TEST_F(MoveFixture, TicksGoToTheGameAndToTickedCampaignModsThenTheMark) {
    tree.mod_txt("a", {"name=A"}).mod_txt("c", {"name=C", "kind=campaign"}).mod_txt("b", {"name=B"});
    tree.kv3_cfg({"mod=a", "mod=c", "mod=gone", "mod=A"});
    const Lines lines = korv3::move_mods_to_campaigns(w);
    EXPECT_EQ(lines, (Lines{"mods: kv3 takes the 1 mods kv3.cfg had on", "mods: c takes the 1 mods kv3.cfg had on",
                            "mods: moved to their campaigns (kv3.cfg's mods_moved=1)"}));
    EXPECT_EQ(ticks("kv3"), (Lines{"a"}));
    EXPECT_EQ(ticks("c"), (Lines{"a"}));
    EXPECT_EQ(mods_txt("b"), "(none)");  // b was not ticked as a campaign
    EXPECT_EQ(cfg(), "mod=a\nmod=c\nmod=gone\nmod=A\nmods_moved=1\n");
    // Once only: the mark stops a second hand-out even after the ticks are gone.
    fs::remove(dir / "w" / "campaigns" / "kv3" / "mods.txt");
    EXPECT_TRUE(korv3::move_mods_to_campaigns(w).empty());
    EXPECT_EQ(mods_txt("kv3"), "(none)");
}

// A kv3.cfg beyond the cap of the settings file is the settings reader's to
// tell: the move says nothing of it (no line calling it a mod's text file),
// hands nothing out and leaves the file as it was (sparse, never read).
TEST_F(MoveFixture, AHugeKv3CfgIsLeftToItsOwnReader) {
    tree.mod_txt("a", {"name=A"});
    const fs::path cfg_path = dir / "w" / "kv3.cfg";
    kv3test::write_file(cfg_path, "mod=a\n");
    fs::resize_file(cfg_path, (std::uintmax_t{4} << 20) + 1);
    testing::internal::CaptureStdout();
    const Lines lines = korv3::move_mods_to_campaigns(w);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, "");
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(mods_txt("kv3"), "(none)");
    EXPECT_EQ(fs::file_size(cfg_path), (std::uintmax_t{4} << 20) + 1);
}

TEST_F(MoveFixture, TheMarkLineKeepsTheFilesLineEnds) {
    tree.mod_txt("a", {"name=A"});
    struct Row {
        const char* what;
        std::string before, after;
        bool has_lines;
    };
    const std::vector<Row> rows = {
        {"CR LF", "x=1\r\nmod=a\r\n", "x=1\r\nmod=a\r\nmods_moved=1\r\n", true},
        {"LF without a last line end", "mod=a", "mod=a\nmods_moved=1\n", true},
        {"marked with CR LF", "mod=a\r\nmods_moved=1\r\n", "mod=a\r\nmods_moved=1\r\n", false},
        {"a blank after the mark is no mark", "mod=a\nmods_moved=1 \n", "mod=a\nmods_moved=1 \nmods_moved=1\n", true},
        {"only missing mods: still marked", "mod=nothing\n", "mod=nothing\nmods_moved=1\n", true},
        {"no mod= line: not marked", "x=1\n", "x=1\n", false},
    };
    for (const Row& r : rows) {
        fs::remove_all(dir / "w" / "campaigns");
        kv3test::write_file(dir / "w" / "kv3.cfg", r.before);
        const Lines lines = korv3::move_mods_to_campaigns(w);
        EXPECT_EQ(cfg(), r.after) << r.what;
        EXPECT_EQ(!lines.empty(), r.has_lines) << r.what;
    }
}

TEST_F(MoveFixture, SavedTicksAreNeverOverwrittenAndTwiceCountsTwice) {
    tree.mod_txt("a", {"name=A"}).mod_txt("c", {"name=C", "kind=campaign"});
    kv3test::write_file(dir / "w" / "campaigns" / "kv3" / "mods.txt", "saved\n");
    tree.kv3_cfg({"mod=a", "mod=c", "mod=a"});
    const Lines lines = korv3::move_mods_to_campaigns(w);
    EXPECT_EQ(lines, (Lines{"mods: c takes the 2 mods kv3.cfg had on",
                            "mods: moved to their campaigns (kv3.cfg's mods_moved=1)"}));
    EXPECT_EQ(mods_txt("kv3"), "saved\n");
    EXPECT_EQ(ticks("c"), (Lines{"a"}));
}

TEST_F(MoveFixture, OldPilotsMoveIntoTheirCampaignOnce) {
    tree.mod_txt("m", {"name=M", "campaign=tour.txt"}).campaign("m", "tour.txt", {"name=Tour", "mission=c1 1"});
    const fs::path old_pilots = dir / "w" / "pilots" / "mods" / "m" / "tour";
    kv3test::write_file(old_pilots / "kv3-campaign.txt", "old\n");
    kv3test::write_file(old_pilots / "ace.plt", "pilot");
    // No kv3.cfg: the pilots still move and nothing is marked.
    const Lines lines = korv3::move_mods_to_campaigns(w);
    ASSERT_EQ(lines, (Lines{"mods: m~tour's pilots moved from pilots/mods/m/tour"}));
    const fs::path moved = fs::path(korv3::campaign_folder(w, "m~tour")) / "pilots";
    EXPECT_EQ(kv3test::read_file(moved / "ace.plt"), "pilot");
    EXPECT_FALSE(fs::exists(moved / "kv3-campaign.txt"));
    EXPECT_FALSE(fs::exists(old_pilots));
    EXPECT_FALSE(fs::exists(dir / "w" / "kv3.cfg"));
    // A campaign that has pilots already keeps them; the old folder stays.
    kv3test::write_file(old_pilots / "kv3-campaign.txt", "old\n");
    EXPECT_TRUE(korv3::move_mods_to_campaigns(w).empty());
    EXPECT_TRUE(fs::exists(old_pilots / "kv3-campaign.txt"));
    EXPECT_EQ(kv3test::read_file(moved / "ace.plt"), "pilot");
}

// With no ticks in kv3.cfg and no old pilots folder of the mods there is
// nothing to move, and no mod's description is read for it; old pilots under
// a pilots/mods that is a link to a folder move as any.
TEST_F(MoveFixture, NothingToMoveReadsNoModAndALinkedOldPilotsFolderStillMoves) {
    tree.mod_txt("m", {"name=M", "campaign=tour.txt"}).campaign("m", "tour.txt", {"name=Tour", "mission=c1 1"});
    tree.kv3_cfg({"fullscreen=0"});
    kv3test::OpenCounter opens;
    opens.watch(tree.mod("m"));
    EXPECT_TRUE(korv3::move_mods_to_campaigns(w).empty());
    EXPECT_TRUE(opens.take().empty());
    EXPECT_EQ(cfg(), "fullscreen=0\n");
    const fs::path elsewhere = dir / "old-pilots";
    kv3test::write_file(elsewhere / "m" / "tour" / "kv3-campaign.txt", "old\n");
    kv3test::write_file(elsewhere / "m" / "tour" / "ace.plt", "pilot");
    fs::create_directories(dir / "w" / "pilots");
    fs::create_directory_symlink(elsewhere, dir / "w" / "pilots" / "mods");
    EXPECT_EQ(korv3::move_mods_to_campaigns(w), (Lines{"mods: m~tour's pilots moved from pilots/mods/m/tour"}));
    EXPECT_EQ(opens.take()[tree.mod("m").string() + "/mod.txt"], 1);
    EXPECT_EQ(kv3test::read_file(fs::path(korv3::campaign_folder(w, "m~tour")) / "pilots" / "ace.plt"), "pilot");
}

}  // namespace
