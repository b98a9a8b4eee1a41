#pragma once
// The import behind the MODS screen's ADD: a modded copy of the game or a
// mod's installer is compared with the player's install and only what
// differs is staged and added; every other item (a mod folder, an archive, a
// loadout) goes to the ordinary add unchanged.

#include <cstdint>
#include <string>
#include <vector>

#include "korv3/mods/add/import_mod.h"
#include "korv3/mods/mod_add_done.h"

namespace korv3 {

// The screen passes mods_write_folder(), the picked path after
// folder_of_picked_file, the install folder the game was started with and its
// which-game question.
// `sentence`, when given, receives the short sentence of a successful import.
ModAddDone import_folder_run(const std::string& write_dir, const std::string& picked,
                             const std::string& install, const WhichGame& which_game,
                             std::vector<std::string>* campaign_mods = nullptr,
                             std::string* sentence = nullptr);

// A picked plain file inside a mod (its mod.txt, a game's korv3.exe, an
// installer lying in a copy of the game) names the folder of up to four
// levels up that holds mod.txt or qbd; archives and loadouts stay as picked.
std::string folder_of_picked_file(const std::string& picked);

// What an import took and left, for the log and for the screen.
std::string import_sentence(const InstallCompare& verdict);
std::string import_short_sentence(const InstallCompare& verdict);
// "1 file", "3 files".
std::string count_files_words(std::uint64_t count);

// The installer comparison's progress: a line every 20 files of an installer
// with more than 20 to read.
void import_progress(std::uint32_t done, std::uint32_t total);

}  // namespace korv3
