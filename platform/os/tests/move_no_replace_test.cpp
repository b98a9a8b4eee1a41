// The move that never replaces: a free name takes the file or folder whole,
// a taken name (a file, a folder, even an empty one) refuses it and both stay
// as they were. Built for Linux and for Windows (run under Wine there).

#include "platform/os/move_no_replace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/utf8_path.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

enum class Stands { nothing, file, empty_folder, full_folder };

void make(const fs::path& p, Stands what, const std::string& bytes) {
    switch (what) {
        case Stands::nothing:
            break;
        case Stands::file:
            kv3test::write_file(p, bytes);
            break;
        case Stands::empty_folder:
            fs::create_directories(p);
            break;
        case Stands::full_folder:
            kv3test::write_file(p / "inside.txt", bytes);
            break;
    }
}

// What stands at `p`, and the bytes it holds (the file's, or its one file's).
std::string held(const fs::path& p) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(p, ec);
    if (st.type() == fs::file_type::regular) return "file:" + kv3test::read_file(p);
    if (st.type() == fs::file_type::directory) {
        if (fs::exists(p / "inside.txt")) return "folder:" + kv3test::read_file(p / "inside.txt");
        return fs::is_empty(p, ec) ? "empty folder" : "other folder";
    }
    return st.type() == fs::file_type::not_found ? "nothing" : "other";
}

TEST(MoveWithoutReplacing, AFreeNameTakesItAndATakenOneRefusesIt) {
    // UTF-8 names outside any Western code page: the system's wide names
    // must be reached, not the code page's narrow ones.
    const std::string greek = "\xCE\xB1\xCF\x81\xCF\x87\xCE\xB5\xCE\xAF\xCE\xBF";  // "αρχείο"
    const std::string accented = "pilote-\xC3\xA9t\xC3\xA9";                        // "pilote-été"
    struct Case {
        const char* label;
        std::string from_name;
        Stands from;
        std::string to_name;
        Stands to;
        bool moved;
    };
    const Case cases[] = {
        {"a file to a free name", "a.txt", Stands::file, "b.txt", Stands::nothing, true},
        {"a folder to a free name", "dir", Stands::full_folder, "moved", Stands::nothing, true},
        {"names outside the code page", greek, Stands::file, accented, Stands::nothing, true},
        {"a file onto a file", "a.txt", Stands::file, "b.txt", Stands::file, false},
        {"a file onto an empty folder", "a.txt", Stands::file, "b", Stands::empty_folder, false},
        // A plain rename on POSIX replaces an empty folder with another one.
        {"a folder onto an empty folder", "dir", Stands::full_folder, "b", Stands::empty_folder, false},
        {"a folder onto a folder", "dir", Stands::full_folder, "b", Stands::full_folder, false},
        {"a folder onto a file", "dir", Stands::full_folder, "b.txt", Stands::file, false},
        {"a missing name", "missing", Stands::nothing, "b.txt", Stands::nothing, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        kv3test::TempDir tmp;
        const fs::path base = tmp.path() / std::to_string(n++);
        const fs::path from = base / platform::u8path(c.from_name);
        const fs::path to = base / platform::u8path(c.to_name);
        fs::create_directories(base);
        make(from, c.from, "moving");
        make(to, c.to, "standing");
        const std::string from_before = held(from);
        const std::string to_before = held(to);

        EXPECT_EQ(platform::os::move_without_replacing(from, to), c.moved);
        if (c.moved) {
            EXPECT_EQ(held(from), "nothing");
            EXPECT_EQ(held(to), from_before);
        } else {
            EXPECT_EQ(held(from), from_before);
            EXPECT_EQ(held(to), to_before);
        }
    }
}

}  // namespace
