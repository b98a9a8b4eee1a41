// The window systems here give SDL no native handle the focus watch could use
// (the handle it looks for is the Windows one), so none of these calls has
// anything to work on: each answers "none" or false.

#include "sdlfe/window/native_window.h"

namespace sdlfe::native {

void* foreground_window() {
    return nullptr;
}

bool cursor_clip(Rect&) {
    return false;
}

bool release_cursor_clip() {
    return false;
}

bool client_rect_on_screen(void*, Rect&) {
    return false;
}

bool post_activate(void*) {
    return false;
}

}  // namespace sdlfe::native
