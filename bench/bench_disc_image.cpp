// Reading a 64 MiB file out of an ISO image with DiscImage::read_file in 1 MiB
// pieces, beside fread of the same bytes straight from the image file, and the
// same through a raw 2352-byte-sector image (where each sector is one seek and
// one read).

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "testing/testing.h"
#include "tolvek/disc/disc_image.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFileSize = 64u << 20;
constexpr std::size_t kPiece = 1u << 20;

// Writes an image with one file: the ISO layout by hand (volume descriptor at
// sector 16, the root at 18, the file from 19 on); raw wraps each sector.
fs::path make_image(bool raw) {
    const fs::path path = kv3test::bench_dir() / (raw ? "bench-raw.bin" : "bench.iso");
    if (fs::exists(path)) return path;
    auto both32 = [](std::string& s, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = s[at + 7 - i] = static_cast<char>(v >> (8 * i));
    };
    std::string head(19 * 2048, '\0');
    head[16 * 2048] = 1;
    head.replace(16 * 2048 + 1, 5, "CD001");
    auto record = [&](std::size_t at, std::uint32_t extent, std::uint32_t size, bool dir, const std::string& id) {
        const std::size_t len = (33 + id.size() + 1) & ~std::size_t{1};
        head[at] = static_cast<char>(len);
        both32(head, at + 2, extent);
        both32(head, at + 10, size);
        head[at + 25] = dir ? 2 : 0;
        head[at + 32] = static_cast<char>(id.size());
        head.replace(at + 33, id.size(), id);
        return len;
    };
    record(16 * 2048 + 156, 18, 2048, true, std::string(1, '\0'));
    std::size_t at = 18 * 2048;
    at += record(at, 18, 2048, true, std::string(1, '\0'));
    at += record(at, 18, 2048, true, std::string(1, '\1'));
    record(at, 19, static_cast<std::uint32_t>(kFileSize), false, "MOVIE.AVI;1");
    std::mt19937 rng(7);
    std::string data(kFileSize, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    const std::string iso = head + data;
    std::ofstream out(path, std::ios::binary);
    if (!raw) {
        out.write(iso.data(), static_cast<std::streamsize>(iso.size()));
        return path;
    }
    std::string sector(2352, '\0');
    for (int i = 1; i <= 10; ++i) sector[i] = static_cast<char>(0xFF);
    sector[15] = 1;
    for (std::size_t s = 0; s < iso.size(); s += 2048) {
        sector.replace(16, 2048, iso, s, 2048);
        out.write(sector.data(), 2352);
    }
    return path;
}

void BM_DiscImageReadFile(benchmark::State& state) {
    const fs::path path = make_image(state.range(0) != 0);
    tolvek::DiscImage disc;
    std::string error;
    if (!disc.open(path.string(), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const tolvek::DiscFile* file = disc.find("movie.avi");
    std::vector<std::uint8_t> buffer(kPiece);
    for (auto _ : state) {
        for (std::uint64_t offset = 0; offset < file->size; offset += kPiece)
            if (!disc.read_file(*file, offset, kPiece, buffer.data())) state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void BM_FreadSameBytes(benchmark::State& state) {
    const fs::path path = make_image(false);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<std::uint8_t> buffer(kPiece);
    for (auto _ : state) {
        std::fseek(f, 19 * 2048, SEEK_SET);
        for (std::uint64_t done = 0; done < kFileSize; done += kPiece)
            if (std::fread(buffer.data(), 1, kPiece, f) != kPiece) state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    std::fclose(f);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

}  // namespace

// Argument 0: an ISO image of 2048-byte sectors; 1: a raw image of 2352-byte sectors.
BENCHMARK(BM_DiscImageReadFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
KV3_BASELINE(BM_DiscImageReadFile, BM_FreadSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
