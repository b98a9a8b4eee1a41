#pragma once
// This run's games: made once per process from the catalog the launcher adopted
// or, failing that, from the built-in one, and never changed afterwards. Every
// screen and action reaches a game by its index in this list.

#include <cstdint>
#include <string_view>
#include <vector>

#include "upgrades/update/catalog.h"

namespace upgrades::update {

// The index of a game in this run's list. The first six are fixed; indices 6 to
// 9 are the catalog's further games, in catalog order.
enum Game : std::int32_t {
    kv3 = 0,
    vr = 1,
    kv1 = 2,
    kv1r = 3,
    gls = 4,
    glsrm = 5,
};

// The run list holds at most this many games.
inline constexpr std::size_t kMaxRunGames = 10;

// Zero-terminated texts of one run game; they point into the RunGames record
// and stay valid until the process ends.
struct GameTexts {
    const char* key;
    const char* name;
    const char* repo;
    const char* tag_prefix;
    const char* program;
};

struct RunGames {
    std::int32_t catalog = 0;
    std::int32_t revision = 0;
    std::vector<CatalogFamily> families;
    std::vector<CatalogGame> games;
    // Up to 10 games of `games`, index = Game.
    std::vector<const CatalogGame*> run;
    std::vector<GameTexts> texts;
};

// The text built into the program (a games.json of format 1, revision 1).
std::string_view builtin_games_catalog_text();

// Makes this run's games from `catalog` unless they exist already. True only
// when this call made and published them; false when they were made before or
// when the catalog lacks one of the six fixed keys (it is then dropped, and the
// first accessor falls back to the built-in catalog).
bool adopt_catalog(const CheckedCatalog& catalog);

// This run's games, made from the built-in catalog on first need.
const RunGames& run_games();
std::uint32_t run_game_count();
// The index of the first run game whose key is `key`.
bool run_game_index(std::string_view key, std::int32_t& index);
// Both abort with a line on standard error when the index is not below the count.
const CatalogGame& run_game(std::int32_t index);
const GameTexts& catalog_game(std::int32_t index);

namespace detail {

// The first use of the built-in catalog: its strict read, or, when the text does
// not read, the line "the built-in games catalog (games.json) cannot be read: "
// with the reason on standard error and an abort.
GamesCatalog read_builtin_or_abort(std::string_view text);

// This run's games made from the built-in catalog, or the line naming the first
// fixed key it lacks and an abort. The record is never freed.
const RunGames* make_builtin_run_or_abort(const GamesCatalog& catalog);

}  // namespace detail

}  // namespace upgrades::update
