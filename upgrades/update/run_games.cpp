/*
 * Holds the built-in games catalog, merges a newer catalog over another, and fixes one list of
 * games for the life of the process. The first successful adopt_catalog or the first run_games
 * call builds a RunGames record through make_run and publishes it in an atomic pointer; from then
 * on it is neither replaced nor freed. An adopted catalog therefore has to come before anything
 * that reads the run, and that includes the count and index lookups, which all go through
 * run_games. Callers name a game by its position in that record.
 */
#include "upgrades/update/run_games.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace upgrades::update {

namespace {

// The catalog the program knows without any network. Its texts are in the form
// every fetched catalog has; the names pass the rules of check_catalog_names.
constexpr std::string_view kBuiltinCatalog = R"({
  "catalog": 1,
  "revision": 1,
  "families": [
    {"key": "kv3", "name": "Korvash 3", "order": 1},
    {"key": "kv1", "name": "Korvash 1", "order": 2},
    {"key": "glasswing", "name": "Glasswing", "order": 3}
  ],
  "games": [
    {"key": "kv3", "family": "kv3", "order": 1, "state": "released",
     "name": "Korvash 3", "title": "KORVASH 3", "heading": "KORVASH 3", "button": "KORVASH 3",
     "description": "The mech-combat game, rebuilt to run on this computer from your own copy of the original.",
     "repo": "korvash3-vevazur", "tag_prefix": "v", "program": "kv3",
     "assets": {"windows": "KV3-alone-{tag}-win64.zip", "mac": "KV3-alone-{tag}-mac.dmg",
                "linux": "KV3-alone-{tag}-x86_64.AppImage"},
     "badge": "badge_kv3.png", "min_launcher": "1.5.2"},
    {"key": "vr", "family": "kv3", "order": 2, "state": "released",
     "name": "Varrow's Reach", "title": "VARROW'S REACH", "heading": "KORVASH 3: VARROW'S REACH",
     "button": "VARROW'S REACH",
     "description": "The expansion's own campaign, which plays without the game.",
     "repo": "varrows-reach-vevazur", "tag_prefix": "vr-v", "program": "kv3vr",
     "assets": {"windows": "kv3vr-{tag}-win64.zip", "mac": "VR-Vevazur-{tag}-mac.dmg",
                "linux": "VR-Vevazur-{tag}-x86_64.AppImage"},
     "badge": "badge_vr.png", "min_launcher": "1.5.2"},
    {"key": "kv1r", "family": "kv1", "order": 3, "state": "released",
     "name": "Korvash 1", "title": "KORVASH 1", "heading": "KORVASH 1", "button": "KORVASH 1",
     "description": "The first game of the series, rebuilt to run from your own copy of the original.",
     "repo": "korvash1-vevazur", "tag_prefix": "kv1r-v", "program": "kv1r",
     "assets": {"windows": "KV1-Vevazur-{tag}-win64.zip", "mac": "KV1-Vevazur-{tag}-mac.dmg",
                "linux": "KV1-Vevazur-{tag}-x86_64.AppImage"},
     "badge": "badge_kv1o.png", "min_launcher": "1.5.2"},
    {"key": "kv1", "family": "kv1", "order": 4, "state": "released",
     "name": "Korvash 1 Remake", "title": "KORVASH 1 REMAKE", "heading": "KORVASH 1 REMAKE",
     "button": "KORVASH 1 REMAKE",
     "description": "The first game's campaign, remade on the combat of Korvash 3.",
     "repo": "korvash1-remake", "tag_prefix": "kv1-v", "program": "kv1",
     "assets": {"windows": "KV1-Remake-{tag}-win64.zip", "mac": "KV1-Remake-{tag}-mac.dmg",
                "linux": "KV1-Remake-{tag}-x86_64.AppImage"},
     "badge": "badge_kv1.png", "needs": ["kv3", "vr"], "min_launcher": "1.5.2"},
    {"key": "gls", "family": "glasswing", "order": 5, "state": "released",
     "name": "Glasswing", "title": "GLASSWING", "heading": "GLASSWING", "button": "GLASSWING",
     "description": "The third game of the series, rebuilt to run from your own copy of the original.",
     "repo": "glasswing-vevazur", "tag_prefix": "gls-v", "program": "gls",
     "assets": {"windows": "GLS-Vevazur-{tag}-win64.zip", "mac": "GLS-Vevazur-{tag}-mac.dmg",
                "linux": "GLS-Vevazur-{tag}-x86_64.AppImage"},
     "badge": "badge_glasswing.png", "min_launcher": "1.5.2"},
    {"key": "glsrm", "family": "glasswing", "order": 6, "state": "coming_soon",
     "name": "Glasswing Remake", "title": "GLASSWING REMAKE", "heading": "GLASSWING REMAKE",
     "button": "GLASSWING REMAKE",
     "description": "Glasswing remade from the ground up; not released yet.",
     "repo": "glasswing-remake", "tag_prefix": "glsrm-v", "program": "glsrm",
     "assets": {"windows": "GLS-Remake-{tag}-win64.zip", "mac": "GLS-Remake-{tag}-mac.dmg",
                "linux": "GLS-Remake-{tag}-x86_64.AppImage"},
     "badge": "badge_glasswing.png", "panel_before_release": false, "min_launcher": "1.5.2"}
  ]
}
)";

// This order sets the game indices: make_run puts these keys at run positions 0 to 5 whatever the
// catalog's own order. "kv1" is index 2 although the built-in catalog lists "kv1r" before it.
// Moving a key changes which game an index means, and the literal 6 in make_run has to match the
// length of this list.
constexpr std::string_view kFixedKeys[6] = {"kv3", "vr", "kv1", "kv1r", "gls", "glsrm"};

// Held while a run is made and published. It is not recursive, so nothing called under it may call
// run_games or adopt_catalog.
std::mutex g_making;
// Null until a run is published, then set for good.
std::atomic<const RunGames*> g_published{nullptr};

// The run record of a catalog, or nullptr with the first fixed key it lacks in
// `missing`. The record is filled in place: its run list points into its own
// games.
std::unique_ptr<RunGames> make_run(const GamesCatalog& c, std::string& missing) {
    auto r = std::make_unique<RunGames>();
    r->catalog = c.catalog;
    r->revision = c.revision;
    r->families = c.families;
    // The copy comes before any pointer is taken. Pointers go into r->games and not into `c`, so
    // `c` may die afterwards, but r->games must not grow, shrink or be sorted once `run` is being
    // filled.
    r->games = c.games;
    for (std::string_view key : kFixedKeys) {
        const CatalogGame* found = nullptr;
        for (const CatalogGame& g : r->games) {
            if (g.key == key) found = &g;
        }
        if (!found) {
            missing.assign(key);
            return nullptr;
        }
        r->run.push_back(found);
    }
    for (const CatalogGame& g : r->games) {
        // Games past the limit stay in `games` but get no index in this run.
        if (r->run.size() >= kMaxRunGames) break;
        // Compares addresses with the six fixed entries, so those games are not listed twice.
        // begin() is fetched anew in each round because push_back may move the list's storage.
        if (std::find(r->run.begin(), r->run.begin() + 6, &g) == r->run.begin() + 6) r->run.push_back(&g);
    }
    // `texts` follows the order of `run`, so one index serves both lists.
    for (const CatalogGame* g : r->run) {
        r->texts.push_back(
            {g->key.c_str(), g->name.c_str(), g->repo.c_str(), g->tag_prefix.c_str(), g->program.c_str()});
    }
    return r;
}

const RunGames& checked_index(std::int32_t index) {
    const RunGames& r = run_games();
    // A negative index turns into a huge unsigned one, so the single comparison below catches both
    // ends of the range.
    const std::size_t i = static_cast<std::size_t>(index);
    if (i >= r.run.size()) {
        std::fprintf(stderr, "games catalog: no game %zu this run (%zu)\n", i, r.run.size());
        std::abort();
    }
    return r;
}

}  // namespace

std::string_view builtin_games_catalog_text() {
    return kBuiltinCatalog;
}

// The caller gets a readable catalog or the process ends, so there is no failure to pass on.
GamesCatalog detail::read_builtin_or_abort(std::string_view text) {
    GamesCatalog c;
    std::string error;
    if (!parse_games_catalog(text, c, error)) {
        std::fprintf(stderr, "the built-in games catalog (games.json) cannot be read: %s\n", error.c_str());
        std::abort();
    }
    return c;
}

const RunGames* detail::make_builtin_run_or_abort(const GamesCatalog& catalog) {
    std::string missing;
    std::unique_ptr<RunGames> r = make_run(catalog, missing);
    if (!r) {
        std::fprintf(stderr, "the built-in games catalog (games.json) has no %s\n", missing.c_str());
        std::abort();
    }
    // Ownership leaves the smart pointer here; run_games publishes the record and keeps it until
    // the process ends.
    return r.release();
}

const CheckedCatalog& builtin_games_catalog() {
    // Parsed on the first call only; C++ makes other threads wait for that initialisation. It does
    // not take g_making, which lets run_games call it with the lock held.
    static const CheckedCatalog builtin(detail::read_builtin_or_abort(kBuiltinCatalog));
    return builtin;
}

// Starts from a copy of `base` and lays the entries of `newer` over it by key. Entries found only
// in `base` survive, so a newer catalog can change or add games but cannot remove one by leaving
// it out.
CheckedCatalog merge_catalogs(const CheckedCatalog& base, const CheckedCatalog& newer,
                              std::vector<std::string>* problems) {
    GamesCatalog r = base.catalog();
    const GamesCatalog& n = newer.catalog();
    // An equal revision counts as not newer: revision 1 over revision 1 returns `base` unchanged,
    // whatever the entries say.
    if (n.revision <= r.revision) return CheckedCatalog(std::move(r));
    r.revision = n.revision;
    // Families go first because the games below are checked against the merged list; a game may
    // thus belong to a family that arrives in the same catalog.
    for (const CatalogFamily& f : n.families) {
        auto same = std::find_if(r.families.begin(), r.families.end(),
                                 [&](const CatalogFamily& x) { return x.key == f.key; });
        if (same != r.families.end()) {
            *same = f;
        } else {
            r.families.push_back(f);
        }
    }
    for (const CatalogGame& g : n.games) {
        const bool listed = std::any_of(r.families.begin(), r.families.end(),
                                        [&](const CatalogFamily& x) { return x.key == g.family; });
        // Only this entry is skipped. If `base` has a game of the same key, its old entry stays in
        // the result.
        if (!listed) {
            if (problems) problems->push_back("games (" + g.key + "): its family " + g.family + " is not listed");
            continue;
        }
        auto same =
            std::find_if(r.games.begin(), r.games.end(), [&](const CatalogGame& x) { return x.key == g.key; });
        if (same != r.games.end()) {
            *same = g;
        } else {
            r.games.push_back(g);
        }
    }
    auto by_order = [](const auto& a, const auto& b) { return a.order < b.order; };
    // Being stable, the sort keeps entries of equal `order` in their present sequence, so those
    // from `base` stay ahead of those appended above.
    std::stable_sort(r.games.begin(), r.games.end(), by_order);
    std::stable_sort(r.families.begin(), r.families.end(), by_order);
    return CheckedCatalog(std::move(r));
}

bool adopt_catalog(const CheckedCatalog& catalog) {
    std::lock_guard<std::mutex> lock(g_making);
    // The first published run wins; replacing it would change the meaning of indices already
    // handed out.
    if (g_published.load(std::memory_order_acquire)) return false;
    std::string missing;
    std::unique_ptr<RunGames> r = make_run(catalog.catalog(), missing);
    // Nothing has been published at this point, so a later adopt_catalog can still succeed, and
    // run_games otherwise falls back to the built-in catalog.
    if (!r) return false;
    // Kept until the process ends: readers hold references into it.
    g_published.store(r.release(), std::memory_order_release);
    return true;
}

const RunGames& run_games() {
    // The usual path takes no lock. The acquire load pairs with the release store, so a thread
    // that sees the pointer also sees the finished record behind it.
    if (const RunGames* r = g_published.load(std::memory_order_acquire)) return *r;
    std::lock_guard<std::mutex> lock(g_making);
    // Looks again under the lock, since another thread may have published while this one waited.
    // Without it a second record would replace the first, and callers would hold references to
    // different runs.
    if (const RunGames* r = g_published.load(std::memory_order_acquire)) return *r;
    const RunGames* made = detail::make_builtin_run_or_abort(builtin_games_catalog().catalog());
    g_published.store(made, std::memory_order_release);
    return *made;
}

std::uint32_t run_game_count() {
    return static_cast<std::uint32_t>(run_games().run.size());
}

// Leaves `index` untouched when the key is not in this run. A found index stays good until the
// process ends, as the run does not change.
bool run_game_index(std::string_view key, std::int32_t& index) {
    const RunGames& r = run_games();
    for (std::size_t i = 0; i < r.run.size(); ++i) {
        if (r.run[i]->key == key) {
            index = static_cast<std::int32_t>(i);
            return true;
        }
    }
    return false;
}

const CatalogGame& run_game(std::int32_t index) {
    // The reference stays valid until the process ends, because the published record is never
    // freed.
    return *checked_index(index).run[static_cast<std::size_t>(index)];
}

const GameTexts& catalog_game(std::int32_t index) {
    return checked_index(index).texts[static_cast<std::size_t>(index)];
}

}  // namespace upgrades::update
