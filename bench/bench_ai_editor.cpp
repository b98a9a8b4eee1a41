// The Mech AI window's page exchanges: every one of its twelve pages filled
// from the working copy and stored back once, beside a plain copy of one
// vehicle's AI parameters. The ratio is what the controls' texts and checks
// cost over moving the parameters themselves.

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/ai_editor/ai_editor.h"

namespace {

void BM_AllTwelvePagesFilledAndStored(benchmark::State& state) {
    korv3::ai_editor_create();
    for (auto _ : state) {
        bool ok = true;
        for (int page = 0; page < korv3::kAiEditorPages; ++page) ok &= korv3::ai_editor_exchange(page, false);
        for (int page = 0; page < korv3::kAiEditorPages; ++page) ok &= korv3::ai_editor_exchange(page, true);
        benchmark::DoNotOptimize(ok);
    }
    korv3::ai_editor_close();
}
BENCHMARK(BM_AllTwelvePagesFilledAndStored);

void BM_PlainCopyOfOneAiParams(benchmark::State& state) {
    korv3::ai::AiParams source;
    source.reset();
    for (auto _ : state) {
        korv3::ai::AiParams copy(source);
        benchmark::DoNotOptimize(&copy);
    }
}
KV3_BASELINE(BM_AllTwelvePagesFilledAndStored, BM_PlainCopyOfOneAiParams);

}  // namespace

BENCHMARK_MAIN();
