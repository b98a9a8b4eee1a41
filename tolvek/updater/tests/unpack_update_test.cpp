// Unpacking an update archive beside the copy: the refusals (an existing
// target, unsafe names) leave nothing behind, links are passed over, a single
// top folder is lifted, execute bits are kept; and the portable mark follows
// this copy.
#include "tolvek/updater/unpack_update.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"
#include "tolvek/updater/tests/tar_writer.h"

namespace {

namespace fs = std::filesystem;
using kv3test::TarEntry;
using tolvek::sdl::unpack_update;

// Writes the archive and also stores its bytes as a seed for the fuzz target, under the file's
// name. Cases that share a file name therefore also share a seed name.
fs::path archive(const fs::path& at, const std::vector<TarEntry>& entries) {
    const std::string bytes = kv3test::tar_of(entries);
    kv3test::write_file(at, bytes);
    kv3test::save_seed("fuzz_unpack_update", at.filename().string(), bytes);
    return at;
}

// Lists folders as well as files, relative to the folder and with forward slashes on each
// platform. The sort is needed because a directory iterator gives no fixed order.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        names.push_back(e.path().lexically_relative(folder).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UnpackUpdate, ASingleTopFolderIsLifted) {
    kv3test::TempDir dir;
    const fs::path a = archive(dir / "lift.tar", {{"kv3-1.12.0/", '5', 0755},
                                                  {"kv3-1.12.0/kv3", '0', 0755, "program"},
                                                  {"kv3-1.12.0/data/a.qbd", '0', 0644, "a"}});
    std::string error;
    ASSERT_TRUE(unpack_update(a.string(), (dir / "K.new").string(), error)) << error;
    // The level "kv3-1.12.0" is gone and what lay below it sits directly in the target, including
    // the data folder, which has no entry of its own in the archive.
    EXPECT_EQ(listing(dir / "K.new"), (std::vector<std::string>{"data", "data/a.qbd", "kv3"}));
    // Nothing of the lift may stay beside the target under this name either.
    EXPECT_FALSE(fs::exists(dir / "K.new.lift"));
    EXPECT_EQ(kv3test::read_file(dir / "K.new" / "kv3"), "program");
}

// Lifting needs exactly one thing at the top, and it must be a folder. The first archive has a
// file beside its folder; the second has a single thing at the top, but that is a file.
TEST(UnpackUpdate, WhatIsNotLifted) {
    kv3test::TempDir dir;
    const fs::path beside =
        archive(dir / "beside.tar", {{"v/kv3", '0', 0644, "p"}, {"loose", '0', 0644, "l"}});
    const fs::path single = archive(dir / "single.tar", {{"kv3", '0', 0644, "p"}});
    std::string error;
    ASSERT_TRUE(unpack_update(beside.string(), (dir / "A").string(), error)) << error;
    EXPECT_EQ(listing(dir / "A"), (std::vector<std::string>{"loose", "v", "v/kv3"}));
    ASSERT_TRUE(unpack_update(single.string(), (dir / "B").string(), error)) << error;
    EXPECT_EQ(listing(dir / "B"), (std::vector<std::string>{"kv3"}));
}

TEST(UnpackUpdate, UnsafeNamesRefuseTheWholeArchive) {
    kv3test::TempDir dir;
    // Steps upward at the start and in the middle, an absolute path, a drive letter, and control
    // characters. The name with \x01 is split into two literals because a hex escape takes in all
    // hex digits that follow, and the "b" would become part of it.
    for (const std::string name : {"../escape", "a/../../escape", "/abs/escape", "c:escape",
                                   "a\x01"
                                   "b",
                                   "a/\x7f"}) {
        // An ordinary file comes before the bad name, so refusing the whole archive also means
        // that "first" must not remain.
        const fs::path a = archive(dir / "unsafe.tar", {{"first", '0', 0644, "f"}, {name, '0', 0644, "x"}});
        std::string error;
        EXPECT_FALSE(unpack_update(a.string(), (dir / "out" / "K.new").string(), error)) << name;
        EXPECT_EQ(error, "the download holds an unsafe path: " + name);
        EXPECT_FALSE(fs::exists(dir / "out" / "K.new")) << name;
        EXPECT_FALSE(fs::exists(dir / "escape")) << name;
        // From out/K.new both upward names lead to out/escape: "a/../../escape" goes down one
        // level and up two. The line before looks one folder higher still.
        EXPECT_FALSE(fs::exists(dir / "out" / "escape")) << name;
    }
}

TEST(UnpackUpdate, LinksAndDevicesArePassedOverAndDoNotCount) {
    kv3test::TempDir dir;
    // The "./" entry stands for the top itself and must not be taken for a single folder to lift.
    // The three entries after kv3 are skipped without an error, and the archive still succeeds.
    const fs::path a = archive(dir / "links.tar", {{"./", '5', 0755},
                                                   {"kv3", '0', 0644, "p"},
                                                   {"sym", '2', 0777, "", "/etc/passwd"},
                                                   {"hard", '1', 0644, "", "kv3"},
                                                   {"dev", '3', 0644}});
    std::string error;
    ASSERT_TRUE(unpack_update(a.string(), (dir / "K.new").string(), error)) << error;
    EXPECT_EQ(listing(dir / "K.new"), (std::vector<std::string>{"kv3"}));

    // Once the link is passed over only an empty folder is left, which is not an update. The
    // failure also has to take away the target it may have begun.
    const fs::path only = archive(dir / "only-links.tar", {{"d/", '5', 0755}, {"d/sym", '2', 0777, "", "x"}});
    EXPECT_FALSE(unpack_update(only.string(), (dir / "L").string(), error));
    EXPECT_EQ(error, "the download holds no files");
    EXPECT_FALSE(fs::exists(dir / "L"));
}

TEST(UnpackUpdate, AnExistingTargetIsNeverWrittenInto) {
    kv3test::TempDir dir;
    const fs::path a = archive(dir / "one.tar", {{"kv3", '0', 0644, "new"}});
    kv3test::write_file(dir / "K.new" / "kv3", "old");
    std::string error;
    // The existing folder is refused before anything is written, so the old bytes are still there
    // below, although the archive holds a file of the same name.
    EXPECT_FALSE(unpack_update(a.string(), (dir / "K.new").string(), error));
    EXPECT_EQ(error, (dir / "K.new").string() + " is in the way");
    EXPECT_EQ(kv3test::read_file(dir / "K.new" / "kv3"), "old");
    EXPECT_FALSE(unpack_update((dir / "missing.tar").string(), (dir / "M").string(), error));
    // Only the beginning is compared, since the reason in the brackets comes from elsewhere and
    // may differ between systems.
    EXPECT_TRUE(error.starts_with("the download could not be opened (")) << error;
    EXPECT_FALSE(fs::exists(dir / "M"));
}

TEST(UnpackUpdate, ATruncatedArchiveFailsAndLeavesNothing) {
    kv3test::TempDir dir;
    std::string bytes = kv3test::tar_of({{"kv3", '0', 0644, std::string(5000, 'p')}});
    // Keeps the 512-byte header and 1000 of the 5000 bytes it promises, so the archive opens well
    // and fails only in the middle of a file that is already being written.
    bytes.resize(512 + 1000);
    kv3test::write_file(dir / "cut.tar", bytes);
    std::string error;
    EXPECT_FALSE(unpack_update((dir / "cut.tar").string(), (dir / "K.new").string(), error));
    EXPECT_TRUE(error.starts_with("the download could not be read (")) << error;
    EXPECT_FALSE(fs::exists(dir / "K.new"));
}

TEST(UnpackUpdate, ExecuteBitsAreKeptButNeverSetUid) {
    kv3test::TempDir dir;
    // The first mode is set-uid with execute bits, the second set-uid and set-gid without any.
    // Together they show that execute is kept where it was given, not added where it was not, and
    // that the special bits are dropped in both cases.
    const fs::path a = archive(dir / "modes.tar", {{"kv3", '0', 04755, "p"}, {"data", '0', 06666, "d"}});
    std::string error;
    ASSERT_TRUE(unpack_update(a.string(), (dir / "K.new").string(), error)) << error;
    const fs::perms program = fs::status(dir / "K.new" / "kv3").permissions();
    const fs::perms data = fs::status(dir / "K.new" / "data").permissions();
    EXPECT_NE(program & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(program & (fs::perms::set_uid | fs::perms::set_gid | fs::perms::sticky_bit), fs::perms::none);
    EXPECT_EQ(data & (fs::perms::owner_exec | fs::perms::set_uid | fs::perms::set_gid), fs::perms::none);
}

TEST(PortableMark, TheNewCopyCarriesThisCopysMarkOrNone) {
    kv3test::TempDir dir;
    // This copy, K, does not exist yet and so has no mark. The mark that came with the release
    // must then go, or the new copy would become portable on its own.
    kv3test::write_file(dir / "new" / "portable.txt", "the release's own");
    std::string error;
    ASSERT_TRUE(tolvek::sdl::carry_portable_mark((dir / "K").string(), (dir / "new").string(), error))
        << error;
    EXPECT_FALSE(fs::exists(dir / "new" / "portable.txt"));
    // A second call finds nothing to remove, and that counts as success too.
    ASSERT_TRUE(tolvek::sdl::carry_portable_mark((dir / "K").string(), (dir / "new").string(), error))
        << error;

    // An empty file is a mark as well: its presence counts, and its empty content replaces the
    // release's text.
    kv3test::write_file(dir / "K" / "portable.txt", "");
    kv3test::write_file(dir / "new" / "portable.txt", "the release's own");
    ASSERT_TRUE(tolvek::sdl::carry_portable_mark((dir / "K").string(), (dir / "new").string(), error))
        << error;
    EXPECT_EQ(kv3test::read_file(dir / "new" / "portable.txt"), "");
    // The length 13 is given because the text holds a NUL: 9 characters, a carriage return, a line
    // feed, the NUL and "x". A copy that worked by lines or C strings would lose part of it.
    kv3test::write_file(dir / "K" / "portable.txt", std::string("data=here\r\n\0x", 13));
    ASSERT_TRUE(tolvek::sdl::carry_portable_mark((dir / "K").string(), (dir / "new").string(), error))
        << error;
    EXPECT_EQ(kv3test::read_file(dir / "new" / "portable.txt"), std::string("data=here\r\n\0x", 13));

    // A link in this copy's place counts as no mark.
    fs::remove(dir / "K" / "portable.txt");
    // The new copy still carries the mark from the step before, so its absence afterwards shows
    // that it was removed and not merely left uncopied.
    fs::create_symlink(dir / "elsewhere.txt", dir / "K" / "portable.txt");
    ASSERT_TRUE(tolvek::sdl::carry_portable_mark((dir / "K").string(), (dir / "new").string(), error))
        << error;
    EXPECT_FALSE(fs::exists(dir / "new" / "portable.txt"));
}

}  // namespace
