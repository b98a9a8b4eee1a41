/*
 * Checks which drives are offered as holding the installer, using temporary folders in place of
 * real discs. Drives come in by two ways: KV3_DISC_DRIVES names a folder whose subfolders stand
 * for drives, or a list of optical drives is passed in directly. Either way only those with the
 * header are kept. The variable belongs to the whole process, so the fixture clears it after each
 * test, and the logging test has to be the first to use it.
 */
#include "korv3/setup/disc_drives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using korv3::setup::DiscDrive;

class DiscDrivesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Named after the running test so that tests do not share files, and emptied first in case
        // an earlier run left something behind.
        root = fs::temp_directory_path() /
               ("kv3_disc_drives_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        unsetenv("KV3_DISC_DRIVES");
        fs::remove_all(root);
    }
    // Parents are made too, so "drives/game" works in one call, and asking again for an existing
    // folder does no harm.
    fs::path folder(const std::string& name) {
        fs::create_directories(root / name);
        return root / name;
    }
    // Static, so that the lambdas of the case table can call it without capturing and still
    // convert to plain function pointers.
    static void file(const fs::path& p) { std::ofstream(p) << "x"; }
    fs::path root;
};

std::vector<std::string> paths_of(const std::vector<DiscDrive>& drives) {
    std::vector<std::string> out;
    for (const auto& d : drives) out.push_back(d.path);
    return out;
}

TEST_F(DiscDrivesTest, StandInUseIsLoggedOnce) {
    const fs::path game = folder("drives/game");
    file(game / "DATA1.HDR");
    setenv("KV3_DISC_DRIVES", (root / "drives").string().c_str(), 1);
    ::testing::internal::CaptureStdout();
    // Two calls under one capture: the first may print the line, the second must not.
    korv3::setup::disc_drives();
    korv3::setup::disc_drives();
    const std::string said = ::testing::internal::GetCapturedStdout();
    // The first test of the file to use the stand-in, so the one line is its own.
    const std::string line = "(KV3_DISC_DRIVES)\n";
    std::size_t count = 0;
    // Moves on one character after each hit, so every occurrence is counted.
    for (std::size_t at = said.find(line); at != std::string::npos; at = said.find(line, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << said;
    EXPECT_EQ(paths_of(korv3::setup::disc_drives()), std::vector<std::string>{game.string()});
}

TEST_F(DiscDrivesTest, HeaderOfAnyKindInEitherCase) {
    struct Case {
        const char* what;
        void (*make)(const fs::path&);
        bool holds;
    };
    // What matters is that the name exists once links are followed: a folder passes and a dangling
    // link does not. Only the all-upper and all-lower spellings count.
    const Case cases[] = {
        {"upper-case file", [](const fs::path& f) { file(f / "DATA1.HDR"); }, true},
        {"lower-case file", [](const fs::path& f) { file(f / "data1.hdr"); }, true},
        {"a folder of that name", [](const fs::path& f) { fs::create_directory(f / "DATA1.HDR"); }, true},
        {"a link to a file", [](const fs::path& f) {
             // The target has an unrelated name, so only the link itself can match.
             file(f / "elsewhere");
             fs::create_symlink(f / "elsewhere", f / "data1.hdr");
         }, true},
        {"a dangling link", [](const fs::path& f) { fs::create_symlink(f / "gone", f / "DATA1.HDR"); }, false},
        {"another case", [](const fs::path& f) { file(f / "Data1.Hdr"); }, false},
        {"only the cabinet", [](const fs::path& f) { file(f / "data1.cab"); }, false},
        {"in a subfolder", [](const fs::path& f) {
             fs::create_directory(f / "sub");
             file(f / "sub" / "DATA1.HDR");
         }, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new folder for each case, so no header carries over to the next.
        const fs::path f = folder("case" + std::to_string(n++));
        c.make(f);
        // On a file system that ignores case "Data1.Hdr" would match; this one does not.
        EXPECT_EQ(korv3::setup::holds_data1_hdr(f.string()), c.holds) << c.what;
    }
    EXPECT_FALSE(korv3::setup::holds_data1_hdr((root / "missing").string()));
}

TEST_F(DiscDrivesTest, RealDrivesKeepOrderAndFallBackToTheRootAsLabel) {
    const fs::path d = folder("D"), e = folder("E"), f = folder("F"), music = folder("music");
    file(d / "DATA1.HDR");
    file(e / "data1.hdr");
    file(f / "DATA1.HDR");
    file(music / "track01.cda");
    // The audio disc sits between two installer discs, so dropping it must leave D, E, F in their
    // listed order.
    const std::vector<platform::os::OpticalDrive> listed = {
        {d.string(), "KV3_DISC"}, {music.string(), "AUDIO"}, {e.string(), ""}, {f.string(), "F_DISC"}};
    const auto drives = korv3::setup::installer_drives_among(listed);
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].path, d.string());
    EXPECT_EQ(drives[0].label, "KV3_DISC");
    EXPECT_EQ(drives[1].path, e.string());
    EXPECT_EQ(drives[1].label, e.string()) << "an empty volume label shows the root";
    EXPECT_EQ(drives[2].path, f.string());
    EXPECT_TRUE(korv3::setup::installer_drives_among({}).empty());
}

TEST_F(DiscDrivesTest, StandInFolderKeepsOnlySubfoldersWithTheHeader) {
    const fs::path game = folder("drives/game"), other = folder("drives/other");
    file(game / "data1.hdr");
    file(other / "readme.txt");
    file(root / "drives" / "DATA1.HDR");  // a loose header is no drive
    fs::create_directory_symlink(game, root / "drives" / "linked");
    setenv("KV3_DISC_DRIVES", (root / "drives").string().c_str(), 1);
    auto drives = korv3::setup::disc_drives();
    // Directory listings come in no fixed order, so the result is sorted before it is checked by
    // index.
    std::sort(drives.begin(), drives.end(), [](const DiscDrive& a, const DiscDrive& b) { return a.label < b.label; });
    // Four entries are in the folder: other lacks the header and the loose file is no folder,
    // which leaves game and linked.
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].path, (root / "drives" / "game").string());
    EXPECT_EQ(drives[0].label, "game");
    EXPECT_EQ(drives[1].label, "linked") << "a link to a folder counts";
}

TEST_F(DiscDrivesTest, StandInNamingNoFolderGivesNoDrives) {
    // A plain file exists but cannot be listed, so it must give an empty result just like a
    // missing path.
    file(root / "plain");
    for (const fs::path& p : {root / "missing", root / "plain"}) {
        setenv("KV3_DISC_DRIVES", p.string().c_str(), 1);
        EXPECT_TRUE(korv3::setup::disc_drives().empty()) << p;
    }
}

}  // namespace
