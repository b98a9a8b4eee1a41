// The POSIX side of starting programs: posix_spawn with an environment built
// from this process's own plus the caller's variables.

#include "platform/os/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace platform::os {

namespace {

// The system's text for an error code, without the trailing line ends, blanks
// and full stops, followed by the code in parentheses.
std::string describe_error(int code) {
    std::string text = std::strerror(code);
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) text = "error";
    return text + " (" + std::to_string(static_cast<unsigned>(code)) + ")";
}

bool holds_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// posix_spawn's file actions and attributes, released on every path.
class SpawnSetup {
public:
    SpawnSetup() {
        actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
        attributes_ok_ = posix_spawnattr_init(&attributes_) == 0;
    }
    ~SpawnSetup() {
        if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
        if (attributes_ok_) posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool ok() const { return actions_ok_ && attributes_ok_; }
    posix_spawn_file_actions_t* actions() { return &actions_; }
    posix_spawnattr_t* attributes() { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    bool actions_ok_ = false;
    bool attributes_ok_ = false;
};

bool is_disk_file(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool start_program(const ProgramStart& start, std::int64_t* process_id, std::string* reason) {
    auto fail = [&](int code) {
        if (reason) *reason = describe_error(code);
        return false;
    };
    // A NUL would silently cut an argument short, and a name holding "=" would
    // set a different variable than asked: refuse both rather than start a
    // program with other arguments than the caller gave.
    if (start.program.empty() || holds_nul(start.program)) return fail(EINVAL);
    for (const std::string& argument : start.arguments)
        if (holds_nul(argument)) return fail(EINVAL);
    for (const auto& [name, value] : start.environment)
        if (name.empty() || holds_nul(name) || holds_nul(value) || name.find('=') != std::string::npos)
            return fail(EINVAL);

    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view variable(*entry);
        std::string_view name = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const auto& extra : start.environment)
            if (extra.first == name) replaced = true;
        if (!replaced) environment.emplace_back(variable);
    }
    for (const auto& [name, value] : start.environment) environment.push_back(name + "=" + value);

    std::vector<char*> argv;
    argv.reserve(start.arguments.size() + 2);
    argv.push_back(const_cast<char*>(start.program.c_str()));
    for (const std::string& argument : start.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);

    SpawnSetup setup;
    if (!setup.ok()) return fail(ENOMEM);
    // Only the standard streams go to the new process; the log set-up of a
    // restarted run must not find this process's other files held open.
    if (int code = posix_spawn_file_actions_addclosefrom_np(setup.actions(), 3); code != 0) return fail(code);

    // On POSIX there is no suspended start to resume, nor a foreground right
    // to hand over: `suspended_then_resumed` starts the program plainly.
    pid_t child = 0;
    int code = posix_spawn(&child, start.program.c_str(), setup.actions(), setup.attributes(), argv.data(),
                           envp.data());
    if (code != 0) return fail(code);
    if (process_id) *process_id = child;
    return true;
}

std::string own_program_path() {
    // Ask with a small buffer first and double it while the answer fills it
    // (and so may be cut), up to a buffer of 32768 characters or more.
    for (std::size_t size = 260;; size *= 2) {
        std::string buffer(size, '\0');
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length <= 0) return {};
        if (static_cast<std::size_t>(length) < size) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        if (size >= 32768) return {};
    }
}

std::int64_t own_process_id() {
    return static_cast<std::int64_t>(getpid());
}

bool allow_set_foreground(std::int64_t pid) {
    // No foreground lock here: there is nothing to allow.
    return pid > 0;
}

bool output_goes_to_file() {
    return is_disk_file(STDOUT_FILENO) || is_disk_file(STDERR_FILENO);
}

}  // namespace platform::os
