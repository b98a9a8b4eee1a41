#pragma once
// File-system helpers of adding mods that the archive code shares.

#include <filesystem>
#include <string_view>

#include "korv3/mods/game_folders.h"

namespace korv3 {

// Whether `inner` lies beneath `base` (not `base` itself), both canonical.
bool lies_beneath(const std::filesystem::path& base, const std::filesystem::path& inner);

}  // namespace korv3
