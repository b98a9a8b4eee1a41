// The launcher's children on Windows (under Wine in CI): they start in the
// background, where SDL itself tells no exit code, so the code a failed curl
// ends with must come from the query handle kept beside the process; and the
// answer file is made exclusively under a name outside the code page.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/process.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/update/child_exit.h"
#include "sdlfe/update/curl.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

// The platform layer's test child, built in its own folder of the build.
std::string child_program() {
    const fs::path own = platform::u8path(platform::os::own_program_path());
    return platform::u8text((own.parent_path() / platform::u8path(KV3_WINDOWS_CHILD)).lexically_normal());
}

TEST(WindowsChildExit, TheCodeAChildEndsWithIsTheOneTold) {
    // 259 is also what Windows answers for "still running"; 0 is what SDL
    // gives for every child started in the background.
    const unsigned codes[] = {0, 1, 3, 22, 255, 256, 259};
    for (const unsigned code : codes) {
        std::string output;
        EXPECT_EQ(sdlfe::run_for_output({child_program(), "exit", std::to_string(code)}, 60, output),
                  static_cast<int>(code));
    }
}

TEST(WindowsChildExit, WhatTheChildPrintsComesWithItsCode) {
    std::string output;
    EXPECT_EQ(sdlfe::run_for_output({child_program(), "echo", "7"}, 60, output), 7);
    EXPECT_EQ(output, "to stderr\n");
}

TEST(WindowsChildExit, AChildPastItsTimeIsStoppedAndHasNoCode) {
    std::string output;
    EXPECT_EQ(sdlfe::run_for_output({child_program(), "wait"}, 1, output), -1);
}

TEST(WindowsChildExit, AMissingProgramHasNoCode) {
    kv3test::TempDir tmp;
    std::string output;
    EXPECT_EQ(sdlfe::run_for_output({platform::u8text(tmp.path() / "missing.exe")}, 5, output), -1);
}

TEST(WindowsChildExit, ThePrivateFileIsMadeOnceUnderItsOwnName) {
    kv3test::TempDir tmp;
    const std::string greek = "\xCE\xB1\xCF\x80\xCE\xAC\xCE\xBD\xCF\x84\xCE\xB7\xCF\x83\xCE\xB7.json";  // "απάντηση.json"
    for (const std::string& name : {std::string("answer.json"), greek}) {
        SCOPED_TRACE(name);
        const fs::path file = tmp.path() / platform::u8path(name);
        EXPECT_TRUE(sdlfe::child::create_private_file(platform::u8text(file)));
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(fs::file_size(file), 0u);
        // A file already at the name (another program's, or a link put there) is never taken.
        kv3test::write_file(file, "someone else's");
        EXPECT_FALSE(sdlfe::child::create_private_file(platform::u8text(file)));
        EXPECT_EQ(kv3test::read_file(file), "someone else's");
    }
}

}  // namespace
