// The AI's navigation over a synthetic world of open flat ground. `BM_NavBuildTile` builds one tile (4,096
// cells sampled, then linked with two wall probes per edge) beside `BM_NavBareSurfaces`, the 8,192 bare
// `World::surfaces_at` calls a tile's units would make if each were one
// question: the ratio is what sampling and linking add to asking the world.
// `BM_NavSearchOpenField` finds a route across an open field of 256 x 256
// cells (the tiles built once, outside the loop) beside `BM_NavPlainHeap`,
// the same route found by a plain A* over a grid of the same 256 x 256 cells
// (`BM_NavPlainGridSearch`: eight neighbours, each step's 3 x 3 footprint
// read from a flat array, the octile distance as the estimate), and beside
// as many pushes and pops on a plain binary heap as the search makes
// expansions: the ratios are what the cell predicates, the costs and the
// smoothing add to a plain search and to the heap work every A* does.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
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

// A* the plain way over the field's cells: walkable cells in one flat array
// (with a margin of blocked cells round them), a step's footprint its 3 x 3
// cells read from it, costs 1 and sqrt 2, the octile distance to the goal,
// std::priority_queue, and the route read back through the parents.
void BM_NavPlainGridSearch(benchmark::State& state) {
    constexpr std::int32_t kSide = 256 + 2;
    std::vector<std::uint8_t> walkable(static_cast<std::size_t>(kSide * kSide), 0);
    for (std::int32_t z = 1; z < kSide - 1; ++z)
        for (std::int32_t x = 1; x < kSide - 1; ++x) walkable[static_cast<std::size_t>(z * kSide + x)] = 1;
    auto cell = [](float v) { return static_cast<std::int32_t>(v / kCellSize) + 1; };
    const std::int32_t start = cell(6) * kSide + cell(6);
    const std::int32_t goal = cell(602) * kSide + cell(1018);
    const float diagonal = std::sqrt(2.0f);
    auto estimate = [&](std::int32_t c) {
        const float dx = std::fabs(static_cast<float>(c % kSide - goal % kSide));
        const float dz = std::fabs(static_cast<float>(c / kSide - goal / kSide));
        return std::max(dx, dz) + (diagonal - 1.0f) * std::min(dx, dz);
    };
    auto fits = [&](std::int32_t c) {
        for (std::int32_t dz = -1; dz <= 1; ++dz)
            for (std::int32_t dx = -1; dx <= 1; ++dx) {
                const std::int32_t n = c + dz * kSide + dx;
                if (n < 0 || n >= kSide * kSide || walkable[static_cast<std::size_t>(n)] == 0) return false;
            }
        return true;
    };
    std::vector<float> cost(walkable.size());
    std::vector<std::int32_t> parent(walkable.size());
    std::vector<std::uint8_t> closed(walkable.size());
    std::vector<std::int32_t> route;
    std::int32_t expansions = 0;
    for (auto _ : state) {
        std::fill(cost.begin(), cost.end(), std::numeric_limits<float>::infinity());
        std::fill(closed.begin(), closed.end(), 0);
        using Entry = std::pair<float, std::int32_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
        cost[static_cast<std::size_t>(start)] = 0;
        parent[static_cast<std::size_t>(start)] = -1;
        open.emplace(estimate(start), start);
        expansions = 0;
        while (!open.empty()) {
            const std::int32_t c = open.top().second;
            open.pop();
            if (closed[static_cast<std::size_t>(c)] != 0) continue;
            closed[static_cast<std::size_t>(c)] = 1;
            ++expansions;
            if (c == goal) break;
            for (std::int32_t dz = -1; dz <= 1; ++dz)
                for (std::int32_t dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dz == 0) continue;
                    const std::int32_t n = c + dz * kSide + dx;
                    if (closed[static_cast<std::size_t>(n)] != 0 || !fits(n)) continue;
                    const float g = cost[static_cast<std::size_t>(c)] + (dx != 0 && dz != 0 ? diagonal : 1.0f);
                    if (g < cost[static_cast<std::size_t>(n)]) {
                        cost[static_cast<std::size_t>(n)] = g;
                        parent[static_cast<std::size_t>(n)] = c;
                        open.emplace(g + estimate(n), n);
                    }
                }
        }
        route.clear();
        for (std::int32_t c = goal; c >= 0 && closed[static_cast<std::size_t>(c)] != 0;
             c = parent[static_cast<std::size_t>(c)])
            route.push_back(c);
        benchmark::DoNotOptimize(route.data());
    }
    state.counters["expansions"] = static_cast<double>(expansions);
}
KV3_BASELINE(BM_NavSearchOpenField, BM_NavPlainGridSearch);

}  // namespace

BENCHMARK_MAIN();
