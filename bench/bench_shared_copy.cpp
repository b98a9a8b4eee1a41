// A 200 MB shared copy (sizes and SHA-256 checked while copying, staged and
// swapped in) beside a plain std::filesystem copy of the same files; and the
// clearing of an earlier install of those files by its record beside hashing
// them. Each iteration's time is ours; the counters give the reference's time
// and the ratio ours / reference. Set-up copies are untimed.
//
// With KV3_BENCH_DIR set, the files are made in that folder and kept.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "testing/testing.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/gamefolder/old_installs.h"
#include "tolvek/setup/shared_original.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 50;
constexpr std::size_t kFileBytes = std::size_t(4) << 20;  // 50 x 4 MiB = 200 MiB
// The same value goes into the install's virirod-source.txt and into the sources handed to
// copy_shared_files, so the tree on disk and the request name one source.
const std::string kSource(64, 'e');

// record holds the lines of the install's checksum list in memory; the clearing benchmark writes
// them beside its own copy of the files, and the shared install never gets them.
struct Tree {
    fs::path roots;
    fs::path install;
    std::vector<tolvek::OriginalFile> files;
    std::string record;
};

// Built on the first call and then reused by both benchmarks, which call it before their timed
// loops. They must leave these files unchanged, because nothing rebuilds them.
const Tree& tree() {
    static const Tree t = [] {
        Tree made;
        made.roots = kv3test::bench_dir() / "shared-copy" / "roots";
        made.install = made.roots / "other" / "install";
        kv3test::write_file(made.roots / "other" / "virirod-game-folder.txt", "game=other\n");
        std::string bytes(kFileBytes, '\0');
        for (int i = 0; i < kFiles; ++i) {
            // The low byte of (k * 131 + i * 7) >> 3 is kept, and i shifts the pattern so that the
            // files differ: byte 1 is 131 >> 3 = 16 in file 0 and 138 >> 3 = 17 in file 1.
            for (std::size_t k = 0; k < bytes.size(); ++k)
                bytes[k] = char((k * 131 + std::size_t(i) * 7) >> 3);
            const std::string name = "data/part" + std::to_string(i) + ".bin";
            kv3test::write_file(made.install / name, bytes);
            const std::string sum = tolvek::sha256_text(bytes.data(), bytes.size());
            made.files.push_back({name, sum, bytes.size()});
            made.record += sum + "  " + name + "\n";
        }
        kv3test::write_file(made.install / "virirod-source.txt", "sha256=" + kSource + "\n");
        return made;
    }();
    return t;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_SharedCopyBesidePlainCopy(benchmark::State& state) {
    const Tree& t = tree();
    // Both outputs sit beside roots, not under it, so the folder given to the shared copy as a
    // root holds no earlier output.
    const fs::path out = t.roots.parent_path() / "target";
    const fs::path plain = t.roots.parent_path() / "plain";
    const std::vector<tolvek::SourceFiles> sources{{kSource, "bench.zip", t.files}};
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        // Both targets must be gone before either copy starts: fs::copy without an overwrite
        // option throws when a file already exists.
        fs::remove_all(out);
        fs::remove_all(plain);
        auto start = std::chrono::steady_clock::now();
        const tolvek::sdl::InstallResult r = tolvek::copy_shared_files(
            sources, "kv3", (out / "install").string(), {}, nullptr, nullptr, {t.roots.string()});
        const double mine = seconds_since(start);
        if (!r.ok) {
            state.SkipWithError(("the shared copy failed: " + r.detail).c_str());
            break;
        }
        start = std::chrono::steady_clock::now();
        fs::copy(t.install, plain, fs::copy_options::recursive);
        theirs += seconds_since(start);
        // Added after the plain copy has finished, so a failed run enters neither sum and the
        // ratio compares equal numbers of runs.
        ours += mine;
        state.SetIterationTime(mine);
    }
    fs::remove_all(out);
    fs::remove_all(plain);
    kv3bench::report_ratio(state, "plain_copy", "plain_copy_ms", ours, theirs, "ratio = the shared copy's time / a plain copy");
}

void BM_ClearByRecordBesideHashing(benchmark::State& state) {
    const Tree& t = tree();
    const fs::path old = t.roots.parent_path() / "old";
    tolvek::OldInstallSearch search;
    search.game = "kv3";
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        fs::remove_all(old);
        // fs::copy creates the last folder of its target but not the parents, so old must exist
        // before data is copied into it.
        fs::create_directories(old);
        fs::copy(t.install / "data", old / "data", fs::copy_options::recursive);
        kv3test::write_file(old / "virirod-files.sha256", t.record);
        // Hashing comes first because the clearing takes the files away; the summed digest lengths
        // give the hashes a use, so the compiler cannot drop them.
        auto start = std::chrono::steady_clock::now();
        std::uint64_t chars = 0;
        for (const tolvek::OriginalFile& f : t.files) chars += tolvek::sha256_file(old / f.name).size();
        benchmark::DoNotOptimize(chars);
        theirs += seconds_since(start);
        start = std::chrono::steady_clock::now();
        const tolvek::OldInstall r = tolvek::remove_recorded_install(old, old.string(), search);
        const double mine = seconds_since(start);
        if (!r.removed) {
            state.SkipWithError("the earlier install was not cleared");
            break;
        }
        ours += mine;
        state.SetIterationTime(mine);
    }
    fs::remove_all(old);
    kv3bench::report_ratio(state, "sha256_file_of_the_files", "hashing_ms", ours, theirs, "ratio = clearing by record / hashing the files");
}

// Manual time makes SetIterationTime the reported figure, which keeps the set-up and the reference
// out of it.
BENCHMARK(BM_SharedCopyBesidePlainCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClearByRecordBesideHashing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
BENCHMARK_MAIN();
