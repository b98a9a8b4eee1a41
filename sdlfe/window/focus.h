#pragma once
// Whether the game window has the focus, as the input asks it each frame, and
// the repairs for a window that came to the front without SDL noticing.

#include <cstdint>
#include <string>

#include "sdlfe/window/native_window.h"

struct SDL_Window;

namespace sdlfe {

// What the focus watch learns in one call.
struct FocusFacts {
    // SDL's keyboard focus is the watched window.
    bool keyboard_focus_ours = false;
    // The window has a native handle the window system's calls work on.
    bool has_native_handle = false;
    // That handle is the system's foreground window.
    bool native_in_front = false;
    // The time in nanoseconds.
    std::uint64_t now_ns = 0;
};

// A callable record, copied into the input's focus callback.
struct FocusWatch {
    SDL_Window* window = nullptr;
    // When the window was first seen in front without SDL's focus; 0 = not waiting.
    std::uint64_t since = 0;
    // The line about SDL's missed focus was printed (once a session).
    bool logged = false;

    bool operator()();

    // The answer for these facts, keeping `since` and `logged`; `log_now` is
    // set when the line about SDL's missed focus is to be printed now.
    bool decide(const FocusFacts& facts, bool& log_now);
};

// One line about SDL's and the window system's view of the focus.
std::string describe_focus(SDL_Window* window);

// Lets go of a cursor still held at a point of the window while another window
// is in front, then nudges the activation; the nudge's answer.
bool nudge_focus(SDL_Window* window);
bool release_stuck_clip(SDL_Window* window);
bool nudge_activation(SDL_Window* window);

// The cursor's clip is at most 2 x 2 pixels and lies inside the client area.
bool clip_held_at_point(const native::Rect& clip, const native::Rect& client);

}  // namespace sdlfe
