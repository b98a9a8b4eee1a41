// The mod report's files: the left-out file written and read back, and the
// report files in the marked mod-reports folder; the report itself with the
// last mount's notes.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korv3/mods/check/mod_report.h"
#include "korv3/mods/mount/mounted_mods.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

// The literals join into a single line with one break at its end. It is spelled out here so that a
// changed first line in the written file fails the test.
constexpr char kHeader[] =
    "# Written by the game when it added this mod: the files it left out of it, and why (INFO on the MODS "
    "screen "
    "shows them).\n";

// Sets kind and text_only to values other than those expected after reading back, so the round
// trip shows that the file does not carry them.
korv3::ModWarning warning(std::string subject, std::string wrong, std::string rebuild, std::string old_game,
                          std::string fix, std::string detail) {
    korv3::ModWarning w;
    w.file = std::move(subject);
    // The defect is filled by position, so these arguments must keep the order of its members.
    w.defect = {std::move(wrong), std::move(rebuild), std::move(old_game), std::move(fix), std::move(detail)};
    w.kind = 1;
    w.text_only = true;
    return w;
}

TEST(LeftOutFile, WrittenOneLineAWarningWithBreaksAsSpaces) {
    kv3test::TempDir tmp;
    // A tab or line break inside a field would shift the columns or split the row, so each becomes
    // one space. Empty fields keep their tab: six fields always give five tabs, which is why two
    // stand together after "cr here".
    const auto w = warning("qbd/x.qbd: e\t1", "line\none", "cr\rhere", "", "tab\tfix", "");
    ASSERT_TRUE(korv3::write_left_out_file(tmp.path().string(), {w}));
    EXPECT_EQ(kv3test::read_file(tmp / "kv3-mod-left-out.txt"),
              std::string(kHeader) + "qbd/x.qbd: e 1\tline one\tcr here\t\ttab fix\t\n");
    const auto back = korv3::read_left_out_file(tmp.path().string());
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].file, "qbd/x.qbd: e 1");
    EXPECT_EQ(back[0].defect.what, "line one");
    EXPECT_EQ(back[0].defect.handling, "cr here");
    EXPECT_EQ(back[0].defect.fix, "tab fix");
    // The row has no column for these two, so they come back as 0 and false and not as the 1 and
    // true that were written.
    EXPECT_EQ(back[0].kind, 0);
    EXPECT_FALSE(back[0].text_only);
}

TEST(LeftOutFile, WriteFailsInAMissingFolder) {
    kv3test::TempDir tmp;
    // The list is empty, so the missing folder alone causes the failure; the call does not create
    // it.
    EXPECT_FALSE(korv3::write_left_out_file((tmp / "gone").string(), {}));
}

TEST(ModReportFiles, KeysThatCannotNameAFileAreRefusedBeforeAnythingIsMade) {
    kv3test::TempDir tmp;
    // Besides separators and dot names, the list has Windows device names, with an extension as
    // well (aux.txt), and names ending in a dot or a blank, which Windows would drop.
    for (const char* key :
         {"", ".", "..", "a:b", "a/b", "a\\b", "con", "aux.txt", "nul", "trail.", "trail "}) {
        // Made anew for each key, so a message from the key before cannot satisfy the comparison.
        std::string error;
        EXPECT_FALSE(korv3::write_mod_report(tmp.path().string(), key, {"x"}, nullptr, &error)) << key;
        EXPECT_EQ(error, "the mod's folder name cannot name a file") << key;
    }
    EXPECT_FALSE(fs::exists(tmp / "mod-reports"));
}

TEST(ModReportFiles, FirstReportMakesTheMarkedFolderAndTheSecondReplacesTheFile) {
    kv3test::TempDir tmp;
    const std::string write = tmp.path().string();
    std::string path;
    ASSERT_TRUE(korv3::write_mod_report(write, "mymod", {"one", "two"}, &path));
    EXPECT_EQ(path, korv3::mod_reports_folder(write) + "/mymod.txt");
    EXPECT_EQ(
        kv3test::read_file(tmp / "mod-reports" / "kv3-mod-reports.txt"),
        "Made by the game for INFO's text files (the MODS screen), one a mod, replaced each time INFO is "
        "opened.\n");
    EXPECT_EQ(kv3test::read_file(tmp / "mod-reports" / "mymod.txt"), "one\ntwo\n");
    // Leaves out the path and error arguments, which are optional. The shorter text must replace
    // the old one whole, with nothing appended or left over.
    ASSERT_TRUE(korv3::write_mod_report(write, "mymod", {"three"}));
    EXPECT_EQ(kv3test::read_file(tmp / "mod-reports" / "mymod.txt"), "three\n");
}

TEST(ModReportFiles, FoldersAndFilesNotTheGamesAreLeftAlone) {
    kv3test::TempDir tmp;
    const std::string write = tmp.path().string();
    const std::string folder = korv3::mod_reports_folder(write);
    fs::create_directories(tmp / "mod-reports");
    kv3test::write_file(tmp / "mod-reports" / "mine.txt", "keep");
    std::string error;
    // The folder exists without the marker file, so even a file with the report's own name in it
    // must keep its content.
    EXPECT_FALSE(korv3::write_mod_report(write, "mine", {"x"}, nullptr, &error));
    EXPECT_EQ(error, folder + " is not a folder the game made, so nothing is written into it");
    EXPECT_EQ(kv3test::read_file(tmp / "mod-reports" / "mine.txt"), "keep");

    // The marker's text differs from what the game writes, yet the folder is now accepted: the
    // following errors are about the report's name and no longer about the folder.
    kv3test::write_file(tmp / "mod-reports" / "kv3-mod-reports.txt", "marker\n");
    fs::create_directories(tmp / "mod-reports" / "dir.txt");
    EXPECT_FALSE(korv3::write_mod_report(write, "dir", {"x"}, nullptr, &error));
    EXPECT_EQ(error, folder + "/dir.txt is not a file the game can replace");

    // A fifo holding the report's name is not opened (it would wait for a
    // reader for good) nor replaced.
    kv3test::make_fifo(tmp / "mod-reports" / "fifo.txt");
    EXPECT_FALSE(korv3::write_mod_report(write, "fifo", {"x"}, nullptr, &error));
    EXPECT_EQ(error, "cannot write " + folder + "/fifo.txt (something that is no regular file is there)");
    // symlink_status looks at the name itself without opening it, so the check cannot block on the
    // fifo.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(tmp / "mod-reports" / "fifo.txt")));
}

TEST(ModReport, MountNotesOnlyUnderTheirKey) {
    kv3test::TempDir tmp;
    kv3test::write_file(tmp / "m" / "mod.txt", "name=m\n");
    // The notes are shared by the whole program, so they are emptied before and after; otherwise
    // one test's notes could show up in another's report.
    korv3::mount_notes().clear();
    korv3::add_mount_note("m", "world w1: one of that name is there already");
    const std::string note =
        "At this start the game left out the world w1: one of that name is there already.";
    // Starts at -1 so that the 0 below proves the report set it.
    std::int32_t errors = -1;
    const auto with = korv3::mod_report((tmp / "m").string(), "", "m", &errors);
    EXPECT_EQ(errors, 0);
    EXPECT_NE(std::find(with.begin(), with.end(), note), with.end());
    // An empty key must not act as a match for every note.
    for (const char* key : {"", "other"}) {
        const auto without = korv3::mod_report((tmp / "m").string(), "", key);
        EXPECT_EQ(std::find(without.begin(), without.end(), note), without.end()) << key;
    }
    korv3::mount_notes().clear();
}

}  // namespace
