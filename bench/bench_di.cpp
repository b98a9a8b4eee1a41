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

struct Quad {
    float points[12];
    std::uint32_t indices[2][3] = {{0, 1, 2}, {0, 2, 3}};
    qmod::Polygon polygons[2]{};
    qmod::Model model{};
};

struct World {
    qcls::Node* world = nullptr;
    std::vector<Quad> quads;
    std::vector<float> segments;  // from, to
};

std::uint32_t g_seed = 12345;
float next_unit() {
    g_seed = g_seed * 1103515245u + 12345u;
    return static_cast<float>((g_seed >> 8) & 0xFFFF) / 65536.0f;
}

World& world() {
    static World w = [] {
        World out;
        qcls::scene_reset();
        out.world = qcls::world_create();
        qcls::world_set_origin(out.world, 0.0f, kCells * kCell);
        qcls::world_set_extents(out.world, kCells * kCell, -kCells * kCell);
        qcls::world_set_partition(out.world, kCell, -kCell);
        out.quads.resize(kNodes);
        for (int i = 0; i < kNodes; ++i) {
            Quad& q = out.quads[static_cast<std::size_t>(i)];
            const int column = i % kCells, row = (i / kCells) % kCells;
            const float x0 = column * kCell + 2.0f, z1 = kCells * kCell - row * kCell - 2.0f;
            const float x1 = x0 + 6.0f, z0 = z1 - 6.0f, y = 10.0f * next_unit();
            const float pts[12] = {x0, y, z0, x0, y, z1, x1, y, z1, x1, y, z0};
            std::copy(pts, pts + 12, q.points);
            for (int t = 0; t < 2; ++t) {
                q.polygons[t].flags = 3;
                q.polygons[t].vertex_indices = q.indices[t];
            }
            q.model.polygons = q.polygons;
            q.model.polygon_count = 2;
            q.model.points = q.points;
            q.model.vertex_count = 4;
            qcls::Node* n = qcls::object3d_create();
            n->model = &q.model;
            const float box[6] = {x0, y, z0, x1, y, z1};
            std::copy(box, box + 6, n->node_bbox);
            n->flags |= qcls::kBboxNode;
            qcls::world_file_node(out.world, n, column, row);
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
