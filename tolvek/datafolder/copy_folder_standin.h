#pragma once
// STAND-IN, to be dropped when the kit's staging module brings the real
// tolvek::copy_folder and tolvek::is_safe_relative: the least of both that the
// portable copy-in needs, under their final names, kept in this file alone so
// that the swap is one include and one source line.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvek {

// A path (relative to the copied folder) left out of a copy.
struct LeaveOut {
    std::string path;
};

struct CopyResult {
    bool ok = false;
    std::string message;  // one phrase saying why, when not ok
};

using CopyProgress = std::function<bool(std::uint64_t done, std::uint64_t total, const std::string& name)>;

// Copies every file and folder below `from` into `to`, making `to` and its
// sub-folders as needed. Links are not followed (a link is left out).
CopyResult copy_folder(std::string_view from, std::string_view to, const CopyProgress& progress,
                       const std::vector<LeaveOut>& leave_outs);

// Not empty, "/" separators only, no empty or "." parts, not absolute, no "..",
// no colon, no control character and no DEL.
bool is_safe_relative(std::string_view text);

}  // namespace tolvek
