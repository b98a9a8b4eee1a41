// The POSIX side of piped children: pipes made close-on-exec, posix_spawn with
// the pipe ends moved onto the standard streams and every other descriptor
// closed, non-blocking reads and writes on this side.

#include "platform/os/piped.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern char** environ;

namespace platform::os {

namespace {

std::string describe_error(int code) {
    std::string text = std::strerror(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.')) text.pop_back();
    return text + " (" + std::to_string(code) + ")";
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int mark_by_listing() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    const int own = ::dirfd(dir);
    int count = 0;
    bool failed = false;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd < 3 || fd == own) continue;
        const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
        if (flags < 0) continue;  // closed meanwhile
        if ((flags & FD_CLOEXEC) == 0) {
            if (::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC) != 0) {
                failed = true;
                continue;
            }
            ++count;
        }
    }
    ::closedir(dir);
    return failed ? -1 : count;
}

}  // namespace

int mark_descriptors_close_on_exec() {
#if defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return 0;
#elif defined(SYS_close_range)
    // Headers older than the flag: the kernel's value of CLOSE_RANGE_CLOEXEC.
    if (::syscall(SYS_close_range, 3u, ~0u, 4u) == 0) return 0;
#endif
    return mark_by_listing();
}

PipedProcess::PipedProcess(std::int64_t id, int input, int output, std::intptr_t process)
    : id_(id), input_(input), output_(output), process_(process) {}

PipedProcess::~PipedProcess() {
    close_fd(input_);
    close_fd(output_);
    if (!reaped_) {
        int status = 0;
        ::waitpid(static_cast<pid_t>(id_), &status, WNOHANG);
    }
}

std::size_t PipedProcess::read(void* buffer, std::size_t size, PipeStatus& status) {
    if (output_ < 0) {
        status = PipeStatus::failed;
        return 0;
    }
    for (;;) {
        const ssize_t n = ::read(output_, buffer, size);
        if (n > 0) {
            status = PipeStatus::ready;
            return static_cast<std::size_t>(n);
        }
        if (n == 0) {
            status = size == 0 ? PipeStatus::ready : PipeStatus::closed;
            return 0;
        }
        if (errno == EINTR) continue;
        status = errno == EAGAIN || errno == EWOULDBLOCK ? PipeStatus::not_ready : PipeStatus::failed;
        return 0;
    }
}

std::size_t PipedProcess::write(const void* data, std::size_t size, PipeStatus& status) {
    if (input_ < 0) {
        status = PipeStatus::failed;
        return 0;
    }
    // A child that stopped reading would raise SIGPIPE, which ends the whole
    // program by default: it is held back for this thread and taken away
    // again, and the write reports the closed pipe instead.
    sigset_t pipe_only;
    sigset_t old_mask;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
    ssize_t n = 0;
    int error = 0;
    do {
        n = ::write(input_, data, size);
        error = n < 0 ? errno : 0;
    } while (n < 0 && error == EINTR);
    if (error == EPIPE && !was_pending) {
        const timespec zero{};
        while (sigtimedwait(&pipe_only, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    if (n >= 0) {
        status = PipeStatus::ready;
        return static_cast<std::size_t>(n);
    }
    if (error == EAGAIN || error == EWOULDBLOCK) {
        status = PipeStatus::not_ready;
    } else {
        status = error == EPIPE ? PipeStatus::closed : PipeStatus::failed;
    }
    return 0;
}

void PipedProcess::close_input() {
    close_fd(input_);
}

bool PipedProcess::wait(bool block, int* exit_code) {
    if (!reaped_) {
        int status = 0;
        pid_t got = 0;
        do {
            got = ::waitpid(static_cast<pid_t>(id_), &status, block ? 0 : WNOHANG);
        } while (got < 0 && errno == EINTR);
        if (got == 0) return false;
        reaped_ = true;
        if (got < 0) {
            exit_code_ = -1;
        } else if (WIFEXITED(status)) {
            exit_code_ = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            exit_code_ = 128 + WTERMSIG(status);
        }
    }
    if (exit_code) *exit_code = exit_code_;
    return true;
}

bool PipedProcess::kill(bool force) {
    if (reaped_ || id_ <= 0) return false;
    return ::kill(static_cast<pid_t>(id_), force ? SIGKILL : SIGTERM) == 0;
}

std::unique_ptr<PipedProcess> start_piped_program(const PipedOptions& options, std::string* reason) {
    auto fail = [&](int code) -> std::unique_ptr<PipedProcess> {
        if (reason) *reason = describe_error(code);
        return nullptr;
    };
    if (options.arguments.empty() || options.arguments[0].empty()) return fail(EINVAL);
    for (const std::string& a : options.arguments)
        if (a.find('\0') != std::string::npos) return fail(EINVAL);

    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    auto close_all = [&] {
        for (int* fd : {&in_pipe[0], &in_pipe[1], &out_pipe[0], &out_pipe[1]}) close_fd(*fd);
    };
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return fail(errno);
    if (options.stdin_pipe && ::pipe2(in_pipe, O_CLOEXEC) != 0) {
        const int code = errno;
        close_all();
        return fail(code);
    }

    posix_spawn_file_actions_t actions;
    if (int code = posix_spawn_file_actions_init(&actions); code != 0) {
        close_all();
        return fail(code);
    }
    int code = 0;
    if (options.stdin_pipe) {
        code = posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    } else {
        code = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (code == 0) code = posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    if (code == 0 && options.stderr_joined) code = posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 2);
    // The child closes everything above the standard streams itself too, so
    // that a descriptor opened meanwhile by another thread cannot slip through.
    if (code == 0) code = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (code != 0) {
        posix_spawn_file_actions_destroy(&actions);
        close_all();
        return fail(code);
    }

    std::vector<char*> argv;
    for (const std::string& a : options.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    code = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close_fd(in_pipe[0]);
    close_fd(out_pipe[1]);
    if (code != 0) {
        close_all();
        return fail(code);
    }
    for (int fd : {in_pipe[1], out_pipe[0]})
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return std::make_unique<PipedProcess>(child, in_pipe[1], out_pipe[0]);
}

}  // namespace platform::os
