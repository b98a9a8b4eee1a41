/*
 * Opens a new temporary file by trying generated names until one can be created. One clock reading
 * is shared by the tries of a call, while the counter moves on for each of them. The path is
 * stored only after a file has been opened, so a caller that gets null sees an empty path.
 */
#include "draxel/qutil/entry_temp_name.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace {

// Advanced once for every name tried, by every thread, so that two files made
// in the same nanosecond still get different names.
std::atomic<std::uint32_t> g_counter{0};

}  // namespace

std::FILE* open_entry_temp_file(std::string& path) {
    path.clear();
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec || folder.empty()) return nullptr;
    const auto clock = static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Relaxed order is enough: only the uniqueness of the number matters, and no other data is
        // handed over through the counter.
        const std::uint32_t n = g_counter.fetch_add(1, std::memory_order_relaxed);
        const std::string candidate = (folder / platform::u8path("kv3-entry-" + std::to_string(clock) + "-" +
                                                                 std::to_string(n) + ".tmp"))
                                          .string();
        std::error_code exists_ec;
        // symlink_status looks at the link and not at its target, so a dangling link also counts
        // as taken.
        if (std::filesystem::exists(std::filesystem::symlink_status(candidate, exists_ec))) continue;
        if (std::FILE* f = platform::create_new_file(candidate)) {
            path = candidate;
            return f;
        }
    }
    return nullptr;
}

}  // namespace korv3
