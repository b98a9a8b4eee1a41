/*
 * Weighs SDL's keyboard focus against the system's foreground window and steps in where the two
 * disagree. FocusWatch's call operator gathers the facts and leaves the answer to decide, which
 * keeps the start of a wait between calls, so the same watch has to be asked repeatedly for the
 * wait to run out. The nudge functions keep no state: each call looks at the windows afresh and
 * acts on one kind of disagreement.
 */
#include "sdlfe/window/focus.h"

#include <SDL3/SDL.h>

#include <cstdio>

namespace sdlfe {

namespace {

// How long the window may stand in front before the watch stops waiting for
// SDL to notice.
constexpr std::uint64_t kFocusGraceNs = 2'000'000'000;

// A missing property gives the null default, and release_stuck_clip and nudge_activation do
// nothing on null.
void* native_handle(SDL_Window* window) {
    if (window == nullptr) return nullptr;
    return SDL_GetPointerProperty(SDL_GetWindowProperties(window), SDL_PROP_WINDOW_WIN32_HWND_POINTER,
                                  nullptr);
}

const char* whose(SDL_Window* focus, SDL_Window* window) {
    if (focus == nullptr) return "none";
    return focus == window ? "ours" : "another window";
}

}  // namespace

// Time comes in with the facts and nothing is asked of SDL here, so the answer depends only on the
// arguments and on what the watch remembers.
bool FocusWatch::decide(const FocusFacts& facts, bool& log_now) {
    log_now = false;
    if (!facts.has_native_handle) {
        // Without the window system's own view (no native handle, as on every
        // system but Windows) the watch could never answer true, and the game
        // would never see its window focused; SDL's keyboard focus is the only
        // word there is, so it is taken.
        since = 0;
        return facts.keyboard_focus_ours;
    }
    if (facts.native_in_front && facts.keyboard_focus_ours) {
        // Agreement ends any wait, so a later disagreement gets the full grace again.
        since = 0;
        return true;
    }
    if (facts.native_in_front) {
        // Zero means that no wait is running, so a clock reading of 0 is stored as 1.
        if (since == 0) since = facts.now_ns != 0 ? facts.now_ns : 1;
        // The first test keeps the unsigned subtraction from wrapping when the clock reads earlier
        // than the start. With a wait begun at 5 s, the answer is false at 6.9 s and true from 7 s
        // on.
        if (facts.now_ns < since || facts.now_ns - since < kFocusGraceNs) return false;
        // decide never clears this mark, so later waits that run out still answer true but ask for
        // no second line.
        if (!logged) {
            log_now = true;
            logged = true;
        }
        return true;
    }
    // Not being in front outweighs SDL's word: the answer is false even if SDL still reports the
    // keyboard as ours, and the wait starts over.
    since = 0;
    return false;
}

bool FocusWatch::operator()() {
    if (window == nullptr) {
        since = 0;
        return false;
    }
    FocusFacts facts;
    facts.keyboard_focus_ours = SDL_GetKeyboardFocus() == window;
    void* handle = native_handle(window);
    facts.has_native_handle = handle != nullptr;
    // Without the null check, a missing handle would equal a missing foreground window and count
    // as being in front.
    facts.native_in_front = handle != nullptr && native::foreground_window() == handle;
    facts.now_ns = SDL_GetTicksNS();
    bool log_now = false;
    const bool answer = decide(facts, log_now);
    if (log_now) {
        std::printf(
            "kv3: focus: the window has been in front 2 s and SDL still has not noted it: the keyboard taken "
            "on the system's word; the mouse still waits on SDL (%s)\n",
            describe_focus(window).c_str());
    }
    return answer;
}

std::string describe_focus(SDL_Window* window) {
    if (window == nullptr) return "no window";
    const SDL_WindowFlags flags = SDL_GetWindowFlags(window);
    char sdl_part[256];
    std::snprintf(
        sdl_part, sizeof sdl_part,
        "SDL's keyboard focus %s, mouse focus %s, input-focus flag %d, mouse-focus flag %d, relative %d",
        whose(SDL_GetKeyboardFocus(), window), whose(SDL_GetMouseFocus(), window),
        (flags & SDL_WINDOW_INPUT_FOCUS) != 0 ? 1 : 0, (flags & SDL_WINDOW_MOUSE_FOCUS) != 0 ? 1 : 0,
        SDL_GetWindowRelativeMouseMode(window) ? 1 : 0);

    void* handle = native_handle(window);
    void* front = native::foreground_window();
    // Null is tested first, so two nulls read as "none" and not as "ours".
    const char* in_front = front == nullptr ? "none" : (front == handle ? "ours" : "another");
    native::Rect clip;
    const bool clip_read = native::cursor_clip(clip);
    // A failed read may leave the rectangle without usable values, so zeros are printed beside the
    // "(unread)" mark.
    if (!clip_read) clip = native::Rect{};
    char system_part[256];
    std::snprintf(system_part, sizeof system_part,
                  ", the foreground window %s, the cursor's clip %s%ld,%ld-%ld,%ld", in_front,
                  clip_read ? "" : "(unread) ", clip.left, clip.top, clip.right, clip.bottom);
    return std::string(sdl_part) + system_part;
}

bool clip_held_at_point(const native::Rect& clip, const native::Rect& client) {
    // Widened before subtracting, since long has 32 bits on Windows and far-apart edges could
    // overflow. A clip of 400,300-401,301 inside a client area of 0,0-800,600 counts as a point;
    // one as large as that area does not.
    const long long width = static_cast<long long>(clip.right) - clip.left;
    const long long height = static_cast<long long>(clip.bottom) - clip.top;
    return width <= 2 && height <= 2 && clip.left >= client.left && clip.top >= client.top &&
           clip.right <= client.right && clip.bottom <= client.bottom;
}

bool release_stuck_clip(SDL_Window* window) {
    void* handle = native_handle(window);
    if (handle == nullptr) return false;
    if (native::foreground_window() == handle) return false;
    // The clip belongs to the whole system, so it is touched only while SDL still believes our
    // window has the keyboard and, further down, only if it is a point inside our own client area.
    if (SDL_GetKeyboardFocus() != window) return false;
    native::Rect clip;
    if (!native::cursor_clip(clip)) return false;
    native::Rect client;
    if (!native::client_rect_on_screen(handle, client)) return false;
    if (!clip_held_at_point(clip, client)) return false;
    return native::release_cursor_clip();
}

// The reverse of release_stuck_clip: here the system has our window in front and SDL has not
// noticed.
bool nudge_activation(SDL_Window* window) {
    void* handle = native_handle(window);
    if (handle == nullptr) return false;
    if (native::foreground_window() != handle) return false;
    if (SDL_GetKeyboardFocus() == window) return false;
    return native::post_activate(handle);
}

// The two steps need opposite answers about the foreground window, so at most one acts unless that
// window changes between them. The result speaks for the activation alone; a released clip shows
// only in the log.
bool nudge_focus(SDL_Window* window) {
    if (release_stuck_clip(window)) {
        std::printf(
            "kv3: focus: another window is in front and the cursor was still held at a point: let go\n");
    }
    return nudge_activation(window);
}

}  // namespace sdlfe
