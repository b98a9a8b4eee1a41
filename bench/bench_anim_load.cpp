// Loading a world's animation file (reading every definition with its lists
// and sequences, checking every event, binding the names to scene nodes)
// against reading the same file straight through with fread. Compare the two
// as a ratio.
//
// The file (about 5 MB: 1900 definitions of two sequences of timed events) is
// made on the first run. With KV3_BENCH_DIR set it is made in that folder and
// kept (see README.md).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "bench/plain_read.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/tests/anim_writer.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDefinitions = 1900;
constexpr int kEventsPerSequence = 14;

const fs::path& bench_file() {
    static const fs::path path = [] {
        const fs::path file = kv3test::bench_dir() / "bench-anim.qbd";
        if (fs::exists(file)) return file;
        anim_test::File f;
        for (int i = 0; i < kDefinitions; ++i) {
            anim_test::Definition d;
            d.name = "anim" + std::to_string(i);
            d.anim_name = "root";
            d.objects = {"root"};
            d.nodes = {"root", "root"};
            anim_test::Bytes timed = anim_test::event(5, 112);
            anim_test::put<float>(timed, 108, 0.25f);
            anim_test::Bytes still = anim_test::event(6, 20);
            anim_test::put<std::int16_t>(still, 16, 1);
            std::vector<anim_test::Bytes> events;
            for (int k = 0; k < kEventsPerSequence; ++k) events.push_back(k % 2 ? timed : still);
            d.reset_events = {still};
            d.sequences = {anim_test::Sequence{"main", 0, events}, anim_test::Sequence{"idle", 3, events}};
            f.definitions.push_back(d);
        }
        const anim_test::Bytes bytes = anim_test::write(f).bytes;
        kv3test::write_file(file,
                            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return file;
    }();
    return path;
}

void BM_AnimLoad(benchmark::State& state) {
    const fs::path& path = bench_file();
    qcls::scene_reset();
    qcls::Node* root = qcls::object3d_create();
    qcls::node_set_name(root, "root");
    qeff::anim_enable(1);
    qeff::anim_set_file(path.string().c_str());
    for (auto _ : state) {
        if (qeff::anim_load() != 0) state.SkipWithError("the file does not load");
        benchmark::DoNotOptimize(qeff::anim_table().defs.data());
        state.PauseTiming();
        qeff::anim_table().loaded = 1;
        qeff::anim_unload();
        state.ResumeTiming();
    }
    qcls::scene_reset();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(path)));
}

void BM_AnimFileFread(benchmark::State& state) {
    kv3bench::read_file_through(state, bench_file(), 1 << 15);
}

BENCHMARK(BM_AnimLoad)->Unit(benchmark::kMillisecond);
KV3_BASELINE(BM_AnimLoad, BM_AnimFileFread)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
