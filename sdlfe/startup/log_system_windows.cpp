// The log's system steps on Windows (log_system.h).

#include <windows.h>

// After windows.h, whose types they use.
#include <fcntl.h>
#include <io.h>
#include <psapi.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os/text_windows.h"
#include "sdlfe/startup/log_file.h"
#include "sdlfe/startup/log_system.h"

namespace sdlfe {

namespace {

// Moves a descriptor to 3 or above and keeps the programs this one starts
// from inheriting its handle.
int private_above_standard(int fd) {
    if (fd < 0) return fd;
    int moved = fd;
    if (fd <= 2) {
        moved = _dup(fd);
        _close(fd);
        // The copy takes the lowest free number: another standard one when several are closed.
        if (moved >= 0 && moved <= 2) return private_above_standard(moved);
    }
    if (moved < 0) return moved;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(moved));
    if (handle == INVALID_HANDLE_VALUE || !SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0)) {
        _close(moved);
        return -1;
    }
    return moved;
}

}  // namespace

bool log_process_running(std::int64_t pid) {
    if (pid <= 0 || pid > 0xffffffffLL) return false;
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return false;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

int dup_private(int fd) {
    const int copy = _dup(fd);
    return copy < 0 ? -1 : private_above_standard(copy);
}

bool make_private_pipe(int ends[2]) {
    if (_pipe(ends, 65536, _O_BINARY | _O_NOINHERIT) != 0) return false;
    ends[0] = private_above_standard(ends[0]);
    ends[1] = private_above_standard(ends[1]);
    if (ends[0] < 0 || ends[1] < 0) {
        if (ends[0] >= 0) _close(ends[0]);
        if (ends[1] >= 0) _close(ends[1]);
        return false;
    }
    return true;
}

int open_log_file(const std::string& path) {
    std::wstring wide;
    if (!platform::os::utf8_to_wide(path, wide)) return -1;
    return private_above_standard(_wopen(
        wide.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE));
}

bool reopen_standard_output(const std::string& path, bool append) {
    std::wstring wide;
    if (!platform::os::utf8_to_wide(path, wide)) return false;
    return _wfreopen(wide.c_str(), append ? L"a" : L"w", stdout) != nullptr;
}

// Windows' C library has no stream with a writer of the program's own behind
// it: the standard streams write to the log unfiltered.
void filter_standard_streams() {}
void unfilter_standard_streams() {}

// A write to a pipe whose reader has gone fails with an error on Windows; no
// signal ends the process.
void closed_pipes_fail_writes_on_this_thread() {}

void unset_environment(const char* name) {
    SetEnvironmentVariableA(name, nullptr);
    _putenv_s(name, "");
}

std::uint64_t working_set_kib() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<std::uint64_t>(counters.WorkingSetSize) / 1024;
}

}  // namespace sdlfe
