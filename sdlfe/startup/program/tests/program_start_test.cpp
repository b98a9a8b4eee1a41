// The start-up run in this process up to the game session: what it has set
// by the time the session (and SDL with it) would start.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "korv3/mods/campaigns/mod_needs.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/startup/program/program.h"
#include "sdlfe/startup/restart.h"
#include "sdlfe/startup/update_source.h"
#include "sdlfe/update/game_update.h"
#include "testing/testing.h"
#include "tolvek/updater/update_source.h"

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

// The source the start builds once, as a plain folder copy's and a
// development build's: this copy's tag, the player's paths under the settings
// folder, the arguments to start again with, the send-counts choice and the
// maker's table.
TEST(ProgramStart, TheRunsUpdateSourceIsBuiltFromWhatTheStartKnows) {
    kv3test::ScopedEnv world("KV3_UPDATE_WORLD", nullptr);
    sdlfe::set_update_trust({{"https://catalog.example/catalog.json"}, {std::string(64, 'b')}, "", ""});
    const char* argv[] = {"kv3", "--write-dir", "/data/w", "--frames", "3"};
    sdlfe::save_arguments(5, argv);
    sdlfe::Args args;
    args.write_dir = "/data/w";
    struct Case {
        const char* kind;
        bool send_counts;
        const char* tag;
    };
    for (const Case& c : {Case{"folder", false, "v1.11.0"}, Case{"dev", true, ""}}) {
        SCOPED_TRACE(c.kind);
        kv3test::ScopedEnv kind("KV3_INSTALL_KIND", c.kind);
        args.send_counts = c.send_counts;
        const std::shared_ptr<const tolvek::sdl::UpdateSource> s = sdlfe::run_update_source(args);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->identity.version_tag, c.tag);
        EXPECT_EQ(s->player_paths,
                  (std::vector<std::string>{"/data/w/pilots", "/data/w/settings.reg", "/data/w/kv3.cfg",
                                            "/data/w/keys", "/data/w/configs"}));
        EXPECT_EQ(s->restart_args,
                  sdlfe::restart_arguments(sdlfe::saved_arguments(), {}, sdlfe::option_value_count));
        EXPECT_FALSE(s->restart_args.empty());
        ASSERT_TRUE(s->counts_on);
        EXPECT_EQ(s->counts_on(), c.send_counts);
        EXPECT_EQ(s->catalogs, std::vector<std::string>{"https://catalog.example/catalog.json"});
        EXPECT_EQ(s->title, "Korvash 3");
    }
    sdlfe::reset_update_trust();
}

// The start hands the source it built to the game session in the run's
// arguments, which the session's setup menu and its start-up check take.
TEST(ProgramStart, TheSessionIsHandedTheRunsUpdateSource) {
    kv3test::TempDir dir;
    const fs::path home = dir.path() / "home";
    fs::create_directories(home);
    const std::string w = (dir.path() / "w").string();
    const std::string install = (dir.path() / "game").string();
    kv3test::write_file(fs::path(install) / "qbd" / "reader.qbd", "reader");
    kv3test::ScopedEnv home_env("HOME", home.string().c_str());
    kv3test::ScopedEnv wine("WINEPREFIX", (dir.path() / "wine").string().c_str());
    kv3test::ScopedEnv hands_off("KV3_POINTER_HANDS_OFF", "1");
    kv3test::ScopedEnv start_only("KV3_START_ONLY", nullptr);
    kv3test::ScopedEnv world("KV3_UPDATE_WORLD", nullptr);
    kv3test::ScopedEnv kind("KV3_INSTALL_KIND", "folder");
    for (const char* name : {"XDG_DATA_HOME", "KV3_USUAL_FOLDER", "KV3_EXE_PATHS", "KV3_RESTARTED_FROM"})
        unsetenv(name);
    sdlfe::set_update_trust({{"https://catalog.example/catalog.json"}, {std::string(64, 'c')}, "", ""});
    std::shared_ptr<const tolvek::sdl::UpdateSource> handed;
    sdlfe::session_runner() = [&handed](const sdlfe::Args& args, platform::VideoForWindows*) {
        handed = args.update_source;
        return 0;
    };
    const char* argv[] = {"kv3",     "--hidden",  "--nosound",    "--write-dir",
                          w.c_str(), "--install", install.c_str()};
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved_out = ::dup(1);
    const int saved_err = ::dup(2);
    const int result = sdlfe::program(7, argv);
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_out, 1);
    ::dup2(saved_err, 2);
    ::close(saved_out);
    ::close(saved_err);
    sdlfe::session_runner() = nullptr;
    sdlfe::reset_update_trust();
    EXPECT_EQ(result, 0) << kv3test::read_file(fs::path(w) / "kv3.log");
    ASSERT_NE(handed, nullptr) << kv3test::read_file(fs::path(w) / "kv3.log");
    EXPECT_EQ(handed->identity.game, "kv3");
    EXPECT_EQ(handed->identity.version_tag, "v1.11.0");
    EXPECT_EQ(handed->keys, std::vector<std::string>{std::string(64, 'c')});
    ASSERT_FALSE(handed->player_paths.empty());
    EXPECT_EQ(handed->player_paths.front(), w + "/pilots");
}

}  // namespace
