#pragma once
// The steps that add to an install what only a disc carries: the game's
// movies and CD music, and the expansion's full-quality sounds and music.
// Each reads the disc where the disc pick says, stages what it writes and
// moves it in at the end, so a cancel or a failed read changes nothing.

#include <string>

#include "korv3/setup/setup_steps.h"

namespace korv3::setup {

// Adds the movies into `movies_dir` and the music into `music_dir` (each left
// out when its folder is empty) from a drive, an image, the disc's folder or
// an archive holding the disc.
Result add_from_disc(const std::string& source, const std::string& movies_dir, const std::string& music_dir,
                     const ProgressFn& progress);

// Copies every movie of the disc, image or folder into `movies_dir`.
Result copy_disc_movies(const std::string& source, const std::string& movies_dir, const ProgressFn& progress);

// The expansion's full-quality sounds out of its disc's installer cabinet into
// the settings folder's qbd/soundsH.qbd.
Result add_vr_sounds(const std::string& disc, const std::string& settings_dir, const ProgressFn& progress);

// The expansion's music into `music_dir` and its sounds into `settings_dir`
// (each left out when empty) from whatever holds its disc.
Result add_vr_from_disc(const std::string& source, const std::string& music_dir,
                        const std::string& settings_dir, const ProgressFn& progress);

}  // namespace korv3::setup
