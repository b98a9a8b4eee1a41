// The kv3 program's start on the synthetic game, to its first frame and out
// again (hidden, soundless, one fixed frame, no launcher), beside the least an
// SDL GPU program does for its first frame: SDL's video, a GPU device, a
// hidden window of the same size claimed for it, one cleared frame submitted
// (bare_sdl_start). Both are started straight, without a shell, after one
// untimed start of each that brings their files into memory. The counter
// peak_mib is each program's peak resident memory.
//
// Needs a display (run it under xvfb-run on a machine without one).

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "bench/run_kv3.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path& game() {
    static const fs::path folder = [] {
        const fs::path out = kv3test::bench_dir() / "startup";
        fs::remove_all(out);
        kv3test::SyntheticOptions options;
        options.only = kv3test::SyntheticOptions::Part::game;
        kv3test::write_synthetic_game(out, options);
        return out / "game";
    }();
    return folder;
}

// One start of kv3 to its first frame; false when it did not end with 0.
bool start_kv3(struct rusage& used) {
    const fs::path w = kv3test::bench_dir() / "startup-write";
    return kv3bench::run_kv3(KV3_BINARY, w.string(), game().string(), 1, {}, {}, &used) == 0;
}

// One start of the bare SDL program; false when it did not end with 0.
bool start_bare(struct rusage& used) {
    char* argv[] = {const_cast<char*>(KV3_BARE_SDL), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, KV3_BARE_SDL, nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    while (::wait4(pid, &status, 0, &used) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void time_starts(benchmark::State& state, bool (*start)(struct rusage&), const char* what) {
    struct rusage used {};
    if (!start(used)) {
        state.SkipWithError((std::string(what) + " did not end with 0 (no display?)").c_str());
        return;
    }
    double peak_kib = 0;
    for (auto _ : state) {
        const auto before = Clock::now();
        if (!start(used)) {
            state.SkipWithError((std::string(what) + " did not end with 0 (no display?)").c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - before).count());
        peak_kib = std::max(peak_kib, static_cast<double>(used.ru_maxrss));
    }
    state.counters["peak_mib"] = peak_kib / 1024.0;
    state.SetLabel(what);
}

void BM_StartToFirstFrame(benchmark::State& state) {
    time_starts(state, start_kv3, "kv3 --hidden --frames 1 on the synthetic game, start to exit");
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_BareSdlStart(benchmark::State& state) {
    time_starts(state, start_bare, "a bare SDL GPU program: window, device, one cleared frame, exit");
}
KV3_BASELINE(BM_StartToFirstFrame, BM_BareSdlStart)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
