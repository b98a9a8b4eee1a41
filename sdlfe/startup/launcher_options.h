#pragma once
// What the start-up hands to the launcher when it needs its window, and what
// the launcher hands back: leave, or play in this process with the install
// folder and the launcher's own window.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace sdlfe {

struct LauncherOptions {
    std::string data_folder;       // the settings folder: kv3.cfg, kv3.log, the catalog cache
    std::string korv3_install;     // the install folder given at the start
    std::string vr_install_value;  // the expansion's folder as kv3.cfg's vr_install keeps it
    std::string vr_data_folder;
    std::string kv1_data_default;  // the first game's data folder when its status names none
    std::vector<std::string> more_folders;
    bool fullscreen = false;
    bool sounds = true;
    std::int32_t window_width = 1280;
    std::int32_t window_height = 720;
    std::string shot_path;             // --launcher-shot: one frame into this BMP file
    std::string shot_screen = "main";  // --launcher-screen
    bool game_mode = false;
    bool no_install = false;    // the start found no install
    std::string files_problem;  // why the given game files cannot be used
    std::string program_game_folder;
    std::string look_at_start;                // a copy the start found and offers to copy in
    bool choose_files = false;                // --choose-files, or Shift held at the start
    bool write_dir_given = false;             // --write-dir was given (the launcher core does not read it)
    std::array<std::string, 6> game_program;  // the programs of catalog games 0 to 5
    std::vector<std::string> game_args;
    bool no_import = false;
};

struct LauncherOutcome {
    std::int32_t result = 0;       // 0 leave the program, 1 play in this process
    std::string install_folder;    // with 1: the install to play from
    SDL_Window* window = nullptr;  // with 1: the launcher's window, now the caller's
    bool shot_failed = false;      // a --launcher-shot whose picture could not be written
};

}  // namespace sdlfe
