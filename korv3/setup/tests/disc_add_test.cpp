// Adding what only a disc carries: the game's movies and music, the
// expansion's sounds out of its cabinet, and both of the expansion's from a
// zipped image with its tracks; cancels, failed reads and failed moves leave
// the install's folders as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "korv3/setup/disc_add.h"
#include "korv3/source/tests/source_fixtures.h"
#include "testing/testing.h"
#include "tolvek/sources/tests/source_fixtures.h"
#include "tolvek/staging/faults.h"

namespace {

namespace fs = std::filesystem;
using korv3::setup::Progress;
using korv3::setup::Result;

// Shared because three places need the same bytes: the game's image, the refusal of the game's
// disc, and the table of the zip test.
const std::string k10 = korv3test::reader_bytes(3001, 1, 1);
// Compared whole, and used in two roles: as a note when something else was added from the same
// disc, and as the message when music was the only thing asked for.
constexpr const char* kNoMusic =
    "There is no music in that: only a disc image that kept the CD audio (a .cue with its .bin files) has "
    "it.";

// Keeps every progress report and can answer stop at a chosen one. The function it hands out
// captures this, so the Recorder must outlive the call it is passed to.
struct Recorder {
    std::vector<Progress> reports;
    int stop_at = 0;  // the report that answers stop, 0 for none
    korv3::setup::ProgressFn fn() {
        return [this](const Progress& p) {
            reports.push_back(p);
            // The report is stored before the count is tested, so the one that answers stop is
            // also the last kept. With stop_at 5, reports 1 to 4 return true and the fifth returns
            // false.
            return stop_at == 0 || static_cast<int>(reports.size()) < stop_at;
        };
    }
};

// Names everything below root, folders included, as paths with forward slashes. A missing root and
// an empty one give the same empty set, so a test that must tell them apart uses fs::exists as
// well.
std::set<std::string> tree(const fs::path& root) {
    std::set<std::string> names;
    std::error_code ec;
    // Iterating over a missing folder would throw, so that case has to leave first.
    if (!fs::exists(root, ec)) return names;
    for (const auto& e : fs::recursive_directory_iterator(root))
        names.insert(fs::relative(e.path(), root).generic_string());
    return names;
}

// Writes a volume label into a finished ISO 9660 image. The primary volume descriptor is in sector
// 16 of 2048 bytes and its volume identifier is the 32 bytes at offset 40, so the label starts at
// byte 32808. An image shorter than that makes replace throw.
std::string labelled(std::string iso, const std::string& label) {
    std::string padded = label;
    // The field has a fixed width padded with blanks: "KV3_10" gets 26 of them. Replacing 32 bytes
    // by exactly 32 keeps all later offsets in the image valid.
    padded.resize(32, ' ');
    iso.replace(16 * 2048 + 40, 32, padded);
    return iso;
}

// The game's disc: its installer, and movies in VIDEO.
std::string game_iso(const std::vector<std::pair<std::string, std::string>>& movies) {
    // The cabinet holds the reader alone, with neither the expansion's mark nor its sounds.
    const cabtest::Pair pair = korv3test::installer({{"qbd", "reader.qbd", k10}});
    std::vector<sourcetest::Item> items{{"DATA1.HDR", std::string(pair.hdr.begin(), pair.hdr.end())},
                                        {"DATA1.CAB", std::string(pair.cab.begin(), pair.cab.end())},
                                        {"SETUP.EXE", "MZ"}};
    // With no movies no VIDEO entry is added at all, which gives the tests a readable disc without
    // that folder.
    for (const auto& [name, bytes] : movies) items.push_back({"VIDEO/" + name, bytes});
    return labelled(sourcetest::archive_bytes(items, "iso9660"), "KV3_10");
}

// The expansion's disc: its cabinet holds the mark and the sounds.
std::string vr_iso(const std::vector<cabtest::Entry>& files) {
    // The caller picks the cabinet's files while the label stays "VR_10", so the refusal tests
    // vary only what the cabinet contains.
    const cabtest::Pair pair = korv3test::installer(files);
    return labelled(sourcetest::archive_bytes({{"DATA1.HDR", std::string(pair.hdr.begin(), pair.hdr.end())},
                                               {"DATA1.CAB", std::string(pair.cab.begin(), pair.cab.end())},
                                               {"SETUP.EXE", "MZ"}},
                                              "iso9660"),
                    "VR_10");
}

// The complete set for an expansion disc. The refusal table leaves out the mark's disc-mates or
// empties the sounds to get its bad discs.
std::vector<cabtest::Entry> vr_files(const std::string& sounds) {
    return {{"qbd", "reader.qbd", korv3test::reader_bytes(3001, 2, 3)},
            {"qbd/c1", "readersa1.qbd", "mark"},
            {"qbd", "soundsH.qbd", sounds}};
}

// A cue sheet over the image's raw data track and `tracks` audio tracks, one
// .bin each, written into `folder` (or returned as archive items).
std::vector<sourcetest::Item> cue_items(const std::string& iso, int tracks) {
    // The data track is always track 01 and has its own FILE line, so the audio tracks can each
    // start at 00:00:00 of their own .bin.
    std::string cue = "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    // The sheet declares 2352-byte sectors, so the plain 2048-byte image has to be wrapped to
    // match it.
    std::vector<sourcetest::Item> items{{"disc.bin", disctest::wrap_raw(iso, 1)}};
    // Audio numbering starts at 2 because the data track is 1: for tracks = 3 the loop runs over
    // 2, 3 and 4, which later become track02.wav to track04.wav.
    for (int t = 2; t <= tracks + 1; ++t) {
        const std::string bin = "disc (Track " + std::to_string(t) + ").bin";
        char number[16];
        // Cue sheets write track numbers with two digits, while the .bin name above uses the plain
        // number.
        std::snprintf(number, sizeof number, "%02d", t);
        cue += "FILE \"" + bin + "\" BINARY\n  TRACK " + number + " AUDIO\n    INDEX 01 00:00:00\n";
        items.push_back({bin, disctest::audio_sectors(t, 3)});
    }
    // The sheet goes in last, so in an archive it follows the .bin files it names.
    items.push_back({"disc.cue", cue});
    return items;
}

// The names have no folder part, so the sheet and its .bin files end up side by side, where the
// sheet's relative FILE names can be found.
void write_items(const fs::path& folder, const std::vector<sourcetest::Item>& items) {
    for (const sourcetest::Item& i : items) kv3test::write_file(folder / i.name, i.data);
}

// Both targets are empty, so there is nothing to do. The image does not exist either, and the
// empty message shows that this is not even reported.
TEST(AddFromDisc, NothingAskedTouchesNothing) {
    kv3test::TempDir dir;
    Recorder rec;
    const Result r = korv3::setup::add_from_disc((dir / "none.iso").string(), "", "", rec.fn());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.empty());
    EXPECT_TRUE(rec.reports.empty());
    EXPECT_TRUE(tree(dir.path()).empty());
}

// Three of the seven names count: those directly in a folder called video, in either case, that
// have a name before .avi. A deeper folder, another ending, a folder called videos and a bare
// ".avi" do not.
TEST(AddFromDisc, WhichListedNamesAreMovies) {
    // The disc's folder, so that both letter cases of the folder can stand side by side.
    kv3test::TempDir dir;
    for (const auto& [name, bytes] :
         std::vector<std::pair<std::string, std::string>>{{"VIDEO/INTRO.AVI", "one"},
                                                          {"video/outro.avi", "two"},
                                                          {"video/extra/a.avi", "no"},
                                                          {"video/a.avi.bak", "no"},
                                                          {"videos/a.avi", "no"},
                                                          {"video/.avi", "no"},
                                                          {"video/empty.avi", ""}})
        kv3test::write_file(dir / "disc" / name, bytes);
    Recorder rec;
    const Result r =
        korv3::setup::copy_disc_movies((dir / "disc").string(), (dir / "game/video").string(), rec.fn());
    ASSERT_TRUE(r.ok) << r.message << r.details;
    // The empty movie is counted like the others.
    EXPECT_EQ(r.movies, 3);
    EXPECT_EQ(r.message, "3 movies were added.");
    // Movies from both spellings of the folder land together in the one target folder.
    EXPECT_EQ(tree(dir / "game/video").size(), 3u);
    EXPECT_EQ(kv3test::read_file(dir / "game/video/empty.avi"), "");
    // The empty movie makes no copying report of its own; the last report is "Done".
    int copying = 0;
    // The comparison adds 0 or 1 for each report; the two movies with content are small enough to
    // make one report each.
    for (const Progress& p : rec.reports) copying += p.label == "Copying the movies";
    EXPECT_EQ(copying, 2);
    EXPECT_EQ(rec.reports.back().label, "Done");
}

TEST(AddFromDisc, AnIsoGivesTheMoviesAndSaysThereIsNoMusic) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "disc.iso", game_iso({{"INTRO.AVI", "new intro"}, {"SPLASH.AVI", "splash"}}));
    // Has the name of a movie on the disc, so it must be replaced, while mine.txt below has no
    // counterpart there and must survive.
    kv3test::write_file(dir / "game/video/INTRO.AVI", "old intro");
    kv3test::write_file(dir / "game/video/mine.txt", "stays");
    Recorder rec;
    const Result r = korv3::setup::add_from_disc((dir / "disc.iso").string(), (dir / "game/video").string(),
                                                 (dir / "game/music").string(), rec.fn());
    ASSERT_TRUE(r.ok) << r.message << r.details;
    EXPECT_EQ(r.message, "2 movies were added.");
    // The missing music is only a note here, because the movies were added and the call as a whole
    // succeeded.
    EXPECT_EQ(r.notes, std::vector<std::string>{kNoMusic});
    EXPECT_EQ(kv3test::read_file(dir / "game/video/INTRO.AVI"), "new intro");
    EXPECT_EQ(kv3test::read_file(dir / "game/video/mine.txt"), "stays");
    ASSERT_FALSE(rec.reports.empty());
    EXPECT_EQ(rec.reports.back().label, "Done");
    // The movies own the first 0.6 of the progress. No music step follows on this disc, so the
    // last report stays there and does not reach 1.
    EXPECT_DOUBLE_EQ(rec.reports.back().fraction, 0.6);
    // The music folder must not be created when there is nothing to put in it.
    EXPECT_FALSE(fs::exists(dir / "game/music"));
    // Comparing the whole set also shows that no temporary file or folder is left beside the
    // movies.
    EXPECT_EQ(tree(dir / "game/video"), (std::set<std::string>{"INTRO.AVI", "SPLASH.AVI", "mine.txt"}));

    // Only the music asked for, from an image without the audio: nothing written.
    const Result music =
        korv3::setup::add_from_disc((dir / "disc.iso").string(), "", (dir / "m").string(), {});
    // With no movies asked for nothing was achieved, so the text that was a note above is now the
    // message of a failure.
    EXPECT_FALSE(music.ok);
    EXPECT_EQ(music.message, kNoMusic);
    EXPECT_FALSE(fs::exists(dir / "m"));
}

TEST(AddFromDisc, ACueSheetGivesTheMoviesAndItsThreeTracks) {
    kv3test::TempDir dir;
    // A movie of about 2.9 MiB is copied in several chunks, so progress is also reported from
    // inside the movies' share.
    write_items(dir / "image", cue_items(game_iso({{"INTRO.AVI", std::string(3000000, 'i')}}), 3));
    Recorder rec;
    const Result r =
        korv3::setup::add_from_disc((dir / "image/disc.cue").string(), (dir / "game/video").string(),
                                    (dir / "game/music").string(), rec.fn());
    ASSERT_TRUE(r.ok) << r.message << r.details;
    EXPECT_EQ(r.message, "1 movie was added. 3 music tracks were added.");
    EXPECT_EQ(r.movies, 1);
    EXPECT_EQ(r.tracks, 3);
    // Only the movie's bytes are counted; the three tracks add nothing to this figure.
    EXPECT_EQ(r.bytes, 3000000u);
    // The files keep the disc's track numbers, so the first audio track is 02.
    EXPECT_EQ(tree(dir / "game/music"), (std::set<std::string>{"track02.wav", "track03.wav", "track04.wav"}));
    // The movies' share ends at 0.6, the music's runs on to 1.
    bool movies_seen = false;
    for (const Progress& p : rec.reports) {
        if (p.label == "Copying the movies") {
            movies_seen = true;
            EXPECT_LE(p.fraction, 0.6);
        }
        if (p.label == "Writing the music") {
            EXPECT_GE(p.fraction, 0.6);
        }
    }
    // Without this the upper limit in the loop would also pass if no movie report had come at all.
    EXPECT_TRUE(movies_seen);
    EXPECT_EQ(rec.reports.back().label, "Done");
    EXPECT_DOUBLE_EQ(rec.reports.back().fraction, 1.0);
}

TEST(AddFromDisc, AFailedMoveLeavesTheOldMovieWhole) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "disc.iso",
                        game_iso({{"INTRO.AVI", "new intro"}, {"SPLASH.AVI", "new splash"}}));
    kv3test::write_file(dir / "video/INTRO.AVI", "old intro");
    kv3test::write_file(dir / "video/SPLASH.AVI", "old splash");
    tolvek::StagingFaults faults;
    // The fault is chosen by the name moved to, so INTRO.AVI fails while SPLASH.AVI, with a
    // default error_code meaning no error, goes through.
    faults.move = [](const fs::path&, const fs::path& to) {
        return to.filename() == "INTRO.AVI" ? std::make_error_code(std::errc::io_error) : std::error_code();
    };
    tolvek::set_staging_faults(faults);
    const Result r =
        korv3::setup::copy_disc_movies((dir / "disc.iso").string(), (dir / "video").string(), {});
    // Passing an empty set takes the fault away again, so that it does not reach later calls and
    // tests.
    tolvek::set_staging_faults({});
    EXPECT_EQ(kv3test::read_file(dir / "video/INTRO.AVI"), "old intro");
    EXPECT_EQ(kv3test::read_file(dir / "video/SPLASH.AVI"), "new splash");
    // One movie in place is enough for success: the failed one is left out of the count and
    // mentioned in a note.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.movies, 1);
    EXPECT_EQ(r.message, "1 movie was added.");
    EXPECT_EQ(r.notes, std::vector<std::string>{"Some of the movies could not be put in place."});
    // Neither a staging name nor a second copy of the failed movie may remain.
    EXPECT_EQ(tree(dir / "video"), (std::set<std::string>{"INTRO.AVI", "SPLASH.AVI"}));
}

TEST(AddFromDisc, ACancelOrAFailedWriteChangesNoMovie) {
    kv3test::TempDir dir;
    // Ten bytes over 1 MiB, so that each movie takes two chunks and makes two reports.
    const std::string big(1048576 + 10, 'm');
    kv3test::write_file(dir / "disc.iso", game_iso({{"A.AVI", big}, {"B.AVI", big}, {"C.AVI", big}}));
    // A.AVI and C.AVI exist beforehand and B.AVI does not, so the checks cover both replacing a
    // movie and adding a new one.
    kv3test::write_file(dir / "video/A.AVI", "old a");
    kv3test::write_file(dir / "video/C.AVI", "old c");
    const std::set<std::string> before = tree(dir / "video");

    Recorder rec;
    // Reports 1 and 2 belong to A.AVI, 3 and 4 to B.AVI. Two movies are thus fully copied when the
    // stop comes, and still must not be put in place.
    rec.stop_at = 5;  // the first chunk of the third movie
    Result r =
        korv3::setup::copy_disc_movies((dir / "disc.iso").string(), (dir / "video").string(), rec.fn());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.message, "Cancelled. The movies were not changed.");
    // The refused report is the last one: no "Done" follows a cancel.
    EXPECT_EQ(rec.reports.back().detail, "C.AVI");
    EXPECT_EQ(tree(dir / "video"), before);
    EXPECT_EQ(kv3test::read_file(dir / "video/A.AVI"), "old a");

    // Both fault values must end in the same message and the same untouched folder.
    for (const int fault : {1, 2}) {
        SCOPED_TRACE(fault);
        tolvek::StagingFaults faults;
        // Failing on the second movie means that A.AVI has already been copied when the error
        // comes; 0 lets a write proceed.
        faults.write = [fault](const fs::path& file) { return file.filename() == "B.AVI" ? fault : 0; };
        tolvek::set_staging_faults(faults);
        r = korv3::setup::copy_disc_movies((dir / "disc.iso").string(), (dir / "video").string(), {});
        tolvek::set_staging_faults({});
        EXPECT_FALSE(r.ok);
        // A failed write must not look like a cancel to the caller.
        EXPECT_FALSE(r.cancelled);
        EXPECT_EQ(r.message,
                  "The movie B.AVI could not be copied: the disc may be damaged, or the disk full.");
        EXPECT_EQ(tree(dir / "video"), before);
    }

    r = korv3::setup::copy_disc_movies((dir / "nothing.iso").string(), (dir / "video").string(), {});
    EXPECT_EQ(
        r.message,
        "That could not be read as the Korvash 3 disc: a disc in a drive, a disc image (.cue or .iso) or the "
        "disc's folder.");
    // The message is general, so the particular reason is kept in the details.
    EXPECT_FALSE(r.details.empty());
    // This image can be read but has no VIDEO folder, which must give its own message and not the
    // one for an unreadable disc.
    kv3test::write_file(dir / "novideo.iso", game_iso({}));
    r = korv3::setup::copy_disc_movies((dir / "novideo.iso").string(), (dir / "video").string(), {});
    EXPECT_EQ(r.message, "That has no VIDEO folder with the movies, so it is not the Korvash 3 disc.");
}

TEST(AddVrSounds, TheSoundsOutOfTheCabinet) {
    kv3test::TempDir dir;
    // Half of 1 MiB is shown as 1 MB below, while the six-byte sounds of other tests show as 0 MB:
    // the figure is rounded.
    const std::string sounds(524288, 's');
    kv3test::write_file(dir / "vr/disc.iso", vr_iso(vr_files(sounds)));
    const std::string settings = (dir / "settings").string();
    const fs::path target = dir / "settings/qbd/soundsH.qbd";

    Result r = korv3::setup::add_vr_sounds((dir / "vr/disc.iso").string(), "", {});
    EXPECT_FALSE(r.ok);
    // The expansion flag is set on a refusal too, so it says what the call was about and not
    // whether it worked.
    EXPECT_TRUE(r.expansion);
    EXPECT_EQ(r.message, "There is no settings folder to put the sounds in.");

    kv3test::write_file(target, "");  // an empty file is replaced like a missing one
    Recorder rec;
    r = korv3::setup::add_vr_sounds((dir / "vr/disc.iso").string(), settings, rec.fn());
    ASSERT_TRUE(r.ok) << r.message << r.details;
    EXPECT_EQ(r.message, "Varrow's Reach's sounds were added from the disc (1 MB, in your settings folder).");
    EXPECT_EQ(r.files, 1);
    EXPECT_EQ(r.bytes, sounds.size());
    EXPECT_EQ(kv3test::read_file(target), sounds);
    // The sounds must not leave a file under the temporary name next to the final one.
    EXPECT_FALSE(fs::exists(target.string() + ".new"));
    ASSERT_GE(rec.reports.size(), 2u);
    EXPECT_EQ(rec.reports.front().label, "Reading the disc");
    EXPECT_EQ(rec.reports.back().label, "Done");

    kv3test::write_file(target, "mine");
    // The image does not exist, yet the call succeeds: sounds already in the settings folder are
    // noticed before the disc is needed. Any content will do, as the four bytes of "mine" show.
    r = korv3::setup::add_vr_sounds((dir / "missing.iso").string(), settings, {});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "Your settings folder already has Varrow's Reach's sounds (" + target.string() +
                             "): left as it is.");
    EXPECT_EQ(kv3test::read_file(target), "mine");
}

// An unreadable size is neither "missing", which would allow writing over the file, nor "already
// there", which would report success.
TEST(AddVrSounds, ASoundsFileWhoseSizeCannotBeReadIsAFailure) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "vr/disc.iso", vr_iso(vr_files("sounds")));
    fs::create_directories(dir / "settings/qbd");
    // A link to itself: its size can never be read.
    fs::create_symlink("soundsH.qbd", dir / "settings/qbd/soundsH.qbd");
    const Result r =
        korv3::setup::add_vr_sounds((dir / "vr/disc.iso").string(), (dir / "settings").string(), {});
    EXPECT_FALSE(r.ok);
    // Searching backwards from position 0 can only match at the start, so this tests the prefix.
    // The rest is the system's own error text, which varies and is not compared.
    EXPECT_EQ(r.message.rfind("The sounds in your settings folder (" +
                                  (dir / "settings/qbd/soundsH.qbd").string() + ") could not be read: ",
                              0),
              0u)
        << r.message;
    EXPECT_EQ(r.message.find("already has"), std::string::npos);
}

TEST(AddVrSounds, RefusalsTable) {
    kv3test::TempDir dir;
    // Each row is a cabinet and its expected message. All are labelled "VR_10", so even the game's
    // files under the expansion's label are refused: the contents decide.
    const struct {
        const char* what;
        std::vector<cabtest::Entry> files;
        const char* message;
    } cases[] = {
        {"the game's disc",
         {{"qbd", "reader.qbd", k10}},
         "That is not the Varrow's Reach disc: its sounds are not on it."},
        {"no sounds",
         {{"qbd/c1", "readersa1.qbd", "mark"}},
         "That is not the Varrow's Reach disc: its sounds are not on it."},
        {"empty sounds",
         {{"qbd/c1", "readersa1.qbd", "mark"}, {"qbd", "soundsH.qbd", ""}},
         "That is not the Varrow's Reach disc: its sounds are not on it."},
        {"capitals",
         {{"QBD/C1", "READERSA1.QBD", "mark"}, {"QBD", "SoundsH.QBD", "loud"}},
         "Varrow's Reach's sounds were added from the disc (0 MB, in your settings folder)."},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row gets its own image and settings folder; in a shared one, sounds added by one
        // row would make the next answer that they are already there.
        const fs::path disc = dir / ("disc" + std::to_string(++n) + ".iso");
        kv3test::write_file(disc, vr_iso(c.files));
        const fs::path settings = dir / ("settings" + std::to_string(n));
        const Result r = korv3::setup::add_vr_sounds(disc.string(), settings.string(), {});
        EXPECT_EQ(r.message, c.message);
        // Ties success to the file: the three refusals leave none, and the row in capitals must
        // still write it under the lower-case name.
        EXPECT_EQ(r.ok, fs::exists(settings / "qbd/soundsH.qbd"));
    }

    // A write that fails leaves no ".new" and names the folder.
    kv3test::write_file(dir / "vr.iso", vr_iso(vr_files("sounds")));
    for (const int fault : {1, 2}) {
        tolvek::StagingFaults faults;
        // Fails for any file name, unlike the movie test, which picks one out.
        faults.write = [fault](const fs::path&) { return fault; };
        tolvek::set_staging_faults(faults);
        const Result r = korv3::setup::add_vr_sounds((dir / "vr.iso").string(), (dir / "full").string(), {});
        tolvek::set_staging_faults({});
        EXPECT_EQ(r.message, "The sounds could not be written to " + (dir / "full/qbd").string() +
                                 ". Is the disk full?");
        // Holds whether the folder was made and left empty or not made at all, since tree gives an
        // empty set for both.
        EXPECT_TRUE(tree(dir / "full/qbd").empty());
    }
    // A stop while the cabinet is read.
    Recorder rec;
    // Stops at the very first report, before any sounds can have been put in place.
    rec.stop_at = 1;
    const Result stopped =
        korv3::setup::add_vr_sounds((dir / "vr.iso").string(), (dir / "s").string(), rec.fn());
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(stopped.message, "Cancelled. Nothing was changed.");
    EXPECT_FALSE(fs::exists(dir / "s/qbd/soundsH.qbd"));
}

TEST(AddVrFromDisc, AZippedImageWithSevenTracks) {
    // Nothing below reads this variable, but as a local it lives until the test ends and so exists
    // during both calls.
    korv3test::InventedTable table(k10, korv3test::reader_bytes(3007, 1, 2));
    kv3test::TempDir dir;
    // Nine entries: the data track, seven audio tracks numbered 02 to 08, and the sheet.
    kv3test::write_file(dir / "vr.zip", sourcetest::archive_bytes(cue_items(vr_iso(vr_files("sounds")), 7)));
    Recorder rec;
    const Result r = korv3::setup::add_vr_from_disc((dir / "vr.zip").string(), (dir / "music").string(),
                                                    (dir / "settings").string(), rec.fn());
    ASSERT_TRUE(r.ok) << r.message << "\n" << r.details;
    EXPECT_TRUE(r.expansion);
    EXPECT_EQ(
        r.message,
        "Varrow's Reach's sounds were added from the disc (0 MB, in your settings folder). 7 music tracks "
        "were added.");
    EXPECT_EQ(r.tracks, 7);
    EXPECT_EQ(tree(dir / "music").size(), 7u);
    // Both this sibling folder and the staging folder inside the target must be gone after a
    // success.
    EXPECT_FALSE(fs::exists(dir / "music.new"));
    EXPECT_FALSE(fs::exists(dir / "music/.tolvek-stage"));

    // Recognition up to 0.2, unpacking up to 0.8, the sounds up to 0.95, "Done" at 1.0.
    double looked = 0, read = 0, sounds = 0;
    for (const Progress& p : rec.reports) {
        if (p.label == "Looking in vr.zip") looked = std::max(looked, p.fraction);
        if (p.label == "Reading vr.zip") read = std::max(read, p.fraction);
        // The sounds step sends a "Done" of its own, scaled to its share; the fraction below 1
        // tells it from the final one.
        if (p.label == "Reading the disc" || (p.label == "Done" && p.fraction < 1.0))
            sounds = std::max(sounds, p.fraction);
    }
    EXPECT_GT(looked, 0.0);
    EXPECT_LE(looked, 0.2);
    // The lower limit shows that unpacking goes on where recognition stopped and does not start
    // again from 0.
    EXPECT_GT(read, 0.2);
    EXPECT_LE(read, 0.8);
    EXPECT_DOUBLE_EQ(sounds, 0.95);
    for (const Progress& p : rec.reports) {
        if (p.label == "Reading the disc") {
            EXPECT_GE(p.fraction, 0.8);
        }
    }
    EXPECT_EQ(rec.reports.back().label, "Done");
    EXPECT_DOUBLE_EQ(rec.reports.back().fraction, 1.0);

    // Only the music, a zip with one track: no sounds step, no leading blank.
    kv3test::write_file(dir / "one.zip", sourcetest::archive_bytes(cue_items(vr_iso(vr_files("sounds")), 1)));
    // The empty settings folder leaves the sounds out, so the music is the whole job.
    const Result one =
        korv3::setup::add_vr_from_disc((dir / "one.zip").string(), (dir / "m1").string(), "", {});
    EXPECT_TRUE(one.ok) << one.message;
    EXPECT_EQ(one.message, "1 music track was added.");
}

// A sheet on disk needs no recognition or unpacking, so the progress is split in two halves:
// sounds up to 0.5, music from there.
TEST(AddVrFromDisc, DirectReadsAndTheirShares) {
    kv3test::TempDir dir;
    write_items(dir / "image", cue_items(vr_iso(vr_files("sounds")), 2));
    Recorder rec;
    Result r = korv3::setup::add_vr_from_disc((dir / "image/disc.cue").string(), (dir / "music").string(),
                                              (dir / "settings").string(), rec.fn());
    ASSERT_TRUE(r.ok) << r.message << r.details;
    EXPECT_EQ(
        r.message,
        "Varrow's Reach's sounds were added from the disc (0 MB, in your settings folder). 2 music tracks "
        "were added.");
    EXPECT_EQ(r.files, 1);
    EXPECT_EQ(r.tracks, 2);
    for (const Progress& p : rec.reports) {
        if (p.label == "Reading the disc") {
            EXPECT_LE(p.fraction, 0.5);
        }
        if (p.label == "Writing the music") {
            EXPECT_GE(p.fraction, 0.5);
        }
    }

    kv3test::write_file(dir / "vr.iso", vr_iso(vr_files("sounds")));
    r = korv3::setup::add_vr_from_disc((dir / "vr.iso").string(), (dir / "m2").string(),
                                       (dir / "s2").string(), {});
    EXPECT_TRUE(r.ok);
    // The sounds were added, so the lack of audio is just a note; the next call asks for music
    // alone and fails with the same text.
    EXPECT_EQ(r.notes, std::vector<std::string>{kNoMusic});
    r = korv3::setup::add_vr_from_disc((dir / "vr.iso").string(), (dir / "m3").string(), "", {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, kNoMusic);
    EXPECT_FALSE(fs::exists(dir / "m3"));
    r = korv3::setup::add_vr_from_disc((dir / "vr.iso").string(), "", "", {});
    EXPECT_FALSE(r.ok);
    // With nothing asked for, even the expansion flag stays off, unlike the refusal for a missing
    // settings folder.
    EXPECT_FALSE(r.expansion);
    EXPECT_TRUE(r.message.empty());
}

}  // namespace
