#pragma once
// Whether a path is itself a link to somewhere else: a symbolic link, or on
// Windows a junction (a mount point reparse point). Removing "a folder" that
// is such a link must never reach what it points to.

#include <string>

namespace platform {

// True when the entry at `path` (not followed) is a symbolic link or a
// junction; false for anything else, and when it cannot be read.
bool is_link_or_junction(const std::string& path);

}  // namespace platform
