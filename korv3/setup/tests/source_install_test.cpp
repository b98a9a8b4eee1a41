// Installing from what the recognition found: a disc image with its CD tracks
// two archives deep, compact copies in a folder and in a ZIP, refusals, the
// failure sentences, and moving staged files into a folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <utility>

#include "draxel/qarchive/archive.h"
#include "korv3/gamedata/data_version.h"
#include "korv3/setup/disc_setup.h"
#include "korv3/setup/install_check.h"
#include "korv3/setup/install_record.h"
#include "korv3/source/look_for_game.h"
#include "korv3/source/tests/source_fixtures.h"
#include "testing/testing.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/files/safe_relative.h"
#include "tolvek/manifest/files_record.h"
#include "tolvek/sources/tests/source_fixtures.h"
#include "tolvek/staging/faults.h"
#include "platform/shown_path.h"

namespace {

namespace fs = std::filesystem;
using korv3::setup::Progress;
using korv3::setup::Result;

// Table repeats the 3001 as this file's 1.0 size, so the two must change together.
const std::string kReader = korv3test::reader_bytes(3001, 1, 1);
const std::string kInterp = "interp of 1.0";
const std::string kProgram = "MZ the 1.0 program";

std::string sha(const std::string& s) {
    return tolvek::sha256_text(s.data(), s.size());
}

std::uint32_t crc(const std::string& s) {
    return qutl::crc32(0, s.data(), s.size());
}

// Invented rows: the two files of 1.0 and the program's digest.
class Table {
public:
    // Fills shas_ before the rows, which keep pointers into those strings. The 1.0 columns come
    // from the real bytes above; the 1.2 columns (3007 and 1, 99 and 2) match no contents built
    // here, so a recognised version has to be 1.0.
    Table() {
        shas_[0] = sha(kReader);
        shas_[1] = sha(kInterp);
        shas_[2] = sha(kProgram);
        rows_[0] = {"qbd/reader.qbd", 3001, crc(kReader), 3007, 1, "", shas_[0].c_str()};
        rows_[1] = {"qbd/interp.qbd", static_cast<std::uint32_t>(kInterp.size()), crc(kInterp), 99, 2, "",
                    shas_[1].c_str()};
        korv3::set_known_game_files(rows_, 2);
        korv3::set_disc_program_sha256_10(shas_[2].c_str());
    }
    // Both settings are global to the process, so both are reset here or the next test would see
    // this one's rows and program digest.
    ~Table() {
        korv3::set_known_game_files(nullptr, 0);
        korv3::set_disc_program_sha256_10(nullptr);
    }

private:
    std::string shas_[3];
    korv3::KnownFile rows_[2]{};
};

// Lists files and folders below root, relative and with forward slashes. A missing root gives the
// same empty set as an empty folder, so tests that care about the difference also ask fs::exists.
std::set<std::string> tree(const fs::path& root) {
    std::set<std::string> names;
    std::error_code ec;
    if (!fs::exists(root, ec)) return names;
    for (const auto& e : fs::recursive_directory_iterator(root))
        names.insert(fs::relative(e.path(), root).generic_string());
    return names;
}

// Puts an expected path through the same display conversion as the messages, so that the
// comparisons hold whatever form the platform shows.
std::string backslashed(std::string text) {
    return platform::shown_path(std::move(text));
}

// download.zip { image.zip { disc.cue, disc.bin (raw), disc (Track 2).bin } }.
void write_disc_download(const fs::path& zip) {
    // The three files packed here are the "3 files" of the success message; the AVI on the image
    // is counted apart as the movie.
    const cabtest::Pair pair = cabtest::make_pair(
        {{"qbd", "reader.qbd", kReader}, {"qbd", "interp.qbd", kInterp}, {"", "Korv3.exe", kProgram}});
    std::string iso = sourcetest::archive_bytes({{"DATA1.HDR", std::string(pair.hdr.begin(), pair.hdr.end())},
                                                 {"DATA1.CAB", std::string(pair.cab.begin(), pair.cab.end())},
                                                 {"SETUP.EXE", "MZ setup"},
                                                 {"VIDEO/INTRO.AVI", "a movie"}},
                                                "iso9660");
    // ISO 9660 keeps its primary volume descriptor in sector 16 of 2048 bytes, with a 32-byte
    // volume name at offset 40. Padding the label with spaces to exactly 32 keeps the replacement
    // from shifting the rest of the image.
    std::string label = "KV3_10";
    label.resize(32, ' ');
    iso.replace(16 * 2048 + 40, 32, label);
    // Track 2 starts with a two-second pregap: INDEX 01 at 00:02:00 is frame 150, at 75 frames a
    // second. Of the 160 sectors written below, 10 are left as sound.
    const std::string cue =
        "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
        "FILE \"disc (Track 2).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 "
        "00:02:00\n";
    const std::string inner =
        sourcetest::archive_bytes({{"disc.cue", cue},
                                   {"disc (Track 2).bin", disctest::audio_sectors(2, 160)},
                                   {"disc.bin", disctest::wrap_raw(iso, 1)}});
    kv3test::write_file(zip, sourcetest::archive_bytes({{"image.zip", inner}, {"info.nfo", "x"}}));
}

// Runs the whole path once: recognition looks through both archives, the install unpacks and
// stages the disc's files, and the game and its music end up in separate folders. The result, the
// files on disk, the files record and the progress reports are then checked in turn.
TEST(InstallFromSource, ADiscImageTwoArchivesDeepWithItsTrack) {
    Table table;
    kv3test::TempDir dir;
    write_disc_download(dir / "download.zip");
    const korv3::source::Found found = korv3::source::look_for_game((dir / "download.zip").string(), {});
    ASSERT_EQ(found.kind, 2) << found.verdict << "\n" << found.scan_log;
    ASSERT_EQ(found.layers.size(), 2u);
    ASSERT_EQ(found.track_names.size(), 1u);

    std::vector<Progress> reports;
    const std::string target = (dir / "Games/Korvash 3").string();
    const Result r = korv3::setup::install_from_source(found, target, "", (dir / "music").string(),
                                                       (dir / "settings").string(), [&](const Progress& p) {
                                                           reports.push_back(p);
                                                           return true;
                                                       });
    ASSERT_TRUE(r.ok) << r.message << "\n" << r.details;
    EXPECT_EQ(r.message,
              "Korvash 3 1.0 is installed in " + backslashed(target) +
                  " (3 files and 1 movies), from download.zip. The disc's music track was added too.");
    EXPECT_EQ(r.tracks, 1);
    // rfind with position 0 tests for a prefix: the details must open with the recognition's log,
    // and the staging line follows later.
    EXPECT_EQ(r.details.rfind(found.scan_log, 0), 0u);
    EXPECT_NE(
        r.details.find("staged DATA1.HDR, DATA1.CAB, 1 movies, 1 music tracks (0 MB) from " + found.path),
        std::string::npos);
    EXPECT_EQ(kv3test::read_file(fs::path(target) / "qbd/reader.qbd"), kReader);
    // Track 1 holds data, so it must not turn up as a sound file.
    EXPECT_EQ(tree(dir / "music"), std::set<std::string>{"track02.wav"});
    // A 44-byte WAV header and the 10 sectors after the pregap make 23564 bytes. A larger file
    // would mean that the pregap was copied too.
    EXPECT_EQ(kv3test::read_file(dir / "music/track02.wav").size(), 44u + 10u * 2352u);
    EXPECT_FALSE(fs::exists(dir / "settings/setup-staging"));

    const tolvek::FilesCheck check = tolvek::check_files(target, {}, {}, {});
    EXPECT_TRUE(check.has_record);
    EXPECT_TRUE(check.missing.empty());
    EXPECT_TRUE(check.changed.empty());
    // The three game files and the movie make four. The lower bound leaves room for other files in
    // the record.
    EXPECT_GE(check.as_installed, 4);

    // Unpacking takes 0 to 0.6, the disc install up to 0.97, then "Done".
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().label, "Reading download.zip");
    EXPECT_EQ(reports.back().label, "Done");
    EXPECT_EQ(reports.back().fraction, 1.0);
    double last = 0;
    // Stops before the last report, because "Done" stands at 1.0 and would break the 0.97 limit.
    for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
        EXPECT_GE(reports[i].fraction, 0.0);
        EXPECT_LE(reports[i].fraction, 0.97);
        if (reports[i].label.rfind("Reading ", 0) == 0) {
            EXPECT_LE(reports[i].fraction, 0.6);
        }
        last = reports[i].fraction;
    }
    // After the loop, last holds the report just before "Done". It must have reached the disc
    // install's part of the scale, so that the bar does not jump there from the unpacking.
    EXPECT_GE(last, 0.6);
}

// First counts the reports of an undisturbed install, then repeats the install once for each of
// them and refuses at that point. A new report before the swap is therefore covered without
// changing the test.
TEST(InstallFromSource, EveryStopLeavesTheTargetAsItWas) {
    Table table;
    kv3test::TempDir dir;
    write_disc_download(dir / "download.zip");
    const korv3::source::Found found = korv3::source::look_for_game((dir / "download.zip").string(), {});
    // This record makes the folder count as an earlier install. Without it the target would be
    // refused for holding other files, and no cancellation would be tested.
    kv3test::write_file(dir / "Game/kv3-install.txt", "Installed by kv3 from an earlier disc\n");
    kv3test::write_file(dir / "Game/qbd/reader.qbd", "the earlier install");
    const std::set<std::string> before = tree(dir / "Game");
    // The reports before the swap; the ones after it ("Done", "Recording the files") cannot stop.
    int calls = 0;
    bool swapped = false;
    // The counting run goes to a folder of its own, so "Game" still holds the earlier install when
    // the loop starts.
    const Result all = korv3::setup::install_from_source(
        found, (dir / "Probe").string(), "", "", (dir / "settings").string(), [&](const Progress& p) {
            // Once set, swapped stays set, so later reports are left out of the count whatever
            // their label.
            swapped = swapped || p.label == "Done" || p.label == "Recording the files";
            if (!swapped) ++calls;
            return true;
        });
    ASSERT_TRUE(all.ok) << all.message;
    // Guards the loop below: with hardly any reports it would pass while testing next to nothing.
    ASSERT_GT(calls, 4);
    for (int stop = 1; stop <= calls; ++stop) {
        SCOPED_TRACE(stop);
        int n = 0;
        const Result r = korv3::setup::install_from_source(
            found, (dir / "Game").string(), "", (dir / "music").string(), (dir / "settings").string(),
            [&](const Progress&) { return ++n < stop; });
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.cancelled);
        EXPECT_EQ(r.message, "The installation was cancelled. Nothing was changed.");
        // tree() compares names and not contents, so the old reader file is read back as well.
        EXPECT_EQ(tree(dir / "Game"), before);
        EXPECT_TRUE(kv3test::read_file(dir / "Game/qbd/reader.qbd") == "the earlier install");
        EXPECT_FALSE(fs::exists(dir / "settings/setup-staging"));
        EXPECT_FALSE(fs::exists(dir / "music"));
    }
}

// Writes the list of a compact copy with sizes and digests taken from the given bytes, so it
// agrees with the files until a test changes one. Paths go into the JSON unescaped and must not
// contain quotes or backslashes.
std::string compact_list(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string text =
        R"({"format": "compact 1", "game": "kv3", "name": "Pocket Korvash", "by": "Ana", "files": [)";
    for (std::size_t i = 0; i < files.size(); ++i)
        text += std::string(i ? "," : "") + R"({"path": ")" + files[i].first + R"(", "size": )" +
                std::to_string(files[i].second.size()) + R"(, "sha256": ")" + sha(files[i].second) + "\"}";
    return text + "]}";
}

TEST(InstallFromSource, CompactCopiesInAFolderAndInAZip) {
    korv3test::InventedTable table(kReader, korv3test::reader_bytes(3007, 1, 2));
    const std::vector<std::pair<std::string, std::string>> files = {{"qbd/reader.qbd", kReader},
                                                                    {"qbd/interp.qbd", kInterp}};
    const std::string list = compact_list(files);
    kv3test::TempDir dir;
    for (const auto& [path, bytes] : files) kv3test::write_file(dir / "Pocket" / path, bytes);
    kv3test::write_file(dir / "Pocket/kv3-compact.json", list);
    kv3test::write_file(dir / "Pocket/music/track02.wav", "RIFF two");
    kv3test::write_file(dir / "pocket.zip", sourcetest::archive_bytes({{"kv3-compact.json", list},
                                                                       {"qbd/reader.qbd", kReader},
                                                                       {"qbd/interp.qbd", kInterp}}));
    // music says whether a music folder is passed to the install. The sentence about music needs
    // both that folder and music in the source: the second case lacks the folder, the third has a
    // ZIP without tracks.
    struct Case {
        const char* source;
        bool music;
        std::string sentence_end;
    } cases[] = {
        {"Pocket", true, " Its music was added too. The movies are converted at the first start."},
        {"Pocket", false, " The movies are converted at the first start."},
        {"pocket.zip", true, " The movies are converted at the first start."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + (c.music ? " with music" : ""));
        const korv3::source::Found found = korv3::source::look_for_game((dir / c.source).string(), {});
        ASSERT_EQ(found.kind, 1) << found.verdict;
        const std::string target = (dir / "Game").string();
        // Both folders are cleared for each case. Otherwise a track left by the first case would
        // spoil the check that the later ones add none.
        fs::remove_all(dir / "Game");
        fs::remove_all(dir / "music");
        const std::string music = c.music ? (dir / "music").string() : std::string();
        const Result r =
            korv3::setup::install_from_source(found, target, "", music, (dir / "settings").string(), {});
        ASSERT_TRUE(r.ok) << r.message << "\n" << r.details;
        EXPECT_EQ(r.message, "Korvash 3 1.0 is installed in " + backslashed(target) +
                                 " from Pocket Korvash (compact, Ana), every file checked." + c.sentence_end);
        // The copy's music belongs in the separate music folder and must not be carried along into
        // the game's folder.
        EXPECT_FALSE(fs::exists(dir / "Game/music"));
        // The source is wrapped in a std::string so that the text is compared and not two
        // pointers.
        EXPECT_EQ(fs::exists(dir / "music/track02.wav"), c.music && c.source == std::string("Pocket"));
        EXPECT_EQ(kv3test::read_file(dir / "Game/kv3-install.txt"),
                  "Installed by kv3 from " + found.path + " (docs/setup-sources.md).\nfiles=" +
                      std::to_string(r.files) + "\ncompact=Pocket Korvash\n");
    }

    // A changed file is named, and nothing is installed.
    kv3test::write_file(dir / "Pocket/qbd/interp.qbd", "interp of 1.1");
    // The new text has the same 13 bytes in length as kInterp, so the size still agrees and only
    // the digest can show the change. The last case's install is removed so that the checks below
    // show whether this run made one.
    fs::remove_all(dir / "Game");
    const korv3::source::Found found = korv3::source::look_for_game((dir / "Pocket").string(), {});
    const Result r = korv3::setup::install_from_source(found, (dir / "Game").string(), "", "",
                                                       (dir / "settings").string(), {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message,
              "Nothing was installed: Its file qbd/interp.qbd is not as its list says (damaged or changed).");
    EXPECT_FALSE(fs::exists(dir / "Game"));
    EXPECT_FALSE(fs::exists(dir / "Game.new"));
}

// Recognition still accepts this archive as a game; the refusal comes from the install. The bad
// entry stands between two ordinary ones, so files unpacked before it have to be cleaned up too.
TEST(InstallFromSource, AnUnsafeNameGivesItsSentenceAndLeavesNothing) {
    korv3test::InventedTable table(kReader, korv3test::reader_bytes(3007, 1, 2));
    kv3test::TempDir dir;
    kv3test::write_file(dir / "in/copy.zip", sourcetest::archive_bytes({{"qbd/reader.qbd", kReader},
                                                                        {"qbd/../../escaped.txt", "out"},
                                                                        {"after.txt", "a"}}));
    const korv3::source::Found found = korv3::source::look_for_game((dir / "in/copy.zip").string(), {});
    ASSERT_EQ(found.kind, 1) << found.verdict;
    const Result r = korv3::setup::install_from_source(found, (dir / "in/Game").string(), "", "",
                                                       (dir / "in/settings").string(), {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(
        r.message,
        "Nothing was installed: a file in copy.zip is named to go outside the game's folder, so it is not "
        "trusted.");
    // Lists the whole temporary folder, so an escaped file, a half-filled target or a leftover
    // settings folder would all show up.
    EXPECT_EQ(tree(dir.path()), (std::set<std::string>{"in", "in/copy.zip"}));
}

TEST(InstallFromSource, RefusalsAndHandOvers) {
    korv3test::InventedTable table(kReader, korv3test::reader_bytes(3007, 1, 2));
    kv3test::TempDir dir;
    // Built by hand with nothing to install behind it. Without a verdict the message falls back to
    // describe_found(); once a verdict is set, that text is used as it stands.
    korv3::source::Found other;
    other.kind = 2;
    other.scan_log = "  looked\n";
    Result r = korv3::setup::install_from_source(other, (dir / "Game").string(), "", "", "", {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, korv3::source::describe_found(other));
    EXPECT_EQ(r.details, "  looked\n");
    other.verdict = "No game there.";
    EXPECT_EQ(korv3::setup::install_from_source(other, (dir / "Game").string(), "", "", "", {}).message,
              "No game there.");
    EXPECT_FALSE(fs::exists(dir / "Game"));

    // An installed copy that already is the target: its check, nothing copied.
    kv3test::write_file(dir / "Game/qbd/reader.qbd", kReader);
    const korv3::source::Found here = korv3::source::look_for_game((dir / "Game").string(), {});
    r = korv3::setup::install_from_source(here, (dir / "Game").string(), "", "", "", {});
    // The expected answer comes from running the folder check directly, so this holds whether or
    // not the check accepts a folder with one file.
    const Result check = korv3::setup::check_game_folder((dir / "Game").string(), "", false);
    EXPECT_EQ(r.ok, check.ok);
    EXPECT_EQ(r.message, check.message);
    EXPECT_EQ(r.notes, check.notes);
    // No record may appear either: handing over to the check must write nothing into the folder.
    EXPECT_EQ(tree(dir / "Game"), (std::set<std::string>{"qbd", "qbd/reader.qbd"}));

    // A target with other files and no record is refused, unchanged.
    kv3test::write_file(dir / "Other/letter.txt", "mine");
    r = korv3::setup::install_from_source(here, (dir / "Other").string(), "", "", "", {});
    EXPECT_EQ(r.message, "The folder " + (dir / "Other").string() +
                             " already has other files in it. Choose an empty folder.");
    EXPECT_EQ(tree(dir / "Other"), std::set<std::string>{"letter.txt"});

    // An existing empty target is accepted and filled; the message counts the copy.
    fs::create_directories(dir / "Empty");
    // An existing folder is no reason to refuse as long as it is empty. The single file of 3001
    // bytes shows as 0 MB.
    r = korv3::setup::install_from_source(here, (dir / "Empty").string(), "", "", "", {});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "Korvash 3 1.0 is installed in " + backslashed((dir / "Empty").string()) +
                             " (1 files, 0 MB), copied from Game.");
    EXPECT_TRUE(fs::exists(dir / "Empty/qbd/reader.qbd"));
    EXPECT_TRUE(korv3::holds_install_record((dir / "Empty").string()));

    // A source given with a closing separator (a drive's root) has an empty name.
    korv3::source::Found root = here;
    // The part after the last separator is empty here, so the label ends after "Copying " and the
    // message ends in "copied from ." with just the full stop. The install itself must still work.
    root.path = (dir / "Game").string() + "/";
    std::vector<std::string> labels;
    r = korv3::setup::install_from_source(root, (dir / "FromRoot").string(), "", "", "",
                                          [&](const Progress& p) {
                                              labels.push_back(p.label);
                                              return true;
                                          });
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.message.ends_with(" (1 files, 0 MB), copied from .")) << r.message;
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), "Copying ");
}

TEST(InstallFromSource, NoRoomGivesTheMissingMegabytes) {
    korv3test::InventedTable table(kReader, korv3test::reader_bytes(3007, 1, 2));
    kv3test::TempDir dir;
    kv3test::write_file(dir / "copy.zip", sourcetest::archive_bytes({{"qbd/reader.qbd", kReader}}));
    const korv3::source::Found found = korv3::source::look_for_game((dir / "copy.zip").string(), {});
    // For one file of 3001 bytes the need comes to 64 MB, so nearly all of it is reserve. With
    // nothing free all 64 are missing; with 10 MB free, 54 are.
    struct Case {
        std::uint64_t free;
        const char* missing;
    } cases[] = {{0, "64 MB"}, {10u * 1048576u, "54 MB"}};
    for (const Case& c : cases) {
        // The query is a global hook and holds a reference to c, so it has to be cleared before
        // this pass of the loop ends.
        tolvek::set_space_query([&](const std::string&, std::uint64_t& available) {
            available = c.free;
            return true;
        });
        const Result r = korv3::setup::install_from_source(found, (dir / "Game").string(), "", "",
                                                           (dir / "s").string(), {});
        tolvek::set_space_query({});
        EXPECT_FALSE(r.ok);
        // Lack of room is a failure and must not be reported as the user's cancellation.
        EXPECT_FALSE(r.cancelled);
        EXPECT_NE(r.message.find("about " + std::string(c.missing) + " more is needed"), std::string::npos)
            << r.message;
        EXPECT_FALSE(fs::exists(dir / "Game.new"));
    }
}

// Calls the sentence builder directly with made-up results, which reaches codes and sizes that a
// real install could hardly produce on demand.
TEST(InstallFromSource, TheFailureSentencesByCode) {
    const std::string path = "D:/Downloads/game.zip";
    // Codes 4 and 1 carry the staging message into the sentence, while the other codes have fixed
    // wording. Code 2 names the full path of the source, code 6 just its file name.
    struct Case {
        std::int32_t code;
        // The missing amount is needed less free: 200 MB less 50 gives 150. When free is the
        // larger, the result must be 0 and not a wrapped difference. The largest needed value
        // gives 1073741824 MB, which is 2 to the power of 50 bytes, so the amount is capped.
        std::uint64_t needed, free;
        std::string sentence;
    } cases[] = {
        {2, 0, 0,
         "Part of D:/Downloads/game.zip could not be read, so nothing was installed. The file may be damaged "
         "or "
         "incomplete."},
        {3, 200u << 20, 50u << 20,
         "There is not enough free space for the game: about 150 MB more is needed on the disk that holds "
         "D:/Games. "
         "Free some space and try again."},
        {3, 50u << 20, 200u << 20,
         "There is not enough free space for the game: about 0 MB more is needed on the disk that holds "
         "D:/Games. "
         "Free some space and try again."},
        {3, ~std::uint64_t(0), 0,
         "There is not enough free space for the game: about 1073741824 MB more is needed on the disk that "
         "holds "
         "D:/Games. Free some space and try again."},
        {4, 0, 0,
         "The game could not be written: what went wrong. Is the disk full, or the folder read-only?"},
        {5, 0, 0, "The installation was cancelled. Nothing was changed."},
        {6, 0, 0,
         "Nothing was installed: a file in game.zip is named to go outside the game's folder, so it is not "
         "trusted."},
        {1, 0, 0, "Nothing was installed: what went wrong."},
    };
    for (const Case& c : cases) {
        korv3::StagedDisc staged;
        staged.code = c.code;
        staged.message = "what went wrong";
        staged.space_needed = c.needed;
        staged.space_free = c.free;
        staged.space_folder = "D:/Games";
        EXPECT_EQ(korv3::setup::staged_failure_text(staged, path), c.sentence) << c.code;
    }
}

TEST(MoveInto, ReplacesByRenameAndCountsOnlyWhatArrived) {
    kv3test::TempDir dir;
    // An empty source path means there is nothing to move: the count is 0 and the target folder is
    // not even created.
    EXPECT_EQ(korv3::setup::move_into("", (dir / "to").string()), 0);
    EXPECT_FALSE(fs::exists(dir / "to"));

    kv3test::write_file(dir / "from/track02.wav", "new two");
    kv3test::write_file(dir / "from/track03.wav", "new three");
    kv3test::write_file(dir / "from/track04.wav", "new four");
    kv3test::write_file(dir / "to/track02.wav", "old two");
    kv3test::write_file(dir / "to/track03.wav", "old three");
    kv3test::write_file(dir / "to/other.ogg", "stays");
    tolvek::StagingFaults faults;
    // Makes the move onto track03.wav fail and answers "no error" for the others, which then go
    // ahead as usual.
    faults.move = [](const fs::path&, const fs::path& to) {
        return to.filename() == "track03.wav" ? std::make_error_code(std::errc::io_error) : std::error_code();
    };
    tolvek::set_staging_faults(faults);
    const std::int32_t moved = korv3::setup::move_into((dir / "from").string(), (dir / "to").string());
    // The faults are global, so they are cleared straight after the call, before a failing check
    // could end the test.
    tolvek::set_staging_faults({});
    // Three files were offered and one failed. That one keeps its old contents, and the files
    // after it are still moved.
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(kv3test::read_file(dir / "to/track02.wav"), "new two");
    EXPECT_EQ(kv3test::read_file(dir / "to/track03.wav"), "old three");
    EXPECT_EQ(kv3test::read_file(dir / "to/track04.wav"), "new four");
    EXPECT_EQ(kv3test::read_file(dir / "to/other.ogg"), "stays");
    // The failed file's temporary copy must be removed and not left beside the old track.
    EXPECT_FALSE(fs::exists(dir / "to/track03.wav.part"));
}

TEST(AddMusic, TracksFromACueSheet) {
    kv3test::TempDir dir;
    // INDEX 01 00:00:03 in the sheet below is frame 3, so the first 3 sectors belong to track 1
    // and the remaining 4 to track 2.
    kv3test::write_file(dir / "d/disc.bin", disctest::audio_sectors(1, 3) + disctest::audio_sectors(2, 4));
    kv3test::write_file(dir / "d/disc.cue",
                        "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                        "  TRACK 02 AUDIO\n    INDEX 01 00:00:03\n");
    // x.bin is never written, so the answer about missing audio tracks has to come from the sheet
    // alone.
    kv3test::write_file(dir / "data.cue",
                        "FILE \"x.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    kv3test::write_file(dir / "music/track01.wav", "old one");
    kv3test::write_file(dir / "music/theme.ogg", "stays");

    Result r = korv3::setup::add_music((dir / "data.cue").string(), (dir / "music").string(), {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.rfind("That disc image has no CD audio tracks", 0), 0u);
    EXPECT_FALSE(fs::exists(dir / "music/.tolvek-stage"));

    // A failed move keeps the old track; only what arrived is counted.
    tolvek::StagingFaults faults;
    // Fails for track 1, which already exists in the music folder, so the old file must survive
    // while track 2 arrives.
    faults.move = [](const fs::path&, const fs::path& to) {
        return to.filename() == "track01.wav" ? std::make_error_code(std::errc::io_error) : std::error_code();
    };
    tolvek::set_staging_faults(faults);
    r = korv3::setup::add_music((dir / "d/disc.cue").string(), (dir / "music").string(), {});
    tolvek::set_staging_faults({});
    // One track of two is still a success: the count and the singular sentence cover what arrived,
    // and the note tells of the rest.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.tracks, 1);
    EXPECT_EQ(r.message, "1 music track was added.");
    EXPECT_EQ(r.notes, std::vector<std::string>{"Some of the tracks could not be copied."});
    EXPECT_EQ(kv3test::read_file(dir / "music/track01.wav"), "old one");
    EXPECT_EQ(tree(dir / "music"), (std::set<std::string>{"track01.wav", "track02.wav", "theme.ogg"}));

    // The same call without the fault replaces both tracks. The one added a moment ago counts
    // again, which gives 2.
    r = korv3::setup::add_music((dir / "d/disc.cue").string(), (dir / "music").string(), {});
    EXPECT_EQ(r.message, "2 music tracks were added.");
    EXPECT_TRUE(r.notes.empty());
    // The header and 3 sectors make 7100 bytes, which shows that the old text is gone and that the
    // track ends where track 2 begins.
    EXPECT_EQ(kv3test::read_file(dir / "music/track01.wav").size(), 44u + 3u * 2352u);

    // Agrees until the fraction reaches one half, so the stop comes after work has begun. Neither
    // the new folder nor its ".new" neighbour may remain.
    r = korv3::setup::add_music((dir / "d/disc.cue").string(), (dir / "new music").string(),
                                [](const Progress& p) { return p.fraction < 0.5; });
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.message, "Cancelled. The music was not changed.");
    EXPECT_FALSE(fs::exists(dir / "new music"));
    EXPECT_FALSE(fs::exists(dir / "new music.new"));
    EXPECT_EQ(korv3::setup::music_added_text(12), "12 music tracks were added.");
}

}  // namespace
