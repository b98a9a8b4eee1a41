/*
 * Turns a timer and a repeat flag, both kept by the caller between frames, into single arrow
 * clicks.
 */
#include "korv3/app/arrow_repeat.h"

namespace korv3 {

std::int32_t arrow_repeat_step(float& left, std::uint8_t& repeating, float delay, float interval, bool held,
                               float dt, std::int32_t hovered, RepeatStart start) {
    if (!held) {
        repeating = 0;
        left = delay;
        return 0;
    }
    left -= dt;
    if (repeating == 0) {
        // The first time the delay runs out only starts the repeat.
        const bool run_out = start == RepeatStart::kAtZero ? left <= 0.0f : left < 0.0f;
        if (run_out) repeating = 1;
        return 0;
    }
    if (left >= 0.0f) return 0;
    // The overshoot below zero is dropped, so one call gives at most one click however large dt
    // is.
    left = interval;
    if (hovered == 1 || hovered == 2) return hovered;
    repeating = 0;
    return 0;
}

}  // namespace korv3
