#include "korv3/engine/base/game_clock.h"

#include "platform/clock.h"

namespace korv3 {

constinit GameClock game_clock{};

namespace {

constinit platform::Clock* clock_source = nullptr;
// The millisecond count at the previous tick or reset, to tell a wrap of the
// 32-bit count from a plain step.
constinit std::uint32_t last_ms = 0;

// The single-precision value nearest 0.001, widened: the game has always
// turned milliseconds into seconds with this factor, and the steps the
// simulation sees depend on it to the last bit.
constexpr double seconds_per_ms = 0.0010000000474974513;

double seconds_from_ms(std::uint32_t ms) {
    return static_cast<double>(ms) * seconds_per_ms;
}

// The finest count the source has: its nanoseconds, or its milliseconds in
// nanoseconds when it answers none. `ms` is the reading already taken, so
// that both counts of one tick come from the same moment when the source has
// only milliseconds.
std::uint64_t count_ns(std::uint32_t ms) {
    const std::uint64_t ns = clock_source != nullptr ? clock_source->ticks_ns() : 0;
    if (ns != 0) return ns;
    return static_cast<std::uint64_t>(ms) * 1000000u;
}

}  // namespace

void set_clock_source(platform::Clock* clock) {
    clock_source = clock;
}

std::uint32_t clock_ms() {
    if (clock_source == nullptr) return 0;
    // The game's time has always been a 32-bit millisecond count.
    return static_cast<std::uint32_t>(clock_source->ticks_ms());
}

std::uint64_t game_clock_reset() {
    GameClock& c = game_clock;
    c.now = 0.0f;
    c.step = 0.0f;
    c.game_time = 0.0f;
    c.raw_step = 0.0f;
    c.raw_time = 0.0f;

    const std::uint32_t ms = clock_ms();
    last_ms = ms;
    c.last = static_cast<float>(seconds_from_ms(ms));
    const std::uint64_t count = count_ns(ms);
    c.last_count = count;
    c.elapsed = 0;
    return count;
}

std::uint64_t game_clock_tick() {
    GameClock& c = game_clock;
    const std::uint32_t ms = clock_ms();
    const double t = seconds_from_ms(ms);
    c.now = static_cast<float>(t);

    // The fresh time in double against the stored single-precision last
    // time, as the game always measured its steps.
    if (ms < last_ms) {
        // Differs from the old game: the 32-bit count wraps after about 49.7
        // days; the step across the wrap is the unsigned difference instead of
        // a step of minus 49.7 days.
        c.raw_step = static_cast<float>(seconds_from_ms(ms - last_ms));
    } else {
        c.raw_step = static_cast<float>(t - static_cast<double>(c.last));
    }
    last_ms = ms;
    c.step = c.scale * c.raw_step;
    c.scale = 1.0f;
    c.raw_time += c.raw_step;

    // The cap holds for the scaled step: a sped-up frame cannot pass it either.
    if (c.cap_switch != 0 && c.step > c.largest_step) c.step = c.largest_step;

    c.last = c.now;
    c.game_time += c.step;

    const std::uint64_t count = count_ns(ms);
    c.elapsed = count >= c.last_count ? count - c.last_count : 0;
    c.last_count = count;
    return c.elapsed;
}

}  // namespace korv3
