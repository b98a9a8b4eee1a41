#pragma once
// The input module's one state record and its device side: start-up and
// shutdown, the user counts of the three devices, the mouse with its
// acceleration and normalised forms, the pointer, the joystick, and the names
// of the device errors. The keyboard is in keyboard.h, the command map in
// command_map.h.
//
// Main thread only, like the devices it reads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/input.h"

namespace qin {

struct CmdMap;

// A press handler: a command's (given the command index) or a key's (given
// the key code). Key presses pass the key's record as the second value.
using Handler = std::int64_t (*)(std::int32_t index, std::int64_t a, std::int64_t b, std::int64_t c);

// Receives each typed character with its key code and the context it was
// installed with.
using CharCallback = void (*)(std::int32_t character, std::int32_t code, std::uint64_t context);

// Key codes: a scan code 0-221 plus 0x100 Alt, 0x200 Ctrl, 0x400 Shift.
inline constexpr std::int32_t kMaxKeyCode = 2013;
inline constexpr std::size_t kKeyCodes = 2014;
inline constexpr std::size_t kScanCodes = 222;
inline constexpr std::int32_t kAlt = 0x100;
inline constexpr std::int32_t kCtrl = 0x200;
inline constexpr std::int32_t kShift = 0x400;

// Button and key states: 0 up, 1 went down in this reading, 2 held, 4 went up.
inline constexpr std::uint32_t kWentDown = 1;
inline constexpr std::uint32_t kHeld = 2;
inline constexpr std::uint32_t kWentUp = 4;

// Joystick buttons a command can name (1-10 without the fixes switch).
inline constexpr std::int32_t kJoystickButtons = 128;

// Result codes the module reports or answers.
inline constexpr std::int32_t kGenericError = static_cast<std::int32_t>(0x80004005u);

struct KeyRecord {
    std::uint32_t state = 0;
    Handler handler = nullptr;
};

// The mouse record (60 bytes) that the 2D objects, the editor and the mech
// controls read.
struct MouseRecord {
    std::int32_t x = 0;  // pointer place in game pixels
    std::int32_t y = 0;
    std::int32_t wheel = 0;  // sum of all wheel deltas
    float nx = 0.0f;         // place from -1 to 1 around the screen centre
    float ny = 0.0f;
    float nwheel = 0.0f;  // (wheel - 500) x 0.002
    std::int32_t dx = 0;  // accelerated motion of the last reading, pixels
    std::int32_t dy = 0;
    std::int32_t dwheel = 0;
    float ndx = 0.0f;  // the motion in the -1..1 scale
    float ndy = 0.0f;
    float ndwheel = 0.0f;
    std::int32_t left = 0;  // button states
    std::int32_t right = 0;
    std::int32_t middle = 0;
};
static_assert(sizeof(MouseRecord) == 60);
static_assert(offsetof(MouseRecord, dx) == 24);
static_assert(offsetof(MouseRecord, dy) == 28);
static_assert(offsetof(MouseRecord, left) == 48);
static_assert(offsetof(MouseRecord, middle) == 56);

// One joystick axis as the module set it up (280 bytes).
struct JoystickAxisInfo {
    std::int32_t min = 0;
    std::int32_t max = 0;
    float scale = 0.0f;          // 2 / (max - min)
    float centre = 0.0f;         // (min + max) x 0.5
    std::int32_t dead_zone = 0;  // 1/10000 of the range
    char name[260] = {};         // empty when the device lacks the axis
};
static_assert(sizeof(JoystickAxisInfo) == 280);

struct InputState {
    platform::Input* device = nullptr;
    std::int32_t started = 0;
    std::int32_t ready = 0;
    // Bit 0 opened, bit 1 suspended.
    std::uint8_t keyboard_flags = 0;
    std::uint8_t controller_flags = 0;
    std::uint8_t mouse_flags = 0;
    std::uint16_t keyboard_users = 0;
    std::uint16_t controller_users = 0;
    std::uint16_t mouse_users = 0;

    // Keyboard.
    std::uint32_t buffer_ready = 0;
    std::uint8_t keyboard_created = 0;
    std::array<platform::InputEvent, 128> events{};
    std::uint32_t events_read = 0;
    std::vector<std::int32_t> pressed;
    std::uint32_t pressed_count = 0;
    std::uint32_t modifiers = 0;
    std::uint32_t first_key = 0;
    std::array<KeyRecord, kKeyCodes> keys{};
    // How many of `keys` may hold a handler: none when 0, so clearing the
    // handlers (every map change, every controls file read) walks no table.
    std::int32_t handlers_bound = 0;
    std::array<std::uint8_t, kKeyCodes> swallowed{};
    CharCallback char_callback = nullptr;
    std::uint64_t context = 0;

    // Joystick.
    std::int32_t controller_opened = 0;
    std::uint16_t controller_missing_users = 0;
    std::uint8_t controller_arrived = 0;
    std::uint8_t controller_present = 0;
    platform::JoystickState joy_now{};
    platform::JoystickState joy_before{};
    std::int32_t axis_mask = 0;
    std::int32_t force_capable = 0;
    std::int32_t force_attack = 0;
    std::int32_t force_fade = 0;
    std::array<JoystickAxisInfo, 6> axes{};
    platform::JoystickState joy_read{};

    // Mouse.
    std::int32_t mouse_open = 0;
    std::uint8_t mouse_present = 0;
    platform::MouseState mouse_now{};
    platform::MouseState mouse_before{};
    std::int32_t centre_y = 0;
    platform::MouseState mouse_read{};
    float scale_x = 0.0f;
    float scale_y = 0.0f;
    float wheel_scale = 0.0f;
    std::int32_t wheel_centre = 0;
    std::int32_t centre_x = 0;
    std::int32_t mouse_acquired = 0;
    std::int32_t width = 0;  // 0 until set
    std::int32_t height = 0;
    MouseRecord mouse;
    // The sensitivity factors ("MOUSE SENSITIVITY") of the two axes.
    float accel_x = 1.3f;
    float accel_y = 1.3f;
    float carry_x = 0.0f;
    float carry_y = 0.0f;
    float raw_x = 0.0f;
    float raw_y = 0.0f;
    std::uint8_t raw_valid = 0;
    float fraction_x = 0.0f;
    float fraction_y = 0.0f;
    // Running total of the accelerated motion (both axes, absolute values).
    double motion_total = 0.0;
    std::int32_t mouse_mode = 5;
    std::int32_t mouse_result = 1;

    // Command maps: the current one (may be null), the stack (top last) and
    // the base map, which the state owns.
    CmdMap* current_map = nullptr;
    std::vector<CmdMap*> map_stack;
    CmdMap* base_map = nullptr;

    // Display names of keys (per scan code), joystick buttons 0-128 and mouse
    // buttons 0-3, each with its named mark.
    std::array<std::string, kScanCodes> key_names;
    std::array<std::uint8_t, kScanCodes> key_named{};
    std::array<std::string, kJoystickButtons + 1> button_names;
    std::array<std::uint8_t, kJoystickButtons + 1> button_named{};
    std::array<std::string, 4> mouse_button_names;
    std::array<std::uint8_t, 4> mouse_button_named{};
};

// The module's one input state.
InputState& input_state();

// ---- Module.

// The device `init` takes (not owned; null for none).
void set_input_device(platform::Input* device);
// 0 on start, 1 when already started, -1 without a device.
std::int32_t init(std::int32_t start);
// 0, or 1 when not started.
std::int32_t shutdown();
// Keyboard flush, joystick reset, mouse reset.
void reset_all();
// The module's reset that the 2D host's flush_input asks for: as reset_all.
void reset_keys();
// Resets and un-suspends each suspended device (joystick, keyboard, mouse).
void resume();
// 1 once after a joystick was opened late, else 0.
std::int32_t controller_arrived();
// One more user of the mouse (of the joystick); the count.
std::int32_t mouse_acquire();
std::int32_t controller_acquire();
// One user less, never below 0 (the joystick's missing count while none is
// open); the count.
std::int32_t mouse_release();
std::int32_t controller_release();
// 1 when `code` is 0; else reports the code's name (kind 2048) and gives 0.
std::int32_t report_error(std::int32_t code, const char* source, std::int32_t line);
// The name a device result code is reported by.
const char* error_name(std::int32_t code);
// The per-frame reading: a late joystick, then the mouse, the joystick and
// the keyboard, each while opened, not suspended and used.
void poll(bool dispatch);

// ---- Mouse and pointer.

void set_screen_size(std::int32_t width, std::int32_t height);
void set_pointer_normalised(float x, float y);
void set_pointer_pixels(std::int32_t x, std::int32_t y);
void centre_pointer();
// Always succeeds (1).
std::int32_t mouse_open();
void mouse_close();
// Stores the reading's result in mouse_result.
void mouse_poll(bool dispatch);
std::int32_t mouse_read(bool dispatch);
void mouse_update();
void mouse_reset();
MouseRecord& button_state();
// Copies the record into `target` (when given); mouse_result.
std::int32_t mouse_record_copy(MouseRecord* target);
// What the next reading would make of the motion gathered so far.
bool mouse_peek(MouseRecord& target);
// State of button 1-3 (left, right, middle); 0 for others.
std::int32_t mouse_button(std::int32_t button);
// 1-3 for the first button held over two readings, else 0.
std::int32_t mouse_wait_button(bool wait);
void set_mouse_accel(float x, float y);
std::int32_t set_mouse_mode(std::int32_t mode);

// ---- Joystick.

std::int32_t controller_open();
void controller_close();
std::int32_t controller_opened();
bool controller_active();
std::int32_t controller_force_capable();
const platform::JoystickState* controller_poll(bool dispatch);
const platform::JoystickState& controller_state();
const std::array<JoystickAxisInfo, 6>& controller_axes();
void controller_reset();
// State of button 1-128; 0 for others.
std::int32_t joystick_button(std::int32_t button);
std::int32_t joystick_wait_button(bool wait);

}  // namespace qin
