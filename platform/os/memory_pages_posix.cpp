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
    // A kernel without the request answers EINVAL; the pages then come with
    // the writes, as they would have.
    ::madvise(reinterpret_cast<void*>(first), start + size - first, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

bool prefer_large_pages(const void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    // Only the pages the room covers whole: none is taken past it.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t large_first = (start + kLargePage - 1) / kLargePage * kLargePage;
    const std::uintptr_t large_end = (start + size) / kLargePage * kLargePage;
    return data && large_end > large_first &&
           ::madvise(reinterpret_cast<void*>(large_first), large_end - large_first, MADV_HUGEPAGE) == 0;
#else
    (void)data;
    (void)size;
    return false;
#endif
}

}  // namespace platform::os
