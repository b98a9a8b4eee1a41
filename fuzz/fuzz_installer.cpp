// Reads any bytes as an installer program: the archive, its texts and file
// list, the files' places, and every file it lists unpacked to a sink.
#include <cstddef>
#include <cstdint>
#include <set>
#include <tuple>

#include "fuzz/fuzz_input.h"
#include "tolvek/installer/installer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kv3fuzz::input_path("fuzz_installer");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    // One file may unpack to 1 MiB: the limits are checked the same at any size,
    // and each input costs a quarter of what 4 MiB did.
    const tolvek::InstallerLimits limits{20000, 1 << 20, 1 << 20};
    tolvek::InstallerArchive a = tolvek::read_installer(path, limits);
    if (a.recognised != tolvek::is_installer_image(data, size)) __builtin_trap();
    if (!a.ok) return 0;
    std::string message;
    tolvek::read_installer_mod_layout(a, &message);
    // Files that name the same packed entry with the same size unpack the same
    // way: each such entry is unpacked once (a list of thousands of names over
    // one entry made one input unpack it thousands of times).
    std::set<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> unpacked;
    for (const tolvek::InstallerFile& f : a.files) {
        if (!unpacked.emplace(f.offset, f.packed, f.size).second) continue;
        std::uint64_t got = 0;
        const bool ok = tolvek::read_installer_file(
            path, f,
            [&](const std::uint8_t*, std::size_t n) {
                got += n;
                return true;
            },
            &message);
        if (ok && got != f.size) __builtin_trap();
    }
    return 0;
}
