#pragma once
// What a mod's file effectively changes in the player's own copy of the old
// game, the input of the mods hash that network games compare.
//
// Least form: no file is told apart from the game's yet, so every answer is
// "changes nothing" and only the mods' mech and weapon rows count there.

#include <string>
#include <string_view>

namespace korv3 {

// True, with the lower-cased name of the game file the mod file changes and
// the bytes that stand for the change, when the mod file (`mod_file`, its
// full path; `relative`, its path inside the mod) changes what network games
// compare against the game in `game_folder`; false when it changes nothing or
// cannot be read.
bool mp_mounted_part(std::string_view mod_file, std::string_view relative, std::string_view game_folder,
                     std::string& name, std::string& content);

}  // namespace korv3
