#pragma once
// A game set up from original files that another game's install on this
// computer already holds.

#include <string>
#include <vector>

#include "tolvek/setup/game.h"
#include "tolvek/setup/progress.h"

namespace tolvek::sdl {

// The folders a shared copy never takes its files from: the options'
// other_dir, the install folder, and write_dir joined with "install" when
// write_dir is not empty.
std::vector<std::string> shared_copy_skip_folders(const SetupOptions& options,
                                                  const std::string& install_folder);

namespace detail {

InstallResult shared_copy(const Game& game, const std::vector<SourceFiles>& sources,
                          const std::string& folder, const SetupOptions& options,
                          const ProgressFunction& progress);

}  // namespace detail

}  // namespace tolvek::sdl
