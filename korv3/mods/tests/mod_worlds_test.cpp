// A mod's new worlds: what makes a folder a world, its mission numbers, its
// build script and scenery, the files it lacks; and script archives read.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korv3/mods/mod_worlds.h"
#include "testing/interp_archive_writer.h"
#include "testing/mod_tree.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using kv3test::InterpScript;
using Lines = std::vector<std::vector<std::string>>;

// A script whose lines end with the line of byte count 0.
InterpScript ended(std::string name, Lines lines) {
    // The eight NULs form one whole line header, byte count 0 followed by word count 0, the same
    // two zeros that close the hand-made script further down. Lines of an archived script read
    // back only if this end mark is there.
    return InterpScript(std::move(name), std::move(lines), 0, {}, std::string(8, '\0'));
}

// The prefix and extension match in any case, and only digits may stand between them: at least
// one, with four accepted and five refused. Leading zeros fall away, so 007 gives 7. Because 0 is
// a valid number, -1 is the answer for no match.
TEST(MissionNumber, PrefixDigitsAndQbd) {
    struct Case {
        const char* name;
        const char* prefix;
        int number;
    };
    const Case cases[] = {
        {"readerm3.qbd", "readerm", 3},       {"READERM3.QBD", "readerm", 3},
        {"readerm007.qbd", "readerm", 7},     {"readerm0.qbd", "readerm", 0},
        {"readerm9999.qbd", "readerm", 9999}, {"readerm12345.qbd", "readerm", -1},
        {"readerm.qbd", "readerm", -1},       {"readermx1.qbd", "readerm", -1},
        {"readermp10.qbd", "readerm", -1},    {"readermp10.qbd", "readermp", 10},
        {"readeria2.qbd", "readeria", 2},     {"readerm1.qrd", "readerm", -1},
        {"xreaderm1.qbd", "readerm", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(korv3::mission_number(c.name, c.prefix), c.number);
    }
}

TEST(IsBuiltinWorld, TheGamesNineWorldsInAnyCase) {
    for (const char* w : {"c1", "C2", "c3", "c4", "T1", "c4B", "LAB", "dev1", "Dev2"})
        EXPECT_TRUE(korv3::is_builtin_world(w)) << w;
    // The whole name is compared without trimming, so a trailing space is enough to make "c1 " a
    // different world.
    for (const char* w : {"c5", "mesa", "", "c1 "}) EXPECT_FALSE(korv3::is_builtin_world(w)) << w;
}

TEST(LessIgnoringCase, LowerCasedBytewiseShorterFirst) {
    EXPECT_TRUE(korv3::less_ignoring_case("Alpha", "beta"));
    EXPECT_FALSE(korv3::less_ignoring_case("beta", "Alpha"));
    // Compared without lower-casing, 'a' (97) would sort after 'A' (65) and this would be false;
    // lower-cased, "ab" is the start of "abc" and comes first.
    EXPECT_TRUE(korv3::less_ignoring_case("ab", "ABC"));
    // Names that differ only in case count as equal, so neither is less; a sort needs this
    // strictness from its comparison.
    EXPECT_FALSE(korv3::less_ignoring_case("AB", "ab"));
}

TEST(WorldMissions, OnlyNewWorldFoldersWithASignature) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    // Each folder tests one rule: C1 is a built-in world, a space or a dot in the name rules a
    // folder out, and "bare" has no signature. The three that stay show the accepted signatures:
    // draxel.qbd, draxel/metadata.json and a zip, in any case.
    tree.world("m", "C1", "draxel.qbd")
        .world("m", "my world", "draxel.qbd")
        .world("m", "mesa.2", "draxel.qbd")
        .world("m", "mesa", "draxel/metadata.json")
        .world("m", "bare", "", {"reader.qbd"})
        .world("m", "beta", "DRAXEL.ZIP")
        .world("m", "Alpha", "draxel.qbd");
    // A signature must be a file, so a directory named draxel.qbd does not make "dirsig" a world.
    fs::create_directories(tree.mod("m") / "qbd" / "dirsig" / "draxel.qbd");
    // The link leads to a folder that does qualify, so its absence from the result shows that
    // symlinked folders are skipped and mesa is not listed twice.
    fs::create_directory_symlink(tree.mod("m") / "qbd" / "mesa", tree.mod("m") / "qbd" / "linked");
    std::vector<std::string> names;
    for (const korv3::ModWorld& w : korv3::world_missions(tree.mod("m").string())) names.push_back(w.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "mesa"}));

    // One mod has no qbd folder and the other has a plain file by that name; both must give an
    // empty list, not an error.
    tree.folder("noqbd").file("qbdfile", "qbd", "x");
    EXPECT_TRUE(korv3::world_missions(tree.mod("noqbd").string()).empty());
    EXPECT_TRUE(korv3::world_missions(tree.mod("qbdfile").string()).empty());
}

TEST(WorldMissions, MissionMapsAndMissingFiles) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    tree.world("m", "mesa", "draxel.zip",
               {"READERM3.QBD", "readerm1.qbd", "readerm01.qbd", "readeria2.qbd", "readermp10.qbd",
                "readerm12345.qbd", "readerm.qbd", "readermx1.qbd", "Reader.qbd"});
    fs::create_directories(tree.mod("m") / "qbd" / "mesa" / "rtexture.qbd");
    const std::vector<korv3::ModWorld> worlds = korv3::world_missions(tree.mod("m").string());
    ASSERT_EQ(worlds.size(), 1u);
    const korv3::ModWorld& w = worlds[0];
    // Numbers come out in ascending order and duplicates stay: readerm1 and readerm01 both parse
    // to 1. The mp map 10 is not among them, since 'p' is no digit after "readerm".
    EXPECT_EQ(w.missions, (std::vector<std::int32_t>{1, 1, 3}));
    EXPECT_EQ(w.ia_maps, std::vector<std::int32_t>{2});
    EXPECT_EQ(w.mp_maps, std::vector<std::int32_t>{10});
    EXPECT_FALSE(w.script_in_folder);
    EXPECT_FALSE(w.script_in_archive);
    EXPECT_EQ(w.scenery_from, "");
    // rtexture.qbd is a folder, so it counts as missing.
    EXPECT_EQ(w.missing, (std::vector<std::string>{"rtexture.qbd", "anim.qbd"}));
}

korv3::ModWorld one_world(const kv3test::ModTree& tree, const std::string& mod) {
    const std::vector<korv3::ModWorld> worlds = korv3::world_missions(tree.mod(mod).string());
    EXPECT_EQ(worlds.size(), 1u);
    // An ASSERT cannot be used in a function that returns a value, so an empty list yields a
    // default world instead of an access past the end.
    return worlds.empty() ? korv3::ModWorld() : worlds[0];
}

TEST(WorldMissions, TheSceneryTheBuildScriptLoads) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    struct Case {
        const char* script;
        const char* scenery;
    };
    // Where two lines name a scenery, the later one's is expected: c2 after mesa2, dune after c2.
    // A name equal to the world's own, in any case, counts as none. Blanks, tabs and a carriage
    // return are stripped, while the name keeps its case, as C4 does. A bare ".gs" or another
    // extension names nothing.
    const Case cases[] = {
        {"set db mesa2\nsource c2.gs\n", "c2"},
        {"set DB Mesa\n", ""},
        {"source scripts/c2.gs\nsource c3.gs\n", "c3"},
        {"source c2.gs\r\nset DB dune\r\n", "dune"},
        {"\t SOURCE   C4.GS  \n", "C4"},
        {"source .gs\nsource x.g\n", ""},
        {"set DB\nsource mesa.gs\n", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string mod = "m" + std::to_string(n++);
        // Each case gets its own mod, so no earlier script is in reach. Supplying reader.qbd and
        // rtexture.qbd leaves anim.qbd as the one file that can be missing.
        tree.world(mod, "mesa", "draxel.qbd", {"reader.qbd", "rtexture.qbd"}).file(mod, "Mesa.gs", c.script);
        const korv3::ModWorld w = one_world(tree, mod);
        EXPECT_TRUE(w.script_in_folder);
        EXPECT_EQ(w.scenery_from, c.scenery);
        // A world on another's scenery does not need animations of its own.
        EXPECT_EQ(w.missing, std::string(c.scenery).empty() ? std::vector<std::string>{"anim.qbd"}
                                                            : std::vector<std::string>{});
    }
}

TEST(WorldMissions, TheArchivedScriptWinsOverTheLooseOne) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    // All three scripts name a different scenery, so the result tells which was read: not the
    // loose one, nor the archive's first, but the entry matching the world's name in any case.
    tree.world("m", "mesa", "draxel.qbd")
        .file("m", "mesa.gs", "set DB loose\n")
        .interp("m", {InterpScript("other.gs", {{"set", "DB", "no"}}),
                      ended("MESA.GS", {{"set", "DB", "packed"}})});
    const korv3::ModWorld w = one_world(tree, "m");
    EXPECT_TRUE(w.script_in_folder);
    EXPECT_TRUE(w.script_in_archive);
    EXPECT_EQ(w.scenery_from, "packed");

    // A count the file cannot hold: no names at all.
    tree.world("n", "mesa", "draxel.qbd")
        .interp("n", {ended("mesa.gs", {{"set", "DB", "packed"}})},
                kv3test::InterpArchiveOptions{0x08971119, 7, 40});
    // Forty table entries of 128 bytes after a 12-byte header would need 5132 bytes, far more than
    // one short script fills.
    EXPECT_FALSE(one_world(tree, "n").script_in_archive);
}

TEST(InterpScriptNames, NamesInStoredOrderOrNothing) {
    kv3test::TempDir dir;
    // The name field is 120 bytes with a closing NUL, so the 130-letter name comes back as 119
    // letters.
    const std::string archive = kv3test::build_interp_archive(
        {InterpScript("First.gs", {{"a"}}), InterpScript(std::string(130, 'n'), {{"b"}})});
    kv3test::write_file(dir / "i.qbd", archive);
    kv3test::save_seed("fuzz_interp_scripts", "two", archive);
    EXPECT_EQ(korv3::interp_script_names((dir / "i.qbd").string()),
              (std::vector<std::string>{"First.gs", std::string(119, 'n')}));
    kv3test::write_file(
        dir / "magic.qbd",
        kv3test::build_interp_archive({InterpScript("a.gs", {})}, kv3test::InterpArchiveOptions{1, 7, {}}));
    EXPECT_TRUE(korv3::interp_script_names((dir / "magic.qbd").string()).empty());
    // Eleven bytes is one short of the 12-byte header.
    kv3test::write_file(dir / "short.qbd", archive.substr(0, 11));
    EXPECT_TRUE(korv3::interp_script_names((dir / "short.qbd").string()).empty());
    EXPECT_TRUE(korv3::interp_script_names((dir / "none.qbd").string()).empty());
}

TEST(InterpScriptLines, WordsOfEveryLineOrNothingWhenOneIsBroken) {
    kv3test::TempDir dir;
    // The wanted script is stored second, so it is found only by its own table entry.
    const std::string good = kv3test::build_interp_archive(
        {InterpScript("a.gs", {{"x"}}), ended("B.GS", {{"set", "DB", "mesa"}, {"one"}, {}})});
    kv3test::write_file(dir / "good.qbd", good);
    kv3test::save_seed("fuzz_interp_scripts", "good", good);
    EXPECT_EQ(korv3::interp_script_lines((dir / "good.qbd").string(), "b.gs"),
              (Lines{{"set", "DB", "mesa"}, {"one"}, {""}}));
    EXPECT_TRUE(korv3::interp_script_lines((dir / "good.qbd").string(), "c.gs").empty());

    // Hand-made lines: two NULs hold an empty word; a line of only its NUL is
    // one empty word; the byte count 0 ends the script.
    std::string raw;
    kv3test::put_u32(raw, 0x08971119);
    kv3test::put_u32(raw, 7);
    kv3test::put_u32(raw, 1);
    std::string name = "s.gs";
    name.resize(120, '\0');
    raw += name;
    kv3test::put_u32(raw, 0);
    // The script's offset from the start of the file: the 12-byte header plus one entry of 120
    // name bytes and two 4-byte numbers, 140 in all.
    kv3test::put_u32(raw, 12 + 128);
    // The explicit length keeps all five bytes; without it the string would end at the first NUL
    // and hold just "a".
    const std::string words = std::string("a\0\0b\0", 5);
    kv3test::put_u32(raw, static_cast<std::uint32_t>(words.size()));
    kv3test::put_u32(raw, 3);
    raw += words;
    kv3test::put_u32(raw, 2);
    // This word count is deliberately at odds with the line, which holds one word: {"c"} is still
    // expected, so words come from splitting the bytes at NULs.
    kv3test::put_u32(raw, 0);
    raw += std::string("c", 1) + '\0';
    kv3test::put_u32(raw, 0);
    kv3test::put_u32(raw, 0);
    kv3test::write_file(dir / "raw.qbd", raw);
    kv3test::save_seed("fuzz_interp_scripts", "raw", raw);
    EXPECT_EQ(korv3::interp_script_lines((dir / "raw.qbd").string(), "S.GS"), (Lines{{"a", "", "b"}, {"c"}}));

    // The second line runs past the file's end: no lines at all.
    std::string broken = raw.substr(0, raw.size() - 8);
    broken.resize(broken.size() - 1);
    // Offset 153 is the first byte of the second line's byte count, past the first line's 8-byte
    // header and 5 bytes. After the cuts above, one byte follows that line's header. The first
    // line is still whole, yet it must not be returned alone.
    broken[12 + 128 + 8 + 5] = static_cast<char>(40);
    kv3test::write_file(dir / "broken.qbd", broken);
    EXPECT_TRUE(korv3::interp_script_lines((dir / "broken.qbd").string(), "s.gs").empty());
    // A script without its end mark runs into the file's end: nothing either.
    kv3test::write_file(dir / "unended.qbd", raw.substr(0, raw.size() - 8));
    // Both lines are intact here and just the final 8 zero bytes are gone, so the absent end mark
    // alone empties the result.
    EXPECT_TRUE(korv3::interp_script_lines((dir / "unended.qbd").string(), "s.gs").empty());
}

}  // namespace
