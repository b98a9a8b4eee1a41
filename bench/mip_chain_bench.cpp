// Speed of building a texture's mip chain on the CPU, which every texture
// upload at mission load pays: a 256 x 256 cut-out texture (every alpha 0 or
// 255), the case that also runs the coverage step's sort at every level.

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_MAIN();
