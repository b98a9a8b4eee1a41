#pragma once
// Windows test programs only: a test program built beside this one run to its
// end, its standard output and error on one pipe, as the front end's Windows
// tests run their children.

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/piped.h"
#include "platform/os/process.h"
#include "platform/os/utf8_path.h"

namespace kv3test {

struct SiblingRun {
    int code = -1;
    std::string output;  // what the child wrote on the streams it was given
};

// Runs `program` (a file name in this program's folder) with `args`. A child
// that has not ended after a minute hangs: it is ended and the test fails.
inline SiblingRun run_sibling_program(const std::string& program, std::vector<std::string> args) {
    platform::os::PipedOptions options;
    options.arguments = {
        platform::u8text(std::filesystem::path(platform::os::own_program_path()).parent_path() / program)};
    for (std::string& a : args) options.arguments.push_back(std::move(a));
    options.stdin_pipe = false;
    options.stderr_joined = true;
    options.background = true;
    std::string reason;
    auto child = platform::os::start_piped_program(options, &reason);
    SiblingRun run;
    if (!child) {
        ADD_FAILURE() << reason;
        return run;
    }
    const ULONGLONG give_up = GetTickCount64() + 60000;
    for (;;) {
        char buffer[4096];
        platform::os::PipeStatus status = platform::os::PipeStatus::failed;
        const std::size_t n = child->read(buffer, sizeof buffer, status);
        if (status == platform::os::PipeStatus::ready) {
            run.output.append(buffer, n);
        } else if (status != platform::os::PipeStatus::not_ready) {
            break;
        } else if (GetTickCount64() > give_up) {
            ADD_FAILURE() << "the child did not end";
            child->kill(true);
            break;
        } else {
            Sleep(1);
        }
    }
    EXPECT_TRUE(child->wait(true, &run.code));
    return run;
}

}  // namespace kv3test
