/*
 * Keeps one shared record of keyboard, mouse and joystick, fed by the platform::Input device that
 * set_input_device supplies and init copies. Each device has a flags byte and a user count: init
 * opens the devices and takes the first use, and poll reads a device only while its flags are
 * exactly 1 and it has users. A successful mouse or joystick reading pushes the previous one back,
 * and comparing the two gives the button states. Mouse counts are also scaled into a clamped game
 * pixel place and normalised values.
 */
#include "draxel/qin/input_state.h"

#include <cmath>
#include <cstring>

#include "draxel/qerror/qerr.h"
#include "draxel/qin/command_map.h"
#include "draxel/qin/host.h"
#include "draxel/qin/keyboard.h"
#include "draxel/switches/switches.h"

namespace qin {
namespace {

constexpr std::uint32_t kInputKind = 2048;
constexpr const char* kInitSource = "qInput\\qin_init";

// Kept apart from the state: a device set while the module runs is taken up only by the next init,
// and shutdown leaves it here for that init.
platform::Input* g_device = nullptr;

// Asked anew on each call, so a change of the switch takes effect at the next reading.
bool fixes() {
    return korv3::fixes_switch();
}

// Sub-pixel motion needs both switches; the precise mouse switch alone does nothing here.
bool precise_on() {
    return korv3::fixes_switch() && korv3::precise_mouse_switch();
}

// A button's state from its byte now and in the reading before.
std::uint32_t edge_state(bool now, bool before) {
    if (now) return before ? kHeld : kWentDown;
    return before ? kWentUp : 0;
}

// The upper bound is applied first so that a screen of size 0 ends at 0: 5 becomes -1, then 0.
// With size 640, 700 becomes 639.
std::int32_t clamp_place(std::int32_t v, std::int32_t size) {
    if (v > size - 1) v = size - 1;
    if (v < 0) v = 0;
    return v;
}

// Same order of bounds as clamp_place; the fraction survives inside the range, and the top is size
// - 1, not size.
float clamp_float(float v, std::int32_t size) {
    const float high = static_cast<float>(size - 1);
    if (v > high) v = high;
    if (v < 0.0f) v = 0.0f;
    return v;
}

// Sets the flag to the wanted state and turns it back when the device refuses. Without a mouse the
// flag simply follows the request. mouse_present guards the device pointer, as mouse_open sets it
// only with a device.
void set_mouse_acquired(std::int32_t want) {
    InputState& s = input_state();
    if (want != 0) {
        s.mouse_acquired = 1;
        if (s.mouse_present != 0 && s.device->acquire(platform::kMouse) != 0) s.mouse_acquired = 0;
    } else {
        s.mouse_acquired = 0;
        if (s.mouse_present != 0 && s.device->unacquire(platform::kMouse) != 0) s.mouse_acquired = 1;
    }
}

// Maps the record's game pixel place to the window and warps the system
// pointer there.
void warp_to_record() {
    const InputState& s = input_state();
    // Copies, because the host converts its arguments in place and the record has to stay in game
    // pixels.
    std::int32_t x = s.mouse.x;
    std::int32_t y = s.mouse.y;
    current_host().game_to_window(x, y);
    current_host().warp_pointer(x, y);
}

// The number of joystick buttons that controller_reset and joystick_wait_button cover.
// joystick_button accepts the full range either way.
std::int32_t last_joystick_button() {
    return fixes() ? kJoystickButtons : 10;
}

}  // namespace

InputState& input_state() {
    static InputState state;
    return state;
}

// ---- Module.

void set_input_device(platform::Input* device) {
    g_device = device;
}

// Answers 1 when already started, -1 without a device and 0 on success. The start value must be
// nonzero, as it is what marks the module as started for init, shutdown and resume.
std::int32_t init(std::int32_t start) {
    InputState& s = input_state();
    if (s.started != 0) return 1;
    s.keyboard_flags = s.controller_flags = s.mouse_flags = 0;
    s.keyboard_users = s.controller_users = s.mouse_users = 0;
    s.controller_missing_users = 0;
    s.controller_arrived = 0;
    s.device = g_device;
    if (s.device == nullptr) {
        qerr::report(kInputKind, kInitSource, 150, "DIERR_GENERIC");
        return -1;
    }
    s.started = start;
    // The keyboard reports success with 0, the mouse and the joystick with a nonzero answer, hence
    // the opposite test.
    if (keyboard_open() == 0) s.keyboard_flags = 1;
    if (mouse_open() != 0) s.mouse_flags = 1;
    if (controller_open() != 0) s.controller_flags = 1;

    if ((s.keyboard_flags & 1) != 0) {
        if (s.keyboard_users == 0) keyboard_flush();
        ++s.keyboard_users;
    }
    if ((s.mouse_flags & 1) != 0) {
        if (s.mouse_users == 0) mouse_reset();
        ++s.mouse_users;
    }
    if ((s.controller_flags & 1) != 0) {
        if (s.controller_users == 0) controller_reset();
        ++s.controller_users;
    } else if (fixes()) {
        // Remembers a use wanted while no joystick is open, so that poll can hand it over when one
        // is plugged in.
        ++s.controller_missing_users;
    }
    // Set last: poll looks for a newly plugged joystick only once the devices have been opened
    // here.
    s.ready = 1;
    return 0;
}

// The close calls come before the device pointer is cleared because they release through it. Flags
// and user counts keep their values until the next init zeroes them. Answers 1 when nothing was
// started.
std::int32_t shutdown() {
    InputState& s = input_state();
    if (s.started == 0) return 1;
    controller_close();
    keyboard_close();
    mouse_close();
    s.device = nullptr;
    s.started = 0;
    s.ready = 0;
    return 0;
}

void reset_all() {
    keyboard_flush();
    controller_reset();
    mouse_reset();
}

void reset_keys() {
    reset_all();
}

// Bit 2 in a flags byte suspends a device, since poll wants exactly 1: flags of 3 are skipped, and
// clearing the bit here brings them back to 1. The reset comes first so that button states from
// before the pause are not reported afterwards.
void resume() {
    InputState& s = input_state();
    if (s.started == 0) return;
    if ((s.controller_flags & 2) != 0) {
        controller_reset();
        s.controller_flags &= static_cast<std::uint8_t>(~2u);
    }
    if ((s.keyboard_flags & 2) != 0) {
        keyboard_flush();
        s.keyboard_flags &= static_cast<std::uint8_t>(~2u);
    }
    if ((s.mouse_flags & 2) != 0) {
        mouse_reset();
        s.mouse_flags &= static_cast<std::uint8_t>(~2u);
    }
}

// Answers 1 once for an arrival noted by poll, then 0 until the next one.
std::int32_t controller_arrived() {
    InputState& s = input_state();
    if (s.controller_arrived == 0) return 0;
    s.controller_arrived = 0;
    return 1;
}

// Counts a user and does not touch the device's own acquisition. The first user resets the record,
// so it does not meet old button states. A mouse that was not opened gains no users.
std::int32_t mouse_acquire() {
    InputState& s = input_state();
    if ((s.mouse_flags & 1) != 0) {
        if (s.mouse_users == 0) mouse_reset();
        ++s.mouse_users;
    }
    return s.mouse_users;
}

// Answers the count of users on an open joystick; a use noted as missing does not show in it.
std::int32_t controller_acquire() {
    InputState& s = input_state();
    if ((s.controller_flags & 1) != 0) {
        if (s.controller_users == 0) controller_reset();
        ++s.controller_users;
    } else if (fixes()) {
        ++s.controller_missing_users;
    }
    return s.controller_users;
}

std::int32_t mouse_release() {
    InputState& s = input_state();
    if (s.mouse_users > 0) --s.mouse_users;
    return s.mouse_users;
}

// Takes the use back from wherever controller_acquire counted it: the missing users while no
// joystick is open, the real users otherwise. Neither count goes below 0.
std::int32_t controller_release() {
    InputState& s = input_state();
    if ((s.controller_flags & 1) == 0 && s.controller_missing_users > 0) --s.controller_missing_users;
    if (s.controller_users > 0) --s.controller_users;
    return s.controller_users;
}

// The codes have their top bit set and so arrive negative; comparing them unsigned makes
// -2147467259 match 0x80004005, "DIERR_GENERIC".
const char* error_name(std::int32_t code) {
    struct Row {
        std::uint32_t code;
        const char* name;
    };
    static constexpr Row kNames[] = {
        {0x80004001u, "DIERR_UNSUPPORTED"},
        {0x80004002u, "DIERR_NOINTERFACE"},
        {0x80004005u, "DIERR_GENERIC"},
        {0x80040110u, "DIERR_NOAGGREGATION"},
        {0x80040154u, "DIERR_DEVICENOTREG"},
        {0x80070002u, "DIERR_OBJECTNOTFOUND"},
        {0x80070005u, "DIERR_READONLY"},
        {0x8007000Cu, "DIERR_NOTACQUIRED"},
        {0x8007000Eu, "DIERR_OUTOFMEMORY"},
        {0x80070015u, "DIERR_NOTINITIALIZED"},
        {0x8007001Eu, "DIERR_INPUTLOST"},
        {0x80070057u, "DIERR_INVALIDPARAM"},
        {0x80070077u, "DIERR_BADDRIVERVER"},
        {0x800700AAu, "DIERR_ACQUIRED"},
        {0x8007047Eu, "DIERR_OLDDIRECTINPUTVERSION"},
        {0x80070481u, "DIERR_BETADIRECTINPUTVERSION"},
        {0x800704DFu, "DIERR_ALREADYINITIALIZED"},
    };
    for (const Row& r : kNames)
        if (r.code == static_cast<std::uint32_t>(code)) return r.name;
    return "Unknown Error";
}

// Turns a device result into a success flag: code 0 answers 1 and logs nothing, any other code is
// logged by name and answers 0.
std::int32_t report_error(std::int32_t code, const char* source, std::int32_t line) {
    if (code == 0) return 1;
    qerr::report(kInputKind, source, line, error_name(code));
    return 0;
}

void poll(bool dispatch) {
    InputState& s = input_state();
    // Opens a joystick plugged in after init. The waiting users become its users, or the poll
    // below would skip it, and it is read in this same call. The plugged-in test comes first so
    // that opening is not tried at every poll.
    if (fixes() && s.ready != 0 && (s.controller_flags & 1) == 0 && s.device != nullptr &&
        s.device->joystick_plugged_in() && controller_open() != 0) {
        s.controller_flags |= 1;
        s.controller_users = s.controller_missing_users;
        s.controller_missing_users = 0;
        controller_reset();
        s.controller_arrived = 1;
    }
    if (s.mouse_flags == 1 && s.mouse_users > 0) mouse_poll(dispatch);
    if (s.controller_flags == 1 && s.controller_users > 0) controller_poll(dispatch);
    if (s.keyboard_flags == 1 && s.keyboard_users > 0) keyboard_poll(dispatch);
}

// ---- Mouse and pointer.

void set_screen_size(std::int32_t width, std::int32_t height) {
    InputState& s = input_state();
    s.width = width;
    s.height = height;
    s.centre_x = width / 2;
    s.centre_y = height / 2;
    // With these two values a wheel count of 0 normalises to -1, 500 to 0 and 1000 to 1.
    s.wheel_scale = 0.002f;
    s.wheel_centre = 500;
    // Differs from the old game: a screen of no size scales by 0, not by infinity (NaN normalised places).
    s.scale_x = s.centre_x != 0 ? 1.0f / static_cast<float>(s.centre_x) : 0.0f;
    s.scale_y = s.centre_y != 0 ? 1.0f / static_cast<float>(s.centre_y) : 0.0f;
}

// Out-of-range input is held to -1..1. At width 640, 0.5 gives 320 + 160 = 480. The normalised
// fields keep the value asked for and not one recomputed from the truncated pixel.
void set_pointer_normalised(float a, float b) {
    InputState& s = input_state();
    a = a < -1.0f ? -1.0f : (a > 1.0f ? 1.0f : a);
    b = b < -1.0f ? -1.0f : (b > 1.0f ? 1.0f : b);
    s.mouse.nx = a;
    s.mouse.ny = b;
    // Dropped because a fraction left from the old place would shift the next precise motion.
    s.fraction_x = s.fraction_y = 0.0f;
    s.mouse.x = s.centre_x + static_cast<std::int32_t>(static_cast<float>(s.centre_x) * a);
    s.mouse.y = s.centre_y + static_cast<std::int32_t>(static_cast<float>(s.centre_y) * b);
    warp_to_record();
}

// Takes a window position and only records it: the system pointer is not warped, and the place is
// not clamped until mouse_update runs.
void set_pointer_pixels(std::int32_t x, std::int32_t y) {
    InputState& s = input_state();
    current_host().window_to_game(x, y);
    s.fraction_x = s.fraction_y = 0.0f;
    s.mouse.x = x;
    s.mouse.y = y;
    s.mouse.nx = static_cast<float>(x - s.centre_x) * s.scale_x;
    s.mouse.ny = static_cast<float>(y - s.centre_y) * s.scale_y;
}

void centre_pointer() {
    InputState& s = input_state();
    s.mouse.x = s.centre_x;
    s.mouse.y = s.centre_y;
    s.fraction_x = s.fraction_y = 0.0f;
    s.mouse.nx = s.mouse.ny = 0.0f;
    warp_to_record();
}

// Answers 1 even without a mouse, so the pointer record works regardless; mouse_present tells
// whether a device stands behind it. The mode from set_mouse_mode has to be set before this call
// to take effect.
std::int32_t mouse_open() {
    InputState& s = input_state();
    s.mouse_present = s.device != nullptr && s.device->create_device(platform::kMouse) ? 1 : 0;
    if (s.device != nullptr)
        s.device->set_cooperative_level(platform::kMouse, static_cast<std::uint32_t>(s.mouse_mode));
    s.mouse.left = s.mouse.right = s.mouse.middle = 0;
    s.mouse_open = 1;
    set_mouse_acquired(1);
    // Asks the host only when no size has been set, and before centring, which needs the centre.
    if (s.width < 1) {
        std::int32_t w = 0;
        std::int32_t h = 0;
        current_host().screen_size(w, h);
        set_screen_size(w, h);
    }
    centre_pointer();
    return 1;
}

// Unacquires before releasing, while mouse_present still lets the call reach the device.
void mouse_close() {
    InputState& s = input_state();
    set_mouse_acquired(0);
    if (s.mouse_present != 0) s.device->release_device(platform::kMouse);
    s.mouse_present = 0;
    s.mouse_open = 0;
}

void mouse_poll(bool dispatch) {
    // Kept for mouse_record_copy, which hands the result out with the record.
    input_state().mouse_result = mouse_read(dispatch);
}

// Answers 0 or the device's error. The motion is zeroed first so that a failed reading does not
// repeat the last one, and the reading goes into its own buffer so that a failure leaves the two
// compared readings alone.
std::int32_t mouse_read(bool dispatch) {
    InputState& s = input_state();
    s.mouse.dx = 0;
    s.mouse.dy = 0;
    if (s.mouse_acquired == 0) {
        set_mouse_acquired(1);
        if (s.mouse_acquired == 0) return platform::kInputLost;
    }
    if (s.mouse_present == 0) return platform::kInputNotAcquired;
    const std::int32_t r = s.device->mouse_state(s.mouse_read);
    // Reacquires for the next reading; this one still reports the loss.
    if (r == platform::kInputLost) {
        if (s.mouse_present != 0) s.device->acquire(platform::kMouse);
        return r;
    }
    if (r != 0) return r;
    // Moves only after a successful reading, so that a press or release is seen across failed
    // ones.
    s.mouse_before = s.mouse_now;
    s.mouse_now = s.mouse_read;
    s.mouse.dx = s.mouse_read.x;
    s.mouse.dy = s.mouse_read.y;
    s.mouse.dwheel = s.mouse_read.wheel;
    // Cleared for each reading, so mouse_update uses the fractional motion only when it belongs to
    // these counts.
    s.raw_valid = 0;
    if (precise_on()) s.raw_valid = s.device->last_mouse_motion(s.raw_x, s.raw_y) ? 1 : 0;
    mouse_update();
    s.mouse.left =
        static_cast<std::int32_t>(edge_state(s.mouse_now.buttons[0] != 0, s.mouse_before.buttons[0] != 0));
    s.mouse.right =
        static_cast<std::int32_t>(edge_state(s.mouse_now.buttons[1] != 0, s.mouse_before.buttons[1] != 0));
    s.mouse.middle =
        static_cast<std::int32_t>(edge_state(s.mouse_now.buttons[2] != 0, s.mouse_before.buttons[2] != 0));
    // Comes last, when the place and the button states of this reading are complete.
    if (dispatch && s.current_map != nullptr) dispatch_mouse_buttons();
    return 0;
}

// Turns the motion in dx, dy and dwheel into places. It overwrites dx and dy with scaled pixels,
// so each reading must set them anew before the call.
void mouse_update() {
    InputState& s = input_state();
    MouseRecord& m = s.mouse;
    const bool precise = s.raw_valid != 0 && precise_on();
    const float cx = s.raw_x * s.accel_x;
    const float cy = s.raw_y * s.accel_y;
    // Computed before the whole-pixel motion is added to x and y, or the motion would count twice.
    float px = s.fraction_x + static_cast<float>(m.x) + cx;
    float py = s.fraction_y + static_cast<float>(m.y) + cy;
    // The carry holds what truncation cut off. At acceleration 0.5, counts of 3 and 3 give 1.5, so
    // 1 pixel with 0.5 carried, then 2.0, so 2 pixels; without it slow motion would be lost.
    const float ax = static_cast<float>(m.dx) * s.accel_x + s.carry_x;
    const float ay = static_cast<float>(m.dy) * s.accel_y + s.carry_y;
    m.dx = static_cast<std::int32_t>(ax);
    m.dy = static_cast<std::int32_t>(ay);
    if (fixes()) {
        s.carry_x = ax - static_cast<float>(m.dx);
        s.carry_y = ay - static_cast<float>(m.dy);
    } else {
        s.carry_x = s.carry_y = 0.0f;
    }
    s.motion_total += std::abs(m.dx) + std::abs(m.dy);
    m.x += m.dx;
    m.y += m.dy;
    m.wheel += m.dwheel;
    // Replaces the whole-pixel place. From x = 100 with fraction 0.75, a motion of 0.5 gives
    // 101.25: x = 101, fraction 0.25. Clamping first keeps the pointer from storing motion beyond
    // the edge.
    if (precise) {
        px = clamp_float(px, s.width);
        py = clamp_float(py, s.height);
        const float fx = std::floor(px);
        const float fy = std::floor(py);
        m.x = static_cast<std::int32_t>(fx);
        m.y = static_cast<std::int32_t>(fy);
        s.fraction_x = px - fx;
        s.fraction_y = py - fy;
    } else {
        s.fraction_x = s.fraction_y = 0.0f;
    }
    m.x = clamp_place(m.x, s.width);
    m.y = clamp_place(m.y, s.height);
    m.nx = static_cast<float>(m.x - s.centre_x) * s.scale_x;
    m.ny = static_cast<float>(m.y - s.centre_y) * s.scale_y;
    m.nwheel = static_cast<float>(m.wheel - s.wheel_centre) * s.wheel_scale;
    m.ndx = static_cast<float>(m.dx) * s.scale_x;
    m.ndy = static_cast<float>(m.dy) * s.scale_y;
    m.ndwheel = static_cast<float>(m.dwheel) * s.wheel_scale;
    // The normalised fields are redone from the unrounded values so that they keep the sub-pixel
    // part; dx and dy stay whole pixels.
    if (precise) {
        m.ndx = cx * s.scale_x;
        m.ndy = cy * s.scale_y;
        m.nx = (px - static_cast<float>(s.centre_x)) * s.scale_x;
        m.ny = (py - static_cast<float>(s.centre_y)) * s.scale_y;
    }
}

// The last reading becomes both sides of the comparison, so a button still down reads as held next
// time and not as a new press.
void mouse_reset() {
    InputState& s = input_state();
    if (s.mouse_open != 1) return;
    s.mouse_before = s.mouse_now;
    s.mouse.dx = s.mouse.dy = 0;
    // Differs from the old game: the last wheel turn is not added to the wheel a second time by a reset.
    s.mouse.dwheel = 0;
    s.raw_x = s.raw_y = 0.0f;
    s.mouse.left = s.mouse.right = s.mouse.middle = 0;
    // With zero motion the place stays put, as a carry is under one pixel and truncates to 0.
    mouse_update();
}

MouseRecord& button_state() {
    return input_state().mouse;
}

// Answers the last mouse_poll's result even when the target is null, so it can serve as a status
// query.
std::int32_t mouse_record_copy(MouseRecord* target) {
    const InputState& s = input_state();
    if (target != nullptr) *target = s.mouse;
    return s.mouse_result;
}

// Works out where the pending motion would put the pointer, without storing anything: the next
// real reading still counts that motion. It repeats mouse_update's arithmetic, so the two have to
// change together. Wheel and buttons come from the last reading, and on false the target is
// untouched.
bool mouse_peek(MouseRecord& target) {
    const InputState& s = input_state();
    if (s.mouse_present == 0 || s.device == nullptr) return false;
    float fx = 0.0f;
    float fy = 0.0f;
    std::int32_t wx = 0;
    std::int32_t wy = 0;
    if (!s.device->peek_mouse_motion(fx, fy, wx, wy)) return false;
    const MouseRecord& m = s.mouse;
    const bool precise = precise_on();
    const float cx = fx * s.accel_x;
    const float cy = fy * s.accel_y;
    float px = clamp_float(s.fraction_x + static_cast<float>(m.x) + cx, s.width);
    float py = clamp_float(s.fraction_y + static_cast<float>(m.y) + cy, s.height);
    const std::int32_t dx = static_cast<std::int32_t>(static_cast<float>(wx) * s.accel_x + s.carry_x);
    const std::int32_t dy = static_cast<std::int32_t>(static_cast<float>(wy) * s.accel_y + s.carry_y);
    MouseRecord out = m;
    out.x = precise ? static_cast<std::int32_t>(std::floor(px)) : m.x + dx;
    out.y = precise ? static_cast<std::int32_t>(std::floor(py)) : m.y + dy;
    out.x = clamp_place(out.x, s.width);
    out.y = clamp_place(out.y, s.height);
    out.nx = static_cast<float>(out.x - s.centre_x) * s.scale_x;
    out.ny = static_cast<float>(out.y - s.centre_y) * s.scale_y;
    out.dx = dx;
    out.dy = dy;
    out.ndx = static_cast<float>(dx) * s.scale_x;
    out.ndy = static_cast<float>(dy) * s.scale_y;
    if (precise) {
        out.nx = (px - static_cast<float>(s.centre_x)) * s.scale_x;
        out.ny = (py - static_cast<float>(s.centre_y)) * s.scale_y;
        out.ndx = cx * s.scale_x;
        out.ndy = cy * s.scale_y;
    }
    target = out;
    return true;
}

std::int32_t mouse_button(std::int32_t button) {
    const MouseRecord& m = input_state().mouse;
    switch (button) {
        case 1:
            return m.left;
        case 2:
            return m.right;
        case 3:
            return m.middle;
        default:
            return 0;
    }
}

// Answers the lowest button down in both the current and the previous reading, so a press is
// answered at the second reading that sees it. Without wait it checks the readings already there.
// Either way it resets the mouse record.
std::int32_t mouse_wait_button(bool wait) {
    InputState& s = input_state();
    for (;;) {
        // Differs from the old game: a wait on a mouse that is not there answers 0 instead of hanging.
        if (wait && (s.mouse_present == 0 || s.device == nullptr)) return 0;
        if (wait) mouse_read(false);
        std::int32_t found = 0;
        for (std::int32_t b = 0; b < 3 && found == 0; ++b)
            if (s.mouse_now.buttons[b] != 0 && s.mouse_before.buttons[b] != 0) found = b + 1;
        if (s.mouse_open == 1) mouse_reset();
        if (!wait || found != 0) return found;
    }
}

void set_mouse_accel(float x, float y) {
    InputState& s = input_state();
    s.accel_x = x;
    s.accel_y = y;
}

// Only stores the mode; the device gets it at the next mouse_open.
std::int32_t set_mouse_mode(std::int32_t mode) {
    InputState& s = input_state();
    const std::int32_t previous = s.mouse_mode;
    s.mouse_mode = mode;
    return previous;
}

// ---- Joystick.

std::int32_t controller_open() {
    InputState& s = input_state();
    if (s.device == nullptr) return 0;
    s.controller_present = 0;
    if (!s.device->create_device(platform::kJoystick)) return 0;
    s.controller_present = 1;
    std::uint32_t flags = 0;
    std::uint32_t axis_mask = 0;
    s.device->joystick_caps(flags, axis_mask);
    s.axis_mask = static_cast<std::int32_t>(axis_mask);
    s.force_capable = static_cast<std::int32_t>(flags & 0x100);
    s.force_attack = static_cast<std::int32_t>(flags & 0x200);
    s.force_fade = static_cast<std::int32_t>(flags & 0x400);
    s.device->set_cooperative_level(platform::kJoystick, s.force_capable != 0 ? 5u : 9u);

    static constexpr std::int32_t kDeadZones[6] = {1000, 1000, 0, 2500, 2500, 2500};
    for (std::uint32_t i = 0; i < 6; ++i) {
        JoystickAxisInfo a;
        a.min = -1000;
        a.max = 1000;
        a.dead_zone = kDeadZones[i];
        const std::uint32_t object = i * 4;
        if (s.device->axis_name(object, a.name, sizeof a.name) != 0) std::memset(a.name, 0, sizeof a.name);
        // Ends the name even when the device filled the whole buffer. An empty name marks an
        // absent axis, here and in controller_poll.
        a.name[sizeof a.name - 1] = '\0';
        if (a.name[0] != '\0') {
            // When the device refuses the range, its own range is read back, so centre and scale
            // match the values it really reports.
            if (s.device->set_axis_range(object, a.min, a.max) != 0)
                s.device->get_axis_range(object, a.min, a.max);
            s.device->set_dead_zone(object, static_cast<std::uint32_t>(a.dead_zone));
        }
        // Centre and scale map the range onto -1..1: -1000..1000 gives 0 and 0.001, while 0..1000
        // gives 500 and 0.002.
        a.centre = static_cast<float>(a.min + a.max) * 0.5f;
        // Differs from the old game: an axis whose range reads back empty scales by 0, not by infinity.
        a.scale = a.max != a.min ? 2.0f / static_cast<float>(a.max - a.min) : 0.0f;
        s.axes[i] = a;
    }
    s.device->acquire(platform::kJoystick);
    s.controller_opened = 1;
    return 1;
}

void controller_close() {
    InputState& s = input_state();
    if (s.controller_present != 0 && s.device != nullptr) {
        s.device->unacquire(platform::kJoystick);
        s.device->release_device(platform::kJoystick);
    }
    s.controller_present = 0;
    s.controller_opened = 0;
}

std::int32_t controller_opened() {
    return input_state().controller_opened;
}

// True only for a gamepad; any other open joystick answers false.
bool controller_active() {
    const InputState& s = input_state();
    return s.controller_opened != 0 && s.device != nullptr && s.device->is_gamepad();
}

std::int32_t controller_force_capable() {
    return input_state().force_capable;
}

// The answer points into the shared state and changes with the next successful poll; null means
// nothing new was read, and the old readings stay.
const platform::JoystickState* controller_poll(bool dispatch) {
    InputState& s = input_state();
    if (s.controller_opened == 0 || s.device == nullptr) return nullptr;
    // Tells the device which of buttons 11-16 carry a command, one bit per number: button 12 alone
    // gives 4096. Without the fixes or a map the mask is 0.
    std::uint32_t mask = 0;
    if (fixes() && s.current_map != nullptr) {
        for (std::int32_t b = 11; b <= 16; ++b)
            if (command_of_button(b) != 0) mask |= 1u << b;
    }
    s.device->set_gamepad_flags(mask);
    const std::int32_t r = s.device->joystick_state(s.joy_read);
    if (s.axes[3].name[0] == '\0') s.joy_read.rx = 0;
    if (s.axes[4].name[0] == '\0') s.joy_read.ry = 0;
    if (s.axes[5].name[0] == '\0') s.joy_read.rz = 0;
    if (r == 0) {
        s.joy_before = s.joy_now;
        s.joy_now = s.joy_read;
        if (dispatch) dispatch_joystick_buttons();
        return &s.joy_now;
    }
    if (r == platform::kInputLost && s.controller_present != 0) s.device->acquire(platform::kJoystick);
    return nullptr;
}

const platform::JoystickState& controller_state() {
    return input_state().joy_now;
}

const std::array<JoystickAxisInfo, 6>& controller_axes() {
    return input_state().axes;
}

// Clears both readings, unlike mouse_reset, so a button still down counts as newly pressed at the
// next poll.
void controller_reset() {
    InputState& s = input_state();
    if (s.controller_opened == 0) return;
    const std::int32_t last = last_joystick_button();
    for (std::int32_t b = 0; b < last; ++b) {
        s.joy_now.buttons[b] = 0;
        s.joy_before.buttons[b] = 0;
    }
    for (int i = 0; i < 4; ++i) {
        s.joy_now.pov[i] = 0x0000FFFFu;
        s.joy_before.pov[i] = 0x0000FFFFu;
    }
}

// Buttons count from 1 while the arrays count from 0; numbers outside the range answer 0.
std::int32_t joystick_button(std::int32_t button) {
    if (button < 1 || button > kJoystickButtons) return 0;
    const InputState& s = input_state();
    return static_cast<std::int32_t>(edge_state((s.joy_now.buttons[button - 1] & 0x80) != 0,
                                                (s.joy_before.buttons[button - 1] & 0x80) != 0));
}

// Wants a button down now and up in the reading before. One already held when the wait starts is
// still answered: the first pass finds no edge, the reset clears both readings, and the second
// pass sees a press. Without wait, the last polled pair is checked once and then cleared.
std::int32_t joystick_wait_button(bool wait) {
    InputState& s = input_state();
    for (;;) {
        // Differs from the old game: a wait on a joystick that is not open answers 0 instead of hanging.
        if (wait && (s.controller_opened == 0 || s.device == nullptr)) return 0;
        if (wait) controller_poll(false);
        std::int32_t found = 0;
        const std::int32_t last = last_joystick_button();
        for (std::int32_t b = 1; b <= last && found == 0; ++b)
            if ((s.joy_now.buttons[b - 1] & 0x80) != 0 && (s.joy_before.buttons[b - 1] & 0x80) == 0)
                found = b;
        controller_reset();
        if (!wait || found != 0) return found;
    }
}

}  // namespace qin
