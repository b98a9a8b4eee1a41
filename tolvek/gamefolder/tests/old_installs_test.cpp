/*
 * Builds imitations of earlier installs in a temporary folder and checks what their removal takes,
 * what it leaves and what it tells the player. A record of checksums and names decides what may
 * go; without one, a list of known sums does. remove_recorded_install clears one folder, while
 * look_at_old_install first chooses among many candidate places. The later tests cover the
 * sentences made from the results and the file that remembers which problems were told. Portable
 * state and the registry reader are shared by the whole process, so they are put back after use.
 */
#include "tolvek/gamefolder/old_installs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/testing.h"
#include "tolvek/datafolder/old_install.h"
#include "tolvek/datafolder/user_folder.h"
#include "tolvek/digest/sha256.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The checksum as text, in the form in which the record and the known-files list hold it.
std::string sum_of(const std::string& bytes) {
    return tolvek::sha256_text(bytes.data(), bytes.size());
}

// An earlier install: its files (name, bytes), a record naming them (with
// `record_extra` lines after), the uninstaller and the mark.
struct Install {
    explicit Install(fs::path at) : folder(std::move(at)) {}
    fs::path folder;
    // Grows by one "sum  name" line with each recorded file and reaches the disk in finish().
    // Tests also append lines of their own, which has to happen before that call.
    std::string record;
    // With `recorded` false the file is written but the record doesn't know it, which makes it the
    // player's in the eyes of the removal.
    void file(const std::string& name, const std::string& bytes, bool recorded = true) {
        kv3test::write_file(folder / name, bytes);
        if (recorded) record += sum_of(bytes) + "  " + name + "\n";
    }
    // Call it last. `extra` is added to the record file as it stands, with no line end of its own,
    // so a test can write broken lines.
    void finish(const std::string& extra = "") {
        kv3test::write_file(folder / "unins000.dat", "uninstaller data");
        kv3test::write_file(folder / "unins000.exe", "uninstaller");
        kv3test::write_file(folder / "virirod-game-folder.txt", "# mark\ngame=kv3\n");
        kv3test::write_file(folder / "virirod-files.sha256", record + extra);
    }
};

// The smallest search that works: one game, one place and two folder names that belong to the
// player. Tests change the fields they are about.
tolvek::OldInstallSearch search_for(const fs::path& folder) {
    tolvek::OldInstallSearch s;
    s.game = "kv3";
    s.places = {folder.string()};
    s.player_folders = {"music", "video"};
    return s;
}

class OldInstallsTest : public ::testing::Test {
protected:
    // Portable mode is process-wide and makes the search find nothing. It is reset before and
    // after each test, so one that turns it on, or stops halfway, can't affect the next.
    void SetUp() override { tolvek::set_portable_state({}); }
    void TearDown() override { tolvek::set_portable_state({}); }
    kv3test::TempDir dir;
};

TEST_F(OldInstallsTest, WholeInstallGoesAndItsFolderWithIt) {
    Install in{dir / "old"};
    in.file("kv3.exe", "program");
    in.file("data/deep/a.qbd", "world");
    in.finish();
    // "OLD" is the name to report, separate from the path that is worked on, and it comes back
    // unchanged in r.folder.
    const tolvek::OldInstall r = tolvek::remove_recorded_install(in.folder, "OLD", search_for(in.folder));
    EXPECT_TRUE(r.removed);
    EXPECT_TRUE(r.stayed.empty());
    EXPECT_EQ(r.note, "");
    EXPECT_EQ(r.folder, "OLD");
    EXPECT_FALSE(fs::exists(in.folder));
}

// One install with the different reasons for a file to stay: changed since it was recorded, in a
// player's folder, unknown to the record, or reached through a link.
TEST_F(OldInstallsTest, ChangedFileMusicAndLinksStayAndAreListed) {
    Install in{dir / "old"};
    in.file("kv3.exe", "program");
    in.file("data/a.qbd", "world");
    in.file("data/b.qbd", "original");
    in.file("music/track02.wav", "the player's");
    in.file("Install/x.txt", "the player's too");
    in.file("saves/one.sav", "save", false);
    in.file("saves/two.sav", "save", false);
    // A recorded file behind a link, and a recorded file that is a link.
    in.file("outside/secret.dat", "behind", false);
    kv3test::write_file(dir / "elsewhere/secret.dat", "behind");
    // The target's bytes match the recorded sum, so the sum alone would allow the removal; only
    // noticing the link on the way keeps it from happening.
    fs::create_directory_symlink(dir / "elsewhere", in.folder / "linked");
    in.record += sum_of("behind") + "  linked/secret.dat\n";
    fs::create_symlink(dir / "elsewhere/secret.dat", in.folder / "data/link.dat");
    in.record += sum_of("behind") + "  data/link.dat\n";
    in.finish();
    // Written after finish(), so the record still has the sum of "original" and the file no longer
    // matches it.
    kv3test::write_file(in.folder / "data/b.qbd", "changed by the player");

    const tolvek::OldInstall r = tolvek::remove_recorded_install(in.folder, "OLD", search_for(in.folder));
    EXPECT_FALSE(r.removed);
    EXPECT_FALSE(r.needs_admin);
    EXPECT_EQ(r.note, "");
    // Record lines passed over, in the order of the record. The changed data/b.qbd isn't among
    // them: its line is good, only its content differs. Install/ counts as the player's although
    // search_for doesn't name it.
    EXPECT_EQ(r.skipped_lines,
              (Lines{"music/track02.wav: in music/, the player's", "Install/x.txt: in Install/, the player's",
                     "linked/secret.dat: a link, not followed", "data/link.dat: a link, not followed"}));
    EXPECT_EQ(r.stayed,
              (Lines{"Install/", "data/b.qbd", "data/link.dat", "linked", "music/", "outside/", "saves/"}));
    EXPECT_TRUE(fs::exists(dir / "elsewhere/secret.dat"));
    EXPECT_FALSE(fs::exists(in.folder / "kv3.exe"));
    EXPECT_FALSE(fs::exists(in.folder / "data/a.qbd"));
    EXPECT_TRUE(fs::exists(in.folder / "music/track02.wav"));
    // Nothing failed: the uninstaller, the record and the mark went.
    for (const char* name :
         {"unins000.dat", "unins000.exe", "virirod-files.sha256", "virirod-game-folder.txt"})
        EXPECT_FALSE(fs::exists(in.folder / name)) << name;
}

// A bad line is skipped and reported, and doesn't stop the removal of the rest.
TEST_F(OldInstallsTest, RecordLinesPassedOver) {
    // 64 characters, the length of a SHA-256 in hex. Capitals are accepted: the lines with this
    // sum and a bad name are refused for the name, not for the sum.
    const std::string sum(64, 'A');
    // The first four lines fail on their form: no name, a tab where the second space belongs, a
    // sum of 63 characters, and no sum at all. The fourth also shows that a report is cut to 80
    // characters. The last three are well formed but have a drive or a \"..\" in the name; a/../b
    // is refused although it would end up inside the folder.
    struct Case {
        std::string line;
        std::string skipped;
    } cases[] = {
        {sum + " ", sum + " : not a record line"},
        {sum + " \tx", sum + " \tx: not a record line"},
        {sum.substr(1) + "  x", sum.substr(1) + "  x: not a record line"},
        {std::string(200, 'z'), std::string(80, 'z') + ": not a record line"},
        {sum + "  C:/x", "C:/x: leaves the folder"},
        {sum + "  ../x", "../x: leaves the folder"},
        {sum + "  a/../b", "a/../b: leaves the folder"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Install in{dir / "lines"};
        in.file("kv3.exe", "program", false);
        // The line ends in CRLF, and the expected reports have no carriage return in them, so it
        // must be stripped first.
        in.finish(c.line + "\r\n");
        // Passes each record on as a seed for fuzzing, under the names record-line0 to
        // record-line6.
        kv3test::save_seed("fuzz_old_installs", "record-line" + std::to_string(n++),
                           kv3test::read_file(in.folder / "virirod-files.sha256"));
        const tolvek::OldInstall r = tolvek::remove_recorded_install(in.folder, "L", search_for(in.folder));
        EXPECT_EQ(r.skipped_lines, Lines{c.skipped});
        // Nothing failed, so the uninstaller and record went; the game's file stayed.
        EXPECT_EQ(r.stayed, Lines{"kv3.exe"});
        // The next case uses the same path and must not find this one's kv3.exe there.
        fs::remove_all(in.folder);
    }
}

TEST_F(OldInstallsTest, BackslashNameAndCrlfAreCleared) {
    Install in{dir / "old"};
    kv3test::write_file(in.folder / "sub/file.txt", "x");
    // The star is the mark sha256sum puts before the name of a file read in binary mode. It has to
    // be taken off and the backslash read as a separator, otherwise sub/file.txt isn't found and
    // the folder stays.
    in.record = sum_of("x") + " *sub\\file.txt\r\n";
    in.finish();
    const tolvek::OldInstall r = tolvek::remove_recorded_install(in.folder, "O", search_for(in.folder));
    EXPECT_TRUE(r.removed);
}

// Without a record a file goes only if a known entry has both its name and its sum.
TEST_F(OldInstallsTest, WithoutRecordKnownSumsDecide) {
    const fs::path folder = dir / "old";
    kv3test::write_file(folder / "kv3.exe", "version two");
    kv3test::write_file(folder / "tool.dll", "the player's own build");
    kv3test::write_file(folder / "unins000.dat", "u");
    tolvek::OldInstallSearch s = search_for(folder);
    // One name may have several sums, one for each version: kv3.exe matches the second entry.
    // tool.dll has a known name but other bytes, so it stays.
    s.known_files = {
        {sum_of("version one"), "kv3.exe"}, {sum_of("version two"), "kv3.exe"}, {sum_of("tool"), "tool.dll"}};
    const tolvek::OldInstall r = tolvek::remove_recorded_install(folder, "O", s);
    EXPECT_TRUE(r.by_name_and_sum);
    EXPECT_EQ(r.stayed, Lines{"tool.dll"});
}

// A single file that can't be deleted changes the end of the removal: the other files still go,
// but the folder keeps what is needed to try again.
TEST_F(OldInstallsTest, FailedRemovalKeepsUninstallerRecordAndMark) {
    // Two of the errors are ones that administrator rights might cure and set needs_admin; a busy
    // file isn't.
    struct Case {
        std::errc error;
        bool needs_admin;
    } cases[] = {{std::errc::permission_denied, true},
                 {std::errc::read_only_file_system, true},
                 {std::errc::device_or_resource_busy, false}};
    for (const Case& c : cases) {
        Install in{dir / "old"};
        in.file("a.dat", "a");
        in.file("b.dat", "b");
        in.file("c.dat", "c");
        in.finish();
        tolvek::OldInstallSearch s = search_for(in.folder);
        // Stands in for the real delete and fails on the middle one of three files, so that there
        // is one before it and one after it in the record. It holds references to `c` and must not
        // be used beyond this round of the loop.
        s.remover = [&](const fs::path& p, std::error_code& ec) {
            if (p.filename() == "b.dat") {
                ec = std::make_error_code(c.error);
                return false;
            }
            return fs::remove(p, ec);
        };
        const tolvek::OldInstall r = tolvek::remove_recorded_install(in.folder, "O", s);
        EXPECT_EQ(r.needs_admin, c.needs_admin);
        // The message comes from the error code itself, because its wording differs between
        // systems.
        EXPECT_EQ(r.note, "b.dat: " + std::make_error_code(c.error).message());
        EXPECT_FALSE(fs::exists(in.folder / "a.dat"));
        EXPECT_FALSE(fs::exists(in.folder / "c.dat"));
        EXPECT_FALSE(r.removed);
        // All four stay after one failure, so a later attempt still finds the record and the mark.
        for (const char* name :
             {"unins000.dat", "unins000.exe", "virirod-files.sha256", "virirod-game-folder.txt"})
            EXPECT_TRUE(fs::exists(in.folder / name)) << name;
        fs::remove_all(in.folder);
    }
}

// Shows when a folder is listed as one entry and when file by file.
TEST_F(OldInstallsTest, ListingOfWhatStayed) {
    Install in{dir / "old"};
    in.file("data/a.qbd", "a", false);
    kv3test::write_file(in.folder / "saves/1.sav", "s");
    kv3test::write_file(in.folder / "saves/2.sav", "s");
    // A second, empty folder where case matters, and the same folder where it doesn't; this is why
    // there are two expected lists.
    fs::create_directories(in.folder / "Data");
    // This empty folder is in neither expected list, while emptytop, directly under the install,
    // is listed as "emptytop/".
    fs::create_directories(in.folder / "data/empty");
    fs::create_directories(in.folder / "emptytop");
    kv3test::write_file(in.folder / "top.txt", "t");
    // A recorded, missing file makes "data" a top name.
    in.record = sum_of("gone") + "  data/gone.qbd\n";
    in.finish();
    fs::remove(in.folder / "unins000.dat");
    // "data" has a name in the record, so its a.qbd is listed on its own. "saves" has none, so its
    // two files are shown as "saves/".
    const tolvek::OldInstall r = tolvek::remove_recorded_install(in.folder, "O", search_for(in.folder));
#ifdef _WIN32
    // Windows' file system finds names without regard to case: "Data" is the folder "data" there.
    EXPECT_EQ(r.stayed, (Lines{"data/a.qbd", "emptytop/", "saves/", "top.txt"}));
#else
    EXPECT_EQ(r.stayed, (Lines{"Data/", "data/a.qbd", "emptytop/", "saves/", "top.txt"}));
#endif
}

// Each folder made here is a complete install at first; most are then changed in one respect that
// should make the search leave them alone.
TEST_F(OldInstallsTest, SearchPassesOverWhatItMustNotTouch) {
    // Makes a full install, with record, uninstaller and mark, and returns its folder.
    auto make = [&](const std::string& name) {
        Install in{dir / name};
        in.file("kv3.exe", "program");
        in.finish();
        return in.folder;
    };
    const fs::path plain = make("plain");
    const fs::path program = make("program");
    const fs::path around = dir / "around";
    make("around/inner");
    const fs::path around_holder = make("holder");
    // The search is told below that the program runs from holder/bin, so "holder" lies around the
    // running program and must be left.
    fs::create_directories(around_holder / "bin");
    const fs::path owned = make("owned");
    const fs::path other = make("other");
    // Replaces the mark by that of another game. "kv3vr" begins with "kv3", so the names have to
    // be compared whole.
    kv3test::write_file(other / "virirod-game-folder.txt", "game=kv3vr\n");
    const fs::path empty_game = make("emptygame");
    // The first game= line is empty and a later one names another game. This folder is still
    // taken, as the expected list shows.
    kv3test::write_file(empty_game / "virirod-game-folder.txt", "x\ngame=\ngame=kv3vr\n");
    const fs::path no_uninstaller = make("nouninst");
    fs::remove(no_uninstaller / "unins000.dat");
    fs::remove(no_uninstaller / "unins000.exe");
    // A folder with the uninstaller's name doesn't count as an uninstaller.
    fs::create_directories(no_uninstaller / "unins000.exe");
    const fs::path no_record = make("norecord");
    fs::remove(no_record / "virirod-files.sha256");

    tolvek::OldInstallSearch s = search_for(plain);
    // The first three spell one folder in different ways, and it must be handled once. Where case
    // matters, PLAIN simply doesn't exist, which gives the same result. The empty place at the end
    // is passed over.
    s.places = {plain.string(),
                plain.string() + "/",
                (dir / "PLAIN").string(),
                program.string(),
                (around / "inner").string(),
                (around_holder).string(),
                owned.string(),
                other.string(),
                empty_game.string(),
                no_uninstaller.string(),
                no_record.string(),
                ""};
    // Folders that an uninstall entry still points to belong to a present install. "owned" is
    // given by its folder_key; "/nowhere" matches no place and does no harm.
    s.uninstall_locations = [&] {
        return std::vector<std::wstring>{L"/nowhere", tolvek::folder_key(owned.string())};
    };
    const std::vector<tolvek::OldInstall> found =
        tolvek::look_at_old_install(s, (around_holder / "bin").string());
    Lines folders;
    for (const auto& r : found) folders.push_back(r.folder);
    // In the order of s.places and in the spelling met first, so "plain" comes back without the
    // final slash.
    EXPECT_EQ(folders,
              (Lines{plain.string(), program.string(), (around / "inner").string(), empty_game.string()}));
    // These five were left out of the results; that their files are still there shows they weren't
    // cleared silently either.
    EXPECT_TRUE(fs::exists(owned / "kv3.exe"));
    EXPECT_TRUE(fs::exists(other / "kv3.exe"));
    EXPECT_TRUE(fs::exists(no_uninstaller / "kv3.exe"));
    EXPECT_TRUE(fs::exists(no_record / "kv3.exe"));
    EXPECT_TRUE(fs::exists(around_holder / "kv3.exe"));

    // The program's own folder, one inside it and one around it.
    const fs::path again = make("again");
    make("again/in");
    s.places = {again.string(), (again / "in").string()};
    // The program is in again/in: that place is its own folder, and "again" lies around it. In the
    // next check it is in "again", written with a final slash, and again/in lies inside it.
    EXPECT_TRUE(tolvek::look_at_old_install(s, (again / "in").string()).empty());
    EXPECT_TRUE(tolvek::look_at_old_install(s, again.string() + "/").empty());

    // An uninstall folder this program cannot name stops the whole search.
    s.uninstall_locations = [] { return std::vector<std::wstring>{std::wstring(1, wchar_t(0xD800))}; };
    // 0xD800 is half of a surrogate pair and no text by itself. As the folder it stands for can't
    // be compared with the places, any of them might be the one in use, so none is cleared.
    EXPECT_TRUE(tolvek::look_at_old_install(s, "").empty());
    EXPECT_TRUE(fs::exists(again / "kv3.exe"));

    // Portable mode looks at nothing.
    s.uninstall_locations = nullptr;
    tolvek::PortableState portable;
    portable.on = true;
    tolvek::set_portable_state(portable);
    // The same places are found empty-handed once portable mode is on; TearDown turns it off
    // again.
    EXPECT_TRUE(tolvek::look_at_old_install(s, "").empty());
    EXPECT_TRUE(fs::exists(again / "kv3.exe"));
}

TEST_F(OldInstallsTest, Sentences) {
    tolvek::OldInstall r;
    r.folder = "F";
    // Seven names: the sentence shows the first five and counts the other two as "and 2 more".
    r.stayed = {"a", "b", "c", "d", "e", "f", "g"};
    EXPECT_EQ(
        tolvek::old_install_sentence(r, "P"),
        "The earlier P folder F was cleared; these files in it are yours and stayed: a, b, c, d, e, and 2 "
        "more.");
    // With nothing listed as stayed, a note turns the sentence into a failure that gives the note
    // as its reason.
    r.stayed = {};
    r.note = "x: busy";
    EXPECT_EQ(tolvek::describe_old_install(r, "P"), "The earlier P folder F couldn't be cleared: x: busy.");
    r.stayed = {"a"};
    // Now a file stayed as well, so the sentence is about the files again; the note moves into
    // round brackets and the skipped line into square ones.
    r.skipped_lines = {"q: leaves the folder"};
    EXPECT_EQ(
        tolvek::describe_old_install(r, "P"),
        "The earlier P folder F was cleared; these files in it are yours and stayed: a. (x: busy) [line "
        "skipped: q: leaves the folder]");
    // A folder that is gone has nothing to tell, even with a note and skipped lines still set.
    r.removed = true;
    EXPECT_EQ(tolvek::old_installs_list("", {r}, "P"), "");
}

// old_installs_list remembers in a file which folders it has told of and returns sentences for new
// ones only.
TEST_F(OldInstallsTest, EachProblemToldOnce) {
    const fs::path data = dir / "data";
    const fs::path list = data / "tolvek-old-installs.txt";
    // The least a result needs to be worth telling: a folder and the need for administrator
    // rights.
    auto admin = [](const std::string& folder) {
        tolvek::OldInstall r;
        r.folder = folder;
        r.needs_admin = true;
        return r;
    };
    const std::string a_sentence = tolvek::old_install_sentence(admin("A"), "P");
    // The data folder doesn't exist yet; this first call has to create it along with the list.
    EXPECT_EQ(tolvek::old_installs_list(data.string(), {admin("A"), admin("B")}, "P"),
              a_sentence + " " + tolvek::old_install_sentence(admin("B"), "P"));
    EXPECT_EQ(kv3test::read_file(list), "A\nB\n");
    // The same two in another order: nothing told, the file not rewritten.
    kv3test::write_file(list, "A\r\n\r\nB\r\n");
    EXPECT_EQ(tolvek::old_installs_list(data.string(), {admin("B"), admin("A")}, "P"), "");
    // CRLF and the blank line are the proof: a rewritten file would read "A\nB\n". Both are also
    // passed over in reading, or A and B would have been told again.
    EXPECT_EQ(kv3test::read_file(list), "A\r\n\r\nB\r\n");
    // A third: only its sentence; the file holds all three.
    EXPECT_EQ(tolvek::old_installs_list(data.string(), {admin("A"), admin("B"), admin("C")}, "P"),
              tolvek::old_install_sentence(admin("C"), "P"));
    EXPECT_EQ(kv3test::read_file(list), "A\nB\nC\n");
    // All cleared: the file goes.
    EXPECT_EQ(tolvek::old_installs_list(data.string(), {}, "P"), "");
    EXPECT_FALSE(fs::exists(list));
    // Without a data folder every sentence comes every time.
    EXPECT_EQ(tolvek::old_installs_list("", {admin("A")}, "P"), a_sentence);
    // The same call twice with the same answer: with no folder there is nowhere to remember what
    // was told.
    EXPECT_EQ(tolvek::old_installs_list("", {admin("A")}, "P"), a_sentence);
}

}  // namespace

namespace {

// A record that exists but can't be read must not lead to removal by known names and sums, as a
// missing one would.
TEST_F(OldInstallsTest, UnreadableRecordTouchesNothingAndNamesItsFile) {
    Install in{dir / "old"};
    in.file("kv3.exe", "program");
    in.finish();
    // A record too large to be one is refused like one that cannot be opened (sparse: no disk used).
    fs::resize_file(in.folder / "virirod-files.sha256", std::uintmax_t(65) << 20);
    // 65 << 20 is 68157440 bytes. The beginning of the file still has the good line for kv3.exe,
    // so a removal that worked with the part it could read would delete that file.
    const tolvek::OldInstall r = tolvek::remove_recorded_install(in.folder, "O", search_for(in.folder));
    EXPECT_EQ(r.note, "its record, virirod-files.sha256, can't be read; nothing in it was touched");
    EXPECT_TRUE(r.stayed.empty());
    EXPECT_TRUE(r.skipped_lines.empty());
    // None of the flags is set: the folder wasn't cleared, administrator rights aren't asked for,
    // and known sums weren't used instead.
    EXPECT_FALSE(r.removed || r.needs_admin || r.by_name_and_sum);
    for (const char* name : {"kv3.exe", "unins000.dat", "unins000.exe", "virirod-game-folder.txt"})
        EXPECT_TRUE(fs::exists(in.folder / name)) << name;
}

}  // namespace

namespace {

// Replaces the registry by a function, so that the lookup of uninstall entries can be tested on
// any system.
TEST_F(OldInstallsTest, UninstallEntriesThroughTheRegistryReader) {
    // Keeps every question as "hive key value", to check how many there were and which came first.
    std::vector<std::string> asked;
    tolvek::set_registry_reader([&](tolvek::RegistryHive hive, std::string_view key,
                                    std::string_view value) -> std::optional<std::string> {
        asked.push_back(std::to_string(int(hive)) + " " + std::string(key) + " " + std::string(value));
        // The answer for {b} has a zero byte and more text after the path, and the expected
        // location ends before that byte. For {a} the user hive answers with an empty string,
        // which must not become a location.
        if (hive == tolvek::RegistryHive::machine_32 && key.find("{b}_is1") != std::string_view::npos)
            return std::string((dir / "owned").string()) + std::string(1, '\0') + "junk";
        if (hive == tolvek::RegistryHive::user && key.find("{a}_is1") != std::string_view::npos)
            return std::string();
        return std::nullopt;
    });
    EXPECT_EQ(tolvek::uninstall_location({"{a}", "{b}"}),
              std::vector<std::wstring>{(dir / "owned").wstring()});
    // Two setup ids lead to six questions, the first of them for {a}.
    EXPECT_EQ(asked.size(), 6u);
    EXPECT_EQ(asked.front(),
              "2 Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{a}_is1 InstallLocation");

    // The search asks the registry when no locations are injected: the owned folder is left.
    Install in{dir / "owned"};
    in.file("kv3.exe", "program");
    in.finish();
    tolvek::OldInstallSearch s = search_for(in.folder);
    s.setup_ids = {"{a}", "{b}"};
    // The reader set above is still in place and names this folder for {b}, so a complete install
    // that would otherwise be cleared is left alone.
    EXPECT_TRUE(tolvek::look_at_old_install(s, "").empty());
    EXPECT_TRUE(fs::exists(in.folder / "kv3.exe"));
    // The reader refers to `asked` and `dir`, which end with this test, so it has to be taken out
    // before they do.
    tolvek::set_registry_reader({});
}

}  // namespace
