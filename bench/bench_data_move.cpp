// The launcher's move of the player's data folder (each file copied under the
// journal, read back and compared, the settings rebased, the pointer switched)
// beside std::filesystem::copy of the same 200 MB data folder in the same run;
// the iteration's time is the move job's, and the counters give the plain
// copy's time and the ratio move / copy.
//
// With KV3_BENCH_DIR set, the folder is made in that folder and kept.

#include <cstdint>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/copy_then_move.h"
#include "sdlfe/launcher_jobs/jobs.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 200;
constexpr std::size_t kFileBytes = 1000000;

// A data folder of settings, pilots, saves and music: 200 files of 1 MB.
const fs::path& data_tree() {
    static const fs::path tree = [] {
        const fs::path t = kv3test::bench_dir() / "data-move" / "tree";
        if (!fs::exists(t / "kv3.cfg")) {
            std::string bytes(kFileBytes, '\0');
            for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131u) >> 3);
            const char* folders[] = {"pilots", "saves", "music", "mods/starter"};
            for (int f = 0; f < kFiles; ++f) {
                bytes[0] = static_cast<char>(f);
                kv3test::write_file(t / folders[f % 4] / ("file" + std::to_string(f) + ".dat"), bytes);
            }
            kv3test::write_file(t / "kv3.cfg", "install=\r\n");
        }
        return t;
    }();
    return tree;
}

void BM_MoveJobBesideFilesystemCopy(benchmark::State& state) {
    const fs::path& tree = data_tree();
    kv3bench::copy_then_move(state, tree, tree.parent_path() / "old", tree.parent_path() / "new",
                             static_cast<std::int64_t>(kFiles) * static_cast<std::int64_t>(kFileBytes),
                             "ratio = the data move job's time / std::filesystem::copy's",
                             [](const fs::path& from, const fs::path& to) {
                                 const sdlfe::own::Result r =
                                     sdlfe::move_job(from.string(), to.string(), from.string(),
                                                     [](const sdlfe::own::Progress&) { return true; });
                                 return r.ok ? std::string() : r.message;
                             });
}

BENCHMARK(BM_MoveJobBesideFilesystemCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
