// Throughput of the SHA-256 that identifies every file of the kit: over a buffer
// in memory, and over a file read in the digest's 1 MiB pieces; and of the MD5
// of the installer cabinets over the same file. Each file digest is timed beside
// the system's own program for it (sha256sum, md5sum) on the same file in the
// same run, turn about, and the ratio of the two is reported. The text case is
// set beside the same digest in portable code over the same bytes.
//
// With KV3_BENCH_DIR set, the file is made in that folder and kept.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include "bench/baseline.h"
#include "bench/process.h"
#include "testing/testing.h"
#include "tolvek/digest/md5.h"
#include "tolvek/digest/sha256.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTextSize = 64u << 20;
// 128 MiB: 128 of the digest's pieces, enough to hold the per-piece cost
// against the programs' while each file case takes a few seconds a round.
constexpr std::size_t kFileSize = 128u << 20;

// A fixed pseudo-random sequence, so that every run digests the same bytes.
std::string make_bytes(std::size_t size) {
    std::string s(size, '\0');
    std::uint32_t x = 12345;
    for (auto& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

const fs::path& big_file() {
    static const fs::path path = [] {
        fs::path p = kv3test::bench_dir() / "sha256-128MiB.bin";
        if (!fs::exists(p) || fs::file_size(p) != kFileSize) {
            const std::string piece = make_bytes(16u << 20);
            std::ofstream out(p, std::ios::binary | std::ios::trunc);
            for (std::size_t done = 0; done < kFileSize; done += piece.size()) {
                out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            }
        }
        return p;
    }();
    return path;
}

void BM_Sha256Text(benchmark::State& state) {
    static const std::string data = make_bytes(kTextSize);
    for (auto _ : state) {
        std::string digest = tolvek::sha256_text(data.data(), data.size());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kTextSize));
}
BENCHMARK(BM_Sha256Text)->Unit(benchmark::kMillisecond);

// The reference for the text case: the same bytes through the portable
// compression alone (what the digest does on a processor without SHA
// instructions).
void BM_Sha256TextPortable(benchmark::State& state) {
    static const std::string data = make_bytes(kTextSize);
    for (auto _ : state) {
        tolvek::Sha256 s;
        const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
        for (std::size_t at = 0; at + 64 <= data.size(); at += 64)
            tolvek::sha256_compress_portable(s.h, p + at);
        benchmark::DoNotOptimize(s.h);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kTextSize));
}
KV3_BASELINE(BM_Sha256Text, BM_Sha256TextPortable)->Unit(benchmark::kMillisecond);

// The same bytes through libsodium's portable SHA-256, a plain C digest that
// uses no special instructions either.
void BM_SodiumSha256OfTheSameText(benchmark::State& state) {
    static const std::string data = make_bytes(kTextSize);
    unsigned char out[crypto_hash_sha256_BYTES];
    for (auto _ : state) {
        crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(data.data()), data.size());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kTextSize));
}
KV3_BASELINE(BM_Sha256Text, BM_SodiumSha256OfTheSameText)->Unit(benchmark::kMillisecond);

// Runs `program` (searched in PATH) on the file and gives the first word of
// what it prints (the digest), or an empty text when it could not be run.
std::string run_digest_program(const char* program, const fs::path& path,
                               const std::vector<std::string>& options = {}) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back(path.string());
    const kv3bench::Ran ran = kv3bench::run_process(words, kv3bench::Output::capture);
    if (ran.code != 0) return {};
    return ran.out.substr(0, ran.out.find(' '));
}

// Whether the two digests of one round can be counted: both taken and equal;
// otherwise the benchmark ends with the reason.
bool digests_agree(benchmark::State& state, const std::string& mine, const std::string& reference,
                   const char* program, const char* mine_failure) {
    if (mine.empty()) {
        state.SkipWithError(mine_failure);
        return false;
    }
    if (reference.empty()) {
        state.SkipWithError((std::string(program) + " could not be run").c_str());
        return false;
    }
    if (mine != reference) {
        state.SkipWithError((std::string("the digest differs from ") + program + "'s").c_str());
        return false;
    }
    return true;
}

// The counters of a run beside a program: its time per run, the ratio of the
// whole run and the baseline the table reads.
void report_versus(benchmark::State& state, const char* name, double ours, double theirs, const std::string& label) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kFileSize));
    const double runs = static_cast<double>(state.iterations());
    kv3bench::report_baseline_seconds(state, name, theirs);
    state.counters[std::string(name) + "_ms"] = 1000.0 * theirs / runs;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0.0;
    state.SetLabel(label);
}

// Our digest of the big file beside the system's program for the same digest:
// each iteration runs both, turn about (ours first in one, the program first
// in the next, so that neither always finds the file just read by the other),
// after one untimed run of each that brings the file into memory; the
// iteration's time is ours. The counters give the program's time per run and
// the ratio ours / program's over the whole run, and a digest that differs
// from the program's is an error.
void file_versus_program(benchmark::State& state, std::string (*digest)(const fs::path&), const char* program,
                         const std::vector<std::string>& options = {}, const char* name = nullptr) {
    if (name == nullptr) name = program;
    using Clock = std::chrono::steady_clock;
    const fs::path& path = big_file();
    digest(path);
    run_digest_program(program, path, options);
    double ours = 0;
    double theirs = 0;
    bool ours_first = true;
    for (auto _ : state) {
        std::string mine, reference;
        Clock::time_point start, middle, end;
        if (ours_first) {
            start = Clock::now();
            mine = digest(path);
            middle = Clock::now();
            reference = run_digest_program(program, path, options);
            end = Clock::now();
        } else {
            end = Clock::now();
            reference = run_digest_program(program, path, options);
            start = Clock::now();
            mine = digest(path);
            middle = Clock::now();
        }
        // Both ways: ours from start to middle, the program's over the other span.
        const double program_seconds = ours_first ? std::chrono::duration<double>(end - middle).count()
                                                  : std::chrono::duration<double>(start - end).count();
        ours_first = !ours_first;
        if (!digests_agree(state, mine, reference, program, "the file cannot be read")) return;
        const double mine_seconds = std::chrono::duration<double>(middle - start).count();
        ours += mine_seconds;
        theirs += program_seconds;
        state.SetIterationTime(mine_seconds);
    }
    report_versus(state, name, ours, theirs,
                  std::string("ratio = this digest's time / ") + name + "'s, " + path.string());
}

void BM_Sha256File(benchmark::State& state) {
    file_versus_program(state, tolvek::sha256_file, "sha256sum");
}
// Two runs: each also runs sha256sum, which takes some five times as long
// (the ratio, about 0.2, is far from its goal, and two runs a round hold it).
BENCHMARK(BM_Sha256File)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The same beside openssl's SHA-256, which uses the processor's SHA
// instructions as ours does (sha256sum does not); "-r" prints the digest first.
void BM_Sha256FileBesideOpenssl(benchmark::State& state) {
    file_versus_program(state, tolvek::sha256_file, "openssl", {"dgst", "-sha256", "-r"}, "openssl_sha256");
}
BENCHMARK(BM_Sha256FileBesideOpenssl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Md5File(benchmark::State& state) {
    file_versus_program(state, tolvek::md5_file, "md5sum");
}
BENCHMARK(BM_Md5File)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The kit's digest as a whole process (kv3_bench_digest) beside the system's
// program for the same digest, both started afresh for every run, turn about,
// with no untimed run before: each process's start, its buffer's first use and
// the first run's reading of the file are in the figures, as a player's or a
// packager's run of either would see them. The iteration's time is ours; the
// counters give the program's and the ratio.
void process_versus_program(benchmark::State& state, const char* kind, const char* program,
                            const std::vector<std::string>& options, const char* name) {
    const fs::path& path = big_file();
    std::string mine, reference;
    // Each run's failure is told by its empty digest, after the pair.
    const kv3bench::Side ours{{}, [&] {
                                  mine = run_digest_program(KV3_BENCH_DIGEST, path, {kind});
                                  return true;
                              },
                              ""};
    const kv3bench::Side theirs{{}, [&] {
                                    reference = run_digest_program(program, path, options);
                                    return true;
                                },
                                ""};
    double ours_seconds = 0, theirs_seconds = 0;
    if (!kv3bench::turn_about(state, ours, theirs, ours_seconds, theirs_seconds, [&] {
            return digests_agree(state, mine, reference, program,
                                 "kv3_bench_digest could not digest the file");
        }))
        return;
    report_versus(state, name, ours_seconds, theirs_seconds,
                  std::string("ratio = the kit's digest process / ") + name + "'s, " + path.string());
}

void BM_Sha256ProcessBesideOpenssl(benchmark::State& state) {
    process_versus_program(state, "sha256", "openssl", {"dgst", "-sha256", "-r"}, "openssl_sha256_process");
}
BENCHMARK(BM_Sha256ProcessBesideOpenssl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_Md5ProcessBesideMd5sum(benchmark::State& state) {
    process_versus_program(state, "md5", "md5sum", {}, "md5sum_process");
}
BENCHMARK(BM_Md5ProcessBesideMd5sum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
