// One weather frame of 2,000 snow particles (the frame's motion, each
// particle projected and the ones that left respawned, the streaks built as
// quads for one clip rectangle), beside a plain loop that moves the same
// 2,000 positions by the same drift. The ratio is what the overlay's
// projection and drawing cost over merely moving its particles.

#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qtwod/weather.h"

namespace {

constexpr int kParticles = 2000;

int g_quads = 0;

const qtwod::WeatherServices& services() {
    static const qtwod::WeatherServices s{
        [](void*, qtwod::WeatherCamera* out) {
            *out = qtwod::WeatherCamera{};
            return true;
        },
        nullptr,
        [] { return true; },
        nullptr,
        [](const qtwod::WeatherVertex q[4], const qtwod::WeatherTexture&) {
            g_quads += q[0].x >= 0.0f ? 1 : 0;
        },
        nullptr};
    return s;
}

void BM_SnowFrame(benchmark::State& state) {
    qtwod::set_weather_services(&services());
    const qtwod::Rect screen{0, 0, 640, 480};
    qtwod::Snow snow(kParticles);
    int camera = 0;
    snow.camera = &camera;
    snow.clip = &screen;
    for (auto _ : state) {
        qtwod::Weather::Motion m;
        if (snow.frame_motion(1.0f / 30.0f, m)) {
            for (int i = 0; i < kParticles; ++i) benchmark::DoNotOptimize(snow.project(i, m));
        }
        snow.apply();
        benchmark::DoNotOptimize(g_quads);
    }
    qtwod::set_weather_services(nullptr);
}
BENCHMARK(BM_SnowFrame);

void BM_MovePositions(benchmark::State& state) {
    std::vector<qtwod::WeatherVec> positions(kParticles, qtwod::WeatherVec{0.1f, 0.2f, 0.8f});
    const qtwod::WeatherVec drift{0.0f, -0.003f, 0.0f};
    for (auto _ : state) {
        for (qtwod::WeatherVec& p : positions) {
            p.x += drift.x;
            p.y += drift.y;
            p.z += drift.z;
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::ClobberMemory();
    }
}
KV3_BASELINE(BM_SnowFrame, BM_MovePositions);

}  // namespace

BENCHMARK_MAIN();
