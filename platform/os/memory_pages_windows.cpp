#include "platform/os/memory_pages.h"

namespace platform::os {

// The pages come with the first writes, as they would have.
void fault_in_for_writing(const void*, std::size_t) {}

// Large pages for a process's memory need a privilege the game does not ask for.
bool prefer_large_pages(const void*, std::size_t) {
    return false;
}

}  // namespace platform::os
