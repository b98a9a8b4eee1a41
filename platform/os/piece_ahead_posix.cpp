#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/os/piece_ahead.h"
#include "platform/os/system_file.h"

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

// The run queue's average over the last minute and the threads runnable at
// this moment, the caller among them: the first and the fourth field of
// /proc/loadavg ("0.61 4.41 6.17 1/239 9788"), from one read. False where
// the system has no such file. The decimal is read by hand, since strtod
// follows the locale the game may have set.
bool read_proc_loadavg(double& average, long& runnable) {
    char text[128];
    if (os::read_system_file("/proc/loadavg", text, sizeof text) == 0) return false;
    char* end = nullptr;
    const long whole = std::strtol(text, &end, 10);
    if (end == text || whole < 0) return false;
    average = static_cast<double>(whole);
    if (*end == '.') {
        double unit = 0.1;
        for (++end; *end >= '0' && *end <= '9'; ++end, unit /= 10) average += unit * (*end - '0');
    }
    const char* at = end;
    // Past the averages of five and fifteen minutes.
    for (int skip = 0; skip < 2; ++skip) {
        while (*at == ' ') ++at;
        while (*at != '\0' && *at != ' ') ++at;
    }
    while (*at == ' ') ++at;
    runnable = std::strtol(at, &end, 10);
    return end != at && *end == '/';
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
    long runnable = 0;
    if (read_proc_loadavg(load, runnable)) {
        // The threads runnable now, the caller aside, not the average of the
        // last minute, which lags a minute behind both ways: a machine that
        // has just become busy is not yet busy by it (a walk then ran its
        // threads beside processors all taken, in 3.2 to 3.9 times cat's time
        // instead of 2.1 to 2.6), and one that has just become quiet still is.
        load = static_cast<double>(std::max(runnable - 1, 0L));
    } else if (::getloadavg(&load, 1) != 1) {
        return true;
    }
    return load + static_cast<double>(threads) <= static_cast<double>(processors);
}

}  // namespace platform
