#include <windows.h>

#include "platform/os/move_no_replace.h"

namespace platform::os {

// Without MOVEFILE_REPLACE_EXISTING the system refuses a name that is taken,
// and a folder moves only within its disk (no copy is allowed).
bool move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (from.empty() || to.empty()) return false;
    return MoveFileExW(from.c_str(), to.c_str(), 0) != 0;
}

}  // namespace platform::os
