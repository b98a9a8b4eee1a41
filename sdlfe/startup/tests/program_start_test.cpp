// The start-up run in this process up to the game session: what it has set
// by the time the session (and SDL with it) would start.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "korv3/mods/mod_needs.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/startup/program.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

// A start that stops before the game session (KV3_START_ONLY) has the
// rebuild's version text, the one after the program file's version marker,
// for the mods' game_version lines.
TEST(ProgramStart, TheRebuildVersionIsSetBeforeTheGameSession) {
    kv3test::TempDir dir;
    const fs::path home = dir.path() / "home";
    fs::create_directories(home);
    const std::string w = (dir.path() / "w").string();
    const std::string install = (dir.path() / "game").string();
    fs::create_directories(install);
    // The user's folders are the scratch folder's; nothing is searched or asked.
    setenv("HOME", home.string().c_str(), 1);
    setenv("WINEPREFIX", (dir.path() / "wine").string().c_str(), 1);
    setenv("KV3_POINTER_HANDS_OFF", "1", 1);
    setenv("KV3_START_ONLY", "1", 1);
    for (const char* name : {"XDG_DATA_HOME", "KV3_USUAL_FOLDER", "KV3_EXE_PATHS", "KV3_RESTARTED_FROM"})
        unsetenv(name);
    korv3::virirod_version().clear();
    bool session = false;
    sdlfe::session_runner() = [&session](const sdlfe::Args&, platform::VideoForWindows*) {
        session = true;
        return 0;
    };
    const char* argv[] = {"kv3", "--hidden", "--write-dir", w.c_str(), "--install", install.c_str()};
    // The start sends both streams into its log; the test's own come back after it.
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved_out = ::dup(1);
    const int saved_err = ::dup(2);
    const int result = sdlfe::program(6, argv);
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_out, 1);
    ::dup2(saved_err, 2);
    ::close(saved_out);
    ::close(saved_err);
    EXPECT_EQ(result, 0);
    EXPECT_NE(kv3test::read_file(fs::path(w) / "kv3.log").find("kv3: start only: install " + install),
              std::string::npos);
    unsetenv("KV3_START_ONLY");
    sdlfe::session_runner() = nullptr;
    EXPECT_FALSE(session);
    EXPECT_EQ(korv3::virirod_version(), "v1.11.0");
    EXPECT_EQ(korv3::virirod_version(), sdlfe::program_version());
    EXPECT_EQ(std::string(sdlfe::program_version_marker), "KV3-PROGRAM-VERSION:" + korv3::virirod_version());
}

}  // namespace
