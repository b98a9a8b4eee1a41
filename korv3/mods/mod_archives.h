#pragma once
// Whether a list of mods supplies one entry of one of the game's archives, in
// any of the forms a mod may carry it.

#include <string>
#include <string_view>
#include <vector>

namespace korv3 {

// True when one of `folders` (mod folders, searched in order) supplies `entry`
// of `archive` (relative, such as "qbd/reader.qbd"): as a loose file in its qbd
// folder (only with `loose`), as <stem>/<entry>.json or inside <stem>.zip beside
// the archive's place, in the archive's entries file, or in a whole copy of the
// archive. The first mod with a whole copy decides: later mods are not asked.
bool mod_archives(const std::vector<std::string>& folders, std::string_view archive, std::string_view entry,
                  bool loose);

}  // namespace korv3
