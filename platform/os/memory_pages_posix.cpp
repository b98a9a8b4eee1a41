#include "platform/os/memory_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform::os {

void fault_in_for_writing(const void* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    if (!data || size == 0) return;
    static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = start - start % page;
#ifdef MADV_HUGEPAGE
    // The whole large pages inside a room of megabytes come as large pages:
    // a few faults of 2 MiB instead of one for every 4 KiB, which the system
    // spends most of the request's time on, while the request holds the
    // process's map of its memory and every other thread that maps memory
    // waits. Only the pages the room covers whole: none is taken past it.
    constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
    const std::uintptr_t large_first = (start + kLarge - 1) / kLarge * kLarge;
    const std::uintptr_t large_end = (start + size) / kLarge * kLarge;
    if (large_end > large_first)
        ::madvise(reinterpret_cast<void*>(large_first), large_end - large_first, MADV_HUGEPAGE);
#endif
    // A kernel without the request answers EINVAL; the pages then come with
    // the writes, as they would have.
    ::madvise(reinterpret_cast<void*>(first), start + size - first, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace platform::os
