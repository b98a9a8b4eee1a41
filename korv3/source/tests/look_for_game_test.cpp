// This game's verdict on what the user pointed to, and its sentences.
#include <gtest/gtest.h>

#include "korv3/source/look_for_game.h"
#include "korv3/source/tests/source_fixtures.h"
#include "testing/testing.h"
#include "tolvek/sources/tests/source_fixtures.h"

namespace {

using namespace korv3::source;
namespace fs = std::filesystem;

// These count as versions 1.0 and 1.2 only while an InventedTable made from them is in scope.
const std::string k10 = korv3test::reader_bytes(3001, 1, 1);
const std::string k12 = korv3test::reader_bytes(3007, 1, 2);

TEST(LookForGame, ADiscImageTwoArchivesDeepWithItsMusic) {
    korv3test::InventedTable table(k10, k12);
    const std::string iso = korv3test::game_disc_iso({{"qbd", "reader.qbd", k10}, {"", "KORV3.EXE", "MZ game"}});
    const std::string bin = disctest::wrap_raw(iso, 1);
    // Track 2 has a gap before its music, from INDEX 00 to INDEX 01, while track 3 has only an
    // INDEX 01. The skips expected further down come from these times.
    const std::string cue =
        "FILE \"Korvash 3.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
        "FILE \"Korvash 3 (Track 2).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
        "FILE \"Korvash 3 (Track 3).bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 01 02:10:05\n";
    const std::string inner = sourcetest::archive_bytes({{"Korvash 3/", ""},
                                                         {"Korvash 3/Korvash 3.cue", cue},
                                                         {"Korvash 3/Korvash 3.bin", bin},
                                                         {"Korvash 3/Korvash 3 (Track 2).bin", disctest::audio_sectors(2, 160)},
                                                         {"Korvash 3/Korvash 3 (Track 3).bin", disctest::audio_sectors(3, 4)}});
    kv3test::TempDir dir;
    kv3test::write_file(dir / "download.zip", sourcetest::archive_bytes({{"disc image.zip", inner}, {"info.nfo", "x"}}));

    // The scanner's own result is checked first, so that a failure there can be told from one in
    // judge_found.
    const tolvek::Found scan =
        tolvek::scan_source((dir / "download.zip").string(), source_rules(), [](double, const std::string&) { return true; });
    EXPECT_EQ(scan.report,
              "  into disc image.zip\n"
              "  Korvash 3/Korvash 3.bin: a disc image labelled \"KV3_10\"\n");
    // Only what lies inside the source counts as a step: download.zip itself is the path, not a
    // link in the chain.
    ASSERT_EQ(scan.chain.size(), 2u);
    EXPECT_EQ(scan.chain[0].kind, tolvek::ChainStep::archive);
    EXPECT_EQ(scan.chain[0].name, "disc image.zip");
    EXPECT_EQ(scan.chain[1].kind, tolvek::ChainStep::raw_image);
    EXPECT_EQ(scan.chain[1].name, "Korvash 3/Korvash 3.bin");
    // In a raw 2352-byte MODE1 sector the data follows 12 sync bytes and a 4-byte header, hence
    // 16.
    EXPECT_EQ(scan.chain[1].sector_offset, 16u);

    const Found f = look_for_game((dir / "download.zip").string(), {});
    EXPECT_EQ(f.kind, 2);
    EXPECT_EQ(f.game, kv3);
    EXPECT_EQ(f.version, "1.0");
    EXPECT_FALSE(f.in_folder);
    ASSERT_EQ(f.layers.size(), 2u);
    EXPECT_EQ(f.layers[1].kind, 2);
    EXPECT_EQ(f.layers[1].data_offset, 16);
    // The cue sheet gives bare file names; the result holds the full entry names in the inner
    // archive, folder included.
    EXPECT_EQ(f.track_names, (std::vector<std::string>{"Korvash 3/Korvash 3 (Track 2).bin",
                                                       "Korvash 3/Korvash 3 (Track 3).bin"}));
    EXPECT_EQ(f.track_numbers, (std::vector<std::int32_t>{2, 3}));
    // A cue time is minutes:seconds:frames with 75 frames to the second, and each frame is 2352
    // bytes. 00:02:00 is 150 frames; 02:10:05 is 130 * 75 + 5 = 9755 frames, or 22,943,760 bytes.
    EXPECT_EQ(f.track_skips, (std::vector<std::uint64_t>{150 * 2352, 22943760}));
    EXPECT_EQ(f.scan_log, scan.report);
    EXPECT_EQ(f.verdict, "The Korvash 3 disc version 1.0, with its music (2 CD tracks).");
}

TEST(LookForGame, FoldersAndStops) {
    korv3test::InventedTable table(k10, k12);
    kv3test::TempDir dir;
    // The names are in capitals here while the rule says qbd/reader.qbd, so the scan must match
    // without regard to case.
    kv3test::write_file(dir / "game/QBD/READER.QBD", k12);
    // Recognised as the game by its ending, but it matches no row of the table, so the sentence
    // carries no version.
    kv3test::write_file(dir / "other/QBD/READER.QBD", korv3test::reader_bytes(5000, 1, 9));
    kv3test::write_file(dir / "vr/qbd/reader.qbd", korv3test::reader_bytes(100, 2));

    EXPECT_EQ(look_for_game((dir / "game").string(), {}).verdict, "An installed copy of Korvash 3 version 1.2.");
    EXPECT_EQ(look_for_game((dir / "other").string(), {}).verdict, "An installed copy of Korvash 3.");
    const Found expansion = look_for_game((dir / "vr").string(), {});
    EXPECT_EQ(expansion.game, vr);
    // The copy is reported as found and usable; only the sentence sends the user elsewhere.
    EXPECT_EQ(expansion.kind, 1);
    EXPECT_EQ(expansion.verdict,
              "This is Korvash 3: Varrow's Reach, a game of its own: in the launcher, click VARROW'S REACH, then "
              "GAME FILES, and give it there.");
    EXPECT_EQ(look_for_game((dir / "nothing").string(), {}).verdict,
              "No Korvash 3 was found in that. Point to your installed game, your disc, a disc image, or the file "
              "you downloaded.");

    // Stopped after the copy was found: never the found sentence.
    kv3test::write_file(dir / "s.zip", sourcetest::archive_bytes({{"qbd/reader.qbd", k12}, {"more.txt", "x"}}));
    // The entry order matters: the reader is passed before the callback returns false at more.txt,
    // so a copy has already been seen when the scan stops.
    const Found stopped = look_for_game((dir / "s.zip").string(),
                                        [](double, const std::string& name) { return name != "more.txt"; });
    EXPECT_EQ(stopped.kind, 0);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.verdict, "Stopped. Nothing was changed.");
}

// The same kv3 reader lies in all three folders and only the list differs. The lists give it a
// size of 1 and a made-up digest, which does no harm: finding a title does not check the files.
TEST(LookForGame, CompactCopiesAreTitledByTheirList) {
    kv3test::TempDir dir;
    const std::string list_kv3 =
        R"({"format": "compact 1", "game": "kv3", "name": "Pocket Korvash", "by": "Ana", "files": [{"path": "qbd/reader.qbd", "size": 1, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}]})";
    const std::string list_vr = R"({"format": "compact 1", "game": "vr", "files": [{"path": "qbd/reader.qbd", "size": 1, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}]})";
    kv3test::write_file(dir / "c1/qbd/reader.qbd", k10);
    kv3test::write_file(dir / "c1/kv3-compact.json", list_kv3);
    kv3test::write_file(dir / "c2/qbd/reader.qbd", k10);
    kv3test::write_file(dir / "c2/kv3-compact.json", list_vr);
    kv3test::write_file(dir / "c3/qbd/reader.qbd", k10);
    kv3test::write_file(dir / "c3/kv3-compact.json", R"({"format": "compact 1", "game": "kv3", "files": [{"path": "qbd/reader.qbd", "size": 1, "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}]})");
    EXPECT_EQ(look_for_game((dir / "c1").string(), {}).verdict, "Pocket Korvash (compact, Ana).");
    // This list says vr while the reader says kv3, so the list is ignored. No InventedTable is in
    // scope, so no version appears either.
    EXPECT_EQ(look_for_game((dir / "c2").string(), {}).verdict, "An installed copy of Korvash 3.");
    EXPECT_EQ(look_for_game((dir / "c3").string(), {}).verdict, "Korvash 3 (compact).");
}

// Calls describe_found directly on one record that is changed between the checks, so each sentence
// depends on what the earlier steps left in it.
TEST(DescribeFound, Sentences) {
    Found disc;
    disc.kind = 2;
    disc.game = kv3;
    disc.version = "1.2";
    // Only the number of names is used, not the names themselves.
    disc.track_names.assign(12, "t.bin");
    EXPECT_EQ(describe_found(disc), "The Korvash 3 disc version 1.2, with its music (12 CD tracks).");
    disc.track_names.resize(1);
    disc.version = "1.0";
    EXPECT_EQ(describe_found(disc), "The Korvash 3 disc version 1.0, with its music (1 CD track).");
    disc.track_names.clear();
    disc.version.clear();
    EXPECT_EQ(describe_found(disc), "The Korvash 3 disc.");
    // With no game the text is empty whatever the kind; judge_found has its own sentence for
    // finding nothing.
    disc.game = none;
    EXPECT_EQ(describe_found(disc), "");
}

}  // namespace
