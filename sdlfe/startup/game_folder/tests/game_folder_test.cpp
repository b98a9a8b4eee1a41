// The game folder of the program and its settling at start: the lines of each
// step exactly, the moves from the settings folder and from an earlier game
// folder, the saved install= in this system's separators, and the copies a
// move left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "korv3/config/kv3cfg.h"
#include "platform/os/regular_file.h"
#include "sdlfe/startup/game_folder/game_folder.h"
#include "sdlfe/startup/game_folder/left_behind.h"
#include "testing/testing.h"
#include "tolvek/staging/faults.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Exact content of the marker file. Tests write it to make a folder count as marked, and
// MovesFromTheSettingsFolderAndSavesThePlace compares it with what the settling itself writes.
const char kMark[] =
    "# A game's folder, made by a rebuild's launcher or the game's setup: its program and its game "
    "files.\ngame=kv3\n";

// Gives each test a temporary place for the settings folder and the program's folder, and answers
// through seams what kind of copy the program is and where its base folder lies.
class GameFolder : public ::testing::Test {
protected:
    kv3test::TempDir dir;
    int kind = 2;  // the Setup for this user: the program's folder is the game folder
    bool kind_asked = false;
    // Returned by the first seam; empty means that no base folder is known.
    std::string base;

    // The seams read the members when called, so a test can change kind or base between two steps
    // without setting them again.
    void SetUp() override {
        sdlfe::set_game_folder_seams({[this] { return base; },
                                      [this] {
                                          kind_asked = true;
                                          return kind;
                                      }});
    }
    // Seams and faults are global, and the seams point into this fixture. Clearing them here also
    // covers a test that an ASSERT ended early.
    void TearDown() override {
        sdlfe::set_game_folder_seams({});
        platform::set_file_fault({});
        tolvek::set_staging_faults({});
    }

    // These helpers only build paths. Neither folder is created, since several tests depend on one
    // of them being absent.
    std::string p(const std::string& name) const { return (dir / name).string(); }
    std::string w() const { return p("w"); }
    std::string g() const { return p("prog"); }

    // The game files as an install from a disc leaves them.
    void game_files(const fs::path& folder) {
        kv3test::write_file(folder / "kv3-install.txt", "# installed\n");
        kv3test::write_file(folder / "qbd" / "reader.qbd", "reader");
    }

    // configured is the install= value and is handed over apart from kv3.cfg, so a test can give
    // it without writing the file.
    sdlfe::GameFolderSettle settle(const std::string& configured = "") {
        return sdlfe::kv3_settle_game_folder(w(), configured, g());
    }

    std::string cfg() { return kv3test::read_file(fs::path(w()) / "kv3.cfg"); }
};

TEST_F(GameFolder, PlaceUnknownWithoutAskingTheKind) {
    const tolvek::ProgramPlace place = sdlfe::game_folder_of_program("");
    EXPECT_EQ(place.folder, "");
    EXPECT_EQ(place.text, "the program's place is unknown: the user folder is used");
    EXPECT_FALSE(place.not_moved_yet);
    // kind is 2 here, which could have led to a game folder; with no place known it must not even
    // be asked.
    EXPECT_FALSE(kind_asked);
}

TEST_F(GameFolder, NotAnInstalledCopy) {
    for (const int k : {0, 1}) {
        kind = k;
        const tolvek::ProgramPlace place = sdlfe::game_folder_of_program(g());
        EXPECT_EQ(place.folder, "");
        EXPECT_EQ(place.text, "not an installed copy: the user folder is used");
    }
    // With no program folder given, the base folder supplies the place: prog/ comes back as prog.
    base = g() + "/";
    kind = 2;
    // The base folder's trailing separator is not part of the folder.
    EXPECT_EQ(sdlfe::game_folder_of_program("").folder, g());
}

TEST_F(GameFolder, LooseAppIsNotMovedYet) {
    // HOME and the data folders point into the temporary folder, so the program below counts as
    // lying in this user's home and the real one plays no part.
    kv3test::ScopedEnv home("HOME", p("home").c_str());
    kv3test::ScopedEnv local("LOCALAPPDATA", p("local").c_str());
    kv3test::ScopedEnv xdg("XDG_DATA_HOME", p("local").c_str());
    const fs::path program = dir / "home" / "Applications" / "Korv.app" / "Contents" / "MacOS";
    fs::create_directories(program);
    kind = 6;
    const tolvek::ProgramPlace place = sdlfe::game_folder_of_program(program.string());
    EXPECT_EQ(place.folder, "");
    // The folder is empty as for a copy that is not installed; this flag is what tells the two
    // apart.
    EXPECT_TRUE(place.not_moved_yet);
    const std::string tail = " (not moved yet: the user folder is used)";
    // The sizes are unsigned: with a shorter text the subtraction below would wrap around and
    // substr would throw.
    ASSERT_GT(place.text.size(), tail.size());
    EXPECT_EQ(place.text.substr(place.text.size() - tail.size()), tail) << place.text;
}

TEST_F(GameFolder, DefaultGameFilesFolder) {
    // Differs from the old game: this system's separators, not backslashes.
    EXPECT_EQ(sdlfe::default_game_files_folder(w(), g()), g() + "/install");
    // Without a game folder the default falls back to the settings folder, and without that to an
    // empty path, not to "/install".
    kind = 1;
    EXPECT_EQ(sdlfe::default_game_files_folder(w(), g()), w() + "/install");
    EXPECT_EQ(sdlfe::default_game_files_folder("", g()), "");
}

TEST_F(GameFolder, NoGameFolderLogsOneLine) {
    kind = 1;
    game_files(dir / "w" / "install");
    // One record per line, the old place and the new one parted by a tab. With no game folder the
    // record is neither acted on nor removed.
    kv3test::write_file(dir / "w" / sdlfe::kLeftBehindFile, p("w") + "/video\t" + g() + "/video\n");
    const sdlfe::GameFolderSettle s = settle();
    EXPECT_EQ(s.lines,
              Lines{"game folder: the user folder (not an installed copy: the user folder is used)"});
    EXPECT_EQ(s.folder, "");
    EXPECT_TRUE(s.left_behind.empty());
    EXPECT_FALSE(fs::exists(dir / "prog" / "virirod-game-folder.txt"));
    EXPECT_TRUE(fs::exists(dir / "w" / sdlfe::kLeftBehindFile));
}

TEST_F(GameFolder, MovesFromTheSettingsFolderAndSavesThePlace) {
    // The folder has to exist beforehand, or it is not marked; MarkingCases shows that side.
    fs::create_directories(g());
    game_files(dir / "w" / "install");
    kv3test::write_file(dir / "w" / "video" / "intro.mpg", "movie");
    // The second line and the CR LF ends are there to show that saving replaces the install= value
    // and keeps the rest.
    kv3test::write_file(dir / "w" / "kv3.cfg", "install=" + p("w") + "/install\r\nmod=a\r\n");
    const sdlfe::GameFolderSettle s = settle(p("w") + "/install");
    EXPECT_EQ(s.lines, (Lines{
                           "game folder: " + g() + " (the Setup's folder)",
                           "game folder marked: " + g(),
                           "the game files moved from " + w() + "/install to " + g() + "/install",
                           "install " + g() + "/install saved to kv3.cfg",
                           "video: the game files moved from " + w() + "/video to " + g() + "/video",
                       }));
    EXPECT_EQ(s.install, g() + "/install");
    EXPECT_EQ(cfg(), "install=" + g() + "/install\r\nmod=a\r\n");
    EXPECT_TRUE(fs::exists(dir / "prog" / "video" / "intro.mpg"));
    EXPECT_EQ(kv3test::read_file(dir / "prog" / "virirod-game-folder.txt"), kMark);

    // The second start recognises the folder by its mark, so the reason in the line changes.
    // Nothing is left to move, and install is empty because it is filled only when the place has
    // changed.
    const sdlfe::GameFolderSettle again = settle(s.install);
    EXPECT_EQ(again.lines, Lines{"game folder: " + g() + " (the folder carries this game's mark)"});
    EXPECT_EQ(again.install, "");
}

TEST_F(GameFolder, MarkingCases) {
    // A marker that is a folder is offered to the marking again, and refused.
    kv3test::write_file(dir / "prog" / "virirod-game-folder.txt" / "x", "");
    Lines lines = settle().lines;
    ASSERT_EQ(lines.size(), 2u);
    // Only the beginning is compared, so the reason given after it may vary.
    EXPECT_EQ(lines[1].rfind("game folder not marked: ", 0), 0u);

    // A folder not there yet is not marked, and the moves still run.
    fs::remove_all(dir / "prog");
    fs::create_directories(dir / "w");
    game_files(dir / "w" / "install");
    // Saving goes through kv3.cfg.tmp, so refusing that one file makes the save fail while the
    // move still works.
    platform::set_file_fault([](platform::FileOp op, const fs::path& path) {
        return op == platform::FileOp::make_file && path.filename() == "kv3.cfg.tmp";
    });
    lines = settle().lines;
    // Place, failed marking and move. A successful save would add a fourth line.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "game folder not marked: " + g() + " is not a folder");
    EXPECT_NE(lines[2].find("the game files moved from "), std::string::npos) << lines[2];
    // A failed save adds no line and no install.
    EXPECT_FALSE(fs::exists(dir / "w" / "kv3.cfg"));
}

TEST_F(GameFolder, StoppedMoveIsTakenUpAgain) {
    fs::create_directories(g());
    kv3test::write_file(dir / "prog" / "virirod-game-folder.txt", kMark);
    game_files(dir / "prog" / "install");
    // This file in the target says that a move into it was cut short. Nothing waits in the
    // settings folder any more, so finishing means removing the file.
    kv3test::write_file(dir / "prog" / "install" / "tolvek-move-part.txt",
                        "A game's files being moved here.\n");
    fs::create_directories(dir / "w");
    const Lines lines = settle().lines;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("an earlier move into " + g() + "/install finished", 0), 0u) << lines[1];
    EXPECT_FALSE(fs::exists(dir / "prog" / "install" / "tolvek-move-part.txt"));
}

TEST_F(GameFolder, AlreadyInPlaceStillMovesTheMovies) {
    fs::create_directories(g());
    kv3test::write_file(dir / "prog" / "virirod-game-folder.txt", kMark);
    game_files(dir / "prog" / "install");
    kv3test::write_file(dir / "w" / "video" / "intro.mpg", "movie");
    // The trailing separator must not make the install look like another place: no move or save is
    // reported for it, and the movies are handled on their own.
    const Lines lines = settle(g() + "/install/").lines;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "game folder: " + g() + " (the folder carries this game's mark)");
    EXPECT_EQ(lines[1], "video: the game files moved from " + w() + "/video to " + g() + "/video");
}

// An install inside another folder with this game's mark is moved out together with its movies,
// and the emptied folder is removed.
TEST_F(GameFolder, FromAnEarlierGameFolder) {
    struct Case {
        const char* configured;  // under the earlier folder
        // The name below the earlier folder must be install, with or without a trailing separator.
        // Install with a capital letter is left where it is.
        bool taken;
    } cases[] = {{"install", true}, {"install/", true}, {"Install", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        // Each row moves or marks things in these folders, so all three are built afresh.
        fs::remove_all(dir / "prog");
        fs::remove_all(dir / "old");
        fs::remove_all(dir / "w");
        fs::create_directories(g());
        fs::create_directories(w());
        const fs::path old = dir / "old";
        kv3test::write_file(old / "virirod-game-folder.txt", kMark);
        game_files(old / c.configured);
        kv3test::write_file(old / "video" / "intro.mpg", "movie");
        // Empty on purpose: it brings no line of its own and must not keep the earlier folder from
        // being removed.
        fs::create_directories(old / "music");
        const sdlfe::GameFolderSettle s = settle((old / c.configured).string());
        if (!c.taken) {
            // Just the place and its marking: no move, no save and no mention of the earlier
            // folder.
            EXPECT_EQ(s.lines.size(), 2u);
            EXPECT_TRUE(fs::exists(old / c.configured / "qbd"));
            continue;
        }
        const std::string o = old.string();
        EXPECT_EQ(s.lines,
                  (Lines{
                      "game folder: " + g() + " (the Setup's folder)",
                      "game folder marked: " + g(),
                      "the game files are in an earlier game folder of ours: " + o,
                      "from " + o + ": the game files moved from " + o + "/install to " + g() + "/install",
                      "install " + g() + "/install saved to kv3.cfg",
                      "video from " + o + ": the game files moved from " + o + "/video to " + g() + "/video",
                      "the earlier game folder removed: " + o,
                  }));
        EXPECT_FALSE(fs::exists(old));
    }
}

TEST_F(GameFolder, OneFolderIsRefused) {
    // The game folder being the settings folder itself.
    game_files(dir / "w" / "install");
    // The settings folder is also passed as the program's folder, so source and target are the
    // same path. Moving it onto itself could lose the files, hence the refusal.
    const sdlfe::GameFolderSettle s = sdlfe::kv3_settle_game_folder(w(), "", w());
    ASSERT_GE(s.lines.size(), 2u);
    EXPECT_EQ(s.lines.back(),
              w() + "/install and " + w() + "/install are one folder, or one holds the other: nothing moved");
    EXPECT_TRUE(fs::exists(dir / "w" / "install" / "qbd" / "reader.qbd"));
}

TEST_F(GameFolder, LeftBehindByAMoveIsClearedAtTheNextStart) {
    fs::create_directories(g());
    const fs::path from = dir / "w" / "install";
    game_files(from);
    // The rename is refused as between two disks, and one old file cannot be removed.
    tolvek::StagingFaults faults;
    // Only the rename of the install folder fails, with the error that two disks would give. This
    // forces the way of copying first and removing the old files afterwards.
    faults.move = [from](const fs::path& a, const fs::path&) {
        return a == from ? std::make_error_code(std::errc::cross_device_link) : std::error_code{};
    };
    tolvek::set_staging_faults(faults);
    // One file that resists removal leaves the old copy partly there, which is what has to be
    // recorded for later.
    platform::set_file_fault([from](platform::FileOp op, const fs::path& path) {
        return op == platform::FileOp::remove && path == from / "qbd" / "reader.qbd";
    });
    sdlfe::GameFolderSettle s = settle();
    const std::string f = from.string();
    // Place, marking, copy, saved install and the leftover, in this order; the two indexes below
    // rely on it.
    ASSERT_EQ(s.lines.size(), 5u);
    EXPECT_EQ(
        s.lines[2],
        "the game files copied from " + f + " to " + g() +
            "/install (another disk), but the old copy could not all be removed: tried again at each start");
    EXPECT_EQ(s.lines[4], "left behind by a move: " + f + " still holds " + f +
                              "/qbd/reader.qbd: tried again at the next start");
    EXPECT_EQ(s.left_behind, Lines{f});
    EXPECT_EQ(kv3test::read_file(dir / "w" / sdlfe::kLeftBehindFile), f + "\t" + g() + "/install\n");

    // Only the removal works again; the refused rename stays in force. The second start clears the
    // old folder from its record, not by moving it.
    platform::set_file_fault({});
    s = settle(g() + "/install");
    // The settings folder's install is still there, so the move is asked again and refuses.
    EXPECT_EQ(s.lines, (Lines{"game folder: " + g() + " (the folder carries this game's mark)",
                              f + " is not the game's own copy: read where it is",
                              "left behind by a move, now removed: " + f}));
    EXPECT_TRUE(s.left_behind.empty());
    EXPECT_FALSE(fs::exists(from));
}

TEST_F(GameFolder, BelongsToThisGame) {
    fs::create_directories(g());
    kv3test::write_file(dir / "prog" / "virirod-game-folder.txt", kMark);
    // A well-formed record between the two right folders, but for music, which is not among the
    // places this game moves. The next one has a known source and a foreign target. Both are
    // dropped with a line.
    const std::string music = w() + "/music\t" + g() + "/music\n";
    const std::string elsewhere = w() + "/install\t" + p("other") + "/install\n";
    // The last two entries lack a tab or an old place. They vanish without a line, and with no
    // record left the file itself goes.
    kv3test::write_file(dir / "w" / sdlfe::kLeftBehindFile, music + elsewhere + "no tab\n\tlead\n");
    const sdlfe::GameFolderSettle s = settle();
    EXPECT_EQ(s.lines,
              (Lines{"game folder: " + g() + " (the folder carries this game's mark)",
                     "a left-behind line not for this game's places, dropped (nothing removed): " + w() +
                         "/music -> " + g() + "/music",
                     "a left-behind line not for this game's places, dropped (nothing removed): " + w() +
                         "/install -> " + p("other") + "/install"}));
    EXPECT_FALSE(fs::exists(dir / "w" / sdlfe::kLeftBehindFile));
    EXPECT_TRUE(s.left_behind.empty());
}

TEST_F(GameFolder, WaitingCopiesFromTheRecord) {
    fs::create_directories(g());
    kv3test::write_file(dir / "prog" / "virirod-game-folder.txt", kMark);
    fs::create_directories(dir / "prog" / "video");
    // The target folder exists but has no such file, so this is no leftover of a copy. The folder
    // stays listed as waiting and its record is kept.
    kv3test::write_file(dir / "w" / "video" / "own.txt", "the player's");
    kv3test::write_file(dir / "w" / sdlfe::kLeftBehindFile, w() + "/video\t" + g() + "/video\r\n");
    const sdlfe::GameFolderSettle s = settle();
    EXPECT_EQ(s.left_behind, Lines{w() + "/video"});
    // The record was read with CR LF and is written back with LF, so the CR must not become part
    // of the target path.
    EXPECT_EQ(kv3test::read_file(dir / "w" / sdlfe::kLeftBehindFile), w() + "/video\t" + g() + "/video\n");
}

}  // namespace
