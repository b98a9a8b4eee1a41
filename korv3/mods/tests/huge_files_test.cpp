// Files a mod brings are read whole only up to the cap of their kind: a file of
// gigabytes (a sparse one costs its maker nothing) is refused by its size,
// told once with its name and the cap, and never read.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korv3/mods/archive_tables.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/check/mod_check.h"
#include "korv3/mods/mod_campaign.h"
#include "korv3/mods/mod_info.h"
#include "korv3/mods/mount/effective_changes.h"
#include "korv3/mods/mount/mounted_mods.h"
#include "platform/os/regular_file.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kThreeGib = std::uint64_t{3} << 30;

// Runs `work` with standard output captured; the bytes it read in `read` (-1
// where the system does not count them).
std::string said_by(const std::function<void()>& work, long long& read) {
    testing::internal::CaptureStdout();
    read = kv3test::bytes_read_by(work);
    return testing::internal::GetCapturedStdout();
}

// A bound on the bytes read while a huge file is looked at: the small files
// beside it, never the huge one.
constexpr long long kSmallReads = 1 << 20;

TEST(HugeModFiles, ScanTellsAHugeModTxtOnceAndReadsTheOthers) {
    kv3test::TempDir tmp;
    const fs::path huge = tmp / "mods" / "big" / "mod.txt";
    kv3test::write_sparse_file(huge, "name=Big\n", kThreeGib);
    kv3test::write_file(tmp / "mods" / "fine" / "mod.txt", "name=Fine\n");
    for (int round = 0; round < 2; ++round) {
        std::vector<korv3::ModInfo> mods;
        long long read = 0;
        const std::string said = said_by([&] { mods = korv3::scan_mods(tmp.path().string()); }, read);
        ASSERT_EQ(mods.size(), 2u);
        EXPECT_EQ(mods[0].folder, "big");
        EXPECT_EQ(mods[0].name, "");
        EXPECT_EQ(mods[0].problem, "mod.txt is larger than 4194304 bytes");
        EXPECT_EQ(mods[1].name, "Fine");
        EXPECT_EQ(mods[1].problem, "");
        EXPECT_EQ(said, round == 0 ? "kv3: " + huge.generic_string() +
                                         " is larger than 4194304 bytes, the most a mod's text file may "
                                         "hold; it is not read\n"
                                   : std::string())
            << round;
        if (read >= 0) {
            EXPECT_LT(read, kSmallReads);
        }
    }
}

TEST(HugeModFiles, CheckRefusesAHugeModTxt) {
    kv3test::TempDir tmp;
    kv3test::write_sparse_file(tmp / "m" / "mod.txt", "name=Big\n", kThreeGib);
    std::int32_t errors = 0;
    long long read = 0;
    std::vector<std::string> lines;
    said_by([&] { lines = korv3::mod_check((tmp / "m").string(), "", &errors, nullptr); }, read);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "error: mod.txt: mod.txt is larger than 4194304 bytes, the most it may hold");
    EXPECT_GE(errors, 1);
    if (read >= 0) {
        EXPECT_LT(read, kSmallReads);
    }
}

TEST(HugeModFiles, AHugeCampaignFileIsRefusedAndANormalOneReads) {
    kv3test::TempDir tmp;
    kv3test::write_sparse_file(tmp / "m" / "huge.txt", "name=Huge\n", kThreeGib);
    kv3test::write_file(tmp / "m" / "fine.txt", "name=Fine\nmission=c1m1\n");
    korv3::CampaignFile huge;
    long long read = 0;
    bool loaded = true;
    said_by([&] { loaded = korv3::load_mod_campaign((tmp / "m").string(), "m", "huge.txt", huge); }, read);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(huge.error, "campaign=huge.txt: larger than 4194304 bytes");
    if (read >= 0) {
        EXPECT_LT(read, kSmallReads);
    }
    korv3::CampaignFile fine;
    korv3::load_mod_campaign((tmp / "m").string(), "m", "fine.txt", fine);
    EXPECT_EQ(fine.name, "Fine");
}

TEST(HugeModFiles, TheTextFileReaderStopsAtTheCap) {
    kv3test::TempDir tmp;
    kv3test::write_sparse_file(tmp / "marker.txt", "source=/x\n", kThreeGib);
    kv3test::write_file(tmp / "small.txt", "source=/y\n");
    long long read = 0;
    std::string text = "old";
    said_by([&] { text = korv3::read_text_file((tmp / "marker.txt").string()); }, read);
    EXPECT_EQ(text, "");
    if (read >= 0) {
        EXPECT_LT(read, kSmallReads);
    }
    EXPECT_EQ(korv3::read_text_file((tmp / "small.txt").string()), "source=/y\n");
}

// An entries file larger than any archive can be is left out of the mounted
// mods' record with its line, and its bytes are not read for the mods' hash.
TEST(HugeModFiles, AHugeEntriesFileIsNeitherReadNorHashed) {
    kv3test::TempDir tmp;
    kv3test::write_file(tmp / "w" / "mods" / "m" / "mod.txt", "name=M\n");
    const fs::path entries = tmp / "w" / "mods" / "m" / "qbd" / "reader.qbd.entries";
    kv3test::write_sparse_file(entries, "", kThreeGib);
    fs::create_directories(tmp / "game" / "qbd");
    long long read = 0;
    const std::string said =
        said_by([&] { korv3::mods_hash((tmp / "w").string(), {"m"}, (tmp / "game").string()); }, read);
    EXPECT_NE(said.find("kv3: " + entries.generic_string() +
                        " is larger than 2147483647 bytes, the most a game file may hold; it is not read\n"),
              std::string::npos)
        << said;
    if (read >= 0) {
        EXPECT_LT(read, kSmallReads);
    }
}

// Records may share their bytes, but all they copy out together never exceeds
// the file: a few records naming the same large run cannot multiply it.
TEST(HugeModFiles, RecordsSharingTheirBytesCopyNoMoreThanTheFile) {
    kv3test::TempDir tmp;
    const std::string data(100000, 'd');
    auto archive = [&](int records) {
        std::string bytes = data;
        for (int i = 0; i < records; ++i)
            kv3test::put_qbd_record(bytes, 0, static_cast<std::uint32_t>(data.size()),
                                    "e" + std::to_string(i));
        kv3test::put_qbd_footer(bytes, 1, records);
        return bytes;
    };
    kv3test::write_file(tmp / "one.qbd", archive(1));
    kv3test::write_file(tmp / "many.qbd", archive(40));
    std::vector<korv3::ArchiveEntry> got;
    ASSERT_TRUE(korv3::read_archive_entries((tmp / "one.qbd").string(), got));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data.size(), data.size());
    EXPECT_FALSE(korv3::read_archive_entries((tmp / "many.qbd").string(), got));
    EXPECT_TRUE(got.empty());
}

}  // namespace
