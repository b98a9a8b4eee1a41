#pragma once
// Moving a file or folder to a new name on the same disk without ever
// replacing what stands at that name. A check for the name followed by a plain
// rename leaves a moment in which another program's file can appear there and
// be replaced; the system's own no-replace move closes it.

#include <filesystem>

namespace platform::os {

// Moves `from` to `to` in one step; false, with both left as they were, when
// anything (a file, a folder, even an empty one, or a link) stands at `to`, or
// when the move fails. Where the file system cannot promise the no-replace
// move (some network and old file systems on Linux), the plain rename is used.
bool move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform::os
