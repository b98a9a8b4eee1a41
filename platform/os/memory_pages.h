#pragma once
// Memory made ready ahead of its first writes.

#include <cstddef>

namespace platform::os {

// Asks the system to give the pages under [data, data + size) their memory
// now, as first writes to them would, without changing what they hold, so
// that the thread that later fills them meets no page faults; another thread
// may call it while the owner writes there. Does nothing where the system has
// no such request or refuses it.
void fault_in_for_writing(const void* data, std::size_t size);

}  // namespace platform::os
