/*
 * Turns the player's keys, mouse and joystick into the driving values a vehicle reads each step.
 * PlayerControls::step runs the pilot, reads the axes, lets pressed keys replace or adjust those
 * readings, sets the targets and ends in MechControls::smooth, which moves throttle, turn and jump
 * towards them. One-shot throttle commands arrive through PlayerControls::command and write the
 * same targets between steps, so flags such as throttle_held and axis_throttle decide whose value
 * survives the next step. A file-wide pointer names the current player source, which may differ
 * from the one object owned here. Outside effects go through callback tables, several with a
 * built-in fallback.
 */
#include "korv3/mech/mech_controls.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "draxel/qin/command_map.h"
#include "draxel/qin/input_state.h"
#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/ai_controls.h"
#include "korv3/mech/ground_probe.h"
#include "korv3/mech/vehicle_record.h"

namespace korv3 {

namespace {

// Owns the one PlayerControls made here. g_current owns nothing and may name another object, so
// code that wants the active source must go through g_current.
std::unique_ptr<PlayerControls> g_player;
// The source the player drives with now: the player controls, or the squad
// menu laid over them.
PlayerControls* g_current = nullptr;
PlayerCommandBinder g_binder = nullptr;

// Moves v towards target at rate per second, snapping within 0.05.
void approach(float& v, float target, float rate, float t) {
    // The step covers rate * t of the remaining gap, so it stays short of the target while that
    // product is below 1. With rate 6 and t = 1/30 a fifth of the gap closes, and 0 towards 1
    // gives 0.2.
    if (v == target) return;
    v += (target - v) * rate * t;
    if (std::fabs(target - v) < 0.05f) v = target;
}

}  // namespace

// 12102200 is about 2^23 / ln 2, so the product moves the exponent field by x / ln 2, and the
// fraction spills into the mantissa as a straight line. The result is exact at 0 and a few percent
// high in between: x = -1 gives about 0.389 where e^-1 is 0.368.
float fast_exp(float x) {
    // Differs from the old game: saturated instead of overflowing the int.
    // The product is a float product (rounded to float), truncated afterwards.
    const float product = x * 12102200.0f;
    // The range tests run in double, which holds these sums exactly, so the cast to int32 below is
    // reached only with a value that fits.
    const double scaled = static_cast<double>(product);
    const double bias = static_cast<double>(0x3F800000);
    // Bits below 0 give 0; above the largest finite f32 give that value.
    if (!(scaled + bias > 0.0)) return 0.0f;  // not a number gives 0 too
    if (scaled + bias >= static_cast<double>(0x7F7FFFFF)) return std::numeric_limits<float>::max();
    const std::int32_t bits = static_cast<std::int32_t>(scaled) + 0x3F800000;
    float out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

// Leaves the dead zone as it was. As the defaults flag also stays, a later reset_devices can still
// overwrite this binding with the device's own.
void AxisBindings::set(std::int32_t axis, std::int32_t code, float scale, float intercept) {
    if (axis < 0 || axis > 3) return;
    axes[axis].code = code;
    axes[axis].slope = scale;
    axes[axis].intercept = intercept;
}
void AxisBindings::set_code(std::int32_t axis, std::int32_t code) {
    if (axis < 0 || axis > 3) return;
    axes[axis].code = code;
}
// Clearing the flag covers all four axes, not just this one: from here on reset_devices leaves
// every binding alone.
void AxisBindings::set_all(std::int32_t axis, const AxisBinding& binding) {
    if (axis < 0 || axis > 3) return;
    axes[axis] = binding;
    defaults = 0;
}
AxisBindings& axis_bindings() {
    // Static, because the input module keeps working on this same record through the pointer
    // handed over below; the lambda's static makes that handover happen once.
    static AxisBindings bindings;
    // The controls files write these bindings, not a record of their own.
    static const bool handed = [] {
        qin::set_axis_bindings(&bindings);
        return true;
    }();
    (void)handed;
    return bindings;
}

bool command_pressed(std::int32_t code) {
    ControlsCallbacks& calls = controls_callbacks();
    const std::uint32_t bits = calls.command_state ? calls.command_state(code) : qin::command_state(code);
    return (bits & 3u) != 0;
}

// With 1.5 the target becomes 1.0, reverse is cleared and the answer is false. With 0 the answer
// is true and the direction last chosen stays.
bool set_drive_axis(MechControls& c, float value) {
    c.throttle_target = std::clamp(value, -1.0f, 1.0f);
    if (value < 0.0f) c.reverse = 1;
    if (value > 0.0f) c.reverse = 0;
    return !(value > 0.0f);
}

std::int32_t MechControls::step(float t) {
    return smooth(t);
}

void MechControls::take_target(std::uint32_t h) {
    // The distances are cleared only for a new handle, so naming the same target again each step
    // keeps its previous distance for comparison.
    if (h != target_handle) {
        target_distance = target_previous = 0.0f;
        target_handle = h;
    }
}

void MechControls::command(std::int32_t) {}

// Moves only throttle, turn and jump; the torso rates and offsets must already be set by the
// caller. A set shutdown_flags[2] zeroes targets and current values together, so nothing is left
// to coast when the flag clears.
std::int32_t MechControls::smooth(float t_in) {
    const float t = step_time_floor(t_in);
    if (vehicle != nullptr && vehicle->shutdown_flags[2] != 0) {
        throttle_target = turn_target = jump_target = 0.0f;
        throttle = turn = pitch_rate = twist_rate = jump = 0.0f;
        jump_sideways = jump_forward = pitch_offset = twist_offset = 0.0f;
        return 1;
    }
    if (throttle != throttle_target) {
        // With the switch on, the snapping distance shrinks with the step time, capped at 0.009:
        // at 1/60 s it is 0.0045. Otherwise short steps would snap while still relatively far from
        // the target.
        const float k = rate_fixes_switch() ? 30.0f * t : 1.0f;
        if (std::fabs(throttle_target - throttle) < 0.009f * std::min(1.0f, k)) {
            throttle = throttle_target;
        } else {
            // The magnitudes choose the rate, not the signs. Going from 0.8 to -0.5 starts at the
            // down rate and changes to the up rate once the throttle is within 0.5 of zero.
            const float r =
                std::fabs(throttle_target) < std::fabs(throttle) ? throttle_down_rate : throttle_up_rate;
            // d is the share of the old value that remains. At rate 3 and t = 0.1 it is about
            // 0.78, so a throttle of 1 with target 0 falls to about 0.78.
            const float d = fast_exp(-r * t);
            throttle = throttle * d + throttle_target * (1.0f - d);
        }
    }
    approach(turn, turn_target, (device_flags & 4u) != 0 ? turn_rate * 2.0f : turn_rate, t);
    approach(jump, jump_target, jump_target != 0.0f ? 7.0f : 9.0f, t);
    return 1;
}

// Does nothing without a vehicle; even the mode stays. The mode stored can differ from the one
// asked for, so callers should read it back.
void MechControls::set_mode(std::uint32_t m) {
    if (vehicle == nullptr) return;
    ControlsCallbacks& calls = controls_callbacks();
    float* zoom = calls.cockpit_zoom ? calls.cockpit_zoom(vehicle, 1) : nullptr;
    // Leaving mode 0 or 1 centres the pointer, so the next mode does not start from an old
    // deflection. Asking for the same mode again skips this.
    if (mode <= 1 && m != mode) {
        if (calls.place_pointer)
            calls.place_pointer(0.0f, 0.0f);
        else
            qin::set_pointer_normalised(0.0f, 0.0f);
        if (mode == 1 && zoom != nullptr) *zoom = 6.0f;
    }
    // Stored before the camera test because the nested set_mode(2) below relies on it: seeing mode
    // 1, it centres the pointer and puts the zoom back from 8 to 6.
    mode = m;
    VehicleRecord* player_vehicle =
        calls.player_vehicle ? calls.player_vehicle() : mech_player_refs().vehicle;
    const bool player = player_vehicle == vehicle;
    Torso* torso = vehicle->torso;
    if (m <= 3) {
        if ((m == 2 || m == 3) && (device_flags & 4u) != 0) {
            // The torso modes need the mouse: a joystick stays in mode 0.
            mode = 0;
        }
        if (torso != nullptr) torso->set_mode(1);
        if (m == 1) {
            if (zoom != nullptr) *zoom = 8.0f;
            // Free look wants a camera of kind 1 (no camera counts as another).
            const std::int32_t kind = calls.camera_kind ? calls.camera_kind() : -1;
            if (player && kind != 1) {
                // The nested call has already set the torso's free look for the final mode, so
                // this one returns at once.
                set_mode(2);
                return;
            }
        }
    }
    if (torso != nullptr) torso->set_free_look(mode == 1);
}

// Throttle and jump keep their current values and run down to 0 through smooth, while turn and
// pitch rate stop at once. The reverse flag is kept.
void MechControls::stop() {
    jump_sideways = jump_forward = 0.0f;
    turn = pitch_rate = 0.0f;
    throttle_target = turn_target = jump_target = 0.0f;
    axis_throttle = 0;
    jump_latch = 0;
    fire = 0;
}

// Acts on the current source, which may be the menu instead of the object owned here. The pointer
// is cleared after freeing so that the destructor does not free the list again.
void player_controls_clear_orders() {
    PlayerControls* p = g_current;
    if (p == nullptr) return;
    if (p->orders != nullptr && ai_brain_calls().free_orders) ai_brain_calls().free_orders(p->orders);
    p->orders = nullptr;
    p->orders_reverse = 0;
}

void control_lists_free() {}

void MechControls::reset_inputs() {
    throttle_target = turn_target = jump_target = 0.0f;
    throttle = turn = pitch_rate = twist_rate = jump = 0.0f;
    jump_sideways = jump_forward = pitch_offset = twist_offset = 0.0f;
}

// Default bindings are written only while the defaults flag is set. Bit 4 is tested first and wins
// when bit 1 is set too; with neither, the bindings stay as they are.
void MechControls::reset_devices(std::uint32_t flags) {
    device_flags = flags;
    throttle_held = 0;
    AxisBindings& b = axis_bindings();
    if (b.defaults != 0) {
        if ((flags & 4u) != 0) {
            b.axes[0] = {3, -0.5f, 0.5f, 0.05f};
            b.axes[1] = {6, -1.0f, 0.0f, 0.0f};
            b.axes[2] = {2, 1.0f, 0.0f, 0.0f};
            b.axes[3] = {1, -1.0f, 0.0f, 0.0f};
        } else if ((flags & 1u) != 0) {
            // Only the code is cleared for the two axes the mouse does not drive; their scale,
            // intercept and dead zone remain from before.
            b.axes[0].code = 0;
            b.axes[1] = {9, 1.0f, 0.0f, 0.0f};
            b.axes[2] = {10, 1.0f, 0.0f, 0.0f};
            b.axes[3].code = 0;
        }
    }
    ControlsCallbacks& calls = controls_callbacks();
    if (calls.setup_input)
        calls.setup_input();
    else
        qin::resume();
}

// Commands that are polled as held keys, such as turning, throttle up and down and the trigger,
// are absent here. Keep the count in the header equal to the entries: a larger count would fill
// the rest with 0 and bind code 0.
const std::int32_t kPlayerCommandCodes[kPlayerCommandCount] = {
    36, 27, 28, 29,  30, 31, 32, 33,  34,  35,  26,  37,  38,  39,  42,  43,  40, 44, 45, 46, 47, 48, 49, 50,
    51, 52, 53, 57,  6,  7,  59, 58,  110, 107, 104, 116, 117, 165, 105, 71,  78, 77, 70, 76, 75, 72, 20, 21,
    73, 74, 41, 153, 65, 22, 23, 118, 119, 146, 19,  62,  63,  64,  67,  166, 66, 68, 54, 55, 56, 82, 81, 79,
    83, 84, 85, 86,  87, 88, 98, 99,  102, 103, 100, 101, 69,  161, 115, 89,  90, 93, 94, 95, 96, 92, 91,
};

// Must be installed before the first player_controls_create, since the codes are bound only there.
void set_player_command_binder(PlayerCommandBinder binder) {
    g_binder = binder;
}

// A later call resets the owned object but leaves g_current alone, so a source laid over it stays
// current and the returned pointer can differ from player_controls_get.
PlayerControls* player_controls_create(std::uint32_t device_flags) {
    if (!g_player) {
        g_player = std::make_unique<PlayerControls>();
        g_current = g_player.get();
        if (g_binder != nullptr)
            for (std::int32_t code : kPlayerCommandCodes) g_binder(code);
    }
    g_player->reset_devices(device_flags);
    return g_player.get();
}

PlayerControls* player_controls_get() {
    return g_current;
}

// Takes no ownership; the object must outlive its time as current. The PlayerControls destructor
// clears the pointer if it still names the dying object.
void player_controls_set(PlayerControls* controls) {
    g_current = controls;
}

PlayerControls::~PlayerControls() {
    if (orders != nullptr && ai_brain_calls().free_orders) ai_brain_calls().free_orders(orders);
    if (g_current == this) g_current = nullptr;
}

void PlayerControls::pilot_step(float t) {
    // The pilot follows its order list through the brain's interface over
    // these controls.
    AiBrainCalls& calls = ai_brain_calls();
    if (!calls.pilot_update) return;
    const ai::HitRecord none{};
    // The view lives on the stack and is valid only during the callback; it writes through to
    // these controls.
    PilotControls view(*this, 0, none);
    calls.pilot_update(orders, view, t);
}

// Order matters: the pilot goes first, the axes fill the inputs, then keys override them. While
// shut down nothing is read and only the smoothing runs.
std::int32_t PlayerControls::step(float t_in) {
    const float t = step_time_floor(t_in);
    if (vehicle != nullptr && vehicle->is_shut_down()) return smooth(t);
    ControlsCallbacks& calls = controls_callbacks();
    if (calls.pilot_step)
        calls.pilot_step(this, t);
    else
        pilot_step(t);
    AxisReading axes;
    read_axes(*this, t, axes);
    MechHudCallbacks& hud_calls = mech_hud_callbacks();
    void* hud = hud_calls.player_hud && vehicle != nullptr ? hud_calls.player_hud(vehicle, 0) : nullptr;
    throttle_input = axes.throttle;
    turn_input = axes.turn;
    pitch_input = axes.pitch_rate;
    twist_input = axes.twist_rate;
    jump_input = 0.0f;

    // The throttle change of one step under a held key: 0.025, or 0.75 per second with the switch
    // on, which is the same 0.025 at 1/30 s.
    const float s = rate_fixes_switch() ? 0.025f * 30.0f * t : 0.025f;
    if (command_pressed(kCmdThrottleUp)) {
        throttle_input = s;
        // Clearing axis_throttle sends the value below into the adding branch; otherwise 0.025
        // would be taken as the whole throttle.
        throttle_held = axis_throttle = 0;
    } else if (command_pressed(kCmdThrottleDown)) {
        throttle_input = -s;
        throttle_held = axis_throttle = 0;
    }
    if (command_pressed(kCmdTurnLeft)) turn_input = 1.0f;
    if (command_pressed(kCmdTurnRight)) turn_input = -1.0f;
    float sideways = 0.0f, ahead = 0.0f;
    // Runs after the turn keys because it may replace turn_input while the vehicle is airborne.
    jump_keys(t, sideways, ahead);
    reticle_zoom(hud, true);
    const bool twist_keys = command_pressed(kCmdTwistLeft) || command_pressed(kCmdTwistRight);
    const bool pitch_keys = command_pressed(kCmdPitchUp) || command_pressed(kCmdPitchDown);
    if (command_pressed(kCmdTwistLeft)) twist_input = 1.5f;
    if (command_pressed(kCmdTwistRight)) twist_input = -1.5f;
    if (command_pressed(kCmdPitchUp)) pitch_input = 1.0f;
    if (command_pressed(kCmdPitchDown)) pitch_input = -1.0f;
    fire = command_pressed(kCmdTrigger1) ? 1 : 0;

    const float m = std::clamp(throttle_input, -1.0f, 1.0f);
    // An axis sets the target outright, while keys add to it. The last branch, with no input,
    // auto_centre on and no held throttle, lets the target decay to 0.
    if (axis_throttle != 0) {
        throttle_target = std::min(m, 1.0f);
    } else if (m != 0.0f || auto_centre == 0 || throttle_held != 0) {
        const float sum = throttle_target + m;
        throttle_target = std::clamp(sum, -1.0f, 1.0f);
        // The sign comes from the sum before clamping, and a sum of exactly 0 keeps the earlier
        // direction.
        if (sum < 0.0f) reverse = 1;
        if (sum > 0.0f) reverse = 0;
    } else {
        throttle_target *= fast_exp(-0.7f * t);
        if (std::fabs(throttle_target) < 0.05f) throttle_target = 0.0f;
    }
    turn_target = std::clamp(turn_input, -1.0f, 1.0f);
    // A set latch keeps jump_target as it is while no jump key is pressed; the first press takes
    // over and drops the latch.
    if (jump_input > 0.0f || jump_latch == 0) {
        jump_target = std::min(jump_input, 1.0f);
        jump_latch = 0;
    }
    const AxisBindings& b = axis_bindings();
    const bool mouse_aim =
        b.axes[1].code >= 9 && b.axes[1].code <= 11 && b.axes[2].code >= 9 && b.axes[2].code <= 11;
    if (precise_mouse_switch() && fixes_switch() && mouse_aim && (mode == 0 || mode == 1 || mode == 3)) {
        // The precise mouse: the mouse's rates and offsets are taken at once;
        // a held key keeps the gradual rule for its rate.
        if (pitch_keys)
            approach(pitch_rate, pitch_input, 6.0f, t);
        else
            pitch_rate = pitch_input;
        if (twist_keys)
            approach(twist_rate, twist_input, 6.0f, t);
        else
            twist_rate = twist_input;
        pitch_offset = axes.pitch_offset;
        twist_offset = axes.twist_offset;
    } else {
        approach(pitch_rate, pitch_input, 6.0f, t);
        approach(twist_rate, twist_input, 6.0f, t);
        approach(pitch_offset, axes.pitch_offset, 6.0f, t);
        approach(twist_offset, axes.twist_offset, 6.0f, t);
    }
    jump_sideways = sideways;
    jump_forward = ahead;
    // Last, so the targets set above already act in this step. The jump directions are stored
    // directly and are not smoothed.
    smooth(t);
    return 1;
}

void PlayerControls::jump_keys(float, float& sideways, float& ahead) {
    // Only a mech with jump jets; the directions only where the jets may be
    // steered.
    if (vehicle == nullptr || vehicle->mech_motion.jets <= 0) return;
    if (command_pressed(kCmdJumpUp)) jump_input = 1.0f;
    ControlsCallbacks& calls = controls_callbacks();
    if (calls.jump_jets_available && calls.jump_jets_available()) {
        const struct {
            std::int32_t code;
            float forward, side;
        } keys[] = {{kCmdJumpForward, 1.0f, 0.0f},
                    {kCmdJumpBackward, -1.0f, 0.0f},
                    {kCmdJumpLeft, 0.0f, -1.0f},
                    {kCmdJumpRight, 0.0f, 1.0f}};
        // Zero entries are skipped, so forward with right gives 1 and 1. Of two opposite keys the
        // later entry wins: backward over forward, right over left. Any direction also gives full
        // thrust, without the jump-up key.
        for (const auto& k : keys) {
            if (!command_pressed(k.code)) continue;
            if (k.forward != 0.0f) ahead = k.forward;
            if (k.side != 0.0f) sideways = k.side;
            jump_input = 1.0f;
        }
    }
    if (vehicle->airborne != 0) {
        if (command_pressed(kCmdJumpTurnLeft)) turn_input = 1.0f;
        if (command_pressed(kCmdJumpTurnRight)) turn_input = -1.0f;
    }
}

void PlayerControls::reticle_zoom(void* hud, bool sound) {
    if (hud == nullptr) return;
    ControlsCallbacks& calls = controls_callbacks();
    const bool pressed = command_pressed(kCmdReticleZoom);
    const bool zoomed = part_node_calls().hud_state && (part_node_calls().hud_state(hud) & 16u) != 0;
    const bool busy = calls.hud_zoom_busy && calls.hud_zoom_busy(hud);
    if (sound && pressed == zoomed && !busy && vehicle != nullptr) {
        TorsoSoundCalls& s = torso_sound_calls();
        if (s.start) vehicle->sounds[23] = s.start(vehicle, 23, 1.0f);
    }
    // The key state is handed over on every step, not just on a change, unless the HUD reports
    // that it is busy.
    if (!busy && calls.hud_zoom) calls.hud_zoom(hud, pressed);
}

void PlayerControls::command(std::int32_t code) {
    if (vehicle != nullptr && vehicle->is_shut_down()) return;
    // The reverse flag survives this stop, so the next throttle key drives in the direction last
    // chosen.
    if (code == kCmdThrottle1) {
        throttle_target = 0.0f;
        axis_throttle = 0;
        throttle_held = 1;
    } else if (code == kCmdThrottleReverse) {
        if (throttle_target != 0.0f) {
            throttle_target = std::clamp(-throttle_target, -1.0f, 1.0f);
            reverse = throttle_target < 0.0f ? 1 : 0;
        } else {
            // At a standstill there is no sign to flip, so only the flag changes. It takes effect
            // with the next throttle key: code 28 then gives -0.2 instead of 0.2.
            reverse = reverse != 0 ? 0 : 1;
        }
    } else if (code >= kCmdThrottle2 && code <= kCmdThrottle0) {
        // Codes 28 to 36 give 0.2 to 1.0 in tenths; 31, for example, gives (31 - 28 + 2) / 10 =
        // 0.5.
        const float value = static_cast<float>(code - kCmdThrottle2 + 2) / 10.0f;
        throttle_target = reverse != 0 ? -value : value;
        reverse = throttle_target < 0.0f ? 1 : 0;
        // Without this flag the next step would start to decay the chosen throttle, and a set
        // axis_throttle would replace it with the axis value.
        throttle_held = 1;
        axis_throttle = 0;
    }
}

}  // namespace korv3
