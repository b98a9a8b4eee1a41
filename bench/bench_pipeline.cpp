// 6000 translucent triangles submitted to the polygon pipeline and flushed,
// sorted back to front, into an output that does nothing, beside one plain
// copy of the same vertices: the difference is the finishing, the pooling,
// the sort and the hand-over.

#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "bench/null_render3d.h"
#include "draxel/qvideo/clip.h"
#include "draxel/qvideo/pipeline.h"

namespace {

constexpr int kPolygons = 6000;

using kv3bench::NullRender3D;

// The triangles' vertices, depths scattered so the sort has work to do.
std::vector<qvid::TLVertex> triangles() {
    std::vector<qvid::TLVertex> v;
    std::uint32_t seed = 7;
    for (int i = 0; i < kPolygons; ++i) {
        seed = seed * 1103515245u + 12345u;
        const float z = static_cast<float>((seed >> 8) & 0xFFFF) / 65536.0f;
        for (int k = 0; k < 3; ++k)
            v.push_back(qvid::TLVertex{static_cast<float>(k * 10), static_cast<float>(i % 480), z, 0, 0, 0, 0, 0});
    }
    return v;
}

void BM_TranslucentSubmitAndFlush(benchmark::State& state) {
    NullRender3D out;
    qvid::set_render3d(&out);
    qvid::reset_pipeline();
    const std::vector<qvid::TLVertex> source = triangles();
    static qvid::TextureRecord tex{1, 1, 1, 1};
    for (auto _ : state) {
        for (int i = 0; i < kPolygons; ++i) {
            std::memcpy(qvid::vertex_array_cell(), &source[3 * static_cast<std::size_t>(i)], 3 * sizeof(qvid::TLVertex));
            qvid::draw_textured_gouraud(nullptr, 0, 3, &tex, 0.5f, 0);
        }
        qvid::flush_transparent();
    }
    benchmark::DoNotOptimize(out.sink);
    qvid::set_render3d(nullptr);
}
BENCHMARK(BM_TranslucentSubmitAndFlush);

void BM_CopyTheSameVertices(benchmark::State& state) {
    const std::vector<qvid::TLVertex> source = triangles();
    std::vector<qvid::TLVertex> copy(source.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), source.data(), source.size() * sizeof(qvid::TLVertex));
        benchmark::ClobberMemory();
    }
}
KV3_BASELINE(BM_TranslucentSubmitAndFlush, BM_CopyTheSameVertices);

}  // namespace

BENCHMARK_MAIN();
