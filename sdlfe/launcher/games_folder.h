#pragma once
// The launcher's games folder: one sub-folder a catalog game, named by the
// game's key, each marked by the install record "virirod-game.txt", and the
// folder itself marked by its index "virirod-games.txt". Where the folder is,
// moving a folder of the older layout into its place, claiming it, and telling
// which games are installed in it. No state and no locks: the callers run one
// install at a time.

#include <cstdint>
#include <string>

#include "upgrades/update/game_check.h"

namespace sdlfe::games {

// The index file's one line.
inline constexpr const char* kGamesIndexText =
    "# The Korvash 3 Vevazur launcher's games. Each folder is one game it installed.\n";

// KV3_GAMES_DIR as it is when it exists (empty: no games folder); else none
// in a check run; else the per-user local data folder joined with "Vornhold"
// and "games"; empty when there is no such folder.
std::string games_folder(bool check_run);

// The per-user local data folder: LOCALAPPDATA when set and not empty; where
// the system has no such variable, the per-user data folder stands in for it.
std::string local_data_folder();

// Moves a games folder of the older layout (<grandparent>/Harkmoor/Vornhold/
// games) into `folder` and rewrites the paths of kv3.cfg (at `settings_file`)
// that pointed into it. Answers the folder to use: `folder`, or the older one
// when the move failed (said on standard error).
std::string settle_games_folder(const std::string& folder, const std::string& settings_file);

// Makes the folder and marks it as the launcher's; false with the reason when
// there is no folder, it cannot be made or written, or it holds files that
// are not the launcher's.
bool write_games_index(const std::string& folder, std::string& reason);

// The full path of catalog game `game`'s program inside the folder, looked for
// in four places (the folder, usr/bin, squashfs-root/usr/bin, and
// Contents/MacOS in each ".app" entry), regular files only; empty when none.
std::string program_folder_kind(const std::string& folder, std::int32_t game);

// True when the games folder holds catalog game `game` installed by the
// launcher: its sub-folder's install record names exactly the game's key and
// its program is found there. Then `record` (when given) and `program` are
// filled; otherwise neither is touched.
bool read_game_record(const std::string& games_folder, std::int32_t game,
                      upgrades::update::InstallRecord* record, std::string& program);

}  // namespace sdlfe::games
