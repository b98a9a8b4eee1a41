// Feeds arbitrary bytes to the zip reader as a zip file on disk (listing, then
// reading every entry), and straight to the raw inflate.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tolvek/archive/zip.h"

namespace {

// Entries stating more than this are listed but not read, so one run stays short.
constexpr std::uint32_t kMaxEntrySize = 8u << 20;
constexpr std::size_t kInflateLimit = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kv3fuzz::input_path("fuzz_zip");
    if (kv3fuzz::write_input(path, data, size)) {
        tolvek::ZipFile zip;
        if (tolvek::zip_open(zip, path)) {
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
    std::remove(path.c_str());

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
