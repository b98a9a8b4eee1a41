// The log's system steps on Windows (log_system.h).

#include <windows.h>

// After windows.h, whose types they use.
#include <fcntl.h>
#include <io.h>
#include <psapi.h>
#include <sys/stat.h>

#include <atomic>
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

namespace {

// The file route's filter. Windows' C library has no stream with a writer of
// the program's own behind it, so descriptors 1 and 2 write into one pipe
// (one, so that the lines of both keep the order in which they were written)
// and a thread reads it into the filter, which writes the log through a
// private copy of the log's descriptor. The system's standard handles stay on
// the log itself: a program started with this one's standard error, and the
// crash handlers' last line, write the log directly, as descriptors 1 and 2
// do on POSIX, and no child ever holds the pipe open past this process's end.
LogFilter* g_file_filter = nullptr;
int g_log = -1;                  // the log, a private descriptor
HANDLE g_pipe_read = nullptr;    // the reader's end; the writers are descriptors 1 and 2
HANDLE g_reader = nullptr;       // the reading thread
bool g_end_registered = false;

void write_log(const char* data, std::size_t size) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(g_log));
    if (handle == INVALID_HANDLE_VALUE) return;
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = size > 0x10000 ? 0x10000 : static_cast<DWORD>(size);
        if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return;
        data += written;
        size -= written;
    }
}

// Whether the reader is in its read (and so has taken everything, once it
// stays there), and the chunks it has taken, for catch_up_standard_streams.
std::atomic<bool> g_reader_waits{false};
std::atomic<std::uint32_t> g_chunks_taken{0};

DWORD WINAPI read_pipe(void* filter) {
    char buffer[4096];
    for (;;) {
        DWORD n = 0;
        g_reader_waits = true;
        // Ends when descriptors 1 and 2, the pipe's only writers, are closed.
        const bool read = ReadFile(g_pipe_read, buffer, sizeof buffer, &n, nullptr) && n > 0;
        g_reader_waits = false;
        if (!read) return 0;
        static_cast<LogFilter*>(filter)->feed(0, buffer, n);
        ++g_chunks_taken;
    }
}

// Descriptor `fd` made a copy of `from` that no program started later inherits.
bool private_copy(int from, int fd) {
    if (_dup2(from, fd) != 0) return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return handle != INVALID_HANDLE_VALUE && SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
}

// The system's standard handles on the log.
void standard_handles_on(HANDLE log) {
    SetStdHandle(STD_OUTPUT_HANDLE, log);
    SetStdHandle(STD_ERROR_HANDLE, log);
}

void stop_pipe();

// Descriptors 1 and 2 into a fresh pipe and its reader started; false (the
// descriptors on the log) when a step fails.
bool start_pipe() {
    int ends[2];
    if (!make_private_pipe(ends)) return false;
    HANDLE read_end = nullptr;
    // The thread reads a handle of its own, so the descriptor can go.
    const bool copied = DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(_get_osfhandle(ends[0])),
                                        GetCurrentProcess(), &read_end, 0, FALSE, DUPLICATE_SAME_ACCESS);
    _close(ends[0]);
    if (!copied) {
        _close(ends[1]);
        return false;
    }
    g_pipe_read = read_end;
    g_reader = CreateThread(nullptr, 0, &read_pipe, g_file_filter, 0, nullptr);
    if (g_reader == nullptr) {
        _close(ends[1]);
        CloseHandle(g_pipe_read);
        g_pipe_read = nullptr;
        return false;
    }
    // The log's mode (text: a "\n" written as "\r\n") goes over to the pipe's writers.
    const int mode = _setmode(1, _O_BINARY);
    if (mode != -1) _setmode(1, mode);
    std::fflush(stdout);
    std::fflush(stderr);
    const bool redirected = private_copy(ends[1], 1) && private_copy(ends[1], 2);
    _close(ends[1]);
    if (!redirected) {
        stop_pipe();
        return false;
    }
    if (mode != -1) {
        _setmode(1, mode);
        _setmode(2, mode);
    }
    // The C library pointed them at the pipe.
    standard_handles_on(reinterpret_cast<HANDLE>(_get_osfhandle(g_log)));
    return true;
}

// Descriptors 1 and 2 back on the log, which closes the pipe's last writers;
// the reader then reads what is left in the pipe and ends.
void stop_pipe() {
    if (g_reader == nullptr) return;
    std::fflush(stdout);
    std::fflush(stderr);
    private_copy(g_log, 1);
    private_copy(g_log, 2);
    standard_handles_on(reinterpret_cast<HANDLE>(_get_osfhandle(1)));
    // Nothing else holds a writer (they are never inherited); should anything
    // still, the reader is given a while, then its read is cancelled, and the
    // end goes on.
    if (WaitForSingleObject(g_reader, 5000) == WAIT_TIMEOUT) {
        CancelSynchronousIo(g_reader);
        WaitForSingleObject(g_reader, 1000);
    }
    CloseHandle(g_reader);
    CloseHandle(g_pipe_read);
    g_reader = nullptr;
    g_pipe_read = nullptr;
}

}  // namespace

// Gives the program its own standard streams back (a second log opened
// reopens them), saying what the filter still holds first.
void unfilter_standard_streams() {
    if (g_file_filter == nullptr || g_log < 0) return;
    stop_pipe();
    g_file_filter->finish();
    _close(g_log);
    g_log = -1;
}

// Puts the filter between descriptors 1 and 2 and the log.
void filter_standard_streams() {
    g_log = dup_private(1);
    if (g_log < 0) return;
    // The log was opened in text mode, its lines ending with "\r\n": the
    // filter's own lines end so too.
    const int mode = _setmode(1, _O_BINARY);
    if (mode != -1) _setmode(1, mode);
    // One object a log, kept to the end: the reader may write until the very end.
    g_file_filter = new LogFilter(&write_log, mode == _O_TEXT ? "\r\n" : "\n");
    if (!start_pipe()) {
        // Unfiltered, as the log was before.
        _close(g_log);
        g_log = -1;
        return;
    }
    // The last lines in the pipe reach the log before the process ends.
    if (!g_end_registered) std::atexit(&unfilter_standard_streams);
    g_end_registered = true;
}

// The reader's read returns at once while the pipe holds bytes: once it has
// sat in its read for a few milliseconds, taking nothing, it has taken them
// all. (The pipe itself cannot be asked: other I/O on the read end waits for
// the reader's read to end.)
void catch_up_standard_streams() {
    if (g_reader == nullptr) return;
    std::uint32_t seen = g_chunks_taken;
    int quiet = 0;
    for (int ms = 0; ms < 200 && quiet < 3; ++ms) {
        Sleep(1);
        const std::uint32_t now = g_chunks_taken;
        quiet = g_reader_waits && now == seen ? quiet + 1 : 0;
        seen = now;
    }
}

void settle_standard_streams() {
    if (g_reader == nullptr) return;
    stop_pipe();
    start_pipe();
}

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
