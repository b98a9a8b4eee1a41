// Clearing a copy of the large synthetic game folder left behind by a move (every file's size compared,
// then both files' SHA-256, then the file removed) beside tolvek::sha256_file
// of both trees in the same run; the iteration's time is the clearing's, and
// the counters give the digests' time and the ratio clearing / digests. Each
// round copies the tree back as the left-behind folder first, untimed.
//
// With KV3_BENCH_DIR set, the tree is made in that folder and kept.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "sdlfe/startup/game_folder/left_behind.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"
#include "tolvek/digest/sha256.h"

namespace {

namespace fs = std::filesystem;

// The bytes of the tree's files, once it is written.
std::uintmax_t g_tree_bytes = 0;

const fs::path& game_tree() {
    static const fs::path tree = [] {
        const fs::path t = kv3test::bench_dir() / "left-behind" / "tree";
        g_tree_bytes = kv3test::write_bench_game(t);
        return t;
    }();
    return tree;
}

void BM_ClearLeftBehindBesideDigestsOfBothTrees(benchmark::State& state) {
    const fs::path& tree = game_tree();
    const fs::path settings = tree.parent_path() / "settings";
    const fs::path left = tree.parent_path() / "left";
    fs::create_directories(settings);
    const sdlfe::BelongsToGame belongs = [](const fs::path&, const fs::path&) { return true; };
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        fs::remove_all(left);
        fs::copy(tree, left, fs::copy_options::recursive);
        const auto before_sums = std::chrono::steady_clock::now();
        std::uint64_t chars = 0;
        for (const fs::path& root : {left, tree})
            for (const auto& entry : fs::recursive_directory_iterator(root))
                if (entry.is_regular_file()) chars += tolvek::sha256_file(entry.path()).size();
        benchmark::DoNotOptimize(chars);
        const auto middle = std::chrono::steady_clock::now();
        std::vector<std::string> messages;
        const std::vector<fs::path> gone =
            sdlfe::clear_left_behind(settings.string(), {{left, tree}}, belongs, messages);
        const auto end = std::chrono::steady_clock::now();
        if (gone.size() != 1) {
            state.SkipWithError("the left-behind copy was not cleared");
            break;
        }
        const double mine = std::chrono::duration<double>(end - middle).count();
        ours += mine;
        theirs += std::chrono::duration<double>(middle - before_sums).count();
        state.SetIterationTime(mine);
    }
    fs::remove_all(left);
    fs::remove_all(settings);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(g_tree_bytes));
    kv3bench::report_ratio(state, "sha256_file_of_both_trees", "digests_ms", ours, theirs, "ratio = the clearing's time / sha256_file of both trees");
}

BENCHMARK(BM_ClearLeftBehindBesideDigestsOfBothTrees)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
