// The kv3 program's start on the synthetic game, to its first frame and out
// again (hidden, soundless, one fixed frame, no launcher), beside the least an
// SDL GPU program does for its first frame: SDL's video, a GPU device, a
// hidden window of the same size claimed for it, one cleared frame submitted
// (bare_sdl_start). Both are started straight, without a shell, after one
// untimed start of each that brings their files into memory. The counter
// peak_mib is each program's peak resident memory.
//
// Then three rows run both programs as whole processes turn about, each
// iteration one run of each, the one that goes first changing from iteration
// to iteration, with a shown 640 x 480 window (kv3 --windowed --window
// 640x480, bare_sdl_start --shown 640 480 N):
// - BM_WindowedStartToMenu: kv3 started to the main menu's first frame (the
//   intro's frames before it) and out, beside the bare program's start, one
//   frame presented and its exit (the baseline counter bare_window_process).
// - BM_WindowedStartPeakMemory: the same runs' peak resident memory, at one
//   millisecond per MiB ("136 ms" is 136 MiB), beside the bare program's
//   (bare_window_memory).
// - BM_MainMenuFrame: a frame of the main menu, the time of a run with
//   kMenuFrames more frames on the menu less the time of the run to the menu,
//   over kMenuFrames, beside a bare frame cleared and presented, worked out
//   alike (bare_clear_and_present).
//
// Two rows more set the launcher's start beside a bare window with SDL's own
// 2D renderer (bare_sdl_start --renderer 1280 720), turn about as above:
// - BM_LauncherStart: kv3 started with no install known, so that its launcher
//   opens on the find screen, to the launcher's first frame shown and out
//   (KV3_LAUNCHER_FRAMES=1), beside the bare window's one frame presented
//   (bare_renderer_process).
// - BM_LauncherStartPeakMemory: the same runs' peak resident memory, one
//   millisecond per MiB (bare_renderer_memory).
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

#include <SDL3/SDL.h>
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

// The frames of a windowed start that reach the main menu's first one: the
// synthetic game's intro hands over to the menu at frame 22.
constexpr int kFramesToMenu = 24;
// The frames on the main menu that BM_MainMenuFrame times.
constexpr int kMenuFrames = 180;

// One windowed run of kv3 of `frames` frames; its seconds, or a negative number when it failed.
double windowed_kv3(int frames, struct rusage& used) {
    const fs::path w = kv3test::bench_dir() / "startup-windowed";
    fs::remove_all(w);
    const Clock::time_point start = Clock::now();
    const int code = kv3bench::run_kv3(KV3_BINARY, w.string(), game().string(), frames,
                                       {"--windowed", "--window", "640x480"}, {}, &used, false);
    return code == 0 ? std::chrono::duration<double>(Clock::now() - start).count() : -1.0;
}

// One run of the bare program with a shown 640 x 480 window and `frames`
// frames; its seconds, or a negative number when it failed.
double shown_bare(int frames, struct rusage& used) {
    const std::string count = std::to_string(frames);
    char* argv[] = {const_cast<char*>(KV3_BARE_SDL),  const_cast<char*>("--shown"),
                    const_cast<char*>("640"),         const_cast<char*>("480"),
                    const_cast<char*>(count.c_str()), nullptr};
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, KV3_BARE_SDL, nullptr, nullptr, argv, environ) != 0) return -1.0;
    int status = 0;
    while (::wait4(pid, &status, 0, &used) < 0 && errno == EINTR) {
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

// One start of kv3's launcher, with no install known, to its first frame and
// out; its seconds, or a negative number when it failed. Its settings and the
// folders it looks in for games are the benchmark's own.
double launcher_kv3(int frames, struct rusage& used) {
    const fs::path home = kv3test::bench_dir() / "startup-launcher";
    fs::remove_all(home);
    fs::create_directories(home);
    const kv3bench::Environment env({"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                     "XDG_CONFIG_HOME=" + (home / "config").string(),
                                     "KV3_LAUNCHER_FRAMES=" + std::to_string(frames),
                                     "SDL_AUDIO_DRIVER=dummy"});
    const Clock::time_point start = Clock::now();
    const kv3bench::Ran ran = kv3bench::run_process({KV3_BINARY, "--write-dir", (home / "w").string()},
                                                    kv3bench::Output::discard, env.pointers());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    used = ran.usage;
    return ran.code == 0 ? seconds : -1.0;
}

// One run of the bare program's window with SDL's first 2D renderer at the
// launcher's size, one frame presented; its seconds, or a negative number when it failed.
double renderer_bare(int, struct rusage& used) {
    const Clock::time_point start = Clock::now();
    const kv3bench::Ran ran = kv3bench::run_process({KV3_BARE_SDL, "--renderer", "1280", "720"});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    used = ran.usage;
    return ran.code == 0 ? seconds : -1.0;
}

// What one iteration of a windowed row measured of one program: the time of
// a start to the menu (or of one frame), of the same with kMenuFrames more,
// and the peak memory of the shorter run, in MiB.
struct Windowed {
    double start = 0;
    double longer = 0;
    double peak_mib = 0;
};

// The two programs a row sets side by side: each run given its frames, and
// the frames of ours that stand for the bare program's one.
struct Peers {
    double (*ours)(int frames, struct rusage& used);
    double (*bare)(int frames, struct rusage& used);
    int ours_frames;
};
constexpr Peers kWindowedPeers{windowed_kv3, shown_bare, kFramesToMenu};
constexpr Peers kLauncherPeers{launcher_kv3, renderer_bare, 1};

// Runs kv3 and the bare program turn about, `ours_first` telling which goes
// first; `longer` also the runs of kMenuFrames more frames. False when a run failed.
bool windowed_pair(const Peers& peers, bool ours_first, bool longer, Windowed& ours, Windowed& bare) {
    for (int turn = 0; turn < 2; ++turn) {
        const bool run_ours = (turn == 0) == ours_first;
        Windowed& into = run_ours ? ours : bare;
        struct rusage used {};
        const int frames = run_ours ? peers.ours_frames : 1;
        double (*run)(int, struct rusage&) = run_ours ? peers.ours : peers.bare;
        into.start = run(frames, used);
        into.peak_mib = static_cast<double>(used.ru_maxrss) / 1024.0;
        if (into.start < 0) return false;
        if (longer) {
            into.longer = run(frames + kMenuFrames, used);
            if (into.longer < 0) return false;
        }
    }
    return true;
}

// A windowed row: `figure` the number an iteration gives of each program
// (seconds, or MiB as milliseconds), reported against `baseline`.
void time_windowed(benchmark::State& state, bool longer, double (*figure)(const Windowed&),
                   const char* baseline, const char* ms_name, const std::string& label,
                   const Peers& peers = kWindowedPeers) {
    Windowed ours, bare;
    if (!windowed_pair(peers, true, longer, ours, bare)) {  // untimed: the files into memory
        state.SkipWithError("kv3 or bare_sdl_start did not end with 0 (no display?)");
        return;
    }
    double our_sum = 0;
    double bare_sum = 0;
    bool ours_first = false;
    for (auto _ : state) {
        if (!windowed_pair(peers, ours_first, longer, ours, bare)) {
            state.SkipWithError("kv3 or bare_sdl_start did not end with 0 (no display?)");
            return;
        }
        ours_first = !ours_first;
        our_sum += figure(ours);
        bare_sum += figure(bare);
        state.SetIterationTime(figure(ours));
    }
    kv3bench::report_ratio(state, baseline, ms_name, our_sum, bare_sum, label);
}

void BM_WindowedStartToMenu(benchmark::State& state) {
    time_windowed(
        state, false, [](const Windowed& w) { return w.start; }, "bare_window_process", "bare_ms",
        "ratio = kv3 --windowed --window 640x480 to the main menu's first frame / a bare SDL GPU window's "
        "start, "
        "one frame presented");
}
BENCHMARK(BM_WindowedStartToMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_WindowedStartPeakMemory(benchmark::State& state) {
    time_windowed(
        state, false, [](const Windowed& w) { return w.peak_mib / 1000.0; }, "bare_window_memory",
        "bare_mib_ms",
        "ratio = kv3's peak resident memory to the main menu / the bare SDL GPU window's (1 ms = 1 MiB)");
}
BENCHMARK(BM_WindowedStartPeakMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_MainMenuFrame(benchmark::State& state) {
    time_windowed(
        state, true, [](const Windowed& w) { return (w.longer - w.start) / kMenuFrames; },
        "bare_clear_and_present", "bare_ms",
        "ratio = a main menu frame at 640 x 480 / a bare frame cleared and presented, each the time of " +
            std::to_string(kMenuFrames) + " frames more over their count");
}
BENCHMARK(BM_MainMenuFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LauncherStart(benchmark::State& state) {
    time_windowed(
        state, false, [](const Windowed& w) { return w.start; }, "bare_renderer_process", "bare_ms",
        "ratio = kv3's launcher, no install known, to its first frame shown and out / a bare window with "
        "SDL's 2D renderer, one frame presented",
        kLauncherPeers);
}
BENCHMARK(BM_LauncherStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LauncherStartPeakMemory(benchmark::State& state) {
    time_windowed(
        state, false, [](const Windowed& w) { return w.peak_mib / 1000.0; }, "bare_renderer_memory",
        "bare_mib_ms",
        "ratio = the launcher's start's peak resident memory / the bare renderer window's (1 ms = 1 MiB)",
        kLauncherPeers);
}
BENCHMARK(BM_LauncherStartPeakMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

int main(int argc, char** argv) {
    // A display server that resets itself once its last client leaves (a
    // virtual one, as xvfb-run starts, does) makes the start that comes next
    // wait for that reset, and so pay for the exit of the run before it. The
    // benchmark stays a client of the display for the whole run, as a
    // desktop's other programs are.
    const bool held = SDL_Init(SDL_INIT_VIDEO);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (held) SDL_Quit();
    return 0;
}
