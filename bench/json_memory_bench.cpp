// The memory each JSON reader holds for one large document, beside the
// document's text and beside python3's json.load of the same file. The
// document is the world-like list of the JSON benchmarks, 50 MB of it, kept in
// KV3_BENCH_DIR when that is set. Each reading runs in a process of its own
// (this program started again with --read-json-child), so that its peak
// resident memory is its own and nothing of the benchmark's counts:
//
// - BM_JsonReaderPeakMemory/<reader>: the process's peak resident memory while
//   it reads the file into one text and parses it whole, beside python3's peak
//   for json.load of the same file (the baseline counter python_json_load).
// - BM_JsonReaderTreeMemory/<reader>: the bytes the C allocator holds for the
//   finished tree, beside the document's own size (document_text).
//
// Both are memory, not time: the figure the table prints as time is the
// memory at one millisecond per MiB ("743 ms" is 743 MiB), and the ratio is
// the memory over its baseline's.

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "bench/json_world.h"
#include "bench/process.h"
#include "draxel/qutl_json/qutl_json.h"
#include "testing/testing.h"
#include "tolvek/json/json.h"
#include "upgrades/update/json.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDocumentSize = 50'000'000;
constexpr double kMiB = 1024.0 * 1024.0;

// The reported "time" of a memory figure: one millisecond per MiB.
double as_seconds(double bytes) {
    return bytes / kMiB / 1000.0;
}

const fs::path& document() {
    static const fs::path path = [] {
        const fs::path p = kv3test::bench_dir() / "json-world-50MB.json";
        if (!fs::exists(p) || fs::file_size(p) < kDocumentSize)
            kv3test::write_file(p, kv3bench::make_world(kDocumentSize));
        return p;
    }();
    return path;
}

std::size_t allocated() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The child: reads the file whole, parses it with the reader named, and prints
// the bytes its tree holds. Exits 0 on a good parse.
int read_json_child(const char* reader, const char* file) {
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        text.resize(static_cast<std::size_t>(fs::file_size(file)));
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        if (!in) return 3;
    }
    const std::size_t before = allocated();
    bool ok = false;
    std::size_t held = 0;
    if (std::strcmp(reader, "qutl") == 0) {
        qutl_json::Value value;
        ok = qutl_json::parse(text, value);
        held = allocated() - before;
    } else if (std::strcmp(reader, "catalog") == 0) {
        upgrades::update::JsonValue value;
        std::string error;
        ok = upgrades::update::json_parse_document(text, value, error);
        held = allocated() - before;
    } else if (std::strcmp(reader, "kit") == 0) {
        tolvek::JsonValue value;
        ok = tolvek::json_parse_document(text, value);
        held = allocated() - before;
    }
    std::printf("%zu\n", held);
    return ok ? 0 : 4;
}

struct Run {
    bool ok = false;
    double peak_bytes = 0;
    std::string out;
};

// Starts `argv` with its standard output in a pipe; its output and peak
// resident memory once it has ended.
Run run_program(const std::vector<std::string>& words) {
    const kv3bench::Ran ran = kv3bench::run_process(words, kv3bench::Output::capture);
    Run run;
    run.ok = ran.code == 0;
    run.out = ran.out;
    run.peak_bytes = static_cast<double>(ran.usage.ru_maxrss) * 1024.0;
    return run;
}

// One child's reading of the document with `reader`: both its peak and its
// tree's bytes come from that one process, so each reader's child runs once a
// run, for the peak and the tree benchmarks alike.
const Run& run_reader(const char* reader) {
    static std::map<std::string, Run> runs;
    const auto known = runs.find(reader);
    if (known != runs.end()) return known->second;
    return runs[reader] = run_program({"/proc/self/exe", "--read-json-child", reader, document().string()});
}

// python3's json.load of the document in a process of its own. Its peak is
// the same beside each of the three readers, so it is measured once a run:
// that spares two loads of 50 MB a round, some seconds each.
const Run& python_run() {
    static const Run run = run_program(
        {"python3", "-c", "import json, sys\nwith open(sys.argv[1], encoding='utf-8') as f: json.load(f)",
         document().string()});
    return run;
}

void BM_JsonReaderPeakMemory(benchmark::State& state, const char* reader) {
    const std::string file = document().string();
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        const Run& mine = run_reader(reader);
        const Run& python = python_run();
        if (!mine.ok) {
            state.SkipWithError("the reader did not read the document");
            return;
        }
        if (!python.ok) {
            state.SkipWithError("python3 could not read the document");
            return;
        }
        state.SetIterationTime(as_seconds(mine.peak_bytes));
        ours += mine.peak_bytes;
        theirs += python.peak_bytes;
    }
    kv3bench::report_ratio(
        state, "python_json_load", "python_peak_mib_as_ms", as_seconds(ours), as_seconds(theirs),
        std::string(reader) + " reader's peak memory (1 ms = 1 MiB) / python3 json.load's, " +
            std::to_string(fs::file_size(file)) + " bytes");
    state.counters["peak_mib"] = ours / kMiB / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(BM_JsonReaderPeakMemory, qutl, "qutl")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_JsonReaderPeakMemory, catalog, "catalog")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_JsonReaderPeakMemory, kit, "kit")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_JsonReaderTreeMemory(benchmark::State& state, const char* reader) {
    const double text = static_cast<double>(fs::file_size(document()));
    double ours = 0;
    for (auto _ : state) {
        const Run& mine = run_reader(reader);
        if (!mine.ok) {
            state.SkipWithError("the reader did not read the document");
            return;
        }
        const double held = std::atof(mine.out.c_str());
        state.SetIterationTime(as_seconds(held));
        ours += held;
    }
    const double runs = static_cast<double>(state.iterations());
    kv3bench::report_ratio(state, "document_text", "document_mib_as_ms", as_seconds(ours),
                           as_seconds(text * runs),
                           std::string(reader) + " reader's tree (1 ms = 1 MiB) / the document's text");
    state.counters["tree_per_document"] = ours / runs / text;
}
BENCHMARK_CAPTURE(BM_JsonReaderTreeMemory, qutl, "qutl")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_JsonReaderTreeMemory, catalog, "catalog")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_JsonReaderTreeMemory, kit, "kit")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--read-json-child") == 0) return read_json_child(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
