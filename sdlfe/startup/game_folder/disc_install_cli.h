#pragma once
// kv3 --install-from: installing the old game from its disc, an image or a
// CUE sheet straight from the command line, with the progress as log lines;
// and kv3 --patch, which puts the official 1.2 patch beside an install.

#include <cstdint>
#include <functional>
#include <string>

#include "korv3/setup/setup_steps.h"

namespace sdlfe {

struct Args;

// What the command-line install reaches outside itself; empty members take the
// program's own (the disc install, kv3.cfg, an error box, no game folder).
struct DiscInstallServices {
    std::function<korv3::setup::Result(const std::string& source, const std::string& target,
                                       const std::string& patch, const std::string& music_dir,
                                       const korv3::setup::ProgressFn& progress)>
        install;
    std::function<korv3::setup::Result(const std::string& patch, const std::string& settings)> apply_patch;
    std::function<bool(const std::string& settings, const std::string& install)> save_install;
    std::function<void(const std::string& title, const std::string& message)> error_box;
    std::function<std::string()> game_folder_of_program;
};

// Prints a step's line when its text changes or it enters another tenth.
class ProgressLines {
public:
    bool operator()(const korv3::setup::Progress& progress);

private:
    std::string last_text_;
    std::int32_t last_tenth_ = -1;
};

// Where the install goes without --install-to: "install" in the program's game
// folder, else in the settings folder; empty when there is neither.
std::string default_install_target(const std::string& game_folder, const std::string& settings);

// Installs from args.install_from; true when the game was installed, and then
// args.install is the new folder and args.patch is empty.
bool install_from_disc(Args& args, const DiscInstallServices& services = {});

// Applies args.patch into the settings folder's "patch12"; true on success.
bool apply_patch_at_start(const Args& args, const DiscInstallServices& services = {});

}  // namespace sdlfe
