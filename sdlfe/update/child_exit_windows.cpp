/*
 * Runs a child in the background on Windows and reads its exit code through a second handle stored
 * among the process object's properties. start attaches the handle; ended and wait learn from SDL
 * that the child is over and then ask the handle. The code must be read before SDL_DestroyProcess,
 * which drops the properties and closes the handle with them.
 */
#include <windows.h>

#include <string>

#include "sdlfe/update/child_exit.h"

namespace sdlfe::child {

namespace {

constexpr const char* kExitHandle = "kv3.exit_handle";

void close_handle(void*, void* handle) {
    CloseHandle(static_cast<HANDLE>(handle));
}

std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    // This call only counts. With an explicit length, n leaves out the terminator, so "é", two
    // bytes of UTF-8, gives n = 1.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

int exit_code_of(SDL_Process* process) {
    HANDLE handle = SDL_GetPointerProperty(SDL_GetProcessProperties(process), kExitHandle, nullptr);
    DWORD code = 0;
    // Meaningful only once the child has ended: for a running process Windows reports 259 as the
    // code.
    if (!handle || !GetExitCodeProcess(handle, &code)) return -1;
    return static_cast<int>(code);
}

}  // namespace

// A background child gets no exit code from SDL: a query handle of its own,
// closed with the process object's properties, is the only source of it.
SDL_Process* start(SDL_PropertiesID properties) {
    SDL_SetBooleanProperty(properties, SDL_PROP_PROCESS_CREATE_BACKGROUND_BOOLEAN, true);
    SDL_Process* process = SDL_CreateProcessWithProperties(properties);
    if (!process) return nullptr;
    const SDL_PropertiesID own = SDL_GetProcessProperties(process);
    const Sint64 pid = SDL_GetNumberProperty(own, SDL_PROP_PROCESS_PID_NUMBER, 0);
    if (pid != 0) {
        HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
        // Without a process id or a handle the child still runs, but its code will read as -1.
        if (handle) SDL_SetPointerPropertyWithCleanup(own, kExitHandle, handle, close_handle, nullptr);
    }
    return process;
}

bool ended(SDL_Process* process, int& exit_code) {
    if (!SDL_WaitProcess(process, false, nullptr)) return false;
    exit_code = exit_code_of(process);
    return true;
}

int wait(SDL_Process* process) {
    SDL_WaitProcess(process, true, nullptr);
    return exit_code_of(process);
}

bool create_private_file(const std::string& path) {
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // Closed at once, because the share mode of 0 above would keep curl from opening the file to
    // write its answer.
    CloseHandle(file);
    return true;
}

}  // namespace sdlfe::child
