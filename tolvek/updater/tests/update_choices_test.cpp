/*
 * Checks the small text file that keeps the update choices: how its lines are read, the exact text
 * written, and what happens when reading or writing fails. Reading falls back to defaults, a
 * failed write keeps the old file, and changes made through change_update_choices from several
 * threads are all kept. Texts from the reading and writing cases are also saved as seeds for a
 * fuzz target.
 */
#include "tolvek/updater/update_choices.h"

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvek::sdl;

// The written files are compared byte for byte, so this line must match the writer's first line
// exactly.
constexpr char kComment[] = "# Update choices (tol-setup-vek): the start-up check, and when it last asked.\n";

TEST(UpdateChoices, ReadingRules) {
    struct Case {
        std::string text;
        UpdateChoices expected;
    };
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // Numbers take leading blanks and a sign and stop at the first other character, so "12abc" is
    // 12; too large or too small ones end at the limits. A later last_check replaces an earlier
    // one. The question is turned off only by a line that is exactly "ask_at_start=0", and the
    // version keeps its blanks but loses a carriage return at the line's end.
    const Case cases[] = {
        {"", {true, 0, ""}},
        {"ask_at_start=0", {false, 0, ""}},
        {"ask_at_start=0\r\n", {false, 0, ""}},
        {"ask_at_start=0\nask_at_start=1\n", {false, 0, ""}},  // only "=0" changes anything
        {"ask_at_start= 0\nASK_AT_START=0\n ask_at_start=0\nask_at_start=00\n", {true, 0, ""}},
        {"last_check=12abc", {true, 12, ""}},
        {"last_check=", {true, 0, ""}},
        {"last_check=-5", {true, -5, ""}},
        {"last_check= \t+77", {true, 77, ""}},
        {"last_check=99999999999999999999999", {true, kMax, ""}},
        {"last_check=-99999999999999999999999", {true, kMin, ""}},
        {"last_check=-9223372036854775808", {true, kMin, ""}},
        {"last_check=1\nlast_check=2\n", {true, 2, ""}},
        {"last_version=1.12.0\r\n", {true, 0, "1.12.0"}},
        {"last_version= v1 \n", {true, 0, " v1 "}},
        {std::string(kComment) + "ask_at_start=1\nlast_check=1700000000\nlast_version=2.0\nother=1\n",
         {true, 1700000000, "2.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_update_choices(c.text), c.expected);
        // The seed's name is a hash of the text, since the texts hold line ends and other
        // characters unfit for a file name.
        kv3test::save_seed("fuzz_update_choices", "case-" + std::to_string(std::hash<std::string>{}(c.text)),
                           c.text);
    }
}

TEST(UpdateChoices, MissingFileGivesTheDefaults) {
    kv3test::TempDir dir;
    EXPECT_EQ(read_update_choices((dir / "none").string()), UpdateChoices{});
}

TEST(UpdateChoices, WriteMakesTheFolderAndReadsBack) {
    kv3test::TempDir dir;
    const std::string folder = (dir / "a" / "b").string();
    // Neither "a" nor "b" exists yet, so the writer has to make both levels.
    ASSERT_TRUE(write_update_choices(folder, {false, -3, ""}));
    // An empty version is left out altogether, with no "last_version=" line; it reads back as
    // empty all the same.
    EXPECT_EQ(kv3test::read_file(fs::path(folder) / "tolvek-updates.txt"),
              std::string(kComment) + "ask_at_start=0\nlast_check=-3\n");
    EXPECT_EQ(read_update_choices(folder), (UpdateChoices{false, -3, ""}));
    // The text goes to the ".part" file first, and a finished write leaves none behind.
    EXPECT_FALSE(fs::exists(fs::path(folder) / "tolvek-updates.txt.part"));

    ASSERT_TRUE(write_update_choices(folder, {true, 1700000000, "1.12.0"}));
    const std::string text = kv3test::read_file(fs::path(folder) / "tolvek-updates.txt");
    EXPECT_EQ(text, std::string(kComment) + "ask_at_start=1\nlast_check=1700000000\nlast_version=1.12.0\n");
    EXPECT_EQ(read_update_choices(folder), (UpdateChoices{true, 1700000000, "1.12.0"}));
    kv3test::save_seed("fuzz_update_choices", "written-" + std::to_string(std::hash<std::string>{}(text)),
                       text);
}

TEST(UpdateChoices, AFailedWriteLeavesTheOldFile) {
    kv3test::TempDir dir;
    const std::string folder = dir.path().string();
    ASSERT_TRUE(write_update_choices(folder, {false, 5, "1.0"}));
    // A folder with a file in it now has the name of the ".part" file, so that file cannot be
    // written. The write must fail there, before the real file has been touched.
    kv3test::write_file(dir / "tolvek-updates.txt.part" / "x", "");
    EXPECT_FALSE(write_update_choices(folder, {true, 6, "2.0"}));
    EXPECT_EQ(read_update_choices(folder), (UpdateChoices{false, 5, "1.0"}));
    // A version with a line end in it would read back as other values.
    fs::remove_all(dir / "tolvek-updates.txt.part");
    EXPECT_FALSE(write_update_choices(folder, {true, 6, "2.0\nask_at_start=0"}));
    EXPECT_EQ(read_update_choices(folder), (UpdateChoices{false, 5, "1.0"}));
}

TEST(UpdateChoices, AFifoReadsAsTheDefaults) {
    kv3test::TempDir dir;
    // Opening a fifo for reading normally waits for a writer, and there is none. A reader that
    // opened it like a plain file would hang at the start instead of giving the defaults.
    ASSERT_EQ(kv3test::run("mkfifo '" + (dir / "tolvek-updates.txt").string() + "'"), 0);
    EXPECT_EQ(read_update_choices(dir.path().string()), UpdateChoices{});
}

// Writers that each change their own member, at once, keep every change; two
// threads appending to one member (a count kept in last_check) lose no step.
TEST(UpdateChoices, ConcurrentChangesLoseNothing) {
    kv3test::TempDir dir;
    const std::string folder = dir.path().string();
    constexpr int kSteps = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            // Each step reads the file, adds one and writes it back. If two threads could read the
            // same value, one step would vanish and the sum below would be too small.
            for (int i = 0; i < kSteps; ++i)
                change_update_choices(folder, [](UpdateChoices& c) { ++c.last_check; });
        });
    threads.emplace_back([&] {
        for (int i = 0; i < kSteps; ++i)
            change_update_choices(folder,
                                  [&](UpdateChoices& c) { c.last_version = "1." + std::to_string(i); });
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kSteps; ++i)
            change_update_choices(folder, [&](UpdateChoices& c) { c.ask_at_start = i % 2 == 0; });
    });
    for (std::thread& t : threads) t.join();
    // Two threads of 40 steps make 80, the last version is "1.39", and the last i, 39, is odd, so
    // the question ends as false. Each member has its own writers, so the result does not depend
    // on how the threads interleave.
    EXPECT_EQ(read_update_choices(folder),
              (UpdateChoices{false, 2 * kSteps, "1." + std::to_string(kSteps - 1)}));
}

}  // namespace
