// The batch script, run by the command interpreter with "/d" (no AutoRun
// commands) and "/c".

#include "tolvek/updater/helper_script.h"

#include <cstdlib>

#include "tolvek/updater/scripts.h"

namespace tolvek::sdl {

// True opens the setup route in apply_update_with for kinds 2 and 3.
bool helper_runs_setup() {
    return true;
}

std::string helper_script_name() {
    return "tolvek-update.cmd";
}

std::string helper_move_script(const std::string& new_copy, const std::string& game, std::uint32_t pid,
                               const std::string& program, const std::vector<std::string>& keep_names) {
    return write_move_script(new_copy, game, pid, program, keep_names);
}

platform::os::ProgramStart helper_script_start(const std::string& script_path) {
    // An unset or empty SystemRoot falls back to C:\Windows. With it set to D:\Win the program is
    // D:\Win\System32\cmd.exe, a full path, so the command interpreter is not looked up through
    // PATH.
    const char* root = std::getenv("SystemRoot");
    platform::os::ProgramStart start;
    start.program = std::string(root && *root ? root : "C:\\Windows") + "\\System32\\cmd.exe";
    start.arguments = {"/d", "/c", script_path};
    return start;
}

}  // namespace tolvek::sdl
