// Feeds arbitrary text to the mount table reader that finds the disc mounts:
// it never reads past the text, keeps at most one mount a line, and never
// keeps one without a mount point.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/os/drives.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto mounts = platform::os::disc_mounts_in_mountinfo(text);
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (mounts.size() > lines) __builtin_trap();
    for (const auto& m : mounts)
        if (m.root.empty() || m.label.empty()) __builtin_trap();
    platform::os::decode_label_escapes(text);
    return 0;
}
