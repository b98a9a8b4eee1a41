// Reads any bytes as a joystick's HID report descriptor. The axes found are
// Generic Desktop X to Wheel, each once and ascending; the first part of a
// descriptor never declares an axis that the whole one lacks; the axis map
// made from them names only the list's own positions.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sdlfe/input/joystick_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::vector<std::uint16_t> usages = sdlfe::hid_descriptor_axis_usages(bytes);
    if (usages.size() > 9) __builtin_trap();
    for (std::size_t i = 0; i < usages.size(); ++i) {
        if (usages[i] < 0x30 || usages[i] > 0x38) __builtin_trap();
        if (i > 0 && usages[i] <= usages[i - 1]) __builtin_trap();
    }

    const std::vector<std::uint16_t> part = sdlfe::hid_descriptor_axis_usages(bytes.first(size / 2));
    if (!std::includes(usages.begin(), usages.end(), part.begin(), part.end())) __builtin_trap();

    const sdlfe::JoystickAxisMap map = sdlfe::map_from_usages(usages);
    for (const int axis : map) {
        if (axis < -1 || axis >= static_cast<int>(usages.size())) __builtin_trap();
    }
    return 0;
}
