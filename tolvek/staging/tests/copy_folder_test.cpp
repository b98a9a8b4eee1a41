#include <gtest/gtest.h>

#include <algorithm>

#include "testing/testing.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/files/safe_relative.h"
#include "tolvek/staging/copy_folder.h"
#include "tolvek/staging/faults.h"
#include "tree.h"

namespace {

namespace fs = std::filesystem;
using stagetest::build;
using stagetest::read;
using Rows = std::vector<std::string>;

struct Call {
    std::size_t done;
    std::size_t total;
    std::string name;
    bool operator==(const Call&) const = default;
};

TEST(CopyFolder, CopiesFilesNotEmptyFoldersNorLeftOut) {
    kv3test::TempDir dir;
    Rows rows = {"a.txt=aa",       "sub/b.bin=bbb", "sub/Thumbs.db=x", "deep/er/THUMBS.DB=y", "empty/",
                 "sub/keep.cfg=k", "drop.cfg=d"};
#ifndef _WIN32
    // A file named as a Windows device, which the copy passes over; Windows
    // itself makes no file of that name.
    rows.push_back("con.txt=device");
#endif
    build(dir / "from", rows);
    const std::vector<tolvek::LeaveOut> leave = {{"thumbs.db", ""},
                                                 {"keep.cfg", tolvek::sha256_text("other", 5)},
                                                 {"drop.cfg", tolvek::sha256_text("d", 1)}};
    std::vector<Call> calls;
    const tolvek::CopyResult r = tolvek::copy_folder(
        (dir / "from").string(), (dir / "to").string(),
        [&](std::size_t done, std::size_t total, const std::string& name) {
            calls.push_back({done, total, name});
            return true;
        },
        leave);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.files_copied, 3);
    EXPECT_EQ(r.bytes_copied, 6u);
    EXPECT_EQ(read(dir / "to"), (Rows{"a.txt=aa", "sub/b.bin=bbb", "sub/keep.cfg=k"}));
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls.back(), (Call{6, 6, ""}));
}

TEST(CopyFolder, EmptySource) {
    kv3test::TempDir dir;
    build(dir / "from", {"only/empty/"});
    std::vector<Call> calls;
    const auto r = tolvek::copy_folder((dir / "from").string(), (dir / "to").string(),
                                       [&](std::size_t d, std::size_t t, const std::string& n) {
                                           calls.push_back({d, t, n});
                                           return true;
                                       },
                                       {});
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(fs::is_directory(dir / "to"));
    EXPECT_TRUE(fs::is_empty(dir / "to"));
    EXPECT_EQ(calls, (std::vector<Call>{{0, 0, ""}}));
}

TEST(CopyFolder, Refusals) {
    kv3test::TempDir dir;
    build(dir / "from", {"a=1", "inner/"});
    kv3test::write_file(dir / "file", "x");
    const std::string from = (dir / "from").string();
    struct Case {
        std::string from;
        std::string to;
        std::string message;
    };
    const Case cases[] = {
        {(dir / "file").string(), (dir / "t1").string(), (dir / "file").string() + " is not a folder"},
        {(dir / "missing").string(), (dir / "t1").string(), (dir / "missing").string() + " is not a folder"},
        {from, from, from + " already exists"},
        {from, (dir / "file").string(), (dir / "file").string() + " already exists"},
        {from, from + "/inner/new", "cannot copy a folder into itself"},
        {(dir / "from" / "inner").string(), (dir / "t2").string(), ""},
        {(dir / "from").string(), (dir / "file" / "below").string(), "cannot make " + (dir / "file" / "below").string()},
    };
    for (const Case& c : cases) {
        const auto r = tolvek::copy_folder(c.from, c.to, {}, {});
        EXPECT_EQ(r.message, c.message) << c.to;
        EXPECT_EQ(r.ok, c.message.empty());
    }
    EXPECT_EQ(read(dir / "from"), (Rows{"a=1", "inner/"}));
}

TEST(CopyFolder, FreeSpaceBoundary) {
    kv3test::TempDir dir;
    build(dir / "from", {"a=12345"});
    for (std::uint64_t less : {0, 1}) {
        tolvek::set_space_query([&](const std::string&, std::uint64_t& available) {
            available = 5 + tolvek::kRoomReserve - less;
            return true;
        });
        const auto r = tolvek::copy_folder((dir / "from").string(), (dir / "to").string(), {}, {});
        tolvek::set_space_query({});
        EXPECT_EQ(r.ok, less == 0);
        EXPECT_EQ(r.no_space, less == 1);
        if (less == 1) {
            EXPECT_EQ(r.message, "not enough free space");
            EXPECT_EQ(r.needed, 5 + tolvek::kRoomReserve);
            EXPECT_EQ(r.available, 5 + tolvek::kRoomReserve - 1);
            EXPECT_FALSE(fs::exists(dir / "to"));
        }
        fs::remove_all(dir / "to");
    }
}

TEST(CopyFolder, FailuresRemoveTheTarget) {
    kv3test::TempDir dir;
    build(dir / "from", {"a=1", "b=22", "c=333"});
    struct Case {
        const char* what;
        int fault;           // injected on the file "b"
        int cancel_at;       // progress call that answers false, 0 for none
        std::string message;
        int files;
    };
    const std::string to = (dir / "to").string();
    const Case cases[] = {
        // The destination joined with the system's separator.
        {"cannot write", 1, 0, "cannot write " + kv3test::system_separators(to + "/b"), -1},
        {"short write", 2, 0, "cannot copy b (is the disk full?)", -1},
        {"cancel before the last file", 0, 3, "cancelled", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tolvek::set_staging_faults(stagetest::on_write([&](const fs::path& file) {
            return file.filename() == "b" ? c.fault : 0;
        }));
        int call = 0;
        const auto r = tolvek::copy_folder(
            (dir / "from").string(), to,
            [&](std::size_t, std::size_t, const std::string&) { return ++call != c.cancel_at; }, {});
        tolvek::set_staging_faults({});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.cancelled, c.cancel_at != 0);
        // The listing order is the file system's: only the cancel has a fixed count.
        if (c.files >= 0) {
            EXPECT_EQ(r.files_copied, c.files);
            EXPECT_EQ(r.message, c.message);
        } else {
            EXPECT_EQ(r.message, c.message);
        }
        EXPECT_FALSE(fs::exists(dir / "to"));
    }
}

TEST(CopyFolder, ProgressInsideALargeFile) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "from" / "big", std::string(20 * 1048576, 'x'));
    std::vector<Call> calls;
    const auto r = tolvek::copy_folder((dir / "from").string(), (dir / "to").string(),
                                       [&](std::size_t d, std::size_t t, const std::string& n) {
                                           calls.push_back({d, t, n});
                                           return true;
                                       },
                                       {});
    ASSERT_TRUE(r.ok);
    const std::size_t total = 20 * 1048576;
    EXPECT_EQ(calls, (std::vector<Call>{{0, total, "big"},
                                        {8 * 1048576, total, "big"},
                                        {16 * 1048576, total, "big"},
                                        {total, total, ""}}));
}

TEST(CopyFolder, Links) {
    kv3test::TempDir dir;
    build(dir / "from", {"a=1", "in/b=2"});
    build(dir / "outside", {"secret=s"});
    fs::create_directory_symlink(dir / "from", dir / "from" / "in" / "loop");
    fs::create_directory_symlink(dir / "from" / "in", dir / "from" / "again");
    fs::create_directory_symlink(dir / "outside", dir / "from" / "out-dir");
    fs::create_symlink(dir / "outside" / "secret", dir / "from" / "out-file");
    fs::create_symlink(dir / "from" / "a", dir / "from" / "a-link");
    fs::create_symlink(dir / "nowhere", dir / "from" / "broken");
    const auto r = tolvek::copy_folder((dir / "from").string(), (dir / "to").string(), {}, {});
    ASSERT_TRUE(r.ok) << r.message;
    // A link inside the tree is copied as what it leads to; one leading back
    // up is not walked again; one leading out of the tree is passed over.
    EXPECT_EQ(read(dir / "to"), (Rows{"a-link=1", "a=1", "again/b=2", "in/b=2"}));
}

TEST(CopyFolder, DepthLimit) {
    kv3test::TempDir dir;
    std::string sixteen;
    for (int i = 0; i < 16; ++i) sixteen += "d/";
    build(dir / "from", {sixteen + "ok=1", sixteen + "d/deeper=2"});
    const auto r = tolvek::copy_folder((dir / "from").string(), (dir / "to").string(), {}, {});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(read(dir / "to"), Rows{sixteen + "ok=1"});
}

// The file limit, lowered to 3 through the seam: a tree whose last entry is the
// file past the limit is copied whole; a tree with one more file is refused
// before anything is made, wherever its files lie.
TEST(CopyFolder, FileLimit) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        bool ok;
    };
    const Case cases[] = {
        {"the limit", {"a=1", "b=2", "c=3"}, true},
        {"one past the limit, and nothing after it", {"a=1", "b=2", "c=3", "d=4"}, true},
        {"one past the limit in folders", {"x/a=1", "x/b=2", "y/c=3", "y/d=4"}, true},
        {"two past the limit", {"a=1", "b=2", "c=3", "d=4", "e=5"}, false},
        {"two past the limit in folders", {"x/a=1", "x/b=2", "x/c=3", "y/d=4", "y/z/e=5"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kv3test::TempDir dir;
        build(dir / "from", c.rows);
        tolvek::StagingFaults faults;
        faults.copy_max_files = 3;
        tolvek::set_staging_faults(faults);
        const std::string from = (dir / "from").string();
        const auto r = tolvek::copy_folder(from, (dir / "to").string(), {}, {});
        tolvek::set_staging_faults({});
        EXPECT_EQ(r.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(read(dir / "to"), c.rows);
        } else {
            EXPECT_EQ(r.message, from + " has too many files");
            EXPECT_EQ(r.files_copied, 0);
            EXPECT_FALSE(fs::exists(dir / "to"));
        }
    }
}

// A folder that refuses its listing (a permission refusal, injected: the tests
// run as root): the source folder itself is refused and nothing is made; a
// folder below it reads as empty and the rest is copied.
TEST(CopyFolder, AFolderThatCannotBeListed) {
    struct Case {
        const char* refused;  // the folder, relative to the source ("" the source itself)
        std::string message;  // after the source's path; empty for a copy
        Rows copied;
    };
    const Case cases[] = {
        {"", "cannot read ", {"(missing)"}},
        {"in", "", {"a=1", "deep/c=3", "deep/er/d=4"}},
        {"deep/er", "", {"a=1", "deep/c=3", "in/b=2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        kv3test::TempDir dir;
        build(dir / "from", {"a=1", "in/b=2", "deep/c=3", "deep/er/d=4"});
        const fs::path refused = fs::path(c.refused).empty() ? dir / "from" : dir / "from" / c.refused;
        std::vector<fs::path> asked;
        tolvek::StagingFaults faults;
        faults.list = [&](const fs::path& folder) {
            asked.push_back(folder);
            return folder == refused ? std::make_error_code(std::errc::permission_denied) : std::error_code{};
        };
        tolvek::set_staging_faults(faults);
        const std::string from = (dir / "from").string();
        const auto r = tolvek::copy_folder(from, (dir / "to").string(), {}, {});
        tolvek::set_staging_faults({});
        EXPECT_NE(std::find(asked.begin(), asked.end(), refused), asked.end());
        if (c.message.empty()) {
            EXPECT_TRUE(r.ok) << r.message;
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.message, c.message + from);
        }
        EXPECT_EQ(read(dir / "to"), c.copied);
    }
}

}  // namespace
