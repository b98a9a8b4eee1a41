// The source scanner over folders, disc images and archives made by the tests.
#include <gtest/gtest.h>

#include "testing/testing.h"
#include "tolvek/sources/scan_source.h"
#include "tolvek/sources/tests/source_fixtures.h"

namespace {

namespace fs = std::filesystem;
using sourcetest::Item;
using sourcetest::marker;
using tolvek::ChainStep;
using tolvek::Found;

const std::string kGame = marker("kv3", "1.2", 10);
const std::string kGameDisc = marker("kv3", "1.0", 10);
const std::string kExpansion = marker("vr", "", 2);

// The label "KV3" given here is the one the expected reports quote.
std::string disc_iso(const std::string& header = kGameDisc) {
    return sourcetest::labelled_iso({{"DATA1.HDR;1", header}, {"SETUP.EXE;1", "MZ"}}, "KV3");
}

// Without a progress argument the scanner gets an empty std::function, which it must not call:
// that would throw std::bad_function_call.
Found scan(const fs::path& path, const tolvek::SourceRules& rules = sourcetest::toy_rules(),
           const tolvek::ScanProgress& progress = {}) {
    return tolvek::scan_source(path.string(), rules, progress);
}

TEST(ScanSource, Folders) {
    kv3test::TempDir dir;
    // The stored names are in mixed case while rule paths are lower case, so the match has to
    // ignore case.
    kv3test::write_file(dir / "copy/QBD/Reader.QBD", kGame);
    kv3test::write_file(dir / "copy/KORV3.EXE", "MZ");
    kv3test::write_file(dir / "odd/qbd/reader.qbd", "junk");
    // A good disc header next to a bad installed file: only the bad file may decide the result for
    // this folder.
    kv3test::write_file(dir / "odd/data1.hdr", kGameDisc);
    kv3test::write_file(dir / "disc/DATA1.HDR", kGameDisc);
    fs::create_directories(dir / "empty");

    // Pointing to a program file stands for its folder, so `where` is the folder and not the path
    // passed in.
    Found f = scan(dir / "copy/KORV3.EXE");
    EXPECT_EQ(f.kind, Found::installed_copy);
    EXPECT_EQ(f.where, (dir / "copy").string());
    EXPECT_EQ(f.version, "1.2");
    EXPECT_TRUE(f.direct);
    EXPECT_EQ(f.report, "");

    f = scan(dir / "odd");  // read but not recognised: not looked at as a disc
    EXPECT_EQ(f.kind, Found::none);
    EXPECT_EQ(f.report, "  qbd/reader.qbd: not ours (4 bytes)\n");

    f = scan(dir / "disc");
    EXPECT_EQ(f.kind, Found::disc_files);
    EXPECT_TRUE(f.direct);
    // The chain lists what has to be opened on the way to the files; in a plain folder that is
    // nothing.
    EXPECT_TRUE(f.chain.empty());
    EXPECT_EQ(f.version, "1.0");

    // An empty folder and a missing one give the same answer: nothing found, no report line, and
    // `where` still set to the path asked for.
    for (const fs::path& nothing : {dir / "empty", dir / "missing"}) {
        f = scan(nothing);
        EXPECT_EQ(f.kind, Found::none);
        EXPECT_EQ(f.report, "");
        EXPECT_EQ(f.where, nothing.string());
    }
}

TEST(ScanSource, DiscImageFilesWithTheirSheet) {
    kv3test::TempDir dir;
    const std::string iso = disc_iso();
    kv3test::write_file(dir / "plain.iso", iso);
    // One raw file holds the data track and then both audio tracks, so every offset counts from
    // the start of the same file.
    kv3test::write_file(dir / "game.bin", disctest::wrap_raw(iso, 1) + disctest::audio_sectors(2, 10) +
                                               disctest::audio_sectors(3, 5));
    // Each 2048-byte sector becomes one raw sector, so this count is also the frame at which the
    // audio begins.
    const int data = static_cast<int>(iso.size() / 2048);
    // Track 2 has a two-sector pregap from INDEX 00 to INDEX 01. Its offset must come from INDEX
    // 01, hence data + 2 below and not data.
    kv3test::write_file(dir / "game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                          "  TRACK 02 AUDIO\n    INDEX 00 " + disctest::cue_time(data) +
                                              "\n    INDEX 01 " + disctest::cue_time(data + 2) +
                                              "\n  TRACK 03 AUDIO\n    INDEX 01 " + disctest::cue_time(data + 10) + "\n");
    kv3test::write_file(dir / "other.iso", sourcetest::labelled_iso({{"DATA1.HDR;1", "nothing"}}, "X"));
    kv3test::write_file(dir / "big.iso", disc_iso(kGameDisc + std::string(100, ' ')));

    Found f = scan(dir / "plain.iso");
    EXPECT_EQ(f.kind, Found::disc_files);
    EXPECT_TRUE(f.direct);
    EXPECT_TRUE(f.audio_files.empty());

    f = scan(dir / "game.cue");
    EXPECT_EQ(f.kind, Found::disc_files);
    // The three audio lists run in parallel, one place per audio track; the data track is left
    // out, so they start at track 2.
    EXPECT_EQ(f.audio_files, (std::vector<std::string>{"game.bin", "game.bin"}));
    EXPECT_EQ(f.audio_tracks, (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(f.audio_offsets, (std::vector<std::uint64_t>{std::uint64_t(data + 2) * 2352,
                                                           std::uint64_t(data + 10) * 2352}));

    f = scan(dir / "other.iso");
    EXPECT_EQ(f.kind, Found::none);
    // An image the user points to directly is reported without a name; inside an archive the line
    // starts with the entry's name.
    EXPECT_EQ(f.report, "  not ours (7 bytes)\n");

    // Inside a disc image file a rule file over the limit is passed over silently.
    f = scan(dir / "big.iso", sourcetest::toy_rules(1 << 20, kGameDisc.size()));
    EXPECT_EQ(f.kind, Found::none);
    EXPECT_EQ(f.report, "");
    // Inside an image found in an archive it is not read either.
    kv3test::write_file(dir / "big.zip", sourcetest::archive_bytes({{"big.iso", disc_iso(kGameDisc + std::string(100, ' '))}}));
    // The limit is the header's exact size and the file is 100 bytes longer, so it is not read.
    // The image then looks as if it held no rule file, and here, unlike for the image on disk, a
    // line says so.
    f = scan(dir / "big.zip", sourcetest::toy_rules(1 << 20, kGameDisc.size()));
    EXPECT_EQ(f.kind, Found::none);
    EXPECT_EQ(f.report, "  big.iso: a disc image labelled \"KV3\", but it holds none of the game's files\n");
}

// One archive and what the scan must say about it. The items' order matters, since report lines
// come in the order of the entries whichever find wins.
struct ArchiveCase {
    const char* what;
    std::vector<Item> items;
    Found::Kind kind;
    std::string folder;
    std::string version;
    std::string report;
};

// The ranks behind the winners: an installed copy of weight 10 ranks 11 and beats a disc's 10 in
// either order, while the expansion's copy ranks 2 + 1 = 3 and loses to the disc. At 10 against 10
// the unpacked disc files win although the image comes first in the archive, so entry order does
// not settle that tie; version "1.2" shows which one was taken. "myqbd/reader.qbd" must not match,
// because a rule path has to start at a folder boundary.
TEST(ScanSource, ArchivesRankTheirFinds) {
    const std::string iso = disc_iso();
    const ArchiveCase cases[] = {
        {"installed copy in a folder", {{"Game/", ""}, {"Game/QBD/Reader.qbd", kGame}},
         Found::installed_copy, "Game/", "1.2", "  an installed copy at Game/\n"},
        {"installed copy at the top", {{"qbd/reader.qbd", kGame}}, Found::installed_copy, "", "1.2",
         "  an installed copy at the top\n"},
        {"unrecognised rule file", {{"x/qbd/reader.qbd", "zz"}}, Found::none, "", "",
         "  x/qbd/reader.qbd: not ours (2 bytes)\n"},
        {"a name that only ends like the rule", {{"myqbd/reader.qbd", kGame}}, Found::none, "", "", ""},
        {"installed copy wins over an image, image first",
         {{"disc.iso", iso}, {"qbd/reader.qbd", kGame}}, Found::installed_copy, "", "1.2",
         "  disc.iso: a disc image labelled \"KV3\"\n  an installed copy at the top\n"},
        {"installed copy wins over an image, copy first",
         {{"qbd/reader.qbd", kGame}, {"disc.iso", iso}}, Found::installed_copy, "", "1.2",
         "  an installed copy at the top\n  disc.iso: a disc image labelled \"KV3\"\n"},
        {"unpacked disc files keep their place over an image of equal rank",
         {{"disc.iso", iso}, {"cd/DATA1.HDR", marker("kv3", "1.2", 10)}}, Found::disc_files, "cd/", "1.2",
         "  disc.iso: a disc image labelled \"KV3\"\n  a disc's files at cd/\n"},
        {"the game wins over the expansion", {{"vr/qbd/reader.qbd", kExpansion}, {"disc.iso", iso}},
         Found::disc_files, "", "1.0", "  an installed copy at vr/\n  disc.iso: a disc image labelled \"KV3\"\n"},
        {"an image of none of the game's files",
         {{"x.img", sourcetest::labelled_iso({{"README.TXT;1", "hi"}}, "OTHER")}}, Found::none, "", "",
         "  x.img: a disc image labelled \"OTHER\", but it holds none of the game's files\n"},
        {"an image whose header is not the game's", {{"y.iso", disc_iso("nope")}}, Found::none, "", "",
         "  y.iso: a disc image labelled \"KV3\", but not ours (4 bytes)\n"},
        {"bytes named like an image", {{"fake.bin", std::string(5000, 'q')}}, Found::none, "", "", ""},
    };
    kv3test::TempDir dir;
    for (const ArchiveCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string zip = sourcetest::archive_bytes(c.items);
        kv3test::write_file(dir / "source.zip", zip);
        kv3test::save_seed("fuzz_scan_source", std::string("archive-") + std::to_string(c.items.size()), zip);
        const Found f = scan(dir / "source.zip");
        EXPECT_EQ(f.kind, c.kind);
        // The folder is a path inside the archive with its trailing "/". It is empty for the top
        // level and also when the find is a disc image.
        EXPECT_EQ(f.folder, c.folder);
        EXPECT_EQ(f.version, c.version);
        EXPECT_EQ(f.report, c.report);
        // Whatever is found inside an archive is not direct, and `where` stays the archive on
        // disk.
        EXPECT_FALSE(f.direct);
        EXPECT_EQ(f.where, (dir / "source.zip").string());
    }
}

TEST(ScanSource, NestedArchivesImagesAndTheirTracks) {
    const std::string iso = disc_iso();
    const std::string raw = disctest::wrap_raw(iso, 2);
    // Each track has its own FILE here, so times start anew for each file. The names are relative
    // to the sheet's folder, and the lists expected below carry "disc/" in front.
    const std::string cue =
        "FILE \"Game.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"
        "FILE \"Track02.bin\" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 00 00:00:00\r\n    INDEX 01 02:10:05\r\n"
        "FILE \"Track03.bin\" BINARY\r\n  TRACK 03 AUDIO\r\n    INDEX 01 00:02:00\r\n";
    const std::string inner = sourcetest::archive_bytes({{"disc/Game.cue", cue},
                                                         {"disc/Game.bin", raw},
                                                         {"disc/Track02.bin", disctest::audio_sectors(2, 3)},
                                                         {"disc/Track03.bin", disctest::audio_sectors(3, 3)}});
    kv3test::TempDir dir;
    kv3test::write_file(dir / "outer.zip", sourcetest::archive_bytes({{"readme.txt", "hi"}, {"Inner.ZIP", inner}}));
    Found f = scan(dir / "outer.zip");
    EXPECT_EQ(f.kind, Found::disc_files);
    // "Inner.ZIP" is entered despite its capitals, and the report keeps the spelling of the entry.
    EXPECT_EQ(f.report, "  into Inner.ZIP\n  disc/Game.bin: a disc image labelled \"KV3\"\n");
    ASSERT_EQ(f.chain.size(), 2u);
    EXPECT_EQ(f.chain[0].kind, ChainStep::archive);
    EXPECT_EQ(f.chain[0].name, "Inner.ZIP");
    // An archive step has no sectors and keeps the default 16; only the image step's value means
    // something.
    EXPECT_EQ(f.chain[0].sector_offset, 16u);
    EXPECT_EQ(f.chain[1].kind, ChainStep::raw_image);
    EXPECT_EQ(f.chain[1].name, "disc/Game.bin");
    EXPECT_EQ(f.chain[1].sector_offset, 24u);
    // The raw flag, sector offset and image name repeat the last chain step, so the two must
    // agree.
    EXPECT_TRUE(f.raw);
    EXPECT_EQ(f.sector_offset, 24u);
    EXPECT_EQ(f.image, "disc/Game.bin");
    EXPECT_EQ(f.label, "KV3");
    EXPECT_EQ(f.audio_files, (std::vector<std::string>{"disc/Track02.bin", "disc/Track03.bin"}));
    EXPECT_EQ(f.audio_tracks, (std::vector<std::int32_t>{2, 3}));
    // 02:10:05 is (2 * 60 + 10) * 75 + 5 = 9755 frames, times 2352 bytes = 22943760; 00:02:00 is
    // 150 frames. The offsets come from the sheet's text alone and are not held against the size
    // of the small track files.
    EXPECT_EQ(f.audio_offsets, (std::vector<std::uint64_t>{22943760, 150 * 2352}));

    // The sheet in another archive than the image serves nothing.
    kv3test::write_file(dir / "apart.zip",
                        sourcetest::archive_bytes({{"Game.cue", cue},
                                                   {"more.tar", sourcetest::archive_bytes({{"Game.bin", raw}}, "gnutar")}}));
    f = scan(dir / "apart.zip");
    EXPECT_EQ(f.kind, Found::disc_files);
    EXPECT_EQ(f.chain.size(), 2u);
    // The disc itself is still found through more.tar; it just comes without audio tracks.
    EXPECT_TRUE(f.audio_files.empty());
}

TEST(ScanSource, AtMostFourArchivesDeep) {
    std::string nested = sourcetest::archive_bytes({{"qbd/reader.qbd", kGame}});
    // Wrapping from 5 down to 1 puts level1.zip outermost inside deep.zip and the game in
    // level5.zip, one level further than the scan goes.
    for (int depth = 5; depth >= 1; --depth)
        nested = sourcetest::archive_bytes({{"level" + std::to_string(depth) + ".zip", nested}});
    kv3test::TempDir dir;
    kv3test::write_file(dir / "deep.zip", nested);
    const Found f = scan(dir / "deep.zip");
    EXPECT_EQ(f.kind, Found::none);
    // The four levels count from below deep.zip itself. level5.zip is passed over without a line,
    // so the report gives no sign that something was left unopened.
    EXPECT_EQ(f.report, "  into level1.zip\n  into level2.zip\n  into level3.zip\n  into level4.zip\n");
}

TEST(ScanSource, RuleFilesAreReadAsFarAsTheLimitAndOneBlock) {
    std::uint64_t seen = 0;
    tolvek::SourceRules rules = sourcetest::toy_rules(100000);
    // The replaced function records how many bytes it is handed; its empty Identity means not
    // recognised.
    rules.rules[0].identify = [&](const std::vector<std::uint8_t>& b) {
        seen = b.size();
        return tolvek::Identity{};
    };
    kv3test::TempDir dir;
    kv3test::write_file(dir / "copy/qbd/reader.qbd", std::string(300000, 'r'));
    kv3test::write_file(dir / "a.zip", sourcetest::archive_bytes({{"qbd/reader.qbd", std::string(300000, 'r')}}));
    for (const char* source : {"copy", "a.zip"}) {
        SCOPED_TRACE(source);
        // Reset for each source, or the archive could pass on the count left by the folder.
        seen = 0;
        scan(dir / source, rules);
        // An installed rule's file over the limit is still handed over, cut short, and with more
        // bytes than the limit. In a disc image such a file is not read at all.
        EXPECT_GT(seen, 100000u);
        // The upper bound of 165536 lies well below the file's 300000 bytes, so reading the whole
        // file would fail here.
        EXPECT_LT(seen, 100000u + 65536u);
    }
}

TEST(ScanSource, BrokenSources) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "notes.txt", "just text, no archive");
    Found f = scan(dir / "notes.txt");
    EXPECT_EQ(f.kind, Found::none);
    // Only the start is compared, as the reason that follows is not fixed by this test.
    EXPECT_TRUE(f.report.starts_with("  not an archive this reads: ")) << f.report;

    // An archive damaged after its first entry keeps what was found and says why.
    std::string zip = sourcetest::archive_bytes({{"qbd/reader.qbd", kGame}, {"pad.dat", std::string(50000, 'p')}}, "gnutar");
    // In the tar, 1024 bytes are the first entry's header and its one data block, 512 are the
    // header of pad.dat, and 20000 of its 50000 bytes remain. The cut thus falls inside the second
    // entry.
    zip.resize(1024 + 512 + 20000);
    kv3test::write_file(dir / "cut.tar", zip);
    f = scan(dir / "cut.tar");
    EXPECT_EQ(f.kind, Found::installed_copy);
    // The reason for the damage follows as a second line, after the find it did not undo.
    EXPECT_TRUE(f.report.starts_with("  an installed copy at the top\n  ")) << f.report;
}

TEST(ScanSource, AStopDropsTheFindAndKeepsTheReport) {
    // At 6 MiB the filler is longer than the 4 MiB within which a stop must be asked for again, so
    // the second call comes before the inner copy is reached.
    const std::string filler(6 << 20, '\0');
    const std::string inner = sourcetest::archive_bytes({{"filler.dat", filler}, {"qbd/reader.qbd", kGame}}, "zip", true);
    kv3test::TempDir dir;
    kv3test::write_file(dir / "s.zip", sourcetest::archive_bytes({{"qbd/reader.qbd", kGame}, {"inner.zip", inner}}, "zip", true));

    // Stopped between entries.
    Found f = scan(dir / "s.zip", sourcetest::toy_rules(), [](double, const std::string& name) { return name != "inner.zip"; });
    EXPECT_TRUE(f.stopped);
    // The copy at the top had been found by then. A stop discards it, whereas a damaged archive
    // keeps its find; `where` and the report survive both.
    EXPECT_EQ(f.kind, Found::none);
    EXPECT_EQ(f.where, (dir / "s.zip").string());
    EXPECT_EQ(f.report, "  an installed copy at the top\n");

    // Stopped from inside the nested archive's stream: within 4 MiB of asking.
    std::vector<double> fractions;
    int inner_calls = 0;
    f = scan(dir / "s.zip", sourcetest::toy_rules(), [&](double fraction, const std::string& name) {
        fractions.push_back(fraction);
        if (name == "inner.zip") ++inner_calls;
        return inner_calls < 2;  // the first is the entry's own call
    });
    EXPECT_TRUE(f.stopped);
    EXPECT_EQ(f.kind, Found::none);
    // Once the callback has returned false it is not asked again for this entry.
    EXPECT_EQ(inner_calls, 2);
    // The "into" line shows that the nested archive had been opened; its own copy is absent
    // because the stop came first.
    EXPECT_EQ(f.report, "  an installed copy at the top\n  into inner.zip\n");
    for (double x : fractions) {
        EXPECT_GE(x, 0.0);
        EXPECT_LE(x, 1.0);
    }
}

TEST(CueText, TracksAndOffsets) {
    const auto e = tolvek::source_detail::read_cue_text(
        "REM x\nFILE game.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
        "file \"a \"b\".bin\" wave\ntrack 2 audio\nindex 01 02:10:05\ntrack x Audio\nINDEX 00 01:00:00\n"
        "INDEX 1 00:01:00\nTRACK 4 AUDIO\nINDEX 01 1:2\n");
    // Each TRACK line makes an entry, even with an unreadable number or time, and keywords match
    // in either case.
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].file, "");  // FILE without double quotes
    EXPECT_FALSE(e[0].audio);
    EXPECT_EQ(e[1].file, "a \"b\".bin");  // first to last double quote
    EXPECT_EQ(e[1].number, 2);
    EXPECT_TRUE(e[1].audio);
    EXPECT_EQ(e[1].offset, 22943760u);
    // "track x" has no number to read and gets 0.
    EXPECT_EQ(e[2].number, 0);
    // INDEX 00 is ignored and "INDEX 1" counts as INDEX 01: one second is 75 frames of 2352 bytes,
    // 176400 in all.
    EXPECT_EQ(e[2].offset, 75u * 2352);
    // "1:2" lacks its third part, so the offset stays 0, the same value as for a track that starts
    // its file.
    EXPECT_EQ(e[3].offset, 0u);
}

}  // namespace

namespace {

TEST(SourceRecords, Ranks) {
    Found fresh;
    EXPECT_EQ(fresh.sector_offset, 16u);
    EXPECT_FALSE(fresh.raw);
    Found none_heavy;
    none_heavy.weight = 50;
    // Without a kind the weight does not count.
    EXPECT_EQ(tolvek::rank(none_heavy), 0);
    Found installed;
    installed.kind = Found::installed_copy;
    installed.weight = 10;
    // Copied so that both have weight 10 and differ in kind alone.
    Found disc = installed;
    disc.kind = Found::disc_files;
    Found negative = disc;
    negative.weight = -3;
    EXPECT_EQ(tolvek::rank(installed), 11);
    EXPECT_EQ(tolvek::rank(disc), 10);
    EXPECT_TRUE(tolvek::ranks_higher(installed, disc));
    EXPECT_FALSE(tolvek::ranks_higher(disc, disc));  // equal rank: the earlier stays
    // A weight below zero ranks under nothing found, so such a candidate is never taken over a
    // fresh record.
    EXPECT_FALSE(tolvek::ranks_higher(negative, fresh));
    Found zero = disc;
    zero.weight = 0;
    // A disc of weight 0 ranks 0, equal to nothing found, and is not taken either; an installed
    // copy of weight 0 would rank 1 and be taken. A game's rules need a weight of at least 1 for a
    // disc to count.
    EXPECT_FALSE(tolvek::ranks_higher(zero, fresh));
}

}  // namespace
