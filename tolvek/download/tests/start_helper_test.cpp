#include "tolvek/download/start_helper.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <string>
#include <vector>

#include "testing/testing.h"

namespace {

// The C runtime's splitting of a Windows command line: blanks and tabs part
// arguments outside quotes; 2n backslashes before a quote give n and the quote
// opens or closes; 2n+1 give n and a literal quote; other backslashes stay.
std::vector<std::string> split_windows(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) return out;
        std::string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '\\') {
                std::size_t n = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++n;
                    ++i;
                }
                if (i < line.size() && line[i] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (line[i] == '"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        out.push_back(arg);
    }
}

TEST(StartHelper, TheCommandLineSplitsBackUnchanged) {
    const std::vector<std::string> args = {
        "C:\\Program Files\\kv3\\helper.exe", "a b", "", "ends in a slash\\", "no\\blanks\\at\\all\\",
        "two\\\\\"quote", "\"", "tab\there", "line\r\nend", "\\\\server\\share", "v\vt", "x\\\\",
    };
    const std::string line = tolvek::helper_command_line(args);
    EXPECT_EQ(split_windows(line), args) << line;
    kv3test::save_seed("fuzz_download_address", "command-line", line);
}

TEST(StartHelper, QuotingOfSingleArguments) {
    const std::pair<std::string, std::string> cases[] = {
        {"no\\blanks\\", "no\\blanks\\"},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},  // two backslashes and a quote: five and the quote
        {"a b\\", "\"a b\\\\\""},
        {"", "\"\""},
        {"cr\r", "\"cr\r\""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tolvek::helper_command_line({in}), out) << in;
}

TEST(StartHelper, TheCommandInterpreterGetsNoCharactersItActsOn) {
    struct Case {
        std::vector<std::string> args;
        bool safe;
    };
    const Case cases[] = {
        {{"C:\\Windows\\System32\\cmd.exe", "/c", "C:\\kit\\finish.cmd", "C:\\Games\\Korvash 3"}, true},
        {{"CMD.EXE", "/c", "x.cmd", "a&b"}, false},
        {{"cmd", "/c", "x.cmd", "100%"}, false},
        {{"C:\\kit\\finish.BAT", "wow!"}, false},
        {{"finish.cmd", "a|b"}, false},
        {{"finish.cmd", "a>b"}, false},
        {{"finish.cmd", "a<b"}, false},
        {{"finish.cmd", "a^b"}, false},
        {{"finish.cmd", "say \"hi\""}, false},
        {{"finish.cmd", "two\nlines"}, false},
        {{"finish.cmd", "cr\r"}, false},
        {{"helper.exe", "a&b|c%d!\"e"}, true},
        {{"C:\\odd&name\\cmd.exe"}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(tolvek::helper_arguments_safe(c.args), c.safe) << c.args.back();
    EXPECT_FALSE(tolvek::start_helper({"/bin/sh.cmd", "a&b"}, ""));
}

TEST(StartHelper, NothingToStart) {
    EXPECT_FALSE(tolvek::start_helper({}, ""));
    kv3test::TempDir dir;
    EXPECT_FALSE(tolvek::start_helper({(dir / "no-such-program").string()}, ""));
}

#ifndef _WIN32
// The Windows side's forms of the cases below are in
// tests/windows/start_helper_windows_test.cpp.

// The game keeps no child of the helper's start, running or ended: once the
// start has answered, the game has nothing left to wait for, so an ended helper
// is no zombie of the game. Checked in a process of its own, which has no other
// children; its exit code says what it found.
TEST(StartHelper, LeavesTheGameNoChildToReap) {
    kv3test::TempDir dir;
    const std::string ended = (dir / "ended").string();
    const std::string runs = (dir / "runs").string();
    kv3test::make_fifo(runs);
    const pid_t game = fork();
    ASSERT_GE(game, 0);
    if (game == 0) {
        // One helper that ends at once, one that is still running.
        if (!tolvek::start_helper({"/bin/sh", "-c", ": > " + ended}, "")) _exit(10);
        if (!tolvek::start_helper({"/bin/sh", "-c", "read line < " + runs}, "")) _exit(11);
        errno = 0;
        const pid_t child = waitpid(-1, nullptr, WNOHANG);
        _exit(child == -1 && errno == ECHILD ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(game, &status, 0), game);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10, 11: a start failed; 12: the game still has a child";
    if (WEXITSTATUS(status) == 10 || WEXITSTATUS(status) == 11) return;
    // Let the running helper end.
    const int w = ::open(runs.c_str(), O_WRONLY);
    ASSERT_GE(w, 0);
    ASSERT_EQ(::write(w, "end\n", 4), 4);
    ::close(w);
}

// A start that fails in the new process is told as a failure: a program that
// cannot be run, a working folder that is not there.
TEST(StartHelper, AFailedStartIsFalse) {
    kv3test::TempDir dir;
    const std::string text = (dir / "text").string();
    kv3test::write_file(text, "not a program\n");
    ::chmod(text.c_str(), 0755);
    EXPECT_FALSE(tolvek::start_helper({text}, ""));
    EXPECT_FALSE(tolvek::start_helper({"/bin/sh", "-c", "exit 0"}, (dir / "no-such-folder").string()));
    EXPECT_FALSE(tolvek::start_helper({dir.path().string()}, ""));
}

// A parent starts the helper and ends; the helper, in a session of its own with
// null streams and none of the parent's descriptors, answers afterwards.
TEST(StartHelper, AStartedProgramOutlivesItsParent) {
    kv3test::TempDir dir;
    const std::string in = (dir / "in").string();
    const std::string out = (dir / "out").string();
    kv3test::make_fifo(in);
    kv3test::make_fifo(out);
    const std::string script =
        "read line < in; "
        "sid=$(cut -d' ' -f6 /proc/$$/stat); "
        "if [ \"$sid\" = $$ ]; then own=own-session; else own=shared-session; fi; "
        "if [ -e /proc/$$/fd/9 ]; then fd=leaked; else fd=closed; fi; "
        "echo \"$line $own $fd $(readlink /proc/$$/fd/1) $(pwd)\" > out";

    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        // A descriptor the parent leaves inheritable.
        const int fd = ::open("/dev/null", O_RDONLY);
        ::dup2(fd, 9);
        const bool started = tolvek::start_helper({"/bin/sh", "-c", script}, dir.path().string());
        _exit(started ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(parent, &status, 0), parent);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // The parent is gone; the helper still reads and answers.
    const int w = ::open(in.c_str(), O_WRONLY);
    ASSERT_GE(w, 0);
    ASSERT_EQ(::write(w, "alive\n", 6), 6);
    ::close(w);
    const std::string answer = kv3test::read_file(out);
    EXPECT_EQ(answer, "alive own-session closed /dev/null " + dir.path().string() + "\n");
}
#endif

}  // namespace
