#include "korv3/setup/setup_steps.h"

namespace korv3::setup {

ProgressFn forward_only(const ProgressFn& progress) {
    if (progress) return progress;
    return [](const Progress&) { return true; };
}

std::string mb_text(std::uint64_t bytes) {
    // Differs from the old game: the half added first cannot wrap a count near the top of the range.
    const std::uint64_t mb = bytes / 1048576 + (bytes % 1048576 >= 524288 ? 1 : 0);
    return std::to_string(mb) + " MB";
}

}  // namespace korv3::setup
