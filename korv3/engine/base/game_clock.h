#pragma once
// The game clock: the one record from which the engine modules take the frame
// step and the running game time. Ticked once a loop pass from the platform
// clock; a step is capped so that a long stall (loading, a dragged window)
// does not throw the simulation forward in one jump.

#include <cstdint>

namespace platform {
class Clock;
}

namespace korv3 {

struct GameClock {
    // Seconds; a step longer than this is cut to it while the cap switch is on.
    float largest_step = 0.125f;
    std::int32_t cap_switch = 1;
    // Platform time in seconds at the previous tick and at this one.
    float last = 0.0f;
    float now = 0.0f;
    // Multiplies the next step only; every tick puts it back to 1.
    float scale = 1.0f;
    // The frame step after scaling and capping, and the sum of those steps.
    float step = 0.0f;
    float game_time = 0.0f;
    // The measured step before scaling and capping, and the sum of those.
    float raw_step = 0.0f;
    float raw_time = 0.0f;
    // The platform's count in nanoseconds at the previous tick, and the
    // nanoseconds since it.
    std::uint64_t last_count = 0;
    std::uint64_t elapsed = 0;
    // The fraction of a step that the frame being drawn shows; -1 outside the drawing.
    float tween_fraction = -1.0f;
};

// Read and written in place by the modules that take their time from it.
extern GameClock game_clock;

// The platform clock behind the game clock, or null (then every reading is 0).
// Not owned: the caller keeps it alive while it is set.
void set_clock_source(platform::Clock* clock);

// The source's milliseconds as the game's 32-bit count; 0 without a source.
std::uint32_t clock_ms();

// Starts the clock afresh from the source's current time; the scale, the
// largest step and the cap switch are kept. Returns the count it starts from,
// in nanoseconds (the milliseconds times 1,000,000 when the source has no
// nanoseconds).
std::uint64_t game_clock_reset();

// Advances the clock by the time since the previous tick; returns the
// nanoseconds elapsed since then (0 when the platform's count went backwards).
std::uint64_t game_clock_tick();

}  // namespace korv3
