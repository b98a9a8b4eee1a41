// Linked into every test program that opens SDL's video, GPU or audio (the SDL
// flag of kv3_test). The display's, the GPU driver's and SDL's own libraries
// keep memory until the process ends; the leak checker is told to ignore it.
// (The X libraries that SDL would load and unload by itself are linked into the
// test programs, and the software Vulkan driver is held loaded here, so that the
// leak reports can still name them; the slow unwinder is no way out: it
// deadlocks against the software GPU's JIT.) Our own leaks still show.
// Sound goes to SDL's dummy driver unless the run asks for another.

#include <dlfcn.h>

#include <cstdlib>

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
const bool dummy_audio = [] {
    setenv("SDL_AUDIO_DRIVER", "dummy", 0);
    return true;
}();

// Never unloaded: a driver that is absent is simply not held.
const bool driver_held = [] { return dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE) != nullptr; }();
}  // namespace
