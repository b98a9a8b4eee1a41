// Sanitizer builds only: what the leak checker is told about the system's
// libraries. Two of them keep memory of their own until the process ends, in
// stacks that hold none of our frames: the desktop bus's library (SDL's start
// asks it once; 1032 bytes in every run) and the software Vulkan driver (a few
// hundred bytes its own threads allocate while a mission draws). Only those
// are ignored: a leak whose stack passes through SDL or the display's
// libraries is reported, so a surface or texture of ours that SDL allocates
// and we forget shows (kv3_planted_leak's test plants one). The libraries SDL
// loads by itself and unloads before the check (the software Vulkan driver,
// the X extensions) are held loaded, so that what they keep stays reachable
// and what they allocated can still be named at the end. Linked into kv3 and
// into every test program that opens SDL's video, GPU or audio.

#if defined(__SANITIZE_ADDRESS__)

#include <dlfcn.h>

#include <initializer_list>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libvulkan_lvp.so\n";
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
