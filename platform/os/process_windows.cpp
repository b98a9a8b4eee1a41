// The Windows side of starting programs: CreateProcessW with an environment
// block built from this process's own plus the caller's variables, and no
// handle handed on.

#include "platform/os/process.h"

#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "platform/os/text_windows.h"

namespace platform::os {

namespace {

bool holds_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

bool same_name(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

bool name_before(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                TRUE) == CSTR_LESS_THAN;
}

// A variable's name. The system's own entries for the drives' current folders
// ("=C:=C:\Games") begin with "=": their name runs to the second one.
std::wstring_view name_of(std::wstring_view variable) {
    const std::size_t equals = variable.find(L'=', 1);
    return variable.substr(0, equals == std::wstring_view::npos ? variable.size() : equals);
}

// This process's variables, the caller's replacing those of the same name
// (names are compared without letter case, as the system does), sorted by
// name as the system expects, each ended by a NUL and the block by one more.
bool environment_block(const std::vector<std::pair<std::string, std::string>>& extra, std::wstring& block) {
    std::vector<std::wstring> variables;
    if (wchar_t* own = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = own; *entry; entry += std::wcslen(entry) + 1)
            variables.emplace_back(entry);
        FreeEnvironmentStringsW(own);
    }
    for (const auto& [name, value] : extra) {
        std::wstring wide_name;
        std::wstring wide_value;
        if (!utf8_to_wide(name, wide_name) || !utf8_to_wide(value, wide_value)) return false;
        std::erase_if(variables, [&](const std::wstring& v) { return same_name(name_of(v), wide_name); });
        variables.push_back(wide_name + L"=" + wide_value);
    }
    std::stable_sort(variables.begin(), variables.end(), [](const std::wstring& a, const std::wstring& b) {
        return name_before(name_of(a), name_of(b));
    });
    block.clear();
    for (const std::wstring& v : variables) {
        block += v;
        block += L'\0';
    }
    if (variables.empty()) block += L'\0';
    block += L'\0';
    return true;
}

bool is_disk_file(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK;
}

// The handle behind a C stream; none when the stream has no descriptor (a
// program without a console).
HANDLE handle_of_stream(std::FILE* stream) {
    const int fd = _fileno(stream);
    if (fd < 0) return INVALID_HANDLE_VALUE;
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

bool start_program(const ProgramStart& start, std::int64_t* process_id, std::string* reason) {
    auto fail = [&](unsigned long code) {
        if (reason) *reason = describe_system_error(code);
        return false;
    };
    // The same refusals as on every system: a NUL would cut an argument short,
    // a name holding "=" would set another variable than asked.
    if (start.program.empty() || holds_nul(start.program)) return fail(ERROR_INVALID_PARAMETER);
    for (const std::string& argument : start.arguments)
        if (holds_nul(argument)) return fail(ERROR_INVALID_PARAMETER);
    for (const auto& [name, value] : start.environment)
        if (name.empty() || holds_nul(name) || holds_nul(value) || name.find('=') != std::string::npos)
            return fail(ERROR_INVALID_PARAMETER);

    std::wstring program;
    std::wstring line;
    std::wstring environment;
    if (!utf8_to_wide(start.program, program) ||
        !utf8_to_wide(join_command_line(start.program, start.arguments), line) ||
        !environment_block(start.environment, environment))
        return fail(ERROR_NO_UNICODE_TRANSLATION);

    // No handle is inherited and the start-up information is empty but for
    // its size: the new process shares the console, never this process's
    // files (a log file stays this process's alone until it ends).
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    DWORD flags = CREATE_UNICODE_ENVIRONMENT;
    if (start.suspended_then_resumed) flags |= CREATE_SUSPENDED;
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, flags, environment.data(),
                        nullptr, &startup, &info))
        return fail(GetLastError());
    if (start.suspended_then_resumed) {
        // The new process may bring its window to the front only when this
        // one allows it before it runs.
        AllowSetForegroundWindow(info.dwProcessId);
        ResumeThread(info.hThread);
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    if (process_id) *process_id = static_cast<std::int64_t>(info.dwProcessId);
    return true;
}

std::string own_program_path() {
    // Ask with a small buffer first and double it while the answer fills it
    // (and so may be cut), up to a buffer of 32768 characters or more.
    for (DWORD size = 260;; size *= 2) {
        std::wstring buffer(size, L'\0');
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0) return {};
        if (length < size) {
            buffer.resize(length);
            return wide_to_utf8(buffer);
        }
        if (size >= 32768) return {};
    }
}

std::int64_t own_process_id() {
    return static_cast<std::int64_t>(GetCurrentProcessId());
}

bool allow_set_foreground(std::int64_t pid) {
    if (pid <= 0 || pid > static_cast<std::int64_t>(MAXDWORD)) return false;
    return AllowSetForegroundWindow(static_cast<DWORD>(pid)) != FALSE;
}

bool output_goes_to_file() {
    return is_disk_file(GetStdHandle(STD_OUTPUT_HANDLE)) || is_disk_file(GetStdHandle(STD_ERROR_HANDLE)) ||
           is_disk_file(handle_of_stream(stdout)) || is_disk_file(handle_of_stream(stderr));
}

}  // namespace platform::os
