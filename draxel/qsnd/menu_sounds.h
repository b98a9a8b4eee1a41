#pragma once
// The menu-sound name table: the names the 2D host plays in place of menu
// sounds that the game's data lacks. The table is handed in by whoever decides
// which substitutes are in force; until then it is empty and a look-up finds
// nothing (said once in the log for each
// table handed in).
//
// Main thread only.

#include <string>
#include <vector>

namespace qsnd {

struct MenuSoundAlias {
    std::string name;   // the sound asked for
    std::string alias;  // the sound played instead
};

// Replaces the table; an empty one leaves no substitutes.
void set_menu_sound_aliases(std::vector<MenuSoundAlias> table);

// The name to play instead of `name`, or null when the table has none (and
// for a null name). The text stays valid until the table is replaced.
const char* menu_sound_alias(const char* name);

}  // namespace qsnd
