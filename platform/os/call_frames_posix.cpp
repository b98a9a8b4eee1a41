#include "platform/os/call_frames.h"

#include <dlfcn.h>
#include <execinfo.h>

namespace platform::os {

int call_frames(void** frames, int count) {
    // One more, for this function's own frame, which is left out.
    void* all[64];
    if (count > 63) count = 63;
    if (count <= 0) return 0;
    const int got = backtrace(all, count + 1);
    for (int i = 1; i < got; ++i) frames[i - 1] = all[i];
    return got > 0 ? got - 1 : 0;
}

std::uint64_t load_address_of(const void* code) {
    Dl_info info{};
    if (dladdr(code, &info) == 0) return 0;
    return reinterpret_cast<std::uint64_t>(info.dli_fbase);
}

}  // namespace platform::os
