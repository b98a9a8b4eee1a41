// The MODS lists' words: a mod row's label, details and shares sentence, the
// campaigns list's rows with their makers and states, and what a saved copy
// of a campaign changes.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korv3/mods/lists/campaign_copy.h"
#include "korv3/mods/lists/mod_list_texts.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

// A row with just its folder and name set; each case adds the fields it is about, and the rest
// stay at their defaults, among them being off.
korv3::ModListRow row(const std::string& folder, const std::string& name = {}) {
    korv3::ModListRow r;
    r.info.folder = folder;
    r.info.name = name;
    return r;
}

// Each case pairs a row with the exact label and details expected of it. The texts are compared
// whole, so a change of wording, order or punctuation in the list shows up here.
TEST(ModListTexts, TheWorkedExamples) {
    const korv3::ModListRow big = row("bigpack", "Big Pack");
    struct Case {
        const char* what;
        korv3::ModListRow r;
        std::string label;  // empty: not checked
        std::string details;
    };
    std::vector<Case> cases;
    {
        // The problem outranks the rest: needs, overlaps and unread files are set too, yet only
        // the problem is told. With no name given, the label falls back to the folder.
        korv3::ModListRow r = row("mymod");
        r.info.problem = "no mod.txt";
        r.needs_lines = {"It needs the mod X, which is off."};
        r.shares_with = {"bigpack"};
        r.unread_anim_files = 2;
        cases.push_back({"unusable", r, "[ ] mymod !", "Cannot be used: no mod.txt"});
    }
    {
        // While the row is off its needs are only a forecast, so they follow "Turned on:" and the
        // label carries no "!".
        korv3::ModListRow r = row("m", "M");
        r.needs_lines = {"S"};
        cases.push_back({"off with needs", r, "[ ] M", "Turned on: S"});
    }
    {
        // Once the row is on, the same needs are a present fault: the label gains "!" and the
        // sentences are joined by a blank.
        korv3::ModListRow r = row("m", "M");
        r.on = true;
        r.needs_lines = {"S1", "S2"};
        cases.push_back({"on with needs", r, "[x] M !", "S1 S2"});
    }
    {
        // The winner is stored as the folder "bigpack" and shown as "Big Pack", the name found
        // through the list.
        korv3::ModListRow r = row("m", "M");
        r.on = true;
        r.shared_files = {"a.txt", "b.txt"};
        r.shares_with = {"bigpack"};
        cases.push_back({"two loose files", r, "[x] M !", "Shares 2 files with Big Pack, which wins"});
    }
    {
        // A text of the form "archive: entry" counts as an entry, and the archives are counted
        // apart from it.
        korv3::ModListRow r = row("m", "M");
        r.on = true;
        r.shared_files = {"a.qbd: x.qrd"};
        r.shares_with = {"bigpack"};
        cases.push_back({"one entry", r, "", "Shares 1 entry in 1 file (x.qrd) with Big Pack, which wins"});
    }
    {
        // Three entries lie in two archives, a.qbd and b.qbd. The entry named in brackets is the
        // one found in most archives: x.qrd is in both, y.qrd in one. loose.txt has no archive and
        // is the single file.
        korv3::ModListRow r = row("m", "M");
        r.on = true;
        r.shared_files = {"a.qbd: x.qrd", "b.qbd: x.qrd", "b.qbd: y.qrd", "loose.txt"};
        r.shares_with = {"bigpack"};
        cases.push_back({"entries and a file", r, "",
                         "Shares 1 file and 3 entries in 2 files (x.qrd in 2) with Big Pack, which wins"});
    }
    {
        // With no other overlap the worlds get a sentence of their own, which names the winners
        // after the colon.
        korv3::ModListRow r = row("m", "M");
        r.on = true;
        r.anim_add_only_worlds = {"w1", "w2"};
        r.shares_with = {"P", "Q"};
        cases.push_back(
            {"add-only worlds", r, "", "Its animations only add to w1, w2: P, Q has the whole world's"});
    }
    {
        // The salvage count of 3 is not printed, only that chances are shared. The worlds follow
        // after a semicolon, and the winner is not named a second time.
        korv3::ModListRow r = row("m", "M");
        r.on = true;
        r.shared_mechs_weapons = {"Atlas"};
        r.shared_salvage_count = 3;
        r.anim_add_only_worlds = {"w1"};
        r.shares_with = {"bigpack"};
        cases.push_back(
            {"row, salvage, world", r, "",
             "Shares 1 mech/weapon and its salvage chances with Big Pack, which wins; its animations only "
             "add to w1"});
    }
    {
        // Unread animation files are a note and not a clash, so the label stays without "!".
        korv3::ModListRow r = row("m", "M");
        r.on = true;
        r.unread_anim_files = 4;
        cases.push_back(
            {"expansion note alone", r, "[x] M", "4 animation files Varrow's Reach does not read"});
    }
    {
        korv3::ModListRow r = row("m", "M");
        r.on = true;
        r.shared_files = {"a.txt"};
        r.shares_with = {"bigpack"};
        r.unread_anim_files = 1;
        cases.push_back(
            {"sentence and note", r, "",
             "Shares 1 file with Big Pack, which wins; 1 animation file Varrow's Reach does not read"});
    }
    {
        // "nosuchrow" has no row in the list and "noname" has one with an empty name; both are
        // shown by their key.
        korv3::ModListRow r = row("m", "M");
        r.on = true;
        r.shared_files = {"a.txt"};
        r.shares_with = {"nosuchrow", "noname"};
        cases.push_back({"winner keys shown", r, "", "Shares 1 file with nosuchrow, noname, which wins"});
    }
    {
        // "x" and ":" are too short to be an archive with an entry and count as two files. The
        // other three texts are entries of three archives, each entry name seen once, so the tie
        // goes to the lowest in byte order, "aa".
        korv3::ModListRow r = row("m", "M");
        r.on = true;
        r.shared_files = {"x", ":", "a: b: c", "b.qbd: zz", "a.qbd: aa"};
        r.shared_anim_defs = {"walk"};
        r.shares_with = {"bigpack"};
        cases.push_back(
            {"short texts are loose, ties go to byte order", r, "",
             "Shares 2 files and 3 entries in 3 files (aa in 1) and 1 animation with Big Pack, which wins"});
    }
    {
        korv3::ModListRow r = row("m", "M");
        r.on = true;
        cases.push_back({"nothing to say", r, "[x] M", ""});
    }
    // Winners' names are looked up in this list; the row under test need not be in it.
    const std::vector<korv3::ModListRow> list{big, row("noname", "")};
    for (const Case& c : cases) {
        if (!c.label.empty()) {
            EXPECT_EQ(korv3::mod_list_label(c.r), c.label) << c.what;
        }
        // Despite its name this gives the whole details text, for usable rows as well.
        EXPECT_EQ(korv3::cannot_be_used_text(c.r, list), c.details) << c.what;
    }
}

// A title is taken only when the text opens with a quote and a second quote closes it. A quote
// further in, a line break in front or a missing close gives an empty title, the same as an empty
// pair of quotes.
TEST(CampaignRows, OrphanMarkerTitles) {
    struct Case {
        const char* text;
        const char* title;
    };
    for (const Case& c : {Case{"\"Big Campaign\" made by the game\nmore", "Big Campaign"}, Case{"\"\" x", ""},
                          Case{"\"no close", ""}, Case{"Big \"Campaign\"", ""}, Case{"\"A\"", "A"},
                          Case{"\"", ""}, Case{"\nx\"y\"", ""}}) {
        EXPECT_EQ(korv3::orphan_marker_title(c.text), c.title) << c.text;
        // The seed's name is made from the text's length. The seven lengths here all differ; a new
        // case of equal length would get a name already in use.
        kv3test::save_seed("fuzz_orphan_marker",
                           std::string("marker-") + std::to_string(std::string(c.text).size()), c.text);
    }
}

class CampaignRowsFolder : public ::testing::Test {
protected:
    kv3test::TempDir tmp;
    fs::path write() const { return tmp / "write"; }
    void mod(const std::string& folder, const std::string& text) {
        kv3test::write_file(write() / "mods" / folder / "mod.txt", text);
    }
};

// The four rows come from different sources: the game's own campaign, a mod of kind campaign, a
// mod that counts because it has a base, and a campaign folder without a mod.
TEST_F(CampaignRowsFolder, RowsOfTheGameCopiesAndOrphansWithTheirStates) {
    mod("copy1", "name=My Copy\nauthor=Ann\nbase=kv3\n");
    mod("camp", "name=Camp\nversion=1.2\nkind=campaign\n");
    // No mods/gone exists, so the row's title can come only from the quoted start of this marker.
    kv3test::write_file(write() / "campaigns" / "gone" / "kv3-campaign.txt", "\"Big Campaign\" and more\n");
    // Neither a nor b is in the mods folder, which is what the state of the game's own row has to
    // report.
    kv3test::write_file(write() / "campaigns" / "kv3" / "mods.txt", "mod=a\nmod=b\n");
    const std::vector<korv3::CampaignRow> rows = korv3::campaign_state_line(write().string());
    std::vector<std::string> keys;
    for (const auto& r : rows) keys.push_back(r.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"kv3", "camp", "copy1", "gone"}));
    // Stops the test on a wrong count, since the lines below index up to rows[3].
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].mod, "");
    EXPECT_EQ(korv3::campaign_maker_line(rows[0]), "the game's own campaign");
    EXPECT_EQ(rows[0].state, "these mods are not there any more (turn them off or import them again): a, b");
    EXPECT_EQ(korv3::campaign_maker_line(rows[1]), "unknown author, version 1.2");
    EXPECT_EQ(rows[1].state, "");
    EXPECT_EQ(rows[2].base_title, "Korvash 3");
    EXPECT_EQ(korv3::campaign_maker_line(rows[2]), "Ann");
    EXPECT_EQ(rows[3].title, "Big Campaign");
    EXPECT_EQ(rows[3].state,
              "its mod is not in the mods folder any more (its pilots and saves are kept: import it again)");
    for (const auto& r : rows) EXPECT_TRUE(r.listed);
}

class CampaignCopy : public CampaignRowsFolder {
protected:
    fs::path game() const { return tmp / "game"; }
    std::vector<std::string> say(const std::string& key, bool with_game = true) {
        return korv3::describe_campaign(write().string(), with_game ? game().string() : "", key);
    }
};

// A mod without a base is not a copy, and a key without a mod is treated alike: both give an empty
// list and no error text.
TEST_F(CampaignCopy, NoCopyNoSentences) {
    mod("plain", "name=Plain\n");
    EXPECT_TRUE(say("plain").empty());
    EXPECT_TRUE(say("nosuchmod").empty());
}

// The game's files lie under QBD/C1 and the mod's under qbd/c1, so they match only if case is
// ignored. The sentence spells the paths as the mod does.
TEST_F(CampaignCopy, ACopyOfTheGamesCampaignReplacingTwoOfItsFiles) {
    mod("c", "name=C\nbase=kv3\n");
    for (const char* f : {"qbd/c1/readerm1.qbd", "qbd/c1/readerm2.qbd"}) {
        kv3test::write_file(write() / "mods" / "c" / f, "mine");
        kv3test::write_file(game() / "QBD" / "C1" / fs::path(f).filename(), "game's");
    }
    EXPECT_EQ(say("c"),
              (std::vector<std::string>{
                  "It is a copy saved from the campaign \"Korvash 3\".",
                  "It replaces 2 of the game's own files: qbd/c1/readerm1.qbd and qbd/c1/readerm2.qbd."}));
}

// The direct base is missing first, then one a step further down the chain. The missing direct
// base is shown as a bare key, while Mid, which is found, is quoted by its name. new.txt is not
// reported, as there is nothing to compare it with.
TEST_F(CampaignCopy, MissingCampaignsInTheChain) {
    mod("c", "name=C\nbase=nothere\n");
    kv3test::write_file(write() / "mods" / "c" / "new.txt", "x");
    EXPECT_EQ(say("c"),
              (std::vector<std::string>{
                  "It is a copy saved from the campaign nothere.",
                  "The campaign it was saved from is not in the mods folder, so what it changed there cannot "
                  "be told."}));
    mod("mid", "name=Mid\nbase=gone\n");
    mod("c2", "name=C2\nbase=mid\n");
    EXPECT_EQ(say("c2"),
              (std::vector<std::string>{
                  "It is a copy saved from the campaign \"Mid\".",
                  "The campaign \"gone\" under it is not in the mods folder, so what it changed there cannot "
                  "be told."}));
}

// a is based on b and b on a, so following the bases must stop at a campaign already visited. That
// is not a missing campaign: missing_key stays empty and the direct base is still named.
TEST_F(CampaignCopy, ALoopStopsWithoutAMissingCampaign) {
    mod("a", "name=A\nbase=b\n");
    mod("b", "name=B\nbase=a\n");
    const korv3::CampaignCopyDiff d = korv3::compare_campaign_copy(write().string(), "", "a");
    EXPECT_TRUE(d.is_copy);
    EXPECT_EQ(d.missing_key, "");
    EXPECT_EQ(d.base_title, "B");
}

TEST_F(CampaignCopy, SameFilesChangedFilesItemsAndLongLists) {
    mod("base", "name=Base\nbase=kv3\nmech=Atlas speed=5\n");
    kv3test::write_file(write() / "mods" / "base" / "qbd" / "x.txt", "same");
    mod("one", "name=One\nbase=base\nmech=Atlas speed=5\n");
    // Same bytes under a path that differs only in case: it has to count as the same file, not as
    // an added one.
    kv3test::write_file(write() / "mods" / "one" / "QBD" / "X.txt", "same");
    EXPECT_EQ(say("one"), (std::vector<std::string>{
                              "It is a copy saved from the campaign \"Base\".",
                              "1 of its files is the same as that campaign's, so it changes nothing.",
                              "It changes nothing from the campaign it was saved from."}));

    // The mech has the same key, Atlas, but another speed than the base's row, so it is a change;
    // the base has no world w9, so that is an addition.
    mod("two", "name=Two\nbase=base\nmech=Atlas speed=9\nworld=w9\n");
    kv3test::write_file(write() / "mods" / "two" / "qbd" / "x.txt", "same");
    // Nine replaced files overflow the list: f0 to f5 are named and the other three only counted.
    for (int i = 0; i < 9; ++i) {
        kv3test::write_file(write() / "mods" / "base" / ("f" + std::to_string(i)), "old");
        kv3test::write_file(write() / "mods" / "two" / ("f" + std::to_string(i)), "new");
    }
    EXPECT_EQ(say("two"), (std::vector<std::string>{
                              "It is a copy saved from the campaign \"Base\".",
                              "It replaces 9 files of that campaign: f0, f1, f2, f3, f4, f5 and 3 more.",
                              "It changes the mech Atlas.", "It adds the world w9.",
                              "1 of its files is the same as that campaign's, so it changes nothing."}));
}

// A row's key is the words before the first one holding "="; a row that starts with such a word is
// its own key whole. A short list names up to six items, and a seventh turns the ending into "and
// 1 more".
TEST(CampaignCopyParts, RowKeysAndShortLists) {
    EXPECT_EQ(korv3::row_key("Atlas Prime speed=5 armour=2"), "Atlas Prime");
    EXPECT_EQ(korv3::row_key("speed=5 x"), "speed=5 x");
    EXPECT_EQ(korv3::short_list({"a"}), "a");
    EXPECT_EQ(korv3::short_list({"a", "b"}), "a and b");
    EXPECT_EQ(korv3::short_list({"a", "b", "c", "d", "e", "f"}), "a, b, c, d, e and f");
    EXPECT_EQ(korv3::short_list({"a", "b", "c", "d", "e", "f", "g"}), "a, b, c, d, e, f and 1 more");
}

}  // namespace
