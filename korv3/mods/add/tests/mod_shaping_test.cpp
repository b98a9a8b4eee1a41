// The shaping of a staged copy: the mod's folder found through wrapping
// folders, installers, names, "for=" words, loose archives moved under qbd, a
// whole modded copy pruned, and which game a mod is for.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korv3/mods/add/mod_add.h"
#include "korv3/mods/campaigns/mod_game.h"
#include "korv3/mods/tests/mod_add_fixtures.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using modadd::Item;

// Each test gets a temporary folder of its own: picks go under "picks", the program writes under
// "write", and a test that needs a game install makes it as "install" beside them.
class Shaping : public ::testing::Test {
protected:
    kv3test::TempDir tmp;
    std::string write() const { return (tmp / "write").string(); }

    // Packs the items into an archive under "picks" and adds it as a picked file. The same name
    // may be used again, since the archive is written anew each time. An empty install stands for
    // no known install. A mod that is taken comes back with a staging folder, which the calling
    // test drops.
    korv3::StagedMod add_zip(const std::string& name, const std::vector<Item>& items,
                             const std::string& install = "") {
        kv3test::write_file(tmp / "picks" / name, modadd::archive_bytes(items));
        return korv3::add_mod_from(write(), (tmp / "picks" / name).string(), install, {});
    }
    // The mod's folder relative to the staging folder's "files".
    static std::string where(const korv3::StagedMod& m) {
        // The comparison is made on the path text alone. A mod folder that is "files" itself gives
        // ".", as in the last case of FindsTheModFolder.
        return fs::path(m.folder).lexically_relative(fs::path(m.staging) / "files").generic_string();
    }
};

TEST_F(Shaping, FindsTheModFolder) {
    struct Case {
        std::vector<Item> items;
        std::string folder;
        bool has_mod_txt;
    };
    // In the fourth case a, b and c are stepped through, each being all its parent holds. c holds
    // both d and x.txt, so the descent ends there, and the mod.txt one level further down is not
    // counted. In the fifth, mod.txt decides although z.txt lies beside w.
    const Case cases[] = {
        {{{"MyMod/qbd/x.qrd", "x"}}, "MyMod", false},                        // game-like at level 1
        {{{"Outer/Inner/Stuff/a.txt", "a"}}, "Outer/Inner/Stuff", false},    // three single-folder steps
        {{{"a/b/c/mod.txt", "name=M\n"}, {"a/x.txt", "x"}}, "a/b/c", true},  // mod.txt three levels down
        {{{"a/b/c/d/mod.txt", "name=M\n"}, {"a/b/c/x.txt", "x"}},
         "a/b/c",
         false},  // four levels: the descent decides
        {{{"w/MOD.TXT", "name=M\n"}, {"w/y.txt", "y"}, {"z.txt", "z"}}, "w", true},
        {{{"p/a.txt", "a"}, {"q/b.txt", "b"}}, ".", false},
    };
    for (const Case& c : cases) {
        auto m = add_zip("m.zip", c.items);
        ASSERT_EQ(m.refusal, "");
        EXPECT_EQ(where(m), c.folder);
        EXPECT_EQ(m.has_mod_txt, c.has_mod_txt) << c.folder;
        if (c.has_mod_txt) {
            // The lower-case name is looked for on the disk, so where file names are
            // case-sensitive this fails unless the rename was really made.
            EXPECT_TRUE(fs::exists(fs::path(m.folder) / "mod.txt")) << c.folder;  // MOD.TXT renamed
        }
        // Every turn uses the same write folder, so the staging copy goes before the next pick is
        // added.
        m.drop_staging();
    }
}

TEST_F(Shaping, InstallersAndLoadouts) {
    auto m = add_zip("s.zip", {{"setup.exe", "MZ"}});
    EXPECT_EQ(m.refusal,
              "it holds only a program (setup.exe), an installer of its own: run it on Windows, then add the "
              "folder "
              "it makes");
    // A refused pick leaves no staging folder behind, so m can be assigned again without a drop.
    EXPECT_TRUE(m.staging.empty());
    // One file beside the program is enough for the pick to be taken as a mod.
    m = add_zip("s2.zip", {{"setup.exe", "MZ"}, {"readme.txt", "r"}});
    EXPECT_EQ(m.refusal, "");
    m.drop_staging();

    // Loadouts of two empty counted names and 40 bytes; a companion of one comment line.
    const std::string loadout = std::string(8, '\0') + std::string(40, 'l');
    // Three files, but two loadouts: the companion is not counted in "added", and the upper-case
    // ending of Wolf.K3C is accepted.
    m = add_zip("l.zip", {{"pack/Hawk.k3c", loadout}, {"pack/Hawk.k3c.rows", "# r"}, {"pack/Wolf.K3C", loadout}});
    // The loadouts have been taken in even though the pick is refused as a mod. They land directly
    // in "import" without their "pack" folder, and keep the case of their names.
    EXPECT_EQ(m.refusal, "a loadout");
    EXPECT_EQ(m.loadouts.added.size(), 2u);
    EXPECT_TRUE(fs::exists(tmp / "write" / "import" / "Wolf.K3C"));
    EXPECT_FALSE(fs::exists(tmp / "write" / "mod-staging"));
}

TEST_F(Shaping, NamesOfPicks) {
    const std::vector<Item> items{{"a.txt", "a"}};
    struct Case {
        std::string picked;
        std::string name;
    };
    // Both parts of ".TAR.GZ" are cut whatever their case, while the dot inside "My.Mod" stays.
    // ".zip" has nothing before its ending, so it keeps its whole name.
    const Case cases[] = {
        {"My.Mod.TAR.GZ", "My.Mod"}, {"Plain.zip", "Plain"}, {".zip", ".zip"}, {"x.tgz", "x"}};
    for (const Case& c : cases) {
        // The bytes are a gzipped tar in all four cases, also under the names ending in .zip, so
        // the pick has to be read by its content and not by its name.
        kv3test::write_file(tmp / "picks" / c.picked, modadd::archive_bytes(items, "gnutar", "gzip"));
        auto m = korv3::add_mod_from(write(), (tmp / "picks" / c.picked).string(), "", {});
        ASSERT_EQ(m.refusal, "") << c.picked;
        EXPECT_EQ(m.name, c.name);
        m.drop_staging();
    }
    modadd::make_tree(tmp / "dir" / "mods.zip", items);
    // The pick is a folder this time. The slash at the end leaves the path's last part empty, so
    // the name has to come from the part before it, and ".zip" is cut from a folder's name too.
    auto m = korv3::add_mod_from(write(), (tmp / "dir" / "mods.zip").string() + "/", "", {});
    EXPECT_EQ(m.name, "mods");
    m.drop_staging();
}

TEST_F(Shaping, ForWords) {
    struct Case {
        std::string mod_txt;
        int game;
    };
    // The first word after "for=" decides: "kv3vr and more words" gives 2, while "other kv3" gives
    // 0 because its first word is neither game. Case is ignored and a tab before the word is
    // skipped. The rows that fall back to the running game expect 1, so they hold for a build
    // whose own game is 1.
    const Case cases[] = {
        {"name=A\nfor=kv3vr and more words\n", 2},
        {"name=A\nfor=VR\n", 2},
        {"name=A\nfor=kv3\n", 1},
        {"name=A\n", 1},  // an empty for= takes the running game
        {"name=A\nfor=\tkv3\n", 1},
        {"name=A\nfor=other kv3\n", 0},
        {"no name line at all\n", 1},  // does not parse: the running game
    };
    for (const Case& c : cases) {
        auto m = add_zip("f.zip", {{"mod.txt", c.mod_txt}});
        ASSERT_EQ(m.refusal, "");
        EXPECT_EQ(m.game, c.game) << c.mod_txt;
        m.drop_staging();
    }
}

TEST_F(Shaping, LooseArchivesGoUnderQbd) {
    // The install has a readerm1.qbd under qbd/c1, yet the loose one is expected straight under
    // qbd: an archive is not sent to the place of its namesake in the install.
    modadd::make_tree(tmp / "install", {{"qbd/c1/readerm1.qbd", "g"}, {"qbd/reader.qbd", "g"}});
    auto m = add_zip("loose.zip",
                     {{"Loose/readerm1.qbd", "1"},
                      {"Loose/readerm2.qbd", "2"},
                      {"Loose/c1/x.qrd", "x"},
                      {"Loose/notes.txt", "n"}},
                     (tmp / "install").string());
    ASSERT_EQ(m.refusal, "");
    // Files are counted, not folders: the two archives and c1/x.qrd, which keeps its c1 folder
    // below qbd. notes.txt stays where it was.
    EXPECT_EQ(m.moved_to_qbd, 3);
    const auto files = korv3::list_files(m.folder);
    EXPECT_EQ(files, (std::vector<std::string>{"notes.txt", "qbd/c1/x.qrd", "qbd/readerm1.qbd",
                                               "qbd/readerm2.qbd"}));
    m.drop_staging();
}

TEST_F(Shaping, WholeGameCopyIsPruned) {
    modadd::make_tree(tmp / "install",
                      {{"korv3.exe", "MZ"}, {"qbd/reader.qbd", "same"}, {"qbd/x.qbd", "mine"}});
    // The program's name differs in case from the install's and its bytes differ too, and the pick
    // still counts as a copy of the game.
    auto m = add_zip("copy.zip",
                     {{"Game/Korv3.exe", "MZ2"},
                      {"Game/helper.DLL", "d"},
                      {"Game/qbd/reader.qbd", "same"},
                      {"Game/qbd/x.qbd", "changed"},
                      {"Game/saves/s1.sav", "s"},
                      {"Game/kv3.log", "l"}},
                     (tmp / "install").string());
    ASSERT_EQ(m.refusal, "");
    EXPECT_TRUE(m.game_copy);
    // The six files are fully accounted for: the program, the DLL, the save and the log are the
    // four others, reader.qbd equals the install's, and the changed x.qbd is what remains.
    EXPECT_EQ(m.other_removed, 4);
    EXPECT_EQ(m.same_removed, 1);
    EXPECT_EQ(korv3::list_files(m.folder), std::vector<std::string>{"qbd/x.qbd"});
    m.drop_staging();

    // Here nothing is left after the pruning. The save does not count as something to add, so the
    // pick is refused and its staging folder goes.
    m = add_zip("same.zip",
                {{"Game/korv3.exe", "MZ"}, {"Game/qbd/reader.qbd", "same"}, {"Game/saves/a.sav", "s"}},
                (tmp / "install").string());
    EXPECT_EQ(m.refusal, "every file in it is the same as your install's: nothing to add");
    EXPECT_FALSE(fs::exists(tmp / "write" / "mod-staging"));
}

// Differs from the old game: a mod for the other game is left unshaped when
// the other game's install is not known, and shaped against it when it is.
TEST_F(Shaping, OtherGamesCopyIsShapedAgainstItsInstall) {
    modadd::make_tree(tmp / "install", {{"korv3.exe", "MZ"}, {"qbd/c1/readerm5.qbd", "vr"}});
    const std::vector<Item> copy{
        {"G/korv3.exe", "MZ"}, {"G/qbd/c1/readerm5.qbd", "vr"}, {"G/Korv3Msg.dll", "dll"}};
    // The install given here belongs to the running game. It holds the same bytes as the copy, but
    // a mod for game 2 is not compared with it.
    auto m = add_zip("vr.zip", copy, (tmp / "install").string());
    ASSERT_EQ(m.refusal, "");
    EXPECT_EQ(m.game, 2);
    EXPECT_FALSE(m.game_copy);
    EXPECT_EQ(korv3::list_files(m.folder).size(), 3u);  // DLL and same files kept for the hand-over
    m.drop_staging();

    // These folders are state shared by the whole process. The install is set for this one call
    // and cleared before the check, because OtherGameFoldersStartEmpty expects to find it empty.
    korv3::other_game_folders().install = (tmp / "install").string();
    m = add_zip("vr.zip", copy, "");
    korv3::other_game_folders().install.clear();
    EXPECT_EQ(m.refusal, "every file in it is the same as your install's: nothing to add");
}

TEST(GameOfMod, FileNames) {
    struct Case {
        std::vector<std::string> names;
        int game;
    };
    // Case is ignored, and a ".bak" ending still counts for readerm3 but not for readerm5. Names
    // of both games together give 0, as does readersa1.qbd outside qbd.
    const Case cases[] = {
        {{}, 0},
        {{"QBD/C1/ReaderM3.qbd"}, 1},
        {{"qbd/c1/readerm3.qbd.bak"}, 1},
        {{"qbd/t1/anything/at/all"}, 1},
        {{"qbd/c1/readerm3.qbd", "qbd/c1/readerm5.qbd"}, 0},
        {{"qbd/c4/readerm10.qbd"}, 2},
        {{"qbd/c2/readersa1.qbd"}, 2},
        {{"qbd/readeria4.qbd"}, 2},
        {{"readersa1.qbd"}, 0},
        {{"qbd/c1/readerm5.qbd.bak"}, 0},
        {{"qbd/c1/readerm1.qbd"}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(korv3::game_by_file_names(c.names), c.game) << ::testing::PrintToString(c.names);
}

TEST(GameOfMod, ReaderEntries) {
    EXPECT_EQ(korv3::game_by_reader_entries({}), 0);
    // The keys are shared state as well. One is given with a capital and must still match
    // anim_hawkx.qrd in either case.
    korv3::set_chassis_keys({"Hawkx", "wolfling"});
    struct Case {
        std::vector<std::string> entries;
        int game;
    };
    // One entry is not enough for either game: a single anim_ entry or mechs.qrd alone gives 0,
    // and two of a kind decide. Two chassis entries with camera.qrd beside them leave it open
    // again.
    const Case cases[] = {
        {{"anim_hawkx.qrd"}, 0},
        {{"ANIM_HAWKX.QRD", "anim_wolfling.qrd"}, 2},
        {{"mechs.qrd", "player.qrd"}, 1},
        {{"anim_hawkx.qrd", "anim_wolfling.qrd", "camera.qrd"}, 0},
        {{"mechs.qrd"}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(korv3::game_by_reader_entries(c.entries), c.game) << ::testing::PrintToString(c.entries);
    korv3::set_chassis_keys({});
    // Without the table no chassis table is known, and the log says so once.
    ::testing::internal::CaptureStdout();
    // The same two entries gave 2 while the keys were set. Both calls here run under one capture,
    // and the whole output is compared, so a second notice would fail the test.
    EXPECT_EQ(korv3::game_by_reader_entries({"anim_hawkx.qrd", "anim_wolfling.qrd"}), 0);
    EXPECT_EQ(korv3::game_by_reader_entries({"mechs.qrd", "camera.qrd"}), 1);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(log,
              "kv3: import: the expansion's chassis keys are not known to this build: a reader archive counts for "
              "the game by its own tables only\n");
}

TEST(GameOfMod, OtherGameFoldersStartEmpty) {
    EXPECT_TRUE(korv3::other_game_folders().write_dir.empty());
    EXPECT_TRUE(korv3::other_game_folders().install.empty());
}

}  // namespace
