// The round-robin entity pass (korv3::update_entities) over 2,000 mechs of the
// sensors' list, each resolved through the engine link and the set of mechs
// by the production mech step (the mechs are not shown, so none runs its
// update), beside a plain pass of the same handle lookups. The ratio is what
// the pass adds to the lookups themselves.

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"

#include "korv3/calls/call_tables.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/mech/vehicle_record.h"

namespace {

constexpr int kEntities = 2000;
constexpr std::uint32_t kFirstHandle = 0x100001;

std::vector<std::unique_ptr<korv3::VehicleRecord>>& mechs() {
    static std::vector<std::unique_ptr<korv3::VehicleRecord>> list;
    return list;
}

void* object_for(qgame::Unported*, std::uint32_t handle) {
    const std::uint32_t i = handle - kFirstHandle;
    return handle >= kFirstHandle && i < mechs().size() ? mechs()[i].get() : nullptr;
}

struct Field {
    std::vector<std::uint32_t> handles;
    korv3::EngineLink kept_link;
    std::vector<std::uint32_t>* kept_list;
    Field() : kept_link(korv3::game_link()), kept_list(korv3::command_target_env().sensor_entities) {
        mechs().clear();
        for (int i = 0; i < kEntities; ++i) {
            mechs().push_back(std::make_unique<korv3::VehicleRecord>());
            mechs().back()->shown = 0;
            korv3::mech_set_add(mechs().back().get());
            handles.push_back(kFirstHandle + static_cast<std::uint32_t>(i));
        }
        korv3::game_link().object_for_handle = &object_for;
        korv3::entity_update_steps().mech = &korv3::step_mech_entity;
        korv3::command_target_env().sensor_entities = &handles;
    }
    ~Field() {
        korv3::command_target_env().sensor_entities = kept_list;
        korv3::entity_update_steps().mech = nullptr;
        korv3::game_link() = kept_link;
        korv3::mech_set_clear();
        mechs().clear();
    }
};

void BM_UpdateEntities(benchmark::State& state) {
    Field field;
    for (auto _ : state) korv3::update_entities(1.0f / 30.0f);
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_UpdateEntities);

void BM_PlainHandleLookups(benchmark::State& state) {
    Field field;
    const korv3::EngineLink& link = korv3::game_link();
    for (auto _ : state) {
        int found = 0;
        for (std::uint32_t h : field.handles)
            found += link.object_for_handle(link.engine, h) != nullptr ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
KV3_BASELINE(BM_UpdateEntities, BM_PlainHandleLookups);

}  // namespace

BENCHMARK_MAIN();
