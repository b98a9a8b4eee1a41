#pragma once
// The input module's pointer record and the parts of its state that exist so
// far: what the 2D host copies for its pointer, what the input object's mouse
// statistics read, and the reset the 2D host asks for.

#include <cstddef>
#include <cstdint>

namespace qin {

// The pointer record (60 bytes). The 2D host copies it whole, so its size and
// the offsets of the fields it reads are fixed; the other bytes belong to parts
// of the module that are not built here and stay zero.
struct PointerRecord {
    std::int32_t x = 0;  // position in game pixels
    std::int32_t y = 0;
    std::uint8_t reserved_a[16] = {};
    std::int32_t dx = 0;  // movement of the last reading
    std::int32_t dy = 0;
    std::uint8_t reserved_b[20] = {};
    std::uint32_t button_masks[2] = {};
};
static_assert(sizeof(PointerRecord) == 60);
static_assert(offsetof(PointerRecord, y) == 4);
static_assert(offsetof(PointerRecord, dx) == 24);
static_assert(offsetof(PointerRecord, dy) == 28);
static_assert(offsetof(PointerRecord, button_masks) == 52);

// The module's one pointer record.
PointerRecord& pointer_record();

// Puts the game's pointer at window pixel (x, y), mapped to game pixels by the
// current host. The system pointer is not moved.
void set_pointer_pixels(std::int32_t x, std::int32_t y);

// The module's reset of the keyboard buffer, the key tables and the pointer.
void reset_keys();

// The input state, so far the fields the mouse statistics read.
struct InputState {
    // Running total of the mouse counts after the sensitivity factors (both
    // axes, absolute values).
    double motion_total = 0.0;
    // The sensitivity factors ("MOUSE SENSITIVITY") of the two axes.
    float accel_x = 1.3f;
    float accel_y = 1.3f;
    // The game's screen size for the pointer; 0 until set.
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The module's one input state.
InputState& input_state();

}  // namespace qin
