#pragma once
// Copying a folder tree into a new folder: the files are listed first (leave-out
// list applied, sizes summed, at most 200,000 of them, 16 levels deep), the
// target's volume is checked for room, then each file is copied in 1 MiB
// pieces with progress that can cancel. Any failure after the target was made
// removes it again: the caller has a whole copy or no target at all.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tolvek/staging/leave_out.h"

namespace tolvek {

struct CopyResult {
    bool ok = false;
    bool cancelled = false;
    bool no_space = false;
    std::int32_t files_copied = 0;
    std::uint64_t bytes_copied = 0;
    std::uint64_t needed = 0;     // only when no_space: the total plus the reserve
    std::uint64_t available = 0;  // only when no_space: the free bytes found
    std::string message;          // empty on success, else the one sentence
};

inline constexpr std::size_t kCopyMaxFiles = 200000;
inline constexpr int kCopyMaxDepth = 16;
inline constexpr std::uint64_t kCopyProgressStep = 8388608;

// Copies `from` into `to`, which must not exist. `progress` (may be empty)
// gets (bytes done, total bytes, relative name): before each file, after each
// piece that passes a multiple of 8 MiB of the file, and once at the end with
// an empty name (its answer then ignored); false cancels.
CopyResult copy_folder(const std::string& from, const std::string& to,
                       const std::function<bool(std::size_t, std::size_t, const std::string&)>& progress,
                       const std::vector<LeaveOut>& leave_out);

}  // namespace tolvek
