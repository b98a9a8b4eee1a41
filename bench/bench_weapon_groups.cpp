// One step of the weapon sets of 100 vehicles with 16 weapons each
// (korv3::WeaponGroups::update, trigger idle) beside a loop that only steps
// the 1600 weapons' recharge. The call tables are empty, so the difference is
// the sets' and the weapons' own bookkeeping.

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_groups.h"

namespace {

constexpr int kVehicles = 100;
constexpr float kStep = 1.0f / 30.0f;

korv3::WeaponDefinition& definition() {
    // One definition serves all the weapons, which are handed its address; being static, it
    // outlives every set.
    static korv3::WeaponDefinition d = [] {
        korv3::WeaponDefinition def;
        def.key = "bench";
        def.fire_period = 0.5f;
        return def;
    }();
    return d;
}

std::vector<std::unique_ptr<korv3::WeaponGroups>> make_sets() {
    std::vector<std::unique_ptr<korv3::WeaponGroups>> sets;
    for (int v = 0; v < kVehicles; ++v) {
        // Each set has its own allocation because its weapons are given its address, which must
        // hold while the outer vector grows and is returned.
        auto set = std::make_unique<korv3::WeaponGroups>();
        for (int w = 0; w < korv3::kMaxWeapons; ++w) {
            auto* weapon = new korv3::Weapon(&definition(), nullptr, set.get());
            set->weapons.push_back(weapon);
            weapon->move_to_group(w % korv3::kGroupCount);
            weapon->set_rounds(100);
            // Staggered starts: weapon 0 is ready at once, weapon 3 has 0.15 s left and weapon 15
            // has 0.75 s.
            weapon->recharge = static_cast<float>(w) * 0.05f;
        }
        sets.push_back(std::move(set));
    }
    return sets;
}

void BM_WeaponGroupsUpdate(benchmark::State& state) {
    // Built once, outside the timed loop, so recharge carries on from one iteration to the next.
    auto sets = make_sets();
    for (auto _ : state) {
        for (auto& set : sets) set->update(kStep);
        benchmark::DoNotOptimize(sets.front()->weapons.front()->recharge);
    }
    state.SetItemsProcessed(state.iterations() * kVehicles * korv3::kMaxWeapons);
}
BENCHMARK(BM_WeaponGroupsUpdate);

void BM_RechargePlainLoop(benchmark::State& state) {
    std::vector<float> recharge(kVehicles * korv3::kMaxWeapons);
    // The same starting values as the weapons', laid flat: index 17 stands for the second
    // vehicle's weapon 1 and gets 0.05.
    for (std::size_t i = 0; i < recharge.size(); ++i) recharge[i] = static_cast<float>(i % 16) * 0.05f;
    for (auto _ : state) {
        // Stops at zero instead of going below: 0.05 falls to about 0.017, then to 0. The longest,
        // 0.75, reaches zero on the 23rd step.
        for (float& r : recharge) r = r > kStep ? r - kStep : 0;
        benchmark::DoNotOptimize(recharge.front());
    }
    state.SetItemsProcessed(state.iterations() * kVehicles * korv3::kMaxWeapons);
}
KV3_BASELINE(BM_WeaponGroupsUpdate, BM_RechargePlainLoop);

}  // namespace

BENCHMARK_MAIN();
