#pragma once
// Handing a program to the system's shell, which may ask the user to let it
// run with raised rights, and waiting for it. Only Windows has such a shell;
// elsewhere nothing is started.

#include <cstdint>
#include <functional>
#include <string>

namespace platform::os {

enum class ShellRun {
    ended,        // the program ran and ended (or gave no process to wait for)
    declined,     // the user said no to the shell's question about raised rights
    not_started,  // the shell could not start it, or there is no such shell here
    stopped,      // keep_going answered false while waiting
    timed_out,    // still running after wait_ms
};

// Opens `file` with the verb "open", the parameters and the working folder
// (empty: the shell's own), shown normally, and waits for its process at most
// `wait_ms`, asking `keep_going` (when given) every tenth of a second.
ShellRun shell_open_and_wait(const std::string& file, const std::string& parameters,
                             const std::string& working_folder, std::uint32_t wait_ms,
                             const std::function<bool()>& keep_going);

}  // namespace platform::os
