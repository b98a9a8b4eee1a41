#pragma once
// The player's setup steps over the old game's disc and the official 1.2
// patch: each runs to its end on the caller's thread and answers with one
// result whose sentences say what happened.

#include <string>

#include "korv3/setup/setup_steps.h"

namespace korv3::setup {

// Installs the game (or the expansion) from its disc, records the installed
// files for CHECK MY FILES, and says what was installed and where.
Result install_from_disc(const std::string& source, const std::string& target, const std::string& patch,
                         const std::string& music_dir, const ProgressFn& progress,
                         const std::string& movies_dir, bool expansion);

// Puts the official 1.2 patch's files into the settings folder's "patch12",
// leaving the install itself alone.
Result apply_patch12(const std::string& patch, const std::string& settings, const ProgressFn& progress);

}  // namespace korv3::setup
