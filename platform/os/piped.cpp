// The parts of piped children that are the same on every system: the walk of
// a Windows handle snapshot, kept apart from the system call so that it is
// tested anywhere with a fake.

#include "platform/os/piped.h"

#include <algorithm>

namespace platform::os {

namespace {

constexpr std::size_t kFirstSnapshotWords = 8192;
constexpr int kSnapshotTries = 8;
constexpr std::size_t kEntryWords = 5;  // 40 bytes a handle
constexpr std::size_t kHeaderWords = 2;

}  // namespace

int clear_inherit_marks(const HandleSnapshotQuery& query, const std::function<bool(std::uint64_t)>& clear) {
    if (!query) return -1;
    std::vector<std::uint64_t> words(kFirstSnapshotWords, 0);
    for (int mismatches = 0;;) {
        std::uint32_t needed = 0;
        const std::uint32_t bytes = static_cast<std::uint32_t>((words.size() * 8) & ~std::size_t{7});
        const std::int32_t status = query(words.data(), bytes, needed);
        if (status == kStatusInfoLengthMismatch) {
            const std::size_t larger = std::max<std::size_t>(words.size() * 8, needed);
            words.resize(larger / 4 + 1, 0);
            if (++mismatches == kSnapshotTries) return -1;
            continue;
        }
        if (status < 0) return -1;
        break;
    }
    int count = 0;
    for (std::uint64_t i = 0; i < words[0]; ++i) {
        const std::size_t at = kHeaderWords + static_cast<std::size_t>(i) * kEntryWords;
        // A count larger than the buffer holds is not followed past its end.
        if (at + kEntryWords > words.size()) break;
        const auto attributes = static_cast<std::uint32_t>(words[at + 4]);
        if ((attributes & 0x2u) != 0 && clear && clear(words[at])) ++count;
    }
    return count;
}

}  // namespace platform::os
