// The whole install from a test-made disc: movies, the 1.2 patch, the CD
// music, the record, the swap and the tracks, with the player's sentences;
// what the disk holds when a run is stopped or a step fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <utility>

#include "korv3/setup/disc_install.h"
#include "korv3/setup/disc_setup.h"
#include "korv3/setup/tests/setup_fixtures.h"
#include "platform/os/regular_file.h"
#include "platform/shown_path.h"
#include "testing/testing.h"
#include "tolvek/disc/tests/cab_writer.h"
#include "tolvek/disc/tests/disc_fixtures.h"
#include "tolvek/manifest/files_record.h"
#include "tolvek/sources/tests/source_fixtures.h"
#include "tolvek/staging/faults.h"

namespace {

namespace fs = std::filesystem;
using korv3::DiscInstall;
using setuptest::known;

// Installs from small discs built on the spot, either a folder or a raw image with a cue sheet,
// and compares the resulting folders, records and sentences with the expected ones. Most tests
// call korv3::setup::install_from_disc, which answers in the player's words; those that need codes
// or raw messages call korv3::install_from_disc. Failures are provoked through hooks shared by the
// process, which have to be reset right after the run. The tree helper takes a picture of a folder
// before and after, so that a failed or stopped run can be shown to have changed nothing.
const std::string kProgram = "MZ the 1.0 program";
// Longer than one 2048-byte sector, so reading it from the image has to go on into a second one.
const std::string kIntro = std::string(3000, 'i');
const std::string kOutro = "outro movie";

// The success sentences hold the target in this form, whereas the details and the failure
// sentences compared below hold paths as they were passed.
std::string shown(std::string text) {
    return platform::shown_path(std::move(text));
}

// Three files, which is where the "3 files" of the sentences and the files=3 of the install record
// come from; movies are counted apart.
std::vector<cabtest::Entry> cabinet_10() {
    return {{"qbd", "reader.qbd", known()[0].v10},
            {"qbd", "interp.qbd", known()[1].v10},
            {"", "Korv3.exe", kProgram}};
}

// The game's disc as a folder: the cabinet, two movies.
void disc_folder(const fs::path& at, const std::vector<cabtest::Entry>& files = cabinet_10()) {
    const cabtest::Pair pair = cabtest::make_pair(files);
    kv3test::write_file(at / "DATA1.HDR", std::string(pair.hdr.begin(), pair.hdr.end()));
    kv3test::write_file(at / "DATA1.CAB", std::string(pair.cab.begin(), pair.cab.end()));
    kv3test::write_file(at / "VIDEO/INTRO.AVI", kIntro);
    kv3test::write_file(at / "VIDEO/OUTRO.AVI", kOutro);
}

// The same disc as a raw image with `tracks` CD-audio tracks and its CUE sheet.
fs::path disc_cue(const fs::path& dir, int tracks) {
    // The same cabinet and movies as disc_folder writes, so the expected counts hold for both
    // kinds of source.
    const cabtest::Pair pair = cabtest::make_pair(cabinet_10());
    const std::string iso =
        disctest::make_iso({{"DATA1.HDR;1", std::string(pair.hdr.begin(), pair.hdr.end())},
                            {"DATA1.CAB;1", std::string(pair.cab.begin(), pair.cab.end())},
                            {"VIDEO/INTRO.AVI;1", kIntro},
                            {"VIDEO/OUTRO.AVI;1", kOutro}});
    std::string bin = disctest::wrap_raw(iso, 1);
    // Each 2048-byte block of the image becomes one raw sector of 2352 bytes, so the block count
    // is also the sector where the first audio track starts.
    int sector = static_cast<int>(iso.size() / 2048);
    std::string cue = "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    // Track 01 is the data track, so audio starts at 2; three tracks give 02, 03 and 04, and the
    // same numbers appear in the WAV names.
    for (int t = 2; t < 2 + tracks; ++t) {
        char line[64];
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 ", t);
        // The sheet has one FILE line, so every index time counts from the start of disc.bin. With
        // 200 data sectors, track 2 would start at sector 200 and track 3 at 203.
        cue += line + disctest::cue_time(sector) + "\n";
        bin += disctest::audio_sectors(t, 3);
        // Has to equal the sector count passed to audio_sectors, or later index times would point
        // into the wrong track.
        sector += 3;
    }
    kv3test::write_file(dir / "disc.bin", bin);
    kv3test::write_file(dir / "disc.cue", cue);
    return dir / "disc.cue";
}

std::string patch_zip() {
    std::vector<sourcetest::Item> items;
    // The files lie in a subfolder of the ZIP, yet the install has to put them over the cabinet's
    // files by their own names.
    for (const setuptest::Known& k : known()) items.push_back({"Patch12/" + k.name, k.v12});
    return sourcetest::archive_bytes(items);
}

// Every regular file under the folder with its bytes.
std::map<std::string, std::string> tree(const fs::path& folder) {
    // Folders are kept too, with "/" in place of bytes, so an empty folder left behind shows up in
    // a comparison. A missing root gives the same empty map as an empty one; tests that care about
    // the difference ask fs::exists as well.
    std::map<std::string, std::string> out;
    std::error_code ec;
    if (!fs::exists(folder, ec)) return out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        out[fs::relative(e.path(), folder).generic_string()] =
            e.is_regular_file() ? kv3test::read_file(e.path()) : "/";
    return out;
}

TEST(DiscPlacing, FromACueSheetAs10WithMoviesAndMusic) {
    setuptest::Rows rows;
    kv3test::TempDir dir;
    const fs::path cue = disc_cue(dir.path(), 3);
    // Neither Games nor settings exists yet, so the install has to create the parent folders
    // itself.
    const std::string target = (dir / "Games/KV3").string();
    const std::string music = (dir / "settings/music").string();
    const korv3::setup::Result r =
        korv3::setup::install_from_disc(cue.string(), target, "", music, {}, "", false);
    ASSERT_TRUE(r.ok) << r.message << "\n" << r.details;
    EXPECT_EQ(r.version, "1.0");
    EXPECT_EQ(r.message, "Korvash 3 1.0 is installed in " + shown(target) +
                             " (3 files and 2 movies, 0 MB). The disc's 3 music tracks were added too.");
    // This advice belongs to an install left at 1.0; with the patch applied the notes are empty.
    EXPECT_EQ(r.notes, std::vector<std::string>{
                           "This is version 1.0. Applying the official 1.2 patch is recommended."});
    EXPECT_EQ(r.movies, 2);
    EXPECT_EQ(r.tracks, 3);
    EXPECT_NE(r.details.find("video: 2 files\n"), std::string::npos) << r.details;
    EXPECT_NE(r.details.find("music: 3 tracks into " + music + "\n"), std::string::npos) << r.details;
    EXPECT_EQ(kv3test::read_file(fs::path(target) / "video/INTRO.AVI"), kIntro);
    EXPECT_EQ(kv3test::read_file(fs::path(target) / "video/OUTRO.AVI"), kOutro);
    // Compared whole, so the order of the lines counts too. The source is the cue sheet as passed,
    // not the image it names, and the base game gets no game= line.
    EXPECT_EQ(kv3test::read_file(fs::path(target) / "kv3-install.txt"),
              "Installed by kv3 --install-from (docs/assets.md, Installing from the disc).\nsource=" +
                  cue.string() + "\nversion=1.0\nfiles=3\nmovies=2\n");
    EXPECT_TRUE(fs::is_regular_file(fs::path(target) / "virirod-files.sha256"));
    std::vector<std::string> names;
    // The map is sorted by name, so the list can be compared without sorting it.
    for (const auto& [name, bytes] : tree(music)) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"track02.wav", "track03.wav", "track04.wav"}));
    EXPECT_FALSE(fs::exists(music + ".new"));
    EXPECT_FALSE(fs::exists(fs::path(music) / ".tolvek-stage"));
}

TEST(DiscPlacing, WithThePatchAs12) {
    setuptest::Rows rows;
    kv3test::TempDir dir;
    disc_folder(dir / "disc");
    kv3test::write_file(dir / "patch.zip", patch_zip());
    const std::string target = (dir / "KV3").string();
    const korv3::setup::Result r = korv3::setup::install_from_disc(
        (dir / "disc").string(), target, (dir / "patch.zip").string(), "", {}, "", false);
    ASSERT_TRUE(r.ok) << r.message << "\n" << r.details;
    EXPECT_EQ(r.version, "1.2");
    // The size at the end of the sentence is left out, since it depends on the patched files.
    EXPECT_TRUE(
        r.message.starts_with("Korvash 3 1.2 is installed in " + shown(target) + " (3 files and 2 movies"))
        << r.message;
    EXPECT_TRUE(r.notes.empty());
    // The patch's own notes stand before the count of its files.
    const std::size_t zip_note =
        r.details.find((dir / "patch.zip").string() + ": ZIP, 3 entries, 3 taken in all\n");
    const std::size_t count_note = r.details.find("the 1.2 patch: 3 files\n");
    EXPECT_NE(zip_note, std::string::npos) << r.details;
    EXPECT_LT(zip_note, count_note);
    // Every file of the patch must have its 1.2 bytes, including those the cabinet had first
    // delivered as 1.0.
    for (const setuptest::Known& k : known())
        EXPECT_EQ(kv3test::read_file(fs::path(target) / k.name), k.v12) << k.name;
    // The patch's working folder inside the install must be gone, or it would be taken for part of
    // the game.
    EXPECT_FALSE(fs::exists(fs::path(target) / ".patch12"));
    EXPECT_NE(kv3test::read_file(fs::path(target) / "kv3-install.txt").find("\nversion=1.2\n"),
              std::string::npos);
}

// The record of the files is made of the stage before it is put in place:
// it is the record of the installed folder, the files the patch changed
// after the cabinet and the movies included, and each file is told to the
// progress in its order. With music tracks moved after the swap (their
// folder might lie in the install's), the folder itself is walked.
TEST(DiscPlacing, TheFilesRecordIsTheInstalledFolders) {
    // Both ways of making the record are run, each with its own folder and a fresh install.
    for (const bool with_music : {false, true}) {
        SCOPED_TRACE(with_music ? "with music" : "without music");
        setuptest::Rows rows;
        kv3test::TempDir dir;
        // disc_cue writes its files when called, while the plain path still has to be filled by
        // disc_folder on the next line.
        const fs::path source = with_music ? disc_cue(dir.path(), 2) : dir / "disc";
        if (!with_music) disc_folder(source);
        kv3test::write_file(dir / "patch.zip", patch_zip());
        const std::string target = (dir / "KV3").string();
        std::vector<std::string> told;
        const korv3::setup::Result r = korv3::setup::install_from_disc(
            source.string(), target, (dir / "patch.zip").string(),
            with_music ? (dir / "settings/music").string() : std::string(),
            [&](const korv3::setup::Progress& p) {
                // Reports with this label but no detail name no file, so they are left out of the
                // list.
                if (p.label == "Recording the files" && !p.detail.empty()) told.push_back(p.detail);
                return true;
            },
            "", false);
        ASSERT_TRUE(r.ok) << r.message << "\n" << r.details;
        EXPECT_TRUE(r.recorded);
        // The folder as it is, every file read.
        tolvek::FilesRecordText now;
        std::string error;
        // Made anew from the finished folder, so it does not depend on what the install remembered
        // of its stage.
        ASSERT_TRUE(tolvek::make_files_record(target, {}, &error, nullptr, now)) << error;
        // The record file itself already lies in the folder by now. The texts can be equal because
        // it is not listed: a file cannot hold its own hash.
        EXPECT_EQ(kv3test::read_file(fs::path(target) / "virirod-files.sha256"), now.text);
        // The names told to the progress must match the record in order and number, so a file told
        // twice or left out fails here.
        EXPECT_EQ(told, now.names);
        // Each line is a hash, two spaces and the path with forward slashes, relative to the
        // install.
        EXPECT_NE(now.text.find("  video/INTRO.AVI\n"), std::string::npos) << now.text;
        EXPECT_EQ(r.tracks, with_music ? 2 : 0);
    }
}

TEST(DiscPlacing, TheExpansionTakesNoPatchAndCountsNoMovies) {
    setuptest::Rows rows;
    kv3test::TempDir dir;
    disc_folder(dir / "disc", {{"qbd", "reader.qbd", "vr reader"}, {"qbd/c1", "readersa1.qbd", "sa"}});
    // disc_folder writes the movies in any case, so they are removed to get a sentence that does
    // not mention movies.
    fs::remove_all(dir / "disc/VIDEO");
    // A real patch is passed to show that it is left unused: the version stays 1.0 and the install
    // succeeds.
    kv3test::write_file(dir / "patch.zip", patch_zip());
    const std::string target = (dir / "VR").string();
    const korv3::setup::Result r = korv3::setup::install_from_disc(
        (dir / "disc").string(), target, (dir / "patch.zip").string(), "", {}, "", true);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message,
              "Korvash 3: Varrow's Reach 1.0 is installed in " + shown(target) + " (2 files, 0 MB).");
    // The expansion's record ends with a line naming the game, which the base game's record does
    // not have.
    EXPECT_TRUE(
        kv3test::read_file(fs::path(target) / "kv3-install.txt").ends_with("\ngame=Varrow's Reach\n"));
}

TEST(DiscPlacing, TheFailureSentences) {
    setuptest::Rows rows;
    // Each case prepares its own folder through make; expansion and patch choose the arguments,
    // and message is the whole sentence expected.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;  // makes dir/src, dir/target, dir/patch
        bool expansion;
        bool patch;
        std::string message;  // "$T" the target as passed
    } cases[] = {
        {"not a disc", [](const fs::path& d) { kv3test::write_file(d / "src", "text"); }, false, false,
         "That could not be read as a disc, a disc image (.iso) or a cue sheet (.cue). Check that the disc "
         "is in the "
         "drive, or that the image file is complete."},
        {"another game's disc", [](const fs::path& d) { kv3test::write_file(d / "src/SETUP.EXE", "MZ"); },
         false, false,
         "That does not look like the Korvash 3 disc: it has no Korvash 3 installer data on it."},
        {"another disc for the expansion",
         [](const fs::path& d) { kv3test::write_file(d / "src/SETUP.EXE", "MZ"); }, true, false,
         "That does not look like the Varrow's Reach disc: it has no Varrow's Reach installer data on it."},
        {"a folder of other files",
         [](const fs::path& d) {
             // The disc itself is good, so the refusal can come from nothing but the file already
             // in the target.
             disc_folder(d / "src");
             kv3test::write_file(d / "target/mine.txt", "mine");
         },
         false, false, "The folder $T already has other files in it. Choose an empty folder."},
        {"a wrong patch",
         [](const fs::path& d) {
             disc_folder(d / "src");
             // Starts with the signature of a ZIP entry and goes on with text, so it looks like an
             // archive by its first bytes but cannot be read as one.
             kv3test::write_file(d / "patch", "PK\3\4 not really");
         },
         false, true,
         "The game was not installed, because the 1.2 patch given with it is not the official patch or is "
         "damaged. "
         "Try again without the patch, or with another copy of it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kv3test::TempDir dir;
        c.make(dir.path());
        const std::string target = (dir / "target").string();
        // Empty for the cases that make no target; for the folder with other files it holds
        // mine.txt, which must survive the refusal.
        const auto before = tree(dir / "target");
        const korv3::setup::Result r = korv3::setup::install_from_disc(
            (dir / "src").string(), target, c.patch ? (dir / "patch").string() : "", "", {}, "", c.expansion);
        EXPECT_FALSE(r.ok);
        std::string message = c.message;
        // The temporary folder's name is not known until the case runs, so the path is put in
        // here; a message without the mark stays as it is.
        if (const std::size_t at = message.find("$T"); at != std::string::npos)
            message.replace(at, 2, target);
        EXPECT_EQ(r.message, message);
        EXPECT_TRUE(r.notes.empty());
        EXPECT_TRUE(r.details.ends_with("\n"));
        EXPECT_EQ(tree(dir / "target"), before);
        // The stage lies beside the target, so the comparison of the target alone would not see
        // it.
        EXPECT_FALSE(fs::exists(dir / "target.new"));
    }
}

TEST(DiscPlacing, AFailedWriteNamesTheFolderUnchanged) {
    setuptest::Rows rows;
    kv3test::TempDir dir;
    disc_folder(dir / "src");
    const std::string target = (dir / "a/target").string();
    // Fails the step that renames the finished kv3-install.txt into place; other file operations
    // run normally, so the game files are already staged by then.
    platform::set_file_fault([](platform::FileOp op, const fs::path& path) {
        return op == platform::FileOp::rename && path.filename() == "kv3-install.txt";
    });
    const korv3::setup::Result r =
        korv3::setup::install_from_disc((dir / "src").string(), target, "", "", {}, "", false);
    // Reset before the checks, so that no later file work meets the fault.
    platform::set_file_fault({});
    EXPECT_EQ(r.message,
              "The game could not be written to " + target + ". Is the disk full, or the folder read-only?");
    // The path shows that the record is written into the stage. The failure therefore comes before
    // the swap, and the target was never made.
    EXPECT_TRUE(r.details.ends_with("cannot write " + target + ".new/kv3-install.txt\n")) << r.details;
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target + ".new"));
}

// A stop answered at each progress call in turn: until the swap, the target,
// the music folder and both stages are as before the run.
TEST(DiscPlacing, AStopAtEveryCallLeavesTheDiskAsTheTableSays) {
    setuptest::Rows rows;
    kv3test::TempDir dir;
    const fs::path cue = disc_cue(dir.path(), 2);
    kv3test::write_file(dir / "patch.zip", patch_zip());
    kv3test::write_file(dir / "movies/EXTRA.AVI", "prepared");
    const fs::path target = dir / "target";
    const fs::path music = dir / "music";
    // Puts back the state each run starts from: an earlier install and an older track. Unlike the
    // folder holding just mine.txt above, this target is accepted and replaced, so it must be
    // rebuilt after every run that succeeds.
    auto earlier = [&] {
        fs::remove_all(target);
        fs::remove_all(music);
        kv3test::write_file(target / "kv3-install.txt", "Installed by kv3 --install-from (earlier)\n");
        kv3test::write_file(target / "old.txt", "the earlier install");
        kv3test::write_file(music / "track02.wav", "an older track");
    };
    // Calls the inner function, whose progress takes plain values and whose result has a code and
    // the bare message "cancelled".
    auto run = [&](const korv3::DiscProgress& progress) {
        return korv3::install_from_disc(cue.string(), target.string(), (dir / "patch.zip").string(),
                                        music.string(), progress, (dir / "movies").string(), false);
    };
    earlier();
    // The unstopped run measures how many progress calls there are; the loop below relies on a
    // repeated run making the same number.
    int calls = 0;
    std::vector<std::string> labels;
    DiscInstall whole = run([&](const std::string& label, double, const std::string&) {
        ++calls;
        // One label covers many calls, so repeats in a row are dropped and the list shows the
        // order of the steps.
        if (labels.empty() || labels.back() != label) labels.push_back(label);
        return true;
    });
    ASSERT_TRUE(whole.ok) << whole.message;
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Reading the disc", "Copying the game files", "Copying the movies",
                                        "Checking the files", "Applying the 1.2 patch", "Writing the music",
                                        "Finishing", "Done"}));
    // The disc's two movies and the one from the prepared folder.
    EXPECT_EQ(whole.movies, 3);
    EXPECT_EQ(kv3test::read_file(dir / "movies/EXTRA.AVI"), "prepared");  // copied, not moved
    EXPECT_EQ(kv3test::read_file(target / "video/EXTRA.AVI"), "prepared");

    for (int stop_at = 1; stop_at <= calls; ++stop_at) {
        SCOPED_TRACE(stop_at);
        earlier();
        const auto target_before = tree(target);
        const auto music_before = tree(music);
        int n = 0;
        // Refuses exactly one call and agrees to later ones. A stop that was overlooked would let
        // the install run through and fail the checks below.
        const DiscInstall r =
            run([&](const std::string&, double, const std::string&) { return ++n != stop_at; });
        if (stop_at == calls) {  // "Done": after the swap, a stop changes nothing
            EXPECT_TRUE(r.ok);
            continue;
        }
        EXPECT_EQ(r.code, DiscInstall::cancelled_code);
        EXPECT_EQ(r.message, "cancelled");
        // Compares bytes as well as names, so an older file overwritten by a new one of the same
        // name is noticed.
        EXPECT_EQ(tree(target), target_before);
        EXPECT_EQ(tree(music), music_before);
        // Both stages lie beside their final folders, outside the two trees just compared.
        EXPECT_FALSE(fs::exists(dir / "target.new"));
        EXPECT_FALSE(fs::exists(dir / "music.new"));
        EXPECT_EQ(kv3test::read_file(dir / "movies/EXTRA.AVI"), "prepared");
    }
}

TEST(DiscPlacing, AFailedTrackMoveKeepsTheOldTrackAndIsNotCounted) {
    setuptest::Rows rows;
    kv3test::TempDir dir;
    const fs::path cue = disc_cue(dir.path(), 3);
    kv3test::write_file(dir / "music/track03.wav", "an older track");
    tolvek::StagingFaults faults;
    // Matches by the folder the track is moved into, so a move to another folder passes. A default
    // error_code means no error, and the move goes ahead.
    faults.move = [](const fs::path& from, const fs::path& to) {
        return from.filename() == "track03.wav" && to.parent_path().filename() == "music"
                   ? std::make_error_code(std::errc::io_error)
                   : std::error_code();
    };
    tolvek::set_staging_faults(faults);
    const korv3::setup::Result r = korv3::setup::install_from_disc(
        cue.string(), (dir / "target").string(), "", (dir / "music").string(), {}, "", false);
    tolvek::set_staging_faults({});
    // A track that cannot be moved does not undo the install: the game is in place and the result
    // stays ok.
    ASSERT_TRUE(r.ok) << r.message;
    // Three tracks on the disc less the one that failed; the sentence and the details must give
    // the same number.
    EXPECT_EQ(r.tracks, 2);
    EXPECT_TRUE(r.message.ends_with(" The disc's 2 music tracks were added too.")) << r.message;
    EXPECT_NE(r.details.find("music: 2 tracks into "), std::string::npos);
    EXPECT_EQ(kv3test::read_file(dir / "music/track03.wav"), "an older track");
    EXPECT_TRUE(fs::exists(dir / "music/track02.wav"));
    // The music's stage is cleared even after a failed move.
    EXPECT_FALSE(fs::exists(dir / "music/.tolvek-stage"));
}

TEST(DiscPlacing, OneTrackAndAMusicFailure) {
    setuptest::Rows rows;
    kv3test::TempDir dir;
    const fs::path cue = disc_cue(dir.path(), 1);
    korv3::setup::Result r = korv3::setup::install_from_disc(cue.string(), (dir / "one").string(), "",
                                                             (dir / "music").string(), {}, "", false);
    ASSERT_TRUE(r.ok) << r.message;
    // A single track has its own wording, without a number.
    EXPECT_TRUE(r.message.ends_with("). The disc's music track was added too.")) << r.message;

    // The track's own file is missing: the install goes on without music and says why.
    const std::string sheet = kv3test::read_file(cue);
    // Everything up to here is kept, so the data track still reads from disc.bin and the game can
    // be installed.
    const std::size_t at = sheet.find("  TRACK 02");
    // A second FILE line gives track 2 a file of its own, so its index starts again at zero.
    kv3test::write_file(
        cue, sheet.substr(0, at) + "FILE \"gone.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    r = korv3::setup::install_from_disc(cue.string(), (dir / "two").string(), "", (dir / "music2").string(),
                                        {}, "", false);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.tracks, 0);
    // The sentence ends after the size, with no word about music; the reason goes into the notes.
    EXPECT_TRUE(r.message.ends_with("0 MB).")) << r.message;
    // Stops the test here if the list is empty, since back() on an empty vector is undefined.
    ASSERT_FALSE(r.notes.empty());
    EXPECT_EQ(r.notes.back(),
              "The music could not be copied: cannot read " + (dir / "gone.bin").string() + ".");
}

TEST(DiscPlacing, AnUnsafeMovieNameIsRefusedBeforeAnythingIsWritten) {
    setuptest::Rows rows;
    kv3test::TempDir dir;
    disc_folder(dir / "src");
    kv3test::write_file(dir / "src/VIDEO/a:b.avi", "odd");
    const DiscInstall r =
        korv3::install_from_disc((dir / "src").string(), (dir / "t").string(), "", "", {}, "", false);
    // An unsafe name is answered with the code for a wrong disc, and the message gives the name as
    // it stands on the disc.
    EXPECT_EQ(r.code, DiscInstall::not_the_disc);
    EXPECT_EQ(r.message, (dir / "src").string() + ": the disc names an unsafe movie: VIDEO/a:b.avi");
    // The good files and movies were not started on either: the names are judged before the target
    // or its stage is made.
    EXPECT_FALSE(fs::exists(dir / "t"));
    EXPECT_FALSE(fs::exists(dir / "t.new"));
}

}  // namespace
