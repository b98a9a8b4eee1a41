// Unpacking bzip2 streams of about 8 MiB (text-like data at block size 9, and
// noise at block size 1) with the kit's decoder, beside the system's bzip2
// library on the same stream in the same run.

#include <bzlib.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "testing/testing.h"
#include "tolvek/bzip2/bzip2.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kSize = 8u << 20;

Bytes input(bool noise) {
    std::mt19937 rng(4242);
    Bytes out;
    const std::string words[] = {"mech ", "armour ", "heat ", "laser ", "reactor ", "\n"};
    while (out.size() < kSize) {
        if (noise) {
            out.push_back(static_cast<std::uint8_t>(rng()));
        } else {
            const std::string& w = words[rng() % 6];
            out.insert(out.end(), w.begin(), w.end());
            if (rng() % 50 == 0) out.insert(out.end(), rng() % 64, ' ');
        }
    }
    out.resize(kSize);
    return out;
}

// The stream of `input(noise)` packed by the system's library, at block size
// 1 for noise and 9 for text. Packing 16 MiB takes seconds, so the streams are
// made once and kept in KV3_BENCH_DIR when it is set.
Bytes packed(bool noise) {
    const std::filesystem::path path =
        kv3test::bench_dir() / (noise ? "bzip2-noise-8MiB.bz2" : "bzip2-text-8MiB.bz2");
    if (std::filesystem::exists(path)) {
        const std::string kept = kv3test::read_file(path);
        return Bytes(kept.begin(), kept.end());
    }
    const Bytes in = input(noise);
    unsigned int size = static_cast<unsigned int>(kSize + kSize / 50 + 600);
    Bytes out(size);
    BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                             const_cast<char*>(reinterpret_cast<const char*>(in.data())),
                             static_cast<unsigned int>(in.size()), noise ? 1 : 9, 0, 30);
    out.resize(size);
    kv3test::write_file(path, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
    return out;
}

const Bytes& stream(bool noise) {
    static const Bytes streams[2] = {packed(false), packed(true)};
    return streams[noise ? 1 : 0];
}

void BM_Bzip2Kit(benchmark::State& state) {
    const Bytes& s = stream(state.range(0) != 0);
    Bytes out;
    for (auto _ : state) {
        std::string message;
        if (!tolvek::decode_bzip2(s.data(), s.size(), kSize, out, &message)) state.SkipWithError(message.c_str());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_Bzip2Library(benchmark::State& state) {
    const Bytes& s = stream(state.range(0) != 0);
    Bytes out(kSize);
    for (auto _ : state) {
        unsigned int size = static_cast<unsigned int>(out.size());
        if (BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &size,
                                       const_cast<char*>(reinterpret_cast<const char*>(s.data())),
                                       static_cast<unsigned int>(s.size()), 0, 0) != BZ_OK)
            state.SkipWithError("the library refused the stream");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

}  // namespace

// Argument 0: text at block size 9; 1: noise at block size 1.
BENCHMARK(BM_Bzip2Kit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
KV3_BASELINE(BM_Bzip2Kit, BM_Bzip2Library)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
