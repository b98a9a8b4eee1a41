/*
 * Tests the data folder's pointer file, the choice of a target folder, the rewriting of moved
 * paths in settings, and the move of an earlier family folder to its new place. Tests on files
 * work in a temporary tree, where p() gives a path as text and t / gives it as a path. Failures
 * are brought about with platform::set_file_fault, whose function picks the operation to refuse;
 * an empty function ends that. The Settle tests run the whole chain through settle_family_folder
 * and compare the files, the returned folder and both log streams.
 */
#include "tolvek/datafolder/data_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "testing/testing.h"
#include "tolvek/datafolder/tests/fixture.h"

namespace fs = std::filesystem;
using kv3test::read_file;
using kv3test::write_file;

namespace {

using DataFolder = kv3test::UserTree;

// The expected texts below depend on these values: the title appears in messages and in the
// marker's text, the prefix begins the log lines, and "kv3.cfg" is the file whose paths are
// rewritten.
tolvek::data_folder::Game game() {
    tolvek::data_folder::Game g;
    g.title = "Korvash 3";
    g.settings_files = {"kv3.cfg"};
    g.log_prefix = "kv3: ";
    return g;
}

// The whole message is compared, so a change of wording, blank line included, has to be made here
// too.
std::string not_there(const std::string& f) {
    return "Your Korvash 3 data folder is not there: " + f +
           "\n\nIf it is on another drive, connect that drive.";
}
std::string not_marked(const std::string& f) {
    return "This folder is not your Korvash 3 data folder (it has no kv3-data-folder.txt): " + f +
           "\n\nIf it is on another drive, that drive may not be connected.";
}

TEST(Pointer, LineTrimming) {
    const std::pair<const char*, const char*> cases[] = {
        {"/d/data  \r", "/d/data"},
        {"  /d/data", "  /d/data"},  // leading blanks stay
        {"/d/data\t", "/d/data\t"},  // only spaces, CRs and LFs go
        {" \r\r ", ""},
        {"", ""},
    };
    int n = 0;
    // Each input is also stored as a numbered seed. The leading "P" sets these apart from the
    // settings texts further down, which get a "C".
    for (const auto& [line, want] : cases) {
        EXPECT_EQ(tolvek::pointer_line(line), want) << line;
        kv3test::save_seed("fuzz_data_folder", "pointer-" + std::to_string(n++), std::string("P") + line);
    }
}

TEST_F(DataFolder, ReadingAPointer) {
    const tolvek::data_folder::Game g = game();
    // Without a pointer file the usual folder itself is the answer.
    fs::create_directories(t / "usual");
    tolvek::DataFolderPointer r = tolvek::read_data_folder_pointer(p("usual"), g);
    EXPECT_EQ(r.folder, p("usual"));
    EXPECT_FALSE(r.pointed);

    // Only the first line counts: the valid path on the second is not used, and the file is no
    // error either.
    write_file(t / "usual/data-folder.txt", "\n" + p("moved") + "\n");  // an empty first line: no pointer
    r = tolvek::read_data_folder_pointer(p("usual"), g);
    EXPECT_FALSE(r.pointed);
    EXPECT_EQ(r.problem, "");

    struct Case {
        const char* name;
        std::string target;
        std::string problem;
    };
    // Four kinds of target: "data" has the marker, "bare" is a folder without it, "link" leads to
    // "data", and "dangling" leads nowhere. "gone" is not made at all.
    write_file(t / "data/kv3-data-folder.txt", "");
    fs::create_directories(t / "bare");
    fs::create_directory_symlink(t / "data", t / "link");
    fs::create_directory_symlink(t / "nowhere", t / "dangling");
    const Case cases[] = {
        {"marked", p("data"), ""},
        {"missing", p("gone"), not_there(p("gone"))},
        {"unmarked", p("bare"), not_marked(p("bare"))},
        {"link to a data folder", p("link"), ""},
        {"link to nothing", p("dangling"), not_there(p("dangling"))},
    };
    for (const Case& c : cases) {
        // Trailing blanks, a CR and a second line surround each target, so the cases also show
        // that none of these reach the folder text.
        write_file(t / "usual/data-folder.txt", c.target + "  \r\nsecond line\n");
        r = tolvek::read_data_folder_pointer(p("usual"), g);
        EXPECT_TRUE(r.pointed) << c.name;
        // The folder is reported even when there is a problem, so a caller can name it.
        EXPECT_EQ(r.folder, c.target) << c.name;
        EXPECT_EQ(r.problem, c.problem) << c.name;
    }

    // A read-only or full folder; the player's own .write-test stays as it was.
    write_file(t / "data/.write-test", "mine");
    write_file(t / "usual/data-folder.txt", p("data") + "\n");
    refuse_files_in(t / "data");
    r = tolvek::read_data_folder_pointer(p("usual"), g);
    EXPECT_EQ(r.problem, "Your Korvash 3 data folder cannot be written (read-only or full): " + p("data"));
    // Here the file can be made but writing to it fails, as on a full disk; the message has to be
    // the same as for a refused file.
    platform::set_file_fault(
        [](platform::FileOp op, const fs::path&) { return op == platform::FileOp::write; });
    EXPECT_EQ(tolvek::check_data_folder(p("data"), g), r.problem);
    platform::set_file_fault({});
    EXPECT_EQ(tolvek::check_data_folder(p("data"), g), "");
    EXPECT_EQ(read_file(t / "data/.write-test"), "mine");
    // The marker and the player's ".write-test" are the two entries: the check left no file of its
    // own behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(t / "data"), fs::directory_iterator()), 2);

    // The folder text goes through the game's repair; the check sees the text as read.
    tolvek::data_folder::Game repaired = g;
    // No folder with "!" at the end exists, so the empty problem below shows that the check used
    // the text before the repair.
    repaired.folder_text = [](const std::string& s) { return s + "!"; };
    r = tolvek::read_data_folder_pointer(p("usual"), repaired);
    EXPECT_EQ(r.folder, p("data") + "!");
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(tolvek::data_folder_marker_text(g), "The Korvash 3 data folder. Leave this file here.\n");
}

TEST_F(DataFolder, TargetOfAPickedFolder) {
    fs::create_directories(t / "usual");
    fs::create_directories(t / "empty");
    write_file(t / "marked/kv3-data-folder.txt", "");
    write_file(t / "full/photo.png", "");
    write_file(t / "emptyfile", "");
    fs::create_directory_symlink(t / "usual", t / "usual-link");
    // Only the folder that holds other files gets a subfolder. A missing, empty or marked folder,
    // a file and the usual folder come back exactly as picked, trailing slash included.
    const std::pair<std::string, std::string> cases[] = {
        {p("missing"), p("missing")},
        {p("usual-link"), p("usual-link")},
        {p("usual/"), p("usual/")},
        {p("empty"), p("empty")},
        {p("emptyfile"), p("emptyfile")},
        {p("marked"), p("marked")},
        {p("full"), p("full") + "/Korvash 3 Data"},
    };
    for (const auto& [picked, want] : cases)
        EXPECT_EQ(tolvek::data_folder_target(picked, p("usual"), "Korvash 3 Data"), want) << picked;
}

TEST(Settling, EarlierPlace) {
    // The joins add the system's separator ("\" on Windows).
    const std::string sep = kv3test::system_separators("/");
    const std::string greek = "\xCE\x9A\xCF\x8C\xCF\x81\xCE\xB2\xCE\xB1\xCF\x82";  // "Κόρβας"
    // The last name is kept and a parent called "Vornhold" becomes "Virirod"; without that parent
    // the answer is empty. The Greek name checks that bytes outside ASCII pass through unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"/s/Vornhold/Korvash 3", "/s" + sep + "Virirod" + sep + "Korvash 3"},
        {"/s/Vornhold/Korvash 3//", "/s" + sep + "Virirod" + sep + "Korvash 3"},
        {"/s/Vornhold/" + greek, "/s" + sep + "Virirod" + sep + greek},
        {"/s/vornhold/Korvash 3", ""},  // letter case counts
        {"/s/portable/user-data", ""},
        {"/Vornhold", ""},
        {"/", ""},
        {"", ""},
    };
    for (const auto& [folder, want] : cases) EXPECT_EQ(tolvek::earlier_family_folder(folder), want) << folder;
}

TEST(Settling, RewritingSettingsText) {
    // Absolute paths (Windows' need their drive).
    const std::string r = kv3test::kRootDrive;
    // The second pair matches what the first one produces, so the order matters:
    // "/s/Virirod/Korvash 3/game" becomes "/s/Vornhold/Korvash 3/game" and then "/n/Korvash
    // 3/game".
    const tolvek::MovedPairs pairs = {{r + "/s/Virirod/Korvash 3", r + "/s/Vornhold/Korvash 3"},
                                      {r + "/s/Vornhold", r + "/n"}};
    struct Case {
        std::string in;
        std::string out;
        bool changed;
    };
    // The output has LF line ends and a final line feed even where no path changed; such a
    // difference alone does not set the flag. A value that begins with a blank is not an absolute
    // path and stays, while an empty key is no obstacle.
    const Case cases[] = {
        {"install=" + r + "/s/Virirod/Korvash 3/game\n", "install=" + r + "/n/Korvash 3/game\n",
         true},  // later pairs see it rebased
        {"install=" + r + "/s/Virirod/Korvash 3\r\n#c\r\nx\r\n", "install=" + r + "/n/Korvash 3\n#c\nx\n", true},
        {"install=rel/s/Virirod/Korvash 3\r\n", "install=rel/s/Virirod/Korvash 3\n", false},
        {"install=" + r + "/elsewhere\nmod=a=b", "install=" + r + "/elsewhere\nmod=a=b\n", false},
        {"= " + r + "/s/Vornhold/x\n=" + r + "/s/Vornhold/x", "= " + r + "/s/Vornhold/x\n=" + r + "/n/x\n", true},
        {"", "", false},
        {"\n\n", "\n\n", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so the function has to set the flag in
        // both directions.
        bool changed = !c.changed;
        EXPECT_EQ(tolvek::rewrite_settings_text(c.in, pairs, changed), c.out) << c.in;
        EXPECT_EQ(changed, c.changed) << c.in;
        kv3test::save_seed("fuzz_data_folder", "cfg-" + std::to_string(n++), std::string("C") + c.in);
    }
}

TEST_F(DataFolder, RewritingASettingsFile) {
    // Absolute paths (Windows' need their drive); the rewritten file's lines end
    // in "\n" on every system: no line-end translation.
    const std::string r = kv3test::kRootDrive;
    const tolvek::MovedPairs pairs = {{r + "/old", r + "/new"}};
    write_file(t / "same.cfg", "install=" + r + "/x\r\n");
    // The rewritten text would have LF line ends, so the CR LF that survives shows the file is not
    // written when no path changed.
    tolvek::rewrite_moved_paths(p("same.cfg"), pairs);
    EXPECT_EQ(read_file(t / "same.cfg"), "install=" + r + "/x\r\n");  // nothing changed: CR LF kept
    write_file(t / "k.cfg", "install=" + r + "/old/g\r\nfixedclock=0\r\n");
    // The write is refused although there is a path to change. The settings must stay as they
    // were, with no "k.cfg.new" left beside them.
    platform::set_file_fault(
        [](platform::FileOp op, const fs::path&) { return op == platform::FileOp::write; });
    tolvek::rewrite_moved_paths(p("k.cfg"), pairs);
    EXPECT_EQ(read_file(t / "k.cfg"), "install=" + r + "/old/g\r\nfixedclock=0\r\n");  // a failed write keeps it whole
    EXPECT_FALSE(fs::exists(t / "k.cfg.new"));
    platform::set_file_fault({});
    tolvek::rewrite_moved_paths(p("k.cfg"), pairs);
    EXPECT_EQ(read_file(t / "k.cfg"), "install=" + r + "/new/g\nfixedclock=0\n");
    // A settings file that does not exist is passed over and not created.
    tolvek::rewrite_moved_paths(p("missing.cfg"), pairs);
    EXPECT_FALSE(fs::exists(t / "missing.cfg"));
}

TEST_F(DataFolder, PlacingIntoAnEmptyFolder) {
    using S = tolvek::PlaceResult;
    const std::vector<std::string> skip = {"data-folder.txt"};
    // An empty source text and a missing source are both "untouched" and not failures.
    EXPECT_EQ(tolvek::place_into_empty_folder("", p("to"), skip).state, S::untouched);
    EXPECT_EQ(tolvek::place_into_empty_folder(p("none"), p("to"), skip).state, S::untouched);
    // The pointer is on the skip list and ".DS_Store" is not, yet neither counts as data, so there
    // is nothing to move and the target is not made.
    write_file(t / "only/data-folder.txt", "x\n");
    write_file(t / "only/.DS_Store", "");
    EXPECT_EQ(tolvek::place_into_empty_folder(p("only"), p("to"), skip).state, S::untouched);
    EXPECT_FALSE(fs::exists(t / "to"));

    write_file(t / "from/pilots/a", "a");
    write_file(t / "full/x", "x");
    // A target with something in it, or one that is a file, is left alone.
    EXPECT_EQ(tolvek::place_into_empty_folder(p("from"), p("full"), skip).state, S::untouched);
    write_file(t / "afile", "x");
    EXPECT_EQ(tolvek::place_into_empty_folder(p("from"), p("afile"), skip).state, S::untouched);

    fs::create_directories(t / "emptyto");
    // An empty target has to be removed before the source can take its name, so a refused removal
    // ends the move.
    platform::set_file_fault(
        [](platform::FileOp op, const fs::path&) { return op == platform::FileOp::remove; });
    S r = tolvek::place_into_empty_folder(p("from"), p("emptyto"), skip);
    EXPECT_EQ(r.state, S::failed);
    EXPECT_EQ(r.message, "cannot replace the empty " + p("emptyto") + ": Permission denied");

    // Now the rename itself fails. The target is there afterwards as an empty folder and the
    // source is whole, so the same call can be repeated.
    platform::set_file_fault(
        [](platform::FileOp op, const fs::path&) { return op == platform::FileOp::rename; });
    r = tolvek::place_into_empty_folder(p("from"), p("deep/to"), skip);
    EXPECT_EQ(r.state, S::failed);
    EXPECT_EQ(r.message, "cannot move " + p("from") + " to " + p("deep/to"));
    EXPECT_TRUE(fs::is_directory(t / "deep/to"));  // made again, empty
    EXPECT_TRUE(fs::exists(t / "from/pilots/a"));
    platform::set_file_fault({});

    // Repeats the call against the empty folder the failure left, which does not stand in the way.
    r = tolvek::place_into_empty_folder(p("from"), p("deep/to"), skip);
    EXPECT_EQ(r.state, S::moved);
    EXPECT_EQ(read_file(t / "deep/to/pilots/a"), "a");
    EXPECT_FALSE(fs::exists(t / "from"));
}

class Settle : public kv3test::UserTree {
protected:
    // settle_family_folder writes its log lines to the streams it is given; temporary files let
    // the tests read them back, moves from one and failures from the other.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ~Settle() override {
        std::fclose(out);
        std::fclose(err);
    }
    std::string settle(const std::string& folder) {
        return tolvek::settle_family_folder(folder, game(), out, err);
    }
};

TEST_F(Settle, MovesTheEarlierFolderOnceAndRewritesTheFamilysSettings) {
    const std::string earlier = p("share/Virirod/Korvash 3");
    const std::string folder = p("share/Vornhold/Korvash 3");
    // The earlier folder holds a save and a settings file naming itself. Of two neighbours under
    // "Vornhold", one names the earlier folder and one does not.
    write_file(fs::path(earlier) / "pilots/ace.kv3", "ace");
    write_file(fs::path(earlier) / "kv3.cfg", "install=" + earlier + "/game\r\nmod=x\r\n");
    write_file(p("share/Vornhold/Varrow's Reach/kv3.cfg"), "install=" + earlier + "/game\n");
    write_file(p("share/Vornhold/Other/kv3.cfg"), "install=/elsewhere\r\n");

    // The earlier place is the folder's own joined with the system's separator;
    // the paths rebased in the settings keep "/" between their parts.
    const std::string earlier_joined = kv3test::system_separators(earlier);
    const std::string folder_in_settings = platform::u8generic(platform::u8path(folder));
    EXPECT_EQ(settle(folder), folder);
    EXPECT_EQ(kv3test::drain(out), "kv3: the family folder: " + earlier_joined + " moved to " + folder +
                                       " (a pointer left there for earlier versions)\n");
    EXPECT_EQ(kv3test::drain(err), "");
    EXPECT_EQ(read_file(fs::path(folder) / "pilots/ace.kv3"), "ace");
    // The marker and the pointer below are a pair: the pointer in the earlier place leads here,
    // and a pointer's target without the marker would be reported as a problem.
    EXPECT_EQ(read_file(fs::path(folder) / "kv3-data-folder.txt"),
              "The Korvash 3 data folder. Leave this file here.\n");
    EXPECT_EQ(read_file(fs::path(earlier) / "data-folder.txt"), folder + "\n");
    // The pointer is all that is left in the earlier place.
    EXPECT_EQ(std::distance(fs::directory_iterator(earlier), fs::directory_iterator()), 1);
    // The changed files now end their lines in LF, while the one for "Other" keeps its CR LF
    // because no path in it moved.
    EXPECT_EQ(read_file(fs::path(folder) / "kv3.cfg"), "install=" + folder_in_settings + "/game\nmod=x\n");
    EXPECT_EQ(read_file(p("share/Vornhold/Varrow's Reach/kv3.cfg")), "install=" + folder_in_settings + "/game\n");
    EXPECT_EQ(read_file(p("share/Vornhold/Other/kv3.cfg")), "install=/elsewhere\r\n");

    // Later settlings find only the pointer there: nothing is moved, written or logged.
    write_file(fs::path(earlier) / ".DS_Store", "");
    EXPECT_EQ(settle(folder), folder);
    // Empty although the first move was logged: drain gives just what was written since the last
    // call.
    EXPECT_EQ(kv3test::drain(out), "");
    EXPECT_EQ(read_file(fs::path(earlier) / "data-folder.txt"), folder + "\n");
}

TEST_F(Settle, APointerThatMovedAlongIsKept) {
    const std::string earlier = p("s/Virirod/Korvash 3");
    const std::string folder = p("s/Vornhold/Korvash 3");
    write_file(p("drive/kv3-data-folder.txt"), "");
    // The earlier folder already pointed to a data folder on another drive, so that is where the
    // player's data is.
    write_file(fs::path(earlier) / "data-folder.txt", p("drive") + "\n");
    write_file(fs::path(earlier) / "kv3.log", "old log");
    fs::create_directories(folder);  // made empty by the system's per-user folder call
    EXPECT_EQ(settle(folder), folder);
    // The pointer in the earlier place still names the drive and not the new folder, so earlier
    // versions go on finding the same data.
    EXPECT_EQ(read_file(fs::path(earlier) / "data-folder.txt"), p("drive") + "\n");
    // The new folder gets no marker, as the data folder is the one on the drive.
    EXPECT_FALSE(fs::exists(fs::path(folder) / "kv3-data-folder.txt"));
    EXPECT_EQ(read_file(fs::path(folder) / "kv3.log"), "old log");
}

TEST_F(Settle, WhatIsLeftAlone) {
    // A folder not in a "Vornhold" folder, a new place with data, portable mode.
    write_file(p("s/Virirod/x/data"), "d");
    // The parent is "portable", so there is no earlier place to look for.
    EXPECT_EQ(settle(p("s/portable/x")), p("s/portable/x"));
    write_file(p("s/Vornhold/x/mine"), "m");
    EXPECT_EQ(settle(p("s/Vornhold/x")), p("s/Vornhold/x"));
    EXPECT_TRUE(fs::exists(p("s/Virirod/x/data")));
    // With the new place gone again, the earlier data could be moved; the portable state set next
    // is what prevents it.
    fs::remove_all(p("s/Vornhold/x"));
    tolvek::set_portable_state({true, true, p("prog/user-data"), ""});
    EXPECT_EQ(settle(p("s/Vornhold/x")), p("s/Vornhold/x"));
    EXPECT_TRUE(fs::exists(p("s/Virirod/x/data")));
    // None of the three calls wrote to either log.
    EXPECT_EQ(kv3test::drain(out) + kv3test::drain(err), "");
}

TEST_F(Settle, AFailedMoveKeepsTheEarlierPlaceInUse) {
    const std::string earlier = p("s/Virirod/Korvash 3");
    const std::string folder = p("s/Vornhold/Korvash 3");
    write_file(fs::path(earlier) / "pilots/a", "a");
    // Refusing the rename is enough to fail the move with the data still in place.
    platform::set_file_fault(
        [](platform::FileOp op, const fs::path&) { return op == platform::FileOp::rename; });
    // The earlier place as the folder's own joined with the system's separator.
    const std::string earlier_joined = kv3test::system_separators(earlier);
    // The earlier folder is returned, so the program goes on with the player's data and does not
    // start in an empty new folder.
    EXPECT_EQ(settle(folder), earlier_joined);
    EXPECT_EQ(kv3test::drain(err), "kv3: the family folder: cannot move " + earlier_joined + " to " + folder +
                                       "; " + earlier_joined + " stays in use\n");
    EXPECT_EQ(kv3test::drain(out), "");
    EXPECT_TRUE(fs::exists(fs::path(earlier) / "pilots/a"));
}

}  // namespace

namespace {

// A folder cannot be renamed onto another device: the move ends as failed and
// the data stays where it was.
TEST_F(DataFolder, AMoveAcrossDevicesFails) {
    // The process number keeps two test runs at the same time from sharing the folder. /dev/shm is
    // usually a memory file system, apart from the one that holds the temporary tree.
    const fs::path other = fs::path("/dev/shm") / ("kv3-place-" + std::to_string(::getpid()));
    std::error_code ec;
    // create_directories also returns false when the folder is already there, so a leftover of
    // that name skips the test and is not touched.
    if (!fs::create_directories(other, ec) || ec) GTEST_SKIP() << "no /dev/shm";
    // Removes the folder however the test ends, also after the skip below, which returns early.
    struct Cleanup {
        fs::path p;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(p, ignored);
        }
    } cleanup{other};
    struct stat a {
    }, b{};
    // On a single device the rename would succeed and the test would show nothing, so it runs only
    // when the two device numbers differ.
    if (::stat(other.string().c_str(), &a) != 0 || ::stat(t.path().string().c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "/dev/shm is on the same device here";
    write_file(other / "from/pilots/a", "a");
    const tolvek::PlaceResult r = tolvek::place_into_empty_folder((other / "from").string(), p("to"), {});
    EXPECT_EQ(r.state, tolvek::PlaceResult::failed);
    // The same text as for the refused rename above: the message does not tell one cause from the
    // other.
    EXPECT_EQ(r.message, "cannot move " + (other / "from").string() + " to " + p("to"));
    EXPECT_EQ(read_file(other / "from/pilots/a"), "a");
    // As after a refused rename, the target is there as a folder and the data is still at its
    // source.
    EXPECT_TRUE(fs::is_directory(t / "to"));
}

}  // namespace
