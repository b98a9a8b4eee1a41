#pragma once
// Turning a modded copy of the game, or a mod's installer program, into a mod:
// each is compared with the player's own install and only the game files that
// differ are copied into a new mod folder in the import staging folder.

#include <cstdint>
#include <functional>
#include <string>

#include "korv3/mods/mod_add_done.h"

namespace korv3 {

// Told the number of files read so far and the number to read.
using ImportProgress = std::function<void(std::uint32_t done, std::uint32_t total)>;

// A picked folder that holds korv3.exe and qbd, against the install.
InstallCompare compare_with_install(const std::string& write_dir, const std::string& picked,
                                    const std::string& install, const ImportLimits& limits);

// A picked installer program of the old installers' kind, against the install.
// Only read, never run.
InstallCompare compare_installer_with_install(const std::string& write_dir, const std::string& picked,
                                              const std::string& install, const ImportLimits& limits,
                                              const ImportProgress& progress);

// "Korvash 3" for 1, "Varrow's Reach" for 2.
const char* game_title_of(std::int32_t game);

}  // namespace korv3
