#pragma once
// What the focus watch and its repairs ask of the window system itself, below
// SDL: which window is in front, where the cursor is held, the window's client
// area, and a nudge to the window to take the activation. On a system without
// these calls each answers "none" or false, and the watch falls back on SDL.

namespace sdlfe::native {

// A rectangle in screen coordinates: left and top inside, right and bottom
// one past.
struct Rect {
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
};

// The system's foreground window as a native handle; null when none or when
// the system cannot tell.
void* foreground_window();

// The rectangle the cursor is confined to; false when it cannot be read.
bool cursor_clip(Rect& clip);

// Lets the cursor go (confines it to nothing); true when that succeeded.
bool release_cursor_clip();

// The client area of a native window in screen coordinates; false when it
// cannot be read.
bool client_rect_on_screen(void* handle, Rect& rect);

// Posts the activation message (active, no other window) to a native window;
// true when it was posted.
bool post_activate(void* handle);

}  // namespace sdlfe::native
