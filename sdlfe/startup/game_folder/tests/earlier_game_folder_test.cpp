// Earlier game folders: which folders count (links, the current folder, the
// mark's exact line, program-like entries), what removing one takes away,
// and the nesting test that guards every move.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/regular_file.h"
#include "sdlfe/startup/game_folder/earlier_game_folder.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

// The second line is the one that makes the folder count; the first is a comment line, which the
// check has to pass over.
const char kMark[] =
    "# A game's folder, made by a rebuild's launcher or the game's setup: its program and its game "
    "files.\ngame=kv3\n";

// Makes a folder that passes the check: the mark and three empty folders. Tests then change one
// thing, so that a different result can come only from that change.
fs::path earlier(const kv3test::TempDir& dir, const std::string& name = "old") {
    const fs::path f = dir / name;
    kv3test::write_file(f / "virirod-game-folder.txt", kMark);
    fs::create_directories(f / "install");
    fs::create_directories(f / "video");
    fs::create_directories(f / "music");
    return f;
}

// One carriage return before the line feed is accepted, so "game=kv3\r\n" counts, while "\r\r\n"
// leaves one behind and fails. A missing last line break does no harm, but a trailing space or
// other letter case does.
TEST(EarlierGameFolder, MarkLines) {
    struct Case {
        const char* marker;
        bool counts;
    } cases[] = {
        {"game=kv3\n", true},      {"# c\r\ngame=kv3\r\n", true},
        {"game=kv3", true},        {"game=kv3 \n", false},
        {"GAME=kv3\n", false},     {"game=vr\n", false},
        {"game=kv3\r\r\n", false}, {"", false},
    };
    for (const Case& c : cases) {
        kv3test::TempDir dir;
        const fs::path f = earlier(dir);
        kv3test::write_file(f / "virirod-game-folder.txt", c.marker);
        // The second argument is the current game folder; "game" was not created here, so it
        // cannot be the same folder and the mark alone decides.
        EXPECT_EQ(sdlfe::is_earlier_game_folder(f, (dir / "game").string()), c.counts) << c.marker;
    }
}

// The pairs mark the edges of the rule: "UNINS" is enough but "unin" is a letter short, and "kv3"
// counts while "kv3.txt" does not. Letter case makes no difference.
TEST(EarlierGameFolder, ProgramLikeEntries) {
    struct Case {
        const char* name;
        bool program;
    } cases[] = {
        {"SETUP.EXE", true},
        {"unins000.dat", true},
        {"UNINS", true},
        {"unin", false},
        {"kv3", true},
        {"KV3LAUNCHER", true},
        {"kv3vr", true},
        {"kv1", true},
        {"kv3.txt", false},
        {"Game.App", true},
        {"x.AppImage", true},
        {"install", false},
        {"kv3-install.txt", false},
        {"kv2", false},
    };
    for (const Case& c : cases) EXPECT_EQ(sdlfe::is_program_like(c.name), c.program) << c.name;

    kv3test::TempDir dir;
    const fs::path f = earlier(dir);
    // Checked once before the entry is added, so the change to false can only come from
    // "Korv.app".
    EXPECT_TRUE(sdlfe::is_earlier_game_folder(f, ""));
    fs::create_directories(f / "Korv.app");  // a folder counts as much as a file
    EXPECT_FALSE(sdlfe::is_earlier_game_folder(f, ""));
}

TEST(EarlierGameFolder, LinksAndTheCurrentFolder) {
    kv3test::TempDir dir;
    const fs::path f = earlier(dir);
    fs::create_directory_symlink(f, dir / "link");
    // The link itself is turned down although its target counts, as the next line shows.
    EXPECT_FALSE(sdlfe::is_earlier_game_folder(dir / "link", ""));
    EXPECT_TRUE(sdlfe::is_earlier_game_folder(f, (dir / "elsewhere").string()));
    // The current game folder, named another way, is never an earlier one.
    EXPECT_FALSE(sdlfe::is_earlier_game_folder(f, (dir / "link").string()));
    // The same folder with a trailing separator must still be known as the current one.
    EXPECT_FALSE(sdlfe::is_earlier_game_folder(f, f.string() + "/"));
    EXPECT_FALSE(sdlfe::is_earlier_game_folder(dir / "missing", ""));
    EXPECT_FALSE(sdlfe::is_earlier_game_folder(fs::path(), ""));
}

TEST(EarlierGameFolder, RemovesOnlyMarkerAndEmptyFolders) {
    kv3test::TempDir dir;
    const fs::path f = earlier(dir);
    // One of the usual folders is taken away first, to show that a missing one neither stops the
    // removal nor adds a line.
    fs::remove(f / "music");
    std::vector<std::string> lines;
    sdlfe::remove_earlier_game_folder(f, lines);
    EXPECT_FALSE(fs::exists(f));
    EXPECT_EQ(lines, std::vector<std::string>{"the earlier game folder removed: " + f.string()});

    const fs::path g = earlier(dir, "old2");
    kv3test::write_file(g / "music" / "track02.ogg", "x");
    // Emptied so that the exact comparison below sees only the second call's line.
    lines.clear();
    sdlfe::remove_earlier_game_folder(g, lines);
    // The mark stays along with the player's file, while the empty folders beside it are still
    // cleared.
    EXPECT_TRUE(fs::exists(g / "virirod-game-folder.txt"));
    EXPECT_TRUE(fs::exists(g / "music" / "track02.ogg"));
    EXPECT_FALSE(fs::exists(g / "install"));
    EXPECT_FALSE(fs::exists(g / "video"));
    // The line names the entry directly inside the folder, "music", not the track it holds.
    EXPECT_EQ(lines, std::vector<std::string>{"the earlier game folder " + g.string() +
                                              " still holds music: left there"});
}

TEST(EarlierGameFolder, LinkToAnEmptyFolderStays) {
    kv3test::TempDir dir;
    const fs::path f = dir / "old";
    kv3test::write_file(f / "virirod-game-folder.txt", kMark);
    fs::create_directories(dir / "empty");
    // An emptiness test that followed the link would find nothing inside and take the link away;
    // both the link and its target have to stay.
    fs::create_directory_symlink(dir / "empty", f / "video");
    std::vector<std::string> lines;
    sdlfe::remove_earlier_game_folder(f, lines);
    EXPECT_TRUE(fs::is_symlink(f / "video"));
    EXPECT_TRUE(fs::exists(dir / "empty"));
    EXPECT_EQ(lines, std::vector<std::string>{"the earlier game folder " + f.string() +
                                              " still holds video: left there"});
}

TEST(EarlierGameFolder, EmptyButNotRemovable) {
    kv3test::TempDir dir;
    const fs::path f = earlier(dir);
    // Only the removal of the folder itself is made to fail; its mark and its empty folders can
    // still be deleted.
    platform::set_file_fault(
        [f](platform::FileOp op, const fs::path& p) { return op == platform::FileOp::remove && p == f; });
    std::vector<std::string> lines;
    sdlfe::remove_earlier_game_folder(f, lines);
    // Taken off before the first check, because a failing ASSERT leaves the test at once and the
    // fault would then stay on for the temporary folder's cleanup and for later tests.
    platform::set_file_fault({});
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 tests the start of the line. The error text in the brackets differs
    // between systems, so only the parts before and after it are compared.
    EXPECT_EQ(
        lines[0].rfind("the earlier game folder " + f.string() + " is empty but could not be removed (", 0),
        0u);
    EXPECT_NE(lines[0].find("): its Setup clears it"), std::string::npos);
    EXPECT_TRUE(fs::exists(f));
    // The mark is already gone by the time removing the folder fails, so what stays behind is an
    // empty, unmarked folder.
    EXPECT_FALSE(fs::exists(f / "virirod-game-folder.txt"));
}

TEST(FolderHolds, IdentityThenName) {
    kv3test::TempDir dir;
    fs::create_directories(dir / "a" / "b");
    fs::create_directories(dir / "other");
    // Gives "a/b" a second name outside "a", so a comparison of the path text alone would miss
    // that what lies under the link is inside "a".
    fs::create_directory_symlink(dir / "a" / "b", dir / "other" / "to-b");
    struct Case {
        fs::path a, b;
        bool holds;
    } cases[] = {
        {dir / "a", dir / "a", true},
        {dir / "a", dir / "a" / "b", true},
        {dir / "a" / "b", dir / "a", false},
        {dir / "a", dir / "other" / "to-b" / "c", true},  // by identity, through a link
        {dir / "gone", dir / "GONE" / "X" / "y", true},   // by name, letter case folded
        {dir / "gone", dir / "gone-too", false},          // a sibling sharing a prefix
        {dir / "a", dir / "ab", false},
        {dir / "gone" / "", dir / "gone", true},  // a trailing separator is no element
    };
    for (const Case& c : cases) EXPECT_EQ(sdlfe::folder_holds(c.a, c.b), c.holds) << c.a << " " << c.b;
}

}  // namespace
