#pragma once
// Installing a catalog game into the games folder: a release downloaded and
// checked against its signed SHA256SUMS, or a game's download the player
// already has; and the folders a player picks for a game. The installs run on
// the launcher's one job thread; the folder choices on the window thread.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "sdlfe/launcher/launcher_record.h"
#include "upgrades/update/releases.h"

namespace sdlfe::games {

// A fraction of the whole install (0 to 1) and its sentence; false asks to stop.
using InstallProgress = std::function<bool(double fraction, const std::string& text)>;

// The folder record that claims a picked folder for one game.
inline constexpr const char* kGameFolderRecord = "virirod-game-folder.txt";

// The folder the release downloads go into, inside the system's temporary folder.
inline constexpr const char* kGamesDownloadFolder = "KV3-Vevazur-games";

// Downloads the release's file for this computer, unpacks it into the
// staging folder, writes the install record and swaps the game in at
// games_folder/key. Every outcome is one sentence in the answer.
Done install_release(const std::string& games_folder, std::int32_t game,
                     const upgrades::update::Release& release, const InstallProgress& progress);

// Installs the one game of this run that the archive at `file` holds; `sha256`
// is only recorded (empty when the file was not checked).
Done install_file(const std::string& games_folder, const std::string& file, const std::string& sha256,
                  const InstallProgress& progress);

// Whether the text of a folder record claims the folder for the game whose
// catalog key is `key`.
bool folder_record_names(std::string_view text, std::string_view key);

// The game's own folder name when its folder goes inside a picked one.
std::string game_folder_name(std::int32_t game);

// The folder a game will use for the picked folder: the folder itself when it
// is missing, empty or already this game's, else the game's own folder inside.
std::string folder_for_game(const std::string& picked, std::int32_t game);

// Checks the folder once more and claims it for the game with its record;
// false with the reason when it is another game's or holds other files.
bool mark_game_folder(const std::string& folder, std::int32_t game, std::string& error);

}  // namespace sdlfe::games
