#pragma once
// For the benchmarks that set a whole process of ours beside another program:
// one start of a program, straight (no shell between, whose start would
// count), and the turn-about loop that runs ours and the other program once
// each an iteration, the first of them changing each iteration, with no
// untimed run before, so that each process's start, its first reads and its
// exit are in the figures.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

extern char** environ;

namespace kv3bench {

// Where a started program's output goes: left to this process's (both
// streams), its standard output kept in `Ran::out` (its errors left to this
// process's), or both thrown away.
enum class Output { inherit, capture, discard };

struct Ran {
    int code = -1;  // the exit code; -1 when it could not start or did not exit
    std::string out;
    struct rusage usage {};  // what it used (its peak memory among it)
};

// Runs `words` (the first one the program, searched in PATH when it names no
// folder) with `env` as its environment (this process's when null).
inline Ran run_process(const std::vector<std::string>& words, Output output = Output::discard,
                       char* const* env = nullptr) {
    Ran ran;
    int pipe_ends[2] = {-1, -1};
    if (output == Output::capture && ::pipe(pipe_ends) != 0) return ran;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output == Output::capture) {
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    } else if (output == Output::discard) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed =
        posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env != nullptr ? env : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output == Output::capture) {
        ::close(pipe_ends[1]);
        if (failed == 0) {
            char buffer[4096];
            ssize_t got;
            while ((got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
                if (got > 0) ran.out.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(pipe_ends[0]);
    }
    if (failed != 0) return ran;
    int status = 0;
    while (::wait4(pid, &status, 0, &ran.usage) < 0 && errno == EINTR) {
    }
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

// Whether `words` ran and ended with exit code 0, its output thrown away.
inline bool succeeds(const std::vector<std::string>& words) {
    return run_process(words).code == 0;
}

// The same with its standard output kept in `out`.
inline bool succeeds(const std::vector<std::string>& words, std::string& out) {
    Ran ran = run_process(words, Output::capture);
    out = std::move(ran.out);
    return ran.code == 0;
}

// One side of a pair: `prepare` runs untimed before each run (a target
// removed, say); `run` is timed and says whether it worked, else the
// benchmark ends with `failure`.
struct Side {
    std::function<void()> prepare;
    std::function<bool()> run;
    std::string failure;
};

// This process's environment with `extra` (NAME=VALUE words) added, in the
// form a spawn takes: `pointers()`, null-ended, valid while it lives.
class Environment {
public:
    explicit Environment(const std::vector<std::string>& extra) {
        for (char** e = environ; *e != nullptr; ++e) text_.emplace_back(*e);
        text_.insert(text_.end(), extra.begin(), extra.end());
        for (std::string& e : text_) pointers_.push_back(e.data());
        pointers_.push_back(nullptr);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    char* const* pointers() const { return pointers_.data(); }

private:
    std::vector<std::string> text_;
    std::vector<char*> pointers_;
};

// Keeps a kv3 run from asking the network for its games catalog.
inline constexpr const char* kNoCatalog = "KV3_CATALOG_URL=file:///nonexistent/games.json";

// Folders the runs write, removed when the row ends however it ends.
struct RemovedAtEnd {
    std::vector<std::filesystem::path> folders;
    ~RemovedAtEnd() {
        std::error_code ec;
        for (const std::filesystem::path& folder : folders) std::filesystem::remove_all(folder, ec);
    }
};

// `check` run after the first pair only (a comparison too slow for every one);
// true after every later pair.
inline std::function<bool()> after_first_pair(std::function<bool()> check) {
    return [check = std::move(check), done = false]() mutable {
        if (done) return true;
        done = true;
        return check();
    };
}

// Runs `ours` and `theirs` once each an iteration, turn about (ours first in
// one, theirs first in the next), with no untimed run before; after each pair
// `check` (when given) compares what the two made and may end the benchmark
// itself by returning false. The iteration's time is ours; the seconds of
// every run of each are summed into `ours_total` and `theirs_total`. False
// when the benchmark ended with an error.
inline bool turn_about(benchmark::State& state, const Side& ours, const Side& theirs, double& ours_total,
                       double& theirs_total, const std::function<bool()>& check = {}) {
    using Clock = std::chrono::steady_clock;
    bool ours_first = true;
    for (auto _ : state) {
        double mine_seconds = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool run_ours = (turn == 0) == ours_first;
            const Side& side = run_ours ? ours : theirs;
            if (side.prepare) side.prepare();
            const Clock::time_point start = Clock::now();
            const bool ran = side.run();
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (!ran) {
                state.SkipWithError(side.failure.c_str());
                return false;
            }
            (run_ours ? ours_total : theirs_total) += seconds;
            if (run_ours) mine_seconds = seconds;
        }
        ours_first = !ours_first;
        if (check && !check()) return false;
        state.SetIterationTime(mine_seconds);
    }
    return true;
}

}  // namespace kv3bench
