// Imports fuzzed bytes picked as a mod zip and checks that nothing was
// written outside the write folder, and that no staging folder is left. The
// bytes are read from memory: the pick makes no round trip through the disk.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "fuzz/fuzz_input.h"
#include "korv3/mods/add/import_mod.h"

namespace fs = std::filesystem;

namespace {

const fs::path& root() {
    static const fs::path r = [] {
        std::error_code ec;
        fs::path p = fs::path(kv3fuzz::scratch_folder()) / ("kv3-fuzz-import-" + std::to_string(::getpid()));
        fs::remove_all(p, ec);
        fs::create_directories(p, ec);
        kv3fuzz::remove_at_exit(p);
        return p;
    }();
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path pick = root() / "pick.zip";
    const fs::path write = root() / "write";
    // The limits of the staging target: an input of a few KiB that inflates
    // towards the game's 4 GiB is stopped at 4 MiB, which every refusal and
    // every shaping step is reached well within.
    const korv3::MemoryArchive archive(data, size);
    korv3::import_mod(write.string(), pick.string(), "", {}, nullptr, {}, &archive,
                      korv3::AddLimits{1 << 22, 512});
    // Nothing beside the write folder; the root is listed only when it changed.
    kv3fuzz::folder_holds_only(root(), {"write"});
    std::error_code ec;
    if (fs::exists(write / "mod-staging", ec)) __builtin_trap();
    // A refused mod leaves the write folder empty, which goes at once (and an
    // archive refused before staging leaves none at all).
    if (::rmdir(write.c_str()) != 0 && errno != ENOENT) fs::remove_all(write, ec);
    return 0;
}
