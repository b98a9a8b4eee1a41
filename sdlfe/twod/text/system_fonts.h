#pragma once
// Where the system keeps its fonts. Windows has one fonts folder, which it
// names itself, whose names match in any letter case; POSIX systems spread their fonts over
// the subfolders of a few folders. The search is a plain walk of those
// folders: no font configuration library is asked.

#include <string>
#include <string_view>
#include <vector>

namespace sdlfe {

// The folders searched, in order: on POSIX the user's fonts folder
// ($XDG_DATA_HOME/fonts, else ~/.local/share/fonts), /usr/local/share/fonts
// and /usr/share/fonts; on Windows the system's fonts folder, or WINDIR's
// "Fonts" folder when the system names none (then none without WINDIR).
std::vector<std::string> system_font_folders();

// The first regular file named `file_name` (ASCII letter case ignored) in the
// folders, in their order; within a folder its own files come before its
// subfolders', each in name order, down to a few levels. Empty when none.
std::string find_font_in_folders(const std::vector<std::string>& folders, std::string_view file_name);

}  // namespace sdlfe
