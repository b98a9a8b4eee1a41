#pragma once
// What the updater's record files (update.log, tolvek-updates.txt) share: one
// lock per file for the whole process, and reading a file only when it is a
// regular one. They are written through platform::replace_file.

#include <filesystem>
#include <mutex>
#include <string>

namespace tolvek::sdl {

// The one mutex of this process for the file at `path` (paths that are alike
// once made absolute and lexically normal share it). Each read-change-write of a record file holds it throughout,
// so that two threads appending or changing one member each lose nothing.
std::mutex& record_file_mutex(const std::filesystem::path& path);

// The whole file when it is a regular file that could be read; false for a
// missing file, a folder, a fifo or a device (opened without blocking), or a
// failed read. It stands in for the program's one regular-file opener until
// that lands.
bool read_record_file(const std::filesystem::path& path, std::string& out);

}  // namespace tolvek::sdl
