#include "sdlfe/launcher/game_release.h"

#include "sdlfe/update/release_homes.h"
#include "sdlfe/update/test_doors.h"
#include "upgrades/update/run_games.h"

namespace sdlfe::games {

upgrades::update::GameCheck ask_games_api(std::int32_t game, const std::string& installed) {
    const upgrades::update::GameTexts& texts = upgrades::update::catalog_game(game);
    const std::string label = std::string("games: ") + texts.key;
    // Differs from the old game: the address override, and with it file addresses, exist only in test builds.
    const char* override_text = launcher_test_door("KV3_GAMES_API");
    const std::vector<upgrades::update::Answer> answers =
        ask_homes(home_addresses(override_text, texts.repo, 20), 15, override_text != nullptr, label);
    return upgrades::update::judge_game(game, installed, answers, upgrades::update::windows);
}

}  // namespace sdlfe::games
