#pragma once
// The game's clock on SDL: real time, or a fixed step of game time per frame
// for reproducible runs. With a step the clock moves only when the start-up's
// idle hook counts a frame (and by `delay`); with pace on it also waits for
// real time to catch up, so that networked runs keep step with the wall clock.

#include <cstdint>

#include "platform/clock.h"

namespace sdlfe {

class SdlClock : public platform::Clock {
public:
    // `step_ms` is the --frame-ms value (0: real time). `network_run` tells
    // whether a network-game or network-test option was given: pace is on
    // when it is and the step is at least 1. Reads SDL's clocks now.
    SdlClock(std::uint32_t step_ms, bool network_run);

    std::uint64_t ticks_ms() override;
    void delay(std::uint32_t ms) override;
    std::uint64_t ticks_ns() override;

    // The pump's idle step: one frame more and, with pace on, a sleep until
    // start + added time + step x frames when that still lies ahead.
    void idle_step();

    std::uint32_t step() const { return step_; }
    bool pace() const { return pace_; }
    std::uint64_t frames() const { return frames_; }

private:
    std::uint32_t step_ = 0;
    bool pace_ = false;
    std::uint64_t start_ms_ = 0;
    std::uint64_t start_ns_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t added_ms_ = 0;
};

}  // namespace sdlfe
