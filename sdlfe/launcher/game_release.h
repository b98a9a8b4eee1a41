#pragma once
// Whether a newer release of a catalog game is out: its repository's release
// lists asked at the homes and judged against the installed version. Runs on
// its caller's thread (the games lookup's, or a job's) and blocks while the
// homes answer; it touches no launcher state.

#include <cstdint>
#include <string>

#include "upgrades/update/game_check.h"

namespace sdlfe::games {

// The verdict of upgrades::update::judge_game for catalog game `game` and the
// installed version (empty: not installed), over the answers of its releases
// homes (20 releases a page, 15 seconds each). A test build's KV3_GAMES_API
// replaces the homes, and only then may an address be a file.
upgrades::update::GameCheck ask_games_api(std::int32_t game, const std::string& installed);

}  // namespace sdlfe::games
