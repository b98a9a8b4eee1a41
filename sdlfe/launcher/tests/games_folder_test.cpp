// The games folder: where it is, a folder of the older layout moved into its
// place, the index that claims it, and the games installed in it.
#include "sdlfe/launcher/games_folder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "testing/testing.h"
#include "upgrades/update/run_games.h"

namespace sdlfe::games {
namespace {

namespace fs = std::filesystem;
using kv3test::ScopedEnv;

std::string key(std::int32_t g) {
    return upgrades::update::catalog_game(g).key;
}

// The program carries the .exe ending in these tests even though they run on a POSIX system.
std::string program_name(std::int32_t g) {
    return std::string(upgrades::update::catalog_game(g).program) + ".exe";
}

// Builds an install record: a # line, then key=value lines. WhatCountsAsInstalled expects the tag
// and file name written here, so a change to either must be made there too.
std::string record_text(const std::string& game) {
    return "# The launcher installed this game.\ngame=" + game +
           "\ntag=v1.2.0\nfile=a.zip\nsha256=ab\nfrom=file\n";
}

TEST(GamesFolder, WhereItIs) {
    kv3test::TempDir dir;
    // These strings must outlive the table below, whose rows keep pointers from c_str().
    const std::string local = (dir / "local").string();
    const std::string xdg = (dir / "xdg").string();
    struct Case {
        const char* name;
        // A null pointer leaves the variable unset, which differs from an empty text: an empty
        // KV3_GAMES_DIR means no games folder at all, while an unset one lets the next rule
        // decide. For LOCALAPPDATA, empty and unset give the same result.
        const char* games_dir;
        const char* local_app_data;
        bool check_run;
        std::string want;
    };
    // The order is KV3_GAMES_DIR first, even in a check run, then the check run's empty answer,
    // then LOCALAPPDATA, then the per-user data folder.
    const Case cases[] = {
        {"KV3_GAMES_DIR as it is", "/some/games/", local.c_str(), false, "/some/games/"},
        {"KV3_GAMES_DIR empty: none", "", local.c_str(), false, ""},
        {"KV3_GAMES_DIR in a check run", "/g", nullptr, true, "/g"},
        {"a check run: none", nullptr, local.c_str(), true, ""},
        {"the local data folder", nullptr, local.c_str(), false, local + "/Vornhold/games"},
        {"an empty LOCALAPPDATA: the per-user data folder", nullptr, "", false, xdg + "/Vornhold/games"},
        {"no LOCALAPPDATA: the per-user data folder", nullptr, nullptr, false, xdg + "/Vornhold/games"},
    };
    // Both variables lead into the temporary directory, so the rows that fall back to the per-user
    // folder do not depend on who runs the test.
    ScopedEnv home("HOME", dir.path().c_str());
    ScopedEnv data_home("XDG_DATA_HOME", xdg.c_str());
    for (const Case& c : cases) {
        ScopedEnv games("KV3_GAMES_DIR", c.games_dir);
        ScopedEnv appdata("LOCALAPPDATA", c.local_app_data);
        EXPECT_EQ(games_folder(c.check_run), c.want) << c.name;
    }
}

// Starts each test with a games folder in the older layout and a kv3.cfg whose install= line
// points into it. The new folder is not made here, so each test decides what stands in its place
// before it calls settle().
class Settle : public ::testing::Test {
protected:
    void SetUp() override {
        // The record makes the older folder hold a game, so there is something to move.
        kv3test::write_file(older / "kv3" / "virirod-game.txt", record_text("kv3"));
        // The volume line is there to show that a rewrite of install= leaves other lines alone.
        kv3test::write_file(cfg, "install=" + (older / "kv3" / "install").string() + "\nvolume=3\n");
    }
    // Runs the call and keeps its two output streams apart, since a move is reported on stdout and
    // a failed one on stderr. Both captures end before the return, as GoogleTest allows one
    // capture of each stream at a time.
    std::string settle() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const std::string used = settle_games_folder(folder.string(), cfg.string());
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return used;
    }

    // Must stay above the paths, which are built from it in order of declaration.
    kv3test::TempDir dir;
    // Unset for the whole test, because a set variable turns the move off.
    ScopedEnv games_dir{"KV3_GAMES_DIR", nullptr};
    fs::path folder = dir / "local" / "Vornhold" / "games";
    fs::path older = dir / "local" / "Harkmoor" / "Vornhold" / "games";
    fs::path cfg = dir / "data" / "kv3.cfg";
    std::string out, err;
};

TEST_F(Settle, TheOlderFolderMovesAndKv3CfgFollows) {
    fs::create_directories(folder);  // an empty new folder is no obstacle
    EXPECT_EQ(settle(), folder.string());
    EXPECT_TRUE(fs::exists(folder / "kv3" / "virirod-game.txt"));
    EXPECT_FALSE(fs::exists(dir / "local" / "Harkmoor"));  // emptied and removed, both levels
    // Only the front of the path changes: local/Harkmoor/Vornhold/games/kv3/install becomes
    // local/Vornhold/games/kv3/install.
    EXPECT_EQ(kv3test::read_file(cfg), "install=" + (folder / "kv3" / "install").string() + "\nvolume=3\n");
    EXPECT_EQ(out, "kv3: the games folder: " + older.string() + " moved to " + folder.string() + "\n");
    EXPECT_EQ(err, "");
}

TEST_F(Settle, ANewFolderWithFilesOrTheVariableLeavesItAlone) {
    // One file in the new folder is enough to stop the move; the two folders are not merged.
    kv3test::write_file(folder / "vr" / "virirod-game.txt", record_text("vr"));
    EXPECT_EQ(settle(), folder.string());
    EXPECT_TRUE(fs::exists(older / "kv3"));
    EXPECT_EQ(out, "");

    // With the new folder gone the move would go ahead again, so what follows shows the variable
    // alone preventing it.
    fs::remove_all(folder);
    ScopedEnv set("KV3_GAMES_DIR", folder.c_str());
    EXPECT_EQ(settle(), folder.string());
    EXPECT_TRUE(fs::exists(older / "kv3"));
    // The folder's path is returned, yet the folder is not created.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(out, "");
}

TEST_F(Settle, AFailedMoveKeepsTheOlderFolderInUse) {
    // The new folder's parent is a file: the folder cannot be made there.
    kv3test::write_file(dir / "local" / "Vornhold", "a file");
    // The caller gets the older path back, so the games there can still be found after the
    // failure.
    EXPECT_EQ(settle(), older.string());
    EXPECT_TRUE(fs::exists(older / "kv3"));
    // Only the two ends of the message are compared; the reason between them is left open.
    EXPECT_TRUE(err.starts_with("kv3: the games folder: ")) << err;
    EXPECT_TRUE(err.ends_with("; " + older.string() + " stays in use\n")) << err;
}

TEST(GamesIndex, RefusalsAndTheClaim) {
    kv3test::TempDir dir;
    std::string reason = "untouched";
    EXPECT_FALSE(write_games_index("", reason));
    EXPECT_EQ(reason, "there is no games folder");

    kv3test::write_file(dir / "file", "x");
    // The parent is a regular file, so no folder can be created below it.
    EXPECT_FALSE(write_games_index((dir / "file" / "games").string(), reason));
    EXPECT_EQ(reason, "the games folder " + (dir / "file" / "games").string() + " could not be made");

    const fs::path foreign = dir / "foreign";
    kv3test::write_file(foreign / "notes.txt", "mine");
    EXPECT_FALSE(write_games_index(foreign.string(), reason));
    EXPECT_EQ(reason, foreign.string() + " holds files that are not the launcher's: move them and try again");
    // A refused folder must not be left with an index, since a folder that has one is accepted
    // with other files in it.
    EXPECT_FALSE(fs::exists(foreign / "virirod-games.txt"));

    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    // Reading and entering stay allowed, so the folder can be seen to be empty and the refusal
    // comes from writing the index.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(locked.c_str(), W_OK) != 0) {  // a user who may write anywhere cannot be refused
        EXPECT_FALSE(write_games_index(locked.string(), reason));
        EXPECT_EQ(reason, "the games folder " + locked.string() + " could not be written to");
    }
    fs::permissions(locked, fs::perms::owner_all);

    // None of the three levels exists yet, so the call has to create them all.
    const fs::path fresh = dir / "a" / "b" / "games";
    reason = "untouched";
    EXPECT_TRUE(write_games_index(fresh.string(), reason));
    // The reason is written on refusal only; success leaves the caller's text as it was.
    EXPECT_EQ(reason, "untouched");
    EXPECT_EQ(kv3test::read_file(fresh / "virirod-games.txt"),
              "# The Korvash 3 Vevazur launcher's games. Each folder is one game it installed.\n");
    // Claimed once, other files beside the index are accepted.
    kv3test::write_file(fresh / "notes.txt", "mine");
    EXPECT_TRUE(write_games_index(fresh.string(), reason));
}

TEST(GameRecord, WhatCountsAsInstalled) {
    const std::string k = key(0);
    const std::string exe = program_name(0);
    struct Case {
        const char* name;
        std::string record;                 // empty: none
        std::vector<std::string> programs;  // relative to the game's folder
        std::string want;                   // the program found, relative; empty: not installed
    };
    // The catalog key must hold a lower-case letter, or this would equal k and the row that uses
    // it would count as installed.
    std::string upper = k;
    // toupper is undefined for negative values, which a plain char can have, hence the cast to
    // unsigned char.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // In "the first place wins" the usr/bin program is written first, yet the one beside the
    // record is expected: the order of the search decides, not the order of creation.
    const Case cases[] = {
        {"the program beside the record", record_text(k), {exe}, exe},
        {"in usr/bin", record_text(k), {"usr/bin/" + exe}, "usr/bin/" + exe},
        {"in the unpacked image",
         record_text(k),
         {"squashfs-root/usr/bin/" + exe},
         "squashfs-root/usr/bin/" + exe},
        {"in an app bundle",
         record_text(k),
         {"Korvash 3.app/Contents/MacOS/" + exe},
         "Korvash 3.app/Contents/MacOS/" + exe},
        {"the first place wins", record_text(k), {"usr/bin/" + exe, exe}, exe},
        {"a record of another game", record_text(key(1)), {exe}, ""},
        {"a key differing in case", record_text(upper), {exe}, ""},
        {"a record without a game", "tag=v1\n", {exe}, ""},
        {"no record", "", {exe}, ""},
        {"no program", record_text(k), {}, ""},
        {"a program of another name", record_text(k), {"other.exe"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kv3test::TempDir dir;
        const fs::path game = dir / k;
        fs::create_directories(game);
        if (!c.record.empty()) kv3test::write_file(game / "virirod-game.txt", c.record);
        for (const std::string& p : c.programs) kv3test::write_file(game / p, "program");
        upgrades::update::InstallRecord record;
        // Marker texts show that a refusal leaves both outputs alone, even when the record was
        // readable and only the program was lacking.
        record.tag = "untouched";
        std::string program = "untouched";
        const bool installed = read_game_record(dir.path().string(), 0, &record, program);
        EXPECT_EQ(installed, !c.want.empty());
        if (installed) {
            EXPECT_EQ(program, (game / c.want).string());
            EXPECT_EQ(record.game, k);
            EXPECT_EQ(record.tag, "v1.2.0");
            EXPECT_EQ(record.file, "a.zip");
        } else {
            EXPECT_EQ(program, "untouched");
            EXPECT_EQ(record.tag, "untouched");
        }
    }
}

TEST(GameRecord, OnlyRegularFilesCount) {
    kv3test::TempDir dir;
    const fs::path game = dir / key(0);
    // The record below is valid, so the refusal can only come from the program's path being a
    // folder.
    fs::create_directories(game / program_name(0));  // a folder of the program's name
    kv3test::write_file(game / "virirod-game.txt", record_text(key(0)));
    std::string program;
    // A null record pointer is accepted when the caller needs just the answer and the program's
    // path.
    EXPECT_FALSE(read_game_record(dir.path().string(), 0, nullptr, program));
    EXPECT_EQ(program_folder_kind(game.string(), 0), "");

    // A record that is no regular file counts for nothing.
    const fs::path other = dir / key(1);
    kv3test::write_file(other / program_name(1), "program");
    // Opening a FIFO for reading normally waits for a writer, so a reader that did not check the
    // file's kind could hang here instead of failing.
    kv3test::make_fifo(other / "virirod-game.txt");
    EXPECT_FALSE(read_game_record(dir.path().string(), 1, nullptr, program));
    // No games folder: nothing installed.
    EXPECT_FALSE(read_game_record("", 0, nullptr, program));
    EXPECT_EQ(program_folder_kind("", 0), "");
}

}  // namespace
}  // namespace sdlfe::games
