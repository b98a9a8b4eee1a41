#pragma once
// The games catalog, games.json: the families of games the launcher shows and,
// for each game, its texts, release repository, release tags, asset names, art,
// the games it needs and the lowest launcher that may offer it.
//
// A catalog read from outside (fetched or cached) is unsigned, so it is trusted
// only as a CheckedCatalog: a record that only check_catalog_names, the built-in
// catalog and the merge of two checked catalogs can make. Every game of one has
// passed the name, repository-owner, launcher-version and art rules, and only a
// CheckedCatalog reaches merge_catalogs and adopt_catalog.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "upgrades/update/releases.h"

namespace upgrades::update {

enum class GameState : std::uint8_t {
    coming_soon = 0,
    released = 1,
    removed = 2,
};

struct CatalogFamily {
    std::string key;
    std::string name;
    std::int32_t order = 0;
};

struct CatalogGame {
    std::string key;
    std::string family;
    std::int32_t order = 0;
    GameState state = GameState::released;
    std::string name;
    std::string title;
    std::string heading;
    std::string button;
    std::string description;
    // The release repository's name, without its owner.
    std::string repo;
    // What the game's release tags begin with, such as "v" or "vr-v".
    std::string tag_prefix;
    std::string program;
    // File-name patterns of the release assets, indexed by Platform; each holds
    // "{tag}", which stands for the release tag.
    std::array<std::string, 3> assets;
    std::string badge;
    std::string heading_badge;
    std::string card;
    std::vector<std::string> needs;
    std::string min_launcher;
    bool panel_before_release = true;
};

struct GamesCatalog {
    // The format number; only 1 is read.
    std::int32_t catalog = 0;
    // A higher revision is a newer catalog.
    std::int32_t revision = 0;
    // Both sorted by order, equal orders in text order.
    std::vector<CatalogFamily> families;
    std::vector<CatalogGame> games;
};

// The owner under which the maker's release repositories are published: a
// catalog game's repo may name it ("owner/name") and no other.
inline constexpr std::string_view kReleaseOwner = "vornhold";

// A catalog text larger than this is refused before it is parsed.
inline constexpr std::size_t kMaxCatalogBytes = std::size_t{1} << 20;

// Reads a games.json text into `catalog`. Without `problems` the reader is
// strict: the first bad entry fails the catalog. With it a bad family or game is
// left out and its message appended, and the checks that relate entries to each
// other (families of games, needs) are not made. On false `error` says why and
// the record is not to be used.
bool parse_games_catalog(std::string_view text, GamesCatalog& catalog, std::string& error,
                         std::vector<std::string>* problems = nullptr);

class CheckedCatalog;

// Reads an outside catalog tolerantly and leaves out, with one problem text
// each, the games that break the repository, plain-name, launcher-version or
// art rules. `problems` is cleared first. False (with `error`) only when the
// tolerant read fails.
bool check_catalog_names(std::string_view text, std::string_view launcher_version, CheckedCatalog& catalog,
                         std::vector<std::string>& problems, std::string& error);

// The catalog built into the program, read strictly once per process. A text
// that does not read is a defect of the program: one line to standard error,
// then abort.
const CheckedCatalog& builtin_games_catalog();

// Lays a newer catalog over a base: when its revision is higher, its families
// and games replace or join the base's by key; a game whose family neither
// catalog lists is left out with a problem text. Nothing of the base is removed.
CheckedCatalog merge_catalogs(const CheckedCatalog& base, const CheckedCatalog& newer,
                              std::vector<std::string>* problems = nullptr);

// A catalog that may become this run's games (see run_games.h).
// Differs from the old game: an outside catalog reaches the merge and the run only through the name check.
class CheckedCatalog {
public:
    // An empty catalog, which holds nothing to trust.
    CheckedCatalog() = default;

    const GamesCatalog& catalog() const { return catalog_; }

private:
    explicit CheckedCatalog(GamesCatalog c) : catalog_(std::move(c)) {}

    GamesCatalog catalog_;

    friend bool check_catalog_names(std::string_view, std::string_view, CheckedCatalog&, std::vector<std::string>&,
                                    std::string&);
    friend const CheckedCatalog& builtin_games_catalog();
    friend CheckedCatalog merge_catalogs(const CheckedCatalog&, const CheckedCatalog&, std::vector<std::string>*);
};

}  // namespace upgrades::update
