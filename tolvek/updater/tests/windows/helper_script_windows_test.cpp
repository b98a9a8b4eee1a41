// The folder route's helper script run for real by the command interpreter
// (under Wine in CI) on a temporary copy of a game: the running program's
// copy is replaced once the game has ended, the player's names stay, and the
// game is started again from its new copy.

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/piped.h"
#include "testing/testing.h"
#include "tolvek/updater/helper_script.h"
#include "tolvek/updater/scripts.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvek::sdl;

// Runs the command as the kit starts the script and waits for its end; its
// exit code.
int run_to_end(const platform::os::ProgramStart& start) {
    platform::os::PipedOptions options;
    options.arguments = {start.program};
    options.arguments.insert(options.arguments.end(), start.arguments.begin(), start.arguments.end());
    options.stdin_pipe = false;
    options.background = true;
    std::string reason;
    auto child = platform::os::start_piped_program(options, &reason);
    EXPECT_TRUE(child) << reason;
    if (!child) return -1;
    // Its output is read to the end so that it never waits on a full pipe.
    char buffer[256];
    for (;;) {
        platform::os::PipeStatus status = platform::os::PipeStatus::failed;
        child->read(buffer, sizeof buffer, status);
        if (status == platform::os::PipeStatus::not_ready) {
            Sleep(1);
        } else if (status != platform::os::PipeStatus::ready) {
            break;
        }
    }
    int code = -1;
    child->wait(true, &code);
    return code;
}

// The id of a process that has ended: a game already gone.
std::uint32_t ended_process() {
    platform::os::PipedOptions options;
    options.arguments = {"C:\\windows\\system32\\cmd.exe", "/d", "/c", "exit 0"};
    options.stdin_pipe = false;
    auto child = platform::os::start_piped_program(options, nullptr);
    EXPECT_TRUE(child);
    if (!child) return 0;
    int code = -1;
    child->wait(true, &code);
    return static_cast<std::uint32_t>(child->id());
}

class HelperScript : public testing::Test {
protected:
    void SetUp() override {
        game = (dir / "Korvash 3").string();
        new_copy = (dir / "Korvash 3.new").string();
        work = dir / "tolvek-update-kv3";
        kv3test::write_file(fs::path(game) / "data.txt", "old");
        kv3test::write_file(fs::path(game) / "kv3.cfg", "install=x");
        kv3test::write_file(fs::path(game) / "saves" / "pilot.kv3", "pilot");
        kv3test::write_file(fs::path(new_copy) / "data.txt", "new");
        // The game the script starts again: notes the folder it was started in.
        program = game + "\\run.cmd";
        kv3test::write_file(fs::path(new_copy) / "run.cmd",
                            "@echo off\r\ncd > \"" + (dir / "marker.txt").string() + ".part\"\r\nmove \"" +
                                (dir / "marker.txt").string() + ".part\" \"" + (dir / "marker.txt").string() +
                                "\" >nul\r\n");
        fs::create_directories(work);
    }

    int run_script(std::uint32_t game_pid) {
        const std::string text = helper_move_script(new_copy, game, game_pid, program, {"kv3.cfg", "saves", "absent"});
        EXPECT_NE(text, "");
        script = work / helper_script_name();
        kv3test::write_file(script, text);
        return run_to_end(helper_script_start(script.string()));
    }

    std::string file(const fs::path& path) const {
        return fs::exists(path) ? kv3test::read_file(path) : "(none)";
    }

    kv3test::TempDir dir;
    std::string game, new_copy, program;
    fs::path work, script;
};

TEST_F(HelperScript, SwapsTheCopyKeepsThePlayersNamesAndStartsTheGameAgain) {
    EXPECT_EQ(helper_script_name(), "tolvek-update.cmd");
    EXPECT_EQ(run_script(ended_process()), 0);

    EXPECT_EQ(file(fs::path(game) / "data.txt"), "new");
    EXPECT_EQ(file(fs::path(game) / "kv3.cfg"), "install=x");
    EXPECT_EQ(file(fs::path(game) / "saves" / "pilot.kv3"), "pilot");
    EXPECT_FALSE(fs::exists(game + ".old"));
    EXPECT_FALSE(fs::exists(new_copy));
    EXPECT_FALSE(fs::exists(work / kUpdateFailedFile));
    EXPECT_FALSE(fs::exists(work / kUpdateRetriesFile));
    // The game's program from the new copy, started in its own folder.
    ASSERT_TRUE(kv3test::wait_until([&] { return fs::exists(dir / "marker.txt"); }));
    std::string started = file(dir / "marker.txt");
    while (!started.empty() && (started.back() == '\n' || started.back() == '\r')) started.pop_back();
    EXPECT_EQ(fs::path(started), fs::path(game));
    EXPECT_FALSE(fs::exists(script));
}

TEST_F(HelperScript, AnOldCopyLeftOverTouchesNothingAndSaysSo) {
    kv3test::write_file(fs::path(game + ".old") / "left.txt", "left");
    EXPECT_EQ(run_script(ended_process()), 0);

    EXPECT_EQ(file(fs::path(game) / "data.txt"), "old");
    EXPECT_EQ(file(fs::path(game) / "kv3.cfg"), "install=x");
    EXPECT_EQ(file(fs::path(new_copy) / "data.txt"), "new");
    EXPECT_EQ(file(fs::path(game + ".old") / "left.txt"), "left");
    std::string failed = file(work / kUpdateFailedFile);
    while (!failed.empty() && (failed.back() == '\n' || failed.back() == '\r' || failed.back() == ' '))
        failed.pop_back();
    EXPECT_EQ(failed, kMoveFailedLine);
}

// A value the interpreter would read as its own syntax is never written into
// a script.
TEST_F(HelperScript, UnsafeValuesGiveNoScript) {
    for (const char* bad : {"a\"b", "100%", "a&b", "a|b", "a<b", "a>b", "a^b", "a!b", "a\nb"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(helper_move_script(new_copy, game + bad, 1, program, {}), "");
        EXPECT_EQ(helper_move_script(new_copy, game, 1, program, {bad}), "");
    }
}

}  // namespace
