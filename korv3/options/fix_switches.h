#pragma once
// The program's fix switches and the stretch switch.
//
// fix_switches(): one byte a switch, all set by default. Byte 0 is the
// frame-rate fix (steps the old game counted per frame are scaled by the
// frame time against 30 frames a second, and whole-pixel moves carry their
// fraction); byte 1 the general fix; bytes 2 to 6 mirror the upgrade
// switches. The start-up clears bytes 1 to 6 when every fix is off.
//
// stretch_switch(): on by default; while it is on the HUD layout of a free
// display size is read from the 640 x 480 section and re-anchored to the
// window.
//
// Main thread only.

#include <array>
#include <cstdint>

namespace korv3 {

inline constexpr std::size_t kFixSwitchBytes = 16;
std::array<std::uint8_t, kFixSwitchBytes>& fix_switches();
inline bool frame_rate_fix() {
    return fix_switches()[0] != 0;
}
std::uint8_t& stretch_switch();

}  // namespace korv3
