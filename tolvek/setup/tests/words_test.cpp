// The game's words for what to pick, what was found and how large a download is.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tolvek/setup/tests/toy_game.h"
#include "tolvek/setup/words.h"

namespace {

using tolvek::Found;
using tolvek::sdl::Game;

// Gives the toy game without its disc rule, and with a program name of the caller's choice, which
// may be empty.
Game without_disc(std::string program = "X.exe") {
    Game g = setuptest::game();
    // Relies on the order in setuptest::rules(), where the disc rule is the second one. A rule
    // added before it there would make this erase the wrong one.
    g.rules.rules.erase(g.rules.rules.begin() + 1);
    g.program = std::move(program);
    return g;
}

TEST(Words, TheFourTexts) {
    Game disc = setuptest::game();
    disc.program = "X.exe";
    const Game plain = without_disc();
    Game unnamed = without_disc("");
    Game unnamed_disc = setuptest::game();
    unnamed_disc.program.clear();

    EXPECT_EQ(tolvek::source_kinds_list(disc), "a disc image, a download, or X.exe");
    EXPECT_EQ(tolvek::source_kinds_list(plain), "a download, or X.exe");
    EXPECT_EQ(tolvek::source_kinds_list(unnamed), "a download, or its program");

    EXPECT_EQ(tolvek::describe_pick_hint(disc),
              "A disc image, a download (.zip .iso), or X.exe in an installed copy");
    EXPECT_EQ(tolvek::describe_pick_hint(plain), "A download (.zip), or X.exe in an installed copy");
    EXPECT_EQ(tolvek::describe_pick_hint(unnamed_disc),
              "A disc image, a download (.zip .iso), or the game's program in an installed copy");

    EXPECT_EQ(
        tolvek::describe_source_kinds(disc),
        "Toy Game needs your own copy of the game. Pick your disc, a disc image or download (.iso, .cue, "
        ".zip), or the folder where it is installed. What the game needs is copied into your user folder; "
        "your own copy is left untouched.");
    EXPECT_EQ(
        tolvek::describe_source_kinds(plain),
        "Toy Game needs your own copy of the game. Pick a download (.zip, .7z) or the folder where it is "
        "installed. What the game needs is copied into your user folder; your own copy is left untouched.");

    // The game's own words: whole texts for the list and the hint, only the
    // middle of the paragraph.
    Game own = disc;
    // Each of the three fields feeds one text, so all are set to see that none leaks into another.
    own.pick_words = "the box";
    own.find_sub = "The box's folder";
    own.find_words = "the box";
    EXPECT_EQ(tolvek::source_kinds_list(own), "the box");
    EXPECT_EQ(tolvek::describe_pick_hint(own), "The box's folder");
    EXPECT_EQ(tolvek::describe_source_kinds(own),
              "Toy Game needs your own copy of the game. Pick the box. What the game needs is copied into "
              "your user "
              "folder; your own copy is left untouched.");
}

// The disc sentence leaves the version out although one is set; the sentence for a copy adds it
// only when there is one.
TEST(Words, WhatWasFound) {
    Game game = setuptest::game();
    Found disc;
    disc.kind = Found::disc_files;
    disc.version = "1.2";
    Found copy;
    copy.kind = Found::installed_copy;
    EXPECT_EQ(tolvek::describe_disc_or_copy(game, disc), "The Toy Game disc.");
    EXPECT_EQ(tolvek::describe_disc_or_copy(game, copy), "An installed copy of Toy Game.");
    copy.version = "1.2";
    EXPECT_EQ(tolvek::describe_disc_or_copy(game, copy), "An installed copy of Toy Game, version 1.2.");
    // The game's own function replaces the whole sentence, for a disc too.
    game.describe_found = [](const Found& f) { return "found " + f.version; };
    EXPECT_EQ(tolvek::describe_disc_or_copy(game, disc), "found 1.2");
}

// The values sit on both sides of each limit. The unit is chosen before rounding, so 999999 bytes
// stay in KB and print as 1000 KB, and 9999999 bytes print as 10.0 MB while one byte more gives 10
// MB. The largest count shows that nothing overflows.
TEST(Words, SizeWords) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 KB"},          {999, "1 KB"},       {999999, "1000 KB"},   {1000000, "1.0 MB"},
        {9999999, "10.0 MB"}, {10000000, "10 MB"}, {650000000, "650 MB"}, {UINT64_MAX, "18446744073710 MB"},
    };
    for (const auto& [bytes, words] : cases) EXPECT_EQ(tolvek::size_words(bytes), words) << bytes;
}

}  // namespace
