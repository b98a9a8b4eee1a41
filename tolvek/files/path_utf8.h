#pragma once
// Stand-in for the player data folder's path-to-text conversion, kept in a file
// of its own so that it can go when that work lands with the real one.

#include <filesystem>
#include <string>

namespace tolvek {

// Writes the path's text in the program's 8-bit code page (UTF-8) into `out`
// and answers true; false, `out` untouched, when the path cannot be expressed
// there. POSIX paths are bytes already: they always convert. Never throws.
bool path_utf8(const std::filesystem::path& path, std::string& out);

}  // namespace tolvek
