#pragma once
// The joystick half of the game's input: one SDL joystick or gamepad, chosen
// among those attached, read as the old joystick record with the old axes'
// ranges and dead zones, and followed as it is taken out and plugged back in.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/input.h"
#include "sdlfe/input/joystick_map.h"

struct SDL_Joystick;
struct SDL_Gamepad;
union SDL_Event;

namespace sdlfe {

class SdlJoystick {
public:
    SdlJoystick() = default;
    ~SdlJoystick();
    SdlJoystick(const SdlJoystick&) = delete;
    SdlJoystick& operator=(const SdlJoystick&) = delete;

    // Notes that a joystick is wanted and, when nothing is open, opens one.
    bool open();
    bool is_open() const;
    // Closes the open device and forgets an unplugged one.
    void close();
    // The record from the open device, or the centred record while unplugged;
    // with neither the record is left alone.
    void fill_state(platform::JoystickState& out);
    bool unplugged() const;
    std::int32_t caps(std::uint32_t& flags, std::uint32_t& axis_count);
    bool is_gamepad() const;
    void set_gamepad_flags(std::uint32_t flags);
    // The plugged-in flag, cleared by the call.
    bool take_plugged_in();
    std::int32_t axis_name(std::uint32_t offset, char* buffer, std::uint32_t size);
    std::int32_t set_axis_range(std::uint32_t offset, std::int32_t min, std::int32_t max);
    std::int32_t get_axis_range(std::uint32_t offset, std::int32_t& min, std::int32_t& max);
    std::int32_t set_dead_zone(std::uint32_t offset, std::uint32_t value);
    // Joysticks and gamepads added and removed.
    void handle_device_event(const SDL_Event& event);
    // For the force device.
    SDL_Joystick* sdl_joystick() const;

    // Which SDL axis feeds each old axis, and where that came from.
    const JoystickAxisMap& axis_map() const { return map_; }
    const std::string& axis_source() const { return axis_source_; }

    // The kv3.cfg values joystick= and joystick_axes=.
    std::string joystick_setting, joystick_axes_setting;
    // The joystick's axis usages; unset, its HID report descriptor is read.
    std::function<std::vector<std::uint16_t>(SDL_Joystick*)> hid_axis_usages;

private:
    // Opens the device as a gamepad when asked and possible, else as a
    // joystick; notes its instance id.
    bool open_device(std::uint32_t instance_id, bool as_gamepad);
    void close_device();
    void decide_axis_map();
    void read_device(platform::JoystickState& out);
    void centred_state(platform::JoystickState& out) const;
    double gamepad_axis_value(int axis) const;

    SDL_Gamepad* gamepad_ = nullptr;
    SDL_Joystick* joystick_ = nullptr;  // the gamepad's own when a gamepad is open
    std::uint32_t instance_id_ = 0;
    std::array<std::uint8_t, 16> guid_{};

    JoystickAxisMap map_ = kNoAxes;
    std::string axis_source_;
    std::array<JoystickAxisSetup, kJoystickAxes> setups_{};

    bool unplugged_ = false;
    bool was_gamepad_ = false;
    platform::JoystickState last_state_{};
    bool wanted_ = false;
    bool plugged_in_ = false;
    std::uint32_t gamepad_flags_ = 0;
};

}  // namespace sdlfe
