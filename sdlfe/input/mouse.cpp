// The mouse's half of the game's input: when the mouse is taken (relative mode,
// the system cursor hidden) and when it is given back, the window's focus as
// the system and SDL see it, the player's release chord, and SDL's pixel motion
// turned into the counts the old code reads.

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "draxel/qin/input_state.h"
#include "sdlfe/input/input.h"
#include "sdlfe/render/window_frame.h"

namespace sdlfe {

namespace {

// Decides from the focus, the window mode, the mission, the editor and the menu whether the game
// holds the mouse, and turns SDL's events and raw counts into the motion and buttons of one read.
// update_capture refreshes the focus, then evaluate_capture updates the cached flags and applies
// the outcome to SDL. Event handlers fill the accumulators and button latches; mouse_state
// evaluates the capture first, then drains them and carries the fractions over to the next read.
// frozen() looks only at cached flags, so code that changes let_go_ calls update_capture for SDL's
// mode and the cursor to follow.
constexpr std::uint64_t kMs = 1000000u;
// Times are in nanoseconds, and event timestamps are compared with now_ns() values directly, so
// both must come from the same clock.
constexpr std::uint64_t kSecond = 1000000000u;
constexpr std::uint8_t kDown = 0x80;

// The bits of the release chord's keys.
constexpr std::uint32_t kLeftCtrl = 0x40;
constexpr std::uint32_t kRightCtrl = 0x80;
constexpr std::uint32_t kLeftAlt = 0x100;
constexpr std::uint32_t kRightAlt = 0x200;
constexpr std::uint32_t kCtrls = kLeftCtrl | kRightCtrl;
constexpr std::uint32_t kAlts = kLeftAlt | kRightAlt;

std::uint32_t chord_bit(int scancode) {
    switch (scancode) {
        case SDL_SCANCODE_LCTRL:
            return kLeftCtrl;
        case SDL_SCANCODE_RCTRL:
            return kRightCtrl;
        case SDL_SCANCODE_LALT:
            return kLeftAlt;
        case SDL_SCANCODE_RALT:
            return kRightAlt;
        default:
            return 0;
    }
}

// SDL's button number to the old record's index (left, right, middle, the
// fourth); -1 for the others.
int button_index(std::uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        case SDL_BUTTON_X1:
            return 3;
        default:
            return -1;
    }
}

// Gives 0 when since lies after now: the unsigned subtraction would otherwise wrap to a huge time
// and a timeout would count as passed at once.
std::uint64_t elapsed(std::uint64_t now, std::uint64_t since) {
    return now > since ? now - since : 0;
}

}  // namespace

std::string SdlInput::focus_suffix() const {
    if (!focus_report) return std::string();
    return " (" + focus_report() + ")";
}

bool SdlInput::raw_available() const {
    return raw_mouse_on && raw_counts && raw_mouse_on();
}

// While this holds, motion and wheel are dropped, reads return an empty state and the next click
// only takes the mouse back. The editor is excluded because the player works in it with the mouse
// let go.
bool SdlInput::frozen() const {
    return windowed_ && let_go_ && in_mission_ && !editor_open_;
}

// Converts a window pixel to a pixel of the game's logical picture, so the same hand movement
// covers the same share of the picture at any window size. Without a usable window size the
// default scale stands in.
float SdlInput::counts_a_pixel() const {
    std::int32_t w = 0;
    std::int32_t h = 0;
    if (window_size) {
        window_size(w, h);
    } else if (window != nullptr) {
        SDL_GetWindowSize(window, &w, &h);
    }
    if (w <= 0 || h <= 0) return default_mouse_scale;
    if (window_frame == nullptr) return 640.0f / static_cast<float>(w);
    const WindowFrame& f = *window_frame;
    double displayed = w;
    // The smaller ratio gives the letterboxed picture. A 640 by 480 frame in a 1920 by 1080 window
    // has ratios 3 and 2.25, so the picture is 1440 wide and a pixel is worth 640 / 1440, about
    // 0.444 counts.
    if (f.keep_aspect && f.frame_width > 0 && f.frame_height > 0) {
        const double by_width = static_cast<double>(w) / f.frame_width;
        const double by_height = static_cast<double>(h) / f.frame_height;
        const double s = std::isnan(by_width) ? by_height : std::min(by_width, by_height);
        displayed = std::round(s * f.frame_width);
    }
    if (displayed <= 0.0) return 1.0f;
    const double logical = f.logical_width > 0 ? f.logical_width : f.frame_width;
    return static_cast<float>(logical / displayed);
}

// ---- Focus ----

void SdlInput::refresh_focus() {
    // Without a watch on the system's focus, has_focus_ moves only by the focus events.
    if (!has_focus) return;
    const bool f = has_focus();
    const std::uint64_t now = now_ns();
    // Asks at most once a second and stops after ten successful nudges; a nudge that returns
    // false, or a loss of focus, starts the count again. Zero in last_nudge_ns_ means no nudge
    // yet, which is why a clock reading of 0 is stored as 1.
    if (nudge_focus && nudge_count_ <= 9 &&
        (last_nudge_ns_ == 0 || elapsed(now, last_nudge_ns_) >= kSecond)) {
        if (nudge_focus()) {
            last_nudge_ns_ = now == 0 ? 1 : now;
            ++nudge_count_;
            std::printf(
                "kv3: focus: the window is in front and SDL has not noted it: asked to look again (%d)\n",
                nudge_count_);
        } else {
            nudge_count_ = 0;
            last_nudge_ns_ = 0;
        }
    }
    if (f == has_focus_) return;
    if (f) {
        std::printf("kv3: focus: the window has the focus: the mouse is taken now\n");
        focus_back(now);
    } else {
        std::printf("kv3: focus: the window does not have the focus%s: the mouse waits for it\n",
                    focus_suffix().c_str());
        focus_loss_reset();
    }
    // The evaluation's own focus update is skipped: this one just ran, and a
    // callback that changes its answer from call to call must not recurse.
    in_focus_update_ = true;
    update_capture();
    in_focus_update_ = false;
}

void SdlInput::focus_loss_reset() {
    nudge_count_ = 0;
    // Must be worked out before let_go_ is set below, as it records whether the player still had
    // the mouse. A player who had let go with the chord does not get it taken back when the focus
    // returns.
    take_back_pending_ = in_mission_ && windowed_ && !let_go_;
    focus_click_pending_ = false;
    has_focus_ = false;
    if (windowed_) let_go_ = true;
    // The releases of keys and buttons held now may go to another window, so they are forgotten
    // here; otherwise a button would stay down and half a chord would stay pressed.
    chord_keys_ = 0;
    chord_armed_ = false;
    held_.fill(0);
    latched_.fill(0);
    button_mask_ = 0;
    const std::uint32_t exclusive_foreground = platform::kCoopExclusive | platform::kCoopForeground;
    for (Device& d : devices_) {
        // Only a device with both flags is lost with the focus. It must be acquired again before
        // the mouse can be taken, and until then mouse_state answers kInputLost.
        if (d.acquired && (d.coop & exclusive_foreground) == exclusive_foreground) {
            d.acquired = false;
            d.lost = true;
        }
    }
}

void SdlInput::on_focus_gained(std::uint64_t timestamp_ns) {
    // The system's word wins over SDL's when there is a watch.
    if (has_focus && !has_focus()) return;
    focus_back(timestamp_ns);
    update_capture();
}

void SdlInput::focus_back(std::uint64_t ns) {
    has_focus_ = true;
    // Only a mouse that the focus loss itself let go is taken back. The click that brought the
    // window forward may still be on its way, so the next button press is checked against this
    // time.
    if (take_back_pending_) {
        let_go_ = false;
        focus_click_pending_ = true;
        focus_back_ns_ = ns;
    }
    take_back_pending_ = false;
}

// ---- Capture ----

void SdlInput::update_capture() {
    if (!in_focus_update_) refresh_focus();
    evaluate_capture();
}

// Full screen needs an acquired exclusive mouse, the focus, and neither menu nor editor. A window
// also needs a running mission and a player who has not let go.
bool SdlInput::wanted_capture(bool editor, bool menu) const {
    if (menu) return false;
    const Device& m = devices_[platform::kMouse];
    if (!m.acquired || (m.coop & platform::kCoopExclusive) == 0 || !has_focus_ || editor) return false;
    if (!windowed_) return true;
    if (!in_mission_) return false;
    return !let_go_;
}

// Asks SDL as well as taken_, so a relative mode switched by other code is put right at the next
// evaluation.
bool SdlInput::capture_differs(bool want) const {
    if (taken_ != want) return true;
    return window != nullptr && SDL_GetWindowRelativeMouseMode(window) != want;
}

void SdlInput::evaluate_capture() {
    const std::uint64_t now = now_ns();
    // Reported once per take: set_capture clears both flags and restarts the time when the mouse
    // is newly taken.
    if (taken_ && !first_motion_seen_ && !no_motion_reported_ && elapsed(now, taken_ns_) >= 3 * kSecond) {
        no_motion_reported_ = true;
        std::printf("kv3: mouse: no motion in 3 s since it was taken%s\n", focus_suffix().c_str());
    }

    // Refreshed before the mission check because enter_mission reads it to choose the starting
    // let_go_.
    windowed_ = is_windowed ? is_windowed() : false;

    bool editor = false;
    if (in_mission) {
        const bool mission = in_mission();
        if (mission != in_mission_) {
            if (mission) {
                in_mission_ = true;
                enter_mission();
            } else {
                // Logged before the capture is evaluated again, so the line shows whether the
                // mouse was held during the mission and not after it.
                log_mission_stats();
                in_mission_ = false;
            }
        }
        editor = in_mission_ && editor_open && editor_open();
    } else if (in_mission_) {
        log_mission_stats();
        in_mission_ = false;
    }

    const bool pointer = editor || (windowed_ && !in_mission_);
    // On entering pointer mode the stored position may date from relative mode, so nothing is
    // placed until a motion event or the editor's opening gives a real one.
    if (pointer && !pointer_mode_) pointer_known_ = false;
    pointer_mode_ = pointer;

    const bool menu = menu_open && menu_open();
    bool want = wanted_capture(editor, menu);
    if (capture_differs(want)) set_capture(want);
    if (taken_) keep_speed_hint();

    // editor_open_ changes only after the first evaluation, which has already let the mouse go for
    // an opening editor. Closing it clears let_go_, so the wish has to be worked out a second
    // time.
    if (editor != editor_open_) {
        editor_open_ = editor;
        if (!editor) let_go_ = false;
        // Closing the editor takes the mouse back at once when nothing else
        // keeps it let go.
        want = wanted_capture(editor, menu);
        if (capture_differs(want)) set_capture(want);
        // Relative mode is off by now. SDL gives the position relative to the window with mouse
        // focus, so it is of use only when that is this window.
        if (editor && window != nullptr && SDL_GetMouseFocus() == window) {
            SDL_GetMouseState(&pointer_x_, &pointer_y_);
            pointer_known_ = true;
        }
    }

    bool hide = false;
    // A menu shows the system cursor. In a window outside a mission it is hidden although the
    // mouse is not taken; otherwise it follows the capture.
    if (!menu) hide = (pointer_mode_ && !editor) ? true : taken_;
    if (window != nullptr && (hide != cursor_hidden_ || SDL_CursorVisible() == hide)) {
        if (hide) {
            SDL_HideCursor();
        } else {
            SDL_ShowCursor();
        }
        cursor_hidden_ = hide;
    }
}

void SdlInput::set_capture(bool want) {
    // Only a new take restarts the motion timer and the retake count. When the mouse is already
    // taken and SDL's mode alone was wrong, these stay and the mode is just set again.
    if (want && !taken_) {
        taken_ns_ = now_ns();
        first_motion_seen_ = false;
        no_motion_reported_ = false;
        retake_count_ = 0;
        if (focus_report) std::printf("kv3: mouse: taken (%s)\n", focus_report().c_str());
    }
    taken_ = want;
    if (want) {
        keep_speed_hint();
        if (raw_available()) {
            // Counts gathered while the mouse was not taken are not motion.
            float x = 0.0f;
            float y = 0.0f;
            raw_counts(x, y);
            fallback_x_ = fallback_y_ = 0.0f;
        }
    }
    if (window != nullptr) SDL_SetWindowRelativeMouseMode(window, want);
}

// Raw counts go without the system's pointer speed, SDL's own relative motion with it. Called at
// each evaluation while taken, so switching raw mouse during play takes effect; the cached value
// avoids setting the hint again.
void SdlInput::keep_speed_hint() {
    const int value = (raw_mouse_on && raw_mouse_on()) ? 0 : 1;
    if (value == speed_hint_) return;
    SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_SYSTEM_SCALE, value == 0 ? "0" : "1");
    speed_hint_ = value;
}

// ---- Release chord and retakes ----

void SdlInput::chord_key(int scancode, bool down, bool repeat) {
    if (repeat) return;
    const std::uint32_t bit = chord_bit(scancode);
    if (bit != 0) {
        if (down) {
            if (chord_keys_ == 0) {
                chord_armed_ = false;
                other_key_ = false;
            }
            chord_keys_ |= bit;
            // Either Ctrl with either Alt arms the chord, and the first release fires it. Left
            // Ctrl (0x40) then left Alt (0x100) gives 0x140, which meets both masks. With
            // Ctrl+Alt+F1 the F1 sets other_key_, so the release does nothing.
            if ((chord_keys_ & kCtrls) != 0 && (chord_keys_ & kAlts) != 0 && !other_key_) chord_armed_ = true;
            retake_check(true);
        } else {
            chord_keys_ &= ~bit;
            if (chord_armed_ && !other_key_ && windowed_ && in_mission_ && !let_go_) {
                let_go_ = true;
                // Buttons and motion are cleared along with letting go, since a frozen mouse no
                // longer records releases and a held button would come back with the next take.
                held_.fill(0);
                latched_.fill(0);
                zero_motion();
                update_capture();
            }
            chord_armed_ = false;
        }
        return;
    }
    if (down) {
        other_key_ = true;
        retake_check(true);
    }
}

// The carried fractions go together with the sums: reads report the sum less the fraction, so
// clearing one alone would show movement that never happened.
void SdlInput::zero_motion() {
    acc_x_ = acc_y_ = acc_wheel_ = 0.0f;
    frac_x_ = frac_y_ = 0.0f;
}

// Acts only while a taken mouse has shown no motion: at most 8 times per take, at least a second
// apart. A button press acts at once, while a key press waits for 3 s because playing on the keys
// alone is normal.
void SdlInput::retake_check(bool key) {
    if (!taken_ || first_motion_seen_) return;
    if (retake_count_ >= 8) return;
    const std::uint64_t now = now_ns();
    if (last_retake_ns_ != 0 && elapsed(now, last_retake_ns_) < kSecond) return;
    const std::uint64_t since_taken = elapsed(now, taken_ns_);
    if (key && since_taken < 3 * kSecond) return;
    ++retake_count_;
    ++retake_total_;
    last_retake_ns_ = now == 0 ? 1 : now;
    std::printf("kv3: mouse: held %llu ms with no motion yet: let go and taken again at a %s press (%d)%s\n",
                static_cast<unsigned long long>(since_taken / kMs), key ? "key" : "button", retake_count_,
                focus_suffix().c_str());
    if (nudge_focus) nudge_focus();
    if (window != nullptr) {
        // Switches SDL's mode directly and not through set_capture, so the time of the take and
        // the retake count carry on.
        SDL_SetWindowRelativeMouseMode(window, false);
        SDL_SetWindowRelativeMouseMode(window, true);
    }
}

// ---- Mouse events ----

void SdlInput::on_mouse_button(const SDL_Event& event) {
    const SDL_MouseButtonEvent& b = event.button;
    const int i = button_index(b.button);
    if (i < 0) return;
    const auto n = static_cast<std::size_t>(i);
    if (event.type == SDL_EVENT_MOUSE_BUTTON_DOWN) {
        retake_check(false);
        bool swallowed_focus_click = false;
        // The first press after the focus returns uses up the flag, whatever its time. With the
        // focus back at 5.0 s, a press at 5.2 s is swallowed and one at 5.3 s reaches the game.
        if (focus_click_pending_) {
            focus_click_pending_ = false;
            if (b.timestamp < focus_back_ns_ + 250 * kMs) {
                swallow_[n] = true;
                swallowed_focus_click = true;
            }
        }
        if (!swallowed_focus_click) {
            if (frozen()) {
                // The click takes the mouse back and is not seen by the game.
                if (has_focus_) {
                    let_go_ = false;
                    // Marks the button so that its release is hidden too; the game would otherwise
                    // see a release without a press.
                    swallow_[n] = true;
                    update_capture();
                }
            } else if (!swallow_[n]) {
                // The latch keeps a press that is released again before the next read, so a quick
                // click is still seen once.
                held_[n] = kDown;
                latched_[n] = kDown;
            }
        }
        // The mask follows the real buttons, including swallowed presses.
        if (i < 3) button_mask_ |= 1u << i;
    } else {
        if (swallow_[n]) {
            swallow_[n] = false;
        } else if (!frozen()) {
            held_[n] = 0;
        }
        if (i < 3) button_mask_ &= ~(1u << i);
    }
    pointer_x_ = b.x;
    pointer_y_ = b.y;
}

void SdlInput::on_mouse_motion(const SDL_Event& event) {
    const SDL_MouseMotionEvent& m = event.motion;
    if (taken_ && !first_motion_seen_ && (m.xrel != 0.0f || m.yrel != 0.0f)) {
        first_motion_seen_ = true;
        std::printf("kv3: mouse: first motion %llu ms after it was taken\n",
                    static_cast<unsigned long long>(elapsed(now_ns(), taken_ns_) / kMs));
    }
    pointer_x_ = m.x;
    pointer_y_ = m.y;
    pointer_known_ = true;
    if (!devices_[platform::kMouse].acquired || frozen()) return;
    const float s = counts_a_pixel();
    // With raw counts in use, SDL's motion is only set aside, as it describes the same movement
    // and adding both would double it.
    if (raw_available()) {
        fallback_x_ += s * m.xrel;
        fallback_y_ += s * m.yrel;
    } else {
        acc_x_ += s * m.xrel;
        acc_y_ += s * m.yrel;
    }
    if (in_mission_) {
        const float pixels = std::fabs(m.xrel) + std::fabs(m.yrel);
        ++stats_.motion_events;
        if (pixels < 1.0f) ++stats_.under_a_pixel;
        stats_.sdl_pixels += pixels;
    }
}

void SdlInput::on_mouse_wheel(const SDL_Event& event) {
    if (!devices_[platform::kMouse].acquired || frozen()) return;
    // One wheel notch is 120 counts; a quarter step from a fine wheel adds 30, and parts of a
    // count are carried over.
    acc_wheel_ += event.wheel.y * 120.0f;
}

// ---- Reads ----

std::int32_t SdlInput::mouse_state(platform::MouseState& state) {
    update_capture();
    const float s = counts_a_pixel();
    const bool raw = raw_available();
    float raw_x = 0.0f;
    float raw_y = 0.0f;
    bool arrived = false;
    // Drained even when the read ends early below, so counts from an unacquired or frozen time do
    // not appear later as a jump.
    if (raw) {
        arrived = raw_counts(raw_x, raw_y) && (raw_x != 0.0f || raw_y != 0.0f);
        if (!arrived) raw_x = raw_y = 0.0f;
        // A peek since the last read took what the system had.
        if (!arrived && raw_seen_) arrived = true;
    }
    raw_seen_ = false;

    const Device& d = devices_[platform::kMouse];
    if (!d.created || !d.acquired) return d.lost ? platform::kInputLost : platform::kInputNotAcquired;

    if (frozen()) {
        state = platform::MouseState{};
        zero_motion();
        last_x_ = last_y_ = 0.0f;
        fallback_x_ = fallback_y_ = 0.0f;
        return platform::kInputOk;
    }

    // Raw counts win and discard the motion set aside. If they stay silent, that motion is used
    // once it passes 16 counts over both axes, so a small lag does not trigger it; from then on it
    // is used at each read until raw counts arrive.
    if (!raw) {
        fallback_in_use_ = false;
        fallback_x_ = fallback_y_ = 0.0f;
    } else if (arrived) {
        acc_x_ += s * raw_x;
        acc_y_ += s * raw_y;
        if (in_mission_) stats_.raw_counts += std::fabs(raw_x) + std::fabs(raw_y);
        fallback_in_use_ = false;
        fallback_x_ = fallback_y_ = 0.0f;
    } else if (fallback_in_use_ || std::fabs(fallback_x_) + std::fabs(fallback_y_) > 16.0f) {
        if (!fallback_reported_) {
            fallback_reported_ = true;
            std::printf(
                "kv3: mouse: no raw counts from the system for this motion; the system's motion taken\n");
        }
        fallback_in_use_ = true;
        acc_x_ += fallback_x_;
        acc_y_ += fallback_y_;
        fallback_x_ = fallback_y_ = 0.0f;
    }

    if (pointer_mode_ && set_pointer && pointer_known_) {
        // The game's pointer is placed, not moved.
        set_pointer(pointer_x_, pointer_y_);
        acc_x_ = acc_y_ = 0.0f;
        frac_x_ = frac_y_ = 0.0f;
    }

    // The new motion alone, without the fraction already reported. Five pixels at 0.5 give 2.5:
    // the game gets 2 and 0.5 is carried. Three more make the sum 2.0, of which 1.5 is new, and
    // the game gets 2.
    last_x_ = acc_x_ - frac_x_;
    last_y_ = acc_y_ - frac_y_;

    const float whole_x = std::trunc(acc_x_);
    const float whole_y = std::trunc(acc_y_);
    const float whole_wheel = std::trunc(acc_wheel_);
    state.x = static_cast<std::int32_t>(whole_x);
    state.y = static_cast<std::int32_t>(whole_y);
    state.wheel = static_cast<std::int32_t>(whole_wheel);
    acc_x_ -= whole_x;
    acc_y_ -= whole_y;
    acc_wheel_ -= whole_wheel;
    frac_x_ = acc_x_;
    frac_y_ = acc_y_;

    if (in_mission_) {
        stats_.counts_to_game += std::fabs(whole_x) + std::fabs(whole_y);
        const qin::InputState& is = qin::input_state();
        stats_.sensitivity_x = is.accel_x;
        stats_.sensitivity_y = is.accel_y;
    }

    for (int i = 0; i < kButtons; ++i) {
        const auto n = static_cast<std::size_t>(i);
        state.buttons[n] = static_cast<std::uint8_t>(latched_[n] | held_[n]);
        latched_[n] = 0;
    }
    return platform::kInputOk;
}

// Shows the motion gathered so far without using it up: the sums stay for the next mouse_state. It
// does not evaluate the capture, and answers false where motion does not count.
bool SdlInput::peek_mouse_motion(float& x, float& y, std::int32_t& whole_x, std::int32_t& whole_y) {
    x = y = 0.0f;
    whole_x = whole_y = 0;
    const Device& d = devices_[platform::kMouse];
    if (!d.created || !d.acquired || frozen() || pointer_mode_) return false;
    if (raw_available()) {
        float raw_x = 0.0f;
        float raw_y = 0.0f;
        if (raw_counts(raw_x, raw_y) && (raw_x != 0.0f || raw_y != 0.0f)) {
            const float s = counts_a_pixel();
            acc_x_ += s * raw_x;
            acc_y_ += s * raw_y;
            if (in_mission_) stats_.raw_counts += std::fabs(raw_x) + std::fabs(raw_y);
            // The counts are now in the sums and gone from the source. Without this mark the next
            // read would find nothing, take the raw source for silent and might add SDL's motion
            // on top.
            raw_seen_ = true;
        }
    }
    x = acc_x_ - frac_x_;
    y = acc_y_ - frac_y_;
    whole_x = static_cast<std::int32_t>(std::trunc(acc_x_));
    whole_y = static_cast<std::int32_t>(std::trunc(acc_y_));
    return true;
}

bool SdlInput::last_mouse_motion(float& x, float& y) {
    x = last_x_;
    y = last_y_;
    return true;
}

// ---- Missions ----

void SdlInput::enter_mission() {
    stats_ = MissionStats{};
    // The running total is never reset here, so its starting value is kept and subtracted when the
    // mission is logged.
    stats_.sensitivity_total_at_start = qin::input_state().motion_total;
    // A mission started in a window without the focus begins let go; otherwise any earlier release
    // is forgotten.
    let_go_ = windowed_ && !has_focus_;
    latched_.fill(0);
    // A button held into the mission fires nothing, neither now nor at its release.
    for (int i = 0; i < kButtons; ++i) {
        const auto n = static_cast<std::size_t>(i);
        if (held_[n] != 0) {
            held_[n] = 0;
            swallow_[n] = true;
        }
    }
}

void SdlInput::log_mission_stats() {
    const qin::InputState& is = qin::input_state();
    std::int32_t w = 0;
    std::int32_t h = 0;
    if (window_size) {
        window_size(w, h);
    } else if (window != nullptr) {
        SDL_GetWindowSize(window, &w, &h);
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* hint = SDL_GetHint(SDL_HINT_MOUSE_RELATIVE_SYSTEM_SCALE);
    const char* raw_mode = "off";
    if (raw_mouse_on && raw_mouse_on()) {
        if (!raw_counts) {
            raw_mode = "on";
        } else if (fallback_in_use_) {
            raw_mode = "on, the system's motion";
        } else {
            raw_mode = "on, GCMouse";
        }
    }
    std::printf(
        "kv3: mouse over the mission: %llu motion events (%llu under a pixel), %.0f px from SDL, %.0f counts "
        "to "
        "the game, %.0f after MOUSE SENSITIVITY %.2f/%.2f; window %dx%d, frame %dx%d, %.3f counts a pixel; "
        "%s, "
        "system speed %s, raw mouse %s (%.0f raw counts), captured %d\n",
        static_cast<unsigned long long>(stats_.motion_events),
        static_cast<unsigned long long>(stats_.under_a_pixel), stats_.sdl_pixels, stats_.counts_to_game,
        is.motion_total - stats_.sensitivity_total_at_start, static_cast<double>(stats_.sensitivity_x),
        static_cast<double>(stats_.sensitivity_y), w, h, is.width, is.height,
        static_cast<double>(counts_a_pixel()), driver != nullptr ? driver : "no video driver",
        hint != nullptr ? hint : "unset", raw_mode, stats_.raw_counts, taken_ ? 1 : 0);
    std::fflush(stdout);
}

}  // namespace sdlfe
