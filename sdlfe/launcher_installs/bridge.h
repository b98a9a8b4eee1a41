#pragma once
// The launcher's jobs reach the game's own setup steps through these bridges:
// each calls the step, hands it the job's progress callback in the step's own
// form, and copies the step's result into the launcher's record. Also the one
// sentence that tells the player where a copy of the game's files was found.

#include <functional>
#include <string>

#include "korv3/setup/setup_steps.h"
#include "sdlfe/launcher/work.h"

namespace sdlfe {

namespace kv3setup {

// Every field of the step's result, in the launcher's record.
own::Result to_own_result(const korv3::setup::Result& result);

// Runs a setup step with the job's progress callback adapted to the step's
// form (each report passed on unchanged, the callback's answer given back),
// and copies its result. The adapter lives only for the call.
own::Result with_progress(const std::function<korv3::setup::Result(const korv3::setup::ProgressFn&)>& step,
                          const Work::Report& progress);

// The game-folder check: the folder, the game's data folder (that of its
// kv3.cfg) and whether it is about the expansion.
own::Result check_game_folder(const std::string& folder, const std::string& data_folder, bool expansion);

// What an install lacks, with the same three arguments.
own::Result install_problems(const std::string& folder, const std::string& data_folder, bool expansion);

// The 1.2 patch (a zip or folder) into the settings folder's "patch12".
own::Result apply_patch12(const std::string& patch, const std::string& settings,
                          const Work::Report& progress);

// The game's steps that add what its disc carries: Korvash 3's movies and
// music (into `video` and `music`, each left out when empty) and the
// expansion's music and sounds (into `music` and the settings folder). They
// are korv3::setup's add_from_disc and add_vr_from_disc; set_disc_steps puts a
// test's script in their place, and an empty step puts the game's back.
using DiscStep = std::function<korv3::setup::Result(const std::string& source, const std::string& first,
                                                    const std::string& second, const korv3::setup::ProgressFn&)>;
void set_disc_steps(DiscStep add_from_disc, DiscStep add_vr_from_disc);

// The disc steps through the bridge.
own::Result add_from_disc(const std::string& source, const std::string& video, const std::string& music,
                          const Work::Report& progress);
own::Result add_vr_from_disc(const std::string& source, const std::string& music, const std::string& sounds,
                             const Work::Report& progress);

}  // namespace kv3setup

// The name of a found copy by the version words its check gave: "Korvash 3 1.0",
// "Korvash 3 1.2", "Korvash 3 (partly patched to 1.2)" for "1.0 with 1.2
// files", any other text "Korvash 3 (a version we don't know, perhaps
// modded)"; the expansion is "Korvash 3: Varrow's Reach" whatever its version.
std::string found_copy_name(const std::string& version, bool expansion);

// "Found " + the copy's name + " at " + the folder + "."; the expansion's copy
// is named without a version. Every "/" of the folder is shown as "\".
std::string found_copy_text(const std::string& version, const std::string& folder, bool expansion);

// "Found Korvash 3 at <folder>." (or "Korvash 3: Varrow's Reach"), the folder
// shown as above.
std::string found_game_text(const std::string& folder, bool expansion);

}  // namespace sdlfe
