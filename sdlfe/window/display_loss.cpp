#include "sdlfe/window/display_loss.h"

#include <SDL3/SDL_video.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace sdlfe {

namespace {

void (*g_last_words)() = nullptr;

// The X library's own types, as far as the handler's signature needs them.
struct XDisplay;
using IoErrorHandler = int (*)(XDisplay*);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);

int on_io_error(XDisplay*) {
    display_lost();
}

}  // namespace

void display_lost() {
    std::printf("kv3: the display went away: the game ends\n");
    std::fflush(stdout);
    if (void (*words)() = g_last_words) {
        g_last_words = nullptr;
        words();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}

void end_on_display_loss(void (*last_words)()) {
    g_last_words = last_words;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    // SDL loaded the X library for its video; the game takes it as it is, not a second copy.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (x11 == nullptr) return;
    if (auto set = reinterpret_cast<SetIoErrorHandler>(dlsym(x11, "XSetIOErrorHandler"))) (void)set(&on_io_error);
    dlclose(x11);
}

}  // namespace sdlfe
