#include "platform/os/shell.h"

namespace platform::os {

// No shell here raises rights or runs a Windows uninstaller.
ShellRun shell_open_and_wait(const std::string&, const std::string&, const std::string&, std::uint32_t,
                             const std::function<bool()>&) {
    return ShellRun::not_started;
}

}  // namespace platform::os
