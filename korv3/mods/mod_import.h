#pragma once
// File-system helpers of adding mods that the archive code shares.

#include <filesystem>
#include <string_view>

namespace korv3 {

// True when the path itself is a symbolic link (or another kind of link the
// system has); false otherwise, also when nothing is there.
bool is_link(std::string_view path);

// Whether `inner` lies beneath `base` (not `base` itself), both canonical.
bool lies_beneath(const std::filesystem::path& base, const std::filesystem::path& inner);

}  // namespace korv3
