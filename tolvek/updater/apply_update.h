#pragma once
// Putting a downloaded and verified update in place: every refusal checked
// while the game still runs, the player's files backed up, the new copy
// unpacked beside the old one (folder copies) or the new setup readied, the
// updated mark left for the next start, and the helper script started that
// finishes the work once the game has closed.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tolvek/kit/outcome.h"
#include "tolvek/updater/update_source.h"

namespace tolvek::sdl {

// Starts the helper: its arguments (the program first) and working folder;
// true when it was started.
using HelperStarter = std::function<bool(const std::vector<std::string>&, const std::string&)>;

struct ApplyHooks {
    // The program's own path; empty: tolvek::program_path().
    std::string program;
    // The process the helper waits for; 0: this process.
    std::uint32_t pid = 0;
    // Empty: tolvek::start_helper.
    HelperStarter start;
};

// True in `ok` only when the helper was started; `folder` is the backup made
// for this update (empty when none), `text` the sentence for the player.
Outcome apply_update(const UpdateSource& source, std::int32_t kind, const std::string& kit_folder,
                     const std::string& download, bool github, const std::string& new_version,
                     const std::string& counts);
Outcome apply_update_with(const UpdateSource& source, std::int32_t kind, const std::string& kit_folder,
                          const std::string& download, bool github, const std::string& new_version,
                          const std::string& counts, const ApplyHooks& hooks);

}  // namespace tolvek::sdl
