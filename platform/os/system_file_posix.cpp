/*
 * Makes one open, one read and one close; the descriptor is closed before the result is judged.
 */
#include "platform/os/system_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform::os {

std::size_t read_system_file(const char* path, char* text, std::size_t room) {
    // With `room` 0, `room - 1` would wrap round to a huge count.
    if (room < 2) return 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const ssize_t got = ::read(fd, text, room - 1);
    ::close(fd);
    if (got <= 0) return 0;
    text[got] = '\0';
    return static_cast<std::size_t>(got);
}

}  // namespace platform::os
