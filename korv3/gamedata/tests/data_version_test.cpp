// The game-data version check over synthetic installs: every file's bytes are
// invented here and the table of both releases is made from them.

#include "korv3/gamedata/data_version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

// The archive CRC-32 written out bit by bit: polynomial 0x04C11DB7, most
// significant bit first, from 0, no final inversion.
std::uint32_t slow_crc(std::string_view bytes) {
    // The register starts at 0, so zero bytes at the front keep it at 0, and an empty text gives
    // 0.
    std::uint32_t crc = 0;
    for (const char ch : bytes) {
        // Each byte is XORed into the top eight bits, because the loop below consumes the register
        // from its highest bit down.
        crc ^= static_cast<std::uint32_t>(static_cast<unsigned char>(ch)) << 24;
        // The top bit is tested before the shift drops it; when it was set, the polynomial is
        // XORed into the shifted value.
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// The fixture builds its table with slow_crc, so this fixed value checks the helper on its own,
// apart from the code under test.
TEST(SlowCrc, KnownValue) {
    EXPECT_EQ(slow_crc("abc"), 0x2C17398Cu);
}

// These 12 names get no 1.0 fingerprint, and install_10 leaves them out. The lookup is exact, so a
// name must be spelled as in the built-in table, or its row would gain a 1.0 version.
const std::set<std::string> kOnly12 = {
    "qbd/c3/readermp3.qbd",     "qbd/c3/readermp4.qbd", "qbd/mech_engine_np.wav", "qbd/mech_footfall_2s.wav",
    "qbd/soil_concrete_2s.wav", "qbd/soil_dirt_2s.wav", "qbd/soil_grass_2s.wav",  "qbd/soil_in_water_2s.wav",
    "qbd/soil_metal_2s.wav",    "qbd/soil_mud_2s.wav",  "qbd/soil_snow_2s.wav",   "qbd/soil_water_2s.wav",
};

// The name is part of the bytes, so no two files share contents. The 1.0 text adds 15 characters
// to the name and the 1.2 text 25, so one file's releases differ in size as well as CRC: 27 and 37
// bytes for "Korv3Msg.dll".
std::string bytes_10(const std::string& name) {
    return "release 1.0 of " + name;
}
std::string bytes_12(const std::string& name) {
    return "release 1.2, patched, of " + name;
}

class DataVersion : public ::testing::Test {
protected:
    void SetUp() override {
        // Mounts, the file table and the merged-archive slot are global to the process, so each
        // test begins by replacing the first two and TearDown resets all three.
        korv3::set_mount_list({});
        korv3::add_mount(dir_.path().string());
        // The built-in table has to be back in use before its names are read below.
        korv3::set_known_game_files(nullptr, 0);
        int count = 0;
        const korv3::KnownFile* builtin = korv3::known_game_files(&count);
        ASSERT_EQ(count, 28);
        for (int i = 0; i < count; ++i) {
            const std::string name = builtin[i].name;
            // Starts as a row that 1.0 does not have: 1.0 size 0 and no hash. Only names outside
            // kOnly12 get 1.0 values next.
            korv3::KnownFile row{builtin[i].name, 0, 0, 0, 0, "", nullptr};
            if (!kOnly12.count(name)) {
                row.size_10 = static_cast<std::uint32_t>(bytes_10(name).size());
                row.crc_10 = slow_crc(bytes_10(name));
            }
            row.size_12 = static_cast<std::uint32_t>(bytes_12(name).size());
            row.crc_12 = slow_crc(bytes_12(name));
            rows_.push_back(row);
            names_.push_back(name);
        }
        // Installed only after the loop, because the table is used in place and a growing vector
        // may move its rows. rows_ must not change after this.
        korv3::set_known_game_files(rows_.data(), static_cast<int>(rows_.size()));
    }
    // Runs before the members are destroyed, also after a failed assertion, so the installed table
    // never points into a dead rows_.
    void TearDown() override {
        korv3::set_known_game_files(nullptr, 0);
        korv3::set_merged_game_path(nullptr);
        korv3::set_mount_list({});
    }

    // Tests install a whole release first and then put or remove single files; a put over an
    // installed name replaces its bytes.
    void put(const std::string& name, const std::string& bytes) { kv3test::write_file(dir_ / name, bytes); }
    void remove(const std::string& name) { fs::remove(dir_ / name); }
    void install_10() {
        for (const std::string& n : names_)
            if (!kOnly12.count(n)) put(n, bytes_10(n));
    }
    void install_12() {
        for (const std::string& n : names_) put(n, bytes_12(n));
    }

    kv3test::TempDir dir_;
    std::vector<korv3::KnownFile> rows_;
    std::vector<std::string> names_;
};

TEST_F(DataVersion, PureOneZero) {
    install_10();
    const korv3::GameDataVersion r = korv3::game_data_version();
    EXPECT_EQ(r.verdict, "1.0");
    // Only 16 files were written. The 12 that exist only in 1.2 are absent, which is just how 1.0
    // looks, so they count as 1.0 and not as missing.
    EXPECT_EQ(r.count_10, 28);
    EXPECT_EQ(r.count_12, 0);
    EXPECT_EQ(r.missing, 0);
    EXPECT_TRUE(r.patched.empty());
    EXPECT_TRUE(r.explained.empty());
    EXPECT_EQ(korv3::describe_game_data(r), "data version 1.0");
}

TEST_F(DataVersion, OneTwo) {
    install_12();
    const korv3::GameDataVersion r = korv3::game_data_version();
    EXPECT_EQ(r.verdict, "1.2");
    EXPECT_EQ(r.count_12, 28);
    EXPECT_TRUE(r.patched.empty());  // kept only for the mixed verdict
    EXPECT_EQ(korv3::describe_game_data(r), "data version 1.2");
}

// The main reader exists in both releases, so its absence fits neither. One such gap makes the
// verdict "incomplete", although the other 27 files all match 1.2.
TEST_F(DataVersion, OneTwoWithoutMainReaderIsIncomplete) {
    install_12();
    remove("qbd/reader.qbd");
    const korv3::GameDataVersion r = korv3::game_data_version();
    EXPECT_EQ(r.verdict, "incomplete");
    EXPECT_EQ(r.missing, 1);
    EXPECT_EQ(r.explained, std::vector<std::string>{"qbd/reader.qbd"});
    EXPECT_TRUE(r.patched.empty());
    EXPECT_EQ(korv3::describe_game_data(r), "data version incomplete (missing: qbd/reader.qbd)");
}

TEST_F(DataVersion, OneTwoWithoutAOneTwoOnlyFileIsMixed) {
    install_12();
    remove("qbd/soil_mud_2s.wav");
    const korv3::GameDataVersion r = korv3::game_data_version();
    EXPECT_EQ(r.verdict, "1.0 with 1.2 files");
    EXPECT_EQ(r.count_12, 27);
    // The absent file's row has no 1.0 version, so its absence counts for 1.0: 27 + 1 = 28, with
    // nothing missing.
    EXPECT_EQ(r.count_10, 1);
    EXPECT_EQ(r.patched.size(), 27u);
    EXPECT_EQ(korv3::describe_game_data(r), "data version 1.0 with 1.2 files (27 of 28 patched, 1 not)");
}

TEST_F(DataVersion, OneZeroWithTheTwoNewArchivesIsMixed) {
    install_10();
    put("qbd/c3/readermp3.qbd", bytes_12("qbd/c3/readermp3.qbd"));
    put("qbd/c3/readermp4.qbd", bytes_12("qbd/c3/readermp4.qbd"));
    const korv3::GameDataVersion r = korv3::game_data_version();
    EXPECT_EQ(r.verdict, "1.0 with 1.2 files");
    EXPECT_EQ(r.patched, (std::vector<std::string>{"qbd/c3/readermp3.qbd", "qbd/c3/readermp4.qbd"}));
    // The 26 are the 16 files of 1.0 plus the 10 files only in 1.2 that are still absent.
    EXPECT_EQ(korv3::describe_game_data(r), "data version 1.0 with 1.2 files (2 of 28 patched, 26 not)");
}

TEST_F(DataVersion, ModdedArchiveIsUnknownAndWinsOverMissing) {
    install_12();
    put("qbd/c3/draxel.qbd", "a mod's world archive");
    korv3::GameDataVersion r = korv3::game_data_version();
    EXPECT_EQ(r.verdict, "unknown");
    EXPECT_EQ(r.explained, std::vector<std::string>{"qbd/c3/draxel.qbd"});
    EXPECT_TRUE(r.patched.empty());
    EXPECT_EQ(korv3::describe_game_data(r),
              "data version unknown (neither 1.0's nor 1.2's: qbd/c3/draxel.qbd)");

    // With one file modified and another missing, "unknown" outranks "incomplete". The missing
    // file is still counted, but explained lists only the file of neither release.
    remove("qbd/reader.qbd");
    r = korv3::game_data_version();
    EXPECT_EQ(r.verdict, "unknown");
    EXPECT_EQ(r.missing, 1);
    EXPECT_EQ(r.explained, std::vector<std::string>{"qbd/c3/draxel.qbd"});
}

// The fingerprint is the pair: the same CRC at another size (leading zero bytes
// leave this CRC unchanged) or the same size with other bytes is neither release.
TEST_F(DataVersion, SizeAndCrcMustBothMatch) {
    install_12();
    const std::string n = "Korv3Msg.dll";
    // Two zero bytes in front make 39 bytes instead of 37 with the same CRC, so only the size can
    // tell the files apart.
    const std::string padded = std::string(2, '\0') + bytes_12(n);
    ASSERT_EQ(slow_crc(padded), slow_crc(bytes_12(n)));
    put(n, padded);
    EXPECT_EQ(korv3::game_data_version().verdict, "unknown");
    EXPECT_EQ(korv3::file_version(n), 0);

    std::string same_size = bytes_12(n);
    // Flips one bit of the last character ("l" becomes "m"). The size stays 37, and a CRC always
    // changes on a single flipped bit.
    same_size.back() ^= 1;
    put(n, same_size);
    EXPECT_EQ(korv3::game_data_version().verdict, "unknown");
    EXPECT_EQ(korv3::file_version(n), 0);
}

TEST_F(DataVersion, FileVersion) {
    install_10();
    put("qbd/c3/readermp3.qbd", bytes_12("qbd/c3/readermp3.qbd"));
    put("qbd/c3/readermp4.qbd", "neither");
    put("qbd/reader.qbd", bytes_12("qbd/reader.qbd"));
    // Holds bytes that would match the reader's 1.2 row, to show that rows are chosen by name and
    // not by contents.
    put("outside.qbd", bytes_12("qbd/reader.qbd"));
    // The absent soil_mud file gives -1 here, although the whole-install report counts the same
    // absence as a sign of 1.0.
    const struct {
        const char* name;
        int want;
    } cases[] = {
        {"qbd/reader.qbd", 12},
        {"qbd/c3/draxel.qbd", 10},
        {"QBD\\C3\\Draxel.QBD", 10},  // game code spells paths its own way
        {"qbd/c3/readermp3.qbd", 12},
        {"qbd/c3/readermp4.qbd", 0},  // 1.2-only row: no 1.0 answer
        {"qbd/soil_mud_2s.wav", -1},
        {"outside.qbd", 0},  // not in the table, though it exists
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(korv3::file_version(c.name), c.want) << c.name;
}

TEST_F(DataVersion, FingerprintAcrossPieces) {
    // 196625 bytes: three full pieces of 64 KiB and a tail of 17, so the CRC has to carry over
    // from piece to piece and the short last read must count.
    std::string big(3 * 65536 + 17, '\0');
    // i * 131 alone repeats every 256 bytes and would make all full pieces alike. The i / 7 term
    // makes them differ, so a piece read twice or out of order shows in the CRC.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    put("big.bin", big);
    put("empty.bin", "");
    std::uint32_t size = 1, crc = 1;
    ASSERT_TRUE(korv3::file_fingerprint("big.bin", &size, &crc));
    EXPECT_EQ(size, big.size());
    EXPECT_EQ(crc, slow_crc(big));
    // size still holds the big file's length here, so the zeros show that reading an empty file
    // succeeds and writes its results.
    ASSERT_TRUE(korv3::file_fingerprint("empty.bin", &size, &crc));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(crc, 0u);
    EXPECT_FALSE(korv3::file_fingerprint("nothing.bin", &size, &crc));
}

// A folder where a known file should be cannot be read: absent for the
// verdict, -1 for the file's version.
TEST_F(DataVersion, UnreadableKnownFileCountsAsAbsent) {
    install_10();
    // The file must go first, since a folder cannot be made where a file of that name stands.
    remove("force_eff.ifr");
    fs::create_directories(dir_ / "force_eff.ifr");
    const korv3::GameDataVersion r = korv3::game_data_version();
    EXPECT_EQ(r.verdict, "incomplete");
    EXPECT_EQ(r.explained, std::vector<std::string>{"force_eff.ifr"});
    EXPECT_EQ(korv3::file_version("force_eff.ifr"), -1);
}

// The slot takes a plain function pointer, which cannot capture anything, so the test passes the
// answer and the last path asked for through globals.
std::string g_behind;
std::string g_asked;
std::string behind_fn(std::string_view game_path) {
    g_asked = std::string(game_path);
    return game_path == "qbd/c3/anim.qbd" ? g_behind : std::string();
}

TEST_F(DataVersion, MergedArchiveReadsTheGamesOwnFile) {
    EXPECT_EQ(korv3::merged_game_path("qbd/c3/anim.qbd"), "");  // empty slot
    install_12();
    // The mounted file matches neither release, so an answer of 12 below can only come from the
    // file in the other folder.
    put("qbd/c3/anim.qbd", "the merged archive of a mod");
    kv3test::TempDir own;
    kv3test::write_file(own / "anim.qbd", bytes_12("qbd/c3/anim.qbd"));
    g_behind = (own / "anim.qbd").string();
    korv3::set_merged_game_path(&behind_fn);
    EXPECT_EQ(korv3::merged_game_path("qbd/c3/anim.qbd"), g_behind);
    EXPECT_EQ(korv3::file_version("qbd/c3/anim.qbd"), 12);
    // Checked before game_data_version runs, whose own lookups may overwrite the recorded path.
    EXPECT_EQ(g_asked, "qbd/c3/anim.qbd");
    EXPECT_EQ(korv3::game_data_version().verdict, "1.2");

    korv3::set_merged_game_path(nullptr);
    EXPECT_EQ(korv3::merged_game_path("qbd/c3/anim.qbd"), "");
    // With the slot cleared, the same name is read through the mounts again, and the result for
    // the game's own file must not linger.
    EXPECT_EQ(korv3::file_version("qbd/c3/anim.qbd"), 0);
}

TEST(DataVersionTable, BuiltInHasTheNamesButNoFingerprints) {
    korv3::set_known_game_files(nullptr, 0);
    int count = 0;
    const korv3::KnownFile* rows = korv3::known_game_files(&count);
    ASSERT_EQ(count, 28);
    EXPECT_STREQ(rows[0].name, "qbd/reader.qbd");
    EXPECT_STREQ(rows[12].name, "qbd/c3/draxel.qbd");
    EXPECT_STREQ(rows[26].name, "Korv3Msg.dll");
    EXPECT_STREQ(rows[27].name, "force_eff.ifr");
    for (int i = 0; i < count; ++i) EXPECT_FALSE(korv3::has_fingerprints(rows[i])) << rows[i].name;

    // A 1.2 size other than 0 is what marks a row as fingerprinted. This local array is safe to
    // install only because the built-in table is restored before it goes out of scope.
    const korv3::KnownFile one[] = {{"x.qbd", 0, 0, 5, 1, "", nullptr}};
    korv3::set_known_game_files(one, 1);
    EXPECT_EQ(korv3::known_game_files(&count), one);
    EXPECT_EQ(count, 1);
    korv3::set_known_game_files(nullptr, 0);
    // Compares pointers: restoring gives back the same built-in rows, not a copy.
    EXPECT_EQ(korv3::known_game_files(&count), rows);
}

// Without the fingerprints nothing can be matched; the log says why.
TEST(DataVersionTable, MissingFingerprintsAreLogged) {
    kv3test::TempDir dir;
    korv3::set_mount_list({});
    korv3::add_mount(dir.path().string());
    // This test does without the fixture, whose SetUp would install fingerprints.
    korv3::set_known_game_files(nullptr, 0);
    kv3test::write_file(dir / "qbd/reader.qbd", "some archive");

    ::testing::internal::CaptureStdout();
    const korv3::GameDataVersion r = korv3::game_data_version();
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(
        log,
        "kv3: this build cannot tell whether your game files are 1.0 or 1.2; it plays them as they are\n");
    EXPECT_EQ(r.verdict, "unknown");
    EXPECT_EQ(r.explained, std::vector<std::string>{"qbd/reader.qbd"});
    // All 27 absent files are missing here, those only in 1.2 included: without fingerprints an
    // absence cannot count for 1.0 as it does in the fixture's tests.
    EXPECT_EQ(r.missing, 27);
    // The file can be read but matches nothing, hence 0 and not -1.
    EXPECT_EQ(korv3::file_version("qbd/reader.qbd"), 0);
    korv3::set_mount_list({});
}

// One report is reused with only some fields changed, which shows that the verdict alone picks the
// fields used: explained stays filled in the mixed case but does not appear in its text.
TEST(DataVersionText, DescriptionsOfMadeUpReports) {
    korv3::GameDataVersion r;
    r.verdict = "unknown";
    r.explained = {"a.qbd", "b.wav"};
    EXPECT_EQ(korv3::describe_game_data(r), "data version unknown (neither 1.0's nor 1.2's: a.qbd b.wav)");
    r.verdict = "incomplete";
    EXPECT_EQ(korv3::describe_game_data(r), "data version incomplete (missing: a.qbd b.wav)");
    r.verdict = "1.0 with 1.2 files";
    r.count_10 = 3;
    r.count_12 = 25;
    // patched is empty here, so the 25 comes from count_12 and the 3 from count_10.
    EXPECT_EQ(korv3::describe_game_data(r), "data version 1.0 with 1.2 files (25 of 28 patched, 3 not)");
}

TEST(DataVersionText, Note) {
    EXPECT_EQ(
        korv3::game_data_note(""),
        "Some files look modded or from another version. The rebuild reads data mods, but they may not play "
        "right; a mod that patches the old Korv3.exe won't apply.");
    // Names are put in parentheses before the first full stop; with an empty list the parentheses
    // go too.
    EXPECT_EQ(
        korv3::game_data_note("qbd/c3/draxel.qbd"),
        "Some files look modded or from another version (qbd/c3/draxel.qbd). The rebuild reads data mods, "
        "but they may not play right; a mod that patches the old Korv3.exe won't apply.");
}

}  // namespace
