#pragma once
// The control source of a vehicle: the one place the mech update asks each
// step for its driving values (throttle, turn, torso rates, jump jets, fire).
// The player's keys and axes, a remote player's state and an AI brain each
// fill the same fields; `smooth` moves the current values towards their
// targets. Main thread only.

#include <cstdint>

#include "draxel/qin/controls_file.h"
#include "korv3/mech/pocket_state.h"

namespace korv3 {

struct VehicleRecord;
class PocketControls;

// e^x from the bits of an f32: int(x × 12102200) added to the bits of 1.0f.
// Differs from the old game: the integer is saturated, so a large argument
// (a step time of 0 divided into a rate) gives 0 or the largest finite value
// instead of wrapping into a wrong number.
float fast_exp(float x);

// Player command codes the control sources read.
enum ControlCommand : std::int32_t {
    kCmdTurnLeft = 2,
    kCmdTurnRight = 3,
    kCmdPitchUp = 4,
    kCmdPitchDown = 5,
    kCmdTwistLeft = 8,
    kCmdTwistRight = 9,
    kCmdJumpUp = 12,
    kCmdJumpForward = 13,
    kCmdJumpBackward = 14,
    kCmdJumpLeft = 15,
    kCmdJumpRight = 16,
    kCmdJumpTurnLeft = 17,
    kCmdJumpTurnRight = 18,
    kCmdReticleZoom = 20,
    kCmdThrottleUp = 24,
    kCmdThrottleDown = 25,
    kCmdThrottleReverse = 26,
    kCmdThrottle1 = 27,
    kCmdThrottle2 = 28,
    kCmdThrottle0 = 36,
    kCmdTrigger1 = 61,
};

// The four axis bindings (Throttle, Twist, Pitch, LR) {axis code, scale,
// intercept, dead zone} and the defaults flag. The record is the one the
// controls files read and write (it is handed to the input module on first
// use). Axis codes: 0 none, 1..6 joystick X, Y, Z, Rx, Ry, Rz, 7 and 8 its
// sliders, 9..11 mouse X, Y, Z.
using AxisBinding = qin::AxisBinding;
struct AxisBindings : qin::AxisBindings {
    // 1 while the bindings are the device defaults.
    std::uint8_t defaults = 1;
    // Code, scale and intercept; the defaults flag kept.
    void set(std::int32_t axis, std::int32_t code, float scale, float intercept);
    void set_code(std::int32_t axis, std::int32_t code);
    // All four values; the bindings are no longer the device defaults.
    void set_all(std::int32_t axis, const AxisBinding& binding);
};
AxisBindings& axis_bindings();

// The device records the axes read (controls callbacks 1 to 3).
struct JoystickState {
    float axes[6] = {};               // X, Y, Z, Rx, Ry, Rz
    float sliders[2] = {};            // raw 0..65535
    std::uint32_t hat = 0xFFFFFFFFu;  // hundredths of degrees; low 16 bits all set: centred
};
struct JoystickCalibration {
    float offset[6] = {};
    float scale[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
};
struct MouseState {
    float position[3] = {};  // pointer X, Y (-1..1) and the wheel
    float delta[3] = {};     // their change this step
};

class MechControls {
public:
    virtual ~MechControls() = default;
    // The operations of every kind of source, in their order.
    // The first: where the reticle position lies (the last two pointer
    // values) for the player's controls; none for the others.
    virtual const float* reticle() const { return nullptr; }
    // The target being tracked becomes the entity of this handle.
    virtual void take_target(std::uint32_t handle);
    virtual void set_goal(void* entity) { (void)entity; }
    virtual void pilot_step(float t) { (void)t; }
    // The source's last step before it goes.
    virtual void finish(float t) { pilot_step(t); }
    virtual void attach(VehicleRecord* driven) { vehicle = driven; }
    // The source that drives the vehicle after a change request.
    virtual MechControls* next_source() { return this; }
    virtual PocketControls* as_pocket() { return nullptr; }
    // True when the holder deletes the source with itself.
    virtual bool owned() { return true; }
    virtual void command(std::int32_t code);
    virtual void brain_command(void* entity) { (void)entity; }
    virtual void get_up() {}
    virtual void reset_inputs();
    virtual bool is_ai() const { return false; }
    virtual std::int32_t step(float t);

    std::int32_t smooth(float t);
    void set_mode(std::uint32_t mode);
    void stop();
    void reset_devices(std::uint32_t flags);

    std::uint32_t device_flags = 0;
    std::uint32_t mode = 2;
    float throttle = 0.0f;
    float turn = 0.0f;
    float pitch_rate = 0.0f;
    float twist_rate = 0.0f;
    float jump = 0.0f;
    float jump_sideways = 0.0f;
    float jump_forward = 0.0f;
    float pitch_offset = 0.0f;
    float twist_offset = 0.0f;
    std::uint8_t fire = 0;
    std::uint32_t change_request = 0;
    std::uint8_t axis_throttle = 0;
    std::uint8_t jump_latch = 0;
    std::uint8_t throttle_held = 0;
    std::uint8_t auto_centre = 1;
    float last_axis_throttle = 0.0f;
    std::uint8_t axis_seen = 0;
    float throttle_target = 0.0f;
    float turn_target = 0.0f;
    float jump_target = 0.0f;
    std::uint8_t reverse = 0;
    std::uint32_t last_hat = 1;
    std::uint8_t drive_flags[2] = {0, 1};
    // The target being tracked: its distance, the previous distance, its
    // handle.
    float target_distance = 0.0f;
    float target_previous = 0.0f;
    std::uint32_t target_handle = 0;
    VehicleRecord* vehicle = nullptr;
    // Pointer deltas X and Y, then the reticle position X and Y (-1..1).
    float pointer[4] = {};

    // The vehicle's rates (throttle down, throttle up, turn), per second.
    float throttle_down_rate = 3.0f;
    float throttle_up_rate = 1.0f;
    float turn_rate = 4.0f;
};

// The throttle target clamped to -1..1; the reverse flag from its sign (kept
// for 0). False for a positive value.
bool set_drive_axis(MechControls& controls, float value);

// The player's keyboard, mouse and joystick; one at a time.
class PlayerControls : public MechControls {
public:
    ~PlayerControls() override;
    const float* reticle() const override { return &pointer[2]; }
    void pilot_step(float t) override;
    // Never deleted by a holder.
    bool owned() override { return false; }
    std::int32_t step(float t) override;
    void command(std::int32_t code) override;
    // The pilot's order list (handed over by a brain; owned) and its reverse
    // flag.
    void* orders = nullptr;
    std::uint8_t orders_reverse = 0;
    // The jump-jet keys of a step (thrust and directions) and the reticle
    // zoom key (with the zoom sound for the player's own step).
    void jump_keys(float t, float& sideways, float& ahead);
    void reticle_zoom(void* hud, bool sound);
    // The analog inputs of this step (the axes fill them).
    float throttle_input = 0.0f;
    float turn_input = 0.0f;
    float pitch_input = 0.0f;
    float twist_input = 0.0f;
    float jump_input = 0.0f;
};

// The player commands whose presses reach the player's mech, in the order
// they are bound.
inline constexpr std::int32_t kPlayerCommandCount = 95;
extern const std::int32_t kPlayerCommandCodes[kPlayerCommandCount];
// Binds a command code to the player's press handler (the mission hooks'
// bind_command, installed by the wiring); empty: nothing is bound.
using PlayerCommandBinder = void (*)(std::int32_t code);
void set_player_command_binder(PlayerCommandBinder binder);

// The player controls: made once, then reset with the new device flags. The
// first call binds the player command codes.
PlayerControls* player_controls_create(std::uint32_t device_flags);
PlayerControls* player_controls_get();
// Makes another source (the squad menu, or none) the current player controls.
void player_controls_set(PlayerControls* controls);

// The squad command menu laid over the player's controls (its parent): the
// mech keeps moving under the keys, the throttle keys 1 to 4 choose menu
// items, and closing hands every driving value back.
class PocketControls : public PlayerControls {
public:
    ~PocketControls() override;
    // Closes the menu; when the parent takes the vehicle back the menu
    // deletes itself, so the caller must not touch it afterwards.
    void finish(float t) override;
    void attach(VehicleRecord* driven) override;
    MechControls* next_source() override;
    PocketControls* as_pocket() override { return this; }
    bool owned() override;
    std::int32_t step(float t) override;
    void command(std::int32_t code) override;
    // The squad menu's panel (made and destroyed through the pocket
    // callbacks) and the value taken at attach.
    void* panel = nullptr;
    std::int32_t panel_x = -140;
    std::int32_t panel_y = 95;
    std::uint32_t attach_value = 0;

    std::int32_t saved_value = -1;
    // Bit 0 keeps jump and fire working while the menu is open.
    std::uint32_t options = 0;
    MechControls* parent = nullptr;
    PlayerControls* saved_player = nullptr;
    std::int32_t order_code = 2;
};

// The lance order of a menu's order code, given over the menu's controls:
// the source to use next. Empty: the menu stays.
using SquadOrder = MechControls* (*)(MechControls* controls, std::int32_t order_code);
void set_squad_order(SquadOrder order);

// Opens the menu over controls that drive a vehicle; else the given controls.
MechControls* pocket_open(MechControls* controls, std::uint32_t device_flags);
// Closes it: the parent, or the pocket controls when they drive no vehicle.
MechControls* pocket_close(PocketControls* pocket, bool delete_it);
// The player's step without the analog axes.
void pocket_input(PocketControls& controls, float t);

// A remote player's mech: the network writes its targets, fire and jump
// values; its step smooths.
class NetControls : public MechControls {};

// Frees the current player controls' order list and clears its reverse flag.
void player_controls_clear_orders();
// Frees the lists of the vehicle control sources at a mission's end. The
// control sources here are owned by their vehicles and go with them; no list
// of them is kept, so there is none to free.
void control_lists_free();

// ---- Analog axes.
// Look commands the joystick hat issues.
inline constexpr std::int32_t kCmdLookLeft = 98;
inline constexpr std::int32_t kCmdLookRight = 99;
inline constexpr std::int32_t kCmdLookUp = 100;
inline constexpr std::int32_t kCmdLookDown = 101;
inline constexpr std::int32_t kCmdLookFront = 102;

// The value of a control channel as the control sources read it: 1 to 6 the
// source's axes through the calibration (none: the axes as they are), 7 and 8
// the source's two sliders, 9 to 11 the pointer record's place and wheel; 0
// for any other channel, or without the source or record the channel needs.
float control_channel_value(std::int32_t channel, const JoystickState* source, const MouseState* record,
                            const JoystickCalibration* calibration);
// The mouse as the control sources read it: the controls callbacks' mouse
// state when that entry is filled, else the input module's own pointer record
// (its place, -1..1 round the centre, and the wheel; their change of this reading).
const MouseState* controls_mouse_state();
// The raw value of an axis code (calibrated joystick axes, sliders, mouse
// pointer): its channel over the devices of the controls callbacks; 0 for an
// unbound or unknown code or a missing device.
float axis_raw(std::int32_t code);
// raw × scale + intercept, 0 inside the dead zone.
float axis_value(const AxisBinding& binding);
// The throttle through the reverse zone: -1..0 below e = 0.325, 0 up to
// 0.425, 0..1 above.
float throttle_axis_value(const AxisBinding& binding);
struct AxisReading {
    float throttle = 0.0f;
    float turn = 0.0f;
    float pitch_rate = 0.0f;
    float twist_rate = 0.0f;
    float pitch_offset = 0.0f;
    float twist_offset = 0.0f;
    bool throttle_read = false;
};
void read_axes(MechControls& controls, float t, AxisReading& out);

// Whether a command's state has a bit of the pressed mask (3), read through
// entry 0 of the controls callbacks (the input module's state when empty).
bool command_pressed(std::int32_t code);

}  // namespace korv3
