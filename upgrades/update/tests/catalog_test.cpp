/*
 * Runs games.json texts through the two readers, parse_games_catalog and check_catalog_names, and
 * compares whole error texts and the entries that survive. The fixture writes the texts, so a case
 * is one good game with a member changed, dropped or added. Without a problems list the parse
 * stops at the first bad entry; with one it notes the entry, leaves it out and reads on.
 * check_catalog_names takes a problems list too and adds rules on names, art and the launcher
 * version. The table tests also save their texts as seeds for fuzz_games_catalog.
 */
#include "upgrades/update/catalog.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"
#include "upgrades/update/tests/catalog_fixture.h"

namespace {

using namespace upgrades::update;
using namespace catalog_fixture;

// One text that must be refused. The message is compared whole, so a changed word or index in the
// reader breaks the case; the name labels a failed check and becomes part of the seed's name.
struct Case {
    const char* name;
    std::string text;
    std::string message;
};

// The good game the cases start from. with() takes its fields by value, so each case edits a copy
// and this one stays good for the next. Its key is why so many expected messages say "(a)".
const Fields kGood = game("a");

// Strict reading: no problems list is passed, so a single bad entry fails the whole text. The
// message tells where: "the catalog" for the root, then families[i] or games[i] by place in the
// text, with the game's key in brackets once it has been read. A needed game that is not listed is
// reported by key alone, without an index.
TEST(GamesCatalog, StrictReaderMessages) {
    // In text_after the offset is the catalog's size plus 1, because the blank before the x is
    // skipped first and the error points at the x itself.
    const std::vector<Case> cases = {
        {"root_list", "[]", "not a catalog (an object)"},
        {"not_json", "{", "a key expected at byte 1"},
        {"text_after", catalog({kGood}) + " x", "text after the value at byte " +
                                                     std::to_string(catalog({kGood}).size() + 1)},
        {"no_catalog", R"({"families":[],"games":[]})", "the catalog: no catalog number"},
        {"catalog_text", R"({"catalog":"1","families":[],"games":[]})", "the catalog: no catalog number"},
        {"catalog_0", R"({"catalog":0,"families":[],"games":[]})", "the catalog: catalog is not a version"},
        {"catalog_2", R"({"catalog":2,"families":[],"games":[]})",
         "the catalog: a newer catalog format (2) than this launcher reads (1)"},
        {"revision_text", R"({"catalog":1,"revision":"3","families":[],"games":[]})",
         "the catalog: revision is not a number"},
        {"no_families", R"({"catalog":1,"families":{},"games":[]})", "the catalog: no families list"},
        {"no_games", R"({"catalog":1,"families":[]})", "the catalog: no games list"},
        {"family_not_entry", R"({"catalog":1,"families":[1],"games":[]})", "families[0]: not an entry"},
        {"family_no_key", R"({"catalog":1,"families":[{"name":"n","order":1}],"games":[]})",
         "families[0]: no key"},
        {"family_empty_name", R"({"catalog":1,"families":[{"key":"k","name":"","order":1}],"games":[]})",
         "families[0]: name is not a text"},
        {"family_no_order", R"({"catalog":1,"families":[{"key":"k","name":"n"}],"games":[]})",
         "families[0]: no order number"},
        {"family_twice", catalog({}, 1, {family("f"), family("f", 2)}), "families[1]: the family f twice"},
        {"game_not_entry", R"({"catalog":1,"families":[],"games":["a"]})", "games[0]: not an entry"},
        {"game_no_key", catalog({with(kGood, "key", "")}), "games[0]: no key"},
        {"game_no_family", catalog({with(kGood, "family", "")}), "games[0] (a): no family"},
        {"game_order_text", catalog({with(kGood, "order", "\"1\"")}), "games[0] (a): no order number"},
        {"game_state", catalog({with(kGood, "state", "\"soon\"")}),
         "games[0] (a): state soon is none of coming_soon, released, removed"},
        {"game_family_unlisted", catalog({game("a", 1, "zz")}), "games[0] (a): its family zz is not listed"},
        {"game_key_twice", catalog({kGood, game("a", 2)}), "games[1] (a): the key twice"},
        {"game_no_assets", catalog({with(kGood, "assets", "[]")}), "games[0] (a): no assets"},
        {"asset_no_tag", catalog({with(kGood, "assets", R"({"windows":"w{tag}","mac":"m{tag}","linux":"l"})")}),
         "games[0] (a) assets: linux has no {tag}"},
        {"asset_no_mac", catalog({with(kGood, "assets", R"({"windows":"w{tag}","linux":"l{tag}"})")}),
         "games[0] (a) assets: no mac"},
        {"needs_object", catalog({with(kGood, "needs", "{}")}), "games[0] (a): needs is not a list"},
        {"needs_empty_key", catalog({with(kGood, "needs", R"([""])")}), "games[0] (a): needs holds a non-key"},
        {"panel_text", catalog({with(kGood, "panel_before_release", "\"no\"")}),
         "games[0] (a): panel_before_release is not true or false"},
        {"needs_unlisted", catalog({with(kGood, "needs", R"(["kv9"])")}),
         "games (a): it needs kv9, which is not listed"},
        {"badge_empty", catalog({with(kGood, "badge", "\"\"")}), "games[0] (a): badge is not a text"},
        {"heading_badge_number", catalog({with(kGood, "heading_badge", "1")}),
         "games[0] (a): heading_badge is not a text"},
        {"no_min_launcher", catalog({with(kGood, "min_launcher", "")}), "games[0] (a): no min_launcher"},
        {"too_big", std::string(kMaxCatalogBytes + 1, ' '), "the catalog: larger than 1 MiB (1048577 bytes)"},
    };
    for (const Case& c : cases) {
        GamesCatalog out;
        // Starts with an old text on purpose: a reader that kept or extended what the caller left
        // here would fail the comparison below.
        std::string error = "stale";
        EXPECT_FALSE(parse_games_catalog(c.text, out, error)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        // The limit keeps the too_big case, 1048577 blanks, out of the seeds.
        if (c.text.size() < 4096) kv3test::save_seed("fuzz_games_catalog", std::string("bad-") + c.name, c.text);
    }
}

// A strict read that must succeed, with families and games both written out of order.
TEST(GamesCatalog, ReadsEveryFieldAndSortsByOrder) {
    // The game c needs a and b, which stand after it in the text, so needs can be checked only
    // against the complete list. The game d carries a member the reader does not know, and that
    // must not fail the read.
    const std::string text = catalog(
        {with(with(with(game("c", 3), "needs", R"(["a","b"])"), "panel_before_release", "false"), "card",
              "\"card.png\""),
         game("a", 1), with(game("b", 2), "state", "\"coming_soon\""),
         with(with(game("d", 1), "heading_badge", "\"\""), "unknown", "[1,2]")},
        7, {family("g", 2), family("f", 1)});
    kv3test::save_seed("fuzz_games_catalog", "good", text);
    GamesCatalog c;
    std::string error;
    ASSERT_TRUE(parse_games_catalog(text, c, error)) << error;
    EXPECT_EQ(c.catalog, 1);
    EXPECT_EQ(c.revision, 7);
    ASSERT_EQ(c.families.size(), 2u);
    // Families are sorted as well: f has order 1 but is written after g, which has order 2.
    EXPECT_EQ(c.families[0].key, "f");
    ASSERT_EQ(c.games.size(), 4u);
    // Orders 3, 1, 2, 1 come out 1, 1, 2, 3; equal orders in text order.
    EXPECT_EQ(c.games[0].key, "a");
    EXPECT_EQ(c.games[1].key, "d");
    EXPECT_EQ(c.games[2].key, "b");
    EXPECT_EQ(c.games[3].key, "c");
    EXPECT_EQ(c.games[2].state, GameState::coming_soon);
    // Written first but sorted last by its order of 3. It is the game with needs, card and
    // panel_before_release set, so the optional members are checked on it.
    const CatalogGame& g = c.games[3];
    EXPECT_EQ(g.name, "c name");
    EXPECT_EQ(g.repo, "c-repo");
    EXPECT_EQ(g.tag_prefix, "c-v");
    EXPECT_EQ(g.assets[windows], "W-{tag}.zip");
    EXPECT_EQ(g.assets[mac], "M-{tag}.dmg");
    EXPECT_EQ(g.assets[linux], "L-{tag}.AppImage");
    EXPECT_EQ(g.needs, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(g.panel_before_release);
    EXPECT_EQ(g.card, "card.png");
    // The game a has no panel_before_release member, so this checks the default, which is true.
    EXPECT_TRUE(c.games[0].panel_before_release);
    // An empty heading_badge is a valid value, unlike an empty badge, which the strict cases
    // refuse as "not a text".
    EXPECT_EQ(c.games[1].heading_badge, "");
}

// Only the leading digits of a number count: 1.9 reads as 1 and so passes as format 1, and 2e3
// reads as 2, not 2000.
TEST(GamesCatalog, NumbersReadAsTheirLeadingInteger) {
    GamesCatalog c;
    std::string error;
    ASSERT_TRUE(parse_games_catalog(R"({"catalog":1.9,"families":[],"games":[]})", c, error)) << error;
    EXPECT_EQ(c.catalog, 1);
    // A missing revision is no error and reads as 0; one of the wrong kind, such as "3" in quotes,
    // fails the strict read.
    EXPECT_EQ(c.revision, 0);
    EXPECT_TRUE(c.games.empty());
    // Blanks after the closing brace are allowed. The same catalog object is read into a second
    // time, and its games must be those of the new text.
    ASSERT_TRUE(parse_games_catalog(catalog({with(kGood, "order", "2e3")}) + " \n\t", c, error)) << error;
    EXPECT_EQ(c.games[0].order, 2);
}

// The tolerant mode, chosen by passing a problems list: the call returns true although four
// entries are bad.
TEST(GamesCatalog, TolerantReaderKeepsTheGoodEntries) {
    // Of the five games the second a repeats a key and b has an unknown state, so both are
    // dropped. The first a, c and d stay; all have order 1, so they keep their text order.
    const std::string text =
        catalog({game("a", 1, "zz"), game("a", 2), with(game("b"), "state", "\"x\""), with(game("c"), "needs", R"(["kv9"])"), game("d")},
                2, {family("f"), "3", family("f", 2)});
    GamesCatalog c;
    std::string error;
    // The entry already in the list must survive, because this function appends its notes.
    // check_catalog_names differs: it empties the list first.
    std::vector<std::string> problems{"earlier"};
    ASSERT_TRUE(parse_games_catalog(text, c, error, &problems)) << error;
    EXPECT_EQ(error, "");
    // The indexes count places in the text, not among the kept entries: b is games[2] although
    // only one game was kept before it.
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "earlier",
                            "families[1]: not an entry",
                            "families[2]: the family f twice",
                            "games[1] (a): the key twice",
                            "games[2] (b): state x is none of coming_soon, released, removed",
                        }));
    // The family and needs checks are left to the merge.
    ASSERT_EQ(c.games.size(), 3u);
    EXPECT_EQ(c.games[0].family, "zz");
    EXPECT_EQ(c.games[1].key, "c");
    EXPECT_EQ(c.games[2].key, "d");

    // Tolerance covers single entries only. A fault of the whole catalog, here a newer format,
    // still fails the call and goes to error, leaving the list empty.
    problems.clear();
    EXPECT_FALSE(parse_games_catalog(R"({"catalog":2,"families":[],"games":[]})", c, error, &problems));
    EXPECT_EQ(error, "the catalog: a newer catalog format (2) than this launcher reads (1)");
    EXPECT_TRUE(problems.empty());
}

// A broken name rule does not fail the call: it returns true, drops the game and adds one problem
// line for it.
TEST(CheckCatalogNames, LeavesOutGamesThatBreakARule) {
    // The limit of 96 applies to the name as written, with {tag} counted as five characters: 91 +
    // 5 = 96 passes, and one letter more is refused.
    const std::string long_asset = "A" + std::string(91, 'x') + "{tag}";  // 97 characters
    const std::string ok_asset = std::string(91, 'x') + "{tag}";          // 96 characters
    struct NameCase {
        const char* name;
        Fields game;
        std::string problem;  // empty: the game passes
    };
    // The owner is cut off before the rest of the repo is judged, so vornhold/a/b is reported as
    // a/b, and vornhold/ leaves an empty name, hence the two spaces in its message. Art names need
    // at least one character before .png, and 61 + 4 = 65 characters are too many.
    const std::vector<NameCase> cases = {
        {"good", kGood, ""},
        {"owner_prefix", with(kGood, "repo", "\"vornhold/name.x_y-z\""), ""},
        {"foreign_owner", with(kGood, "repo", "\"other/name\""), "its repo other/name is not under vornhold"},
        {"two_slashes", with(kGood, "repo", "\"vornhold/a/b\""), "its repo a/b is not a repo's name"},
        {"owner_only", with(kGood, "repo", "\"vornhold/\""), "its repo  is not a repo's name"},
        {"repo_dots", with(kGood, "repo", "\"a..b\""), "its repo a..b is not a repo's name"},
        {"repo_space", with(kGood, "repo", "\"a b\""), "its repo a b is not a repo's name"},
        {"key_space", with(kGood, "key", "\"a b\""), "its key, program, tag prefix or an asset is not a plain name"},
        {"program_dot", with(kGood, "program", "\"a.exe\""),
         "its key, program, tag prefix or an asset is not a plain name"},
        {"program_parent", with(kGood, "program", "\"../x\""),
         "its key, program, tag prefix or an asset is not a plain name"},
        {"prefix_slash", with(kGood, "tag_prefix", "\"v/x\""),
         "its key, program, tag prefix or an asset is not a plain name"},
        {"prefix_dots", with(kGood, "tag_prefix", "\"v..\""),
         "its key, program, tag prefix or an asset is not a plain name"},
        {"asset_96", with(kGood, "assets", R"({"windows":")" + ok_asset + R"(","mac":"m{tag}","linux":"l{tag}"})"),
         ""},
        {"asset_97",
         with(kGood, "assets", R"({"windows":"w{tag}","mac":")" + long_asset + R"(","linux":"l{tag}"})"),
         "its key, program, tag prefix or an asset is not a plain name"},
        {"asset_slash", with(kGood, "assets", R"({"windows":"w{tag}","mac":"m{tag}","linux":"../l{tag}"})"),
         "its key, program, tag prefix or an asset is not a plain name"},
        {"min_launcher_older", with(kGood, "min_launcher", "\"1.5\""), ""},
        {"min_launcher_newer", with(kGood, "min_launcher", "\"v1.6\""),
         "it needs launcher v1.6 or newer (this is 1.5.2)"},
        {"art_parent", with(kGood, "badge", "\"../x.png\""), "its art is not a plain .png name"},
        {"art_case", with(kGood, "badge", "\"x.PNG\""), "its art is not a plain .png name"},
        {"art_short", with(kGood, "badge", "\".png\""), "its art is not a plain .png name"},
        {"art_five", with(kGood, "badge", "\"a.png\""), ""},
        {"art_65", with(kGood, "badge", "\"" + std::string(61, 'b') + ".png\""), "its art is not a plain .png name"},
        {"heading_badge_empty", with(kGood, "heading_badge", "\"\""), ""},
        {"card_slash", with(kGood, "card", "\"a/b.png\""), "its art is not a plain .png name"},
    };
    for (const NameCase& c : cases) {
        const std::string text = catalog({c.game});
        kv3test::save_seed("fuzz_games_catalog", std::string("names-") + c.name, text);
        CheckedCatalog checked;
        // The old entry must be gone afterwards, since a passing game expects an empty list and a
        // failing one exactly one line.
        std::vector<std::string> problems{"stale"};
        std::string error;
        ASSERT_TRUE(check_catalog_names(text, "1.5.2", checked, problems, error)) << c.name << ": " << error;
        if (c.problem.empty()) {
            EXPECT_TRUE(problems.empty()) << c.name << ": " << (problems.empty() ? "" : problems[0]);
            EXPECT_EQ(checked.catalog().games.size(), 1u) << c.name;
        } else {
            // Takes the key out of its raw JSON by cutting the quote at each end. This relies on
            // key being the first field: game() puts it there and with() replaces a value in
            // place. A case that dropped the key would read the wrong member here.
            const std::string key = c.game[0].second.substr(1, c.game[0].second.size() - 2);
            EXPECT_EQ(problems, std::vector<std::string>{"games (" + key + "): " + c.problem}) << c.name;
            EXPECT_TRUE(checked.catalog().games.empty()) << c.name;
        }
    }
}

TEST(CheckCatalogNames, RepoLosesTheOwnerAndLauncherVersionsOfOtherFormsSkipTheRule) {
    const std::string text = catalog({with(with(kGood, "repo", "\"vornhold/kv-x\""), "min_launcher", "\"9.0\"")});
    // With min_launcher at 9.0, any launcher version that could be read would be too old. None of
    // these has a number, a point and a second number from its start, with or without a v, so the
    // comparison is skipped and the game stays.
    for (const char* launcher : {"letters", "", "v1", "1.", "v.1", "1.x"}) {
        CheckedCatalog checked;
        std::vector<std::string> problems;
        std::string error;
        ASSERT_TRUE(check_catalog_names(text, launcher, checked, problems, error));
        EXPECT_TRUE(problems.empty()) << launcher;
        ASSERT_EQ(checked.catalog().games.size(), 1u) << launcher;
        EXPECT_EQ(checked.catalog().games[0].repo, "kv-x");
    }
    CheckedCatalog checked;
    std::vector<std::string> problems;
    std::string error;
    // Two numbers are enough to compare, and what follows them is ignored: v1.5x counts as 1.5,
    // which is older than 9.0. The message still quotes the version as it was given.
    ASSERT_TRUE(check_catalog_names(text, "v1.5x", checked, problems, error));
    EXPECT_EQ(problems, std::vector<std::string>{"games (a): it needs launcher 9.0 or newer (this is v1.5x)"});
}

// The call returns false when the text itself cannot be read. The problems list is emptied in that
// case too, so no notes of an earlier call remain.
TEST(CheckCatalogNames, AFailedReadIsTheOnlyFailure) {
    CheckedCatalog checked;
    std::vector<std::string> problems{"stale"};
    std::string error;
    EXPECT_FALSE(check_catalog_names("[1]", "1.5.2", checked, problems, error));
    EXPECT_EQ(error, "not a catalog (an object)");
    EXPECT_TRUE(problems.empty());
    // Blanks alone would otherwise fail as a text that ends early, so this message shows that the
    // size is tested before the parser starts.
    EXPECT_FALSE(check_catalog_names(std::string(kMaxCatalogBytes + 1, ' '), "1.5.2", checked, problems, error));
    EXPECT_EQ(error, "the catalog: larger than 1 MiB (1048577 bytes)");
}

}  // namespace
