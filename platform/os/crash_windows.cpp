#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <initializer_list>

#include "platform/os/crash.h"

namespace platform::os {

namespace {

// Written by install_fatal_handlers before any handler can run; only read by
// the handlers.
char g_name[64] = "kv3";
char g_abort_line[96] = "kv3: crashed: aborted\n";
std::size_t g_abort_length = 0;
bool g_crash_test = false;
void (*g_before_line)() = nullptr;
void (*g_fault_box)(const char* reason) = nullptr;

// The filter of an exception no one handled: the prepared line, the box the
// system lets it show, and the end, with the exception's own code as the
// process's exit code (as Windows itself ends such a process).
LONG WINAPI on_fault(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info != nullptr ? info->ExceptionRecord : nullptr;
    const unsigned long code = record != nullptr ? record->ExceptionCode : 0;
    const auto address = record != nullptr ? reinterpret_cast<std::uintptr_t>(record->ExceptionAddress) : 0;
    char line[160];
    if (g_before_line != nullptr) g_before_line();
    write_error_bytes(line, format_fault_line(line, sizeof line, g_name, code, address));
    crash_pause();
    // A crash test ends here: no box waits for anyone.
    if (g_crash_test) end_process_now(kCrashTestExit);
    if (g_fault_box != nullptr) {
        char reason[32] = "exception 0x";
        static const char kDigits[] = "0123456789abcdef";
        for (int i = 0; i < 8; ++i) reason[12 + i] = kDigits[(code >> (28 - 4 * i)) & 0xF];
        reason[20] = '\0';
        g_fault_box(reason);
    }
    end_process_now(static_cast<int>(code));
}

void on_abort(int) {
    if (g_before_line != nullptr) g_before_line();
    write_error_bytes(g_abort_line, g_abort_length);
    crash_pause();
    end_process_now(g_crash_test ? kCrashTestExit : kAbortExit);
}

}  // namespace

void install_fatal_handlers(const FatalHandlerSetup& setup) {
    const char* name = setup.name != nullptr ? setup.name : "";
    std::size_t n = 0;
    for (; name[n] != '\0' && n + 1 < sizeof g_name; ++n) g_name[n] = name[n];
    g_name[n] = '\0';
    std::size_t at = 0;
    for (const char* part : {static_cast<const char*>(g_name), ": crashed: aborted\n"})
        for (; *part != '\0' && at + 1 < sizeof g_abort_line; ++part) g_abort_line[at++] = *part;
    g_abort_line[at] = '\0';
    g_abort_length = at;
    g_crash_test = setup.crash_test;
    g_before_line = setup.before_line;
    g_fault_box = setup.fault_box;

    // Room kept on this thread's stack for the filter of a stack overflow.
    ULONG reserve = 64 * 1024;
    SetThreadStackGuarantee(&reserve);
    SetUnhandledExceptionFilter(&on_fault);
    // abort() raises the signal before the C library writes its own message:
    // the handler's line is the one written.
    std::signal(SIGABRT, &on_abort);
}

void set_off_access_fault() {
    RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
    // A handler that let the process go on: end it as the fault would have.
    end_process_now(static_cast<int>(EXCEPTION_ACCESS_VIOLATION));
}

void write_error_bytes(const char* text, std::size_t size) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = size > 0x10000 ? 0x10000 : static_cast<DWORD>(size);
        if (!WriteFile(error, text, chunk, &written, nullptr) || written == 0) return;
        text += written;
        size -= written;
    }
}

void crash_pause() {
    Sleep(100);
}

void end_process_now(int code) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    std::_Exit(code);
}

}  // namespace platform::os
