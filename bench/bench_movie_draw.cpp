// A 640 x 480 movie frame drawn framed onto a 1920 x 1080 screen (its band
// widened to the full width) and a full blur of that screen, beside a plain
// copy of the screen's bytes: the ratios are what drawing and blurring cost
// over merely writing the screen once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/baseline.h"
#include "draxel/qvideo/movie_draw.h"
#include "draxel/qvideo/surface16.h"

namespace {

constexpr std::int32_t kScreenW = 1920, kScreenH = 1080;
constexpr std::size_t kScreenBytes = static_cast<std::size_t>(kScreenW) * kScreenH * 2;

std::vector<std::uint16_t> noise(std::size_t n) {
    std::vector<std::uint16_t> px(n);
    std::uint32_t x = 12345;
    for (auto& p : px) {
        x = x * 1103515245u + 12345u;
        p = static_cast<std::uint16_t>(x >> 16);
    }
    return px;
}

void BM_DrawFrame16Band(benchmark::State& state) {
    const auto frame = noise(640 * 480);
    std::vector<std::uint16_t> screen(static_cast<std::size_t>(kScreenW) * kScreenH);
    const qvid::FrameImage image{640, 480, 640, frame.data(), nullptr, nullptr};
    for (auto _ : state) {
        qvid::draw_frame16(image, qvid::Screen16{screen.data(), kScreenW, kScreenH}, 0, 0, kScreenW, kScreenH, 79,
                           400);
        benchmark::DoNotOptimize(screen.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kScreenBytes));
}
BENCHMARK(BM_DrawFrame16Band);

void BM_BlurBoth(benchmark::State& state) {
    auto screen = noise(static_cast<std::size_t>(kScreenW) * kScreenH);
    qvid::set_surface16(screen.data(), kScreenW, kScreenH, kScreenW * 2);
    for (auto _ : state) {
        qvid::blur_both(nullptr);
        benchmark::DoNotOptimize(screen.data());
    }
    qvid::set_surface16(nullptr, 0, 0, 0);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kScreenBytes));
}
BENCHMARK(BM_BlurBoth);

void BM_PlainScreenCopy(benchmark::State& state) {
    const auto from = noise(static_cast<std::size_t>(kScreenW) * kScreenH);
    std::vector<std::uint16_t> screen(from.size());
    for (auto _ : state) {
        std::memcpy(screen.data(), from.data(), kScreenBytes);
        benchmark::DoNotOptimize(screen.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kScreenBytes));
}
KV3_BASELINE(BM_DrawFrame16Band, BM_PlainScreenCopy);
KV3_BASELINE(BM_BlurBoth, BM_PlainScreenCopy);

}  // namespace

BENCHMARK_MAIN();
