#pragma once
// Reading a C file without stdio's per-call lock, for the readers of the old
// game's data: they run on one thread at a time and make millions of small
// reads, where the lock costs more than the copy.

#include <cstddef>
#include <cstdio>

namespace compat {

inline std::size_t fread_nolock(void* buffer, std::size_t size, std::size_t count, std::FILE* file) {
#if defined(_WIN32)
    return _fread_nolock(buffer, size, count, file);
#else
    return fread_unlocked(buffer, size, count, file);
#endif
}

}  // namespace compat
