// The update's download and proof: a 200 MB release archive fetched from a
// file:/// release home with its SHA256SUMS and SHA256SUMS.sig, the signature
// checked and the archive's digest compared (tolvek::sdl::download_update),
// beside tolvek::sha256_file of the same file in the same run, turn about. The
// counters give the digest's time per run and the ratio of the whole download
// and proof to the digest alone.
//
// With KV3_BENCH_DIR set, the archive is made in that folder and kept.

#include <sodium.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "testing/testing.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/updater/update_fetch.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kArchiveSize = 200ull * 1000 * 1000;
const char* const kName = "Korv3-v9.0.0-win64.zip";

// sodium_bin2hex writes two digits per byte and a closing zero, so the string is made one
// character longer and that zero is then dropped: a 64-byte signature needs 129 characters and
// returns 128.
std::string hex(const unsigned char* bytes, std::size_t n) {
    std::string out(2 * n + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, n);
    out.pop_back();
    return out;
}

// The home's three files and a source whose key signed them.
struct Home {
    fs::path folder;
    fs::path work;
    tolvek::sdl::UpdateSource source;
    tolvek::UpdateCheck check;
};

// Built once, on the first call, and shared by every later one. The key pair is new in each
// process, so the sums and the signature are written again each time, even when the archive is
// kept from an earlier run.
const Home& home() {
    static const Home h = [] {
        Home out;
        out.folder = kv3test::bench_dir() / "update-home";
        out.work = kv3test::bench_dir() / "update-work";
        fs::create_directories(out.folder);
        fs::create_directories(out.work);
        const fs::path archive = out.folder / kName;
        // A kept archive is used again only at its exact size, so one cut short by an interrupted
        // run is made anew. Its bytes are not compared; the digest below is taken from the file on
        // disk and so matches whatever it holds.
        if (!fs::exists(archive) || fs::file_size(archive) != kArchiveSize) {
            std::string piece(16u << 20, '\0');
            std::uint32_t x = 2026;
            for (char& c : piece) {
                // The fixed seed gives the same bytes on every run. The top byte is kept because
                // the low bits of such a generator, taken modulo a power of two, repeat after very
                // few steps.
                x = x * 1664525u + 1013904223u;
                c = static_cast<char>(x >> 24);
            }
            std::ofstream file(archive, std::ios::binary | std::ios::trunc);
            for (std::uint64_t done = 0; done < kArchiveSize; done += piece.size()) {
                // The last piece is cut to fit: 11 whole pieces of 16,777,216 bytes make
                // 184,549,376, and the twelfth write adds the remaining 15,450,624.
                const std::uint64_t n = std::min<std::uint64_t>(piece.size(), kArchiveSize - done);
                file.write(piece.data(), static_cast<std::streamsize>(n));
            }
        }
        // The signature covers exactly these bytes, newline included, so the file is written in
        // binary mode: a translated line ending would no longer match it.
        const std::string sums = tolvek::sha256_file(archive) + "  " + kName + "\n";
        unsigned char pk[crypto_sign_PUBLICKEYBYTES];
        unsigned char sk[crypto_sign_SECRETKEYBYTES];
        unsigned char sig[crypto_sign_BYTES];
        // sodium_init returns 1 when the library is already set up, so only a negative result
        // counts as failure.
        if (sodium_init() < 0) return out;
        crypto_sign_keypair(pk, sk);
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(sums.data()), sums.size(),
                             sk);
        // The unnamed stream closes at the end of the statement, so the sums are on disk before
        // the home is used.
        std::ofstream(out.folder / "SHA256SUMS", std::ios::binary | std::ios::trunc) << sums;
        std::ofstream(out.folder / "SHA256SUMS.sig", std::ios::binary | std::ios::trunc)
            << hex(sig, sizeof sig) << "\n";
        out.source.identity.game = "kv3";
        out.source.keys = {hex(pk, sizeof pk)};
        out.source.allow_file = true;
        const auto address = [&](const char* name) { return "file://" + (out.folder / name).string(); };
        out.check.files.push_back({"mirror",
                                   {kName, address(kName), kArchiveSize},
                                   {"SHA256SUMS", address("SHA256SUMS"), 0},
                                   {"SHA256SUMS.sig", address("SHA256SUMS.sig"), 0}});
        return out;
    }();
    return h;
}

void BM_DownloadAndVerifyBesideSha256File(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const Home& h = home();
    double ours = 0;
    double digest_only = 0;
    for (auto _ : state) {
        std::string archive, error;
        bool github = false;
        bool canceled = false;
        const Clock::time_point start = Clock::now();
        const bool ok = tolvek::sdl::download_update(h.source, h.check, h.work.string(), {}, archive, github,
                                                     error, canceled);
        // One clock reading ends the download's span and starts the digest's, so nothing falls
        // between the two.
        const Clock::time_point middle = Clock::now();
        const std::string digest = tolvek::sha256_file(h.folder / kName);
        const Clock::time_point end = Clock::now();
        if (!ok) {
            state.SkipWithError(error.c_str());
            // SkipWithError only marks the run as failed; the return is what leaves the loop.
            return;
        }
        if (digest.empty()) {
            state.SkipWithError("the archive cannot be read");
            return;
        }
        // Deleted after the last clock reading, so the removal counts in neither time and the 200
        // MB copies do not pile up.
        fs::remove(archive);
        const double seconds = std::chrono::duration<double>(middle - start).count();
        ours += seconds;
        digest_only += std::chrono::duration<double>(end - middle).count();
        // Only the download's span is reported as the iteration's time; the digest's goes into the
        // counters alone.
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kArchiveSize));
    kv3bench::report_baseline_seconds(state, "sha256_file", digest_only);
    if (state.iterations() > 0 && digest_only > 0) {
        state.counters["sha256_file_s"] = digest_only / static_cast<double>(state.iterations());
        // A ratio of sums, not a mean of ratios: three downloads of 0.9 s beside three digests of
        // 0.6 s give 2.7 / 1.8 = 1.5.
        state.counters["ratio"] = ours / digest_only;
    }
}
BENCHMARK(BM_DownloadAndVerifyBesideSha256File)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
