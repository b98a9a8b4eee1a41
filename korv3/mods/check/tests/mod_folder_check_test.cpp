// The mod folder check's sorting and refusals, and the checksums check.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korv3/mods/check/mod_folder_check.h"
#include "korv3/mods/tests/mod_add_fixtures.h"
#include "testing/testing.h"
#include "tolvek/digest/sha256.h"

namespace {

namespace fs = std::filesystem;
using modadd::Item;
using Names = std::vector<std::string>;

// The names come in pairs that differ by place or spelling: kv3-mod-added.txt and saves/ are set
// aside at the top of the mod, yet maps/kv3-mod-added.txt and maps/saves/keep.qrd stay. The link
// under campaigns/ raises no problem, because that folder is set aside whole.
TEST(ModFolderCheck, SortsAndSetsAside) {
    kv3test::TempDir tmp;
    modadd::make_tree(tmp.path(), {{"mod.txt", "name=M\n"},
                                   {"kv3-mod-added.txt", "a"},
                                   {"KV3-Checksums.txt", "c"},
                                   {"maps/kv3-mod-added.txt", "inner"},
                                   {"saves/x.sav", "s"},
                                   {"Pilots/p.plt", "p"},
                                   modadd::link("campaigns/l", "/"),
                                   {"maps/saves/keep.qrd", "k"},
                                   {"notes.LOG", "l"},
                                   {"map.qrd.BAK", "b"},
                                   {"x.saving", "x"},
                                   {"maps/._map.qrd", "m"},
                                   {"maps/Thumbs.DB", "t"},
                                   {"b.qrd", "b"}});
    const auto r = korv3::mod_folder_check(tmp.path().string());
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.files, (Names{"b.qrd", "maps/kv3-mod-added.txt", "maps/saves/keep.qrd", "mod.txt"}));
    // The vectors compare in order, and the order is by bytes, so capitals come before small
    // letters. A folder set aside is listed once with a closing slash, as spelled on disk, and not
    // file by file.
    EXPECT_EQ(r.left_out,
              (Names{"KV3-Checksums.txt", "Pilots/", "campaigns/", "kv3-mod-added.txt", "map.qrd.BAK",
                     "maps/._map.qrd", "maps/Thumbs.DB", "notes.LOG", "saves/", "x.saving"}));
}

TEST(ModFolderCheck, Refusals) {
    struct Case {
        std::vector<Item> items;
        std::string problem;
    };
    // The link is refused although its target, a.txt, lies inside the mod. The con case shows that
    // folder parts of a path are held to the Windows rules too, not just the file's own name.
    const Case cases[] = {
        {{{"kv3-mod-added.txt", "a"}, {"kv3-mod-left-out.txt", "b"}}, "it holds no files of its own"},
        {{{"a.txt", "a"}, modadd::link("maps/l", "../a.txt")},
         "it holds a link (maps/l), which a mod cannot have"},
        {{{"a.txt", "a"}, {"f", "", Item::fifo, ""}}, "it holds a special file (f)"},
        {{{"con/a.txt", "a"}}, "it holds a name Windows cannot hold (con/a.txt): rename it first"},
        {{{"a:b", "a"}}, "it holds a name Windows cannot hold (a:b): rename it first"},
    };
    for (const Case& c : cases) {
        kv3test::TempDir tmp;
        modadd::make_tree(tmp / "m", c.items);
        EXPECT_EQ(korv3::mod_folder_check((tmp / "m").string()).problem, c.problem);
    }
    kv3test::TempDir tmp;
    EXPECT_EQ(korv3::mod_folder_check((tmp / "none").string()).problem, "its folder is not there any more");
    // This needs a file system that tells case apart; elsewhere the two names would be one file.
    // Only the start of the sentence is compared, so the test does not fix how the two names are
    // given.
    modadd::make_tree(tmp / "twins", {{"Map.qrd", "a"}, {"map.QRD", "b"}});
    EXPECT_TRUE(korv3::mod_folder_check((tmp / "twins").string())
                    .problem.starts_with("it holds two files whose names differ only in case ("));
}

TEST(ModFolderCheck, FileLimit) {
    kv3test::TempDir tmp;
    // Files f0 to f19999 make exactly 20000, which still passes, so the limit is inclusive; the
    // one written after that is refused.
    for (int i = 0; i < 20000; ++i) kv3test::write_file(tmp / ("f" + std::to_string(i)), "");
    EXPECT_EQ(korv3::mod_folder_check(tmp.path().string()).problem, "");
    kv3test::write_file(tmp / "one-more", "");
    EXPECT_EQ(korv3::mod_folder_check(tmp.path().string()).problem, "it holds more than 20000 files");
}

TEST(ModFolderCheck, Clutter) {
    // The last part of the path decides, whatever its case. The fixed names must match whole, so
    // thumbs.db.txt is no clutter, and "._" counts only at the start of the name, so a._b is none
    // either.
    const std::pair<const char*, bool> cases[] = {
        {"a/Desktop.ini", true}, {".DS_Store", true},      {"x/THUMBS.db", true}, {"._x", true}, {"_", false},
        {"a/._", true},          {"thumbs.db.txt", false}, {"a._b", false}};
    for (const auto& [path, clutter] : cases) EXPECT_EQ(korv3::is_system_clutter_file(path), clutter) << path;
}

std::string sha(const std::string& bytes) {
    return tolvek::sha256_text(bytes.data(), bytes.size());
}

TEST(Checksums, Lines) {
    const std::string one = "one", two = "two";
    // One text gathers the accepted variations: a backslash path in other case than the disk's, a
    // CRLF ending, a comment, an empty line, and the star some checksum tools put before a name in
    // place of the second blank.
    const std::string good = sha(one) + "  Maps\\One.qrd\r\n# comment\n\n" + sha(two) + " *two.txt\n";
    struct Case {
        std::string sums;
        std::string answer;
    };
    // Digests must match whatever the case of their hex digits. The cast to unsigned char is
    // needed because toupper is undefined for negative values other than EOF.
    const std::string upper = [&] {
        std::string s = sha(one);
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }();
    const Case cases[] = {
        {good, ""},
        {upper + "  maps/one.qrd\n" + sha(two) + "  ./two.txt\n", ""},
        // The last line for a path counts.
        {sha("old") + "  maps/one.qrd\n" + sha(one) + "  maps/one.qrd\n" + sha(two) + "  two.txt\n", ""},
        {"# c\n\n" + sha(one) + "  \n", "its checksums file is damaged (line 3)"},
        {sha(one) + "\tmaps/one.qrd\n", "its checksums file is damaged (line 1)"},
        {"zz" + sha(one).substr(2) + "  maps/one.qrd\n", "its checksums file is damaged (line 1)"},
        {"#\n" + sha(one) + "  ../one.qrd\n", "its checksums file names a file outside it (line 2)"},
        {sha(one) + "  a:b\n", "its checksums file names a file outside it (line 1)"},
        {sha(one) + "  maps/one.qrd\n", "it holds a file its checksums do not list (two.txt)"},
        {sha(two) + "  maps/one.qrd\n" + sha(two) + "  two.txt\n",
         "it is damaged: maps/one.qrd does not match its checksum"},
        {good + sha("x") + "  Gone/Missing.qrd\n", "a file its checksums list is missing (Gone/Missing.qrd)"},
    };
    // Each case needs its own tree, because a check that passes deletes the checksums file.
    for (const Case& c : cases) {
        kv3test::TempDir tmp;
        // No case lists sub/Thumbs.db, yet some pass, so system clutter needs no line. The
        // capitals in the checksums file's name show that it is found whatever its case.
        modadd::make_tree(
            tmp.path(),
            {{"maps/one.qrd", one}, {"two.txt", two}, {"sub/Thumbs.db", "t"}, {"KV3-CHECKSUMS.TXT", c.sums}});
        kv3test::save_seed("fuzz_mod_checksums", "sums", c.sums);
        bool had = false;
        EXPECT_EQ(korv3::mod_checksums_check(tmp.path().string(), had), c.answer) << c.sums;
        EXPECT_TRUE(had);
        // Removed after a clean check only.
        EXPECT_EQ(fs::exists(tmp / "KV3-CHECKSUMS.TXT"), !c.answer.empty()) << c.sums;
    }
}

TEST(Checksums, AbsentOrNotAFile) {
    kv3test::TempDir tmp;
    modadd::make_tree(tmp.path(), {{"a.txt", "a"}, {"sub/kv3-checksums.txt", "not looked for"}});
    // Starts as true so that the first call has to clear it; a flag left untouched would fail the
    // test.
    bool had = true;
    EXPECT_EQ(korv3::mod_checksums_check(tmp.path().string(), had), "");
    EXPECT_FALSE(had);
    // A folder with the checksums file's name counts as no checksums file.
    fs::create_directory(tmp / "kv3-checksums.txt");
    EXPECT_EQ(korv3::mod_checksums_check(tmp.path().string(), had), "");
    EXPECT_FALSE(had);
    // A checksums file in a subfolder is a file that must be listed.
    fs::remove(tmp / "kv3-checksums.txt");
    // The digest fits a.txt, whose content is "a", so the unlisted file in sub is the only thing
    // left to complain about.
    kv3test::write_file(tmp / "kv3-checksums.txt", sha("a") + "  a.txt\n");
    EXPECT_EQ(korv3::mod_checksums_check(tmp.path().string(), had),
              "it holds a file its checksums do not list (sub/kv3-checksums.txt)");
}

}  // namespace
