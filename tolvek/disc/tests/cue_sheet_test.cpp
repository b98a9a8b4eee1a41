/*
 * Checks that the text of a CUE sheet becomes a list of tracks, and that audio tracks are cut out
 * of their image files into WAV files. The parsing tests mostly go through read_sheet, which puts
 * the text on disk, parses it and hands back tracks and error. The copying tests go through
 * write_tracks, which gathers the count, the error and the reported tracks into one Written.
 * Source files are filled by disctest::audio_sectors, so content or length shows where a WAV was
 * taken from. Start times count in sectors, 75 to a second, and track lengths in bytes, 2352 to a
 * sector.
 */
#include "tolvek/disc/cue_sheet.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "disc_fixtures.h"
#include "platform/os/regular_file.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::vector<tolvek::CueTrack> read_sheet(const fs::path& cue, const std::string& text, std::string* error) {
    kv3test::write_file(cue, text);
    kv3test::save_seed("fuzz_cue_sheet", cue.filename().string() + std::to_string(text.size()), text);
    std::vector<tolvek::CueTrack> tracks;
    *error = "";
    if (!tolvek::read_cue_sheet(cue.string(), &tracks, error) && error->empty()) *error = "(no sentence)";
    return tracks;
}

TEST(CueSheet, LinesAreRead) {
    kv3test::TempDir dir;
    // One sheet holds many forms at once: CRLF and bare LF line ends, keywords in either case,
    // names with and without quotes, one and two digit track numbers. Where something is repeated
    // or missing, the table below fixes the outcome: the second INDEX 01 of track 3 wins (20, not
    // 10), INDEX 02 is passed over, a bare FILE leaves disc.bin in force for track 4, and an
    // unclosed quote takes the name to the end of the line.
    const std::string sheet =
        "REM a comment\r\n"
        "FILE \"My Disc (1).bin\" BINARY\r\n"
        "  TRACK 01 MODE1/2352\r\n"
        "    INDEX 01 00:00:00\r\n"
        "  track 02 audio\r\n"
        "    INDEX 00 03:23:40\r\n"
        "    index 01 03:25:40\r\n"
        "    INDEX 02 00:10:00\r\n"
        "file disc.bin binary\n"
        "TRACK 3 AUDIO\n"
        "INDEX 01 00:00:10\n"
        "INDEX 01 00:00:20\n"
        "FILE\n"
        "TRACK 4 MODE2/2336\n"
        "INDEX 01 01:00:00\n"
        "FILE \"open quote.bin\n"
        "TRACK 5\n"
        "INDEX 01 00:00:00\n";
    std::string error;
    const auto tracks = read_sheet(dir / "a.cue", sheet, &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(tracks.size(), 5u);
    // Index values are sector numbers counted from the start of the track's file, with -1 for an
    // index the sheet does not give. For track 2, INDEX 01 03:25:40 is (3 * 60 + 25) * 75 + 40 =
    // 15415. A TRACK line without a mode, as for track 5, gives an empty mode and counts as data.
    struct Want {
        int number;
        bool audio;
        std::string mode;
        std::string file;
        std::int64_t index0;
        std::int64_t index1;
    };
    const Want want[] = {
        {1, false, "MODE1/2352", "My Disc (1).bin", -1, 0},
        {2, true, "AUDIO", "My Disc (1).bin", (3 * 60 + 23) * 75 + 40, 15415},
        {3, true, "AUDIO", "disc.bin", -1, 20},
        {4, false, "MODE2/2336", "disc.bin", -1, 4500},
        {5, false, "", "open quote.bin", -1, 0},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tracks[i].number, want[i].number);
        EXPECT_EQ(tracks[i].audio, want[i].audio);
        EXPECT_EQ(tracks[i].mode, want[i].mode);
        EXPECT_EQ(tracks[i].file, want[i].file);
        EXPECT_EQ(tracks[i].index0, want[i].index0);
        EXPECT_EQ(tracks[i].index1, want[i].index1);
    }
}

TEST(CueSheet, Refusals) {
    kv3test::TempDir dir;
    const std::string cue = (dir / "b.cue").string();
    // Each pair is a sheet and the sentence expected for it, where an empty sentence means the
    // sheet is accepted. Seconds stop at 59 and frames at 74. 01:-1:00 would come to 4500 - 75 =
    // 4425 sectors, a plausible start, so the parts have to be checked before they are added up.
    // An INDEX line ahead of the first TRACK belongs to nothing and is skipped, even with 99:99:99
    // in it. The s suffix on the NUL rows keeps the whole literal, which would otherwise end at
    // its first NUL byte.
    const std::pair<std::string, std::string> cases[] = {
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 03:60:00\n", "bad INDEX in INDEX 01 03:60:00"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 3:25\n", "bad INDEX in INDEX 01 3:25"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:75\r\n", "bad INDEX in INDEX 01 00:00:75"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00-00-00\n", "bad INDEX in INDEX 01 00-00-00"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 -1:00:00\n", "bad INDEX in INDEX 01 -1:00:00"},
        // A negative second or frame is no disc time, even where the whole would not be negative.
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 01:-1:00\n", "bad INDEX in INDEX 01 01:-1:00"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 01:00:-5\n", "bad INDEX in INDEX 01 01:00:-5"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:-533333333333333333:28\n",
         "bad INDEX in INDEX 01 00:-533333333333333333:28"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 99999999999:00:00\n",
         "bad INDEX in INDEX 01 99999999999:00:00"},
        {"REM nothing\nFILE a.bin BINARY\n", "no tracks in " + cue},
        {"", "no tracks in " + cue},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 07 AUDIO\nINDEX 00 00:01:00\n",
         "track 7 has no INDEX 01 or FILE"},
        {"TRACK 02 AUDIO\nINDEX 01 00:00:00\n", "track 2 has no INDEX 01 or FILE"},
        {"INDEX 01 99:99:99\nFILE a BINARY\nTRACK 1 AUDIO\nINDEX 01 00:00:00\n", ""},
        // A NUL byte would cut the name short and make it name another file.
        {"FILE \"b.cue\0x.bin\" BINARY\nTRACK 1 AUDIO\nINDEX 01 00:00:00\n"s,
         "a NUL byte in a FILE line of " + cue},
        {"FILE b.cue\0 BINARY\nTRACK 1 AUDIO\nINDEX 01 00:00:00\n"s, "a NUL byte in a FILE line of " + cue},
        {"FILE a.bin BINARY\0\nTRACK 1 AUDIO\nINDEX 01 00:00:00\n"s, "a NUL byte in a FILE line of " + cue},
        {"TITLE \"a\0b\"\nFILE a.bin BINARY\nTRACK 1 AUDIO\nINDEX 01 00:00:00\n"s, ""},
    };
    // Each sheet is written to the same b.cue, because the expected sentences already contain that
    // path.
    for (const auto& [text, message] : cases) {
        std::string error;
        read_sheet(dir / "b.cue", text, &error);
        EXPECT_EQ(error, message) << text;
    }
    std::vector<tolvek::CueTrack> tracks;
    std::string error;
    EXPECT_FALSE(tolvek::read_cue_sheet((dir / "none.cue").string(), &tracks, &error));
    EXPECT_EQ(error, "cannot open " + (dir / "none.cue").string());
    // A sheet that cannot be read gives -1, which callers can tell from 0, a readable sheet from
    // which no track was written.
    EXPECT_EQ(tolvek::write_cd_tracks((dir / "none.cue").string(), (dir / "out").string(), {}, &error, {}), -1);
}

TEST(CueSheet, WavHeaderOfTenSectors) {
    const std::vector<std::uint8_t> h = tolvek::cd_wav_header(23520);
    const std::string text(h.begin(), h.end());
    // The length 44 is given because the header is full of NUL bytes. The RIFF size is 0x5c04 =
    // 23556, the 23520 data bytes plus 36 for the rest of the header after that field; 0xac44 is
    // 44100 samples a second, and 0x2b110 = 176400 is that times 4 bytes a sample pair. The
    // literal must stay split before "data": joined on, the letters d and a would be read as
    // further digits of the \x00 escape.
    EXPECT_EQ(text, std::string("RIFF\x04\x5c\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x44\xac\x00\x00"
                                "\x10\xb1\x02\x00\x04\x00\x10\x00"
                                "data\xe0\x5b\x00\x00",
                                44));
}

// A WAV header counts what a CD holds and no more: a length past it gets no
// header (the caller cuts first), so its sizes never wrap at 4 GiB.
TEST(CueSheet, WavHeaderCountsNoMoreThanADiscHolds) {
    // The limit is 80 minutes of sectors: 80 * 60 * 75 * 2352 = 846720000 bytes, the value
    // expected in the data field at byte 40. The RIFF field at byte 4 is again 36 more.
    const std::vector<std::uint8_t> most = tolvek::cd_wav_header(tolvek::kMaxCdAudioBytes);
    ASSERT_EQ(most.size(), 44u);
    const auto word = [&most](std::size_t at) {
        // Every byte is widened to 32 unsigned bits before the shift; as a plain int, a top byte
        // of 128 or more would be shifted into the sign.
        return std::uint32_t(most[at]) | std::uint32_t(most[at + 1]) << 8 | std::uint32_t(most[at + 2]) << 16 |
               std::uint32_t(most[at + 3]) << 24;
    };
    EXPECT_EQ(word(4), 846720036u);
    EXPECT_EQ(word(40), 846720000u);
    // The three lengths are one byte over the limit, the first length at which adding 36 gives
    // 2^32 and a 32-bit size would wrap to 0, and one past 4 GiB whose low 32 bits, 1073212624,
    // would pass for an ordinary size.
    for (const std::uint64_t length : {tolvek::kMaxCdAudioBytes + 1, std::uint64_t{0xFFFFFFFF} - 35,
                                       std::uint64_t{5368179920}})
        EXPECT_TRUE(tolvek::cd_wav_header(length).empty()) << length;
}

// What one call of write_cd_tracks gave back. The count is its return value, and the pairs are
// track number and audio length without the 44 header bytes, in the order the callback received
// them. A track that failed or was left out has no pair.
struct Written {
    int count = 0;
    std::string error;
    std::vector<std::pair<int, std::uint64_t>> tracks;
};

// Without a progress argument an empty function is passed on, so those tests also cover copying
// with no progress callback.
Written write_tracks(const fs::path& cue, const fs::path& out,
                     const std::function<bool(std::uint64_t, std::uint64_t)>& progress = {}) {
    Written w;
    w.count = tolvek::write_cd_tracks(
        cue.string(), out.string(), [&](int n, std::uint64_t length) { w.tracks.emplace_back(n, length); }, &w.error,
        progress);
    return w;
}

// Over a 5 GiB sparse image no track reaches past the 80 minutes a CD holds:
// one that runs on past them is cut there and says so, one that starts past
// them is left out and says so; the sectors before the end are whole.
TEST(CueSheet, ATrackEndsWhereADiscEnds) {
    kv3test::TempDir dir;
    const fs::path bin = dir / "big.bin";
    kv3test::write_file(bin, disctest::audio_sectors(1, 2));
    // The file grows to 5 GiB without data being written, and what lies past the first two sectors
    // reads as zeros. The 64-bit operand is needed because 5 << 30 does not fit in an int. At 2352
    // bytes a sector this is over two million sectors, far more than the 360000 of 80 minutes, so
    // the disc's limit is met long before the file's end.
    fs::resize_file(bin, std::uint64_t{5} << 30);
    const std::string head = "FILE big.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n";
    // The disc ends at sector 360000. 79:59:70 is 4799 * 75 + 70 = 359995, which leaves 5 sectors,
    // and 79:59:73 leaves 2. 80:00:00 is sector 360000 itself, already outside, so that track is
    // left out instead of written with length 0. In the second case track 2 is cut as well, yet
    // the sentence expected is the one about track 3.
    const struct {
        const char* name;
        std::string sheet;
        std::string error;
        std::vector<std::pair<int, std::uint64_t>> tracks;
    } cases[] = {
        {"to the file's end", head + "TRACK 02 AUDIO\nINDEX 01 79:59:70\n",
         "track 2 runs past the 80 minutes a CD holds: cut there", {{2, 5 * 2352}}},
        {"to the next track past the end", head + "TRACK 02 AUDIO\nINDEX 01 79:59:73\nTRACK 03 AUDIO\nINDEX 01 90:00:00\n",
         "track 3 starts past the 80 minutes a CD holds: left out", {{2, 2 * 2352}}},
        {"ending at the disc's end", head + "TRACK 02 AUDIO\nINDEX 01 79:59:70\nTRACK 03 AUDIO\nINDEX 01 80:00:00\n",
         "track 3 starts past the 80 minutes a CD holds: left out", {{2, 5 * 2352}}},
        {"within the disc", head + "TRACK 02 AUDIO\nINDEX 01 10:00:00\nTRACK 03 MODE1/2352\nINDEX 01 10:00:02\n", "",
         {{2, 2 * 2352}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kv3test::write_file(dir / "big.cue", c.sheet);
        // Every case gets a new output folder, so the check for a missing track03.wav cannot meet
        // files of an earlier case.
        const fs::path out = dir / ("out" + std::to_string(n++));
        const Written w = write_tracks(dir / "big.cue", out);
        EXPECT_EQ(w.error, c.error);
        EXPECT_EQ(w.tracks, c.tracks);
        EXPECT_EQ(w.count, static_cast<int>(c.tracks.size()));
        for (const auto& [number, length] : c.tracks) {
            const std::string wav = kv3test::read_file(out / ("track0" + std::to_string(number) + ".wav"));
            // The audio lies in the empty part of the image, so the expected samples are all
            // zeros. The numbered sectors at the front belong to the data track and must not turn
            // up here.
            EXPECT_EQ(wav, kv3test::bytes(tolvek::cd_wav_header(length)) + std::string(length, '\0'));
        }
        EXPECT_FALSE(fs::exists(out / "track03.wav"));
    }
}

TEST(CueSheet, OneFilePerTrackAndAMissingOne) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "t1.bin", disctest::audio_sectors(1, 3));
    kv3test::write_file(dir / "t3.bin", disctest::audio_sectors(3, 2) + "odd");
    kv3test::write_file(dir / "t4.bin", disctest::audio_sectors(4, 2));
    // A missing file costs its own track and no more: t2.bin is never made, and track 3 is still
    // written after it. In each file the track runs from INDEX 01 to the file's end, so track 1
    // gets sectors 1 and 2 of three.
    kv3test::write_file(dir / "m.cue",
                        "FILE t1.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:01\n"
                        "FILE t2.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"
                        "FILE t3.bin BINARY\nTRACK 03 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:00:01\n"
                        "FILE t4.bin BINARY\nTRACK 04 AUDIO\nINDEX 01 00:00:02\n");
    const Written w = write_tracks(dir / "m.cue", dir / "out");
    EXPECT_EQ(w.count, 2);
    EXPECT_EQ(w.error, "cannot read " + (dir / "t2.bin").string());
    // One whole sector after INDEX 01 plus the 3 bytes of "odd": a tail shorter than a sector is
    // copied, not dropped or padded.
    const std::uint64_t t3 = 2352 + 3;
    EXPECT_EQ(w.tracks, (std::vector<std::pair<int, std::uint64_t>>{{1, 2 * 2352}, {3, t3}}));
    const std::string t1 = kv3test::read_file(dir / "out" / "track01.wav");
    // Skipping 44 bytes removes the WAV header, and skipping 2352 removes the sector before INDEX
    // 01.
    EXPECT_EQ(t1.substr(44), disctest::audio_sectors(1, 3).substr(2352));
    EXPECT_EQ(kv3test::read_file(dir / "out" / "track03.wav").size(), 44 + t3);
    // Track 4 starts at its file's end: nothing is written, nothing said.
    EXPECT_FALSE(fs::exists(dir / "out" / "track04.wav"));
    EXPECT_FALSE(fs::exists(dir / "out" / "track02.wav"));
}

TEST(CueSheet, NamesOutsideTheSheetsFolderAreReadBesideIt) {
    kv3test::TempDir dir;
    // The files differ in length so that the result tells which was read: the x.bin outside has 1
    // sector, the one beside the sheet has 2. There is no y.bin outside at all, so track 2 can
    // come from the sheet's folder alone.
    kv3test::write_file(dir / "elsewhere" / "x.bin", disctest::audio_sectors(9, 1));
    kv3test::write_file(dir / "disc" / "x.bin", disctest::audio_sectors(1, 2));
    kv3test::write_file(dir / "disc" / "y.bin", disctest::audio_sectors(2, 3));
    // Three ways to lead out of the folder: a relative path with "..", an absolute path and a
    // Windows path with a drive. For each, the last part of the name is looked up beside the
    // sheet.
    kv3test::write_file(dir / "disc" / "s.cue", "FILE \"../elsewhere/x.bin\" BINARY\nTRACK 1 AUDIO\nINDEX 01 00:00:00\n"
                                               "FILE \"" + (dir / "elsewhere" / "y.bin").string() +
                                                   "\" BINARY\nTRACK 2 AUDIO\nINDEX 01 00:00:00\n"
                                                   "FILE \"C:\\music\\x.bin\" BINARY\nTRACK 3 AUDIO\nINDEX 01 00:00:00\n");
    const Written w = write_tracks(dir / "disc" / "s.cue", dir / "out");
    EXPECT_EQ(w.error, "");
    EXPECT_EQ(w.tracks, (std::vector<std::pair<int, std::uint64_t>>{{1, 2 * 2352}, {2, 3 * 2352}, {3, 2 * 2352}}));
    // A path that stays inside keeps its subfolder, with the backslash taken as a separator. The
    // file does not exist, so the path is worked out from the names alone.
    EXPECT_EQ(tolvek::cue_track_path((dir / "disc" / "s.cue").string(), "sub\\z.bin"),
              (dir / "disc" / "sub" / "z.bin").string());
}

// A track's file reached through a link is read only when the link stays in
// the sheet's folder: a link out of it is refused like a name that leads out.
TEST(CueSheet, LinksOutOfTheSheetsFolderAreNotRead) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "secret" / "x.bin", disctest::audio_sectors(9, 1));
    kv3test::write_file(dir / "disc" / "y.bin", disctest::audio_sectors(2, 3));
    // Links out of the folder come in three kinds: a folder on the way to the file, an absolute
    // link and a relative one. The links that may be followed include sub/w.bin, whose target
    // starts with ".." but still ends at disc/y.bin. What counts is where a link ends, not how its
    // target is spelled.
    fs::create_directory_symlink(dir / "secret", dir / "disc" / "out");
    fs::create_symlink(dir / "secret" / "x.bin", dir / "disc" / "x.bin");
    fs::create_symlink(dir / "disc" / "y.bin", dir / "disc" / "z.bin");
    fs::create_symlink("../secret/x.bin", dir / "disc" / "rel.bin");
    fs::create_directory(dir / "disc" / "sub");
    fs::create_symlink("../y.bin", dir / "disc" / "sub" / "w.bin");
    struct Case {
        const char* file;
        bool read;
    };
    const Case cases[] = {
        {"x.bin", false}, {"out/x.bin", false}, {"rel.bin", false},
        {"z.bin", true},  {"sub/w.bin", true},  {"y.bin", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        kv3test::write_file(dir / "disc" / "s.cue", std::string("FILE \"") + c.file +
                                                        "\" BINARY\nTRACK 1 AUDIO\nINDEX 01 00:00:00\n");
        // The WAV of a case that was read has to go, or the existence check of a refused case
        // after it would find the old file.
        fs::remove_all(dir / "out");
        const Written w = write_tracks(dir / "disc" / "s.cue", dir / "out");
        const fs::path path = dir / "disc" / c.file;
        EXPECT_EQ(tolvek::cue_track_inside((dir / "disc" / "s.cue").string(), path.string()), c.read);
        EXPECT_EQ(w.count, c.read ? 1 : 0);
        EXPECT_EQ(w.error, c.read ? "" : "cannot read " + path.string());
        EXPECT_EQ(fs::exists(dir / "out" / "track01.wav"), c.read);
    }
}

TEST(CueSheet, CancelShortReadAndUnwritable) {
    kv3test::TempDir dir;
    // Four tracks of a little over 1 MiB each, one file each.
    const int sectors = 1048576 / 2352 + 2;
    std::string sheet;
    for (int t = 1; t <= 4; ++t) {
        kv3test::write_file(dir / ("t" + std::to_string(t) + ".bin"), disctest::audio_sectors(t, sectors));
        sheet += "FILE t" + std::to_string(t) + ".bin BINARY\nTRACK " + std::to_string(t) + " AUDIO\nINDEX 01 00:00:00\n";
    }
    kv3test::write_file(dir / "c.cue", sheet);

    // Cancelled after the first piece of the third track: two written, and no
    // part of the third left behind.
    int calls = 0;
    // Calls 1 to 4 belong to tracks 1 and 2, and call 5 comes after the first piece of track 3,
    // where returning false stops the copy. The total covers all four tracks from the first call
    // on.
    Written w = write_tracks(dir / "c.cue", dir / "out1", [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, 4u * sectors * 2352);
        EXPECT_GT(done, 0u);
        return ++calls != 5;
    });
    EXPECT_EQ(w.count, 2);
    EXPECT_TRUE(fs::exists(dir / "out1" / "track02.wav"));
    EXPECT_FALSE(fs::exists(dir / "out1" / "track03.wav"));
    EXPECT_FALSE(fs::exists(dir / "out1" / "track03.wav.part"));

    // The file of track 2 shrinks while it is copied: that track fails.
    calls = 0;
    w = write_tracks(dir / "c.cue", dir / "out2", [&](std::uint64_t, std::uint64_t) {
        // Call 3 follows the first piece of track 2. Cutting the file to 1 MiB + 10 bytes then
        // leaves 10 of the 2768 bytes still due, so the second read comes up short. Tracks 1, 3
        // and 4 are written, which makes the count 3.
        if (++calls == 3) fs::resize_file(dir / "t2.bin", 1048576 + 10);
        return true;
    });
    EXPECT_EQ(w.count, 3);
    EXPECT_EQ(w.error, "cannot read " + (dir / "t2.bin").string());
    EXPECT_FALSE(fs::exists(dir / "out2" / "track02.wav"));
    EXPECT_FALSE(fs::exists(dir / "out2" / "track02.wav.part"));

    // A folder in the place of track 3's file: that track cannot be written.
    kv3test::write_file(dir / "out3" / "track03.wav" / "keep", "x");
    w = write_tracks(dir / "c.cue", dir / "out3");
    EXPECT_EQ(w.error, "cannot write " + (dir / "out3" / "track03.wav").string());
    EXPECT_EQ(w.count, 3);  // track 2, shorter since the step above, is whole again
    EXPECT_EQ(kv3test::read_file(dir / "out3" / "track03.wav" / "keep"), "x");
}

// A track replaces an older file of its name only when whole: a failed write
// keeps the old one, and what holds a part name is neither written through nor
// removed.
TEST(CueSheet, AFailedTrackKeepsTheOldFileAndWhatHoldsItsPartName) {
    kv3test::TempDir dir;
    std::string sheet;
    for (int t = 1; t <= 3; ++t) {
        kv3test::write_file(dir / ("t" + std::to_string(t) + ".bin"), disctest::audio_sectors(t, 2));
        sheet += "FILE t" + std::to_string(t) + ".bin BINARY\nTRACK " + std::to_string(t) +
                 " AUDIO\nINDEX 01 00:00:00\n";
    }
    kv3test::write_file(dir / "c.cue", sheet);
    const fs::path out = dir / "out";
    // Tracks 1 and 2 have an older WAV and are made to fail in different ways: the part name of
    // track 1 is already taken, and writing to the part file of track 2 fails. Track 3 has nothing
    // in its way and shows that the run goes on after both.
    kv3test::write_file(out / "track01.wav", "older track 1");
    kv3test::write_file(out / "track02.wav", "older track 2");
    kv3test::write_file(dir / "elsewhere", "not a track");
#ifdef _WIN32
    // Wine makes no symbolic link a program asks for; a hard link shows a write through it the same.
    fs::create_hard_link(dir / "elsewhere", out / "track01.wav.part");
#else
    fs::create_symlink(dir / "elsewhere", out / "track01.wav.part");
#endif

    // The fault matches the part name, not track02.wav, because a track's bytes go to
    // trackNN.wav.part first and take the final name once complete.
    platform::set_file_fault([](platform::FileOp op, const fs::path& path) {
        return op == platform::FileOp::write && path.filename() == "track02.wav.part";
    });
    const Written w = write_tracks(dir / "c.cue", out);
    // The fault is lifted before the checks, so it covers the one call above and nothing after it.
    platform::set_file_fault({});

    EXPECT_EQ(w.tracks, (std::vector<std::pair<int, std::uint64_t>>{{3, 2 * 2352}}));
    // Track 1 failed too, but the error holds one sentence and the later failure is the one that
    // remains.
    EXPECT_EQ(w.error, "cannot write " + (out / "track02.wav").string());
    EXPECT_EQ(kv3test::read_file(out / "track01.wav"), "older track 1");
    EXPECT_EQ(kv3test::read_file(out / "track02.wav"), "older track 2");
#ifdef _WIN32
    EXPECT_EQ(kv3test::read_file(out / "track01.wav.part"), "not a track");
#else
    EXPECT_TRUE(fs::is_symlink(out / "track01.wav.part"));
#endif
    EXPECT_EQ(kv3test::read_file(dir / "elsewhere"), "not a track");
    // The part file this run made for track 2 is cleaned up, unlike the one for track 1, which was
    // there before.
    EXPECT_FALSE(fs::exists(out / "track02.wav.part"));
    EXPECT_EQ(kv3test::read_file(out / "track03.wav").size(), 44u + 2 * 2352);
}

}  // namespace
