#include "platform/os/crash.h"

#include <signal.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

using platform::os::FatalHandlerSetup;

std::string fault_line(std::size_t size, const char* name, unsigned long code, std::uintptr_t address) {
    std::string out(size, '?');
    const std::size_t n = platform::os::format_fault_line(out.data(), size, name, code, address);
    EXPECT_LT(n, size);
    EXPECT_EQ(out[n], '\0');
    return out.substr(0, n);
}

TEST(FaultLine, IsTheCrashLineInItsOwnHex) {
    struct Case {
        std::size_t size;
        const char* name;
        unsigned long code;
        std::uintptr_t address;
        const char* line;
    };
    const Case cases[] = {
        {160, "kv3", 11, 0x55d2a0c3f1b0u, "kv3: crashed: exception 0x0000000b at 0x55d2a0c3f1b0\n"},
        {160, "kv3", 0xc0000005ul, 0, "kv3: crashed: exception 0xc0000005 at 0x0\n"},
        {160, "", 7, 0xabcu, ": crashed: exception 0x00000007 at 0xabc\n"},
        {160, nullptr, 4, 1, ": crashed: exception 0x00000004 at 0x1\n"},
        // Cut to the room given, always ending in NUL.
        {10, "kv3", 11, 1, "kv3: cras"},
        {1, "kv3", 11, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(fault_line(c.size, c.name, c.code, c.address), c.line);
    }
}

// Deep enough to run out of any stack (the limit is never reached); the
// volatile buffer keeps each frame.
volatile int g_depth_limit = 1 << 30;
int recurse(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth >= g_depth_limit) return frame[0];
    return recurse(depth + 1) + frame[0];
}

void install(bool crash_test, const char* name = "kv3") {
    FatalHandlerSetup setup;
    setup.name = name;
    setup.crash_test = crash_test;
    platform::os::install_fatal_handlers(setup);
}

// Each case in a child process: its standard error and how it ended.
TEST(FatalHandlers, EachPathWritesItsLineAndEndsWithItsCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT((install(true), platform::os::set_off_access_fault()), ::testing::ExitedWithCode(70),
                "^kv3: crashed: exception 0x0000000b at 0x[0-9a-f]+\n$");
    EXPECT_EXIT((install(false), platform::os::set_off_access_fault()), ::testing::KilledBySignal(SIGSEGV),
                "^kv3: crashed: exception 0x0000000b at 0x[0-9a-f]+\n$");
    EXPECT_EXIT((install(true), std::abort()), ::testing::ExitedWithCode(70), "^kv3: crashed: aborted\n$");
    EXPECT_EXIT((install(false, "game"), std::abort()), ::testing::ExitedWithCode(3),
                "^game: crashed: aborted\n$");
    EXPECT_EXIT((install(true), raise(SIGFPE)), ::testing::ExitedWithCode(70),
                "^kv3: crashed: exception 0x00000008 at 0x[0-9a-f]+\n$");
    // A name longer than its room is cut at 63 bytes.
    const std::string long_name(80, 'n');
    EXPECT_EXIT((install(false, long_name.c_str()), std::abort()), ::testing::ExitedWithCode(3),
                "^" + long_name.substr(0, 63) + ": crashed: aborted\n$");
}

void install_with_step_before() {
    FatalHandlerSetup setup;
    setup.crash_test = true;
    setup.before_line = [] { platform::os::write_error_bytes("before\n", 7); };
    platform::os::install_fatal_handlers(setup);
}

// The caller's step runs first: what it lets through stands before the line.
TEST(FatalHandlers, TheCallersStepComesBeforeTheLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT((install_with_step_before(), platform::os::set_off_access_fault()), ::testing::ExitedWithCode(70),
                "^before\nkv3: crashed: exception 0x0000000b at 0x[0-9a-f]+\n$");
    EXPECT_EXIT((install_with_step_before(), std::abort()), ::testing::ExitedWithCode(70),
                "^before\nkv3: crashed: aborted\n$");
}

// The handler of a stack overflow runs on its own stack.
TEST(FatalHandlers, AStackOverflowIsReportedToo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT((install(true), std::exit(recurse(0))), ::testing::ExitedWithCode(70),
                "kv3: crashed: exception 0x0000000b at 0x[0-9a-f]+\n$");
}

}  // namespace
