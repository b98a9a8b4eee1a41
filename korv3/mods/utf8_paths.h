#pragma once
// Paths of the mod code are UTF-8 texts with "/" between parts; these turn
// them into file-system paths and back, the same on every system.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/os/utf8_path.h"

namespace korv3 {

inline std::filesystem::path utf8_path(std::string_view text) {
    return platform::u8path(text);
}

inline std::string utf8_text(const std::filesystem::path& path) {
    const std::u8string u = path.generic_u8string();
    return std::string(u.begin(), u.end());
}

// The path made absolute and normal (existing parts resolved, the rest kept
// as written), without a trailing "/"; two paths so written compare as text.
inline std::string canonical_text(std::string_view path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(utf8_path(path), ec);
    std::filesystem::path c = std::filesystem::weakly_canonical(p, ec);
    std::string text = utf8_text(ec ? p.lexically_normal() : c);
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace korv3
