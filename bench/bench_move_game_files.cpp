// A move of the game files by the checked copy (each file copied, then its
// size and SHA-256 compared, the old copy removed) beside std::filesystem::copy
// of the same large synthetic game folder in the same run; the iteration's time is the move's,
// and the counters give the plain copy's time and the ratio move / copy. The
// rename is refused as between two disks, so the move has to copy.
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
#include "tolvek/gamefolder/move_game_files.h"
#include "tolvek/staging/faults.h"

namespace {

namespace fs = std::filesystem;

// The bytes of the tree's files, once it is written.
std::uintmax_t g_tree_bytes = 0;

const fs::path& game_tree() {
    static const fs::path tree = [] {
        const fs::path t = kv3test::bench_dir() / "move-game-files" / "tree";
        g_tree_bytes = kv3test::write_bench_game(t);
        return t;
    }();
    return tree;
}

void BM_CheckedMoveBesideFilesystemCopy(benchmark::State& state) {
    const fs::path& tree = game_tree();
    const fs::path from = tree.parent_path() / "old";
    const fs::path to = tree.parent_path() / "new";
    tolvek::StagingFaults faults;
    faults.move = [from](const fs::path& a, const fs::path&) {
        return a == from ? std::make_error_code(std::errc::cross_device_link) : std::error_code{};
    };
    tolvek::set_staging_faults(faults);
    const tolvek::OwnCopyTest own = [](const std::string&) { return true; };
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        fs::remove_all(from);
        fs::remove_all(to);
        const auto before_copy = std::chrono::steady_clock::now();
        fs::copy(tree, from, fs::copy_options::recursive);  // the plain copy, which the move then carries on
        const auto middle = std::chrono::steady_clock::now();
        const tolvek::GameMoveResult r = tolvek::move_game_files(from.string(), to.string(), own, "");
        const auto end = std::chrono::steady_clock::now();
        if (!r.moved) {
            state.SkipWithError(r.text.c_str());
            break;
        }
        const double mine = std::chrono::duration<double>(end - middle).count();
        ours += mine;
        theirs += std::chrono::duration<double>(middle - before_copy).count();
        state.SetIterationTime(mine);
    }
    tolvek::set_staging_faults({});
    fs::remove_all(from);
    fs::remove_all(to);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(g_tree_bytes));
    kv3bench::report_ratio(state, "filesystem_copy", "copy_ms", ours, theirs, "ratio = the checked move's time / std::filesystem::copy's");
}

BENCHMARK(BM_CheckedMoveBesideFilesystemCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
