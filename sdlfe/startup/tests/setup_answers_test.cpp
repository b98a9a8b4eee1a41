/*
 * Checks how the game's install status is answered: status_answer builds a KitAnswer from the
 * command-line arguments and a set of replaceable services, and answer_status prints that answer
 * as a single line. Each test starts from quiet(), whose services find nothing, and then changes
 * only what its case needs, so the result does not depend on the computer running it. The settings
 * folder is normally a temporary directory passed through write_dir. Several tests offer two
 * competing reasons for a note at once, to pin down which one wins.
 */
#include "sdlfe/startup/setup_answers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/synthetic_game.h"
#include "testing/testing.h"

namespace {

using korv3::setup::DiscDrive;
using sdlfe::Args;
using sdlfe::StatusServices;
using tolvek::FilesState;

// Nothing found anywhere and no drive, whatever this computer holds.
StatusServices quiet(std::vector<DiscDrive> drives = {}, int installer_game = 0) {
    StatusServices s;
    s.files.files_in_use = [](const sdlfe::FilesInUseQuery&) { return sdlfe::FilesInUse{}; };
    // Captured by copy because the lambda outlives this function's parameter; a reference would
    // dangle once quiet() returns.
    s.disc_drives = [drives] { return drives; };
    s.installer_game = [installer_game](const std::string&) { return installer_game; };
    // With this returning false, write_dir is the only source of a settings folder, so default
    // Args leave the answer without one.
    s.find_settings_folder = [](std::string&) { return false; };
    return s;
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
    struct Case {
        const char* what;
        std::vector<DiscDrive> drives;
        int game;  // what every drive's installer is of
        std::string note;
    };
    // A label that differs from the root gives "KV3_10 (/media/u/KV3_10)", while a label equal to
    // the root is written once, as "E:\".
    const Case cases[] = {
        {"the game's installer disc", {{"/media/u/KV3_10", "KV3_10"}}, 1,
         "Korvash 3 is not installed; its installer disc is in KV3_10 (/media/u/KV3_10)."},
        {"a drive whose label is its root", {{"E:\\", "E:\\"}}, 1,
         "Korvash 3 is not installed; its installer disc is in E:\\."},
        {"the expansion's disc", {{"/media/u/VR", "VR"}}, 2, ""},
        {"no drive", {}, 1, ""},
    };
    for (const Case& c : cases) {
        // A new directory for each case keeps settings from carrying over to the next.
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
    // This gone folder and the installer drive passed below would each yield a note by themselves,
    // so the empty note shows that args.install silences both.
    kv3test::write_file(dir / "settings/kv3.cfg", "install=" + (dir / "gone").string() + "\n");
    // One stray file makes the folder exist without a qbd folder, which gives incomplete rather
    // than missing.
    kv3test::write_file(dir / "half/readme.txt", "x");
    Args args;
    args.write_dir = (dir / "settings").string();
    args.install = (dir / "half").string();
    const tolvek::KitAnswer a = sdlfe::status_answer(args, quiet({{"/d", "D"}}, 1));
    EXPECT_EQ(a.files_state, FilesState::incomplete);
    EXPECT_EQ(a.where, args.install);
    // Must stop the test on failure, since the next check indexes missing[0].
    ASSERT_EQ(a.missing.size(), 1u);
    EXPECT_NE(a.missing[0].find("no qbd folder"), std::string::npos) << a.missing[0];
    EXPECT_EQ(a.note, "") << "neither the drive nor kv3.cfg's install speak for a given install";
}

TEST(StatusAnswer, GoneFilesOfTheSettingsGiveTheNote) {
    kv3test::TempDir dir;
    const std::string gone = (dir / "gone").string();
    kv3test::write_file(dir / "kv3.cfg", "install=" + gone + "\n");
    const tolvek::KitAnswer a = sdlfe::status_answer(in_settings(dir), quiet({{"/d", "D"}}, 1));
    EXPECT_EQ(a.files_state, FilesState::missing);
    EXPECT_NE(a.note.find(gone), std::string::npos) << "the gone note wins over the drive's: " << a.note;
}

TEST(StatusAnswer, FilesFoundByTheSearchAreReadyButNotSetUp) {
    kv3test::TempDir dir;
    const auto game = dir / "found";
    kv3test::write_game_folder(game);
    for (const bool by_search : {true, false}) {
        StatusServices s = quiet();
        // Capturing by reference is fine here because s is rebuilt in each pass and used before
        // game and by_search go out of scope.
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
    // Prints from inside a service, so the line is produced while the answer is being built and
    // would reach the captured output if it were not kept out.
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
    // Calling back() on an empty string is undefined, so an empty output has to end the test here.
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
    // The first line end must also be the last character: "abc\n" has size 4 and its line end at
    // 3, whereas a second line would put the first one earlier.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    ASSERT_TRUE(tolvek::read_kit_answer(out, back, nullptr)) << out;
    EXPECT_EQ(back.user, dir.path().string());
}

}  // namespace
