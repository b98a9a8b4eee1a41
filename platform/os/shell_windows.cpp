/*
 * Starts a file through the shell and polls its process in short slices, so that the caller can
 * stop the wait early.
 */
#include "platform/os/shell.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include "platform/os/text_windows.h"

namespace platform::os {

ShellRun shell_open_and_wait(const std::string& file, const std::string& parameters,
                             const std::string& working_folder, std::uint32_t wait_ms,
                             const std::function<bool()>& keep_going) {
    std::wstring wide_file, wide_parameters, wide_folder;
    if (!utf8_to_wide(file, wide_file) || !utf8_to_wide(parameters, wide_parameters) ||
        !utf8_to_wide(working_folder, wide_folder))
        return ShellRun::not_started;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // NOCLOSEPROCESS makes the shell hand back the process handle the loop below waits on; NOASYNC
    // keeps the call from returning before the launch is done.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = wide_file.c_str();
    info.lpParameters = wide_parameters.c_str();
    info.lpDirectory = wide_folder.empty() ? nullptr : wide_folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        return GetLastError() == ERROR_CANCELLED ? ShellRun::declined : ShellRun::not_started;
    if (!info.hProcess) return ShellRun::ended;
    ShellRun answer = ShellRun::timed_out;
    // Time is counted in whole slices: a wait_ms of 250 allows three waits, up to 300 ms, and 0
    // gives timed_out without a look at the process.
    for (std::uint32_t waited = 0; waited < wait_ms; waited += 100) {
        if (WaitForSingleObject(info.hProcess, 100) == WAIT_OBJECT_0) {
            answer = ShellRun::ended;
            break;
        }
        if (keep_going && !keep_going()) {
            answer = ShellRun::stopped;
            break;
        }
    }
    // Closing the handle does not end the process: after stopped or timed_out it runs on.
    CloseHandle(info.hProcess);
    return answer;
}

}  // namespace platform::os
