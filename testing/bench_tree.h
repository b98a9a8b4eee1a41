#pragma once
// A tree of files for the copy and move benchmarks: 20 folders of 10 files of
// 1,000,000 bytes each (200 MB), the bytes made from each file's own seed so
// that no two files are alike. A file already there at its size is kept, so
// with KV3_BENCH_DIR set the tree is written once.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace kv3test {

inline constexpr int kBenchTreeFolders = 20;
inline constexpr int kBenchTreeFilesPerFolder = 10;
inline constexpr std::size_t kBenchTreeFileSize = 1000000;

inline void write_bench_tree(const std::filesystem::path& tree) {
    for (int f = 0; f < kBenchTreeFolders; ++f) {
        for (int i = 0; i < kBenchTreeFilesPerFolder; ++i) {
            const std::filesystem::path file =
                tree / ("folder" + std::to_string(f)) / ("file" + std::to_string(i) + ".bin");
            if (std::filesystem::exists(file) && std::filesystem::file_size(file) == kBenchTreeFileSize)
                continue;
            std::filesystem::create_directories(file.parent_path());
            std::string bytes(kBenchTreeFileSize, '\0');
            std::uint32_t x = static_cast<std::uint32_t>(f * 100 + i);
            for (auto& c : bytes) {
                x = x * 1664525u + 1013904223u;
                c = static_cast<char>(x >> 24);
            }
            std::ofstream(file, std::ios::binary | std::ios::trunc)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
    }
}

}  // namespace kv3test
