// The campaigns list, the campaign folders with their mods.txt, and the mods
// a campaign mounts or misses, over small write folders of invented mods.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korv3/mods/campaigns/campaigns.h"
#include "testing/mod_tree.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using korv3::CampaignEntry;
using korv3::CampaignKind;

// Each test gets its own temporary folder. tree builds the mods under "w" inside it, and w is the
// same folder as the text the calls under test take. dir must stay declared first, since the
// initialisers of tree and w use it.
struct CampaignFixture : ::testing::Test {
    kv3test::TempDir dir;
    kv3test::ModTree tree{dir / "w"};
    std::string w = (dir / "w").string();

    // The current campaign is process-wide state handed out by reference, so a test that sets it
    // to "m~tour" or "gone" would otherwise change what the next test sees.
    void TearDown() override { korv3::current_campaign() = "kv3"; }
    // Lists afresh at each call and keeps the list's order, so a comparison checks the order of
    // the entries as well as their presence.
    Names keys() const {
        Names out;
        for (const CampaignEntry& e : korv3::list_campaigns(w)) out.push_back(e.key);
        return out;
    }
    // An unknown key fails the test but still returns an empty entry, since a gtest ASSERT cannot
    // be used in a function that returns a value. Checks after it may then fail as well: the first
    // failure is the one to read.
    CampaignEntry entry(const std::string& key) const {
        const auto e = korv3::find_campaign(korv3::list_campaigns(w), key);
        EXPECT_TRUE(e.has_value()) << key;
        return e.value_or(CampaignEntry{});
    }
    // Writes the raw text past write_campaign_mods, so a test can hold lines the writer would not
    // make. It leaves no kv3-campaign.txt, so a folder made this way does not count as the game's
    // own.
    void ticks(const std::string& key, const std::string& text) const {
        kv3test::write_file(dir / "w" / "campaigns" / key / "mods.txt", text);
    }
    // The marker file's presence is what makes a folder count as a campaign's; its text does not
    // matter to the list, hence the bare "x".
    void leftover(const std::string& name) const {
        kv3test::write_file(dir / "w" / "campaigns" / name / "kv3-campaign.txt", "x\n");
    }
};

// The folder "nothing" is not created: a write folder that is missing gives the built-in entries
// and no failure.
TEST_F(CampaignFixture, AnEmptyWriteFolderListsTheThreeBuiltInEntries) {
    const std::vector<CampaignEntry> list = korv3::list_campaigns((dir / "nothing").string());
    // An ASSERT, because the loop below indexes three elements.
    ASSERT_EQ(list.size(), 3u);
    const std::vector<std::pair<CampaignKind, std::string>> expected = {
        {CampaignKind::game, "Korvash 3"},
        {CampaignKind::instant_action, "Instant Action"},
        {CampaignKind::multiplayer, "Multiplayer"}};
    const Names expected_keys = {"kv3", "ia", "mp"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].key, expected_keys[i]);
        EXPECT_EQ(list[i].kind, expected[i].first);
        EXPECT_EQ(list[i].title, expected[i].second);
        EXPECT_TRUE(list[i].mod.empty() && list[i].base.empty() && list[i].problem.empty());
    }
}

TEST_F(CampaignFixture, TheListHoldsModsInFolderOrderThenLeftovers) {
    // "aa" spells its kind in capitals to show that letter case is ignored there. It has no base=
    // line, while "copy" names its base.
    tree.mod_txt("aa", {"name=Early", "kind=CAMPAIGN"})
        .mod_txt("copy", {"name=Copy", "kind=campaign", "base=kv3"})
        .mod_txt("assets", {"name=Assets", "kind=assets", "campaign=a.txt"})
        .mod_txt("plain", {"name=Plain"})
        .mod_txt("pack", {"name=Pack", "campaign=a.txt", "campaign=sub/b.txt", "campaign=gone.txt"})
        .campaign("pack", "a.txt", {"name=Tour A", "mission=c1 1"})
        .campaign("pack", "sub/b.txt", {"name=Tour B", "mission=c1 1"})
        .folder("broken");
    // Made in the order zeta, old~tour but expected as old~tour, zeta, so leftovers are sorted.
    // kv3 and pack~a have entries already and must not appear a second time.
    leftover("zeta");
    leftover("old~tour");
    leftover("kv3");
    leftover("pack~a");
    // This folder has ticks but no marker file, so it is not listed as a leftover.
    kv3test::write_file(dir / "w" / "campaigns" / "unmarked" / "mods.txt", "mod=x\n");
    EXPECT_EQ(keys(),
              (Names{"kv3", "ia", "mp", "aa", "copy", "pack~a", "pack~b", "pack~gone", "old~tour", "zeta"}));

    const CampaignEntry aa = entry("aa");
    EXPECT_EQ(aa.kind, CampaignKind::mod_campaign);
    // A kind=campaign mod without a base= line gets "kv3" as its base. Writing base=kv3 out, as
    // "copy" does, makes the entry a saved_copy instead.
    EXPECT_EQ(aa.base, "kv3");
    EXPECT_EQ(aa.title, "Early");
    EXPECT_EQ(entry("copy").kind, CampaignKind::saved_copy);
    const CampaignEntry a = entry("pack~a");
    EXPECT_EQ(a.title, "Tour A");
    EXPECT_EQ(a.campaign, "a");
    EXPECT_EQ(a.mod, "pack");
    EXPECT_EQ(a.base, "");  // no default for campaign files
    // The campaign's name is the file's name without folder and extension: sub/b.txt gives "b".
    EXPECT_EQ(entry("pack~b").campaign, "b");
    const CampaignEntry gone = entry("pack~gone");
    // A campaign= line whose file is missing keeps its entry, so the problem can be shown; with no
    // campaign title to read, the mod's name stands in.
    EXPECT_EQ(gone.problem, "campaign=gone.txt: no such file in the mod");
    EXPECT_EQ(gone.title, "Pack");
    const CampaignEntry old = entry("old~tour");
    EXPECT_TRUE(old.leftover);
    // A leftover's key is split at "~" into mod and campaign. "zeta" has no "~", so the whole key
    // is the mod and the campaign is empty.
    EXPECT_EQ(old.mod, "old");
    EXPECT_EQ(old.campaign, "tour");
    EXPECT_EQ(old.problem, "its mod is not in the mods folder");
    EXPECT_EQ(entry("zeta").mod, "zeta");
    EXPECT_EQ(entry("zeta").campaign, "");
}

// Keys must be unique, as they name the folders under campaigns. Mods in folders "kv3" and "ia"
// would take built-in keys, and the folder "a~b" would take the key that campaign b of mod "a"
// has.
TEST_F(CampaignFixture, AModFolderThatWouldShareAKeyMakesNoEntry) {
    tree.mod_txt("kv3", {"name=Mine", "kind=campaign"})
        .mod_txt("ia", {"name=Mine", "kind=campaign"})
        .mod_txt("a~b", {"name=Tilde", "kind=campaign"})
        .mod_txt("a", {"name=A", "campaign=b.txt"})
        .campaign("a", "b.txt", {"name=B", "mission=c1 1"});
    EXPECT_EQ(keys(), (Names{"kv3", "ia", "mp", "a~b"}));
    EXPECT_EQ(entry("kv3").kind, CampaignKind::game);
    // Both claimants would show the same key, so only the mod field tells that the campaign file
    // of "a" won over the folder "a~b".
    EXPECT_EQ(entry("a~b").mod, "a");
}

// makes_campaign asks whether the mod gives an entry of its own; is_campaign_only asks whether it
// holds nothing besides campaigns. They are independent: an assets mod with a campaign file makes
// none yet is campaign only, and a base alone does the reverse.
TEST_F(CampaignFixture, CampaignTestsOfAModRecord) {
    const fs::path empty_qbd = dir / "m1";
    // An empty qbd folder does not count as content of the mod, while a single file in it, as in
    // m2, does.
    fs::create_directories(empty_qbd / "QBD");
    kv3test::write_file(dir / "m2" / "qbd" / "x", "x");
    struct Case {
        const char* what;
        korv3::ModInfo mod;
        bool makes, only;
    };
    const auto mod = [](std::string kind, Names campaigns, std::string base, std::string path,
                        Names worlds = {}) {
        korv3::ModInfo m;
        m.kind = std::move(kind);
        m.campaigns = std::move(campaigns);
        m.base = std::move(base);
        m.path = std::move(path);
        m.worlds = std::move(worlds);
        return m;
    };
    // A path that does not exist, so only the record's fields decide the result.
    const std::string none = (dir / "none").string();
    const std::vector<Case> cases = {
        {"kind Campaign", mod("Campaign", {}, "", none), true, true},
        {"kind assets with campaigns and nothing else", mod("assets", {"a.txt"}, "", none), false, true},
        {"a base alone", mod("", {}, "kv3", none), true, false},
        {"nothing", mod("", {}, "", none), false, false},
        {"a campaign and an empty qbd folder", mod("", {"a.txt"}, "", empty_qbd.string()), true, true},
        {"a campaign and a qbd folder with a file", mod("", {"a.txt"}, "", (dir / "m2").string()), true,
         false},
        {"a campaign and a world", mod("", {"a.txt"}, "", none, {"w"}), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.mod.makes_campaign(), c.makes);
        EXPECT_EQ(c.mod.is_campaign_only(), c.only);
    }
}

// "MyMod" fits both the folder "mymod" and the name of "zz", and the folder wins. Both comparisons
// ignore letter case, as "NAMED" finding "yy" shows.
TEST_F(CampaignFixture, FindModTakesTheFolderBeforeTheName) {
    tree.mod_txt("mymod", {"name=Other"}).mod_txt("zz", {"name=MyMod"}).mod_txt("yy", {"name=Named"});
    const std::vector<korv3::ModInfo> mods = korv3::scan_mods(w);
    ASSERT_NE(korv3::find_mod(mods, "MyMod"), nullptr);
    EXPECT_EQ(korv3::find_mod(mods, "MyMod")->folder, "mymod");
    EXPECT_EQ(korv3::find_mod(mods, "NAMED")->folder, "yy");
    EXPECT_EQ(korv3::find_mod(mods, "absent"), nullptr);
}

TEST_F(CampaignFixture, ModsTxtIsReadAndWrittenWithUniqueTicks) {
    CampaignEntry kv3 = korv3::builtin_campaigns()[0];
    // The writer keeps the list as given, the second "a" included; dropping repeats is the
    // reader's work.
    ASSERT_TRUE(korv3::write_campaign_mods(w, kv3, {"a", "b", "a"}));
    const fs::path folder = dir / "w" / "campaigns" / "kv3";
    EXPECT_EQ(kv3test::read_file(folder / "mods.txt"), "mod=a\nmod=b\nmod=a\n");
    EXPECT_EQ(korv3::read_campaign_mods(w, "kv3"), (Names{"a", "b"}));
    // The text is first written under the .new name and then moved into place, so nothing of that
    // name may remain after a success.
    EXPECT_FALSE(fs::exists(folder / "mods.txt.new"));
    // Writing ticks also makes the campaign's folder, with its marker file and the folders for
    // pilots and configs.
    EXPECT_EQ(kv3test::read_file(folder / "kv3-campaign.txt"),
              "\"Korvash 3\" (kv3): its mods, pilots and saves, made by the game. Deleting this folder "
              "deletes them.\n");
    EXPECT_TRUE(fs::is_directory(folder / "pilots" / "games"));
    EXPECT_TRUE(fs::is_directory(folder / "configs"));

    // Kept are x (its CR dropped), " v " with its blanks, and "last" though it has no line end.
    // Dropped are MOD=y (capitals), " mod=z" (leading blank), the empty value, the # line, "mod"
    // without "=", and the second x.
    ticks("kv3", "mod=x\r\nMOD=y\n mod=z\nmod=\n#mod=q\nmod= v \nmod\nmod=x\nmod=last");
    EXPECT_EQ(korv3::read_campaign_mods(w, "kv3"), (Names{"x", " v ", "last"}));
    // No ticks means an empty file, not a removed one. A missing file, as for "absent" below,
    // reads as no ticks too.
    ASSERT_TRUE(korv3::write_campaign_mods(w, kv3, {}));
    EXPECT_EQ(kv3test::read_file(folder / "mods.txt"), "");
    EXPECT_TRUE(korv3::read_campaign_mods(w, "absent").empty());
}

TEST_F(CampaignFixture, AFolderTheGameDidNotMakeIsNeverWrittenInto) {
    CampaignEntry e = korv3::builtin_campaigns()[1];
    // Leaves a mods.txt without the marker file, which makes the folder a foreign one.
    ticks("ia", "mod=a\n");
    std::string reason;
    EXPECT_FALSE(korv3::make_campaign_folder(w, e, &reason));
    EXPECT_EQ(reason, korv3::campaign_folder(w, "ia") + " holds files the game did not put there");
    EXPECT_FALSE(fs::exists(dir / "w" / "campaigns" / "ia" / "kv3-campaign.txt"));
    // An empty folder is taken over; a made one is left as it is.
    fs::create_directories(dir / "w" / "campaigns" / "mp");
    CampaignEntry mp = korv3::builtin_campaigns()[2];
    EXPECT_TRUE(korv3::make_campaign_folder(w, mp, nullptr));
    // The new title must not reach the marker file: a folder already made is accepted without
    // rewriting it. The 13 characters compared below are the old title with its two quotes.
    mp.title = "Renamed";
    kv3test::write_file(dir / "w" / "campaigns" / "mp" / "mods.txt", "mod=k\n");
    EXPECT_TRUE(korv3::make_campaign_folder(w, mp, nullptr));
    EXPECT_EQ(kv3test::read_file(dir / "w" / "campaigns" / "mp" / "kv3-campaign.txt").substr(0, 13),
              "\"Multiplayer\"");
    EXPECT_EQ(korv3::read_campaign_mods(w, "mp"), Names{"k"});
}

// write_file_replacing writes the text to "<target>.new" and then moves it over the target. The
// two halves make each of these steps fail in turn.
TEST_F(CampaignFixture, AFailedMoveLeavesTheOldFile) {
    const fs::path target = dir / "t" / "mods.txt";
    kv3test::write_file(target, "old");
    // A folder in the way of the new text's name makes the write fail.
    fs::create_directories(dir / "t" / "mods.txt.new" / "x");
    EXPECT_FALSE(korv3::write_file_replacing(target.string(), "new"));
    EXPECT_EQ(kv3test::read_file(target), "old");
    // A folder at the target makes the move fail; the new text goes.
    fs::remove_all(dir / "t" / "mods.txt.new");
    // The folder at the target holds "x", so a file cannot be moved over it.
    fs::create_directories(dir / "u" / "mods.txt" / "x");
    EXPECT_FALSE(korv3::write_file_replacing((dir / "u" / "mods.txt").string(), "new"));
    EXPECT_FALSE(fs::exists(dir / "u" / "mods.txt.new"));
}

TEST_F(CampaignFixture, TheCurrentCampaignAndItsPhrase) {
    tree.mod_txt("m", {"name=M", "campaign=tour.txt"})
        .campaign("m", "tour.txt", {"name=Tour", "mission=c1 1"});
    EXPECT_EQ(korv3::current_campaign(), "kv3");
    // The game's own campaign has its own phrase; others are told "from its next start", by title,
    // or by key when there is no such entry, as with "gone".
    EXPECT_EQ(korv3::on_for_current_campaign(w), "on for Korvash 3: play it from MODS");
    korv3::current_campaign() = "m~tour";
    EXPECT_EQ(korv3::on_for_current_campaign(w), "on for Tour from its next start");
    EXPECT_TRUE(korv3::write_current_campaign_mods(w, {"x"}));
    EXPECT_EQ(korv3::read_current_campaign_mods(w), Names{"x"});
    korv3::current_campaign() = "gone";
    EXPECT_EQ(korv3::on_for_current_campaign(w), "on for gone from its next start");
    // A key without an entry has no campaign to make a folder for, so the write fails.
    EXPECT_FALSE(korv3::write_current_campaign_mods(w, {"x"}));
    // An empty text put in through the reference is turned back into "kv3" by the next call.
    korv3::current_campaign() = "";
    EXPECT_EQ(korv3::current_campaign(), "kv3");
    EXPECT_EQ(korv3::campaign_pilots_folder("m~tour"), "campaigns\\m~tour\\pilots");
    EXPECT_EQ(korv3::campaign_configs_folder("m~tour"), "campaigns\\m~tour\\configs");
}

// The mount list is the entry's own mod, its needs, its base chain, then its ticks, without
// repeats. own holds the part that comes from the mods themselves and not from ticks.
TEST_F(CampaignFixture, MountListsMissingModsAndTheMainCampaign) {
    // "n" and "o" need each other, so following needs must stop at mods already taken. "bad" has
    // no name= line and "absent" no folder: as needs, both are left out of the mount list and of
    // the missing mods.
    tree.mod_txt("m", {"name=M", "campaign=tour.txt", "needs=n"})
        .campaign("m", "tour.txt", {"name=Tour", "mission=c1 1"})
        .mod_txt("n", {"name=N", "needs=o", "needs=bad", "needs=absent"})
        .mod_txt("o", {"name=O", "needs=n"})
        .mod_txt("bad", {"version=1"})
        .mod_txt("x", {"name=X"})
        .mod_txt("c", {"name=C", "base=m~tour"})
        .mod_txt("plain", {"name=P", "kind=campaign"})
        .mod_txt("pcopy", {"name=PC", "base=plain"})
        .mod_txt("loop1", {"name=L1", "base=loop2"})
        .mod_txt("loop2", {"name=L2", "base=loop1"})
        .mod_txt("lost", {"name=Lost", "base=nowhere"})
        .folder("nomodtxt");
    leftover("old~tour");
    ticks("m~tour", "mod=x\nmod=m\nmod=MyMod\n");
    // A ticked folder without a mod.txt is mounted and also told as missing. The ticks of the base
    // m~tour are not inherited: "x" is absent from c's list.
    ticks("c", "mod=nomodtxt\n");
    // Needs of ticked mods are not followed: "o" needs "n", yet kv3 mounts just x and o.
    ticks("kv3", "mod=x\nmod=o\n");
    // For a leftover its own absent mod is told first, then the absent ticks, giving old, gone.
    ticks("old~tour", "mod=x\nmod=gone\n");

    struct Case {
        const char* key;
        Names mount, own, missing;
        bool main;
    };
    const std::vector<Case> cases = {
        {"kv3", {"x", "o"}, {}, {}, true},
        {"ia", {}, {}, {}, false},
        {"mp", {}, {}, {}, false},
        {"m~tour", {"m", "n", "o", "x"}, {"m", "n", "o"}, {"MyMod"}, false},
        {"c", {"c", "m", "n", "o", "nomodtxt"}, {"c", "m", "n", "o"}, {"nomodtxt"}, false},
        {"plain", {"plain"}, {"plain"}, {}, true},
        {"pcopy", {"pcopy", "plain"}, {"pcopy", "plain"}, {}, true},
        {"loop1", {"loop1", "loop2"}, {"loop1", "loop2"}, {}, false},
        {"lost", {"lost"}, {"lost"}, {"nowhere"}, false},
        {"old~tour", {"x"}, {}, {"old", "gone"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const CampaignEntry e = entry(c.key);
        // Filled beforehand to show that the call replaces the list and does not append to it.
        Names own = {"stale"};
        EXPECT_EQ(korv3::campaign_mount_list(w, e, &own), c.mount);
        EXPECT_EQ(own, c.own);
        EXPECT_EQ(korv3::campaign_missing_mods(w, e), c.missing);
        EXPECT_EQ(korv3::plays_main_campaign(w, e), c.main);
    }
}

TEST_F(CampaignFixture, TheMainCampaignIsReachedByAtMost31Links) {
    // copy0's base is kv3; copyN's base is copy(N-1).
    for (int i = 0; i < 32; ++i) {
        // Numbers are padded to two digits, in the base as well: at i = 10 the name is copy10 and
        // its base copy09.
        const std::string name = "copy" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        const std::string base =
            i == 0 ? "kv3" : "copy" + std::string(i - 1 < 10 ? "0" : "") + std::to_string(i - 1);
        tree.mod_txt(name, {"name=" + name, "base=" + base});
    }
    // copy30 is 30 links from copy00, which is one from kv3: 31 links.
    EXPECT_TRUE(korv3::plays_main_campaign(w, entry("copy30")));
    // copy31 does lead to kv3, but by 32 links, one more than are followed.
    EXPECT_FALSE(korv3::plays_main_campaign(w, entry("copy31")));
}

}  // namespace
