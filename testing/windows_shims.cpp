/*
 * Carries out a few POSIX calls through the C runtime and Win32, reporting as POSIX does: 0 or a
 * stream on success, -1 or null on failure.
 */
#include "testing/windows_shims.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <string>

int setenv(const char* name, const char* value, int /*overwrite*/) {
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

int setenv(const char* name, const wchar_t* value, int overwrite) {
    // The length -1 makes the count include the terminating null: L"é" gives n = 3, so the text is
    // sized to 2 bytes.
    const int n = WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
    std::string text(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, value, -1, text.data(), n, nullptr, nullptr);
    return setenv(name, text.c_str(), overwrite);
}

int mkfifo(const char*, int) {
    errno = ENOSYS;
    return -1;
}

int mkfifo(const wchar_t*, int) {
    errno = ENOSYS;
    return -1;
}

int unsetenv(const char* name) {
    // An empty value takes the name out.
    return _putenv_s(name, "") == 0 ? 0 : -1;
}

int kill(int pid, int signal) {
    if (signal != SIGKILL) {
        errno = EINVAL;
        return -1;
    }
    const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    const bool ended = process != nullptr && TerminateProcess(process, 1);
    if (process != nullptr) CloseHandle(process);
    // Failing to open and failing to terminate both end here, after CloseHandle, so that call
    // cannot change errno.
    if (!ended) errno = ESRCH;
    return ended ? 0 : -1;
}

// The stream reads a copy, so later changes to `bytes` do not reach it.
std::FILE* fmemopen(void* bytes, std::size_t size, const char* /*mode*/) {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t name[MAX_PATH + 1] = {};
    if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, L"kv3", 0, name) == 0) return nullptr;
    // "D": the file goes when the stream is closed.
    std::FILE* f = _wfopen(name, L"w+bD");
    if (f == nullptr) return nullptr;
    if (size > 0 && std::fwrite(bytes, 1, size, f) != size) {
        std::fclose(f);
        return nullptr;
    }
    // Going from writing to reading needs a reposition; reads then start at byte 0.
    std::rewind(f);
    return f;
}
