// The kinds of a mod's files: play or presentation, world geometry, build
// scripts, a new mech's files (and the archive lookup among mods behind it),
// and the animation files the expansion does not read.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korv3/mechtables/mech_tables.h"
#include "korv3/mods/mod_archives.h"
#include "korv3/mods/mod_file_kinds.h"
#include "testing/mod_tree.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

// True means play, false presentation. Letter case does not matter. The name and the extension
// both count: in one folder foo.qrd is play and foo.txt is not, and mechlib.qbd is play while
// rimage.qbd is not. A file that fits no presentation rule, such as textures.bin, falls on the
// play side.
TEST(ClassifyModFile, PlayOrPresentation) {
    struct Case {
        const char* path;
        bool play;
    };
    const Case cases[] = {
        {"qbd/c1/reader.qbd", true},  {"QBD/C1/Reader.QBD", true}, {"qbd/rimage.qbd", false},
        {"qbd/mechtex2.qbd", false},  {"qbd/rtexture.qbd", false}, {"qbd/c1/Sounds.qbd", false},
        {"music/track02.ogg", false}, {"video/intro.avi", false},  {"Video/INTRO.mpg", false},
        {"qbd/c1/foo.qrd", true},     {"qbd/c1/foo.txt", false},   {"mod.txt", false},
        {"a/b/strings.txt", false},   {"x/MOD.TXT", false},        {"saves/x.sav", false},
        {"debug.log", false},         {"pilots/p.kv3", false},     {"qbd/c1/pic.PNG", false},
        {"qbd/mechlib.qbd", true},    {"kv3.cfg", false},          {"textures.bin", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(korv3::classify_mod_file(c.path), c.play);
    }
}

// The two bytes "PK" are no complete zip, so the answer rests on a file of the right name being
// there, not on its contents.
TEST(ModWorldFile, AnyFormInAnyLetterCaseButOnlyAsAFile) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    tree.file("zip", "QBD/MyWorld/Draxel.ZIP", "PK").file("json", "qbd/mesa/draxel/METADATA.json", "{}");
    // A folder that bears the zip's name, to show that a matching name alone is not enough.
    fs::create_directories(tree.mod("folder") / "QBD" / "MyWorld" / "Draxel.ZIP");
    EXPECT_TRUE(korv3::mod_world_file(tree.mod("zip").string(), "myworld"));
    EXPECT_TRUE(korv3::mod_world_file(tree.mod("zip").string(), "MYWORLD"));
    EXPECT_TRUE(korv3::mod_world_file(tree.mod("json").string(), "Mesa"));
    EXPECT_FALSE(korv3::mod_world_file(tree.mod("folder").string(), "myworld"));
    EXPECT_FALSE(korv3::mod_world_file(tree.mod("zip").string(), "other"));
}

// Each ScriptPlaces fills one source only, so a true answer can come from nowhere else. The empty
// one leaves just the built-in worlds, c1 and C4B among those.
TEST(WorldHasScript, BuiltInNamedInTheArchiveOrLooseInAFolder) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "b" / "Dune.GS", "set DB dune\n");
    korv3::ScriptPlaces none;
    EXPECT_TRUE(korv3::world_has_script(none, "c1"));
    EXPECT_TRUE(korv3::world_has_script(none, "C4B"));
    EXPECT_FALSE(korv3::world_has_script(none, "myworld"));
    korv3::ScriptPlaces archived;
    archived.script_names = {"other.gs", "MyWorld.GS"};
    EXPECT_TRUE(korv3::world_has_script(archived, "myworld"));
    korv3::ScriptPlaces folders;
    // Folder a is never created: a missing folder is passed over and the search goes on to b,
    // where dune matches Dune.GS.
    folders.folders = {(dir / "a").string(), (dir / "b").string()};
    EXPECT_TRUE(korv3::world_has_script(folders, "dune"));
    EXPECT_FALSE(korv3::world_has_script(folders, "mesa"));
}

// The row's key names the definition, dfn_<key>.qrd, and its model names the entry
// mech_<model>.flt, so hawk can borrow raven's model. An empty answer means both were found. At
// the end both kite's definition and hawk's model are missing, and the definition is the one
// reported.
TEST(ModMechFilesMissing, LooksForTheDefinitionAndTheModelTheRowNames) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    tree.file("m", "qbd/dfn_hawk.qrd", "x")
        .file("m", "qbd/mechlib.qbd", kv3test::build_qbd({{"mech_raven.flt", "m"}}));
    const std::vector<std::string> folders = {tree.mod("m").string()};
    korv3::ModMechRow row;
    row.key = "hawk";
    row.model = "raven";
    EXPECT_EQ(korv3::mod_mech_files_missing(row, folders), "");
    row.model = "hawk";
    EXPECT_EQ(korv3::mod_mech_files_missing(row, folders), "no mech_hawk.flt in mechlib.qbd");
    row.key = "kite";
    EXPECT_EQ(korv3::mod_mech_files_missing(row, folders), "no dfn_kite.qrd in the reader archive");
}

TEST(ModArchives, EveryFormAnEntryMayComeIn) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    tree.file("loose", "qbd/e.qrd", "x")
        .file("json", "qbd/reader/e.qrd.json", "{}")
        .file("entries", "qbd/reader.qbd.entries", kv3test::build_qbd({{"E.QRD", "x"}}))
        .file("whole", "qbd/reader.qbd", kv3test::build_qbd({{"e.qrd", "x"}}))
        .file("lacks", "qbd/reader.qbd", kv3test::build_qbd({{"other.qrd", "x"}}))
        .file("broken", "qbd/reader.qbd", "not an archive");
    // A folder with the entry's own name, which must not pass for the json file.
    fs::create_directories(tree.mod("dirjson") / "qbd" / "reader" / "e.qrd.json");
    // One zip holds E.QRD.JSON at its top, the other holds it under E/, and only the first counts.
    // Each zip is made in a subshell, so the cd into z does not move the steps after it. The steps
    // are joined by &&, so a result of 0 means all of them ran.
    ASSERT_EQ(
        kv3test::run(
            "cd '" + dir.path().string() +
            "' && mkdir -p z/E && echo x > z/E.QRD.JSON && echo y > z/E/e.qrd.json"
            " && mkdir -p mods/zip/qbd && (cd z && zip -q ../mods/zip/qbd/reader.zip E.QRD.JSON)"
            " && mkdir -p mods/deepzip/qbd && (cd z && zip -q ../mods/deepzip/qbd/reader.zip E/e.qrd.json)"),
        0);
    // The order of mods is the order of the search. loose tells whether a bare qbd/e.qrd counts as
    // holding the entry.
    auto ask = [&](std::vector<std::string> mods, bool loose) {
        std::vector<std::string> folders;
        for (const std::string& m : mods) folders.push_back(tree.mod(m).string());
        return korv3::mod_archives(folders, "qbd/reader.qbd", "e.qrd", loose);
    };
    EXPECT_FALSE(ask({}, true));
    EXPECT_TRUE(ask({"loose"}, true));
    EXPECT_FALSE(ask({"loose"}, false));
    EXPECT_TRUE(ask({"json"}, false));
    EXPECT_FALSE(ask({"dirjson"}, false));
    EXPECT_TRUE(ask({"zip"}, false));
    EXPECT_FALSE(ask({"deepzip"}, false));
    EXPECT_TRUE(ask({"entries"}, false));
    EXPECT_TRUE(ask({"whole"}, false));
    // The first whole copy decides; forms before it still count.
    EXPECT_FALSE(ask({"lacks", "json"}, false));
    // The same two mods the other way round: json answers before the whole archive in lacks is
    // reached.
    EXPECT_TRUE(ask({"json", "lacks"}, false));
    // An unreadable whole archive ends the search as well, though the next mod has the entry.
    EXPECT_FALSE(ask({"broken", "whole"}, false));
}

// Differs from the old game: a zip is read for its directory only; one whose
// end record puts its directory past the file's size holds nothing, and the
// search goes on with the next mod.
TEST(ModArchives, AZipWhoseDirectoryLiesPastItsSizeHoldsNothing) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    // The record comes to 22 bytes: 4 of signature, 4 of disk numbers, 4 of counts, 4 of size, 4
    // of offset and 2 of comment length. It claims a directory of 100000 bytes from offset 0. The
    // zero bytes are added by count, since a C string literal would end at the first one.
    std::string end_record = "PK\x05\x06";
    end_record += std::string(4, '\0');
    kv3test::put_u32(end_record, 0x00010001u);  // one entry on this disk, one in all
    kv3test::put_u32(end_record, 100000);       // the directory's size, past the file
    kv3test::put_u32(end_record, 0);            // its offset
    end_record += std::string(2, '\0');
    tree.file("badzip", "qbd/reader.zip", end_record).file("json", "qbd/reader/e.qrd.json", "{}");
    const auto ask = [&](std::vector<std::string> mods) {
        std::vector<std::string> folders;
        for (const std::string& m : mods) folders.push_back(tree.mod(m).string());
        return korv3::mod_archives(folders, "qbd/reader.qbd", "e.qrd", false);
    };
    EXPECT_FALSE(ask({"badzip"}));
    // Unlike a broken reader.qbd, which ends the search, a bad zip lets the next mod answer.
    EXPECT_TRUE(ask({"badzip", "json"}));
}

// The form without a game key answers for this program and is false for all seven paths. For
// kv3vr, anim.zip counts inside a world's folder but not directly under qbd, while an anim folder
// counts in both places. A path outside qbd does not count.
TEST(IsUnreadAnimPath, OnlyTheExpansionSkipsAnimationDefinitions) {
    struct Case {
        const char* path;
        bool expansion;
    };
    const Case cases[] = {
        {"qbd/anim/x.json", true},  {"qbd/c1/anim.zip", true}, {"qbd/c1/anim/x.json", true},
        {"qbd/c1/anim.qbd", false}, {"qbd/anim.zip", false},   {"qbd/c1", false},
        {"anim/x.json", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(korv3::is_unread_anim_path(c.path));
        EXPECT_EQ(korv3::is_unread_anim_path_for(c.path, "kv3vr"), c.expansion);
    }
}

}  // namespace
