#include "draxel/qin/input_state.h"

#include "draxel/qin/host.h"

namespace qin {

PointerRecord& pointer_record() {
    static PointerRecord record;
    return record;
}

void set_pointer_pixels(std::int32_t x, std::int32_t y) {
    current_host().window_to_game(x, y);
    PointerRecord& p = pointer_record();
    p.x = x;
    p.y = y;
}

void reset_keys() {
    // The keyboard's event buffer and key tables join here when the module's
    // keyboard side exists; the pointer is all there is to reset so far.
    pointer_record() = PointerRecord{};
}

InputState& input_state() {
    static InputState state;
    return state;
}

}  // namespace qin
