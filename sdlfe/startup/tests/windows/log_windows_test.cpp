// The log's file route on Windows (under Wine in CI): what the program writes
// on its standard streams passes the filter on its way into kv3.log through a
// pipe and its reader, the bound holds, the last lines written before the end
// are there, and a program started with the log as its standard error keeps
// no end of the pipe. Each case runs log_child (built beside this program)
// with its streams on a pipe, as a program started with no console is.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/utf8_path.h"
#include "testing/testing.h"
#include "testing/windows_sibling_run.h"

namespace {

namespace fs = std::filesystem;
using kv3test::read_file;
using kv3test::TempDir;

struct ChildRun {
    int code = -1;
    std::string output;  // what the child wrote on the streams it was given
    std::string log;
};

// Runs log_child with `args` and reads its log once it has ended.
ChildRun run_child(const TempDir& dir, std::vector<std::string> args) {
    kv3test::SiblingRun ran = kv3test::run_sibling_program("sdlfe_log_child.exe", std::move(args));
    ChildRun run;
    run.code = ran.code;
    run.output = std::move(ran.output);
    run.log = read_file(dir / "kv3.log");
    return run;
}

// The lines log_child writes a megabyte at a time, as the log holds them.
std::string distinct_lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "kv3: line %053d\r\n", i);
        text += line;
    }
    return text;
}

// The whole log: lines end with "\r\n", as the log is written in text mode,
// the filter's own lines too.
TEST(WindowsLog, TheFileRouteFiltersTheStreamsAndKeepsTheLastLines) {
    struct Case {
        const char* mode;
        int code;
        std::string log;
    };
    const Case cases[] = {
        // A repeat counted, both streams and a raw write in their order, and
        // at main's return the repeat's count and the partial line.
        {"lines", 0,
         "kv3: interp: source x.gs refused\r\nkv3: log: the line above came 999 more times\r\n"
         "kv3: an error line\r\nkv3: raw descriptor 2\r\nkv3: said twice\r\n"
         "kv3: log: the line above came 1 more times\r\nkv3: no line end"},
        // exit() called on another thread than main's.
        {"exit", 7, distinct_lines(16384) + "kv3: the last line\r\n"},
        // The started program writes the log itself, not into the pipe: this
        // program's end waits for nobody.
        {"child", 0,
         "kv3: the started program writes to the log\r\n"
         "kv3: the program started writes its errors to a file\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        const ChildRun run = run_child(dir, {c.mode, platform::u8text(dir.path())});
        EXPECT_EQ(run.code, c.code) << run.output;
        // Told by its end and size: a log of a megabyte would not be read whole.
        const auto tail = [](const std::string& text) {
            return text.substr(text.size() > 300 ? text.size() - 300 : 0);
        };
        EXPECT_TRUE(run.log == c.log) << run.log.size() << " bytes, not " << c.log.size() << "; it ends\n"
                                      << tail(run.log) << "\nnot\n"
                                      << tail(c.log);
    }
}

// Past the bound one line says so and nothing more is written: with a small
// bound set, and with the program's own of 64 MiB.
TEST(WindowsLog, TheBoundHolds) {
    struct Case {
        std::vector<std::string> bound_arg;
        std::uint64_t bound;
    };
    const Case cases[] = {{{"4096"}, 4096}, {{}, std::uint64_t{64} << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bound);
        TempDir dir;
        std::vector<std::string> args = {"bound", platform::u8text(dir.path())};
        args.insert(args.end(), c.bound_arg.begin(), c.bound_arg.end());
        const ChildRun run = run_child(dir, args);
        EXPECT_EQ(run.code, 0) << run.output;
        const std::string note = "kv3: log: the log reached its bound of " + std::to_string(c.bound) +
                                 " bytes: nothing more is written to it\r\n";
        ASSERT_GE(run.log.size(), note.size());
        const std::string_view lines(run.log.data(), run.log.size() - note.size());
        EXPECT_EQ(run.log.substr(lines.size()), note);
        // Whole lines of 65 bytes up to the bound, the next one left out.
        EXPECT_LE(lines.size(), c.bound);
        EXPECT_GT(lines.size() + 65, c.bound);
        EXPECT_EQ(lines.size() % 65, 0u);
        EXPECT_TRUE(lines.ends_with("\r\n"));
        EXPECT_EQ(run.log.find("past the bound"), std::string::npos);
    }
}

// The line written before a crash reaches the log, before the crash's line
// (which the handler writes to the log directly).
TEST(WindowsLog, ACrashKeepsTheLinesBeforeIt) {
    TempDir dir;
    const ChildRun run = run_child(dir, {"crash", platform::u8text(dir.path())});
    EXPECT_EQ(static_cast<DWORD>(run.code), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)) << run.output;
    EXPECT_EQ(run.log.rfind("kv3: the line before the crash\r\nkv3: crashed: exception 0xc0000005 at ", 0),
              0u)
        << run.log;
}

// A crash of a program started as kv3 starts (the log, then the crash
// handlers), by a watching launcher so that no box waits for the player.
struct CrashCase {
    const char* mode;
    DWORD code;
    // The log after the line before the crash: the fault's line up to its
    // address, which follows in hexadecimal, or the whole rest.
    const char* rest;
    bool address;
};

// The log ends with the line before the crash and the crash's own line, once;
// a fault's address lies in the program's image; the process ends with the
// fault's code, or 3 after an abort.
void expect_crash(const CrashCase& c) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(SetEnvironmentVariableW(L"KV3_LAUNCHER_WATCHES", L"1"));
    TempDir dir;
    const ChildRun run = run_child(dir, {c.mode, platform::u8text(dir.path())});
    EXPECT_EQ(static_cast<DWORD>(run.code), c.code) << run.output;
    unsigned long long base = 0, end = 0;
    int taken = 0;
    ASSERT_EQ(std::sscanf(run.log.c_str(), "kv3: module 0x%llx 0x%llx\r\n%n", &base, &end, &taken), 2)
        << run.log;
    ASSERT_GT(taken, 0) << run.log;
    const std::string before = "kv3: the line before the crash\r\n";
    ASSERT_EQ(run.log.compare(taken, before.size(), before), 0) << run.log;
    const std::string rest = run.log.substr(taken + before.size());
    EXPECT_EQ(rest.find("crashed:"), rest.rfind("crashed:")) << rest;
    if (!c.address) {
        EXPECT_EQ(rest, c.rest);
        return;
    }
    ASSERT_EQ(rest.rfind(c.rest, 0), 0u) << rest;
    char* after = nullptr;
    const unsigned long long at = std::strtoull(rest.c_str() + std::strlen(c.rest), &after, 16);
    EXPECT_STREQ(after, "\n") << rest;
    EXPECT_GE(at, base) << rest;
    EXPECT_LT(at, end) << rest;
}

TEST(WindowsCrash, EachCrashWritesItsLineOnceAndEndsWithItsCode) {
    // The handlers write the fault's and the abort signal's line to the log
    // directly, with "\n"; the terminate handler's lines pass the log's filter.
    const CrashCase cases[] = {
        {"fault", EXCEPTION_ACCESS_VIOLATION, "kv3: crashed: exception 0xc0000005 at 0x", true},
        {"fault-thread", EXCEPTION_ACCESS_VIOLATION, "kv3: crashed: exception 0xc0000005 at 0x", true},
        {"divide", EXCEPTION_INT_DIVIDE_BY_ZERO, "kv3: crashed: exception 0xc0000094 at 0x", true},
        {"abort", 3, "kv3: crashed: aborted\n", false},
        {"throw", 3, "kv3: uncaught exception: the pilot file is gone\r\nkv3: crashed: aborted\r\n", false},
    };
    for (const CrashCase& c : cases) expect_crash(c);
}

// The filter of a stack overflow runs in the room the handlers keep on the
// stack of the thread that installed them.
TEST(WindowsCrash, AStackOverflowIsReportedToo) {
    expect_crash({"overflow", EXCEPTION_STACK_OVERFLOW, "kv3: crashed: exception 0xc00000fd at 0x", true});
}

// A failed run's last line, read back from the log, reaches the caller: the
// pipe's reader, a megabyte behind, has put it there first.
TEST(WindowsLog, AFailureIsToldFromTheLogsLastLine) {
    TempDir dir;
    const ChildRun run = run_child(dir, {"fail", platform::u8text(dir.path())});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.log == distinct_lines(16384) + "kv3: the reason it failed\r\n") << run.log.size();
    EXPECT_EQ(run.output, "kv3: the reason it failed\r\n");
}

}  // namespace
