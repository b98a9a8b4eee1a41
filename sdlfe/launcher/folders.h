#pragma once
// Where a game lives and where its player data lives, as the launcher asks it,
// and finding a path whatever the letter case of its names on disk.

#include <string>
#include <vector>

#include "sdlfe/launcher_ui/ui_screen.h"

namespace sdlfe {

// The folder of `program` when that folder holds "virirod-game-folder.txt" as
// a regular file (links followed), else `fallback` unchanged.
std::string game_folder_of(const std::string& program, const std::string& fallback);

// The usual per-user data folder of a game of the family by its title:
// KV3_USUAL_FOLDER as it is when set; else the system's per-user folder for
// "Vornhold" and the title, trailing separators cut, settled by the family
// folder rules with this program's record. Empty when the system gives none.
std::string usual_data_folder(const char* title);

// The path under `folder` as the disk spells it: each name taken as written
// when it exists, else the first entry that differs only in the case of ASCII
// letters; a missing folder is resolved the same way towards the root. Names
// are split at "/" only. Empty when some part cannot be found.
std::string find_ignoring_case(const std::string& folder, const std::string& relative);

// What decides where the launcher puts the current game's files.
struct InstallFolderFacts {
    bool expansion = false;   // the current game is the expansion
    std::string data_folder;  // Korvash 3's data folder
    std::string expansion_data_folder;
    std::string game_folder;    // where this program keeps the game's files; may be empty
    std::string chosen_folder;  // the folder the player picked; may be empty
    bool kit_game = false;      // another game's setup kit is chosen
    std::string kit_into;       // the folder that kit proposes; empty until it answers
};

// The kit's proposal when a kit is chosen and the player picked nothing; else
// the picked folder, the expansion's data folder, the game folder or the data
// folder (the first that applies), joined with "install".
std::string install_folder(const InstallFolderFacts& facts);

// The texts joined by ", ".
std::string join_commas(const std::vector<std::string>& texts);

// Appends the two texts to the panel's lines, in that order, each without a
// kind and with keep 0.
void add_two_lines(UiPanel& panel, const std::string& first, const std::string& second);

// The text with " · no music or <name>", " · no music" or " · no <name>" by
// what is missing.
std::string with_lacks(const std::string& text, bool no_music, const std::string& name, bool no_name);

// The version alone when the data text is empty or "unknown", else both with a space between.
std::string version_with_data(const std::string& version, const std::string& data);

}  // namespace sdlfe
