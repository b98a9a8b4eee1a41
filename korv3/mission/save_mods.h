#pragma once
// The comparison of a loaded saved game's mods record with the mounted mods,
// which the mission load shows as a step text. The mod data module owns it;
// until that module lands this is its least form: no saved game carries a
// mods record yet, so there is never anything to explain.

#include <string>

namespace korv3 {

// Writes an explanation ("Saved with mods: ", "Saved without mods; now with
// ", ...) into `out`, or leaves it empty.
void compare_save_mods(std::string& out);

}  // namespace korv3
