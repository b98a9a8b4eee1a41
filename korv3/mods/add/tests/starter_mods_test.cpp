// Starter mods: the kinds' files byte for byte, the refusals that leave the
// disk untouched, a folder already there, and a file that cannot be written,
// over message libraries made by the test's PE writer.

#include "korv3/mods/add/starter_mods.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "korv3/mods/mod_info.h"
#include "platform/os/regular_file.h"
#include "testing/pe_writer.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

// The message names with the numbers the test library gives them. The order matters: the
// translation's strings.txt is expected in it, and the refusal test leaves out MSG_QUIT_BTN by
// dropping the last entry.
const std::vector<kv3test::PeKey> kButtons = {
    {"MSG_CAMPAIGN_BTN", 101}, {"MSG_INSTANT_ACTION_BTN", 102}, {"MSG_TRAINING_BTN", 103},
    {"MSG_MP_BTN", 104},       {"MSG_OPTIONS_BTN", 105},        {"MSG_CREDITS_BTN", 106},
    {"MSG_QUIT_BTN", 107},
};

// Collects the regular files below a folder as relative paths with forward slashes. The set makes
// the order of the directory walk irrelevant. Empty folders do not show, and a folder that is
// missing throws.
std::set<std::string> files_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), folder).generic_string());
    return out;
}

// dir has to stay the first member, since the two paths after it are built from it. SetUp makes
// the install but neither "mods" nor its parent "w", so a test can tell from the disk whether a
// starter began to write.
struct StarterMods : ::testing::Test {
    kv3test::TempDir dir;
    fs::path install = dir / "install";
    fs::path mods = dir / "w" / "mods";
    void SetUp() override { write_dll(kButtons); }
    // The fault hook is shared by the whole process, so it is taken off after each test, also
    // after one that failed.
    void TearDown() override { platform::set_file_fault(nullptr); }
    // Writes the library over any earlier one. It has texts for 101 and 107 only, while the
    // translation starter is expected to write all seven lines: it goes by the message keys, not
    // by the texts.
    void write_dll(const std::vector<kv3test::PeKey>& keys) {
        kv3test::PeDll dll;
        dll.languages.push_back({{101, "Campaign", 0}, {107, "Quit", 0}});
        dll.keys = keys;
        kv3test::write_file(install / "Korv3Msg.dll", kv3test::build_message_dll(dll).bytes);
    }
    tolvek::Outcome make(const std::string& kind) {
        return korv3::make_starter_mods(kind, install.string(), mods.string());
    }
};

// The lines that follow the name in every starter's mod.txt. The game key is asked of the build,
// so the same test serves a build for either game.
const std::string kHead =
    "for=" + korv3::this_game_key() + "\nauthor=Korvash 3 rebuild (a starter mod)\nversion=1\n";

TEST_F(StarterMods, EachKindWritesItsFiles) {
    // The files are compared byte for byte, so a change of wording in a starter has to be made
    // here as well. "about" holds just the opening sentence of about_this_mod.txt; the rest is the
    // same for each kind but for the kind's name and is added in the loop.
    const struct {
        const char* kind;
        std::set<std::string> files;
        std::string mod_txt;
        const char* about;
    } cases[] = {
        {"salvage",
         {"about_this_mod.txt", "mod.txt"},
         "name=Starter: Generous Salvage\n" + kHead +
             "description=Every kill's salvage is offered (the original offers it one time in two).\n"
             "# 0 to 100: how many times in 100 a destroyed vehicle's weapons, and a destroyed mech that "
             "lost a leg, "
             "are offered.\nsalvage_chance=100\n"
             "# One mission of its own, over the line above: its world's folder, its number, 0 to 100. For "
             "example:\n"
             "# mission_salvage=c1 2 50\n",
         "Sets how often a kill's salvage is offered: always (salvage_chance=100 in mod.txt). Tick it for a "
         "campaign on MODS; the main menu's campaign is never changed."},
        {"mission",
         {"about_this_mod.txt", "mod.txt", "one_mission.txt"},
         "name=Starter: One Mission\n" + kHead +
             "description=A campaign of one mission: the game's own c1 mission "
             "1.\ncampaign=one_mission.txt\n",
         "A custom campaign of one mission, on the game's own c1 mission 1, with its own pilots (MODS, "
         "CAMPAIGNS: "
         "Starter: One Mission; one_mission.txt)."},
        {"translation",
         {"about_this_mod.txt", "mod.txt", "strings.txt"},
         "name=Starter: German menu\n" + kHead + "description=The main menu's buttons in German.\n",
         "The main menu's buttons in German (strings.txt)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const tolvek::Outcome o = make(c.kind);
        const fs::path folder = mods / (std::string("starter_") + c.kind);
        EXPECT_TRUE(o.ok);
        EXPECT_EQ(o.folder, folder.string());
        EXPECT_EQ(o.text, "Made " + folder.string() + ": turn it on in MODS and restart.");
        EXPECT_EQ(files_in(folder), c.files);
        EXPECT_EQ(kv3test::read_file(folder / "mod.txt"), c.mod_txt);
        EXPECT_EQ(kv3test::read_file(folder / "about_this_mod.txt"),
                  std::string(c.about) + "\n\nMade by --make-starter " + c.kind +
                      " from your own install. The guide: docs/starter-mods/" + c.kind +
                      ".md beside the program, or the Starter mods section of the modding guide (docs/modding.md).\n");
        // A carriage return would appear if a file were written in text mode on Windows. The last
        // line has to end with a newline too.
        for (const std::string& f : c.files) {
            const std::string bytes = kv3test::read_file(folder / f);
            EXPECT_EQ(bytes.find('\r'), std::string::npos) << f;
            EXPECT_EQ(bytes.back(), '\n') << f;
        }
    }
    // This is the file that the campaign= line of the mission starter's mod.txt names, so the two
    // names must stay the same.
    EXPECT_EQ(kv3test::read_file(mods / "starter_mission" / "one_mission.txt"),
              "# One mission in play order: its world (c1) and its number (1); the briefing and movie are "
              "the game's.\n"
              "name=Starter: One Mission\nstock=default\nop=The Drop bases=3\nmission=c1 1\n");
    // The numbers are those of kButtons: MSG_CAMPAIGN_BTN has 101 in the library, so its line
    // begins with "101=". The name above each line is a comment.
    EXPECT_EQ(kv3test::read_file(mods / "starter_translation" / "strings.txt"),
              "# The main menu's buttons in German: a message's number = its text (the name above each).\n"
              "# MSG_CAMPAIGN_BTN\n101=K A M P A G N E\n"
              "# MSG_INSTANT_ACTION_BTN\n102=S O F O R T - E I N S A T Z\n"
              "# MSG_TRAINING_BTN\n103=T R A I N I N G\n"
              "# MSG_MP_BTN\n104=M E H R S P I E L E R\n"
              "# MSG_OPTIONS_BTN\n105=O P T I O N E N\n"
              "# MSG_CREDITS_BTN\n106=M I T W I R K E N D E\n"
              "# MSG_QUIT_BTN\n107=B E E N D E N\n");
}

// A refused kind leaves the disk as it was: not even the mods folder is made.
TEST_F(StarterMods, RefusalsBeforeWritingTouchNothing) {
    // The seven buttons without the last, MSG_QUIT_BTN.
    std::vector<kv3test::PeKey> six(kButtons.begin(), kButtons.end() - 1);
    // An empty dll keeps the library as the row before left it. The install is not made anew
    // between rows, so the order matters: the row that removes the library comes last. The first
    // three rows show that a kind must match exactly, in case and in length.
    const struct {
        const char* kind;
        const char* dll;  // "six": a library without MSG_QUIT_BTN; "none": no library
        std::string text;
    } cases[] = {
        {"Salvage", "", "Not made: no starter Salvage (mech, weapon, translation, mission, salvage)."},
        {"salvag", "", "Not made: no starter salvag (mech, weapon, translation, mission, salvage)."},
        {"weapons", "", "Not made: no starter weapons (mech, weapon, translation, mission, salvage)."},
        {"translation", "six", "Not made: Korv3Msg.dll has no MSG_QUIT_BTN."},
        {"translation", "none", "Not made: the install's Korv3Msg.dll did not read."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        if (std::string(c.dll) == "six") write_dll(six);
        if (std::string(c.dll) == "none") fs::remove(install / "Korv3Msg.dll");
        const tolvek::Outcome o = make(c.kind);
        EXPECT_FALSE(o.ok);
        // The outcome names the folder even when nothing was made, also for a kind that does not
        // exist.
        EXPECT_EQ(o.folder, (mods / (std::string("starter_") + c.kind)).string());
        EXPECT_EQ(o.text, c.text);
        EXPECT_FALSE(fs::exists(mods));
    }
}

TEST_F(StarterMods, AFolderOrFileAlreadyThereIsLeftAlone) {
    // A first run that succeeds, so that the second meets a real starter folder. Its mod.txt is
    // then changed the way a user would change it.
    ASSERT_TRUE(make("salvage").ok);
    kv3test::write_file(mods / "starter_salvage" / "mod.txt", "mine\n");
    // A plain file under the starter's name blocks it just as a folder does.
    kv3test::write_file(mods / "starter_mission", "a file");
    for (const char* kind : {"salvage", "mission"}) {
        const fs::path folder = mods / (std::string("starter_") + kind);
        const tolvek::Outcome o = make(kind);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.text, "Not made: " + folder.string() +
                              " is there already (rename or remove it yourself to make it again).");
    }
    EXPECT_EQ(kv3test::read_file(mods / "starter_salvage" / "mod.txt"), "mine\n");
    // The refused run neither put files back nor added any.
    EXPECT_EQ(files_in(mods / "starter_salvage"), (std::set<std::string>{"about_this_mod.txt", "mod.txt"}));
    EXPECT_EQ(kv3test::read_file(mods / "starter_mission"), "a file");
}

// A mods folder that cannot be made, a file of that name being there, is
// said as such, not as the starter's folder being there already; the file is
// left alone.
TEST_F(StarterMods, AModsFolderThatCannotBeMadeIsSaidAsSuch) {
    kv3test::write_file(mods, "a file named mods");
    const tolvek::Outcome o = make("salvage");
    EXPECT_FALSE(o.ok);
    // The starter's own folder cannot be there either, since its parent is a file, so the reason
    // has to come from the failed making of the mods folder.
    EXPECT_EQ(o.text, "Not made: the mods folder " + mods.string() +
                          " could not be made (something that is no folder is there).");
    EXPECT_EQ(kv3test::read_file(mods), "a file named mods");
}

// Files go in name order; the one that fails ends the making, and what was
// written before it stays.
TEST_F(StarterMods, AFileThatCannotBeWrittenIsNamed) {
    // Only the writing of a file called mod.txt fails; making folders and writing the other files
    // go on as usual.
    platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
        return op == platform::FileOp::write && p.filename() == "mod.txt";
    });
    const tolvek::Outcome o = make("mission");
    const fs::path folder = mods / "starter_mission";
    EXPECT_FALSE(o.ok);
    // "Not made in full" sets this apart from the refusals that begin with "Not made:" and leave
    // nothing on the disk.
    EXPECT_EQ(o.text, "Not made in full: " + (folder / "mod.txt").string() + " could not be written.");
    // about_this_mod.txt sorts before mod.txt and was written; one_mission.txt comes after it and
    // was never reached.
    EXPECT_EQ(files_in(folder), std::set<std::string>{"about_this_mod.txt"});
}

}  // namespace
