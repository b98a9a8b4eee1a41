#pragma once
// A temporary tree that stands for the user's folders: APPDATA, HOME,
// XDG_DATA_HOME, LOCALAPPDATA and ProgramFiles point into it for one test, the
// portable record is clear and no fault is injected; all put back afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/os/regular_file.h"
#include "testing/testing.h"
#include "tolvek/datafolder/user_folder.h"
#include "tolvek/files/kit_paths.h"

namespace kv3test {

class UserTree : public ::testing::Test {
protected:
    TempDir t;
    ScopedEnv appdata{"APPDATA", (t / "appdata").c_str()};
    ScopedEnv home{"HOME", (t / "home").c_str()};
    ScopedEnv xdg{"XDG_DATA_HOME", nullptr};
    ScopedEnv local{"LOCALAPPDATA", (t / "local").c_str()};
    ScopedEnv program_files{"ProgramFiles", (t / "programs").c_str()};

    UserTree() { tolvek::set_portable_state({}); }
    ~UserTree() override {
        tolvek::set_portable_state({});
        platform::set_file_fault({});
    }

    std::string p(const std::string& rel) const { return (t / rel).string(); }

    // Fails every file made directly in the folder, as a read-only folder would.
    static void refuse_files_in(const std::filesystem::path& folder) {
        platform::set_file_fault([folder](platform::FileOp op, const std::filesystem::path& path) {
            return op == platform::FileOp::make_file && path.parent_path() == folder;
        });
    }
};

// What a stream received, read back and emptied.
inline std::string drain(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::rewind(f);
    if (::ftruncate(fileno(f), 0) != 0) ADD_FAILURE() << "ftruncate";
    return text;
}

}  // namespace kv3test
