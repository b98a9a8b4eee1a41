#include "draxel/qinterp/skipped_calls.h"

#include <limits>
#include <string_view>

namespace qint {

SkippedCalls& skipped_calls() {
    // Never destroyed: the summary may read it while other statics go away.
    static SkippedCalls* const calls = new SkippedCalls;
    return *calls;
}

void count_skipped_call(const char* name) {
    if (name == nullptr) return;
    SkippedCalls& calls = skipped_calls();
    auto it = calls.find(std::string_view(name));
    if (it == calls.end()) it = calls.emplace(name, 0u).first;
    // Differs from the old game: the count stops at its largest value instead of wrapping to 0.
    if (it->second != std::numeric_limits<std::uint32_t>::max()) ++it->second;
}

}  // namespace qint
