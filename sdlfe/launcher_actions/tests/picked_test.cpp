// A picked or dropped path into its next step: the plain-letters rule, what a
// pick points at, the patch and download-check jobs, a game's folder, the
// data move and the link to another game's program.
#include <algorithm>
#include <string>
#include <vector>

#include "sdlfe/launcher_actions/tests/actions_fixture.h"

namespace sdlfe::actions_test {
namespace {

class Picked : public ActionsTest {
protected:
    // What look_at and add_disc were started on.
    void record_starts() {
        // look_at is called straight from picked, so its entry is there at once; the one for
        // add_disc is made by a job.
        launcher_steps().look_at = [this](Launcher&, const std::string& p) { call("look_at " + p); };
        action_steps().add_disc_job = [this](const std::string& p, const std::string&, const std::string&,
                                             const Work::Report&) {
            call("add_disc " + p);
            return result(true, "added");
        };
    }
};

TEST(PlainLetters, OnlyWithoutUtf8IsEveryByteTested) {
    struct Case {
        const char* path;
        bool utf8;
        bool ok;
    };
    // The limit lies between 0x7F, which passes, and 0x80, which doesn't. With utf8 set, the same
    // two bytes of the é that were refused before are accepted.
    for (const Case c : {Case{"/home/ana/Jeux", false, true}, Case{"/home/ana/Caf\xC3\xA9", false, false},
                         Case{"C:\\Spiele\\\xE4", false, false}, Case{"/home/ana/Caf\xC3\xA9", true, true},
                         Case{"", false, true}, Case{"\x7F", false, true}, Case{"\x80", false, false}})
        EXPECT_EQ(plain_letters_ok(c.path, c.utf8), c.ok) << c.path << " " << c.utf8;
}

TEST_F(Picked, OldWindowsRefusesAPathOutsidePlainAsciiWhateverThePurpose) {
    record_starts();
    // Turns the old Windows rule on for the whole test, on any system, until the variable goes out
    // of scope.
    kv3test::ScopedEnv old("KV3_OLD_WINDOWS", "1");
    for (const std::int32_t purpose : {11, 13, 20, 37, 41, 130, 180}) {
        l->screen = screen_find;
        // Cleared for each purpose, so a message left by the one before can't pass the check.
        l->message.clear();
        picked(*l, purpose, (dir / "Caf\xC3\xA9").string());
        EXPECT_EQ(l->message,
                  "This version of Windows needs a folder with plain English letters in its name.")
            << purpose;
        EXPECT_FALSE(l->message_good);
        EXPECT_EQ(l->screen, screen_find);
        // The path is refused before any work starts, and the player stays on the same screen.
        EXPECT_FALSE(l->work);
    }
    EXPECT_TRUE(calls.empty());
    fs::create_directories(dir / "plain");
    // With the rule still on, a plain path goes through. This relies on the temporary folder's own
    // path being plain ASCII.
    picked(*l, 11, (dir / "plain").string());
    EXPECT_EQ(calls, Lines{"look_at " + (dir / "plain").string()});
}

TEST_F(Picked, WhatAPickPointsAt) {
    const fs::path a = dir / "a";
    kv3test::write_file(a / "game.bin", "b");
    kv3test::write_file(a / "game.cue", "c");
    kv3test::write_file(dir / "b" / "game.bin", "b");
    // The extension in capitals checks that the sheet is found whatever its case, and that the
    // target keeps the name as it is on disk.
    kv3test::write_file(dir / "b" / "game.CUE", "c");
    kv3test::write_file(dir / "c" / "game.bin", "b");
    kv3test::write_file(dir / "d" / "copy.7z", "z");
    kv3test::write_file(dir / "d" / "COPY.TGZ", "z");
    kv3test::write_file(dir / "d" / "readme.txt", "t");
    kv3test::write_file(dir / "old" / "qbd" / "reader.qbd", "r");
    kv3test::write_file(dir / "old" / "video" / "intro.avi", "v");
    // On a file system that tells case apart, this is a second folder next to qbd; the target must
    // still be the folder above them.
    kv3test::write_file(dir / "old" / "QBD" / "x.qbd", "q");
    // Here the video folder has a qbd of its own, so the search upwards has to end there and not
    // go on to "alone".
    kv3test::write_file(dir / "alone" / "video" / "qbd" / "reader.qbd", "r");
    kv3test::write_file(dir / "alone" / "video" / "intro.avi", "v");
    // A .bin leads to the .cue beside it, or to its folder if there is none. An archive stands for
    // itself, and any other file for its folder or for the game folder around it:
    // old/video/intro.avi gives old, because old holds qbd.
    const std::pair<fs::path, fs::path> cases[] = {
        {a / "game.bin", a / "game.cue"},
        {dir / "b" / "game.bin", dir / "b" / "game.CUE"},
        {dir / "c" / "game.bin", dir / "c"},
        {dir / "d" / "copy.7z", dir / "d" / "copy.7z"},
        {dir / "d" / "COPY.TGZ", dir / "d" / "COPY.TGZ"},
        {dir / "d" / "readme.txt", dir / "d"},
        {dir / "d", dir / "d"},
        {dir / "old" / "video" / "intro.avi", dir / "old"},
        {dir / "alone" / "video" / "intro.avi", dir / "alone" / "video"},
    };
    record_starts();
    for (const auto& [pick, target] : cases) {
        calls.clear();
        picked(*l, 11, pick.string());
        EXPECT_EQ(calls, Lines{"look_at " + target.string()}) << pick;
        calls.clear();
        // Both purposes must come to the same target, so each pick is sent through twice.
        picked(*l, 20, pick.string());
        // The job makes its entry while it runs, so its result is collected before calls is read.
        if (l->work) l->work->take_result();
        EXPECT_EQ(calls, Lines{"add_disc " + target.string()}) << pick;
    }
}

TEST_F(Picked, TheKitGetsTheRawPath) {
    std::string given;
    action_steps().kit_look_job = [&](const std::string&, const std::string& path,
                                      std::shared_ptr<tolvek::SetupMessage>, const Work::Report&) {
        given = path;
        return result(true, "");
    };
    kv3test::write_file(dir / "c" / "game.bin", "b");
    // With a kit game set, purpose 11 starts the kit's look instead of look_at.
    l->kit_game = 3;
    picked(*l, 11, (dir / "c" / "game.bin").string());
    ASSERT_TRUE(l->work);
    EXPECT_EQ(l->work->kind, WorkKind::kit_look);
    l->work->take_result();
    // There is no .cue here, so the usual rule would have turned this pick into the folder c. The
    // kit must get the file itself.
    EXPECT_EQ(given, (dir / "c" / "game.bin").string());
}

TEST_F(Picked, ThePatchRunsAsAJobOfKindZero) {
    std::vector<std::string> given;
    // The job writes to a local of this test, so its result has to be taken before the test ends.
    action_steps().patch_job = [&](const std::string& patch, const std::string& data, const Work::Report&) {
        given = {patch, data};
        return result(true, "Patched.");
    };
    Printed p;
    picked(*l, 13, "/dl/patch12.zip");
    // The line is printed when the job starts, so it can be read before the result is collected.
    EXPECT_TRUE(has_line(p.take(), "kv3: launcher: work: APPLYING THE 1.2 PATCH"));
    ASSERT_TRUE(l->work);
    EXPECT_EQ(l->work->kind, WorkKind::patch);
    EXPECT_EQ(l->screen, screen_work);
    l->work->take_result();
    // The patch path arrives unchanged, with the launcher's data folder as the second argument.
    EXPECT_EQ(given, (Lines{"/dl/patch12.zip", opts.data_folder}));
}

TEST_F(Picked, TheDownloadCheckSharesItsRecordWithTheLauncher) {
    action_steps().check_beside_sums = [](const std::string& file) {
        return games::FileCheck{0, "abc123", file + " matches."};
    };
    picked(*l, 130, "/dl/game.zip");
    ASSERT_TRUE(l->work);
    EXPECT_EQ(l->work->kind, WorkKind::check_file);
    EXPECT_EQ(l->file_check_path, "/dl/game.zip");
    // This second owner lets the test see that finishing fills in the record made at the start and
    // doesn't put another in its place.
    const std::shared_ptr<games::FileCheck> record = l->file_check;
    ASSERT_TRUE(record);
    const std::string out = finish();
    EXPECT_EQ(l->file_check.get(), record.get());
    EXPECT_EQ(record->state, 0);
    EXPECT_EQ(record->sha256, "abc123");
    // State 0 goes straight on to the install step; state 2 further down shows its message
    // instead.
    EXPECT_EQ(calls, Lines{"install_file_go"});
    (void)out;

    // A fresh record for each check.
    action_steps().check_beside_sums = [](const std::string&) { return games::FileCheck{2, "", "Damaged."}; };
    picked(*l, 130, "/dl/game.zip");
    // The first record is still held here, so its address can't be reused and different pointers
    // do mean a new record.
    EXPECT_NE(l->file_check.get(), record.get());
    finish();
    EXPECT_EQ(l->message, "Damaged.");
}

TEST_F(Picked, WhereAGameGoesKeepsThisSystemsSeparators) {
    const fs::path games = dir / "My Games";
    kv3test::write_file(games / "other.txt", "x");
    // Joins with the system's own separator, so a backslash in the result would have to come from
    // picked itself.
    action_steps().game_folder_for_pick = [](const std::string& picked_folder, std::int32_t g) {
        return (fs::path(picked_folder) / upgrades::update::catalog_game(g).name).string();
    };
    // A stale message that the accepted pick has to clear.
    l->message = "old";
    Printed p;
    picked(*l, 37, games.string());
    const std::string out = p.take();
    const std::string folder = (games / "Korvash 3").string();
    EXPECT_EQ(l->kit_target_folder, folder);
    EXPECT_EQ(folder.find('\\'), std::string::npos);
    EXPECT_TRUE(has_line(out, "kv3: launcher: Korvash 3 goes into " + folder)) << out;
    EXPECT_EQ(l->message, "");

    // The place question: its own game and folder.
    l->question_kind = 7;
    // With question 7 open, the folder goes to place_folder, for place_game and not for the kit's
    // game.
    l->place_game = 3;
    picked(*l, 37, games.string());
    EXPECT_EQ(l->place_folder, (games / upgrades::update::catalog_game(3).name).string());
    l->place_game = -1;
    l->place_folder = "kept";
    // Without a game to place, the pick must leave the earlier folder as it was.
    picked(*l, 37, games.string());
    EXPECT_EQ(l->place_folder, "kept");
}

TEST_F(Picked, ANewDataFolderIsOfferedAsAMove) {
    const fs::path picked_folder = dir / "Full";
    // The extra file makes the folder non-empty, so the move is offered into a "Korvash 3 Data"
    // folder inside it, which keeps the data apart from the player's files.
    kv3test::write_file(picked_folder / "other.txt", "x");
    picked(*l, 41, picked_folder.string());
    EXPECT_EQ(calls, Lines{"offer_data_move " + (picked_folder / "Korvash 3 Data").string()});
    calls.clear();
    // This folder was never created, and it is offered as it stands, without the added name.
    picked(*l, 41, (dir / "Empty").string());
    EXPECT_EQ(calls, Lines{"offer_data_move " + (dir / "Empty").string()});
}

TEST_F(Picked, LinkingAnotherGamesProgram) {
    const std::string key = upgrades::update::catalog_game(2).key;
    std::vector<std::string> asked;
    std::string version_line = "v1.3.1";
    std::string status_version;
    action_steps().game_program_in = [](const std::string& p, std::int32_t) { return p + "/kv1r"; };
    // Calls with ask set are marked in the list, so the end of the test can tell whether the
    // program itself was asked for its version.
    action_steps().program_version_of = [&](const std::string& program, std::int32_t, bool ask) {
        asked.push_back(program + (ask ? " asked" : ""));
        return ask ? status_version : version_line;
    };
    // What the lookup reports after linking decides the message: 3 means PLAY starts the linked
    // program, 2 that the launcher's own copy wins.
    std::int32_t linked_kind = 3;
    action_steps().lookup_linked_games = [&](Launcher& x, std::int32_t g, bool) {
        x.install_kind[static_cast<std::size_t>(g)] = linked_kind;
    };
    l->game = 2;
    const fs::path folder = dir / "kv1r";
    fs::create_directories(folder);
    Printed p;
    picked(*l, 180, folder.string());
    EXPECT_TRUE(has_line(p.take(), "kv3: launcher: games: " + key + ": link " + folder.string() + ": " +
                                       folder.string() + "/kv1r v1.3.1"));
    // The setting holds the program's full path, not the folder that was picked.
    EXPECT_EQ(read_settings_key(opts.data_folder, "link_" + key), folder.string() + "/kv1r");
    EXPECT_EQ(l->message, "Linked 1.3.1: PLAY starts it.");
    EXPECT_TRUE(l->message_good);
    linked_kind = 2;
    picked(*l, 180, folder.string());
    EXPECT_EQ(l->message, "Linked 1.3.1. The launcher's own copy is newer, so PLAY starts that one.");

    // A copy the launcher installed: nothing written.
    fs::remove(dir / "data" / "kv3.cfg");
    // This file with the game's key marks the folder as a copy the launcher installed. The
    // settings file was removed just before, so its absence afterwards shows that nothing was
    // written.
    kv3test::write_file(folder / "virirod-game.txt", "game=" + key + "\n");
    picked(*l, 180, folder.string());
    EXPECT_EQ(l->message, "That is a copy the launcher installed: there is nothing to link.");
    EXPECT_FALSE(fs::exists(dir / "data" / "kv3.cfg"));
    fs::remove(folder / "virirod-game.txt");
    // A version was known without asking, so no pick in this test may have led to an asking call.
    EXPECT_TRUE(std::find(asked.begin(), asked.end(), folder.string() + "/kv1r asked") == asked.end());
}

TEST_F(Picked, AProgramWithoutAVersionLineIsRunOnlyAfterAYes) {
    const std::string key = upgrades::update::catalog_game(0).key;
    std::vector<std::string> asked;
    action_steps().game_program_in = [](const std::string& p, std::int32_t) { return p + "/kv3"; };
    // Gives nothing unless asked, which forces the question; only the asking calls are noted.
    action_steps().program_version_of = [&](const std::string& program, std::int32_t, bool ask) {
        if (ask) asked.push_back(program);
        return ask ? std::string("v1.11.0") : std::string();
    };
    l->game = 0;
    l->screen = screen_game;
    picked(*l, 180, "/picked");
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(l->screen, screen_confirm);
    EXPECT_EQ(l->question_kind, kLinkQuestion);
    // The question names the program, so the player sees what would be run.
    EXPECT_NE(l->question.find("/picked/kv3"), std::string::npos);
    // Nothing is linked while the question is open.
    EXPECT_FALSE(fs::exists(dir / "data" / "kv3.cfg"));

    // BACK: nothing run, the game page again.
    activate(*l, 12);
    EXPECT_EQ(l->screen, screen_game);
    EXPECT_TRUE(asked.empty());

    // The first question was declined, so the program has to be picked again before a yes can
    // count.
    picked(*l, 180, "/picked");
    activate(*l, kAskProgram);
    // The yes runs the program from the question once, and only then is the link written.
    EXPECT_EQ(asked, Lines{"/picked/kv3"});
    EXPECT_EQ(read_settings_key(opts.data_folder, "link_" + key), "/picked/kv3");
    EXPECT_EQ(l->screen, screen_game);
    activate(*l, kAskProgram);  // asked once only
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(Picked, NotThisGame) {
    // An empty answer means that the folder holds no program of this game.
    action_steps().game_program_in = [](const std::string&, std::int32_t) { return std::string(); };
    for (const std::int32_t g : {0, 1, 3}) {
        l->game = g;
        Printed p;
        picked(*l, 180, "/picked/other");
        EXPECT_TRUE(
            has_line(p.take(), "kv3: launcher: games: " + std::string(upgrades::update::catalog_game(g).key) +
                                   ": link /picked/other: not this game"));
        EXPECT_EQ(l->message, "That isn't the rebuilt " +
                                  std::string(upgrades::update::catalog_game(g).name) +
                                  ". For your own copy of the original game, use GAME FILES.");
        EXPECT_FALSE(l->message_good);
    }
    // A game whose own program serves its old files: its files are asked for instead.
    l->status_ok[3] = true;
    // The loop above left l->game at 3, so these settings apply to the current game.
    l->status[3].setup = 1;
    l->opts.game_program[3] = "/kv1/kv1";
    l->message.clear();
    picked(*l, 180, "/picked/other");
    // The same pick that was refused in the loop now opens the kit's files for game 3, and no
    // refusal is shown.
    EXPECT_EQ(calls, Lines{"open_kit_files 3"});
    EXPECT_EQ(l->message, "");

    // With no game chosen there is nothing to link to, so the pick does nothing.
    l->game = -1;
    calls.clear();
    picked(*l, 180, "/picked/other");
    EXPECT_TRUE(calls.empty());
}

TEST_F(Picked, AnyOtherPurposeOnlyRebuildsTheScreen) {
    builds = 0;
    picked(*l, 0, "/x");
    picked(*l, 99, "/x");
    // One build for each of the two unknown purposes, with no step called and no job started.
    EXPECT_EQ(builds, 2);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(l->work);
}

}  // namespace
}  // namespace sdlfe::actions_test
