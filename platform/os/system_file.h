#pragma once
// A small file the system writes about itself or a process (under /proc),
// read whole in one read: such a file is made afresh for each read and fits
// in a page. POSIX systems only; Windows asks its own calls for the same.

#include <cstddef>

namespace platform::os {

// Reads `path` into `text`, at most `room - 1` bytes, and ends them with a
// NUL; how many bytes were read, 0 when the file is missing, unreadable or
// empty (`text` is then left as it was).
std::size_t read_system_file(const char* path, char* text, std::size_t room);

}  // namespace platform::os
