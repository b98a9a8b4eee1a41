/*
 * Adds the process's kernel and user times and scales the sum to seconds.
 */
#include "platform/os/cpu_time.h"

#include <windows.h>

namespace platform::os {

double process_cpu_seconds() {
    FILETIME created{}, ended{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0.0;
    const auto ticks = [](const FILETIME& f) {
        // Widened before the shift, as a 32-bit value cannot be shifted by 32.
        return (static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
    };
    // 100-nanosecond units.
    return static_cast<double>(ticks(kernel) + ticks(user)) / 10000000.0;
}

}  // namespace platform::os
