#pragma once
// The CPU time this process has used so far.

namespace platform::os {

// Kernel plus user time of the whole process, in seconds; 0 when the system
// cannot tell.
double process_cpu_seconds();

}  // namespace platform::os
