#include "tolvek/staging/leave_out.h"

namespace tolvek {

namespace {

// Only A to Z fold: every byte of a multi-byte UTF-8 letter stays as it is.
std::string fold(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

bool left_out(const std::vector<LeaveOut>& list, const std::string& name,
              const std::function<std::string()>& digest) {
    const std::string folded = fold(name);
    std::string cached;
    for (const LeaveOut& entry : list) {
        if (entry.name.empty() || fold(entry.name) != folded) continue;
        if (entry.sha256.empty()) return true;
        if (cached.empty()) {
            if (!digest) continue;
            cached = fold(digest());
            if (cached.empty()) continue;
        }
        if (fold(entry.sha256) == cached) return true;
    }
    return false;
}

}  // namespace tolvek
