// The POSIX side of starting a helper that outlives the game. The helper is
// started through a short-lived middle process, which is waited for at once:
// the helper is then the child of the system's reaper, not of the game, so it
// never stays behind as a zombie of the game once it ends. Only calls that are
// safe after fork() in a program with threads run in the two new processes.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tolvek/download/start_helper.h"

extern char** environ;

namespace tolvek {
namespace {

// Makes `fd` the descriptor `target`, reading or writing the null device.
bool null_stream(int target, int flags) {
    const int fd = ::open("/dev/null", flags);
    if (fd < 0) return false;
    if (fd == target) return true;
    const bool moved = ::dup2(fd, target) == target;
    ::close(fd);
    return moved;
}

// The helper's own start, in the grandchild: a session of its own, so that the
// game's end (and its terminal's) does not take it along; the standard streams
// from the null device; no other descriptor of the game. A failure is written
// to `report` as its errno; a start closes `report` (close-on-exec) unwritten.
[[noreturn]] void become_helper(char* const argv[], const char* folder, int report) {
    int failure = 0;
    // The report moves above the standard streams (a game started without them
    // may have been given one of their numbers for it), then to 3, the one
    // descriptor kept besides them.
    if (report < 3) {
        const int moved = ::fcntl(report, F_DUPFD_CLOEXEC, 3);
        if (moved < 0) ::_exit(127);
        report = moved;
    }
    if (::setsid() < 0 || !null_stream(0, O_RDONLY) || !null_stream(1, O_WRONLY) || !null_stream(2, O_WRONLY))
        failure = errno;
    if (failure == 0 && report != 3) {
        if (::dup3(report, 3, O_CLOEXEC) == 3)
            report = 3;
        else
            failure = errno;
    }
    if (failure == 0) {
        ::closefrom(4);
        if (folder != nullptr && ::chdir(folder) != 0) failure = errno;
    }
    if (failure == 0) {
        ::execve(argv[0], argv, environ);
        failure = errno;
    }
    if (failure == 0) failure = EINVAL;
    while (::write(report, &failure, sizeof failure) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

}  // namespace

bool start_helper(const std::vector<std::string>& arguments, const std::string& working_folder) {
    if (arguments.empty() || !helper_arguments_safe(arguments)) return false;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const char* folder = working_folder.empty() ? nullptr : working_folder.c_str();

    // The helper's start reports back through this pipe: nothing before its end
    // when the program started, the reason's errno when it did not.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;

    const pid_t middle = ::fork();
    if (middle == 0) {
        const pid_t helper = ::fork();
        if (helper == 0) become_helper(argv.data(), folder, report[1]);
        ::_exit(helper < 0 ? 1 : 0);
    }
    ::close(report[1]);
    bool started = middle > 0;
    if (started) {
        int status = 0;
        pid_t waited;
        while ((waited = ::waitpid(middle, &status, 0)) < 0 && errno == EINTR) {
        }
        // ECHILD: the game lets the system reap its children itself; the report tells.
        if (waited == middle) started = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (started) {
        int failure = 0;
        ssize_t got;
        while ((got = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
        }
        started = got == 0;
    }
    ::close(report[0]);
    return started;
}

}  // namespace tolvek
