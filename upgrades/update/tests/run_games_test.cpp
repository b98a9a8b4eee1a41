/*
 * Follows a games catalog from text through checking and merging to the one set of games a process
 * uses. Outside text goes through check_catalog_names, merge_catalogs lays the result over the
 * built-in catalog, and adopt_catalog makes it the run's games, provided nothing has fixed them
 * yet. The run accessors fix them on first use, falling back to the built-in catalog, so adoption
 * has to come first. That state lasts as long as the process, which is why cases touching it run
 * in child processes.
 */
#include "upgrades/update/run_games.h"

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"
#include "upgrades/update/tests/catalog_fixture.h"

namespace {

using namespace upgrades::update;
using namespace catalog_fixture;

// This run's games are fixed once per process, so every case that reaches
// them runs in a child process of its own and reports through its exit code.
template <typename Body>
void in_fresh_process(Body body) {
    // Failed expectations inside the child are recorded only there, so HasFailure turns them into
    // exit code 1, which the parent can see. The explicit exit is required: a body that simply
    // returned would fail EXPECT_EXIT.
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Expects the text as a whole to be accepted. Single games that break a rule do not fail it; they
// are left out and described in problems. The caller's list is overwritten, unlike the one given
// to merge_catalogs, which is appended to.
CheckedCatalog checked(const std::string& text, std::vector<std::string>* problems_out = nullptr) {
    CheckedCatalog c;
    std::vector<std::string> problems;
    std::string error;
    EXPECT_TRUE(check_catalog_names(text, "1.5.2", c, problems, error)) << error;
    if (problems_out) *problems_out = problems;
    return c;
}

// Reads through the run accessors and thereby fixes the run's games, so call it only inside
// in_fresh_process and after any adoption.
std::vector<std::string> run_keys() {
    std::vector<std::string> keys;
    for (std::uint32_t i = 0; i < run_game_count(); ++i) keys.push_back(catalog_game(static_cast<std::int32_t>(i)).key);
    return keys;
}

TEST(BuiltinCatalog, HasTheThreeFamiliesAndSixGames) {
    // Reading the built-in catalog does not fix the run's games, so this case needs no child
    // process; ten_games further down also reads it before a successful adoption.
    const GamesCatalog& c = builtin_games_catalog().catalog();
    EXPECT_EQ(c.catalog, 1);
    EXPECT_EQ(c.revision, 1);
    ASSERT_EQ(c.families.size(), 3u);
    EXPECT_EQ(c.families[0].key, "kv3");
    EXPECT_EQ(c.families[1].name, "Korvash 1");
    EXPECT_EQ(c.families[2].key, "glasswing");
    struct Row {
        const char* key;
        const char* family;
        GameState state;
        const char* tag_prefix;
        const char* program;
        const char* linux_asset;
        const char* badge;
    };
    // Rows stand in catalog order, and row i must carry order i + 1. Here kv1r comes before kv1,
    // which is not the order the run uses.
    const Row rows[] = {
        {"kv3", "kv3", GameState::released, "v", "kv3", "KV3-alone-{tag}-x86_64.AppImage", "badge_kv3.png"},
        {"vr", "kv3", GameState::released, "vr-v", "kv3vr", "VR-Vevazur-{tag}-x86_64.AppImage", "badge_vr.png"},
        {"kv1r", "kv1", GameState::released, "kv1r-v", "kv1r", "KV1-Vevazur-{tag}-x86_64.AppImage", "badge_kv1o.png"},
        {"kv1", "kv1", GameState::released, "kv1-v", "kv1", "KV1-Remake-{tag}-x86_64.AppImage", "badge_kv1.png"},
        {"gls", "glasswing", GameState::released, "gls-v", "gls", "GLS-Vevazur-{tag}-x86_64.AppImage",
         "badge_glasswing.png"},
        {"glsrm", "glasswing", GameState::coming_soon, "glsrm-v", "glsrm", "GLS-Remake-{tag}-x86_64.AppImage",
         "badge_glasswing.png"},
    };
    // Has to be an ASSERT: the loop indexes six games, and going on with fewer would read past the
    // end.
    ASSERT_EQ(c.games.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        const CatalogGame& g = c.games[i];
        EXPECT_EQ(g.key, rows[i].key);
        EXPECT_EQ(g.family, rows[i].family) << g.key;
        EXPECT_EQ(g.order, static_cast<int>(i + 1)) << g.key;
        EXPECT_EQ(g.state, rows[i].state) << g.key;
        EXPECT_EQ(g.tag_prefix, rows[i].tag_prefix) << g.key;
        EXPECT_EQ(g.program, rows[i].program) << g.key;
        EXPECT_EQ(g.assets[linux], rows[i].linux_asset) << g.key;
        EXPECT_EQ(g.badge, rows[i].badge) << g.key;
        EXPECT_EQ(g.min_launcher, "1.5.2") << g.key;
        EXPECT_EQ(g.heading_badge, "") << g.key;
        EXPECT_EQ(g.card, "") << g.key;
        EXPECT_EQ(g.panel_before_release, g.key != "glsrm") << g.key;
        EXPECT_FALSE(g.repo.empty()) << g.key;
    }
    EXPECT_EQ(c.games[0].assets[windows], "KV3-alone-{tag}-win64.zip");
    EXPECT_EQ(c.games[1].assets[windows], "kv3vr-{tag}-win64.zip");
    EXPECT_EQ(c.games[1].heading, "KORVASH 3: VARROW'S REACH");
    EXPECT_EQ(c.games[3].needs, (std::vector<std::string>{"kv3", "vr"}));

    // The built-in text also passes the rules every outside catalog must.
    std::vector<std::string> problems;
    const CheckedCatalog again = checked(std::string(builtin_games_catalog_text()), &problems);
    // The streamed front() is evaluated only when the expectation fails, that is, when the list
    // has an element, so an empty list is no problem here.
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(again.catalog().games.size(), 6u);
    kv3test::save_seed("fuzz_games_catalog", "builtin", builtin_games_catalog_text());
}

TEST(MergeCatalogs, ANewerRevisionReplacesAndAddsByKey) {
    const CheckedCatalog& base = builtin_games_catalog();
    // Not above the built-in revision: the base unchanged.
    const CheckedCatalog same = merge_catalogs(base, checked(catalog({game("x", 7, "kv3")}, 1, {family("kv3")})));
    EXPECT_EQ(same.catalog().games.size(), 6u);

    // Revision 5 is above the built-in 1, so the merge applies. It replaces vr by key, adds new
    // under the added family extra, and drops lost because neither catalog lists nowhere. That
    // makes 3 + 1 families and 6 + 1 games. Order 0 puts extra and new ahead of the built-in
    // entries.
    const std::string text = catalog(
        {with(game("vr", 2, "kv3"), "min_launcher", "\"1.4\""), game("new", 0, "extra"), game("lost", 9, "nowhere")},
        5, {family("extra", 0)});
    // Begins with an entry to show that merge_catalogs appends its problems and keeps those
    // already there.
    std::vector<std::string> problems{"earlier"};
    const CheckedCatalog merged = merge_catalogs(base, checked(text), &problems);
    const GamesCatalog& m = merged.catalog();
    EXPECT_EQ(problems, (std::vector<std::string>{"earlier", "games (lost): its family nowhere is not listed"}));
    EXPECT_EQ(m.revision, 5);
    ASSERT_EQ(m.families.size(), 4u);
    EXPECT_EQ(m.families[0].key, "extra");
    ASSERT_EQ(m.games.size(), 7u);
    EXPECT_EQ(m.games[0].key, "new");
    EXPECT_EQ(m.games[1].key, "kv3");
    EXPECT_EQ(m.games[2].key, "vr");
    EXPECT_EQ(m.games[2].min_launcher, "1.4");
    EXPECT_EQ(m.games[2].name, "vr name");
    EXPECT_EQ(m.games[3].min_launcher, "1.5.2");
}

TEST(RunGames, WithoutAnAdoptedCatalogTheBuiltinGamesInRunOrder) {
    in_fresh_process([&] {
        // The run puts kv1 before kv1r although the built-in catalog lists them the other way
        // round. The constants kv3, kv1r and so on are positions in this run order and must not be
        // used to index the catalog's own games list.
        EXPECT_EQ(run_keys(), (std::vector<std::string>{"kv3", "vr", "kv1", "kv1r", "gls", "glsrm"}));
        EXPECT_EQ(run_game_count(), 6u);
        std::int32_t index = -1;
        EXPECT_TRUE(run_game_index("kv3", index));
        EXPECT_EQ(index, kv3);
        EXPECT_TRUE(run_game_index("kv1r", index));
        EXPECT_EQ(index, kv1r);
        EXPECT_FALSE(run_game_index("", index));
        EXPECT_FALSE(run_game_index("KV3", index));
        EXPECT_EQ(run_game(glsrm).state, GameState::coming_soon);
        EXPECT_STREQ(catalog_game(vr).program, "kv3vr");
        EXPECT_STREQ(catalog_game(vr).tag_prefix, "vr-v");
        EXPECT_EQ(&run_games(), &run_games());
        // Fixed now: a later adoption is refused.
        EXPECT_FALSE(adopt_catalog(builtin_games_catalog()));
    });
}

TEST(RunGames, TheRunListStopsAtTen) {
    in_fresh_process([&] {
        std::vector<Fields> games;
        // Added from order 11 down to 7, so the expected ascending keys also prove sorting. Six
        // built-in games plus five make eleven, and the limit of ten cuts off g11, the last by
        // order.
        for (int order = 11; order >= 7; --order) games.push_back(game("g" + std::to_string(order), order, "kv3"));
        const CheckedCatalog merged = merge_catalogs(builtin_games_catalog(), checked(catalog(games, 2, {})));
        EXPECT_TRUE(adopt_catalog(merged));
        // A second adoption is refused even when it brings the same catalog.
        EXPECT_FALSE(adopt_catalog(merged));
        EXPECT_EQ(run_game_count(), 10u);
        EXPECT_EQ(run_keys(), (std::vector<std::string>{"kv3", "vr", "kv1", "kv1r", "gls", "glsrm", "g7", "g8",
                                                         "g9", "g10"}));
        std::int32_t index = 0;
        EXPECT_FALSE(run_game_index("g11", index));
    });
}

TEST(RunGames, ACatalogWithoutAFixedKeyIsNotAdopted) {
    in_fresh_process([&] {
        std::vector<Fields> games;
        for (const char* key : {"kv3", "vr", "kv1", "kv1r", "gls"}) games.push_back(game(key, 1, "f"));
        // glsrm is missing, and a catalog must hold all six fixed keys to be adopted. A refusal,
        // here or for the empty catalog below, leaves the run open, so the accessor afterwards can
        // still choose the built-in games.
        EXPECT_FALSE(adopt_catalog(checked(catalog(games))));
        EXPECT_FALSE(adopt_catalog(CheckedCatalog{}));
        // The first accessor falls back to the built-in catalog.
        EXPECT_EQ(run_game(kv3).name, "Korvash 3");
    });
}

TEST(RunGames, UnsafeOutsideGamesNeverReachTheRun) {
    in_fresh_process([&] {
        // Each game has exactly one bad field, so six problems mean that every one of these fields
        // is checked by itself. One bad field drops the whole game, not just the field.
        const std::vector<Fields> games = {
            with(game("vr", 2, "kv3"), "repo", "\"someone/vr\""),
            with(game("kv1", 3, "kv1"), "program", "\"../kv1\""),
            with(game("kv1r", 4, "kv1"), "tag_prefix", "\"a/b\""),
            with(game("gls", 5, "glasswing"), "tag_prefix", "\"..\""),
            with(game("glsrm", 6, "glasswing"), "badge", "\"../x.png\""),
            with(game("extra", 7, "kv3"), "card", "\"../x.png\""),
        };
        std::vector<std::string> problems;
        const CheckedCatalog outside = checked(catalog(games, 9, {}), &problems);
        EXPECT_EQ(problems.size(), 6u);
        // Revision 9 would win the merge, but no outside game is left to replace anything, so what
        // gets adopted is still the six built-in games.
        EXPECT_TRUE(adopt_catalog(merge_catalogs(builtin_games_catalog(), outside)));
        EXPECT_EQ(run_game_count(), 6u);
        for (std::uint32_t i = 0; i < run_game_count(); ++i) {
            const CatalogGame& g = run_game(static_cast<std::int32_t>(i));
            // The fixture names its games by key plus " name", as in "vr name", so finding that
            // text would mean an outside entry got through.
            EXPECT_EQ(g.name.find(" name"), std::string::npos) << g.key;
            EXPECT_EQ(g.repo.find('/'), std::string::npos) << g.key;
            EXPECT_EQ(g.program.find('.'), std::string::npos) << g.key;
            EXPECT_EQ(g.badge.find('/'), std::string::npos) << g.key;
        }
    });
}

TEST(RunGames, RacingThreadsSeeOneRecord) {
    in_fresh_process([&] {
        constexpr int kThreads = 8;
        std::vector<const RunGames*> seen(kThreads);
        // Holds char and not bool because vector<bool> packs its elements into shared words, and
        // threads writing neighbouring elements would race. Each thread writes only its own index
        // in both vectors.
        std::vector<char> adopted(kThreads);
        {
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i) {
                threads.emplace_back([&, i] {
                    // Odd threads try to adopt before reading while even ones only read, so either
                    // an adoption or a plain read may fix the games first.
                    if (i % 2) adopted[i] = adopt_catalog(builtin_games_catalog());
                    seen[i] = &run_games();
                });
            }
            // All threads must be joined before the vectors are read below; the join is what makes
            // their writes visible here.
            for (std::thread& t : threads) t.join();
        }
        int adoptions = 0;
        for (int i = 0; i < kThreads; ++i) {
            EXPECT_EQ(seen[i], seen[0]);
            adoptions += adopted[i] ? 1 : 0;
        }
        // Zero is a valid result too: if a reading thread comes first, every adoption is refused.
        // The count of six holds either way, since the adopted catalog is the built-in one.
        EXPECT_LE(adoptions, 1);
        EXPECT_EQ(seen[0]->run.size(), 6u);
    });
}

TEST(RunGamesDeathTest, AnIndexOutsideTheRunAborts) {
    // The number in brackets is the count of games, so 6 is the first index out of range. An index
    // of -1 is reported as an unsigned 64-bit value, 2^64 - 1. EXPECT_DEATH runs its statement in
    // a child, so the parent's games stay unfixed.
    EXPECT_DEATH((void)run_game(6), "^games catalog: no game 6 this run \\(6\\)\n");
    EXPECT_DEATH((void)catalog_game(-1), "^games catalog: no game 18446744073709551615 this run \\(6\\)\n");
    // With ten games the last index is 9 and 10 is out.
    auto ten_games = [] {
        std::vector<Fields> games;
        for (int order = 7; order <= 10; ++order) games.push_back(game("g" + std::to_string(order), order, "kv3"));
        return merge_catalogs(builtin_games_catalog(), checked(catalog(games, 2, {})));
    };
    in_fresh_process([&] {
        EXPECT_TRUE(adopt_catalog(ten_games()));
        EXPECT_EQ(run_game(9).key, "g10");
    });
    // Adopts again because the adoption above happened in another child process and ended with it.
    EXPECT_DEATH(
        {
            adopt_catalog(ten_games());
            (void)run_game(10);
        },
        "^games catalog: no game 10 this run \\(10\\)\n");
}

TEST(RunGamesDeathTest, ABrokenBuiltinCatalogAbortsWithItsLine) {
    EXPECT_DEATH((void)detail::read_builtin_or_abort(R"({"catalog":1,"families":[]})"),
                 "^the built-in games catalog \\(games.json\\) cannot be read: the catalog: no games list\n");
    // Reading accepts five games without complaint; the missing fixed key is noticed only when the
    // run is built from them.
    std::vector<Fields> games;
    for (const char* key : {"kv3", "vr", "kv1", "kv1r", "gls"}) games.push_back(game(key));
    const GamesCatalog five = detail::read_builtin_or_abort(catalog(games));
    EXPECT_EQ(five.games.size(), 5u);
    EXPECT_DEATH((void)detail::make_builtin_run_or_abort(five),
                 "^the built-in games catalog \\(games.json\\) has no glsrm\n");
    // Removes vr, so two fixed keys are now missing. The message names vr, the earlier of the two
    // in run order.
    games.erase(games.begin() + 1);
    EXPECT_DEATH((void)detail::make_builtin_run_or_abort(detail::read_builtin_or_abort(catalog(games))),
                 "^the built-in games catalog \\(games.json\\) has no vr\n");
}

}  // namespace
