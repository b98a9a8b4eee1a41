// One game step of 2000 live shots (korv3::shots_update) beside a loop that
// only moves 2000 points by their velocities. The call tables are empty, so
// the difference is the flight's own bookkeeping: zone values, range and
// state tests, the hit test's skipped queries and the sweep.

#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/weapon/shot.h"

namespace {

constexpr int kShots = 2000;

void build_pool() {
    korv3::WeaponsState& st = korv3::weapons_state();
    st.definitions.clear();
    st.definitions.emplace_back();
    korv3::WeaponDefinition& d = st.definitions.back();
    d.key = "bench";
    d.velocity = 100;
    d.range = 1e12f;
    d.flags = 0;
    st.shots.assign(kShots, korv3::Shot{});
    korv3::Shot* previous = nullptr;
    for (korv3::Shot& s : st.shots) {
        s.next = previous;
        previous = &s;
    }
    st.free_shots = previous;
    korv3::projectile_state().step = 1.0f / 30.0f;
    for (int i = 0; i < kShots; ++i) {
        const float from[3] = {static_cast<float>(i), 10, 0};
        const float dir[3] = {0, 0, -1};
        korv3::shot_spawn(&d, nullptr, nullptr, from, dir, nullptr);
    }
}

void BM_ShotsUpdate(benchmark::State& state) {
    build_pool();
    for (auto _ : state) {
        korv3::shots_update();
        benchmark::DoNotOptimize(korv3::weapons_state().shots.front().position[2]);
    }
    state.SetItemsProcessed(state.iterations() * kShots);
}
BENCHMARK(BM_ShotsUpdate);

void BM_PointsPlainLoop(benchmark::State& state) {
    struct Point {
        float position[3];
        float velocity[3];
    };
    std::vector<Point> points(kShots, Point{{0, 10, 0}, {0, 0, -100}});
    const float dt = 1.0f / 30.0f;
    for (auto _ : state) {
        for (Point& p : points) {
            for (int i = 0; i < 3; ++i) p.position[i] += p.velocity[i] * dt;
        }
        benchmark::DoNotOptimize(points.front().position[2]);
    }
    state.SetItemsProcessed(state.iterations() * kShots);
}
KV3_BASELINE(BM_ShotsUpdate, BM_PointsPlainLoop);

}  // namespace

BENCHMARK_MAIN();
