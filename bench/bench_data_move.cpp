// The launcher's move of the player's data folder (each file copied under the
// journal, read back and compared, the settings rebased, the pointer switched)
// beside std::filesystem::copy of the same 200 MB data folder in the same run;
// the iteration's time is the move job's, and the counters give the plain
// copy's time and the ratio move / copy.
//
// With KV3_BENCH_DIR set, the folder is made in that folder and kept.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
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
    const fs::path from = tree.parent_path() / "old";
    const fs::path to = tree.parent_path() / "new";
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        fs::remove_all(from);
        fs::remove_all(to);
        const auto before_copy = std::chrono::steady_clock::now();
        fs::copy(tree, from, fs::copy_options::recursive);  // the plain copy; the move then starts from it
        const auto middle = std::chrono::steady_clock::now();
        const sdlfe::own::Result r = sdlfe::move_job(from.string(), to.string(), from.string(),
                                                     [](const sdlfe::own::Progress&) { return true; });
        const auto end = std::chrono::steady_clock::now();
        if (!r.ok) {
            state.SkipWithError(r.message.c_str());
            break;
        }
        const double mine = std::chrono::duration<double>(end - middle).count();
        ours += mine;
        theirs += std::chrono::duration<double>(middle - before_copy).count();
        state.SetIterationTime(mine);
    }
    fs::remove_all(from);
    fs::remove_all(to);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles *
                            static_cast<std::int64_t>(kFileBytes));
    kv3bench::report_ratio(state, "filesystem_copy", "copy_ms", ours, theirs, "ratio = the data move job's time / std::filesystem::copy's");
}

BENCHMARK(BM_MoveJobBesideFilesystemCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
