// The log's system steps on POSIX systems (log_system.h).

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/system_file.h"
#include "sdlfe/startup/log_file.h"
#include "sdlfe/startup/log_system.h"

namespace sdlfe {

namespace {

// A process that has exited but not been reaped yet still answers kill(); its
// state letter in /proc tells it has ended.
bool is_zombie(pid_t pid) {
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%d/stat", static_cast<int>(pid));
    char buf[512];
    const std::size_t n = platform::os::read_system_file(name, buf, sizeof buf);
    if (n == 0) return false;
    const char* close_paren = std::strrchr(buf, ')');
    if (!close_paren || close_paren + 2 >= buf + n) return false;
    return close_paren[2] == 'Z' || close_paren[2] == 'X';
}

bool log_process_running_pid(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
    return !is_zombie(pid);
}

bool set_cloexec(int fd) {
    return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// Moves a descriptor to 3 or above, so that a pipe made while a standard
// descriptor is closed never takes that descriptor's number.
int above_standard(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

}  // namespace

int dup_private(int fd) {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

bool make_private_pipe(int ends[2]) {
    if (::pipe(ends) != 0) return false;
    ends[0] = above_standard(ends[0]);
    ends[1] = above_standard(ends[1]);
    if (ends[0] < 0 || ends[1] < 0 || !set_cloexec(ends[0]) || !set_cloexec(ends[1])) {
        if (ends[0] >= 0) ::close(ends[0]);
        if (ends[1] >= 0) ::close(ends[1]);
        return false;
    }
#ifdef F_SETPIPE_SZ
    (void)::fcntl(ends[1], F_SETPIPE_SZ, 65536);  // a smaller pipe still works
#endif
    return true;
}

bool log_process_running(std::int64_t pid) {
    return pid > 0 && pid <= 0x7fffffff && log_process_running_pid(static_cast<pid_t>(pid));
}

int open_log_file(const std::string& path) {
    // Kept off the standard descriptors: after a failed reopen descriptor 1 is
    // free, and the log must not take it only to be replaced by the pipe.
    return above_standard(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

bool reopen_standard_output(const std::string& path, bool append) {
    return std::freopen(path.c_str(), append ? "a" : "w", stdout) != nullptr;
}

void closed_pipes_fail_writes_on_this_thread() {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
}

void unset_environment(const char* name) {
    ::unsetenv(name);
}

namespace {

// The file route's filter: the program's stdout and stderr become streams
// that hand their bytes to it, and it writes them to descriptors 1 and 2 (the
// log, or whatever a caller put there since).
LogFilter* g_file_filter = nullptr;
std::FILE* g_filtered_out = nullptr;
std::FILE* g_filtered_err = nullptr;

ssize_t filtered_write(void* cookie, const char* data, size_t size) {
    if (g_file_filter != nullptr) g_file_filter->feed(cookie != nullptr ? 1 : 0, data, size);
    return static_cast<ssize_t>(size);
}

void write_descriptor(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void finish_file_filter() {
    if (g_file_filter != nullptr) g_file_filter->finish();
}

// The streams the filter took the place of.
std::FILE* g_plain_out = nullptr;
std::FILE* g_plain_err = nullptr;

}  // namespace

// Gives the program its own standard streams back (a second log opened
// reopens them), saying what the filter still holds first.
void unfilter_standard_streams() {
    if (g_plain_out == nullptr) return;
    finish_file_filter();
    stdout = g_plain_out;
    stderr = g_plain_err;
}

// The filter runs on the writer's own thread: what was written stands in the log.
void settle_standard_streams() {}
void catch_up_standard_streams() {}

// Puts the filter between the program's standard streams and the log.
void filter_standard_streams() {
    const bool again = g_file_filter != nullptr;
    // One object a log, kept to the end: the streams may write until the very end.
    g_file_filter =
        new LogFilter([](const char* data, std::size_t size) { write_descriptor(1, data, size); });
    if (again) {
        stdout = g_filtered_out;
        stderr = g_filtered_err;
        return;
    }
    cookie_io_functions_t io{};
    io.write = &filtered_write;
    static int err_mark = 0;
    std::FILE* out = ::fopencookie(nullptr, "w", io);
    std::FILE* err = ::fopencookie(&err_mark, "w", io);
    if (out == nullptr || err == nullptr) {
        if (out != nullptr) std::fclose(out);
        if (err != nullptr) std::fclose(err);
        return;
    }
    std::setvbuf(out, nullptr, _IONBF, 0);
    std::setvbuf(err, nullptr, _IONBF, 0);
    g_plain_out = stdout;
    g_plain_err = stderr;
    g_filtered_out = out;
    g_filtered_err = err;
    stdout = out;
    stderr = err;
    std::atexit(&finish_file_filter);
}

std::uint64_t working_set_kib() {
    // /proc/self/statm: total pages, then resident pages.
    char buf[256];
    if (platform::os::read_system_file("/proc/self/statm", buf, sizeof buf) == 0) return 0;
    const char* p = buf;
    std::uint64_t fields[2] = {0, 0};
    for (std::uint64_t& field : fields) {
        while (*p == ' ') ++p;
        if (*p < '0' || *p > '9') return 0;
        while (*p >= '0' && *p <= '9') {
            if (field > (UINT64_MAX - 9) / 10) return 0;
            field = field * 10 + static_cast<std::uint64_t>(*p - '0');
            ++p;
        }
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return 0;
    const std::uint64_t page_size = static_cast<std::uint64_t>(page);
    if (fields[1] > UINT64_MAX / page_size) return 0;
    return fields[1] * page_size / 1024;
}

}  // namespace sdlfe
