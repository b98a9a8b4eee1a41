// Other systems have no command interpreter for the batch script: the shell
// twin does its work.

#include "tolvek/updater/helper_script.h"

#include "tolvek/updater/scripts.h"

namespace tolvek::sdl {

bool helper_runs_setup() {
    return false;
}

std::string helper_script_name() {
    return "tolvek-update.sh";
}

std::string helper_move_script(const std::string& new_copy, const std::string& game, std::uint32_t pid,
                               const std::string& program, const std::vector<std::string>& keep_names) {
    return write_move_script_sh(new_copy, game, pid, program, keep_names);
}

platform::os::ProgramStart helper_script_start(const std::string& script_path) {
    platform::os::ProgramStart start;
    start.program = "/bin/sh";
    start.arguments = {script_path};
    return start;
}

}  // namespace tolvek::sdl
