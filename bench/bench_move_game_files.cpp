// A move of the game files by the checked copy (each file copied, then its
// size and SHA-256 compared, the old copy removed) beside std::filesystem::copy
// of the same large synthetic game folder in the same run; the iteration's time is the move's,
// and the counters give the plain copy's time and the ratio move / copy. The
// rename is refused as between two disks, so the move has to copy.
//
// With KV3_BENCH_DIR set, the tree is made in that folder and kept.

#include <cstdint>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/copy_then_move.h"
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
    kv3bench::copy_then_move(state, tree, from, to, static_cast<std::int64_t>(g_tree_bytes),
                             "ratio = the checked move's time / std::filesystem::copy's",
                             [&own](const fs::path& old_folder, const fs::path& new_folder) {
                                 const tolvek::GameMoveResult r =
                                     tolvek::move_game_files(old_folder.string(), new_folder.string(), own, "");
                                 return r.moved ? std::string() : r.text;
                             });
    tolvek::set_staging_faults({});
}

BENCHMARK(BM_CheckedMoveBesideFilesystemCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
