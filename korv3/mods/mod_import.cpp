#include "korv3/mods/mod_import.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace korv3 {

bool is_link(std::string_view path) {
    std::error_code ec;
    return !path.empty() &&
           std::filesystem::is_symlink(std::filesystem::symlink_status(std::string(path), ec));
}

}  // namespace korv3
