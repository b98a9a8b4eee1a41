/*
 * Runs in one of two modes fixed at construction: with a step of 0 it reports SDL's time since the
 * start, otherwise time computed from counted frames and added delays.
 */
#include "sdlfe/desktop/clock.h"

#include <SDL3/SDL_timer.h>

namespace sdlfe {

SdlClock::SdlClock(std::uint32_t step_ms, bool network_run)
    : step_(step_ms),
      pace_(step_ms >= 1 && network_run),
      start_ms_(SDL_GetTicks()),
      start_ns_(SDL_GetTicksNS()) {}

std::uint64_t SdlClock::ticks_ms() {
    if (step_ != 0) {
        // With a step of 16, three frames and one delay(5) this gives 16 * 3 + 5 = 53.
        return step_ * frames_ + added_ms_;
    }
    return SDL_GetTicks() - start_ms_;
}

void SdlClock::delay(std::uint32_t ms) {
    if (step_ != 0) {
        // Stepped time does not sleep here; a paced run makes up the wait in idle_step.
        added_ms_ += ms;
        return;
    }
    SDL_Delay(ms);
}

std::uint64_t SdlClock::ticks_ns() {
    if (step_ != 0) {
        return (step_ * frames_ + added_ms_) * 1000000u;
    }
    return SDL_GetTicksNS() - start_ns_;
}

void SdlClock::idle_step() {
    ++frames_;
    if (!pace_) {
        return;
    }
    const std::uint64_t due = start_ms_ + added_ms_ + step_ * frames_;
    const std::uint64_t now = SDL_GetTicks();
    if (due > now) {
        SDL_DelayNS((due - now) * 1000000u);
    }
}

}  // namespace sdlfe
