// Leftovers beside a folder copy: the player's things moved back out of a
// stopped update's ".new" and ".old", and an ".old" removed only when it is
// this game's.
#include "tolvek/updater/leftovers.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using tolvek::sdl::clear_old_folder;
using tolvek::sdl::move_back_after_stop;
using Lines = std::vector<std::string>;

// The flag starts out true, so the last check passes only if clear_old_folder itself writes false
// when there is no "K.old". A missing leftover is the ordinary case and gives no line from either
// function.
TEST(Leftovers, NothingBesideTheCopyGivesNoLine) {
    kv3test::TempDir dir;
    const std::string copy = (dir / "K").string();
    kv3test::write_file(dir / "K" / "kv3", "p");
    bool in_the_way = true;
    EXPECT_EQ(move_back_after_stop(copy, {"mods"}, "kv3"), Lines{});
    EXPECT_EQ(clear_old_folder(copy, "kv3", &in_the_way), Lines{});
    EXPECT_FALSE(in_the_way);
}

// The program "kv3" inside "K.old" is what marks the folder as this game's. The nested file shows
// that the removal goes through subfolders too, and the path in the returned line is the copy's
// own path with ".old" added.
TEST(Leftovers, AnOldCopyOfThisGameIsRemovedWhole) {
    kv3test::TempDir dir;
    const std::string copy = (dir / "K").string();
    kv3test::write_file(dir / "K.old" / "kv3", "p");
    kv3test::write_file(dir / "K.old" / "deep" / "er" / "f", "x");
    bool in_the_way = true;
    EXPECT_EQ(clear_old_folder(copy, "kv3", &in_the_way),
              Lines{copy + ".old (left by an earlier update) removed"});
    EXPECT_FALSE(in_the_way);
    EXPECT_FALSE(fs::exists(dir / "K.old"));
}

// Each row puts something else in the place of "K.old" and expects the same single line, the flag
// set and the thing left where it was.
TEST(Leftovers, WhatIsNotThisGamesStaysInTheWay) {
    kv3test::TempDir dir;
    const std::string copy = (dir / "K").string();
    const std::string line =
        copy +
        ".old is in the way and is not this game's: it stays, and the game can't update while it is there";
    // With this file in place, "K.old/kv3" can be found through the link of the third row. The row
    // therefore holds only if the link itself is looked at and not just what it leads to.
    kv3test::write_file(dir / "elsewhere" / "kv3", "the program, but behind a link");
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string program_rel;
    };
    // The rows hold functions and not ready folders because they all use the one name "K.old":
    // each is made inside the loop, after the one before it was removed.
    const std::vector<Case> cases = {
        {"folder without the program", [&] { kv3test::write_file(dir / "K.old" / "other", "x"); }, "kv3"},
        {"a file", [&] { kv3test::write_file(dir / "K.old", "x"); }, "kv3"},
        {"a link to this game's folder",
         [&] { fs::create_directory_symlink(dir / "elsewhere", dir / "K.old"); }, "kv3"},
        {"an empty program path", [&] { kv3test::write_file(dir / "K.old" / "kv3", "p"); }, ""},
    };
    for (const Case& c : cases) {
        c.make();
        // Starts at the opposite of the expected value, so a call that leaves the flag alone fails
        // the row.
        bool in_the_way = false;
        EXPECT_EQ(clear_old_folder(copy, c.program_rel, &in_the_way), Lines{line}) << c.what;
        EXPECT_TRUE(in_the_way) << c.what;
        // symlink_status does not follow links, so for the link row this asks whether the link is
        // still there and not whether its target is.
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / "K.old"))) << c.what;
        fs::remove_all(dir / "K.old");
    }
    // remove_all deletes a link without entering it, so the target must have outlived both the
    // calls and the clean-up in the loop.
    EXPECT_TRUE(fs::exists(dir / "elsewhere" / "kv3"));
}

// Three rules meet here: a name already present in the copy is not replaced, ".new" goes before
// ".old", and a name that is no plain single name is passed over without a line. "saves" shows the
// first, "mods" the second and "a/b" the third.
TEST(Leftovers, ThePlayersThingsGoBackFromAStoppedUpdate) {
    kv3test::TempDir dir;
    const std::string copy = (dir / "K").string();
    kv3test::write_file(dir / "K" / "kv3", "p");
    kv3test::write_file(dir / "K" / "saves" / "here", "stays");
    kv3test::write_file(dir / "K.new" / "kv3", "p");
    kv3test::write_file(dir / "K.new" / "mods" / "m", "from new");
    kv3test::write_file(dir / "K.new" / "saves" / "s", "already back");
    kv3test::write_file(dir / "K.old" / "kv3", "p");
    kv3test::write_file(dir / "K.old" / "mods" / "m", "from old");
    kv3test::write_file(dir / "K.old" / "cfg", "from old");
    kv3test::write_file(dir / "K.new" / "a" / "b", "a name with a separator is never moved");
    kv3test::write_file(dir / "K" / "a" / "keep", "x");
    const Lines lines =
        move_back_after_stop(copy, {"mods", "saves", "cfg", "..", ".", "a/b", "a\\b", ""}, "kv3");
    // Only two of the eight names give a line. "mods" comes from "K.new", and "cfg" from "K.old"
    // because "K.new" has none. "saves" is already in the copy, so the one in "K.new" stays there.
    EXPECT_EQ(lines, (Lines{(dir / "K.new" / "mods").string() + " moved back into " + copy +
                                " (an update had stopped part way)",
                            (dir / "K.old" / "cfg").string() + " moved back into " + copy +
                                " (an update had stopped part way)"}));
    EXPECT_EQ(kv3test::read_file(dir / "K" / "mods" / "m"), "from new");
    EXPECT_EQ(kv3test::read_file(dir / "K" / "cfg"), "from old");
    EXPECT_TRUE(fs::exists(dir / "K.new" / "saves" / "s"));
    // Once "mods" had come back from "K.new" its place in the copy was taken, so the older one
    // stays in "K.old" and is not merged or lost.
    EXPECT_TRUE(fs::exists(dir / "K.old" / "mods" / "m"));

    // Without the names that stay, or without the program in the leftover, nothing moves.
    fs::remove_all(dir / "K" / "mods");
    // "K/mods" was just removed and "K.old/mods" still exists, so a move would be possible here.
    // Only the empty list of names holds it back, and in the next call only the empty program
    // path.
    EXPECT_EQ(move_back_after_stop(copy, {}, "kv3"), Lines{});
    EXPECT_EQ(move_back_after_stop(copy, {"mods"}, ""), Lines{});
    fs::remove(dir / "K.new" / "kv3");
    fs::remove(dir / "K.old" / "kv3");
    // Fills "K.new/mods" again, so that both leftovers have something to move and the missing
    // program is the one reason that nothing does.
    kv3test::write_file(dir / "K.new" / "mods" / "m2", "x");
    EXPECT_EQ(move_back_after_stop(copy, {"mods"}, "kv3"), Lines{});
    EXPECT_FALSE(fs::exists(dir / "K" / "mods"));
}

}  // namespace
