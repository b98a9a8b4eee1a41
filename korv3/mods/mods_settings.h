#pragma once
// The process-wide settings of the mods flow that the start-up writes once,
// before the game session, and the menus read afterwards. Each is built empty
// on first use. Main thread only.

#include <string>
#include <vector>

namespace korv3 {

// The write folder the mods code works in: the folder that holds "mods" and
// "campaigns". Empty until the start-up sets it.
std::string& mods_write_folder();

// The old game's install folder that INFO's mod reports compare a mod with.
// Empty until the game sets it when it starts.
std::string& mods_game_folder();

// The keys of the mods mounted in this run, in mounting order.
std::vector<std::string>& mods_in_use();

}  // namespace korv3
