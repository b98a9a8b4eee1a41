// The editor's Add veh to node on a mission's vehicle file
// (korv3::aiv_with_record): a new record appended to 2,000 records, beside a
// plain copy of the same bytes. The ratio of the two is what indexing the
// records costs over moving the file's bytes once.

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/editor_windows/editor_files.h"
#include "testing/qrd_writer.h"

namespace {

using namespace kv3test::qrd;

constexpr int kRecords = 2000;

// Only two values vary with i, the first decimal of the inner list and the number after "skin": i
// = 9 gives 9.0 and 9 % 7 = 2. The shape is the same for every record.
Item value_list(int i) {
    return list({whole(3), list({decimal(static_cast<float>(i)), decimal(0), decimal(20)}), decimal(90),
                 whole(2), text("params"),
                 list({decimal(500), whole(1), decimal(100), decimal(200), decimal(50), decimal(42),
                       decimal(200), decimal(2), decimal(1)}),
                 text("skin"), list({whole(i % 7)})});
}

struct Fixture {
    std::vector<std::uint8_t> file;
    std::vector<std::uint8_t> record;
    Fixture() {
        std::vector<Item> records;
        for (int i = 0; i < kRecords; ++i) {
            char name[32];
            // Two digits is a minimum width, so the names run from tank_01 through tank_100 to
            // tank_2000, without duplicates.
            std::snprintf(name, sizeof name, "tank_%02d", i + 1);
            records.push_back(text(name));
            records.push_back(value_list(i));
        }
        // One outer list holds one inner list, in which names and values alternate: 4,000 items
        // for 2,000 records.
        const std::string bytes = encode(list({list(std::move(records))}));
        file.assign(bytes.begin(), bytes.end());
        const float at[3] = {1.0f, 2.0f, 3.0f};
        // Needs `file` already filled, since the settings template is taken from its bytes.
        record = korv3::aiv_new_record(3, at, 90.0f, 2, korv3::aiv_settings_template(file, "tank"));
    }
};

// Built on the first call and const from then on, so the setup is shared by both benchmarks.
const Fixture& fixture() {
    static const Fixture f;
    return f;
}

void BM_AivWithRecord(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        // tank_2001 is the first number the fixture leaves free. The result is dropped, so every
        // pass appends to the same 2,000 records.
        std::vector<std::uint8_t> out = korv3::aiv_with_record(f.file, "tank_2001", f.record);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(f.file.size()));
}
BENCHMARK(BM_AivWithRecord);

void BM_PlainCopyOfTheSameBytes(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        // A fresh vector each pass, so its allocation is timed along with the copy.
        std::vector<std::uint8_t> out(f.file.begin(), f.file.end());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(f.file.size()));
}
KV3_BASELINE(BM_AivWithRecord, BM_PlainCopyOfTheSameBytes);

}  // namespace

BENCHMARK_MAIN();
