// The move's test switches, which only test builds read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/shown_path.h"
#include "testing/testing.h"
#include "tolvek/gamefolder/move_game_files.h"
#include "tolvek/gamefolder/tests/move_tree.h"

namespace fs = std::filesystem;
using kv3test::ScopedEnv;
using kv3test::write_file;

namespace {

// Accepts every folder it is asked about, so that no move in these tests is turned down by the
// own-copy test.
const tolvek::OwnCopyTest kOwn = [](const std::string&) { return true; };

class MoveSwitches : public ::testing::Test {
protected:
    kv3test::TempDir dir;
    movetest::Faults faults;
    // Turns the test switches on for the whole fixture; a test that wants them off sets the
    // variable again in its own scope.
    ScopedEnv test{"TOL_VEK_TEST", "1"};
    fs::path from_path = dir / "old";
    fs::path to_path = dir / "new";
    std::string from = from_path.string();
    std::string to = to_path.string();
};

TEST_F(MoveSwitches, CopyOnOneDisk) {
    movetest::make_game_tree(from_path, 3);
    // Both folders are on one disk, where a rename would do; the switch forces the copying way,
    // and the text says "another disk" all the same.
    ScopedEnv copy("TOLVEK_MOVE_COPY", "1");
    const tolvek::GameMoveResult r = tolvek::move_game_files(from, to, kOwn, "");
    EXPECT_TRUE(r.moved);
    EXPECT_EQ(r.text, "the game files copied from " + from + " to " + to +
                          " (another disk) and the old copy removed");
    EXPECT_EQ(movetest::count_files(to_path), 3);
}

TEST_F(MoveSwitches, TheSwitchesCountOnlyInATestRun) {
    movetest::make_game_tree(from_path, 1);
    // With this one null the two switches below have no effect: the files are moved, not copied,
    // and the zero free space stops nothing.
    ScopedEnv off("TOL_VEK_TEST", nullptr);
    ScopedEnv copy("TOLVEK_MOVE_COPY", "1");
    ScopedEnv free_space("TOLVEK_MOVE_FREE", "0");
    EXPECT_EQ(tolvek::move_game_files(from, to, kOwn, "").text,
              "the game files moved from " + from + " to " + to);
}

TEST_F(MoveSwitches, TooLittleRoom) {
    struct Case {
        const char* free;
        std::uint64_t size;
        const char* mb;
    };
    // An empty tree still needs the fixed 64 MiB, so "0" is too little for it. The MB shown are
    // rounded down: 1048575 bytes, one short of a MiB, give 0, and 2097152 give 2. Values that
    // aren't plain numbers also end in a refusal.
    const Case cases[] = {{"0", 0, "0"}, {"0", 1048575, "0"}, {"69000000x", 2097152, "2"}, {"none", 0, "0"}};
    for (const Case& c : cases) {
        fs::remove_all(from_path);
        fs::remove_all(to_path);
        fs::create_directories(from_path);
        if (c.size > 0) write_file(from_path / "big.dat", std::string(c.size, 'b'));
        ScopedEnv copy("TOLVEK_MOVE_COPY", "1");
        ScopedEnv free_space("TOLVEK_MOVE_FREE", c.free);
        const tolvek::GameMoveResult r = tolvek::move_game_files(from, to, kOwn, "");
        EXPECT_FALSE(r.moved);
        EXPECT_EQ(r.text, "not enough room beside " + to + " for the game files (" + c.mb +
                              " MB): read where they are, in " + from)
            << c.free;
        // The refusal leaves no partial copy beside the target.
        EXPECT_FALSE(fs::exists(to + ".part"));
    }
    // Just enough: total + total/20 + 64 MiB.
    ScopedEnv copy("TOLVEK_MOVE_COPY", "1");
    // 2097152 + 104857 + 67108864 = 69310873 bytes; having exactly that much is enough.
    ScopedEnv free_space("TOLVEK_MOVE_FREE", std::to_string(2097152 + 2097152 / 20 + 67108864).c_str());
    write_file(from_path / "big.dat", std::string(2097152, 'b'));
    EXPECT_TRUE(tolvek::move_game_files(from, to, kOwn, "").moved);
}

TEST_F(MoveSwitches, AFlippedCopyFailsItsCheck) {
    movetest::make_game_tree(from_path, 4);
    ScopedEnv copy("TOLVEK_MOVE_COPY", "1");
    // make_game_tree puts file 1 into music/deep, as 1 % 3 is 1, so this name is one of the four
    // copied.
    ScopedEnv flip("TOLVEK_MOVE_FLIP", "music/deep/f1.dat");
    const tolvek::GameMoveResult r = tolvek::move_game_files(from, to, kOwn, "");
    EXPECT_FALSE(r.moved);
    EXPECT_EQ(r.text,
              platform::shown_path("music/deep/f1.dat") +
                  " did not copy the same: nothing moved, the game files stay in " + from);
    EXPECT_FALSE(fs::exists(to + ".part"));
    EXPECT_FALSE(fs::exists(to_path));
    // The old copy is complete after the failed check, so it can't have been touched before the
    // new one was proved equal.
    EXPECT_EQ(movetest::count_files(from_path), 4);
}

}  // namespace
