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

bool lies_beneath(const std::filesystem::path& base, const std::filesystem::path& inner) {
    auto b = base.begin();
    auto i = inner.begin();
    for (; b != base.end(); ++b, ++i)
        if (i == inner.end() || *i != *b) return false;
    return i != inner.end();
}

}  // namespace korv3
