#pragma once
// Reading a C file without stdio's per-call lock, for the readers of the old
// game's data: they run on one thread at a time and make millions of small
// reads, where the lock costs more than the copy.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#if !defined(_WIN32)
#include <unistd.h>

#include <cerrno>
#endif

#include "platform/os/regular_file.h"

namespace compat {

inline std::size_t fread_nolock(void* buffer, std::size_t size, std::size_t count, std::FILE* file) {
#if defined(_WIN32) && (defined(_MSC_VER) || defined(_UCRT) || __MSVCRT_VERSION__ >= 0x800)
    return _fread_nolock(buffer, size, count, file);
#elif defined(_WIN32)
    // The old system C runtime (msvcrt.dll) has no reading without the lock.
    return std::fread(buffer, size, count, file);
#else
    return fread_unlocked(buffer, size, count, file);
#endif
}

// Reads up to `size` bytes at the file offset `offset` without moving the
// stream's position (the caller positions the stream afterwards); returns how
// many bytes the file held there. A stream with no descriptor of its own (a
// memory stream) is read through seek and read.
inline std::size_t read_at(std::FILE* file, long long offset, void* buffer, std::size_t size) {
#if !defined(_WIN32)
    const int fd = fileno(file);
    if (fd >= 0) {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t got = ::pread(fd, static_cast<char*>(buffer) + done, size - done,
                                        static_cast<off_t>(offset) + static_cast<off_t>(done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        if (done > 0 || size == 0) return done;
        // Nothing read: a descriptor that cannot be read at an offset falls through.
    }
#endif
    // A long is 32 bits on Windows: the stream is positioned with the platform's 64-bit seek.
    if (offset < 0 || !platform::seek_file(file, static_cast<std::uint64_t>(offset))) return 0;
    return fread_nolock(buffer, 1, size, file);
}

}  // namespace compat
