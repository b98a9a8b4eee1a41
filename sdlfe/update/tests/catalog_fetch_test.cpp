#include "sdlfe/update/catalog_fetch.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdlfe/update/closing.h"
#include "sdlfe/update/tests/update_fixture.h"
#include "testing/testing.h"
#include "upgrades/update/run_games.h"
#include "upgrades/update/tests/catalog_fixture.h"

namespace fs = std::filesystem;
using namespace catalog_fixture;
using updatetest::file_url;

namespace {

// The eight bytes of the PNG signature, then text that is no real image. That is enough for the
// fetch to keep it, so the tests need no valid picture; whatever follows the signature tells one
// server's file from another's.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";

// A catalog of one game "xa" in the built-in family "kv3" with the art named.
std::string catalog_with_art(int revision, const std::string& badge, const std::string& card = "") {
    // The card field is left out altogether when no card is given, so a catalog with one picture
    // names exactly one art file.
    Fields g = with(game("xa", 7, "kv3"), "badge", quoted(badge));
    if (!card.empty()) g = with(g, "card", quoted(card));
    return catalog({g}, revision, {});
}

// Catalog servers as folders: <server>/catalog/games.json and its art/.
class CatalogFetch : public ::testing::Test {
protected:
    // launcher_closing is a global that makes a fetch give up, so a value left by an earlier test
    // would fail these for the wrong reason.
    CatalogFetch() { sdlfe::launcher_closing = false; }

    // Lays out one server and returns the address to put into KV3_CATALOG_URL. Art goes into art/
    // beside games.json, where the fetch looks for it relative to the catalog's own address.
    // Calling it again with the same server name overwrites the earlier catalog.
    std::string serve(const std::string& server, const std::string& text,
                      const std::vector<std::pair<std::string, std::string>>& art = {}) {
        kv3test::write_file(dir_ / server / "catalog/games.json", text);
        for (const auto& [name, bytes] : art)
            kv3test::write_file(dir_ / server / "catalog/art" / name, bytes);
        return file_url(dir_ / server / "catalog/games.json");
    }
    // The first field is the user folder. The fetch keeps its cache in "catalog" below it, which
    // is the path cache() returns, so the two must change together.
    sdlfe::CatalogJob job() const { return {(dir_ / "user").string(), "v1.11.0", ""}; }
    fs::path cache() const { return dir_ / "user/catalog"; }

    updatetest::RealCurl curl_;
    kv3test::TempDir dir_;
};

TEST(CatalogAddresses, OverrideSplitsAtTheFirstBarOnly) {
    // At most two addresses come out: everything after the first bar belongs to the second, bars
    // included, so "a|b|c" gives "a" and "b|c".
    EXPECT_EQ(sdlfe::split_catalog_override("a|b|c"), (std::vector<std::string>{"a", "b|c"}));
    EXPECT_EQ(sdlfe::split_catalog_override("one"), (std::vector<std::string>{"one"}));
    EXPECT_EQ(sdlfe::split_catalog_override("|"), (std::vector<std::string>{"", ""}));
    // A null value unsets the variable for this scope. Without that, an override in the
    // developer's environment would replace the built-in addresses checked below.
    kv3test::ScopedEnv unset("KV3_CATALOG_URL", nullptr);
    const std::vector<std::string> builtin = sdlfe::games_catalog_addresses();
    ASSERT_EQ(builtin.size(), 2u);
    EXPECT_TRUE(builtin[0].starts_with("https://") &&
                builtin[0].ends_with("/raw/branch/main/catalog/games.json"));
    EXPECT_TRUE(builtin[1].starts_with("https://") && builtin[1].ends_with("/main/catalog/games.json"));
    const std::vector<std::string>& original = sdlfe::builtin_catalog_addresses();
    ASSERT_EQ(original.size(), 2u);
    EXPECT_TRUE(original[0].ends_with("/launcher/catalog.json"));
    EXPECT_TRUE(original[1].ends_with("/main/catalog/catalog.json"));
    for (const std::string& key : sdlfe::builtin_catalog_keys()) EXPECT_EQ(key.size(), 64u);
}

// Both servers answer, with revisions 3 and 5. The later address wins because 5 is higher, so the
// choice falls after both were asked and not at the first answer.
TEST_F(CatalogFetch, TheHigherRevisionIsCachedWithItsArt) {
    const std::string a = serve("a", catalog_with_art(3, "a.png"), {{"a.png", kPng}});
    const std::string b_text = catalog_with_art(5, "b.png", "card.png");
    const std::string b = serve("b", b_text, {{"b.png", kPng + "b"}, {"card.png", kPng + "card"}});
    kv3test::ScopedEnv env("KV3_CATALOG_URL", (a + "|" + b).c_str());
    updatetest::Stdout out;
    EXPECT_TRUE(sdlfe::fetch_games_catalog(job(), true));
    EXPECT_EQ(out.take(), "kv3: launcher: catalog at " + a + ": answered\n" + "kv3: launcher: catalog at " +
                              b + ": answered\n" + "kv3: launcher: catalog: revision 5 cached\n");
    // Compared byte for byte: the cache holds the server's text as it came, not a catalog written
    // out again from parsed fields.
    EXPECT_EQ(kv3test::read_file(cache() / "games.json"), b_text);
    EXPECT_EQ(kv3test::read_file(cache() / "b.png"), kPng + "b");
    EXPECT_EQ(kv3test::read_file(cache() / "card.png"), kPng + "card");
    // Art is fetched for the chosen catalog alone, so the picture named by the losing revision 3
    // must not reach the cache.
    EXPECT_FALSE(fs::exists(cache() / "a.png"));
    // The new catalog goes through a .part file; none may remain once games.json is in place.
    EXPECT_FALSE(fs::exists(cache() / "games.json.part"));
}

TEST_F(CatalogFetch, EqualRevisionsKeepTheEarlierAddressAndItsArtFolder) {
    const std::string first_text = catalog_with_art(7, "same.png");
    const std::string a = serve("a", first_text, {{"same.png", kPng + "a"}});
    // The added space leaves the catalog's meaning and revision alone but makes the bytes differ,
    // so comparing the cached text shows which of the two servers was taken.
    const std::string b = serve("b", catalog_with_art(7, "same.png") + " ", {{"same.png", kPng + "b"}});
    kv3test::ScopedEnv env("KV3_CATALOG_URL", (a + "|" + b).c_str());
    EXPECT_TRUE(sdlfe::fetch_games_catalog(job(), true));
    EXPECT_EQ(kv3test::read_file(cache() / "games.json"), first_text);
    // Both servers offer same.png with different bytes. The art has to come from the server whose
    // catalog was chosen, or pictures and catalog could stem from different places.
    EXPECT_EQ(kv3test::read_file(cache() / "same.png"), kPng + "a");

    // The cache holds 7 now: a fetched 7 is kept, and missing art is still fetched.
    fs::remove(cache() / "same.png");
    updatetest::Stdout out;
    // False means that the cached catalog was not replaced. It does not mean that nothing was
    // done: the missing picture is fetched in this same call, as the last check shows.
    EXPECT_FALSE(sdlfe::fetch_games_catalog(job(), true));
    const std::string log = out.take();
    EXPECT_NE(log.find("kv3: launcher: catalog: revision 7, the cache's is 7: kept\n"), std::string::npos)
        << log;
    EXPECT_EQ(kv3test::read_file(cache() / "games.json"), first_text);
    EXPECT_EQ(kv3test::read_file(cache() / "same.png"), kPng + "a");
}

TEST_F(CatalogFetch, ADamagedCacheIsReplacedEvenByALowerRevision) {
    // Cut after 40 characters, the text is no longer whole JSON, so its revision 99 cannot count.
    // If it did, the fetched revision 2 would lose and the damaged cache would stay.
    kv3test::write_file(cache() / "games.json", catalog_with_art(99, "x.png").substr(0, 40));
    const std::string text = catalog_with_art(2, "x.png");
    kv3test::ScopedEnv env("KV3_CATALOG_URL", serve("a", text, {{"x.png", kPng}}).c_str());
    EXPECT_TRUE(sdlfe::fetch_games_catalog(job(), true));
    EXPECT_EQ(kv3test::read_file(cache() / "games.json"), text);
}

TEST_F(CatalogFetch, FailuresAreLoggedAndTheOtherAddressesStillAsked) {
    // Two kinds of failure: an address with no file behind it, where curl itself fails, and a file
    // that arrives but is broken JSON, which is logged as answered first and then as not used.
    const std::string missing = file_url(dir_ / "nowhere/games.json");
    const std::string bad = serve("bad", "{\"catalog\":1");
    const std::string good = serve("good", catalog_with_art(4, "g.png"), {{"g.png", kPng}});
    {
        kv3test::ScopedEnv env("KV3_CATALOG_URL", (missing + "|" + bad).c_str());
        updatetest::Stdout out;
        EXPECT_FALSE(sdlfe::fetch_games_catalog(job(), true));
        const std::string log = out.take();
        // Only the start is compared, since the rest of the line is curl's complaint and its
        // wording depends on the curl installed.
        EXPECT_TRUE(log.starts_with("kv3: launcher: catalog at " + missing + ": ")) << log;
        EXPECT_NE(log.find("kv3: launcher: catalog at " + bad + ": answered\nkv3: launcher: catalog: " + bad +
                           ": not used: "),
                  std::string::npos)
            << log;
        // Neither address gave a usable catalog, so no cache file may appear.
        EXPECT_FALSE(fs::exists(cache() / "games.json"));
    }
    {
        // Without file:// allowed nothing is read.
        kv3test::ScopedEnv env("KV3_CATALOG_URL", good.c_str());
        updatetest::Stdout out;
        EXPECT_FALSE(sdlfe::fetch_games_catalog(job(), false));
        EXPECT_EQ(out.take(), "kv3: launcher: catalog at " + good + ": not an https address\n");
    }
    EXPECT_FALSE(sdlfe::fetch_games_catalog({"", "v1.11.0", ""}, true));
}

// Calls the art step directly with a catalog built in memory, which lets one call cover each
// reason to fetch, refuse or skip a picture. The three parameters of art_game stand for the three
// places where a game can name a picture.
TEST_F(CatalogFetch, ArtIsKeptOnlyAsAPictureAndOnlyFetchedWhenMissing) {
    upgrades::update::GamesCatalog c;
    auto art_game = [](const std::string& badge, const std::string& heading, const std::string& card) {
        upgrades::update::CatalogGame g;
        g.badge = badge;
        g.heading_badge = heading;
        g.card = card;
        return g;
    };
    c.games = {art_game("sig.png", "", "big.png"), art_game("gone.png", "inassets.png", "incache.png"),
               art_game("good.png", "", "")};
    const fs::path server = dir_ / "s/catalog";
    // Just the signature with nothing after it, which is refused as not a PNG: a file must be
    // longer than these eight bytes to be kept.
    kv3test::write_file(server / "art/sig.png", kPng.substr(0, 8));
    // kPng is 15 bytes, 8 of signature and 7 of text, so this file is kMaxArtBytes + 15 long. It
    // starts like a PNG, so its size alone must be what refuses it.
    kv3test::write_file(server / "art/big.png", kPng + std::string(sdlfe::kMaxArtBytes, 'x'));
    kv3test::write_file(server / "art/good.png", kPng);
    kv3test::write_file(server / "art/inassets.png", kPng);
    kv3test::write_file(server / "art/incache.png", kPng);
    // A picture found in the assets folder or already in the cache is not asked for. The bytes
    // differ from the server's, so an unwanted fetch would show as changed content or as a new
    // file in the cache.
    kv3test::write_file(dir_ / "assets/inassets.png", "ours");
    kv3test::write_file(cache() / "incache.png", "cached");
    updatetest::Stdout out;
    sdlfe::fetch_catalog_art(c, file_url(server / "games.json"), cache().string(), (dir_ / "assets").string(),
                             true);
    const std::string log = out.take();
    EXPECT_NE(log.find("kv3: launcher: catalog: art sig.png not fetched: not a PNG\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("kv3: launcher: catalog: art big.png not fetched: too large\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("kv3: launcher: catalog: art gone.png not fetched: "), std::string::npos) << log;
    // Skipped pictures leave no log line at all; a line is written for the ones that failed.
    EXPECT_EQ(log.find("inassets"), std::string::npos);
    EXPECT_EQ(log.find("incache"), std::string::npos);
    EXPECT_EQ(kv3test::read_file(cache() / "good.png"), kPng);
    EXPECT_EQ(kv3test::read_file(cache() / "incache.png"), "cached");
    for (const char* name :
         {"sig.png", "big.png", "gone.png", "inassets.png", "good.png.part", "big.png.part"})
        EXPECT_FALSE(fs::exists(cache() / name)) << name;
    // An address without "/" gives no art folder.
    sdlfe::fetch_catalog_art(c, "nothing", cache().string(), "", true);
}

// This run's games are fixed once per process: each case below runs in a
// child process of its own and reports through its exit code.
template <typename Body>
void in_fresh_process(Body body) {
    // Expectations that fail inside the child are recorded in the child's memory, where the parent
    // cannot see them. Turning HasFailure() into exit code 1 carries them over, and the parent
    // then fails because it waits for 0.
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Goes through the sources the load can end with: the built-in catalog, a newly fetched one, and a
// cache that is too old, damaged, too large or too late. The cases that depend on a cache write
// games.json themselves first.
TEST_F(CatalogFetch, LoadAtStart) {
    const std::string builtin = "kv3: launcher: catalog: the built-in one (revision 1)\n";
    in_fresh_process([&] {
        updatetest::Stdout out;
        sdlfe::load_games_catalog({"", "v1.11.0", ""}, false);
        EXPECT_EQ(out.take(), builtin);
    });
    in_fresh_process([&] {
        kv3test::ScopedEnv unset("KV3_CATALOG_URL", nullptr);
        updatetest::Stdout out;
        // The second argument marks a check run. With no override set, such a run must not ask the
        // built-in homes, and the log says so before it falls back to the built-in catalog.
        sdlfe::load_games_catalog(job(), true);
        EXPECT_EQ(out.take(), "kv3: launcher: catalog: not asked in a check run\n" + builtin);
        EXPECT_EQ(upgrades::update::run_game_count(), 6u);
    });
    in_fresh_process([&] {
        // A check run with a file:// catalog reads it, caches it and uses it at once.
        const std::string a = serve("a", catalog_with_art(2, "a.png"), {{"a.png", kPng}});
        kv3test::ScopedEnv env("KV3_CATALOG_URL", a.c_str());
        updatetest::Stdout out;
        sdlfe::load_games_catalog(job(), true);
        const std::string log = out.take();
        EXPECT_TRUE(
            log.ends_with("kv3: launcher: catalog: revision 2 cached\n"
                          "kv3: launcher: catalog: revision 2, fetched (7 games)\n"))
            << log;
        // The built-in catalog has six games, at 0 to 5. The fetched game "xa" is added after
        // them, so it sits at index 6 and the log counts 7.
        EXPECT_EQ(upgrades::update::catalog_game(6).key, std::string("xa"));
    });
    in_fresh_process([&] {
        // Revision 1 equals the built-in one. A cache has to be strictly newer to be used, so a
        // tie goes to the built-in catalog.
        kv3test::write_file(cache() / "games.json", catalog_with_art(1, "a.png"));
        updatetest::Stdout out;
        sdlfe::load_games_catalog(job(), false);
        EXPECT_EQ(out.take(),
                  "kv3: launcher: catalog: the cache's revision 1 is not newer than the built-in 1: the "
                  "built-in one\n");
    });
    in_fresh_process([&] {
        // Valid JSON but not an object, so it passes as JSON and is still refused as a catalog.
        // The load then goes on to the built-in one instead of failing.
        kv3test::write_file(cache() / "games.json", "[]");
        updatetest::Stdout out;
        sdlfe::load_games_catalog(job(), false);
        const std::string log = out.take();
        EXPECT_TRUE(log.starts_with("kv3: launcher: catalog: the cache: not used: ")) << log;
        EXPECT_TRUE(log.ends_with(builtin)) << log;
    });
    in_fresh_process([&] {
        // A huge cache (here sparse) is refused by its size, without reading it.
        kv3test::write_file(cache() / "games.json", "");
        // 64 << 20 is 67,108,864 bytes, far above the limit of 1 MiB. Growing the file by resizing
        // avoids writing those bytes.
        fs::resize_file(cache() / "games.json", std::uintmax_t{64} << 20);
        updatetest::Stdout out;
        const long long read = kv3test::bytes_read_by([&] { sdlfe::load_games_catalog(job(), false); });
        EXPECT_EQ(out.take(),
                  "kv3: launcher: catalog: the cache: not used: the catalog: larger than 1 MiB\n" + builtin);
        // A negative count is let pass, so the limit is checked only where a count was obtained.
        // It must stay below 1,048,576 bytes, less than the refused file by a factor of 64.
        if (read >= 0) {
            EXPECT_LT(read, 1 << 20);
        }
    });
    in_fresh_process([&] {
        kv3test::write_file(cache() / "games.json", catalog_with_art(3, "a.png"));
        // This lookup settles the list for the process. The cached revision 3 is newer than the
        // built-in 1 and would otherwise be used, but swapping the list now could contradict what
        // earlier callers were told.
        EXPECT_EQ(upgrades::update::run_game_count(), 6u);  // looked up before the load
        updatetest::Stdout out;
        sdlfe::load_games_catalog(job(), false);
        EXPECT_EQ(out.take(),
                  "kv3: launcher: catalog: the built-in one (the games were looked up already)\n");
    });
}

TEST_F(CatalogFetch, TheThreadFetchesOnItsOwnCopyOfTheJob) {
    const std::string text = catalog_with_art(4, "t.png");
    kv3test::ScopedEnv env("KV3_CATALOG_URL", serve("a", text, {{"t.png", kPng}}).c_str());
    // The job is allocated here and not deleted here: catalog_thread takes the pointer over, so a
    // caller must not touch the job afterwards. Called directly, it runs on this thread and is
    // finished when the checks below begin.
    EXPECT_EQ(sdlfe::catalog_thread(new sdlfe::CatalogJob(job())), 0);
    EXPECT_EQ(kv3test::read_file(cache() / "games.json"), text);
    // Once the launcher closes, nothing more is asked.
    sdlfe::launcher_closing = true;
    EXPECT_FALSE(sdlfe::fetch_games_catalog(job(), true));
    // The flag outlives the test, so it is put back for whatever runs next in this process.
    sdlfe::launcher_closing = false;
}

}  // namespace
