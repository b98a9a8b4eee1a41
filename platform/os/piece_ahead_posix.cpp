#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/piece_ahead.h"

namespace platform {

int piece_source_of(std::FILE* file) {
    if (file == nullptr) return -1;
    const int fd = ::fileno(file);
    if (fd < 0) return -1;
    // A copy of the descriptor: the stream may be closed, and its number
    // given to another file, while the piece is read.
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

std::size_t read_piece_at(int source, long long offset, unsigned char* into, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(source, into + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void close_piece_source(int source) {
    if (source >= 0) ::close(source);
}

bool processors_to_spare(unsigned threads) {
    long processors = 0;
#ifdef CPU_COUNT
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) processors = CPU_COUNT(&allowed);
#endif
    if (processors <= 0) processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (processors <= 0) return true;
    if (static_cast<double>(threads) > static_cast<double>(processors)) return false;
    double load = 0;
    if (::getloadavg(&load, 1) != 1) return true;
    return load + static_cast<double>(threads) <= static_cast<double>(processors);
}

}  // namespace platform
