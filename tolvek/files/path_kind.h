#pragma once
// What stands at a path, asked without exceptions: any failure to look is
// "not there" / "no folder".

#include <filesystem>
#include <system_error>

namespace tolvek {

// Something is at the path, a link counted as itself (a dangling link too).
inline bool exists_itself(const std::filesystem::path& p) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::symlink_status(p, ec);
    return !ec && std::filesystem::exists(st);
}

// A folder is at the path, links followed.
inline bool is_folder(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec) && !ec;
}

}  // namespace tolvek
