// The folder cursor: names looked up and folders entered one at a time.

#include "platform/os/folder_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using Kind = platform::FolderCursor::Kind;

TEST(FolderCursor, KindsOfNames) {
    kv3test::TempDir tmp;
    kv3test::write_file(tmp / "a" / "file", "x");
    fs::create_directories(tmp / "a" / "sub");
    fs::create_symlink(tmp / "a" / "sub", tmp / "a" / "to-sub");
    // The target a/none is never made, so this link leads nowhere: kind_of follows links and
    // answers none for it, yet names() further down still lists it, since the entry itself is
    // there.
    fs::create_symlink(tmp / "a" / "none", tmp / "a" / "dangling");
    kv3test::make_fifo(tmp / "a" / "fifo");
    platform::FolderCursor at((tmp / "a").string());
    ASSERT_TRUE(at.ok());
    // An answer is given for one plain name only. "sub/.." would lead back to a folder that
    // exists, yet it is none because it holds a slash. The last case is six characters with a NUL
    // in the middle: a lookup that stopped at the NUL would find "file" and answer other.
    const struct {
        std::string name;
        Kind kind;
    } cases[] = {
        {"file", Kind::other},
        {"sub", Kind::folder},
        {"to-sub", Kind::folder},
        {"dangling", Kind::none},
        {"fifo", Kind::other},
        {"missing", Kind::none},
        {".", Kind::folder},
        {"..", Kind::folder},
        {"", Kind::none},
        {"sub/..", Kind::none},
        {std::string("file\0x", 6), Kind::none},
    };
    for (const auto& c : cases) EXPECT_EQ(at.kind_of(c.name), c.kind) << c.name;
    // A folder's entries come in no promised order, so they are sorted before the comparison. "."
    // and ".." can be asked about by name but are not listed.
    std::vector<std::string> names = at.names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dangling", "fifo", "file", "sub", "to-sub"}));
}

TEST(FolderCursor, EnteringFollowsTheDiskOneNameAtATime) {
    kv3test::TempDir tmp;
    kv3test::write_file(tmp / "a" / "b" / "deep", "x");
    kv3test::write_file(tmp / "a" / "top", "x");
    platform::FolderCursor at((tmp / "a").string());
    ASSERT_TRUE(at.ok());
    EXPECT_FALSE(at.enter("top"));  // a file: the cursor stays
    EXPECT_FALSE(at.enter("missing"));
    // Finding "top" again shows that the two refused calls left the cursor in a, not merely that
    // they returned false.
    EXPECT_EQ(at.kind_of("top"), Kind::other);
    ASSERT_TRUE(at.enter("b"));
    EXPECT_EQ(at.kind_of("deep"), Kind::other);
    // Each round starts and ends in b: "." stays there, ".." climbs to a, and "b" goes down again.
    // After three rounds the names must therefore still be those of b.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(at.enter("."));
        ASSERT_TRUE(at.enter(".."));
        ASSERT_TRUE(at.enter("b"));
    }
    EXPECT_EQ(at.names(), std::vector<std::string>{"deep"});

    // An empty path opens, whereas an empty name given to kind_of is none.
    platform::FolderCursor here("");
    EXPECT_TRUE(here.ok());
    EXPECT_FALSE(platform::FolderCursor((tmp / "a" / "top").string()).ok());
    EXPECT_FALSE(platform::FolderCursor((tmp / "none").string()).ok());
    EXPECT_FALSE(platform::FolderCursor(std::string(platform::longest_path(), 'a')).ok());
    // A cursor that failed to open may still be asked: it answers none.
    EXPECT_EQ(platform::FolderCursor((tmp / "none").string()).kind_of("x"), Kind::none);
}

// What an entry itself is, asked in the folder held: links are not followed,
// and a file's size comes with the answer; an inner folder is held by its name.
TEST(FolderCursor, OwnKindsAndSizesAndInnerFolders) {
    using Own = platform::FolderCursor::Own;
    kv3test::TempDir tmp;
    kv3test::write_file(tmp / "a" / "file", "12345");
    kv3test::write_file(tmp / "a" / "empty", "");
    kv3test::write_file(tmp / "a" / "sub" / "inner", "abc");
    fs::create_symlink(tmp / "a" / "file", tmp / "a" / "to-file");
    fs::create_symlink(tmp / "a" / "sub", tmp / "a" / "to-sub");
    fs::create_symlink(tmp / "a" / "none", tmp / "a" / "dangling");
    kv3test::make_fifo(tmp / "a" / "fifo");
    const platform::FolderCursor at((tmp / "a").string());
    ASSERT_TRUE(at.ok());
    const struct {
        std::string name;
        Own own;
        std::uint64_t size;  // as told for a file; left as it was otherwise
    } cases[] = {
        {"file", Own::file, 5},        {"empty", Own::file, 0},       {"sub", Own::folder, 99},
        {"to-file", Own::other, 99},   {"to-sub", Own::other, 99},    {"dangling", Own::other, 99},
        {"fifo", Own::other, 99},      {"missing", Own::none, 99},    {"", Own::none, 99},
        {"sub/inner", Own::none, 99},
    };
    for (const auto& c : cases) {
        // Set afresh for each case, because 99 marks a size nobody wrote. The empty file must turn
        // it into 0, while to-file keeps 99 although it leads to a file of 5 bytes.
        std::uint64_t size = 99;
        EXPECT_EQ(at.own_kind(c.name, size), c.own) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
    }

    const platform::FolderCursor sub(at, "sub");
    ASSERT_TRUE(sub.ok());
    EXPECT_EQ(sub.names(), std::vector<std::string>{"inner"});
    std::uint64_t size = 0;
    EXPECT_EQ(sub.own_kind("inner", size), Own::file);
    EXPECT_EQ(size, 3u);
    // The inner constructor takes a single name too: "sub/.." is refused although that path leads
    // to a folder.
    for (const char* not_a_folder : {"file", "missing", "dangling", "sub/..", ""})
        EXPECT_FALSE(platform::FolderCursor(at, not_a_folder).ok()) << not_a_folder;
    // An outer cursor that is not open makes the inner one fail as well, through ok().
    EXPECT_FALSE(platform::FolderCursor(platform::FolderCursor((tmp / "none").string()), "sub").ok());

    std::vector<std::string> names;
    std::vector<platform::FolderCursor::Entry> kinds;
    // Starts true so that the check after the first read proves the call itself cleared it.
    bool denied = true;
    EXPECT_TRUE(sub.read_entries(names, kinds, denied));
    EXPECT_FALSE(denied);
    // A folder that could not be opened makes the read fail, but that failure is not told as a
    // denial.
    EXPECT_FALSE(platform::FolderCursor((tmp / "none").string()).read_entries(names, kinds, denied));
    EXPECT_FALSE(denied);
}

TEST(FolderCursor, StampSettlesOnceItsNamesAreOldAndChangesWithThem) {
    kv3test::TempDir tmp;
    kv3test::write_file(tmp / "a" / "file", "x");
    platform::FolderCursor at((tmp / "a").string());
    ASSERT_TRUE(at.ok());
    platform::FolderCursor::Stamp fresh;
    // Just made: another name added within the clock's step could leave it as it is.
    EXPECT_FALSE(at.settled_stamp(fresh));

    // Setting the folder's time back an hour stands in for waiting. The cursor opened earlier sees
    // the new time without being opened again.
    fs::last_write_time(tmp / "a", fs::file_time_type::clock::now() - std::chrono::hours(1));
    platform::FolderCursor::Stamp old;
    ASSERT_TRUE(at.settled_stamp(old));
    platform::FolderCursor::Stamp again;
    ASSERT_TRUE(at.settled_stamp(again));
    EXPECT_EQ(again, old);
    // Another folder, or the same one reached another way.
    platform::FolderCursor same((tmp / "a" / ".").string());
    ASSERT_TRUE(same.settled_stamp(again));
    EXPECT_EQ(again, old);
    fs::create_directories(tmp / "b");
    // This folder is new as well, so without an older time its stamp would not settle and the
    // assertion below would stop the test.
    fs::last_write_time(tmp / "b", fs::file_time_type::clock::now() - std::chrono::hours(1));
    platform::FolderCursor other((tmp / "b").string());
    ASSERT_TRUE(other.settled_stamp(again));
    EXPECT_NE(again, old);

    // A name added, renamed or removed changes it.
    kv3test::write_file(tmp / "a" / "new", "x");
    platform::FolderCursor::Stamp added;
    // The stamp is filled in even when the answer is false, which is why it can be compared on the
    // next line.
    EXPECT_FALSE(at.settled_stamp(added));
    EXPECT_NE(added, old);
    // A new baseline with "new" already among the names, so that the next difference can come only
    // from the rename.
    fs::last_write_time(tmp / "a", fs::file_time_type::clock::now() - std::chrono::hours(1));
    ASSERT_TRUE(at.settled_stamp(old));
    fs::rename(tmp / "a" / "new", tmp / "a" / "NEW");
    // The answer is left unchecked, as only the stamp matters here: the rename keeps the number of
    // names and changes just their case, and must still show.
    at.settled_stamp(added);
    EXPECT_NE(added, old);
}

}  // namespace
