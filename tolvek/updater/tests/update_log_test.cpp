/*
 * Checks how lines are added to update.log: an append keeps the old lines that fit the limits,
 * adds a stamped one, and goes through update.log.new so that a failure leaves the old log as it
 * was. The tests prepare a log or an obstacle in its place, append, and then look at the return
 * value, the file's text and whether the temporary file is gone.
 */
#include "tolvek/updater/update_log.h"

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using tolvek::sdl::append_update_log;
using tolvek::sdl::append_update_log_at;

// A final line end adds no empty entry, while blank lines in between are kept: "a\n\nb\n" gives
// three. For a last line without a line end the count passed to substr is far too large, and
// substr stops at the end of the text.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// "YYYY-MM-DD HH:MM:SS ": digits where the pattern has them, and its separators.
bool is_stamp(const std::string& line) {
    const std::string form = "0000-00-00 00:00:00 ";
    if (line.size() < form.size()) return false;
    // A 0 in the form marks a digit place. Values are not checked, so month 99 would pass, and
    // text after the 20 characters is ignored.
    for (std::size_t i = 0; i < form.size(); ++i) {
        if (form[i] == '0' ? (line[i] < '0' || line[i] > '9') : line[i] != form[i]) return false;
    }
    return true;
}

// A stamp of the form the log writes, for lines the tests put there themselves.
const std::string kStamp = "2026-01-02 03:04:05 ";

TEST(UpdateLog, EmptyFolderWritesNothing) {
    EXPECT_FALSE(append_update_log("", "x", false));
}

TEST(UpdateLog, FirstLineHasTheStampAndMarks) {
    kv3test::TempDir dir;
    const std::string folder = (dir / "kit" / "deeper").string();
    ASSERT_TRUE(append_update_log(folder, "Update to 1.4.0", true));
    const std::string text = kv3test::read_file(fs::path(folder) / "update.log");
    EXPECT_TRUE(is_stamp(text)) << text;
    EXPECT_EQ(text.substr(20), "== Update to 1.4.0\n");
    EXPECT_FALSE(fs::exists(fs::path(folder) / "update.log.new"));

    ASSERT_TRUE(append_update_log(folder, "plain", false));
    const std::vector<std::string> lines = lines_of(kv3test::read_file(fs::path(folder) / "update.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].size(), 20u + 5u);
    EXPECT_EQ(lines[1].substr(19), " plain");
}

TEST(UpdateLog, LineEndsInTheMessageBecomeBlanksAndCrLfLogsAreRewritten) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "update.log", kStamp + "== old\r\n" + kStamp + "a\tb \r\n\r\n");
    std::tm t{};
    // tm counts years from 1900 and months from 0, so this is 31 December 2030. mktime takes it as
    // local time, and the log is expected to print the same local time.
    t.tm_year = 2030 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 58;
    t.tm_isdst = -1;
    // CR and LF become one blank each, so "\r\n" leaves two and the last "\n" leaves one at the
    // end.
    ASSERT_TRUE(append_update_log_at(dir.path().string(), "one\r\ntwo\rthree\n", false, std::mktime(&t)));
    EXPECT_EQ(kv3test::read_file(dir / "update.log"),
              kStamp + "== old\n" + kStamp + "a\tb \n\n2030-12-31 23:59:58 one  two three \n");
}

TEST(UpdateLog, KeepsTheLastFiveAttempts) {
    kv3test::TempDir dir;
    std::string text = kStamp + "before any heading\n";
    for (int i = 1; i <= 5; ++i)
        text += kStamp + "== attempt " + std::to_string(i) + "\n" + kStamp + "line\n";
    kv3test::write_file(dir / "update.log", text);
    ASSERT_TRUE(append_update_log(dir.path().string(), "attempt 6", true));
    const std::vector<std::string> lines = lines_of(kv3test::read_file(dir / "update.log"));
    // Attempts 2 to 5 keep two lines each, and the new heading is the ninth. The line before any
    // heading goes together with attempt 1.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], kStamp + "== attempt 2");
    EXPECT_TRUE(lines[8].ends_with("== attempt 6"));
}

TEST(UpdateLog, APlainMessageBeginningWithTheMarkCountsAsAHeading) {
    std::string text;
    for (int i = 1; i <= 5; ++i) text += kStamp + "== attempt " + std::to_string(i) + "\n";
    struct Case {
        std::string message;
        std::size_t lines;
    };
    // What counts is "== " right after the stamp, even when the flag is false. The first message
    // makes a sixth heading and pushes out attempt 1. The second has no blank after two signs and
    // the third begins with a blank, so all six lines stay.
    for (const Case& c : {Case{"== not meant as one", 5u}, Case{"=== plain", 6u}, Case{" == plain", 6u}}) {
        SCOPED_TRACE(c.message);
        kv3test::TempDir dir;
        kv3test::write_file(dir / "update.log", text);
        ASSERT_TRUE(append_update_log(dir.path().string(), c.message, false));
        const std::vector<std::string> lines = lines_of(kv3test::read_file(dir / "update.log"));
        ASSERT_EQ(lines.size(), c.lines);
        EXPECT_EQ(lines[0], kStamp + (c.lines == 5u ? "== attempt 2" : "== attempt 1"));
    }
}

TEST(UpdateLog, NeverMoreThan200Lines) {
    kv3test::TempDir dir;
    std::string text;
    for (int i = 0; i < 250; ++i) text += kStamp + "line " + std::to_string(i) + "\n";
    kv3test::write_file(dir / "update.log", text);
    ASSERT_TRUE(append_update_log(dir.path().string(), "last", false));
    const std::vector<std::string> lines = lines_of(kv3test::read_file(dir / "update.log"));
    ASSERT_EQ(lines.size(), 200u);
    EXPECT_EQ(lines[0], kStamp + "line 51");
    EXPECT_TRUE(lines[199].ends_with(" last"));
}

TEST(UpdateLog, AFailedWriteLeavesTheOldLogWhole) {
    kv3test::TempDir dir;
    const std::string old = kStamp + "== kept\n";
    kv3test::write_file(dir / "update.log", old);
    // The temporary name taken by a folder with something in it: it can be
    // neither written nor removed.
    kv3test::write_file(dir / "update.log.new" / "x", "");
    EXPECT_FALSE(append_update_log(dir.path().string(), "lost", false));
    EXPECT_EQ(kv3test::read_file(dir / "update.log"), old);
}

TEST(UpdateLog, ALogThatCannotBeReplacedStaysAndTheNewFileGoes) {
    kv3test::TempDir dir;
    // The file inside makes update.log a folder with contents, which a rename cannot replace with
    // a file.
    kv3test::write_file(dir / "update.log" / "held", "x");
    EXPECT_FALSE(append_update_log(dir.path().string(), "lost", false));
    EXPECT_TRUE(fs::is_directory(dir / "update.log"));
    EXPECT_FALSE(fs::exists(dir / "update.log.new"));
}

TEST(UpdateLog, AFifoInPlaceOfTheLogReadsAsEmpty) {
    kv3test::TempDir dir;
    // Opening a fifo for reading normally waits for a writer, so an append that simply opened the
    // log would hang here.
    ASSERT_EQ(kv3test::run("mkfifo '" + (dir / "update.log").string() + "'"), 0);
    // Does not block; only a file is replaced by a file, so the fifo stays and
    // the append answers false.
    EXPECT_FALSE(append_update_log(dir.path().string(), "after", false));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "update.log")));
    EXPECT_FALSE(fs::exists(dir / "update.log.new"));
}

// Appends from several threads at once lose nothing.
TEST(UpdateLog, ConcurrentAppendsAllLand) {
    kv3test::TempDir dir;
    const std::string folder = dir.path().string();
    // 6 times 25 is 150 lines, below the log's limit of 200. Numbers that pass the limit would
    // lose lines to it and fail the test without any race.
    constexpr int kThreads = 6;
    constexpr int kEach = 25;
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it while the threads run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                append_update_log(folder, std::to_string(t) + "-" + std::to_string(i), false);
        });
    for (std::thread& t : threads) t.join();
    const std::vector<std::string> lines = lines_of(kv3test::read_file(dir / "update.log"));
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
