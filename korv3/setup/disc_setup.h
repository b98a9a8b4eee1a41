#pragma once
// The player's setup steps over the old game's disc and the official 1.2
// patch: each runs to its end on the caller's thread and answers with one
// result whose sentences say what happened.

#include <cstdint>
#include <string>

#include "korv3/setup/disc_staging.h"
#include "korv3/setup/setup_steps.h"
#include "korv3/source/look_for_game.h"

namespace korv3::setup {

// Installs the game (or the expansion) from its disc, records the installed
// files for CHECK MY FILES, and says what was installed and where.
Result install_from_disc(const std::string& source, const std::string& target, const std::string& patch,
                         const std::string& music_dir, const ProgressFn& progress,
                         const std::string& movies_dir, bool expansion);

// Puts the official 1.2 patch's files into the settings folder's "patch12",
// leaving the install itself alone.
Result apply_patch12(const std::string& patch, const std::string& settings, const ProgressFn& progress);

// Installs the game (or the expansion) from whatever the source recognition
// found: an installed or compact copy is copied or unpacked into the target's
// stage and checked; a disc in any form is unpacked when it must be and
// installed from its disc. `music_dir` empty leaves the disc's music out.
Result install_from_source(const source::Found& found, const std::string& target, const std::string& patch,
                           const std::string& music_dir, const std::string& settings_dir,
                           const ProgressFn& progress);

// The sentence for a copy or an unpacking that failed, by its code; `path` is
// the source as the user gave it.
std::string staged_failure_text(const StagedDisc& staged, const std::string& path);

// Moves each entry of the folder `from` into `to` (made when missing), each
// over an entry of its name; answers how many arrived.
std::int32_t move_into(const std::string& from, const std::string& to);

// The audio tracks of a cue sheet's image as "track%02d.wav" in the music folder.
Result add_music(const std::string& cue, const std::string& music_dir, const ProgressFn& progress);

// "1 music track was added." or "N music tracks were added.".
std::string music_added_text(std::int32_t count);

}  // namespace korv3::setup
