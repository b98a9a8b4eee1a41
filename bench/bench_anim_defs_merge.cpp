// Merging mods' animation definitions into a world's animation file: 2,000
// definition files (half of them replacing a definition of the file, half
// new) into a file of some 5 MB, beside a plain copy of the file's bytes. The
// ratio is what the layout walk, the key index and the assembly cost against
// moving the bytes once.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/mods/check/anim_defs.h"

namespace {

constexpr int kArchiveDefs = 5000;
constexpr int kFiles = 2000;
constexpr int kResetBytes = 700;  // 5000 definitions of about 1 KB: some 5 MB

void put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// A definition of the given names with an empty list of every kind and a
// reset block of `reset` bytes.
std::string definition(const std::string& name, const std::string& anim, int reset) {
    std::string d(316 + 64 + static_cast<std::size_t>(reset), '\0');
    std::memcpy(&d[0], anim.data(), anim.size());
    std::memcpy(&d[32], name.data(), name.size());
    std::memcpy(&d[68], name.data(), name.size());
    put32(d, 316 + 60, static_cast<std::uint32_t>(reset));
    return d;
}

const std::string& archive() {
    static const std::string a = [] {
        std::string out(12 + 68, '\0');
        put32(out, 0, 0x08170616);
        put32(out, 4, 39);
        out[12 + 10] = static_cast<char>(kArchiveDefs & 0xff);
        out[12 + 11] = static_cast<char>(kArchiveDefs >> 8);
        for (int i = 0; i < kArchiveDefs; ++i)
            out += definition("n" + std::to_string(i), "a" + std::to_string(i), kResetBytes);
        return out + "tail";
    }();
    return a;
}

const std::vector<korv3::anim_defs::DefFile>& files() {
    static const std::vector<korv3::anim_defs::DefFile> f = [] {
        std::vector<korv3::anim_defs::DefFile> out;
        for (int i = 0; i < kFiles; ++i) {
            // Every other file replaces a definition of the archive.
            const std::string n = (i % 2 == 0 ? "n" : "new") + std::to_string(i);
            const std::string a = (i % 2 == 0 ? "a" : "b") + std::to_string(i);
            out.push_back({korv3::anim_defs::def_key(n, a, n), "f.json", definition(n, a, kResetBytes)});
        }
        return out;
    }();
    return f;
}

void BM_MergeDefs(benchmark::State& state) {
    const std::string& a = archive();
    const auto& f = files();
    for (auto _ : state) {
        std::string error;
        const std::string out = korv3::anim_defs::merge_defs(a, f, &error);
        if (out.empty()) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(a.size()));
}
BENCHMARK(BM_MergeDefs)->Unit(benchmark::kMillisecond);

void BM_PlainCopyOfTheArchive(benchmark::State& state) {
    const std::string& a = archive();
    for (auto _ : state) {
        std::string out(a);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(a.size()));
}
KV3_BASELINE(BM_MergeDefs, BM_PlainCopyOfTheArchive)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
