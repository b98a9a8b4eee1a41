// Rebuilding a mission's vehicle file with the editor's changes
// (korv3::aiv_virirod_file): 2,000 records, 50 of them edited, beside the
// same rebuild done the plain way (the records walked with the reader's node
// walker, the edits found by name in a hash map, each record copied or
// replaced) and beside a plain copy of the same bytes, the least any rebuild
// moves.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qreader/node_skip.h"
#include "korv3/ai/aiv_edit.h"
#include "testing/qrd_writer.h"

namespace {

using namespace kv3test::qrd;

constexpr int kRecords = 2000;
constexpr int kEdits = 50;

std::string name_of(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "vehicle_%04d", i);
    return name;
}

Item value_list(int i) {
    return list({whole(3), list({decimal(static_cast<float>(i)), decimal(0), decimal(20)}), decimal(90),
                 whole(2), text("params"),
                 list({decimal(500), whole(1), decimal(100), decimal(200), decimal(50), decimal(42),
                       decimal(200), decimal(2), decimal(1)}),
                 text("skin"), list({whole(i % 7)})});
}

struct Fixture {
    korv3::AivBytes file;
    std::vector<korv3::AivEdit> edits;
    Fixture() {
        std::vector<Item> records;
        for (int i = 0; i < kRecords; ++i) {
            records.push_back(text(name_of(i)));
            records.push_back(value_list(i));
        }
        const std::string bytes = encode(list({list(std::move(records))}));
        file.assign(bytes.begin(), bytes.end());
        for (int k = 0; k < kEdits; ++k) {
            const std::string edited = encode(value_list(k * 40 + 1000000));
            edits.emplace_back(name_of(k * 40), korv3::AivBytes(edited.begin(), edited.end()));
        }
    }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

void BM_AivRebuildWith50Edits(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        korv3::AivBytes out = korv3::aiv_virirod_file(f.file.data(), f.file.size(), f.edits);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(f.file.size()));
}
BENCHMARK(BM_AivRebuildWith50Edits);

void BM_PlainCopyOfTheSameBytes(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        korv3::AivBytes out(f.file.begin(), f.file.end());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(f.file.size()));
}
KV3_BASELINE(BM_AivRebuildWith50Edits, BM_PlainCopyOfTheSameBytes);

// The rebuild the plain way: the two list heads copied, then each record's name
// and value found with the reader's node walker and the value copied, or the
// edit's bytes put in its place when the name is edited.
void BM_PlainRecordWalk(benchmark::State& state) {
    const Fixture& f = fixture();
    const std::uint8_t* bytes = f.file.data();
    const std::size_t size = f.file.size();
    for (auto _ : state) {
        std::unordered_map<std::string_view, const korv3::AivBytes*> edits;
        for (const korv3::AivEdit& e : f.edits) edits.emplace(e.first, &e.second);
        korv3::AivBytes out;
        out.reserve(size + 1024);
        out.insert(out.end(), bytes, bytes + 16);
        std::size_t at = 16;
        while (at < size) {
            const std::optional<std::size_t> name_end = qrdr::skip_reader_node(bytes, size, at, 2);
            const std::optional<std::size_t> value_end =
                name_end ? qrdr::skip_reader_node(bytes, size, *name_end, 2) : std::nullopt;
            if (!value_end) break;
            const std::string_view name(reinterpret_cast<const char*>(bytes + at + 8), *name_end - at - 8);
            out.insert(out.end(), bytes + at, bytes + *name_end);
            const auto edit = edits.find(name);
            if (edit == edits.end()) {
                out.insert(out.end(), bytes + *name_end, bytes + *value_end);
            } else {
                out.insert(out.end(), edit->second->begin(), edit->second->end());
            }
            at = *value_end;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}
KV3_BASELINE(BM_AivRebuildWith50Edits, BM_PlainRecordWalk);

}  // namespace

BENCHMARK_MAIN();
