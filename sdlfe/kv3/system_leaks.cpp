// Sanitizer builds only: what the leak checker is told about the system's
// libraries. The display's, the GPU driver's and SDL's own libraries keep
// memory until the process ends; their leaks are not ours and are ignored. The
// software Vulkan driver is held loaded, so that what it keeps stays reachable
// and what it allocated can still be named at the end (SDL unloads it before
// the check). Our own leaks still show. Linked into kv3 and into every test
// program that opens SDL's video, GPU or audio.

#if defined(__SANITIZE_ADDRESS__)

#include <dlfcn.h>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libSDL3.so\n"
           "leak:libvulkan_lvp.so\n"
           "leak:libvulkan.so\n"
           "leak:libLLVM\n"
           "leak:libX11.so\n"
           "leak:libxcb\n"
           "leak:libdbus\n";
}

namespace {
// Never unloaded: a driver that is absent is simply not held.
const bool driver_held = [] { return dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE) != nullptr; }();
}  // namespace

#endif
