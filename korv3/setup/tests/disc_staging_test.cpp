// Staging sources that only archive readers reach: a disc image and its tracks
// inside archives, an installed copy inside a ZIP; the WAV header, the free-space
// test, the first failure, stops at every call and unsafe names.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <archive.h>
#include <archive_entry.h>

#include "korv3/setup/disc_staging.h"
#include "korv3/source/tests/source_fixtures.h"
#include "testing/testing.h"
#include "tolvek/files/safe_relative.h"
#include "tolvek/sources/tests/source_fixtures.h"

namespace {

namespace fs = std::filesystem;
using korv3::StagedDisc;
using korv3::source::Found;

// Stages discs and installed copies that lie inside archives, and checks the files written, the
// result's counts and codes, and what is left on disk. A Found built by hand takes the place of
// the recognition: it names the outer file, the layers to open on the way in and the tracks or
// prefix to take. Discs go into the staging folder under disc, video and music, while a copy goes
// straight into its target. Nearly all runs use stage_or_discard, which clears up after a failure;
// stage_disc leaves its files where they are. This helper lists names without contents, folders
// included, and a missing root gives an empty set.
std::set<std::string> tree(const fs::path& root) {
    std::set<std::string> names;
    std::error_code ec;
    if (!fs::exists(root, ec)) return names;
    for (const auto& e : fs::recursive_directory_iterator(root))
        names.insert(fs::relative(e.path(), root).generic_string());
    return names;
}

// Builds the number from its highest byte down. The cast keeps bytes from 0x80 up from being
// sign-extended: 24 00 00 00 gives 36. The four bytes must exist, so callers check the size first.
std::uint32_t le32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
    return v;
}

// download.zip { inner.zip { img/ disc.iso, Track 2.bin, Track 3.bin }, readme }.
struct DiscInZip {
    kv3test::TempDir dir;
    // The two odd bytes at the end show the difference between what is copied and what the WAV
    // header counts.
    std::string track2 = disctest::audio_sectors(2, 100) + "xy";  // 2352 x 100 + 2 bytes
    std::string track3 = std::string(10, 't');
    Found found;

    // with_cab false leaves the cabinet out of the image; with_image false leaves the image out of
    // the inner ZIP but keeps both tracks.
    explicit DiscInZip(bool with_cab = true, bool with_image = true) {
        // Upper and lower case are mixed on purpose: data1.hdr must be found and staged as
        // DATA1.HDR. The movie in a deeper folder and SETUP.EXE must not be taken.
        std::vector<sourcetest::Item> files = {{"data1.hdr", "the header"},
                                               {"KORV3.EXE", "MZ program"},
                                               {"VIDEO/INTRO.AVI", "intro movie"},
                                               {"video/ending.avi", "ending movie"},
                                               {"VIDEO/EXTRA/DEEP.AVI", "not a movie of the disc"},
                                               {"SETUP.EXE", "MZ setup"}};
        if (with_cab) files.push_back({"DATA1.CAB", "the cabinet"});
        std::vector<sourcetest::Item> inner = {{"img/", ""}};
        // One track stands before the image and one after it, so a single pass has to pick up
        // tracks on both sides.
        inner.push_back({"img/Track 2.bin", track2});
        if (with_image) inner.push_back({"img/disc.iso", sourcetest::archive_bytes(files, "iso9660")});
        inner.push_back({"img/Track 3.bin", track3});
        kv3test::write_file(dir / "download.zip",
                            sourcetest::archive_bytes(
                                {{"readme.txt", "r"}, {"inner.zip", sourcetest::archive_bytes(inner)}}));
        found.kind = 2;
        found.game = korv3::source::kv3;
        found.path = (dir / "download.zip").string();
        // Listed from the outside in: inner.zip is opened in the download, then the image in
        // inner.zip.
        found.layers = {{0, "inner.zip", 16}, {1, "img/disc.iso", 16}};
        // The three track lists run in parallel: the same index gives a track's entry name, its
        // number and the bytes to skip at its start.
        found.track_names = {"img/Track 2.bin", "img/Track 3.bin"};
        found.track_numbers = {2, 3};
        found.track_skips = {0, 20};  // the second skip passes the whole file
    }
    std::string staging() const { return (dir / "staging").string(); }
};

TEST(StageDisc, AnImageAndItsTracksInOneScanOfTheInnerZip) {
    DiscInZip src;
    std::vector<double> fractions;
    const StagedDisc r =
        korv3::stage_or_discard(src.found, src.staging(), "", [&](double f, const std::string&) {
            fractions.push_back(f);
            return true;
        });
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.code, 0);
    // The header, the cabinet and the program; movies and tracks have counts of their own.
    EXPECT_EQ(r.files, 3);
    EXPECT_EQ(r.movies, 2);
    EXPECT_EQ(r.tracks, 2);
    // The whole set is compared, so an extra file would fail as well. Movies keep the spelling
    // they have on the disc, but both land in one video folder.
    EXPECT_EQ(tree(src.dir / "staging"),
              (std::set<std::string>{"disc", "disc/DATA1.HDR", "disc/DATA1.CAB", "disc/KORV3.EXE", "video",
                                     "video/INTRO.AVI", "video/ending.avi", "music", "music/track02.wav",
                                     "music/track03.wav"}));
    EXPECT_EQ(kv3test::read_file(src.dir / "staging/disc/DATA1.HDR"), "the header");
    EXPECT_EQ(r.disc_folder, (src.dir / "staging/disc").string());
    EXPECT_EQ(r.music_folder, (src.dir / "staging/music").string());

    const std::string wav = kv3test::read_file(src.dir / "staging/music/track02.wav");
    // The 44-byte header and then all 235202 bytes of the source, the two odd ones included.
    ASSERT_EQ(wav.size(), 44u + 235202u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 for the rest of the header, plus
    // 235200 of sound. The last two bytes are copied but not counted.
    EXPECT_EQ(le32(wav, 4), 235200u + 36u);
    EXPECT_EQ(le32(wav, 40), 235200u);
    EXPECT_EQ(wav.substr(44), src.track2);
    const std::string empty = kv3test::read_file(src.dir / "staging/music/track03.wav");
    // Skipping 20 bytes of a 10-byte file leaves nothing, which gives a bare header with size 0.
    // It still counts as a track.
    ASSERT_EQ(empty.size(), 44u);
    EXPECT_EQ(le32(empty, 40), 0u);

    // Header, cabinet, program, two movies and the sound of track 2, 235254 in all. The WAV
    // headers and the two odd bytes are not counted, and track 3 adds nothing.
    const std::uint64_t expected = 10 + 11 + 10 + 11 + 12 + 235200;
    EXPECT_EQ(r.bytes, expected);
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0],
              "staged DATA1.HDR, DATA1.CAB, 2 movies, 2 music tracks (0 MB) from " + src.found.path);
    ASSERT_FALSE(fractions.empty());
    // Progress must not run backwards when the scan passes from one layer to the next. As the
    // values never fall, the bound on the last one holds for all of them.
    for (std::size_t i = 1; i < fractions.size(); ++i) EXPECT_GE(fractions[i], fractions[i - 1]);
    EXPECT_GT(fractions.back(), 0.0);
    EXPECT_LE(fractions.back(), 1.0);
}

TEST(StageDisc, FailuresTheirCodesAndWhatIsLeft) {
    {
        // The header is there and the cabinet is not; one of the pair is not enough.
        DiscInZip src(false);
        const StagedDisc r = korv3::stage_or_discard(src.found, src.staging(), "", {});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.message, src.found.path + ": DATA1.HDR or DATA1.CAB was not found again");
        EXPECT_TRUE(r.disc_folder.empty());
        EXPECT_FALSE(fs::exists(src.dir / "staging"));
    }
    {
        DiscInZip src(true, false);
        const StagedDisc r = korv3::stage_or_discard(src.found, src.staging(), "", {});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.message, "img/disc.iso: not found again");
        // The tracks were already taken in the same pass. The count reports them although their
        // files are removed with the rest.
        EXPECT_EQ(r.tracks, 2);
        EXPECT_FALSE(fs::exists(src.dir / "staging"));
    }
    {
        DiscInZip src;
        // Layer names are matched by exact case. A missing outer layer gives code 1, while the
        // missing image above gave 2.
        src.found.layers[0].name = "Inner.zip";
        const StagedDisc r = korv3::stage_or_discard(src.found, src.staging(), "", {});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.message, "Inner.zip: not found again");
    }
    {
        DiscInZip src;
        src.found.in_folder = true;
        const StagedDisc r = korv3::stage_or_discard(src.found, src.staging(), "", {});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.message, "nothing to read from an archive");
        EXPECT_FALSE(fs::exists(src.dir / "staging"));
        // Set back so that the next call fails because of kind alone.
        src.found.in_folder = false;
        src.found.kind = 0;
        EXPECT_EQ(korv3::stage_or_discard(src.found, src.staging(), "", {}).code, 1);
    }
    {
        // A staged file that cannot be created: the first failure, code 4.
        DiscInZip src;
        // A folder of that name stands where the program should be written. It is removed in the
        // end too, because the whole staging folder is discarded, whatever was in it before.
        fs::create_directories(src.dir / "staging/disc/KORV3.EXE");
        const StagedDisc r = korv3::stage_or_discard(src.found, src.staging(), "", {});
        EXPECT_EQ(r.code, 4);
        EXPECT_EQ(r.message, "cannot write " + (src.dir / "staging/disc/KORV3.EXE").string());
        EXPECT_FALSE(fs::exists(src.dir / "staging"));
    }
    {
        DiscInZip src;
        src.found.path += ".gone";
        const StagedDisc r = korv3::stage_or_discard(src.found, src.staging(), "", {});
        EXPECT_EQ(r.code, 1);
        // Checks the beginning alone, as the reason after the colon comes from the system or the
        // archive reader.
        EXPECT_EQ(r.message.rfind(src.found.path + ": ", 0), 0u) << r.message;
    }
}

TEST(StageDisc, TheFreeSpaceTestAndItsReserve) {
    DiscInZip src;
    // 700,000,000 bytes of source into 700 MiB free.
    fs::resize_file(src.found.path, 700000000);
    // 734003200 bytes is exactly 700 MiB, more than the source's own size, so without a reserve
    // the source would fit.
    tolvek::set_space_query([](const std::string&, std::uint64_t& available) {
        available = 734003200;
        return true;
    });
    const StagedDisc r = korv3::stage_or_discard(src.found, src.staging(), "", {});
    tolvek::set_space_query({});
    EXPECT_EQ(r.code, 3);
    // The source's 700000000 bytes plus a reserve of 67108864, which is 64 MiB. The message rounds
    // 731.6 down to 731.
    EXPECT_EQ(r.space_needed, 767108864u);
    EXPECT_EQ(r.space_free, 734003200u);
    EXPECT_EQ(r.space_folder, src.staging());
    EXPECT_EQ(r.message, "not enough free space in " + src.staging() + ": 731 MB needed, 700 MB free");
    EXPECT_FALSE(fs::exists(src.dir / "staging"));
}

TEST(StageDisc, EveryStopLeavesNothingBehind) {
    DiscInZip src;
    // Counted on a full run of stage_disc, which keeps what it staged; the folder is therefore
    // removed by hand before the stops are tried.
    int calls = 0;
    (void)korv3::stage_disc(src.found, src.staging(), "",
                            [&](double, const std::string&) { return ++calls, true; });
    fs::remove_all(src.dir / "staging");
    ASSERT_GT(calls, 3);
    for (int stop = 1; stop <= calls; ++stop) {
        SCOPED_TRACE(stop);
        // Calls before the chosen one are agreed to, and that one and all later ones are refused,
        // so the stop holds even if the progress is asked again.
        int n = 0;
        const StagedDisc r = korv3::stage_or_discard(src.found, src.staging(), "",
                                                     [&](double, const std::string&) { return ++n < stop; });
        // Holds for the last call too: a stop there still discards everything, although the files
        // have been written.
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.code, 5);
        EXPECT_EQ(r.message, "cancelled");
        EXPECT_FALSE(fs::exists(src.dir / "staging"));
    }
}

// Writes the ZIP and describes it as a copy, kind 1, whose files lie under prefix. The prefix ends
// with a slash, or is empty for a copy at the top; layers stay empty unless the caller sets them.
Found copy_in_zip(const fs::path& zip, const std::vector<sourcetest::Item>& items,
                  const std::string& prefix) {
    kv3test::write_file(zip, sourcetest::archive_bytes(items));
    Found f;
    f.kind = 1;
    f.game = korv3::source::kv3;
    f.path = zip.string();
    f.prefix = prefix;
    return f;
}

TEST(StageDisc, AnInstalledCopyInAZip) {
    kv3test::TempDir dir;
    const Found f = copy_in_zip(dir / "copy.zip",
                                {{"Game/", ""},
                                 {"Game/qbd/reader.qbd", "reader"},
                                 {"Game/Korv3.exe", "MZ"},
                                 {"game/other.txt", "not under the prefix"},
                                 {"readme.txt", "r"}},
                                "Game/");
    const StagedDisc r =
        korv3::stage_or_discard(f, (dir / "staging").string(), (dir / "target").string(), {});
    ASSERT_TRUE(r.ok) << r.message;
    // The entry for the folder Game/ is not counted, and game/other.txt is left out because the
    // prefix is compared by exact case.
    EXPECT_EQ(r.files, 2);
    // The prefix is cut off, so the files stand directly in the target.
    EXPECT_EQ(tree(dir / "target"), (std::set<std::string>{"qbd", "qbd/reader.qbd", "Korv3.exe"}));
    EXPECT_EQ(r.notes, std::vector<std::string>{"2 files, 0 MB from " + f.path});

    // Names that differ from the prefix only in case are not the copy's.
    const Found upper = copy_in_zip(dir / "upper.zip", {{"GAME/qbd/reader.qbd", "reader"}}, "Game/");
    const StagedDisc none = korv3::stage_or_discard(upper, (dir / "s2").string(), (dir / "t2").string(), {});
    // A copy with no file under its prefix is not an error; the counts and the note say that
    // nothing was taken.
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.files, 0);
    EXPECT_EQ(none.notes, std::vector<std::string>{"0 files, 0 MB from " + upper.path});
}

TEST(StageDisc, AnUnsafeNameInACopyIsRefusedWhole) {
    for (const std::string bad :
         {"Game/../escaped.txt", "Game/qbd/../../escaped.txt", "Game/C:escaped.txt"}) {
        SCOPED_TRACE(bad);
        kv3test::TempDir dir;
        // The archive lies one folder down, so a file that climbed out of the target would still
        // land inside the temporary folder, where the last check sees it. The unsafe entry stands
        // between two good ones: whatever was written before it has to go as well.
        const Found f = copy_in_zip(
            dir / "in/copy.zip",
            {{"Game/qbd/reader.qbd", "reader"}, {bad, "outside"}, {"Game/after.txt", "a"}}, "Game/");
        const StagedDisc r =
            korv3::stage_or_discard(f, (dir / "in/staging").string(), (dir / "in/target").string(), {});
        EXPECT_EQ(r.code, 6);
        // Gives the name as it stands in the archive, prefix included, and the target it would
        // have left.
        EXPECT_EQ(r.message, bad + ": its path leaves " + (dir / "in/target").string());
        EXPECT_FALSE(fs::exists(dir / "in/target"));
        // Nothing anywhere but the source.
        EXPECT_EQ(tree(dir.path()), (std::set<std::string>{"in", "in/copy.zip"}));
    }
}

// A ZIP written as a stream: its entries carry no size before their data, so
// a reader that cannot seek learns none (-1).
std::string zip_without_sizes(const std::vector<sourcetest::Item>& items) {
    std::string out;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // Zero turns off blocking, so the output is passed on as it is made and not padded to a block
    // size.
    archive_write_set_bytes_per_block(a, 0);
    archive_write_open2(
        a, &out, nullptr,
        [](archive*, void* self, const void* buffer, size_t n) -> la_ssize_t {
            static_cast<std::string*>(self)->append(static_cast<const char*>(buffer), n);
            // Reports every byte as taken; a smaller number would tell libarchive that part of the
            // data is still to be written.
            return static_cast<la_ssize_t>(n);
        },
        nullptr, nullptr);
    for (const sourcetest::Item& item : items) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, item.name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // Without a size the writer cannot put one ahead of the data, which is the point of this
        // helper.
        archive_entry_unset_size(e);
        archive_write_header(a, e);
        archive_write_data(a, item.data.data(), item.data.size());
        archive_entry_free(e);
    }
    // Closing writes the ZIP's directory through the callback, so it has to come before out is
    // returned.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

TEST(StageDisc, AnEntryOfUnknownSizePassesTheRoomTest) {
    kv3test::TempDir dir;
    const std::string inner = zip_without_sizes({{"qbd/reader.qbd", std::string(5000, 'r')}});
    Found f = copy_in_zip(dir / "copy.zip", {{"inner.zip", inner}}, "");
    f.layers = {{0, "inner.zip", 16}};
    // The control: the same shape, but its one-byte entry has a known size. It shows that the zero
    // below really is asked for and refused.
    const Found sized = [&] {
        Found s = copy_in_zip(dir / "sized.zip",
                              {{"inner.zip", sourcetest::archive_bytes({{"qbd/reader.qbd", "r"}})}}, "");
        s.layers = f.layers;
        return s;
    }();
    // Room for the source as a whole, none at all where the entry goes.
    tolvek::set_space_query([](const std::string& folder, std::uint64_t& available) {
        // Any other folder gets 1 TiB, so the test of the source as a whole passes and the answer
        // depends on the entry's own folder.
        available = folder.ends_with("/qbd") ? 0 : std::uint64_t(1) << 40;
        return true;
    });
    const StagedDisc known = korv3::stage_or_discard(sized, (dir / "s").string(), (dir / "t").string(), {});
    const StagedDisc r =
        korv3::stage_or_discard(f, (dir / "staging").string(), (dir / "target").string(), {});
    tolvek::set_space_query({});
    // One known byte does not fit into none, hence the code for lack of space; the entry without a
    // size goes through under the same query.
    EXPECT_EQ(known.code, 3);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.files, 1);
    // Comes from the data itself, since the entry gave no size to add up.
    EXPECT_EQ(r.bytes, 5000u);
    EXPECT_EQ(kv3test::read_file(dir / "target/qbd/reader.qbd"), std::string(5000, 'r'));
}

// The fuzz target stages any bytes as an installed copy (under "Game/" when the
// first byte is odd) and as a disc image "disc.iso" in "a.zip" with the tracks
// "t2.bin" and "../t3.bin": archives of both shapes, and the ones above.
TEST(StageDisc, FuzzSeeds) {
    // The header's name is in lower case and the cabinet's in upper case, so this seed also leads
    // through the matching of names without regard to case.
    const std::string iso = sourcetest::archive_bytes(
        {{"data1.hdr", "the header"}, {"DATA1.CAB", "the cabinet"}, {"VIDEO/INTRO.AVI", "intro"}}, "iso9660");
    const std::string disc = sourcetest::archive_bytes(
        {{"a.zip", sourcetest::archive_bytes({{"disc.iso", iso}, {"t2.bin", std::string(2352, 'm')}})}});
    kv3test::save_seed("fuzz_disc_staging", "disc-in-zip", disc);
    // A zip begins with an even byte ('P'): the copy lies at the top. A tar
    // begins with its first name: "Game/" makes the first byte odd ('G').
    const std::string top = sourcetest::archive_bytes({{"qbd/", ""}, {"qbd/reader.qbd", "reader"}, {"Korv3.exe", "MZ"}});
    // 'P' is 0x50. Checked here because a seed whose first byte had the wrong parity would be
    // staged under the other prefix and miss its shape.
    ASSERT_EQ(top[0] & 1, 0);
    kv3test::save_seed("fuzz_disc_staging", "copy-at-top", top);
    const std::string under = sourcetest::archive_bytes({{"Game/", ""}, {"Game/qbd/reader.qbd", "reader"}}, "gnutar");
    // 'G' is 0x47, odd, so the prefix "Game/" is used and matches the entries.
    ASSERT_EQ(under[0] & 1, 1);
    kv3test::save_seed("fuzz_disc_staging", "copy-under-game", under);
    // Also a ZIP, so the copy lies at the top and the first entry climbs straight out of the
    // target.
    kv3test::save_seed("fuzz_disc_staging", "copy-unsafe",
                       sourcetest::archive_bytes({{"../escape.txt", "x"}, {"a.txt", "a"}}));
    DiscInZip src;
    kv3test::save_seed("fuzz_disc_staging", "download", kv3test::read_file(src.found.path));
}

}  // namespace
