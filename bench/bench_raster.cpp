// The polygon fill over a 640 x 480 screen tiled with triangles (two to each
// 16 x 16 cell, so 2400 triangles), beside std::fill of exactly the spans the
// fill writes: the difference is the cost of the edge set-up and the walk.

#include <algorithm>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qvideo/raster.h"
#include "draxel/qvideo/surface16.h"

namespace {

// Both sides must stay whole multiples of kCell: 640 / 16 = 40 columns and 480 / 16 = 30 rows, so
// no triangle reaches past an edge.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kCell = 16;

using Triangle = std::vector<qvid::RasterPoint>;

std::vector<Triangle> screen_of_triangles() {
    std::vector<Triangle> list;
    for (int y = 0; y < kHeight; y += kCell) {
        for (int x = 0; x < kWidth; x += kCell) {
            const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
            const float x1 = x0 + kCell, y1 = y0 + kCell;
            // The two halves meet along the diagonal from the top right corner to the bottom left
            // one and run the same way round: the first cell gives (0,0) (16,0) (0,16) and (16,0)
            // (16,16) (0,16).
            list.push_back({{x0, y0, 0}, {x1, y0, 0}, {x0, y1, 0}});
            list.push_back({{x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}});
        }
    }
    return list;
}

struct Span {
    std::uint16_t* at;
    std::int32_t count;
};

// The span writer is a plain function with no context argument, so it reaches its list through
// this pointer, set only while spans are recorded.
std::vector<Span>* g_spans = nullptr;

void record_span(std::uint8_t* at, std::uint32_t, std::int32_t count, std::int32_t) {
    g_spans->push_back(Span{reinterpret_cast<std::uint16_t*>(at), count});
}

void BM_RasterFill(benchmark::State& state) {
    std::vector<std::uint16_t> screen(kWidth * kHeight);
    // The pitch is in bytes, 640 * 2 = 1280. The surface points into the local vector, so it is
    // detached at the end, before the vector goes.
    qvid::set_surface16(screen.data(), kWidth, kHeight, kWidth * 2);
    qvid::raster_state().orientation = 0;
    const std::vector<Triangle> triangles = screen_of_triangles();
    std::uint32_t colour = 1;
    for (auto _ : state) {
        for (const Triangle& t : triangles) qvid::raster_fill(t, colour, true);
        ++colour;
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
    qvid::set_surface16(nullptr, 0, 0, 0);
}
BENCHMARK(BM_RasterFill);

void BM_StdFillOfTheSameSpans(benchmark::State& state) {
    std::vector<std::uint16_t> screen(kWidth * kHeight);
    qvid::set_surface16(screen.data(), kWidth, kHeight, kWidth * 2);
    qvid::raster_state().orientation = 0;
    std::vector<Span> spans;
    g_spans = &spans;
    qvid::raster_state().span_writer = record_span;
    // Recording runs once, before the timed loop, and keeps addresses inside screen, so that
    // vector must not be reallocated afterwards. The writer is removed before g_spans is cleared,
    // because record_span uses the pointer unchecked.
    for (const Triangle& t : screen_of_triangles()) qvid::raster_fill(t, 1, true);
    qvid::raster_state().span_writer = nullptr;
    g_spans = nullptr;
    std::uint16_t colour = 1;
    for (auto _ : state) {
        for (const Span& s : spans) std::fill(s.at, s.at + s.count, colour);
        ++colour;
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
    qvid::set_surface16(nullptr, 0, 0, 0);
}
KV3_BASELINE(BM_RasterFill, BM_StdFillOfTheSameSpans);

}  // namespace

BENCHMARK_MAIN();
