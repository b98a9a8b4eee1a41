#pragma once
// Paths of the mod code are UTF-8 texts with "/" between parts; these turn
// them into file-system paths and back, the same on every system.

#include <filesystem>
#include <string>
#include <string_view>

namespace korv3 {

inline std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_text(const std::filesystem::path& path) {
    const std::u8string u = path.generic_u8string();
    return std::string(u.begin(), u.end());
}

}  // namespace korv3
