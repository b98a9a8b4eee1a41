// One game step of 200 turrets (tick gate, target search, aiming, firing and
// bursts) over the synthetic scene of the turret tests, beside 200 bare
// Turret::aim_at calls at the same target. The ratio of the two is what the
// step adds to the aiming it always runs: the gate, the search, the burst
// bookkeeping and the shots of the turrets whose tick it is.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/switches/switches.h"
#include "korv3/turret/tests/turret_fixture.h"
#include "korv3/turret/turret.h"

namespace {

using korv3::tur::Turret;
using namespace turret_test;

constexpr int kTurrets = 200;

struct Field {
    Scene scene;
    korv3::ai::Candidate player;
    std::vector<std::string> names;

    Field() {
        korv3::switches().fixed_clock = 1;
        korv3::tur::set_turret_hooks(&scene);
        scene.anim("boom");
        names.reserve(kTurrets);
        for (int i = 0; i < kTurrets; ++i) {
            names.push_back("post_" + std::to_string(i));
            scene.add_turret(names.back().c_str(), static_cast<float>(i % 20) * 10.0f);
        }
        scene.target_position[1] = 2;
        scene.definition = root(L(
            {T("GENERIC_DESTROY_ANIM"), L({T("boom")}), T("TURRET"),
             L({T("post"), L({T("PARTS"), L({T("base"), T("barrel"), T("fpnt_a"), T("fpnt_b")}), T("WEAPON"),
                              L({T("NAME"), L({T("cannon")}), T("FIRE_LIMITS"), L({F(2.0f), F(3.0f)}),
                                 T("FIRE_RATE"), F(0.5f), T("DETECTION_RANGE"), F(1000.0f)})})})}));
        korv3::tur::build_turrets("aiTurrets.qrd", 0);
        player.entity = kPlayer;
        for (Turret* t : korv3::tur::turret_list()) t->contacts.push_back(&player);
    }
    ~Field() {
        for (Turret* t : korv3::tur::turret_list()) scene.free_turret(t);
        korv3::tur::turret_list().clear();
        korv3::tur::release_turret_build();
        korv3::tur::set_turret_hooks(nullptr);
    }
};

void BM_TurretUpdate(benchmark::State& state) {
    Field field;
    std::uint32_t frame = 0;
    for (auto _ : state) {
        field.scene.frame = frame;
        field.scene.time = static_cast<float>(frame) / 30.0f;
        ++frame;
        for (Turret* t : korv3::tur::turret_list()) Turret::update(t);
        if (field.scene.shots.size() > 100000) field.scene.shots.clear();
    }
    state.SetItemsProcessed(state.iterations() * kTurrets);
}
BENCHMARK(BM_TurretUpdate);

void BM_BareAimAt(benchmark::State& state) {
    Field field;
    for (auto _ : state) {
        for (Turret* t : korv3::tur::turret_list()) benchmark::DoNotOptimize(Turret::aim_at(t, kPlayer));
    }
    state.SetItemsProcessed(state.iterations() * kTurrets);
}
KV3_BASELINE(BM_TurretUpdate, BM_BareAimAt);

}  // namespace

BENCHMARK_MAIN();
