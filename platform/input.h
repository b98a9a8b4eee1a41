#pragma once
// The input devices as the rebuilt engine's input module asks for them, in the
// terms it was written against: a keyboard (kind 0), a mouse (1) and a joystick
// (2), cooperative levels, acquisition, buffered key events and state records
// in the 32-bit layouts of the old API, and its result codes.

#include <cstdint>

namespace platform {

// Result codes (the old API's values).
inline constexpr std::int32_t kInputOk = 0;
inline constexpr std::int32_t kInputBufferOverflow = 1;
inline constexpr std::int32_t kInputNotAcquired = static_cast<std::int32_t>(0x8007000Cu);
inline constexpr std::int32_t kInputLost = static_cast<std::int32_t>(0x8007001Eu);
inline constexpr std::int32_t kInputObjectNotFound = static_cast<std::int32_t>(0x80070002u);

// Device kinds.
inline constexpr std::int32_t kKeyboard = 0;
inline constexpr std::int32_t kMouse = 1;
inline constexpr std::int32_t kJoystick = 2;

// Cooperative-level flags.
inline constexpr std::uint32_t kCoopExclusive = 1;
inline constexpr std::uint32_t kCoopNonExclusive = 2;
inline constexpr std::uint32_t kCoopForeground = 4;
inline constexpr std::uint32_t kCoopBackground = 8;

// One buffered key event (16 bytes).
struct InputEvent {
    std::uint32_t key;       // the old key code, 1 to 221
    std::uint32_t data;      // 0x80 pressed, 0 released
    std::uint32_t time_ms;   // the event's time in milliseconds
    std::uint32_t sequence;  // per-object counter of queued events, from 0
};
static_assert(sizeof(InputEvent) == 16);

// The mouse's state record (16 bytes).
struct MouseState {
    std::int32_t x;
    std::int32_t y;
    std::int32_t wheel;
    std::uint8_t buttons[4];  // 0x80 down: left, right, middle, fourth
};
static_assert(sizeof(MouseState) == 16);

// The joystick's state record (272 bytes).
struct JoystickState {
    std::int32_t x, y, z, rx, ry, rz;
    std::int32_t sliders[2];
    std::uint32_t pov[4];  // hundredths of a degree clockwise from north; 0xFFFFFFFF centred
    std::uint8_t buttons[128];
    std::uint8_t reserved[96];  // stays zero
};
static_assert(sizeof(JoystickState) == 272);

class Input {
public:
    // Operation 0.
    virtual ~Input() = default;
    // 1.
    virtual bool create_device(std::int32_t kind) = 0;
    // 2.
    virtual void release_device(std::int32_t kind) = 0;
    // 3.
    virtual std::int32_t acquire(std::int32_t kind) = 0;
    // 4: mouse motion not yet read, as floats and as whole counts.
    virtual bool peek_mouse_motion(float& x, float& y, std::int32_t& whole_x, std::int32_t& whole_y) = 0;
    // 5.
    virtual std::int32_t unacquire(std::int32_t kind) = 0;
    // 6: moves up to `count` events; `count` becomes the number moved.
    virtual std::int32_t read_key_events(InputEvent* records, std::uint32_t& count) = 0;
    // 7.
    virtual std::int32_t mouse_state(MouseState& state) = 0;
    // 8.
    virtual bool last_mouse_motion(float& x, float& y) = 0;
    // 9.
    virtual std::int32_t joystick_state(JoystickState& state) = 0;
    // 10.
    virtual void set_cooperative_level(std::int32_t kind, std::uint32_t flags) = 0;
    // 11.
    virtual std::int32_t joystick_caps(std::uint32_t& flags, std::uint32_t& axis_count) = 0;
    // 12.
    virtual bool is_gamepad() = 0;
    // 13.
    virtual void set_gamepad_flags(std::uint32_t flags) = 0;
    // 14: cleared by the call.
    virtual bool joystick_plugged_in() = 0;
    // 15.
    virtual std::int32_t axis_name(std::uint32_t offset, char* buffer, std::uint32_t size) = 0;
    // 16.
    virtual std::int32_t set_axis_range(std::uint32_t offset, std::int32_t min, std::int32_t max) = 0;
    // 17.
    virtual std::int32_t get_axis_range(std::uint32_t offset, std::int32_t& min, std::int32_t& max) = 0;
    // 18.
    virtual std::int32_t set_dead_zone(std::uint32_t offset, std::uint32_t dead_zone) = 0;

protected:
    Input() = default;
    Input(const Input&) = default;
    Input& operator=(const Input&) = default;
};

}  // namespace platform
