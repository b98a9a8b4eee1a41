// Sanitizer builds only: what the leak checker is told about the system's
// libraries. The display's, the GPU driver's and SDL's own libraries keep
// memory until the process ends; their leaks are not ours and are ignored. The
// libraries SDL loads by itself and unloads before the check (the software
// Vulkan driver, the X extensions) are held loaded, so that what they keep stays
// reachable and what they allocated can still be named at the end. Our own
// leaks still show. Linked into kv3 and into every test program that opens
// SDL's video, GPU or audio.

#if defined(__SANITIZE_ADDRESS__)

#include <dlfcn.h>

#include <initializer_list>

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
// Never unloaded: a library that is absent is simply not held.
const bool libraries_held = [] {
    bool all = true;
    for (const char* name : {"libvulkan_lvp.so", "libXcursor.so.1", "libXi.so.6", "libXrandr.so.2", "libXss.so.1",
                             "libXfixes.so.3", "libxkbcommon.so.0", "libXext.so.6", "libXrender.so.1",
                             "libXinerama.so.1"}) {
        all = dlopen(name, RTLD_NOW | RTLD_NODELETE) != nullptr && all;
    }
    return all;
}();
}  // namespace

#endif
