#include "sdlfe/startup/game_folder/setup_answers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <utility>

#include "testing/synthetic_game.h"
#include "testing/testing.h"
#include "tolvek/updater/setup_message.h"
#include "platform/shown_path.h"

namespace {

using korv3::setup::DiscDrive;
using sdlfe::Args;
using sdlfe::StatusServices;
using tolvek::FilesState;

// Nothing found anywhere and no drive, whatever this computer holds.
StatusServices quiet(std::vector<DiscDrive> drives = {}, int installer_game = 0) {
    // Services not replaced here keep their defaults. A test that needs a find overwrites
    // files_in_use on the returned value.
    StatusServices s;
    s.files.files_in_use = [](const sdlfe::FilesInUseQuery&) { return sdlfe::FilesInUse{}; };
    // The lists are captured by value because the parameters are gone by the time the service is
    // called.
    s.disc_drives = [drives] { return drives; };
    // The path is ignored, so every drive given holds an installer of the same game: 1 stands for
    // this game and 2 for the expansion in the cases below.
    s.installer_game = [installer_game](const std::string&) { return installer_game; };
    // No folder can be found, so a test has a settings folder only if it gives write_dir itself.
    s.find_settings_folder = [](std::string&) { return false; };
    return s;
}

// Expected notes go through the same conversion as the paths in the answer, so the comparisons
// hold however the platform shows a path.
std::string backslashed(std::string path) {
    return platform::shown_path(std::move(path));
}

Args in_settings(const kv3test::TempDir& dir) {
    Args a;
    a.write_dir = dir.path().string();
    return a;
}

TEST(StatusAnswer, EmptySettingsFolderAndNothingFoundIsMissingWithoutANote) {
    kv3test::TempDir dir;
    const tolvek::KitAnswer a = sdlfe::status_answer(in_settings(dir), quiet());
    EXPECT_EQ(a.game, "korv3");
    EXPECT_EQ(a.files_state, FilesState::missing);
    EXPECT_EQ(a.where, "");
    EXPECT_EQ(a.note, "");
    EXPECT_EQ(a.setup, 1);
    EXPECT_EQ(a.play, 1);
    EXPECT_EQ(a.user, dir.path().string());
}

TEST(StatusAnswer, AnInstallerDiscInADriveIsNotAnInstalledGame) {
    // A disc may change the note but never the state or the place. When label and root are the
    // same, as with "E:\", the root is not repeated in brackets. The expansion's disc gives no
    // note, and neither does an installer number without a drive.
    struct Case {
        const char* what;
        std::vector<DiscDrive> drives;
        int game;  // what every drive's installer is of
        std::string note;
    };
    const Case cases[] = {
        {"the game's installer disc", {{"/media/u/KV3_10", "KV3_10"}}, 1,
         "Korvash 3 is not installed; its installer disc is in KV3_10 (/media/u/KV3_10)."},
        {"a drive whose label is its root", {{"E:\\", "E:\\"}}, 1,
         "Korvash 3 is not installed; its installer disc is in E:\\."},
        {"the expansion's disc", {{"/media/u/VR", "VR"}}, 2, ""},
        {"no drive", {}, 1, ""},
    };
    for (const Case& c : cases) {
        kv3test::TempDir dir;
        const tolvek::KitAnswer a = sdlfe::status_answer(in_settings(dir), quiet(c.drives, c.game));
        // The old answer made this "ready" with the drive as the place of the files.
        EXPECT_EQ(a.files_state, FilesState::missing) << c.what;
        EXPECT_EQ(a.where, "") << c.what;
        EXPECT_EQ(a.note, c.note) << c.what;
    }
}

TEST(StatusAnswer, AnIncompleteInstallOnTheCommandLineSaysWhyAndNoSettingsNote) {
    kv3test::TempDir dir;
    // Three sources disagree here: kv3.cfg names a folder that does not exist, the command line
    // names one without game data, and a drive holds the installer disc. The command line's folder
    // must decide alone.
    kv3test::write_file(dir / "settings/kv3.cfg", "install=" + (dir / "gone").string() + "\n");
    kv3test::write_file(dir / "half/readme.txt", "x");
    Args args;
    args.write_dir = (dir / "settings").string();
    args.install = (dir / "half").string();
    const tolvek::KitAnswer a = sdlfe::status_answer(args, quiet({{"/d", "D"}}, 1));
    EXPECT_EQ(a.files_state, FilesState::incomplete);
    EXPECT_EQ(a.where, args.install);
    ASSERT_EQ(a.missing.size(), 1u);
    EXPECT_NE(a.missing[0].find("no qbd folder"), std::string::npos) << a.missing[0];
    EXPECT_EQ(a.note, "") << "neither the drive nor kv3.cfg's install speak for a given install";
}

TEST(StatusAnswer, GoneFilesOfTheSettingsGiveTheNote) {
    kv3test::TempDir dir;
    // This folder is never created. The drive passed below would give a note of its own, so the
    // test also fixes which of the two comes first.
    const std::string gone = (dir / "gone").string();
    kv3test::write_file(dir / "kv3.cfg", "install=" + gone + "\n");
    const tolvek::KitAnswer a = sdlfe::status_answer(in_settings(dir), quiet({{"/d", "D"}}, 1));
    EXPECT_EQ(a.files_state, FilesState::missing);
    // The gone note wins over the drive's.
    EXPECT_EQ(a.note, "Korvash 3's game files are gone from " + backslashed(gone) + ".");
}

TEST(StatusAnswer, FilesFoundByTheSearchAreReadyButNotSetUp) {
    kv3test::TempDir dir;
    const auto game = dir / "found";
    kv3test::write_game_folder(game);
    // Both rounds report the same complete folder and differ only in found_by_search, so that flag
    // alone decides the note; state and place stay the same.
    for (const bool by_search : {true, false}) {
        StatusServices s = quiet();
        s.files.files_in_use = [&](const sdlfe::FilesInUseQuery&) {
            sdlfe::FilesInUse f;
            f.found = true;
            f.folder = game.string();
            f.found_by_search = by_search;
            return f;
        };
        const tolvek::KitAnswer a = sdlfe::status_answer(in_settings(dir), s);
        EXPECT_EQ(a.files_state, FilesState::ready) << (a.missing.empty() ? "" : a.missing[0]);
        EXPECT_EQ(a.where, game.string());
        EXPECT_EQ(a.note, by_search ? "found by the search, not set up yet" : "");
        EXPECT_NE(a.data, "unknown");
        // The synthetic game has its movies; no music is anywhere.
        EXPECT_NE(std::find(a.lacks.begin(), a.lacks.end(), "music"), a.lacks.end());
    }
}

TEST(StatusAnswer, NoSettingsFolderIsSaidAndTheFilesStillReported) {
    StatusServices s = quiet();
    const tolvek::KitAnswer a = sdlfe::status_answer(Args{}, s);
    EXPECT_EQ(a.note, "the data folder cannot be used");
    EXPECT_EQ(a.user, "");
    EXPECT_EQ(a.files_state, FilesState::missing);
}

TEST(AnswerStatus, StandardOutputCarriesOnlyTheAnswer) {
    kv3test::TempDir dir;
    StatusServices s = quiet();
    // Prints in the middle of the answer, as a log line would. answer_status has to keep that text
    // off the standard output its caller reads.
    s.files.files_in_use = [](const sdlfe::FilesInUseQuery&) {
        std::printf("kv3: a log line made while answering\n");
        return sdlfe::FilesInUse{};
    };
    ::testing::internal::CaptureStdout();
    const int code = sdlfe::answer_status(in_settings(dir), s);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    tolvek::KitAnswer back;
    ASSERT_EQ(out.find("kv3: a log line"), std::string::npos) << out;
    // Must come before out.back(), which is undefined on an empty string.
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
    // The first line end is also the last character, so the output is exactly one line.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    ASSERT_TRUE(tolvek::read_kit_answer(out, back, nullptr)) << out;
    EXPECT_EQ(back.user, dir.path().string());
}

TEST(GameFilesGoneNote, GoneIncompleteOrNothingToSay) {
    kv3test::TempDir dir;
    const auto whole = dir / "whole";
    kv3test::write_game_folder(whole);
    kv3test::write_file(dir / "damaged/readme.txt", "x");
    // This folder has an install record but no game data. The record alone must silence the note,
    // otherwise the folder would be reported like "damaged".
    kv3test::write_file(dir / "recorded/kv3-install.txt", "source=disc\n");
    struct Case {
        std::string folder;
        std::string note;
    };
    const std::string damaged = (dir / "damaged").string();
    // An empty folder name means there is nothing to report. The note for "damaged" names its
    // folder twice: first in its shown form, then as the plain path inside the reason that follows
    // the colon.
    const Case cases[] = {
        {"", ""},
        {(dir / "gone").string(), "Korvash 3's game files are gone from " + backslashed((dir / "gone").string()) + "."},
        {damaged, "Korvash 3's game files in " + backslashed(damaged) + " are no longer complete: No Korvash 3 was found in " +
                      damaged + ": it has no qbd folder with the game's data."},
        // The setup's own install answers for itself, even with its files damaged.
        {(dir / "recorded").string(), ""},
        {whole.string(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sdlfe::game_files_gone_note(c.folder, dir.path().string()), c.note) << c.folder;
}

TEST(ServeSetupAsk, WithoutASettingsFolderOneLastLineAndCodeTwo) {
    sdlfe::SetupAskServices s;
    s.find_settings_folder = [](std::string&) { return false; };
    bool served = false;
    // The flag proves that serving is never reached: the missing settings folder must be noticed
    // before any setup work starts.
    s.serve = [&served](const Args&) {
        served = true;
        return sdlfe::SetupServed{};
    };
    Args args;
    args.setup_args = {"--describe"};
    ::testing::internal::CaptureStdout();
    const int code = sdlfe::serve_setup_ask(args, s);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 2);
    EXPECT_FALSE(served);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    tolvek::SetupMessage m;
    // Even this failure has to be a readable setup message marked done, so that a caller waiting
    // for the last line gets one.
    ASSERT_TRUE(tolvek::read_setup_message(out, m)) << out;
    EXPECT_TRUE(m.done);
    // The last line carries the sentence (its "message" is a progress line's key only).
    EXPECT_EQ(m.summary, "The data folder cannot be used.");
}

TEST(ServeSetupAsk, AnEndingInstallIsSavedOnceAndAbsolute) {
    kv3test::TempDir dir;
    const auto settings = dir / "new-settings";  // not there yet: made for the save
    const auto old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    sdlfe::SetupAskServices s;
    // EXPECT rather than ASSERT, because ASSERT's bare return does not compile in a function that
    // returns a value.
    s.serve = [](const Args& a) {
        EXPECT_EQ(a.setup_args, std::vector<std::string>{"--install"});
        return sdlfe::SetupServed{0, "games/kv3"};
    };
    Args args;
    // The doubled slash at the end must still lead to the same kv3.cfg, which is opened below
    // through the plain path.
    args.write_dir = settings.string() + "//";
    args.setup_args = {"--install"};
    const int code = sdlfe::serve_setup_ask(args, s);
    // Twice: the second setup's line replaces the first.
    sdlfe::serve_setup_ask(args, s);
    std::filesystem::current_path(old_cwd);
    EXPECT_EQ(code, 0);
    std::ifstream in(settings / "kv3.cfg");
    std::string line;
    std::vector<std::string> installs;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // kv3.cfg keeps CR LF line ends
        if (line.rfind("install=", 0) == 0) installs.push_back(line);
    }
    // Guards installs[0]. Two entries would mean that the second save added a line instead of
    // replacing the first.
    ASSERT_EQ(installs.size(), 1u);
    // Skips the 8 characters of "install=". With the test in /tmp/t, what remains should be
    // /tmp/t/games/kv3.
    const std::string saved = installs[0].substr(8);
    EXPECT_TRUE(std::filesystem::path(saved).is_absolute()) << saved;
    EXPECT_EQ(std::filesystem::path(saved), (dir.path() / "games" / "kv3").lexically_normal());
}

TEST(ServeSetupAsk, TheGamesOwnServerAnswersWithOneLastMessage) {
    kv3test::TempDir dir;
    Args args = in_settings(dir);
    args.setup_args = {"--describe"};
    ::testing::internal::CaptureStdout();
    const int code = sdlfe::serve_setup_ask(args, sdlfe::SetupAskServices{});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    tolvek::SetupMessage m;
    ASSERT_TRUE(tolvek::read_setup_message(out, m)) << out;
    EXPECT_TRUE(m.done);
    EXPECT_TRUE(m.ok);
    EXPECT_EQ(m.title, "Korvash 3");
    // With no folder asked for, the setup offers "install" inside the settings folder.
    EXPECT_EQ(m.into, (dir.path() / "install").string());

    // An unknown request is refused with code 2, like a missing settings folder, and still gets
    // one last message. The text is compared byte for byte, so a change of wording or spacing
    // shows up here.
    args.setup_args = {"--unknown"};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(sdlfe::serve_setup_ask(args, sdlfe::SetupAskServices{}), 2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "{\"done\": true, \"ok\": false, \"summary\": \"not a setup this game answers\"}\n");
}

}  // namespace
