#include "tolvek/updater/record_file.h"

#include <cstdint>
#include <map>
#include <memory>
#include <system_error>

#include "platform/os/regular_file.h"

namespace tolvek::sdl {

std::mutex& record_file_mutex(const std::filesystem::path& path) {
    static std::mutex registry_mutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> registry;
    std::error_code ec;
    std::filesystem::path key = std::filesystem::absolute(path, ec);
    if (ec) key = path;
    const std::lock_guard<std::mutex> lock(registry_mutex);
    std::unique_ptr<std::mutex>& slot = registry[key.lexically_normal().string()];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

bool read_record_file(const std::filesystem::path& path, std::string& out) {
    // The one opener of outside files: anything but a regular file (a fifo
    // planted in place of the file would hold the program) is refused.
    return platform::read_regular_file(path.string(), out, SIZE_MAX) == platform::ReadWhole::ok;
}

}  // namespace tolvek::sdl
