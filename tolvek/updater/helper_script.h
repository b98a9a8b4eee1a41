#pragma once
// The folder route's helper script on this system, behind one seam: its text,
// its file name and how it is run. Windows runs the batch script through the
// command interpreter; other systems run its POSIX shell twin.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/process.h"

namespace tolvek::sdl {

// Whether this system can run the release's Windows setup silently (the setup
// route of an update); elsewhere only the folder route exists.
bool helper_runs_setup();

// "tolvek-update.cmd" on Windows, "tolvek-update.sh" elsewhere.
std::string helper_script_name();

// The move script for this system (write_move_script or its shell twin);
// empty text when a value would break it.
std::string helper_move_script(const std::string& new_copy, const std::string& game, std::uint32_t pid,
                               const std::string& program, const std::vector<std::string>& keep_names);

// How the script lying at `script_path` is started; the script changes to its
// own folder itself, so the caller's working folder does not matter.
platform::os::ProgramStart helper_script_start(const std::string& script_path);

}  // namespace tolvek::sdl
