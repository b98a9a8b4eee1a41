// Importing a picked item: finishing it into the mods folder under a free
// name with its bookkeeping files, the refusals that leave nothing behind,
// the hand-over to the other game and its take-in at the next start.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korv3/mods/add/import_mod.h"
#include "korv3/mods/add/mod_finish.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/check/mod_check.h"
#include "korv3/mods/check/mod_report.h"
#include "korv3/mods/export/mod_hand_over.h"
#include "korv3/mods/tests/mod_add_fixtures.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using modadd::Item;

// Everything a test touches lies under its own temporary folder: picks holds what the player
// chose, write is this game's folder, and other stands for the other game's.
class Import : public ::testing::Test {
protected:
    kv3test::TempDir tmp;
    // other_game_folders gives a reference to state shared by the whole program, so it is emptied
    // before and after each test. Empty means that the other game is not known, and a mod for it
    // is then refused.
    void SetUp() override { korv3::other_game_folders() = {}; }
    void TearDown() override { korv3::other_game_folders() = {}; }
    std::string write() const { return (tmp / "write").string(); }
    fs::path mods() const { return tmp / "write" / "mods"; }
    // The archive is put outside the write folder, so a test that looks for leftovers there does
    // not meet the pick itself. The same bytes are kept as a fuzz seed.
    std::string pick_zip(const std::string& name, const std::vector<Item>& items) {
        const std::string bytes = modadd::archive_bytes(items);
        kv3test::save_seed("fuzz_import_mod", name, bytes);
        kv3test::write_file(tmp / "picks" / name, bytes);
        return (tmp / "picks" / name).string();
    }
    // Gives the names sorted, since a directory is listed in no fixed order.
    std::vector<std::string> entries(const fs::path& folder) const {
        std::vector<std::string> out;
        // With an error code a folder that is not there gives an empty list and no exception. The
        // tests for an empty mods folder therefore pass whether it was never made or holds
        // nothing.
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            out.push_back(it->path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Only the install folder is made. The other game's write folder is left for the hand-over to
    // create.
    void other_game() {
        fs::create_directories(tmp / "other-install");
        korv3::other_game_folders() = {(tmp / "other").string(), (tmp / "other-install").string()};
    }
};

TEST_F(Import, ZipWithoutModTxtLandsUnderAFreeNameWithItsBookkeeping) {
    // Folder names are compared without regard to case: Mymod takes the name mymod, mymod (2) is
    // taken as well, and so the mod lands in mymod (3).
    fs::create_directories(mods() / "Mymod");
    fs::create_directories(mods() / "mymod (2)");
    const std::string picked = pick_zip("mymod.zip", {{"readme.txt", "hello"}});
    const korv3::ModAddDone done = korv3::import_mod(write(), picked, "");
    EXPECT_TRUE(done.added);
    EXPECT_EQ(done.folder, "mymod (3)");
    // The message uses the mod's name, without the number that its folder was given.
    EXPECT_EQ(done.message, "Added mymod: tick it for a campaign, then PLAY.");
    EXPECT_EQ(kv3test::read_file(mods() / "mymod (3)" / "mod.txt"),
              "# Written by the game when this mod was added (it had no mod.txt).\nname=mymod\nfor=kv3\n");
    // This marker is what lets the game later remove or replace the folder; it also records the
    // full path of the pick.
    EXPECT_EQ(kv3test::read_file(mods() / "mymod (3)" / "kv3-mod-added.txt"),
              "Added by the game from " + picked +
                  ".\nThe game only ever removes or replaces a mod folder with this file in it.\n");
    // The list of left-out files is written only when something was left out.
    EXPECT_FALSE(fs::exists(mods() / "mymod (3)" / "kv3-mod-left-out.txt"));
    EXPECT_FALSE(fs::exists(tmp / "write" / "mod-staging"));
}

// The file names decide what a world gets: readeria1 and readeria2 give Alpha an ia_world line,
// readerm2 and readerm5 give mesa a campaign. readermp3 is not counted as a mission.
TEST_F(Import, ZipWithoutModTxtGetsItsWorldLinesAndCampaignFiles) {
    const std::string picked = pick_zip(
        "worlds.zip", {{"MESA.TXT", "the mod's own"},
                       {"qbd/Alpha/draxel.zip", "x"},
                       {"qbd/Alpha/readeria1.qbd", "x"},
                       {"qbd/Alpha/readeria2.qbd", "x"},
                       {"qbd/mesa/draxel.zip", "x"},
                       {"qbd/mesa/readerm2.qbd", "x"},
                       {"qbd/mesa/readerm5.qbd", "x"},
                       {"qbd/mesa/readermp3.qbd", "x"}});
    const korv3::ModAddDone done = korv3::import_mod(write(), picked, "");
    ASSERT_TRUE(done.added) << done.message;
    const fs::path mod = mods() / done.folder;
    EXPECT_EQ(kv3test::read_file(mod / "mod.txt"),
              "# Written by the game when this mod was added (it had no mod.txt).\nname=worlds\nfor=kv3\n"
              "# Worlds the game does not have, found in its qbd folder: each one's line, its Instant Action maps "
              "and a\n# campaign of its missions in number order.\n"
              "world=Alpha\nia_world=Alpha Alpha\nworld=mesa\ncampaign=mesa_2.txt\n");
    // The campaign would be mesa.txt, but the mod brings MESA.TXT, the same name when case is
    // ignored, so it becomes mesa_2.txt. Missions 2 and 5 are listed by their own numbers, with no
    // filling of the gap between them.
    EXPECT_EQ(kv3test::read_file(mod / "mesa_2.txt"),
              "# Written by the game when this mod was added: the world's missions in number order.\n"
              "name=mesa\nmission=mesa 2\nmission=mesa 5\n");
    // The mod's own file has to come through untouched beside the one written for it.
    EXPECT_EQ(kv3test::read_file(mod / "MESA.TXT"), "the mod's own");
}

// One bad entry refuses the whole mod: ok.txt could have been unpacked, but ../x beside it means
// that nothing lands.
TEST_F(Import, RefusedModsLandNowhere) {
    struct Case {
        std::vector<Item> items;
        std::string words;
    };
    const Case cases[] = {
        {{{"ok.txt", "a"}, {"../x", "a"}},
         "Not added: it holds a file that would land outside its folder (../x)."},
        // The reason ends its own sentence: one full stop only.
        {{{"mod.txt", "no name line\n"}},
         "Not added: the game would refuse this mod: mod.txt: mod.txt has no name= line."},
    };
    for (const Case& c : cases) {
        const korv3::ModAddDone done = korv3::import_mod(write(), pick_zip("bad.zip", c.items), "");
        EXPECT_FALSE(done.added);
        EXPECT_EQ(done.message.rfind("Not added: ", 0), 0u) << done.message;
        // A case without words would be checked for its opening alone.
        if (!c.words.empty()) {
            EXPECT_EQ(done.message, c.words);
        }
        EXPECT_TRUE(entries(mods()).empty());
        // The staging folder is used before the refusal is known, so its removal is checked apart
        // from the mods folder.
        EXPECT_FALSE(fs::exists(tmp / "write" / "mod-staging"));
    }
}

TEST_F(Import, NoGameChosen) {
    const std::string picked = pick_zip("m.zip", {{"mod.txt", "name=A\nfor=other kv3\n"}});
    // The mod names both games in its for line, so the choice is asked for through this callback,
    // which is given the mod's name. The answer 0 means that none was chosen, and the import ends
    // without adding it.
    const auto done = korv3::import_mod(write(), picked, "", [](const std::string& name) {
        EXPECT_EQ(name, "A");
        return 0;
    });
    EXPECT_EQ(done.message, "Not added: no game chosen for A.");
    EXPECT_FALSE(fs::exists(tmp / "write" / "mod-staging"));
}

TEST_F(Import, ControlBytesInTheNameNeverReachModTxt) {
    // The import is done in its two halves here, staging and then finishing, so that the name can
    // be changed between them.
    korv3::StagedMod staged =
        korv3::add_mod_from(write(), pick_zip("m.zip", {{"readme.txt", "x"}}), "", korv3::AddLimits{});
    ASSERT_EQ(staged.refusal, "");
    // The zip has no mod.txt, so one would be written from this name. Its line break would turn
    // name=evil into two lines, the second being for=kv3vr, a setting the mod never had.
    staged.name = "evil\nfor=kv3vr";
    const korv3::ModFinish fin = korv3::finish_added_mod(write(), staged, 1, "");
    EXPECT_FALSE(fin.added);
    EXPECT_EQ(fin.words, "Not added: its name holds a control character.");
    // Finishing clears the staging folder on a refusal too, so the caller has nothing left to
    // drop.
    EXPECT_FALSE(fs::exists(tmp / "write" / "mod-staging"));
}

TEST_F(Import, SkippedDllIsListedFirstInTheLeftOutFile) {
    const auto done =
        korv3::import_mod(write(), pick_zip("d.zip", {{"Korv3Msg.dll", "MZ"}, {"readme.txt", "x"}}), "");
    ASSERT_TRUE(done.added) << done.message;
    // Only the least number is fixed, as other warnings may stand beside the one for the library.
    EXPECT_GE(done.warnings, 1);
    const auto left = korv3::read_left_out_file((mods() / done.folder).string());
    ASSERT_FALSE(left.empty());
    // The library is looked for at index 0 because it has to lead the list, whatever else was left
    // out.
    EXPECT_EQ(left[0].file, "Korv3Msg.dll");
    EXPECT_EQ(
        left[0].defect.handling,
        "IMPORT left this file out, so the game's own texts are shown where the mod changed or added one");
    EXPECT_EQ(left[0].defect.old_game, "not known");
    // The text stops at "warning", so the check holds for one warning and for several.
    EXPECT_EQ(done.message.rfind("Added d: " + std::to_string(done.warnings) + " warning", 0), 0u)
        << done.message;
}

// The archive in qbd cannot be read, which costs the mod that one file and not its place: the rest
// is added, and the file is both removed from the folder and listed with the reason.
TEST_F(Import, WhatTheCheckLeavesOutIsTakenOutAndListed) {
    const auto done = korv3::import_mod(
        write(),
        pick_zip("lo.zip",
                 {{"mod.txt", "name=lo\n"}, {"qbd/bad.qbd", "not an archive"}, {"readme.txt", "x"}}),
        "");
    ASSERT_TRUE(done.added) << done.message;
    EXPECT_EQ(done.left_out, 1);
    EXPECT_FALSE(fs::exists(mods() / "lo" / "qbd" / "bad.qbd"));
    // A mod.txt that came with the mod is kept as it was, without the lines the game writes for a
    // mod that has none.
    EXPECT_EQ(kv3test::read_file(mods() / "lo" / "mod.txt"), "name=lo\n");
    const auto left = korv3::read_left_out_file((mods() / "lo").string());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].file, "qbd/bad.qbd");
    // The wording depends on the kind of file: here the game's own file steps in, while for the
    // message library it speaks of texts.
    EXPECT_EQ(left[0].defect.handling, "IMPORT left this file out; the game's own, if it has one, is used");
    EXPECT_EQ(done.message, "Added lo: 1 warning: INFO shows it. Tick it for a campaign, then PLAY.");
    // The reason stays visible in the mod's report after the add.
    const auto report = korv3::mod_report((mods() / "lo").string(), "", "lo");
    EXPECT_NE(std::find(report.begin(), report.end(), "1. qbd/bad.qbd"), report.end())
        << ::testing::PrintToString(report);
}

TEST_F(Import, ACampaignOnlyModIsListedNotTicked) {
    // A list is passed and must come back unchanged: a mod that brings only a campaign is chosen
    // through that campaign, so it is not ticked for the current one.
    std::vector<std::string> ticked{"t"};
    const auto done = korv3::import_mod(
        write(), pick_zip("c.zip", {{"mod.txt", "name=C\ncampaign=c.txt\n"}, {"c.txt", "name=C\n"}}), "", {},
        &ticked);
    ASSERT_TRUE(done.added) << done.message;
    EXPECT_TRUE(done.campaign_listed);
    EXPECT_EQ(ticked, (std::vector<std::string>{"t"}));
    // Whatever warnings come before it, the words end by saying it is listed.
    EXPECT_TRUE(done.message.starts_with("Added C: ") && done.message.ends_with("ts campaign is listed."))
        << done.message;
}

TEST_F(Import, TickedForTheCurrentCampaignWhenAListIsGiven) {
    std::vector<std::string> ticked{"other"};
    const auto done = korv3::import_mod(write(), pick_zip("t.zip", {{"readme.txt", "x"}}), "", {}, &ticked);
    ASSERT_TRUE(done.added) << done.message;
    // The new folder goes to the end of the list, and what was ticked before keeps its place.
    EXPECT_EQ(ticked, (std::vector<std::string>{"other", "t"}));
    // The list is also stored in the write folder, so the choice in memory and the one on disk
    // have to agree.
    EXPECT_EQ(korv3::read_current_campaign_mods(write()), ticked);
    EXPECT_EQ(done.message, "Added t: " + korv3::on_for_current_campaign(write()) + ".");
}

TEST_F(Import, ModForTheOtherGame) {
    const std::string picked = pick_zip("vr.zip", {{"mod.txt", "name=mymod\nfor=kv3vr\n"}});
    // No other game is known yet, so the mod is refused, but to_other_game is already true and the
    // message can say where to import it.
    auto done = korv3::import_mod(write(), picked, "");
    EXPECT_FALSE(done.added);
    EXPECT_TRUE(done.to_other_game);
    EXPECT_EQ(done.message,
              "Not added: mymod is for Varrow's Reach. IMPORT it from Varrow's Reach's MODS screen.");

    other_game();
    const fs::path incoming = tmp / "other" / "mods-incoming";
    done = korv3::import_mod(write(), picked, "");
    // For a hand-over, added means that the mod was put in the other game's incoming folder; this
    // game's own mods folder stays empty.
    EXPECT_TRUE(done.added);
    EXPECT_TRUE(done.to_other_game);
    // The folder is a full path here, while a mod added to this game gives only its folder name.
    EXPECT_EQ(done.folder, (incoming / "mymod").string());
    EXPECT_EQ(
        done.message,
        "mymod is for Varrow's Reach. It was put in Varrow's Reach's mods, and is listed on Varrow's Reach's "
        "MODS screen from its next start.");
    // The same pick once more does not replace the first hand-over: it gets a folder of its own,
    // mymod (2).
    done = korv3::import_mod(write(), picked, "");
    EXPECT_EQ(done.folder, (incoming / "mymod (2)").string());
    EXPECT_EQ(
        kv3test::read_file(incoming / "mymod (2)" / "kv3-mod-incoming.txt"),
        "Handed over by the other game's IMPORT; added at this game's next start.\nsource=" + picked + "\n");
    // The mod lies one level down, in files, so that the marker beside it cannot clash with a file
    // of the mod.
    EXPECT_EQ(kv3test::read_file(incoming / "mymod" / "files" / "mod.txt"), "name=mymod\nfor=kv3vr\n");
    EXPECT_TRUE(entries(mods()).empty());
    EXPECT_FALSE(fs::exists(tmp / "write" / "mod-staging"));
}

TEST_F(Import, AnsweredForTheOtherGameIsHandedOverStagedAgain) {
    other_game();
    const std::string picked = pick_zip("a.zip", {{"mod.txt", "name=A\nfor=other kv3\n"}});
    // The answer 2 stands for the other game. The mod was staged before the question, and the
    // staging must still be gone at the end.
    const auto done = korv3::import_mod(write(), picked, "", [](const std::string&) { return 2; });
    EXPECT_TRUE(done.added) << done.message;
    EXPECT_TRUE(done.to_other_game);
    EXPECT_EQ(done.folder, (tmp / "other" / "mods-incoming" / "A").string());
    // The answer is not written into the mod: its for line still names both games after the
    // hand-over.
    EXPECT_EQ(kv3test::read_file(tmp / "other" / "mods-incoming" / "A" / "files" / "mod.txt"),
              "name=A\nfor=other kv3\n");
    EXPECT_FALSE(fs::exists(tmp / "write" / "mod-staging"));
}

TEST_F(Import, HandOverNeverReusesAnExistingFolder) {
    other_game();
    const fs::path incoming = tmp / "other" / "mods-incoming";
    // Even an empty folder counts as taken, so the hand-over moves on to mymod (2) and puts
    // nothing into this one.
    fs::create_directories(incoming / "mymod");  // the player's, no marker
    const auto done =
        korv3::import_mod(write(), pick_zip("vr.zip", {{"mod.txt", "name=mymod\nfor=kv3vr\n"}}), "");
    EXPECT_EQ(done.folder, (incoming / "mymod (2)").string());
    EXPECT_TRUE(entries(incoming / "mymod").empty());
    EXPECT_EQ(entries(incoming / "mymod (2)"), (std::vector<std::string>{"files", "kv3-mod-incoming.txt"}));
}

TEST_F(Import, FailedMoveIsWordedAndLeavesNoStaging) {
    // With a plain file in its place the mods folder cannot be created, so the failure comes at
    // the last step, when the mod is already staged.
    kv3test::write_file(mods(), "a file where the mods folder goes");
    const auto done = korv3::import_mod(write(), pick_zip("m.zip", {{"readme.txt", "x"}}), "");
    EXPECT_FALSE(done.added);
    EXPECT_EQ(done.message.rfind(korv3::kCannotMoveMod, 0), 0u) << done.message;
    // The message closes with a detail in brackets that depends on the system, so only its
    // beginning and its end are compared.
    EXPECT_EQ(done.message.substr(done.message.size() - 2), ").");
    EXPECT_FALSE(fs::exists(tmp / "write" / "mod-staging"));
}

TEST_F(Import, FailedHandOverCopyRemovesItsHalfMadeFolder) {
    korv3::StagedMod staged =
        korv3::add_mod_from(write(), pick_zip("m.zip", {{"readme.txt", "x"}}), "", korv3::AddLimits{});
    ASSERT_EQ(staged.refusal, "");
    // A named pipe is neither a file nor a folder, so the copy fails on it. It is added after
    // staging, because an archive made from plain items could not bring one.
    kv3test::make_fifo(fs::path(staged.folder) / "pipe");
    std::string outcome;
    EXPECT_FALSE(korv3::hand_over_mod(staged.folder, staged.name, staged.source,
                                      {(tmp / "other").string(), "x"}, outcome));
    EXPECT_FALSE(outcome.empty());
    // The folder made for the hand-over is taken away again, so the other game does not find part
    // of a mod at its next start.
    EXPECT_TRUE(entries(tmp / "other" / "mods-incoming").empty());
    // hand_over_mod leaves the staging folder to its caller, after a failure as after a success.
    staged.drop_staging();
}

// The last source= line wins even when it is empty: a, then nothing, gives nothing. The value runs
// to the end of the line, so the space in c:\x y.zip stays, and a last line without a line end
// still counts.
TEST(IncomingMarker, SourceIsTheLastSourceLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"Handed over\n", ""},
        {"source=a\nsource=b\n", "b"},
        {"source=a\r\nsource=\r\n", ""},
        {"source=c:\\x y.zip", "c:\\x y.zip"},
        {"source\nsourc=x\n", ""},
        {"source=a\r\r\n\n", "a"},  // line ends doubled by a text conversion
    };
    int n = 0;
    for (const auto& [text, source] : cases) {
        kv3test::save_seed("fuzz_incoming_marker", "marker" + std::to_string(n++), text);
        EXPECT_EQ(korv3::incoming_source(text), source) << text;
    }
}

class TakeIn : public Import {
protected:
    // Hands a mod named `name` (for this game) into this game's own mods-incoming.
    void hand_over(const std::string& name, const std::string& zip) {
        // The readme holds the zip's name, so two mods with the same name can be told apart after
        // they are added.
        korv3::StagedMod staged = korv3::add_mod_from(
            write(), pick_zip(zip, {{"mod.txt", "name=" + name + "\n"}, {"readme.txt", zip}}), "", {});
        ASSERT_EQ(staged.refusal, "");
        std::string outcome;
        // This game's own write folder is given as the other game's, which puts the mod where
        // mods_take_incoming will look for it.
        ASSERT_TRUE(korv3::hand_over_mod(staged.folder, staged.name, staged.source, {write(), "x"}, outcome))
            << outcome;
        staged.drop_staging();
    }
    // The folder exists but is empty, so the take-in runs against an install without any game
    // files.
    std::string install() {
        fs::create_directories(tmp / "install");
        return (tmp / "install").string();
    }
};

// The two hand-overs lie in mymod and mymod (2) and are taken in that order, so the first pick
// gets the plain name. Both messages say mymod, and only the readme shows which is which.
TEST_F(TakeIn, HandedOverModsAreAddedInOrderAndRemoved) {
    hand_over("mymod", "first.zip");
    hand_over("mymod", "second.zip");
    const fs::path incoming = tmp / "write" / "mods-incoming";
    // A folder without the marker is not a hand-over: it gives no line and is not removed, and
    // because of it mods-incoming itself stays too.
    fs::create_directories(incoming / "no-marker");
    const auto lines = korv3::mods_take_incoming(write(), install());
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "import: handed over by the other game: Added mymod: tick it for a campaign, then PLAY.",
                  "import: handed over by the other game: Added mymod: tick it for a campaign, then PLAY."}));
    EXPECT_EQ(kv3test::read_file(mods() / "mymod" / "readme.txt"), "first.zip");
    EXPECT_EQ(kv3test::read_file(mods() / "mymod (2)" / "readme.txt"), "second.zip");
    // The path comes from the marker's source line, so the added mod names the file that was first
    // picked and not the incoming folder.
    EXPECT_EQ(kv3test::read_file(mods() / "mymod" / "kv3-mod-added.txt")
                  .rfind("Added by the game from " + (tmp / "picks" / "first.zip").string() + ".\n", 0),
              0u);
    EXPECT_EQ(entries(incoming), (std::vector<std::string>{"no-marker"}));
}

TEST_F(TakeIn, EmptyIncomingIsRemovedAndHalfCopiesAreLeftAlone) {
    const fs::path incoming = tmp / "write" / "mods-incoming";
    fs::create_directories(incoming);
    EXPECT_TRUE(korv3::mods_take_incoming(write(), install()).empty());
    EXPECT_FALSE(fs::exists(incoming));

    // The marker alone is not enough. While the mod still lies in files.part and not in files, the
    // copy counts as unfinished: nothing is added, no line is given, and the folder stays.
    kv3test::write_file(incoming / "half" / "kv3-mod-incoming.txt", "source=x\n");
    kv3test::write_file(incoming / "half" / "files.part" / "mod.txt", "name=half\n");
    EXPECT_TRUE(korv3::mods_take_incoming(write(), install()).empty());
    EXPECT_TRUE(fs::exists(incoming / "half" / "files.part" / "mod.txt"));
}

TEST_F(TakeIn, NoFreeNameKeepsTheFolderForTheNextStart) {
    hand_over("m", "m.zip");
    // M takes the plain name, since case is ignored, and the loop takes the numbers 2 to 999,
    // after which no further number is tried.
    fs::create_directories(mods() / "M");
    for (int n = 2; n <= 999; ++n) fs::create_directories(mods() / ("m (" + std::to_string(n) + ")"));
    const auto lines = korv3::mods_take_incoming(write(), install());
    EXPECT_EQ(lines, (std::vector<std::string>{"import: handed over by the other game: " +
                                               std::string(korv3::kNoFreeModName)}));
    // A lack of free names can pass, so the hand-over is kept whole and can be taken in once a
    // folder has gone.
    EXPECT_TRUE(fs::exists(tmp / "write" / "mods-incoming" / "m" / "files" / "mod.txt"));
}

// A hand-over is read with the caps of its kind: a huge marker is left unread
// (the mod is still taken in), a huge mod.txt refuses the mod before a byte
// of it is copied or read.
TEST_F(TakeIn, HugeMarkerOrModTxtIsNeitherReadNorCopied) {
    const fs::path incoming = tmp / "write" / "mods-incoming";
    // A sparse file has its full size of 3 GiB without taking that space on disk, and real text
    // only at its start. A reader that looked at the first bytes and not at the size would find a
    // valid source line.
    kv3test::write_sparse_file(incoming / "a" / "kv3-mod-incoming.txt", "source=/x\n",
                               std::uint64_t{3} << 30);
    kv3test::write_file(incoming / "a" / "files" / "mod.txt", "name=marked\n");
    kv3test::write_file(incoming / "b" / "kv3-mod-incoming.txt", "source=/y\n");
    kv3test::write_sparse_file(incoming / "b" / "files" / "mod.txt", "name=huge\n", std::uint64_t{3} << 30);
    std::vector<std::string> lines;
    // The output is captured only to keep it out of the test's own; nothing in it is checked.
    testing::internal::CaptureStdout();
    const long long read =
        kv3test::bytes_read_by([&] { lines = korv3::mods_take_incoming(write(), install()); });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "import: handed over by the other game: Added marked: tick it for a campaign, then PLAY.",
                  "import: handed over by the other game: Not added: its mod.txt is larger than 4194304 "
                  "bytes, the most a mod.txt may hold."}));
    // The folder is named after the name line in mod.txt, marked, and not after the incoming
    // folder a.
    EXPECT_EQ(kv3test::read_file(mods() / "marked" / "mod.txt"), "name=marked\n");
    EXPECT_FALSE(fs::exists(mods() / "huge"));
    // A negative count means that the bytes read could not be measured, and the limit is then not
    // checked. Otherwise both mods together must stay under 1 MiB, far below either of the huge
    // files.
    if (read >= 0) {
        EXPECT_LT(read, 1 << 20);
    }
}

// The same cap holds for a mod.txt inside a picked archive.
TEST_F(Import, HugeModTxtInAPickIsRefusedBeforeItIsCopied) {
    kv3test::write_sparse_file(tmp / "picks" / "huge" / "mod.txt", "name=huge\n", std::uint64_t{3} << 30);
    // The pick is a folder this time, so the cap is shown for a folder as well as for an archive.
    const korv3::StagedMod staged = korv3::add_mod_from(write(), (tmp / "picks" / "huge").string(), "", {});
    EXPECT_EQ(staged.refusal, "its mod.txt is larger than 4194304 bytes, the most a mod.txt may hold");
    // One byte more than the 4194304 allowed, which ties the refusal to the exact limit. The file
    // lies in a folder of the zip, and the message gives its path there, Mod/mod.txt.
    const std::string over(std::size_t{4194305}, '#');
    const korv3::StagedMod zipped =
        korv3::add_mod_from(write(), pick_zip("over.zip", {{"Mod/mod.txt", over}}), "", {});
    EXPECT_EQ(zipped.refusal, "its Mod/mod.txt is larger than 4194304 bytes, the most a mod.txt may hold");
    const korv3::StagedMod fits =
        korv3::add_mod_from(write(), pick_zip("fits.zip", {{"mod.txt", "name=fits\n"}}), "", {});
    // An ordinary mod.txt passes through the same call, so the two refusals above come from the
    // size alone.
    EXPECT_EQ(fits.refusal, "");
}

}  // namespace
