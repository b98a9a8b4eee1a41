// Runs the shell twin of the move script for real on a temporary copy, with a
// child process standing in for the game and stand-in `sleep` and `mv` first on
// PATH.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/process.h"
#include "testing/testing.h"
#include "tolvek/updater/helper_script.h"
#include "tolvek/updater/scripts.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvek::sdl;

std::string real_tool(const std::string& name) {
    for (const char* folder : {"/usr/bin/", "/bin/"}) {
        const std::string path = folder + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return name;
}

void write_program(const fs::path& path, const std::string& text) {
    kv3test::write_file(path, text);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::int64_t start(const platform::os::ProgramStart& program) {
    std::int64_t pid = 0;
    std::string reason;
    EXPECT_TRUE(platform::os::start_program(program, &pid, &reason)) << reason;
    return pid;
}

int wait_for(std::int64_t pid) {
    int status = 0;
    while (waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The id of a process that has ended and been reaped: a game already gone.
std::uint32_t ended_process() {
    platform::os::ProgramStart done;
    done.program = real_tool("true");
    const std::int64_t pid = start(done);
    wait_for(pid);
    return static_cast<std::uint32_t>(pid);
}

class ShellTwin : public testing::Test {
protected:
    void SetUp() override {
        // The program the script starts again is detached from it; as the
        // subreaper this test inherits it and can wait for it.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        game = (dir / "Korvash 3").string();
        new_copy = (dir / "Korvash 3.new").string();
        work = dir / "tolvek-update-kv3";
        kv3test::write_file(fs::path(game) / "data.txt", "old");
        kv3test::write_file(fs::path(game) / "kv3.cfg", "install=x");
        kv3test::write_file(fs::path(game) / "saves" / "pilot.kv3", "pilot");
        kv3test::write_file(fs::path(new_copy) / "data.txt", "new");
        write_program(fs::path(new_copy) / "run me",
                      "#!/bin/sh\npwd > '" + (dir / "marker.txt").string() + "'\nrm -f -- \"$0\"\n");
        write_program(fs::path(game) / "run me",
                      "#!/bin/sh\necho old > '" + (dir / "marker.txt").string() + "'\n");
        fs::create_directories(work);
        fs::create_directories(dir / "bin");
    }

    // A stand-in sleep that notes its argument and returns at once.
    void quick_sleep() {
        write_program(dir / "bin" / "sleep", "#!/bin/sh\necho \"$1\" >> '" + log("sleeps") + "'\n");
    }

    // A stand-in mv that fails `times` times when it is asked to move `source`
    // ("*": anything), and otherwise is the real one.
    void failing_mv(const std::string& source, int times) {
        write_program(dir / "bin" / "mv",
                      "#!/bin/sh\n"
                      "[ \"$1\" = -- ] && shift\n"
                      "if [ '" +
                          source + "' = '*' ] || [ \"$1\" = '" + source +
                          "' ]; then\n"
                          "  echo x >> '" +
                          log("mv-fails") +
                          "'\n"
                          "  if [ $(wc -l < '" +
                          log("mv-fails") + "') -le " + std::to_string(times) +
                          " ]; then exit 1; fi\n"
                          "fi\n"
                          "exec " +
                          real_tool("mv") + " -- \"$@\"\n");
    }

    std::string log(const std::string& name) const { return (dir / (name + ".txt")).string(); }

    // Writes the twin into the work folder and starts it with the stand-ins first on PATH.
    std::int64_t run_twin(std::uint32_t game_pid) {
        const std::string text =
            helper_move_script(new_copy, game, game_pid, game + "/run me", {"kv3.cfg", "saves", "absent"});
        EXPECT_NE(text, "");
        script = work / helper_script_name();
        kv3test::write_file(script, text);
        platform::os::ProgramStart twin = helper_script_start(script.string());
        const char* path = std::getenv("PATH");
        twin.environment.emplace_back("PATH", (dir / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
        return start(twin);
    }

    // Waits for the script, then for the program it started (it inherits to us).
    void finish(std::int64_t twin) {
        const int status = wait_for(twin);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        int ignored = 0;
        while (waitpid(-1, &ignored, 0) > 0 || errno == EINTR) {
        }
    }

    std::string file(const fs::path& path) const {
        return fs::exists(path) ? kv3test::read_file(path) : "(none)";
    }

    kv3test::TempDir dir;
    std::string game, new_copy;
    fs::path work, script;
};

TEST_F(ShellTwin, WaitsForTheGameThenSwapsTheCopyAndStartsItAgain) {
    // The stand-in sleep tells the test (through a fifo) that the script is
    // waiting for the game, and returns when the test says so.
    const fs::path gate = dir / "gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    write_program(dir / "bin" / "sleep",
                  "#!/bin/sh\necho \"$1\" >> '" + log("sleeps") + "'\nread line < '" + gate.string() + "'\n");

    platform::os::ProgramStart game_process;
    game_process.program = real_tool("sleep");
    game_process.arguments = {"600"};
    const std::int64_t game_pid = start(game_process);
    const std::int64_t twin = run_twin(static_cast<std::uint32_t>(game_pid));

    // Blocks until the script sleeps between two looks at the running game.
    const int fd = open(gate.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(file(fs::path(game) / "data.txt"), "old");
    EXPECT_TRUE(fs::exists(new_copy));
    kill(static_cast<pid_t>(game_pid), SIGKILL);
    wait_for(game_pid);
    ASSERT_EQ(write(fd, "go\n", 3), 3);
    close(fd);
    finish(twin);

    EXPECT_EQ(file(fs::path(game) / "data.txt"), "new");
    EXPECT_EQ(file(fs::path(game) / "kv3.cfg"), "install=x");
    EXPECT_EQ(file(fs::path(game) / "saves" / "pilot.kv3"), "pilot");
    EXPECT_FALSE(fs::exists(game + ".old"));
    EXPECT_FALSE(fs::exists(new_copy));
    EXPECT_EQ(file(dir / "marker.txt"), game + "\n");     // the new copy's program, started in its folder
    EXPECT_FALSE(fs::exists(fs::path(game) / "run me"));  // the test program deleted itself
    EXPECT_FALSE(fs::exists(script));
    EXPECT_FALSE(fs::exists(work / kUpdateFailedFile));
    EXPECT_FALSE(fs::exists(work / kUpdateRetriesFile));
    EXPECT_EQ(file(log("sleeps")), "1\n");
}

TEST_F(ShellTwin, RetriesAFailedMoveAndStillSucceeds) {
    quick_sleep();
    failing_mv(game, 2);
    finish(run_twin(ended_process()));

    EXPECT_EQ(file(work / kUpdateRetriesFile),
              "move Korvash 3: try 1 failed\nmove Korvash 3: try 2 failed\n");
    EXPECT_EQ(file(log("sleeps")), "1\n1\n");
    EXPECT_EQ(file(fs::path(game) / "data.txt"), "new");
    EXPECT_EQ(file(fs::path(game) / "kv3.cfg"), "install=x");
    EXPECT_FALSE(fs::exists(game + ".old"));
    EXPECT_FALSE(fs::exists(work / kUpdateFailedFile));
    EXPECT_EQ(file(dir / "marker.txt"), game + "\n");
    EXPECT_FALSE(fs::exists(script));
}

TEST_F(ShellTwin, GivesUpAfterSevenTriesAndKeepsTheOldCopy) {
    quick_sleep();
    failing_mv("*", 1000);
    finish(run_twin(ended_process()));

    std::string retries;
    for (int i = 1; i <= 7; ++i) retries += "move kv3.cfg: try " + std::to_string(i) + " failed\n";
    EXPECT_EQ(file(work / kUpdateRetriesFile), retries);
    EXPECT_EQ(file(log("sleeps")), "1\n1\n2\n2\n2\n3\n");
    EXPECT_EQ(file(work / kUpdateFailedFile), std::string(kMoveFailedLine) + "\n");
    EXPECT_EQ(file(fs::path(game) / "data.txt"), "old");
    EXPECT_EQ(file(fs::path(game) / "kv3.cfg"), "install=x");
    EXPECT_EQ(file(fs::path(new_copy) / "data.txt"), "new");
    EXPECT_EQ(file(dir / "marker.txt"), "old\n");  // the game is started again all the same
    EXPECT_FALSE(fs::exists(script));
}

TEST_F(ShellTwin, AFailedSwapPutsTheOldCopyAndTheKeptNamesBack) {
    quick_sleep();
    failing_mv(new_copy, 1000);
    finish(run_twin(ended_process()));

    std::string retries;
    for (int i = 1; i <= 7; ++i) retries += "move Korvash 3.new: try " + std::to_string(i) + " failed\n";
    EXPECT_EQ(file(work / kUpdateRetriesFile), retries);
    EXPECT_EQ(file(work / kUpdateFailedFile), std::string(kMoveFailedLine) + "\n");
    EXPECT_EQ(file(fs::path(game) / "data.txt"), "old");
    EXPECT_EQ(file(fs::path(game) / "kv3.cfg"), "install=x");
    EXPECT_EQ(file(fs::path(game) / "saves" / "pilot.kv3"), "pilot");
    EXPECT_FALSE(fs::exists(fs::path(new_copy) / "kv3.cfg"));
    EXPECT_FALSE(fs::exists(game + ".old"));
    EXPECT_EQ(file(dir / "marker.txt"), "old\n");
}

TEST_F(ShellTwin, AnOldCopyLeftOverTouchesNothing) {
    quick_sleep();
    kv3test::write_file(fs::path(game + ".old") / "data.txt", "older");
    finish(run_twin(ended_process()));

    EXPECT_EQ(file(work / kUpdateFailedFile), std::string(kMoveFailedLine) + "\n");
    EXPECT_FALSE(fs::exists(work / kUpdateRetriesFile));
    EXPECT_EQ(file(fs::path(game) / "data.txt"), "old");
    EXPECT_EQ(file(fs::path(game + ".old") / "data.txt"), "older");
    EXPECT_EQ(file(fs::path(new_copy) / "data.txt"), "new");
    EXPECT_EQ(file(fs::path(game) / "kv3.cfg"), "install=x");
}

}  // namespace
