#pragma once
// The calls that led here, for a report a developer looks up in the program's
// symbol map: return addresses, and the address the program was loaded at.

#include <cstdint>

namespace platform::os {

// Fills `frames` with up to `count` return addresses of this thread's calls,
// this function's caller first; the number filled.
int call_frames(void** frames, int count);

// The address the executable or library holding `code` was loaded at; 0 when
// the system cannot tell.
std::uint64_t load_address_of(const void* code);

}  // namespace platform::os
