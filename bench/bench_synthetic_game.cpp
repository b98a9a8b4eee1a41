// Writing the large synthetic game folder (kv3testgame --size large --only
// game) beside std::filesystem::copy of the same written folder in the same
// run; the iteration's time is the writing's, and the counters give the plain
// copy's time and the ratio writing / copy. The system's copy of a file may
// never pass its bytes through the program, so the run also writes the same
// bytes from memory file by file (`put_ms`, ratio `ratio_put`): what making
// the game costs over putting the same bytes on the disk.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

void BM_WriteLargeGameBesideACopy(benchmark::State& state) {
    const fs::path written = kv3test::bench_dir() / "synthetic-written";
    const fs::path copy = kv3test::bench_dir() / "synthetic-copy";
    kv3test::GameFolderOptions large;
    large.size = kv3test::SyntheticOptions::Size::large;
    double ours = 0;
    double theirs = 0;
    double put = 0;
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        fs::remove_all(written);
        fs::remove_all(copy);
        const auto start = std::chrono::steady_clock::now();
        kv3test::write_game_folder(written, large);
        const auto middle = std::chrono::steady_clock::now();
        fs::copy(written, copy, fs::copy_options::recursive);
        const auto end = std::chrono::steady_clock::now();
        // The same bytes from memory: every file read first, untimed.
        std::vector<std::pair<fs::path, std::string>> files;
        for (const auto& e : fs::recursive_directory_iterator(written))
            if (e.is_regular_file())
                files.push_back({fs::relative(e.path(), written), kv3test::read_file(e.path())});
        fs::remove_all(copy);
        const auto before_put = std::chrono::steady_clock::now();
        for (const auto& [rel, data] : files) {
            fs::create_directories((copy / rel).parent_path());
            std::ofstream(copy / rel, std::ios::binary)
                .write(data.data(), static_cast<std::streamsize>(data.size()));
        }
        const auto after_put = std::chrono::steady_clock::now();
        const double mine = std::chrono::duration<double>(middle - start).count();
        ours += mine;
        theirs += std::chrono::duration<double>(end - middle).count();
        put += std::chrono::duration<double>(after_put - before_put).count();
        state.SetIterationTime(mine);
        bytes = kv3test::tree_bytes(written);
    }
    fs::remove_all(written);
    fs::remove_all(copy);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
    const double runs = static_cast<double>(state.iterations());
    kv3bench::report_baseline_seconds(state, "filesystem_copy", theirs);
    kv3bench::report_baseline_seconds(state, "put_from_memory", put);
    state.counters["copy_ms"] = runs > 0 ? 1000.0 * theirs / runs : 0.0;
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0.0;
    state.counters["put_ms"] = runs > 0 ? 1000.0 * put / runs : 0.0;
    state.counters["ratio_put"] = put > 0 ? ours / put : 0.0;
    state.SetLabel("ratio = writing the large game / std::filesystem::copy of it");
}

BENCHMARK(BM_WriteLargeGameBesideACopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
