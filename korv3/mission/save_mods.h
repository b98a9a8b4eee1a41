#pragma once
// The comparison of a loaded saved game's mods record with the mounted mods,
// which the mission load shows as a step text. The mod data module owns it;
// until that module lands this is its least form: no saved game carries a
// mods record yet, so there is never anything to explain.

#include <string>
#include <vector>

namespace korv3 {

// The mods a loaded saved game was saved with, and whether a load is filling
// the record.
struct SavedMods {
    std::vector<std::string> mods;
    bool loading = false;
};
SavedMods& saved_mods();

// Empties the record and marks a load under way (run before a load).
void saved_mods_reset();

// Writes an explanation ("Saved with mods: ", "Saved without mods; now with
// ", ...) into `out`, or leaves it empty.
void compare_save_mods(std::string& out);

}  // namespace korv3
