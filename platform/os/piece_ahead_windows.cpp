#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "platform/os/piece_ahead.h"

namespace platform {

namespace {

unsigned long long ticks_of(const FILETIME& f) {
    return (static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
}

// Whether the stream's descriptor translates what it reads (a text mode):
// its bytes are then not the file's, and a piece read at an offset would hand
// out others than the stream gives. Windows tells a descriptor's mode only by
// setting it, so the mode is set and put back at once, on the caller's thread,
// which owns the stream.
bool translated(int fd) {
    const int was = _setmode(fd, _O_BINARY);
    if (was == -1) return true;
    if (was == _O_BINARY) return false;
    _setmode(fd, was);
    return true;
}

// The share of the system's processors kept busy, as a one-minute average like
// the run queue's that POSIX gives: each call folds in the share busy since the
// call before (the system's idle time against its whole time, summed over its
// processors), weighted by how long ago that was. The first call has only the
// shares since the system started. Calls less than a clock tick apart measure
// nothing and leave their interval to the next one.
double busy_share() {
    static std::mutex lock;
    static bool seen = false;
    static unsigned long long last_idle = 0;
    static unsigned long long last_total = 0;
    static unsigned long long last_at = 0;
    static double busy = 0;
    FILETIME idle_time{}, kernel_time{}, user_time{};
    if (!GetSystemTimes(&idle_time, &kernel_time, &user_time)) return -1;
    const unsigned long long idle = ticks_of(idle_time);
    // The kernel's time holds the idle time.
    const unsigned long long total = ticks_of(kernel_time) + ticks_of(user_time);
    const unsigned long long now = GetTickCount64();
    const std::lock_guard<std::mutex> hold(lock);
    if (!seen) {
        if (total == 0) return -1;
        busy = 1.0 - static_cast<double>(idle) / static_cast<double>(total);
        seen = true;
    } else {
        if (total <= last_total || idle < last_idle) return busy;
        const double share =
            1.0 - static_cast<double>(idle - last_idle) / static_cast<double>(total - last_total);
        const double keep = std::exp(-static_cast<double>(now - last_at) / 60000.0);
        busy = busy * keep + share * (1.0 - keep);
    }
    last_idle = idle;
    last_total = total;
    last_at = now;
    return busy < 0 ? 0 : (busy > 1 ? 1 : busy);
}

}  // namespace

// The source is a handle of its own, held as an int: Windows' handles fit in
// 32 bits, sign-extended (HandleToLong, LongToHandle), and a real one is never
// negative.
int piece_source_of(std::FILE* file) {
    if (file == nullptr) return -1;
    const int fd = _fileno(file);
    if (fd < 0) return -1;
    const std::intptr_t os = _get_osfhandle(fd);
    if (os == -1 || os == -2) return -1;
    const HANDLE handle = reinterpret_cast<HANDLE>(os);
    // A pipe, a console or a device has no offsets to read at: the caller
    // reads it through its stream.
    if (GetFileType(handle) != FILE_TYPE_DISK) return -1;
    if (translated(fd)) return -1;
    // The file opened again from its handle, not duplicated: a duplicate would
    // share the stream's position, which a read at an offset moves. Opened from
    // the handle, not by name, it is the same file whatever its name (one
    // outside the code page too), and it stays open however the stream is
    // closed meanwhile.
    const HANDLE own =
        ReOpenFile(handle, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (own == INVALID_HANDLE_VALUE) return -1;
    const long held = HandleToLong(own);
    if (held < 0) {
        CloseHandle(own);
        return -1;
    }
    return static_cast<int>(held);
}

std::size_t read_piece_at(int source, long long offset, unsigned char* into, std::size_t size) {
    if (source < 0 || offset < 0) return 0;
    const HANDLE handle = LongToHandle(source);
    std::size_t done = 0;
    while (done < size) {
        const unsigned long long at = static_cast<unsigned long long>(offset) + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xffffffffu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size - done, DWORD{1} << 30));
        DWORD got = 0;
        // The handle is a synchronous one: the read is done when the call
        // returns. Past the end it fails (ERROR_HANDLE_EOF) or reads nothing.
        if (!ReadFile(handle, into + done, ask, &got, &where) || got == 0) break;
        done += got;
    }
    return done;
}

void close_piece_source(int source) {
    if (source >= 0) CloseHandle(LongToHandle(source));
}

// As on POSIX: the processors this process may run on, and beside them the
// system's processors kept busy. Windows keeps no run queue's average; the
// busy share of its processors (busy_share) stands for it, so a system whose
// every processor is busy leaves none to spare, though it cannot tell, as the
// run queue can, how many more threads wait beyond those.
bool processors_to_spare(unsigned threads) {
    long processors = 0;
    DWORD_PTR allowed = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &allowed, &system))
        processors = std::popcount(static_cast<std::uint64_t>(allowed));
    const long all = static_cast<long>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
    // A process on processors of more than one group is told of its first
    // group's only.
    if (processors <= 0 || GetActiveProcessorGroupCount() > 1) processors = all;
    if (processors <= 0) return true;
    if (static_cast<double>(threads) > static_cast<double>(processors)) return false;
    const double share = busy_share();
    if (share < 0 || all <= 0) return true;
    return share * static_cast<double>(all) + static_cast<double>(threads) <= static_cast<double>(processors);
}

}  // namespace platform
