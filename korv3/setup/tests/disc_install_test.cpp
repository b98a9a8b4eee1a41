// The install from the disc over small test-made discs: the cabinet into a
// stage, the judgement against an invented table, and the hand-over.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "draxel/qarchive/archive.h"
#include "korv3/gamedata/data_version.h"
#include "korv3/setup/disc_install.h"
#include "korv3/setup/install_record.h"
#include "korv3/source/look_for_game.h"
#include "korv3/source/tests/source_fixtures.h"
#include "testing/testing.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/sources/tests/source_fixtures.h"

namespace {

namespace fs = std::filesystem;
using korv3::DiscInstall;

// These strings stand for the game's files. Table takes its sizes, CRCs and digests from the same
// constants, so a file written from one of them matches its row, and a test makes a mismatch by
// writing other bytes.
const std::string kReader = korv3test::reader_bytes(3001, 1, 1);
const std::string kInterp = "interp of 1.0";
const std::string kProgram = "MZ the 1.0 program";
const std::string kSound12 = "a 1.2 sound";

std::string sha(const std::string& s) {
    return tolvek::sha256_text(s.data(), s.size());
}

// Invented rows: two files of 1.0, one that only 1.2 has, and the program's digest.
class Table {
public:
    // The four digests are stored before any row is filled, because the rows and the program
    // digest keep c_str() pointers into shas_. Assigning to one of those strings afterwards could
    // leave a row with a dangling pointer.
    Table() {
        shas_[0] = sha(kReader);
        shas_[1] = sha(kInterp);
        shas_[2] = sha(kSound12);
        shas_[3] = sha(kProgram);
        // The numbers after the path are the 1.0 size and CRC, then the 1.2 size and CRC. Here
        // 3007 and 1 are made up so that kReader matches only the 1.0 side.
        rows_[0] = {"qbd/reader.qbd", 3001, crc(kReader), 3007, 1, "", shas_[0].c_str()};
        rows_[1] = {"qbd/interp.qbd", static_cast<std::uint32_t>(kInterp.size()), crc(kInterp), 99, 2, "",
                    shas_[1].c_str()};
        // Zero for the 1.0 size and CRC, and a null 1.0 digest, mark a file that the 1.0 disc does
        // not have. Its presence in an install therefore speaks against 1.0.
        rows_[2] = {"qbd/mech_engine_np.wav", 0, 0, static_cast<std::uint32_t>(kSound12.size()), crc(kSound12),
                    shas_[2].c_str(), nullptr};
        korv3::set_known_game_files(rows_, 3);
        korv3::set_disc_program_sha256_10(shas_[3].c_str());
    }
    // The table is set for the whole process, so it is taken back when the test ends. Otherwise
    // the next test would be judged against pointers into an object that is gone. Each test keeps
    // its Table as the first local, so it outlives the installs.
    ~Table() {
        korv3::set_known_game_files(nullptr, 0);
        korv3::set_disc_program_sha256_10(nullptr);
    }

private:
    static std::uint32_t crc(const std::string& s) { return qutl::crc32(0, s.data(), s.size()); }
    std::string shas_[4];
    korv3::KnownFile rows_[3]{};
};

// Some two MiB of random bytes: a file stored large enough to be begun first
// and handed over before its sums are in, and written in pieces, the last
// one short.
std::string large_random_file(std::uint32_t seed) {
    // The length is 2097152 + 333 = 2097485 bytes, so cutting it into pieces of any larger power
    // of two leaves a short last one.
    std::string bytes((2u << 20) + 333, '\0');
    // Each byte is the top eight bits of a 32-bit state that wraps on overflow, which is well
    // defined for unsigned numbers. The same seed gives the same bytes on every run, so a failure
    // can be repeated.
    for (char& c : bytes) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    return bytes;
}

// Callers rely on this order: they insert at begin() + 1 to come right after reader.qbd, and take
// files.back() to be the program.
std::vector<cabtest::Entry> game_files() {
    return {{"qbd", "reader.qbd", kReader}, {"qbd", "interp.qbd", kInterp}, {"", "Korv3.exe", kProgram}};
}

// The game's files after a small one and the largest one, damaged, then a
// file where qbd/reader.qbd's folder must go: that later file cannot be
// written.
std::vector<cabtest::Entry> largest_damaged_then_a_file_in_the_way() {
    std::vector<cabtest::Entry> files = game_files();
    files.insert(files.begin(), cabtest::Entry{"data", "rimage.qbd", large_random_file(5)});
    // The patch is set while the large file is still at index 0; the insertions below move it to
    // index 1. Flipping one bit of the descriptor leaves the file's data whole, so it still
    // inflates and only the comparison with the stored MD5 fails.
    files[0].patch = [](std::uint8_t* descriptor) { descriptor[42] ^= 1; };
    files.insert(files.begin(), cabtest::Entry{"", "first.txt", "first"});
    // The order is now first.txt, data/rimage.qbd, the plain file qbd, qbd/reader.qbd,
    // qbd/interp.qbd, Korv3.exe. Writing qbd/reader.qbd needs a folder where the file qbd already
    // stands, so that write fails after the damaged file was taken.
    files.insert(files.begin() + 2, cabtest::Entry{"", "qbd", "in the way"});
    // Forty more small files keep the cabinet going well past the entry that cannot be written.
    for (int i = 0; i < 40; ++i) files.push_back({"more", "f" + std::to_string(i) + ".txt", "more"});
    return files;
}

// Records what it was handed; the swap copies the stage's list and succeeds.
class FakePlacing : public korv3::DiscPlacing {
public:
    bool copy_movies(korv3::DiscRun& run) override {
        calls += "movies;";
        movie_count = run.movies.size();
        return true;
    }
    // The steps that only return true leave no trace in calls, so a full successful run reads
    // "movies;record;swap;" although other steps may have run in between.
    bool move_movies(korv3::DiscRun&) override { return true; }
    bool apply_patch(korv3::DiscRun&) override { return true; }
    bool write_music(korv3::DiscRun&) override { return true; }
    bool write_record(korv3::DiscRun&) override {
        calls += "record;";
        return true;
    }
    // The tests look at the stage after the install has returned, so its name, the version and all
    // file contents are copied here. Nothing is moved to the target, and a test that uses this
    // class finds its files in staged, not in the target folder.
    bool swap_in(korv3::DiscRun& run) override {
        calls += "swap;";
        stage = run.stage;
        version_seen = run.result.version;
        // Only regular files are kept, under their path relative to the stage with forward
        // slashes, such as "qbd/reader.qbd". An empty folder in the stage would not show up in the
        // map.
        for (const auto& e : fs::recursive_directory_iterator(run.stage))
            if (e.is_regular_file())
                staged[fs::relative(e.path(), run.stage).generic_string()] = kv3test::read_file(e.path());
        return true;
    }
    bool move_music(korv3::DiscRun&) override { return true; }
    void undo(korv3::DiscRun&) override { calls += "undo;"; }

    std::string calls;
    std::string stage;
    std::string version_seen;
    std::size_t movie_count = 0;
    std::map<std::string, std::string> staged;
};

// Runs the install with a placing the test can question afterwards. Leaving out that last
// argument, as ThePlacingWritesTheRecordAndSwaps does, runs the install's own placing instead.
DiscInstall install(const fs::path& source, const fs::path& target, korv3::DiscPlacing& placing,
                    bool expansion = false, const korv3::DiscProgress& progress = {}) {
    return korv3::install_from_disc(source.string(), target.string(), "", "", progress, "", expansion, placing);
}

TEST(DiscInstall, TheImageFromTheDownloadInstallsAsRelease10) {
    Table table;
    const std::string iso = korv3test::game_disc_iso(game_files());
    kv3test::TempDir dir;
    kv3test::write_file(dir / "disc/Korvash 3.bin", disctest::wrap_raw(iso, 1) + disctest::audio_sectors(2, 4));
    // An ISO sector holds 2048 bytes of data but takes 2352 in the raw image. For an ISO of 204800
    // bytes this gives 100 sectors, so the audio starts at byte 235200 of the .bin. The cue
    // sheet's second track and the expected track skip both come from this number.
    const int data = static_cast<int>(iso.size() / 2048);
    kv3test::write_file(dir / "disc/Korvash 3.cue", "FILE \"Korvash 3.bin\" BINARY\n  TRACK 01 MODE1/2352\n"
                                                    "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 " +
                                                        disctest::cue_time(data) + "\n");
    // The same image as a download: a zip holding a zip holding the sheet, the image and its track.
    const std::string inner = sourcetest::archive_bytes(
        {{"Korvash 3.cue", kv3test::read_file(dir / "disc/Korvash 3.cue")},
         {"Korvash 3.bin", kv3test::read_file(dir / "disc/Korvash 3.bin")}});
    kv3test::write_file(dir / "download.zip", sourcetest::archive_bytes({{"image.zip", inner}}));
    const korv3::source::Found found = korv3::source::look_for_game((dir / "download.zip").string(), {});
    EXPECT_EQ(found.scan_log, "  into image.zip\n  Korvash 3.bin: a disc image labelled \"KV3_10\"\n");
    EXPECT_EQ(found.layers.size(), 2u);
    EXPECT_EQ(found.track_skips, std::vector<std::uint64_t>{std::uint64_t(data) * 2352});
    EXPECT_EQ(found.verdict, "The Korvash 3 disc version 1.0, with its music (1 CD track).");

    FakePlacing placing;
    std::vector<std::string> labels;
    const DiscInstall r = install(dir / "disc/Korvash 3.cue", dir / "Game", placing, false,
                                  [&](const std::string& label, double fraction, const std::string&) {
                                      EXPECT_GE(fraction, 0.0);
                                      EXPECT_LE(fraction, 1.0);
                                      // Repeats of the same label in a row are folded into one. A
                                      // label that came back after another would be listed again,
                                      // so the comparison below checks the order of the stages as
                                      // well as their names.
                                      if (labels.empty() || labels.back() != label) labels.push_back(label);
                                      return true;
                                  });
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.code, DiscInstall::none);
    EXPECT_EQ(r.version, "1.0");
    // The streamed part is evaluated only when the check fails, and then problems has a first
    // element to read.
    EXPECT_TRUE(r.problems.empty()) << r.problems[0];
    EXPECT_EQ(r.files, 3);
    // With kReader at the 3001 bytes its row names, this is 3001 + 13 + 18 = 3032, which the notes
    // below round to 0 MB.
    EXPECT_EQ(r.bytes, kReader.size() + kInterp.size() + kProgram.size());
    // No "undo;" may appear here: a run that succeeds does not take back what it placed.
    EXPECT_EQ(placing.calls, "movies;record;swap;");
    // The target does not exist yet, so the stage is its sibling "Game.new". For an existing empty
    // target the stage lies inside it, as the next test shows.
    EXPECT_EQ(placing.stage, (dir / "Game").string() + ".new");
    EXPECT_EQ(placing.version_seen, "1.0");
    // The whole map is compared, so a stray file in the stage would fail the test too. There is no
    // install record among the files because the fake only notes that it was asked to write one.
    EXPECT_EQ(placing.staged, (std::map<std::string, std::string>{
                                  {"qbd/reader.qbd", kReader}, {"qbd/interp.qbd", kInterp}, {"Korv3.exe", kProgram}}));
    EXPECT_EQ(labels, (std::vector<std::string>{"Reading the disc", "Copying the game files", "Checking the files",
                                                "Finishing", "Done"}));
    // An assertion and not an expectation, since the lines below index the notes and would read
    // past the end of a shorter list.
    ASSERT_EQ(r.notes.size(), 5u);
    EXPECT_EQ(r.notes[0], (dir / "disc/Korvash 3.cue").string() + ": raw image (2352-byte sectors), 3 files");
    EXPECT_EQ(r.notes[1], "reading DATA1.CAB (0 MB)");
    EXPECT_EQ(r.notes[2], "DATA1.CAB: 3 files, 0 MB");
    EXPECT_EQ(r.notes[3], "video: 0 files");
    // The table has three rows, but the third has no 1.0 side, so the disc counts two. Korv3.exe
    // is not among them because it is judged by its own digest.
    EXPECT_EQ(r.notes[4], "data: 2 of the 1.0 disc's 2 files");
}

TEST(DiscInstall, ACabinetNamingAPathOutsideTheStageIsRefused) {
    Table table;
    kv3test::TempDir dir;
    for (const char* bad : {"..", "../..", "/abs"}) {
        SCOPED_TRACE(bad);
        std::vector<cabtest::Entry> files = game_files();
        // The bad entry goes second, so a good file comes before it in the cabinet and the refusal
        // has to clear away whatever was already staged.
        files.insert(files.begin() + 1, cabtest::Entry(bad, "evil", "pwned"));
        kv3test::write_file(dir / "evil.iso", korv3test::game_disc_iso(files));
        FakePlacing placing;
        const DiscInstall r = install(dir / "evil.iso", dir / "t/Game", placing);
        EXPECT_EQ(r.code, DiscInstall::not_the_disc);
        EXPECT_TRUE(r.message.ends_with(std::string("the cabinet names an unsafe path: ") + bad + "/evil")) << r.message;
        // Undo is the only step called: the refusal comes before the movies, the record and the
        // swap.
        EXPECT_EQ(placing.calls, "undo;");
        // The stage would be t/Game.new. From there ".." leads to t/evil and "../.." to evil in
        // the temporary folder, while "/abs" would replace the stage altogether. Each place one of
        // the three names could reach is looked at.
        EXPECT_FALSE(fs::exists(dir / "t/Game.new"));
        EXPECT_FALSE(fs::exists(dir / "t/evil"));
        EXPECT_FALSE(fs::exists(dir / "evil"));
        EXPECT_FALSE(fs::exists("/abs/evil"));
    }
    // The same cabinet without the bad name installs, staged inside an empty target.
    kv3test::write_file(dir / "good.iso", korv3test::game_disc_iso({{"qbd", "reader.qbd", kReader}}));
    fs::create_directories(dir / "Target");
    FakePlacing placing;
    const DiscInstall ok = install(dir / "good.iso", dir / "Target", placing);
    EXPECT_EQ(ok.code, DiscInstall::none) << ok.message;
    EXPECT_EQ(placing.stage, (dir / "Target/.tolvek-stage").string());
}

// One failing install. An empty message leaves the text unchecked, while the code and the problems
// are compared in every case, so an empty problems list demands that none are reported.
struct FailCase {
    const char* what;
    std::function<void(const fs::path& dir)> make;  // makes dir/src and dir/target
    bool expansion;
    DiscInstall::Code code;
    std::string message;  // "$S" stands for the source, "$T" for the target
    std::vector<std::string> problems;
};

std::string fill(std::string text, const fs::path& dir) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"$S", (dir / "src").string()},
                              std::pair<std::string, std::string>{"$T", (dir / "target").string()}})
        for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, 2, value);
    return text;
}

// Writes the cabinet as loose files, the header and its data side by side, in the folder or in a
// subfolder of it. Calling it twice with different subfolders gives a disc with two headers.
void disc_folder(const fs::path& at, const std::vector<cabtest::Entry>& files, const std::string& sub = "") {
    const cabtest::Pair pair = cabtest::make_pair(files);
    kv3test::write_file(at / sub / "DATA1.HDR", std::string(pair.hdr.begin(), pair.hdr.end()));
    kv3test::write_file(at / sub / "DATA1.CAB", std::string(pair.cab.begin(), pair.cab.end()));
}

// The image with its DATA1.HDR's directory record claiming `size` bytes.
std::string header_claiming(std::string iso, std::uint32_t size) {
    const std::size_t name = iso.find("DATA1.HDR;1");
    // An expectation does not leave the function, and gtest's fatal assertions cannot be used in
    // one that returns a value. The check after it returns the image unchanged so that the offsets
    // below are not computed from npos.
    EXPECT_NE(name, std::string::npos);
    if (name == std::string::npos) return iso;
    // In an ISO 9660 directory record the file name starts at byte 33, so going back that far from
    // the name gives the start of the record.
    const std::size_t record = name - 33;
    for (int i = 0; i < 4; ++i) {
        // The record holds the file's length twice: little-endian in bytes 10 to 13, then
        // big-endian in bytes 14 to 17. For 8000000, which is 0x007A1200, the loop writes 00 12 7A
        // 00 and then 00 7A 12 00. Both copies must agree, whichever one a reader takes.
        iso[record + 10 + i] = static_cast<char>(size >> (8 * i));
        iso[record + 17 - i] = static_cast<char>(size >> (8 * i));
    }
    return iso;
}

TEST(DiscInstall, FailuresAndTheirCodes) {
    Table table;
    const FailCase cases[] = {
        {"not a disc",
         [](const fs::path& d) { kv3test::write_file(d / "src", "text"); },
         false,
         DiscInstall::unreadable,
         "",
         {}},
        {"no header",
         [](const fs::path& d) { kv3test::write_file(d / "src/SETUP.EXE", "MZ"); },
         false,
         DiscInstall::not_the_disc,
         "$S: no DATA1.HDR (not the Korvash 3 disc?)",
         {}},
        {"no cabinet beside the header",
         [](const fs::path& d) {
             disc_folder(d / "src", game_files(), "setup");
             // The cabinet must lie in the same folder as its header. The one written to the root
             // has the right name but is in the wrong place, and must not be taken for it.
             fs::remove(d / "src/setup/DATA1.CAB");
             kv3test::write_file(d / "src/DATA1.CAB", "x");
         },
         false,
         DiscInstall::not_the_disc,
         "$S: setup/DATA1.HDR without its DATA1.CAB",
         {}},
        {"a target of other files",
         [](const fs::path& d) {
             disc_folder(d / "src", game_files());
             kv3test::write_file(d / "target/saves.txt", "mine");
         },
         false,
         DiscInstall::folder_not_empty,
         "$T is not empty and not an earlier disc install: name another folder",
         {}},
        {"a folder named like the record",
         [](const fs::path& d) {
             disc_folder(d / "src", game_files());
             // The right name is not enough to pass for an earlier install: here it belongs to a
             // folder, and in the next case to a file whose text is not a record.
             fs::create_directories(d / "target/kv3-install.txt");
         },
         false,
         DiscInstall::folder_not_empty,
         "$T is not empty and not an earlier disc install: name another folder",
         {}},
        {"a record of someone else's",
         [](const fs::path& d) {
             disc_folder(d / "src", game_files());
             kv3test::write_file(d / "target/kv3-install.txt", "notes\n");
         },
         false,
         DiscInstall::folder_not_empty,
         "$T is not empty and not an earlier disc install: name another folder",
         {}},
        {"one name, two contents",
         [](const fs::path& d) {
             // The two names differ only in case, so they mean one file, and the second content is
             // a byte longer. The message names the later of the two entries.
             disc_folder(d / "src", {{"qbd", "reader.qbd", kReader}, {"QBD", "READER.QBD", kReader + "x"}});
         },
         false,
         DiscInstall::not_the_disc,
         "$S: QBD/READER.QBD is in two file groups with different contents",
         {}},
        {"a file in the way of a folder, with a later fault the walk never reaches",
         [](const fs::path& d) {
             // The second entry already fails because qbd is a file. The third would be the clash
             // of contents from the case above, so the message shows that the first fault in
             // cabinet order is the one told.
             disc_folder(d / "src", {{"", "qbd", "in the way"},
                                     {"qbd", "reader.qbd", kReader},
                                     {"QBD", "READER.QBD", kReader + "x"}});
         },
         false,
         DiscInstall::not_the_disc,
         "$S: the cabinet names an unsafe path: qbd/reader.qbd",
         {}},
        {"the largest file damaged, written while its MD5 was summed",
         [](const fs::path& d) {
             std::vector<cabtest::Entry> files = game_files();
             // Random bytes: stored large enough to be begun first and
             // handed over before its MD5 is in.
             std::string big = large_random_file(7);
             files.insert(files.begin() + 1, cabtest::Entry{"qbd", "rimage.qbd", big});
             // The large file is now at index 1, between reader.qbd and interp.qbd, and that is
             // the index patched below.
             files[1].patch = [](std::uint8_t* descriptor) { descriptor[42] ^= 1; };
             disc_folder(d / "src", files);
         },
         false,
         DiscInstall::read_failed,
         "$S: qbd/rimage.qbd: MD5 does not match (a damaged cabinet?)",
         {}},
        {"the largest file damaged, and a later file the writer refuses",
         [](const fs::path& d) {
             // Written after the largest one was taken, the later file fails.
             disc_folder(d / "src", largest_damaged_then_a_file_in_the_way());
         },
         false,
         DiscInstall::read_failed,
         "$S: data/rimage.qbd: MD5 does not match (a damaged cabinet?)",
         {}},
        {"the largest file in two file groups with different contents",
         [](const fs::path& d) {
             std::vector<cabtest::Entry> files = game_files();
             // Random bytes, the same size twice: the first is handed over
             // before its sums are in, and the second is held against them.
             std::string big = large_random_file(3);
             files.insert(files.begin() + 1, cabtest::Entry{"data", "rimage.qbd", big});
             // The first entry already holds its own copy, so this flips one bit in the second
             // only. Both have the same size, and only their contents can tell them apart.
             big[1000] ^= 1;
             files.push_back(cabtest::Entry{"DATA", "RIMAGE.QBD", big});
             disc_folder(d / "src", files);
         },
         false,
         DiscInstall::not_the_disc,
         "$S: DATA/RIMAGE.QBD is in two file groups with different contents",
         {}},
        {"a file in the way of a folder before the largest file, which fails in that folder too",
         [](const fs::path& d) {
             // The largest compressed file is written on a thread of its own
             // as it comes, and fails at once, while the writing of the files
             // before it still writes a large stored one: its failure, later in
             // the cabinet, is not the one told.
             disc_folder(d / "src", {{"", "qbd", "in the way"},
                                     {"", "stored.bin", std::string(std::size_t{24} << 20, 's'), 0},
                                     {"qbd", "reader.qbd", kReader},
                                     {"qbd", "rimage.qbd", large_random_file(4)}});
         },
         false,
         DiscInstall::not_the_disc,
         "$S: the cabinet names an unsafe path: qbd/reader.qbd",
         {}},
        {"the largest file not inflating past its first mebibyte, while it is written",
         [](const fs::path& d) {
             std::vector<cabtest::Entry> files = game_files();
             cabtest::Entry big{"data", "rimage.qbd", large_random_file(6)};
             // The entry keeps its true data but stores chunks with number 40 damaged, so the
             // chunks before it inflate and are written first. It must be set before the insert,
             // which copies the entry.
             big.stored = cabtest::chunks_damaged_at(big.data, big.chunk, 40);
             files.insert(files.begin() + 1, big);
             disc_folder(d / "src", files);
         },
         false,
         DiscInstall::read_failed,
         "$S: data/rimage.qbd: does not inflate",
         {}},
        {"a cabinet cut short",
         [](const fs::path& d) {
             disc_folder(d / "src", game_files());
             const std::string cab = kv3test::read_file(d / "src/DATA1.CAB");
             // The header stays whole and goes on describing the full files, while the second half
             // of their data is gone. Only the code is checked here, not the text.
             kv3test::write_file(d / "src/DATA1.CAB", cab.substr(0, cab.size() / 2));
         },
         false,
         DiscInstall::read_failed,
         "",
         {}},
        {"a header claiming gigabytes in a small image",
         [](const fs::path& d) {
             // 0xFFFFF000 is 4294963200, far over the limit of 8388608 bytes, which is 8 MiB. The
             // claim has to be refused before that much memory is asked for.
             kv3test::write_file(d / "src",
                                 header_claiming(korv3test::game_disc_iso(game_files()), 0xFFFFF000u));
         },
         false,
         DiscInstall::unreadable,
         "$S: DATA1.HDR claims 4294963200 bytes, more than the 8388608 an installer header may hold",
         {}},
        {"a header claiming more than the image holds",
         [](const fs::path& d) {
             // 8000000 stays just below the 8388608 limit, so this claim passes that check and is
             // caught by the comparison with the size of the image.
             kv3test::write_file(d / "src", header_claiming(korv3test::game_disc_iso(game_files()), 8000000));
         },
         false,
         DiscInstall::unreadable,
         "$S: DATA1.HDR claims 8000000 bytes, more than the image holds",
         {}},
        {"a header of gigabytes in a folder",
         [](const fs::path& d) {
             disc_folder(d / "src", game_files());
             // Replaces the good header with a sparse file of 3 * 2^30 = 3221225472 bytes, which
             // takes next to no room on file systems that support holes. The 64-bit type is needed
             // because the shift would overflow an int. A folder is held to the same limit as an
             // image.
             kv3test::write_sparse_file(d / "src/DATA1.HDR", "", std::uint64_t{3} << 30);
         },
         false,
         DiscInstall::unreadable,
         "$S: DATA1.HDR claims 3221225472 bytes, more than the 8388608 an installer header may hold",
         {}},
        {"no reader archive",
         [](const fs::path& d) {
             // The only case here that fails and still reports a problem: the missing archive is
             // named in the list as well as in the message.
             disc_folder(d / "src", {{"qbd", "interp.qbd", kInterp}});
         },
         false,
         DiscInstall::not_the_disc,
         "$S: the cabinet has no qbd\\reader.qbd (not the Korvash 3 disc?)",
         {"qbd/reader.qbd is not on the disc"}},
        {"the expansion without its archive",
         [](const fs::path& d) {
             // The expansion needs both archives. reader.qbd is present, yet the message names the
             // pair, as it tells what was looked for and not which one is missing.
             disc_folder(d / "src", {{"qbd", "reader.qbd", kReader}});
         },
         true,
         DiscInstall::not_the_disc,
         "$S: the cabinet has no qbd\\reader.qbd and qbd\\c1\\readersa1.qbd (not the Varrow's Reach disc?)",
         {}},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a folder of its own, so nothing left by one can make the next one's
        // target look used.
        kv3test::TempDir dir;
        c.make(dir.path());
        FakePlacing placing;
        const DiscInstall r = install(dir / "src", dir / "target", placing, c.expansion);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.code, c.code);
        if (!c.message.empty()) {
            EXPECT_EQ(r.message, fill(c.message, dir.path()));
        }
        EXPECT_EQ(r.problems, c.problems);
        // Which steps ran before the failure differs from case to case, so only the swap is ruled
        // out. Both places a stage can have are checked below, since the choice depends on whether
        // the target exists.
        EXPECT_EQ(placing.calls.find("swap"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir / "target.new"));
        EXPECT_FALSE(fs::exists(dir / "target/.tolvek-stage"));
    }
}

// The steps after the cabinet run while its largest file's MD5 is still
// summed; when that MD5 then fails, the install answers as it did when the
// fault stopped it before those steps: their notes and problems are not kept,
// and what they placed is undone with the stage.
TEST(DiscInstall, AFaultOfTheLargestFileFoundAfterTheNextStepsIsTheAnswer) {
    Table table;
    std::vector<cabtest::Entry> files = game_files();
    std::string big = large_random_file(11);
    files.insert(files.begin() + 1, cabtest::Entry{"qbd", "rimage.qbd", big});
    files[1].patch = [](std::uint8_t* descriptor) { descriptor[42] ^= 1; };
    // A file the judgement finds changed: a problem of its own, were it kept.
    files.back().data += "changed";
    for (const bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "damaged" : "whole");
        // The patch is set once before the loop, so the damaged pass has to come first; the second
        // pass clears it and installs the same files whole.
        if (!damaged) files[1].patch = nullptr;
        kv3test::TempDir dir;
        disc_folder(dir / "src", files);
        FakePlacing placing;
        std::vector<std::string> labels;
        const DiscInstall r = install(dir / "src", dir / "target", placing, false,
                                      [&](const std::string& label, double, const std::string&) {
                                          if (labels.empty() || labels.back() != label)
                                              labels.push_back(label);
                                          return true;
                                      });
        // Korv3.exe was changed for both passes, so the judgement finds this problem whenever it
        // is kept. Its absence in the damaged pass shows that the results of the later steps were
        // dropped.
        const bool judged = std::find(r.problems.begin(), r.problems.end(),
                                      "Korv3.exe is not the 1.0 disc's") != r.problems.end();
        const bool noted_movies = std::any_of(r.notes.begin(), r.notes.end(),
                                              [](const std::string& n) { return n.starts_with("video: "); });
        if (damaged) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.code, DiscInstall::read_failed);
            EXPECT_EQ(r.message,
                      (dir / "src").string() + ": qbd/rimage.qbd: MD5 does not match (a damaged cabinet?)");
            EXPECT_FALSE(judged);
            EXPECT_FALSE(noted_movies);
            EXPECT_EQ(r.version, "");
            EXPECT_EQ(placing.calls.find("swap"), std::string::npos);
            // The calls before the undo are left open, because how far the later steps get before
            // the MD5 is known depends on timing.
            EXPECT_NE(placing.calls.find("undo;"), std::string::npos);
            EXPECT_FALSE(fs::exists(dir / "target/.tolvek-stage"));
            EXPECT_FALSE(fs::exists(dir / "target"));
        } else {
            // A problem found by the judgement does not fail the install: it is reported and the
            // files are still swapped in.
            EXPECT_TRUE(r.ok) << r.message;
            EXPECT_TRUE(judged);
            EXPECT_TRUE(noted_movies);
            EXPECT_EQ(placing.calls, "movies;record;swap;");
            // Compares every byte of the file that was written in pieces, including the short last
            // piece. A missing entry makes at() throw and fails the test.
            EXPECT_EQ(placing.staged.at("qbd/rimage.qbd"), big);
            EXPECT_EQ(labels, (std::vector<std::string>{"Reading the disc", "Copying the game files",
                                                        "Checking the files", "Finishing", "Done"}));
        }
    }
}

// The largest file, written while its MD5 is summed, comes before a later
// file the writer fails: when that MD5 fails too, its fault is the answer.
TEST(DiscInstall, TheLargestFilesFaultComesBeforeALaterWriteFailure) {
    Table table;
    kv3test::TempDir dir;
    disc_folder(dir / "src", largest_damaged_then_a_file_in_the_way());
    FakePlacing placing;
    // The file after the one the writer fails is handed over once the writer
    // is most likely through with that one, so that the taker refuses it;
    // either way the answer is the same.
    const DiscInstall r = install(dir / "src", dir / "target", placing, false,
                                  [&](const std::string&, double, const std::string& detail) {
                                      // The callback slows the run at this one file and still
                                      // returns true every time, so the failure below cannot come
                                      // from a cancel.
                                      if (detail == "qbd/interp.qbd")
                                          std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                      return true;
                                  });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, DiscInstall::read_failed);
    EXPECT_EQ(r.message,
              (dir / "src").string() + ": data/rimage.qbd: MD5 does not match (a damaged cabinet?)");
    EXPECT_EQ(placing.calls.find("swap"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "target"));
}

TEST(DiscInstall, WhatTheJudgementSays) {
    Table table;
    std::string big = large_random_file(9);
    // A file that differs from its 1.0 row, or that 1.0 lacks, makes the version "unknown" and
    // adds a problem. A missing program or a file without a row, such as data/rimage.qbd, does
    // neither.
    struct Case {
        const char* what;
        std::vector<cabtest::Entry> files;
        bool expansion;
        std::string version;
        std::vector<std::string> problems;
        // Counts files in the result, not cabinet entries: one that comes twice with equal
        // contents counts once. For the expansion the program counts too, so reader.qbd,
        // readersa1.qbd and the program make 3.
        int files_written;
    } cases[] = {
        {"a file only 1.2 has", {{"qbd", "reader.qbd", kReader}, {"qbd", "interp.qbd", kInterp},
                                 {"qbd", "mech_engine_np.wav", kSound12}},
         false, "unknown", {"qbd/mech_engine_np.wav is not the 1.0 disc's"}, 3},
        {"no program file", {{"qbd", "reader.qbd", kReader}, {"qbd", "interp.qbd", kInterp}}, false, "1.0", {}, 2},
        {"another program", {{"qbd", "reader.qbd", kReader}, {"qbd", "interp.qbd", kInterp}, {"", "KORV3.EXE", "MZ?"}},
         false, "unknown", {"Korv3.exe is not the 1.0 disc's"}, 3},
        {"a changed archive", {{"qbd", "reader.qbd", kReader}, {"qbd", "interp.qbd", "changed"}}, false, "unknown",
         {"qbd/interp.qbd is not the 1.0 disc's"}, 2},
        {"the same file twice", {{"qbd", "reader.qbd", kReader}, {"qbd", "interp.qbd", kInterp},
                                 {"QBD", "Reader.qbd", kReader}},
         false, "1.0", {}, 2},
        {"the largest file twice", {{"qbd", "reader.qbd", kReader}, {"qbd", "interp.qbd", kInterp},
                                    {"data", "rimage.qbd", big}, {"DATA", "RIMAGE.QBD", big}},
         false, "1.0", {}, 3},
        {"the expansion", {{"qbd", "reader.qbd", kReader}, {"qbd/c1", "readersa1.qbd", "sa"}}, true, "1.0", {}, 3},
        {"the expansion with its own program", {{"qbd", "reader.qbd", kReader}, {"qbd/c1", "readersa1.qbd", "sa"},
                                                {"", "korv3.exe", "own"}},
         true, "1.0", {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kv3test::TempDir dir;
        disc_folder(dir / "src", c.files);
        // A program lying loose on the disc, outside the cabinet. Without the expansion it is
        // neither installed nor judged, which is why "no program file" expects two files and no
        // problem.
        kv3test::write_file(dir / "src/KORV3.EXE", "MZ on the disc");
        FakePlacing placing;
        const DiscInstall r = install(dir / "src", dir / "target", placing, c.expansion);
        EXPECT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.version, c.version);
        EXPECT_EQ(r.problems, c.problems);
        EXPECT_EQ(r.files, c.files_written);
        if (c.expansion) {
            // Keys of the map are case-sensitive, so a stage with both spellings would give 2. The
            // cabinet's own korv3.exe must keep the loose one from being added beside it.
            EXPECT_EQ(placing.staged.count("Korv3.exe") + placing.staged.count("korv3.exe"), 1u);
        }
    }
}

// The digests the run took as it wrote the cabinet's files stand for them
// only while they are those files: a file a placing step puts in one's place
// before the judgement is judged by its own bytes, either way.
class RewritingPlacing : public FakePlacing {
public:
    RewritingPlacing(std::string bytes, bool renamed) : bytes_(std::move(bytes)), renamed_(renamed) {}
    // This step runs after the cabinet's files are written and before they are judged, which makes
    // it the place to change one. It ends in the base class so that the call is still recorded.
    bool copy_movies(korv3::DiscRun& run) override {
        const fs::path file = fs::path(run.stage) / "qbd/interp.qbd";
        // Writing straight to the file keeps the same file with new contents. Writing a sibling
        // and renaming it over the old one puts a different file under the same name, so the two
        // ways leave different traces for the judgement to notice.
        kv3test::write_file(renamed_ ? fs::path(file.string() + ".new") : file, bytes_);
        if (renamed_) fs::rename(file.string() + ".new", file);
        return FakePlacing::copy_movies(run);
    }

private:
    std::string bytes_;
    bool renamed_;
};

TEST(DiscInstall, TheJudgementSeesAFileChangedAfterTheCabinet) {
    Table table;
    struct Case {
        const char* what;
        std::string on_disc;
        std::string put_in_its_place;
        bool renamed;  // a new file renamed over it, else the same file written again
        std::string version;
        std::vector<std::string> problems;
    } cases[] = {
        {"rewritten from the 1.0 file", kInterp, "not the file", false, "unknown",
         {"qbd/interp.qbd is not the 1.0 disc's"}},
        {"replaced by the 1.0 file, the same size", "not the file!", kInterp, true, "1.0", {}},
        {"replaced from the 1.0 file, the same size", kInterp, "not the file!", true, "unknown",
         {"qbd/interp.qbd is not the 1.0 disc's"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kv3test::TempDir dir;
        disc_folder(dir / "src", {{"qbd", "reader.qbd", kReader}, {"qbd", "interp.qbd", c.on_disc}});
        // Both strings are 13 bytes long. The two renamed cases depend on this: with equal sizes,
        // a check of the size alone would miss the replacement.
        ASSERT_EQ(std::string("not the file!").size(), kInterp.size());
        RewritingPlacing placing(c.put_in_its_place, c.renamed);
        const DiscInstall r = install(dir / "src", dir / "target", placing);
        EXPECT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.version, c.version);
        EXPECT_EQ(r.problems, c.problems);
    }
}

TEST(DiscInstall, StopsAndTheTargetRule) {
    Table table;
    kv3test::TempDir dir;
    disc_folder(dir / "src", game_files());
    // A second header one folder down, whose cabinet holds only other.txt. The last run below
    // tells by the staged files which header was used.
    disc_folder(dir / "src", {{"", "other.txt", "second header"}}, "deeper");

    // Stopped at the first report: the stage is never named.
    fs::create_directories(dir / "target");
    kv3test::write_file(dir / "target/.tolvek-stage/left.txt", "old leftover");
    FakePlacing p1;
    DiscInstall r = install(dir / "src", dir / "target", p1, false,
                            [](const std::string&, double, const std::string&) { return false; });
    EXPECT_EQ(r.code, DiscInstall::cancelled_code);
    EXPECT_EQ(r.message, "cancelled");
    // The leftover is still there, so a stop this early has not cleared the old stage.
    EXPECT_TRUE(fs::exists(dir / "target/.tolvek-stage/left.txt"));

    // Stopped while copying: the stage goes, the code is "cancelled".
    FakePlacing p2;
    r = install(dir / "src", dir / "target", p2, false,
                [](const std::string& label, double, const std::string&) { return label != "Copying the game files"; });
    // Getting as far as the copying label shows that a target holding only an old stage still
    // counts as empty; otherwise the code would be folder_not_empty.
    EXPECT_EQ(r.code, DiscInstall::cancelled_code);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(fs::exists(dir / "target/.tolvek-stage"));

    // A stop answered only at "Done" changes nothing; the root header is used.
    FakePlacing p3;
    r = install(dir / "src", dir / "target", p3, false,
                [](const std::string& label, double, const std::string&) { return label != "Done"; });
    // By the time "Done" is reported the swap has been made, so there is nothing left to cancel
    // and the answer is ignored.
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(p3.stage, (dir / "target/.tolvek-stage").string());
    EXPECT_EQ(p3.staged.count("qbd/reader.qbd"), 1u);
}

TEST(DiscInstall, ThePlacingWritesTheRecordAndSwaps) {
    Table table;
    kv3test::TempDir dir;
    disc_folder(dir / "src", game_files());
    // Without a placing argument the files really reach the target, so this test reads them from
    // Game and not from a fake's map.
    DiscInstall r = korv3::install_from_disc((dir / "src").string(), (dir / "Game").string(), "", "", {}, "", false);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(kv3test::read_file(dir / "Game/qbd/reader.qbd"), kReader);
    EXPECT_EQ(kv3test::read_file(dir / "Game/kv3-install.txt"),
              korv3::disc_install_record((dir / "src").string(), "1.0", 3, 0, false));
    // Installed over: the earlier install's record lets it in.
    kv3test::write_file(dir / "Game/extra.txt", "left by the player");
    r = korv3::install_from_disc((dir / "src").string(), (dir / "Game").string(), "", "", {}, "", false);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(fs::exists(dir / "Game/kv3-install.txt"));
    // A patch that cannot be read is no official patch, and nothing changes.
    r = korv3::install_from_disc((dir / "src").string(), (dir / "New").string(), "patch.exe", "", {}, "", false);
    EXPECT_EQ(r.code, DiscInstall::bad_patch);
    EXPECT_FALSE(fs::exists(dir / "New"));
    EXPECT_FALSE(fs::exists(dir / "New.new"));
}

}  // namespace
