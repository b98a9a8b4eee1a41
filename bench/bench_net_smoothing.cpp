// A frame of 16 remote players' smoothing steps (`BM_RemoteSmoothing`: the
// fast exponential blend towards the dead-reckoned state, the velocity decay
// and the orientation's slerp, each handed to a stand-in vehicle) beside the
// bare copy of the same 16 states' positions (`BM_BarePositionCopy`): the
// ratio is what the smoothing adds to moving each remote mech at all.

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/net/net_game.h"
#include "korv3/net/tests/fake_net_world.h"

namespace {

constexpr int kRemotes = 16;
constexpr float kFrame = 1.0F / 30.0F;

struct Scene {
    kv3test::FakeNetWorld world;
    std::array<korv3::VehicleRecord*, kRemotes> remotes{};
    Scene() {
        for (int i = 0; i < kRemotes; ++i) {
            kv3test::FakeMech& m = world.made.emplace_back();
            korv3::VehicleRecord* v = kv3test::as_vehicle(&m);
            korv3::NetVehicleState& s = korv3::net_state(v);
            const float p[3] = {static_cast<float>(i) * 10.0F, 1.0F, 5.0F};
            std::memcpy(s.state.data() + 4, p, sizeof p);
            s.velocity[0] = 2.0F;
            s.velocity[2] = -1.0F;
            s.orientation_target[0] = 0.8F;
            s.orientation_target[2] = 0.6F;
            remotes[static_cast<std::size_t>(i)] = v;
        }
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_RemoteSmoothing(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        for (korv3::VehicleRecord* v : s.remotes) korv3::net_remote_step(v, kFrame);
        benchmark::DoNotOptimize(s.world.made.front().position[0]);
    }
}
BENCHMARK(BM_RemoteSmoothing);

void BM_BarePositionCopy(benchmark::State& state) {
    Scene& s = scene();
    const auto place = korv3::net_callbacks().place_vehicle;
    for (auto _ : state) {
        for (korv3::VehicleRecord* v : s.remotes) {
            float p[3];
            std::memcpy(p, korv3::net_state(v).state.data() + 4, sizeof p);
            place(v, p, 0, 0);
        }
        benchmark::DoNotOptimize(s.world.made.front().position[0]);
    }
}
KV3_BASELINE(BM_RemoteSmoothing, BM_BarePositionCopy);

}  // namespace

BENCHMARK_MAIN();
