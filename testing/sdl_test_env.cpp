// Linked into every test program that opens SDL's video, GPU or audio (the SDL
// flag of kv3_test), beside sdlfe/kv3/system_leaks.cpp (the leak checker's view
// of the system libraries). The X libraries that SDL would load and unload by
// itself are linked into the test programs, so that the leak reports can still
// name them (the slow unwinder is no way out: it deadlocks against the software
// GPU's JIT).
// Sound goes to SDL's dummy driver unless the run asks for another.
// Programs that grab the display's pointer (the POINTER flag of kv3_test) move
// to a display of their own when the test run gives them one.

#include <cstdlib>

namespace {
const bool dummy_audio = [] {
    setenv("SDL_AUDIO_DRIVER", "dummy", 0);
    return true;
}();

// Before SDL or any test reads DISPLAY: a window another test maps on the shared
// display could take the focus, and the pointer with it, in the middle of a check.
#ifdef KV3_POINTER_TEST
const bool own_pointer_display = [] {
    const char* display = std::getenv("KV3_POINTER_DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    setenv("DISPLAY", display, 1);
    return true;
}();
#endif

}  // namespace
