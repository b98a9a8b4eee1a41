#pragma once
// The game's keyboard, mouse and joystick on SDL, in the terms of the old input
// API the engine was written against. One object per game session: the
// start-up fills its settings, window and callbacks; the pump hands it every
// event that no earlier consumer took; the engine creates, acquires and reads
// its devices.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/input.h"
#include "sdlfe/input/joystick.h"
#include "sdlfe/input/keycodes.h"
#include "sdlfe/window/event_sink.h"

struct SDL_Window;
struct SDL_Joystick;
union SDL_Event;

namespace sdlfe {

struct WindowFrame;

class SdlInput : public platform::Input, public EventSink {
public:
    SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;
    // Closes an open gamepad or joystick; queued key events are dropped.
    ~SdlInput() override;

    // platform::Input.
    bool create_device(std::int32_t kind) override;
    void release_device(std::int32_t kind) override;
    std::int32_t acquire(std::int32_t kind) override;
    bool peek_mouse_motion(float& x, float& y, std::int32_t& whole_x, std::int32_t& whole_y) override;
    std::int32_t unacquire(std::int32_t kind) override;
    std::int32_t read_key_events(platform::InputEvent* records, std::uint32_t& count) override;
    std::int32_t mouse_state(platform::MouseState& state) override;
    bool last_mouse_motion(float& x, float& y) override;
    std::int32_t joystick_state(platform::JoystickState& state) override;
    void set_cooperative_level(std::int32_t kind, std::uint32_t flags) override;
    std::int32_t joystick_caps(std::uint32_t& flags, std::uint32_t& axis_count) override;
    bool is_gamepad() override;
    void set_gamepad_flags(std::uint32_t flags) override;
    bool joystick_plugged_in() override;
    std::int32_t axis_name(std::uint32_t offset, char* buffer, std::uint32_t size) override;
    std::int32_t set_axis_range(std::uint32_t offset, std::int32_t min, std::int32_t max) override;
    std::int32_t get_axis_range(std::uint32_t offset, std::int32_t& min, std::int32_t& max) override;
    std::int32_t set_dead_zone(std::uint32_t offset, std::uint32_t dead_zone) override;

    // A test driver's scripted mouse motion, in pixels, added to the motion
    // the next read reports as the mouse's own would be.
    void add_scripted_motion(float x, float y) {
        acc_x_ += x;
        acc_y_ += y;
    }

    // Every SDL event that no earlier consumer took: keys, the window's focus,
    // mouse motion, buttons and wheel, joysticks added and removed.
    void handle_event(const SDL_Event& event) override;

    // Decides whether the mouse is taken (relative mode, cursor hidden) and
    // whether the system cursor shows. Also called by the in-game setup menu
    // when it opens and closes.
    void update_capture();

    // The open SDL joystick (the gamepad's own when a gamepad is open), or null;
    // the force device rumbles it.
    SDL_Joystick* sdl_joystick() const { return joystick_.sdl_joystick(); }

    // The scale from SDL's pixels to the old game's mouse counts.
    float counts_a_pixel() const;

    // Mode flags as the last capture evaluation left them (the input host reads
    // the windowed and editor-open ones).
    bool windowed_flag() const { return windowed_; }
    bool in_mission_flag() const { return in_mission_; }
    bool editor_open_flag() const { return editor_open_; }
    bool pointer_mode() const { return pointer_mode_; }
    // The mouse is taken (relative mode on, as far as this object asked for it).
    bool mouse_taken() const { return taken_; }
    // The player or a focus loss let the mouse go in a windowed mission.
    bool let_go() const { return let_go_; }
    bool has_focus_flag() const { return has_focus_; }
    bool cursor_hidden() const { return cursor_hidden_; }
    // Bit 0 left, bit 1 right, bit 2 middle, following the button events (the
    // start-up's test probes read it).
    std::uint32_t button_mask() const { return button_mask_; }

    // Settings: the kv3.cfg values joystick= (part of the wanted joystick's
    // name) and joystick_axes=.
    std::string joystick;
    std::string joystick_axes;

    // Environment callbacks; each is called only when set.
    // The joystick's axis usages; unset, its HID report descriptor is read.
    std::function<std::vector<std::uint16_t>(SDL_Joystick*)> hid_axis_usages;
    // The window's size in pixels; unset, SDL's (0 without a window).
    std::function<void(std::int32_t& w, std::int32_t& h)> window_size;
    // The game runs in a window on the desktop rather than full screen.
    std::function<bool()> is_windowed;
    // The game is in a mission.
    std::function<bool()> in_mission;
    // Moves the game's pointer to a window pixel.
    std::function<void(float x, float y)> set_pointer;
    // The in-game editor is open over the game.
    std::function<bool()> editor_open;
    // The in-game setup menu is open.
    std::function<bool()> menu_open;
    // The window really has the keyboard focus; unset, the focus follows SDL's
    // focus events alone.
    std::function<bool()> has_focus;
    // The window is in front but SDL has not noted it: asks the system to
    // announce it again.
    std::function<bool()> nudge_focus;
    // A description of the focus state for log lines.
    std::function<std::string()> focus_report;
    // The time in nanoseconds; unset, SDL's.
    std::function<std::uint64_t()> clock_ns;
    // Raw mouse motion is wanted.
    std::function<bool()> raw_mouse_on;
    // Raw motion counts since the previous call; false when none are available.
    std::function<bool(float& x, float& y)> raw_counts;

    // The game window (not owned; null in runs without one) and its frame
    // record (not owned; may be null).
    SDL_Window* window = nullptr;
    const WindowFrame* window_frame = nullptr;

    // Counts a pixel while the window has no size yet.
    float default_mouse_scale = 1.0f;

private:
    static constexpr int kKinds = 3;
    static constexpr std::uint32_t kQueueSize = 128;
    static constexpr int kButtons = 4;

    struct Device {
        bool created = false;
        bool acquired = false;
        bool lost = false;
        std::uint32_t coop = 0;
    };

    // What the mouse did over one mission, logged when it ends.
    struct MissionStats {
        std::uint64_t motion_events = 0;
        std::uint64_t under_a_pixel = 0;
        double sdl_pixels = 0.0;
        double counts_to_game = 0.0;
        double raw_counts = 0.0;
        double sensitivity_total_at_start = 0.0;
        float sensitivity_x = 0.0f;
        float sensitivity_y = 0.0f;
    };

    static bool valid_kind(std::int32_t kind) { return kind >= 0 && kind < kKinds; }
    std::uint64_t now_ns() const;
    std::string focus_suffix() const;
    bool raw_available() const;
    // The mouse is frozen: windowed, let go, in a mission, the editor closed.
    bool frozen() const;

    // input.cpp
    void on_key(const SDL_Event& event);
    void clear_key_queue();

    // mouse.cpp
    void refresh_focus();
    void focus_loss_reset();
    // The window has the focus again at `ns`: a mouse let go by the focus loss is taken back.
    void focus_back(std::uint64_t ns);
    void on_focus_gained(std::uint64_t timestamp_ns);
    void evaluate_capture();
    bool wanted_capture(bool editor, bool menu) const;
    bool capture_differs(bool want) const;
    void set_capture(bool want);
    void keep_speed_hint();
    void chord_key(int scancode, bool down, bool repeat);
    void retake_check(bool key);
    void on_mouse_button(const SDL_Event& event);
    void on_mouse_motion(const SDL_Event& event);
    void on_mouse_wheel(const SDL_Event& event);
    void zero_motion();
    void enter_mission();
    void log_mission_stats();

    std::array<Device, kKinds> devices_{};

    // Keyboard: a ring of at most 128 events.
    std::array<platform::InputEvent, kQueueSize> queue_{};
    std::uint32_t queue_head_ = 0;
    std::uint32_t queue_count_ = 0;
    bool overflow_ = false;
    std::uint32_t sequence_ = 0;

    // Focus.
    bool has_focus_ = true;
    std::int32_t nudge_count_ = 0;
    std::uint64_t last_nudge_ns_ = 0;  // 0 = never
    bool in_focus_update_ = false;

    // Modes.
    bool windowed_ = false;
    bool in_mission_ = false;
    bool editor_open_ = false;
    bool pointer_mode_ = false;

    // Capture.
    bool taken_ = false;
    std::uint64_t taken_ns_ = 0;
    bool first_motion_seen_ = false;
    bool no_motion_reported_ = false;
    std::int32_t retake_count_ = 0;
    std::int32_t retake_total_ = 0;
    std::uint64_t last_retake_ns_ = 0;  // 0 = never

    // Player release.
    bool let_go_ = false;
    bool take_back_pending_ = false;
    bool focus_click_pending_ = false;
    std::uint64_t focus_back_ns_ = 0;

    // Release chord.
    std::uint32_t chord_keys_ = 0;
    bool chord_armed_ = false;
    bool other_key_ = false;

    // Buttons.
    std::array<std::uint8_t, kButtons> held_{};
    std::array<std::uint8_t, kButtons> latched_{};
    std::array<bool, kButtons> swallow_{};
    std::uint32_t button_mask_ = 0;

    // Pointer, window pixels.
    float pointer_x_ = 0.0f;
    float pointer_y_ = 0.0f;
    bool pointer_known_ = false;

    bool cursor_hidden_ = false;

    // Motion, in counts.
    float acc_x_ = 0.0f;
    float acc_y_ = 0.0f;
    float acc_wheel_ = 0.0f;
    float frac_x_ = 0.0f;
    float frac_y_ = 0.0f;
    float last_x_ = 0.0f;
    float last_y_ = 0.0f;
    float fallback_x_ = 0.0f;
    float fallback_y_ = 0.0f;
    bool fallback_in_use_ = false;
    bool fallback_reported_ = false;
    bool raw_seen_ = false;

    // The system-speed hint last set: -1 none yet, 0 "0", 1 "1".
    int speed_hint_ = -1;

    MissionStats stats_{};

    SdlJoystick joystick_;
};

}  // namespace sdlfe
