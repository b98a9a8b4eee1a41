// The per-step contact update (korv3::ai::sensors_update) over 200 entities
// spread on a 400 × 400 square with the default range of 1000, beside the same
// work done the plain way: every pair tested once, a contact record made in
// each direction in range, and each entity's list sorted by distance. A second
// reference, a double loop that only computes the pairs' squared distances,
// shows the arithmetic the update cannot avoid.

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/ai/sensor_hooks.h"
#include "korv3/ai/sensors.h"

namespace {

using namespace korv3::ai;

constexpr std::uint32_t kFirst = 0x100001;
constexpr int kEntities = 200;

struct Entity {
    AiTarget block;
    float pos[3] = {0.0f, 0.0f, 0.0f};
};

// Every handle is a mech of its own, found by index.
class BenchHooks : public SensorHooks {
public:
    explicit BenchHooks(int n) : entities(static_cast<std::size_t>(n)) {
        std::mt19937 rng(200);
        std::uniform_real_distribution<float> spread(0.0f, 400.0f);
        for (auto& e : entities) {
            e.pos[0] = spread(rng);
            e.pos[2] = spread(rng);
            e.block.side = 2;
        }
    }
    Entity* find(std::uint32_t h) {
        const std::uint32_t i = h - kFirst;
        return h >= kFirst && i < entities.size() ? &entities[i] : nullptr;
    }
    std::uint32_t vehicle_query(std::uint32_t h, std::uint32_t offset, const QueryArgs&) override {
        if (find(h) == nullptr) return 0;
        switch (offset) {
            case kQueryContactKey:
            case kQuerySideEntity:
            case kQueryVehicleOf:
            case kQueryMobileOf:
            case kQueryMechOf:
                return h;
            case kQueryAlive:
            case kQueryAwake:
                return 1;
            default:
                return 0;
        }
    }
    AiTarget* ai_target(std::uint32_t h) override {
        Entity* e = find(h);
        return e != nullptr ? &e->block : nullptr;
    }
    void sensor_position(std::uint32_t h, float* p) override {
        const Entity* e = find(h);
        for (int i = 0; i < 3; ++i) p[i] = e != nullptr ? e->pos[i] : 0.0f;
    }
    void refresh_pose(std::uint32_t) override {}
    void forget_handle(std::uint32_t) override {}
    std::uint32_t player_vehicle() override { return kFirst; }
    std::uint32_t view_vehicle() override { return 0; }
    std::uint32_t reserved_entity() override { return 0; }

    std::vector<Entity> entities;
};

void BM_SensorsUpdate(benchmark::State& state) {
    BenchHooks hooks(kEntities);
    set_sensor_hooks(&hooks);
    sensor_entities().clear();
    for (int i = 0; i < kEntities; ++i) sensor_entities().push_back(kFirst + static_cast<std::uint32_t>(i));
    for (auto _ : state) sensors_update();
    for (int i = 0; i < kEntities; ++i) {
        const std::uint32_t h = kFirst + static_cast<std::uint32_t>(i);
        forget_contact(h, h);
    }
    sensor_entities().clear();
    set_sensor_hooks(nullptr);
    state.SetItemsProcessed(state.iterations() * kEntities * (kEntities - 1) / 2);
}
BENCHMARK(BM_SensorsUpdate);

// The same pairs, squared distances only.
void BM_PlainPairDistances(benchmark::State& state) {
    BenchHooks hooks(kEntities);
    std::vector<float> out(static_cast<std::size_t>(kEntities) * kEntities);
    for (auto _ : state) {
        for (std::size_t i = 0; i < hooks.entities.size(); ++i) {
            const float* a = hooks.entities[i].pos;
            for (std::size_t j = i + 1; j < hooks.entities.size(); ++j) {
                const float* b = hooks.entities[j].pos;
                const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
                out[i * kEntities + j] = dx * dx + dy * dy + dz * dz;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntities * (kEntities - 1) / 2);
}
KV3_BASELINE(BM_SensorsUpdate, BM_PlainPairDistances);

// The update's work the plain way: one record for each of the 200 x 199
// contacts, each entity's list kept in a vector reused from frame to frame,
// then each list sorted nearest first.
void BM_PlainContactLists(benchmark::State& state) {
    BenchHooks hooks(kEntities);
    const float range_sq = 1000.0f * 1000.0f;
    std::vector<std::vector<Contact>> lists(static_cast<std::size_t>(kEntities));
    auto record = [](std::uint32_t observer, std::uint32_t entity, const float* d, float s) {
        Contact c;
        c.observer = observer;
        c.key = entity;
        c.entity = entity;
        c.dist_sq = s;
        c.dx = d[0];
        c.dy = d[1];
        c.dz = d[2];
        c.flags = 1;
        return c;
    };
    for (auto _ : state) {
        for (auto& l : lists) l.clear();
        for (std::size_t i = 0; i < hooks.entities.size(); ++i) {
            const float* a = hooks.entities[i].pos;
            const std::uint32_t ha = kFirst + static_cast<std::uint32_t>(i);
            for (std::size_t j = i + 1; j < hooks.entities.size(); ++j) {
                const float* b = hooks.entities[j].pos;
                const std::uint32_t hb = kFirst + static_cast<std::uint32_t>(j);
                const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                const float back[3] = {-d[0], -d[1], -d[2]};
                const float s = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                if (s < range_sq) {
                    lists[i].push_back(record(ha, hb, d, s));
                    lists[j].push_back(record(hb, ha, back, s));
                }
            }
        }
        for (auto& l : lists)
            std::sort(l.begin(), l.end(), [](const Contact& x, const Contact& y) { return x.dist_sq < y.dist_sq; });
        benchmark::DoNotOptimize(lists.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntities * (kEntities - 1) / 2);
}
KV3_BASELINE(BM_SensorsUpdate, BM_PlainContactLists);

}  // namespace
BENCHMARK_MAIN();
