/*
 * Reads the system's CPU clock for the whole process and turns it into seconds.
 */
#include "platform/os/cpu_time.h"

#include <time.h>

namespace platform::os {

double process_cpu_seconds() {
    timespec t{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0.0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace platform::os
