// Reads fuzzed bytes as a mod's checksums file over a small fixed folder.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "fuzz/fuzz_input.h"
#include "korv3/mods/check/mod_folder_check.h"

namespace fs = std::filesystem;

// The mod folder is built on the first call and kept for the whole process; each input then
// replaces only kv3-checksums.txt before the check runs. The check's answer is dropped, so no
// verdict on the bytes counts as a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path root = [] {
        std::error_code ec;
        // The process id keeps fuzzers running side by side out of each other's folder.
        fs::path p = fs::path(kv3fuzz::scratch_folder()) / ("kv3-fuzz-sums-" + std::to_string(::getpid()));
        fs::create_directories(p / "maps", ec);
        for (const char* name : {"mod.txt", "maps/one.qrd"})
            if (std::FILE* f = std::fopen((p / name).c_str(), "wb")) {
                std::fputs(name, f);
                std::fclose(f);
            }
        kv3fuzz::remove_at_exit(p);
        return p;
    }();
    // "wb" empties the file first, so no tail of a longer earlier input remains.
    if (std::FILE* f = std::fopen((root / "kv3-checksums.txt").c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    bool had = false;
    (void)korv3::mod_checksums_check(root.string(), had);
    return 0;
}
