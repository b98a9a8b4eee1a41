// The Mech AI window's page exchanges: every one of its twelve pages filled
// from the working copy and stored back once, beside the same work done the
// plain way (as many controls in a map per page, each number written as text
// and read back with strtod, each page's filled controls kept as a copy and
// compared on the way back), and beside a plain copy of one vehicle's AI
// parameters, the least a page exchange moves.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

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

// The plain way of the same exchanges: 66 controls over twelve pages (48
// numbers, 13 check boxes, 3 lists of 20 choices, 1 pilot text and a few
// more), each page a map by control id. Filling writes every number as text
// and keeps a copy of the page; storing compares the page with that copy and
// reads every number back, refusing a text that is not one.
struct PlainControl {
    std::string text;
    std::int32_t value = 0;
    std::vector<std::string> choices;
};
using PlainPage = std::map<std::int32_t, PlainControl>;

void BM_PlainPageExchanges(benchmark::State& state) {
    constexpr int kPages = 12;
    std::vector<float> numbers(48);
    for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = 12.5f * static_cast<float>(i) + 0.25f;
    std::vector<std::int32_t> checks(13, 1);
    std::vector<std::int32_t> selected(3, 4);
    std::string pilot = "Ranna";
    std::vector<std::string> choice_texts;
    for (int i = 0; i < 20; ++i) choice_texts.push_back("choice " + std::to_string(i));
    // Control k lies on page k % 12.
    std::vector<PlainPage> pages(kPages), filled(kPages);
    for (auto _ : state) {
        bool ok = true;
        for (int page = 0; page < kPages; ++page) {
            PlainPage& p = pages[static_cast<std::size_t>(page)];
            int id = 0;
            for (std::size_t i = 0; i < numbers.size(); ++i, ++id) {
                if (id % kPages != page) continue;
                char text[32];
                std::snprintf(text, sizeof text, "%g", static_cast<double>(numbers[i]));
                p[id].text = text;
            }
            for (std::size_t i = 0; i < checks.size(); ++i, ++id)
                if (id % kPages == page) p[id].value = checks[i];
            for (std::size_t i = 0; i < selected.size(); ++i, ++id) {
                if (id % kPages != page) continue;
                p[id].choices = choice_texts;
                p[id].value = selected[i];
            }
            if (id % kPages == page) p[id].text = pilot;
            filled[static_cast<std::size_t>(page)] = p;
        }
        bool changed = false;
        for (int page = 0; page < kPages; ++page) {
            PlainPage& p = pages[static_cast<std::size_t>(page)];
            const PlainPage& was = filled[static_cast<std::size_t>(page)];
            for (const auto& [id, control] : p) {
                const PlainControl& before = was.at(id);
                changed |= before.text != control.text || before.value != control.value;
            }
            int id = 0;
            for (std::size_t i = 0; i < numbers.size(); ++i, ++id) {
                if (id % kPages != page) continue;
                const char* start = p[id].text.c_str();
                char* end = nullptr;
                const double number = std::strtod(start, &end);
                ok &= end != start && *end == '\0';
                numbers[i] = static_cast<float>(number);
            }
            for (std::size_t i = 0; i < checks.size(); ++i, ++id)
                if (id % kPages == page) checks[i] = p[id].value;
            for (std::size_t i = 0; i < selected.size(); ++i, ++id)
                if (id % kPages == page) selected[i] = p[id].value;
            if (id % kPages == page) pilot = p[id].text;
        }
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(changed);
        benchmark::DoNotOptimize(numbers.data());
    }
}
KV3_BASELINE(BM_AllTwelvePagesFilledAndStored, BM_PlainPageExchanges);

}  // namespace

BENCHMARK_MAIN();
