#pragma once
// The drawing module's control record (its frame mode, then a second word
// that the game sets and the mech lab keeps aside while it is open) and the
// background colour with which the 3D output is cleared behind the mech lab's
// turning mech.
//
// Main thread only; one instance of each.

#include <cstdint>

namespace qvid {

struct DrawControl {
    std::int32_t frame_mode = 0;
    std::int32_t word = 0;
};
DrawControl& draw_control();

// Puts the frame mode back to 0.
void reset_frame_mode();

// Red, green and blue, 0 to 255 each; black until the game sets another.
struct BackgroundColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};
BackgroundColour& background_colour();

}  // namespace qvid
