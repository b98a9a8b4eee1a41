#pragma once
// The joystick's rules that need no device: reading a HID report descriptor
// for the stick's axes, the joystick_axes= text, the axis map made from axis
// usages, the scaling of an axis into its range with its dead zone, and the
// hat directions of the old joystick record.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sdlfe {

// The old joystick's eight axes in the record's order; S0 and S1 are the sliders.
enum JoystickAxis : int { kAxisX, kAxisY, kAxisZ, kAxisRx, kAxisRy, kAxisRz, kAxisS0, kAxisS1 };
inline constexpr int kJoystickAxes = 8;

// For each old axis the SDL axis that feeds it, or -1.
using JoystickAxisMap = std::array<int, kJoystickAxes>;
inline constexpr JoystickAxisMap kNoAxes = {-1, -1, -1, -1, -1, -1, -1, -1};

// The Generic Desktop ids (0x30 X to 0x38 Wheel) of the axes that a report
// descriptor declares as variable input, each once, ascending. Any bytes.
std::vector<std::uint16_t> hid_descriptor_axis_usages(std::span<const std::uint8_t> descriptor);

// Reads a joystick_axes= value: item i (comma separated, spaces trimmed,
// any letter case) names the old axis fed by SDL axis i, "-" none. The map
// holds only the items below `sdl_axes`; false (map untouched) when an item
// is empty, unknown, or names an axis already named.
bool parse_joystick_axes(std::string_view text, int sdl_axes, JoystickAxisMap& map);

// SDL axis j fed by the j-th usage: X to Rz by their ids, Slider, Dial and
// Wheel into S0 then S1 (a third is dropped).
JoystickAxisMap map_from_usages(std::span<const std::uint16_t> usages);

// The map as a joystick_axes= value for SDL axes 0 to sdl_axes - 1.
std::string axis_map_text(const JoystickAxisMap& map, int sdl_axes);

// One old axis's output range and dead zone (hundredths of a percent of the
// half range, 0 to 10000).
struct JoystickAxisSetup {
    std::int32_t min = 0;
    std::int32_t max = 65535;
    std::uint32_t dead_zone = 0;
};

// An SDL joystick axis value as -1 to 1.
double joystick_axis_value(std::int16_t raw);
// A value of -1 to 1 placed in the axis's range after its dead zone.
std::int32_t scale_axis(double value, const JoystickAxisSetup& setup);
// The middle of the axis's range.
std::int32_t axis_middle(const JoystickAxisSetup& setup);

// Direction bits (up 1, right 2, down 4, left 8) as hundredths of a degree
// clockwise from north; 0xFFFFFFFF centred (also for contradictory bits).
inline constexpr std::uint32_t kHatCentred = 0xFFFFFFFFu;
std::uint32_t hat_direction(unsigned bits);

}  // namespace sdlfe
