#pragma once
// Leave-out lists: files a copy, a manifest writer or a manifest check passes
// over, named by their bare name at any depth, optionally only with one digest.

#include <functional>
#include <string>
#include <vector>

namespace tolvek {

struct LeaveOut {
    std::string name;    // bare file name; A-Z compared without case, other bytes exact
    std::string sha256;  // empty, or 64 hex digits in either case
};

// True when an entry of `list` leaves out the file whose bare name is `name`.
// `digest` (may be empty) gives the file's SHA-256 in hex, or an empty text
// when the file cannot be read; it is asked only for a matching entry that
// carries a digest, and once it has answered, not again in this call.
bool left_out(const std::vector<LeaveOut>& list, const std::string& name,
              const std::function<std::string()>& digest);

}  // namespace tolvek
