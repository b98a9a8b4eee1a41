#include "tolvek/setup/game_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/regular_file.h"
#include "testing/testing.h"

namespace fs = std::filesystem;
using kv3test::read_file;
using kv3test::write_file;

namespace {

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct NoFaults {
    ~NoFaults() { platform::set_file_fault({}); }
};

TEST(GameFolderRecord, NewFolderGetsTwoFilesThenIsTakenAsItIs) {
    kv3test::TempDir dir;
    const std::string folder = (dir / "games" / "kv3").string();
    std::string reason = "untouched";
    ASSERT_TRUE(tolvek::game_folder_record(folder, "kv3", reason));
    EXPECT_EQ(reason, "untouched");
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"virirod-game-folder.txt", "virirod-games.txt"}));
    EXPECT_EQ(read_file(fs::path(folder) / "virirod-games.txt"), tolvek::kGamesListText);
    EXPECT_EQ(read_file(fs::path(folder) / "virirod-game-folder.txt"), tolvek::game_folder_mark_text("kv3"));

    // Again for the same game: true, nothing written.
    write_file(fs::path(folder) / "virirod-game-folder.txt", "# other writer\ngame=kv3\n");
    EXPECT_TRUE(tolvek::game_folder_record(folder, "kv3", reason));
    EXPECT_EQ(read_file(fs::path(folder) / "virirod-game-folder.txt"), "# other writer\ngame=kv3\n");
    // For another game: refused.
    EXPECT_FALSE(tolvek::game_folder_record(folder, "kv2", reason));
    EXPECT_EQ(reason, folder + " is another game's folder: pick another");
}

TEST(GameFolderRecord, Refusals) {
    NoFaults no_faults;
    kv3test::TempDir dir;
    std::string reason;
    // A folder with files, a file, and a folder whose mark is a folder.
    write_file(dir / "full" / "notes.txt", "x");
    EXPECT_FALSE(tolvek::game_folder_record((dir / "full").string(), "kv3", reason));
    EXPECT_EQ(reason,
              (dir / "full").string() + " holds files that are not this game's: pick an empty folder");
    write_file(dir / "file", "x");
    EXPECT_FALSE(tolvek::game_folder_record((dir / "file").string(), "kv3", reason));
    EXPECT_EQ(reason,
              (dir / "file").string() + " holds files that are not this game's: pick an empty folder");
    fs::create_directories(dir / "odd" / "virirod-game-folder.txt");
    EXPECT_FALSE(tolvek::game_folder_record((dir / "odd").string(), "kv3", reason));
    EXPECT_EQ(reason, (dir / "odd").string() + " holds files that are not this game's: pick an empty folder");
    // No folder text.
    EXPECT_FALSE(tolvek::game_folder_record("", "kv3", reason));
    EXPECT_EQ(reason, "there is no folder");
    // The folder cannot be made (a file stands where a parent should be).
    EXPECT_FALSE(tolvek::game_folder_record((dir / "file" / "sub").string(), "kv3", reason));
    EXPECT_EQ(reason, "the folder " + (dir / "file" / "sub").string() + " could not be made");

    // The games list or the mark not written, by injected faults; the made folder stays.
    const fs::path six = dir / "six";
    platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
        return op == platform::FileOp::make_file && p.filename() == "virirod-games.txt.new";
    });
    EXPECT_FALSE(tolvek::game_folder_record(six.string(), "kv3", reason));
    EXPECT_EQ(reason, "the folder " + six.string() + " could not be written to");
    EXPECT_TRUE(fs::is_empty(six));
    platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
        return op == platform::FileOp::make_file && p.filename() == "virirod-game-folder.txt.new";
    });
    EXPECT_FALSE(tolvek::game_folder_record(six.string(), "kv3", reason));
    EXPECT_EQ(reason, six.string() + " could not be written to");
    EXPECT_EQ(names_in(six), (std::vector<std::string>{"virirod-games.txt"}));
    platform::set_file_fault({});
    // The games list alone makes the folder one that holds files.
    EXPECT_FALSE(tolvek::game_folder_record(six.string(), "kv3", reason));
    EXPECT_EQ(reason, six.string() + " holds files that are not this game's: pick an empty folder");
}

TEST(InstallGameFolder, TheMarkedFolderAboveTheInstallElseTheDataFolder) {
    kv3test::TempDir dir;
    const fs::path x = dir / "Games" / "X";
    fs::create_directories(x / "install");
    tolvek::sdl::SetupOptions options;
    options.write_dir = "wd";
    EXPECT_EQ(tolvek::install_game_folder((x / "install").string(), options), "wd");
    write_file(x / "virirod-game-folder.txt", "game=other\n");
    EXPECT_EQ(tolvek::install_game_folder((x / "install").string(), options), x.string());
    EXPECT_EQ(tolvek::install_game_folder("", options), "wd");
}

}  // namespace
