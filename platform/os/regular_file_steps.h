#pragma once
// The system's own steps under a file replacement (regular_file.h), one
// implementation for POSIX and one for Windows; the order of the steps and the
// test faults live once, in regular_file.cpp.

#include <cstdio>
#include <filesystem>

namespace platform::file_steps {

// Opens the temporary file for reading and writing in byte mode: made when
// nothing is there, emptied when a regular file of its own (one link, no link
// to elsewhere) is; null, with nothing there touched, for anything else (a
// folder, a link, a fifo, a device, a file with other names).
std::FILE* open_temporary(const std::filesystem::path& temp);

// Renames `from` onto `to`, replacing a file there in one step.
bool rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the file (not a folder); a failure is not told.
void remove_file(const std::filesystem::path& path);

}  // namespace platform::file_steps
