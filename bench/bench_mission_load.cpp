// The synthetic game's mission c1m1 loaded by the kv3 program (started with
// the mission and left 30 fixed frames later): the figure is the load itself,
// the milliseconds of its "Ready To Launch" line, so the program's start, its
// menus' set-up and its end stay out. Beside it a plain read of the archives
// the load reads (the game's shared .qbd files and campaign c1's), each opened
// and read whole, in the same run.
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

// The game folder, written afresh for the run and then told that it was
// written an hour ago, as a player's installed game was: the game keeps what
// it works out from a file or a folder's names only once their times lie a
// clock step behind, so a load in the seconds after the folder was written
// would read and list again what a player's load finds kept (some 25 ms more,
// which no player's load costs).
const fs::path& game_folder() {
    static const fs::path folder = [] {
        const fs::path game = kv3test::bench_dir() / "mission-load-game";
        fs::remove_all(game);
        kv3test::write_game_folder(game, kv3test::GameFolderOptions{});
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const auto& entry : fs::recursive_directory_iterator(game))
            if (!entry.is_symlink()) fs::last_write_time(entry.path(), old);
        fs::last_write_time(game, old);
        return game;
    }();
    return folder;
}

// The archives the load opens: the shared ones at the top of qbd and the
// campaign's own folder.
std::vector<std::string> mission_archives() {
    std::vector<std::string> paths;
    for (const fs::path& folder : {game_folder() / "qbd", game_folder() / "qbd" / "c1"})
        for (const auto& e : fs::directory_iterator(folder))
            if (e.is_regular_file() && e.path().extension() == ".qbd") paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The load's milliseconds on its last step line; -1 without one.
double ready_ms(const fs::path& write_dir) {
    const std::string log = kv3test::read_file(write_dir / "kv3.log");
    const std::string step = "kv3: load: Ready To Launch (";
    const std::size_t at = log.rfind(step);
    return at == std::string::npos ? -1.0 : std::atof(log.c_str() + at + step.size());
}

void BM_MissionLoad(benchmark::State& state) {
    const fs::path w = kv3test::bench_dir() / "mission-load-write";
    for (auto _ : state) {
        fs::remove_all(w);
        const bool ran =
            kv3bench::run_kv3(KV3_BINARY, w.string(), game_folder().string(), 30, {"--mission", "c1m1"}) == 0;
        const double ms = ran ? ready_ms(w) : -1.0;
        if (ms < 0) {
            state.SkipWithError("kv3 did not load c1m1 (no display?)");
            break;
        }
        // The line gives whole milliseconds: a load under one counts as half of one.
        state.SetIterationTime((ms > 0 ? ms : 0.5) / 1000.0);
    }
    state.SetLabel("c1m1 to its Ready To Launch line");
}
// Three starts a round: each runs the program for about a second.
BENCHMARK(BM_MissionLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadTheMissionsArchives(benchmark::State& state) {
    const std::vector<std::string> paths = mission_archives();
    std::int64_t bytes = 0;
    for (const std::string& p : paths) bytes += static_cast<std::int64_t>(fs::file_size(p));
    kv3bench::read_files_through(state, paths);
    state.SetBytesProcessed(state.iterations() * bytes);
}
KV3_BASELINE(BM_MissionLoad, BM_ReadTheMissionsArchives)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
