#pragma once
// The name rules of mod files and folders as the mod code calls them. They
// live with the kit's file helpers, the lowest layer that checks outside
// names (installers and updates use them too); the game takes them from there.

#include <string_view>

#include "tolvek/files/windows_name.h"

namespace korv3 {

using tolvek::check_windows_name;
using tolvek::lowercase;
using tolvek::path_leaves_folder;
using tolvek::safe_file_name;
using tolvek::windows_name_part_ok;

// Whether an archive entry's name would land outside the folder it is
// unpacked into: empty, beginning with "/", a drive, or a ".." part.
inline bool lands_outside(std::string_view name) {
    return tolvek::path_leaves_folder(name);
}

}  // namespace korv3
