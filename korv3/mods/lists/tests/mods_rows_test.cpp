// The MODS screens' rows over small write folders of invented mods: the mods
// list's order, ticks, the mods that win over a row and the files it shares
// with them, and the mission list without repeats.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/lists/mods_rows.h"
#include "testing/mod_tree.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"

namespace {

using Names = std::vector<std::string>;

// Each test gets its own temporary folder, in which `tree` writes mods below w, the folder whose
// path is given to mod_list_info as text. `dir` must stay the first member: members are
// initialised in the order they are declared, and both `tree` and `w` are built from it.
struct RowsFixture : ::testing::Test {
    kv3test::TempDir dir;
    kv3test::ModTree tree{dir / "w"};
    std::string w = (dir / "w").string();

    // Boils each row down to its folder name, with + behind it when the mod is on, so one
    // comparison covers order and ticks together: c on and b off give {"c+", "b"}.
    Names folders(const std::vector<korv3::ModListRow>& rows) const {
        Names out;
        for (const korv3::ModListRow& r : rows) out.push_back(r.info.folder + (r.on ? "+" : ""));
        return out;
    }
    // Finds a row by its exact folder name. The result refers into `rows`, so a temporary list may
    // only be used within the same expression. An unknown folder records a test failure and falls
    // back to the first row, which needs a list that is not empty.
    const korv3::ModListRow& row(const std::vector<korv3::ModListRow>& rows, const std::string& folder) {
        for (const korv3::ModListRow& r : rows)
            if (r.info.folder == folder) return r;
        ADD_FAILURE() << folder;
        return rows.front();
    }
};

TEST_F(RowsFixture, NamedModsLeadInTheirOrderThenTheOthers) {
    tree.mod_txt("a", {"name=A"}).mod_txt("b", {"name=B"}).mod_txt("c", {"name=C"});
    // The last case covers bad input: gone has no folder and gets no row, and b, named twice, gets
    // one row. Mods that are off follow by name.
    const struct {
        Names on;
        Names rows;
    } cases[] = {
        {{}, {"a", "b", "c"}},
        {{"c", "a"}, {"c+", "a+", "b"}},
        {{"gone", "b", "b"}, {"b+", "a", "c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(folders(korv3::mod_list_info(w, c.on)), c.rows);
}

TEST_F(RowsFixture, RowTextsMarkProblemsOverlapsAndTickedWarnings) {
    tree.mod_txt("a", {"name=Alpha"})
        .mod_txt("needy", {"name=Needy", "needs=absent"})
        .mod_txt("bare", {})
        .folder("nomodtxt");
    const auto off = korv3::mod_list_info(w, {});
    const auto on = korv3::mod_list_info(w, {"needy"});
    // The same needy mod is looked at off and on: its absent need earns the ! only once it is
    // ticked. A folder without mod.txt is marked even while off, and its folder name stands in for
    // the mod's name.
    const struct {
        const std::vector<korv3::ModListRow>* rows;
        const char* folder;
        const char* text;
    } cases[] = {
        {&off, "a", "[ ] Alpha"},
        {&off, "needy", "[ ] Needy"},
        {&on, "needy", "[x] Needy !"},
        {&off, "nomodtxt", "[ ] nomodtxt !"},
    };
    for (const auto& c : cases) EXPECT_EQ(korv3::mod_list_label(row(*c.rows, c.folder)), c.text) << c.folder;
    EXPECT_EQ(korv3::cannot_be_used_text(row(off, "nomodtxt"), off), "Cannot be used: no mod.txt");
    // rfind(text, 0) looks only at position 0, so a result of 0 means the sentence begins with
    // these words; what follows them is left open. "Turned on:" leads only for the mod that is
    // off.
    EXPECT_EQ(
        korv3::cannot_be_used_text(row(off, "needy"), off).rfind("Turned on: It needs the mod absent", 0),
        0u);
    EXPECT_EQ(korv3::cannot_be_used_text(row(on, "needy"), on).rfind("It needs the mod absent", 0), 0u);
    EXPECT_EQ(korv3::cannot_be_used_text(row(off, "a"), off), "");
}

TEST_F(RowsFixture, TheFirstModOnWinsTheFilesItSharesAndAModOffHasNoOverlaps) {
    tree.mod_txt("one", {"name=One"})
        .file("one", "qbd/rimage.qbd", "1")
        .file("one", "qbd/own.qbd", "1")
        .mod_txt("two", {"name=Two"})
        .file("two", "QBD/RImage.qbd", "2")
        .mod_txt("three", {"name=Three"})
        .file("three", "qbd/rimage.qbd", "3");
    // two is named first, so it wins, and the overlap is recorded at one, the loser.
    // QBD/RImage.qbd and qbd/rimage.qbd count as one file, listed in lower case; own.qbd is in one
    // mod only and is not listed.
    const auto rows = korv3::mod_list_info(w, {"two", "one"});
    EXPECT_TRUE(row(rows, "two").shares_with.empty());
    EXPECT_EQ(row(rows, "one").shares_with, Names{"two"});
    EXPECT_EQ(row(rows, "one").shared_files, Names{"qbd/rimage.qbd"});
    // A mod that is off is not mounted: it takes part in no overlap.
    EXPECT_TRUE(row(rows, "three").shares_with.empty());
    EXPECT_TRUE(row(rows, "three").shared_files.empty());
    // The overlap alone puts the ! on the loser, while the winner's label stays plain.
    EXPECT_EQ(korv3::mod_list_label(row(rows, "one")), "[x] One !");
    EXPECT_EQ(korv3::mod_list_label(row(rows, "two")), "[x] Two");
    EXPECT_EQ(korv3::cannot_be_used_text(row(rows, "one"), rows), "Shares 1 file with Two, which wins");
}

TEST_F(RowsFixture, AnEditorCopyAndItsBaseShareNoFileInTheSharesText) {
    // The copy carries the editor's marker and its own mod.txt beside the
    // base's; neither is content, so nothing is shared.
    tree.mod_txt("base", {"name=Base"})
        .file("base", "kv3-editor.txt", "made by the editor\n")
        .file("base", "qbd/c1/readerm1.qbd", "b")
        .mod_txt("copy", {"name=Copy", "base=base"})
        .file("copy", "kv3-editor.txt", "made by the editor\n")
        .file("copy", "Original/qbd/c1/readerm1.qbd", "b")
        .file("copy", "qbd/c1/readerm2.qbd", "c");
    // The copy's readerm1.qbd lies below Original, so its path differs from the base's
    // qbd/c1/readerm1.qbd, and readerm2.qbd is in the copy alone. Both rows are checked, since an
    // overlap would show at whichever mod loses.
    const auto rows = korv3::mod_list_info(w, {"base", "copy"});
    for (const char* folder : {"base", "copy"}) {
        EXPECT_TRUE(row(rows, folder).shares_with.empty()) << folder;
        EXPECT_EQ(korv3::cannot_be_used_text(row(rows, folder), rows).find("Shares"), std::string::npos);
    }
}

TEST(ModsRowWords, CountNounTakesTheSingularForOneOnly) {
    EXPECT_EQ(korv3::count_noun(1, "pilot", "pilots"), "1 pilot");
    EXPECT_EQ(korv3::count_noun(0, "pilot", "pilots"), "0 pilots");
    EXPECT_EQ(korv3::count_noun(2, "saved game", "saved games"), "2 saved games");
}

TEST(ModsMissionList, TheSameWorldInAnotherCaseAndNumberIsOneMission) {
    std::vector<korv3::ModsMission> list = {{"C1", 3}};
    // Traced: c1 3 repeats the C1 3 already in the list and is dropped, c1 4 and C2 1 are appended
    // in that order, and the last c1 4 repeats one from this same call. The spelling that came
    // first is kept.
    korv3::append_missions(list, {{"c1", 3}, {"c1", 4}, {"C2", 1}, {"c1", 4}});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].world, "C1");
    // World and number are joined for one comparison: "c1" and 4 read "c14".
    EXPECT_EQ(list[1].world + std::to_string(list[1].number), "c14");
    EXPECT_EQ(list[2].world + std::to_string(list[2].number), "C21");
}

TEST(ModsMissionList, FindModInfoMatchesTheFolderExactly) {
    std::vector<korv3::ModInfo> mods(2);
    mods[0].folder = "Tour";
    mods[1].folder = "tour";
    mods[1].name = "second";
    EXPECT_EQ(korv3::find_mod_info(mods, "tour").name, "second");
    // No match gives a record with an empty folder, which is how a caller tells that nothing was
    // found.
    EXPECT_TRUE(korv3::find_mod_info(mods, "TOUR").folder.empty());
}

}  // namespace

namespace {

// Builds the JSON text of one animation definition. The three texts go in unescaped, so they must
// hold no quotes or backslashes.
std::string anim_def(const std::string& name, const std::string& anim, const std::string& root) {
    return R"({"name": ")" + name + R"(", "anim_name": ")" + anim + R"(", "anim_root_name": ")" + root + R"("})";
}

TEST_F(RowsFixture, AModsAnimationFilesByWorldAndWholeWorlds) {
    // Only two of these files end up as definitions. Crane.JSON lies outside a world folder and
    // gets the empty world; its root equals its name, so the root is left out of "crane-lift",
    // while door keeps its differing root in "door-open-frame". The si-script file, the .flt.json
    // file and the one without a name add nothing.
    tree.mod_txt("m", {"name=M"})
        .file("m", "qbd/anim/Crane.JSON", anim_def("crane", "lift", "crane"))
        .file("m", "qbd/C1/anim/door.json", anim_def("door", "open", "frame"))
        .file("m", "qbd/c1/anim/si-script-spin.json", "{}")
        .file("m", "qbd/c1/anim/tree.flt.json", "{}")
        .file("m", "qbd/c1/anim/nameless.json", R"({"anim_name": "x"})")
        .file("m", "qbd/c1/anim.qbd", "whole")
        .file("m", "qbd/c1/anim.zip", "whole")
        .file("m", "qbd/c2/anim/metadata.json", "{}")
        .file("m", "qbd/c2/anim/gate.json", anim_def("gate", "shut", "gate"))
        .folder("bare");
    korv3::ModAnimFiles files = korv3::mod_anim_files(tree.mod("m").string());
    // Sorted first, so the comparison does not depend on the order in which the files were found.
    std::sort(files.defs.begin(), files.defs.end());
    EXPECT_EQ(files.defs, (std::vector<std::pair<std::string, std::string>>{{"", "crane-lift"},
                                                                           {"c1", "door-open-frame"}}));
    // c1 has both an anim.qbd and an anim.zip but stands in the set once. c2 has neither: the
    // metadata.json in its anim folder makes it whole, and its gate.json is then not listed as a
    // single definition.
    EXPECT_EQ(files.whole_worlds, (std::set<std::string>{"c1", "c2"}));
    const korv3::ModAnimFiles none = korv3::mod_anim_files(tree.mod("bare").string());
    EXPECT_TRUE(none.defs.empty() && none.whole_worlds.empty());
}

TEST_F(RowsFixture, AnimationsSharedWithAModAbove) {
    tree.mod_txt("up", {"name=Up"})
        .file("up", "qbd/c1/anim/door.json", anim_def("door", "open", "door"))
        .file("up", "qbd/c1/anim.qbd", "whole")
        .mod_txt("low", {"name=Low"})
        .file("low", "qbd/anim/door.json", anim_def("door", "open", "door"))
        .file("low", "qbd/c2/anim/gate.json", anim_def("gate", "shut", "gate"))
        .mod_txt("defs", {"name=Defs", "anim=defs"})
        .file("defs", "qbd/c2/anim.qbd", "for the old program");
    // `on` is the order of the mods, first on top; the other three fields are what the row of low
    // must hold.
    struct Case {
        Names on;
        Names shared_low, worlds_low, winners_low;
    };
    // In the first case low's door-open for all worlds meets up's door-open in c1, so it is
    // shared, and up's whole anim.qbd puts c1 among the worlds where low can only add. low's gate
    // in c2 meets nothing from up.
    const Case cases[] = {
        {{"up", "low"}, {"all worlds door-open"}, {"c1"}, {"up"}},
        {{"low", "up"}, {}, {}, {}},  // the lower of the two is now up
        {{"defs", "low"}, {}, {}, {}},  // a definitions-only mod's whole file only adds
        {{"up"}, {}, {}, {}},           // a mod that is off shares nothing of its animations
    };
    for (const Case& c : cases) {
        const std::vector<korv3::ModListRow> rows = korv3::mod_list_info(w, c.on);
        const korv3::ModListRow& low = row(rows, "low");
        EXPECT_EQ(low.shared_anim_defs, c.shared_low) << c.on.front();
        EXPECT_EQ(low.anim_add_only_worlds, c.worlds_low) << c.on.front();
        EXPECT_EQ(low.shares_with, c.winners_low) << c.on.front();
    }
}

}  // namespace

namespace {

TEST_F(RowsFixture, EntriesFilesClaimTheirEntriesAgainstEntriesAndWholeArchives) {
    // The entry names mix upper and lower case on purpose: the cases below expect them matched
    // without regard to case and listed in lower case.
    const std::string entries = kv3test::build_qbd({{"Foo.qrd", "f"}, {"bar.qrd", "b"}});
    const std::string whole = kv3test::build_qbd({{"foo.qrd", "F"}});
    struct Case {
        const char* what;
        std::string up_file, up_bytes, low_file, low_bytes;
        Names shared_low, winners_low;
    };
    // In the second case the upper archive holds only foo.qrd, yet low's bar.qrd is shared as
    // well: a whole copy claims the entire archive, not just the entries it has. The third case is
    // the reverse, a whole copy below an entries file, and there low has nothing shared.
    const Case cases[] = {
        {"both change the entry", "qbd/reader.qbd.entries", entries, "QBD/Reader.qbd.entries",
         kv3test::build_qbd({{"FOO.qrd", "x"}}), {"qbd/reader.qbd: foo.qrd"}, {"up"}},
        {"the upper one carries the archive whole", "qbd/reader.qbd", whole, "qbd/reader.qbd.entries", entries,
         {"qbd/reader.qbd: bar.qrd", "qbd/reader.qbd: foo.qrd"}, {"up"}},
        {"only the lower one carries it whole", "qbd/reader.qbd.entries", entries, "qbd/reader.qbd", whole, {}, {}},
        {"an entries file that does not read claims nothing", "qbd/reader.qbd", whole, "qbd/reader.qbd.entries",
         "not an archive", {}, {}},
        {"the same file at the top", "readme.txt", "a", "ReadMe.TXT", "b", {"readme.txt"}, {"up"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes into a folder of its own; in the fixture's tree, files from an earlier
        // case would stay and add overlaps to later ones.
        kv3test::TempDir here;
        kv3test::ModTree t{here / "w"};
        t.mod_txt("up", {"name=Up"}).file("up", c.up_file, c.up_bytes);
        t.mod_txt("low", {"name=Low"}).file("low", c.low_file, c.low_bytes);
        const auto rows = korv3::mod_list_info((here / "w").string(), {"up", "low"});
        EXPECT_EQ(row(rows, "low").shared_files, c.shared_low);
        EXPECT_EQ(row(rows, "low").shares_with, c.winners_low);
        EXPECT_TRUE(row(rows, "up").shares_with.empty());
    }
}

TEST_F(RowsFixture, MechWeaponAndSalvageClaims) {
    // mid's mech line matches up's by its first word, trimmed and without regard to case, whatever
    // follows it. zip is another weapon than Zap, and the blank weapon line claims nothing. For
    // mission salvage the world and number decide, not the chance: c1 3 90 meets C1 3 50, c1 4 has
    // no partner, and c2 x 1 has no mission number.
    tree.mod_txt("up", {"name=Up", "mech=mymech model=a", "weapon=Zap", "salvage_chance=40",
                        "mission_salvage=C1 3 50", "mission_salvage=c2 1 10"})
        .mod_txt("mid", {"name=Mid", "mech=  MyMech title=Other", "weapon=zip", "salvage_chance=400"})
        .mod_txt("low", {"name=Low", "mech=MYMECH", "weapon=ZAP", "weapon=   ", "salvage_chance=5",
                         "mission_salvage=c1 3 90", "mission_salvage=c1 4 90", "mission_salvage=c2 x 1"});
    const auto rows = korv3::mod_list_info(w, {"up", "mid", "low"});
    EXPECT_EQ(row(rows, "mid").shared_mechs_weapons, Names{"mech mymech"});
    EXPECT_EQ(row(rows, "mid").shared_salvage_count, 0);  // 400 is no chance
    EXPECT_EQ(row(rows, "mid").shares_with, Names{"up"});
    // Shared with both mods above: listed once for each.
    EXPECT_EQ(row(rows, "low").shared_mechs_weapons, (Names{"mech mymech", "weapon zap", "mech mymech"}));
    EXPECT_EQ(row(rows, "low").shared_salvage_count, 2);  // its chance and c1 mission 3, both with up
    EXPECT_EQ(row(rows, "low").shares_with, (Names{"up", "mid"}));
}

TEST_F(RowsFixture, AModOffGetsItsNeedsAsIfOnAndNoOverlaps) {
    tree.mod_txt("base", {"name=Base"})
        .file("base", "a.txt", "a")
        .mod_txt("addon", {"name=Addon", "needs=base", "mech=m"})
        .file("addon", "a.txt", "b")
        .mod_txt("up", {"name=Up", "mech=m"});
    // addon shares a.txt with base and mech m with up, so its row would have overlaps to show if
    // it were on.
    const auto rows = korv3::mod_list_info(w, {"up"});
    const korv3::ModListRow& addon = row(rows, "addon");
    EXPECT_FALSE(addon.on);
    // The line calls the needed mod by its name, Base, although needs= gives its folder, base.
    EXPECT_EQ(addon.needs_lines, Names{"It needs Base, which is off."});
    EXPECT_TRUE(addon.shared_files.empty() && addon.shared_mechs_weapons.empty() && addon.shares_with.empty());
    // Its own folder counts as on: it does not stand in its own way.
    EXPECT_TRUE(row(korv3::mod_list_info(w, {"base"}), "addon").needs_lines.empty());
    // The base game reads every animation file.
    tree.file("up", "qbd/c1/anim/door.json", "{}");
    for (const korv3::ModListRow& r : korv3::mod_list_info(w, {"up"})) EXPECT_EQ(r.unread_anim_files, 0);
}

}  // namespace
