// A frame of 64 AI vehicles asking their path followers for a steering point
// (`BM_FollowersFrame`) beside 64 bare `walkable_line` calls over the same
// ways (`BM_BareWalkableLines`). Each vehicle stands behind a long wall with
// its route round it already found, as in the steady state between searches:
// the ratio is what the follower's arrival, back-off, progress and waypoint
// checks add to the one straight-line test every vehicle needs anyway.

#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/ai/path_follower.h"

namespace {

using namespace korv3::ai::nav;

constexpr int kFollowers = 64;

// Flat ground with one wall along z = 512 from x = 64 to 960.
class WallWorld final : public World {
public:
    std::int32_t surfaces_at(float x, float z, Surface* out, std::int32_t max) override {
        if (max <= 0 || x < 0 || z < 0 || x >= 1024 || z >= 1024) return 0;
        out[0] = {0.0f, NAN};
        return 1;
    }
    bool blocked(const float* a, const float* b) override {
        if ((a[2] - 512.0f) * (b[2] - 512.0f) > 0.0f) return false;
        const float t = (512.0f - a[2]) / (b[2] - a[2]);
        const float x = a[0] + (b[0] - a[0]) * t;
        return x >= 64.0f && x <= 960.0f;
    }
    void obstacles(std::vector<Obstacle>&) override {}
    bool outside(float, float, float) override { return false; }
};

struct Scene {
    WallWorld world;
    TileStore store;
    std::vector<PathFollower> followers = std::vector<PathFollower>(kFollowers);
    std::vector<Point> from;
    std::vector<Point> to;
    Scene() {
        store.reset(&world);
        for (std::int32_t tz = -1; tz <= 4; ++tz) {
            for (std::int32_t tx = -1; tx <= 4; ++tx) {
                std::int32_t budget = 1 << 30;
                store.build_step(tx, tz, budget);
            }
        }
        for (int i = 0; i < kFollowers; ++i) {
            const float x = 200.0f + static_cast<float>(i % 16) * 40.0f;
            from.push_back({x, 0.0f, 400.0f + static_cast<float>(i / 16) * 20.0f});
            to.push_back({x, 0.0f, 620.0f});
            Point out;
            // Find each route once, then stand still at one game time.
            for (int k = 0; k < 8 && followers[static_cast<std::size_t>(i)].waypoints.empty(); ++k) {
                store.search_budget = 1 << 30;
                followers[static_cast<std::size_t>(i)].next_point(store, from.back(), to.back(), 1.0f, out, 0, 0.0f);
            }
        }
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_FollowersFrame(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        int steering = 0;
        for (std::size_t i = 0; i < s.followers.size(); ++i) {
            Point out;
            steering += s.followers[i].next_point(s.store, s.from[i], s.to[i], 1.0f, out, 0, 0.0f) ? 1 : 0;
        }
        benchmark::DoNotOptimize(steering);
    }
    int with_paths = 0;
    for (const PathFollower& f : s.followers) with_paths += f.waypoints.empty() ? 0 : 1;
    state.counters["with_paths"] = with_paths;
}
BENCHMARK(BM_FollowersFrame);

void BM_BareWalkableLines(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        int clear = 0;
        for (std::size_t i = 0; i < s.from.size(); ++i) clear += walkable_line(s.store, s.from[i], s.to[i]) ? 1 : 0;
        benchmark::DoNotOptimize(clear);
    }
}
KV3_BASELINE(BM_FollowersFrame, BM_BareWalkableLines);

}  // namespace

BENCHMARK_MAIN();
