// The intersection database's segment and point queries over a world of
// 64 x 64 cells of 10 units holding 4,000 object3d nodes (each a quad of two
// triangles at its own height), beside the plain loop the grid stands in
// for: the same segment tested against every triangle of every node.
//
// Compare BM_DiSegment with BM_DiSegmentPlainLoop as a ratio: the grid walk
// visits only the cells under the segment. BM_DiPoint asks the ground height
// at the same spread of points.

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "bench/quad_world.h"
#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/world.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/model.h"

namespace {

constexpr int kCells = 64;
constexpr float kCell = 10.0f;
constexpr int kNodes = 4000;

using kv3bench::Quad;
using World = kv3bench::QuadWorld;

std::uint32_t g_seed = 12345;
float next_unit() {
    g_seed = g_seed * 1103515245u + 12345u;
    return static_cast<float>((g_seed >> 8) & 0xFFFF) / 65536.0f;
}

World& world() {
    static World w = [] {
        World out = kv3bench::make_quad_world(kCells, kCell, kNodes);
        for (int i = 0; i < kNodes; ++i) {
            const int column = i % kCells, row = (i / kCells) % kCells;
            const float x0 = column * kCell + 2.0f, z1 = kCells * kCell - row * kCell - 2.0f;
            kv3bench::file_quad(out, i, column, row, x0, z1 - 6.0f, x0 + 6.0f, z1, 10.0f * next_unit());
        }
        for (int s = 0; s < 256; ++s) {
            const float x = 20.0f + 600.0f * next_unit(), z = 20.0f + 600.0f * next_unit();
            const float dx = 60.0f * next_unit() - 30.0f, dz = 60.0f * next_unit() - 30.0f;
            out.segments.insert(out.segments.end(), {x, 12.0f, z, x + dx, -1.0f, z + dz});
        }
        qcls::di_options().model_moving_floor = -1;
        return out;
    }();
    return w;
}

void BM_DiSegment(benchmark::State& state) {
    World& w = world();
    qcls::DiResults results;
    std::size_t s = 0;
    for (auto _ : state) {
        const float* seg = &w.segments[6 * (s++ % 256)];
        benchmark::DoNotOptimize(qcls::di_segment(w.world, seg, seg + 3, &results));
    }
}
BENCHMARK(BM_DiSegment);

// Each segment of the set tested against every triangle of every node in a
// plain loop, with `hit` the triangle test the query makes: the baseline of
// the queries that walk the world's tree.
template <typename Hit>
void plain_loop(benchmark::State& state, Hit hit) {
    World& w = world();
    qcls::DiResults results;
    std::size_t s = 0;
    for (auto _ : state) {
        const float* seg = &w.segments[6 * (s++ % 256)];
        results.count = 0;
        for (Quad& q : w.quads) {
            for (int t = 0; t < 2 && results.count < qcls::kDiMaxHits; ++t) {
                float v[9];
                for (int k = 0; k < 3; ++k)
                    std::copy(q.points + 3 * q.indices[t][k], q.points + 3 * q.indices[t][k] + 3, v + 3 * k);
                if (hit(&results.hits[results.count], seg, v) != 0) ++results.count;
            }
        }
        benchmark::DoNotOptimize(results.count);
    }
}

void BM_DiSegmentPlainLoop(benchmark::State& state) {
    plain_loop(state, [](auto* out, const float* seg, const float* v) {
        return qmod::di_segment_cross_polygon(out, seg, seg + 3, v, 3, 0);
    });
}
KV3_BASELINE(BM_DiSegment, BM_DiSegmentPlainLoop);

void BM_DiPoint(benchmark::State& state) {
    World& w = world();
    qcls::DiResults results;
    std::size_t s = 0;
    for (auto _ : state) {
        const float* seg = &w.segments[6 * (s++ % 256)];
        benchmark::DoNotOptimize(qcls::di_point(w.world, seg[0], seg[1], seg[2], &results));
    }
}
BENCHMARK(BM_DiPoint);

// The same points tested against every triangle of every node in a plain loop.
void BM_DiPointPlainLoop(benchmark::State& state) {
    plain_loop(state, [](auto* out, const float* seg, const float* v) {
        return qmod::di_point_in_polygon(out, v, 3, seg[0], seg[2]);
    });
}
KV3_BASELINE(BM_DiPoint, BM_DiPointPlainLoop);

}  // namespace

BENCHMARK_MAIN();
