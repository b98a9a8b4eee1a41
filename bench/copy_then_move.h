#pragma once

// A move of a folder timed beside std::filesystem::copy of it in the same
// run: each iteration copies `tree` to `from` (the reference; the move then
// starts from that copy) and moves `from` to `to` (ours, the iteration's
// manual time). Both folders are removed before each iteration and after the
// run; the counters give the copy's time and the ratio move / copy.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"

namespace kv3bench {

// `move` (from, to) gives the move's error, empty when it moved; an error
// ends the run with it. `tree_bytes` is the bytes moved each iteration.
template <class Move>
void copy_then_move(benchmark::State& state, const std::filesystem::path& tree, const std::filesystem::path& from,
                    const std::filesystem::path& to, std::int64_t tree_bytes, const std::string& label, Move move) {
    namespace fs = std::filesystem;
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        fs::remove_all(from);
        fs::remove_all(to);
        const auto before_copy = std::chrono::steady_clock::now();
        fs::copy(tree, from, fs::copy_options::recursive);
        const auto middle = std::chrono::steady_clock::now();
        const std::string error = move(from, to);
        const auto end = std::chrono::steady_clock::now();
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        const double mine = std::chrono::duration<double>(end - middle).count();
        ours += mine;
        theirs += std::chrono::duration<double>(middle - before_copy).count();
        state.SetIterationTime(mine);
    }
    fs::remove_all(from);
    fs::remove_all(to);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * tree_bytes);
    report_ratio(state, "filesystem_copy", "copy_ms", ours, theirs, label);
}

}  // namespace kv3bench
