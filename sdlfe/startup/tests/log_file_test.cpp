/*
 * Runs the start-up log code against temporary folders and compares the files and console text it
 * leaves, byte for byte where the order is fixed. Code that redirects descriptors 1 and 2, sets
 * the environment or replaces the clock runs in a forked child through in_child, because that
 * state belongs to the whole process and would leak into later tests. The child reports the step
 * that failed by its exit code, and the parent reads the files after the child has ended. Tests
 * that call the code in the test process itself put the shared setting back before they end.
 */
#include "sdlfe/startup/log_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/testing.h"

namespace fs = std::filesystem;
using kv3test::read_file;
using kv3test::TempDir;
using kv3test::write_file;

namespace {

// The two starting lines differ so that a test with two starts can tell which one wrote a log.
// Both end in a newline, because first_line returns the newline too and is compared with them
// whole.
const char* const kStarted = "kv3 (Korvash 3 rebuild) v1.11.0: started\n";
const char* const kStartedArgs = "kv3 (Korvash 3 rebuild) v1.11.0: started with arguments\n";

// Runs `body` in a child process whose standard output and error both write
// (appending) to `console`, so that the test process keeps its own streams.
// Returns the child's exit code, or 128 + signal.
int in_child(const fs::path& console, const std::function<int()>& body) {
    // Flushed before the fork: text still in a buffer would be copied into the child, and the
    // child's own flush would write it a second time, into the console file.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The file is appended to and not emptied, so a test may run several children on one
        // console file and find the text of all of them in it.
        const int fd = ::open(console.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // Code 100 stays apart from the small step numbers that the bodies return.
        if (fd < 0) ::_exit(100);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
        // What body printed may still sit in the stdio buffers. _exit does not flush them, hence
        // the two flushes after it; _exit is used so that the exit handlers inherited from the
        // test process do not run in the child as well.
        const int rc = body();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(rc);
    }
    int status = 0;
    // -1 means that no child could be started or waited for, which no exit code can be mistaken
    // for. A child ended by signal 9 gives 128 + 9 = 137.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Keeps the newline: "ab\ncd" gives find = 2 and so the first 3 characters, "ab\n". Text without a
// newline gives an empty string, because npos + 1 wraps to 0.
std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n') + 1);
}

// What a start through the file route writes, as the start-up sequence does.
int file_route_start(const fs::path& dir, const char* first) {
    // The log has to be open before the first write, or the text would go to the console file,
    // which the rotation test expects to be empty.
    if (!sdlfe::log_to_file(dir.string(), "kv3")) return 1;
    std::fputs(first, stdout);
    // Nothing is flushed between the three writes, so the order the tests expect in kv3.log holds
    // only if each text is passed on as it is written.
    std::fputs("kv3: to stdout\n", stdout);
    std::fputs("kv3: to stderr\n", stderr);
    const char raw[] = "kv3: raw descriptor 2\n";
    // Goes past stdio, so it shows that descriptor 2 itself leads to the log and not just the
    // stderr stream. The - 1 leaves out the terminating null.
    if (::write(2, raw, sizeof raw - 1) != static_cast<ssize_t>(sizeof raw - 1)) return 2;
    return 0;
}

// ---------------------------------------------------------------------------
// Retries and the kept-log line

struct RetryCase {
    const char* name;
    bool existed;
    int allowed;
    std::vector<std::uint32_t> codes;  // what each try returns; the last repeats
    // When false, an empty std::function is passed; calling it would throw, so the retry has to
    // check for it.
    bool sleep_set;
    korv3::MoveOutcome want;
    int want_moves;
    int want_sleeps;
};

// Drives retry_move with a scripted move callback, where 0 means success and any other code is an
// error, and records the order of tries and sleeps.
TEST(RetryMove, TriesSleepsAndOutcome) {
    // The outcomes read existed, moved, tries, error, failed. In "third of five" the codes 13 and
    // 16 fail and 0 succeeds: 3 moves, 2 sleeps, and the error ends as 0, not 16. In "five all
    // fail" the last code repeats, so the error is 16. An allowed count of 0 or less still gives
    // one try.
    const RetryCase cases[] = {
        {"no earlier log", false, 5, {0}, true, {false, false, 0, 0, false}, 0, 0},
        {"first try", true, 5, {0}, true, {true, true, 1, 0, false}, 1, 0},
        {"third of five", true, 5, {13, 16, 0}, true, {true, true, 3, 0, false}, 3, 2},
        {"five all fail", true, 5, {13, 16}, true, {true, false, 5, 16, true}, 5, 4},
        {"twenty all fail", true, 20, {5}, true, {true, false, 20, 5, true}, 20, 19},
        {"twentieth of twenty",
         true,
         20,
         {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 0},
         true,
         {true, true, 20, 0, false},
         20,
         19},
        {"one allowed", true, 1, {2}, true, {true, false, 1, 2, true}, 1, 0},
        {"zero allowed", true, 0, {2}, true, {true, false, 1, 2, true}, 1, 0},
        {"negative allowed", true, -4, {0}, true, {true, true, 1, 0, false}, 1, 0},
        {"no sleep callback", true, 3, {7}, false, {true, false, 3, 7, true}, 3, 0},
        {"large code", true, 2, {0xFFFFFFFFu}, true, {true, false, 2, 0xFFFFFFFFu, true}, 2, 1},
    };
    for (const RetryCase& c : cases) {
        SCOPED_TRACE(c.name);
        int moves = 0;
        int sleeps = 0;
        std::vector<char> events;
        const auto move = [&]() -> std::uint32_t {
            events.push_back('m');
            // The index is held at the last code once the list runs out: with {13, 16} and five
            // calls it goes 0, 1, 1, 1, 1. The list must hold at least one code, since size() - 1
            // would wrap for an empty one.
            const std::size_t i = static_cast<std::size_t>(moves++);
            return c.codes[i < c.codes.size() ? i : c.codes.size() - 1];
        };
        std::function<void()> sleep;
        if (c.sleep_set)
            sleep = [&] {
                events.push_back('s');
                ++sleeps;
            };
        const korv3::MoveOutcome got = korv3::retry_move(c.existed, c.allowed, move, sleep);
        EXPECT_EQ(got.existed, c.want.existed);
        EXPECT_EQ(got.moved, c.want.moved);
        EXPECT_EQ(got.tries, c.want.tries);
        EXPECT_EQ(got.error, c.want.error);
        EXPECT_EQ(got.failed, c.want.failed);
        // Both may be false, as with no earlier log, but never both true.
        EXPECT_FALSE(got.moved && got.failed);
        EXPECT_EQ(moves, c.want_moves);
        EXPECT_EQ(sleeps, c.want_sleeps);
        // Sleeps only come between two tries.
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i] == 's') {
                // The ASSERT checks stop the test before events is read outside its ends, which a
                // sleep ahead of the first try or behind the last one would cause.
                ASSERT_GT(i, 0u);
                EXPECT_EQ(events[i - 1], 'm');
                ASSERT_LT(i + 1, events.size());
                EXPECT_EQ(events[i + 1], 'm');
            }
        }
    }
}

// The text is empty unless the move failed. One try is written "1 try" and more are "tries", and
// the largest 32-bit code has to print as 4294967295 and not as -1.
TEST(KeepLastLog, Texts) {
    struct Case {
        korv3::MoveOutcome outcome;
        const char* want;
    } const cases[] = {
        {{true, false, 5, 32, true},
         "kv3: the last start's log could not be moved to kv3.old.log (error 32 after 5 tries): it is kept "
         "above, "
         "and this start's lines follow it"},
        {{true, false, 1, 4294967295u, true},
         "kv3: the last start's log could not be moved to kv3.old.log (error 4294967295 after 1 try): it is "
         "kept "
         "above, and this start's lines follow it"},
        {{true, false, 20, 5, true},
         "kv3: the last start's log could not be moved to kv3.old.log (error 5 after 20 tries): it is kept "
         "above, "
         "and this start's lines follow it"},
        {{true, true, 1, 0, false}, ""},
        {{false, false, 0, 0, false}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(korv3::keep_last_log(c.outcome, "kv3.old.log"), c.want);
}

// ---------------------------------------------------------------------------
// File route

TEST(LogToFile, FirstStartThenSecondStartRotates) {
    TempDir dir;
    const fs::path console = dir / "console.txt";
    // Both starts use the same console file, so the check at the end covers the two of them.
    ASSERT_EQ(in_child(console, [&] { return file_route_start(dir.path(), kStarted); }), 0);
    EXPECT_FALSE(fs::exists(dir / "kv3.old.log"));
    const std::string one = read_file(dir / "kv3.log");
    // Both streams in the one file, in the order written; no kept-log line.
    EXPECT_EQ(one, std::string(kStarted) + "kv3: to stdout\nkv3: to stderr\nkv3: raw descriptor 2\n");

    ASSERT_EQ(in_child(console, [&] { return file_route_start(dir.path(), kStartedArgs); }), 0);
    // The earlier log is moved whole, so its content must equal what was read before the second
    // start.
    EXPECT_EQ(read_file(dir / "kv3.old.log"), one);
    EXPECT_EQ(first_line(read_file(dir / "kv3.log")), kStartedArgs);
    // Nothing reached the console.
    EXPECT_EQ(read_file(console), "");
}

// Just one earlier log is kept: the move replaces kv3.old.log, and its former text is gone.
TEST(LogToFile, EarlierOldLogIsReplaced) {
    TempDir dir;
    write_file(dir / "kv3.log", "earlier log\n");
    write_file(dir / "kv3.old.log", "older log\n");
    ASSERT_EQ(in_child(dir / "console.txt", [&] { return file_route_start(dir.path(), kStarted); }), 0);
    EXPECT_EQ(read_file(dir / "kv3.old.log"), "earlier log\n");
    EXPECT_EQ(first_line(read_file(dir / "kv3.log")), kStarted);
}

TEST(LogToFile, LogThatCannotBeMovedIsAppendedTo) {
    TempDir dir;
    write_file(dir / "kv3.log", "earlier log\n");
    // A folder in the old log's place makes every move fail, as a log held
    // open by another program does elsewhere.
    write_file(dir / "kv3.old.log" / "keep", "x");
    ASSERT_EQ(in_child(dir / "console.txt", [&] { return file_route_start(dir.path(), kStarted); }), 0);
    // EISDIR is what a rename gives when a file is to take the place of a folder. The log is
    // continued, not emptied: the old text, a blank line, the kept-log line with the error and all
    // 5 tries, then this start's own lines.
    EXPECT_EQ(read_file(dir / "kv3.log"),
              "earlier log\n\nkv3: the last start's log could not be moved to kv3.old.log (error " +
                  std::to_string(EISDIR) +
                  " after 5 tries): it is kept above, and this start's lines follow it\n" + kStarted +
                  "kv3: to stdout\nkv3: to stderr\nkv3: raw descriptor 2\n");
    // The failed tries must not have touched what is in the folder.
    EXPECT_EQ(read_file(dir / "kv3.old.log" / "keep"), "x");
}

TEST(LogToFile, DoesNothingWithAConsoleOrNoFolder) {
    TempDir dir;
    const int rc = in_child(dir / "console.txt", [&] {
        if (sdlfe::log_to_file("", "kv3")) return 1;
        // A pseudo-terminal stands in for a console. O_NOCTTY keeps it from becoming the child's
        // controlling terminal, and the master end stays open until the child exits, so the
        // terminal side does not hang up.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return 2;
        const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        if (terminal < 0) return 3;
        ::dup2(terminal, 1);
        // Checked before the call below, so that code 5 can only mean that the log was opened in
        // spite of a console.
        if (!sdlfe::has_console()) return 4;
        if (sdlfe::log_to_file(dir.path().string(), "kv3")) return 5;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    // Neither refusal may leave a log behind, not even an empty one.
    EXPECT_FALSE(fs::exists(dir / "kv3.log"));
}

// Builds the one line a restarted program writes first. A try count of 0 stands for no earlier log
// to move.
std::string restart_line(const std::string& from, const char* status, const std::string& ms, int tries) {
    return "kv3: started again from process " + from + " (" + status + ", " + ms +
           " ms); the last log moved at try " + std::to_string(tries) + "\n";
}

// A restart from a process that has ended; returns the log after the start.
std::string restart_from_ended_process(const TempDir& dir, bool earlier_log) {
    // The child is waited for before its number is used: an ended process that nobody has waited
    // for still holds its number and could be taken for a running one.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    if (earlier_log) write_file(dir / "kv3.log", "earlier\n");
    const std::string from = std::to_string(gone);
    // The variable is set in the child, so the test process and later tests never have it. Code 2
    // means that it was still set after the log opened.
    const int rc = in_child(dir / "console.txt", [&] {
        ::setenv("KV3_RESTARTED_FROM", from.c_str(), 1);
        if (!sdlfe::log_to_file(dir.path().string(), "kv3")) return 1;
        // Programs started later must not inherit it.
        return std::getenv("KV3_RESTARTED_FROM") ? 2 : 0;
    });
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
    // string.
    EXPECT_EQ(rc, 0);
    return from;
}

// No time is spent on a process that has ended: the wait is given as 0 ms and the earlier log
// moves at the first try.
TEST(LogToFile, RestartFromProcessAlreadyGone) {
    TempDir dir;
    const std::string from = restart_from_ended_process(dir, true);
    EXPECT_EQ(read_file(dir / "kv3.log"), restart_line(from, "already gone", "0", 1));
    EXPECT_EQ(read_file(dir / "kv3.old.log"), "earlier\n");
}

// The log holds the restart line alone, and no old log is made up when there was nothing to move.
TEST(LogToFile, RestartWithNoEarlierLogGivesTryZero) {
    TempDir dir;
    const std::string from = restart_from_ended_process(dir, false);
    EXPECT_EQ(read_file(dir / "kv3.log"), restart_line(from, "already gone", "0", 0));
    EXPECT_FALSE(fs::exists(dir / "kv3.old.log"));
}

TEST(LogToFile, RestartValueThatIsNoProcess) {
    // Zero, a negative number, plain letters, digits with a letter behind them, and a number too
    // large for 64 bits. To kill(), 0 and -1 mean groups of processes and not a single one. Each
    // value is repeated in the log as it was given and costs no wait.
    for (const char* value : {"0", "-1", "abc", "12x", "99999999999999999999"}) {
        SCOPED_TRACE(value);
        TempDir dir;
        ASSERT_EQ(in_child(dir / "console.txt",
                           [&] {
                               ::setenv("KV3_RESTARTED_FROM", value, 1);
                               return sdlfe::log_to_file(dir.path().string(), "kv3") ? 0 : 1;
                           }),
                  0);
        EXPECT_EQ(read_file(dir / "kv3.log"), restart_line(value, "already gone", "0", 0));
    }
}

TEST(LogToFile, RestartWaitsForARunningOldProcess) {
    TempDir dir;
    write_file(dir / "kv3.log", "earlier\n");
    // The old process is a child of the test and not of the program that logs, just as after a
    // real restart, so the latter cannot collect it with waitpid.
    const pid_t old_process = ::fork();
    if (old_process == 0) {
        // pause returns after a handled signal, so it is called again; this process ends only by
        // the SIGKILL below.
        for (;;) ::pause();
    }
    ASSERT_GT(old_process, 0);
    const std::string from = std::to_string(old_process);
    const int rc = in_child(dir / "console.txt", [&] {
        ::setenv("KV3_RESTARTED_FROM", from.c_str(), 1);
        // The old process never ends by itself, so that this call returns at all shows that the
        // wait has a limit.
        return sdlfe::log_to_file(dir.path().string(), "kv3") ? 0 : 1;
    });
    ::kill(old_process, SIGKILL);
    ::waitpid(old_process, nullptr, 0);
    // Checked only after the old process was killed and waited for, so a failure here does not
    // leave it running.
    ASSERT_EQ(rc, 0);
    const std::string log = read_file(dir / "kv3.log");
    const std::string head = "kv3: started again from process " + from + " (waited for its end, ";
    // The measured time differs from run to run, so the line is compared up to it and the number
    // is read on its own; strtoul stops at the blank before "ms".
    ASSERT_EQ(log.compare(0, head.size(), head), 0) << log;
    const unsigned long ms = std::strtoul(log.c_str() + head.size(), nullptr, 10);
    // The lower limit shows that the start really waited; the upper one is wide, to allow for a
    // busy machine.
    EXPECT_GE(ms, 2000u);
    EXPECT_LT(ms, 10000u);
    EXPECT_NE(log.find(" ms); the last log moved at try 1\n"), std::string::npos) << log;
    EXPECT_EQ(read_file(dir / "kv3.old.log"), "earlier\n");
}

// ---------------------------------------------------------------------------
// Console route

TEST(CaptureLog, BothStreamsReachConsoleAndLogThenConsoleAgain) {
    TempDir dir;
    write_file(dir / "kv3.log", "earlier log\n");
    write_file(dir / "kv3.old.log", "older log\n");
    const fs::path console = dir / "console.txt";
    const int rc = in_child(console, [&] {
        {
            // The capture lives in this inner block: leaving it ends the capture and gives the
            // streams back, so the lines after it test the console alone.
            sdlfe::LogCapture capture;
            // A new capture has no state and no path until capture_log succeeds.
            if (capture.state || !capture.path.empty()) return 1;
            if (!sdlfe::capture_log(capture, dir.path().string(), "kv3")) return 2;
            if (capture.path != (dir.path() / "kv3.log").string()) return 3;
            std::printf("kv3 (Korvash 3 rebuild) v1.11.0, log %s\n", capture.path.c_str());
            // Pushes the line out while the capture is still running; left in the buffer it could
            // come out later than the text that follows.
            std::fflush(stdout);
            std::fputs("kv3: an error\n", stderr);
            // A child process writes to the same descriptors.
            if (std::system("echo 'kv3: from a child'") != 0) return 4;
        }
        std::fputs("kv3: after the capture\n", stdout);
        // Flushed so that this line is ahead of the error line, since the last check compares the
        // two in this order.
        std::fflush(stdout);
        std::fputs("kv3: error after the capture\n", stderr);
        return 0;
    });
    ASSERT_EQ(rc, 0);
    // The console route rotates the logs as the file route does: the earlier log takes the old
    // one's place.
    EXPECT_EQ(read_file(dir / "kv3.old.log"), "earlier log\n");
    const std::string log = read_file(dir / "kv3.log");
    const std::string first =
        "kv3 (Korvash 3 rebuild) v1.11.0, log " + (dir.path() / "kv3.log").string() + "\n";
    // The two streams' threads take the lock in either order.
    EXPECT_NE(log.find(first), std::string::npos);
    for (const char* line : {"kv3: an error\n", "kv3: from a child\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    // As the order is open, the size shows that nothing else was written: 14 and 18 bytes are the
    // lengths of the error line and the child's line.
    EXPECT_EQ(log.size(), first.size() + 14 + 18);
    const std::string shown = read_file(console);
    for (const char* line : {"kv3: an error\n", "kv3: from a child\n", "kv3: after the capture\n",
                             "kv3: error after the capture\n"}) {
        EXPECT_NE(shown.find(line), std::string::npos) << line;
    }
    EXPECT_NE(shown.find(first), std::string::npos);
    // The lines after the stop went to the console only, and after the rest.
    EXPECT_EQ(log.find("after the capture"), std::string::npos);
    // 23 and 29 are the lengths of the two lines written after the capture; together they are the
    // last 52 bytes checked below.
    EXPECT_EQ(shown.size(), first.size() + 14 + 18 + 23 + 29);
    EXPECT_EQ(shown.substr(shown.size() - 52), "kv3: after the capture\nkv3: error after the capture\n");
}

// The folder "missing" is never made, so the log cannot be opened. The call must then leave no
// state behind, and stdout must still lead to the console.
TEST(CaptureLog, LogThatCannotBeOpenedLeavesStreamsAlone) {
    TempDir dir;
    const fs::path console = dir / "console.txt";
    const int rc = in_child(console, [&] {
        sdlfe::LogCapture capture;
        if (sdlfe::capture_log(capture, (dir.path() / "missing").string(), "kv3")) return 1;
        if (capture.state) return 2;
        std::fputs("still the console\n", stdout);
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(read_file(console), "still the console\n");
}

TEST(CaptureLog, ClosedStandardOutputIsStillCaptured) {
    // A failed reopen in the file route leaves descriptor 1 closed; the pipe
    // made for it then must not take its number.
    TempDir dir;
    const fs::path console = dir / "console.txt";
    const int rc = in_child(console, [&] {
        ::close(1);
        {
            sdlfe::LogCapture capture;
            if (!sdlfe::capture_log(capture, dir.path().string(), "kv3")) return 1;
            // saved is -1 because there was no open descriptor 1 to keep a copy of.
            if (capture.state->streams[0].target != 1 || capture.state->streams[0].saved != -1) return 2;
            // pipe() hands out the lowest free numbers, so with 1 closed its read end would get 1
            // and be overwritten when the stream is redirected. It has to lie above the three
            // standard descriptors.
            if (capture.state->streams[0].read_end <= 2) return 3;
            const char out[] = "to the closed stdout\n";
            if (::write(1, out, sizeof out - 1) != sizeof out - 1) return 4;
            std::fputs("to stderr\n", stderr);
        }
        // Descriptor 1 is closed again.
        return ::fcntl(1, F_GETFD) == -1 ? 0 : 5;
    });
    EXPECT_EQ(rc, 0);
    const std::string log = read_file(dir / "kv3.log");
    EXPECT_NE(log.find("to the closed stdout\n"), std::string::npos);
    EXPECT_NE(log.find("to stderr\n"), std::string::npos);
    // The text for stdout is in the log only, as there was no console behind descriptor 1 to copy
    // it to.
    EXPECT_EQ(read_file(console), "to stderr\n");
}

TEST(CaptureLog, LongWriteCopiedInChunksOfAtMost4096) {
    TempDir dir;
    // The state is filled in by hand and the pump called in this thread, so its chunks can be seen
    // without capture_log and its threads.
    sdlfe::LogCapture::State state;
    state.log = std::fopen((dir / "kv3.log").c_str(), "wb");
    ASSERT_NE(state.log, nullptr);
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    // Each write to the console arrives as one packet, so the chunks show.
    int console[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, console), 0);
    std::string text;
    // The alphabet repeats every 26 bytes and 4096 is no multiple of 26, so a chunk lost, doubled
    // or out of place changes the text.
    for (int i = 0; text.size() < 10000; ++i) text += static_cast<char>('a' + i % 26);
    // All 10000 bytes must fit into the pipe, as nobody reads yet. The write end is closed right
    // after, or the pump would wait for more and never return.
    ASSERT_EQ(::write(pipe_ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(pipe_ends[1]);
    sdlfe::TeeStream& slot = state.streams[0];
    slot.read_end = pipe_ends[0];
    // The pump copies to saved, the place where the console normally is; here it is one end of the
    // socket pair.
    slot.saved = console[0];
    sdlfe::log_tee_pump(state, slot);  // returns at the pipe's end
    ::close(pipe_ends[0]);
    ::close(console[0]);
    // Closing writes out what is still in the stdio buffer, so it comes before the log is read.
    std::fclose(state.log);

    std::string echoed;
    std::vector<std::size_t> chunks;
    // Twice the expected chunk: a packet cut to fit a smaller buffer would lose its end and could
    // hide a chunk above 4096.
    char packet[8192];
    for (;;) {
        // MSG_DONTWAIT keeps the loop from blocking once the packets are used up; 0 and an error
        // both end it.
        const ssize_t n = ::recv(console[1], packet, sizeof packet, MSG_DONTWAIT);
        if (n <= 0) break;
        chunks.push_back(static_cast<std::size_t>(n));
        echoed.append(packet, static_cast<std::size_t>(n));
    }
    ::close(console[1]);
    EXPECT_EQ(chunks, (std::vector<std::size_t>{4096, 4096, 10000 - 8192}));
    EXPECT_EQ(echoed, text);
    EXPECT_EQ(read_file(dir / "kv3.log"), text);
}

TEST(CaptureLog, LinesFromBothStreamsStayWhole) {
    // Lines of 64 bytes written in one call each: a pipe holds whole lines and
    // a 4096-byte chunk is a whole number of them, so every line must reach the
    // log unbroken however the two streams interleave.
    constexpr int kLines = 3000;
    TempDir dir;
    const auto make_line = [](char stream, int i) {
        std::string line(1, stream);
        line += std::to_string(i);
        // Fills the line with the stream's letter up to 63 characters, so with the newline it has
        // 64: stream 'o' and number 12 give "o12ooo...". Stream and number can thus be told from
        // each line.
        line.resize(63, stream);
        return line + "\n";
    };
    const int rc = in_child(dir / "console.txt", [&] {
        sdlfe::LogCapture capture;
        if (!sdlfe::capture_log(capture, dir.path().string(), "kv3")) return 1;
        bool ok = true;
        const auto writer = [&](int fd, char stream) {
            for (int i = 0; i < kLines; ++i) {
                const std::string line = make_line(stream, i);
                // Written to the descriptor directly, since stdio could join or split the lines. A
                // pipe takes a write this short in one piece, so a smaller result counts as a
                // failure.
                if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ok = false;
            }
        };
        std::thread out(writer, 1, 'o');
        std::thread err(writer, 2, 'e');
        // Both writers must be done before ok is read and before the capture ends with this block.
        out.join();
        err.join();
        return ok ? 0 : 2;
    });
    ASSERT_EQ(rc, 0);
    const std::string log = read_file(dir / "kv3.log");
    // 2 x 3000 x 64 = 384000 bytes. The loop below steps by 64 and relies on this size.
    ASSERT_EQ(log.size(), 2u * kLines * 64);
    int next_out = 0;
    int next_err = 0;
    for (std::size_t at = 0; at < log.size(); at += 64) {
        const std::string line = log.substr(at, 64);
        // The streams may alternate in any way, but within each the numbers must rise by one. A
        // line broken or lost would fail the comparison at its place.
        if (line[0] == 'o') {
            ASSERT_EQ(line, make_line('o', next_out++)) << "at " << at;
        } else {
            ASSERT_EQ(line, make_line('e', next_err++)) << "at " << at;
        }
    }
    EXPECT_EQ(next_out, kLines);
    EXPECT_EQ(next_err, kLines);
    EXPECT_EQ(read_file(dir / "console.txt").size(), log.size());
}

// ---------------------------------------------------------------------------
// Text said before the log opened

TEST(HeldText, EitherRouteBeginsTheLogWithItAndTheConsoleShowsItOnce) {
    const char* const kHeld = "kv3: said before the log\n";
    const char* const kHeldError = "kv3: an error before the log\n";
    struct Case {
        const char* name;
        bool capture;
    };
    // Both routes must give the same log, so one body serves for both; the capture object simply
    // stays unused in the file route.
    for (const Case& c : {Case{"file route", false}, Case{"console route", true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path console = dir / "console.txt";
        const int rc = in_child(console, [&] {
            // Shows the text on the console at once and also keeps it for the log that is opened
            // later.
            sdlfe::print_before_log(stdout, kHeld);
            sdlfe::print_before_log(stderr, kHeldError);
            sdlfe::LogCapture capture;
            if (c.capture) {
                if (!sdlfe::capture_log(capture, dir.path().string(), "kv3")) return 1;
            } else if (!sdlfe::log_to_file(dir.path().string(), "kv3")) {
                return 1;
            }
            std::fputs(kStarted, stdout);
            std::fflush(stdout);
            return 0;
        });
        ASSERT_EQ(rc, 0);
        // The held text comes first, in the order it was said, with the texts for stdout and
        // stderr in one sequence.
        EXPECT_EQ(read_file(dir / "kv3.log"), std::string(kHeld) + kHeldError + kStarted);
        // Said on the console when it was said, and not again when the log opened.
        const std::string shown = read_file(console);
        // rfind with position 0 asks whether the text begins so. The whole is not compared,
        // because the console route also shows the starting line there.
        EXPECT_EQ(shown.rfind(std::string(kHeld) + kHeldError, 0), 0u) << shown;
        // The first copy is at 0, so a search from 1 finds only a repeated one.
        EXPECT_EQ(shown.find(kHeld, 1), std::string::npos) << shown;
    }
}

TEST(HeldText, IsForgottenOnceALogHasIt) {
    TempDir dir;
    fs::create_directories(dir / "first");
    fs::create_directories(dir / "second");
    const int rc = in_child(dir / "console.txt", [&] {
        sdlfe::print_before_log(stdout, "kv3: once\n");
        if (!sdlfe::log_to_file((dir / "first").string(), "kv3")) return 1;
        // The second log opens after the first one has taken the held text, and so must start
        // empty.
        if (!sdlfe::log_to_file((dir / "second").string(), "kv3")) return 2;
        return 0;
    });
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(read_file(dir / "first" / "kv3.log"), "kv3: once\n");
    EXPECT_EQ(read_file(dir / "second" / "kv3.log"), "");
}

// ---------------------------------------------------------------------------
// Ready and status files

TEST(ReadyFile, NothingWithoutAReadyPath) {
    TempDir dir;
    const fs::path console = dir / "console.txt";
    const int rc = in_child(console, [&] {
        // Run inside the folder, so that a file made under a relative name, such as a bare
        // ".status", would turn up in the listing below.
        if (::chdir(dir.path().c_str()) != 0) return 1;
        sdlfe::set_ready_file("");
        sdlfe::write_status_file("converting the movies");
        sdlfe::note_first_frame();
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(read_file(console), "");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"console.txt"});
}

TEST(ReadyFile, StatusReplacedWholeAndRemovedWhenEmpty) {
    TempDir dir;
    const fs::path ready = dir / "ready";
    // This runs in the test process, so the ready path is set back to empty at the end; otherwise
    // later tests would start with it.
    sdlfe::set_ready_file(ready.string());
    sdlfe::write_status_file("converting the movies: 1 of 12");
    EXPECT_EQ(read_file(dir / "ready.status"), "converting the movies: 1 of 12");
    sdlfe::write_status_file("done");
    EXPECT_EQ(read_file(dir / "ready.status"), "done");
    // The text goes to ready.status.new first and then takes the old file's place, so a reader
    // never finds half a status. The helper file must not remain.
    EXPECT_FALSE(fs::exists(dir / "ready.status.new"));
    sdlfe::write_status_file("");
    EXPECT_FALSE(fs::exists(dir / "ready.status"));
    // Writing a status must not make the ready file, which belongs to the first frame.
    EXPECT_FALSE(fs::exists(ready));
    sdlfe::set_ready_file("");
}

TEST(ReadyFile, StatusKeptWhenNewFileCannotBeWritten) {
    TempDir dir;
    sdlfe::set_ready_file((dir / "ready").string());
    sdlfe::write_status_file("first");
    // A folder under the helper name makes the new text impossible to write. The status already
    // there then stays as it was, neither emptied nor removed.
    fs::create_directory(dir / "ready.status.new");
    sdlfe::write_status_file("second");
    EXPECT_EQ(read_file(dir / "ready.status"), "first");
    sdlfe::set_ready_file("");
}

// A ready or status name that holds a fifo stays a fifo: nothing is opened on
// it (the first frame would wait for a reader for good) or put in its place.
TEST(ReadyFile, AFifoGivenAsTheReadyOrStatusFileStaysAFifo) {
    TempDir dir;
    const fs::path console = dir / "console.txt";
    const fs::path ready = dir / "ready";
    kv3test::make_fifo(ready);
    kv3test::make_fifo(dir / "ready.status");
    const int rc = in_child(console, [&] {
        // The clock is replaced in the child only, which gives the message below a fixed 5 ms.
        sdlfe::start_ticks_ms = [] { return std::uint64_t{5}; };
        sdlfe::set_ready_file(ready.string());
        sdlfe::write_status_file("converting the movies: 1 of 12");
        // symlink_status looks at the entry itself without opening it, so this check cannot block
        // on the fifo.
        if (!fs::is_fifo(fs::symlink_status(dir / "ready.status"))) return 2;
        sdlfe::note_first_frame();
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(ready)));
    EXPECT_FALSE(fs::exists(dir / "ready.new"));
    EXPECT_FALSE(fs::exists(dir / "ready.status.new"));
    EXPECT_EQ(read_file(console),
              "kv3: first frame shown 5 ms after the start; the ready file " + ready.string() +
                  " could not be made (something that is no regular file is there): the launcher was not told\n");
}

TEST(ReadyFile, OnlyTheFirstFrameIsNoted) {
    TempDir dir;
    const fs::path console = dir / "console.txt";
    const fs::path ready = dir / "ready";
    const int rc = in_child(console, [&] {
        sdlfe::start_ticks_ms = [] { return std::uint64_t{1234}; };
        // Old contents from an earlier run: the first frame must leave an empty ready file in
        // their place.
        write_file(ready, "stale contents");
        sdlfe::set_ready_file(ready.string());
        sdlfe::write_status_file("loading");
        sdlfe::note_first_frame();
        // The first frame also removes the status file, since there is nothing left to wait for.
        if (fs::exists(dir / "ready.status")) return 1;
        if (fs::file_size(ready) != 0) return 2;
        // Later frames change nothing.
        sdlfe::write_status_file("later status");
        write_file(ready, "x");
        sdlfe::note_first_frame();
        // The second call must neither remove the later status nor empty the ready file, whose
        // single byte shows that it was left alone.
        if (!fs::exists(dir / "ready.status") || fs::file_size(ready) != 1) return 3;
        // A new ready path starts over.
        sdlfe::set_ready_file((dir / "ready2").string());
        sdlfe::start_ticks_ms = [] { return std::uint64_t{7}; };
        sdlfe::note_first_frame();
        return fs::exists(dir / "ready2") ? 0 : 4;
    });
    EXPECT_EQ(rc, 0);
    // Just two lines for three calls: the one in the middle printed nothing.
    EXPECT_EQ(read_file(console),
              "kv3: first frame shown 1234 ms after the start (the launcher told)\n"
              "kv3: first frame shown 7 ms after the start (the launcher told)\n");
}

// A ready file that cannot be made is told as such, with the reason, and
// nothing is written elsewhere (a planted link to the side is not followed).
TEST(ReadyFile, FirstFrameLineSaysWhenTheReadyFileCouldNotBeMade) {
    TempDir dir;
    write_file(dir / "plain", "x");
    fs::create_directory(dir / "folder");
    kv3test::make_fifo(dir / "fifo");
    write_file(dir / "elsewhere", "kept");
    fs::create_symlink(dir / "elsewhere", dir / "ready.txt.new");
    // With an empty reason the comparison ends at the opening bracket, as the system's own wording
    // is not fixed. /dev/full exists and is no regular file, so it is refused for that and not for
    // a failed write.
    const struct {
        const char* name;
        std::string path;
        std::string reason;  // empty: any the system gives
    } cases[] = {
        {"parent missing", (dir / "no" / "such" / "ready").string(), ""},
        {"under a regular file", (dir / "plain" / "ready").string(), ""},
        {"/dev/full", "/dev/full", "something that is no regular file is there"},
        {"a folder", (dir / "folder").string(), "a folder is there"},
        {"a fifo", (dir / "fifo").string(), "something that is no regular file is there"},
        {"a planted ready.txt.new link", (dir / "ready.txt").string(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path console = dir / "console.txt";
        // in_child appends to the console file, so without this each case would also find the
        // lines of the cases before it.
        fs::remove(console);
        const int rc = in_child(console, [&] {
            sdlfe::start_ticks_ms = [] { return std::uint64_t{5}; };
            sdlfe::set_ready_file(c.path);
            sdlfe::note_first_frame();
            return 0;
        });
        EXPECT_EQ(rc, 0);
        const std::string said = read_file(console);
        const std::string head = "kv3: first frame shown 5 ms after the start; the ready file " + c.path +
                                 " could not be made (" + c.reason;
        EXPECT_EQ(said.rfind(head, 0), 0u) << said;
        EXPECT_TRUE(said.ends_with("): the launcher was not told\n")) << said;
        EXPECT_EQ(said.find("(the launcher told)"), std::string::npos) << said;
    }
    // The link at ready.txt.new points to this file; its unchanged text shows that nothing was
    // written through the link.
    EXPECT_EQ(read_file(dir / "elsewhere"), "kept");
    EXPECT_FALSE(fs::exists(dir / "ready.txt"));
    EXPECT_EQ(read_file(dir / "plain"), "x");
}

// A line said again is counted, not written again; past the bound one line
// says so and nothing more comes; a partial line waits for its end.
TEST(LogFilter, CountsRepeatsKeepsPartialLinesAndStopsAtItsBound) {
    const std::uint64_t saved = sdlfe::max_log_bytes;
    struct Case {
        const char* name;
        std::uint64_t bound;
        // Each feed is a stream number and a piece of text, which need not be a whole line.
        std::vector<std::pair<int, std::string>> feeds;
        std::string logged;
        const char* line_end = "\n";
    };
    std::vector<std::pair<int, std::string>> flood;
    // Each line has 9 bytes, so five of them make exactly the bound of 45 and the sixth brings the
    // closing line. That line itself is not held to the bound.
    for (int i = 0; i < 20; ++i) flood.push_back({0, "line " + std::to_string(100 + i) + "\n"});
    // In "repeats" five "a" lines from both streams give one line and a count of 4; the last count
    // comes from finish. In "partial lines" stream 0's "par" waits while stream 1's "x" passes. In
    // the 50-byte case 3 + 44 + 3 bytes fill the bound exactly, so the filter's count line is
    // included and "c" no longer fits.
    const Case cases[] = {
        {"repeats", 1000,
         {{0, "a\n"}, {0, "a\n"}, {1, "a\na\n"}, {0, "a\n"}, {0, "b\n"}, {0, "b\n"}},
         "a\nkv3: log: the line above came 4 more times\nb\nkv3: log: the line above came 1 more times\n"},
        {"partial lines", 1000, {{0, "par"}, {1, "x\n"}, {0, "tial\nlast"}}, "x\npartial\nlast"},
        {"blank lines pass", 1000, {{0, "\n\n"}, {0, "a\n\n\n"}}, "\n\na\n\n\n"},
        {"bound", 45, flood,
         "line 100\nline 101\nline 102\nline 103\nline 104\nkv3: log: the log reached its bound of 45 bytes: "
         "nothing more is written to it\n"},
        {"its own lines end as the log's", 50,
         {{0, "a\r\n"}, {0, "a\r\n"}, {0, "b\r\n"}, {0, "c\r\n"}},
         "a\r\nkv3: log: the line above came 1 more times\r\nb\r\nkv3: log: the log reached its bound of 50 bytes: "
         "nothing more is written to it\r\n",
         "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bound is one setting for the whole process, so it is saved above and restored after
        // the loop. The checks inside are EXPECT, which do not leave the test early.
        sdlfe::max_log_bytes = c.bound;
        std::string logged;
        sdlfe::LogFilter filter([&logged](const char* data, std::size_t size) { logged.append(data, size); },
                                c.line_end);
        for (const auto& [stream, text] : c.feeds) filter.feed(stream, text.data(), text.size());
        // Writes what is still held back: a pending repeat count and a last line without its end.
        filter.finish();
        EXPECT_EQ(logged, c.logged);
    }
    sdlfe::max_log_bytes = saved;
}

// The file route puts the filter between both standard streams and kv3.log:
// a line said a thousand times is in the log once, with its count.
TEST(LogToFile, TheFileRouteCountsALineSaidOverAndOver) {
    TempDir dir;
    const int rc = in_child(dir / "console.txt", [&] {
        if (!sdlfe::log_to_file(dir.path().string(), "kv3")) return 1;
        for (int i = 0; i < 1000; ++i) std::printf("kv3: interp: source x.gs refused\n");
        std::fprintf(stderr, "kv3: an error line\n");
        // Ends through std::exit, which runs the exit handlers, while a plain return would lead to
        // the _exit in in_child, which skips them.
        std::exit(0);
    });
    EXPECT_EQ(rc, 0);
    // The count is written when a different line arrives, even on the other stream: the first of
    // the 1000 lines is kept and 999 are counted.
    EXPECT_EQ(read_file(dir / "kv3.log"),
              "kv3: interp: source x.gs refused\nkv3: log: the line above came 999 more times\nkv3: an error line\n");
}

TEST(WorkingSet, GrowsWithTouchedMemory) {
    const std::uint64_t before = sdlfe::working_set_kib();
    ASSERT_GT(before, 0u);
    // Filling 64 MiB with ones writes to every page, so the memory is really in use and not merely
    // reserved.
    std::vector<char> block(64u << 20, 1);
    const std::uint64_t after = sdlfe::working_set_kib();
    // The sizes are in KiB, so this asks for 32 MiB more, half of the block, which leaves room for
    // memory given back in the meantime.
    EXPECT_GE(after, before + 32u * 1024u);
    // Reading the block after the measurement keeps it in use until then, so that the allocation
    // is not optimised away.
    EXPECT_EQ(block[block.size() / 2], 1);
}

}  // namespace
