#pragma once
// Bringing the main game's pilots into a campaign started from MODS (a mod's
// campaign, a saved copy, or the entries "ia" and "mp"), which keeps its own
// pilots: the names on offer, the test for one name, and the bringing, which
// copies the pilot file (with its saved games only where they belong to the
// campaign) and makes the copy known. The pilot screen and the main state's
// pick after a restart from the mods screens call them.
//
// Main thread only.

#include <string>
#include <vector>

namespace korv3 {

class PilotFile;

// The main game's pilots that the running game does not know by name, sorted
// without regard to ASCII case; empty unless the game was started into an
// entry and a write folder is set.
std::vector<std::string> pilots_to_bring();
// Whether the name is one of them, case ignored.
bool can_bring_pilot(const std::string& name);
// Copies the pilot into the entry's campaign and gives its record, or null
// with the reason in `reason` (when given).
PilotFile* bring_pilot(const std::string& name, std::string* reason = nullptr);

}  // namespace korv3
