// Mounting the ticked mods: the golden report of a five-mod write folder with
// its notes and what it leaves for the run, then one table per kind of line.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "korv3/mission/mission.h"
#include "korv3/mods/mod_campaign.h"
#include "korv3/mods/mod_files.h"
#include "korv3/mods/mount/mods_mount.h"
#include "korv3/mods/mount/mounted_mods.h"
#include "korv3/mods/salvage_keys.h"
#include "testing/interp_archive_writer.h"
#include "testing/mod_tree.h"
#include "testing/open_counter.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Notes = std::map<std::string, std::vector<std::string>>;

// Each test starts from a process as it is before the one mount of a run.
struct MountFixture : ::testing::Test {
    // The members below build their paths from this one, and members are initialized in the order
    // of their declaration, so it has to stay first.
    kv3test::TempDir dir;
    kv3test::ModTree tree{dir / "w"};
    std::string w = (dir / "w").string();
    std::string game = (dir / "game").string();

    // The tables and lists a mount fills are process-wide, so they are emptied before the stock
    // tables are set, and again in TearDown before the stock tables are taken away.
    void SetUp() override {
        reset();
        korv3::set_stock_tables(&kv3test::invented_stock_tables());
        // The game's own folder: a reader archive, one world with its first
        // mission, and a music track.
        kv3test::write_file(dir / "game" / "qbd" / "reader.qbd",
                            kv3test::build_qbd({{"dfn_anvil.qrd", "d"}}));
        // This makes c1 a world of the game with mission 1, so mods can name it without bringing
        // it. There is no c1.gs: a built-in world is accepted without its build script.
        kv3test::write_file(dir / "game" / "qbd" / "c1" / "draxel.qbd", "x");
        kv3test::write_file(dir / "game" / "qbd" / "c1" / "readerm1.qbd", "x");
        kv3test::write_file(dir / "game" / "music" / "track02.ogg", "x");
    }
    void TearDown() override {
        reset();
        korv3::set_stock_tables(nullptr);
    }
    // Empties everything a mount can leave behind: worlds, Instant Action worlds, campaigns,
    // notes, mechs, weapons, the salvage keys and the mount list. It is static so that run_cases
    // can call it between cases. A new table filled by mounting needs its line here, or tests
    // begin to depend on their order.
    static void reset() {
        korv3::mod_worlds().clear();
        korv3::ia_mod_worlds().clear();
        korv3::mod_campaigns().clear();
        korv3::mount_notes().clear();
        korv3::clear_mod_mechs();
        korv3::clear_mod_weapons();
        korv3::salvage_reset();
        korv3::set_mount_list(korv3::Mounts{});
    }

    // Scans the write folder and mounts the keys in the given order. What the mount prints is
    // captured and given to the caller if asked for, else dropped; the returned lines are the
    // report itself.
    Lines mount(const Lines& keys, std::string* log = nullptr) {
        testing::internal::CaptureStdout();
        Lines lines = korv3::mods_mount(korv3::ModsScan(w), keys, {w + "/patch12", game});
        const std::string out = testing::internal::GetCapturedStdout();
        if (log != nullptr) *log = out;
        return lines;
    }
};

// Makes one text with a line per entry, so a failed comparison of a long report shows which lines
// differ.
std::string joined(const Lines& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// The order of the report is part of the test. Each mod gives its own lines in its turn: worlds,
// campaign files that cannot be used, mechs, weapons, its files in byte order, and the counts.
// What depends on all mods follows after the last one: Instant Action worlds, campaigns, then the
// merged archives.
TEST_F(MountFixture, FiveModsGiveTheGoldenLinesAndNotes) {
    // The entries are mixed so that good and bad ones stand side by side. raven is a stock mech,
    // "c1.old" is no world in the mod, and the Instant Action world w2 comes from m3, which is
    // mounted later. original/readme.txt gets no line and no count, so the sums are 1 replaced, 5
    // added, 1 ignored.
    tree.mod_txt("m1",
                 {"name=First", "version=1.0", "world=w1", "world=c1.old", "ia_world=w1 Open Plains",
                  "ia_world=w2 Dusk", "campaign=camp/tour.txt", "mech=hawk tech=clan mass=50 class=medium",
                  "mech=raven tech=clan mass=50 class=heavy", "weapon=zapper ammo=yes tech=sphere",
                  "salvage_chance=40"})
        .world("m1", "w1", "draxel.qbd", {"readerm1.qbd"})
        .file("m1", "w1.gs", "script")
        .file("m1", "qbd/dfn_hawk.qrd", "dfn")
        .file("m1", "music/track02.ogg", "tune")
        .file("m1", "saves/x.sav", "save")
        .file("m1", "original/readme.txt", "kept")
        .campaign("m1", "camp/tour.txt", {"name=Grand Tour", "mission=w1 1"});
    // W1 and zapper are taken by m1, the world in another letter case. The mechlib.qbd here holds
    // the model that m1's mech hawk needs: the search for definitions and models covers all the
    // mounted mods, so m1's line succeeds with a later mod's archive. The changed reader entries
    // count as one replaced file.
    tree.mod_txt("m2",
                 {"name=Second", "world=W1", "campaign=bad.txt", "mech=kite tech=any mass=20 class=light",
                  "weapon=zapper ammo=no tech=any", "weapon==w ammo=no tech=any"})
        .file("m2", "qbd/mechlib.qbd", kv3test::build_qbd({{"mech_hawk.flt", "model"}}))
        .entries("m2", "qbd/reader.qbd", {{"a.qrd", "1"}, {"b.qrd", "2"}});
    // Without name= the mod is left out whole.
    tree.mod_txt("broken", {"version=2"});
    // Here the names fail in different ways: "a b" and "x/y" are refused as world names although
    // their files exist, and those files are still mounted. twice.txt and sub/TWICE.txt have the
    // same short name within one mod. w2 is a good world without a build script, which stops its
    // campaign but not the world.
    tree.mod_txt("m3", {"name=Third", "version=3", "world=w2", "world=a b", "world=x/y", "campaign=lost.txt",
                        "campaign=twice.txt", "campaign=sub/TWICE.txt", "ia_world=nowhere"})
        .world("m3", "w2", "draxel.qbd")
        .world("m3", "a b", "draxel.qbd")
        .world("m3", "x", "", {"y/draxel.qbd"})
        .campaign("m3", "lost.txt", {"name=Lost", "mission=c1 1", "mission=w9 1"})
        .campaign("m3", "twice.txt", {"name=Twice", "mission=w2 1"})
        .campaign("m3", "sub/TWICE.txt", {"name=Twice Again", "mission=w2 1"});
    tree.mod_txt("m4", {"name=Fourth", "ia_world=c1 Home Turf", "salvage_chance=30"})
        .file("m4", "Qbd/Extra.bin", "e");
    // The link leads out of the mod. It gets no line in the report and no place in the counts,
    // just a note under m4.
    kv3test::write_file(dir / "outside.bin", "secret");
    fs::create_directories(tree.mod("m4") / "qbd");
    fs::create_symlink(dir / "outside.bin", tree.mod("m4") / "qbd" / "out.bin");

    std::string log;
    // "ghost" has no folder, and the second "m1" is passed over without a line, so a repeated key
    // does not mount a mod twice.
    const Lines lines = mount({"m1", "ghost", "m2", "m1", "broken", "m3", "m4"}, &log);
    const std::string mods = (dir / "w" / "mods").generic_string();
    EXPECT_EQ(joined(lines),
              joined({
                  "mod m1 (First 1.0) mounted",
                  "  world w1 added (world 9)",
                  "  world c1.old: no qbd/c1.old/draxel.qbd in the mod, left out",
                  "  mech hawk added (mech 20, 50 t, the models of hawk)",
                  "  mech raven tech=clan mass=50 class=heavy: there is a mech raven already, left out",
                  "  weapon zapper added (weapon 38)",
                  "  camp/tour.txt added",
                  "  music/track02.ogg replaces the game's",
                  "  qbd/dfn_hawk.qrd added",
                  "  qbd/w1/draxel.qbd added",
                  "  qbd/w1/readerm1.qbd added",
                  "  saves/x.sav: the player's own kind of file, ignored",
                  "  w1.gs added",
                  "  1 replaced, 5 added, 1 ignored",
                  "mod ghost: not in " + mods + ", left out",
                  "mod m2 (Second) mounted",
                  "  world W1: there is a world W1 already, left out",
                  "  campaign bad.txt: campaign=bad.txt: no such file in the mod, left out",
                  "  mech kite tech=any mass=20 class=light: no dfn_kite.qrd in the reader archive, "
                  "left out",
                  "  weapon zapper ammo=no tech=any: there is a weapon zapper already, left out",
                  "  weapon =w ammo=no tech=any: no name, left out",
                  "  qbd/mechlib.qbd added",
                  "  qbd/reader.qbd: its changed entries (2)",
                  "  1 replaced, 1 added, 0 ignored",
                  "mod broken: mod.txt has no name= line, left out",
                  "mod m3 (Third 3) mounted",
                  "  world w2 added (world 10)",
                  "  world a b: no qbd/a b/draxel.qbd in the mod, left out",
                  "  world x/y: no qbd/x/y/draxel.qbd in the mod, left out",
                  "  campaign sub/TWICE.txt: the mod has a campaign TWICE already, left out",
                  "  lost.txt added",
                  "  qbd/a b/draxel.qbd added",
                  "  qbd/w2/draxel.qbd added",
                  "  qbd/x/y/draxel.qbd added",
                  "  sub/TWICE.txt added",
                  "  twice.txt added",
                  "  0 replaced, 6 added, 0 ignored",
                  "mod m4 (Fourth) mounted",
                  "  Qbd/Extra.bin added",
                  "  0 replaced, 1 added, 0 ignored",
                  "mod m1: Instant Action world \"Open Plains\" on w1",
                  "mod m1: Instant Action world w2: no w2.gs (its build script), left out",
                  "mod m3: Instant Action world nowhere is no world, left out",
                  "mod m4: Instant Action world \"Home Turf\" on c1",
                  "mod m1: campaign \"Grand Tour\" (camp/tour.txt, 1 missions) added",
                  "mod m3: campaign lost.txt: line 3: no world w9 in an enabled mod or the game, the "
                  "campaign left out",
                  "mod m3: campaign twice.txt: line 2: its world's build script w2.gs is in no "
                  "interp.qbd or folder the game reads, the campaign left out",
                  "mods: qbd/reader.qbd: 2 changed entries laid over the game's",
              }));
    // The notes hold what was left out, by mod key, in wording that differs from the report's.
    // Ignored player files are no fault and give no note. A mod that is not mounted has notes too,
    // under "the mod". The notes of one mod stand in the order of its turn, with those of the
    // later Instant Action and campaign tests behind.
    const Notes expected_notes = {
        {"broken", {"the mod: mod.txt has no name= line"}},
        {"ghost", {"the mod: it is not in " + mods}},
        {"m1",
         {"world c1.old: there is no qbd/c1.old/draxel.qbd in the mod",
          "mech raven: there is a mech raven already",
          "ia_world w2: its build script w2.gs is in no interp.qbd or folder the game reads"}},
        {"m2",
         {"world W1: there is a world W1 already",
          "campaign bad.txt: campaign=bad.txt: no such file in the mod",
          "mech kite: no dfn_kite.qrd in the reader archive",
          "weapon zapper: there is a weapon zapper already", "weapon =w: no name"}},
        {"m3",
         {"world a b: there is no qbd/a b/draxel.qbd in the mod",
          "world x/y: there is no qbd/x/y/draxel.qbd in the mod",
          "campaign sub/TWICE.txt: the mod has a campaign TWICE already",
          "ia_world nowhere: there is no such world",
          "campaign lost.txt: line 3 needs the world w9, which no enabled mod or the game has",
          "campaign twice.txt: line 2: its world's build script w2.gs is in no interp.qbd or folder the game "
          "reads"}},
        {"m4", {"qbd/out.bin: a link to a file outside the mod, which the game does not read"}},
    };
    EXPECT_EQ(korv3::mount_notes(), expected_notes);
    // The salvage keys said their own lines at once, the first mod keeping its chance.
    EXPECT_EQ(log,
              "kv3: mod m1: a kill's salvage is offered 40 times in 100 (salvage_chance)\n"
              "kv3: mod m4: salvage_chance=30 is not used: m1 set it first (40)\n");

    // What the run leaves.
    EXPECT_EQ(korv3::mech_count(), 21);
    EXPECT_EQ(korv3::mech_index("hawk"), 20);
    EXPECT_EQ(korv3::weapon_count(), 39);
    // Added worlds are numbered from 9 in mounting order, and the lookup ignores letter case, so
    // "W2" finds w2.
    EXPECT_EQ(korv3::world_index("w1"), 9);
    EXPECT_EQ(korv3::world_index("W2"), 10);
    // Each pair is the world and the title shown for it. The refused w2 and nowhere are not in the
    // list.
    EXPECT_EQ(korv3::ia_mod_worlds(),
              (std::vector<std::pair<std::string, std::string>>{{"w1", "Open Plains"}, {"c1", "Home Turf"}}));
    ASSERT_EQ(korv3::mod_campaigns().size(), 1u);
    EXPECT_EQ(korv3::mod_campaigns()[0].mod, "m1");
    EXPECT_EQ(korv3::mod_campaigns()[0].key_name, "tour");
    // m1's 40 stands, as the first mod that sets a chance keeps it, and it holds for the game's
    // own mission too.
    EXPECT_EQ(korv3::mission_salvage_chance("c1", 1), 40);
    // The mods' folders, in mounting order, and only the merged archives' folder in front of them.
    const korv3::Mounts m = korv3::mount_list();
    const std::vector<std::string> folders = {
        tree.mod("m1").generic_string(), tree.mod("m2").generic_string(), tree.mod("m3").generic_string(),
        tree.mod("m4").generic_string()};
    EXPECT_EQ(m.mod_folders, folders);
    // The extra folder in front holds the merged reader.qbd. It has to be found before the mods'
    // own folders and the game's, or the archive without the changed entries would be read.
    ASSERT_EQ(m.folders.size(), folders.size() + 1);
    EXPECT_EQ(fs::path(m.folders[0]).parent_path(), (dir / "w" / "mod-merged"));
    EXPECT_EQ(std::vector<std::string>(m.folders.begin() + 1, m.folders.end()), folders);
    // A mod's file hides the game's.
    korv3::add_mount(game);
    EXPECT_EQ(korv3::find_game_file("music/track02.ogg"),
              tree.mod("m1").generic_string() + "/music/track02.ogg");
}

// A mount does not add to what an earlier one left; it empties the tables first. There is no reset
// between the two mounts, so this is the mount's own work and not the fixture's.
TEST_F(MountFixture, ASecondMountStartsTheTablesAndNotesAfresh) {
    // One entry for each table the mount fills, and the refused world "bad.name" for the single
    // note.
    tree.mod_txt("a", {"name=A", "mech=hawk tech=clan mass=50 class=medium", "weapon=zap ammo=no tech=any",
                       "campaign=c.txt", "salvage_chance=10", "world=bad.name"})
        .file("a", "qbd/dfn_hawk.qrd", "d")
        .file("a", "qbd/mechlib.qbd", kv3test::build_qbd({{"mech_hawk.flt", "m"}}))
        .campaign("a", "c.txt", {"name=C", "mission=c1 1"});
    tree.mod_txt("b", {"name=B"});
    const int stock_weapons = korv3::weapon_count();
    mount({"a"});
    EXPECT_EQ(korv3::mech_count(), 21);
    EXPECT_EQ(korv3::mod_campaigns().size(), 1u);
    EXPECT_EQ(korv3::mount_notes().size(), 1u);
    const Lines again = mount({"b"});
    EXPECT_EQ(again, (Lines{"mod b (B) mounted", "  0 replaced, 0 added, 0 ignored"}));
    // One added mech gave 21 and none gives 19, so the count does not grow by one with the first
    // mech: added mechs start at 20, past the end of the stock ones.
    EXPECT_EQ(korv3::mech_count(), 19);
    EXPECT_EQ(korv3::weapon_count(), stock_weapons);
    EXPECT_TRUE(korv3::mod_campaigns().empty());
    EXPECT_TRUE(korv3::mount_notes().empty());
    // -1 says that no mounted mod sets a chance.
    EXPECT_EQ(korv3::mission_salvage_chance("c1", 1), -1);
}

// One small write folder and the lines its mount gives.
struct LineCase {
    // The name is the trace shown on failure and also the case's folder on disk. It must be unique
    // in its test, and expected lines that quote the mods folder have to spell it the same way.
    const char* name;
    // Builds the write folder. The second argument is the case's root, for files that lie beside
    // the write folder.
    std::function<void(kv3test::ModTree&, const fs::path& dir)> make;
    Lines keys;
    Lines lines;
    Notes notes;
};

// Runs each case in a folder of its own against the fixture's one game folder, and compares both
// the report and the notes. A case that expects no notes states so with an empty map, so a stray
// note fails it.
void run_cases(MountFixture& f, const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A case starts without the worlds, mechs and weapons of the one before. That is why each
        // case can expect its first world as 9, its first mech as 20 and its first weapon as 38.
        MountFixture::reset();
        const fs::path root = f.dir / "cases" / c.name;
        kv3test::ModTree tree(root / "w");
        c.make(tree, root);
        testing::internal::CaptureStdout();
        // The log is captured to keep the test output readable and is not compared here.
        const Lines lines = korv3::mods_mount(korv3::ModsScan((root / "w").string()), c.keys, {"", f.game});
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(joined(lines), joined(c.lines));
        EXPECT_EQ(korv3::mount_notes(), c.notes);
    }
}

// The count line comes for every mounted mod, also when it has no file that counts.
const char* const kEmptyCount = "  0 replaced, 0 added, 0 ignored";

TEST_F(MountFixture, LinesOfTheModAsAWhole) {
    // The path contains the name of the second case below, and must change with it.
    const std::string mods = (dir / "cases" / "case differs" / "w" / "mods").generic_string();
    // A repeated key gives no second line, whether its mod was mounted or not: x, a, x, a reports
    // each once. Keys match the folder's name exactly, so "mod" does not find "Mod". A folder
    // named mod.txt counts as no mod.txt.
    run_cases(
        *this,
        {
            {"twice after not in",
             [](kv3test::ModTree& t, const fs::path&) { t.mod_txt("a", {"name=A"}); },
             {"x", "a", "x", "a"},
             {"mod x: not in " + (dir / "cases" / "twice after not in" / "w" / "mods").generic_string() +
                  ", left out",
              "mod a (A) mounted", kEmptyCount},
             {{"x",
               {"the mod: it is not in " +
                (dir / "cases" / "twice after not in" / "w" / "mods").generic_string()}}}},
            {"case differs",
             [](kv3test::ModTree& t, const fs::path&) { t.mod_txt("Mod", {"name=M"}); },
             {"mod"},
             {"mod mod: not in " + mods + ", left out"},
             {{"mod", {"the mod: it is not in " + mods}}}},
            {"no mod.txt",
             [](kv3test::ModTree& t, const fs::path&) { t.folder("bare"); },
             {"bare"},
             {"mod bare: no mod.txt, left out"},
             {{"bare", {"the mod: no mod.txt"}}}},
            {"a folder where mod.txt must go",
             [](kv3test::ModTree& t, const fs::path&) { fs::create_directories(t.mod("d") / "mod.txt"); },
             {"d"},
             {"mod d: no mod.txt, left out"},
             {{"d", {"the mod: no mod.txt"}}}},
            {"the other game",
             [](kv3test::ModTree& t, const fs::path&) {
                 // The for= value names the game a mod is made for; with another game there, the
                 // mod is left out and the value is quoted in the line.
                 t.mod_txt("vr", {"name=V", "for=kv3vr"});
             },
             {"vr"},
             {"mod vr: it is for kv3vr, not Korvash 3, left out"},
             {{"vr", {"the mod: it is for kv3vr, not Korvash 3"}}}},
            {"with a version",
             [](kv3test::ModTree& t, const fs::path&) {
                 // The version is free text: "1.2 b" is put behind the name as it stands, blank
                 // included.
                 t.mod_txt("v", {"name=My Mod", "version=1.2 b"});
             },
             {"v"},
             {"mod v (My Mod 1.2 b) mounted", kEmptyCount},
             {}},
            {"no keys", [](kv3test::ModTree& t, const fs::path&) { t.mod_txt("v", {"name=V"}); }, {}, {}, {}},
        });
}

TEST_F(MountFixture, LinesOfWorlds) {
    run_cases(
        *this,
        {
            {"refused names whatever the mod holds",
             [](kv3test::ModTree& t, const fs::path&) {
                 // The files are all there, yet the worlds are refused for their names (a dot, a
                 // blank, a slash). The report gives the same words as for a missing file.
                 // Refusing a world does not take its files out of the mod, so the three are still
                 // counted as added.
                 t.mod_txt("a", {"name=A", "world=c1.old", "world=a b", "world=x/y"})
                     .world("a", "c1.old", "draxel.qbd")
                     .world("a", "a b", "draxel.qbd")
                     .world("a", "x/y", "draxel.qbd");
             },
             {"a"},
             {"mod a (A) mounted", "  world c1.old: no qbd/c1.old/draxel.qbd in the mod, left out",
              "  world a b: no qbd/a b/draxel.qbd in the mod, left out",
              "  world x/y: no qbd/x/y/draxel.qbd in the mod, left out", "  qbd/a b/draxel.qbd added",
              "  qbd/c1.old/draxel.qbd added", "  qbd/x/y/draxel.qbd added",
              "  0 replaced, 3 added, 0 ignored"},
             {{"a",
               {"world c1.old: there is no qbd/c1.old/draxel.qbd in the mod",
                "world a b: there is no qbd/a b/draxel.qbd in the mod",
                "world x/y: there is no qbd/x/y/draxel.qbd in the mod"}}}},
            {"the other forms of geometry, a built-in world, a repeat in another case",
             [](kv3test::ModTree& t, const fs::path&) {
                 // Geometry may also be a draxel folder with metadata.json or a zip, and both the
                 // world's name and the file's are found in any letter case. The line keeps the
                 // spelling of mod.txt. C1 is taken by the game and MESA by this mod's first line.
                 t.mod_txt("a", {"name=A", "world=Mesa", "world=dune", "world=C1", "world=MESA"})
                     .world("a", "mesa", "draxel/metadata.json")
                     .world("a", "DUNE", "DRAXEL.ZIP");
                 // dune belongs to the first mod, so this one gets no number for it. Its file is
                 // mounted and counted all the same.
                 t.mod_txt("b", {"name=B", "world=dune", "world=none"}).world("b", "dune", "draxel.qbd");
             },
             {"a", "b"},
             {"mod a (A) mounted", "  world Mesa added (world 9)", "  world dune added (world 10)",
              "  world C1: there is a world C1 already, left out",
              "  world MESA: there is a world MESA already, left out", "  qbd/DUNE/DRAXEL.ZIP added",
              "  qbd/mesa/draxel/metadata.json added", "  0 replaced, 2 added, 0 ignored",
              "mod b (B) mounted", "  world dune: there is a world dune already, left out",
              "  world none: no qbd/none/draxel.qbd in the mod, left out", "  qbd/dune/draxel.qbd added",
              "  0 replaced, 1 added, 0 ignored"},
             {{"a", {"world C1: there is a world C1 already", "world MESA: there is a world MESA already"}},
              {"b",
               {"world dune: there is a world dune already",
                "world none: there is no qbd/none/draxel.qbd in the mod"}}}},
            {"a folder where the geometry file must go",
             [](kv3test::ModTree& t, const fs::path&) {
                 t.mod_txt("a", {"name=A", "world=hollow"});
                 // A folder with the name of the geometry file is neither geometry nor a file to
                 // count.
                 fs::create_directories(t.mod("a") / "qbd" / "hollow" / "draxel.qbd");
             },
             {"a"},
             {"mod a (A) mounted", "  world hollow: no qbd/hollow/draxel.qbd in the mod, left out",
              kEmptyCount},
             {{"a", {"world hollow: there is no qbd/hollow/draxel.qbd in the mod"}}}},
        });
}

// A mod's definition and model files for a new mech.
void mech_files(kv3test::ModTree& t, const std::string& mod, const std::string& key,
                const std::string& model) {
    // The definition file goes by the mech's key and the model in the archive by the model's name,
    // so a caller can give a mech another mech's models by passing two different names.
    t.file(mod, "qbd/dfn_" + key + ".qrd", "d")
        .file(mod, "qbd/mechlib.qbd", kv3test::build_qbd({{"mech_" + model + ".flt", "m"}}));
}

TEST_F(MountFixture, LinesOfMechsAndWeapons) {
    run_cases(
        *this,
        {
            {"mechs",
             [](kv3test::ModTree& t, const fs::path&) {
                 // The reasons are tested in an order the rows make visible. "bad" has no
                 // definition either, but its tech= is named first. A taken key is named before a
                 // missing definition. "loose" has its model as a plain file, which is not enough:
                 // the model must be in mechlib.qbd. "hawk" and "later" borrow the models of kite,
                 // so mech_kite.flt is what they need.
                 t.mod_txt("a", {"name=A", "mech=hawk tech=clan mass=55 class=medium model=kite",
                                 "mech=loose tech=any mass=20 class=light",
                                 "mech=later tech=any mass=100 class=assault model=kite",
                                 "mech=anvil tech=clan mass=50 class=light",
                                 "mech=bad tech=none mass=50 class=light",
                                 "mech=Up tech=clan mass=50 class=light"})
                     .file("a", "qbd/dfn_hawk.qrd", "d")
                     .file("a", "qbd/dfn_loose.qrd", "d")
                     .file("a", "qbd/mech_loose.flt", "m")
                     .file("a", "qbd/mechlib.qbd", kv3test::build_qbd({{"mech_kite.flt", "m"}}));
                 // The later mod holds the definition of "later"; its model is in the first mod's archive.
                 t.mod_txt("b", {"name=B", "mech=HAWK tech=clan mass=50 class=light"})
                     .file("b", "qbd/dfn_later.qrd", "d")
                     .file("b", "qbd/mechlib.qbd.entries", kv3test::build_qbd({{"mech_later.flt", "m"}}));
             },
             {"a", "b"},
             {"mod a (A) mounted", "  mech hawk added (mech 20, 55 t, the models of kite)",
              "  mech loose tech=any mass=20 class=light: no mech_loose.flt in mechlib.qbd, left out",
              "  mech later added (mech 21, 100 t, the models of kite)",
              "  mech anvil tech=clan mass=50 class=light: there is a mech anvil already, left out",
              "  mech bad tech=none mass=50 class=light: tech= must be clan, sphere or any, left out",
              "  mech Up tech=clan mass=50 class=light: no dfn_Up.qrd in the reader archive, left out",
              "  qbd/dfn_hawk.qrd added", "  qbd/dfn_loose.qrd added", "  qbd/mech_loose.flt added",
              "  qbd/mechlib.qbd added", "  0 replaced, 4 added, 0 ignored", "mod b (B) mounted",
              "  mech HAWK tech=clan mass=50 class=light: there is a mech HAWK already, left out",
              "  qbd/dfn_later.qrd added", "  qbd/mechlib.qbd: its changed entries (1)",
              "  1 replaced, 1 added, 0 ignored"},
             {{"a",
               {"mech loose: no mech_loose.flt in mechlib.qbd", "mech anvil: there is a mech anvil already",
                "mech bad: tech= must be clan, sphere or any",
                "mech Up: no dfn_Up.qrd in the reader archive"}},
              {"b", {"mech HAWK: there is a mech HAWK already"}}}},
            // A stock mech's key or a weapon's in another letter case is taken already.
            {"a mech added twice, the second time by a later mod",
             [](kv3test::ModTree& t, const fs::path&) {
                 // The first mod's mech stays with its 50 t; the later line does not change its
                 // mass, class or tech.
                 t.mod_txt("a", {"name=A", "mech=hawk tech=clan mass=50 class=light"});
                 mech_files(t, "a", "hawk", "hawk");
                 t.mod_txt("b", {"name=B", "mech=hawk tech=any mass=60 class=heavy"});
             },
             {"a", "b"},
             {"mod a (A) mounted", "  mech hawk added (mech 20, 50 t, the models of hawk)",
              "  qbd/dfn_hawk.qrd added", "  qbd/mechlib.qbd added", "  0 replaced, 2 added, 0 ignored",
              "mod b (B) mounted",
              "  mech hawk tech=any mass=60 class=heavy: there is a mech hawk already, left out",
              kEmptyCount},
             {{"b", {"mech hawk: there is a mech hawk already"}}}},
            {"weapons",
             [](kv3test::ModTree& t, const fs::path&) {
                 // Both spellings of gun3 are refused because a stock weapon has that key. A key
                 // refused earlier claims nothing, while zap, accepted on the first line, blocks
                 // the last one.
                 t.mod_txt("a", {"name=A", "weapon=zap ammo=yes tech=clan title=Zap Gun",
                                 "weapon=GUN3 ammo=no tech=any", "weapon=gun3 ammo=no tech=any",
                                 "weapon=zip ammo=maybe tech=any", "weapon=zap ammo=no tech=any"});
                 // tech=none is good for a weapon, though a mech with it is refused. zap is taken
                 // by the first mod, so bolt gets the next number, 39.
                 t.mod_txt("b", {"name=B", "weapon=zap ammo=no tech=none", "weapon=bolt ammo=no tech=none"});
             },
             {"a", "b"},
             {"mod a (A) mounted", "  weapon zap added (weapon 38)",
              "  weapon GUN3 ammo=no tech=any: there is a weapon GUN3 already, left out",
              "  weapon gun3 ammo=no tech=any: there is a weapon gun3 already, left out",
              "  weapon zip ammo=maybe tech=any: ammo= must be yes or no, left out",
              "  weapon zap ammo=no tech=any: there is a weapon zap already, left out", kEmptyCount,
              "mod b (B) mounted", "  weapon zap ammo=no tech=none: there is a weapon zap already, left out",
              "  weapon bolt added (weapon 39)", kEmptyCount},
             {{"a",
               {"weapon GUN3: there is a weapon GUN3 already", "weapon gun3: there is a weapon gun3 already",
                "weapon zip: ammo= must be yes or no", "weapon zap: there is a weapon zap already"}},
              {"b", {"weapon zap: there is a weapon zap already"}}}},
        });
    // The cases reset before they run and not after, so the tables of the last case are still
    // there: 38 stock weapons, zap and bolt.
    EXPECT_EQ(korv3::weapon_count(), 40);
}

TEST_F(MountFixture, LinesOfFiles) {
    run_cases(*this, {
                         {"only the mod's own files",
                          [](kv3test::ModTree& t, const fs::path&) {
                              // These files belong to the mod's own keeping. In any letter case
                              // they are neither listed nor counted, not even as ignored.
                              t.mod_txt("a", {"name=A"})
                                  .file("a", "original/x.qbd", "o")
                                  .file("a", "ORIGINAL/y", "o")
                                  .file("a", "kv3-mod-added.txt", "k")
                                  .file("a", "KV3-mod-left-out.txt", "k");
                          },
                          {"a"},
                          {"mod a (A) mounted", kEmptyCount},
                          {}},
                         {"every kind of file, in byte order",
                          [](kv3test::ModTree& t, const fs::path&) {
                              // Byte order puts "QBD" before the lower-case names. An .entries
                              // file is listed as the archive it changes and counts as replaced,
                              // even when it is no archive and has 0 entries. So the four replaced
                              // are two .entries files, the track and the mission archive. mod.txt
                              // is special in the mod's top folder alone; in sub it is an added
                              // file.
                              t.mod_txt("a", {"name=A"})
                                  .file("a", "saves/one.sav", "s")
                                  .file("a", "pilots/me.kv3", "p")
                                  .file("a", "debug.log", "l")
                                  .file("a", "sub/mod.txt", "m")
                                  .file("a", "QBD/Reader.qbd.Entries",
                                        kv3test::build_qbd({{"a", "1"}, {"b", "2"}, {"c", "3"}}))
                                  .file("a", "qbd/rtexture.qbd.entries", "not an archive")
                                  .file("a", "music/track02.ogg", "t")
                                  .file("a", "video/intro.avi", "v")
                                  .file("a", "qbd/c1/readerm1.qbd", "r");
                          },
                          {"a"},
                          {"mod a (A) mounted", "  QBD/Reader.qbd: its changed entries (3)",
                           "  debug.log: the player's own kind of file, ignored",
                           "  music/track02.ogg replaces the game's",
                           "  pilots/me.kv3: the player's own kind of file, ignored",
                           "  qbd/c1/readerm1.qbd replaces the game's",
                           "  qbd/rtexture.qbd: its changed entries (0)",
                           "  saves/one.sav: the player's own kind of file, ignored", "  sub/mod.txt added",
                           "  video/intro.avi added", "  4 replaced, 2 added, 3 ignored"},
                          {}},
                     });
}

TEST_F(MountFixture, AFolderOrALinkWhereTheGamesFileWouldBeIsNoFileOfTheGames) {
    // A folder and a link stand where the game's files would be. Neither counts as a file of the
    // game, so the mod's files are reported as added and not as replacing something.
    fs::create_directories(dir / "game" / "qbd" / "folder.bin");
    fs::create_symlink(dir / "game" / "music" / "track02.ogg", dir / "game" / "linked.ogg");
    tree.mod_txt("a", {"name=A"}).file("a", "qbd/folder.bin", "f").file("a", "linked.ogg", "l");
    EXPECT_EQ(mount({"a"}), (Lines{"mod a (A) mounted", "  linked.ogg added", "  qbd/folder.bin added",
                                   "  0 replaced, 2 added, 0 ignored"}));
}

TEST_F(MountFixture, InstantActionWorldsAreJudgedAfterTheLastMod) {
    run_cases(
        *this,
        {
            {"a built-in world, a world of a later mod, repeats",
             [](kv3test::ModTree& t, const fs::path&) {
                 // late is known by the time it is judged, though mod b adds it after this mod's
                 // turn. Without a title the world's name is shown. A world may stand in the list
                 // several times under different titles, also from different mods.
                 t.mod_txt("a", {"name=A", "ia_world=c1 Cold Start", "ia_world=late", "ia_world=late Again"});
                 t.mod_txt("b", {"name=B", "world=late", "ia_world=late Twice"})
                     .world("b", "late", "draxel.qbd")
                     .file("b", "late.gs", "s");
             },
             {"a", "b"},
             {"mod a (A) mounted", kEmptyCount, "mod b (B) mounted", "  world late added (world 9)",
              "  late.gs added", "  qbd/late/draxel.qbd added", "  0 replaced, 2 added, 0 ignored",
              "mod a: Instant Action world \"Cold Start\" on c1",
              "mod a: Instant Action world \"late\" on late", "mod a: Instant Action world \"Again\" on late",
              "mod b: Instant Action world \"Twice\" on late"},
             {}},
            {"the first interp.qbd found is the only source of script names",
             [](kv3test::ModTree& t, const fs::path&) {
                 // World two is good, but its script is not in the first mod's interp.qbd, and the
                 // archive in mod b is not asked, since the game reads one interp.qbd. ONE.GS
                 // serves for one, so script names match in any letter case.
                 t.mod_txt("a", {"name=A", "world=one", "world=two", "ia_world=one", "ia_world=two"})
                     .world("a", "one", "draxel.qbd")
                     .world("a", "two", "draxel.qbd")
                     .interp("a", {kv3test::InterpScript("ONE.GS", {{"x"}})});
                 t.mod_txt("b", {"name=B"}).interp("b", {kv3test::InterpScript("two.gs", {{"x"}})});
             },
             {"a", "b"},
             {"mod a (A) mounted", "  world one added (world 9)", "  world two added (world 10)",
              "  qbd/interp.qbd added", "  qbd/one/draxel.qbd added", "  qbd/two/draxel.qbd added",
              "  0 replaced, 3 added, 0 ignored", "mod b (B) mounted", "  qbd/interp.qbd added",
              "  0 replaced, 1 added, 0 ignored", "mod a: Instant Action world \"one\" on one",
              "mod a: Instant Action world two: no two.gs (its build script), left out"},
             {{"a", {"ia_world two: its build script two.gs is in no interp.qbd or folder the game reads"}}}},
            {"a folder where interp.qbd must go",
             [](kv3test::ModTree& t, const fs::path&) {
                 // The folder named interp.qbd is passed over as no file, so the search goes on to
                 // mod b, whose archive has the script.
                 t.mod_txt("a", {"name=A", "world=one", "ia_world=one"}).world("a", "one", "draxel.qbd");
                 fs::create_directories(t.mod("a") / "qbd" / "interp.qbd");
                 t.mod_txt("b", {"name=B"}).interp("b", {kv3test::InterpScript("one.gs", {{"x"}})});
             },
             {"a", "b"},
             {"mod a (A) mounted", "  world one added (world 9)", "  qbd/one/draxel.qbd added",
              "  0 replaced, 1 added, 0 ignored", "mod b (B) mounted", "  qbd/interp.qbd added",
              "  0 replaced, 1 added, 0 ignored", "mod a: Instant Action world \"one\" on one"},
             {}},
            {"a mod left out claims nothing",
             [](kv3test::ModTree& t, const fs::path&) { t.mod_txt("a", {"ia_world=c1"}); },
             {"a"},
             {"mod a: mod.txt has no name= line, left out"},
             {{"a", {"the mod: mod.txt has no name= line"}}}},
        });
}

TEST_F(MountFixture, CampaignsAreTestedAfterTheLastMod) {
    run_cases(
        *this,
        {
            {"short names",
             [](kv3test::ModTree& t, const fs::path&) {
                 // A campaign's short name is the file's name without folder and extension,
                 // compared without letter case: Camp.txt and x/camp both give "camp". The short
                 // name also names the pilots' folder, which is why "@" is refused. A path that
                 // leads out of the mod is refused before the file is looked for.
                 t.mod_txt("a", {"name=A", "campaign=Camp.txt", "campaign=x/camp", "campaign=../up.txt",
                                 "campaign=b@d.txt"})
                     .campaign("a", "Camp.txt", {"name=One", "mission=c1 1"})
                     .campaign("a", "x/camp", {"name=Two", "mission=c1 1"});
                 // The same short name in another mod is no clash, as it has to be unique within
                 // one mod.
                 t.mod_txt("b", {"name=B", "campaign=camp.txt"})
                     .campaign("b", "camp.txt", {"name=Three", "mission=c1 1"});
             },
             {"a", "b"},
             {"mod a (A) mounted", "  campaign x/camp: the mod has a campaign camp already, left out",
              "  campaign ../up.txt: campaign=../up.txt: a file inside the mod, left out",
              "  campaign b@d.txt: campaign=b@d.txt: its name (its pilots' folder) is letters, digits, _ and "
              "-, up to 32, "
              "left out",
              "  Camp.txt added", "  x/camp added", "  0 replaced, 2 added, 0 ignored", "mod b (B) mounted",
              "  camp.txt added", "  0 replaced, 1 added, 0 ignored",
              "mod a: campaign \"One\" (Camp.txt, 1 missions) added",
              "mod b: campaign \"Three\" (camp.txt, 1 missions) added"},
             {{"a",
               {"campaign x/camp: the mod has a campaign camp already",
                "campaign ../up.txt: campaign=../up.txt: a file inside the mod",
                "campaign b@d.txt: campaign=b@d.txt: its name (its pilots' folder) is letters, digits, _ and "
                "-, up to 32"}}}},
            {"worlds of later mods and every form of a mission's archive",
             [](kv3test::ModTree& t, const fs::path&) {
                 // The missions name a world of a later mod, in two letter cases, and are judged
                 // once that mod is mounted.
                 t.mod_txt("a", {"name=A", "campaign=c.txt"})
                     .campaign("a", "c.txt",
                               {"name=Forms", "mission=late 1", "mission=late 2", "mission=LATE 3"});
                 // Each mission's archive comes in another form: plain, as changed entries, and as
                 // a zip in capitals. The entries file is enough for mission 2 to pass, although
                 // at the end there is no archive of the game to lay it over and the merge leaves
                 // it out.
                 t.mod_txt("b", {"name=B", "world=late"})
                     .world("b", "late", "draxel.qbd",
                            {"readerm1.qbd", "readerm2.qbd.entries", "READERM3.ZIP"})
                     .file("b", "late.gs", "s");
             },
             {"a", "b"},
             {"mod a (A) mounted", "  c.txt added", "  0 replaced, 1 added, 0 ignored", "mod b (B) mounted",
              "  world late added (world 9)", "  late.gs added", "  qbd/late/READERM3.ZIP added",
              "  qbd/late/draxel.qbd added", "  qbd/late/readerm1.qbd added",
              "  qbd/late/readerm2.qbd: its changed entries (0)", "  1 replaced, 4 added, 0 ignored",
              "mod a: campaign \"Forms\" (c.txt, 3 missions) added",
              "mods: qbd/late/readerm2.qbd: no game's archive to lay its changed entries over (none in the "
              "install), left out"},
             {}},
            {"the world test goes first, then the first failing mission",
             [](kv3test::ModTree& t, const fs::path&) {
                 t.mod_txt("a", {"name=A", "world=w", "campaign=c.txt", "campaign=d.txt", "campaign=e.txt"})
                     .world("a", "w", "draxel.qbd")
                     .file("a", "w.gs", "s")
                     .campaign("a", "c.txt", {"name=C", "mission=w 1", "mission=c2 1"})
                     .campaign(
                         "a", "d.txt",
                         {"# the first mission lacks its archive", "name=D", "mission=w 4", "mission=w 5"})
                     .campaign("a", "e.txt", {"name=E", "mission=w 6"});
                 // A folder in the archive's place does not make the mission playable, so e.txt is
                 // left out.
                 fs::create_directories(t.mod("a") / "qbd" / "w" / "readerm6.qbd");
             },
             {"a"},
             {"mod a (A) mounted", "  world w added (world 9)", "  c.txt added", "  d.txt added",
              "  e.txt added", "  qbd/w/draxel.qbd added", "  w.gs added", "  0 replaced, 5 added, 0 ignored",
              "mod a: campaign c.txt: line 3: no world c2 in an enabled mod or the game, the campaign left "
              "out",
              "mod a: campaign d.txt: line 3: there is no qbd/w/readerm4.qbd (the mission's own archive), "
              "the campaign "
              "left out",
              "mod a: campaign e.txt: line 2: there is no qbd/w/readerm6.qbd (the mission's own archive), "
              "the campaign "
              "left out"},
             {{"a",
               {"campaign c.txt: line 3 needs the world c2, which no enabled mod or the game has",
                "campaign d.txt: line 3: there is no qbd/w/readerm4.qbd (the mission's own archive)",
                "campaign e.txt: line 2: there is no qbd/w/readerm6.qbd (the mission's own archive)"}}}},
            {"a folder where the campaign file must go",
             [](kv3test::ModTree& t, const fs::path&) {
                 t.mod_txt("a", {"name=A", "campaign=c.txt"});
                 // A folder named like the campaign file is reported as a missing file, and being
                 // empty it adds nothing to the counts.
                 fs::create_directories(t.mod("a") / "c.txt");
             },
             {"a"},
             {"mod a (A) mounted", "  campaign c.txt: campaign=c.txt: no such file in the mod, left out",
              kEmptyCount},
             {{"a", {"campaign c.txt: campaign=c.txt: no such file in the mod"}}}},
        });
}

#if defined(__linux__)
// The start-up records the mods and mounts them from one scan: a folder of a
// mod that nothing but the walk of its files looks into is listed once for
// both (the record and the mount each walked it before).
TEST_F(MountFixture, TheRecordAndTheMountOfAStartWalkEachModOnce) {
    // The file lies two folders deep in a place the mount has no special use for, so an open of
    // that folder can come from the walk of the mod's files alone.
    tree.mod_txt("a", {"name=A"}).file("a", "sounds/extra/boom.wav", "boom");
    tree.mod_txt("b", {"name=B"}).file("b", "sounds/extra/hiss.wav", "hiss");
    kv3test::OpenCounter counter;
    // Some machines and containers give no inotify; the test is skipped there, as it could measure
    // nothing.
    if (!counter.ok()) GTEST_SKIP() << "no inotify here";
    for (const char* key : {"a", "b"}) counter.watch(tree.mod(key) / "sounds" / "extra");
    // Drops what was counted up to here, so the numbers below belong to the record and the mount.
    counter.take();

    // The record and the mount must get this same object. It carries the result of the walk from
    // one to the other, and a scan of its own for each would list the folders twice.
    const korv3::ModsScan scan(w);
    korv3::record_mounted_mods(scan, {"a", "b"}, game);
    testing::internal::CaptureStdout();
    const Lines lines = korv3::mods_mount(scan, {"a", "b"}, {w + "/patch12", game});
    testing::internal::GetCapturedStdout();
    const std::map<std::string, int> opens = counter.take();
    for (const char* key : {"a", "b"}) {
        const std::string folder = (tree.mod(key) / "sounds" / "extra" / ".").string();
        const auto it = opens.find(folder);
        // A folder missing from the map counts as 0, so the test fails when the walk is skipped as
        // well as when it is done twice.
        EXPECT_EQ(it == opens.end() ? 0 : it->second, 1) << folder;
    }
    // Makes sure that the mods were really mounted, as a low number of opens would mean little
    // otherwise.
    EXPECT_NE(joined(lines).find("mod b (B) mounted"), std::string::npos) << joined(lines);
}
#endif

}  // namespace
