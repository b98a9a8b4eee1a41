/*
 * Tells symbolic links apart and removes empty folders, reporting failure as plain false.
 */
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/os/link_kind.h"

namespace platform {

bool is_link_or_junction(const std::string& path) {
    std::error_code ec;
    // Looks at the entry itself; status() would follow the link to its target.
    const std::filesystem::file_status s = std::filesystem::symlink_status(std::filesystem::path(path), ec);
    return !ec && s.type() == std::filesystem::file_type::symlink;
}

bool remove_empty_folder(const std::filesystem::path& path) {
    return !path.empty() && ::rmdir(path.c_str()) == 0;
}

}  // namespace platform
