// The Weiler clipper over 10,000 small quads laid on a grid across a 16-gon
// region (most wholly inside or outside it, a ring of them on its outline),
// beside point_in_polygon of the same quads' corners against the region:
// the ratio is the cost of the clip over the plain inside test.

#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qgeometry/weiler.h"

namespace {

constexpr int kSide = 100;  // 100 x 100 quads

std::vector<float> sixteen_gon() {
    std::vector<float> v;
    for (int i = 0; i < 16; ++i) {
        const double a = 2.0 * 3.14159265358979 * i / 16;
        v.insert(v.end(), {static_cast<float>(40 * std::cos(a)), static_cast<float>(40 * std::sin(a)), 0.0f});
    }
    return v;
}

std::vector<float> quads() {
    std::vector<float> v;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const float x0 = static_cast<float>(x - kSide / 2), y0 = static_cast<float>(y - kSide / 2);
            v.insert(v.end(), {x0, y0, 1, x0 + 0.8f, y0, 1, x0 + 0.8f, y0 + 0.8f, 1, x0, y0 + 0.8f, 1});
        }
    }
    return v;
}

void BM_WeilerClipQuads(benchmark::State& state) {
    std::vector<float> ring = sixteen_gon();
    std::int32_t n = 16;
    qgeo::WeilerRegion* region = qgeo::weiler_region_create(ring.data(), &n, 0);
    std::vector<float> all = quads();
    qgeo::WeilerResult result;
    for (auto _ : state) {
        std::int32_t total = 0;
        for (std::size_t q = 0; q < all.size(); q += 12) {
            total += qgeo::weiler_clip(region, qgeo::WEILER_WANT_INSIDE, all.data() + q, 4, &result);
        }
        benchmark::DoNotOptimize(total);
    }
    qgeo::weiler_region_free(region);
}
BENCHMARK(BM_WeilerClipQuads);

void BM_PointInPolygonOfTheirCorners(benchmark::State& state) {
    const std::vector<float> ring = sixteen_gon();
    const std::vector<float> all = quads();
    for (auto _ : state) {
        std::int32_t total = 0;
        for (std::size_t p = 0; p < all.size(); p += 3)
            total += qgeo::point_in_polygon(all.data() + p, 16, ring.data());
        benchmark::DoNotOptimize(total);
    }
}
KV3_BASELINE(BM_WeilerClipQuads, BM_PointInPolygonOfTheirCorners);

}  // namespace

BENCHMARK_MAIN();
