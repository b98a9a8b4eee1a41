// The lines and campaign files written for the new worlds of a mod added
// without mod.txt, the sentences that tell a world, and the check's lines for
// worlds, campaigns and salvage keys.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/check/mod_check.h"
#include "korv3/mods/mod_campaign.h"
#include "korv3/mods/mod_worlds.h"
#include "testing/mod_tree.h"
#include "testing/testing.h"

namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// Stands in for a world found in a mod's folder; the lists left out are empty.
korv3::ModWorld world(std::string name, std::vector<std::int32_t> missions, std::vector<std::int32_t> ia = {},
                      std::vector<std::int32_t> mp = {}) {
    korv3::ModWorld w;
    w.name = std::move(name);
    w.missions = std::move(missions);
    w.ia_maps = std::move(ia);
    w.mp_maps = std::move(mp);
    // Without this the description would add its sentence about a build script that is in neither
    // place.
    w.script_in_folder = true;
    return w;
}

const char kComment[] = "# Written by the game when this mod was added: the world's missions in number order.\n";

TEST(WriteWorldMissions, AlphaAndMesaBesideAnUpperCaseMesaTxt) {
    kv3test::TempDir dir;
    // The name differs from mesa.txt only in case. On a file system that ignores case the two are
    // one file, so the writer has to move on to mesa_2.txt.
    kv3test::write_file(dir / "MESA.TXT", "keep");
    Lines messages;
    // Alpha has maps but no missions, so it gets an ia_world line and no campaign; mesa's
    // multiplayer map adds no line.
    const Lines lines = korv3::write_world_missions(
        dir.path().string(), {world("Alpha", {}, {1, 2}), world("mesa", {2, 5}, {}, {3})}, messages);
    EXPECT_EQ(lines, (Lines{"world=Alpha", "ia_world=Alpha Alpha", "world=mesa", "campaign=mesa_2.txt"}));
    EXPECT_EQ(kv3test::read_file(dir / "mesa_2.txt"),
              std::string(kComment) + "name=mesa\nmission=mesa 2\nmission=mesa 5\n");
    EXPECT_EQ(kv3test::read_file(dir / "MESA.TXT"), "keep");
    // Alpha is not mentioned, because the messages tell of campaign files alone.
    EXPECT_EQ(messages, Lines{"world mesa: campaign mesa_2.txt of its 2 missions"});
}

// Each row: the world's name and missions, a file already in the folder,
// the campaign file expected (empty: none) and the messages.
struct NameCase {
    std::string name;
    std::vector<std::int32_t> missions;
    std::string present;
    std::string file;
    Lines messages;
};

TEST(WriteWorldMissions, FileNamesCountsAndLeftOutMissions) {
    const std::string long_name = "abcdefghijklmnopqrstuvwxyz0123456789";
    // In "w1" the repeated mission 1 is kept and counted, giving 3. The 36-character name is cut
    // to 28 for its file but stays whole in the message. "z" loses 0 and 100 and keeps one
    // mission; "only0" keeps none, so no file is written.
    const std::vector<NameCase> cases = {
        {"mod", {4}, "mod.txt", "mod_2.txt", {"world mod: campaign mod_2.txt of its 1 mission"}},
        {"w1", {1, 1, 3}, "", "w1.txt", {"world w1: campaign w1.txt of its 3 missions"}},
        {long_name, {1}, "", long_name.substr(0, 28) + ".txt",
         {"world " + long_name + ": campaign " + long_name.substr(0, 28) + ".txt of its 1 mission"}},
        {"z", {0, 2, 100}, "", "z.txt",
         {"world z: mission 0 is not a number from 1 to 99, left out of its campaign file",
          "world z: mission 100 is not a number from 1 to 99, left out of its campaign file",
          "world z: campaign z.txt of its 1 mission"}},
        {"only0", {0}, "", "", {"world only0: mission 0 is not a number from 1 to 99, left out of its campaign file"}},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each row keeps one row's files from taking the names of
        // another's.
        kv3test::TempDir dir;
        if (!c.present.empty()) kv3test::write_file(dir / c.present, "x");
        Lines messages;
        const Lines lines = korv3::write_world_missions(dir.path().string(), {world(c.name, c.missions)}, messages);
        EXPECT_EQ(messages, c.messages);
        // The world line is expected even when no campaign file could be made for it.
        Lines want = {"world=" + c.name};
        if (!c.file.empty()) {
            want.push_back("campaign=" + c.file);
            // The campaign reader takes the file the game wrote.
            korv3::CampaignFile campaign;
            // Reading the file back ties the writer to the reader: a change to the format on one
            // side alone fails here.
            EXPECT_TRUE(korv3::load_mod_campaign(dir.path().string(), "m", c.file, campaign)) << campaign.error;
        }
        EXPECT_EQ(lines, want);
    }
}

TEST(WriteWorldMissions, MoreThan99MissionsAreCutSoTheReaderTakesTheFile) {
    kv3test::TempDir dir;
    // Of the 101 missions 99 are kept. The two past the limit give one message each and the
    // summary is the third; the repeated 7 shows that the limit is on entries, not on different
    // numbers.
    std::vector<std::int32_t> missions(101, 7);
    Lines messages;
    const Lines lines = korv3::write_world_missions(dir.path().string(), {world("big", missions)}, messages);
    // An ASSERT here and on the next check, since the lines after them index messages and read
    // big.txt.
    ASSERT_EQ(lines, (Lines{"world=big", "campaign=big.txt"}));
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "world big: mission 7 is past the 99 missions a campaign holds, left out of its campaign file");
    EXPECT_EQ(messages[2], "world big: campaign big.txt of its 99 missions");
    korv3::CampaignFile campaign;
    EXPECT_TRUE(korv3::load_mod_campaign(dir.path().string(), "m", "big.txt", campaign)) << campaign.error;
    EXPECT_EQ(campaign.missions.size(), 99u);
}

TEST(WriteWorldMissions, ANameOfOtherCharactersWritesNothing) {
    kv3test::TempDir dir;
    Lines messages;
    // Written out as it stands, the first name would end its line and start a salvage_chance line
    // of its own. Both names are refused whole: no line, no file, and one message each.
    const Lines lines = korv3::write_world_missions(
        dir.path().string(), {world("x\nsalvage_chance=100", {1}), world("a b", {1})}, messages);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(WriteWorldMissions, AllNamesTakenWritesNoCampaign) {
    kv3test::TempDir dir;
    // Takes w.txt whatever the case of its letters, and an empty file is enough to take it.
    kv3test::write_file(dir / "W.txt", "");
    // Folders hold the numbered names here, so anything of that name counts as taken. The tries
    // end with w_99.txt; no w_100.txt is made.
    for (int n = 2; n <= 99; ++n) fs::create_directory(dir / ("w_" + std::to_string(n) + ".TXT"));
    Lines messages;
    EXPECT_EQ(korv3::write_world_missions(dir.path().string(), {world("w", {1})}, messages), Lines{"world=w"});
    EXPECT_EQ(messages, Lines{"world w: no free name for its campaign file, none written"});
}

TEST(WorldDescription, Sentences) {
    // One map beside two maps checks the singular and the plural within one sentence.
    korv3::ModWorld mesa = world("mesa", {1, 2, 3}, {1}, {1, 2});
    EXPECT_EQ(korv3::world_description(mesa),
              Lines{"The world mesa has 3 missions, 1 Instant Action map and 2 multiplayer maps."});
    korv3::ModWorld bare = world("bare", {});
    // Each field set from here on brings its own sentence, in a fixed order: the contents, the
    // script, the scenery, then the missing files.
    bare.script_in_folder = false;
    bare.scenery_from = "c1";
    bare.missing = {"reader.qbd", "anim.qbd"};
    EXPECT_EQ(korv3::world_description(bare),
              (Lines{"The world bare has no missions or maps of its own.",
                     "Its build script bare.gs is in neither the mod's qbd\\interp.qbd nor its folder: nothing on "
                     "it can load.",
                     "Its script takes c1's scenery (its draxel.qbd and animations); its missions, world records "
                     "and textures are its own.",
                     "It has no reader.qbd (its world records (world.qrd)) and anim.qbd (its animations)."}));
    // Zero takes the plural form.
    EXPECT_EQ(korv3::count_text(0, "mission", "missions"), "0 missions");
}

// The ending shared by the warnings about a mod.txt line that is left out, so the tests below
// spell out just the part that differs.
const char kLeft[] =
    ". The rebuild: this line of mod.txt is left out and the rest of the mod is used. The "
    "original game: has no mod.txt (mods are the rebuild's own).";

// Keeps the lines on worlds, campaigns and salvage, in the order given. The check's other lines
// are dropped, so a change to their wording does not fail these tests.
Lines phase_lines(const Lines& all) {
    Lines kept;
    for (const std::string& l : all)
        if (l.starts_with("world ") || l.starts_with("salvage") || l.starts_with("mission_salvage") ||
            l.starts_with("warning: world") || l.starts_with("warning: salvage") ||
            l.starts_with("warning: mission_salvage") || l.starts_with("campaign") || l.starts_with("warning: campaign"))
            kept.push_back(l);
    return kept;
}

TEST(ModCheckWorlds, RepeatedWorldsNotesAndSalvageLines) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    // NEW repeats new but for its case, 007 must be read as 7, mission 0 is no mission number, and
    // the last line lacks its percentage.
    tree.mod_txt("m", {"name=M", "world=new", "world=NEW", "campaign=c.txt", "salvage_chance=007",
                       "mission_salvage=c1 3 25", "mission_salvage=c1 0 25", "mission_salvage=c1 3"})
        .world("m", "new", "draxel.zip")
        .file("m", "new.gs", "x")
        .file("m", "qbd/new/readerm1.qbd", "x")
        .campaign("m", "c.txt", {"name=C", "mission=New 1"});
    korv3::ModFindings f;
    std::int32_t errors = 0;
    const Lines lines = phase_lines(korv3::mod_check(tree.mod("m").string(), "", &errors, &f));
    // The campaign's mission "New 1" draws no warning, though the world's folder is spelled "new".
    // The lines come grouped by kind: worlds, campaigns, then salvage.
    const Lines want = {
        "world new: ok",
        "warning: world NEW: there is a world NEW already" + std::string(kLeft),
        "campaign c.txt \"C\": 1 missions",
        "salvage_chance 7: ok",
        "mission_salvage c1 3 25: ok",
        "warning: mission_salvage c1 0 25: it wants a world, a mission number and a whole number from 0 to 100" +
            std::string(kLeft),
        "warning: mission_salvage c1 3: it wants a world, a mission number and a whole number from 0 to 100" +
            std::string(kLeft),
    };
    EXPECT_EQ(lines, want);
    // The repeated world is left out of the findings too, not just warned about.
    EXPECT_EQ(f.worlds, Lines{"new"});
    // Guards the [0] below, which would read past an empty list.
    ASSERT_FALSE(f.world_notes.empty());
    EXPECT_EQ(f.world_notes[0], "The world new has 1 mission.");
    EXPECT_FALSE(f.salvage_text.empty());
}

TEST(ModCheckWorlds, SalvageChanceOutsideTheRange) {
    // One above the top, one below zero, one with far too many digits, and one with a sign after a
    // number that would itself be in range.
    for (const char* value : {"101", "-5", "1234567", "50%"}) {
        SCOPED_TRACE(value);
        kv3test::TempDir dir;
        kv3test::ModTree tree(dir.path());
        tree.mod_txt("m", {"name=M", std::string("salvage_chance=") + value});
        korv3::ModFindings f;
        std::int32_t errors = 0;
        const Lines lines = phase_lines(korv3::mod_check(tree.mod("m").string(), "", &errors, &f));
        EXPECT_EQ(lines, Lines{"warning: salvage_chance " + std::string(value) +
                               ": it is not a whole number from 0 to 100" + kLeft});
        // A refused value must leave no salvage sentence behind.
        EXPECT_TRUE(f.salvage_text.empty());
    }
}

}  // namespace
