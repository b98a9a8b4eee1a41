// Removing a folder in one step takes an empty folder and nothing else: not a
// folder that holds anything, a file, a link (nor what it leads to), or a
// path that is not there.

#include "platform/os/link_kind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

TEST(RemoveEmptyFolder, TakesOnlyAnEmptyFolder) {
    kv3test::TempDir tmp;
    fs::create_directories(tmp / "empty");
    fs::create_directories(tmp / "full");
    kv3test::write_file(tmp / "full" / "f", "x");
    kv3test::write_file(tmp / "file", "x");
    fs::create_directories(tmp / "target");
    fs::create_directory_symlink(tmp / "target", tmp / "link");
    const struct {
        const char* name;
        bool removed;
    } cases[] = {{"empty", true}, {"full", false},    {"file", false},
                 {"link", false}, {"missing", false}, {"", false}};
    for (const auto& c : cases) {
        const fs::path p = *c.name ? tmp / c.name : fs::path();
        EXPECT_EQ(platform::remove_empty_folder(p), c.removed) << c.name;
        if (*c.name && std::string(c.name) != "missing") {
            EXPECT_EQ(fs::exists(fs::symlink_status(p)), !c.removed) << c.name;
        }
    }
    EXPECT_TRUE(fs::exists(tmp / "full" / "f"));
    EXPECT_TRUE(fs::is_directory(tmp / "target"));  // what the link leads to stays
}

}  // namespace
