/*
 * Tests how game_folder_record claims a folder for a game, with real files in a temporary folder,
 * and how install_game_folder finds the claimed folder above an install. The rule table has a row
 * for each situation: a row builds its folder, may set a file fault, makes one call, and compares
 * the answer, the sentence and the entries left behind. A file fault stays set until it is
 * replaced, so a test that sets one has to clear it again.
 */
#include "tolvek/setup/game_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/regular_file.h"
#include "testing/testing.h"

namespace fs = std::filesystem;
using kv3test::read_file;
using kv3test::write_file;

namespace {

// Sorted because a directory is listed in no fixed order, while the expected lists are compared
// element by element.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Clears the fault however the test ends, so that none carries over into the next test.
struct NoFaults {
    ~NoFaults() { platform::set_file_fault({}); }
};

TEST(GameFolderRecord, NewFolderGetsTwoFilesThenIsTakenAsItIs) {
    kv3test::TempDir dir;
    const std::string folder = (dir / "games" / "kv3").string();
    // The word must still be there after a success, which shows that the call leaves reason alone
    // when it has nothing to refuse.
    std::string reason = "untouched";
    ASSERT_TRUE(tolvek::game_folder_record(folder, "kv3", reason));
    EXPECT_EQ(reason, "untouched");
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"virirod-game-folder.txt", "virirod-games.txt"}));
    EXPECT_EQ(read_file(fs::path(folder) / "virirod-games.txt"), tolvek::kGamesListText);
    EXPECT_EQ(read_file(fs::path(folder) / "virirod-game-folder.txt"), tolvek::game_folder_mark_text("kv3"));

    // Again for the same game: true, nothing written.
    write_file(fs::path(folder) / "virirod-game-folder.txt", "# other writer\ngame=kv3\n");
    EXPECT_TRUE(tolvek::game_folder_record(folder, "kv3", reason));
    // This text differs from what the kit writes, so a rewrite for the same game would show.
    EXPECT_EQ(read_file(fs::path(folder) / "virirod-game-folder.txt"), "# other writer\ngame=kv3\n");
    // For another game: refused.
    EXPECT_FALSE(tolvek::game_folder_record(folder, "kv2", reason));
    EXPECT_EQ(reason, folder + " is another game's folder: pick another");
}

// Matches the file's own name, in whatever folder it lies. The rows pass names ending in .new,
// because the files are made under those first and nothing appears under the final name when that
// fails.
platform::FileFault fails_making(std::string name) {
    return [name](platform::FileOp op, const fs::path& p) {
        return op == platform::FileOp::make_file && p.filename() == name;
    };
}

// The folder as a mark that could not be written leaves it: the kit's own
// call, refused with its last sentence.
void left_by_a_failed_mark(const fs::path& folder) {
    platform::set_file_fault(fails_making("virirod-game-folder.txt.new"));
    std::string reason;
    EXPECT_FALSE(tolvek::game_folder_record(folder.string(), "kv3", reason));
    EXPECT_EQ(reason, folder.string() + " could not be written to");
    // Cleared here so that the caller's retry meets a working disk, unless its row sets a fault of
    // its own.
    platform::set_file_fault({});
}

TEST(GameFolderRecord, TheRuleTable) {
    NoFaults no_faults;
    const std::vector<std::string> both{"virirod-game-folder.txt", "virirod-games.txt"};
    const std::vector<std::string> list_only{"virirod-games.txt"};
    // One row: what to build, what to break, and what must hold after the call. The expected
    // sentence is in two parts because the folder's text, known only once the row runs, stands
    // between them.
    struct Case {
        const char* label;
        // Makes what the folder is before the call; gives the folder's text.
        std::function<std::string(const fs::path& dir)> make;
        platform::FileFault fault;
        bool ok;
        // The sentence around the folder's text; "untouched" on success.
        std::string before, after;
        // The folder's entries afterwards, when it is a folder.
        std::vector<std::string> left;
    };
    // Gives only a path below the temporary folder and makes nothing, for rows where the folder is
    // not there yet.
    const auto at = [](const char* name) {
        return [name](const fs::path& d) { return (d / name).string(); };
    };
    const std::vector<Case> cases = {
        {"new folder", at("games/kv3"), {}, true, "", "", both},
        {"R1 marked for another game",
         [](const fs::path& d) {
             // Marked for kv2 while the loop asks for kv3. The folder is not empty either, but the
             // sentence has to name the other game and not speak of foreign files.
             write_file(d / "f" / "virirod-game-folder.txt", "game=kv2\n");
             return (d / "f").string();
         },
         {},
         false,
         "",
         " is another game's folder: pick another",
         {"virirod-game-folder.txt"}},
        {"R2 a folder with a file",
         [](const fs::path& d) {
             write_file(d / "full" / "notes.txt", "x");
             return (d / "full").string();
         },
         {},
         false,
         "",
         " holds files that are not this game's: pick an empty folder",
         {"notes.txt"}},
        {"R2 a file",
         [](const fs::path& d) {
             write_file(d / "file", "x");
             return (d / "file").string();
         },
         {},
         false,
         "",
         " holds files that are not this game's: pick an empty folder",
         {}},
        {"R2 a mark that is a folder",
         [](const fs::path& d) {
             // A folder with the mark's name is no mark, so it counts as foreign content.
             fs::create_directories(d / "odd" / "virirod-game-folder.txt");
             return (d / "odd").string();
         },
         {},
         false,
         "",
         " holds files that are not this game's: pick an empty folder",
         {"virirod-game-folder.txt"}},
        {"R2 the games list beside another file",
         [](const fs::path& d) {
             // The games list alone is what a failed claim leaves, and a retry accepts it; with
             // another file beside it the folder is refused.
             write_file(d / "f" / "virirod-games.txt", "x");
             write_file(d / "f" / "notes.txt", "x");
             return (d / "f").string();
         },
         {},
         false,
         "",
         " holds files that are not this game's: pick an empty folder",
         {"notes.txt", "virirod-games.txt"}},
        {"R2 a games list that is a folder",
         [](const fs::path& d) {
             fs::create_directories(d / "f" / "virirod-games.txt");
             return (d / "f").string();
         },
         {},
         false,
         "",
         " holds files that are not this game's: pick an empty folder",
         list_only},
        {"R3 no folder text",
         [](const fs::path&) { return std::string(); },
         {},
         false,
         "there is no folder",
         "",
         {}},
        {"R4 a file where a parent should be",
         [](const fs::path& d) {
             // No folder can be made below a plain file, so this row fails without a fault being
             // set.
             write_file(d / "file", "x");
             return (d / "file" / "sub").string();
         },
         {},
         false,
         "the folder ",
         " could not be made",
         {}},
        // R5 needs the folder to fill between the emptiness test and the games
        // list, which only another writer can do.
        {"R6 the games list not written",
         at("six"),
         fails_making("virirod-games.txt.new"),
         false,
         "the folder ",
         " could not be written to",
         {}},
        {"R7 the mark not written", at("seven"), fails_making("virirod-game-folder.txt.new"), false, "",
         " could not be written to", list_only},
        {"a retry after R7",
         [](const fs::path& d) {
             left_by_a_failed_mark(d / "again");
             return (d / "again").string();
         },
         {},
         true,
         "",
         "",
         both},
        {"a retry after R7 that fails again says R7's sentence",
         [](const fs::path& d) {
             left_by_a_failed_mark(d / "again");
             return (d / "again").string();
         },
         fails_making("virirod-game-folder.txt.new"), false, "", " could not be written to", list_only},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        kv3test::TempDir dir;
        // Building comes before the row's fault is set: the retry rows make a claim of their own
        // in here, which sets and clears a fault.
        const std::string folder = c.make(dir.path());
        platform::set_file_fault(c.fault);
        std::string reason = "untouched";
        const bool ok = tolvek::game_folder_record(folder, "kv3", reason);
        platform::set_file_fault({});
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(reason, c.ok ? "untouched" : c.before + folder + c.after);
        std::error_code ec;
        if (fs::is_directory(folder, ec)) {
            EXPECT_EQ(names_in(folder), c.left);
        }
        if (c.ok) {
            EXPECT_EQ(read_file(fs::path(folder) / "virirod-games.txt"), tolvek::kGamesListText);
            EXPECT_EQ(read_file(fs::path(folder) / "virirod-game-folder.txt"),
                      tolvek::game_folder_mark_text("kv3"));
        }
    }
}

TEST(InstallGameFolder, TheMarkedFolderAboveTheInstallElseTheDataFolder) {
    kv3test::TempDir dir;
    const fs::path x = dir / "Games" / "X";
    fs::create_directories(x / "install");
    tolvek::sdl::SetupOptions options;
    options.write_dir = "wd";
    EXPECT_EQ(tolvek::install_game_folder((x / "install").string(), options), "wd");
    // The mark's presence is enough: it names neither kv3 nor kv2, and the folder is still taken.
    write_file(x / "virirod-game-folder.txt", "game=other\n");
    EXPECT_EQ(tolvek::install_game_folder((x / "install").string(), options), x.string());
    EXPECT_EQ(tolvek::install_game_folder("", options), "wd");
}

}  // namespace
