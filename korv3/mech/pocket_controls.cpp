// The squad command menu's control source.
#include <algorithm>
#include <cmath>

#include "draxel/qin/input_state.h"
#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/ground_probe.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/vehicle_record.h"

namespace korv3 {

namespace {

// The values the menu takes from its parent and gives back.
void copy_drive(const MechControls& from, MechControls& to) {
    to.auto_centre = from.auto_centre;
    to.throttle_held = from.throttle_held;
    to.throttle_target = from.throttle_target;
    to.last_axis_throttle = from.last_axis_throttle;
    to.reverse = from.reverse;
    to.throttle = from.throttle;
    to.jump = from.jump;
    to.jump_forward = from.jump_forward;
    to.jump_sideways = from.jump_sideways;
    to.turn = from.turn;
    to.pitch_rate = from.pitch_rate;
    to.twist_rate = from.twist_rate;
    to.fire = from.fire;
    to.axis_throttle = from.axis_throttle;
}

// Covers the fraction rate * t of the remaining gap and snaps once within 0.05, so v really
// arrives. From 0 towards 1 with rate 10 and t 1/30 it gives 0.333, then 0.556. The product rate *
// t has to stay at or below 1 for v not to pass the target.
void approach(float& v, float target, float rate, float t) {
    if (v == target) return;
    v += (target - v) * rate * t;
    if (std::fabs(target - v) < 0.05f) v = target;
}

// While this is null, next_source() answers with the menu itself, so the menu stays in control.
SquadOrder g_squad_order = nullptr;

}  // namespace

void set_squad_order(SquadOrder order) {
    g_squad_order = order;
}

// Puts the menu between the vehicle and its present controls. Controls that are null or drive no
// vehicle come back unchanged; otherwise the result is a new object that keeps c as its parent, to
// be handed back by pocket_close().
MechControls* pocket_open(MechControls* c, std::uint32_t flags) {
    if (c == nullptr || c->vehicle == nullptr) return c;
    VehicleRecord* v = c->vehicle;
    PocketCallbacks& calls = pocket_callbacks();
    auto* p = new PocketControls();
    // Read before the next line clears it; pocket_close() restores exactly this pointer, which
    // need not be c.
    p->saved_player = player_controls_get();
    player_controls_set(nullptr);
    p->parent = c;
    p->order_code = 2;
    p->device_flags = flags;
    // The panel starts 140 to the left of the given position, or at -140 when no callback gives
    // one.
    p->panel_x = (calls.panel_x ? calls.panel_x() : 0) - 140;
    copy_drive(*c, *p);
    player_controls_set(p);
    pocket_state().cleared = 0;
    p->attach(v);
    if (calls.game_notice) calls.game_notice(1);
    // Read before set_value(5) replaces it. Without a reader, -1 is what pocket_close() later
    // writes back.
    p->saved_value = calls.saved_value ? calls.saved_value() : -1;
    if (calls.set_value) calls.set_value(5);
    if (calls.set_control_mode)
        calls.set_control_mode(p, 2);
    else
        p->set_mode(2);
    if (calls.menu_notice) calls.menu_notice(v, 1);
    // Set last, so the callbacks called above still find the earlier value of open.
    pocket_state().open = p;
    return p;
}

// Undoes pocket_open() and returns the parent. A menu without a vehicle is returned itself,
// untouched, and finish() and owned() compare the result with this to recognise that case. With
// delete_it false the caller still owns p.
MechControls* pocket_close(PocketControls* p, bool delete_it) {
    if (p == nullptr || p->vehicle == nullptr) return p;
    VehicleRecord* v = p->vehicle;
    PocketCallbacks& calls = pocket_callbacks();
    MechControls* parent = p->parent;
    player_controls_set(p->saved_player);
    pocket_state().open = nullptr;
    if (parent != nullptr) {
        parent->attach(v);
        parent->reset_devices(parent->device_flags);
    }
    if (calls.game_notice) calls.game_notice(0);
    if (calls.set_value) calls.set_value(p->saved_value);
    if (calls.menu_notice) calls.menu_notice(v, 0);
    // Copied after attach() and reset_devices(), so the throttle, turn and fire values reached in
    // the menu are the ones the parent goes on with.
    if (parent != nullptr) copy_drive(*p, *parent);
    if (delete_it) delete p;
    return parent;
}

// Can be called again at any time: the old panel is destroyed before a new one is made. With null
// it only tears down, leaving no panel.
void PocketControls::attach(VehicleRecord* driven) {
    vehicle = driven;
    PocketCallbacks& calls = pocket_callbacks();
    if (panel != nullptr) {
        if (calls.destroy_panel) calls.destroy_panel(panel);
        panel = nullptr;
    }
    // The zeroed position also means that the first mode 2 step in pocket_input() measures its
    // movement from 0, 0.
    std::fill(std::begin(pointer), std::end(pointer), 0.0f);
    attach_value = calls.net_point ? calls.net_point() : 0u;
    if (driven == nullptr) return;
    // The panel belongs to the HUD; without its entry the menu has none.
    if (calls.make_panel) panel = calls.make_panel(this);
    if (calls.panel_notice) calls.panel_notice(driven, 0);
}

// The notice with 1 goes out before the panel is destroyed, and only while a vehicle is attached.
// The open menu is forgotten only if it is this one, so a newer menu stays registered.
PocketControls::~PocketControls() {
    PocketCallbacks& calls = pocket_callbacks();
    if (panel != nullptr) {
        if (vehicle != nullptr && calls.panel_notice) calls.panel_notice(vehicle, 1);
        if (calls.destroy_panel) calls.destroy_panel(panel);
        panel = nullptr;
    }
    if (pocket_state().open == this) pocket_state().open = nullptr;
}

// Closes without deleting, because the object is still needed for the comparison and the
// hand-over. The vehicle gets its new controls before the delete, and since delete this comes
// last, a caller must not touch the menu afterwards.
void PocketControls::finish(float) {
    VehicleRecord* v = vehicle;
    MechControls* back = pocket_close(this, false);
    if (back != this && v != nullptr && back != nullptr) {
        v->controls = back;
        back->attach(v);
        delete this;
    }
}

// Closes the menu if it is still attached, then asks the parent the same question and deletes it
// on a yes, so a chain of sources is released from the inside out. Clearing parent afterwards
// leaves no pointer to the deleted object.
bool PocketControls::owned() {
    MechControls* back = vehicle != nullptr ? pocket_close(this, false) : parent;
    if (back != nullptr && back != this && back->owned()) delete back;
    parent = nullptr;
    return true;
}

MechControls* PocketControls::next_source() {
    return g_squad_order != nullptr ? g_squad_order(this, order_code) : this;
}

void PocketControls::command(std::int32_t code) {
    if (vehicle != nullptr && vehicle->is_shut_down()) return;
    PocketCallbacks& calls = pocket_callbacks();
    // The first four throttle codes pick menu entries 1 to 4: kCmdThrottle1 + 2 gives choice 3.
    // The next five are swallowed, so they don't change the throttle while the menu is open.
    if (code >= kCmdThrottle1 && code <= kCmdThrottle1 + 3) {
        if (calls.menu_choice) calls.menu_choice(this, code - kCmdThrottle1 + 1);
        return;
    }
    if (code >= kCmdThrottle1 + 4 && code <= kCmdThrottle1 + 8) return;
    if (calls.command_forward)
        calls.command_forward(this, code);
    else
        PlayerControls::command(code);
}

std::int32_t PocketControls::step(float t) {
    PocketCallbacks& calls = pocket_callbacks();
    if (calls.step)
        calls.step(this, t);
    else
        pocket_input(*this, t);
    // Must follow the input above, which may just have set fire and the jump values. With bit 0 of
    // options clear, the keys are still read but no shot or jump gets through.
    if ((options & 1u) == 0) {
        jump_target = 0.0f;
        jump_latch = 0;
        jump_sideways = jump_forward = 0.0f;
        fire = 0;
    }
    return 1;
}

// Gathers mouse and keys into targets, then lets smooth() move the actual values. While the
// vehicle is shut down no input is read and only the smoothing runs on.
void pocket_input(PocketControls& c, float t_in) {
    // Differs from the old game: see step_time_floor.
    const float t = step_time_floor(t_in);
    if (c.vehicle != nullptr && c.vehicle->is_shut_down()) {
        c.smooth(t);
        return;
    }
    float pitch = 0.0f, twist = 0.0f;
    float pitch_offset = 0.0f, twist_offset = 0.0f;
    ControlsCallbacks& cc = controls_callbacks();
    const MouseState* m = controls_mouse_state();
    if ((c.device_flags & 1u) != 0 && m != nullptr) {
        // Turns the movement of one step into a rate, so t must not be zero. At t = 1/30, k is 30
        // and a mouse delta of 0.1 gives a twist of -0.26 * 30 * 0.1 = -0.78.
        const float k = 1.0f / t;
        switch (c.mode) {
            case 0:
            case 3:
                // Mode 0 forgets the pointer, while mode 3 keeps the stored position and puts the
                // pointer back there on each step, so mouse movement turns the view without moving
                // it.
                if (c.mode == 0) std::fill(std::begin(c.pointer), std::end(c.pointer), 0.0f);
                twist = -0.26f * k * m->delta[0];
                pitch = -0.16f * k * m->delta[1];
                if (c.mode == 3) {
                    if (cc.place_pointer)
                        cc.place_pointer(c.pointer[2], c.pointer[3]);
                    else
                        qin::set_pointer_normalised(c.pointer[2], c.pointer[3]);
                }
                break;
            case 1:
                std::fill(std::begin(c.pointer), std::end(c.pointer), 0.0f);
                // Mode 1 feeds the offsets instead of the rates, at one and a half times the
                // strength.
                twist_offset = -0.26f * k * m->delta[0] * 1.5f;
                pitch_offset = -0.16f * k * m->delta[1] * 1.5f;
                break;
            case 2:
                // Old minus new position, so it has to be worked out before the stored position is
                // replaced. Moving from 0.2 to 0.5 gives -0.3.
                c.pointer[0] = c.pointer[2] - m->position[0];
                c.pointer[1] = c.pointer[3] - m->position[1];
                c.pointer[2] = m->position[0];
                c.pointer[3] = m->position[1];
                break;
            default:
                break;
        }
    }
    // With the switch on, the key step follows time: 0.025 at t = 1/30 and 0.0125 at 1/60, which
    // is 0.75 a second. With it off, each step adds 0.025 however long it is.
    const float s = rate_fixes_switch() ? 0.025f * 30.0f * t : 0.025f;
    float throttle_input = 0.0f, turn_input = 0.0f;
    // Up wins when both throttle keys are down. For turn, twist and pitch the second test
    // overwrites the first, so right and down win there.
    if (command_pressed(kCmdThrottleUp)) {
        throttle_input = s;
        c.throttle_held = c.axis_throttle = 0;
    } else if (command_pressed(kCmdThrottleDown)) {
        throttle_input = -s;
        c.throttle_held = c.axis_throttle = 0;
    }
    if (command_pressed(kCmdTurnLeft)) turn_input = 1.0f;
    if (command_pressed(kCmdTurnRight)) turn_input = -1.0f;
    c.jump_input = 0.0f;
    // Stored before jump_keys() and read back after it, so a change the jump keys make to the turn
    // is kept.
    c.turn_input = turn_input;
    float sideways = 0.0f, ahead = 0.0f;
    c.jump_keys(t, sideways, ahead);
    turn_input = c.turn_input;
    PocketCallbacks& pc = pocket_callbacks();
    c.reticle_zoom(pc.hud && c.vehicle != nullptr ? pc.hud(c.vehicle) : nullptr, false);
    // Tested after the mouse, so a held key replaces the mouse's rate instead of adding to it.
    if (command_pressed(kCmdTwistLeft)) twist = 1.0f;
    if (command_pressed(kCmdTwistRight)) twist = -1.0f;
    if (command_pressed(kCmdPitchUp)) pitch = 1.0f;
    if (command_pressed(kCmdPitchDown)) pitch = -1.0f;
    c.fire = command_pressed(kCmdTrigger1) ? 1 : 0;
    const float mv = std::clamp(throttle_input, -1.0f, 1.0f);
    if (c.axis_throttle != 0) {
        // The input is the throttle itself here, while the next branch adds it to the present
        // target: 0.5 and a key step of 0.025 become 0.525.
        set_drive_axis(c, mv);
    } else if (mv != 0.0f || c.auto_centre == 0 || c.throttle_held != 0) {
        set_drive_axis(c, c.throttle_target + mv);
    } else {
        // With auto-centre on and no input, the throttle fades to rest: at t = 1/30 the factor is
        // about 0.977, so 0.5 becomes about 0.488. Below 0.05 it is cut to zero, which plain decay
        // would never reach.
        float target = c.throttle_target * fast_exp(-0.7f * t);
        if (std::fabs(target) < 0.05f) target = 0.0f;
        set_drive_axis(c, target);
    }
    c.turn_target = std::clamp(turn_input, -1.0f, 1.0f);
    // While the latch is set, no input leaves the earlier jump target standing. A positive input
    // takes over and releases the latch; 1.4 is capped at 1.
    if (c.jump_input > 0.0f || c.jump_latch == 0) {
        c.jump_target = std::min(c.jump_input, 1.0f);
        c.jump_latch = 0;
    }
    c.jump_sideways = sideways;
    c.jump_forward = ahead;
    approach(c.pitch_rate, pitch, 10.0f, t);
    approach(c.twist_rate, twist, 10.0f, t);
    approach(c.pitch_offset, pitch_offset, 10.0f, t);
    approach(c.twist_offset, twist_offset, 10.0f, t);
    c.smooth(t);
}

}  // namespace korv3
