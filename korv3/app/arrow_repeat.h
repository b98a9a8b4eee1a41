#pragma once
// The auto-repeat of a list's scroll arrows while the left button is held on
// them, shared by the file lists and the lab's item lists: nothing until the
// delay has run out, one more frame to start, then a click each time the
// interval runs out.

#include <cstdint>

namespace korv3 {

// When the first delay counts as run out: the file lists start repeating once
// the timer is no longer above 0, the lab's item lists only once it is below 0
// (a timer that lands on 0 exactly waits one frame more there).
enum class RepeatStart : std::uint8_t { kAtZero, kBelowZero };

// The arrow the list should click this frame: 0 none, 1 up, 2 down.
//
// `held` is whether the repeat may run at all (the pointer over the list, the
// left button held, repeats allowed); without it the repeat stops and the
// timer goes back to `delay`. Otherwise the timer counts down by dt; the first
// time the delay has run out (as `start` says) the repeat starts (no click
// yet); while repeating, each time it is below 0 it becomes `interval` and
// the hovered arrow (1 up, 2 down) is clicked; over no arrow the repeat stops.
std::int32_t arrow_repeat_step(float& left, std::uint8_t& repeating, float delay, float interval, bool held,
                               float dt, std::int32_t hovered, RepeatStart start);

}  // namespace korv3
