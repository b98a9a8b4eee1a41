// The kv3 program on the synthetic game with 1, 10 and 100 small mods ticked
// (each a mod.txt, a strings.txt and the recoloured mech texture library of
// the synthetic game's mod) beside the same program with none, in the same
// run: BM_StartWithMods/N times a start to the menus (30 fixed frames) and
// BM_MissionLoadWithMods/N the mission load itself, the milliseconds of its
// "Ready To Launch" line. Each mod folder is listed once for the run, so a
// hundred mods cost about their own files, not a file system call for every
// name the game asks every mod for.
//
// Needs a display (run it under xvfb-run on a machine without one).

#include <chrono>
#include <cstdlib>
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

// Tells the folder and all it holds that they were written an hour ago, as a
// player's installed game and mods were: the game keeps what it works out from
// a folder's names only once its time lies a clock step behind, so a run in
// the seconds after the bench wrote them would list again what a player's run
// finds kept (the first rows run seconds after the folders are written, the
// last ones later: 1 mod timed at 25 to 40 ms against 11 to 16 with 100).
void age(const fs::path& folder) {
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_symlink()) fs::last_write_time(entry.path(), old);
    fs::last_write_time(folder, old);
}

const fs::path& tree() {
    static const fs::path folder = [] {
        const fs::path out = kv3test::bench_dir() / "mods-at-scale";
        fs::remove_all(out);
        kv3test::SyntheticOptions options;
        options.only = kv3test::SyntheticOptions::Part::game;
        kv3test::write_synthetic_game(out, options);
        options.only = kv3test::SyntheticOptions::Part::mods;
        kv3test::write_synthetic_game(out, options);
        age(out);
        return out;
    }();
    return folder;
}

// The write folder with `count` mods (m000 on) in its mods folder, and their names.
std::vector<std::string> write_folder_with_mods(const fs::path& write_dir, int count) {
    const fs::path recolour = tree() / "mods" / "recolour";
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "m%03d", i);
        const fs::path mod = write_dir / "mods" / name;
        fs::create_directories(mod / "qbd");
        kv3test::write_file(mod / "mod.txt", std::string("name=Mod ") + name +
                                                 "\nversion=1.0\nauthor=bench\nfor=kv3\ndescription=small\n");
        fs::copy_file(recolour / "strings.txt", mod / "strings.txt", fs::copy_options::overwrite_existing);
        fs::copy_file(recolour / "qbd" / "rmechtex.qbd", mod / "qbd" / "rmechtex.qbd",
                      fs::copy_options::overwrite_existing);
        names.emplace_back(name);
    }
    if (fs::exists(write_dir / "mods")) age(write_dir / "mods");
    return names;
}

// One run of the program with `mods` ticked, to its menus or on the mission;
// false when it did not end with 0.
bool run_program(const fs::path& write_dir, const std::vector<std::string>& mods, bool mission) {
    std::vector<std::string> extra;
    for (const std::string& m : mods) {
        extra.emplace_back("--mod");
        extra.push_back(m);
    }
    if (mission) {
        extra.emplace_back("--mission");
        extra.emplace_back("c1m1");
    }
    fs::remove(write_dir / "kv3.log");
    return kv3bench::run_kv3(KV3_BINARY, write_dir.string(), (tree() / "game").string(), 30, extra) == 0;
}

// The load's milliseconds on its last step line; -1 without one.
double ready_ms(const fs::path& write_dir) {
    const std::string log = kv3test::read_file(write_dir / "kv3.log");
    const std::string step = "kv3: load: Ready To Launch (";
    const std::size_t at = log.rfind(step);
    return at == std::string::npos ? -1.0 : std::atof(log.c_str() + at + step.size());
}

fs::path write_dir_for(int count) {
    const fs::path w = kv3test::bench_dir() / ("mods-at-scale-write-" + std::to_string(count));
    fs::remove_all(w);
    return w;
}

void time_start(benchmark::State& state, int count) {
    const fs::path w = write_dir_for(count);
    const std::vector<std::string> mods = write_folder_with_mods(w, count);
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto before = Clock::now();
        if (!run_program(w, mods, false)) {
            state.SkipWithError("kv3 did not end with 0 (no display?)");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - before).count());
    }
    state.SetLabel(std::to_string(count) + " mods, kv3 to its menus, 30 frames");
}

void time_load(benchmark::State& state, int count) {
    const fs::path w = write_dir_for(count);
    const std::vector<std::string> mods = write_folder_with_mods(w, count);
    for (auto _ : state) {
        const double ms = run_program(w, mods, true) ? ready_ms(w) : -1.0;
        if (ms < 0) {
            state.SkipWithError("kv3 did not load c1m1 (no display?)");
            break;
        }
        // The line gives whole milliseconds: a load under one counts as half of one.
        state.SetIterationTime((ms > 0 ? ms : 0.5) / 1000.0);
    }
    state.SetLabel(std::to_string(count) + " mods, c1m1 to its Ready To Launch line");
}

void BM_StartWithMods(benchmark::State& state) {
    time_start(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_StartWithMods)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_StartWithNoMods(benchmark::State& state) {
    time_start(state, 0);
}
KV3_BASELINE(BM_StartWithMods, BM_StartWithNoMods)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_MissionLoadWithMods(benchmark::State& state) {
    time_load(state, static_cast<int>(state.range(0)));
}
// Two runs a round for the loads: each runs the program through the mission's
// first frames, about a second.
BENCHMARK(BM_MissionLoadWithMods)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_MissionLoadWithNoMods(benchmark::State& state) {
    time_load(state, 0);
}
KV3_BASELINE(BM_MissionLoadWithMods, BM_MissionLoadWithNoMods)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
