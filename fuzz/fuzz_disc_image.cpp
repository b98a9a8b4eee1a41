// Feeds arbitrary bytes to the disc image reader as an image file on disk
// (the sector size probe, the volume descriptor, the directory walk), then
// reads the start and the end of every file it lists.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tolvek/disc/disc_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kv3fuzz::input_path("fuzz_disc_image");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    {
        tolvek::DiscImage disc;
        std::string error;
        if (disc.open(path, &error)) {
            std::vector<std::uint8_t> buffer(4096);
            for (const tolvek::DiscFile& file : disc.entries) {
                const std::uint64_t n = std::min<std::uint64_t>(file.size, buffer.size());
                disc.read_file(file, 0, n, buffer.data());
                disc.read_file(file, file.size - n, n, buffer.data());
                if (disc.read_file(file, file.size, 1, buffer.data())) __builtin_trap();
            }
        } else if (error.empty()) {
            __builtin_trap();
        }
    }
    std::remove(path.c_str());
    return 0;
}
