// One TRACK step of 100 tracked vehicles on a gently rolling fake ground
// (korv3::vehicle_motion_step: turning, speed, the ground probe, the tilt, the
// collision sweep), beside the bare support-point queries the step asks of
// the world (each vehicle's four points through its matrix, one query). The
// ratio of the two is what the motion costs over the queries it cannot do
// without.

#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/veh_basic/tests/veh_motion_fake.h"
#include "korv3/veh_basic/veh_motion.h"

namespace {

constexpr int kVehicles = 100;

struct Fleet {
    korv3::testing::FakeWorld world;
    std::vector<std::unique_ptr<korv3::testing::TestVehicle>> vehicles;
    Fleet() {
        world.ground = [](float x, float z) {
            return 2.0f * std::sin(x * 0.05f) + 1.5f * std::cos(z * 0.07f);
        };
        for (int i = 0; i < kVehicles; ++i) {
            auto t = std::make_unique<korv3::testing::TestVehicle>(korv3::kModeTrack);
            t->vehicle.position[0] = static_cast<float>(i % 10) * 30.0f;
            t->vehicle.position[2] = static_cast<float>(i / 10) * 30.0f;
            t->vehicle.position[1] = 4.0f;
            t->controls.throttle_input = 0.7f;
            t->controls.turn_input = (i % 3 - 1) * 0.3f;
            vehicles.push_back(std::move(t));
        }
    }
};

void BM_TrackStepOf100Vehicles(benchmark::State& state) {
    Fleet fleet;
    korv3::set_veh_basic_hooks(&fleet.world);
    for (auto _ : state) {
        for (auto& t : fleet.vehicles) korv3::vehicle_motion_step(&t->vehicle);
        benchmark::ClobberMemory();
        // The fake world records every swept segment for the tests; kept for
        // the whole run, that record would grow by 14 KB an iteration.
        fleet.world.swept.clear();
    }
    korv3::set_veh_basic_hooks(nullptr);
    state.SetItemsProcessed(state.iterations() * kVehicles);
}
BENCHMARK(BM_TrackStepOf100Vehicles);

void BM_BareSupportPointQueriesOf100Vehicles(benchmark::State& state) {
    Fleet fleet;
    korv3::ProbeResults results;
    for (auto _ : state) {
        for (auto& t : fleet.vehicles) {
            float points[4 * 3];
            for (int i = 0; i < 4; ++i)
                korv3::matrix_point(t->vehicle.matrix, t->controls.support_points[i], points + 3 * i);
            fleet.world.test_points(points, 4, korv3::kProbeLength, &results);
            benchmark::DoNotOptimize(results.points[3].count);
        }
    }
    state.SetItemsProcessed(state.iterations() * kVehicles);
}
KV3_BASELINE(BM_TrackStepOf100Vehicles, BM_BareSupportPointQueriesOf100Vehicles);

}  // namespace

BENCHMARK_MAIN();
