// A backup of the large synthetic game folder (tolvek::backup_make with the tree as one folder
// item) beside std::filesystem::copy of the same tree in the same run, turn
// about; the iteration's time is the backup's, and the counters give the
// plain copy's time and the ratio backup / copy.
//
// With KV3_BENCH_DIR set, the tree is made in that folder and kept.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"
#include "tolvek/kit/backup.h"

namespace {

namespace fs = std::filesystem;

// The bytes of the tree's files, once it is written.
std::uintmax_t g_tree_bytes = 0;

// The data folder, holding the tree "saves".
const fs::path& data_folder() {
    static const fs::path data = [] {
        const fs::path d = kv3test::bench_dir() / "backup-data";
        const fs::path tree = d / "saves";
        g_tree_bytes = kv3test::write_bench_game(tree);
        return d;
    }();
    return data;
}

void BM_BackupBesideFilesystemCopy(benchmark::State& state) {
    const fs::path& data = data_folder();
    const fs::path copy = kv3test::bench_dir() / "backup-plain-copy";
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        // Each run starts without older backups, as the plain copy starts
        // without its target: only the copies are compared, not the pruning.
        fs::remove_all(data / "Backups");
        const auto start = std::chrono::steady_clock::now();
        const tolvek::Outcome o = tolvek::backup_make(data.string(), {"saves"}, "bench", 0);
        const auto middle = std::chrono::steady_clock::now();
        fs::remove_all(copy);
        const auto before_copy = std::chrono::steady_clock::now();
        fs::copy(data / "saves", copy, fs::copy_options::recursive);
        const auto end = std::chrono::steady_clock::now();
        if (!o.ok) {
            state.SkipWithError(o.text.c_str());
            break;
        }
        const double mine = std::chrono::duration<double>(middle - start).count();
        ours += mine;
        theirs += std::chrono::duration<double>(end - before_copy).count();
        state.SetIterationTime(mine);
    }
    fs::remove_all(copy);
    fs::remove_all(data / "Backups");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(g_tree_bytes));
    kv3bench::report_ratio(state, "filesystem_copy", "copy_ms", ours, theirs, "ratio = the backup's time / std::filesystem::copy's");
}

BENCHMARK(BM_BackupBesideFilesystemCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
