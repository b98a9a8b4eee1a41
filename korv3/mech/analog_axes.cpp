// The analog axes: the four bindings turned into the throttle, turn, pitch
// and twist inputs of one step, the throttle's reverse zone, the mouse modes,
// the hand-over between keys and throttle axis, and the hat's look commands.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "draxel/qin/input_state.h"
#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/ground_probe.h"
#include "korv3/mech/mech_controls.h"

namespace korv3 {

namespace {

// Codes 9 to 11 index the mouse arrays after subtracting 9: code 10 reads element 1.
bool is_mouse(std::int32_t code) {
    return code >= 9 && code <= 11;
}
bool is_joystick(std::int32_t code) {
    return code >= 1 && code <= 8;
}

// With no callback the joystick counts as inactive, so with the fixes on its codes then read as 0.
bool joystick_active() {
    ControlsCallbacks& c = controls_callbacks();
    return c.joystick_active && c.joystick_active();
}

// The joystick may be read: always, or with the fixes only while active.
bool joystick_allowed() {
    return !fixes_switch() || joystick_active();
}

float mouse_delta(std::int32_t code) {
    const MouseState* m = controls_mouse_state();
    if (m == nullptr) return 0.0f;
    if (is_mouse(code)) return m->delta[code - 9];
    return axis_raw(code);
}

void place_pointer(float x, float y) {
    ControlsCallbacks& c = controls_callbacks();
    if (c.place_pointer)
        c.place_pointer(x, y);
    else
        qin::set_pointer_normalised(x, y);
}

// Without a callback the command is dropped.
void issue(std::int32_t code) {
    ControlsCallbacks& c = controls_callbacks();
    if (c.issue_command) c.issue_command(code);
}

}  // namespace

// The built-in path returns one static record that the next call overwrites, so a caller that
// needs older values has to copy them.
const MouseState* controls_mouse_state() {
    ControlsCallbacks& c = controls_callbacks();
    if (c.mouse_state) return c.mouse_state();
    // The built-in: the pointer record the input module reads each frame.
    static MouseState state;
    const qin::MouseRecord& m = qin::input_state().mouse;
    state.position[0] = m.nx;
    state.position[1] = m.ny;
    state.position[2] = m.nwheel;
    state.delta[0] = m.ndx;
    state.delta[1] = m.ndy;
    state.delta[2] = m.ndwheel;
    return &state;
}

float control_channel_value(std::int32_t channel, const JoystickState* source, const MouseState* record,
                            const JoystickCalibration* calibration) {
    if (channel >= 1 && channel <= 6) {
        if (source == nullptr) return 0.0f;
        const JoystickCalibration plain;
        if (calibration == nullptr) calibration = &plain;
        const std::size_t i = static_cast<std::size_t>(channel - 1);
        // The offset is added before scaling, so it is in raw axis units.
        return (source->axes[i] + calibration->offset[i]) * calibration->scale[i];
    }
    if (channel == 7 || channel == 8) return source != nullptr ? source->sliders[channel - 7] : 0.0f;
    if (is_mouse(channel)) return record != nullptr ? record->position[channel - 9] : 0.0f;
    return 0.0f;
}

// Codes outside 1 to 11, the unbound 0 included, read as 0. The device state is fetched only for
// the kind of code asked, and the calibration only for axes 1 to 6.
float axis_raw(std::int32_t code) {
    ControlsCallbacks& c = controls_callbacks();
    if (code < 1 || code > 11) return 0.0f;
    const JoystickState* joystick = c.joystick_state && code <= 8 ? c.joystick_state() : nullptr;
    const JoystickCalibration* calibration =
        joystick != nullptr && code <= 6 && c.joystick_calibration ? c.joystick_calibration() : nullptr;
    const MouseState* mouse = is_mouse(code) ? controls_mouse_state() : nullptr;
    return control_channel_value(code, joystick, mouse, calibration);
}

float axis_value(const AxisBinding& b) {
    if (is_joystick(b.code) && !joystick_allowed()) return 0.0f;
    const float v = axis_raw(b.code) * b.slope + b.intercept;
    // The dead zone is measured after slope and intercept, and what passes it is not rescaled.
    // With slope 2, intercept 0 and dead zone 0.1, a raw 0.04 becomes 0.08 and reads 0, while 0.06
    // reads 0.12.
    return std::fabs(v) < b.dead_zone ? 0.0f : v;
}

// Splits the lever's travel into reverse, a neutral band and forward. Of the binding only the code
// and the sign of the slope count; intercept and dead zone are not used.
float throttle_axis_value(const AxisBinding& b) {
    float v = axis_raw(b.code);
    // Sliders are brought to the range of the other axes: 0 becomes -1 and 65535 becomes 1.
    if (b.code == 7 || b.code == 8) v = v / 32767.5f - 1.0f;
    if (b.slope < 0.0f) v = -v;
    const float e = std::clamp((v + 1.0f) / 2.0f, 0.0f, 1.0f);
    // Both branches start from 0 at the edge of the neutral band, so there is no jump. e = 0 gives
    // -1, 0.1625 gives -0.5, 0.375 gives 0, 0.7125 gives 0.5 and 1 gives 1.
    if (e < 0.325f) return (0.325f - e) / -0.325f;
    if (e > 0.425f) return (e - 0.425f) / 0.575f;
    return 0.0f;
}

// Fills only what the bindings and the mode provide; other fields of out keep what the caller put
// there. Pointer, hat and throttle hand-over are remembered in c from step to step.
void read_axes(MechControls& c, float t_in, AxisReading& out) {
    // Differs from the old game: see step_time_floor.
    const float t = step_time_floor(t_in);
    const AxisBindings& b = axis_bindings();
    const AxisBinding& throttle = b.axes[0];
    const AxisBinding& twist = b.axes[1];
    const AxisBinding& pitch = b.axes[2];
    const AxisBinding& lr = b.axes[3];
    ControlsCallbacks& calls = controls_callbacks();
    const bool controller = calls.game_controller_active && calls.game_controller_active();
    const bool reverse_zone = is_joystick(throttle.code) && fixes_switch() && throttle_reverse_switch() &&
                              joystick_active() && !controller;

    if (lr.code != 0) out.turn = axis_value(lr);
    if (throttle.code != 0 && (!is_joystick(throttle.code) || joystick_allowed())) {
        out.throttle_read = true;
        // In the reverse zone the lever's position gives the sign, so the reverse flag is applied
        // only in the other branch.
        if (reverse_zone) {
            out.throttle = throttle_axis_value(throttle);
        } else {
            out.throttle = axis_value(throttle);
            if (c.reverse != 0) out.throttle = -out.throttle;
        }
    }

    if (is_mouse(twist.code) && is_mouse(pitch.code)) {
        // Dividing by the step time turns one step's movement into a rate, which is why t must not
        // be 0. At t = 0.02 kx is -13, so a movement of 0.1 at slope 1 gives a twist rate of -1.3.
        const float kx = -0.26f / t;
        const float ky = -0.16f / t;
        // Takes the movement and not the position, and bypasses axis_value, so the dead zone does
        // not apply here.
        const float tw = mouse_delta(twist.code) * twist.slope + twist.intercept;
        const float pi = mouse_delta(pitch.code) * pitch.slope + pitch.intercept;
        switch (c.mode) {
            case 0:
                std::fill(std::begin(c.pointer), std::end(c.pointer), 0.0f);
                out.twist_rate = kx * tw;
                out.pitch_rate = ky * pi;
                break;
            case 1:
                std::fill(std::begin(c.pointer), std::end(c.pointer), 0.0f);
                out.twist_offset = 1.5f * kx * tw;
                out.pitch_offset = 1.5f * ky * pi;
                break;
            case 2: {
                const float a = axis_value(twist);
                const float bv = axis_value(pitch);
                // Elements 2 and 3 hold the last position, so the differences have to be taken
                // before they are overwritten. Going from 0.2 to 0.5 leaves -0.3 in element 0.
                c.pointer[0] = c.pointer[2] - a;
                c.pointer[1] = c.pointer[3] - bv;
                c.pointer[2] = a;
                c.pointer[3] = bv;
                out.twist_rate = out.pitch_rate = 0.0f;
                break;
            }
            case 3:
                out.twist_rate = kx * tw;
                out.pitch_rate = ky * pi;
                // The movement turns the view while the pointer is put back at the stored
                // position, which this mode leaves unchanged.
                place_pointer(c.pointer[2], c.pointer[3]);
                break;
            default:
                break;
        }
    } else {
        // Slope and intercept can carry a value past the end of its range, hence the clamp.
        const float tw = std::clamp(axis_value(twist), -1.0f, 1.0f);
        const float pi = std::clamp(axis_value(pitch), -1.0f, 1.0f);
        if (c.mode == 1) {
            out.twist_offset = tw;
            out.pitch_offset = pi;
        } else {
            out.twist_rate = tw;
            out.pitch_rate = pi;
        }
        // No callback counts as view 0. In views 0 and 1 the pointer's height adds up the pitch
        // rate: at t = 0.02 a full rate moves it 0.1 a step until it stops at the edge.
        const std::int32_t view = calls.view_index ? calls.view_index() : 0;
        if (view == 0 || view == 1)
            c.pointer[3] = std::clamp(c.pointer[3] - 5.0f * t * out.pitch_rate, -1.0f, 1.0f);
        else
            c.pointer[3] = 0.0f;
    }

    if (!joystick_active()) return;
    // Done once, on the first step with the reverse zone. A lever found resting in reverse is
    // taken as its starting position, so the test below sees no movement and the vehicle does not
    // back off by itself.
    if (c.axis_seen == 0 && reverse_zone) {
        c.axis_seen = 1;
        if (out.throttle < 0.0f) c.last_axis_throttle = out.throttle;
    }
    // The keys keep the throttle until the axis moves.
    if (out.throttle_read) {
        if (c.axis_throttle == 0) {
            // An exact comparison: any change at all gives the throttle to the axis. Until then
            // the reading is zeroed so that it does not compete with the keys. Nothing in this
            // function gives the throttle back to them.
            if (out.throttle == c.last_axis_throttle) {
                out.throttle = 0.0f;
            } else {
                c.axis_throttle = 1;
                c.last_axis_throttle = out.throttle;
            }
        } else {
            // Kept current so that, once the keys take over again, a lever left where it is does
            // not count as moved.
            c.last_axis_throttle = out.throttle;
        }
    }
    const JoystickState* j = calls.joystick_state ? calls.joystick_state() : nullptr;
    // Acts on a change only, so a held hat gives one command. In mode 1 last_hat is not updated,
    // so a hat still held when the mode ends acts then.
    if (j != nullptr && j->hat != c.last_hat && c.mode != 1) {
        c.last_hat = j->hat;
        // The centred hat gives no command, but it has been stored above, so pushing the same way
        // again counts as new.
        if ((j->hat & 0xFFFFu) == 0xFFFFu) return;
        const std::uint32_t h = j->hat;
        std::int32_t opposite, command;
        // Angles in hundredths of a degree, in quarters around 0, 9000, 18000 and 27000. The first
        // quarter wraps past the top: 31501 and 4499 belong to it, while 4500 already looks right.
        if (h < 4500 || h >= 31501) {
            opposite = 4;
            command = kCmdLookDown;
        } else if (h <= 13500) {
            opposite = 0;
            command = kCmdLookRight;
        } else if (h <= 22499) {
            opposite = 5;
            command = kCmdLookUp;
        } else {
            opposite = 1;
            command = kCmdLookLeft;
        }
        const std::int32_t view = calls.view_index ? calls.view_index() : 0;
        // From the opposite view a push leads back to the front: a hat at 0 issues kCmdLookFront
        // in view 4 and kCmdLookDown in any other.
        issue(view == opposite ? kCmdLookFront : command);
    }
}

}  // namespace korv3
