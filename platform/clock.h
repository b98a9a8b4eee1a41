#pragma once
// The platform's clock as the game reads it: a millisecond count and, where the
// platform has one, a finer nanosecond count. The front end implements it over
// the real clock; tests and reproducible runs stand their own counts behind it.

#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;

    // Operation 1: milliseconds since a fixed start of the platform's choosing.
    virtual std::uint64_t ticks_ms() = 0;
    // Operation 2: lets `ms` milliseconds pass (a fixed-step clock only adds
    // them to its count).
    virtual void delay(std::uint32_t ms) = 0;
    // Operation 3: nanoseconds since that start; 0 when the platform has no
    // such count.
    virtual std::uint64_t ticks_ns() = 0;

protected:
    Clock() = default;
    Clock(const Clock&) = default;
    Clock& operator=(const Clock&) = default;
};

}  // namespace platform
