#pragma once
// The one way the program opens a player's or the game's file for reading.
// Only a regular file (a link to one included) is opened: a fifo, a socket, a
// device or a folder is refused at once, since reading one could block the
// program for good or never end. The file is opened without waiting, checked
// on the open handle (so nothing can be swapped in between) and then read
// normally.

#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

// A read-only descriptor of the regular file at `path` (close-on-exec), or -1
// with errno set: ENOENT when nothing is there, EINVAL when something other
// than a regular file is, the system's own code for any other failure.
int open_regular_fd(const char* path);

// The same as a C stream opened "rb"; null with errno as above.
std::FILE* open_regular_file(const char* path);
inline std::FILE* open_regular_file(const std::string& path) {
    return open_regular_file(path.c_str());
}

enum class ReadWhole { ok, missing, failed, too_large };

// Reads the whole regular file at `path` into `out` (replacing what it held).
// `missing` when nothing is there, `failed` when it cannot be opened or read
// or is no regular file, `too_large` when it holds more than `max_bytes` (then
// nothing of it is kept). The size is checked before anything is read, and no
// more than `max_bytes` + 1 bytes are ever read, however large the file is.
ReadWhole read_regular_file(const std::string& path, std::string& out, std::size_t max_bytes);

// Reads what is left of the open descriptor `fd` into `out` (replacing what it
// held), with the same limit and outcomes; the descriptor stays open. The size
// of a regular file is checked before anything is read, and no more than
// `max_bytes` + 1 bytes are ever read.
ReadWhole read_open_fd(int fd, std::string& out, std::size_t max_bytes);

// A new file at `path`, opened for reading and writing in byte mode ("w+b"),
// created exclusively (nothing already there, not even a link, is ever opened)
// and readable and writable by its owner alone. Null with errno set when
// something is there or the file cannot be made.
std::FILE* create_new_file(const std::string& path);

}  // namespace platform
