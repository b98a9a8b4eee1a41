/*
 * Checks the path-text, folder and whole-file helpers against tables of input and wanted result,
 * and against real files in a temporary folder where the answer depends on the disk. The text
 * cases pin spelling alone, so they need no files. Failed writes and renames are staged with
 * platform::set_file_fault, whose hook stays in place until it is replaced, so the test that sets
 * one must also clear it. Environment switches are set for one table row at a time through
 * ScopedEnv.
 */
#include "tolvek/files/kit_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "testing/testing.h"

namespace fs = std::filesystem;

namespace {

using kv3test::ScopedEnv;

// Clears the file fault when the test's scope ends. An ASSERT_ that fails returns from the test at
// once, so a clearing call at its end could be skipped and the fault would then break the file
// writes of later tests.
struct FaultReset {
    ~FaultReset() { platform::set_file_fault({}); }
};

// Both separators become '/', "." and empty parts go, and ".." takes back the part before it:
// "/a\b/./c/../d" loses "." and the pair "c/..", which leaves "/a/b/d". At the root ".." has
// nothing to take back and is dropped, while a relative path keeps its leading one. The root "/"
// keeps its separator but "C:\" becomes "C:", and a relative path that cancels out gives "." where
// empty text stays empty.
TEST(KitPaths, NormalPathText) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/", "/a/b"}, {"/a\\b/./c/../d", "/a/b/d"},
        {"a//b", "a/b"},   {"/", "/"},
        {"//", "/"},       {"/..", "/"},
        {"C:\\", "C:"},    {"C:\\Games\\Korvash 3\\", "C:/Games/Korvash 3"},
        {"C:", "C:"},      {"../x/../y", "../y"},
        {"a/..", "."},     {"", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(tolvek::normal_path_text(in), want) << in;
}

TEST(KitPaths, PathWithinAndRebased) {
    struct Within {
        const char* path;
        const char* base;
        bool want;
    };
    // Whole parts are compared, after separators are evened out and an end separator is dropped. A
    // folder counts as within itself here, unlike in relative_inside. The base "/" takes in
    // absolute paths but not "rel", which has no known place under it.
    const Within within[] = {
        {"/d/Data2", "/d/Data", false},  // a sibling whose name begins with the folder's
        {"/d/Data", "/d/Data/", true},   {"\\d\\Data\\x", "/d/Data", true},
        {"/d/data/x", "/d/Data", false},  // case counts
        {"/anything", "/", true},        {"rel", "/", false},
        {"C:\\a\\b", "C:\\", true},
    };
    for (const Within& c : within)
        EXPECT_EQ(tolvek::path_within(c.path, c.base), c.want) << c.path << " in " << c.base;

    struct Rebase {
        std::string path;
        std::string old_base;
        std::string new_base;
        std::string want;
    };
    // Absolute paths (Windows' need their drive).
    const std::string r = kv3test::kRootDrive;
    // The old base is matched in normal form, but the new one only has its separators turned. In
    // the third row "/s/old/./a//b/" leaves "/a/b" behind the old base, and "D:\new\" becomes
    // "D:/new/", so joining them gives the double separator of "D:/new//a/b". A path outside the
    // old base comes back as it was.
    const Rebase rebase[] = {
        {r + "/s/Virirod/Korvash 3/install", r + "/s/Virirod/Korvash 3", r + "/s/Vornhold/Korvash 3",
         r + "/s/Vornhold/Korvash 3/install"},
        {r + "/s/old", r + "/s/old", r + "/s/new", r + "/s/new"},
        {r + "/s/old/./a//b/", r + "/s/old/", "D:\\new\\", "D:/new//a/b"},  // the new base is not normalised
        {"s/old/x", "s/old", "/s/new", "s/old/x"},                          // relative: unchanged
        {r + "/s/older/x", r + "/s/old", r + "/s/new", r + "/s/older/x"},
        {"", "/s", "/t", ""},
        {r + "/a/b", r + "/", r + "/t", r + "/t/a/b"},
#ifdef _WIN32
        // A path without its drive lies on the current drive: not absolute, unchanged.
        {"/s/old/x", "/s/old", "/s/new", "/s/old/x"},
#endif
    };
    for (const Rebase& c : rebase)
        EXPECT_EQ(tolvek::rebased_path(c.path, c.old_base, c.new_base), c.want) << c.path;
}

TEST(KitPaths, BookkeepingNamesAndKinds) {
    // The kit's own names must match in exact case, so "Data-Folder.txt" and "kv3.LOG" count as
    // data, whereas "DESKTOP.INI" is accepted in capitals. The ending needs its dot: ".log" alone
    // matches, "log" does not.
    const std::pair<const char*, bool> names[] = {
        {"kv3-data-copying.txt", true},
        {"kv3-data-folder.txt", true},
        {"data-folder.txt", true},
        {"kv3.log", true},
        {".log", true},
        {"a.log", true},
        {"Thumbs.db", true},
        {"DESKTOP.INI", true},
        {".DS_Store", true},
        {"Data-Folder.txt", false},
        {"kv3.LOG", false},
        {"log", false},
        {"pilots", false},
        {"settings.reg", false},
    };
    for (const auto& [name, want] : names) EXPECT_EQ(tolvek::is_bookkeeping_file(name), want) << name;
    // The numbers are fixed to these names, so reordering the kinds would break this table. 7 and
    // -1 lie just outside the known range and fall back to "unknown" as 0 does.
    const std::pair<int, const char*> kinds[] = {{0, "unknown"},
                                                 {1, "development"},
                                                 {2, "windows-setup-user"},
                                                 {3, "windows-setup-machine"},
                                                 {4, "folder"},
                                                 {5, "appimage"},
                                                 {6, "mac-app"},
                                                 {7, "unknown"},
                                                 {-1, "unknown"}};
    for (const auto& [kind, want] : kinds) EXPECT_EQ(tolvek::install_kind_name(kind), want) << kind;
}

TEST(KitPaths, Utf8AndProgramPath) {
    // Filled beforehand so that a refused conversion can be seen to leave the caller's text alone.
    std::string out = "kept";
#ifndef _WIN32
    // Only a POSIX name holds raw bytes; Windows keeps every name in UTF-16.
    EXPECT_FALSE(tolvek::path_utf8(fs::path("/a/caf\xE9"), out));  // a code-page byte, not UTF-8
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(tolvek::path_text_or(fs::path("/x\xFF"), "none"), "none");
#endif
    EXPECT_TRUE(tolvek::path_utf8(platform::u8path("/a/caf\xC3\xA9"), out));
    EXPECT_EQ(out, "/a/caf\xC3\xA9");
    EXPECT_EQ(tolvek::path_text_or(platform::u8path("/a/\xCE\xA9/\xE8\xA8\x98"), "none"),
              "/a/\xCE\xA9/\xE8\xA8\x98");
    // One case for each way UTF-8 can be malformed here: an overlong '/', a surrogate (U+D800), a
    // value above U+10FFFF, and a three-byte sequence that lacks its last byte.
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"})
        EXPECT_FALSE(tolvek::is_valid_utf8(bad)) << bad;

    EXPECT_EQ(tolvek::program_path_text("/opt/kv3/kv3"), "/opt/kv3/kv3");
    // The limit from both sides: "/" and 4094 letters make 4095 bytes and pass, while one letter
    // more makes 4096 and gives empty text, not a shortened path that would name something else.
    EXPECT_EQ(tolvek::program_path_text("/" + std::string(4094, 'a')).size(), 4095u);
    EXPECT_EQ(tolvek::program_path_text("/" + std::string(4095, 'a')), "");  // cut by the system
    EXPECT_EQ(tolvek::program_path_text(""), "");
    EXPECT_FALSE(tolvek::program_path().empty());
}

TEST(KitPaths, AncestorFolders) {
    const std::vector<std::string> got =
        tolvek::ancestor_folders({"mods/x/a.txt", "mods/y/b.txt", "top.txt"});
    // Three folders from three files: "mods" is listed once though two files share it, and
    // "top.txt" adds nothing because it has no folder. Deeper folders come before their parents,
    // so a caller can remove them from front to back.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2], "mods");
    // The order among folders of equal depth is left open, so both are accepted.
    EXPECT_TRUE((got[0] == "mods/x" && got[1] == "mods/y") || (got[0] == "mods/y" && got[1] == "mods/x"));
    // An absolute path ends at its root instead of walking for ever.
    const std::vector<std::string> abs = tolvek::ancestor_folders({"/a/b/c"});
    EXPECT_EQ(abs, (std::vector<std::string>{"/a/b", "/a", "/"}));
}

TEST(KitPaths, FoldersOnDisk) {
    kv3test::TempDir t;
    // A missing folder answers true, so true is no proof that the folder exists.
    EXPECT_TRUE(tolvek::holds_data_files((t / "missing").string()));
    kv3test::write_file(t / "only/kv3.log", "");
    kv3test::write_file(t / "only/desktop.ini", "");
    // Two bookkeeping files alone do not count as data; the single pilot file added next turns the
    // answer.
    EXPECT_FALSE(tolvek::holds_data_files((t / "only").string()));
    kv3test::write_file(t / "only/pilot.kv3", "");
    EXPECT_TRUE(tolvek::holds_data_files((t / "only").string()));

    // Two levels on an empty folder whose parent holds another file: only the folder goes.
    fs::create_directories(t / "p/empty");
    kv3test::write_file(t / "p/other", "x");
    tolvek::remove_empty_folders_up((t / "p/empty").string(), 2);
    EXPECT_FALSE(fs::exists(t / "p/empty"));
    EXPECT_TRUE(fs::exists(t / "p/other"));
    fs::create_directories(t / "q/r/s");
    // The count includes the folder given: "s" is the first level and "r" the second. "q" would be
    // the third, so it stays although it is empty by then, and the checks below use it.
    tolvek::remove_empty_folders_up((t / "q/r/s").string(), 2);
    EXPECT_FALSE(fs::exists(t / "q/r"));
    EXPECT_TRUE(fs::exists(t / "q"));

    EXPECT_TRUE(tolvek::same_folder((t / "q").string(), (t / "q/").string()));
    fs::create_directory_symlink(t / "q", t / "link");
    // Folders are compared by what they resolve to, so a link and its target are the same one.
    EXPECT_TRUE(tolvek::same_folder((t / "q").string(), (t / "link").string()));
    EXPECT_FALSE(tolvek::same_folder((t / "q").string(), (t / "p").string()));
    // Two missing folders are not the same, since there is nothing on disk to compare.
    EXPECT_FALSE(tolvek::same_folder((t / "gone1").string(), (t / "gone2").string()));
}

TEST(KitPaths, WholeFiles) {
    kv3test::TempDir t;
    FaultReset reset;
    EXPECT_EQ(tolvek::read_file_text(t / "missing"), "");
    kv3test::write_file(t / "empty", "");
    EXPECT_EQ(tolvek::read_file_text(t / "empty"), "");
    // The length is given because the text holds a zero byte, at which the constructor without a
    // length would stop. The "\r\n" shows that reading and writing do not translate line ends.
    const std::string bytes("a\r\nb\0c", 6);
    ASSERT_TRUE(tolvek::write_file_text(t / "f", bytes));
    EXPECT_EQ(tolvek::read_file_text(t / "f"), bytes);
    // A fifo is refused at once instead of blocking.
    ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(tolvek::read_file_text(t / "fifo"), "");
    std::string line;
    EXPECT_FALSE(tolvek::read_first_line(t / "fifo", line));
    kv3test::write_file(t / "long", std::string(10000, 'a') + "\nnext");
    // The limit cuts the line without failing the read: the first line has 10000 bytes, and the
    // first 4096 come back with true. A caller cannot tell from the result that the line went on.
    ASSERT_TRUE(tolvek::read_first_line(t / "long", line, 4096));
    EXPECT_EQ(line.size(), 4096u);

    // A replacement whose write fails leaves the old file byte for byte, and no ".new".
    platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
        return op == platform::FileOp::write && p.filename() == "f.new";
    });
    EXPECT_FALSE(tolvek::replace_file_text(t / "f", "new"));
    EXPECT_EQ(tolvek::read_file_text(t / "f"), bytes);
    EXPECT_FALSE(fs::exists(t / "f.new"));
    // By the time the rename fails, "f.new" has been written in full, so its absence below shows
    // that it is removed after this failure too.
    platform::set_file_fault(
        [](platform::FileOp op, const fs::path&) { return op == platform::FileOp::rename; });
    EXPECT_FALSE(tolvek::replace_file_text(t / "f", "new"));
    EXPECT_EQ(tolvek::read_file_text(t / "f"), bytes);
    EXPECT_FALSE(fs::exists(t / "f.new"));
    // Needed before the next call, which makes the same replacement and must now succeed.
    platform::set_file_fault({});
    EXPECT_TRUE(tolvek::replace_file_text(t / "f", "new"));
    EXPECT_EQ(tolvek::read_file_text(t / "f"), "new");
}

TEST(KitPaths, Switches) {
    // The text must be exactly "1": "10" and "1 " do not count. A null value stands for an unset
    // variable.
    const std::pair<const char*, bool> test_run[] = {{"1", true},   {"0", false}, {"10", false},
                                                     {"1 ", false}, {"", false},  {nullptr, false}};
    for (const auto& [value, want] : test_run) {
        ScopedEnv env("TOL_VEK_TEST", value);
        EXPECT_EQ(tolvek::kit_test_run(), want) << (value ? value : "<unset>");
    }
    // Here it is enough that the variable is set and not empty, whatever it says.
    const std::pair<const char*, bool> launcher[] = {{"1", true}, {"x", true}, {"", false}, {nullptr, false}};
    for (const auto& [value, want] : launcher) {
        ScopedEnv env("TOL_LAUNCHER", value);
        EXPECT_EQ(tolvek::started_by_launcher(), want) << (value ? value : "<unset>");
    }
}

}  // namespace
