#pragma once
// The one way a folder and a path under it are joined into one text, shared by
// the game's mounts and the launcher.

#include <string>
#include <string_view>

namespace tolvek {

// The path alone when the folder is empty; folder and path with nothing between
// when the folder ends in "/"; otherwise folder, "/", path. Neither text is
// changed otherwise (no separator folding, no normalising).
std::string join_path(std::string_view folder, std::string_view path);

// The path without the separators ("/" or "\") at its end, so that one folder
// reads as one text however it was given; a root keeps its own: "/", and on
// Windows a drive's "C:\", where "C:" alone would name the drive's current
// folder.
std::string without_end_separators(std::string_view path);

}  // namespace tolvek
