/*
 * Turns the text of a games catalog into records and filters the games that may be offered.
 * parse_games_catalog reads families, then games, each into a fresh record that is appended only
 * if read_family or read_game succeeds, and sorts both lists at the end. Whether `problems` is
 * null selects the mode: a strict read stops at the first bad entry, a tolerant one notes it and
 * goes on. check_catalog_names builds on the tolerant read, runs each game through names_problem
 * and wraps the ones that pass in a CheckedCatalog.
 */
#include "upgrades/update/catalog.h"

#include <algorithm>
#include <optional>

#include "upgrades/update/json.h"
#include "upgrades/update/releases.h"

namespace upgrades::update {

namespace {

// The order is a contract: read_game stores the pattern for entry i in assets[i], and that array
// is indexed by Platform. Reordering the keys would give one platform another's download.
constexpr std::string_view kPlatformKeys[3] = {"windows", "mac", "linux"};

// Plain ASCII ranges keep the answer independent of the locale and refuse the bytes of accented or
// other non-ASCII letters.
bool is_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// 1 to `longest` characters, each a letter, a digit or one of `extra`, and no "..".
bool plain_name(std::string_view text, std::string_view extra, std::size_t longest = 96) {
    // Slashes and backslashes are in no caller's `extra`, so a name with a path separator fails.
    // The search for ".." at the end is still needed where '.' is allowed: "a.b" passes and "a..b"
    // does not.
    if (text.empty() || text.size() > longest) return false;
    for (char c : text) {
        if (!is_alnum(c) && extra.find(c) == std::string_view::npos) return false;
    }
    return text.find("..") == std::string_view::npos;
}

bool art_name(std::string_view name) {
    // The minimum of 5 demands at least one character before the extension: ".png" alone is
    // refused and "a.png" is the shortest name accepted.
    return name.size() >= 5 && name.ends_with(".png") && plain_name(name, "-._", 64);
}

bool optional_art_name(std::string_view name) {
    return name.empty() || art_name(name);
}

std::optional<GameState> state_of(std::string_view text) {
    // The match is exact, including case. Any other word gives nullopt, which read_game reports as
    // an error instead of assuming a state.
    if (text == "coming_soon") return GameState::coming_soon;
    if (text == "released") return GameState::released;
    if (text == "removed") return GameState::removed;
    return std::nullopt;
}

template <typename T>
void sort_by_order(std::vector<T>& list) {
    // The sort must be stable so that entries with equal orders stay in text order: a(2), b(1),
    // c(1) becomes b, c, a.
    std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) { return a.order < b.order; });
}

bool read_family(const JsonValue& v, const std::string& path, const std::vector<CatalogFamily>& accepted,
                 CatalogFamily& family, std::string& error) {
    if (v.kind != kJsonObject) return JsonFields{v, path, error}.fail("not an entry");
    JsonFields f{v, path, error};
    if (!f.text("key", family.key, true) || !f.text("name", family.name, true) ||
        !f.number("order", family.order)) {
        return false;
    }
    // Only families already accepted are compared, so of two valid entries with one key the first
    // stays and the second is the one reported.
    for (const CatalogFamily& other : accepted) {
        if (other.key == family.key) return f.fail("the family " + family.key + " twice");
    }
    return true;
}

bool read_game(const JsonValue& v, std::string path, const GamesCatalog& accepted, bool strict, CatalogGame& game,
               std::string& error) {
    JsonFields f{v, path, error};
    if (v.kind != kJsonObject) return f.fail("not an entry");
    if (!f.text("key", game.key, true)) return false;
    // The key is read before everything else so that later messages can name the game as well as
    // its position, as in "games[3] (abc)".
    f.where += " (" + game.key + ")";
    std::string state;
    if (!f.text("family", game.family, true) || !f.number("order", game.order) || !f.text("state", state, true) ||
        !f.text("name", game.name, true) || !f.text("title", game.title, true) ||
        !f.text("heading", game.heading, true) || !f.text("button", game.button, true) ||
        !f.text("description", game.description, true) || !f.text("repo", game.repo, true) ||
        !f.text("tag_prefix", game.tag_prefix, true) || !f.text("program", game.program, true) ||
        !f.text("badge", game.badge, true) || !f.text("heading_badge", game.heading_badge, false) ||
        !f.text("card", game.card, false) || !f.text("min_launcher", game.min_launcher, true)) {
        return false;
    }
    const std::optional<GameState> s = state_of(state);
    if (!s) return f.fail("state " + state + " is none of coming_soon, released, removed");
    game.state = *s;
    // Made only in a strict read, where the families have all been read before the first game. A
    // tolerant catalog may refer to a family that only the base catalog lists, which
    // merge_catalogs settles.
    if (strict) {
        const bool listed = std::any_of(accepted.families.begin(), accepted.families.end(),
                                        [&](const CatalogFamily& fam) { return fam.key == game.family; });
        if (!listed) return f.fail("its family " + game.family + " is not listed");
    }
    for (const CatalogGame& other : accepted.games) {
        if (other.key == game.key) return f.fail("the key twice");
    }
    const JsonValue* assets = json_find(v, "assets");
    if (!assets || assets->kind != kJsonObject) return f.fail("no assets");
    JsonFields a{*assets, f.where + " assets", error};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string key(kPlatformKeys[i]);
        if (!a.text(key, game.assets[i], true)) return false;
        // game_asset_name puts the release tag in this place: "game-{tag}.zip" with tag "v1.2"
        // becomes "game-v1.2.zip". A pattern without it would name the same file for every
        // release.
        if (game.assets[i].find("{tag}") == std::string::npos) return a.fail(key + " has no {tag}");
    }
    // An absent list means that the game needs nothing. Only the form of the keys is checked here,
    // since a needed game may stand further down; parse_games_catalog looks them up once all games
    // are read.
    if (const JsonValue* needs = json_find(v, "needs")) {
        if (needs->kind != kJsonList) return f.fail("needs is not a list");
        for (const JsonValue& need : needs->items()) {
            if (need.kind != kJsonString || need.text().empty()) return f.fail("needs holds a non-key");
            game.needs.emplace_back(need.text());
        }
    }
    // When absent, the member keeps its default, true.
    if (const JsonValue* panel = json_find(v, "panel_before_release")) {
        if (panel->kind != kJsonBool) return f.fail("panel_before_release is not true or false");
        game.panel_before_release = panel->truth;
    }
    return true;
}

// "optional v, one or more digits, '.', a digit": the launcher versions the
// min_launcher rule is made against.
bool launcher_version_form(std::string_view v) {
    std::size_t i = 0;
    if (i < v.size() && v[i] == 'v') ++i;
    const std::size_t digits = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
    // The length test comes before v[i] and v[i + 1] are read. "v12.3" stops with i = 3 at the dot
    // and passes on the 3 after it; "v12" and "12." fail. Whatever follows that digit is not
    // looked at.
    if (i == digits || i + 1 >= v.size() || v[i] != '.') return false;
    return v[i + 1] >= '0' && v[i + 1] <= '9';
}

// The first rule the game breaks, as its problem text; empty when it passes.
// The repository name loses the owner's prefix on the way.
std::string names_problem(CatalogGame& game, std::string_view launcher_version) {
    const std::size_t slash = game.repo.find('/');
    if (slash != std::string::npos) {
        if (std::string_view(game.repo).substr(0, slash) != kReleaseOwner) {
            return "its repo " + game.repo + " is not under " + std::string(kReleaseOwner);
        }
        // Only the part up to the first slash goes: "owner/tool" becomes "tool", while "owner/a/b"
        // leaves "a/b", which the next check refuses for its slash.
        game.repo.erase(0, slash + 1);
    }
    // Passing the name's own length as the limit switches off plain_name's default cap of 96 for
    // repository names.
    if (game.repo.empty() || !plain_name(game.repo, "-._", game.repo.size())) {
        return "its repo " + game.repo + " is not a repo's name";
    }
    // The allowed extras differ by use: key and program take no dot, the tag prefix does, and the
    // asset patterns also need braces for "{tag}".
    if (!plain_name(game.key, "_-") || !plain_name(game.program, "_-") || !plain_name(game.tag_prefix, "_-.") ||
        !plain_name(game.assets[0], "_-.{}") || !plain_name(game.assets[1], "_-.{}") ||
        !plain_name(game.assets[2], "_-.{}")) {
        return "its key, program, tag prefix or an asset is not a plain name";
    }
    // An equal version passes; only a higher min_launcher keeps the game out. When the launcher's
    // own version is not in the expected form, the rule is not applied.
    if (launcher_version_form(launcher_version) && version_order(game.min_launcher, launcher_version) == 1) {
        return "it needs launcher " + game.min_launcher + " or newer (this is " + std::string(launcher_version) +
               ")";
    }
    if (!art_name(game.badge) || !optional_art_name(game.heading_badge) || !optional_art_name(game.card)) {
        return "its art is not a plain .png name";
    }
    return {};
}

}  // namespace

bool parse_games_catalog(std::string_view text, GamesCatalog& catalog, std::string& error,
                         std::vector<std::string>* problems) {
    // Starting from an empty record keeps entries of an earlier read out of this one.
    catalog = GamesCatalog{};
    error.clear();
    // Differs from the old game: the catalog is unsigned outside data, so an
    // oversized text is refused before the reader spends memory on it.
    if (text.size() > kMaxCatalogBytes) {
        error = "the catalog: larger than 1 MiB (" + std::to_string(text.size()) + " bytes)";
        return false;
    }
    JsonValue root;
    if (!json_parse_document(text, root, error)) return false;
    if (root.kind != kJsonObject) {
        error = "not a catalog (an object)";
        return false;
    }
    JsonFields top{root, "the catalog", error};
    if (!top.number("catalog", catalog.catalog)) return false;
    if (catalog.catalog < 1) return top.fail("catalog is not a version");
    if (catalog.catalog > 1) {
        return top.fail("a newer catalog format (" + std::to_string(catalog.catalog) + ") than this launcher reads (1)");
    }
    // The revision is optional and stays 0 when absent, but a value of another kind fails the
    // catalog even in a tolerant read.
    if (const JsonValue* revision = json_find(root, "revision")) {
        if (revision->kind != kJsonNumber) return top.fail("revision is not a number");
        top.number("revision", catalog.revision);
    }
    const JsonValue* families = json_find(root, "families");
    if (!families || families->kind != kJsonList) return top.fail("no families list");
    const JsonValue* games = json_find(root, "games");
    if (!games || games->kind != kJsonList) return top.fail("no games list");

    const bool strict = problems == nullptr;
    // Families come first because a strict read_game looks up each game's family among those
    // accepted here.
    for (std::size_t i = 0; i < families->items().size(); ++i) {
        CatalogFamily family;
        const std::string path = "families[" + std::to_string(i) + "]";
        if (read_family(families->items()[i], path, catalog.families, family, error)) {
            catalog.families.push_back(std::move(family));
        } else if (!json_note(problems, error)) {
            return false;
        }
    }
    for (std::size_t i = 0; i < games->items().size(); ++i) {
        CatalogGame game;
        const std::string path = "games[" + std::to_string(i) + "]";
        if (read_game(games->items()[i], path, catalog, strict, game, error)) {
            catalog.games.push_back(std::move(game));
        } else if (!json_note(problems, error)) {
            return false;
        }
    }
    // Runs after the last game is read, so a game may need one listed below it. A tolerant read
    // skips this, as the needed game may be in another catalog.
    if (strict) {
        for (const CatalogGame& game : catalog.games) {
            for (const std::string& need : game.needs) {
                const bool listed = std::any_of(catalog.games.begin(), catalog.games.end(),
                                                [&](const CatalogGame& g) { return g.key == need; });
                if (!listed) {
                    error = "games (" + game.key + "): it needs " + need + ", which is not listed";
                    return false;
                }
            }
        }
    }
    sort_by_order(catalog.games);
    sort_by_order(catalog.families);
    return true;
}

bool check_catalog_names(std::string_view text, std::string_view launcher_version, CheckedCatalog& catalog,
                         std::vector<std::string>& problems, std::string& error) {
    problems.clear();
    // Emptied before the read, so a caller that gets false holds a catalog without games and not
    // the previous one.
    catalog = CheckedCatalog{};
    GamesCatalog read;
    if (!parse_games_catalog(text, read, error, &problems)) return false;
    std::vector<CatalogGame> passed;
    // The reference is not const because names_problem strips the owner from game.repo, and the
    // shortened name is what goes into the result.
    for (CatalogGame& game : read.games) {
        const std::string problem = names_problem(game, launcher_version);
        if (problem.empty()) {
            passed.push_back(std::move(game));
        } else {
            problems.push_back("games (" + game.key + "): " + problem);
        }
    }
    // The games passed in sorted order and were appended in it, so no second sort is needed.
    // Families stay even if none of their games passed.
    read.games = std::move(passed);
    catalog = CheckedCatalog(std::move(read));
    return true;
}

}  // namespace upgrades::update
