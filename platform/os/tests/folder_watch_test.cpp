// The folder watch: the changes that alter a folder's names, or where its
// path leads, are told; others are not.

#include "platform/os/folder_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using Change = platform::FolderWatch::Change;

#if defined(__linux__)
// The names told for `id` ("" for the folder itself), in order.
std::vector<std::string> told(platform::FolderWatch& watch, int id) {
    std::vector<Change> changes;
    EXPECT_TRUE(watch.take(changes));
    std::vector<std::string> names;
    for (const Change& c : changes)
        if (c.id == id) names.push_back(c.name);
    return names;
}

TEST(FolderWatch, TellsChangesOfNamesAndOfTheFolderItself) {
    kv3test::TempDir tmp;
    fs::create_directories(tmp / "a" / "sub");
    kv3test::write_file(tmp / "a" / "old.txt", "x");
    platform::FolderWatch watch;
    ASSERT_TRUE(watch.ok());
    const int id = watch.watch((tmp / "a").string());
    ASSERT_GE(id, 0);
    EXPECT_EQ(watch.watch((tmp / "a" / "sub" / "..").string()), id);  // one folder, one id
    EXPECT_TRUE(told(watch, id).empty());

    // What leaves the names as they are is not told.
    kv3test::write_file(tmp / "a" / "old.txt", "changed");
    fs::permissions(tmp / "a" / "old.txt", fs::perms::owner_read, fs::perm_options::replace);
    kv3test::write_file(tmp / "a" / "sub" / "deeper.txt", "x");
    EXPECT_TRUE(told(watch, id).empty());

    kv3test::write_file(tmp / "a" / "new.txt", "x");
    fs::rename(tmp / "a" / "old.txt", tmp / "a" / "Old.txt");
    fs::remove(tmp / "a" / "new.txt");
    fs::create_directory(tmp / "a" / "made");
    fs::create_directory_symlink(tmp / "a" / "made", tmp / "a" / "link");
    kv3test::write_file(tmp / "a" / "other.txt", "x");
    fs::rename(tmp / "a" / "other.txt", tmp / "a" / "Old.txt");  // over a name that is there
    std::vector<Change> changes;
    EXPECT_TRUE(watch.take(changes));
    std::vector<std::string> seen;
    for (const Change& c : changes) {
        EXPECT_EQ(c.id, id);
        seen.push_back(c.name + (c.made ? (c.folder ? " made folder" : " made") : " gone"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"new.txt made", "old.txt gone", "Old.txt made", "new.txt gone",
                                              "made made folder", "link made", "other.txt made",
                                              "other.txt gone", "Old.txt made"}));

    // Moved away: told as the folder itself, then no more.
    fs::rename(tmp / "a", tmp / "b");
    std::vector<std::string> moved = told(watch, id);
    ASSERT_FALSE(moved.empty());
    EXPECT_TRUE(std::all_of(moved.begin(), moved.end(), [](const std::string& n) { return n.empty(); }));
    fs::remove_all(tmp / "b");
    moved = told(watch, id);
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.back(), "");
}
#endif

TEST(FolderWatch, OnlyFoldersThatAreThereAreWatched) {
    kv3test::TempDir tmp;
    kv3test::write_file(tmp / "file.txt", "x");
    platform::FolderWatch watch;
    if (!watch.ok()) GTEST_SKIP() << "no folder notices here";
    EXPECT_EQ(watch.watch((tmp / "missing").string()), -1);
    EXPECT_EQ(watch.watch((tmp / "file.txt").string()), -1);
    EXPECT_EQ(watch.watch(""), -1);
    EXPECT_EQ(watch.watch(std::string("a\0b", 3)), -1);
}

}  // namespace
