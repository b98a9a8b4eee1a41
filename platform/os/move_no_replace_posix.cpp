/*
 * Tries the kernel's no-replace rename first, with the plain rename as fallback.
 */
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/os/move_no_replace.h"

namespace platform::os {

bool move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // A taken name (EEXIST) ends here; falling through would let the rename replace it.
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    return !ec;
}

}  // namespace platform::os
