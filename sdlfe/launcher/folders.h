#pragma once
// Where a game lives and where its player data lives, as the launcher asks it,
// and finding a path whatever the letter case of its names on disk.

#include <string>

namespace sdlfe {

// The folder of `program` when that folder holds "virirod-game-folder.txt" as
// a regular file (links followed), else `fallback` unchanged.
std::string game_folder_of(const std::string& program, const std::string& fallback);

// The usual per-user data folder of a game of the family by its title:
// KV3_USUAL_FOLDER as it is when set; else the system's per-user folder for
// "Vornhold" and the title, trailing separators cut, settled by the family
// folder rules with this program's record. Empty when the system gives none.
std::string usual_data_folder(const char* title);

// The path under `folder` as the disk spells it: each name taken as written
// when it exists, else the first entry that differs only in the case of ASCII
// letters; a missing folder is resolved the same way towards the root. Names
// are split at "/" only. Empty when some part cannot be found.
std::string find_ignoring_case(const std::string& folder, const std::string& relative);

}  // namespace sdlfe
