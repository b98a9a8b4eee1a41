// The crash paths, each in a child process (a death test): the line each
// writes, how the process ends, and what the box would say. No box is shown
// here: the children run without boxes or in crash-test mode, and the boxes
// of the two reporting entries have no display to open on.

#include "sdlfe/startup/crash_report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "testing/testing.h"

namespace {

using kv3test::ScopedEnv;

// The children must not find a display: a box there would wait for a player.
class CrashReport : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    ScopedEnv no_x{"DISPLAY", nullptr};
    ScopedEnv no_wayland{"WAYLAND_DISPLAY", nullptr};
    ScopedEnv no_watcher{"KV3_LAUNCHER_WATCHES", nullptr};
    ScopedEnv no_test{"KV3_CRASH_TEST", nullptr};
};

[[noreturn]] void throw_then_terminate(int kind) {
    try {
        if (kind == 0) throw std::runtime_error("the reader's table is gone");
        if (kind == 1) throw 42;
    } catch (...) {
        std::terminate();
    }
    std::terminate();  // no exception in flight
}

TEST_F(CrashReport, AnUncaughtExceptionWritesItsLineThenTheAbortLine) {
    struct Case {
        int kind;
        const char* what;
    };
    const Case cases[] = {{0, "the reader's table is gone"}, {1, ""}, {2, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EXIT(
            (sdlfe::install_crash_handlers("kv3", "/tmp/x/kv3.log", false), throw_then_terminate(c.kind)),
            ::testing::ExitedWithCode(3),
            "^kv3: uncaught exception: " + std::string(c.what) + "\nkv3: crashed: aborted\n$");
    }
}

#ifdef KV3_TEST_DOORS
TEST_F(CrashReport, TheCrashTestEndsEveryPathWithSeventy) {
    struct Case {
        const char* value;
        const char* line;
    };
    const Case cases[] = {
        {"abort", "^kv3: crashed: aborted\n$"},
        {"access", "^kv3: crashed: exception 0x0000000b at 0x[0-9a-f]+\n$"},
        {"", "^kv3: crashed: exception 0x0000000b at 0x[0-9a-f]+\n$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const ScopedEnv test("KV3_CRASH_TEST", c.value);
        EXPECT_EXIT(sdlfe::install_crash_handlers("kv3", "/tmp/x/kv3.log", true),
                    ::testing::ExitedWithCode(70), c.line);
    }
}
#endif

// What the installation keeps, told from inside a child by its exit code.
int state_code(const char* log_path, bool box) {
    sdlfe::install_crash_handlers("game-name-that-is-long", log_path, box);
    const sdlfe::CrashReport& r = sdlfe::crash_report();
    int code = 0;
    if (r.show_box) code |= 1;
    if (std::string(r.name) == "game-name-that-is-long") code |= 2;
    if (sdlfe::crash_box_text("aborted") ==
        "Korvash 3 crashed (aborted).\n\nThe log is /w/kv3.log\nPlease include it if you report this.")
        code |= 4;
    if (std::string(r.tail).size() == 1023) code |= 8;
    return code;
}

TEST_F(CrashReport, TheBoxIsLeftToAWatchingLauncher) {
    EXPECT_EXIT(std::exit(state_code("/w/kv3.log", true)), ::testing::ExitedWithCode(1 | 2 | 4), "");
    EXPECT_EXIT(std::exit(state_code("/w/kv3.log", false)), ::testing::ExitedWithCode(2 | 4), "");
    {
        const ScopedEnv watches("KV3_LAUNCHER_WATCHES", "1");
        EXPECT_EXIT(std::exit(state_code("/w/kv3.log", true)), ::testing::ExitedWithCode(2 | 4), "");
    }
    // A log path longer than the tail's room is cut at 1023 characters.
    const std::string long_path(2000, 'p');
    EXPECT_EXIT(std::exit(state_code(long_path.c_str(), false)), ::testing::ExitedWithCode(2 | 8), "");
}

TEST_F(CrashReport, TheBoxTextIsCutAtItsBuffer) {
    const std::string reason(1500, 'r');
    EXPECT_EQ(sdlfe::crash_box_text(reason.c_str()).size(), 1199u);
}

TEST_F(CrashReport, OnlyExactlyTwoArgumentsAreTheCrashBoxMode) {
    struct Case {
        std::vector<const char*> argv;
        bool handled;
    };
    const Case cases[] = {
        {{"kv3", "--crash-box", "kv3 crashed"}, true},
        {{"kv3", "--crash-box"}, false},
        {{"kv3", "--crash-box", "a", "b"}, false},
        {{"kv3", "--other", "a"}, false},
        {{"kv3"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sdlfe::crash_box_mode(static_cast<int>(c.argv.size()), c.argv.data()), c.handled)
            << c.argv.size();
    }
}

TEST_F(CrashReport, AStartErrorWithoutABoxSaysSo) {
    testing::internal::CaptureStderr();
    sdlfe::show_start_error("Korvash 3 cannot start: no video", true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kv3: Korvash 3 cannot start: no video\n");

    const ScopedEnv no_video("SDL_VIDEO_DRIVER", "no-such-driver");
    testing::internal::CaptureStderr();
    sdlfe::show_start_error("Korvash 3 cannot start: no video", false);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("kv3: Korvash 3 cannot start: no video\nkv3: no message box either: ", 0), 0u) << err;
}

}  // namespace
