// The AI's navigation over a synthetic world of open flat ground. `BM_NavBuildTile` builds one tile (4,096
// cells sampled, then linked with two wall probes per edge) beside `BM_NavBareSurfaces`, the 8,192 bare
// `World::surfaces_at` calls a tile's units would make if each were one
// question: the ratio is what sampling and linking add to asking the world.
// `BM_NavSearchOpenField` finds a route across an open field of 256 x 256
// cells (the tiles built once, outside the loop) beside `BM_NavPlainHeap`,
// as many pushes and pops on a plain binary heap as the search makes
// expansions: the ratio is what the cell predicates, the costs and the
// smoothing add to the heap work every A* does.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/ai/nav_search.h"
#include "korv3/ai/nav_tiles.h"

namespace {

using namespace korv3::ai::nav;

// Flat ground inside [0, size) in x and z, nothing outside, no walls.
class FieldWorld final : public World {
public:
    explicit FieldWorld(float size) : size_(size) {}
    std::int32_t surfaces_at(float x, float z, Surface* out, std::int32_t max) override {
        if (max <= 0 || x < 0 || z < 0 || x >= size_ || z >= size_) return 0;
        out[0] = {0.0f, NAN};
        return 1;
    }
    bool blocked(const float*, const float*) override { return false; }
    void obstacles(std::vector<Obstacle>&) override {}
    bool outside(float, float, float) override { return false; }

private:
    float size_;
};

void BM_NavBuildTile(benchmark::State& state) {
    FieldWorld world(4096.0f);
    for (auto _ : state) {
        TileStore store;
        store.reset(&world);
        std::int32_t budget = 1 << 30;
        benchmark::DoNotOptimize(store.build_step(1, 1, budget));
    }
}
BENCHMARK(BM_NavBuildTile);

void BM_NavBareSurfaces(benchmark::State& state) {
    FieldWorld world(4096.0f);
    Surface out[3];
    for (auto _ : state) {
        std::int32_t total = 0;
        for (std::int32_t i = 0; i < kTileUnits; ++i) {
            total += world.surfaces_at(258.0f + static_cast<float>(i % 64) * 4.0f,
                                       258.0f + static_cast<float>(i / 128) * 4.0f, out, 3);
        }
        benchmark::DoNotOptimize(total);
    }
}
KV3_BASELINE(BM_NavBuildTile, BM_NavBareSurfaces);

struct Field {
    FieldWorld world{1024.0f};
    TileStore store;
    std::int32_t expansions = 0;
    Field() {
        store.reset(&world);
        // The field's 4 x 4 tiles and the margin round them the window asks for.
        for (std::int32_t tz = -1; tz <= 4; ++tz) {
            for (std::int32_t tx = -1; tx <= 4; ++tx) {
                std::int32_t budget = 1 << 30;
                store.build_step(tx, tz, budget);
            }
        }
        Search s;
        s.start({6, 0, 6}, {1018, 0, 602});
        std::int32_t budget = 1 << 30;
        std::vector<Point> out;
        s.step(store, budget, out);
        expansions = s.expansions;
    }
};

Field& field() {
    static Field f;
    return f;
}

void BM_NavSearchOpenField(benchmark::State& state) {
    Field& f = field();
    std::vector<Point> out;
    for (auto _ : state) {
        Search s;
        s.start({6, 0, 6}, {1018, 0, 602});
        std::int32_t budget = 1 << 30;
        benchmark::DoNotOptimize(s.step(f.store, budget, out));
    }
    state.counters["expansions"] = static_cast<double>(f.expansions);
}
BENCHMARK(BM_NavSearchOpenField);

void BM_NavPlainHeap(benchmark::State& state) {
    const std::int32_t n = field().expansions;
    for (auto _ : state) {
        std::priority_queue<std::pair<float, std::int32_t>, std::vector<std::pair<float, std::int32_t>>,
                            std::greater<>>
            heap;
        for (std::int32_t i = 0; i < n; ++i) heap.emplace(static_cast<float>((i * 7919) % 1021), i);
        float sum = 0;
        while (!heap.empty()) {
            sum += heap.top().first;
            heap.pop();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["expansions"] = static_cast<double>(n);
}
KV3_BASELINE(BM_NavSearchOpenField, BM_NavPlainHeap);

}  // namespace

BENCHMARK_MAIN();
