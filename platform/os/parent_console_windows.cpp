/*
 * Joins the parent's console, then reopens only the output streams lacking a handle.
 */
#include "platform/os/parent_console.h"

#include <io.h>
#include <windows.h>

#include <cstdio>

namespace platform::os {

void attach_parent_console() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    std::FILE* f = nullptr;
    // A stream without a file gives -2, stopped here before _get_osfhandle.
    if (_fileno(stdout) < 0 || _get_osfhandle(_fileno(stdout)) < 0) freopen_s(&f, "CONOUT$", "w", stdout);
    if (_fileno(stderr) < 0 || _get_osfhandle(_fileno(stderr)) < 0) freopen_s(&f, "CONOUT$", "w", stderr);
}

}  // namespace platform::os
