#include <SDL3/SDL_video.h>
#include <dlfcn.h>

#include <cstring>

#include "sdlfe/window/display_loss.h"
#include "sdlfe/window/display_loss_system.h"

namespace sdlfe {

namespace {

// The X library's own types, as far as the handler's signature needs them.
struct XDisplay;
using IoErrorHandler = int (*)(XDisplay*);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);

int on_io_error(XDisplay*) {
    display_lost();
}

}  // namespace

void watch_window_system() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    // SDL loaded the X library for its video; the game takes it as it is, not a second copy.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (x11 == nullptr) return;
    if (auto set = reinterpret_cast<SetIoErrorHandler>(dlsym(x11, "XSetIOErrorHandler")))
        (void)set(&on_io_error);
    dlclose(x11);
}

}  // namespace sdlfe
