// The installed program's version marker found by reading the program in 1 MiB
// pieces, with the marker at the very end of a 64 MiB file (the worst case),
// beside a plain read of the same file in the same pieces, turn about in each
// iteration. The ratio is the scan's time over the plain read's.
//
// With KV3_BENCH_DIR set, the file is made in that folder and kept.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "sdlfe/launcher_installs/status.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileSize = 64u << 20;
const std::string kMarker = std::string("KV3-PROGRAM") + "-VERSION:v1.11.0" + std::string(1, '\0');

// Pseudo-random bytes with the marker as the file's last bytes.
const fs::path& program_file() {
    static const fs::path path = [] {
        fs::path p = kv3test::bench_dir() / "version-line-64MiB.bin";
        if (!fs::exists(p) || fs::file_size(p) != kFileSize) {
            std::string piece(1u << 20, '\0');
            std::uint32_t x = 12345;
            std::ofstream out(p, std::ios::binary | std::ios::trunc);
            for (std::size_t done = 0; done < kFileSize; done += piece.size()) {
                for (char& c : piece) {
                    x = x * 1664525u + 1013904223u;
                    c = static_cast<char>(x >> 24);
                }
                if (done + piece.size() == kFileSize)
                    piece.replace(piece.size() - kMarker.size(), kMarker.size(), kMarker);
                out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            }
        }
        return p;
    }();
    return path;
}

std::uint64_t plain_read(const fs::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    std::unique_ptr<char[]> buffer(new char[1u << 20]);
    std::uint64_t total = 0;
    for (std::size_t n; (n = std::fread(buffer.get(), 1, 1u << 20, f)) > 0;)
        total += n + static_cast<unsigned char>(buffer[0]);
    std::fclose(f);
    return total;
}

void BM_VersionLine(benchmark::State& state) {
    const fs::path& path = program_file();
    double ours = 0, plain = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string version = sdlfe::games::read_version_line(path.string());
        const auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(plain_read(path));
        const auto end = std::chrono::steady_clock::now();
        if (version != "v1.11.0") state.SkipWithError("the marker at the end was not found");
        const double mine = std::chrono::duration<double>(middle - start).count();
        ours += mine;
        plain += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(mine);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kFileSize));
    kv3bench::report_baseline_seconds(state, "plain_read", plain);
    state.counters["ratio"] = plain > 0 ? ours / plain : 0.0;
    state.SetLabel("ratio = the scan's time / a plain read's, " + path.string());
}

}  // namespace

BENCHMARK(BM_VersionLine)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

BENCHMARK_MAIN();
