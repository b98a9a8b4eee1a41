// The mod check's entry and exit: the folder test, mod.txt or an install
// overlay, the warnings kept in the left-out file, the verdict, the warning
// records and the summary; the mounts and the path refusal left as found.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "korv3/mods/check/mod_check.h"
#include "testing/mod_tree.h"
#include "testing/testing.h"

namespace {

using Lines = std::vector<std::string>;

// The line starts with # and ends in a newline, so read_left_out_file passes over it and the
// records can be appended straight after it.
const char kHeader[] =
    "# Written by the game when it added this mod: the files it left out of it, and why (INFO on the MODS "
    "screen shows them).\n";

// What one call of mod_check hands back. The error count starts at -1, which no count can be, so a
// check that never sets it cannot pass for one that found 0 errors.
struct CheckRun {
    Lines lines;
    std::int32_t errors = -1;
    korv3::ModFindings findings;
};

// Runs the check on a findings record that is already dirty: a stale error and overlay set to
// true. The tests that expect other values there thereby also show that mod_check clears the
// record before filling it. An empty install means there is no game to compare with, and
// install_known is then false.
CheckRun check(const std::filesystem::path& folder, const std::string& install = "") {
    CheckRun r;
    r.findings.errors = {"stale"};
    r.findings.overlay = true;
    r.lines = korv3::mod_check(folder.string(), install, &r.errors, &r.findings);
    return r;
}

// Both a plain file and a missing path end the check before anything is read: one error line, no
// line about mod.txt and no summary. The error stands in the findings too, without its "error: "
// prefix.
TEST(ModCheck, APathThatIsNoFolderStopsAtOnce) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "file.txt", "x");
    for (const std::string& path : {(dir / "file.txt").string(), (dir / "missing").string()}) {
        SCOPED_TRACE(path);
        const CheckRun r = check(path, "/games/kv3");
        EXPECT_EQ(r.lines, Lines{"error: " + path + " is no folder"});
        EXPECT_EQ(r.errors, 1);
        EXPECT_EQ(r.findings.errors, Lines{path + " is no folder"});
        // Nothing here creates the install folder; that a path was given is enough for
        // install_known, even on this early exit.
        EXPECT_TRUE(r.findings.install_known);
        // check() set this to true beforehand, so false shows the record was reset.
        EXPECT_FALSE(r.findings.overlay);
        EXPECT_TRUE(r.findings.warning_records.empty());
    }
}

// An empty folder counts no error: the verdict that nothing in the mod can be used is not given
// here, where nothing was left out.
TEST(ModCheck, AnEmptyFolderIsAnInstallOverlayWithNothingInIt) {
    kv3test::TempDir dir;
    const CheckRun r = check(dir.path());
    EXPECT_EQ(r.lines, (Lines{"no mod.txt: checked as an install overlay",
                              "0 files, 0 archives, 0 reader entries checked; 0 errors, 0 warnings"}));
    EXPECT_EQ(r.errors, 0);
    EXPECT_TRUE(r.findings.overlay);
    EXPECT_FALSE(r.findings.install_known);
    EXPECT_TRUE(r.findings.errors.empty());
}

TEST(ModCheck, TheFirstLineTellsTheModOrItsError) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    // Four mods side by side in one tree, each holding just a mod.txt. That file is itself
    // counted, which is why every summary below says 1 files, also for a mod.txt that is refused.
    tree.mod_txt("plain", {"name=Plain"})
        .mod_txt("versioned", {"name=Big Mod", "version=1.2"})
        .mod_txt("nameless", {"version=3"})
        .mod_txt("other", {"name=X", "for=kv3vr"});
    // The expected lines are the whole output, so an extra warning fails a case as surely as a
    // wrong text does.
    struct Case {
        const char* mod;
        Lines lines;
        int errors;
    };
    const Case cases[] = {
        {"plain",
         {"mod.txt: Plain", "1 files, 0 archives, 0 reader entries checked; 0 errors, 0 warnings"},
         0},
        {"versioned",
         {"mod.txt: Big Mod 1.2", "1 files, 0 archives, 0 reader entries checked; 0 errors, 0 warnings"},
         0},
        {"nameless",
         {"error: mod.txt: mod.txt has no name= line",
          "1 files, 0 archives, 0 reader entries checked; 1 errors, 0 warnings"},
         1},
        {"other",
         {"error: mod.txt: it is for kv3vr, not Korvash 3",
          "1 files, 0 archives, 0 reader entries checked; 1 errors, 0 warnings"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mod);
        const CheckRun r = check(tree.mod(c.mod));
        EXPECT_EQ(r.lines, c.lines);
        EXPECT_EQ(r.errors, c.errors);
        // The cast keeps the comparison between signed numbers; c.errors is an int and size() is
        // unsigned.
        EXPECT_EQ(static_cast<int>(r.findings.errors.size()), c.errors);
        // A refused mod.txt is still a mod.txt: the folder does not fall back to being an overlay.
        EXPECT_FALSE(r.findings.overlay);
    }
}

// A mod.txt that is there but is no file that can be read is a refused
// mod.txt, never an install overlay.
TEST(ModCheck, AModTxtThatIsNoFileIsAnError) {
    // Three things named mod.txt that cannot be read as one: a folder, a fifo and a link whose
    // target is missing.
    kv3test::TempDir dir;
    std::filesystem::create_directories(dir / "folder" / "mod.txt");
    std::filesystem::create_directories(dir / "fifo");
    // Opening a fifo for reading normally blocks until somebody opens it for writing, and nobody
    // does here. A check that opened mod.txt without looking at its type first would hang this
    // test rather than fail it.
    ASSERT_EQ(::mkfifo((dir / "fifo" / "mod.txt").c_str(), 0600), 0);
    std::filesystem::create_directories(dir / "dangling");
    // The target is never created. A test for existence that follows links finds nothing here,
    // unlike one that looks at the link itself.
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling" / "mod.txt");
    struct Case {
        const char* mod;
        std::string first;
        int errors;
    };
    const Case cases[] = {
        {"folder", "error: mod.txt: mod.txt is a folder, not a file", 1},
        {"fifo", "error: mod.txt: mod.txt is no regular file (a fifo, a socket or a device)", 1},
        // A link to nothing is no mod.txt at all.
        {"dangling", "no mod.txt: checked as an install overlay", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mod);
        const CheckRun r = check(dir / c.mod);
        // An ASSERT, since the next lines index into the list and would read past its end if it
        // were shorter.
        ASSERT_EQ(r.lines.size(), 2u);
        EXPECT_EQ(r.lines[0], c.first);
        // The count is 0 files in all three cases: neither the folder, the fifo nor the dangling
        // link is counted as a file of the mod.
        EXPECT_EQ(r.lines[1], "0 files, 0 archives, 0 reader entries checked; " + std::to_string(c.errors) +
                                  " errors, 0 warnings");
        EXPECT_EQ(r.errors, c.errors);
        // Only the dangling link has 0 errors, and it alone is read as an overlay.
        EXPECT_EQ(r.findings.overlay, c.errors == 0);
    }
}

// A strings.txt that is a fifo or a folder is passed over with a warning
// that names it; the check neither waits on it nor takes it as read.
TEST(ModCheck, AStringsTxtThatIsNoFileIsPassedOverWithAWarning) {
    // Both mods have a good mod.txt, so the check gets past it and reaches strings.txt.
    kv3test::TempDir dir;
    for (const char* mod : {"fifo", "folder"}) {
        std::filesystem::create_directories(dir / mod);
        kv3test::write_file(dir / mod / "mod.txt", "name=Texts\n");
    }
    // As with mod.txt above, a reader that simply opened this fifo would wait for a writer that
    // never comes.
    ASSERT_EQ(::mkfifo((dir / "fifo" / "strings.txt").c_str(), 0600), 0);
    std::filesystem::create_directories(dir / "folder" / "strings.txt");
    const struct {
        const char* mod;
        const char* what;
    } cases[] = {{"fifo", "it is no regular file (a fifo, a socket or a device)"},
                 {"folder", "it is a folder, not a file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mod);
        const CheckRun r = check(dir / c.mod);
        // The four parts of a warning in their fixed order: the file, what is wrong, what the
        // rebuild does, and what the original game did. An old game's behaviour that is not
        // recorded is told as "not known".
        const std::string line = std::string("warning: strings.txt: ") + c.what +
                                 ". The rebuild: the mod's texts are not read from it (passed over). The original "
                                 "game: not known.";
        // Counted rather than looked up by position, so the test holds wherever the line stands,
        // yet fails if the warning is told twice. On failure all lines are printed.
        EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), line), 1) << testing::PrintToString(r.lines);
        // It was the mod's only file besides mod.txt: nothing of it can be used.
        EXPECT_EQ(r.errors, 1);
        EXPECT_EQ(r.findings.errors, std::vector<std::string>{
                                         "the mod: nothing in it can be used (every file and line of it is left out)"});
    }
}

// The world and campaign lines are read as the game reads them: a name that
// leads out of the mod, a world the game has, a campaign outside the mod are
// each a finding on their own line.
TEST(ModCheck, WorldAndCampaignLinesAreChecked) {
    // One mod.txt with every kind of world and campaign line, good and bad, and the complete
    // output compared. No install is given, so the game's own worlds c1 and c2 are known to the
    // check without one.
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    // C1 clashes with the game's c1 although the case differs. CAMP.txt clashes with camp.txt
    // although it lies in another folder and has another name= inside: the file name without its
    // ending, regardless of case, is what must be unique. An ia_world line may carry a title after
    // the world, as in "c2 Second"; without one the world's name serves as the title.
    tree.mod_txt("m", {"name=M", "world=../../etc", "world=C1", "world=new", "world=bare", "world=noscript",
                       "campaign=../../../../x", "campaign=camp.txt", "campaign=sub/CAMP.txt",
                       "campaign=none.txt", "ia_world=new", "ia_world=c2 Second", "ia_world=nowhere"})
        .world("m", "new", "draxel.qbd")
        .file("m", "new.gs", "x")
        .world("m", "noscript", "draxel.zip")
        .world("m", "forgotten", "draxel/metadata.json")
        .campaign("m", "camp.txt", {"name=Camp", "mission=c1 1", "mission=zz 2"})
        .campaign("m", "sub/CAMP.txt", {"name=Again", "mission=c1 1"});
    // This is where world=../../etc leads from the mod's qbd folder. The file is really there, so
    // the finding "no qbd/../../etc/draxel.qbd" comes from the name leading out of the mod, not
    // from a missing file.
    kv3test::write_file(dir / "etc" / "draxel.qbd", "x");
    const CheckRun r = check(tree.mod("m"));
    // The common end of the warnings about a line that is dropped. The ones for noscript,
    // forgotten and mission zz end differently, because no line of mod.txt is left out there.
    const std::string left =
        ". The rebuild: this line of mod.txt is left out and the rest of the mod is used. The "
        "original game: has no mod.txt (mods are the rebuild's own).";
    const Lines want = {
        "mod.txt: M",
        "warning: world ../../etc: no qbd/../../etc/draxel.qbd" + left,
        "warning: world C1: there is a world C1 already" + left,
        "world new: ok",
        "warning: world bare: no qbd/bare/draxel.qbd" + left,
        "warning: world noscript: no noscript.gs (its build script) at the mod's root or in its "
        "qbd/interp.qbd. The rebuild: the world is listed, but no mission on it can load until that file is "
        "there. The original game: has no mod.txt (mods are the rebuild's own).",
        "warning: qbd/forgotten: a world the game does not have (qbd/forgotten/draxel.qbd) that mod.txt does "
        "not name. The rebuild: the world is not played: add world=forgotten to mod.txt. The original game: "
        "has no mod.txt (mods are the rebuild's own).",
        "ia_world new \"new\": ok",
        "ia_world c2 \"Second\": ok",
        "warning: ia_world nowhere: no such world" + left,
        "warning: campaign ../../../../x: campaign=../../../../x: a file inside the mod" + left,
        "campaign camp.txt \"Camp\": 2 missions",
        "warning: campaign camp.txt: line 3: no world zz in the mod or the game: it plays only with a mod "
        "that adds it",
        "warning: campaign sub/CAMP.txt: the mod has a campaign CAMP already" + left,
        "warning: campaign none.txt: campaign=none.txt: no such file in the mod" + left,
        // The file phase: each file's line, and the refused world archive.
        "camp.txt",
        "new.gs",
        "qbd/forgotten/draxel/metadata.json",
        "warning: qbd/forgotten/draxel/: metadata.json: line 1 (at $): 'x' where a value should be. The rebuild: "
        "this world's JSON is not read; the draxel.qbd is used. The original game: does not read this kind of "
        "file (it is the rebuild's own).",
        "qbd/new/draxel.qbd",
        "warning: qbd/new/draxel.qbd: not a world the game can read (its signature or version). The rebuild: "
        "IMPORT leaves this file out; the game's own, if it has one, is used. The original game: not known.",
        "qbd/noscript/draxel.zip",
        "warning: qbd/noscript/draxel.zip: not a zip the game can read. The rebuild: the world in it is not "
        "read; the draxel.qbd is used. The original game: does not read this kind of file (it is the rebuild's "
        "own).",
        "sub/CAMP.txt",
        "7 files, 0 archives, 1 reader entries checked; 0 errors, 13 warnings",
    };
    EXPECT_EQ(r.lines, want);
    // Thirteen warnings and no error: since some lines are good, the bad ones do not refuse the
    // mod.
    EXPECT_EQ(r.errors, 0);
    // The findings hold just the names that passed. The world noscript got a warning and is not
    // among them, and the two refused campaigns are missing from the list below.
    EXPECT_EQ(r.findings.worlds, Lines{"new"});
    EXPECT_EQ(r.findings.ia_titles, (Lines{"new", "Second"}));
    EXPECT_EQ(r.findings.campaigns, Lines{"Camp"});
    // The same 13 that the summary line counts.
    EXPECT_EQ(r.findings.warnings.size(), 13u);

    // Nothing but lines that lead out of the mod: each is a finding, and the
    // mod as a whole gets the verdict.
    tree.mod_txt("out", {"name=Out", "campaign=../../../../x", "world=../../etc"});
    // Five lines: the mod's name, one warning for each of the two bad lines, the verdict and the
    // summary. The world is told first here too, although mod.txt names the campaign first.
    const CheckRun out = check(tree.mod("out"));
    ASSERT_EQ(out.lines.size(), 5u);
    EXPECT_EQ(out.lines[1], "warning: world ../../etc: no qbd/../../etc/draxel.qbd" + left);
    EXPECT_EQ(out.lines[2],
              "warning: campaign ../../../../x: campaign=../../../../x: a file inside the mod" + left);
    EXPECT_EQ(out.lines[3],
              "error: the mod: nothing in it can be used (every file and line of it is left out)");
    EXPECT_EQ(out.errors, 1);
}

// A record is one line of tab-separated fields: the file, what is wrong, what the rebuild does,
// what the old game did, the fix and the note. Here the fix is empty, which leaves two tabs in a
// row, and the note "entry 3" appears in brackets behind the file's name.
TEST(ModCheck, WarningsKeptInTheLeftOutFileAreToldAgain) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    tree.mod_txt("m", {"name=M"})
        .file("m", "kv3-mod-left-out.txt",
              std::string(kHeader) +
                  "qbd/x.qbd\tit is broken\tIMPORT left this file out\tcrashed\t\tentry 3\n");
    const CheckRun r = check(tree.mod("m"));
    const std::string warning =
        "warning: qbd/x.qbd (entry 3): it is broken. The rebuild: IMPORT left this file out. The original "
        "game: "
        "crashed.";
    // Nothing else of the mod is used, so the verdict follows; "errors" stays plural for one.
    EXPECT_EQ(r.lines,
              (Lines{"mod.txt: M", warning,
                     "error: the mod: nothing in it can be used (every file and line of it is left out)",
                     "2 files, 0 archives, 0 reader entries checked; 1 errors, 1 warning"}));
    // Stops here if there is no record, since the reference below needs element 0.
    ASSERT_EQ(r.findings.warning_records.size(), 1u);
    const korv3::ModWarning& w = r.findings.warning_records[0];
    EXPECT_EQ(w.file, "qbd/x.qbd");
    EXPECT_EQ(w.defect.what, "it is broken");
    EXPECT_EQ(w.defect.note, "entry 3");
    // Kind 0 is the group that describe_mod puts under what stops part of the mod working.
    EXPECT_EQ(w.kind, 0);
    // The record keeps its fields apart, unlike a warning that is just one ready-made text.
    EXPECT_FALSE(w.text_only);
    // The findings keep the same sentence without the 9 characters of "warning: ".
    EXPECT_EQ(r.findings.warnings, Lines{warning.substr(9)});
}

// The verdict is an error line of its own, added when all there is to tell about a mod is what was
// left out. It raises the count from 0 to 1, so a caller that looks just at the number sees that
// the mod is of no use.
TEST(ModCheck, NothingUsableGetsTheVerdictCountedAmongTheErrors) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "kv3-mod-left-out.txt",
                        std::string(kHeader) + "a.qrd\tbad\tleft\t\t\nb.qrd\tworse\tleft\t\t\n");
    // The five lines are the overlay line, the two warnings told again, the verdict and the
    // summary.
    CheckRun r = check(dir.path());
    ASSERT_EQ(r.lines.size(), 5u);
    EXPECT_EQ(r.lines[0], "no mod.txt: checked as an install overlay");
    EXPECT_EQ(r.lines[3],
              "error: the mod: nothing in it can be used (every file and line of it is left out)");
    EXPECT_EQ(r.lines[4], "1 files, 0 archives, 0 reader entries checked; 1 errors, 2 warnings");
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(r.findings.warnings.size(), 2u);

    // A mod.txt that is refused already counts an error: no verdict.
    kv3test::write_file(dir / "mod.txt", "version=1\n");
    // The same folder again, now with a mod.txt that has no name. If the verdict were added as
    // well, the count would be 2.
    r = check(dir.path());
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(r.lines.back(), "2 files, 0 archives, 0 reader entries checked; 1 errors, 2 warnings");
}

// The findings pointer may be null. Both ways out are tried without it: the full check of a
// folder, and the early stop at a path that is a file.
TEST(ModCheck, WithoutAFindingsRecordTheLinesAreTheSame) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "kv3-mod-left-out.txt", "a.qrd\tbad\tleft\t\t\n");
    // Both runs over the folder must come before mod.txt is written below, or they would not see
    // the same mod.
    const CheckRun with = check(dir.path());
    std::int32_t errors = -1;
    EXPECT_EQ(korv3::mod_check(dir.path().string(), "", &errors, nullptr), with.lines);
    EXPECT_EQ(errors, with.errors);
    const std::string file = (dir / "mod.txt").string();
    // The path of the file itself is handed in as the mod, so its content does not matter.
    kv3test::write_file(file, "x");
    EXPECT_EQ(korv3::mod_check(file, "", &errors, nullptr), Lines{"error: " + file + " is no folder"});
    EXPECT_EQ(errors, 1);
}

// Compares field by field with EXPECT, so one failure shows all the fields that differ and does
// not end the calling test.
void expect_same_mounts(const korv3::Mounts& a, const korv3::Mounts& b) {
    EXPECT_EQ(a.folders, b.folders);
    EXPECT_EQ(a.write_folder, b.write_folder);
    EXPECT_EQ(a.mod_folders, b.mod_folders);
    EXPECT_EQ(a.confined, b.confined);
}

// Mounts and the refusal of paths that lead out are state shared by the whole process, and
// mod_check has to leave them as it found them. The left-out file has a record in it, so the check
// of the mod has something to tell.
TEST(ModCheck, TheMountsAndThePathRefusalAreAsBefore) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    tree.mod_txt("m", {"name=M"}).file("m", "kv3-mod-left-out.txt", "a\tb\tc\td\te\n");
    kv3test::write_file(dir / "file", "x");
    korv3::install_game_paths();
    // Taken before this test adds its own mounts and put back at the end, so that later tests do
    // not inherit them. The checks in between are EXPECTs: a failed ASSERT would return early and
    // skip the restoring.
    const korv3::Mounts saved = korv3::mount_list();
    // A game folder, a mod folder and a write folder are all set, so a check that emptied or
    // replaced any of them would show.
    korv3::add_mount((dir / "game").string());
    korv3::add_mod_mount(tree.mod("m").string());
    korv3::set_write_folder(dir.path().string());
    // Both settings are needed: a check that always left the refusal on, or always off, would pass
    // with one of them.
    for (const bool confined : {true, false}) {
        SCOPED_TRACE(confined);
        korv3::set_confined(confined);
        // Taken after set_confined, since the mount list carries that setting too and is compared
        // with it.
        const korv3::Mounts before = korv3::mount_list();
        // The mod runs through the whole check, and the plain file takes the early way out, which
        // has to restore the state just the same.
        for (const std::filesystem::path& folder : {tree.mod("m"), dir / "file"}) {
            std::int32_t errors = 0;
            korv3::mod_check(folder.string(), "", &errors, nullptr);
            expect_same_mounts(korv3::mount_list(), before);
            EXPECT_EQ(korv3::confined_here(), confined);
            EXPECT_EQ(korv3::refuses_escape("../x"), confined);
        }
    }
    korv3::set_mount_list(saved);
}

// Three of the lines are records: a.qrd with five fields and a Windows line end, b.qrd with six of
// which three are empty, and f.qrd, which has no newline after it. The rest are passed over
// without ending the read: a blank line, a comment that has five fields, a line with no subject,
// one with no wrong, one with four fields and one with seven.
TEST(ReadLeftOutFile, FiveOrSixFieldsWithASubjectAndAWrong) {
    kv3test::TempDir dir;
    const std::string text = std::string(kHeader) +
                             "a.qrd\twrong a\tdone\told\tfix\r\n"
                             "\n"
                             "# a comment\tb\tc\td\te\n"
                             "b.qrd\twrong b\t\t\t\tplace\n"
                             "\tno subject\tx\tx\tx\n"
                             "c.qrd\t\tno wrong\tx\tx\n"
                             "d.qrd\tfour\tfields\tonly\n"
                             "e.qrd\tseven\t1\t2\t3\t4\t5\n"
                             "f.qrd\tlast\tx\ty\tz";
    kv3test::write_file(dir / "kv3-mod-left-out.txt", text);
    kv3test::save_seed("fuzz_left_out_file", "mixed", text);
    const std::vector<korv3::ModWarning> records = korv3::read_left_out_file(dir.path().string());
    // Stops here on a wrong number, as the lines below index up to element 2.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].file, "a.qrd");
    EXPECT_EQ(records[0].defect.what, "wrong a");
    EXPECT_EQ(records[0].defect.handling, "done");
    EXPECT_EQ(records[0].defect.old_game, "old");
    // Equal to "fix" exactly, so the carriage return before the newline was taken off.
    EXPECT_EQ(records[0].defect.fix, "fix");
    EXPECT_EQ(records[0].defect.note, "");
    EXPECT_EQ(records[1].file, "b.qrd");
    // The empty fields before it keep their places: "place" is the sixth field and lands in the
    // note, not in the fix.
    EXPECT_EQ(records[1].defect.note, "place");
    EXPECT_EQ(records[2].file, "f.qrd");
    EXPECT_EQ(records[2].defect.fix, "z");
    // A folder that is not there gives an empty list, the same as one with nothing left out.
    EXPECT_TRUE(korv3::read_left_out_file((dir / "none").string()).empty());
}

// The file comes with a mod, so its length is not under the game's control. Of 10005 good lines
// the first 10000 are kept, f0 to f9999, and the last five are dropped without an error.
TEST(ReadLeftOutFile, StopsAfterTenThousandRecords) {
    kv3test::TempDir dir;
    std::string text;
    for (int i = 0; i < 10005; ++i) text += "f" + std::to_string(i) + "\tw\tr\to\tx\n";
    kv3test::write_file(dir / "kv3-mod-left-out.txt", text);
    const std::vector<korv3::ModWarning> records = korv3::read_left_out_file(dir.path().string());
    ASSERT_EQ(records.size(), 10000u);
    EXPECT_EQ(records.back().file, "f9999");
}

}  // namespace
