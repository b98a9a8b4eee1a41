// The brain hooks' position of an entity by handle (WiredBrainHooks): 10,000
// calls over 64 mechs through the handle resolution (the ordered marker, a
// walk of eight target records, the handle table, the registered vehicles and
// the mechs) and the mech's node position, beside the same 10,000 handles
// resolved bare with the handle table's untyped lookup. The ratio is what
// the resolution and the node's world position cost over finding the object.

#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/targets.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/handles.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/vehicle_unit/vehicle_unit.h"

namespace {

constexpr int kCalls = 10000;
constexpr int kMechs = 64;
constexpr int kTargets = 8;

korv3::HandleTable* g_table = nullptr;

struct World {
    korv3::HandleTable table;
    std::vector<std::unique_ptr<korv3::VehicleRecord>> mechs;
    std::vector<std::unique_ptr<korv3::ai::Target>> targets;
    std::vector<std::uint32_t> handles;
    korv3::EngineLink link;

    World() {
        g_table = &table;
        link.object_for_handle = [](qgame::Unported*, std::uint32_t h) {
            return g_table->object_for_any_handle(h);
        };
        link.handle_for = [](qgame::Unported*, void* o) { return g_table->handle_for_any(o); };
        for (int i = 0; i < kTargets; ++i) {
            // A target lists itself as it is made.
            auto t = std::make_unique<korv3::ai::Target>(0, 0, korv3::ai::DamagePart{}, nullptr, 0);
            t->handle = table.handle_for_any(t.get());
            targets.push_back(std::move(t));
        }
        for (int i = 0; i < kMechs; ++i) {
            auto mech = std::make_unique<korv3::VehicleRecord>();
            mech->root = qcls::object3d_create();
            qcls::object3d_set_translate(mech->root, static_cast<float>(i), 1.0f, 2.0f);
            korv3::mech_set_add(mech.get());
            handles.push_back(table.handle_for_any(mech.get()));
            mechs.push_back(std::move(mech));
        }
        korv3::install_vehicle_unit_calls(&link);
        // The hooks resolve handles through the vehicles' host link.
        korv3::vehicle_host() = link;
    }
    ~World() {
        korv3::vehicle_host() = korv3::EngineLink{};
        korv3::install_vehicle_unit_calls(nullptr);
        for (auto& mech : mechs) korv3::mech_set_remove(mech.get());
        korv3::ai::target_list().clear();
        g_table = nullptr;
    }
};

void BM_BrainPositions(benchmark::State& state) {
    World world;
    korv3::ai::BrainHooks* brain = korv3::ai::brain_hooks();
    float point[3];
    // Every handle must reach its mech's node, or the loop measures a miss.
    for (int i = 0; i < kMechs; ++i) {
        brain->position(world.handles[static_cast<std::size_t>(i)], point);
        if (point[0] != static_cast<float>(i) || point[1] != 1.0f || point[2] != 2.0f) {
            state.SkipWithError("a handle did not resolve to its mech's position");
            return;
        }
    }
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            brain->position(world.handles[static_cast<std::size_t>(i % kMechs)], point);
            benchmark::DoNotOptimize(point);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_BrainPositions);

void BM_BareHandleLookups(benchmark::State& state) {
    World world;
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            void* object =
                world.table.object_for_any_handle(world.handles[static_cast<std::size_t>(i % kMechs)]);
            benchmark::DoNotOptimize(object);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
KV3_BASELINE(BM_BrainPositions, BM_BareHandleLookups);

}  // namespace
BENCHMARK_MAIN();
