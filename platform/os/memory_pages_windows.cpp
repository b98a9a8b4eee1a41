#include "platform/os/memory_pages.h"

namespace platform::os {

// The pages come with the first writes, as they would have.
void fault_in_for_writing(const void*, std::size_t) {}

}  // namespace platform::os
