// Throughput of the SHA-256 that identifies every file of the kit: over a buffer
// in memory, and over a file read in the digest's 1 MiB pieces; and of the MD5
// of the installer cabinets over the same file.
//
// With KV3_BENCH_DIR set, the file is made in that folder and kept, so that the
// system's sha256sum and md5sum can be timed on the same bytes (see README.md).

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "testing/testing.h"
#include "tolvek/digest/md5.h"
#include "tolvek/digest/sha256.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTextSize = 64u << 20;
constexpr std::size_t kFileSize = 256u << 20;

// A fixed pseudo-random sequence, so that every run digests the same bytes.
std::string make_bytes(std::size_t size) {
    std::string s(size, '\0');
    std::uint32_t x = 12345;
    for (auto& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

const fs::path& big_file() {
    static const fs::path path = [] {
        fs::path p = kv3test::bench_dir() / "sha256-256MiB.bin";
        if (!fs::exists(p) || fs::file_size(p) != kFileSize) {
            const std::string piece = make_bytes(16u << 20);
            std::ofstream out(p, std::ios::binary | std::ios::trunc);
            for (std::size_t done = 0; done < kFileSize; done += piece.size()) {
                out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            }
        }
        return p;
    }();
    return path;
}

void BM_Sha256Text(benchmark::State& state) {
    static const std::string data = make_bytes(kTextSize);
    for (auto _ : state) {
        std::string digest = tolvek::sha256_text(data.data(), data.size());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kTextSize));
}
BENCHMARK(BM_Sha256Text)->Unit(benchmark::kMillisecond);

void BM_Sha256File(benchmark::State& state) {
    const fs::path& path = big_file();
    for (auto _ : state) {
        std::string digest = tolvek::sha256_file(path);
        if (digest.empty()) state.SkipWithError("the file cannot be read");
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kFileSize));
    state.SetLabel(path.string());
}
BENCHMARK(BM_Sha256File)->Unit(benchmark::kMillisecond);

void BM_Md5File(benchmark::State& state) {
    const fs::path& path = big_file();
    for (auto _ : state) {
        std::string digest = tolvek::md5_file(path);
        if (digest.empty()) state.SkipWithError("the file cannot be read");
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kFileSize));
    state.SetLabel(path.string());
}
BENCHMARK(BM_Md5File)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
