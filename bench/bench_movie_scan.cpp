// The movie shapes' frame scan of a 640 x 480 frame of 16-bit pixels, beside
// a plain sum of the same bytes: the ratio of the two is the scan's cost over
// merely reading the frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "bench/baseline.h"
#include "korv3/fmv/movie_shapes.h"

namespace {

std::vector<std::uint16_t> frame() {
    std::vector<std::uint16_t> px(640 * 480);
    std::uint32_t x = 12345;
    for (auto& p : px) {
        x = x * 1103515245u + 12345u;
        p = static_cast<std::uint16_t>(x >> 16);
    }
    return px;
}

void BM_MovieFrameScan(benchmark::State& state) {
    const auto px = frame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(korv3::movie_frame_scan(px.data(), 640, 480, 1280, 0xF800, 0x07E0, 0x001F));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 640 * 480 * 2);
}
BENCHMARK(BM_MovieFrameScan);

void BM_PlainByteSum(benchmark::State& state) {
    const auto px = frame();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(px.data());
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::accumulate(bytes, bytes + px.size() * 2, std::uint64_t{0}));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 640 * 480 * 2);
}
KV3_BASELINE(BM_MovieFrameScan, BM_PlainByteSum);

}  // namespace

BENCHMARK_MAIN();
