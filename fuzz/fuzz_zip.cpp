// Feeds arbitrary bytes to the zip reader as a zip file on disk (listing, then
// reading every entry), and straight to the raw inflate.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "tolvek/archive/zip.h"

namespace {

// Entries stating more than this are listed but not read, so one run stays short.
constexpr std::uint32_t kMaxEntrySize = 8u << 20;
constexpr std::size_t kInflateLimit = 1u << 20;

// One private file for this process, written for every input and removed after it.
const std::filesystem::path& input_path() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("fuzz_zip-" + std::to_string(getpid()) + ".zip");
    return path;
}

bool write_input(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(input_path().c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (write_input(data, size)) {
        tolvek::ZipFile zip;
        if (tolvek::zip_open(zip, input_path())) {
            std::vector<std::uint8_t> out;
            std::string error;
            for (const tolvek::ZipEntry& entry : zip.entries) {
                if (entry.size > kMaxEntrySize) continue;
                if (!tolvek::zip_read_entry(zip, entry, out, error) && error.empty()) __builtin_trap();
            }
        }
        tolvek::zip_close(zip);
    }
    // libFuzzer ends the process without running destructors: leave nothing behind.
    std::remove(input_path().c_str());

    std::vector<std::uint8_t> out;
    if (tolvek::inflate_to_vector(data, size, out, 0, kInflateLimit) && out.size() > kInflateLimit) {
        __builtin_trap();
    }
    // The first three bytes state an expected size of up to 16 MiB for the rest.
    if (size >= 3) {
        const std::size_t expected = data[0] | (data[1] << 8) | (data[2] << 16);
        if (tolvek::inflate_to_vector(data + 3, size - 3, out, expected, 0) && expected > 0 &&
            out.size() != expected) {
            __builtin_trap();
        }
    }
    return 0;
}
