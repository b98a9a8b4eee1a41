/*
 * Runs the listing, path comparison and removal helpers of the game-file move against real
 * folders, files and links. A test builds a small tree in its own temporary folder, calls a helper
 * and then looks at the disk as well as at the returned values. The removal tests put files
 * outside the tree, behind links or beside the base, and check that they outlive the call. One
 * test also injects a remove failure through a process-wide hook, which has to be cleared before
 * the same tree can be removed fully.
 */
#include "tolvek/gamefolder/move_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/regular_file.h"
#include "testing/testing.h"

namespace fs = std::filesystem;
using kv3test::write_file;

namespace {

// Gives each file as "path:size", such as "sub/b.bin:5". The names are sorted because a directory
// walk promises no order, and generic_string writes forward slashes, so one expected list serves
// on Windows too.
std::vector<std::string> listed_names(const std::vector<tolvek::ListedFile>& files) {
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.path.generic_string() + ":" + std::to_string(f.size));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(MoveOps, ListingPassesOverLinksAndEmptyFolders) {
    kv3test::TempDir dir;
    const fs::path tree = dir / "tree";
    write_file(tree / "a.txt", "abc");
    write_file(tree / "sub" / "b.bin", "12345");
    fs::create_directories(tree / "empty");
    // Were folder-link followed, this file would turn up in the listing as a third entry,
    // "folder-link/o.txt:1".
    write_file(dir / "outside" / "o.txt", "o");
    fs::create_symlink(dir / "outside" / "o.txt", tree / "file-link");
    fs::create_directory_symlink(dir / "outside", tree / "folder-link");
    std::vector<tolvek::ListedFile> files;
    std::int32_t links = 0;
    std::error_code ec;
    ASSERT_TRUE(tolvek::list_files(tree, fs::path(), files, links, ec));
    EXPECT_EQ(listed_names(files), (std::vector<std::string>{"a.txt:3", "sub/b.bin:5"}));
    // file-link and folder-link: a link counts whether it leads to a file or to a folder, though
    // neither is listed.
    EXPECT_EQ(links, 2);
    EXPECT_TRUE(tolvek::is_link(tree / "folder-link"));
    EXPECT_FALSE(tolvek::is_link(tree / "sub"));
    // A path with nothing at it is simply no link; the call has no error to report.
    EXPECT_FALSE(tolvek::is_link(tree / "missing"));
    files.clear();
    // A missing root is a failure with the error set, not an empty listing, so a caller can tell
    // the two apart.
    EXPECT_FALSE(tolvek::list_files(dir / "missing", fs::path(), files, links, ec));
    EXPECT_TRUE(ec);
}

// folder_holds(a, b) asks whether b is a itself or lies somewhere under it; same_place asks
// whether two spellings name one folder. Both have to work for paths that don't exist yet.
TEST(MoveOps, FolderHoldsAndSamePlace) {
    kv3test::TempDir dir;
    fs::create_directories(dir / "game" / "sub");
    fs::create_directories(dir / "game2");
    const std::string game = (dir / "game").string();
    struct Case {
        fs::path a, b;
        bool holds;
    };
    // The middle cases separate path parts from plain text: "game2" begins with "game", and "gam"
    // is the beginning of "game", yet neither lies in it. "new/deeper" is not on the disk and is
    // still held by "game". The last case shows that the order of the arguments matters.
    std::vector<Case> cases = {
        {dir / "game", dir / "game", true},
        {game + "/", dir / "game", true},
        {dir / "game", game + "/", true},
        {dir / "game", dir / "game" / "sub", true},
        {dir / "game", dir / "game" / "new" / "deeper", true},
        {dir / "game", dir / "game2", false},
        {dir / "game", dir / "gam", false},
        {dir / "game" / "sub", dir / "game", false},
    };
#ifndef _WIN32
    // Wine makes no link a program asks for.
    fs::create_directory_symlink(dir / "game", dir / "link");
    cases.push_back({dir / "link", dir / "game" / "sub", true});  // by where it really is
    EXPECT_TRUE(tolvek::same_place((dir / "link").string(), dir / "game"));
#endif
    for (const Case& c : cases) EXPECT_EQ(tolvek::folder_holds(c.a, c.b), c.holds) << c.a << " " << c.b;

    EXPECT_TRUE(tolvek::same_place(game, dir / "game"));
    EXPECT_TRUE(tolvek::same_place(game + "/", dir / "game"));
    // One side ends in a separator and the other goes down into sub and back up; both come out as
    // "game".
    EXPECT_TRUE(tolvek::same_place((dir / "game" / "").string(), dir / "game" / "sub" / ".."));
    EXPECT_FALSE(tolvek::same_place((dir / "game2").string(), dir / "game"));
    // Nothing exists at "gone", so the answer has to come from the path itself, and the final
    // separator still makes no difference.
    EXPECT_TRUE(tolvek::same_place((dir / "gone").string() + "/", dir / "gone"));
    EXPECT_FALSE(tolvek::same_place((dir / "gone").string(), dir / "gone2"));
}

// remove_listed deletes the named files under a base and then the folders this leaves empty, going
// upward until it meets a folder with something in it or the base.
TEST(MoveOps, RemoveListedNeverClimbsPastItsBase) {
    kv3test::TempDir dir;
    const fs::path base = dir / "base";
    write_file(base / "a" / "b" / "c" / "f.txt", "x");
    write_file(base / "keep" / "x" / "f.txt", "x");
    write_file(base / "keep" / "own.txt", "mine");
    write_file(dir / "outside.txt", "x");
    const std::vector<tolvek::ListedFile> listed{
        {"a/b/c/f.txt", 1}, {"keep/x/f.txt", 1}, {"f-missing.txt", 1}, {"../outside.txt", 1}};
    // From a/b/c/f.txt the climb takes c, b and a. From keep/x/f.txt it takes x and stops at keep,
    // which still holds own.txt. The third name has no file behind it, and the other two are
    // cleared all the same.
    tolvek::remove_listed(base, {listed[0], listed[1], listed[2]});
    EXPECT_FALSE(fs::exists(base / "a"));
    EXPECT_FALSE(fs::exists(base / "keep" / "x"));
    EXPECT_TRUE(fs::exists(base / "keep" / "own.txt"));
    EXPECT_TRUE(fs::is_directory(base));
    // The only file goes and the base stays, although it is empty then.
    tolvek::remove_listed(base / "keep", {{"own.txt", 4}});
    EXPECT_TRUE(fs::is_directory(base / "keep"));
    // A link in the listing is never followed.
    fs::create_symlink(dir / "outside.txt", base / "link.txt");
    // Checked here is the link's target; what becomes of the link itself is left open.
    tolvek::remove_listed(base, {{"link.txt", 1}});
    EXPECT_TRUE(fs::exists(dir / "outside.txt"));
}

// Canary files behind links and beside the base: no listed name reaches them,
// and the climb over emptied folders stops at the base however it is written.
TEST(MoveOps, RemoveListedNeverReachesBehindALinkOrBesideItsBase) {
    // `what` is printed with a failed check, because the cases share all their checks and the line
    // number alone would not tell which case failed.
    struct Case {
        const char* what;
        std::string listed;
        std::string base_suffix;  // how the base is written
    };
    const std::vector<Case> cases = {
        {"a file behind a folder link", "data/f.txt", ""},
        {"a file deeper behind a folder link", "data/deep/g.txt", ""},
        {"a sibling through ..", "../sib/f.txt", ""},
        {"a sibling through .. further down", "own/../../sib/f.txt", ""},
        {"a name made absolute", "", ""},
        {"an empty folder beside, through ..", "../sib/empty/x", ""},
        {"a file behind a folder link, base with a final separator", "data/f.txt", "/"},
        {"a file behind a folder link, base with a dot", "data/f.txt", "/."},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case, so that damage done by one case can't show up in, or be
        // hidden by, another.
        kv3test::TempDir dir;
        const fs::path t = dir / "t";
        write_file(dir / "elsewhere" / "f.txt", "canary");
        write_file(dir / "elsewhere" / "deep" / "g.txt", "canary");
        write_file(dir / "sib" / "f.txt", "canary");
        fs::create_directories(dir / "sib" / "empty");
        write_file(t / "own" / "keep.txt", "mine");
        fs::create_directory_symlink(dir / "elsewhere", t / "data");
        // An empty `listed` stands for the absolute path of sib/f.txt, which isn't known until the
        // temporary folder exists. Joining an absolute path to a base with the / operator drops
        // the base, so such a name would reach the file directly.
        const fs::path listed = c.listed.empty() ? dir / "sib" / "f.txt" : fs::path(c.listed);
        // "canary" has 6 bytes, so the listed size fits the canary files and a difference in size
        // can't be what spares them.
        tolvek::remove_listed(fs::path(t.string() + c.base_suffix), {{listed, 6}});
        EXPECT_EQ(kv3test::read_file(dir / "elsewhere" / "f.txt"), "canary") << c.what;
        EXPECT_EQ(kv3test::read_file(dir / "elsewhere" / "deep" / "g.txt"), "canary") << c.what;
        EXPECT_EQ(kv3test::read_file(dir / "sib" / "f.txt"), "canary") << c.what;
        // symlink_status looks at the link and not at the folder behind it. A climb that starts
        // from data/f.txt would meet this link next.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(t / "data"))) << c.what;
        EXPECT_TRUE(fs::exists(t / "own" / "keep.txt")) << c.what;
        // sib/empty is there for the listed name "../sib/empty/x": no file x exists, but a climb
        // from that name would find an empty folder and could delete it.
        EXPECT_TRUE(fs::is_directory(dir / "sib" / "empty")) << c.what;
    }
}

// The stop at the base has to hold for the different spellings of one folder; a comparison of raw
// text would miss "b/." or "b/" as the parent it is looking for.
TEST(MoveOps, RemoveListedClimbsByComponentsToItsBase) {
    kv3test::TempDir dir;
    // A base written with a final separator or a dot is the same base: its
    // emptied folders go, the base itself and what lies beside it stay.
    for (const std::string suffix : {"", "/", "/.", "/./"}) {
        const fs::path base = dir / "b";
        write_file(base / "x" / "y" / "f.txt", "1");
        // Empty and beside the base, with a name that begins with the base's name: it would be
        // easy to delete for a climb that went too far.
        fs::create_directories(dir / "bb");
        tolvek::remove_listed(fs::path(base.string() + suffix), {{"x/y/f.txt", 1}});
        EXPECT_FALSE(fs::exists(base / "x")) << suffix;
        EXPECT_TRUE(fs::is_directory(base)) << suffix;
        EXPECT_TRUE(fs::is_directory(dir / "bb")) << suffix;
    }
    // A base written with ".." in it climbs no further than that base.
    write_file(dir / "b" / "x" / "f.txt", "1");
    fs::create_directories(dir / "other");
    // Taken part by part, the parents of other/../b are other/.. and then other. The folder
    // "other" is empty, so a climb that overshot b along these parents could remove it.
    tolvek::remove_listed(dir / "other" / ".." / "b", {{"x/f.txt", 1}});
    EXPECT_FALSE(fs::exists(dir / "b" / "x"));
    EXPECT_TRUE(fs::is_directory(dir / "b"));
    EXPECT_TRUE(fs::is_directory(dir / "other"));
}

TEST(MoveOps, RemoveTreeOnALinkRemovesTheLinkOnly) {
    kv3test::TempDir dir;
    write_file(dir / "target" / "f.txt", "canary");
    write_file(dir / "target" / "sub" / "g.txt", "canary");
    fs::create_directory_symlink(dir / "target", dir / "link");
    std::error_code ec;
    // The path handed in is itself a link, so the walk must not start by opening it as a folder.
    tolvek::remove_tree(dir / "link", ec);
    EXPECT_FALSE(ec);
    // Asks for the link itself; a plain exists would follow it and could not tell a removed link
    // from a dangling one.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
    EXPECT_EQ(kv3test::read_file(dir / "target" / "f.txt"), "canary");
    EXPECT_EQ(kv3test::read_file(dir / "target" / "sub" / "g.txt"), "canary");
}

// One tree holds a folder link, a read-only part and a file whose removal is made to fail.
// remove_tree has to clear everything else and still report the failure.
TEST(MoveOps, RemoveTreeRemovesLinksAsLinksAndGoesOnAfterFailures) {
    kv3test::TempDir dir;
    const fs::path tree = dir / "tree";
    write_file(dir / "kept" / "k1.txt", "k");
    write_file(dir / "kept" / "k2.txt", "k");
    fs::create_directories(tree);
    fs::create_directory_symlink(dir / "kept", tree / "junction");
    write_file(tree / "ro" / "r.txt", "r");
    fs::permissions(tree / "ro" / "r.txt", fs::perms::owner_read);
    // On POSIX systems deleting an entry needs write permission on its folder, on Windows the
    // file's own read-only mark is in the way; the tree has both. The permissions come after
    // write_file, which could not create the file in such a folder.
    fs::permissions(tree / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    write_file(tree / "held" / "a.txt", "a");
    write_file(tree / "held" / "b.txt", "b");
    write_file(tree / "z.txt", "z");

    // Fails the remove of any path whose last part is a.txt; other operations and names go
    // through.
    platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
        return op == platform::FileOp::remove && p.filename() == "a.txt";
    });
    std::error_code ec;
    tolvek::remove_tree(tree, ec);
    // Cleared before the checks, so that the second remove_tree below meets no injected failure.
    platform::set_file_fault({});
    EXPECT_TRUE(ec);
    EXPECT_TRUE(fs::exists(tree / "held" / "a.txt"));
    // b.txt lies in the same folder as the failing a.txt: a failure ends neither the work on its
    // own folder nor that on the rest of the tree.
    EXPECT_FALSE(fs::exists(tree / "held" / "b.txt"));
    EXPECT_FALSE(fs::exists(tree / "z.txt"));
    EXPECT_FALSE(fs::exists(tree / "ro"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree / "junction")));
    EXPECT_TRUE(fs::exists(dir / "kept" / "k1.txt"));
    EXPECT_TRUE(fs::exists(dir / "kept" / "k2.txt"));

    // With the fault gone, a second call finishes what the first left: held/a.txt, held and the
    // tree.
    std::error_code again;
    tolvek::remove_tree(tree, again);
    EXPECT_FALSE(again);
    EXPECT_FALSE(fs::exists(tree));
}

// another_disk judges a failed rename from its error code and the two paths.
TEST(MoveOps, AnotherDisk) {
    kv3test::TempDir dir;
    fs::create_directories(dir / "a");
    // Both paths are in one temporary folder, so here the error code alone decides.
    EXPECT_TRUE(
        tolvek::another_disk(std::make_error_code(std::errc::cross_device_link), dir / "a", dir / "b"));
    // Permission denied says nothing certain about disks, so the paths have to settle it. "b"
    // doesn't exist, in the next check nor do the folders above it, and the answer stays no.
    EXPECT_FALSE(
        tolvek::another_disk(std::make_error_code(std::errc::permission_denied), dir / "a", dir / "b"));
    EXPECT_FALSE(tolvek::another_disk(std::make_error_code(std::errc::permission_denied), dir / "a",
                                      dir / "new" / "deep" / "b"));
    if (fs::exists("/proc/self")) {
        // /proc is a volume of its own.
        EXPECT_TRUE(tolvek::another_disk(std::make_error_code(std::errc::permission_denied), dir / "a",
                                         "/proc/self/x"));
    }
}

TEST(MoveOps, CanonicalOrNormal) {
    std::error_code ec;
    // On Windows a path needs its drive to be absolute.
    const std::string root = kv3test::kRootDrive;
    // None of these folders exists, and that is no error: "." goes and "folder/.." cancels out,
    // which leaves /no/such/x.
    const fs::path made = tolvek::canonical_or_normal(root + "/no/such/./folder/../x", ec);
    EXPECT_FALSE(ec);
    EXPECT_EQ(made.string(), kv3test::system_separators(root + "/no/such/x"));
}

}  // namespace
