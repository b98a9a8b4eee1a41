/*
 * Checks that a disc is opened from an ISO image, a raw image, a CUE sheet or a plain folder, and
 * that its files are listed, found and read alike in each form. The tests build a source in a
 * TempDir, open it with DiscImage, and compare names and bytes with what went in. Images come from
 * disctest::make_iso or, outside Windows, from xorriso. Broken input goes through open_error,
 * which boils an attempt down to one string. One test also runs write_cd_tracks on the same sheet,
 * to see data and audio tracks work from one .bin.
 */
#include "tolvek/disc/disc_image.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "disc_fixtures.h"
#include "testing/testing.h"
#include "tolvek/disc/cue_sheet.h"

namespace {

namespace fs = std::filesystem;

// The standard fixes the output of mt19937 for a given seed, so a failing test meets the same
// bytes again on any platform.
std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(rng());
    return out;
}

// A failed read is reported but does not stop the test, because a function that returns a value
// cannot use the ASSERT macros. The comparison in the caller then runs on whatever the buffer
// holds.
std::string read_whole(tolvek::DiscImage& disc, const tolvek::DiscFile& file) {
    std::string out(file.size, '\0');
    EXPECT_TRUE(disc.read_file(file, 0, file.size, reinterpret_cast<std::uint8_t*>(out.data())));
    return out;
}

// Sorted, so that tests using it do not depend on the order of the entries. Where order matters, a
// test looks at disc.entries itself.
std::vector<std::string> names(const tolvek::DiscImage& disc) {
    std::vector<std::string> out;
    for (const auto& e : disc.entries) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
}

// Success becomes "ok" so that a table can hold good and bad cases in one column.
std::string open_error(const fs::path& path) {
    tolvek::DiscImage disc;
    std::string error;
    return disc.open(path.string(), &error) ? "ok" : error;
}

// The ISO image the disc tools make of a small tree, opened plain and as the
// data track of a CUE sheet with ten audio tracks after it.
TEST(DiscImage, ToolMadeImageAndItsCueSheet) {
    kv3test::TempDir dir;
    // 5000 bytes fill two sectors and part of a third, so reading the file back crosses sector
    // borders and ends inside a sector.
    const std::string intro = random_bytes(5000, 7);
    kv3test::write_file(dir / "src" / "video" / "intro.avi", intro);
    kv3test::write_file(dir / "src" / "readme.txt", "read me\n");
#ifdef _WIN32
    // Windows has no disc tool to run: the image of the same tree is made by the tests' own writer.
    kv3test::write_file(dir / "disc.iso",
                        disctest::make_iso({{"README.TXT;1", "read me\n"}, {"VIDEO/INTRO.AVI;1", intro}}));
    const std::string iso = kv3test::read_file(dir / "disc.iso");
#else
    ASSERT_EQ(kv3test::run("xorriso -as mkisofs -quiet -o '" + (dir / "disc.iso").string() + "' '" +
                           (dir / "src").string() + "' 2>/dev/null"),
              0);
    const std::string iso = kv3test::read_file(dir / "disc.iso");
    kv3test::save_seed("fuzz_disc_image", "xorriso.iso", iso.substr(0, 20 * 2048));
#endif

    tolvek::DiscImage disc;
    std::string error;
    ASSERT_TRUE(disc.open((dir / "disc.iso").string(), &error)) << error;
    // The ";1" that ISO 9660 puts after a file's name is not part of the entry's name. Below, find
    // ignores case but needs the whole path, so "intro.avi" without its folder finds nothing.
    EXPECT_EQ(names(disc), (std::vector<std::string>{"README.TXT", "VIDEO/INTRO.AVI"}));
    EXPECT_EQ(disc.describe_raw(), "ISO image");
    const tolvek::DiscFile* file = disc.find("video/intro.avi");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->name, "VIDEO/INTRO.AVI");
    EXPECT_EQ(disc.find("intro.avi"), nullptr);
    EXPECT_EQ(read_whole(disc, *file), intro);
    // The buffer has room for 11 bytes, so the read of 11 from 4990 is refused because it would
    // end at 5001, past the file, and not for want of space. Reading 0 bytes is fine at 5000, the
    // very end, and refused at 5001.
    std::uint8_t tail[11] = {};
    EXPECT_TRUE(disc.read_file(*file, 4990, 10, tail));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tail), 10), intro.substr(4990));
    EXPECT_FALSE(disc.read_file(*file, 4990, 11, tail));
    EXPECT_TRUE(disc.read_file(*file, 5000, 0, tail));
    EXPECT_FALSE(disc.read_file(*file, 5001, 0, tail));

    // One .bin: the tree as a Mode 1 track, then tracks 2 to 11, each after a
    // two-sector pregap that belongs to no WAV file.
    std::string bin = disctest::wrap_raw(iso, 1);
    std::string sheet = "FILE \"game disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    std::map<int, std::string> audio;
    for (int t = 2; t <= 11; ++t) {
        // The length so far in sectors is where the pregap starts, and it becomes INDEX 00; INDEX
        // 01 lies two sectors later. This works because the image and every track before it are
        // whole 2352-byte sectors.
        const int start = static_cast<int>(bin.size() / 2352);
        // The pregap is made as track 100 + t, so its first byte is 28 higher (mod 256) than that
        // of the track itself. A pregap copied into a WAV would therefore show in the comparison
        // below.
        bin += disctest::audio_sectors(100 + t, 2);
        // Track 2 has ten sectors, 23520 bytes, to match the sizes checked at the end. The others
        // have t + 5, so neighbouring tracks differ in length, and a border set wrongly changes
        // the size of a file.
        audio[t] = disctest::audio_sectors(t, t == 2 ? 10 : t + 5);
        bin += audio[t];
        sheet += "  TRACK " + std::string(t < 10 ? "0" : "") + std::to_string(t) + " AUDIO\n    INDEX 00 " +
                 disctest::cue_time(start) + "\n    INDEX 01 " + disctest::cue_time(start + 2) + "\n";
    }
    kv3test::write_file(dir / "game disc.bin", bin);
    kv3test::write_file(dir / "game.cue", sheet);

    tolvek::DiscImage from_cue;
    ASSERT_TRUE(from_cue.open((dir / "game.cue").string(), &error)) << error;
    EXPECT_EQ(from_cue.cue_path, (dir / "game.cue").string());
    EXPECT_EQ(from_cue.describe_raw(), "raw image (2352-byte sectors)");
    EXPECT_EQ(names(from_cue), (std::vector<std::string>{"README.TXT", "VIDEO/INTRO.AVI"}));
    EXPECT_EQ(read_whole(from_cue, *from_cue.find("VIDEO/intro.AVI")), intro);

    std::vector<int> numbers;
    const int written = tolvek::write_cd_tracks(
        (dir / "game.cue").string(), (dir / "music").string(), [&](int n, std::uint64_t) { numbers.push_back(n); },
        &error, {});
    EXPECT_EQ(written, 10);
    // Track 1 is data: it is neither reported nor counted, and no track01.wav appears.
    EXPECT_EQ(numbers, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    for (int t = 2; t <= 11; ++t) {
        char name[24];  // room for any int, as the compiler counts it
        std::snprintf(name, sizeof name, "track%02d.wav", t);
        const std::string wav = kv3test::read_file(dir / "music" / name);
        const std::vector<std::uint8_t> header = tolvek::cd_wav_header(static_cast<std::uint32_t>(audio[t].size()));
        EXPECT_EQ(wav, std::string(header.begin(), header.end()) + audio[t]) << name;
    }
    const std::string ten = kv3test::read_file(dir / "music" / "track02.wav");
    ASSERT_EQ(ten.size(), 44u + 23520u);
    auto le32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(ten[at])) |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(ten[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(ten[at + 2])) << 16;
    };
    EXPECT_EQ(le32(4), 23556u);
    EXPECT_EQ(le32(40), 23520u);
    EXPECT_FALSE(fs::exists(dir / "music" / "track01.wav"));
}

TEST(DiscImage, SectorSizesAreJudgedByTheBytes) {
    kv3test::TempDir dir;
    const std::string data = random_bytes(3000, 1);
    // "SETUP.;1" has no extension, and its entry is expected as plain "SETUP", without the dot or
    // the version. The 3000 bytes take two sectors, so in a raw image the read has to step over
    // the bytes that lie between the data of one sector and the next.
    const std::string iso = disctest::make_iso({{"README.TXT;1", "hello"}, {"SETUP.;1", data}});
    kv3test::save_seed("fuzz_disc_image", "small.iso", iso);
    struct Case {
        const char* name;
        std::string bytes;
        std::string describe;
        std::int32_t data_offset;
    };
    // The extensions mislead on purpose: a plain image is called .bin and a raw one .iso. The last
    // column is where the data starts inside a stored sector, 0 for a plain image.
    const Case cases[] = {
        {"plain.bin", iso, "ISO image", 0},
        {"mode1.iso", disctest::wrap_raw(iso, 1), "raw image (2352-byte sectors)", 16},
        {"mode2.img", disctest::wrap_raw(iso, 2), "raw image (2352-byte sectors)", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kv3test::write_file(dir / c.name, c.bytes);
        tolvek::DiscImage disc;
        std::string error;
        ASSERT_TRUE(disc.open((dir / c.name).string(), &error)) << error;
        EXPECT_EQ(disc.describe_raw(), c.describe);
        EXPECT_EQ(disc.data_offset, c.data_offset);
        EXPECT_EQ(names(disc), (std::vector<std::string>{"README.TXT", "SETUP"}));
        EXPECT_EQ(read_whole(disc, *disc.find("setup")), data);
    }
}

TEST(DiscImage, CueSheetTracks) {
    kv3test::TempDir dir;
    const std::string iso = disctest::make_iso({{"A.TXT;1", "abc"}});
    kv3test::write_file(dir / "music.bin", disctest::audio_sectors(1, 4));
    kv3test::write_file(dir / "data.bin", disctest::wrap_raw(iso, 1));
    kv3test::write_file(dir / "data2048.iso", iso);
#ifdef _WIN32
    // Windows has no fifo in its file system: its device names, found in every folder, are what stands
    // there instead and blocks a read as a fifo would.
    const std::string fifo = "NUL";
    const std::string device = "NUL";
#else
    const std::string fifo = "pipe.bin";
    const std::string device = "/dev/zero";
    kv3test::make_fifo(dir / fifo);
#endif
    struct Case {
        std::string sheet;
        std::string result;
    };
    const std::string cue = (dir / "s.cue").string();
    // The first sheet puts the data track second and in a file of its own, so the reader must pass
    // over the audio track and take the right FILE. Starting data.bin at 00:00:01 moves the whole
    // image by one sector, so the volume descriptor is no longer found at sector 16. A mode that
    // is not read is refused by its name in the sheet, although the file behind it is a good raw
    // image.
    const Case cases[] = {
        {"FILE music.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE data.bin BINARY\nTRACK 02 "
         "MODE1/2352\n"
         "INDEX 00 00:00:00\nINDEX 01 00:00:00\n",
         "ok"},
        {"FILE data2048.iso BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n", "ok"},
        {"FILE music.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", cue + ": no data track"},
        {"FILE data.bin BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n",
         cue + ": data track MODE2/2336 (MODE1/2352, MODE2/2352 or MODE1/2048 read)"},
        {"FILE gone.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
         "cannot open " + (dir / "gone.bin").string()},
        {"FILE music.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
         (dir / "music.bin").string() + ": no ISO 9660 file system (not a data disc image?)"},
        {"FILE data.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:01\n",
         (dir / "data.bin").string() + ": no ISO 9660 file system (not a data disc image?)"},
        {"TRACK 01 MODE1/2352\n", "track 1 has no INDEX 01 or FILE"},
        // Differs from the old game: a fifo as the track's file is refused at once.
        {"FILE " + fifo + " BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
         "cannot open " + (dir / fifo).string() + ": not a regular file"},
    };
    for (const Case& c : cases) {
        kv3test::write_file(dir / "s.cue", c.sheet);
        EXPECT_EQ(open_error(dir / "s.cue"), c.result) << c.sheet;
    }
    EXPECT_EQ(open_error(dir / "none.iso"), "cannot open " + (dir / "none.iso").string());
    // Differs from the old game: a fifo or a device given as the image is refused at once.
#ifndef _WIN32
    kv3test::make_fifo(dir / "pipe.iso");
    EXPECT_EQ(open_error(dir / "pipe.iso"),
              "cannot open " + (dir / "pipe.iso").string() + ": not a regular file");
#endif
    EXPECT_EQ(open_error(device), "cannot open " + device + ": not a regular file");
}

// Damaged trees built by hand: every one ends at once with the same sentence.
TEST(DiscImage, DamagedDirectories) {
    kv3test::TempDir dir;
    std::map<std::string, std::uint32_t> extents;
    const std::string base = disctest::make_iso({{"A/B/FILE.TXT;1", "x"}, {"C.TXT;1", "y"}}, &extents);
    // Searching from sector 18 skips the descriptors and finds the identifier in its folder, and
    // the record starts 33 bytes before it. One-letter names work because in this small image the
    // first "A" or "B" byte from there on is the identifier.
    auto record_of = [&](const std::string& image, const std::string& id) {
        const std::size_t at = image.find(id, 18 * 2048);
        return at - 33;
    };
    std::string nine;
    for (int i = 0; i < 9; ++i) nine += "D" + std::to_string(i) + "/";
    struct Case {
        const char* what;
        std::string image;
        bool ok;
    };
    std::string short_record = base;
    // A record has 33 fixed bytes before its identifier, so a length of 20 cannot be right.
    short_record[record_of(base, "C.TXT;1")] = 20;
    std::string loop = base;
    // Byte 2 of a record holds the first sector. B now names the root's, so root, A and B would
    // follow one another without end. The root is listed in extents under the empty path.
    disctest::put_both32(loop, record_of(base, "B") + 2, extents[""]);
    std::string huge = base;
    // Byte 10 of a record holds the size. This is 16 MiB and one more sector, the first
    // whole-sector size over the limit.
    disctest::put_both32(huge, record_of(base, "A") + 10, 16777216 + 2048);
    // The root's length ends inside the record of C.TXT.
    std::string past = base;
    // Changes the size in the root's record inside the volume descriptor. The root holds two
    // 34-byte records, A with 34 and then C.TXT at 102, so the length becomes 122 while that
    // record runs to 142.
    disctest::put_both32(past, 16 * 2048 + 156 + 10,
                         static_cast<std::uint32_t>(record_of(base, "C.TXT;1") - extents[""] * 2048 + 20));
    // Each folder name with its slash is 3 characters, so the first 24 of nine name eight folders.
    // Eight is the deepest accepted, and a ninth makes the whole image fail.
    const Case cases[] = {
        {"whole", base, true},
        {"record length 20", short_record, false},
        {"folder pointing back at the root", loop, false},
        {"folder larger than 16 MiB", huge, false},
        {"record past the folder's end", past, false},
        {"eight folders deep", disctest::make_iso({{nine.substr(0, 8 * 3) + "F.TXT;1", "z"}}), true},
        {"nine folders deep", disctest::make_iso({{nine + "F.TXT;1", "z"}}), false},
    };
    for (const Case& c : cases) {
        kv3test::write_file(dir / "d.iso", c.image);
        kv3test::save_seed("fuzz_disc_image", c.what, c.image);
        EXPECT_EQ(open_error(dir / "d.iso"), c.ok ? "ok" : (dir / "d.iso").string() + ": a damaged directory")
            << c.what;
    }
}

TEST(DiscImage, RecordsResumeAtTheNextSector) {
    kv3test::TempDir dir;
    std::vector<disctest::IsoFile> files;
    // 80 records do not fit in one 2048-byte sector. The 34th with a two-digit number, FILE43,
    // begins the second one after a gap of zeros. A reader that took the gap for the end of the
    // folder would list 43 files.
    for (int i = 0; i < 80; ++i) files.push_back({"FILE" + std::to_string(i) + ".DAT;1", std::to_string(i)});
    kv3test::write_file(dir / "many.iso", disctest::make_iso(files));
    tolvek::DiscImage disc;
    std::string error;
    ASSERT_TRUE(disc.open((dir / "many.iso").string(), &error)) << error;
    ASSERT_EQ(disc.entries.size(), 80u);
    EXPECT_EQ(disc.entries[79].name, "FILE79.DAT");
    EXPECT_EQ(read_whole(disc, disc.entries[79]), "79");
}

TEST(DiscImage, Folders) {
    kv3test::TempDir dir;
    std::string deep;
    for (int i = 0; i < 9; ++i) deep += "d" + std::to_string(i) + "/";
    // The folder is called disc.cue to show that being a folder counts for more than the
    // extension.
    kv3test::write_file(dir / "disc.cue" / "setup.exe", "MZ");
    // Nine folders down a file is still listed, while ten.txt, one deeper, is left out without an
    // error. An ISO image with folders nine deep is refused instead.
    kv3test::write_file(dir / "disc.cue" / (deep + "nine.txt"), "9");
    kv3test::write_file(dir / "disc.cue" / (deep + "d9/ten.txt"), "10");
#ifndef _WIN32
    // Wine makes no link a program asks for.
    fs::create_symlink(dir / "disc.cue" / "setup.exe", dir / "disc.cue" / "link.exe");
#endif
    tolvek::DiscImage disc;
    std::string error;
    ASSERT_TRUE(disc.open((dir / "disc.cue").string(), &error));
    EXPECT_EQ(disc.describe_raw(), "folder");
    EXPECT_EQ(names(disc), (std::vector<std::string>{deep + "nine.txt", "setup.exe"}));
    EXPECT_EQ(read_whole(disc, *disc.find("SETUP.EXE")), "MZ");
    std::uint8_t byte = 0;
    EXPECT_TRUE(disc.read_file(*disc.find("setup.exe"), 1, 1, &byte));
    EXPECT_EQ(byte, 'Z');
}

// A folder is listed in the system's own order, each inner folder's files
// where the folder stands, each file with its size; links, fifos and names
// that are not UTF-8 are left out, and a linked folder is not entered.
TEST(DiscImage, AFoldersFilesInTheListingsOrderWithTheirSizes) {
    kv3test::TempDir dir;
    const fs::path root = dir / "drive";
    // The lengths i * 10 + j differ for all twelve files, so a size given to the wrong name is
    // noticed. d0/f0 is empty and must be listed too.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            kv3test::write_file(root / ("d" + std::to_string(i)) / ("f" + std::to_string(j)),
                                std::string(static_cast<std::size_t>(i * 10 + j), 'x'));
    kv3test::write_file(root / "top.txt", "top");
    kv3test::write_file(root / "d1" / "inner" / "deep.bin", "deeper");
    kv3test::write_file(root / "odd" / "ok.txt", "ok");
#ifdef _WIN32
    // Wine makes no link a program asks for, Windows no fifo, and Wine no name that is no UTF-16 text
    // (a lone surrogate, which Windows itself allows): only the listing's order and sizes are seen.
    const auto no_text = [](const fs::path&) { return false; };
#else
    kv3test::write_file(root / "odd" / "bad\xff.txt", "bad");
    kv3test::write_file(root / "bad\xfe" / "below.txt", "below");
    fs::create_symlink(root / "top.txt", root / "link.txt");
    fs::create_directory_symlink(root / "d0", root / "linked");
    kv3test::make_fifo(root / "fifo");
    const auto no_text = [](const fs::path& name) {
        // The bytes FF and FE occur nowhere in UTF-8. The whole relative path is searched, so
        // below.txt is left out for the name of its folder.
        return name.native().find_first_of("\xff\xfe") != std::string::npos;
    };
#endif

    // The system's listing, as a walk of it from the root would give it.
    std::vector<std::pair<std::string, std::uint64_t>> expected;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path name = it->path().lexically_relative(root);
        // The link test has to stand beside the other one, since is_regular_file follows links and
        // would accept link.txt. The iterator does not enter linked folders by default, so nothing
        // below "linked" comes up.
        if (it->is_symlink() || !it->is_regular_file() || no_text(name)) continue;
        expected.emplace_back(name.generic_string(), fs::file_size(it->path()));
    }
    // Twelve numbered files and three others. Without this count, a mistake in the walk above
    // could leave the expected list short.
    ASSERT_EQ(expected.size(), 15u);

    tolvek::DiscImage disc;
    std::string error;
    ASSERT_TRUE(disc.open(root.string(), &error)) << error;
    std::vector<std::pair<std::string, std::uint64_t>> listed;
    for (const tolvek::DiscFile& file : disc.entries) listed.emplace_back(file.name, file.size);
    // Compared without sorting, because the order itself is under test.
    EXPECT_EQ(listed, expected);
    ASSERT_NE(disc.find("d1/inner/deep.bin"), nullptr);
    EXPECT_EQ(disc.find("d1/inner/deep.bin")->size, 6u);
    EXPECT_EQ(read_whole(disc, *disc.find("d2/f3")), std::string(23, 'x'));
}

// A data track that starts past 2 GiB into its file is read all the same.
TEST(DiscImage, PositionsPastTwoGigabytes) {
    kv3test::TempDir dir;
    const std::string iso = disctest::make_iso({{"FAR.TXT;1", "far away"}});
    const std::int64_t sector = 1100000;  // 2,252,800,000 bytes in
    {
        // The inner block closes the stream, so the image is completely on disk before it is
        // opened. Seeking ahead before the first write leaves a gap that need not be filled.
        std::ofstream out(dir / "far.bin", std::ios::binary);
        out.seekp(sector * 2048);
        out.write(iso.data(), static_cast<std::streamsize>(iso.size()));
    }
    // The start time comes out as 244:26:50. A data track may thus lie beyond the 80 minutes at
    // which audio tracks are cut.
    kv3test::write_file(dir / "far.cue", "FILE far.bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 " +
                                             disctest::cue_time(static_cast<int>(sector)) + "\n");
    tolvek::DiscImage disc;
    std::string error;
    ASSERT_TRUE(disc.open((dir / "far.cue").string(), &error)) << error;
    EXPECT_EQ(read_whole(disc, *disc.find("far.txt")), "far away");
}

}  // namespace
