// The vehicle registry's two hot questions over 2,000 registered vehicles:
// whether a pointer is a live vehicle (korv3::is_live_entity) and the vehicle
// info record (korv3::vehicle_info), beside a plain std::set lookup of the same
// pointers. The ratio of each to the plain lookup is what the registry adds.

#include <memory>
#include <set>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/vehicle_unit/vehicle_unit.h"

namespace {

constexpr int kVehicles = 2000;

struct Fleet {
    std::vector<std::unique_ptr<korv3::BasicVehicle>> vehicles;
    std::vector<const void*> probes;  // every vehicle and as many strangers
    std::vector<std::unique_ptr<korv3::BasicVehicle>> strangers;
    std::set<const void*> plain;
    Fleet() {
        korv3::reset_vehicles();
        for (int i = 0; i < kVehicles; ++i) {
            vehicles.push_back(std::make_unique<korv3::BasicVehicle>());
            strangers.push_back(std::make_unique<korv3::BasicVehicle>());
            korv3::vehicle_registry().live_entities.insert(vehicles.back().get());
            korv3::vehicle_registry().vehicle_list.push_back(vehicles.back().get());
            plain.insert(vehicles.back().get());
        }
        for (int i = 0; i < kVehicles; ++i) {
            probes.push_back(vehicles[static_cast<std::size_t>(i * 7919 % kVehicles)].get());
            probes.push_back(strangers[static_cast<std::size_t>(i)].get());
        }
    }
    ~Fleet() { korv3::reset_vehicles(); }
};

void BM_IsLiveEntity(benchmark::State& state) {
    Fleet fleet;
    for (auto _ : state) {
        int live = 0;
        for (const void* p : fleet.probes) live += korv3::is_live_entity(p) ? 1 : 0;
        benchmark::DoNotOptimize(live);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fleet.probes.size()));
}
BENCHMARK(BM_IsLiveEntity);

void BM_VehicleInfo(benchmark::State& state) {
    Fleet fleet;
    korv3::VehicleInfo info;
    for (auto _ : state) {
        int filled = 0;
        for (const void* p : fleet.probes) filled += korv3::vehicle_info(p, info) ? 1 : 0;
        benchmark::DoNotOptimize(filled);
        benchmark::DoNotOptimize(info);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fleet.probes.size()));
}
BENCHMARK(BM_VehicleInfo);

void BM_PlainSetLookup(benchmark::State& state) {
    Fleet fleet;
    for (auto _ : state) {
        int live = 0;
        for (const void* p : fleet.probes) live += fleet.plain.contains(p) ? 1 : 0;
        benchmark::DoNotOptimize(live);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fleet.probes.size()));
}
KV3_BASELINE(BM_IsLiveEntity, BM_PlainSetLookup);
KV3_BASELINE(BM_VehicleInfo, BM_PlainSetLookup);

}  // namespace

BENCHMARK_MAIN();
