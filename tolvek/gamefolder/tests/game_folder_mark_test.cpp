/*
 * Checks how a game folder's mark is read and written, which folders make_game_folder takes or
 * refuses, and the helpers that tell foreign files from the game's own. The tests build small
 * trees on the real disk and compare exact error texts, so a changed wording fails here. Several
 * run in steps on one tree, where a step relies on what the one before it left, so their order
 * matters.
 */
#include "tolvek/gamefolder/game_folder_mark.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/regular_file.h"
#include "testing/testing.h"
#include "tolvek/datafolder/tests/fixture.h"

namespace fs = std::filesystem;
using kv3test::read_file;
using kv3test::ScopedEnv;
using kv3test::write_file;

namespace {

// The program's own file name, kv3, is left out on purpose of the tests below: it counts as the
// game's only through the program path or entry name a test passes in.
const std::vector<std::string> kOwn{"install", "music", "video", "virirod-game-folder.txt",
                                    "virirod-games.txt"};

// The sizes pin the fixed texts, so an edit that changes their length shows up. The whole mark for
// kv3 is then 101 bytes of comment and 9 bytes of game=kv3 with its line feed, 110 in all.
TEST(GameFolderMark, TextsAreByteForByte) {
    EXPECT_EQ(tolvek::kGameFolderComment.size(), 101u);
    EXPECT_EQ(tolvek::kGamesListText.size(), 59u);
    EXPECT_EQ(tolvek::game_folder_mark_text("kv3"), std::string(tolvek::kGameFolderComment) + "game=kv3\n");
}

// What the cases ask for is the exact run of game=, the key and a line feed, anywhere in the text.
// With the key kv3, game=kv3x fails because an x stands where the line feed must be.
TEST(GameFolderMark, ReadingRule) {
    struct Case {
        const char* bytes;
        const char* key;
        bool names;
    };
    const Case cases[] = {
        {"# c\ngame=kv3\n", "kv3", true},      {"game=kv3\n", "kv3", true},
        {"x game=kv3\nmore", "kv3", true},                                  // not tied to line starts
        {"# c\r\ngame=kv3\r\n", "kv3", false},                              // CR LF never
        {"game=kv3x\n", "kv3", false},                                      // a longer key never
        {"game=kv3\n", "kv3x", false},         {"game=kv3", "kv3", false},  // no line feed after the key
        {"GAME=kv3\n", "kv3", false},          {"", "kv3", false},
    };
    kv3test::TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(tolvek::mark_names_game(c.bytes, c.key), c.names) << c.bytes;
        write_file(dir / "virirod-game-folder.txt", c.bytes);
        // The same bytes go through the file as well, so the reader on disk can't drift from the
        // rule on plain text.
        EXPECT_EQ(tolvek::read_game_folder_mark(dir.path().string(), c.key), c.names) << c.bytes;
        // The nine cases are saved as mark-0 to mark-8; a case put in the middle shifts the names
        // after it.
        kv3test::save_seed("fuzz_game_folder_mark", "mark-" + std::to_string(n++), c.bytes);
    }
}

TEST(GameFolderMark, OnlyARegularFileIsAMark) {
    kv3test::TempDir dir;
    // A folder bearing the mark's name: being there is not enough.
    fs::create_directories(dir / "folder" / "virirod-game-folder.txt");
    EXPECT_FALSE(tolvek::read_game_folder_mark((dir / "folder").string(), "kv3"));
    write_file(dir / "real.txt", "game=kv3\n");
    fs::create_directories(dir / "link");
#ifdef _WIN32
    // Wine makes no symbolic link a program asks for, and Windows no fifo: a hard link is a mark's other name.
    fs::create_hard_link(dir / "real.txt", dir / "link" / "virirod-game-folder.txt");
    EXPECT_TRUE(tolvek::read_game_folder_mark((dir / "link").string(), "kv3"));
#else
    fs::create_symlink(dir / "real.txt", dir / "link" / "virirod-game-folder.txt");
    // The link is followed, and what it leads to is a regular file, so it counts. The dangling
    // link below leads to nothing and does not.
    EXPECT_TRUE(tolvek::read_game_folder_mark((dir / "link").string(), "kv3"));
    fs::create_directories(dir / "dangling");
    fs::create_symlink(dir / "missing", dir / "dangling" / "virirod-game-folder.txt");
    EXPECT_FALSE(tolvek::read_game_folder_mark((dir / "dangling").string(), "kv3"));
    // Opening a fifo for reading normally waits for a writer, so a reader that did not look at the
    // file's type first could hang here rather than fail.
    kv3test::make_fifo(dir / "fifo");
    fs::create_directories(dir / "pipe");
    fs::rename(dir / "fifo", dir / "pipe" / "virirod-game-folder.txt");
    EXPECT_FALSE(tolvek::read_game_folder_mark((dir / "pipe").string(), "kv3"));
#endif
}

using MakeGameFolder = kv3test::UserTree;

TEST_F(MakeGameFolder, RefusedPlacesAlsoThroughLinksAndTrailingSeparators) {
    const fs::path home_dir = t / "home";
    for (const char* sub : {"Desktop", "Documents", "Downloads", "Documents/Games"})
        fs::create_directories(home_dir / sub);
    fs::create_directories(t / "profile" / "Documents");
    // The cases expect the folder in USERPROFILE to be refused like the home folder on every
    // platform, not on Windows alone.
    ScopedEnv profile("USERPROFILE", (t / "profile").c_str());
    struct Case {
        std::string folder;
        bool refused;
    };
    // The refused folders come back with a trailing slash, a doubled one and a detour through
    // "..", which a comparison of the bare text would let through. Documents/Games shows that the
    // refusal covers the folder itself and not what lies below it.
    std::vector<Case> cases = {
        {"/", true},
        {home_dir.string(), true},
        {home_dir.string() + "/", true},
        {(home_dir / "Desktop").string(), true},
        {(home_dir / "Documents").string() + "//", true},
        {(home_dir / "Downloads" / ".." / "Downloads").string(), true},
        {(t / "profile" / "Documents").string(), true},
        {(home_dir / "Documents" / "Games").string(), false},
    };
#ifndef _WIN32
    // Wine makes no link a program asks for.
    fs::create_directory_symlink(home_dir / "Documents", t / "docs-link");
    fs::create_directory_symlink(t / "profile", t / "profile-link");
    cases.push_back({(t / "docs-link").string(), true});
    cases.push_back({(t / "profile-link").string() + "/", true});
#endif
    for (const Case& c : cases) {
        std::string error;
        // The program path lies outside all these folders, so no entry in them is excused as the
        // program.
        const bool made = tolvek::make_game_folder(c.folder, "kv3", kOwn, &error, "/nowhere/kv3");
        EXPECT_EQ(made, !c.refused) << c.folder;
        if (c.refused) {
            // The error repeats the folder as the caller spelled it, trailing slashes included.
            EXPECT_EQ(error, c.folder + " is never made a game's folder");
        }
    }
    EXPECT_TRUE(tolvek::read_game_folder_mark((home_dir / "Documents" / "Games").string(), "kv3"));
    EXPECT_FALSE(fs::exists(home_dir / "virirod-game-folder.txt"));
}

TEST_F(MakeGameFolder, ForeignFilesMarksAndTheSafeWrite) {
    const fs::path f = t / "games" / "kv3";
    const std::string folder = f.string();
    // Everything written here must pass: the program by its path, install and the games list by
    // kOwn, and the move note and .DS_Store although kOwn names neither.
    write_file(f / "kv3", "program");
    write_file(f / "install" / "a.qbd", "a");
    write_file(f / "virirod-games.txt", "x");
    write_file(f / "tolvek-move-note.txt", "x");
    write_file(f / ".DS_Store", "x");
    std::string error;

    // Not a folder.
    EXPECT_FALSE(tolvek::make_game_folder("", "kv3", kOwn, &error, (f / "kv3").string()));
    EXPECT_EQ(error, " is not a folder");
    EXPECT_FALSE(tolvek::make_game_folder((f / "kv3").string(), "kv3", kOwn, &error, (f / "kv3").string()));
    EXPECT_EQ(error, (f / "kv3").string() + " is not a folder");

    // One further file is foreign.
    write_file(f / "notes.txt", "mine");
    EXPECT_FALSE(tolvek::make_game_folder(folder, "kv3", kOwn, &error, (f / "kv3").string()));
    EXPECT_EQ(error, folder + " holds files that are not the game's (notes.txt)");
    // The error pointer may be null; the refusal is the same.
    EXPECT_FALSE(tolvek::make_game_folder(folder, "kv3", kOwn, nullptr, (f / "kv3").string()));
    fs::remove(f / "notes.txt");
    // Without the program in it, the program file itself is foreign.
    EXPECT_FALSE(tolvek::make_game_folder(folder, "kv3", kOwn, &error, "/elsewhere/kv3"));
    EXPECT_EQ(error, folder + " holds files that are not the game's (kv3)");

    // The mark's move into place fails; no temporary mark stays.
    platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
        // Only the rename fails, so the mark's text has by then been written under the .new name,
        // and the checks below see that it is removed again.
        return op == platform::FileOp::rename && p.filename() == "virirod-game-folder.txt";
    });
    EXPECT_FALSE(tolvek::make_game_folder(folder, "kv3", kOwn, &error, (f / "kv3").string()));
    EXPECT_EQ(error, folder + " could not be written to");
    EXPECT_FALSE(fs::exists(f / "virirod-game-folder.txt"));
    EXPECT_FALSE(fs::exists(f / "virirod-game-folder.txt.new"));
    // Without this reset the next call would fail at the same rename.
    platform::set_file_fault({});

    // The steps below all need the mark in place, so the test stops here if it was not made.
    ASSERT_TRUE(tolvek::make_game_folder(folder, "kv3", kOwn, &error, (f / "kv3").string()));
    EXPECT_EQ(read_file(f / "virirod-game-folder.txt"), tolvek::game_folder_mark_text("kv3"));
    EXPECT_FALSE(fs::exists(f / "virirod-game-folder.txt.new"));
    // Marked: accepted even with a foreign file now; refused for another game.
    write_file(f / "notes.txt", "mine");
    // The mark is judged before the folder's contents, which is why notes.txt no longer matters.
    EXPECT_TRUE(tolvek::make_game_folder(folder, "kv3", kOwn, &error, (f / "kv3").string()));
    EXPECT_FALSE(tolvek::make_game_folder(folder, "kv2", kOwn, &error, (f / "kv3").string()));
    EXPECT_EQ(error, folder + " is another game's folder");
    // A mark with CR LF names no game: refused for its own game too.
    write_file(f / "virirod-game-folder.txt", "# c\r\ngame=kv3\r\n");
    EXPECT_FALSE(tolvek::make_game_folder(folder, "kv3", kOwn, &error, (f / "kv3").string()));
    EXPECT_EQ(error, folder + " is another game's folder");
}

TEST_F(MakeGameFolder, TheFilesRecordJudgesWhenThereIsOne) {
    const fs::path f = t / "pkg";
    write_file(f / "kv3", "program");
    write_file(f / "lib" / "x.so", "lib");
    // A record listing the program and the library (the sums are not compared here).
    const std::string sum(64, 'a');
    // Neither lib nor, with the program elsewhere, kv3 would pass by name; the record alone makes
    // them the game's.
    write_file(f / "virirod-files.sha256", sum + "  kv3\n" + sum + "  lib/x.so\n");
    std::string error;
    EXPECT_TRUE(tolvek::make_game_folder(f.string(), "kv3", kOwn, &error, "/elsewhere/kv3"));
    // With the mark left in place the folder would be accepted at once and extra.so never looked
    // for.
    fs::remove(f / "virirod-game-folder.txt");
    write_file(f / "lib" / "extra.so", "x");
    EXPECT_FALSE(tolvek::make_game_folder(f.string(), "kv3", kOwn, &error, "/elsewhere/kv3"));
    EXPECT_EQ(error, f.string() + " holds files that are not the game's (lib/extra.so)");
}

// The entry is the first name below the folder on the way to the program. From F, the path
// F/Game.app/Contents/MacOS/game gives Game.app, since the bundle as a whole is the program there.
TEST(ProgramEntry, BundleDecides) {
    kv3test::TempDir dir;
    const fs::path f = dir / "F";
    const fs::path program = f / "Game.app" / "Contents" / "MacOS" / "game";
    write_file(program, "p");
    EXPECT_EQ(tolvek::program_entry(f.string(), program.string(), ""), "Game.app");
    EXPECT_EQ(tolvek::program_entry(f.string() + "/", program.string(), ""), "Game.app");
    // Asked from inside the bundle there is no entry to give, although the program lies right in
    // that folder.
    EXPECT_EQ(tolvek::program_entry((f / "Game.app" / "Contents" / "MacOS").string(), program.string(), ""),
              "");
    write_file(f / "kv3", "p");
    EXPECT_EQ(tolvek::program_entry(f.string(), (f / "kv3").string(), ""), "kv3");
    EXPECT_EQ(tolvek::program_entry(f.string(), (dir / "kv3").string(), ""), "");
    // The last argument steps in when the program path is empty. No file named hinted is written,
    // so the answer comes from the path alone.
    EXPECT_EQ(tolvek::program_entry(f.string(), "", (f / "hinted").string()), "hinted");
    EXPECT_EQ(tolvek::program_entry(f.string(), "", ""), "");
    EXPECT_EQ(tolvek::program_entry("", (f / "kv3").string(), ""), "");
}

TEST(FirstForeignEntry, KitNamesOwnNamesProgramAndCodePage) {
    kv3test::TempDir dir;
    const fs::path f = dir / "F";
    for (const char* name : {"kv3", "install/a", "virirod-game.txt", "tolvek-x.txt", ".DS_Store"})
        write_file(f / name, "x");
    // Starts as true so that the check below proves the call sets it to false itself.
    bool unreadable = true;
    EXPECT_EQ(tolvek::first_foreign_entry(f.string(), "kv3", kOwn, &unreadable), "");
    EXPECT_FALSE(unreadable);
    EXPECT_EQ(tolvek::first_foreign_entry(f.string(), "", kOwn, &unreadable), "kv3");
    write_file(f / "tolvek-x.txt.bak", "x");  // not a kit record name
    EXPECT_EQ(tolvek::first_foreign_entry(f.string(), "kv3", kOwn, &unreadable), "tolvek-x.txt.bak");
    fs::remove(f / "tolvek-x.txt.bak");
#ifdef _WIN32
    // The program runs in UTF-8 on Windows (its manifest), where every name a file can have there has a
    // form: the name itself is told.
    write_file(f / fs::path(L"a\u00ff"), "x");
    EXPECT_EQ(tolvek::first_foreign_entry(f.string(), "kv3", kOwn, &unreadable), "a\xc3\xbf");
#else
    // The byte ff never occurs in UTF-8, so this name has no text form, and a fixed text is told
    // in its stead.
    write_file(f / "a\xff", "x");
    EXPECT_EQ(tolvek::first_foreign_entry(f.string(), "kv3", kOwn, &unreadable), tolvek::kOutsideCodePage);
#endif
    // A missing folder gives the same empty answer as one with nothing foreign in it; only the
    // flag tells them apart.
    EXPECT_EQ(tolvek::first_foreign_entry((dir / "missing").string(), "kv3", kOwn, &unreadable), "");
    EXPECT_TRUE(unreadable);
}

TEST(MarkedGameFolder, TheFolderAboveAPath) {
    kv3test::TempDir dir;
    const fs::path x = dir / "Games" / "X";
    fs::create_directories(x / "install");
    EXPECT_EQ(tolvek::marked_game_folder((x / "install").string(), "fb"), "fb");
    write_file(x / "virirod-game-folder.txt", "game=other\n");
    // The mark names another game and still counts: no key is asked for here, and the fallback fb
    // is given only when no marked folder is found.
    EXPECT_EQ(tolvek::marked_game_folder((x / "install").string(), "fb"), x.string());
    EXPECT_EQ(tolvek::marked_game_folder("", "fb"), "fb");
}

}  // namespace
