// Speed of building a texture's mip chain on the CPU, which every texture
// upload at mission load pays: a 256 x 256 cut-out texture (every alpha 0 or
// 255), the case that also runs the coverage step's sort at every level.

#include <cstdint>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "sdlfe/render/mip_chain.h"

namespace {

// A fixed pattern of solid and clear texels with varied colours, like a
// fence or foliage texture.
std::vector<std::uint8_t> cut_out_texture(std::uint32_t size) {
    std::vector<std::uint8_t> px(std::size_t{size} * size * 4);
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < px.size(); i += 4) {
        x = x * 1664525u + 1013904223u;
        px[i] = static_cast<std::uint8_t>(x >> 24);
        px[i + 1] = static_cast<std::uint8_t>(x >> 16);
        px[i + 2] = static_cast<std::uint8_t>(x >> 8);
        const std::size_t texel = i / 4;
        const std::size_t row = texel / size;
        const std::size_t column = texel % size;
        px[i + 3] = ((row / 3 + column / 5) % 3 == 0) ? 0 : 255;
    }
    return px;
}

void BM_BuildMipChainCutOut256(benchmark::State& state) {
    const std::uint32_t size = 256;
    const std::vector<std::uint8_t> px = cut_out_texture(size);
    for (auto _ : state) {
        std::vector<sdlfe::MipLevel> chain = sdlfe::build_mip_chain(size, size, px.data());
        benchmark::DoNotOptimize(chain.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(px.size()));
}
BENCHMARK(BM_BuildMipChainCutOut256)->Unit(benchmark::kMicrosecond);

// The least a chain costs: every level a plain 2 x 2 average of the one above,
// channel by channel, into a fresh level, with no alpha weighting and no
// coverage step.
void BM_PlainBoxFilterChain(benchmark::State& state) {
    const std::uint32_t size = 256;
    const std::vector<std::uint8_t> px = cut_out_texture(size);
    for (auto _ : state) {
        std::vector<sdlfe::MipLevel> chain;
        const std::uint8_t* above = px.data();
        for (std::uint32_t w = size / 2; w >= 1; w /= 2) {
            const std::uint32_t from = 2 * w;
            sdlfe::MipLevel level{w, w, std::vector<std::uint8_t>(std::size_t{w} * w * 4)};
            for (std::uint32_t y = 0; y < w; ++y) {
                for (std::uint32_t x = 0; x < w; ++x) {
                    const std::uint8_t* a = above + (std::size_t{2 * y} * from + 2 * x) * 4;
                    const std::uint8_t* b = a + std::size_t{from} * 4;
                    std::uint8_t* out = &level.pixels[(std::size_t{y} * w + x) * 4];
                    for (int c = 0; c < 4; ++c) out[c] = static_cast<std::uint8_t>((a[c] + a[c + 4] + b[c] + b[c + 4] + 2) / 4);
                }
            }
            chain.push_back(std::move(level));
            above = chain.back().pixels.data();
        }
        benchmark::DoNotOptimize(chain.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(px.size()));
}
KV3_BASELINE(BM_BuildMipChainCutOut256, BM_PlainBoxFilterChain)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
