// Sampling 16 objects of a 60-frame motion at 1000 play times, beside
// reading the same keys straight from the arrays (the floor a sampler can
// reach): the key pair is worked out once per time and shared.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bench/baseline.h"
#include "draxel/qsis/si_script.h"

namespace {

std::unique_ptr<qsis::Script> motion() {
    auto s = std::make_unique<qsis::Script>();
    s->frame_count = 60;
    s->set_loop_time(2.0f);
    for (int o = 0; o < 16; ++o) {
        auto object = std::make_unique<qsis::ScriptObject>();
        object->script = s.get();
        for (int k = 0; k <= 60; ++k) {
            const float a = static_cast<float>(k + o) * 0.1f;
            object->positions.push_back({std::sin(a), std::cos(a), a});
            object->rotations.push_back({std::cos(a / 2), 0, std::sin(a / 2), 0});
        }
        s->objects.push_back(std::move(object));
    }
    return s;
}

void BM_SampleSixteenRoles(benchmark::State& state) {
    auto s = motion();
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < 1000; ++i) {
            const float t = static_cast<float>(i) * 0.0037f;
            for (auto& o : s->objects) {
                qsis::Vec3 p;
                qsis::Quat q;
                o->position_at(t, &p);
                o->rotation_at(t, &q);
                sum += p.x + q.w;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SampleSixteenRoles);

void BM_ReadKeysDirectly(benchmark::State& state) {
    auto s = motion();
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < 1000; ++i) {
            const std::size_t k = static_cast<std::size_t>(i) % 60;
            for (auto& o : s->objects) sum += o->positions[k].x + o->rotations[k].w;
        }
        benchmark::DoNotOptimize(sum);
    }
}
KV3_BASELINE(BM_SampleSixteenRoles, BM_ReadKeysDirectly);

}  // namespace

BENCHMARK_MAIN();
