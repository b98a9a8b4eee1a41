#pragma once
// The look, the search and the install that the setup server runs for the
// launcher: what the user picked becomes a source, the game's files are found
// there with the game's rules, and they are installed through the game's own
// install step or played where they are.

#include <string>

#include "tolvek/setup/game.h"
#include "tolvek/setup/progress.h"
#include "tolvek/sources/source_records.h"

namespace tolvek::sdl {

// The source to scan for the picked path and, where it matters, the program
// to ask the game's identify_copy hook about (empty otherwise).
void source_of_pick(const Game& game, const std::string& picked, std::string& source, std::string& program);

// A folder of this computer that holds this game's files, or empty.
std::string find_sources_here(const Game& game, const std::string& program_dir);

// The game's identify_copy hook's find at the path, or an empty find.
Found identify_copy(const Game& game, const std::string& path);

// The folder the game's files go to: the default install folder for an empty
// folder, else the folder joined with "install".
std::string install_folder(const std::string& folder, const std::string& default_install);

// The folder in which the found copy is played without copying, or empty.
std::string play_in_place(const Game& game, const Found& found, const std::string& folder,
                          const SetupOptions& options, bool skip_play_hook);

namespace detail {

// Finds the game's files in the source (and the program); writes nothing.
// `found` keeps the final find in every case.
InstallResult look(const Game& game, const std::string& source, const std::string& program, Found& found,
                   const ProgressFunction& progress);

// Puts the found files where the game reads them, or sets the found copy up
// to be played in place.
InstallResult install(const Game& game, const Found& found, const std::string& folder,
                      const SetupOptions& options, const ProgressFunction& progress, bool skip_play_hook);

}  // namespace detail

}  // namespace tolvek::sdl
