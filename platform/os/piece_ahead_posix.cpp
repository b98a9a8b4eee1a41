#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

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

namespace {

// The threads runnable at this moment, the caller among them (the fourth
// field of /proc/loadavg, "runnable/all"); below zero where the system does
// not say.
double runnable_now() {
    const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[128];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return -1;
    text[got] = '\0';
    const char* at = text;
    for (int field = 0; field < 3; ++field) {
        while (*at != '\0' && *at != ' ') ++at;
        while (*at == ' ') ++at;
    }
    char* end = nullptr;
    const long runnable = std::strtol(at, &end, 10);
    if (end == at || *end != '/') return -1;
    return static_cast<double>(runnable);
}

}  // namespace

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
    // The average of the last minute lags a minute behind: a machine that
    // has just become quiet has its processors to spare at once.
    const double now = runnable_now();
    if (now >= 0) load = std::min(load, std::max(now - 1, 0.0));
    return load + static_cast<double>(threads) <= static_cast<double>(processors);
}

}  // namespace platform
