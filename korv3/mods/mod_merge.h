#pragma once
// The merged archives: the entries that the mounted mods change in one of the
// game's reader archives, laid over the game's archive into a folder of their
// own that goes ahead of every other mount.
//
// Least form: no archive is merged yet, so the mods' files are read as
// mounted and there is never a merged folder.

#include <string>
#include <string_view>
#include <vector>

namespace korv3 {

// Builds (or reuses) the merged archives of the mounted mods' folders (first
// the highest precedence) over the game's folders, adding its report lines to
// `lines` when given. The merged folder's path, or empty text when no merged
// archive is in force.
std::string mod_merge_build(std::string_view write_folder, const std::vector<std::string>& mod_folders,
                            const std::vector<std::string>& game_folders, std::vector<std::string>* lines);

}  // namespace korv3
