#include "tolvek/staging/swap.h"

#include "platform/os/utf8_path.h"
#include "tolvek/staging/faults.h"

namespace tolvek {

namespace fs = std::filesystem;

namespace {

bool exists_following(const fs::path& path) {
    std::error_code ec;
    return fs::status(path, ec).type() != fs::file_type::not_found && !ec;
}

// An empty folder, or a file of size 0; anything that cannot be read is not.
bool empty_entry(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec) return false;
    if (fs::is_directory(st)) {
        fs::directory_iterator it(path, ec);
        return !ec && it == fs::directory_iterator();
    }
    const std::uintmax_t size = fs::file_size(path, ec);
    return !ec && size == 0;
}

}  // namespace

std::error_code move_path(const fs::path& from, const fs::path& to) {
    if (std::error_code injected = injected_move_fault(from, to)) return injected;
    std::error_code ec;
    // POSIX rename would put a folder over an empty folder; the swap relies on
    // a move onto any folder failing.
    if (fs::is_directory(fs::symlink_status(to, ec))) return std::make_error_code(std::errc::file_exists);
    ec.clear();
    fs::rename(from, to, ec);
    return ec;
}

void remove_tree(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

bool swap_in_folder(const std::string& new_folder, const std::string& target, const std::string& marker,
                    std::error_code& error) {
    error.clear();
    const fs::path target_path = platform::u8path(target);
    const fs::path old_path = platform::u8path(target + ".old");
    const bool target_exists = exists_following(target_path);
    if (target_exists && !exists_following(target_path / platform::u8path(marker)) &&
        !empty_entry(target_path)) {
        error = std::make_error_code(std::errc::directory_not_empty);
        return false;
    }
    if (exists_following(old_path / platform::u8path(marker))) remove_tree(old_path);
    if (target_exists) {
        if (std::error_code ec = move_path(target_path, old_path)) {
            error = ec;
            return false;
        }
    }
    std::error_code ignored;
    if (target_path.has_parent_path()) fs::create_directories(target_path.parent_path(), ignored);
    error = move_path(platform::u8path(new_folder), target_path);
    if (!error) {
        if (target_exists) remove_tree(old_path);
        return true;
    }
    if (target_exists) (void)move_path(old_path, target_path);
    return false;
}

}  // namespace tolvek
