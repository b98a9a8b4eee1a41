// mod.txt read into the mod record, the game key's rules, the mods folder scan
// and the older ticks of kv3.cfg.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draxel/qreader/key_observer.h"
#include "korv3/mods/mod_info.h"
#include "testing/mod_tree.h"
#include "testing/testing.h"

namespace {

using korv3::ModInfo;

// Drops the yes or no of mod_parse_for, since a refusal can be read from info.problem. The key
// stands for the game that is asking.
ModInfo parse(const std::string& text, const char* key = "kv3") {
    ModInfo info;
    korv3::mod_parse_for(text, info, key);
    return info;
}

// The description keeps its later equals signs, as only the first one splits the line. A line with
// no equals sign, an empty key and the unknown key shoe are passed over without a problem, unlike
// in a campaign file, where an unknown key is an error.
TEST(ModParse, LinesAreTrimmedSplitAtTheFirstEqualsAndSkippedWhenUnusable) {
    const ModInfo m = parse(
        "   # an indented comment\n"
        "NAME = My Mod \n"
        "description=a=b = c\n"
        "author\n"
        "=orphan\n"
        "\t\n"
        "shoe=size 9\n");
    EXPECT_EQ(m.name, "My Mod");
    EXPECT_EQ(m.description, "a=b = c");
    EXPECT_EQ(m.author, "");
    EXPECT_EQ(m.problem, "");
}

// A carriage return left on a value would show here as a version of "1.0\r" or a world that never
// matches.
TEST(ModParse, CrLfReadsLikeLf) {
    const std::string lf = "name=x\nversion=1.0\nworld=mesa\n";
    const std::string crlf = "name=x\r\nversion=1.0\r\nworld=mesa\r\n";
    const ModInfo a = parse(lf), b = parse(crlf);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.version, "1.0");
    EXPECT_EQ(b.worlds, a.worlds);
}

// world is a list, so its empty line adds nothing and mesa and dune remain. anim is a single key,
// so the empty anim= after anim=defs takes effect and turns the flag off again.
TEST(ModParse, SingleKeysTakeTheLastLineAndListKeysSkipEmptyValues) {
    const std::string text =
        "name=first\nname=second\n"
        "world=\nworld=mesa\nworld=dune\n"
        "anim=defs\nanim=\n"
        "campaign=a.txt\nconflicts=Other Mod\nmech=hawk tech=clan\nweapon=zap ammo=no\n"
        "game_version=1.1.0\nkind=assets\nbase=kv3\nsalvage_chance=40\nmission_salvage=c1 1 50\n"
        "needs=other 1.2\nia_world=w1 Red Sands\n";
    kv3test::save_seed("fuzz_mod_parse", "every_key", text);
    const ModInfo m = parse(text);
    EXPECT_EQ(m.name, "second");
    EXPECT_EQ(m.worlds, (std::vector<std::string>{"mesa", "dune"}));
    EXPECT_FALSE(m.anim_defs_only);
    EXPECT_EQ(m.campaigns, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(m.conflicts, std::vector<std::string>{"Other Mod"});
    EXPECT_EQ(m.mechs, std::vector<std::string>{"hawk tech=clan"});
    EXPECT_EQ(m.weapons, std::vector<std::string>{"zap ammo=no"});
    EXPECT_EQ(m.game_version, "1.1.0");
    EXPECT_EQ(m.kind, "assets");
    EXPECT_EQ(m.base, "kv3");
    EXPECT_EQ(m.salvage_chance, "40");
    EXPECT_EQ(m.mission_salvage, std::vector<std::string>{"c1 1 50"});
    // The value defs is matched in any letter case.
    EXPECT_TRUE(parse("name=x\nanim=DEFS\n").anim_defs_only);
}

// The last word is a version when it starts with a digit, or with v or V and then a digit. So "v2"
// is split off, while "x1" and a lone "v" stay in the mod's name. Blanks inside the name are kept
// as written, as in "two  words".
TEST(ModParse, NeedsSplitsAVersionOffTheLastWord) {
    struct Case {
        const char* value;
        const char* mod;
        const char* version;
    };
    const Case cases[] = {
        {"other 1.2", "other", "1.2"}, {"other v2", "other", "v2"},         {"other V3.1", "other", "V3.1"},
        {"Big Mod", "Big Mod", ""},    {"other x1", "other x1", ""},        {"other\t4", "other", "4"},
        {"solo", "solo", ""},          {"two  words 7", "two  words", "7"}, {"other v", "other v", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const ModInfo m = parse(std::string("name=x\nneeds=") + c.value + "\n");
        // Guards needs[0] below, which must not be read from an empty list.
        ASSERT_EQ(m.needs.size(), 1u);
        EXPECT_EQ(m.needs[0].first, c.mod);
        EXPECT_EQ(m.needs[0].second, c.version);
    }
}

// The title keeps its inner blanks, so "Red   Sands" still has three. A world with no title is
// listed with an empty one.
TEST(ModParse, IaWorldSplitsAtTheFirstBlank) {
    const ModInfo m = parse("name=x\nia_world=w1 Red   Sands\nia_world=w2\nia_world=w3\tDusk\n");
    ASSERT_EQ(m.ia_worlds.size(), 3u);
    EXPECT_EQ(m.ia_worlds[0], std::make_pair(std::string("w1"), std::string("Red   Sands")));
    EXPECT_EQ(m.ia_worlds[1], std::make_pair(std::string("w2"), std::string()));
    EXPECT_EQ(m.ia_worlds[2], std::make_pair(std::string("w3"), std::string("Dusk")));
}

// The name is judged before the game: for=kv3vr without a name reports only the missing name. An
// empty name= after a good one leaves no name, since the last line wins. The first word of for= is
// compared whole and in any letter case, so "KV3 1.2" fits kv3 and kv3x does not. An empty for= is
// no problem.
TEST(ModParse, ProblemsOfTheNameAndTheGame) {
    struct Case {
        const char* text;
        const char* key;
        const char* problem;
    };
    const Case cases[] = {
        {"", "kv3", "mod.txt has no name= line"},
        {"# only a comment\n", "kv3", "mod.txt has no name= line"},
        {"name=a\nname=\n", "kv3", "mod.txt has no name= line"},
        {"for=kv3vr\n", "kv3", "mod.txt has no name= line"},
        {"name=a\nfor=KV3 1.2\n", "kv3", ""},
        {"name=a\nfor=\n", "kv3", ""},
        {"name=a\nfor=kv3vr\n", "kv3", "it is for kv3vr, not Korvash 3"},
        {"name=a\nfor=kv3\n", "kv3vr", "it is for kv3, not Varrow's Reach"},
        {"name=a\nfor=Kv3VR 1.0\n", "kv3vr", ""},
        {"name=a\nfor=kv3x\n", "kv3", "it is for kv3x, not Korvash 3"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        kv3test::save_seed("fuzz_mod_parse", "problem" + std::to_string(n++), c.text);
        ModInfo m;
        // The return value and the problem must agree: true exactly when the problem is empty.
        EXPECT_EQ(korv3::mod_parse_for(c.text, m, c.key), std::string(c.problem).empty());
        EXPECT_EQ(m.problem, c.problem);
    }
}

// mod_parse takes no key and judges the mod as one for this program, so a kv3vr mod is refused.
TEST(ModParse, ThisProgramIsTheGameItself) {
    EXPECT_EQ(korv3::this_game_key(), "kv3");
    ModInfo m;
    EXPECT_FALSE(korv3::mod_parse("name=a\nfor=kv3vr\n", m));
    EXPECT_EQ(m.problem, "it is for kv3vr, not Korvash 3");
}

// The way from the plain callback to the test's vector. It is set only while the observer is
// installed.
std::vector<std::string>* g_seen = nullptr;
void remember_key(void*, const char* key, const void* node) {
    // A key of mod.txt is told with a null node.
    EXPECT_EQ(node, nullptr);
    g_seen->push_back(key);
}

// Keys are tried from the top of the table until one takes the line. for is the fourth, so for=kv3
// tells four keys, while an unknown key is tried against all 18. A comment or a line with no
// equals sign is dropped before any key is tried.
TEST(ModParse, TheKeyObserverSeesEveryKeyTestedInTableOrder) {
    const std::vector<std::string> all = {"name",
                                          "version",
                                          "author",
                                          "for",
                                          "description",
                                          "world",
                                          "mech",
                                          "weapon",
                                          "campaign",
                                          "anim",
                                          "needs",
                                          "conflicts",
                                          "game_version",
                                          "kind",
                                          "base",
                                          "salvage_chance",
                                          "mission_salvage",
                                          "ia_world"};
    struct Case {
        const char* text;
        std::size_t seen;  // keys told, from the first in table order
    };
    const Case cases[] = {
        {"name=x\n", 1},
        {"unknown=1\n", 18},
        {"for=kv3\n", 4},
        {"ia_world=w\n", 18},
        // An empty list value does not take the line, so every key is tested.
        {"world=\n", 18},
        {"# no\n", 0},
        {"no equals\n", 0},
    };
    std::vector<std::string> seen;
    g_seen = &seen;
    *qrdr::key_observer() = remember_key;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each row counts from zero; otherwise the keys of earlier texts would be added to its
        // own.
        seen.clear();
        parse(c.text);
        // The first c.seen names of the table, so the order is checked as well as the number.
        EXPECT_EQ(seen, std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(c.seen)));
    }
    *qrdr::key_observer() = nullptr;
    g_seen = nullptr;
}

// All six white space characters go from both ends, the blank between a and b stays, and a text of
// nothing but white space becomes empty.
TEST(TrimSpaces, RemovesTheCLibrarysWhiteSpaceAtBothEnds) {
    EXPECT_EQ(korv3::trim_spaces(" \t\r\n\v\fa b\f\v\n\r\t "), "a b");
    EXPECT_EQ(korv3::trim_spaces(" \t "), "");
}

// ---- The mods folder.

TEST(ScanMods, ListsEachFolderInByteOrderWithItsProblem) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    // Capital C is byte 0x43 and small a is 0x61, so C sorts before a and b. The plain file
    // pack.zip is not listed, which leaves three mods. Folder a has no mod.txt and is still
    // listed, with its problem.
    tree.mod_txt("b", {"name=Bee", "version=2"})
        .mod_txt("C", {"name=Cee", "for=kv3vr"})
        .folder("a")
        .file("", "pack.zip", "PK");
    const std::vector<ModInfo> mods = korv3::scan_mods(dir.path().string());
    ASSERT_EQ(mods.size(), 3u);
    EXPECT_EQ(mods[0].folder, "C");
    EXPECT_EQ(mods[0].problem, "it is for kv3vr, not Korvash 3");
    EXPECT_EQ(mods[1].folder, "a");
    EXPECT_EQ(mods[1].path, (dir.path() / "mods" / "a").generic_string());
    EXPECT_EQ(mods[1].problem, "no mod.txt");
    EXPECT_EQ(mods[1].name, "");
    EXPECT_EQ(mods[2].folder, "b");
    EXPECT_EQ(mods[2].name, "Bee");
    EXPECT_EQ(mods[2].version, "2");
    EXPECT_EQ(mods[2].problem, "");
}

// An empty path and a folder without mods in it both give an empty list, not a failure.
TEST(ScanMods, NothingWithoutAPathOrAModsFolder) {
    kv3test::TempDir dir;
    EXPECT_TRUE(korv3::scan_mods("").empty());
    EXPECT_TRUE(korv3::scan_mods(dir.path().string()).empty());
}

TEST(ScanMods, ALinkToAFolderIsAModButALinkOutOfTheModsFolderIsNeverRead) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    tree.mod_txt("real", {"name=Real"});
    kv3test::write_file(dir / "elsewhere" / "mod.txt", "name=Outside\n");
    // inner leads to a folder that is itself inside mods and reads as Real. outer leads out of it:
    // it stays in the list with a problem, and its empty name shows that the mod.txt there was not
    // taken.
    tree.link("inner", tree.mod("real")).link("outer", dir / "elsewhere");
    const std::vector<ModInfo> mods = korv3::scan_mods(dir.path().string());
    ASSERT_EQ(mods.size(), 3u);
    EXPECT_EQ(mods[0].folder, "inner");
    EXPECT_EQ(mods[0].name, "Real");
    EXPECT_EQ(mods[0].problem, "");
    EXPECT_EQ(mods[1].folder, "outer");
    EXPECT_EQ(mods[1].name, "");
    EXPECT_EQ(mods[1].problem, "its folder is a link out of the mods folder");
    EXPECT_EQ(mods[2].folder, "real");
}

// The prefix must stand at the very start of the line and in small letters, so "Mod=beta" and "
// mod=gamma" are skipped, as is "mo", which is shorter than the prefix. A bare mod= gives an empty
// name, which is kept. With CR LF line ends the result must be the same "alpha", without the
// carriage return.
TEST(ReadEnabledMods, TakesTheLinesThatBeginModEquals) {
    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf);
        kv3test::TempDir dir;
        kv3test::ModTree(dir.path())
            .kv3_cfg({"install=x", "mod=alpha", "Mod=beta", "mod=", " mod=gamma", "mo"}, crlf);
        EXPECT_EQ(korv3::read_enabled_mods(dir.path().string()), (std::vector<std::string>{"alpha", ""}));
    }
    // A folder with no kv3.cfg simply has no mods enabled.
    kv3test::TempDir empty;
    EXPECT_TRUE(korv3::read_enabled_mods(empty.path().string()).empty());
    EXPECT_TRUE(korv3::read_enabled_mods("").empty());
}

}  // namespace
