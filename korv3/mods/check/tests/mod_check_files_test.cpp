// The mod check's mech and weapon rows and its file phase: the sorting of a
// mod's files, the notes on replaced missions and worlds, and the checks of
// texture libraries, archives, mechlib archives, reader archives and loose
// reader files; the reader, texture and model state left as found.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qmodel/model.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/node.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "korv3/mods/check/mod_check.h"
#include "testing/mod_tree.h"
#include "testing/qbd_writer.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using namespace kv3test::qrd;

// One run of the check with everything it hands back. errors starts at -1, so a count of 0 can
// only have been written by the check.
struct CheckRun {
    Lines lines;
    std::int32_t errors = -1;
    korv3::ModFindings findings;
};

// With the default empty install there is no game to compare against; tests that need replaced or
// looked-up files pass a folder.
CheckRun check(const fs::path& folder, const std::string& install = "") {
    CheckRun r;
    r.lines = korv3::mod_check(folder.string(), install, &r.errors, &r.findings);
    return r;
}

// Compares whole lines, so the indent and the full wording count.
bool has_line(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Picks the findings' warnings that begin with head; these carry no "warning: " in front, unlike
// the printed lines. The comparison is case-sensitive, so "mech HAWK:" does not pick up a warning
// about "mech hawk:". A warning shorter than head compares unequal and is passed over.
Lines warnings_about(const CheckRun& r, const std::string& head) {
    Lines out;
    for (const std::string& w : r.findings.warnings)
        if (w.compare(0, head.size(), head) == 0) out.push_back(w);
    return out;
}

// The fixed endings of two kinds of warning. Tests append them to the specific part and compare
// the full text, so a change of wording in the check has to be made here too.
const char kLeftOut[] =
    "The rebuild: IMPORT leaves this file out; the game's own, if it has one, is used. "
    "The original game: not known.";
const char kLineLeftOut[] =
    "The rebuild: this line of mod.txt is left out and the rest of the mod is used. The original game: has "
    "no "
    "mod.txt (mods are the rebuild's own).";

// The stock tables and the mechlib model reader are set for the whole process. TearDown clears
// both after each test, even one that stopped at a failed ASSERT, so a test that installs a model
// reader need not remove it.
class ModCheckFiles : public ::testing::Test {
protected:
    void SetUp() override { korv3::set_stock_tables(&kv3test::invented_stock_tables()); }
    void TearDown() override {
        korv3::set_stock_tables(nullptr);
        korv3::set_mechlib_model_reader({});
    }
    // Must stay declared before tree, which is built from its path; members are initialised in the
    // order of declaration.
    kv3test::TempDir dir;
    kv3test::ModTree tree{dir.path()};
};

// ---- Mech and weapon rows.

TEST_F(ModCheckFiles, MechAndWeaponRows) {
    // hawk and wren are the rows to be accepted. HAWK differs from hawk in case alone, kite has a
    // mass that is refused, and ANVIL and PCannon are taken by the stock tables. The row
    // "weapon==w ammo=no tech=any" has "=w ammo=no tech=any" after its first equals sign, and its
    // warning names all of that.
    tree.mod_txt("m",
                 {"name=M", "mech=ANVIL tech=clan mass=50 class=medium",
                  "mech=hawk tech=clan mass=55 class=medium model=raven",
                  "mech=HAWK tech=clan mass=50 class=medium", "mech=kite tech=clan mass=33 class=light",
                  "mech=wren tech=clan mass=20 class=light", "weapon=PCannon ammo=no tech=any",
                  "weapon=zap ammo=no tech=any", "weapon=ZAP ammo=no tech=any", "weapon==w ammo=no tech=any"})
        .file("m", "qbd/dfn_hawk.qrd", "x");
    const CheckRun r = check(tree.mod("m"));
    // This line joins three sources: the mass from the row, the models from its model= and the
    // definition from the loose file in the mod. wren has neither model= nor a loose file, so its
    // own name and a reader archive are given instead.
    EXPECT_TRUE(has_line(r.lines, "mech hawk: ok, 55 t, the models of raven, its qbd/dfn_hawk.qrd"));
    EXPECT_TRUE(
        has_line(r.lines, "mech wren: ok, 20 t, the models of wren, its dfn_wren.qrd from a reader archive"));
    EXPECT_TRUE(has_line(r.lines, "weapon zap: ok, its definition from the mod's weapons.qrd"));
    EXPECT_EQ(r.findings.mechs, (Lines{"hawk", "wren"}));
    EXPECT_EQ(r.findings.weapons, Lines{"zap"});
    EXPECT_EQ(warnings_about(r, "mech ANVIL:"),
              Lines{std::string("mech ANVIL: there is a mech ANVIL already. ") + kLineLeftOut});
    // Differs from the old game: the second row of one new key is refused as the mount refuses it.
    EXPECT_EQ(warnings_about(r, "mech HAWK:"),
              Lines{std::string("mech HAWK: there is a mech HAWK already. ") + kLineLeftOut});
    // The count is asserted, not just expected, because the next line takes element 0.
    ASSERT_EQ(warnings_about(r, "mech kite").size(), 1u);
    EXPECT_NE(warnings_about(r, "mech kite")[0].find("mass= must be"), std::string::npos);
    // The last stock weapon key is refused whether or not its option is set.
    EXPECT_EQ(warnings_about(r, "weapon PCannon:"),
              Lines{std::string("weapon PCannon: there is a weapon PCannon already. ") + kLineLeftOut});
    EXPECT_EQ(warnings_about(r, "weapon ZAP:").size(), 1u);
    EXPECT_EQ(warnings_about(r, "weapon =w ammo=no tech=any:").size(), 1u);
}

TEST_F(ModCheckFiles, ANewMechsFilesAreLookedForOnlyWithAnInstall) {
    // hawk brings both its definition and its model, while wren brings nothing, so the result for
    // wren depends on whether its files are looked for at all.
    tree.mod_txt("m", {"name=M", "mech=hawk tech=clan mass=50 class=medium",
                       "mech=wren tech=clan mass=20 class=light"})
        .file("m", "qbd/dfn_hawk.qrd", "x")
        .file("m", "qbd/mechlib.qbd", kv3test::build_mechlib(27, {"mech_hawk.flt"}));
    // The install is an empty folder: it is enough to turn the search on, and it cannot supply
    // what wren lacks.
    const fs::path install = dir / "install";
    fs::create_directories(install);
    const CheckRun with = check(tree.mod("m"), install.string());
    EXPECT_EQ(with.findings.mechs, Lines{"hawk"});
    EXPECT_EQ(
        warnings_about(with, "mech wren"),
        Lines{std::string(
                  "mech wren: no dfn_wren.qrd in the reader archive (the mod's, else the install's). ") +
              kLineLeftOut});
    // With no install the missing files are not held against wren, so both rows are accepted.
    const CheckRun without = check(tree.mod("m"));
    EXPECT_EQ(without.findings.mechs, (Lines{"hawk", "wren"}));
}

// ---- Sorting the files.

TEST_F(ModCheckFiles, FilesAreSortedInByteOrderIntoAddedReplacingAndThePlayersOwn) {
    tree.folder("m")
        .file("m", "a.qrd.txt", "x")
        .file("m", "B.txt", "x")
        .file("m", "Mod.TXT", "x")
        .file("m", "KV3-Mod-Left-Out.txt", "")
        .file("m", "kv3-editor.txt", "x")
        .file("m", "Original/x.txt", "x")
        .file("m", "pilots/ace.kv3", "x")
        .file("m", "Saves/x", "x")
        .file("m", "debug.log", "x")
        .file("m", "Sounds/Boom.txt", "x")
        .file("m", "KV3-Checksums.txt", "x")
        .file("m", "kv3-mod-staging.txt", "x");
    const fs::path install = dir / "install";
    // The folder and the file are spelled in another case than the mod's Sounds/Boom.txt, which
    // must still be seen as replacing this one.
    kv3test::write_file(install / "sounds" / "boom.TXT", "y");
    const CheckRun r = check(tree.mod("m"), install.string());
    const std::string ignored = ": the player's own kind of file, which a mod cannot replace (ignored)";
    // In byte order capitals come before small letters, so Saves and Sounds stand ahead of
    // a.qrd.txt. The order does not depend on the sort a file falls into: ignored files stand
    // among the added ones.
    EXPECT_EQ(r.lines, (Lines{"no mod.txt: checked as an install overlay", "B.txt: added",
                              "Saves/x" + ignored, "Sounds/Boom.txt: replaces the game's", "a.qrd.txt: added",
                              "debug.log" + ignored, "pilots/ace.kv3" + ignored,
                              "12 files, 0 archives, 0 reader entries checked; 0 errors, 0 warnings"}));
    // Only added and replacing files are counted here, 2 + 1 = 3. The three player's files have a
    // count of their own, so the two numbers do not overlap.
    EXPECT_EQ(r.findings.files, 3);
    EXPECT_EQ(r.findings.replacing, 1);
    EXPECT_EQ(r.findings.added, 2);
    EXPECT_EQ(r.findings.player_files, 3);

    // With nothing to compare against, a file's line is its bare path and every counted file goes
    // down as added.
    const CheckRun bare = check(tree.mod("m"));
    EXPECT_TRUE(has_line(bare.lines, "B.txt"));
    EXPECT_EQ(bare.findings.added, bare.findings.files);
}

TEST_F(ModCheckFiles, ChangedEntriesFilesNameTheirArchiveAndFirstEntries) {
    struct Case {
        int entries;
        std::string shown;
    };
    // Six names are the most that are shown: with 6 entries there is no tail, with 7 the seventh
    // becomes "and 1 more". The value -1 stands for a file that is not an archive, and its list of
    // names stays empty.
    const Case cases[] = {
        {6, "e1.qrd, e2.qrd, e3.qrd, e4.qrd, e5.qrd, e6.qrd"},
        {7, "e1.qrd, e2.qrd, e3.qrd, e4.qrd, e5.qrd, e6.qrd and 1 more"},
        {-1, ""},  // an unreadable table
    };
    const fs::path install = dir / "install";
    kv3test::write_file(install / "qbd" / "reader.qbd", kv3test::build_qbd({}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        // Each case gets a mod folder of its own, m6, m7 or m-1, so that no files are carried over
        // from the case before.
        const std::string mod = "m" + std::to_string(c.entries);
        std::vector<kv3test::QbdRow> rows;
        // For -1 the loop does not run at all, and the text "broken" is written below instead of
        // an archive.
        for (int i = 1; i <= c.entries; ++i)
            rows.push_back({"e" + std::to_string(i) + ".qrd", encode(list({whole(i)}))});
        // The spelling differs from the install's reader.qbd to show two things at once: the
        // archive is matched without regard to case, and the report keeps the mod's own spelling.
        tree.file(mod, "qbd/Reader.QBD.Entries",
                  c.entries < 0 ? std::string("broken") : kv3test::build_qbd(rows));
        const CheckRun r = check(tree.mod(mod), install.string());
        // The unreadable table is reported with 0 entries, not -1.
        const int n = std::max(c.entries, 0);
        EXPECT_TRUE(has_line(r.lines, "qbd/Reader.QBD.Entries: the changed entries of qbd/Reader.QBD (" +
                                          std::to_string(n) + ")"));
        EXPECT_EQ(r.findings.changed_archives, Lines{"qbd/Reader.QBD: " + c.shown});
        EXPECT_EQ(r.findings.changed_entries, n);
        // Holds for the unreadable file too: it counts as replacing because of the archive it
        // names, whatever its content.
        EXPECT_EQ(r.findings.replacing, 1);
    }
}

TEST_F(ModCheckFiles, LinksAreLeftOutAndNeverFollowed) {
    // The targets lie outside the mod, so a line about linkdir/secret.txt could come only from
    // walking through the link.
    const fs::path outside = dir / "outside";
    kv3test::write_file(outside / "secret.txt", "x");
    tree.folder("m")
        .file("m", "real.txt", "x")
        .link_in("m", "linked.txt", outside / "secret.txt")
        .link_in("m", "linkdir", outside);
    const CheckRun r = check(tree.mod("m"));
    EXPECT_FALSE(has_line(r.lines, "linked.txt"));
    EXPECT_FALSE(has_line(r.lines, "linkdir/secret.txt"));
    EXPECT_TRUE(has_line(r.lines, "real.txt"));
    // A linked folder is left out as one item, under the link's own name, and not file by file.
    // linkdir precedes linked.txt because d sorts before e.
    EXPECT_EQ(r.findings.left_out, (Lines{"linkdir", "linked.txt"}));
    EXPECT_EQ(warnings_about(r, "linked.txt"),
              Lines{std::string("linked.txt: it is a link, which the check does not follow. ") + kLeftOut});
    // Only real.txt is counted; the two links appear as warnings and not as files.
    EXPECT_EQ(r.lines.back(), "1 files, 0 archives, 0 reader entries checked; 0 errors, 2 warnings");
}

// ---- Replaced missions and worlds.

TEST_F(ModCheckFiles, ReplacingFilesNoteTheGamesMissionsAndWorlds) {
    const fs::path install = dir / "install";
    // READERM07 and reader.qbd are the names that should lead to notes. readerm3 has no
    // counterpart in the mod, readerm has no number, and readerm1a has a letter after its number.
    for (const char* f : {"qbd/c1/READERM07.qbd", "qbd/c1/readerm3.QBD", "qbd/c1/reader.qbd",
                          "qbd/c2/reader.qbd", "qbd/c1/readerm.qbd", "qbd/c1/readerm1a.qbd"})
        kv3test::write_file(install / f, "x");
    // Readerm07 matches the install's READERM07 in spite of the case. readerm7 without the zero is
    // another file name and has nothing to replace, and neither has the file under c9.
    tree.folder("m")
        .file("m", "qbd/C1/Readerm07.qbd", "x")
        .file("m", "qbd/c1/readerm7.qbd", "x")
        .file("m", "qbd/c1/reader.qbd", "x")
        .file("m", "qbd/c2/reader.qbd", "x")
        .file("m", "qbd/c1/readerm.qbd", "x")
        .file("m", "qbd/c1/readerm1a.qbd", "x")
        .file("m", "qbd/c9/readerm1.qbd", "x");
    const CheckRun r = check(tree.mod("m"), install.string());
    // The number is written without its leading zero, so 07 becomes 7. The mission is listed once
    // although the mod also holds a readerm7.qbd.
    EXPECT_EQ(r.findings.replaced_missions, Lines{"c1 7"});
    // c2 is not listed although the mod replaces its reader.qbd as well.
    EXPECT_EQ(r.findings.replaced_worlds, Lines{"c1"});
    // Without an install no file can replace another, so the same mod gives no such notes.
    EXPECT_TRUE(check(tree.mod("m")).findings.replaced_missions.empty());
}

// ---- Archives and reader files.

TEST_F(ModCheckFiles, ArchivesAndLooseReaderFilesByKind) {
    // The count of twelve comes back in the line about foo.qbd, an archive whose table is read but
    // whose entries are not looked into.
    std::vector<kv3test::QbdRow> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back({"x" + std::to_string(i), "b"});
    // One file for each outcome: an archive of no special kind, an empty archive, a broken world,
    // a text file named like a texture library, and two loose reader files, one that reads and one
    // whose quote is not closed.
    tree.folder("m")
        .file("m", "qbd/foo.qbd", kv3test::build_qbd(twelve))
        .file("m", "qbd/empty.qbd", "")
        .file("m", "qbd/c1/draxel.qbd", "not a world")
        .file("m", "rtexture.txt", "x")
        .file("m", "good.qrd", "(1)")
        .file("m", "open.qrd", "\"never closed\n");
    const CheckRun r = check(tree.mod("m"));
    EXPECT_TRUE(has_line(
        r.lines, "  its table read; what its 12 entries hold is not checked yet (docs/modding.md, M3)"));
    EXPECT_EQ(warnings_about(r, "qbd/empty.qbd"),
              Lines{std::string("qbd/empty.qbd: not an archive the game can read (its table). ") + kLeftOut});
    EXPECT_EQ(
        warnings_about(r, "qbd/c1/draxel.qbd"),
        Lines{std::string("qbd/c1/draxel.qbd: not a world the game can read (its signature or version). ") +
              kLeftOut});
    EXPECT_TRUE(warnings_about(r, "good.qrd").empty());
    ASSERT_EQ(warnings_about(r, "open.qrd").size(), 1u);
    EXPECT_NE(warnings_about(r, "open.qrd")[0].find(
                  "this file is not read; an archive's entry of that name is used"),
              std::string::npos);
    // The name alone does not make a texture library; with the extension .txt the file is not
    // tried as one.
    EXPECT_TRUE(warnings_about(r, "rtexture.txt").empty());
    // open.qrd is missing from this list although it has a warning: a loose reader file that fails
    // is not read, but it is not counted as left out.
    EXPECT_EQ(r.findings.left_out, (Lines{"qbd/c1/draxel.qbd", "qbd/empty.qbd"}));
    // foo.qbd is the one archive counted, and its twelve entries add nothing to the entry count
    // because they were not checked. The three warnings are for empty.qbd, draxel.qbd and
    // open.qrd.
    EXPECT_EQ(r.lines.back(), "6 files, 1 archives, 0 reader entries checked; 0 errors, 3 warnings");
}

// Tells two depths of failure apart. An empty file has no table of names, so the whole library is
// left out; a library with one bad image gets a warning for that image and stays in.
TEST_F(ModCheckFiles, TextureLibraries) {
    tree.folder("m")
        .file("m", "rimage.qbd", "")
        .file("m", "deep/RTexture2.qbd",
              kv3test::build_texture_library({{"one", kv3test::one_pixel_image()},
                                              {"two", "", 99999},
                                              {"three", kv3test::one_pixel_image()}}));
    const CheckRun r = check(tree.mod("m"));
    EXPECT_EQ(warnings_about(r, "rimage.qbd"),
              Lines{std::string(
                        "rimage.qbd: it is not a texture library the game can read (its table of names). ") +
                    kLeftOut});
    const Lines two = warnings_about(r, "deep/RTexture2.qbd: texture two");
    ASSERT_EQ(two.size(), 1u);
    EXPECT_NE(two[0].find("past the file's end"), std::string::npos);
    EXPECT_EQ(r.findings.left_out, Lines{"rimage.qbd"});
    // The unreadable rimage.qbd still counts as an archive. The three entries are those of
    // RTexture2.qbd, with the bad one counted as well.
    EXPECT_EQ(r.lines.back(), "2 files, 2 archives, 3 reader entries checked; 0 errors, 2 warnings");
    EXPECT_EQ(r.findings.warning_records[1].kind, 0);
}

TEST_F(ModCheckFiles, ReaderArchivesEntryByEntry) {
    // A sound entry is a list that holds a number. The bad entries start with the bare word 9
    // where a node type is expected. One is put in an ordinary reader archive and one in a
    // changed-entries file, because both are checked entry by entry.
    tree.folder("m")
        .file("m", "keep.txt", "x")
        .file("m", "qbd/c1/readeria2.qbd",
              kv3test::build_qbd({{"good.qrd", encode(list({whole(9)}))},
                                  {"bad.qrd", encode(std::vector<Item>{word(9), whole(1)})}}))
        .entries("m", "qbd/reader.qbd", {{"e.qrd", encode(std::vector<Item>{word(9), whole(1)})}});
    const CheckRun r = check(tree.mod("m"));
    const Lines bad = warnings_about(r, "qbd/c1/readeria2.qbd: bad.qrd");
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_NE(bad[0].find("a value that is not a node type"), std::string::npos);
    EXPECT_NE(
        bad[0].find("The rebuild: nothing of the entry can be read, so IMPORT leaves this file out; the "
                    "game's own, if it has one, is used."),
        std::string::npos);
    // The good entry has no warning of its own, even though the archive it lies in is left out
    // because of its neighbour.
    EXPECT_TRUE(warnings_about(r, "qbd/c1/readeria2.qbd: good.qrd").empty());
    EXPECT_EQ(warnings_about(r, "qbd/reader.qbd.entries: e.qrd").size(), 1u);
    EXPECT_EQ(r.findings.left_out, (Lines{"qbd/c1/readeria2.qbd", "qbd/reader.qbd.entries"}));
    // Three entries are two from readeria2.qbd and one from the changed-entries file, which counts
    // as an archive here.
    EXPECT_EQ(r.lines.back(), "3 files, 2 archives, 3 reader entries checked; 0 errors, 2 warnings");
}

bool g_fail_b = false;
int g_reads = 0;
int g_closes = 0;
std::size_t g_pool_slots = 0;
// Fails for mech_b.flt alone, and only while g_fail_b is set. It also notes how large the model
// table is at the moment of the call, which cannot be seen from outside once the check has put the
// old table back.
bool read_model(qutl::Archive&, const char* name) {
    ++g_reads;
    g_pool_slots = qmod::model_table().slots.size();
    return !(g_fail_b && std::string(name) == "mech_b.flt");
}
// Only counts its calls, so the test can see how often the check closes what it opened.
void close_models(qutl::Archive&) {
    ++g_closes;
}

TEST_F(ModCheckFiles, MechlibHeadThenEachModel) {
    korv3::set_mechlib_model_reader({read_model, close_models});
    g_fail_b = true;
    // The counters outlive a test, so they are set to zero before the first check.
    g_reads = g_closes = 0;
    // The two mods differ in the archive's version: 26 is refused at the head, 27 goes on to its
    // models. mech_b.flt comes second, so a model that reads well stands before the one that
    // fails.
    tree.file("v26", "qbd/mechlib.qbd", kv3test::build_mechlib(26, {"mech_a.flt"}))
        .file("v26", "keep.txt", "x")
        .file("v27", "qbd/mechlib.qbd", kv3test::build_mechlib(27, {"mech_a.flt", "mech_b.flt"}))
        .file("v27", "keep.txt", "x");
    const std::size_t slots = qmod::model_table().slots.size();
    const CheckRun old = check(tree.mod("v26"));
    EXPECT_EQ(
        old.findings.warnings,
        Lines{std::string("qbd/mechlib.qbd: its version, format or materials cannot be read. ") + kLeftOut});
    // The head is refused before any model is tried, so the reader has not been called. The
    // archive itself is still counted in the line below, with no entries.
    EXPECT_EQ(g_reads, 0);
    EXPECT_EQ(old.lines.back(), "2 files, 1 archives, 0 reader entries checked; 0 errors, 1 warning");
    const CheckRun now = check(tree.mod("v27"));
    // One bad model is enough to leave the whole archive out, and the warning names that model.
    EXPECT_EQ(now.findings.warnings,
              Lines{std::string("qbd/mechlib.qbd: its model mech_b.flt cannot be read. ") + kLeftOut});
    EXPECT_EQ(g_reads, 2);
    // The models are read into a table of the check's own, made ready for them.
    EXPECT_EQ(g_pool_slots, static_cast<std::size_t>(qmod::kDefaultModelPool));
    // One close over both checks: it goes with the archive and not with each model, and it also
    // comes when a model failed.
    EXPECT_EQ(g_closes, 1);
    EXPECT_EQ(now.lines.back(), "2 files, 1 archives, 2 reader entries checked; 0 errors, 1 warning");
    // The table's size is compared with the one taken before the first check, since the check
    // works with a table of another size in between.
    EXPECT_EQ(qmod::model_table().slots.size(), slots);
}

// ---- The engine state the check borrows.

TEST_F(ModCheckFiles, TheReaderTexturesAndModelsAreAsBeforeAfterEveryCheck) {
    const fs::path game = dir / "game.qbd";
    kv3test::write_file(game, kv3test::build_qbd({{"g.qrd", encode(list({whole(1)}))}}));
    // The mod touches each borrowed part: reader archives, textures, models and a loose reader
    // file. Two of the archives are broken, so the state must come back after failures as well as
    // after good reads.
    tree.folder("m")
        .file("m", "qbd/reader.qbd",
              kv3test::build_qbd({{"bad.qrd", encode(std::vector<Item>{word(9), whole(1)})}}))
        .file("m", "qbd/readerx.qbd", "refused")
        .file("m", "qbd/mechlib.qbd", kv3test::build_mechlib(27, {"mech_a.flt"}))
        .file("m", "rimage.qbd", kv3test::build_texture_library({{"one", kv3test::one_pixel_image()}}))
        .file("m", "loose.qrd", "(1)");
    // Both modes are run because putting the state back must give 1 where it was 1 and 0 where it
    // was 0.
    for (const bool archive_mode : {false, true}) {
        SCOPED_TRACE(archive_mode);
        // Starts each round from no archives; the mode is then switched on only for the second
        // round.
        qrdr::archives_end();
        if (archive_mode) qrdr::archives_reset();
        ASSERT_TRUE(qrdr::archive_open(game.string().c_str(), true));
        // A reference to the process's own state and not a copy, so the comparisons after the
        // check read what the check really left behind. The same goes for models below.
        qimg::TextureLoadState& textures = qimg::texture_load_state();
        textures.reset();
        textures.active = 0;
        // The values set here and for the models are only marks, chosen so that a reset or a
        // leftover from the check would show.
        textures.pixel_mode = 5;
        textures.prefix = "game/";
        textures.palettes.push_back(std::make_unique<std::uint8_t[]>(512));
        qmod::ModelPool& models = qmod::model_table();
        models.used = 7;
        models.free_head = 3;
        // The pointer itself is kept, so a primary archive closed and opened again at another
        // address would not pass for the old one.
        const auto* primary = qrdr::reader_state().primary;
        const std::size_t listed = qrdr::reader_state().archives.size();
        const bool confined = korv3::mount_list().confined;

        const CheckRun r = check(tree.mod("m"));
        // The three archives are reader.qbd, mechlib.qbd and rimage.qbd; readerx.qbd cannot be
        // read and is not counted. The two entries are bad.qrd and the one image. No model reader
        // is set in this test, so the mechlib's model adds none.
        EXPECT_EQ(r.lines.back(), "5 files, 3 archives, 2 reader entries checked; 0 errors, 2 warnings");

        EXPECT_EQ(qrdr::reader_state().archive_mode, archive_mode ? 1 : 0);
        EXPECT_EQ(qrdr::reader_state().primary, primary);
        EXPECT_EQ(qrdr::reader_state().archives.size(), listed);
        EXPECT_EQ(textures.active, 0);
        EXPECT_EQ(textures.pixel_mode, 5);
        EXPECT_EQ(textures.prefix, "game/");
        EXPECT_EQ(textures.palettes.size(), 1u);
        EXPECT_EQ(models.used, 7);
        EXPECT_EQ(models.free_head, 3);
        EXPECT_EQ(korv3::mount_list().confined, confined);
        // Reading an entry shows that the game's archive still works, which the pointer and the
        // list size alone would not prove.
        if (archive_mode) {
            qrdr::Node* node = qrdr::load_entry("g.qrd");
            EXPECT_NE(node, nullptr);
            qrdr::free_node(node);
        }
        // The marks are taken out by hand, because the fixture's TearDown does not touch the model
        // pool or the textures and the next round would start from them.
        models.used = 0;
        models.free_head = -1;
        textures.reset();
    }
    qrdr::archives_end();
}

}  // namespace

namespace {

// The whole fixture mod: an empty texture library, a reader archive with one
// broken entry, a mechlib archive of version 26, two rows of one new mech, a
// seven-entry changed-entries file and a linked file.
TEST_F(ModCheckFiles, AWholeModGivesEveryFindingAndLeavesTheEngineAsItWas) {
    // The link's target lies beside the mod and not in it, so it cannot be counted among the mod's
    // own files.
    const fs::path outside = dir / "outside.txt";
    kv3test::write_file(outside, "x");
    std::vector<kv3test::QbdRow> seven;
    // Seven entries are one more than the report names, so the shortened form of the list is
    // tested here too.
    for (int i = 1; i <= 7; ++i)
        seven.push_back({"e" + std::to_string(i) + ".qrd", encode(list({whole(i)}))});
    // The two rows give different masses, so the 50 t in the expected line shows that the first
    // row won.
    tree.mod_txt("m", {"name=Fixture", "version=2", "mech=hawk tech=clan mass=50 class=medium",
                       "mech=hawk tech=clan mass=60 class=heavy"})
        .file("m", "rimage.qbd", "")
        .file("m", "qbd/c1/readerm1.qbd",
              kv3test::build_qbd({{"good.qrd", encode(list({whole(9)}))},
                                  {"bad.qrd", encode(std::vector<Item>{word(9), whole(1)})}}))
        .file("m", "qbd/mechlib.qbd", kv3test::build_mechlib(26, {"mech_hawk.flt"}))
        .entries("m", "qbd/reader.qbd", seven)
        .link_in("m", "linked.txt", outside);
    // Seeds of the file phase's fuzz target: the first byte picks the kind, as there.
    const struct {
        char kind;
        const char* name;
        std::string bytes;
    } seeds[] = {
        {0, "texture-library", kv3test::build_texture_library({{"one", kv3test::one_pixel_image()}})},
        {3, "archive", kv3test::build_qbd(seven)},
        {4, "mechlib", kv3test::build_mechlib(27, {"mech_hawk.flt"})},
        {5, "reader-archive",
         kv3test::build_qbd({{"good.qrd", encode(list({whole(9)}))},
                             {"bad.qrd", encode(std::vector<Item>{word(9), whole(1)})}})},
        {7, "loose-qrd", "(1 2 \"three\")\n"},
    };
    for (const auto& seed : seeds)
        kv3test::save_seed("fuzz_mod_check_files", seed.name, seed.kind + seed.bytes);
    // Closes whatever is open, so that the empty archive list and the null primary expected at the
    // end really are the state from before the check.
    qrdr::archives_end();
    const bool confined = korv3::mount_list().confined;
    const auto mounts = korv3::mount_list().folders;
    const CheckRun r = check(tree.mod("m"));
    const Lines want = {
        "mod.txt: Fixture 2",
        "warning: mech hawk: there is a mech hawk already. " + std::string(kLineLeftOut),
        "mech hawk: ok, 50 t, the models of hawk, its dfn_hawk.qrd from a reader archive",
    };
    ASSERT_GE(r.lines.size(), 3u);
    // The refusal of the second row comes after the first row is accepted.
    EXPECT_EQ(r.lines[1], want[2]);
    EXPECT_EQ(r.lines[2], want[1]);
    EXPECT_EQ(r.findings.mechs, Lines{"hawk"});
    EXPECT_EQ(warnings_about(r, "rimage.qbd").size(), 1u);
    EXPECT_EQ(warnings_about(r, "qbd/c1/readerm1.qbd: bad.qrd").size(), 1u);
    // A mechlib refused at its head gives this one warning and none about its model.
    EXPECT_EQ(
        warnings_about(r, "qbd/mechlib.qbd"),
        Lines{std::string("qbd/mechlib.qbd: its version, format or materials cannot be read. ") + kLeftOut});
    EXPECT_EQ(r.findings.changed_archives,
              Lines{"qbd/reader.qbd: e1.qrd, e2.qrd, e3.qrd, e4.qrd, e5.qrd, e6.qrd and 1 more"});
    EXPECT_EQ(warnings_about(r, "linked.txt").size(), 1u);
    // The list is in byte order and has the linked file in it. The changed-entries file is absent,
    // since all seven of its entries can be read.
    EXPECT_EQ(r.findings.left_out,
              (Lines{"linked.txt", "qbd/c1/readerm1.qbd", "qbd/mechlib.qbd", "rimage.qbd"}));
    // rimage.qbd and mechlib.qbd, the reader archive and the changed entries:
    // four archives; two entries of the one, seven of the other.
    EXPECT_EQ(r.lines.back(), "5 files, 4 archives, 9 reader entries checked; 0 errors, 5 warnings");
    // Everything wrong with this mod is a warning, so the error count stays 0 while five warnings
    // are given.
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(qrdr::reader_state().archive_mode, 0);
    EXPECT_TRUE(qrdr::reader_state().archives.empty());
    EXPECT_EQ(qrdr::reader_state().primary, nullptr);
    EXPECT_EQ(qmod::model_table().used, 0);
    EXPECT_TRUE(qimg::texture_load_state().palettes.empty());
    EXPECT_EQ(korv3::mount_list().confined, confined);
    EXPECT_EQ(korv3::mount_list().folders, mounts);
}

}  // namespace
