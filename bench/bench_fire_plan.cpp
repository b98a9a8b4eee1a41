// The firing plan's target choice (korv3::ai::choose_volley) over 256
// contacts spread ahead of the vehicle, beside a plain pass over the same
// contacts that only computes their distances and unit directions. The ratio
// is what the choice costs over the arithmetic it cannot avoid: every contact
// is asked whether it is alive, a friend, in reach of the torso and in a
// clear line, and scored.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "bench/still_controls.h"
#include "korv3/ai/brain.h"
#include "korv3/ai_records/brain_controls.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/fire_control.h"

namespace {

using namespace korv3::ai;

constexpr EntityHandle kSelf = 0x100001;
constexpr int kContacts = 256;

class BenchHooks : public BrainHooks {
public:
    BenchHooks() {
        std::mt19937 rng(256);
        std::uniform_real_distribution<float> across(-150.0f, 150.0f);
        std::uniform_real_distribution<float> ahead(-190.0f, -10.0f);
        self.side = 2;
        self.friends = 2;
        others.resize(kContacts);
        contacts.resize(kContacts);
        for (int i = 0; i < kContacts; ++i) {
            others[static_cast<std::size_t>(i)].side = (i % 5 == 0) ? 2 : 4;
            Contact& c = contacts[static_cast<std::size_t>(i)];
            c.observer = kSelf;
            c.entity = kSelf + 1 + static_cast<EntityHandle>(i);
            c.dx = across(rng);
            c.dz = ahead(rng);
            c.dist_sq = c.dx * c.dx + c.dz * c.dz;
        }
        std::sort(contacts.begin(), contacts.end(),
                  [](const Contact& a, const Contact& b) { return a.dist_sq < b.dist_sq; });
        for (Contact& c : contacts) self.contacts.push_back(&c);
    }
    AiTarget* target_of(EntityHandle h) override {
        if (h == kSelf) return &self;
        const EntityHandle i = h - kSelf - 1;
        return i < others.size() ? &others[i] : nullptr;
    }
    bool is_alive(EntityHandle) override { return true; }
    float health(EntityHandle) override { return 1.0f; }
    float heat(EntityHandle) override { return 0.25f; }
    bool can_aim_at(EntityHandle, const float* d) override { return d[0] < 0.5f; }
    bool can_see(EntityHandle, EntityHandle h) override { return (h & 3) != 0; }
    void ground_position(EntityHandle, float* x, float* z) override { *x = 0.0f, *z = -1.0f; }
    void position(EntityHandle, float* p) override { p[0] = p[1] = p[2] = 0.0f; }
    EntityHandle weapon_set_handle(EntityHandle) override { return 0x200001; }
    std::int32_t fire_solution(EntityHandle, const void*) override { return 1; }
    float mission_time() override { return 1.0f; }
    void object_created(std::int32_t, void*) override {}
    void object_freed(void*) override {}

    AiTarget self;
    std::vector<AiTarget> others;
    std::vector<Contact> contacts;
};

void BM_ChooseVolley(benchmark::State& state) {
    BenchHooks hooks;
    set_brain_hooks(&hooks);
    kv3bench::StillControls controls(kSelf);
    AiParams params;
    params.params_7 = 400.0f;
    {
        Brain brain(nullptr, params);
        brain.controls = &controls;
        for (auto _ : state) {
            // Each contact update makes its directions anew.
            for (Contact& c : hooks.contacts) c.w = -1.0f;
            brain.fire_plan.search_range = 200.0f;
            brain.fire_plan.friend_hit_handle = 0;
            auto plan = choose_volley(&brain);
            benchmark::DoNotOptimize(plan.get());
        }
    }
    set_brain_hooks(nullptr);
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_ChooseVolley);

// The same contacts: their distances and unit directions only.
void BM_PlainContactDistances(benchmark::State& state) {
    BenchHooks hooks;
    for (auto _ : state) {
        for (Contact& c : hooks.contacts) c.w = -1.0f;
        for (Contact* c : hooks.self.contacts) {
            const float len = std::sqrt(c->dx * c->dx + c->dy * c->dy + c->dz * c->dz);
            c->w = len;
            c->direction[0] = c->dx / len;
            c->direction[1] = c->dy / len;
            c->direction[2] = c->dz / len;
        }
        benchmark::DoNotOptimize(hooks.contacts.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}
KV3_BASELINE(BM_ChooseVolley, BM_PlainContactDistances);

}  // namespace
BENCHMARK_MAIN();
