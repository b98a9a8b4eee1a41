#pragma once
// The answers this program gives another program (the launcher, the setup
// kit) that starts it with --status or --setup and reads its standard output.

#include <functional>
#include <string>
#include <vector>

#include "korv3/setup/disc_drives.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/startup/game_files.h"
#include "tolvek/updater/kit_answer.h"

namespace sdlfe {

// What the status answer asks of the system; an empty slot takes the real one.
struct StatusServices {
    GameFilesServices files;
    // The drives holding an installer disc. Default: korv3::setup::disc_drives.
    std::function<std::vector<korv3::setup::DiscDrive>()> disc_drives;
    // Which game the installer in a drive's top folder is of (1 for this one).
    // Default: korv3::installer_version_from_folder.
    std::function<int(const std::string& folder)> installer_game;
    // Finds the settings folder when none was given. Default: settings_folder without boxes.
    std::function<bool(std::string& write_dir)> find_settings_folder;
};

// The status answer for `args`: where the game files are, whether they are
// complete, and the note for the player. Logs go wherever standard output goes.
tolvek::KitAnswer status_answer(Args args, const StatusServices& services = {});

// --status: writes only the answer's JSON line on standard output (every log
// line made meanwhile goes to standard error) and answers the exit code, 0.
int answer_status(const Args& args, const StatusServices& services = {});

}  // namespace sdlfe
