// Where a step that adds the disc's files reads the disc: at once for a disc's
// folder or an image, after the recognition otherwise, unpacked from an archive.
#include <gtest/gtest.h>

#include <filesystem>

#include "korv3/setup/disc_pick.h"
#include "korv3/source/tests/source_fixtures.h"
#include "testing/testing.h"
#include "tolvek/files/safe_relative.h"
#include "tolvek/sources/tests/source_fixtures.h"

namespace {

namespace fs = std::filesystem;
using korv3::setup::DiscPick;
using korv3::setup::Progress;
using korv3::setup::Result;

// Runs korv3::setup::disc_pick on sources made in a temporary folder and checks both ways it can
// succeed. A folder or image comes back as a path to read later, while an archive is unpacked at
// once into the staging folder. The refusals, a stop and a full disk follow, each with the
// sentence the player gets. The pick helper gathers the answer, both output arguments and the
// progress reports into one Picked, so each test needs a single call.
const std::string k10 = korv3test::reader_bytes(3001, 1, 1);

struct Picked {
    bool answer;
    DiscPick pick;
    Result result;
    std::vector<Progress> reports;
};

// With stop_at 0 no report is refused, and n is not even counted. Otherwise report number stop_at
// and those after it are answered false: stop_at 1 refuses the first.
Picked pick(const std::string& source, bool expansion, const fs::path& staging, int stop_at = 0) {
    Picked p;
    int n = 0;
    p.answer = korv3::setup::disc_pick(source, expansion, staging, p.pick, p.result, [&](const Progress& r) {
        // Stored before the answer is given, so the refused report is in the list too.
        p.reports.push_back(r);
        return stop_at == 0 || ++n < stop_at;
    });
    return p;
}

std::string game_iso(const std::string& label) {
    const cabtest::Pair pair = korv3test::installer({{"qbd", "reader.qbd", k10}});
    std::string iso = sourcetest::archive_bytes({{"DATA1.HDR", std::string(pair.hdr.begin(), pair.hdr.end())},
                                                 {"DATA1.CAB", "cab"},
                                                 {"SETUP.EXE", "MZ"}},
                                                "iso9660");
    std::string padded = label;
    // Cuts a longer label as well as padding a shorter one, so the replacement below swaps 32
    // bytes for 32 and nothing behind it moves.
    padded.resize(32, ' ');
    // An ISO 9660 image has its primary volume descriptor in sector 16, with the space-padded
    // volume name 40 bytes in: 16 * 2048 + 40 = 32808.
    iso.replace(16 * 2048 + 40, 32, padded);
    return iso;
}

TEST(DiscPick, ReadDirectlyWithoutLooking) {
    korv3test::InventedTable table(k10, korv3test::reader_bytes(3007, 1, 2));
    kv3test::TempDir dir;
    kv3test::write_file(dir / "root/DATA1.HDR", "h");
    kv3test::write_file(dir / "copy/Video/intro.avi", "m");
    kv3test::write_file(dir / "disc.ISO", "not read here");
    kv3test::write_file(dir / "disc.img", "not read here");
    // Neither the one-letter header nor the text inside the images could pass for a disc, and
    // missing.zip does not exist. All five must still come back unchanged, so a bad source is not
    // noticed at this point.
    for (const std::string& source :
         {(dir / "root").string(), (dir / "copy").string(), (dir / "disc.ISO").string(),
          (dir / "disc.img").string(), (dir / "missing.zip").string()}) {
        SCOPED_TRACE(source);
        const Picked p = pick(source, false, dir / "staging");
        EXPECT_TRUE(p.answer);
        EXPECT_EQ(p.pick.path, source);
        EXPECT_TRUE(p.reports.empty());
    }
}

TEST(DiscPick, AnArchiveIsUnpackedOrTurnedDown) {
    korv3test::InventedTable table(k10, korv3test::reader_bytes(3007, 1, 2));
    kv3test::TempDir dir;
    kv3test::write_file(dir / "disc.zip", sourcetest::archive_bytes({{"disc.iso", game_iso("KV3_10")}}));
    const Picked p = pick((dir / "disc.zip").string(), false, dir / "staging");
    ASSERT_TRUE(p.answer) << p.result.message << "\n" << p.result.details;
    // The path stays empty when the disc was unpacked; staged then says where to read.
    EXPECT_TRUE(p.pick.path.empty());
    EXPECT_TRUE(p.pick.staged.ok);
    EXPECT_TRUE(fs::exists(dir / "staging/disc/DATA1.HDR"));
    ASSERT_FALSE(p.reports.empty());
    EXPECT_EQ(p.reports.front().label, "Looking in disc.zip");
    EXPECT_EQ(p.reports.back().label, "Reading disc.zip");
    for (const Progress& r : p.reports) {
        if (r.label == "Looking in disc.zip") {
            EXPECT_LE(r.fraction, 0.2);
        }
        if (r.label == "Reading disc.zip") {
            EXPECT_GE(r.fraction, 0.2);
            EXPECT_LE(r.fraction, 0.8);
        }
    }

    // The same disc asked for as the expansion's: turned down, nothing unpacked.
    fs::remove_all(dir / "staging");
    // The bytes and label are those of the first pick, so the expansion flag alone turns the
    // answer round.
    const Picked other = pick((dir / "disc.zip").string(), true, dir / "staging");
    EXPECT_FALSE(other.answer);
    EXPECT_EQ(other.result.message, "disc.zip holds Korvash 3's disc, not Varrow's Reach's.");
    EXPECT_FALSE(fs::exists(dir / "staging"));

    kv3test::write_file(dir / "copy.zip", sourcetest::archive_bytes({{"qbd/reader.qbd", k10}}));
    EXPECT_EQ(pick((dir / "copy.zip").string(), false, dir / "staging").result.message,
              "copy.zip is an installed copy, which has no disc's music or movies in it.");
    kv3test::write_file(dir / "photos.zip", sourcetest::archive_bytes({{"a.jpg", "jpeg"}}));
    const Picked photos = pick((dir / "photos.zip").string(), false, dir / "staging");
    EXPECT_EQ(photos.result.message, "photos.zip has no disc of the game in it.");

    // A stop while looking, and no room to unpack.
    const Picked stopped = pick((dir / "disc.zip").string(), false, dir / "staging", 1);
    EXPECT_FALSE(stopped.answer);
    EXPECT_TRUE(stopped.result.cancelled);
    EXPECT_EQ(stopped.result.message, "Cancelled. Nothing was changed.");
    // The query is shared by the whole process, so it is replaced for one call and put back before
    // the checks.
    tolvek::set_space_query([](const std::string&, std::uint64_t& available) {
        available = 0;
        return true;
    });
    const Picked full = pick((dir / "disc.zip").string(), false, dir / "staging");
    tolvek::set_space_query({});
    EXPECT_FALSE(full.answer);
    EXPECT_FALSE(full.result.cancelled);
    EXPECT_EQ(full.result.message, "There is not enough free space to unpack disc.zip.");
    // Staging was last removed before the expansion's pick, so this also covers the copy, the
    // photos and the stopped run.
    EXPECT_FALSE(fs::exists(dir / "staging"));
}

}  // namespace
