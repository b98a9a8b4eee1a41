/*
 * Takes the return addresses of the calling thread's stack, and finds where the module holding a
 * code address is loaded.
 */
#include "platform/os/call_frames.h"

#include <windows.h>

namespace platform::os {

int call_frames(void** frames, int count) {
    if (count <= 0) return 0;
    // This function's own frame is left out.
    return RtlCaptureStackBackTrace(1, static_cast<DWORD>(count), frames, nullptr);
}

std::uint64_t load_address_of(const void* code) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(code), &module))
        return 0;
    // A module handle is the module's base address; the lookup took no reference, so nothing is
    // released.
    return reinterpret_cast<std::uint64_t>(module);
}

}  // namespace platform::os
