#pragma once
// The answers this program gives another program (the launcher, the setup
// kit) that starts it with --status or --setup and reads its standard output.

#include <functional>
#include <string>
#include <vector>

#include "korv3/setup/disc_drives.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/startup/game_folder/game_files.h"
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

// What a served setup request came to.
struct SetupServed {
    int code = 2;                // the process's exit code: 0 done, 1 stopped on request, 2 failed or refused
    std::string install_folder;  // the folder a setup ended with an install in; may be empty
};

struct SetupAskServices {
    // Finds the settings folder when none was given. Default: settings_folder without boxes.
    std::function<bool(std::string& write_dir)> find_settings_folder;
    // Serves `args.setup_args` for this game with the settings of `args.write_dir`,
    // reporting on standard output in setup message lines. Default:
    // serve_kv3_setup.
    std::function<SetupServed(const Args& args)> serve;
    // Saves the install into kv3.cfg. Default: korv3::cfg_set_install (made absolute).
    std::function<bool(const std::string& settings_folder, const std::string& install)> save_install;
};

// The game's setup server: this game's recipe over the places of `args`,
// answered by the kit's setup server.
SetupServed serve_kv3_setup(const Args& args);

// The process's setup server slot, which the game's setup answers fill.
SetupAskServices& setup_ask_services();

// --setup REQUEST: serves the request and answers the exit code. Without a
// settings folder one last message says "The data folder cannot be used." and
// the code is 2. A setup that ends with an install saves it into kv3.cfg.
int serve_setup_ask(Args args, const SetupAskServices& services);

}  // namespace sdlfe
