// The start of a helper that outlives the game, on Windows: the forms of the
// POSIX side's cases (tests/start_helper_test.cpp) over a test child
// (helper_child.cpp) in place of fork and a shell. Windows keeps no zombie of
// an ended child; what the game must not keep there is the helper's handle.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/process.h"
#include "testing/testing.h"
#include "tolvek/download/start_helper.h"

namespace {

namespace fs = std::filesystem;

std::string child_program() {
    return (fs::path(platform::os::own_program_path()).parent_path() / "tolvek_download_helper_child.exe").string();
}

// The game holds no handle of a helper it started: once the helper has ended
// and the test has let go of its own handle, its process is gone.
TEST(StartHelperWindows, TheGameKeepsNoHandleOfTheHelper) {
    kv3test::TempDir dir;
    ASSERT_TRUE(tolvek::start_helper({child_program(), "pid"}, dir.path().string()));
    ASSERT_TRUE(kv3test::wait_until([&] { return fs::exists(dir / "pid.txt"); }));
    const DWORD pid = static_cast<DWORD>(std::stoul(kv3test::read_file(dir / "pid.txt")));
    const HANDLE helper = OpenProcess(SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(helper, nullptr);
    kv3test::write_file(dir / "go", "");
    EXPECT_EQ(WaitForSingleObject(helper, INFINITE), WAIT_OBJECT_0);
    CloseHandle(helper);
    EXPECT_TRUE(kv3test::wait_until([&] {
        const HANDLE again = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        if (again == nullptr) return true;
        CloseHandle(again);
        return false;
    })) << "the helper's process is still held";
}

// A start that fails is told as a failure: a file that is no program, a
// folder, a working folder that is not there.
TEST(StartHelperWindows, AFailedStartIsFalse) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "text.exe", "not a program\n");
    EXPECT_FALSE(tolvek::start_helper({(dir / "text.exe").string()}, ""));
    EXPECT_FALSE(tolvek::start_helper({dir.path().string()}, ""));
    EXPECT_FALSE(tolvek::start_helper({child_program(), "pid"}, (dir / "no-such-folder").string()));
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
}

// A parent starts the helper and ends; the helper, in the working folder it
// was given and holding none of the parent's handles, answers afterwards.
TEST(StartHelperWindows, AStartedProgramOutlivesItsParent) {
    kv3test::TempDir dir;
    const std::string held = (dir / "held").string();
    kv3test::write_file(held, "x");
    std::wstring line = L"\"" + fs::path(child_program()).wstring() + L"\" parent \"" + fs::path(held).wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION parent{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &parent));
    CloseHandle(parent.hThread);
    EXPECT_EQ(WaitForSingleObject(parent.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(parent.hProcess, &code);
    CloseHandle(parent.hProcess);
    ASSERT_EQ(code, 0u) << "1: the start failed; 2: the parent's own step failed";

    // The parent is gone; the helper still reads and answers.
    kv3test::write_file(dir / "in", "alive\n");
    ASSERT_TRUE(kv3test::wait_until([&] { return fs::exists(dir / "out"); }));
    EXPECT_EQ(kv3test::read_file(dir / "out"), "alive closed " + dir.path().string() + "\n");
}

}  // namespace
