/*
 * Runs the kv3.cfg functions against real files in a temporary folder and compares the whole text
 * byte for byte, line ends included. The first tests call cfg_set and cfg_remove directly. Later
 * ones bind the writer slot to the folder with install_cfg_writer and then hand parsed switch
 * lines to apply_upgrade_lines, so the change reaches the same file through the slot. The mount
 * list, switches and writer slot are shared by the whole process, which is why the fixture resets
 * them on both sides of a test.
 */
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qpaths/mounts.h"
#include "draxel/switches/switches.h"
#include "korv3/config/kv3cfg.h"
#include "platform/os/regular_file.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using kv3test::read_file;
using kv3test::write_file;

// A write folder of its own for every test; the switches and the writer slot
// as a fresh process has them.
class Kv3CfgTest : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::set_mount_list({});
        korv3::set_write_folder(tmp.path().string());
        korv3::switches() = korv3::Switches{};
        korv3::set_config_writer({});
    }
    // Runs before the member tmp is destroyed, so an installed writer is dropped before its
    // folder's owner goes.
    void TearDown() override {
        korv3::set_mount_list({});
        korv3::switches() = korv3::Switches{};
        korv3::set_config_writer({});
    }
    fs::path cfg() const { return tmp / "kv3.cfg"; }
    std::string dir() const { return tmp.path().string(); }
    std::string text() const { return read_file(cfg()); }

    kv3test::TempDir tmp;
};

// The new line goes to the top, and lines whose text before '=' is exactly the key are dropped.
// Its line end is that of the first line that has one, or CR LF when there is none: "x=1\r\ny=2\n"
// gives "a=1\r\n" in front, while y=2 keeps its bare LF.
TEST_F(Kv3CfgTest, SetKeyTable) {
    struct Case {
        const char* name;
        std::string before;  // "-" for no file
        std::string key, value;
        std::string after;
    };
    const Case cases[] = {
        {"new file gets CR LF", "-", "install", "/g", "install=/g\r\n"},
        {"empty file gets CR LF", "", "a", "1", "a=1\r\n"},
        {"LF file keeps LF", "x=1\ny=2\n", "a", "1", "a=1\nx=1\ny=2\n"},
        {"CR LF file keeps CR LF", "x=1\r\ny=2\n", "a", "1", "a=1\r\nx=1\r\ny=2\n"},
        {"first LF line decides", "\nx=1\r\n", "a", "1", "a=1\n\nx=1\r\n"},
        {"last line without end gains one", "x=1\ny=2", "a", "1", "a=1\nx=1\ny=2\n"},
        {"one line without LF: CR LF", "x=1", "a", "1", "a=1\r\nx=1\r\n"},
        {"every line of the key goes, others stay", "install=a\nInstall=b\ninstall=c\ninstall\ninstallx=d\n",
         "install", "z", "install=z\nInstall=b\ninstall\ninstallx=d\n"},
        {"spaced key is another key", "a =1\n a=1\na=0\n", "a", "1", "a=1\na =1\n a=1\n"},
        {"empty value", "a=1\n", "a", "", "a=\n"},
        {"value keeps its bytes", "", "install", "C:\\Spiele\\K\xc3\xb6rv",
         "install=C:\\Spiele\\K\xc3\xb6rv\r\n"},
    };
    for (const Case& c : cases) {
        // The previous case's file has to go, or a "-" case would not start without one. With the
        // error_code form a failed removal does not throw out of the loop.
        std::error_code ec;
        fs::remove(cfg(), ec);
        // An empty string still creates a file of no bytes, which is a different case from "-".
        if (c.before != "-") write_file(cfg(), c.before);
        EXPECT_TRUE(korv3::cfg_set(dir(), c.key, c.value)) << c.name;
        EXPECT_EQ(text(), c.after) << c.name;
        EXPECT_FALSE(fs::exists(tmp / "kv3.cfg.tmp")) << c.name;
    }
}

// Only lines with the key and '=' count, so a bare "a" survives. The remaining lines keep their
// own ends: nothing is added to a last line that had none.
TEST_F(Kv3CfgTest, RemoveKeyTable) {
    struct Case {
        const char* name;
        std::string before, key, after;
    };
    const Case cases[] = {
        {"removes every line of the key", "a=1\r\nb=2\r\na=3", "a", "b=2\r\n"},
        {"last line keeps its missing end", "a=1\nb=2", "a", "b=2"},
        {"prefix keys stay", "ab=1\na=2\na\n", "a", "ab=1\na\n"},
        {"removing everything leaves an empty file", "a=1\n", "a", ""},
    };
    for (const Case& c : cases) {
        write_file(cfg(), c.before);
        EXPECT_TRUE(korv3::cfg_remove(dir(), c.key)) << c.name;
        EXPECT_EQ(text(), c.after) << c.name;
    }
}

TEST_F(Kv3CfgTest, RemovingAMissingKeyDoesNotRewrite) {
    write_file(cfg(), "a=1\n");
    const auto before = fs::last_write_time(cfg());
    // Backdating by an hour makes a rewrite show up even where file times are coarse; two writes
    // in quick succession could otherwise carry the same time.
    fs::last_write_time(cfg(), before - std::chrono::hours(1));
    // Read back rather than computed, since the file system may round the time it stores.
    const auto old_time = fs::last_write_time(cfg());
    EXPECT_TRUE(korv3::cfg_remove(dir(), "b"));
    EXPECT_EQ(fs::last_write_time(cfg()), old_time);
    EXPECT_TRUE(korv3::cfg_remove(dir(), "a"));
    EXPECT_NE(fs::last_write_time(cfg()), old_time);
    fs::remove(cfg());
    EXPECT_TRUE(korv3::cfg_remove(dir(), "a"));  // no file, nothing to remove
    EXPECT_FALSE(fs::exists(cfg()));
}

// SetUp has set tmp as the write folder, so the empty folder check also shows that an empty
// argument does not fall back to it.
TEST_F(Kv3CfgTest, NoWriteFolderWritesNothing) {
    EXPECT_FALSE(korv3::cfg_set("", "a", "1"));
    EXPECT_FALSE(korv3::cfg_remove("", "a"));
    EXPECT_FALSE(korv3::cfg_set_install("", "/games"));
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// A line break in a key or value would start a line of its own: "1\ninstall=/elsewhere" would
// plant a second setting. The file must come through unchanged after all the refusals.
TEST_F(Kv3CfgTest, UnsafeKeysAndValuesRefused) {
    write_file(cfg(), "a=1\n");
    EXPECT_FALSE(korv3::cfg_set(dir(), "", "1"));
    EXPECT_FALSE(korv3::cfg_set(dir(), "a=b", "1"));
    EXPECT_FALSE(korv3::cfg_set(dir(), "a", "1\ninstall=/elsewhere"));
    EXPECT_FALSE(korv3::cfg_set(dir(), "a", "1\r"));
    EXPECT_FALSE(korv3::cfg_set(dir(), "a\n", "1"));
    EXPECT_FALSE(korv3::cfg_remove(dir(), ""));
    EXPECT_EQ(text(), "a=1\n");
}

TEST_F(Kv3CfgTest, FailedWriteLeavesTheOldFileWhole) {
    write_file(cfg(), "install=/games\nx=1\n");
    // Only the rename is made to fail, so the temporary file is fully written before the change
    // breaks off.
    platform::set_file_fault(
        [](platform::FileOp op, const fs::path&) { return op == platform::FileOp::rename; });
    // Results are kept in locals so the fault is lifted before anything is checked.
    const bool set = korv3::cfg_set(dir(), "x", "2");
    const bool removed = korv3::cfg_remove(dir(), "x");
    platform::set_file_fault({});
    EXPECT_FALSE(set);
    EXPECT_FALSE(removed);
    EXPECT_EQ(text(), "install=/games\nx=1\n");
    EXPECT_FALSE(fs::exists(tmp / "kv3.cfg.tmp"));  // the finished temporary file goes too
    EXPECT_TRUE(korv3::cfg_set(dir(), "x", "2"));      // the system's rename is back
}

// A fifo in kv3.cfg's place is no file: a change is refused at once and the
// fifo stays.
TEST_F(Kv3CfgTest, FifoIsNeitherReadNorReplaced) {
    // Opening a fifo for reading normally blocks until a writer comes, so code that skipped the
    // file type check would hang here rather than fail.
    kv3test::make_fifo(cfg());
    EXPECT_FALSE(korv3::cfg_set(dir(), "x", "2"));
    EXPECT_FALSE(korv3::cfg_remove(dir(), "x"));
    EXPECT_TRUE(fs::is_fifo(cfg()));
}

TEST_F(Kv3CfgTest, UnwritableTemporaryLeavesTheOldFileWhole) {
    write_file(cfg(), "install=/games\nx=1\n");
    // The file inside keeps the folder from being empty, so a plain remove cannot clear the name
    // either.
    write_file(tmp / "kv3.cfg.tmp" / "in-the-way", "");  // the temporary name is a folder
    EXPECT_FALSE(korv3::cfg_set(dir(), "x", "2"));
    EXPECT_FALSE(korv3::cfg_remove(dir(), "x"));
    EXPECT_EQ(text(), "install=/games\nx=1\n");
}

TEST_F(Kv3CfgTest, RenameOverAFolderFailsAndCleansUp) {
    // A kv3.cfg that is a folder cannot be replaced; the temporary file goes.
    fs::create_directory(cfg());
    // Here the system itself refuses the rename, with no fault hook involved.
    EXPECT_FALSE(korv3::cfg_set(dir(), "a", "1"));
    EXPECT_FALSE(fs::exists(tmp / "kv3.cfg.tmp"));
    EXPECT_TRUE(fs::is_directory(cfg()));
}

// The upgrade switches write through the real writer.

korv3::UpgradeValues parse(const std::vector<std::string>& lines) {
    korv3::UpgradeValues v;
    // The result is dropped, so a test can pass all the lines of its file, install= among them.
    for (const std::string& l : lines) korv3::parse_upgrade_line(l, v);
    return v;
}

// A lone bugfixes line is replaced by five upgrade lines with its value. Their order is that of
// five sets that each put their line on top, upgrade_water first and upgrade_small_fixes last. The
// other lines stay below in their old order.
TEST_F(Kv3CfgTest, LegacyLineReplacedByFiveLines) {
    write_file(cfg(), "install=C:\\K3\r\nbugfixes=0\r\nwidemenus=1\r\n");
    korv3::install_cfg_writer(dir());
    korv3::apply_upgrade_lines(parse({"install=C:\\K3", "bugfixes=0", "widemenus=1"}), false);
    EXPECT_EQ(korv3::upgrade_bits(), 0u);
    EXPECT_EQ(text(),
              "upgrade_small_fixes=0\r\nupgrade_artemis=0\r\nupgrade_improved_ai=0\r\n"
              "upgrade_mfb_regroup=0\r\nupgrade_water=0\r\ninstall=C:\\K3\r\nwidemenus=1\r\n");
    // The next start reads the five lines and writes nothing.
    korv3::switches() = korv3::Switches{};
    korv3::UpgradeValues v;
    for (const char* l : {"upgrade_water=0", "upgrade_mfb_regroup=0", "upgrade_improved_ai=0",
                          "upgrade_artemis=0", "upgrade_small_fixes=0"}) {
        EXPECT_TRUE(korv3::parse_upgrade_line(l, v));
    }
    // With the five lines read, the values no longer count as legacy only, the condition for
    // another conversion.
    EXPECT_FALSE(korv3::only_legacy_given(v));
}

// The second argument decides what is played, not what is stored: the bits stay 0 while bugfixes=1
// still becomes five lines with 1.
TEST_F(Kv3CfgTest, LegacyOnWithOriginalWritesOnesButPlaysAsShipped) {
    write_file(cfg(), "bugfixes=1\n");
    korv3::install_cfg_writer(dir());
    korv3::apply_upgrade_lines(parse({"bugfixes=1"}), true);
    EXPECT_EQ(korv3::upgrade_bits(), 0u);
    EXPECT_EQ(text(),
              "upgrade_small_fixes=1\nupgrade_artemis=1\nupgrade_improved_ai=1\nupgrade_mfb_regroup=1\n"
              "upgrade_water=1\n");
}

// One upgrade line beside bugfixes is enough to stop the conversion. Its own bit, 0x08, is set and
// the file keeps both lines.
TEST_F(Kv3CfgTest, LegacyWithARowLineIsLeftAlone) {
    const std::string before = "bugfixes=0\nupgrade_artemis=1\n";
    write_file(cfg(), before);
    korv3::install_cfg_writer(dir());
    korv3::apply_upgrade_lines(parse({"bugfixes=0", "upgrade_artemis=1"}), false);
    EXPECT_EQ(korv3::upgrade_bits(), 0x08u);
    EXPECT_EQ(text(), before);
}

// The value still takes effect in the switches when there is nowhere to write it.
TEST_F(Kv3CfgTest, LegacyWithoutWriteFolderIsKept) {
    korv3::install_cfg_writer("");
    korv3::apply_upgrade_lines(parse({"bugfixes=0"}), false);
    EXPECT_EQ(korv3::upgrade_bits(), 0u);
    EXPECT_FALSE(fs::exists(cfg()));
}

TEST_F(Kv3CfgTest, ResetKeysRemovedThroughTheWriter) {
    // The file is built from reset_keys() itself, so a key added to that list is covered without
    // touching the test.
    std::string before;
    for (const std::string& k : korv3::reset_keys()) before += k + "=1\n";
    before += "install=/games\n";
    write_file(cfg(), before);
    for (const std::string& k : korv3::reset_keys()) EXPECT_TRUE(korv3::cfg_remove(dir(), k));
    EXPECT_EQ(text(), "install=/games\n");
}

}  // namespace
