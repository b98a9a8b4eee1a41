#pragma once

// The reference most loading benchmarks are set against: the file read
// through in blocks with nothing done to its bytes.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kv3bench {

inline void read_file_through(benchmark::State& state, const std::filesystem::path& path, std::size_t block) {
    std::vector<char> buffer(block);
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.string().c_str(), "rb");
        if (file == nullptr) {
            state.SkipWithError("the file does not open");
            break;
        }
        while (std::fread(buffer.data(), 1, buffer.size(), file) == buffer.size()) {
            benchmark::DoNotOptimize(buffer.data());
        }
        std::fclose(file);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

// The same for a set of files: each opened and read whole in 64 KiB blocks
// every iteration; a file that does not open is passed over. The caller
// counts what was processed.
inline void read_files_through(benchmark::State& state, const std::vector<std::string>& paths) {
    std::vector<char> block(1 << 16);
    for (auto _ : state) {
        std::size_t total = 0;
        for (const std::string& path : paths) {
            std::FILE* f = std::fopen(path.c_str(), "rb");
            if (f == nullptr) continue;
            std::size_t n = 0;
            while ((n = std::fread(block.data(), 1, block.size(), f)) > 0) total += n;
            std::fclose(f);
        }
        benchmark::DoNotOptimize(total);
    }
}

}  // namespace kv3bench
