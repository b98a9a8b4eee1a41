// The reader archive's trailer words, its size and CRC, and the installer
// header's listing, against a known files table with invented rows.
#include <gtest/gtest.h>

#include "korv3/source/source_rules.h"
#include "korv3/source/tests/source_fixtures.h"
#include "testing/testing.h"

namespace {

using namespace korv3::source;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Both archives carry the game's word at n - 8, so the trailer alone can't tell them apart. Their
// sizes, 3001 and 3007, and their seeds differ, which gives the invented table two separate size
// and CRC pairs to match.
const std::string k10 = korv3test::reader_bytes(3001, 1, 1);
const std::string k12 = korv3test::reader_bytes(3007, 1, 2);

// The table must stay in scope while identify_reader runs, because its destructor puts the
// built-in table back.
TEST(SourceRules, ReaderArchives) {
    korv3test::InventedTable table(k10, k12);
    // At 12 bytes the word at n - 8 starts at offset 4 and the word at n - 12 at offset 0, so this
    // is the shortest archive that can hold both. The 0x55 filler keeps the other word from
    // matching. The explicit length 4 keeps the literal's zero bytes; without it the replacement
    // would be one byte and the string would shrink to 9.
    std::string twelve_kv3(12, '\x55');
    twelve_kv3.replace(4, 4, std::string("\x01\x00\x00\x00", 4));
    std::string twelve_vr(12, '\x55');
    twelve_vr.replace(0, 4, std::string("\x02\x00\x00\x00", 4));
    std::string both(16, '\0');  // word at n - 8 wins over n - 12
    // For 16 bytes, n - 12 is offset 4 and n - 8 is offset 8. The words are little-endian, so one
    // low byte among zeros makes the whole word 2 or 1.
    both[4] = 2;
    both[8] = 1;
    // Flipping one bit at offset 5 keeps the size at 3001 and leaves the trailer word at offset
    // 2993 alone. The archive is still the game's, but no release can be named.
    std::string wrong_crc = k10;
    wrong_crc[5] ^= 1;
    const struct {
        const char* what;
        std::string bytes;
        const char* key;
        const char* version;
        int weight;
    } cases[] = {
        {"11 bytes", std::string(11, '\x01'), "", "", 0},
        {"12 bytes, the game's word", twelve_kv3, "kv3", "", 10},
        {"12 bytes, the expansion's word", twelve_vr, "vr", "", 2},
        {"both words", both, "kv3", "", 10},
        {"release 1.0", k10, "kv3", "1.0", 10},
        {"release 1.2", k12, "kv3", "1.2", 10},
        {"1.0's size, another CRC", wrong_crc, "kv3", "", 10},
        {"neither word", std::string(40, '\x09'), "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kv3test::save_seed("fuzz_source_rules", std::string("reader-") + c.what, c.bytes);
        const tolvek::Identity id = identify_reader(bytes_of(c.bytes));
        EXPECT_EQ(id.key, c.key);
        EXPECT_EQ(id.version, c.version);
        EXPECT_EQ(id.weight, c.weight);
        EXPECT_EQ(id.note, "");
    }
}

TEST(SourceRules, InstallerHeaders) {
    korv3test::InventedTable table(k10, k12);
    // The contents are filler, not k12's bytes, so a release found from this listing can come from
    // the size 3007 alone. The expansion case reuses it to show that readersa1.qbd decides the
    // game and leaves the version empty.
    const std::string reader_12 = std::string(k12.size(), 'r');
    const struct {
        const char* what;
        std::vector<cabtest::Entry> files;
        GameCode game;
        const char* version;
        const char* note;
    } cases[] = {
        {"1.0 by size", {{"qbd", "reader.qbd", std::string(k10.size(), 'x')}}, kv3, "1.0", ""},
        {"capitals, 1.2 by size", {{"QBD", "READER.QBD", reader_12}, {"", "setup.ini", "x"}}, kv3, "1.2", ""},
        {"an unknown size", {{"qbd", "reader.qbd", "abc"}}, kv3, "", ""},
        {"the expansion", {{"qbd", "reader.qbd", reader_12}, {"qbd/c1", "readersa1.qbd", "y"}}, vr, "", ""},
        {"an empty reader", {{"qbd", "reader.qbd", ""}}, none, "", "its installer holds no game data"},
        {"no game data", {{"", "readme.txt", "hello"}}, none, "", "its installer holds no game data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const cabtest::Pair pair = korv3test::installer(c.files);
        kv3test::save_seed("fuzz_source_rules", std::string("header-") + c.what,
                           std::string(pair.hdr.begin(), pair.hdr.end()));
        const InstallerVersion v = installer_version(pair.hdr);
        EXPECT_EQ(v.game, c.game);
        EXPECT_EQ(v.version, c.version);
        EXPECT_EQ(v.note, c.note);
        const tolvek::Identity id = identify_installer(pair.hdr);
        EXPECT_EQ(id.key, c.game == kv3 ? "kv3" : c.game == vr ? "vr" : "");
        EXPECT_EQ(id.note, c.note);
    }
    // The text between the brackets depends on how the parse failed, so only the two fixed ends of
    // the note are checked.
    const InstallerVersion bad = installer_version(bytes_of("not a header at all"));
    EXPECT_EQ(bad.game, none);
    EXPECT_TRUE(bad.note.starts_with("its installer header could not be read (")) << bad.note;
    EXPECT_TRUE(bad.note.ends_with(")"));
}

TEST(SourceRules, InstallerInAFolder) {
    korv3test::InventedTable table(k10, k12);
    const cabtest::Pair pair = korv3test::installer({{"qbd", "reader.qbd", std::string(k10.size(), 'x')}});
    const std::string header(pair.hdr.begin(), pair.hdr.end());
    std::string padded = header;
    // 9 MiB is above the 8 MiB that the rules give data1.hdr. The zero padding leaves the header
    // readable, so the refusal below must come from its size.
    padded.resize(9u << 20, '\0');
    kv3test::TempDir dir;
    kv3test::write_file(dir / "upper/DATA1.HDR", header);
    kv3test::write_file(dir / "lower/data1.hdr", header);
    kv3test::write_file(dir / "mixed/Data1.Hdr", header);
    kv3test::write_file(dir / "large/DATA1.HDR", padded);
    ASSERT_EQ(installer_version(Bytes(padded.begin(), padded.end())).game, kv3);  // parsed it would be the game's
    EXPECT_EQ(installer_version_from_folder((dir / "upper").string()), kv3);
    EXPECT_EQ(installer_version_from_folder((dir / "lower").string()), kv3);
    EXPECT_EQ(installer_version_from_folder((dir / "mixed").string()), none);
    EXPECT_EQ(installer_version_from_folder((dir / "large").string()), none);
    EXPECT_EQ(installer_version_from_folder((dir / "missing").string()), none);
    // A header larger than the limit is refused by its size, not read.
    kv3test::write_file(dir / "huge/DATA1.HDR", header);
    // The real header stays at the front of a file stretched to 64 MiB.
    std::filesystem::resize_file(dir / "huge/DATA1.HDR", std::uintmax_t{64} << 20);
    // Starts as kv3 so that the none expected below can only have been written by the lookup.
    GameCode huge = kv3;
    const long long read =
        kv3test::bytes_read_by([&] { huge = installer_version_from_folder((dir / "huge").string()); });
    EXPECT_EQ(huge, none);
    if (read >= 0) {
        EXPECT_LE(read, 1);
    }
}

TEST(SourceRules, TheRulesInTheirOrder) {
    const tolvek::SourceRules& rules = source_rules();
    // Two calls must give the same object, not equal copies.
    EXPECT_EQ(&rules, &source_rules());
    ASSERT_EQ(rules.rules.size(), 2u);
    EXPECT_EQ(rules.rules[0].kind, tolvek::SourceRule::installed);
    EXPECT_EQ(rules.rules[0].path, "qbd/reader.qbd");
    // This is 64 MiB for the reader archive; the header's 0x800000 is 8 MiB.
    EXPECT_EQ(rules.rules[0].max_bytes, 0x4000000u);
    EXPECT_EQ(rules.rules[1].kind, tolvek::SourceRule::disc);
    EXPECT_EQ(rules.rules[1].path, "data1.hdr");
    EXPECT_EQ(rules.rules[1].max_bytes, 0x800000u);
    EXPECT_EQ(rules.names, std::vector<std::string>{"korv3.exe"});
}

}  // namespace
