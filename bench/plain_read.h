#pragma once

// The reference most loading benchmarks are set against: the file read
// through in blocks with nothing done to its bytes.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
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

}  // namespace kv3bench
