/*
 * Walks a snapshot of the running processes for one whose parent is this process and whose
 * executable name matches without regard to case; of several matches, the last one walked is
 * returned.
 */
#include "testing/child_pid.h"

#include <windows.h>

#include <tlhelp32.h>

namespace kv3test {

pid_t child_pid_named(const std::string& name) {
    const HANDLE all = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (all == INVALID_HANDLE_VALUE) return 0;
    const std::string wanted = name + ".exe";
    pid_t found = 0;
    PROCESSENTRY32 entry{};
    // Process32First fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(all, &entry); more; more = Process32Next(all, &entry)) {
        if (entry.th32ParentProcessID == GetCurrentProcessId() &&
            lstrcmpiA(entry.szExeFile, wanted.c_str()) == 0)
            found = static_cast<pid_t>(entry.th32ProcessID);
    }
    CloseHandle(all);
    return found;
}

}  // namespace kv3test
