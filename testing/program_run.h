#pragma once
// One run of a built program from a test, through the shell: its folder, its
// environment, its arguments, its standard input empty and its standard
// output and error caught in files. The program tests and the new-user tests
// share it, so that the two start their programs alike.

#include <filesystem>
#include <string>
#include <vector>

namespace kv3test {

// A word quoted for the POSIX shell.
std::string shell_quote(const std::string& word);

// True when the test process has a display to give the program (X or Wayland).
bool display_present();

// True when the test run asks for every window test (KV3_REQUIRE_DISPLAY set
// and not "0"): a test that needs a display then fails without one.
bool display_required();

}  // namespace kv3test

// A test that needs a display skips without one, or fails where the run
// requires a display.
#define KV3_NEED_DISPLAY()                                                                             \
    do {                                                                                               \
        if (!::kv3test::display_present()) {                                                           \
            if (::kv3test::display_required()) FAIL() << "no display, and KV3_REQUIRE_DISPLAY is set"; \
            GTEST_SKIP() << "no display; run under xvfb-run";                                          \
        }                                                                                              \
    } while (false)

namespace kv3test {

struct ProgramOutcome {
    int code = -1;
    std::string out;
    std::string err;
};

struct ProgramRun {
    std::string program;
    // The run's working folder; its output lands in out<tag>.txt and err<tag>.txt there.
    std::filesystem::path folder;
    std::string tag;
    // True: the program gets only PATH=/usr/bin:/bin, the names in `keep`
    // copied from this process, and `env`, as from a user's fresh shell.
    bool clean = false;
    std::vector<std::string> keep;
    // Names removed from the inherited environment (when not clean).
    std::vector<std::string> unset;
    // NAME=VALUE words, in order, after the above.
    std::vector<std::string> env;
    std::vector<std::string> args;
    // Seconds after which a run that has not ended is stopped; empty: never.
    std::string time_limit;
};

ProgramOutcome run_program(const ProgramRun& run);

}  // namespace kv3test
