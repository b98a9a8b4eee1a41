// The synthetic game's mission c1m1 loaded and unloaded by the kv3 program
// (started with the mission, left 30 fixed frames later, so the load runs
// once and the unload once) beside a plain read of the archives that mission
// reads (every .qbd file of the game folder) in the same run. The program's
// own start and end are taken out: each iteration also runs the same program
// for the same frames without the mission, and the figure is the difference.
// The counter load_ms gives the load's own milliseconds from its "Ready To
// Launch" line.
//
// Needs a display (run it under xvfb-run on a machine without one).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "bench/plain_read.h"
#include "bench/run_kv3.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

const fs::path& game_folder() {
    static const fs::path folder = [] {
        const fs::path game = kv3test::bench_dir() / "mission-load-game";
        fs::remove_all(game);
        kv3test::write_game_folder(game, kv3test::GameFolderOptions{});
        return game;
    }();
    return folder;
}

std::vector<std::string> mission_archives() {
    std::vector<std::string> paths;
    for (const auto& e : fs::recursive_directory_iterator(game_folder()))
        if (e.is_regular_file() && e.path().extension() == ".qbd") paths.push_back(e.path().string());
    return paths;
}

// Runs the program, on the mission or to its menus; true when it ended with 0.
bool run_program(const fs::path& write_dir, bool mission) {
    fs::remove_all(write_dir);
    std::vector<std::string> extra;
    if (mission) extra = {"--mission", "c1m1"};
    return kv3bench::run_kv3(KV3_BINARY, write_dir.string(), game_folder().string(), 30, extra) == 0;
}

// The load's milliseconds on its last step line; -1 without one.
double ready_ms(const fs::path& write_dir) {
    const std::string log = kv3test::read_file(write_dir / "kv3.log");
    const std::string step = "kv3: load: Ready To Launch (";
    const std::size_t at = log.rfind(step);
    return at == std::string::npos ? -1.0 : std::atof(log.c_str() + at + step.size());
}

void BM_MissionLoadAndUnload(benchmark::State& state) {
    const fs::path w = kv3test::bench_dir() / "mission-load-write";
    double load_ms = 0;
    double start_ms = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto before = Clock::now();
        const bool started = run_program(w, false);
        const auto middle = Clock::now();
        const bool played = started && run_program(w, true);
        const auto after = Clock::now();
        if (!played) {
            state.SkipWithError("kv3 did not end with 0 (no display?)");
            break;
        }
        load_ms += ready_ms(w);
        const double plain = std::chrono::duration<double>(middle - before).count();
        start_ms += 1000.0 * plain;
        state.SetIterationTime(std::max(0.0, std::chrono::duration<double>(after - middle).count() - plain));
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["load_ms"] = runs > 0 ? load_ms / runs : 0.0;
    state.counters["start_ms"] = runs > 0 ? start_ms / runs : 0.0;
    state.SetLabel("kv3 with mission c1m1 less kv3 to its menus, 30 frames each");
}
BENCHMARK(BM_MissionLoadAndUnload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadTheMissionsArchives(benchmark::State& state) {
    const std::vector<std::string> paths = mission_archives();
    kv3bench::read_files_through(state, paths);
}
KV3_BASELINE(BM_MissionLoadAndUnload, BM_ReadTheMissionsArchives)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
