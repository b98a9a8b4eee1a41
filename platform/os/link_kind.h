#pragma once
// Whether a path is itself a link to somewhere else: a symbolic link, or on
// Windows a junction (a mount point reparse point). Removing "a folder" that
// is such a link must never reach what it points to.

#include <filesystem>
#include <string>

namespace platform {

// True when the entry at `path` (not followed) is a symbolic link or a
// junction; false for anything else, and when it cannot be read.
bool is_link_or_junction(const std::string& path);

// Removes the folder at `path` when it is an empty folder, in one step:
// false, with nothing removed, when it holds anything, is a file or link (a
// junction on Windows goes as itself, as a link would), or is not there. The
// general remove first tries the path as a file, which every folder fails.
bool remove_empty_folder(const std::filesystem::path& path);

}  // namespace platform
