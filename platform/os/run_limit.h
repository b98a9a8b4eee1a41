#pragma once
// The wall-clock limit of a run nobody watches, process-wide: the session sets
// it as such a run begins, and both the message pump and the long steps inside
// one pass (a mission's load runs its scripts within a single pass) ask it, so
// the run ends at its limit even while a load holds the pump.

#include <cstdint>
#include <string>

namespace platform::os {

// The run's limit starts now and passes `limit_ms` later.
void set_run_limit(std::uint64_t limit_ms);
// No limit (the default).
void clear_run_limit();
// Whether a limit is set and has passed.
bool run_limit_passed();
// The limit set last, in milliseconds (0 without one).
std::uint64_t run_limit_ms();
// The limit as the lines that tell of it say it: "1800 s", "1.500 s".
std::string run_limit_text();

}  // namespace platform::os
